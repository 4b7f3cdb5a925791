// The notification-area icon of the main window.
#pragma once

// Tries a bounded number of identifiers; false when the shell refused them all
// (the program then runs without the icon and RetryTrayIcon tries again later).
bool AddTrayIcon();
// Called from the capture timer: tries again, at most every few seconds.
void RetryTrayIcon();
void RemoveTrayIcon();
bool TrayIconShown();
