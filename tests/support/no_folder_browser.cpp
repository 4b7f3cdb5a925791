// Compiled into every test program: the shell's folder browser is modal and
// would wait for a person, so a test program starts with one that cancels.
// Tests that want a folder chosen install FolderBrowserAnswer.
#include "dialogs/folder_picker.h"

namespace {
bool CancelFolderBrowser(const char*, char* path, size_t size) {
    if (size) path[0] = '\0';
    return false;
}
const bool g_installed = (g_folderBrowser = CancelFolderBrowser, true);
}  // namespace
