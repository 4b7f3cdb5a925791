// The fields and index tags of the program's tables other than the task
// history (job_history_layout.h). The table classes create their tables from
// these and give the engine these tags when they open one; the engine's own
// tests check the files it writes for exactly these shapes.
#pragma once
#include "c4dll.h"

// "cattitle": categories.
inline const FIELD4INFO kCatTitleFields[] = {
    {"IDX", 'N', 4, 0, 0},
    {"NAME", 'C', 31, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kCatTitleTags[] = {
    {"IDX_TAG", "IDX", nullptr, 0, 0},
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "appcat": the activities of each category.
inline const FIELD4INFO kAppCatFields[] = {
    {"CAT", 'C', 31, 0, 0},
    {"IDX", 'N', 4, 0, 0},
    {"CODE", 'C', 4, 0, 0},
    {"NAME", 'C', 31, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kAppCatTags[] = {
    {"CAT_TAG", "CAT", nullptr, 0, 0},
    {"IDX_TAG", "IDX", nullptr, 0, 0},
    {"CODE_TAG", "CODE", nullptr, 0, 0},
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "costcat": cost categories.
inline const FIELD4INFO kCostCatFields[] = {
    {"IDX", 'N', 4, 0, 0},
    {"CODE", 'C', 4, 0, 0},
    {"NAME", 'C', 31, 0, 0},
    {"FIXED", 'N', 4, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kCostCatTags[] = {
    {"IDX_TAG", "IDX", nullptr, 0, 0},
    {"CODE_TAG", "CODE", nullptr, 0, 0},
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "client": client names.
inline const FIELD4INFO kClientFields[] = {
    {"NAME", 'C', 64, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kClientTags[] = {
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "joblist": the jobs of each client.
inline const FIELD4INFO kJobListFields[] = {
    {"CLIENT", 'C', 64, 0, 0},
    {"NUMBER", 'C', 64, 0, 0},
    {"TITLE", 'C', 64, 0, 0},
    {"RATE", 'C', 64, 0, 0},
    {"START", 'N', 10, 0, 0},
    {"END", 'N', 10, 0, 0},
    {"BUDGET", 'B', 5, 3, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kJobListTags[] = {
    {"CLIENT_TAG", "CLIENT", nullptr, 0, 0},
    {"NUMBER_TAG", "NUMBER", nullptr, 0, 0},
    {"TITLE_TAG", "TITLE", nullptr, 0, 0},
    {"RATE_TAG", "RATE", nullptr, 0, 0},
    {"START_TAG", "START", nullptr, 0, 0},
    {"END_TAG", "END", nullptr, 0, 0},
    {"BUDGET_TAG", "BUDGET", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "ratename": rate names.
inline const FIELD4INFO kRateNameFields[] = {
    {"IDX", 'N', 4, 0, 0},
    {"NAME", 'C', 64, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kRateNameTags[] = {
    {"IDX_TAG", "IDX", nullptr, 0, 0},
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// "users": users with their department.
inline const FIELD4INFO kUsersFields[] = {
    {"NAME", 'C', 64, 0, 0},
    {"DEPT", 'C', 64, 0, 0},
    {"COMMENT", 'C', 64, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
inline const TAG4INFO kUsersTags[] = {
    {"NAME_TAG", "NAME", nullptr, 0, 0},
    {"DEPT_TAG", "DEPT", nullptr, 0, 0},
    {"COMMENT_TAG", "COMMENT", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};
