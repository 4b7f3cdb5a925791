// Task journal files and their delivery to the server folder.
#pragma once

void LoadScrambleTable();
