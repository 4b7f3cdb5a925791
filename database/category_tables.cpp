#include "database/category_tables.h"

#include <cstring>
#include <map>
#include <vector>

#include "database/table_layouts.h"

namespace {

constexpr size_t kNameWidth = 31;
constexpr size_t kCodeWidth = 4;

enum CatTitleField { kCatIdx, kCatName };

enum AppCatField { kActCat, kActIdx, kActCode, kActName };

constexpr char kIdxTag[] = "IDX_TAG";

// A list of activities begins with a blank entry.
CAppCatList* NewActivityList() {
    CAppCatList* list = new CAppCatList(5);
    AppCatEntry blank = {};
    list->TypedAdd(blank);
    return list;
}


}  // namespace

bool SplitJoinedText(const char* joined, std::string* code, std::string* name) {
    const char* colon = joined ? strchr(joined, ':') : nullptr;
    if (!colon) return false;
    code->assign(joined, static_cast<size_t>(colon - joined));
    name->assign(colon + 1);
    return true;
}

std::string JoinedTextFilter(const std::string& code, const std::string& name, size_t joinedLength) {
    std::string byCode = FieldEqualsText("CODE", code.c_str(), kCodeWidth);
    // A text that reached the stored width may have lost the end of its name.
    if (joinedLength >= kJoinedTextWidth && !name.empty())
        return And(byCode, FieldStartsWithText("NAME", name.c_str()));
    return And(byCode, FieldEqualsText("NAME", name.c_str(), kNameWidth));
}

// --- CCatTitleTable --------------------------------------------------------

CCatTitleTable::CCatTitleTable(const TableSettings& settings) : CDbTable(settings, kCatTitleFields, kCatTitleTags) {
    BindFields();
    BindTags();
    data_.SelectTag(kIdxTag);
}

void CCatTitleTable::BindFields() { BindFromDescriptions(kCatTitleFields, nullptr); }
void CCatTitleTable::BindTags() { BindFromDescriptions(nullptr, kCatTitleTags); }
void CCatTitleTable::SetAppCatTable(CAppCatTable* table) { appCatTable_ = table; }

uint32_t CCatTitleTable::AddRow(const CatTitleRow& row) {
    return AppendRow([&] {
        fields_[kCatIdx].AssignInt(row.idx);
        AssignLengthPrefixed(fields_[kCatName], row.name, sizeof row.name);
    });
}

void CCatTitleTable::ReadRow(long record, CatTitleRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || data_.Go(record) != r4success) return;
    out->idx = fields_[kCatIdx].AsInt();
    ReadFieldText(fields_[kCatName], out->name, sizeof out->name);
}

void CCatTitleTable::ReadCurrentRow(char* name, size_t size) { ReadFieldText(fields_[kCatName], name, size); }

CCatTitleList* CCatTitleTable::ListAll() {
    CCatTitleList* list = new CCatTitleList(5);
    if (!open_) return list;
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        CatTitleEntry entry = {};
        ReadCurrentRow(entry.name, sizeof entry.name);
        list->TypedAdd(entry);
    }
    return list;
}

CCatTitleList* CCatTitleTable::BuildCategoryList() {
    // The names are read first; then one walk of the activities hands each
    // to its categories (a name may stand in more than one row).
    CCatTitleList* list = ListAll();
    CatTitleEntry blank = {};
    list->InsertAt(&blank, 0);
    std::map<std::string, std::vector<CAppCatList*>> byName;
    uint32_t count = list->GetCount();
    for (uint32_t i = 1; i < count; ++i) {
        CAppCatList* activities = NewActivityList();
        ArrayLock lock(*list);
        CatTitleEntry* entry = list->TypedGetAt(i);
        entry->activities = activities;
        byName[MemberText(entry->name)].push_back(activities);
    }
    if (appCatTable_ && count > 1) {
        appCatTable_->ForEachActivity([&](const std::string& category, const AppCatEntry& entry) {
            auto found = byName.find(category);
            if (found == byName.end()) return;
            for (CAppCatList* activities : found->second) activities->TypedAdd(entry);
        });
    }
    return list;
}

std::string CCatTitleTable::FindByIdx(int idx) {
    if (!open_) return std::string();
    ScopedRelation relation(data_.Handle());
    if (RunQuery(relation.get(), FieldEqualsNumber("IDX", idx).c_str(), nullptr) == 0) return std::string();
    if (FirstLiveRow(relation.get()) != r4success) return std::string();
    char name[kNameWidth + 1];
    ReadFieldText(fields_[kCatName], name, sizeof name);
    return MemberText(name);
}

