// Field objects over the engine's field handles, with the assignment rules
// the tables rely on: a text is blank-filled to the field width and cut at
// it; numbers are written as right-aligned decimal text; binary fields take
// their binary form. Checks are reported to the engine's error log and the
// assignment is refused; nothing is thrown.
#pragma once
#include <cstdint>

#include "database/engine/c4dll.h"

// Where the layer reports its checks (the engine's error location).
enum DbErrorLocation : long {
    kLocLockCheck = 60021,
    kLocAssignBytes = 60039,
    kLocAssignDouble = 60040,
    kLocAssignLong = 60041,
    kLocFill = 60057,
    kLocChanged = 60107,
    kLocCreateSlave = 60117,
    kLocRelationInit = 60118,
};

// The text operations shared by field objects. The scratch text holds the
// terminated text form that Text() hands out.
class CDbText {
public:
    static constexpr size_t kScratchSize = 257;

    CDbText() = default;
    // A copy starts without a scratch text: each object frees only its own.
    CDbText(const CDbText&) {}
    CDbText& operator=(const CDbText&) { return *this; }
    virtual ~CDbText();

    virtual long AsLong();
    virtual void Changed();
    virtual int Decimals();
    virtual unsigned Length();
    virtual unsigned MaxLength();
    // Non-zero when an assignment must be refused (record not locked).
    virtual int LockCheck();
    virtual unsigned EndLength();
    virtual char* Ptr() = 0;
    virtual const char* ConstPtr() = 0;
    virtual const char* Text();
    virtual int SetLength(unsigned length);
    virtual int SetMaxLength(unsigned length);

    // n bytes of source, blank-filled to the width; 0, or -1 when cut at the width.
    int AssignBytes(const char* source, unsigned n);
    // Decimal text right-aligned in the field (digits < 0: the field's width),
    // blank-filled, or zero-filled when zeros is non-zero.
    void AssignLong(long value, int digits, int zeros);
    // As AssignLong for an unsigned 32-bit value (times after 2038 stay positive).
    void AssignUnsigned(uint32_t value);
    // length/decimals < 0: the field's own.
    void AssignDouble(double value, int length, int decimals);
    void Fill(char character);

protected:
    // Writes a number into the field's bytes; binary fields override it.
    virtual void StoreDouble(double value, char* p, unsigned length, int decimals);
    char* Scratch();

    char* scratch_ = nullptr;
};

class CDbField : public CDbText {
public:
    CDbField() = default;
    CDbField(const CDbField& other) : CDbText(other), field_(other.field_) {}
    CDbField& operator=(const CDbField& other) {
        field_ = other.field_;
        return *this;
    }

    // 0 when the table has a field of that name, -1 (handle 0) when not.
    int Bind(DATA4* data, const char* name);
    FIELD4* Handle() const { return field_; }
    DATA4* Data() const { return field_ ? f4data(field_) : nullptr; }

    long AsLong() override;
    void Changed() override;
    int Decimals() override;
    unsigned Length() override;
    unsigned MaxLength() override;
    int LockCheck() override;
    unsigned EndLength() override;
    char* Ptr() override;
    const char* ConstPtr() override;
    const char* Text() override;
    int SetLength(unsigned length) override;
    int SetMaxLength(unsigned length) override;

    int AsInt();
    // The field's 32-bit value read as unsigned (the bits of a negative number).
    uint32_t AsUnsigned();
    void AssignInt(int value);
    double AsDouble();

protected:
    void StoreDouble(double value, char* p, unsigned length, int decimals) override;

private:
    FIELD4* field_ = nullptr;
};
