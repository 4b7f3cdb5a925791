// Compound index file (.cdx): every tag of a table as a B-tree in one file.
//
// The layout is FoxPro's compact compound index (FORMAT.md): a header of
// 1024 bytes at offset 0 that roots the directory of tags, one 1024-byte
// header per tag, and 512-byte nodes. Leaf nodes hold prefix- and
// blank-compressed keys, interior nodes the highest key of each child.
//
// Entries are ordered by key bytes, then by record number, so equal keys keep
// record order. A descending tag stores the same ascending tree; the table
// walks it from the other end.
//
// Nodes are decoded into a cache and written back by Flush(). While changes
// are under way the file header carries a dirty mark, so that an index left
// behind by a killed writer is recognised and rebuilt rather than trusted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr.h"
#include "file_io.h"

namespace c4 {

constexpr uint32_t kNodeSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr int kStoredTagNameLength = 10;
constexpr int kMaxKeyLength = 240;

enum class KeyType { Text, Double, Int };

struct TagDefinition {
    std::string name;        // as the caller named it, upper case
    std::string expression;
    bool descending = false;
};

// One decoded node.
struct Node {
    bool leaf = true;
    bool root = false;
    uint32_t left = 0xFFFFFFFFu;
    uint32_t right = 0xFFFFFFFFu;
    std::vector<uint8_t> keys;        // Count() keys of the tag's key length
    std::vector<uint32_t> recnos;
    std::vector<uint32_t> children;   // interior nodes only
    size_t Count() const { return recnos.size(); }
    bool dirty = false;  // changed since the last flush
    // Leaves: how each key is compressed (bytes shared with the previous key,
    // pad bytes at the end), the stored key bytes and the highest record
    // number; kept up to date by inserts, so that neither the size check nor
    // the encoding has to compress the whole leaf again.
    bool compKnown = false;
    std::vector<uint8_t> dups, trails;
    size_t keyBytes = 0;
    uint32_t maxRecno = 0;
};

// Decoded nodes by their page number: a direct table, since every walk
// looks nodes up many times.
class NodeCache {
public:
    Node* Find(uint32_t offset) const {
        size_t i = offset / kNodeSize;
        return i < slots_.size() ? slots_[i].get() : nullptr;
    }
    Node* Put(uint32_t offset, std::unique_ptr<Node> node) {
        size_t i = offset / kNodeSize;
        if (i >= slots_.size()) slots_.resize(i + 1 + i / 2);
        if (!slots_[i]) ++count_;
        slots_[i] = std::move(node);
        return slots_[i].get();
    }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }
    size_t Size() const { return count_; }

private:
    std::vector<std::unique_ptr<Node>> slots_;
    size_t count_ = 0;
};

class Index;

class Tag {
public:
    TagDefinition def;
    std::string storedName;          // at most 10 characters, as in the file
    std::unique_ptr<Expression> expr;
    KeyType keyType = KeyType::Text;
    int keyLength = 0;
    uint32_t headerOffset = 0;
    uint32_t root = 0;
    Index* index = nullptr;

    // The key of the record the expression's sources stand on.
    void MakeKey(std::string* key) const;

private:
    mutable Value value_;  // reused: keys are made for every append
};

// Encodes a number as a key of the given type.
void EncodeNumberKey(KeyType type, double value, std::string* key);

// Where the index keeps its bytes: the .cdx file, or memory for an index
// built privately by a reader that may not touch the file.
class IndexStore {
public:
    explicit IndexStore(FileHandle* file) : file_(file) {}
    IndexStore() = default;
    bool Read(uint64_t offset, void* buffer, size_t n);
    bool Write(uint64_t offset, const void* buffer, size_t n);
    int64_t Size();
    bool Truncate(uint64_t size);
    bool InMemory() const { return file_ == nullptr; }

private:
    FileHandle* file_ = nullptr;
    std::vector<uint8_t> memory_;
};

struct IndexHeaderState {
    uint32_t version = 0;
    uint32_t recordCount = 0;
    uint32_t recordLength = 0;
    bool marked = false;  // our consistency mark is present
    bool dirty = false;
};

class Index {
public:
    // store: where pages live; sources: the table as tag expressions see it.
    Index(std::unique_ptr<IndexStore> store, RecordSource* source);

