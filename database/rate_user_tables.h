// The rate names ("ratename") and the users ("users"): read into lists at
// start-up; the program does not write them in ordinary use.
#pragma once
#include <cstdint>

#include "database/db_table.h"
#include "database/result_lists.h"

struct RateNameRow {
    int32_t idx;
    char name[256];  // AddRow: length-prefixed
};

class CRateNameTable : public CDbTable {
public:
    explicit CRateNameTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    virtual uint32_t AddRow(const RateNameRow& row);
    virtual void ReadRow(long record, RateNameRow* out);
    virtual void ReadCurrentRow(RateNameEntry* out);
    // Every rate name in IDX order; no blank entry.
    virtual CRateNameList* ListAll();
};

class CUsersTable : public CDbTable {
public:
    explicit CUsersTable(const TableSettings& settings);
    void BindFields() override;
    void BindTags() override;

    // The three texts length-prefixed; a slot of 64 bytes holds up to 63 characters.
    virtual uint32_t AddRow(const UserRow& row);
    virtual void ReadRow(long record, UserRow* out);
    virtual void ReadCurrentRow(UserRow* out);
    // A blank entry, then every user in name order.
    virtual CUserList* ListAll();
};
