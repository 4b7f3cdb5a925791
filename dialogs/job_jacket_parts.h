// Pieces shared by the two Job Jacket dialogs: field set-up, billing prefill,
// the client combo's type-ahead and the skin painting.
#pragma once
#include <windows.h>

#include <cstdint>

#include "foundation/records.h"

// The longest texts a task keeps: what the task record and the journal
// record hold (the task history's fields hold as much or more), so every
// store carries the same text.
constexpr size_t kJobTextMax = sizeof(TaskRecord::client) - 1;  // description, client, task
constexpr size_t kCommentTextMax = sizeof(TaskRecord::comment) - 1;
static_assert(kJobTextMax == sizeof(TaskRecord::description) - 1 && kJobTextMax == sizeof(TaskRecord::jobNumber) - 1,
              "the job texts share one limit");
static_assert(sizeof(JournalRecord::client) - 1 >= kJobTextMax && sizeof(JournalRecord::comment) - 1 >= kCommentTextMax,
              "a journal record holds what a task record holds");

// True when the last refusal of ReadJobJacketFields was explained to the
// user already (a message, or a question the user answered); false when a
// field was merely left empty.
bool FieldRefusalExplained();

// Enables the billing edits only where their values are read: with time
// editing allowed, and for a document's task only when its request was made
// in capture mode 2.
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
