#include "database/client_tables.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/table_layouts.h"

namespace {

constexpr size_t kTextWidth = 64;

enum JobField { kClient, kNumber, kTitle, kRate, kStart, kEnd, kBudget };

constexpr char kNumberTag[] = "NUMBER_TAG";
constexpr size_t kMaxPrefixedLength = 255;


// A list of jobs begins with a blank entry.
CJobEntryArray* NewJobList() {
    CJobEntryArray* jobs = new CJobEntryArray();
    JobEntry blank = {};
    jobs->TypedAdd(blank);
    return jobs;
}

std::string FromLengthPrefixed(const char* text) {
    return std::string(text + 1, static_cast<uint8_t>(text[0]));
}

}  // namespace

// --- CClientTable ----------------------------------------------------------

CClientTable::CClientTable(const TableSettings& settings) : CDbTable(settings, kClientFields, kClientTags) {
    BindFields();
    BindTags();
}

void CClientTable::BindFields() { BindFromDescriptions(kClientFields, nullptr); }
void CClientTable::BindTags() { BindFromDescriptions(nullptr, kClientTags); }
void CClientTable::SetJobListTable(CJobListTable* table) { jobListTable_ = table; }

uint32_t CClientTable::AddRow(const char* name) {
    return AppendRow([&] { fields_[0].AssignBytes(name + 1, static_cast<uint8_t>(name[0])); });
}

void CClientTable::ReadRow(long record, char* name, size_t size) {
    if (size) name[0] = '\0';
    if (!open_ || data_.Go(record) != r4success) return;
    ReadCurrentRow(name, size);
}

void CClientTable::ReadCurrentRow(char* name, size_t size) { ReadFieldText(fields_[0], name, size); }

CClientList* CClientTable::BuildClientList() {
    CClientList* list = new CClientList(5);
    ClientEntry blank = {};
    list->TypedAdd(blank);
    if (!open_) return list;
    // The names are read first: the walk of the jobs must not move this walk.
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        ClientEntry entry = {};
        ReadCurrentRow(entry.name, sizeof entry.name);
        list->TypedAdd(entry);
    }
    // One walk of the jobs hands each to its clients (a name may stand in
    // more than one row).
    std::map<std::string, std::vector<CJobEntryArray*>> byName;
    uint32_t count = list->GetCount();
    for (uint32_t i = 1; i < count; ++i) {
        CJobEntryArray* jobs = NewJobList();
        ArrayLock lock(*list);
        ClientEntry* entry = list->TypedGetAt(i);
        entry->jobs = jobs;
        byName[MemberText(entry->name)].push_back(jobs);
    }
    if (jobListTable_ && count > 1) {
        jobListTable_->ForEachJob([&](const std::string& client, const JobEntry& job) {
            auto found = byName.find(client);
            if (found == byName.end()) return;
            for (CJobEntryArray* jobs : found->second) jobs->TypedAdd(job);
        });
    }
    return list;
}

void CClientTable::SaveClientList(CClientList* list) {
    if (!list) return;
    if (open_) DeleteAllRows();
    uint32_t count = list->GetCount();
    for (uint32_t i = 1; i < count; ++i) {
        ClientEntry entry = list->CopyAt(i);
        char name[sizeof entry.name + 1];
        memcpy(name, entry.name, sizeof entry.name);
        name[sizeof entry.name] = '\0';
        MakeLengthPrefixed(name);
        AddRow(name);
        if (jobListTable_) jobListTable_->AddClientJobs(name, entry.jobs);
    }
    PackTable();
    if (jobListTable_) jobListTable_->PackTable();
}

void CClientTable::MakeLengthPrefixed(char* text) {
    size_t length = strlen(text);
    if (length > kMaxPrefixedLength) length = kMaxPrefixedLength;
    memmove(text + 1, text, length);
    text[0] = static_cast<char>(length);
}

// --- CJobListTable ---------------------------------------------------------

CJobListTable::CJobListTable(const TableSettings& settings) : CDbTable(settings, kJobListFields, kJobListTags) {
    BindFields();
    BindTags();
    data_.SelectTag(kNumberTag);
}

void CJobListTable::BindFields() { BindFromDescriptions(kJobListFields, nullptr); }
void CJobListTable::BindTags() { BindFromDescriptions(nullptr, kJobListTags); }
void CJobListTable::SetCostCatTable(CCostCatTable* table) { costCatTable_ = table; }

uint32_t CJobListTable::AddRow(const JobRow& row) {
    return AppendRow([&] {
        AssignLengthPrefixed(fields_[kClient], row.client, sizeof row.client);
        AssignLengthPrefixed(fields_[kNumber], row.number, sizeof row.number);
        AssignLengthPrefixed(fields_[kTitle], row.title, sizeof row.title);
        AssignLengthPrefixed(fields_[kRate], row.rate, sizeof row.rate);
        fields_[kStart].AssignUnsigned(row.start);
        fields_[kEnd].AssignUnsigned(row.end);
        fields_[kBudget].AssignDouble(row.budget, -1, -1);
    });
}

