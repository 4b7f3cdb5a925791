// Tags and relations: thin objects over the engine's tag and relation
// handles. A handle of 0 means "none".
#pragma once
#include "database/engine/c4dll.h"

class CDbTag {
public:
    CDbTag() = default;
    // The tag of that name; a null name binds the selected tag, or the first
    // tag when none is selected. 0 when found, -1 when not.
    int Bind(DATA4* data, const char* name);
    TAG4* Handle() const { return tag_; }

private:
    TAG4* tag_ = nullptr;
};

class CDbRelation {
public:
    CDbRelation() = default;
    explicit CDbRelation(DATA4* data);

    // Starts a relation with data as its master; the session's error code.
    int Init(DATA4* data);
    // Adds data as a slave of master, joined through tag on masterExpression.
    int CreateSlave(CDbRelation& master, DATA4* data, const char* masterExpression, TAG4* tag);
    int SetType(int type);
    int QuerySet(const char* filter);
    int SortSet(const char* sort);
    // 0 = positioned; r4eof/r4bof or an error end a walk.
    int Top();
    int Bottom();
    int Skip(long count);
    // Frees the relation; the data files stay open unless closeFiles is set.
    int Free(int closeFiles);
    RELATE4* Handle() const { return relation_; }

private:
    RELATE4* relation_ = nullptr;
};

// A relation on one table, freed (its files left open) when the scope ends.
class ScopedRelation {
public:
    explicit ScopedRelation(DATA4* data) { relation_.Init(data); }
    ~ScopedRelation() {
        if (relation_.Handle()) relation_.Free(0);
    }
    ScopedRelation(const ScopedRelation&) = delete;
    ScopedRelation& operator=(const ScopedRelation&) = delete;
    CDbRelation& get() { return relation_; }

private:
    CDbRelation relation_;
};
