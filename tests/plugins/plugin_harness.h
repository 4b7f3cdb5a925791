// Plug-ins as the program meets them: loaded from the built package, called
// through their exports with a real PluginContext whose AppSlot and document
// lists are GArrays made by the program's own array code.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/records.h"

// Windows path of a plug-in in build/package/PlugIns ("MSExcel" -> ...\QV_MSExcel.qvl).
std::string PackagedPluginPath(const std::string& application);

class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& application);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    HMODULE module() const { return module_; }
    PluginInitFn initplugin = nullptr;
    PluginQuitFn quitplugin = nullptr;
    PluginGetFrontWindowFn getfrontwindow = nullptr;
    PluginFindDocFn finddoc = nullptr;

private:
    HMODULE module_;
};

// One tracked application with its document list, current in the context.
class DocumentLists {
public:
    DocumentLists();
    ~DocumentLists();
    DocumentLists(const DocumentLists&) = delete;
    DocumentLists& operator=(const DocumentLists&) = delete;

    PluginContext* context() { return &context_; }
    // Lists a document as the tracker keeps it; no windows means they are all
    // gone (window-list handle 0). Returns its index.
    int AddDocument(const std::string& key, uint32_t state, const std::vector<uint32_t>& windows);
    // Lists a copy of a record that getfrontwindow filled, with its window.
    int AddFromFront(const DocumentRecord& front);
    DocumentRecord Entry(int index) const;
    std::vector<uint32_t> WindowsOf(int index) const;
    int32_t currentApp = 0;

private:
    HGLOBAL slots_;
    HGLOBAL documents_;
    std::vector<HGLOBAL> windowLists_;
    PluginContext context_ = {};
};

// A zeroed record, as the host hands one to getfrontwindow.
DocumentRecord BlankRecord();
