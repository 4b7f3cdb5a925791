// The lists the tables build: one element type per list. Lists for the
// dialogs begin with an all-zero entry, so entry i (i >= 1) is the i-th row
// read and a list holds data when its count is above 1.
//
// Text members are exactly as wide as their table fields: a text that fills
// its member has no terminator. Read such members with MemberText or
// MemberLength (database/db_table.h), never as plain C strings.
#pragma once
#include <cstdint>

#include "database/job_history_record.h"
#include "foundation/global_array.h"

// An activity of a category.
struct AppCatEntry {
    char code[32];
    char name[32];
};
static_assert(sizeof(AppCatEntry) == 64, "activity entry");

class CAppCatList : public CTypedArray<AppCatEntry> {
public:
    explicit CAppCatList(uint32_t growBy = 5) : CTypedArray<AppCatEntry>(growBy) {}
};

// A category with its activities (owned by the entry; null in plain name lists).
struct CatTitleEntry {
    char name[256];
    CAppCatList* activities;
};
static_assert(sizeof(CatTitleEntry) == 260, "category entry");

class CCatTitleList : public CTypedArray<CatTitleEntry> {
public:
    explicit CCatTitleList(uint32_t growBy = 5) : CTypedArray<CatTitleEntry>(growBy) {}
};

struct CostCatEntry {
    char code[32];
    char name[32];
    int32_t fixed;
};
static_assert(sizeof(CostCatEntry) == 68, "cost category entry");

class CCostCatList : public CTypedArray<CostCatEntry> {
public:
    explicit CCostCatList(uint32_t growBy = 5) : CTypedArray<CostCatEntry>(growBy) {}
};

// A client with its jobs (owned by the entry).
struct ClientEntry {
    char name[256];
    CJobEntryArray* jobs;
};
static_assert(sizeof(ClientEntry) == 260, "client entry");

class CClientList : public CTypedArray<ClientEntry> {
public:
    explicit CClientList(uint32_t growBy = 5) : CTypedArray<ClientEntry>(growBy) {}
};

struct RateNameEntry {
    char name[256];
};

class CRateNameList : public CTypedArray<RateNameEntry> {
public:
    explicit CRateNameList(uint32_t growBy = 4) : CTypedArray<RateNameEntry>(growBy) {}
};

// A row of the users table; also the element of the user list.
struct UserRow {
    char name[64];
    char dept[64];
    char comment[64];
};
static_assert(sizeof(UserRow) == 192, "user row");

class CUserList : public CTypedArray<UserRow> {
public:
    explicit CUserList(uint32_t growBy = 5) : CTypedArray<UserRow>(growBy) {}
};

class CJobHistoryList : public CTypedArray<JobHistoryRecord> {
public:
    explicit CJobHistoryList(uint32_t growBy = 10) : CTypedArray<JobHistoryRecord>(growBy) {}
};

// Deletes a two-level list with every nested list it owns.
void FreeCategoryList(CCatTitleList* list);
void FreeClientList(CClientList* list);
