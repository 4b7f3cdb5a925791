// CDbTable: the base of every table class. It opens the table's .dbf (with
// its .cdx) in the client database folder, creating both from the class's
// descriptions only when the table does not exist yet, holds one field object
// per field and one tag object per tag, caches the record count and keeps a
// cursor over the rows of the last query.
//
// A table that could not be opened or created stays an object whose
// operations do nothing: counts are 0, readers leave their output cleared,
// lists come out empty and writers change nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "database/db_engine_file.h"
#include "database/db_field.h"
#include "database/db_filter.h"
#include "database/db_relation.h"

// What the table set hands to every table constructor.
struct TableSettings {
    uint32_t reserved[2];  // read by no table operation
    char fileName[64];     // e.g. "cattitle.dbf"
};
static_assert(sizeof(TableSettings) == 18 * 4, "TableSettings is 18 words");

class CDbTable {
public:
    static constexpr int kMaxFields = 25;
    static constexpr int kMaxTags = 25;

    CDbTable(const TableSettings& settings, const FIELD4INFO* fields, const TAG4INFO* tags);
    virtual ~CDbTable();
    CDbTable(const CDbTable&) = delete;
    CDbTable& operator=(const CDbTable&) = delete;

    virtual void GetDataFile(CDbEngineFile* out);
    virtual uint32_t GetRecordCount();
    virtual uint32_t* GetExtraWord();
    virtual void GetField(CDbField* out, int index);
    virtual CDbTag GetTag(int index);
    virtual bool IsOpen();
    virtual void SetDescending(bool descending);
    virtual bool IsDescending();
    virtual void OpenOrCreate(const FIELD4INFO* fields, const TAG4INFO* tags);
    // Sets the filter and sort (null: the selected tag's order) and counts the rows.
    virtual uint32_t RunQuery(CDbRelation& relation, const char* filter, const char* sort);
    virtual void EmptyOperation(uint32_t, uint32_t, uint32_t);
    // Moves the relation to query row n (1-based); the engine's skip result.
    virtual int MoveToResult(CDbRelation& relation, uint32_t n);
    virtual void ResetCursor();
    virtual void DeleteResult(CDbRelation& relation, uint32_t n);
    virtual void DeleteAllRows();
    virtual uint32_t PackTable();
    virtual int GoTop();
    virtual int GoNext();
    // The quoted text replaces text (a buffer of 256 bytes); a result that
    // would not fit is refused and text is left as it was. Prefer the
    // QuoteForFilter of db_filter.h, which has no such bound.
    virtual bool QuoteForFilter(char* text, size_t width);
    virtual void BindFields();
    virtual void BindTags();
    virtual void FormatTimestamp(uint32_t time, char* out);
    // The field's characters without trailing blanks into out (outSize
    // bytes); a text that fills out exactly is left without a terminator.
    virtual void ReadFieldText(CDbField& field, char* out, size_t outSize);
    virtual int32_t ReadFieldInt32(CDbField& field);
    virtual void AppendText(std::string& destination, const char* source);
    virtual void AppendNumber(std::string& destination, int32_t value);
    virtual void AppendUnsigned(std::string& destination, uint32_t value);

    // Why the last open failed: true when the file's bytes were read and are
    // not a table (damaged), false when it could not be opened now (held or
    // refused by another program) or did open. Neither is ever created over.
    bool IsDamaged() const { return damaged_; }
    CDbEngineFile& DataFile() { return data_; }
    const char* FileName() const { return settings_.fileName; }
    // The table name: the file name without its extension (the alias in sorts).
    std::string Alias() const;
    // The full path of the table file.
    std::string Path() const;

protected:
    // Binds field i to the name in row i of the descriptions, tag j likewise.
    void BindFromDescriptions(const FIELD4INFO* fields, const TAG4INFO* tags);
    // Appends through the engine: lock, start, blank, fill(), append, unlock.
    // The record count, or 0 when the table is closed.
    template <typename Fill>
    uint32_t AppendRow(Fill fill);
    // Walks the relation's rows that are not marked deleted.
    int FirstLiveRow(CDbRelation& relation);
    int NextLiveRow(CDbRelation& relation);
    int FirstLiveRecord();
    int NextLiveRecord();
    // Closes the file (the object then acts as a table that failed to open).
    void CloseFile();

    TableSettings settings_;
    CDbEngineFile data_;
    int32_t cursor_ = -1;
    uint32_t recordCount_ = 0;
    uint32_t extraWord_ = 0;
    bool open_ = true;
    bool damaged_ = false;
    CDbField fields_[kMaxFields];
    CDbTag tags_[kMaxTags];
    bool descending_ = false;
};

template <typename Fill>
uint32_t CDbTable::AppendRow(Fill fill) {
    if (!open_) return 0;
    data_.LockAll();
    if (data_.AppendStart() == 0) {
        data_.Blank();
        fill();
        data_.Append();
    }
    data_.Unlock();
    recordCount_ = static_cast<uint32_t>(data_.RecordCount());
    return recordCount_;
}

// Assigns a length-prefixed text (a length byte, then the characters) held
// in a slot of slotSize bytes; a length beyond the slot is bounded by it.
void AssignLengthPrefixed(CDbField& field, const char* slot, size_t slotSize);

// Length of a text member that may fill its whole width without a terminator.
template <size_t N>
inline size_t MemberLength(const char (&member)[N]) {
    return strnlen(member, N);
}
// The text of such a member.
template <size_t N>
inline std::string MemberText(const char (&member)[N]) {
    return std::string(member, strnlen(member, N));
}
