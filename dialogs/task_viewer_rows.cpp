// The Task Viewer's rows: one per task of the result list and a totals row
// last, each owning copies of its eight cell texts. Column 0's text is
// supplied on demand from those copies; the other columns hold their own.
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "database/db_table.h"
#include "database/result_lists.h"
#include "dialogs/list_helpers.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/preferences.h"
#include "resources/task_viewer_ids.h"

HLOCAL TaskViewerLocalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags, bytes); }
LocalAllocFn g_taskViewerAlloc = TaskViewerLocalAlloc;
uint32_t g_firstTaskDate = 0xFFFFFFFFu;
uint32_t g_lastTaskDate = 0;

namespace {

constexpr uint32_t kMinutesPerHour = 60;
size_t s_liveRows = 0;
// Stands for the totals row when its storage cannot be allocated, so that it
// is still known as the totals row (sorted last, never hidden or deleted).
TaskViewerRow s_totalsWithoutStorage = {{}, 0, 0, true};

const char* CellOf(const TaskViewerRow* row, int column) {
    return row && row->cells[column] ? row->cells[column] : "";
}

// The texts of one row before they are copied into its storage.
struct RowTexts {
    std::string cells[kTaskViewerColumns];
    uint32_t start = 0;
    uint32_t end = 0;
    bool totals = false;
};

TaskViewerRow* NewRow(const RowTexts& texts) {
    auto* row = static_cast<TaskViewerRow*>(g_taskViewerAlloc(LPTR, sizeof(TaskViewerRow)));
    if (!row) return nullptr;
    ++s_liveRows;
    for (int c = 0; c < kTaskViewerColumns; ++c) row->cells[c] = DuplicateLocalText(texts.cells[c].c_str());
    row->start = texts.start;
    row->end = texts.end;
    row->totals = texts.totals;
    return row;
}

// Inserts the row at `index`. Without row storage (memory ran out) the row
// still shows its texts, held by the list view itself.
void InsertRow(HWND list, int index, const RowTexts& texts) {
    TaskViewerRow* row = NewRow(texts);
    const bool owned = row != nullptr;
    if (!owned && texts.totals) row = &s_totalsWithoutStorage;
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = owned ? LPSTR_TEXTCALLBACKA : const_cast<char*>(texts.cells[0].c_str());
    item.lParam = reinterpret_cast<LPARAM>(row);
    int inserted = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (inserted < 0) {
        FreeTaskViewerRow(row);
        return;
    }
    for (int c = 1; c < kTaskViewerColumns; ++c) {
        const char* text = owned ? CellOf(row, c) : texts.cells[c].c_str();
        ListView_SetItemText(list, inserted, c, const_cast<char*>(text));
    }
    if (texts.totals) ListView_SetItemState(list, inserted, LVIS_DROPHILITED, LVIS_DROPHILITED);
}

// Billing of one task at the rate; a whole number of hours is priced exactly.
double PriceTask(uint32_t hours, uint32_t minutes, int rate) {
    if (minutes == 0) return static_cast<double>(static_cast<long long>(hours) * rate);
    return rate * (minutes / 60.0) + static_cast<double>(hours) * rate;
}

// Keeps the work time column aligned the way its numbers read: decimal
// hours to the right, hours and minutes to the left.
void AlignWorkTimeColumn(HWND list, bool decimal) {
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT;
    column.fmt = decimal ? LVCFMT_RIGHT : LVCFMT_LEFT;
    SendMessageA(list, LVM_SETCOLUMNA, kColumnWorkTime, reinterpret_cast<LPARAM>(&column));
}

struct Totals {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    double billing = 0;
};

RowTexts TaskTexts(const JobHistoryRecord& task, int rate, bool decimal, Totals* totals) {
    RowTexts texts;
    uint32_t hours = 0, minutes = 0;
    SecondsToHoursMinutes(task.billing, &hours, &minutes);
    texts.cells[kColumnDescription] = MemberText(task.description);
    texts.cells[kColumnClient] = MemberText(task.client);
    texts.cells[kColumnTask] = MemberText(task.jobNumber);
    texts.cells[kColumnApplication] = MemberText(task.application);
    texts.cells[kColumnDate] = FormatTaskDate(task.end);
    texts.cells[kColumnWorkTime] = FormatWorkTime(hours, minutes, decimal);
    double amount = PriceTask(hours, minutes, rate);
    texts.cells[kColumnBilling] = FormatAmount(amount);
    totals->billing += amount;
    totals->hours += hours;
    totals->minutes += minutes;
    texts.cells[kColumnNotes] = MemberText(task.comment);
    texts.start = task.start;
    texts.end = task.end;
    return texts;
}

RowTexts TotalsTexts(const Totals& totals, int rate, bool decimal) {
    RowTexts texts;
    texts.totals = true;
    texts.cells[kColumnDescription] = "Billing Rate: " + std::to_string(rate) + ".00 per hour";
    texts.cells[kColumnDate] = "Total";
    uint32_t hours = totals.hours + totals.minutes / kMinutesPerHour;
    texts.cells[kColumnWorkTime] = FormatWorkTime(hours, totals.minutes % kMinutesPerHour, decimal);
    texts.cells[kColumnBilling] = FormatAmount(totals.billing);
    return texts;
}

}  // namespace

