// Shared by the fuzz targets: a session and a private folder for the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "c4dll.h"

inline CODE4* FuzzSession() {
    static unsigned char block[C4_SESSION_BLOCK_SIZE];
    static bool ready = false;
    CODE4* c4 = reinterpret_cast<CODE4*>(block);
    if (!ready) {
        code4initLow(c4, nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0);
        code4logFileSet(c4, "/dev/null");
        ready = true;
    }
    code4errorCode(c4, 0);
    return c4;
}

inline const std::string& FuzzFolder() {
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/c4fuzz.XXXXXX";
        folder = std::string(mkdtemp(&tmpl[0])) + "/";
    }
    return folder;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t n) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (n) std::fwrite(data, 1, n, f);
        std::fclose(f);
    }
}
