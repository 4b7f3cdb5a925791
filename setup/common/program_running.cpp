#include "setup/common/program_running.h"

#include <windows.h>

#include "setup/common/setup_paths.h"

bool HourloomIsRunning() { return FindWindowA(kProgramWindowClass, nullptr) != nullptr; }
