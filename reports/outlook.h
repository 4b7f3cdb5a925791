// Outlook calendar export through MAPI.
#pragma once

void InitializeMapi();
void UninitializeMapi();
