#include "database/rate_user_tables.h"

#include <cstring>

#include "database/table_layouts.h"

namespace {

enum UserField { kName, kDept, kComment };

}  // namespace

// --- CRateNameTable --------------------------------------------------------

CRateNameTable::CRateNameTable(const TableSettings& settings) : CDbTable(settings, kRateNameFields, kRateNameTags) {
    BindFields();
    BindTags();
    data_.SelectTag("IDX_TAG");
}

void CRateNameTable::BindFields() { BindFromDescriptions(kRateNameFields, nullptr); }
void CRateNameTable::BindTags() { BindFromDescriptions(nullptr, kRateNameTags); }

uint32_t CRateNameTable::AddRow(const RateNameRow& row) {
    return AppendRow([&] {
        fields_[0].AssignInt(row.idx);
        AssignLengthPrefixed(fields_[1], row.name, sizeof row.name);
    });
}

void CRateNameTable::ReadRow(long record, RateNameRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || data_.Go(record) != r4success) return;
    out->idx = fields_[0].AsInt();
    ReadFieldText(fields_[1], out->name, sizeof out->name);
}

void CRateNameTable::ReadCurrentRow(RateNameEntry* out) { ReadFieldText(fields_[1], out->name, sizeof out->name); }

CRateNameList* CRateNameTable::ListAll() {
    CRateNameList* list = new CRateNameList(4);
    if (!open_) return list;
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        RateNameEntry entry = {};
        ReadCurrentRow(&entry);
        list->TypedAdd(entry);
    }
    return list;
}

// --- CUsersTable -----------------------------------------------------------

CUsersTable::CUsersTable(const TableSettings& settings) : CDbTable(settings, kUsersFields, kUsersTags) {
    data_.SelectTag("NAME_TAG");
    BindFields();
    BindTags();
}

void CUsersTable::BindFields() { BindFromDescriptions(kUsersFields, nullptr); }
void CUsersTable::BindTags() { BindFromDescriptions(nullptr, kUsersTags); }

uint32_t CUsersTable::AddRow(const UserRow& row) {
    return AppendRow([&] {
        AssignLengthPrefixed(fields_[kName], row.name, sizeof row.name);
        AssignLengthPrefixed(fields_[kDept], row.dept, sizeof row.dept);
        AssignLengthPrefixed(fields_[kComment], row.comment, sizeof row.comment);
    });
}

void CUsersTable::ReadCurrentRow(UserRow* out) {
    ReadFieldText(fields_[kName], out->name, sizeof out->name);
    ReadFieldText(fields_[kDept], out->dept, sizeof out->dept);
    ReadFieldText(fields_[kComment], out->comment, sizeof out->comment);
}

void CUsersTable::ReadRow(long record, UserRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || data_.Go(record) != r4success) return;
    ReadCurrentRow(out);
}

CUserList* CUsersTable::ListAll() {
    CUserList* list = new CUserList(5);
    UserRow blank = {};
    list->TypedAdd(blank);
    if (!open_) return list;
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        UserRow row = {};
        ReadCurrentRow(&row);
        list->TypedAdd(row);
    }
    return list;
}
