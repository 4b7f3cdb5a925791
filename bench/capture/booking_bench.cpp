// Measures one retry round of the bookings that wait: a day of tasks whose
// bookings could not be finished (the task history held by another program,
// the server folder gone), each with its journal waiting in "Log". The poll
// tries them again every half minute on the window thread, so a round must
// stay short however many wait.
//
//   booking_bench <folder> [bookings] [rounds]
//
// The folder is emptied and used as the program folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/task_history_bench.h"
#include "capture/cache_file.h"
#include "capture/journal.h"
#include "capture/task_booking.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/app_state.h"
#include "foundation/file_helpers.h"
#include "foundation/garray.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "resources/string_ids.h"

namespace {

constexpr uint32_t kDefaultBookings = 300;
constexpr int kDefaultRounds = 5;
constexpr uint32_t kFirstStart = 1765540800;

void EmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(path + "\\");
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

DocumentRecord ManualTask(uint32_t n) {
    DocumentRecord task;
    memset(&task, 0, sizeof task);
    snprintf(task.task.description, sizeof task.task.description, "Phone Call %u", n);
    snprintf(task.task.client, sizeof task.task.client, "Client %u", n % 40 + 1);
    snprintf(task.task.jobNumber, sizeof task.task.jobNumber, "J-%u", 1000 + n);
    CopyText(task.task.user, "mhale");
    task.start = kFirstStart + n * 120;
    task.end = task.start + 90;
    task.elapsedMs = 90000;
    task.billingSeconds = 900;
    task.keystrokes = -1;
    task.mouseClicks = -1;
    return task;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: booking_bench <folder> [bookings] [rounds]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '\\') folder += '\\';
    const uint32_t bookings = argc > 2 ? static_cast<uint32_t>(atol(argv[2])) : kDefaultBookings;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : kDefaultRounds;

    CreateDirectoryA(folder.c_str(), nullptr);
    EmptyFolder(folder);
    for (const char* sub : {"Log", "Sent", "Tables"}) CreateDirectoryA((folder + sub).c_str(), nullptr);
    CopyText(g_logFolder, (folder + "Log\\").c_str());
    CopyText(g_sentFolder, (folder + "Sent\\").c_str());
    CopyText(g_databaseFolder, (folder + "Tables\\").c_str());
    CopyText(g_cacheFilePath, (folder + "HL_Cache.bin").c_str());
    CopyText(g_userName, "mhale");
    CopyText(g_computerName, "DRAFTING-7");
    SetDefaultPreferences(g_preferences);
    // A server folder that is not there; nobody is asked for another.
    CopyText(g_preferences.serverFolder, (folder + "Server\\").c_str());
    g_exportFolderChecked = true;
    g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
    g_lastPollTime = kFirstStart + bookings * 120;

    // The task history, then held by another program.
    OpenDatabaseEngine();
    delete new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable));
    std::string historyPath = std::string(g_databaseFolder) + MakeTableSettings(kStrJobHistoryTable).fileName;
    HANDLE held = CreateFileA(historyPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "the task history %s could not be held\n", historyPath.c_str());
        return 1;
    }
    g_jobHistoryTable = new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable));

    auto start = BenchClock::now();
    for (uint32_t n = 0; n < bookings; ++n) BookManualTask(ManualTask(n));
    DeliverJournalFiles();
    printf("waiting: %u bookings, %u journals in \"Log\" (set up in %.0f ms)\n",
           static_cast<unsigned>(PendingBookings().size()),
           static_cast<unsigned>(FilesEndingWith(g_logFolder, kJournalSuffix).size()),
           Milliseconds(start, BenchClock::now()));

    // Each round as the poll runs it once both intervals have passed: every
    // booking tried again, then the delivery.
    std::vector<double> times;
    uint64_t tick = GetMilliseconds();
    for (int round = 0; round < rounds; ++round) {
        tick += kDeliveryRetryMs;
        auto from = BenchClock::now();
        RetryBookingsAtPoll(tick);
        times.push_back(Milliseconds(from, BenchClock::now()));
    }
    printf("one retry round, %u bookings waiting (task history held, server folder missing): %s over %d rounds\n",
           bookings, MedianFigure(times, 1).c_str(), rounds);
    printf("still waiting: %u bookings\n", static_cast<unsigned>(PendingBookings().size()));
    CloseHandle(held);
    return 0;
}
