// The hook window thread and the global hooks of the hook library.
#pragma once

bool StartHookThread();
// Installs (on) or removes (off) the two global hooks.
bool InstallHooks(bool on);
// Closes the hook window and waits for its thread to end.
void StopHookThread();
