#include "database/db_engine_file.h"

namespace {
// Each create and open starts from a clear error code: an earlier table's
// failure must not make this one look failed.
int ResultOf(CODE4* session, DATA4* data) {
    int code = code4errorCode(session, r4check);
    if (code == 0 && !data) code = e4open;
    return code;
}
}  // namespace

int CDbEngineFile::Create(CODE4* session, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags) {
    code4errorCode(session, 0);
    data_ = d4create(session, path, fields, tags);
    return ResultOf(session, data_);
}

int CDbEngineFile::Open(CODE4* session, const char* path) {
    code4errorCode(session, 0);
    data_ = d4open(session, path);
    int code = ResultOf(session, data_);
    // With open errors switched off the engine answers a positive "not opened".
    if (code4errOpen(session, r4check) != 0 && code > 0) return data_ ? 0 : code;
    return code;
}

int CDbEngineFile::EnsureTags(const TAG4INFO* tags) { return data_ && tags ? d4tagsEnsure(data_, tags) : 0; }

int CDbEngineFile::Close() {
    if (!data_) return 0;
    int result = d4close(data_);
    data_ = nullptr;
    return result;
}

int CDbEngineFile::NumFields() { return data_ ? static_cast<int>(d4numFields(data_)) : 0; }

void CDbEngineFile::SelectTag(const char* name) {
    if (!data_) return;
    d4tagSelect(data_, name ? d4tag(data_, name) : nullptr);
}

int CDbEngineFile::GoTop() { return data_ ? d4top(data_) : e4struct; }
int CDbEngineFile::Skip(long count) { return data_ ? d4skip(data_, count) : e4struct; }
int CDbEngineFile::Go(long record) { return data_ ? d4goLow(data_, record, 1) : e4struct; }
int CDbEngineFile::LockAll() { return data_ ? d4lockAllInternal(data_, 1) : e4struct; }
int CDbEngineFile::AppendStart() { return data_ ? d4appendStart(data_, 0) : e4struct; }
void CDbEngineFile::Blank() {
    if (data_) d4blank(data_);
}
int CDbEngineFile::Append() { return data_ ? d4append(data_) : e4struct; }
int CDbEngineFile::Unlock() { return data_ ? d4unlock(data_) : e4struct; }
long CDbEngineFile::RecordCount() { return data_ ? d4recCountDo(data_) : 0; }
void CDbEngineFile::Delete() {
    if (data_) d4delete(data_);
}
int CDbEngineFile::Flush() { return data_ ? d4flush(data_) : e4struct; }
bool CDbEngineFile::IsDeleted() { return data_ && d4deleted(data_) != 0; }
int CDbEngineFile::Pack() { return data_ ? d4pack(data_) : e4struct; }
