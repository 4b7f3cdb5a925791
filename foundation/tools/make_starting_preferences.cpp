// Writes the starting settings files that the installer copies into a new
// installation's settings folder:
//   HL_Pref.bin   the default preferences, with no server folder of its own
//                 (the program then uses the default folder of the place it
//                 is installed in);
//   HL_Types.bin  every tracked application whose plug-in is in the package,
//                 enabled, with no task category (the starting tables hold none).
//
//   make_starting_preferences <output folder> <plug-in folder>
//
// Exit code 0 when both files were written.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/records.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/user_files.h"

namespace {

constexpr int kInfoResource = 1;
constexpr uint32_t kTrackedApplicationCategory = 0;

std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

std::vector<std::string> PluginFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.qvl").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    // Listing order differs between file systems; the file must not.
    std::sort(names.begin(), names.end());
    return names;
}

// The application code of a tracked application's plug-in; false for others.
bool ReadApplicationCode(const std::string& path, uint32_t* code) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool ok = false;
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(kInfoResource), "INFO");
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data && SizeofResource(module, info) >= offsetof(PluginInfoResource, zero)) {
        PluginInfoResource resource = {};
        memcpy(&resource, data, offsetof(PluginInfoResource, zero));
        ok = resource.category == kTrackedApplicationCategory;
        *code = resource.applicationId;
    }
    FreeLibrary(module);
    return ok;
}

// A new installation's applications have no category yet: nothing is named.
int32_t NoCategoryIndex(const char*) { return -1; }
bool NoCategoryName(int32_t, char*, size_t) { return false; }
const CategoryNaming kNoCategories = {NoCategoryIndex, NoCategoryName};

bool WriteStartingTypes(const std::string& output, const std::string& plugins) {
    HGLOBAL types = CreateAry(sizeof(AppTypeEntry), sizeof(GArrayHeader), 1);
    for (const std::string& name : PluginFiles(plugins)) {
        AppTypeEntry entry = {0, -1};
        if (ReadApplicationCode(plugins + name, &entry.code)) AppendAryElement(types, &entry);
    }
    printf("%u tracked applications\n", AryCount(types));
    bool ok = AryCount(types) > 0 && WriteAppTypesFile((output + "HL_Types.bin").c_str(), types, kNoCategories);
    FreeGlobal(types);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_starting_preferences <output folder> <plug-in folder>\n");
        return 2;
    }
    std::string output = WithBackslash(argv[1]);
    g_defaultExportFolder[0] = '\0';
    Preferences prefs;
    SetDefaultPreferences(prefs);
    if (!WritePreferencesFile((output + "HL_Pref.bin").c_str(), prefs)) {
        fprintf(stderr, "cannot write %sHL_Pref.bin\n", output.c_str());
        return 1;
    }
    if (!WriteStartingTypes(output, WithBackslash(argv[2]))) {
        fprintf(stderr, "cannot write %sHL_Types.bin from the plug-ins of %s\n", output.c_str(), argv[2]);
        return 1;
    }
    return 0;
}
