// One row of the task history table as the program holds it in memory.
// Members follow the program's order, not the table's field order: rows are
// converted field by field, by name.
//
// Text members other than comment are exactly as wide as their fields: a
// text that fills one (a 32-character APPACT, a 64-character USER) has no
// terminator. Read them with MemberText/MemberLength (database/db_table.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct JobHistoryRecord {
    char category[32];      // APPCAT: the category name
    char activity[32];      // APPACT: code:name of the activity
    char costCategory[32];  // COSTCAT: code:name of the cost category
    int8_t revision;        // REV
    char client[64];        // CLIENT
    char jobNumber[64];     // NUMBER
    char user[64];          // USER
    char description[64];   // DESC: the document name
    char comment[256];      // COMMENT (255 characters and a terminator)
    uint32_t start;         // START, calendar seconds
    uint32_t end;           // END
    uint32_t elapsed;       // ET, milliseconds
    uint32_t billing;       // BT, seconds
    uint32_t keys;          // KEYS, 0xFFFFFFFF when none were counted
    uint32_t clicks;        // CLICKS, likewise
    char machine[64];       // MACHINE (left empty)
    char application[64];   // APP: the application's name
    char applicationCode[4];  // APPCREATOR: the four code bytes, no terminator
    double rate;            // RATE (written 0, never read)
    double cost;            // COST (written 0, never read)
};
static_assert(sizeof(JobHistoryRecord) == 784, "JobHistoryRecord is 784 bytes");
static_assert(offsetof(JobHistoryRecord, start) == 612 && offsetof(JobHistoryRecord, rate) == 768,
              "JobHistoryRecord layout");
