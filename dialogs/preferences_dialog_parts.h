// Pieces of the Preferences dialog: the edit fields and check boxes, and the
// owner-drawn list of tracked applications.
#pragma once
#include <windows.h>

#include "foundation/preferences.h"

// Caption of the dialog's own messages.
constexpr char kPreferencesCaption[] = "Hourloom Preferences";

// Shows the record's values in the dialog's controls.
void ShowPreferencesControls(HWND dialog, const Preferences& prefs);
// Reads the controls into `prefs` (the Outlook option and the work time
// display included). An entry that is not a whole number in its range is
// refused: the user is told, the field gets the focus, `prefs` is untouched
// and the result is false.
bool ReadPreferencesControls(HWND dialog, Preferences* prefs);

// The application list works on a copy of the plug-ins' enabled flags taken
// when the dialog opens; only ApplyApplicationChoices hands it back.
void FillApplicationList(HWND dialog, int listId);
void DrawApplicationListItem(const DRAWITEMSTRUCT& item);
// Flips the tracking of the item at a point of the list's client area when
// the point lies in the mark column. False when nothing changed.
bool ToggleApplicationItemAt(HWND list, POINT point);
// Flips the tracking of the list's selected item (the space bar).
void ToggleApplicationItem(HWND list);
// Puts the choices into the plug-ins' descriptors.
void ApplyApplicationChoices();
// Forgets the choices (the dialog closes).
void DiscardApplicationChoices();
