#include "foundation/seams.h"

#include "foundation/work_slices.h"

namespace {

uint64_t SystemMonotonicMs() { return GetTickCount64(); }
time_t SystemCalendarNow() { return time(nullptr); }
// The box's own message loop dispatches whatever arrives; the program is not
// ended under the code that asked.
int SystemMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    WorkInProgress modal;
    return MessageBoxA(owner, text, caption, flags);
}
DWORD SystemModulePath(char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); }
UINT SystemWindowsFolder(char* buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }
void SystemExitProcess(UINT code) { ExitProcess(code); }

const Seams kDefaultSeams = {SystemMonotonicMs, SystemCalendarNow, SystemMessageBox,
                             SystemModulePath,  SystemWindowsFolder, SystemExitProcess};
}  // namespace

Seams g_seams = kDefaultSeams;

const Seams& DefaultSeams() { return kDefaultSeams; }
