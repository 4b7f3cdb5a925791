// The C interface: argument checks and the mapping of handles to objects.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c4dll.h"
#include "data.h"
#include "file_io.h"
#include "relate.h"
#include "session.h"

using namespace c4;

namespace {

Data* D(DATA4* d) { return reinterpret_cast<Data*>(d); }
DATA4* H(Data* d) { return reinterpret_cast<DATA4*>(d); }
FieldHandle* F(FIELD4* f) { return reinterpret_cast<FieldHandle*>(f); }
TagHandle* T(TAG4* t) { return reinterpret_cast<TagHandle*>(t); }
Relation* R(RELATE4* r) { return reinterpret_cast<Relation*>(r); }
RELATE4* HR(Relation* r) { return reinterpret_cast<RELATE4*>(r); }

int NoHandle(const char* what) {
    return ReportError(nullptr, e4struct, kLocParameter, std::string(what) + " without a handle");
}

const FieldInfo* Info(FIELD4* f) {
    if (!f || !F(f)->data) return nullptr;
    return &F(f)->data->Fields()[static_cast<size_t>(F(f)->index)];
}

uint8_t* FieldBytes(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? F(f)->data->Record() + fi->offset : nullptr;
}

WRITE4HOOK g_writeHook = nullptr;

bool CallWriteHook(uint64_t offset, size_t n) {
    return !g_writeHook || g_writeHook(offset, static_cast<unsigned long>(n)) != 0;
}

}  // namespace

extern "C" {

void C4API code4writeHookSet(WRITE4HOOK hook) {
    g_writeHook = hook;
    SetWriteFaultHook(hook ? &CallWriteHook : nullptr);
}

int C4API code4close(CODE4* c4) {
    Session* s = SessionOf(c4);
    if (!s) return e4struct;
    int result = 0;
    while (!s->datas.empty()) {
        Data* d = s->datas.back();
        int r = d->Close();
        if (r < 0) result = r;
        delete d;  // removes itself from the list
    }
    return result;
}

int C4API code4initUndo(CODE4* c4) {
    Session* s = SessionOf(c4);
    if (!s) return e4struct;
    int r = code4close(c4);
    EndLogRepeats(c4);
    delete s;
    std::memset(c4, 0, 16);
    return r;
}

DATA4* C4API d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags) {
    if (!SessionOf(c4)) {
        NoHandle("d4create");
        return nullptr;
    }
    if (!path || !*path || !fields) {
        ReportError(c4, e4parmNull, kLocCreate, "d4create needs a path and fields");
        return nullptr;
    }
    return H(Data::Create(c4, path, fields, tags));
}

DATA4* C4API d4open(CODE4* c4, const char* path) {
    if (!SessionOf(c4)) {
        NoHandle("d4open");
        return nullptr;
    }
    if (!path || !*path) {
        ReportError(c4, e4parmNull, kLocOpen, "d4open needs a path");
        return nullptr;
    }
    return H(Data::Open(c4, path));
}

int C4API d4close(DATA4* d) {
    if (!d) return NoHandle("d4close");
    int r = D(d)->Close();
    delete D(d);
    return r;
}

const char* C4API d4alias(DATA4* d) { return d ? D(d)->Alias().c_str() : ""; }
int C4API d4version(DATA4* d) { return d ? D(d)->Version() : NoHandle("d4version"); }
short C4API d4numFields(DATA4* d) { return d ? static_cast<short>(D(d)->Fields().size()) : static_cast<short>(NoHandle("d4numFields")); }

FIELD4* C4API d4field(DATA4* d, const char* name) {
    if (!d || !name) return nullptr;
    return reinterpret_cast<FIELD4*>(D(d)->FindField(name));
}

FIELD4* C4API d4fieldJ(DATA4* d, short index) {
    if (!d || index < 1 || static_cast<size_t>(index) > D(d)->Fields().size()) return nullptr;
    return reinterpret_cast<FIELD4*>(D(d)->FieldAt(static_cast<size_t>(index - 1)));
}

TAG4* C4API d4tag(DATA4* d, const char* name) {
    if (!d || !name) return nullptr;
    return reinterpret_cast<TAG4*>(D(d)->FindTag(name));
}

TAG4* C4API d4tagSelected(DATA4* d) { return d ? reinterpret_cast<TAG4*>(D(d)->Selected()) : nullptr; }

TAG4* C4API d4tagNext(DATA4* d, TAG4* tag) {
    return d ? reinterpret_cast<TAG4*>(D(d)->NextTag(T(tag))) : nullptr;
}

void C4API d4tagSelect(DATA4* d, TAG4* tag) {
    if (!d) return;
    if (tag && T(tag)->data != D(d)) {
        ReportError(D(d)->c4(), e4tagName, kLocTag, "the tag belongs to another table");
        return;
    }
    D(d)->SelectTag(T(tag));
}

