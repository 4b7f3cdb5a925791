// Table file (.dbf) with its index: the object behind a DATA4 handle.
//
// The .dbf is the truth. An append writes the record (with the end-of-file
// byte after it) and then the record count in the header, each with one
// write that is complete when it returns;
// the index is marked as changing before and clean after its nodes are
// written. A writer that dies at any point leaves either a table without the
// unfinished record or one with it, and an index that is either clean and in
// agreement or marked, in which case the next open rebuilds it.
//
// One process writes a table at a time: the first change takes an exclusive
// lock on a byte far past the end of the .dbf and keeps it until the table is
// closed. Other processes read; before each walk they check the index's
// change counter and drop what they cached when it moved.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "c4dll.h"
#include "cdx.h"
#include "expr.h"
#include "file_io.h"

namespace c4 {

class Data;
class Relation;

// Stable handles: the index's Tag objects are replaced by a rebuild, the
// handles the caller holds are not.
struct FieldHandle {
    Data* data;
    int index;
};

struct TagHandle {
    Data* data;
    size_t index;
};

class Data {
public:
    explicit Data(CODE4* c4);
    ~Data();

    static Data* Create(CODE4* c4, const std::string& path, const FIELD4INFO* fields,
                        const TAG4INFO* tags);
    static Data* Open(CODE4* c4, const std::string& path);
    int Close();

    // Navigation; results as the C interface gives them.
    int Top();
    int Bottom();
    int Skip(long n);
    int Go(long recno);
    int Seek(const std::string& key);
    int SeekNumber(double value);
    void SelectTag(TagHandle* tag);
    TagHandle* Selected() const { return selected_; }
    TagHandle* FindTag(const std::string& name);
    TagHandle* NextTag(TagHandle* tag);
    Tag* TagOf(TagHandle* h);

    int LockAll();
    bool LockedByUs() const { return lockAll_; }
    int Unlock();
    int AppendStart();
    void Blank();
    int Append();
    int FlushRecord();
    // FlushRecord, then the table's files (data and index) put on the disk
    // when this program has written them.
    int FlushToDisk();
    void SetDeleted(bool deleted);
    int Pack();
    int Reindex();
    // Makes sure the index holds every tag of `tags` (the list the table's
    // owner declares): tags it has keep their place and take the declared
    // full name, missing ones are built. The table file keeps no tag list of
    // its own, so this is how an index that was lost gets its tags back.
    int EnsureTags(const TAG4INFO* tags);
    void MarkChanged() { changed_ = true; }

    // For relations: reads record recno into buf without moving the table.
    bool ReadRecord(uint32_t recno, uint8_t* buf);
    // Reads records [first, first + n) into buf (n * RecordLength bytes).
    bool ReadRecords(uint32_t first, uint32_t n, uint8_t* buf);
    // Puts the table on record recno (0: a blank record at the end of file).
    void LoadForRelation(uint32_t recno);
    // Brings the record count and the index up to date with what another
    // process wrote (a no-op for the writer).
    void Refresh();
    bool IndexUsable();
    Index* GetIndex() { return index_.get(); }
    std::vector<std::unique_ptr<TagHandle>>& TagHandles() { return tagHandles_; }

    void RegisterRelation(Relation* r) { relations_.insert(r); }
    void UnregisterRelation(Relation* r) { relations_.erase(r); }

    CODE4* c4() const { return c4_; }
    const std::string& Alias() const { return source_.alias; }
    const std::string& Path() const { return path_; }
    RecordSource* Source() { return &source_; }
    const std::vector<FieldInfo>& Fields() const { return fields_; }
    FieldHandle* FieldAt(size_t i) { return fieldHandles_[i].get(); }
    FieldHandle* FindField(const std::string& name);
    uint8_t* Record() { return record_.data(); }
    uint32_t RecordLength() const { return recordLength_; }
    uint32_t RecordCount() const { return recCount_; }
    long RecNo() const { return recNo_; }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int Version() const { return version_; }

private:
    // False with the reason when the header is not a table's; a read that
    // failed (the file held or the disk failing) sets headerUnread_ instead
    // of calling the bytes damaged.
    bool ReadHeader(std::string* why);
    bool ReadOldTagCopy(std::vector<TagDefinition>* defs);
    bool DropBytesAfterEnd();
    uint64_t DataEnd() const;
    bool OpenIndex();
    bool RebuildIndex(const std::vector<TagDefinition>& defs, bool onDisk);
    bool EnsureWriter();
    bool BecomeWriter(int attempts);
    bool UseDiskIndexAgain();
    bool WriteHeaderCount();
    void RepairTextInDoubles();
    bool RecoverPack(bool interrupted);
    bool ApplyPackJournal(const std::vector<uint8_t>& journal);
    std::string JournalPath() const;
    int Position(uint32_t recno);
    int Fail(int code, long location, const std::string& detail);
    void SetEof();
    int FirstLive(bool fromTop);
    bool StepTag(Tag* tag, bool forward, std::string* key, uint32_t* recno);
    bool TagTop(Tag* tag, bool top, std::string* key, uint32_t* recno);
    void KeysFor(const uint8_t* record, uint32_t recno, std::vector<std::string>* keys);
    static bool Produce(void* ctx, uint32_t recno);

    CODE4* c4_;
    std::string path_, cdxPath_;
    FileHandle file_, cdxFile_;
    bool readOnly_ = false;
    bool headerUnread_ = false;
    int version_ = 0x30;
    uint32_t headerLength_ = 0, recordLength_ = 0, recCount_ = 0;
    std::vector<uint8_t> header_;
    std::vector<FieldInfo> fields_;
    std::vector<std::unique_ptr<FieldHandle>> fieldHandles_;
    std::vector<TagDefinition> tagDefs_;
    std::unique_ptr<Index> index_;
    bool indexPrivate_ = false;
    uint32_t indexVersionSeen_ = 0;
    std::vector<std::unique_ptr<TagHandle>> tagHandles_;
    RecordSource source_;
    std::vector<uint8_t> record_;
    long recNo_ = 0;
    bool eof_ = true, bof_ = false;
    bool changed_ = false;
    bool appending_ = false;
    TagHandle* selected_ = nullptr;
    std::string curKey_;
    bool writer_ = false;
    bool lockAll_ = false;
    std::set<Relation*> relations_;
    // reused between appends
    std::vector<uint8_t> appendBuffer_;
    std::vector<std::string> keyBuffer_;
    // scratch for building
    std::vector<uint8_t> chunk_;
    uint32_t chunkFirst_ = 0, chunkCount_ = 0;
};

// Reads a caller's tag list (ended by an entry whose name is 0) into
// definitions; false, with the error code and reason, when one is refused.
bool ParseTagList(const TAG4INFO* tags, std::vector<TagDefinition>* defs, int* code, std::string* why);

// CRC-32 used by the pack journal (and the tag list copy of older tables).
uint32_t Crc32(const uint8_t* p, size_t n);

}  // namespace c4
