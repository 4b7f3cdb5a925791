// Helpers that touch Windows: the string table, dialog item texts, message
// boxes, the tick clock, process exit, bitmap files and the web browser.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

// String base + index of the program's string table, at most 255 characters,
// into a buffer of at least 256 bytes; an empty text when there is none.
void LoadMessageString(char* buffer, UINT base, UINT index);
// String id into one shared 1024-byte buffer; each call overwrites the last.
const char* LoadResourceString(UINT id);

// A control's text, at most 254 characters (buffer of 255 bytes).
void GetItemText(HWND dialog, int control, char* buffer);
void SetItemText(HWND dialog, int control, const char* text);

// The product's name, for the caption of the program's boxes.
const char* ProductName();
// The system's words for an error code, on one line ("Error <n>." when the
// system has none).
std::string SystemErrorText(DWORD error);

// printf-style text (at most 259 characters) in a task-modal box owned by the
// main window, captioned with the product name. Returns the button pressed.
int ShowMessage(UINT flags, const char* format, ...);
// Message box with the text of message slot n (string 50000 + n) and the
// product name as caption. Returns the button pressed.
int ShowMessageSlot(UINT flags, int slot);

// Milliseconds of the tick clock: monotonic and 64-bit, so weeks of running
// never wrap or jump it. 32-bit copies must be compared with TickDiff.
uint64_t GetMilliseconds();
// Milliseconds from `then` to `now` for 32-bit copies of the tick clock,
// correct across the 32-bit wrap.
inline uint32_t TickDiff(uint32_t now, uint32_t then) { return now - then; }

// Ends the process with exit code 1 (fatal start-up errors).
void ExitProgram();

// A device-dependent bitmap from a ".bmp" file; null when the file is missing,
// not a bitmap, or cannot be read.
HBITMAP LoadBitmapFile(const char* path);

// Opens a web page in a new browser window; failures end it silently.
void OpenWebPage(const char* address);
