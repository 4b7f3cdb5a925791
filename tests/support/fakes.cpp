#include "support/fakes.h"

#include <cstring>

uint64_t FakeClock::ms;
time_t FakeClock::now;

void FakeClock::Install(uint64_t startMs, time_t startTime) {
    ms = startMs;
    now = startTime;
    g_seams.monotonicMs = [] { return ms; };
    g_seams.calendarNow = [] { return now; };
}

std::vector<RecordedBox> MessageBoxRecorder::boxes;
int MessageBoxRecorder::answer = IDOK;

void MessageBoxRecorder::Install(int answerWith) {
    boxes.clear();
    answer = answerWith;
    g_seams.messageBox = [](HWND, const char* text, const char* caption, UINT flags) {
        boxes.push_back({text ? text : "", caption ? caption : "", flags});
        return answer;
    };
}

std::string FolderBrowserAnswer::folder;
std::vector<std::string> FolderBrowserAnswer::titles;

void FolderBrowserAnswer::Install(const std::string& answer) {
    folder = answer;
    titles.clear();
    g_folderBrowser = [](const char* title, char* path, size_t size) {
        titles.push_back(title ? title : "");
        if (folder.empty() || folder.size() >= size) return false;
        strcpy(path, folder.c_str());
        return true;
    };
}

void FolderBrowserAnswer::Cancel() { Install(""); }