    // Reads the directory of tags and their headers; false when the file is
    // damaged (message in *why). Node pages are read on demand.
    bool Load(std::string* why);
    // Reads the header's consistency mark.
    bool ReadHeaderState(IndexHeaderState* state);
    // Builds every tag from scratch: keys come from calling produce(recno)
    // for each record, which must point the record source at that record.
    // Replaces the whole file content.
    bool Rebuild(const std::vector<TagDefinition>& defs, uint32_t recordCount,
                 uint32_t recordLength, bool (*produce)(void* ctx, uint32_t recno), void* ctx,
                 std::string* why);
    // Parses tag definitions into tags (no pages); false and a message when
    // an expression does not fit the table.
    bool PrepareTags(const std::vector<TagDefinition>& defs, std::vector<std::unique_ptr<Tag>>* tags,
                     std::string* why);

    bool Insert(Tag* tag, const std::string& key, uint32_t recno);
    bool Remove(Tag* tag, const std::string& key, uint32_t recno);
    // First entry >= (key, recno) / last entry < (key, recno); recno is 64-bit
    // so that "past every record" can be said.
    bool SeekGE(Tag* tag, const std::string& key, uint64_t recno, std::string* outKey,
                uint32_t* outRecno);
    bool SeekLT(Tag* tag, const std::string& key, uint64_t recno, std::string* outKey,
                uint32_t* outRecno);

    // Marks the file as being changed (written at once), then Flush writes
    // the changed nodes and clears the mark with the new record count.
    bool BeginChange();
    bool Flush(uint32_t recordCount, uint32_t recordLength);
    bool Changing() const { return changing_; }
    // Forgets every cached node (after another process changed the file).
    void DropCache();
    // Cuts the file back to its last node (it grows ahead while written).
    void Trim();
    bool Damaged() const { return damaged_; }
    const std::string& DamageText() const { return damageText_; }
    void ClearDamage() { damaged_ = false; damageText_.clear(); }
    // Sets the highest record number a valid entry may carry.
    void SetRecordLimit(uint32_t limit) { recordLimit_ = limit; }

    std::vector<std::unique_ptr<Tag>>& Tags() { return tags_; }
    IndexStore* Store() { return store_.get(); }

private:
    Node* LoadNode(Tag* tag, uint32_t offset);
    bool DecodeNode(const Tag* tag, const uint8_t* page, Node* node, std::string* why);
    void EncodeNode(const Tag* tag, const Node& node, uint8_t* page) const;
    size_t LeafBytes(const Tag* tag, const Node& node) const;
    void EnsureCompression(const Tag* tag, const Node& node) const;
    size_t MaxInteriorEntries(const Tag* tag) const;
    uint32_t AllocateNode();
    void MarkDirty(uint32_t offset, Tag* tag);
    void SetDamaged(const std::string& why);
    bool SplitIfNeeded(Tag* tag, uint32_t offset, Node* node, uint32_t* newOffset);
    void FixParents(Tag* tag, std::vector<std::pair<uint32_t, size_t>>& path, uint32_t childOffset,
                    uint32_t newSibling);
    bool SeekGENode(Tag* tag, uint32_t offset, const std::string& key, uint64_t recno,
                    std::string* outKey, uint32_t* outRecno, int depth);
    bool SeekLTNode(Tag* tag, uint32_t offset, const std::string& key, uint64_t recno,
                    std::string* outKey, uint32_t* outRecno, int depth);
    bool WriteTagRoot(Tag* tag);
    bool BuildTree(Tag* tag, const std::vector<const uint8_t*>& keys, const std::vector<uint32_t>& recnos,
                   std::vector<uint8_t>* image, uint32_t* root);
    void EvictIfLarge();

    std::unique_ptr<IndexStore> store_;
    RecordSource* source_;
    std::unique_ptr<Tag> directory_;  // the tag of tags rooted in the file header
    std::vector<std::unique_ptr<Tag>> tags_;
    NodeCache nodes_;
    std::vector<std::pair<uint32_t, Tag*>> dirty_;  // changed nodes and their tags
    std::vector<std::pair<uint32_t, size_t>> path_;  // reused by inserts and removals
    std::vector<Tag*> dirtyRoots_;
    uint32_t fileEnd_ = 0;
    uint32_t version_ = 0;
    uint32_t recordLimit_ = 0xFFFFFFFFu;
    bool changing_ = false;
    bool damaged_ = false;
    std::string damageText_;
};

}  // namespace c4
