#include "database/cost_category_table.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "database/category_tables.h"
#include "database/table_layouts.h"
#include "foundation/memory.h"

namespace {

enum CostCatField { kIdx, kCode, kName, kFixed, kFieldCount };

constexpr char kIdxTag[] = "IDX_TAG";
constexpr char kOldSuffix[] = ".old";

std::string IndexPathOf(const std::string& tablePath) { return tablePath.substr(0, tablePath.size() - 4) + ".cdx"; }

}  // namespace

CCostCatTable::CCostCatTable(const TableSettings& settings) : CDbTable(settings, kCostCatFields, kCostCatTags) {
    if (open_ && data_.NumFields() < kFieldCount) MigrateOldLayout();
    BindFields();
    BindTags();
    data_.SelectTag(kIdxTag);
}

// Rebuilds a table of an older layout in the current one. The rows are read
// by field name (a field the old table lacks reads as 0 or empty), the old
// file is set aside under another name until the new table holds them, and
// put back when anything fails.
void CCostCatTable::MigrateOldLayout() {
    std::vector<CostCatRow> rows;
    DATA4* old = data_.Handle();
    CDbField idx, code, name, fixed;
    idx.Bind(old, "IDX");
    code.Bind(old, "CODE");
    name.Bind(old, "NAME");
    fixed.Bind(old, "FIXED");
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        CostCatRow row = {};
        row.idx = idx.Handle() ? idx.AsInt() : 0;
        if (code.Handle()) ReadFieldText(code, row.code, sizeof row.code - 1);
        if (name.Handle()) ReadFieldText(name, row.name, sizeof row.name - 1);
        row.fixed = fixed.Handle() ? fixed.AsInt() : 0;
        rows.push_back(row);
    }
    data_.Close();

    std::string path = Path(), aside = path + kOldSuffix;
    DeleteFileA(aside.c_str());
    if (!MoveFileA(path.c_str(), aside.c_str())) {
        DebugMessage("Hourloom: the old cost category table cannot be set aside; it stays closed\n");
        CloseFile();
        return;
    }
    DeleteFileA(IndexPathOf(path).c_str());  // the index is rebuilt from the rows
    open_ = true;
    OpenOrCreate(kCostCatFields, kCostCatTags);
    BindFields();
    bool complete = open_;
    for (size_t i = 0; complete && i < rows.size(); ++i) {
        uint32_t before = recordCount_;
        complete = AddRowFromRecord(rows[i]) == before + 1;
    }
    if (complete) {
        DeleteFileA(aside.c_str());
        return;
    }
    // Back to the old table as it was; it stays closed for this run.
    CloseFile();
    DeleteFileA(path.c_str());
    DeleteFileA(IndexPathOf(path).c_str());
    MoveFileA(aside.c_str(), path.c_str());
}

void CCostCatTable::BindFields() { BindFromDescriptions(kCostCatFields, nullptr); }
void CCostCatTable::BindTags() { BindFromDescriptions(nullptr, kCostCatTags); }

uint32_t CCostCatTable::AddRowFromRecord(const CostCatRow& row) {
    return AddRow(row.idx, row.code, row.name, row.fixed);
}

uint32_t CCostCatTable::AddRow(int32_t idx, const char* code, const char* name, int32_t fixed) {
    return AppendRow([&] {
        fields_[kIdx].AssignInt(idx);
        fields_[kCode].AssignBytes(code, static_cast<unsigned>(strnlen(code, 32)));
        fields_[kName].AssignBytes(name, static_cast<unsigned>(strnlen(name, 32)));
        fields_[kFixed].AssignInt(fixed);
    });
}

void CCostCatTable::ReadRow(long record, CostCatRow* out) {
    memset(out, 0, sizeof *out);
    ReadRowFields(record, &out->idx, out->code, out->name, &out->fixed);
}

void CCostCatTable::ReadRowFields(long record, int32_t* idx, char* code, char* name, int32_t* fixed) {
    if (!open_ || data_.Go(record) != r4success) return;
    *idx = fields_[kIdx].AsInt();
    ReadFieldText(fields_[kCode], code, 32);
    ReadFieldText(fields_[kName], name, 32);
    *fixed = fields_[kFixed].AsInt();
}

void CCostCatTable::ReadCurrentRow(CostCatEntry* out) {
    ReadFieldText(fields_[kCode], out->code, sizeof out->code);
    ReadFieldText(fields_[kName], out->name, sizeof out->name);
    out->fixed = fields_[kFixed].AsInt();
}

void CCostCatTable::ReadCurrentRowCleared(CostCatEntry* out) {
    memset(out, 0, sizeof *out);
    ReadCurrentRow(out);
}

void CCostCatTable::ReadAllRows(CCostCatList* list) {
    if (!open_) return;
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        CostCatEntry entry;
        ReadCurrentRowCleared(&entry);
        list->TypedAdd(entry);
    }
}

CCostCatList* CCostCatTable::ListAll() {
    CCostCatList* list = new CCostCatList(5);
    CostCatEntry blank = {};
    list->TypedAdd(blank);
    ReadAllRows(list);
    return list;
}

CCostCatList* CCostCatTable::ListAllWithoutBlank() {
    CCostCatList* list = new CCostCatList(5);
    ReadAllRows(list);
    return list;
}

int CCostCatTable::FindByNameAndCode(const char* joined) {
    std::string code, name;
    if (!open_ || !SplitJoinedText(joined, &code, &name)) return 0;
    ScopedRelation relation(data_.Handle());
    std::string filter = JoinedTextFilter(code, name, strlen(joined));
    if (RunQuery(relation.get(), filter.c_str(), nullptr) == 0) return 0;
    if (FirstLiveRow(relation.get()) != r4success) return 0;
    return fields_[kIdx].AsInt();
}

std::string CCostCatTable::FindByIdx(int idx) {
    if (!open_) return std::string();
    ScopedRelation relation(data_.Handle());
    if (RunQuery(relation.get(), FieldEqualsNumber("IDX", idx).c_str(), nullptr) == 0) return std::string();
    if (FirstLiveRow(relation.get()) != r4success) return std::string();
    CostCatEntry entry;
    ReadCurrentRowCleared(&entry);
    return MemberText(entry.code) + ":" + MemberText(entry.name);
}
