// The cost categories ("costcat"). A task refers to one by its IDX; the task
// history stores it as "CODE:NAME".
#pragma once
#include <cstdint>
#include <string>

#include "database/db_table.h"
#include "database/result_lists.h"

struct CostCatRow {
    int32_t idx;
    char code[32];
    char name[32];
    int32_t fixed;
};

class CCostCatTable : public CDbTable {
public:
    // A table from before FIXED existed is brought to the current layout
    // with its rows kept.
    explicit CCostCatTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual uint32_t AddRowFromRecord(const CostCatRow& row);
    // code and name are terminated texts.
    virtual uint32_t AddRow(int32_t idx, const char* code, const char* name, int32_t fixed);
    virtual void ReadRow(long record, CostCatRow* out);
    virtual void ReadRowFields(long record, int32_t* idx, char* code, char* name, int32_t* fixed);
    virtual void ReadCurrentRow(CostCatEntry* out);
    // A blank entry, then every row in IDX order.
    virtual CCostCatList* ListAll();
    // IDX of the cost category whose "CODE:NAME" is joined; 0 when none.
    virtual int FindByNameAndCode(const char* joined);
    // "CODE:NAME" of the row with that IDX; empty when none.
    virtual std::string FindByIdx(int idx);
    virtual void ReadCurrentRowCleared(CostCatEntry* out);
    virtual CCostCatList* ListAllWithoutBlank();

private:
    void MigrateOldLayout();
    void ReadAllRows(CCostCatList* list);
};