int C4API d4top(DATA4* d) { return d ? D(d)->Top() : NoHandle("d4top"); }
int C4API d4bottom(DATA4* d) { return d ? D(d)->Bottom() : NoHandle("d4bottom"); }
int C4API d4skip(DATA4* d, long n) { return d ? D(d)->Skip(n) : NoHandle("d4skip"); }
int C4API d4goLow(DATA4* d, long record, short) { return d ? D(d)->Go(record) : NoHandle("d4goLow"); }
int C4API d4seek(DATA4* d, const char* key) {
    if (!d) return NoHandle("d4seek");
    return D(d)->Seek(key ? key : "");
}
int C4API d4seekDouble(DATA4* d, double key) { return d ? D(d)->SeekNumber(key) : NoHandle("d4seekDouble"); }
int C4API d4eof(DATA4* d) { return d ? D(d)->Eof() : 1; }
int C4API d4bof(DATA4* d) { return d ? D(d)->Bof() : 1; }

int C4API d4lockAllInternal(DATA4* d, int) { return d ? D(d)->LockAll() : NoHandle("d4lockAllInternal"); }
int C4API d4lockTest(DATA4* d, long, int) { return d && D(d)->LockedByUs() ? 1 : 0; }
int C4API d4unlock(DATA4* d) { return d ? D(d)->Unlock() : NoHandle("d4unlock"); }
int C4API d4appendStart(DATA4* d, short) { return d ? D(d)->AppendStart() : NoHandle("d4appendStart"); }
void C4API d4blank(DATA4* d) {
    if (d) D(d)->Blank();
}
int C4API d4append(DATA4* d) { return d ? D(d)->Append() : NoHandle("d4append"); }
void C4API d4changed(DATA4* d, int flag) {
    if (d && flag) D(d)->MarkChanged();
}
int C4API d4flush(DATA4* d) { return d ? D(d)->FlushToDisk() : NoHandle("d4flush"); }
void C4API d4delete(DATA4* d) {
    if (d) D(d)->SetDeleted(true);
}
void C4API d4recall(DATA4* d) {
    if (d) D(d)->SetDeleted(false);
}
int C4API d4deleted(DATA4* d) { return d && !D(d)->Eof() && D(d)->Record()[0] == '*' ? 1 : 0; }
int C4API d4pack(DATA4* d) { return d ? D(d)->Pack() : NoHandle("d4pack"); }
long C4API d4recCountDo(DATA4* d) { return d ? static_cast<long>(D(d)->RecordCount()) : NoHandle("d4recCountDo"); }
long C4API d4recNoLow(DATA4* d) { return d ? D(d)->RecNo() : NoHandle("d4recNoLow"); }
int C4API d4reindex(DATA4* d) { return d ? D(d)->Reindex() : NoHandle("d4reindex"); }
int C4API d4tagsEnsure(DATA4* d, const TAG4INFO* tags) { return d ? D(d)->EnsureTags(tags) : NoHandle("d4tagsEnsure"); }

char* C4API f4ptr(FIELD4* f) { return reinterpret_cast<char*>(FieldBytes(f)); }
unsigned long C4API f4len(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? static_cast<unsigned long>(fi->length) : 0;
}
int C4API f4decimals(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? fi->decimals : 0;
}
int C4API f4type(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? fi->type : 0;
}
const char* C4API f4name(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? fi->name.c_str() : "";
}
DATA4* C4API f4data(FIELD4* f) { return f ? H(F(f)->data) : nullptr; }

double C4API f4double(FIELD4* f) {
    const FieldInfo* fi = Info(f);
    return fi ? FieldNumber(*fi, F(f)->data->Record()) : 0;
}

long C4API f4long(FIELD4* f) {
    double v = f4double(f);
    if (!(v >= -2147483648.0)) return 0;
    if (v > 4294967295.0) v = 4294967295.0;
    // values above the signed range come back with their bits (unsigned times)
    return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v))));
}

int C4API f4int(FIELD4* f) { return static_cast<int>(f4long(f)); }

void C4API f4assignLong(FIELD4* f, long value) {
    const FieldInfo* fi = Info(f);
    if (!fi) {
        NoHandle("f4assignLong");
        return;
    }
    uint8_t* p = FieldBytes(f);
    F(f)->data->MarkChanged();
    if (fi->type == 'I') {
        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(value));
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
    } else if (fi->type == 'B') {
        double v = static_cast<double>(value);
        std::memcpy(p, &v, 8);
    } else if (fi->type == 'N' && fi->decimals > 0) {
        c4dtoa45(static_cast<double>(value), reinterpret_cast<char*>(p), fi->length, fi->decimals);
    } else {
        c4ltoa45(value, reinterpret_cast<char*>(p), fi->length);
    }
}

void C4API f4assignInt(FIELD4* f, int value) { f4assignLong(f, value); }

