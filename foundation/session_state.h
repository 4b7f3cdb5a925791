// The session state file: the current task, text lists and the day total.
#pragma once

void LoadSessionState();
void SaveSessionState();
