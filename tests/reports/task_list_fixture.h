// A Task Viewer list as the reports meet it: a hidden report-view list with
// the viewer's eight columns, task rows whose first cell is supplied on
// demand, and a totals row last, marked by its highlight.
#pragma once
#include <windows.h>

#include <array>
#include <string>
#include <vector>

using TaskCells = std::array<std::string, 8>;

class TaskListFixture {
public:
    TaskListFixture();
    ~TaskListFixture();
    TaskListFixture(const TaskListFixture&) = delete;
    TaskListFixture& operator=(const TaskListFixture&) = delete;

    HWND list() const { return list_; }
    // Replaces the rows: the task rows, then the totals row, highlighted as
    // the viewer marks it (left out when `withTotals` is false).
    void Fill(const std::vector<TaskCells>& tasks, const TaskCells& totals, bool withTotals = true);

private:
    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND parent_ = nullptr;
    HWND list_ = nullptr;
    std::vector<TaskCells> rows_;
};

// The viewer's totals row; the printouts must never copy its figures.
TaskCells TotalsRow(const char* workTime = "9h 99m", const char* billing = "999.99");
