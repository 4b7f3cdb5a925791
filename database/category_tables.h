// The task categories ("cattitle") and the activities of each category
// ("appcat"). Tasks refer to a category by its IDX and to an activity by its
// category and the activity's IDX within it; the task history stores the
// category name and the activity as "CODE:NAME".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "database/db_table.h"
#include "database/result_lists.h"

struct CatTitleRow {
    int32_t idx;
    char name[32];  // AddRow: length-prefixed
};

struct AppCatRow {
    char cat[32];  // AddRow: the three texts length-prefixed
    int32_t idx;
    char code[32];
    char name[32];
};

// Width of the stored "CODE:NAME" texts of the task history; a longer text
// was cut there and is matched by its beginning.
constexpr size_t kJoinedTextWidth = 32;

class CAppCatTable;

class CCatTitleTable : public CDbTable {
public:
    explicit CCatTitleTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual void SetAppCatTable(CAppCatTable* table);
    virtual uint32_t AddRow(const CatTitleRow& row);
    virtual void ReadRow(long record, CatTitleRow* out);
    virtual void ReadCurrentRow(char* name, size_t size);
    // Every category with its activities, after a blank entry.
    virtual CCatTitleList* BuildCategoryList();
    // The category names alone, no blank entry, no activity lists.
    virtual CCatTitleList* ListAll();
    // NAME of the row with that IDX; empty when none.
    virtual std::string FindByIdx(int idx);
    // IDX of the row with that NAME; 0 when none.
    virtual int FindByName(const char* name);

private:
    CAppCatTable* appCatTable_ = nullptr;
};

class CAppCatTable : public CDbTable {
public:
    explicit CAppCatTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual uint32_t AddRow(const AppCatRow& row);
    virtual void ReadRow(long record, AppCatRow* out);
    virtual void ReadResultRow(CDbRelation& relation, uint32_t n, AppCatRow* out);
    virtual void ReadCurrentRow(AppCatEntry* out);
    // A blank entry, then CODE and NAME of every row of the relation.
    virtual CAppCatList* ListAll(CDbRelation& relation);
    // "CODE:NAME" of the activity; empty when none.
    virtual std::string FindByCategoryAndIdx(const char* category, int idx);
    // IDX of the activity whose "CODE:NAME" is joined; 0 when none.
    virtual int FindByNameCodeAndCategory(const char* category, const char* joined);

    // The activities of one category, in IDX order, after a blank entry.
    CAppCatList* ListCategory(const char* category);
    // Every activity in IDX order with the name of its category.
    void ForEachActivity(const std::function<void(const std::string& category, const AppCatEntry& entry)>& visit);
};

// Splits "CODE:NAME" at its first colon; false when there is none.
bool SplitJoinedText(const char* joined, std::string* code, std::string* name);
// Filter on CODE and NAME for a joined text, matching a cut text by its beginning.
std::string JoinedTextFilter(const std::string& code, const std::string& name, size_t joinedLength);
