// Whether the main program runs, as both setup programs ask before they
// change anything: a running Hourloom holds its files and writes its settings
// back when it ends, over whatever was installed or removed meanwhile.
#pragma once

// True while a top-level window of the main program's class is there.
bool HourloomIsRunning();
