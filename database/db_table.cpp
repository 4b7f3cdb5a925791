#include "database/db_table.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "foundation/memory.h"
#include "foundation/text.h"

namespace {
constexpr size_t kQuoteBufferSize = 256;

bool TableFileExists(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD error = GetLastError();
    // Anything but "not there" (a locked or unreadable folder, say) counts as
    // existing: a table we cannot see must never be created over.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
}  // namespace

CDbTable::CDbTable(const TableSettings& settings, const FIELD4INFO* fields, const TAG4INFO* tags)
    : settings_(settings) {
    settings_.fileName[sizeof settings_.fileName - 1] = '\0';
    OpenOrCreate(fields, tags);
}

CDbTable::~CDbTable() { data_.Close(); }

std::string CDbTable::Alias() const {
    std::string name = settings_.fileName;
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CDbTable::Path() const { return std::string(g_databaseFolder) + settings_.fileName; }

void CDbTable::OpenOrCreate(const FIELD4INFO* fields, const TAG4INFO* tags) {
    std::string path = Path();
    CODE4* session = DbSession();
    int result;
    if (!TableFileExists(path)) {
        result = data_.Create(session, path.c_str(), fields, tags);
        recordCount_ = 0;
    } else {
        // A table that exists but does not open (damaged, locked, unreadable)
        // is left exactly as it is: it holds the user's data. The engine has
        // written the reason to its log.
        result = data_.Open(session, path.c_str());
        // The table file keeps no list of its tags: an index that was lost
        // is built again from the tags this table declares.
        if (result == 0) data_.EnsureTags(tags);
        recordCount_ = static_cast<uint32_t>(data_.RecordCount());
    }
    damaged_ = result == e4data;
    if (result != 0 || !data_.Handle()) {
        char line[600];
        snprintf(line, sizeof line, "Hourloom: table %s could not be opened (error %d)\n", path.c_str(), result);
        DebugMessage(line);
        data_.Close();
        open_ = false;
        recordCount_ = 0;
    }
}

void CDbTable::CloseFile() {
    data_.Close();
    open_ = false;
    recordCount_ = 0;
}

void CDbTable::BindFromDescriptions(const FIELD4INFO* fields, const TAG4INFO* tags) {
    DATA4* data = data_.Handle();
    for (int i = 0; fields && i < kMaxFields && fields[i].name; ++i) fields_[i].Bind(data, fields[i].name);
    for (int j = 0; tags && j < kMaxTags && tags[j].name; ++j) tags_[j].Bind(data, tags[j].name);
}

void CDbTable::GetDataFile(CDbEngineFile* out) { *out = data_; }
uint32_t CDbTable::GetRecordCount() { return recordCount_; }
uint32_t* CDbTable::GetExtraWord() { return &extraWord_; }
void CDbTable::GetField(CDbField* out, int index) {
    if (index >= 0 && index < kMaxFields) *out = fields_[index];
}
CDbTag CDbTable::GetTag(int index) { return index >= 0 && index < kMaxTags ? tags_[index] : CDbTag(); }
bool CDbTable::IsOpen() { return open_; }
void CDbTable::SetDescending(bool descending) {
    descending_ = descending;
    ResetCursor();
}
bool CDbTable::IsDescending() { return descending_; }
void CDbTable::EmptyOperation(uint32_t, uint32_t, uint32_t) {}
void CDbTable::ResetCursor() { cursor_ = -1; }
void CDbTable::BindFields() {}
void CDbTable::BindTags() {}

uint32_t CDbTable::RunQuery(CDbRelation& relation, const char* filter, const char* sort) {
    if (!open_ || !relation.Handle()) return 0;
    relation.QuerySet(filter);
    relation.SortSet(sort);
    uint32_t count = 0;
    for (int r = relation.Top(); r == r4success; r = relation.Skip(1)) ++count;
    ResetCursor();
    return count;
}

int CDbTable::MoveToResult(CDbRelation& relation, uint32_t n) {
    if (!open_) return e4struct;
    int32_t target = static_cast<int32_t>(n) - 1;
    if (cursor_ == -1) {
        int r = descending_ ? relation.Bottom() : relation.Top();
        cursor_ = 0;
        if (r != r4success) return r;
    }
    int32_t delta = target - cursor_;
    cursor_ = target;
    if (delta == 0) return r4success;
    return relation.Skip(descending_ ? -delta : delta);
}

void CDbTable::DeleteResult(CDbRelation& relation, uint32_t n) {
    if (!open_) return;
    if (MoveToResult(relation, n) == r4success) data_.Delete();
}

void CDbTable::DeleteAllRows() {
    if (!open_) return;
    for (int r = data_.GoTop(); r == r4success; r = data_.Skip(1)) data_.Delete();
}

uint32_t CDbTable::PackTable() {
    if (!open_) return 0;
    data_.Pack();
    recordCount_ = static_cast<uint32_t>(data_.RecordCount());
    return recordCount_;
}

int CDbTable::GoTop() { return open_ ? data_.GoTop() : e4struct; }
int CDbTable::GoNext() { return open_ ? data_.Skip(1) : e4struct; }

int CDbTable::FirstLiveRecord() {
    int r = GoTop();
    while (r == r4success && data_.IsDeleted()) r = data_.Skip(1);
    return r;
}

int CDbTable::NextLiveRecord() {
    int r = GoNext();
    while (r == r4success && data_.IsDeleted()) r = data_.Skip(1);
    return r;
}

int CDbTable::FirstLiveRow(CDbRelation& relation) {
    int r = relation.Top();
    while (r == r4success && data_.IsDeleted()) r = relation.Skip(1);
    return r;
}

int CDbTable::NextLiveRow(CDbRelation& relation) {
    int r = relation.Skip(1);
    while (r == r4success && data_.IsDeleted()) r = relation.Skip(1);
    return r;
}

bool CDbTable::QuoteForFilter(char* text, size_t width) {
    std::string quoted = ::QuoteForFilter(text, width);
    if (quoted.size() >= kQuoteBufferSize) return false;
    memcpy(text, quoted.c_str(), quoted.size() + 1);
    return true;
}

void CDbTable::FormatTimestamp(uint32_t time, char* out) {
    time_t t = static_cast<time_t>(time);
    struct tm* local = localtime(&t);
    if (!local) {
        out[0] = '\0';
        return;
    }
    sprintf(out, "%04d%02d%02d%02d:%02d:%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
            local->tm_hour, local->tm_min, local->tm_sec);
}

void CDbTable::ReadFieldText(CDbField& field, char* out, size_t outSize) {
    if (!outSize) return;
    out[0] = '\0';
    const char* p = field.ConstPtr();
    if (!p) return;
    size_t length = field.Length();
    while (length > 0 && p[length - 1] == ' ') --length;
    if (length > outSize) length = outSize;
    memcpy(out, p, length);
    if (length < outSize) out[length] = '\0';
}

int32_t CDbTable::ReadFieldInt32(CDbField& field) {
    const char* p = field.ConstPtr();
    int32_t value = 0;
    if (p && field.Length() >= sizeof value) memcpy(&value, p, sizeof value);
    return value;
}

void CDbTable::AppendText(std::string& destination, const char* source) { destination += source ? source : ""; }
void CDbTable::AppendNumber(std::string& destination, int32_t value) { destination += std::to_string(value); }
void CDbTable::AppendUnsigned(std::string& destination, uint32_t value) { destination += std::to_string(value); }

void AssignLengthPrefixed(CDbField& field, const char* slot, size_t slotSize) {
    size_t length = static_cast<uint8_t>(slot[0]);
    if (length > slotSize - 1) length = slotSize - 1;
    field.AssignBytes(slot + 1, static_cast<unsigned>(length));
}
