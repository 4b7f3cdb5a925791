// Dialog and controls of the Preferences dialog (shared by the resources and
// the code).
#pragma once

#define IDD_PREFERENCES 150
#define IDB_PREFERENCES_LOGO 181  // the word mark the Job Jacket shows too
#define IDB_PREF_MARK_OFF 130     // 12 x 12: the application is not tracked
#define IDB_PREF_MARK_ON 131      // 12 x 12: the application is tracked

#define IDC_PREF_APPS_LABEL 3
#define IDC_PREF_APP_LIST 4
#define IDC_PREF_TIME_BLOCK_LABEL 12
#define IDC_PREF_BILLING_RATE_LABEL 13
#define IDC_PREF_TIME_BLOCK_UNIT 14
#define IDC_PREF_ROUND_TO_LABEL 15
#define IDC_PREF_BILLING_RATE_UNIT 16
#define IDC_PREF_ROUND_TO_UNIT 17
#define IDC_PREF_IDLE_LABEL 18
#define IDC_PREF_IDLE_UNIT 20
#define IDC_PREF_BILLING_GROUP 21
#define IDC_PREF_DISPLAY_GROUP 22
#define IDC_PREF_LOGO 31
#define IDC_PREF_IGNORE_UNTOUCHED 40
#define IDC_PREF_IGNORE_SHORT 41
#define IDC_PREF_MINIMUM_OPEN 42
#define IDC_PREF_TIME_BLOCK 43
#define IDC_PREF_ROUND_TO 44
#define IDC_PREF_IDLE 45
#define IDC_PREF_ALLOW_TIME_EDIT 46
#define IDC_PREF_BILLING_RATE 47
#define IDC_PREF_OUTLOOK 48
#define IDC_PREF_HOURS_MINUTES 49
#define IDC_PREF_DECIMAL_HOURS 50
