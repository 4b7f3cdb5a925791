// A table writer for the killed-writer test: appends task rows until it is
// killed, telling the test after each append that returned.
//   writer_child <table.dbf> <folder for signals> <pause after n rows>
// After n rows it writes "paused" and waits for "go" before going on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c4dll.h"

#ifdef _WIN32
#include <windows.h>
static void Pause() { Sleep(5); }
#else
#include <unistd.h>
static void Pause() { usleep(5000); }
#endif

static bool Exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

static void Put(DATA4* d, const char* name, const std::string& text) {
    FIELD4* f = d4field(d, name);
    std::memset(f4ptr(f), ' ', f4len(f));
    std::memcpy(f4ptr(f), text.data(), text.size() < f4len(f) ? text.size() : f4len(f));
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string table = argv[1], signals = argv[2];
    // the folder comes without its last separator: "C:\dir\" would end the
    // quoted argument with an escaped quote on Windows
    signals += '/';
    long pauseAt = std::atol(argv[3]);
    static unsigned char block[C4_SESSION_BLOCK_SIZE];
    CODE4* c4 = reinterpret_cast<CODE4*>(block);
    if (code4initLow(c4, nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0) != 0) return 3;
    code4logFileSet(c4, (signals + "child.log").c_str());
    DATA4* d = d4open(c4, table.c_str());
    if (!d) return 4;
    FILE* progress = std::fopen((signals + "progress").c_str(), "wb");
    if (!progress) return 5;
    for (long i = 1;; ++i) {
        if (d4lockAllInternal(d, 1) != 0) return 6;
        d4appendStart(d, 0);
        d4blank(d);
        Put(d, "DESC", "Task " + std::to_string(i));
        Put(d, "CLIENT", "Client " + std::to_string(i % 17));
        Put(d, "APPCAT", "Cat " + std::to_string(i % 5));
        c4ltoa45(1700000000L + (i % 97) * 60, f4ptr(d4field(d, "START")), 10);
        c4ltoa45(1700000000L + i, f4ptr(d4field(d, "END")), 10);
        f4assignInt(d4field(d, "ET"), static_cast<int>(i % 13));
        if (d4append(d) != 0) return 7;
        d4unlock(d);
        // The test reads this line as "append i has returned".
        std::fprintf(progress, "%ld\n", i);
        std::fflush(progress);
        if (i == pauseAt) {
            if (FILE* p = std::fopen((signals + "paused").c_str(), "wb")) {
                std::fputs("paused", p);
                std::fclose(p);
            }
            while (!Exists(signals + "go")) Pause();
        }
    }
}
