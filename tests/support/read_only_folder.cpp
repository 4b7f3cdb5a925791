#include "support/read_only_folder.h"

#include <windows.h>

#include <vector>

namespace {

constexpr DWORD kWaitMs = 10000;
constexpr DWORD kStepMs = 50;
constexpr char kProbe[] = "\\hl-write-probe";

typedef char*(CDECL* UnixFileNameFn)(const WCHAR*);

// The Linux path of a Windows path, through Wine's own conversion.
std::string UnixPathOf(const std::string& path) {
    auto convert = reinterpret_cast<UnixFileNameFn>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (!convert) return std::string();
    std::vector<WCHAR> wide(path.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    char* unix = convert(wide.data());
    if (!unix) return std::string();
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Starts a Linux shell command; Wine may give no handle to wait on, so the
// caller waits for its effect.
void RunShell(const std::string& command) {
    std::string line = "/bin/sh -c \"" + command + "\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, kWaitMs);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

bool Writable(const std::string& folder) {
    std::string probe = folder + kProbe;
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileA(probe.c_str());
    return true;
}

bool WaitUntilWritable(const std::string& folder, bool writable) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kStepMs) {
        if (Writable(folder) == writable) return true;
        Sleep(kStepMs);
    }
    return Writable(folder) == writable;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const std::string& folder) : folder_(folder), unixPath_(UnixPathOf(folder)) {
    if (unixPath_.empty() || unixPath_.find('\'') != std::string::npos) return;
    const std::string quoted = "'" + unixPath_ + "'";
    RunShell("mount --bind " + quoted + " " + quoted + " && mount -o remount,ro,bind " + quoted + " " + quoted);
    mounted_ = WaitUntilWritable(folder_, false);
    // A bind mount that took but could not be made read-only must go too.
    if (!mounted_) RunShell("umount -l " + quoted + " 2>/dev/null; true");
}

ReadOnlyFolder::~ReadOnlyFolder() { Release(); }

void ReadOnlyFolder::Release() {
    if (!mounted_) return;
    mounted_ = false;
    RunShell("umount -l '" + unixPath_ + "'");
    WaitUntilWritable(folder_, true);
}
