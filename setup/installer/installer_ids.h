// Resource and control numbers of the installer's window and dialogs.
#pragma once

#define IDI_INSTALLER_CLASS 100
#define IDB_INSTALLER_SKIN 108

#define IDC_INSTALL_FOLDER 3
#define IDC_BROWSE 4
#define IDC_LAUNCH 5
#define IDC_DONE_TEXT 5
