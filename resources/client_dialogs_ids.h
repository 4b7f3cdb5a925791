// Dialogs and controls of the client list editor and the personal information
// dialog (shared by the resources and the code).
#pragma once

#define IDD_EDIT_CLIENT_LIST 320
#define IDC_ECL_CLIENTS 3  // the clients, sorted by the list box
#define IDC_ECL_NAME 4     // a new client's name
#define IDC_ECL_ADD 5
#define IDC_ECL_DELETE 6

#define IDD_PERSONAL_INFO 801
#define IDC_PI_NAME 3
#define IDC_PI_COMPANY 4
#define IDC_PI_ADDRESS 5
#define IDC_PI_CITY 6
#define IDC_PI_STATE 7
#define IDC_PI_ZIP 8
#define IDC_PI_PHONE 9
#define IDC_PI_FAX 10
#define IDC_PI_EMAIL 11
#define IDC_PI_LOGO 40
