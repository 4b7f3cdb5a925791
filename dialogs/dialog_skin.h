// The skin of the small dialogs (client list, personal information): the
// Job Jacket's look, with the dialog background left to the skin as well.
#pragma once
#include <windows.h>

// Answers WM_PAINT and the colour messages: the skin bitmap stretched over the
// dialog, statics and buttons drawn transparently over it. False (result
// untouched) for any other message.
bool AnswerSkinMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);
