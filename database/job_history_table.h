// The task history ("jobhistory"): one row per finished task. Rows come in
// START_TAG order, newest start first. The table turns a tracked document's
// capture data into a row (category, activity and cost category as texts)
// and back, and answers the Task Viewer's queries.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/records.h"
#include "database/db_table.h"
#include "database/job_history_record.h"
#include "database/result_lists.h"

class CCatTitleTable;
class CAppCatTable;
class CCostCatTable;

// Finds the name of the application with that four-character id; false when
// no loaded plug-in has it. out holds 64 bytes.
typedef bool (*ApplicationNameLookup)(uint32_t applicationId, char* out);
// Set by whoever knows the loaded plug-ins; none finds nothing.
extern ApplicationNameLookup g_applicationNameLookup;

class CJobHistoryTable : public CDbTable {
public:
    explicit CJobHistoryTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual CJobHistoryTable* SetCatTitleTable(CCatTitleTable* table);
    virtual CJobHistoryTable* SetAppCatTable(CAppCatTable* table);
    virtual CJobHistoryTable* SetCostCatTable(CCostCatTable* table);
    // Saves the document's task as a new row; the record count.
    virtual uint32_t AddTask(const DocumentRecord* document, uint32_t applicationId);
    virtual uint32_t AddRow(const JobHistoryRecord* row);
    // Saves the document's task into its own row: the row of the same
    // application, document and START is brought up to date, so a task
    // captured again (after a crash, or at its close) never gets a second
    // one; without such a row a new one is added. True only when the row is
    // written and the table's files are on the disk.
    virtual bool SaveTask(const DocumentRecord* document, uint32_t applicationId);
    // Adds the task as a new row, whatever rows there are; true only when
    // the row is written and the table's files are on the disk.
    virtual bool AddTaskRow(const DocumentRecord* document, uint32_t applicationId);
    // Closes the table and opens it again (a table that could not be opened,
    // or was opened for reading only, may be writable now); true when open.
    virtual bool Reopen();
    virtual void ReadResultRow(CDbRelation& relation, uint32_t n, JobHistoryRecord* out);
    virtual void ReadCurrentRow(JobHistoryRecord* out);
    // The latest task (by START) of that document in that application.
    virtual bool FindByDocument(uint32_t applicationId, const char* name, JobHistoryRecord* out);
    virtual bool GetApplicationName(uint32_t applicationId, char* out);
    virtual void RowToTask(const JobHistoryRecord* row, TaskRecord* out);
    virtual void TaskToRow(const DocumentRecord* document, uint32_t applicationId, JobHistoryRecord* out);
    // Tasks that ended today.
    virtual CJobHistoryList* ListToday();
    // Tasks that ended between this day of 1976 and the end of today.
    virtual CJobHistoryList* ListAllTasks();
    // Tasks that ended between the two days (inclusive). A client matches
    // CLIENT exactly; a text matches case-insensitively anywhere in DESC,
    // COMMENT, NUMBER or APP. Empty texts do not restrict.
    virtual CJobHistoryList* SearchTasks(const char* text, const char* client, SYSTEMTIME fromDate,
                                         SYSTEMTIME toDate);
    // Deletes the task with these texts and these start and end times (one
    // task, not its look-alikes on other days); true when any row matched.
    virtual bool DeleteMatchingTasks(const char* description, const char* client, const char* jobNumber,
                                     const char* application, uint32_t start, uint32_t end);

private:
    CJobHistoryList* ListMatching(const std::string& filter);
    // Writes the current record's changes and puts the files on the disk.
    bool FlushToDisk();
    // Assigns every field of the current record from the row.
    void AssignRow(const JobHistoryRecord* row);

    CCatTitleTable* catTitleTable_ = nullptr;
    CAppCatTable* appCatTable_ = nullptr;
    CCostCatTable* costCatTable_ = nullptr;
};

// Calendar seconds of a local time on the day of `date` (only its year,
// month and day count), clamped to the unsigned 32-bit range.
uint32_t LocalDayTime(const SYSTEMTIME& date, int hour, int minute, int second);
