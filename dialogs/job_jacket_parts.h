// Pieces shared by the two Job Jacket dialogs: field set-up, billing prefill,
// the client combo's type-ahead and the skin painting.
#pragma once
#include <windows.h>

#include <cstdint>

// Field sizes of a task record: 63 characters and a terminator, and the
// longest comment a control text read gives.
constexpr int kJobFieldMax = 63;
constexpr int kCommentMax = 254;

// Limits what can be typed into the fields to what the task record holds.
void LimitJobJacketFields(HWND dialog);
// Enables the billing edits only where their values are read: with time
// editing allowed, and for a document's task only in capture mode 2.
void EnableBillingEdits(HWND dialog, bool manualTask);
// Shows the rounded billing time of a duration in the hours and minutes edits.
void ShowBillingTime(HWND dialog, uint32_t elapsedSeconds);
// Selects the combo entry that equals the client, ignoring case; none for an
// empty or unknown client. Sets g_clientSelection.
void PreselectClient(HWND dialog, const char* client);
// Client combo notifications: type-ahead while the text grows, and the
// remembered selection.
void OnClientComboNotify(HWND dialog, WORD code);
// Forgets what was typed into the client combo (a dialog opens).
void ResetClientTyping();

// Skin painting and the transparent statics and buttons over it.
void PaintJobJacketSkin(HWND dialog);
// Brush for WM_CTLCOLORSTATIC / WM_CTLCOLORBTN; the control `opaqueId`
// (0 for none) keeps a light grey background.
INT_PTR JobJacketControlColor(HWND control, HDC dc, int opaqueId);