void CJobListTable::ReadCurrentJobRow(JobRow* out) {
    memset(out, 0, sizeof *out);
    ReadFieldText(fields_[kClient], out->client, sizeof out->client);
    ReadFieldText(fields_[kNumber], out->number, sizeof out->number);
    ReadFieldText(fields_[kTitle], out->title, sizeof out->title);
    ReadFieldText(fields_[kRate], out->rate, sizeof out->rate);
    out->start = fields_[kStart].AsUnsigned();
    out->end = fields_[kEnd].AsUnsigned();
    out->budget = fields_[kBudget].AsDouble();
}

void CJobListTable::ReadResultRow(CDbRelation& relation, uint32_t n, JobRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || MoveToResult(relation, n) != r4success) return;
    ReadCurrentJobRow(out);
}

void CJobListTable::ReadCurrentRow(JobEntry* out) {
    ReadFieldText(fields_[kNumber], out->number, sizeof out->number);
    ReadFieldText(fields_[kTitle], out->title, sizeof out->title);
    ReadFieldText(fields_[kRate], out->rate, sizeof out->rate);
    out->start = fields_[kStart].AsUnsigned();
    out->end = fields_[kEnd].AsUnsigned();
    out->budget = fields_[kBudget].AsDouble();
}

CJobEntryArray* CJobListTable::ListAll(CDbRelation& relation) {
    CJobEntryArray* jobs = NewJobList();
    if (!open_) return jobs;
    for (int r = FirstLiveRow(relation); r == r4success; r = NextLiveRow(relation)) {
        JobEntry entry = {};
        ReadCurrentRow(&entry);
        jobs->TypedAdd(entry);
    }
    return jobs;
}

CJobEntryArray* CJobListTable::ListClient(const char* client) {
    if (!open_) {
        CDbRelation none;
        return ListAll(none);
    }
    ScopedRelation relation(data_.Handle());
    relation.get().QuerySet(FieldEqualsText("CLIENT", client, kTextWidth).c_str());
    relation.get().SortSet(nullptr);  // the selected tag: job-number order
    return ListAll(relation.get());
}

void CJobListTable::ForEachJob(const std::function<void(const std::string& client, const JobEntry& job)>& visit) {
    if (!open_) return;
    char client[kTextWidth + 1];
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        JobEntry job = {};
        ReadCurrentRow(&job);
        ReadFieldText(fields_[kClient], client, sizeof client);
        visit(MemberText(client), job);
    }
}

bool CJobListTable::FindByNumber(const char* number, JobRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || !number) return false;
    ScopedRelation relation(data_.Handle());
    if (RunQuery(relation.get(), FieldEqualsText("NUMBER", number, kTextWidth).c_str(), nullptr) == 0) return false;
    if (FirstLiveRow(relation.get()) != r4success) return false;
    ReadCurrentJobRow(out);
    return true;
}

bool CJobListTable::HasJob(const char* client, const char* number) {
    ScopedRelation relation(data_.Handle());
    std::string filter = And(FieldEqualsText("CLIENT", client, kTextWidth), FieldEqualsText("NUMBER", number, kTextWidth));
    relation.get().QuerySet(filter.c_str());
    return FirstLiveRow(relation.get()) == r4success;
}

void CJobListTable::AddClientJobs(const char* client, CJobEntryArray* jobs) {
    if (!open_ || !client || !jobs) return;
    std::string name = FromLengthPrefixed(client);
    uint32_t count = jobs->GetCount();
    for (uint32_t i = 1; i < count; ++i) {
        JobEntry job = jobs->CopyAt(i);
        std::string number = MemberText(job.number);
        if (HasJob(name.c_str(), number.c_str())) continue;
        AppendJob(name, job);
    }
}

// Straight from the entry: a 64-character text would not fit a length-prefixed slot.
void CJobListTable::AppendJob(const std::string& client, const JobEntry& job) {
    AppendRow([&] {
        fields_[kClient].AssignBytes(client.data(), static_cast<unsigned>(client.size()));
        fields_[kNumber].AssignBytes(job.number, static_cast<unsigned>(MemberLength(job.number)));
        fields_[kTitle].AssignBytes(job.title, static_cast<unsigned>(MemberLength(job.title)));
        fields_[kRate].AssignBytes(job.rate, static_cast<unsigned>(MemberLength(job.rate)));
        fields_[kStart].AssignUnsigned(job.start);
        fields_[kEnd].AssignUnsigned(job.end);
        fields_[kBudget].AssignDouble(job.budget, -1, -1);
    });
}
