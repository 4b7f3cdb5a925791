// The clients ("client", one row per name) and their jobs ("joblist", one row
// per job with the client's name in CLIENT).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "database/db_table.h"
#include "database/result_lists.h"

struct JobRow {
    char client[64];  // AddRow: the four texts length-prefixed
    char number[64];
    char title[64];
    char rate[64];
    uint32_t start;
    uint32_t end;
    double budget;
};

class CJobListTable;
class CCostCatTable;

class CClientTable : public CDbTable {
public:
    explicit CClientTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual void SetJobListTable(CJobListTable* table);
    // name: length-prefixed.
    virtual uint32_t AddRow(const char* name);
    virtual void ReadRow(long record, char* name, size_t size);
    virtual void ReadCurrentRow(char* name, size_t size);
    // A blank entry, then every client in record order with its jobs.
    virtual CClientList* BuildClientList();
    // Writes the client names of entries 1.. back, in list order, and adds
    // the jobs of each entry that the job table does not hold yet. Job rows
    // are never deleted here.
    virtual void SaveClientList(CClientList* list);
    // A terminated text of at most 255 characters becomes length-prefixed in place.
    virtual void MakeLengthPrefixed(char* text);

private:
    CJobListTable* jobListTable_ = nullptr;
};

class CJobListTable : public CDbTable {
public:
    explicit CJobListTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual void SetCostCatTable(CCostCatTable* table);
    virtual uint32_t AddRow(const JobRow& row);
    virtual void ReadResultRow(CDbRelation& relation, uint32_t n, JobRow* out);
    virtual void ReadCurrentRow(JobEntry* out);
    virtual void ReadCurrentJobRow(JobRow* out);
    // A blank entry, then every row of the relation.
    virtual CJobEntryArray* ListAll(CDbRelation& relation);
    virtual bool FindByNumber(const char* number, JobRow* out);
    // Appends the jobs (entries 1..) the table does not hold for the client
    // yet; the client name is length-prefixed.
    virtual void AddClientJobs(const char* client, CJobEntryArray* jobs);

    // The jobs of one client in job-number order, after a blank entry.
    CJobEntryArray* ListClient(const char* client);
    // Every job in job-number order with its client's name.
    void ForEachJob(const std::function<void(const std::string& client, const JobEntry& job)>& visit);

private:
    bool HasJob(const char* client, const char* number);
    void AppendJob(const std::string& client, const JobEntry& job);
    CCostCatTable* costCatTable_ = nullptr;
};
