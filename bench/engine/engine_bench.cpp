// Benchmark of the engine on a table shaped like the task history:
// 20 fields, 15 tags, 100,000 rows.
//   engine_bench <folder> [rows]
// Prints one line per figure; leaves the table in the folder so that the
// side-by-side reader comparison can read the same file.
#include "database/job_history_layout.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "c4dll.h"

namespace {

using Clock = std::chrono::steady_clock;

const FIELD4INFO* const kFields = kJobHistoryFields;
const TAG4INFO* const kTags = kJobHistoryTags;

const long kBase = 1700000000;  // first task's start
const long kSpacing = 240;      // four minutes between tasks: 360 a day

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void Put(DATA4* d, const char* name, const std::string& text) {
    FIELD4* f = d4field(d, name);
    std::memset(f4ptr(f), ' ', f4len(f));
    std::memcpy(f4ptr(f), text.data(), text.size() < f4len(f) ? text.size() : f4len(f));
}

unsigned Mix(unsigned x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    return x;
}

int CountRows(RELATE4* r) {
    int n = 0;
    for (int rc = relate4top(r); rc == 0; rc = relate4skip(r, 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench <folder> [rows]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    long rows = argc > 2 ? std::atol(argv[2]) : 100000;
    std::string path = folder + "jobhistory.dbf";
    std::remove(path.c_str());
    std::remove((folder + "jobhistory.cdx").c_str());
    static unsigned char block[C4_SESSION_BLOCK_SIZE];
    CODE4* c4 = reinterpret_cast<CODE4*>(block);
    code4initLow(c4, nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0);
    code4logFileSet(c4, (folder + "bench.log").c_str());

    DATA4* d = d4create(c4, path.c_str(), kFields, kTags);
    if (!d) return 3;
    auto t0 = Clock::now();
    for (long i = 0; i < rows; ++i) {
        unsigned h = Mix(static_cast<unsigned>(i));
        d4lockAllInternal(d, 1);
        d4appendStart(d, 0);
        d4blank(d);
        Put(d, "APPCAT", "Category " + std::to_string(h % 12));
        Put(d, "APPACT", "ACT" + std::to_string(h % 7) + ":Activity");
        Put(d, "COSTCAT", "CC" + std::to_string(h % 5) + ":Cost");
        Put(d, "CLIENT", "Client " + std::to_string(h % 200));
        Put(d, "NUMBER", "J" + std::to_string(10000 + h % 3000));
        Put(d, "DESC", "Drawing " + std::to_string(i) + ".dwg");
        Put(d, "USER", "user" + std::to_string(h % 4));
        Put(d, "APP", "AutoCAD");
        Put(d, "APPCREATOR", "ACAD");
        Put(d, "COMMENT", "Revision notes for drawing " + std::to_string(h % 977));
        long start = kBase + i * kSpacing;
        c4ltoa45(start, f4ptr(d4field(d, "START")), 10);
        c4ltoa45(start + 200, f4ptr(d4field(d, "END")), 10);
        f4assignInt(d4field(d, "ET"), static_cast<int>(h % 100000));
        f4assignInt(d4field(d, "BT"), static_cast<int>(h % 3600));
        f4assignInt(d4field(d, "KEYS"), -1);
        f4assignDouble(d4field(d, "RATE"), 0);
        f4assignDouble(d4field(d, "COST"), 0);
        if (d4append(d) != 0) return 4;
        d4unlock(d);
    }
    double appendSeconds = Seconds(t0, Clock::now());
    std::printf("appends with 15 tags: %.0f rows/s (%ld rows in %.2f s)\n", rows / appendSeconds, rows, appendSeconds);
    d4close(d);

    const int opens = 20;
    t0 = Clock::now();
    for (int i = 0; i < opens; ++i) {
        d = d4open(c4, path.c_str());
        if (!d) return 5;
        if (i + 1 < opens) d4close(d);
    }
    std::printf("open: %.3f ms\n", Seconds(t0, Clock::now()) * 1000 / opens);

    // one day in the middle of the table, through the END tag
    long dayFrom = kBase + (rows / 2) * kSpacing, dayTo = dayFrom + 86399;
    char filter[512];
    std::snprintf(filter, sizeof(filter), "END >= %ld .AND. END <= %ld", dayFrom, dayTo);
    d4tagSelect(d, d4tag(d, "START_TAG"));
    const int dayRuns = 200;
    int dayRows = 0;
    t0 = Clock::now();
    for (int i = 0; i < dayRuns; ++i) {
        RELATE4* r = relate4init(d);
        relate4querySet(r, filter);
        dayRows = CountRows(r);
        relate4free(r, 0);
    }
    std::printf("one day through END_TAG: %.3f ms (%d rows)\n", Seconds(t0, Clock::now()) * 1000 / dayRuns, dayRows);

    // the Task Viewer's client search over a month, sorted by description
    std::snprintf(filter, sizeof(filter), "LEFT(CLIENT,9) = 'Client 42' .AND. END >= %ld .AND. END <= %ld", kBase,
                  kBase + 30L * 86400);
    const int clientRuns = 20;
    int clientRows = 0;
    t0 = Clock::now();
    for (int i = 0; i < clientRuns; ++i) {
        RELATE4* r = relate4init(d);
        relate4querySet(r, filter);
        relate4sortSet(r, "jobhistory->DESC");
        clientRows = CountRows(r);
        relate4free(r, 0);
    }
    std::printf("client filter with a sort: %.3f ms (%d rows)\n", Seconds(t0, Clock::now()) * 1000 / clientRuns,
                clientRows);

    // the Task Viewer's text search: no tag can answer it
    std::snprintf(filter, sizeof(filter),
                  "END >= %ld .AND. END <= %ld .AND. (UPPER('g 4711.') $ UPPER(DESC) .OR. UPPER('g 4711.') $ "
                  "UPPER(COMMENT) .OR. UPPER('g 4711.') $ UPPER(NUMBER) .OR. UPPER('g 4711.') $ UPPER(APP))",
                  kBase, kBase + rows * kSpacing + 1000);
    const int scanRuns = 5;
    int scanRows = 0;
    t0 = Clock::now();
    for (int i = 0; i < scanRuns; ++i) {
        RELATE4* r = relate4init(d);
        relate4querySet(r, filter);
        scanRows = CountRows(r);
        relate4free(r, 0);
    }
    std::printf("full-scan filter: %.3f ms (%d rows)\n", Seconds(t0, Clock::now()) * 1000 / scanRuns, scanRows);
    // what opening a table with a lost index costs
    t0 = Clock::now();
    d4reindex(d);
    std::printf("index rebuild: %.3f s\n", Seconds(t0, Clock::now()));
    d4close(d);

    // pack after deleting one task in ten, on a copy of the table (the
    // comparison reader reads the original)
    for (const char* ext : {".dbf", ".cdx"}) {
        std::ifstream in(folder + "jobhistory" + ext, std::ios::binary);
        std::ofstream out(folder + "packcopy" + ext, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    d = d4open(c4, (folder + "packcopy.dbf").c_str());
    if (!d) return 6;
    d4tagSelect(d, nullptr);
    for (long rec = 1; rec <= rows; rec += 10) {
        d4goLow(d, rec, 1);
        d4delete(d);
    }
    t0 = Clock::now();
    d4pack(d);
    double packSeconds = Seconds(t0, Clock::now());
    std::printf("pack: %.3f s (%ld rows left)\n", packSeconds, d4recCountDo(d));
    d4close(d);
    code4initUndo(c4);
    std::printf("scan range: %ld %ld\n", kBase, kBase + rows * kSpacing + 1000);
    return 0;
}