char* DuplicateLocalText(const char* text) {
    if (!text) text = "";
    size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(g_taskViewerAlloc(LMEM_FIXED, size));
    if (copy) memcpy(copy, text, size);
    return copy;
}

size_t LiveTaskViewerRows() { return s_liveRows; }

TaskViewerRow* TaskViewerRowAt(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<TaskViewerRow*>(item.lParam);
}

void FreeTaskViewerRow(TaskViewerRow* row) {
    if (!row || row == &s_totalsWithoutStorage) return;
    for (char* cell : row->cells) LocalFree(cell);
    LocalFree(row);
    --s_liveRows;
}

std::string FormatWorkTime(uint32_t hours, uint32_t minutes, bool decimal) {
    char text[48];
    if (decimal) {
        char fraction[16];
        snprintf(fraction, sizeof fraction, "%.2f", minutes / 60.0);
        // "0.50" becomes ".50" after the hours: 2 h 30 m reads 2.50.
        snprintf(text, sizeof text, "%u%s", hours, fraction[0] == '0' ? fraction + 1 : fraction);
    } else {
        snprintf(text, sizeof text, "%uh %s%um", hours, minutes < 10 ? "0" : "", minutes);
    }
    return text;
}

std::string FormatAmount(double amount) {
    long long cents = std::llround(std::fabs(amount) * 100.0);
    long long whole = cents / 100;
    char text[48];
    snprintf(text, sizeof text, "%s%s.%02lld", amount < 0 && cents ? "-" : "",
             whole ? std::to_string(whole).c_str() : "", cents % 100);
    return text;
}

std::string FormatTaskDate(uint32_t end) {
    time_t when = static_cast<time_t>(end);
    char text[64] = "";
    if (const struct tm* local = localtime(&when)) strftime(text, sizeof text, "%m/%d/%y %I:%M %p", local);
    return text;
}

void FillTaskViewerList(HWND dialog, CJobHistoryList* list) {
    HWND view = GetDlgItem(dialog, IDC_TV_LIST);
    ResetTaskViewerSort();
    g_firstTaskDate = 0xFFFFFFFFu;
    g_lastTaskDate = 0;
    ListView_DeleteAllItems(view);  // frees each row's storage (LVN_DELETEITEM)
    const int rate = g_preferences.billingRate;
    const bool decimal = g_preferences.workTimeDisplay == 1;
    AlignWorkTimeColumn(view, decimal);
    Totals totals;
    uint32_t count = list ? list->GetCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        JobHistoryRecord task = list->CopyAt(i);
        if (task.end < g_firstTaskDate) g_firstTaskDate = task.end;
        if (task.end > g_lastTaskDate) g_lastTaskDate = task.end;
        InsertRow(view, static_cast<int>(i), TaskTexts(task, rate, decimal, &totals));
    }
    InsertRow(view, static_cast<int>(count), TotalsTexts(totals, rate, decimal));
}

void SupplyCellText(NMLVDISPINFOA* info) {
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
    int column = info->item.iSubItem;
    auto* row = reinterpret_cast<TaskViewerRow*>(info->item.lParam);
    if (!row) row = TaskViewerRowAt(info->hdr.hwndFrom, info->item.iItem);
    const char* cell = column >= 0 && column < kTaskViewerColumns ? CellOf(row, column) : "";
    lstrcpynA(info->item.pszText, cell, info->item.cchTextMax);
}
