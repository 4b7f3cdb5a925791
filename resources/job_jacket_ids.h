// Dialogs and controls of the Job Jacket (shared by the resources and the code).
#pragma once

#define IDD_JOB_JACKET 128                   // a tracked document's task
#define IDD_JOB_JACKET_WITH_DESCRIPTION 129  // a manual task: the description is typed
#define IDI_JOB_JACKET_APP 180               // stands in for the application's icon
#define IDB_JOB_JACKET_LOGO 181

#define IDC_JJ_DESCRIPTION_LABEL 4
#define IDC_JJ_DESCRIPTION 5
#define IDC_JJ_TASK_LABEL 12
#define IDC_JJ_COMMENT_LABEL 20
#define IDC_JJ_COMMENT 21
#define IDC_JJ_BILLING_LABEL 35
#define IDC_JJ_HOURS 36
#define IDC_JJ_HOURS_LABEL 37
#define IDC_JJ_MINUTES 38
#define IDC_JJ_MINUTES_LABEL 39
#define IDC_JJ_LOGO 40
#define IDC_JJ_APP_ICON 41
#define IDC_JJ_CLIENT 42
#define IDC_JJ_CLIENT_LABEL 43
#define IDC_JJ_TASK 44
#define IDC_JJ_ADD_CLIENT 48
