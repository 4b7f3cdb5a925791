#include "dialogs/folder_picker.h"

// The picker dialog comes with the plug-in host; until then no folder is chosen.
bool BrowseForExportFolder(char* path, size_t size) {
    if (size) path[0] = '\0';
    return false;
}
