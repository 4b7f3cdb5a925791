#include "foundation/session_state.h"

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/file_swap.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

TaskRecord g_currentTask;
CSessionArray64* g_sessionLists[2];
HGLOBAL g_finishedTasks;
uint32_t g_dayTotalSeconds;
time_t g_dayTotalStamp;
char g_sessionFilePath[512];

namespace {

static_assert(sizeof(TaskRecord) == 580, "the current task is stored as 580 bytes");
static_assert(sizeof(FinishedTaskEntry) == kFinishedTaskSize, "finished-task entries are 840 bytes");

constexpr UINT kFileNameStrings = 10000;
constexpr UINT kSessionFileName = 9;
constexpr size_t kCountSize = 4;
constexpr size_t kTrailerSize = 8;
constexpr size_t kListCount = 3;
constexpr size_t kEntrySizes[kListCount] = {sizeof(Text64), sizeof(Text64), kFinishedTaskSize};
// Lists longer than an array can hold mean the counts are not ours.
constexpr uint32_t kMaxListEntries = kMaxAryElements;
constexpr size_t kMaxSessionFileSize =
    sizeof(TaskRecord) + kListCount * kCountSize + kMaxListEntries * (2 * sizeof(Text64) + kFinishedTaskSize) +
    kTrailerSize;
// Stamps from this value on are not calendar times this program wrote.
constexpr uint32_t kLatestStamp = 0xF0000000u;

// Set when a damaged file could not be moved aside: saving over it would
// lose what it holds.
bool g_keepSessionFile = false;

// Where each list's entries lie in a saved form, and its trailer.
struct SavedLayout {
    size_t offset[kListCount];
    uint32_t count[kListCount];
    bool hasTrailer;
    uint32_t stamp;
    uint32_t total;
};

uint32_t ReadU32(const std::string& bytes, size_t offset) {
    uint32_t value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void PutU32(std::string& bytes, uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Walks a saved form without trusting any count: every list must fit in what
// the file holds, and only the trailer (or nothing) may follow the last one.
bool ParseSavedForm(const std::string& bytes, SavedLayout* layout) {
    size_t pos = sizeof(TaskRecord);
    if (bytes.size() < pos) return false;
    for (size_t i = 0; i < kListCount; ++i) {
        if (bytes.size() - pos < kCountSize) return false;
        uint32_t count = ReadU32(bytes, pos);
        pos += kCountSize;
        if (count > kMaxListEntries || (bytes.size() - pos) / kEntrySizes[i] < count) return false;
        layout->offset[i] = pos;
        layout->count[i] = count;
        pos += count * kEntrySizes[i];
    }
    size_t rest = bytes.size() - pos;
    if (rest != 0 && rest != kTrailerSize) return false;
    layout->hasTrailer = rest == kTrailerSize;
    layout->stamp = layout->hasTrailer ? ReadU32(bytes, pos) : 0;
    layout->total = layout->hasTrailer ? ReadU32(bytes, pos + 4) : 0;
    return true;
}

bool IsEmptyForm(const std::string& bytes) {
    return bytes.size() == kCountSize && ReadU32(bytes, 0) == kEmptySessionMarker;
}

bool SameLocalDay(time_t a, time_t b) {
    struct tm* local = localtime(&a);
    if (!local) return false;
    struct tm first = *local;
    local = localtime(&b);
    return local && first.tm_year == local->tm_year && first.tm_yday == local->tm_yday;
}

template <size_t N>
void Terminate(char (&text)[N]) {
    if (!memchr(text, '\0', N)) text[N - 1] = '\0';
}

void TakeCurrentTask(const std::string& bytes) {
    memcpy(&g_currentTask, bytes.data(), sizeof g_currentTask);
    TaskRecord& t = g_currentTask;
    Terminate(t.jobType), Terminate(t.user), Terminate(t.description);
    Terminate(t.client), Terminate(t.jobNumber), Terminate(t.comment);
    if (t.user[0] == '\0') CopyText(t.user, g_userName);
}

void CreateEmptyLists() {
    for (auto*& list : g_sessionLists) list = new CSessionArray64();
    g_finishedTasks = CreateAry(kFinishedTaskSize, sizeof(GArrayHeader), 1);
}

void TakeLists(const std::string& bytes, const SavedLayout& layout) {
    for (size_t i = 0; i < 2; ++i) {
        CSessionArray64& list = *g_sessionLists[i];
        if (!list.SetSize(layout.count[i])) continue;
        ArrayLock lock(list);
        for (uint32_t n = 0; n < layout.count[i]; ++n)
            memcpy(list.GetAt(n), bytes.data() + layout.offset[i] + n * sizeof(Text64), sizeof(Text64));
    }
    if (!g_finishedTasks || !SetArySize(g_finishedTasks, layout.count[2])) return;
    GlobalLockGuard lock(g_finishedTasks);
    if (lock && layout.count[2] > 0)
        memcpy(AryElement(lock.get(), 0), bytes.data() + layout.offset[2], layout.count[2] * kFinishedTaskSize);
}

// A stored total counts only on the local day it was last added to.
void TakeDayTotal(const SavedLayout& layout) {
    int32_t signedStamp = static_cast<int32_t>(layout.stamp);
    if (signedStamp <= 0 || layout.stamp >= kLatestStamp) return;
    if (!SameLocalDay(static_cast<time_t>(layout.stamp), g_seams.calendarNow())) return;
    g_dayTotalSeconds = layout.total;
    g_dayTotalStamp = static_cast<time_t>(layout.stamp);
}

bool WriteEmptyForm(const char* path) {
    uint32_t marker = kEmptySessionMarker;
    return ReplaceFileContents(path, &marker, sizeof marker);
}

void AppendList(std::string& bytes, CGlobalArray* list) {
    uint32_t count = list ? list->GetCount() : 0;
    PutU32(bytes, count);
    if (count == 0) return;
    ArrayLock lock(*list);
    bytes.append(static_cast<const char*>(list->GetAt(0)), count * sizeof(Text64));
}

void AppendFinishedTasks(std::string& bytes) {
    uint32_t count = AryCount(g_finishedTasks);
    PutU32(bytes, count);
    GlobalLockGuard lock(g_finishedTasks);
    if (lock && count > 0) bytes.append(static_cast<const char*>(AryElement(lock.get(), 0)), count * kFinishedTaskSize);
}

void AppendTrailer(std::string& bytes) {
    time_t stamp = g_dayTotalStamp ? g_dayTotalStamp : g_seams.calendarNow();
    PutU32(bytes, static_cast<uint32_t>(stamp));
    PutU32(bytes, g_dayTotalSeconds);
}

// Brings the trailer of a saved form on disk up to date; the empty form and
// a damaged file are left as they are (the shutdown save writes everything).
void UpdateStoredDayTotal(const char* path) {
    std::string bytes;
    SavedLayout layout;
    if (!ReadWholeFile(path, &bytes, kMaxSessionFileSize) || IsEmptyForm(bytes) || !ParseSavedForm(bytes, &layout))
        return;
    if (layout.hasTrailer) bytes.resize(bytes.size() - kTrailerSize);
    AppendTrailer(bytes);
    ReplaceFileContents(path, bytes.data(), bytes.size());
}

}  // namespace

void ClearSessionState() {
    memset(&g_currentTask, 0, sizeof g_currentTask);
    for (auto*& list : g_sessionLists) {
        delete list;
        list = nullptr;
    }
    if (g_finishedTasks) FreeGlobal(g_finishedTasks);
    g_finishedTasks = nullptr;
    g_dayTotalSeconds = 0;
    g_dayTotalStamp = 0;
}

SessionFileResult LoadSessionFile(const char* path) {
    ClearSessionState();
    g_keepSessionFile = false;
    CreateEmptyLists();
    std::string bytes;
    FileReadResult read = ReadFileBack(path, &bytes, kMaxSessionFileSize);
    if (read == FileReadResult::kMissing) {
        // A first run: start the file in its empty form.
        WriteEmptyForm(path);
        return SessionFileResult::kMissing;
    }
    if (read == FileReadResult::kUnreadable) {
        // Held or refused now: it may be whole, and a later start reads it.
        g_keepSessionFile = true;
        return SessionFileResult::kUnreadable;
    }
    SavedLayout layout;
    bool whole = read == FileReadResult::kRead;
    if (whole && (bytes.empty() || IsEmptyForm(bytes))) return SessionFileResult::kEmptyForm;
    if (!whole || !ParseSavedForm(bytes, &layout) || ReadU32(bytes, 0) == kEmptySessionMarker) {
        // Not a file this program wrote whole: keep it for a look, start afresh.
        if (KeepDamagedFile(path))
            WriteEmptyForm(path);
        else
            g_keepSessionFile = true;
        return SessionFileResult::kDamaged;
    }
    TakeCurrentTask(bytes);
    TakeLists(bytes, layout);
    TakeDayTotal(layout);
    return SessionFileResult::kSavedForm;
}

bool SaveSessionFile(const char* path) {
    TaskRecord task = g_currentTask;
    uint32_t firstWord;
    memcpy(&firstWord, &task, sizeof firstWord);
    // The marker value would make the saved form read as the empty one.
    if (firstWord == kEmptySessionMarker) task.category = -1;
    std::string bytes(reinterpret_cast<const char*>(&task), sizeof task);
    AppendList(bytes, g_sessionLists[0]);
    AppendList(bytes, g_sessionLists[1]);
    AppendFinishedTasks(bytes);
    AppendTrailer(bytes);
    return ReplaceFileContents(path, bytes.data(), bytes.size());
}

void LoadSessionState() {
    char name[256];
    LoadMessageString(name, kFileNameStrings, kSessionFileName);
    CopyText(g_sessionFilePath, g_settingsFolder);
    AppendText(g_sessionFilePath, name);
    LoadSessionFile(g_sessionFilePath);
}

void SaveSessionState() {
    if (g_sessionFilePath[0] && !g_keepSessionFile) SaveSessionFile(g_sessionFilePath);
}

void AddToDayTotal(uint32_t seconds) {
    time_t now = g_seams.calendarNow();
    // The total is today's: the first booking of a new day starts it afresh.
    if (g_dayTotalStamp != 0 && !SameLocalDay(g_dayTotalStamp, now)) g_dayTotalSeconds = 0;
    // A total that cannot grow any more stays at its largest value: a wrap
    // would show a day's work as a few seconds.
    constexpr uint32_t kLargestTotal = 0xFFFFFFFFu;
    g_dayTotalSeconds = seconds > kLargestTotal - g_dayTotalSeconds ? kLargestTotal : g_dayTotalSeconds + seconds;
    g_dayTotalStamp = now;
    // A file this run did not read keeps its own total.
    if (g_sessionFilePath[0] && !g_keepSessionFile) UpdateStoredDayTotal(g_sessionFilePath);
    if (g_mainWindow) {
        // The main window shows the total.
        InvalidateRect(g_mainWindow, nullptr, TRUE);
        UpdateWindow(g_mainWindow);
    }
}
