// The task history's queries: a document's latest task, the Task Viewer's
// lists and the deletion of one task.
#include <cstring>
#include <ctime>

#include "database/job_history_table.h"
#include "foundation/file_ops.h"
#include "foundation/seams.h"

namespace {

constexpr size_t kTextWidth = 64;
constexpr size_t kCodeSize = 4;
constexpr int kListYear = 1976;  // "all tasks" reach back to this day of 1976
constexpr uint32_t kMaxTime = 0xFFFFFFFFu;
constexpr uint32_t kListGrowBy = 10;

SYSTEMTIME Today() {
    time_t now = g_seams.calendarNow();
    SYSTEMTIME day = {};
    if (struct tm* local = localtime(&now)) {
        day.wYear = static_cast<WORD>(local->tm_year + 1900);
        day.wMonth = static_cast<WORD>(local->tm_mon + 1);
        day.wDay = static_cast<WORD>(local->tm_mday);
    }
    return day;
}

// UPPER('text') $ UPPER(FIELD) for each field, joined with .OR.
std::string ContainsInAny(const char* text, const char* const* fields, size_t count) {
    std::string literal = "UPPER('" + QuoteForFilter(text, 0) + "')";
    std::string any = "(";
    for (size_t i = 0; i < count; ++i) {
        if (i) any += " .OR. ";
        any += literal + " $ UPPER(" + fields[i] + ")";
    }
    return any + ")";
}

}  // namespace

uint32_t LocalDayTime(const SYSTEMTIME& date, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = date.wYear - 1900;
    t.tm_mon = date.wMonth - 1;
    t.tm_mday = date.wDay;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;  // daylight saving as it applies on that day
    time_t seconds = mktime(&t);
    if (seconds < 0) return 0;
    if (static_cast<unsigned long long>(seconds) > kMaxTime) return kMaxTime;
    return static_cast<uint32_t>(seconds);
}

CJobHistoryList* CJobHistoryTable::ListMatching(const std::string& filter) {
    if (!open_) return new CJobHistoryList(kListGrowBy);
    ScopedRelation relation(data_.Handle());
    const uint32_t count = RunQuery(relation.get(), filter.c_str(), nullptr);
    // One block for every row found: a list that grows a few rows at a time
    // copies itself again and again, which costs seconds for a year's tasks.
    CJobHistoryList* list = new CJobHistoryList(count > kListGrowBy ? count : kListGrowBy);
    if (count == 0) return list;
    for (int r = FirstLiveRow(relation.get()); r == r4success; r = NextLiveRow(relation.get())) {
        JobHistoryRecord row;
        ReadCurrentRow(&row);
        list->TypedAdd(row);
    }
    return list;
}

CJobHistoryList* CJobHistoryTable::ListToday() {
    SYSTEMTIME today = Today();
    return ListMatching(FieldBetween("END", LocalDayTime(today, 0, 0, 0), LocalDayTime(today, 23, 59, 59)));
}

CJobHistoryList* CJobHistoryTable::ListAllTasks() {
    SYSTEMTIME today = Today();
    SYSTEMTIME first = today;
    first.wYear = kListYear;
    return ListMatching(FieldBetween("END", LocalDayTime(first, 0, 0, 0), LocalDayTime(today, 23, 59, 59)));
}

CJobHistoryList* CJobHistoryTable::SearchTasks(const char* text, const char* client, SYSTEMTIME fromDate,
                                               SYSTEMTIME toDate) {
    std::string filter = FieldBetween("END", LocalDayTime(fromDate, 0, 0, 0), LocalDayTime(toDate, 23, 59, 59));
    if (client && *client) filter = And(FieldEqualsText("CLIENT", client, kTextWidth), filter);
    if (text && *text) {
        static const char* const kSearched[] = {"DESC", "COMMENT", "NUMBER", "APP"};
        filter = And(filter, ContainsInAny(text, kSearched, sizeof kSearched / sizeof kSearched[0]));
    }
    return ListMatching(filter);
}

bool CJobHistoryTable::FindByDocument(uint32_t applicationId, const char* name, JobHistoryRecord* out) {
    if (!open_ || !name) return false;
    char code[kCodeSize];
    memcpy(code, &applicationId, kCodeSize);
    std::string filter = And(FieldEqualsText("DESC", name, kTextWidth),
                             "APPCREATOR = '" + ::QuoteForFilter(code, kCodeSize, kCodeSize) + "'");
    ScopedRelation relation(data_.Handle());
    if (RunQuery(relation.get(), filter.c_str(), nullptr) == 0) return false;
    // The rows come newest start first.
    if (FirstLiveRow(relation.get()) != r4success) return false;
    ReadCurrentRow(out);
    return true;
}

bool CJobHistoryTable::DeleteMatchingTasks(const char* description, const char* client, const char* jobNumber,
                                           const char* application, uint32_t start, uint32_t end) {
    if (!open_) return false;
    std::string filter = FieldEqualsText("DESC", description, kTextWidth);
    filter = And(filter, FieldEqualsText("CLIENT", client, kTextWidth));
    filter = And(filter, FieldEqualsText("NUMBER", jobNumber, kTextWidth));
    filter = And(filter, FieldEqualsText("APP", application, kTextWidth));
    filter = And(filter, FieldEqualsNumber("START", start));
    filter = And(filter, FieldEqualsNumber("END", end));
    uint32_t matched = 0;
    {
        ScopedRelation relation(data_.Handle());
        relation.get().QuerySet(filter.c_str());
        for (int r = FirstLiveRow(relation.get()); r == r4success; r = NextLiveRow(relation.get())) {
            data_.Delete();
            ++matched;
        }
    }
    // One pack for all of them, after the walk.
    if (matched) PackTable();
    return matched != 0;
}

bool CJobHistoryTable::SaveTask(const DocumentRecord* document, uint32_t applicationId) {
    if (!open_ || !document) return false;
    JobHistoryRecord row;
    TaskToRow(document, applicationId, &row);
    char code[kCodeSize];
    memcpy(code, &applicationId, kCodeSize);
    // A task is its application, its document and its start: the same
    // document opened again later is another task.
    std::string filter = And(FieldEqualsText("DESC", MemberText(row.description).c_str(), kTextWidth),
                             "APPCREATOR = '" + ::QuoteForFilter(code, kCodeSize, kCodeSize) + "'");
    filter = And(filter, FieldEqualsNumber("START", row.start));
    bool found = false, written = false;
    data_.LockAll();
    {
        ScopedRelation relation(data_.Handle());
        if (RunQuery(relation.get(), filter.c_str(), nullptr) != 0 && FirstLiveRow(relation.get()) == r4success) {
            found = true;
            AssignRow(&row);
            written = FlushToDisk();
        }
    }
    data_.Unlock();
    if (found) return written;
    return AddTaskRow(document, applicationId);
}

bool CJobHistoryTable::AddTaskRow(const DocumentRecord* document, uint32_t applicationId) {
    if (!open_ || !document) return false;
    JobHistoryRecord row;
    TaskToRow(document, applicationId, &row);
    long before = data_.RecordCount();
    AddRow(&row);
    // The engine reports a refused append to its log; here it shows as a
    // count that did not grow.
    return data_.RecordCount() == before + 1 && FlushToDisk();
}

bool CJobHistoryTable::FlushToDisk() {
    if (data_.Flush() != r4success) return false;
    FileOpNoteFlushed(Path().c_str());
    return true;
}

