// The Task Viewer's dialog, menu and controls (shared by the resources and the code).
#pragma once

#define IDD_TASK_VIEWER 800
#define IDM_TASK_VIEWER 215

#define IDC_TV_TEXT 1
#define IDC_TV_FROM 2
#define IDC_TV_TO 3
#define IDC_TV_LIST 4
#define IDC_TV_FIND 6
#define IDC_TV_FIND_ALL 7
#define IDC_TV_HIDE 9
#define IDC_TV_DELETE 10
#define IDC_TV_CLIENT 11
#define IDC_TV_FIND_GROUP 12
#define IDC_TV_FIND_TITLE 13
#define IDC_TV_CLIENT_LABEL 14
#define IDC_TV_TEXT_LABEL 15
#define IDC_TV_FROM_LABEL 16
#define IDC_TV_TO_LABEL 17

#define IDM_TV_PRINT_TASKS 40011
#define IDM_TV_PRINT_TIMESHEET 40012
#define IDM_TV_EXPORT_TASKS 40018
