#include "database/db_relation.h"

#include "database/db_engine.h"
#include "database/db_field.h"

int CDbTag::Bind(DATA4* data, const char* name) {
    if (!data) {
        tag_ = nullptr;
        return -1;
    }
    if (name) {
        tag_ = d4tag(data, name);
    } else {
        tag_ = d4tagSelected(data);
        if (!tag_) tag_ = d4tagNext(data, nullptr);
    }
    return tag_ ? 0 : -1;
}

CDbRelation::CDbRelation(DATA4* data) : relation_(data ? relate4init(data) : nullptr) {}

int CDbRelation::Init(DATA4* data) {
    if (!data) return error4default(DbSession(), e4struct, kLocRelationInit);
    code4errorCode(DbSession(), 0);
    relation_ = relate4init(data);
    int code = code4errorCode(DbSession(), r4check);
    return code == 0 && !relation_ ? e4relate : code;
}

int CDbRelation::CreateSlave(CDbRelation& master, DATA4* data, const char* masterExpression, TAG4* tag) {
    if (!data) return error4default(DbSession(), e4struct, kLocCreateSlave);
    code4errorCode(DbSession(), 0);
    relation_ = relate4createSlave(master.relation_, data, masterExpression, tag);
    int code = code4errorCode(DbSession(), r4check);
    return code == 0 && !relation_ ? e4relate : code;
}

int CDbRelation::SetType(int type) { return relation_ ? relate4type(relation_, type) : e4struct; }
int CDbRelation::QuerySet(const char* filter) { return relation_ ? relate4querySet(relation_, filter) : e4struct; }
int CDbRelation::SortSet(const char* sort) { return relation_ ? relate4sortSet(relation_, sort) : e4struct; }
int CDbRelation::Top() { return relation_ ? relate4top(relation_) : e4struct; }
int CDbRelation::Bottom() { return relation_ ? relate4bottom(relation_) : e4struct; }
int CDbRelation::Skip(long count) { return relation_ ? relate4skip(relation_, count) : e4struct; }

int CDbRelation::Free(int closeFiles) {
    if (!relation_) return 0;
    int result = relate4free(relation_, closeFiles);
    relation_ = nullptr;
    return result;
}
