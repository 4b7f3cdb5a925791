#include "database/job_history_table.h"

#include <cstring>

#include "database/category_tables.h"
#include "database/cost_category_table.h"
#include "database/job_history_layout.h"

ApplicationNameLookup g_applicationNameLookup = nullptr;

namespace {

const FIELD4INFO* const kFields = kJobHistoryFields;
const TAG4INFO* const kTags = kJobHistoryTags;

enum Field {
    kAppCat, kAppAct, kCostCat, kRev, kClient, kNumber, kDesc, kUser, kMachine, kApp,
    kAppCreator, kStart, kEnd, kEt, kBt, kKeys, kClicks, kComment, kRate, kCost,
};

constexpr char kStartTag[] = "START_TAG";
constexpr size_t kCodeSize = 4;

template <size_t N>
void AssignMember(CDbField& field, const char (&member)[N]) {
    field.AssignBytes(member, static_cast<unsigned>(MemberLength(member)));
}

// Copies a text into a member, cut at its width (no terminator when full).
template <size_t N>
void PutMember(char (&member)[N], const std::string& text) {
    memset(member, 0, N);
    memcpy(member, text.data(), text.size() < N ? text.size() : N);
}

// Copies a text member into a terminated field of a TaskRecord.
template <size_t N, size_t M>
void PutTaskText(char (&destination)[M], const char (&member)[N]) {
    std::string text = MemberText(member);
    size_t n = text.size() < M - 1 ? text.size() : M - 1;
    memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

}  // namespace

CJobHistoryTable::CJobHistoryTable(const TableSettings& settings) : CDbTable(settings, kFields, kTags) {
    BindFields();
    BindTags();
    data_.SelectTag(kStartTag);
}

bool CJobHistoryTable::Reopen() {
    CloseFile();
    open_ = true;
    OpenOrCreate(kFields, kTags);
    if (!open_) return false;
    BindFields();
    BindTags();
    data_.SelectTag(kStartTag);
    return true;
}

void CJobHistoryTable::BindFields() { BindFromDescriptions(kFields, nullptr); }
void CJobHistoryTable::BindTags() { BindFromDescriptions(nullptr, kTags); }

CJobHistoryTable* CJobHistoryTable::SetCatTitleTable(CCatTitleTable* table) {
    catTitleTable_ = table;
    return this;
}
CJobHistoryTable* CJobHistoryTable::SetAppCatTable(CAppCatTable* table) {
    appCatTable_ = table;
    return this;
}
CJobHistoryTable* CJobHistoryTable::SetCostCatTable(CCostCatTable* table) {
    costCatTable_ = table;
    return this;
}

uint32_t CJobHistoryTable::AddTask(const DocumentRecord* document, uint32_t applicationId) {
    JobHistoryRecord row;
    TaskToRow(document, applicationId, &row);
    return AddRow(&row);
}

uint32_t CJobHistoryTable::AddRow(const JobHistoryRecord* row) { return AppendRow([&] { AssignRow(row); }); }

void CJobHistoryTable::AssignRow(const JobHistoryRecord* row) {
    AssignMember(fields_[kAppCat], row->category);
    AssignMember(fields_[kAppAct], row->activity);
    AssignMember(fields_[kCostCat], row->costCategory);
    fields_[kRev].AssignInt(row->revision);
    AssignMember(fields_[kClient], row->client);
    AssignMember(fields_[kNumber], row->jobNumber);
    AssignMember(fields_[kDesc], row->description);
    AssignMember(fields_[kUser], row->user);
    AssignMember(fields_[kMachine], row->machine);
    AssignMember(fields_[kApp], row->application);
    fields_[kAppCreator].AssignBytes(row->applicationCode, kCodeSize);
    // Unsigned: times after 2038 must not turn negative.
    fields_[kStart].AssignUnsigned(row->start);
    fields_[kEnd].AssignUnsigned(row->end);
    fields_[kEt].AssignInt(static_cast<int>(row->elapsed));
    fields_[kBt].AssignInt(static_cast<int>(row->billing));
    fields_[kKeys].AssignInt(static_cast<int>(row->keys));
    fields_[kClicks].AssignInt(static_cast<int>(row->clicks));
    AssignMember(fields_[kComment], row->comment);
    fields_[kRate].AssignDouble(row->rate, -1, -1);
    fields_[kCost].AssignDouble(row->cost, -1, -1);
}

void CJobHistoryTable::ReadCurrentRow(JobHistoryRecord* out) {
    memset(out, 0, sizeof *out);
    if (!open_) return;
    ReadFieldText(fields_[kAppCat], out->category, sizeof out->category);
    ReadFieldText(fields_[kAppAct], out->activity, sizeof out->activity);
    ReadFieldText(fields_[kCostCat], out->costCategory, sizeof out->costCategory);
    out->revision = static_cast<int8_t>(fields_[kRev].AsInt());
    ReadFieldText(fields_[kClient], out->client, sizeof out->client);
    ReadFieldText(fields_[kNumber], out->jobNumber, sizeof out->jobNumber);
    ReadFieldText(fields_[kDesc], out->description, sizeof out->description);
    ReadFieldText(fields_[kUser], out->user, sizeof out->user);
    ReadFieldText(fields_[kMachine], out->machine, sizeof out->machine);
    ReadFieldText(fields_[kApp], out->application, sizeof out->application);
    if (const char* code = fields_[kAppCreator].ConstPtr()) memcpy(out->applicationCode, code, kCodeSize);
    out->start = fields_[kStart].AsUnsigned();
    out->end = fields_[kEnd].AsUnsigned();
    out->elapsed = static_cast<uint32_t>(fields_[kEt].AsInt());
    out->billing = static_cast<uint32_t>(fields_[kBt].AsInt());
    out->keys = static_cast<uint32_t>(fields_[kKeys].AsInt());
    out->clicks = static_cast<uint32_t>(fields_[kClicks].AsInt());
    ReadFieldText(fields_[kComment], out->comment, sizeof out->comment);
    // RATE and COST are not read: the program never uses them.
}

void CJobHistoryTable::ReadResultRow(CDbRelation& relation, uint32_t n, JobHistoryRecord* out) {
    memset(out, 0, sizeof *out);
    if (MoveToResult(relation, n) == r4success) ReadCurrentRow(out);
}

bool CJobHistoryTable::GetApplicationName(uint32_t applicationId, char* out) {
    return g_applicationNameLookup && g_applicationNameLookup(applicationId, out);
}

void CJobHistoryTable::TaskToRow(const DocumentRecord* document, uint32_t applicationId, JobHistoryRecord* out) {
    memset(out, 0, sizeof *out);
    const TaskRecord& task = document->task;
    std::string category = catTitleTable_ ? catTitleTable_->FindByIdx(task.category) : std::string();
    PutMember(out->category, category);
    if (appCatTable_) PutMember(out->activity, appCatTable_->FindByCategoryAndIdx(category.c_str(), task.activity));
    if (costCatTable_) PutMember(out->costCategory, costCatTable_->FindByIdx(task.costCategory));
    out->revision = static_cast<int8_t>(task.revision);
    PutMember(out->client, MemberText(task.client));
    PutMember(out->jobNumber, MemberText(task.jobNumber));
    PutMember(out->user, MemberText(task.user));
    PutMember(out->description, MemberText(task.description));
    PutMember(out->comment, MemberText(task.comment));
    out->comment[sizeof out->comment - 1] = '\0';
    out->start = document->start;
    out->end = document->end;
    out->elapsed = document->elapsedMs;
    out->billing = document->billingSeconds;
    out->keys = static_cast<uint32_t>(document->keystrokes);
    out->clicks = static_cast<uint32_t>(document->mouseClicks);
    memcpy(out->applicationCode, &applicationId, kCodeSize);
    char application[64] = {};
    if (GetApplicationName(applicationId, application)) PutMember(out->application, MemberText(application));
}

void CJobHistoryTable::RowToTask(const JobHistoryRecord* row, TaskRecord* out) {
    TaskRecord task;
    memset(&task, 0, sizeof task);
    std::string category = MemberText(row->category);
    if (catTitleTable_) task.category = static_cast<int8_t>(catTitleTable_->FindByName(category.c_str()));
    if (appCatTable_)
        task.activity = static_cast<int8_t>(
            appCatTable_->FindByNameCodeAndCategory(category.c_str(), MemberText(row->activity).c_str()));
    if (costCatTable_)
        task.costCategory = static_cast<int8_t>(costCatTable_->FindByNameAndCode(MemberText(row->costCategory).c_str()));
    task.revision = static_cast<uint8_t>(row->revision);
    PutTaskText(task.jobNumber, row->jobNumber);
    PutTaskText(task.user, row->user);
    PutTaskText(task.description, row->description);
    PutTaskText(task.comment, row->comment);
    PutTaskText(task.client, row->client);
    *out = task;
}
