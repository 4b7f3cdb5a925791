// Opens a damaged table and index: the input holds a 4-byte length, the .dbf
// bytes and the .cdx bytes. The engine must open it with an error or a
// rebuilt index, take a declared tag, and walk every tag without crashing.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t dbfLen;
    std::memcpy(&dbfLen, data, 4);
    data += 4;
    size -= 4;
    if (dbfLen > size) dbfLen = static_cast<uint32_t>(size);
    std::string dbf = FuzzFolder() + "t.dbf", cdx = FuzzFolder() + "t.cdx";
    std::remove((dbf + ".pk~").c_str());
    WriteFile(dbf, data, dbfLen);
    if (size > dbfLen) WriteFile(cdx, data + dbfLen, size - dbfLen);
    else std::remove(cdx.c_str());
    CODE4* c4 = FuzzSession();
    DATA4* d = d4open(c4, dbf.c_str());
    if (!d) return 0;
    if (d4numFields(d) > 0) {
        // As the table's owner does after every open: declare its tags.
        const TAG4INFO declared[] = {{"FIRST_TAG", f4name(d4fieldJ(d, 1)), nullptr, 0, 0},
                                     {nullptr, nullptr, nullptr, 0, 0}};
        d4tagsEnsure(d, declared);
    }
    d4tagSelect(d, nullptr);
    int steps = 0;
    for (int r = d4top(d); r == 0 && steps < 2000; r = d4skip(d, 1)) ++steps;
    for (TAG4* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) {
        d4tagSelect(d, t);
        steps = 0;
        for (int r = d4top(d); r == 0 && steps < 2000; r = d4skip(d, 1)) ++steps;
        for (int r = d4bottom(d); r == 0 && steps < 4000; r = d4skip(d, -1)) ++steps;
    }
    if (d4numFields(d) > 0) {
        RELATE4* rel = relate4init(d);
        std::string q = std::string(f4name(d4fieldJ(d, 1))) + " >= " +
                        (f4type(d4fieldJ(d, 1)) == 'C' ? "'A'" : "0");
        relate4querySet(rel, q.c_str());
        steps = 0;
        for (int r = relate4top(rel); r == 0 && steps < 2000; r = relate4skip(rel, 1)) ++steps;
        relate4free(rel, 0);
    }
    d4close(d);
    return 0;
}
