// Engine session: the caller-owned session block, error reporting and log.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "c4dll.h"

namespace c4 {

class Data;

// A line the log wrote lately, remembered so that a failure that repeats
// (a table tried again every half minute while another program holds it)
// is written once for as long as it keeps coming.
struct LogLine {
    std::string text;
    std::time_t last;       // when it came last
    unsigned long repeats;  // times it came since it was written
};

struct Session {
    CODE4* block = nullptr;
    std::vector<Data*> datas;
    std::string logPath;
    std::vector<LogLine> recentLines;
};

// The session behind a caller's block; nullptr when the block is not initialised.
Session* SessionOf(CODE4* c4);
int GetSetting16(CODE4* c4, int offset);
int LockAttempts(CODE4* c4);

// Reports an error with a detail text (file name, reason) through error4default.
int ReportError(CODE4* c4, int code, long location, const std::string& detail);
// Writes a line to the log without changing the session's error code: for
// damage the engine repaired by itself.
void LogNotice(CODE4* c4, const std::string& text);
// Writes the counts of the lines that repeated since they were written: the
// session ends, and nothing is left to write them at.
void EndLogRepeats(CODE4* c4);
// Seam for tests: the clock the log stamps and counts its lines by (0 = the
// system's).
void SetLogClock(std::time_t (*clock)());

// Where each internal failure is reported from (the location of error4default).
enum Location : long {
    kLocInit = 90001,
    kLocCreate = 90010,
    kLocOpen = 90020,
    kLocIndex = 90030,
    kLocRead = 90040,
    kLocWrite = 90050,
    kLocLock = 90060,
    kLocAppend = 90070,
    kLocPack = 90080,
    kLocField = 90090,
    kLocTag = 90100,
    kLocRelate = 90110,
    kLocQuery = 90120,
    kLocSort = 90130,
    kLocParameter = 90140,
};

}  // namespace c4
