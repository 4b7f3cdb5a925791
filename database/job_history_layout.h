// The fields and index tags of the task history table "jobhistory". The
// engine's own tests and benchmark use the same definition, so they measure
// and check the table the program really keeps.
#pragma once
#include "c4dll.h"

inline const FIELD4INFO kJobHistoryFields[] = {
    {"APPCAT", 'C', 32, 0, 0},  {"APPACT", 'C', 32, 0, 0},    {"COSTCAT", 'C', 32, 0, 0},
    {"REV", 'I', 4, 0, 0},      {"CLIENT", 'C', 64, 0, 0},    {"NUMBER", 'C', 64, 0, 0},
    {"DESC", 'C', 64, 0, 0},    {"USER", 'C', 64, 0, 0},      {"MACHINE", 'C', 64, 0, 0},
    {"APP", 'C', 64, 0, 0},     {"APPCREATOR", 'C', 4, 0, 0}, {"START", 'N', 10, 0, 0},
    {"END", 'N', 10, 0, 0},     {"ET", 'I', 4, 0, 0},         {"BT", 'I', 4, 0, 0},
    {"KEYS", 'I', 4, 0, 0},     {"CLICKS", 'I', 4, 0, 0},     {"COMMENT", 'C', 255, 0, 0},
    {"RATE", 'B', 5, 3, 0},     {"COST", 'B', 5, 3, 0},       {nullptr, 0, 0, 0, 0},
};

inline const TAG4INFO kJobHistoryTags[] = {
    {"APPCAT_TAG", "APPCAT", nullptr, 0, 0},
    {"APPACT_TAG", "APPACT", nullptr, 0, 0},
    {"COSTCAT_TAG", "COSTCAT", nullptr, 0, 0},
    {"CLIENT_TAG", "CLIENT", nullptr, 0, 0},
    {"NUMBER_TAG", "NUMBER", nullptr, 0, 0},
    {"DESC_TAG", "DESC", nullptr, 0, 0},
    {"USER_TAG", "USER", nullptr, 0, 0},
    {"MACHINE_TAG", "MACHINE", nullptr, 0, 0},
    {"APP_TAG", "APP", nullptr, 0, 0},
    {"START_TAG", "START", nullptr, 0, r4descending},
    {"END_TAG", "END", nullptr, 0, r4descending},
    {"ET_TAG", "ET", nullptr, 0, r4descending},
    {"BT_TAG", "BT", nullptr, 0, r4descending},
    {"RATE_TAG", "RATE", nullptr, 0, r4descending},
    {"COST_TAG", "COST", nullptr, 0, r4descending},
    {nullptr, nullptr, nullptr, 0, 0},
};