int CCatTitleTable::FindByName(const char* name) {
    if (!open_ || !name) return 0;
    ScopedRelation relation(data_.Handle());
    if (RunQuery(relation.get(), FieldEqualsText("NAME", name, kNameWidth).c_str(), nullptr) == 0) return 0;
    if (FirstLiveRow(relation.get()) != r4success) return 0;
    return fields_[kCatIdx].AsInt();
}

// --- CAppCatTable ----------------------------------------------------------

CAppCatTable::CAppCatTable(const TableSettings& settings) : CDbTable(settings, kAppCatFields, kAppCatTags) {
    BindFields();
    BindTags();
    data_.SelectTag(kIdxTag);
}

void CAppCatTable::BindFields() { BindFromDescriptions(kAppCatFields, nullptr); }
void CAppCatTable::BindTags() { BindFromDescriptions(nullptr, kAppCatTags); }

uint32_t CAppCatTable::AddRow(const AppCatRow& row) {
    return AppendRow([&] {
        AssignLengthPrefixed(fields_[kActCat], row.cat, sizeof row.cat);
        fields_[kActIdx].AssignInt(row.idx);
        AssignLengthPrefixed(fields_[kActCode], row.code, sizeof row.code);
        AssignLengthPrefixed(fields_[kActName], row.name, sizeof row.name);
    });
}

static void ReadAppCat(CAppCatTable& table, CDbField* fields, AppCatRow* out) {
    table.ReadFieldText(fields[kActCat], out->cat, sizeof out->cat);
    out->idx = fields[kActIdx].AsInt();
    table.ReadFieldText(fields[kActCode], out->code, sizeof out->code);
    table.ReadFieldText(fields[kActName], out->name, sizeof out->name);
}

void CAppCatTable::ReadRow(long record, AppCatRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || data_.Go(record) != r4success) return;
    ReadAppCat(*this, fields_, out);
}

void CAppCatTable::ReadResultRow(CDbRelation& relation, uint32_t n, AppCatRow* out) {
    memset(out, 0, sizeof *out);
    if (!open_ || MoveToResult(relation, n) != r4success) return;
    ReadAppCat(*this, fields_, out);
}

void CAppCatTable::ReadCurrentRow(AppCatEntry* out) {
    ReadFieldText(fields_[kActCode], out->code, sizeof out->code);
    ReadFieldText(fields_[kActName], out->name, sizeof out->name);
}

CAppCatList* CAppCatTable::ListAll(CDbRelation& relation) {
    CAppCatList* list = NewActivityList();
    if (!open_) return list;
    for (int r = FirstLiveRow(relation); r == r4success; r = NextLiveRow(relation)) {
        AppCatEntry entry = {};
        ReadCurrentRow(&entry);
        list->TypedAdd(entry);
    }
    return list;
}

CAppCatList* CAppCatTable::ListCategory(const char* category) {
    if (!open_ || !category) return NewActivityList();
    ScopedRelation relation(data_.Handle());
    relation.get().QuerySet(FieldEqualsText("CAT", category, kNameWidth).c_str());
    relation.get().SortSet(nullptr);
    return ListAll(relation.get());
}

void CAppCatTable::ForEachActivity(
    const std::function<void(const std::string& category, const AppCatEntry& entry)>& visit) {
    if (!open_) return;
    char category[kNameWidth + 1];
    for (int r = FirstLiveRecord(); r == r4success; r = NextLiveRecord()) {
        AppCatEntry entry = {};
        ReadCurrentRow(&entry);
        ReadFieldText(fields_[kActCat], category, sizeof category);
        visit(MemberText(category), entry);
    }
}

std::string CAppCatTable::FindByCategoryAndIdx(const char* category, int idx) {
    if (!open_ || !category) return std::string();
    ScopedRelation relation(data_.Handle());
    std::string filter = And(FieldEqualsText("CAT", category, kNameWidth), FieldEqualsNumber("IDX", idx));
    if (RunQuery(relation.get(), filter.c_str(), nullptr) == 0) return std::string();
    if (FirstLiveRow(relation.get()) != r4success) return std::string();
    AppCatEntry entry = {};
    ReadCurrentRow(&entry);
    return MemberText(entry.code) + ":" + MemberText(entry.name);
}

int CAppCatTable::FindByNameCodeAndCategory(const char* category, const char* joined) {
    std::string code, name;
    if (!open_ || !category || !SplitJoinedText(joined, &code, &name)) return 0;
    ScopedRelation relation(data_.Handle());
    std::string filter = And(FieldEqualsText("CAT", category, kNameWidth), JoinedTextFilter(code, name, strlen(joined)));
    if (RunQuery(relation.get(), filter.c_str(), nullptr) == 0) return 0;
    if (FirstLiveRow(relation.get()) != r4success) return 0;
    return fields_[kActIdx].AsInt();
}
