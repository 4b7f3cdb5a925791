// Parses and runs a query expression against a small table with every field
// type: any text must give rows or an error code, never a crash.
#include <cstdint>
#include <string>

#include "fuzz_common.h"

namespace {

DATA4* Table() {
    static DATA4* d = nullptr;
    if (d) return d;
    CODE4* c4 = FuzzSession();
    std::string path = FuzzFolder() + "expr.dbf";
    std::remove(path.c_str());
    std::remove((FuzzFolder() + "expr.cdx").c_str());
    static const FIELD4INFO fields[] = {{"NAME", 'C', 20, 0, 0}, {"NUM", 'N', 10, 2, 0}, {"CNT", 'I', 4, 0, 0},
                                        {"AMOUNT", 'B', 8, 3, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"NAME_TAG", "NAME", nullptr, 0, 0}, {"NUM_TAG", "NUM", nullptr, 0, r4descending},
                                    {"CNT_TAG", "CNT", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    d = d4create(c4, path.c_str(), fields, tags);
    const char* names[] = {"Acme", "O'Hara", "zeta", "", "Acme Two"};
    for (int i = 0; i < 5; ++i) {
        d4appendStart(d, 0);
        d4blank(d);
        char* p = f4ptr(d4field(d, "NAME"));
        std::string n = names[i];
        for (size_t k = 0; k < 20; ++k) p[k] = k < n.size() ? n[k] : ' ';
        c4dtoa45(i * 1.25, f4ptr(d4field(d, "NUM")), 10, 2);
        f4assignInt(d4field(d, "CNT"), i - 2);
        f4assignDouble(d4field(d, "AMOUNT"), i * 0.5);
        d4append(d);
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    DATA4* d = Table();
    if (!d) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    code4errorCode(FuzzSession(), 0);
    RELATE4* r = relate4init(d);
    relate4querySet(r, text.c_str());
    if (size % 2) relate4sortSet(r, text.c_str());
    int steps = 0;
    for (int rc = relate4top(r); rc == 0 && steps < 50; rc = relate4skip(r, 1)) ++steps;
    relate4free(r, 0);
    return 0;
}
