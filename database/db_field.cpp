#include "database/db_field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/db_engine.h"

namespace {
constexpr int kFoxProVersion = 0x30;
constexpr char kBlank = ' ';

int Report(int code, long location) { return error4default(DbSession(), code, location); }
}  // namespace

// --- CDbText ---------------------------------------------------------------

CDbText::~CDbText() { free(scratch_); }

char* CDbText::Scratch() {
    if (!scratch_) scratch_ = static_cast<char*>(calloc(1, kScratchSize));
    return scratch_;
}

long CDbText::AsLong() { return strtol(Text(), nullptr, 10); }
void CDbText::Changed() {}
int CDbText::Decimals() { return 0; }
unsigned CDbText::Length() {
    const char* p = ConstPtr();
    return p ? static_cast<unsigned>(strnlen(p, MaxLength())) : 0;
}
unsigned CDbText::MaxLength() { return kScratchSize - 1; }
int CDbText::LockCheck() { return 0; }
unsigned CDbText::EndLength() { return Length(); }
int CDbText::SetLength(unsigned) { return -1; }
int CDbText::SetMaxLength(unsigned) { return -1; }

const char* CDbText::Text() {
    char* s = Scratch();
    if (!s) return "";
    const char* p = ConstPtr();
    size_t n = p ? strnlen(p, kScratchSize - 1) : 0;
    if (n) memcpy(s, p, n);
    s[n] = '\0';
    return s;
}

int CDbText::AssignBytes(const char* source, unsigned n) {
    if (!source) return Report(e4parmNull, kLocAssignBytes);
    if (LockCheck()) return Report(e4lock, kLocAssignBytes);
    Changed();
    int result = SetLength(n);
    unsigned length = Length();
    char* p = Ptr();
    if (!p) return Report(e4parmNull, kLocAssignBytes);
    if (length >= n) {
        Fill(kBlank);
        memcpy(p, source, n);
        result = 0;
    } else {
        memcpy(p, source, length);
    }
    if (length < EndLength()) p[length] = '\0';
    return result;
}

void CDbText::AssignLong(long value, int digits, int zeros) {
    if (LockCheck()) {
        Report(e4lock, kLocAssignLong);
        return;
    }
    Changed();
    if (digits >= 0) SetLength(static_cast<unsigned>(digits));
    char* p = Ptr();
    if (!p) {
        Report(e4parmNull, kLocAssignLong);
        return;
    }
    int width = static_cast<int>(Length());
    c4ltoa45(value, p, zeros ? -width : width);
}

void CDbText::AssignUnsigned(uint32_t value) {
    if (LockCheck()) {
        Report(e4lock, kLocAssignLong);
        return;
    }
    Changed();
    char* p = Ptr();
    if (!p) {
        Report(e4parmNull, kLocAssignLong);
        return;
    }
    unsigned width = Length();
    char digits[16];
    unsigned n = static_cast<unsigned>(snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value)));
    if (n > width) {
        memset(p, '*', width);  // as the engine marks a number that does not fit
        return;
    }
    memset(p, kBlank, width - n);
    memcpy(p + (width - n), digits, n);
}

void CDbText::AssignDouble(double value, int length, int decimals) {
    char* p = Ptr();
    if (!p) {
        Report(e4parmNull, kLocAssignDouble);
        return;
    }
    if (LockCheck()) {
        Report(e4lock, kLocAssignDouble);
        return;
    }
    Changed();
    if (length >= 0) SetLength(static_cast<unsigned>(length));
    if (decimals < 0) decimals = Decimals();
    StoreDouble(value, p, Length(), decimals);
}

void CDbText::StoreDouble(double value, char* p, unsigned length, int decimals) {
    c4dtoa45(value, p, static_cast<int>(length), decimals);
}

void CDbText::Fill(char character) {
    if (LockCheck()) {
        Report(e4lock, kLocFill);
        return;
    }
    char* p = Ptr();
    if (!p) return;
    Changed();
    memset(p, character, Length());
}

// --- CDbField --------------------------------------------------------------

int CDbField::Bind(DATA4* data, const char* name) {
    field_ = data && name ? d4field(data, name) : nullptr;
    return field_ ? 0 : -1;
}

long CDbField::AsLong() { return field_ ? f4long(field_) : 0; }

void CDbField::Changed() {
    if (!field_) {
        Report(e4struct, kLocChanged);
        return;
    }
    DATA4* data = f4data(field_);
    d4changed(data, 1);
    if (d4version(data) == kFoxProVersion) f4assignNotNull(field_);
}

int CDbField::Decimals() { return field_ ? f4decimals(field_) : 0; }
unsigned CDbField::Length() { return field_ ? static_cast<unsigned>(f4len(field_)) : 0; }
unsigned CDbField::MaxLength() { return Length(); }
unsigned CDbField::EndLength() { return Length(); }
char* CDbField::Ptr() { return field_ ? f4ptr(field_) : nullptr; }
const char* CDbField::ConstPtr() { return field_ ? f4ptr(field_) : nullptr; }
int CDbField::SetLength(unsigned) { return -1; }
int CDbField::SetMaxLength(unsigned) { return -1; }

int CDbField::LockCheck() {
    if (!field_) return Report(e4struct, kLocLockCheck);
    CODE4* session = DbSession();
    // Either switch off means the session does not enforce locks.
    if (code4lockEnforce(session, r4check) <= 0 || code4lockEnforceRecords(session, r4check) <= 0) return 0;
    DATA4* data = f4data(field_);
    long record = d4recNoLow(data);
    if (record <= 0) return 0;
    if (d4lockTest(data, record, 1)) return 0;
    return Report(e4lock, kLocLockCheck);
}

const char* CDbField::Text() {
    char* s = Scratch();
    if (!s) return "";
    const char* p = ConstPtr();
    unsigned n = Length();
    if (n > kScratchSize - 1) n = kScratchSize - 1;
    if (p && n) memcpy(s, p, n);
    s[p ? n : 0] = '\0';
    return s;
}

int CDbField::AsInt() { return field_ ? f4int(field_) : 0; }
uint32_t CDbField::AsUnsigned() { return static_cast<uint32_t>(AsLong()); }
void CDbField::AssignInt(int value) {
    if (field_) f4assignInt(field_, value);
}
double CDbField::AsDouble() { return field_ ? f4double(field_) : 0; }

void CDbField::StoreDouble(double value, char* p, unsigned length, int decimals) {
    // Binary fields keep a double, not its text.
    if (field_ && f4type(field_) == 'B') f4assignDouble(field_, value);
    else CDbText::StoreDouble(value, p, length, decimals);
}
