// Where logged window messages go: the log file and the serial port.
#pragma once
#include <windows.h>

// Closes outputs left open, then opens those `flags` ask for. A relative log
// file name is taken in `programFolder`. Outputs that cannot be opened are
// left out without a word: logging must never stop the program.
void OpenLogOutputs(DWORD flags, const char* fileName, const char* programFolder);
