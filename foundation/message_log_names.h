// The names of the window messages the log knows, and the filter that says
// which of them are logged.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

constexpr size_t kMessageFilterSize = 128;  // one bit per code below 0x400

// Marks every named message as logged or not.
void SetAllMessagesLogged(bool logged);
// Takes the logged marks from a filter: bit (code & 7) of byte (code / 8).
void ApplyMessageFilter(const uint8_t (&filter)[kMessageFilterSize]);
// The filter of the current logged marks; codes without a name stay clear.
void BuildMessageFilter(uint8_t (&filter)[kMessageFilterSize]);
bool IsMessageLogged(UINT code);
// The message's name, or null when the table has none.
const char* FindMessageName(UINT code);
// Width in pixels of the widest name in the font selected into dc.
int WidestMessageName(HDC dc);

// One log line ending in CR LF for a window message, or 0 when the filter or
// the flags leave it out. The text is cut to fit `size`.
int FormatLogMessage(char* buffer, size_t size, DWORD flags, HWND window, UINT message, WPARAM wParam,
                     LPARAM lParam);