void C4API f4assignDouble(FIELD4* f, double value) {
    const FieldInfo* fi = Info(f);
    if (!fi) {
        NoHandle("f4assignDouble");
        return;
    }
    uint8_t* p = FieldBytes(f);
    F(f)->data->MarkChanged();
    if (fi->type == 'B') {
        std::memcpy(p, &value, 8);
    } else if (fi->type == 'I') {
        f4assignLong(f, static_cast<long>(value));
    } else {
        c4dtoa45(value, reinterpret_cast<char*>(p), fi->length, fi->decimals);
    }
}

void C4API f4assignNotNull(FIELD4* f) {
    if (f) F(f)->data->MarkChanged();  // no nullable fields: nothing else to clear
}

const char* C4API t4alias(TAG4* t) {
    if (!t || !T(t)->data) return "";
    Tag* tag = T(t)->data->TagOf(T(t));
    return tag ? tag->def.name.c_str() : "";
}

const char* C4API t4expr(TAG4* t) {
    if (!t || !T(t)->data) return "";
    Tag* tag = T(t)->data->TagOf(T(t));
    return tag ? tag->def.expression.c_str() : "";
}

int C4API t4descending(TAG4* t) {
    if (!t || !T(t)->data) return 0;
    Tag* tag = T(t)->data->TagOf(T(t));
    return tag && tag->def.descending ? 1 : 0;
}

RELATE4* C4API relate4init(DATA4* master) {
    if (!master) {
        NoHandle("relate4init");
        return nullptr;
    }
    return HR(new Relation(D(master), nullptr));
}

RELATE4* C4API relate4createSlave(RELATE4* master, DATA4* slave, const char* expr, TAG4* tag) {
    if (!master || !slave) {
        NoHandle("relate4createSlave");
        return nullptr;
    }
    if (!expr) {
        ReportError(D(slave)->c4(), e4parmNull, kLocRelate, "relate4createSlave needs a master expression");
        return nullptr;
    }
    if (tag && T(tag)->data != D(slave)) {
        ReportError(D(slave)->c4(), e4tagName, kLocRelate, "the slave tag belongs to another table");
        return nullptr;
    }
    return HR(R(master)->AddSlave(D(slave), expr, T(tag)));
}

int C4API relate4type(RELATE4* r, int type) { return r ? R(r)->SetType(type) : NoHandle("relate4type"); }
int C4API relate4querySet(RELATE4* r, const char* filter) { return r ? R(r)->SetQuery(filter) : NoHandle("relate4querySet"); }
int C4API relate4sortSet(RELATE4* r, const char* sort) { return r ? R(r)->SetSort(sort) : NoHandle("relate4sortSet"); }
int C4API relate4top(RELATE4* r) { return r ? R(r)->Top() : NoHandle("relate4top"); }
int C4API relate4bottom(RELATE4* r) { return r ? R(r)->Bottom() : NoHandle("relate4bottom"); }
int C4API relate4skip(RELATE4* r, long n) { return r ? R(r)->Skip(n) : NoHandle("relate4skip"); }
int C4API relate4usedTag(RELATE4* r) { return r && R(r)->Root()->UsedTag() ? 1 : 0; }

int C4API relate4free(RELATE4* r, int closeFiles) {
    if (!r) return NoHandle("relate4free");
    Relation* root = R(r)->Root();
    if (closeFiles) root->CloseFiles();
    delete root;
    return 0;
}

void C4API c4ltoa45(long value, char* buffer, int width) {
    if (!buffer || width == 0) return;
    bool zeros = width < 0;
    size_t w = static_cast<size_t>(zeros ? -width : width);
    char digits[32];
    int n = std::snprintf(digits, sizeof(digits), "%ld", value);
    if (n < 0 || static_cast<size_t>(n) > w) {
        std::memset(buffer, '*', w);
        return;
    }
    size_t len = static_cast<size_t>(n);
    if (zeros && value < 0) {
        buffer[0] = '-';
        std::memset(buffer + 1, '0', w - len);
        std::memcpy(buffer + 1 + (w - len), digits + 1, len - 1);
        return;
    }
    std::memset(buffer, zeros ? '0' : ' ', w - len);
    std::memcpy(buffer + (w - len), digits, len);
}

void C4API c4dtoa45(double value, char* buffer, int width, int decimals) {
    if (!buffer || width <= 0) return;
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    size_t w = static_cast<size_t>(width);
    char text[400];
    int n = std::isfinite(value) ? std::snprintf(text, sizeof(text), "%.*f", decimals, value) : -1;
    if (n > 0 && static_cast<size_t>(n) > w && decimals > 0) {
        // fewer decimals before giving up
        int d = decimals;
        while (d > 0 && static_cast<size_t>(n) > w) n = std::snprintf(text, sizeof(text), "%.*f", --d, value);
    }
    if (n < 0 || static_cast<size_t>(n) > w) {
        std::memset(buffer, '*', w);
        return;
    }
    std::memset(buffer, ' ', w - static_cast<size_t>(n));
    std::memcpy(buffer + (w - static_cast<size_t>(n)), text, static_cast<size_t>(n));
}

}  // extern "C"
