// Compound index file: node coding, B-tree changes, bulk building.
#include "cdx.h"

#include <algorithm>
#include <cstring>

namespace c4 {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kLeafHeader = 24;
constexpr size_t kLeafSpace = kNodeSize - kLeafHeader;  // 488
constexpr size_t kInteriorSpace = kNodeSize - 12;       // 500
constexpr int kMaxDepth = 32;
// Decoded nodes kept in memory; past this the clean ones are dropped.
constexpr size_t kMaxCachedNodes = 65536;
constexpr size_t kMaxTags = 255;
const uint8_t kMark[4] = {'H', 'L', 'X', '1'};
// The mapping of an index file grows in steps of this many bytes; the file
// is cut back to its last used node when the table is closed.
constexpr uint64_t kMapChunk = 1 << 20;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Get32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32BE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

int BitsFor(uint64_t v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

struct LeafParams {
    int recBits, dtBits, bytes;
};

LeafParams ParamsFor(uint32_t maxRecno, int keyLength) {
    LeafParams p;
    p.dtBits = BitsFor(static_cast<uint64_t>(keyLength));
    if (p.dtBits < 1) p.dtBits = 1;
    int recBits = BitsFor(maxRecno);
    if (recBits < 8) recBits = 8;
    p.bytes = (recBits + 2 * p.dtBits + 7) / 8;
    p.recBits = p.bytes * 8 - 2 * p.dtBits;
    return p;
}

uint8_t PadByte(KeyType t) { return t == KeyType::Text ? ' ' : 0; }

uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(v);
#else
    return v;
#endif
}

// Byte order of keys, eight bytes at a time (the C library's memcmp of the
// Windows build compares byte by byte).
int CompareKeys(const uint8_t* a, const uint8_t* b, int len) {
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t x = LoadBigEndian64(a + i), y = LoadBigEndian64(b + i);
        if (x != y) return x < y ? -1 : 1;
    }
    for (; i < len; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

int Compare(const uint8_t* a, uint32_t ra, const uint8_t* b, uint64_t rb, int len) {
    int c = CompareKeys(a, b, len);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

size_t LowerBound(const Node& n, int keyLength, const std::string& key, uint64_t recno) {
    size_t lo = 0, hi = n.Count();
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (Compare(&n.keys[mid * static_cast<size_t>(keyLength)], n.recnos[mid], k, recno,
                    keyLength) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// How a leaf compresses a key: dup bytes shared with the previous key,
// trail pad bytes at the end; compared eight bytes at a time.
void Compress(const uint8_t* key, const uint8_t* prev, int len, uint8_t pad, int* dup, int* trail) {
    int t = 0;
    uint64_t padWord = 0x0101010101010101ull * pad;
    while (t + 8 <= len) {
        uint64_t w;
        std::memcpy(&w, key + len - t - 8, 8);
        if (w != padWord) break;
        t += 8;
    }
    while (t < len && key[len - 1 - t] == pad) ++t;
    int d = 0;
    if (prev) {
        while (d + 8 <= len) {
            uint64_t a, b;
            std::memcpy(&a, key + d, 8);
            std::memcpy(&b, prev + d, 8);
            if (a != b) break;
            d += 8;
        }
        while (d < len && key[d] == prev[d]) ++d;
    }
    if (d + t > len) d = len - t;
    *dup = d;
    *trail = t;
}

}  // namespace

// ---------------------------------------------------------------- keys

void EncodeNumberKey(KeyType type, double value, std::string* key) {
    if (type == KeyType::Int) {
        double v = value < -2147483648.0 ? -2147483648.0 : (value > 2147483647.0 ? 2147483647.0 : value);
        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v)) ^ 0x80000000u;
        key->resize(4);
        for (int i = 0; i < 4; ++i) (*key)[static_cast<size_t>(i)] = static_cast<char>(u >> (24 - 8 * i));
        return;
    }
    if (value == 0) value = 0;  // one key for +0 and -0
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (bits & 0x8000000000000000ull)
        bits = ~bits;
    else
        bits |= 0x8000000000000000ull;
    key->resize(8);
    for (int i = 0; i < 8; ++i) (*key)[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
}

void Tag::MakeKey(std::string* key) const {
    Value& v = value_;
    expr->Evaluate(&v);
    if (keyType == KeyType::Text) {
        if (v.type == ValueType::Logical) v.text = v.logical ? "T" : "F";
        key->assign(v.text, 0, std::min(v.text.size(), static_cast<size_t>(keyLength)));
        key->resize(static_cast<size_t>(keyLength), ' ');
    } else {
        EncodeNumberKey(keyType, v.number, key);
    }
}

// ---------------------------------------------------------------- store

bool IndexStore::Read(uint64_t offset, void* buffer, size_t n) {
    if (file_) {
        if (file_->MapAddress() && offset + n <= file_->MapSize()) {
            std::memcpy(buffer, file_->MapAddress() + offset, n);
            return true;
        }
        return file_->ReadAt(offset, buffer, n) == static_cast<int64_t>(n);
    }
    if (offset + n > memory_.size()) return false;
    std::memcpy(buffer, memory_.data() + offset, n);
    return true;
}

bool IndexStore::Write(uint64_t offset, const void* buffer, size_t n) {
    if (file_) {
        // The index is written through a mapping of the file: a change of a
        // node then costs no system call, and is in the system's cache as
        // soon as it is stored, as a returned write would be.
        if (offset + n > file_->MapSize()) {
            uint64_t want = offset + n;
            int64_t current = file_->Size();
            if (current > 0 && static_cast<uint64_t>(current) > want) want = static_cast<uint64_t>(current);
            want = (want + want / 4 + kMapChunk - 1) / kMapChunk * kMapChunk;
            if (!file_->Map(want)) return file_->WriteAt(offset, buffer, n);
        }
        if (WriteFaultHook hook = GetWriteFaultHook()) {
            if (!hook(offset, n)) return false;
        }
        std::memcpy(file_->MapAddress() + offset, buffer, n);
        return true;
    }
    if (offset + n > memory_.size()) memory_.resize(offset + n);
    std::memcpy(memory_.data() + offset, buffer, n);
    return true;
}

int64_t IndexStore::Size() { return file_ ? file_->Size() : static_cast<int64_t>(memory_.size()); }

bool IndexStore::Truncate(uint64_t size) {
    if (file_) return file_->Truncate(size);
    memory_.resize(size);
    return true;
}

// ---------------------------------------------------------------- index

Index::Index(std::unique_ptr<IndexStore> store, RecordSource* source)
    : store_(std::move(store)), source_(source) {}

void Index::SetDamaged(const std::string& why) {
    if (!damaged_) damageText_ = why;
    damaged_ = true;
}

void Index::DropCache() {
    nodes_.Clear();
    dirty_.clear();
    dirtyRoots_.clear();
    int64_t size = store_->Size();
    fileEnd_ = size > 0 ? static_cast<uint32_t>(std::min<int64_t>(size, 0x7FFFFE00) / kNodeSize * kNodeSize) : 0;
    uint8_t h[36];
    if (store_->Read(0, h, sizeof(h))) {
        uint32_t logicalEnd = Get32(h + 32);
        if (std::memcmp(h + 16, kMark, 4) == 0 && logicalEnd >= kHeaderSize + kNodeSize &&
            logicalEnd % kNodeSize == 0 && logicalEnd <= fileEnd_)
            fileEnd_ = logicalEnd;
    }
}

void Index::Trim() {
    if (store_->InMemory() || changing_ || !dirty_.empty()) return;
    if (store_->Size() > static_cast<int64_t>(fileEnd_)) store_->Truncate(fileEnd_);
}

void Index::EvictIfLarge() {
    if (nodes_.Size() > kMaxCachedNodes && dirty_.empty()) nodes_.Clear();
}

size_t Index::MaxInteriorEntries(const Tag* tag) const {
    return kInteriorSpace / static_cast<size_t>(tag->keyLength + 8);
}

void Index::EnsureCompression(const Tag* tag, const Node& node) const {
    Node& n = const_cast<Node&>(node);
    if (n.compKnown) return;
    size_t len = static_cast<size_t>(tag->keyLength);
    uint8_t pad = PadByte(tag->keyType);
    n.dups.resize(n.Count());
    n.trails.resize(n.Count());
    n.keyBytes = 0;
    n.maxRecno = 0;
    for (size_t i = 0; i < n.Count(); ++i) {
        int dup, trail;
        Compress(&n.keys[i * len], i ? &n.keys[(i - 1) * len] : nullptr, tag->keyLength, pad, &dup, &trail);
        n.dups[i] = static_cast<uint8_t>(dup);
        n.trails[i] = static_cast<uint8_t>(trail);
        n.keyBytes += len - static_cast<size_t>(dup + trail);
        n.maxRecno = std::max(n.maxRecno, n.recnos[i]);
    }
    n.compKnown = true;
}

size_t Index::LeafBytes(const Tag* tag, const Node& node) const {
    EnsureCompression(tag, node);
    LeafParams p = ParamsFor(node.maxRecno, tag->keyLength);
    return node.Count() * static_cast<size_t>(p.bytes) + node.keyBytes;
}

void Index::EncodeNode(const Tag* tag, const Node& node, uint8_t* page) const {
    std::memset(page, 0, kNodeSize);
    Put16(page, (node.root ? 1u : 0u) | (node.leaf ? 2u : 0u));
    Put16(page + 2, static_cast<uint32_t>(node.Count()));
    Put32(page + 4, node.left);
    Put32(page + 8, node.right);
    size_t len = static_cast<size_t>(tag->keyLength);
    if (!node.leaf) {
        uint8_t* p = page + 12;
        for (size_t i = 0; i < node.Count(); ++i) {
            std::memcpy(p, &node.keys[i * len], len);
            Put32BE(p + len, node.recnos[i]);
            Put32BE(p + len + 4, node.children[i]);
            p += len + 8;
        }
        return;
    }
    EnsureCompression(tag, node);
    LeafParams lp = ParamsFor(node.maxRecno, tag->keyLength);
    uint64_t recMask = (lp.recBits >= 32) ? 0xFFFFFFFFull : ((1ull << lp.recBits) - 1);
    Put32(page + 14, static_cast<uint32_t>(recMask));
    page[18] = static_cast<uint8_t>((1u << lp.dtBits) - 1);
    page[19] = static_cast<uint8_t>((1u << lp.dtBits) - 1);
    page[20] = static_cast<uint8_t>(lp.recBits);
    page[21] = static_cast<uint8_t>(lp.dtBits);
    page[22] = static_cast<uint8_t>(lp.dtBits);
    page[23] = static_cast<uint8_t>(lp.bytes);
    size_t keyPos = kNodeSize;
    uint8_t* info = page + kLeafHeader;
    for (size_t i = 0; i < node.Count(); ++i) {
        const uint8_t* key = &node.keys[i * len];
        size_t dup = node.dups[i], trail = node.trails[i];
        uint64_t v = static_cast<uint64_t>(node.recnos[i]) | (static_cast<uint64_t>(dup) << lp.recBits) |
                     (static_cast<uint64_t>(trail) << (lp.recBits + lp.dtBits));
        for (int b = 0; b < lp.bytes; ++b) info[b] = static_cast<uint8_t>(v >> (8 * b));
        info += lp.bytes;
        size_t stored = len - dup - trail;
        keyPos -= stored;
        std::memcpy(page + keyPos, key + dup, stored);
    }
    size_t used = static_cast<size_t>(info - (page + kLeafHeader)) + (kNodeSize - keyPos);
    Put16(page + 12, static_cast<uint32_t>(kLeafSpace - std::min(used, kLeafSpace)));
}

bool Index::DecodeNode(const Tag* tag, const uint8_t* page, Node* node, std::string* why) {
    uint16_t attr = Get16(page);
    size_t count = Get16(page + 2);
    size_t len = static_cast<size_t>(tag->keyLength);
    if (attr > 3) {
        *why = "bad node attributes";
        return false;
    }
    node->root = (attr & 1) != 0;
    node->leaf = (attr & 2) != 0;
    node->left = Get32(page + 4);
    node->right = Get32(page + 8);
    node->keys.assign(count * len, 0);
    node->recnos.assign(count, 0);
    node->children.clear();
    if (!node->leaf) {
        if (count * (len + 8) > kInteriorSpace) {
            *why = "interior node overfull";
            return false;
        }
        node->children.assign(count, 0);
        const uint8_t* p = page + 12;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(&node->keys[i * len], p, len);
            node->recnos[i] = Get32BE(p + len);
            uint32_t child = Get32BE(p + len + 4);
            if (child % kNodeSize != 0 || child < kHeaderSize || child + kNodeSize > fileEnd_) {
                *why = "child pointer outside the file";
                return false;
            }
            node->children[i] = child;
            p += len + 8;
        }
    } else {
        int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
        if (count > 0 && (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > bytes * 8 ||
                          recBits > 32 || dupBits > 16 || trailBits > 16 ||
                          count * static_cast<size_t>(bytes) > kLeafSpace)) {
            *why = "bad leaf layout";
            return false;
        }
        node->keyBytes = 0;
        node->maxRecno = 0;
        node->dups.assign(count, 0);
        node->trails.assign(count, 0);
        const uint8_t* info = page + kLeafHeader;
        size_t keyPos = kNodeSize;
        size_t infoEnd = kLeafHeader + count * static_cast<size_t>(bytes);
        uint8_t pad = PadByte(tag->keyType);
        for (size_t i = 0; i < count; ++i) {
            uint64_t v = 0;
            for (int b = 0; b < bytes; ++b) v |= static_cast<uint64_t>(info[b]) << (8 * b);
            info += bytes;
            uint32_t recno = static_cast<uint32_t>(v & ((recBits >= 32) ? 0xFFFFFFFFull : ((1ull << recBits) - 1)));
            size_t dup = static_cast<size_t>((v >> recBits) & ((1ull << dupBits) - 1));
            size_t trail = static_cast<size_t>((v >> (recBits + dupBits)) & ((1ull << trailBits) - 1));
            if (dup + trail > len || (i == 0 && dup != 0)) {
                *why = "bad key compression";
                return false;
            }
            size_t stored = len - dup - trail;
            if (keyPos < infoEnd + stored) {
                *why = "keys overlap the entries";
                return false;
            }
            keyPos -= stored;
            uint8_t* key = &node->keys[i * len];
            if (dup) std::memcpy(key, key - len, dup);
            std::memcpy(key + dup, page + keyPos, stored);
            std::memset(key + dup + stored, pad, trail);
            if (recno == 0 || recno > recordLimit_) {
                *why = "entry names a record the table does not have";
                return false;
            }
            node->recnos[i] = recno;
            node->dups[i] = static_cast<uint8_t>(dup);
            node->trails[i] = static_cast<uint8_t>(trail);
            node->keyBytes += stored;
            node->maxRecno = std::max(node->maxRecno, recno);
        }
        node->compKnown = true;
    }
    for (size_t i = 1; i < count; ++i) {
        if (Compare(&node->keys[(i - 1) * len], node->recnos[i - 1], &node->keys[i * len],
                    node->recnos[i], tag->keyLength) >= 0) {
            *why = "keys out of order";
            return false;
        }
    }
    return true;
}

Node* Index::LoadNode(Tag* tag, uint32_t offset) {
    if (Node* cached = nodes_.Find(offset)) return cached;
    if (offset % kNodeSize != 0 || offset < kHeaderSize || offset + kNodeSize > fileEnd_) {
        SetDamaged("node pointer outside the file");
        return nullptr;
    }
    uint8_t page[kNodeSize];
    if (!store_->Read(offset, page, kNodeSize)) {
        SetDamaged("index node cannot be read");
        return nullptr;
    }
    std::unique_ptr<Node> node(new Node());
    std::string why;
    if (!DecodeNode(tag, page, node.get(), &why)) {
        SetDamaged("tag " + tag->storedName + ": " + why);
        return nullptr;
    }
    return nodes_.Put(offset, std::move(node));
}

uint32_t Index::AllocateNode() {
    uint32_t off = fileEnd_;
    fileEnd_ += kNodeSize;
    return off;
}

void Index::MarkDirty(uint32_t offset, Tag* tag) {
    Node* n = nodes_.Find(offset);
    if (!n || n->dirty) return;
    n->dirty = true;
    dirty_.emplace_back(offset, tag);
}

bool Index::ReadHeaderState(IndexHeaderState* state) {
    uint8_t h[32];
    if (!store_->Read(0, h, sizeof(h))) return false;
    state->version = Get32(h + 8);
    state->marked = std::memcmp(h + 16, kMark, 4) == 0;
    state->recordCount = Get32(h + 20);
    state->recordLength = Get32(h + 24);
    state->dirty = h[28] != 0;
    return true;
}

bool Index::PrepareTags(const std::vector<TagDefinition>& defs,
                        std::vector<std::unique_ptr<Tag>>* tags, std::string* why) {
    tags->clear();
    if (defs.size() > kMaxTags) {
        *why = "too many tags";
        return false;
    }
    for (const TagDefinition& d : defs) {
        std::unique_ptr<Tag> t(new Tag());
        t->def = d;
        t->storedName = d.name.substr(0, kStoredTagNameLength);
        t->index = this;
        std::string err;
        t->expr = Expression::Parse(d.expression, std::vector<RecordSource*>{source_}, &err);
        if (!t->expr) {
            *why = "tag " + d.name + ": " + err;
            return false;
        }
        switch (t->expr->Type()) {
        case ValueType::Text:
            t->keyType = KeyType::Text;
            t->keyLength = t->expr->TextLength();
            break;
        case ValueType::Logical:
            t->keyType = KeyType::Text;
            t->keyLength = 1;
            break;
        case ValueType::Number: {
            const ExprNode* r = t->expr->Root();
            bool intField = r->kind == NodeKind::Field &&
                            (*r->source->fields)[static_cast<size_t>(r->fieldIndex)].type == 'I';
            t->keyType = intField ? KeyType::Int : KeyType::Double;
            t->keyLength = intField ? 4 : 8;
            break;
        }
        }
        if (t->keyLength < 1 || t->keyLength > kMaxKeyLength) {
            *why = "tag " + d.name + ": key length out of range";
            return false;
        }
        for (const auto& other : *tags) {
            if (other->storedName == t->storedName) {
                *why = "tag names " + other->def.name + " and " + d.name + " share their first 10 characters";
                return false;
            }
        }
        tags->push_back(std::move(t));
    }
    return true;
}

bool Index::Load(std::string* why) {
    nodes_.Clear();
    dirty_.clear();
    dirtyRoots_.clear();
    tags_.clear();
    changing_ = false;
    damaged_ = false;
    damageText_.clear();
    int64_t size = store_->Size();
    if (size < static_cast<int64_t>(kHeaderSize + kNodeSize)) {
        *why = "index file too short";
        return false;
    }
    fileEnd_ = static_cast<uint32_t>(std::min<int64_t>(size, 0x7FFFFE00) / kNodeSize * kNodeSize);
    uint8_t h[kHeaderSize];
    if (!store_->Read(0, h, kHeaderSize)) {
        *why = "index header cannot be read";
        return false;
    }
    if (Get16(h + 12) != kStoredTagNameLength) {
        *why = "not a compound index";
        return false;
    }
    version_ = Get32(h + 8);
    uint32_t logicalEnd = Get32(h + 32);
    if (std::memcmp(h + 16, kMark, 4) == 0 && logicalEnd >= kHeaderSize + kNodeSize &&
        logicalEnd % kNodeSize == 0 && logicalEnd <= fileEnd_)
        fileEnd_ = logicalEnd;
    directory_.reset(new Tag());
    directory_->def.name = "(tags)";
    directory_->storedName = "(tags)";
    directory_->keyType = KeyType::Text;
    directory_->keyLength = kStoredTagNameLength;
    directory_->headerOffset = 0;
    directory_->root = Get32(h);
    directory_->index = this;
    uint32_t savedLimit = recordLimit_;
    recordLimit_ = fileEnd_;  // directory entries carry header offsets
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::string key(static_cast<size_t>(kStoredTagNameLength), '\0');
    uint64_t recno = 0;
    std::string foundKey;
    uint32_t foundRecno = 0;
    while (entries.size() <= kMaxTags &&
           SeekGE(directory_.get(), key, recno, &foundKey, &foundRecno)) {
        entries.emplace_back(foundKey, foundRecno);
        key = foundKey;
        recno = static_cast<uint64_t>(foundRecno) + 1;
    }
    recordLimit_ = savedLimit;
    if (damaged_) {
        *why = damageText_;
        return false;
    }
    if (entries.empty() || entries.size() > kMaxTags) {
        *why = "index holds no tags";
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const std::pair<std::string, uint32_t>& a, const std::pair<std::string, uint32_t>& b) {
                  return a.second < b.second;
              });
    nodes_.Clear();  // directory nodes are not needed any more
    std::vector<TagDefinition> defs;
    std::vector<uint32_t> headers, roots;
    for (const auto& e : entries) {
        uint32_t off = e.second;
        if (off % kNodeSize != 0 || off < kHeaderSize || off + kHeaderSize > fileEnd_) {
            *why = "tag header outside the file";
            return false;
        }
        uint8_t th[kHeaderSize];
        if (!store_->Read(off, th, kHeaderSize)) {
            *why = "tag header cannot be read";
            return false;
        }
        uint16_t forLen = Get16(th + 506), keyLen = Get16(th + 510);
        if (keyLen < 2 || keyLen > kHeaderSize - 512 || forLen > kHeaderSize - 512 - keyLen ||
            th[512 + keyLen - 1] != 0) {
            *why = "tag header expression damaged";
            return false;
        }
        if (forLen > 1 && th[512 + keyLen] != 0) {
            *why = "tags with a FOR condition are not supported";
            return false;
        }
        TagDefinition d;
        std::string name = e.first;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
        d.name = name;
        d.expression = reinterpret_cast<const char*>(th + 512);
        uint16_t order = Get16(th + 502);
        if (order > 1) {
            *why = "tag order damaged";
            return false;
        }
        d.descending = order == 1;
        defs.push_back(d);
        headers.push_back(off);
        roots.push_back(Get32(th));
        uint16_t storedKeyLength = Get16(th + 12);
        if (storedKeyLength < 1 || storedKeyLength > kMaxKeyLength) {
            *why = "tag key length damaged";
            return false;
        }
        defs.back().expression.shrink_to_fit();
        // the stored key length must agree with the expression (checked below)
        headers.back() = off;
        (void)storedKeyLength;
    }
    std::vector<std::unique_ptr<Tag>> tags;
    if (!PrepareTags(defs, &tags, why)) return false;
    for (size_t i = 0; i < tags.size(); ++i) {
        uint8_t kl[2];
        store_->Read(headers[i] + 12, kl, 2);
        if (Get16(kl) != tags[i]->keyLength) {
            *why = "tag " + tags[i]->def.name + ": key length does not match its expression";
            return false;
        }
        tags[i]->headerOffset = headers[i];
        tags[i]->root = roots[i];
        if (roots[i] % kNodeSize != 0 || roots[i] < kHeaderSize || roots[i] + kNodeSize > fileEnd_) {
            *why = "tag " + tags[i]->def.name + ": root outside the file";
            return false;
        }
    }
    tags_ = std::move(tags);
    return true;
}

bool Index::WriteTagRoot(Tag* tag) {
    uint8_t b[4];
    Put32(b, tag->root);
    return store_->Write(tag->headerOffset, b, 4);
}

bool Index::BeginChange() {
    if (changing_) return true;
    uint8_t m[16] = {};
    std::memcpy(m, kMark, 4);
    m[12] = 1;
    if (!store_->Write(16, m, sizeof(m))) return false;
    changing_ = true;
    return true;
}

bool Index::Flush(uint32_t recordCount, uint32_t recordLength) {
    bool ok = true;
    std::sort(dirty_.begin(), dirty_.end());
    uint8_t page[kNodeSize];
    for (const auto& d : dirty_) {
        Node* cached = nodes_.Find(d.first);
        if (!cached) continue;
        EncodeNode(d.second, *cached, page);
        if (store_->Write(d.first, page, kNodeSize)) cached->dirty = false;
        else ok = false;
    }
    for (Tag* t : dirtyRoots_) ok = WriteTagRoot(t) && ok;
    if (!ok) return false;  // the dirty mark stays: the next open rebuilds
    dirty_.clear();
    dirtyRoots_.clear();
    ++version_;
    uint8_t h[28] = {};
    Put32(h, version_);
    Put16(h + 4, kStoredTagNameLength);
    h[6] = 0xE0;
    h[7] = 1;
    std::memcpy(h + 8, kMark, 4);
    Put32(h + 12, recordCount);
    Put32(h + 16, recordLength);
    h[20] = 0;
    Put32(h + 24, fileEnd_);  // bytes 32-35: end of the last node
    if (!store_->Write(8, h, sizeof(h))) return false;
    changing_ = false;
    return true;
}

// ---------------------------------------------------------------- seeking

bool Index::SeekGENode(Tag* tag, uint32_t offset, const std::string& key, uint64_t recno,
                       std::string* outKey, uint32_t* outRecno, int depth) {
    if (depth > kMaxDepth) {
        SetDamaged("tag " + tag->storedName + ": tree too deep");
        return false;
    }
    Node* n = LoadNode(tag, offset);
    if (!n) return false;
    size_t len = static_cast<size_t>(tag->keyLength);
    size_t i = LowerBound(*n, tag->keyLength, key, recno);
    if (n->leaf) {
        if (i >= n->Count()) return false;
        outKey->assign(reinterpret_cast<const char*>(&n->keys[i * len]), len);
        *outRecno = n->recnos[i];
        return true;
    }
    for (; i < n->Count(); ++i) {
        uint32_t child = n->children[i];
        if (SeekGENode(tag, child, key, recno, outKey, outRecno, depth + 1)) return true;
        if (damaged_) return false;
        n = LoadNode(tag, offset);
        if (!n) return false;
    }
    return false;
}

bool Index::SeekLTNode(Tag* tag, uint32_t offset, const std::string& key, uint64_t recno,
                       std::string* outKey, uint32_t* outRecno, int depth) {
    if (depth > kMaxDepth) {
        SetDamaged("tag " + tag->storedName + ": tree too deep");
        return false;
    }
    Node* n = LoadNode(tag, offset);
    if (!n) return false;
    size_t len = static_cast<size_t>(tag->keyLength);
    size_t i = LowerBound(*n, tag->keyLength, key, recno);
    if (n->leaf) {
        if (i == 0) return false;
        outKey->assign(reinterpret_cast<const char*>(&n->keys[(i - 1) * len]), len);
        *outRecno = n->recnos[i - 1];
        return true;
    }
    if (n->Count() == 0) return false;
    size_t j = std::min(i, n->Count() - 1) + 1;
    while (j-- > 0) {
        uint32_t child = n->children[j];
        if (SeekLTNode(tag, child, key, recno, outKey, outRecno, depth + 1)) return true;
        if (damaged_) return false;
        n = LoadNode(tag, offset);
        if (!n) return false;
    }
    return false;
}

bool Index::SeekGE(Tag* tag, const std::string& key, uint64_t recno, std::string* outKey,
                   uint32_t* outRecno) {
    EvictIfLarge();
    if (damaged_ || key.size() != static_cast<size_t>(tag->keyLength)) return false;
    return SeekGENode(tag, tag->root, key, recno, outKey, outRecno, 0);
}

bool Index::SeekLT(Tag* tag, const std::string& key, uint64_t recno, std::string* outKey,
                   uint32_t* outRecno) {
    EvictIfLarge();
    if (damaged_ || key.size() != static_cast<size_t>(tag->keyLength)) return false;
    return SeekLTNode(tag, tag->root, key, recno, outKey, outRecno, 0);
}

// ---------------------------------------------------------------- changes

bool Index::SplitIfNeeded(Tag* tag, uint32_t offset, Node* node, uint32_t* newOffset) {
    *newOffset = 0;
    bool over = node->leaf ? LeafBytes(tag, *node) > kLeafSpace : node->Count() > MaxInteriorEntries(tag);
    if (!over) return false;
    size_t len = static_cast<size_t>(tag->keyLength);
    size_t half = node->Count() / 2;
    uint32_t roff = AllocateNode();
    std::unique_ptr<Node> r(new Node());
    r->leaf = node->leaf;
    r->root = false;
    r->keys.assign(node->keys.begin() + static_cast<std::ptrdiff_t>(half * len), node->keys.end());
    r->recnos.assign(node->recnos.begin() + static_cast<std::ptrdiff_t>(half), node->recnos.end());
    if (!node->leaf)
        r->children.assign(node->children.begin() + static_cast<std::ptrdiff_t>(half), node->children.end());
    node->keys.resize(half * len);
    node->recnos.resize(half);
    node->compKnown = false;
    r->compKnown = false;
    if (!node->leaf) node->children.resize(half);
    r->left = offset;
    r->right = node->right;
    if (node->right != kNone) {
        Node* rr = LoadNode(tag, node->right);
        if (rr) {
            rr->left = roff;
            MarkDirty(node->right, tag);
        }
    }
    node->right = roff;
    nodes_.Put(roff, std::move(r));
    MarkDirty(roff, tag);
    MarkDirty(offset, tag);
    *newOffset = roff;
    return true;
}

void Index::FixParents(Tag* tag, std::vector<std::pair<uint32_t, size_t>>& path, uint32_t childOffset,
                       uint32_t newSibling) {
    size_t len = static_cast<size_t>(tag->keyLength);
    while (!path.empty()) {
        uint32_t poff = path.back().first;
        size_t i = path.back().second;
        path.pop_back();
        Node* p = LoadNode(tag, poff);
        Node* c = LoadNode(tag, childOffset);
        if (!p || !c) return;
        bool changed = false;
        if (c->Count() > 0) {
            const uint8_t* last = &c->keys[(c->Count() - 1) * len];
            if (p->recnos[i] != c->recnos[c->Count() - 1] || CompareKeys(&p->keys[i * len], last, tag->keyLength) != 0) {
                std::memcpy(&p->keys[i * len], last, len);
                p->recnos[i] = c->recnos[c->Count() - 1];
                changed = true;
            }
        }
        if (!changed && !newSibling) return;  // nothing above changes either
        if (newSibling) {
            Node* s = LoadNode(tag, newSibling);
            if (!s || s->Count() == 0) return;
            p->keys.insert(p->keys.begin() + static_cast<std::ptrdiff_t>((i + 1) * len),
                           s->keys.end() - static_cast<std::ptrdiff_t>(len), s->keys.end());
            p->recnos.insert(p->recnos.begin() + static_cast<std::ptrdiff_t>(i + 1), s->recnos.back());
            p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(i + 1), newSibling);
        }
        MarkDirty(poff, tag);
        uint32_t split = 0;
        SplitIfNeeded(tag, poff, p, &split);
        childOffset = poff;
        newSibling = split;
    }
    if (newSibling) {
        Node* oldRoot = LoadNode(tag, childOffset);
        Node* sib = LoadNode(tag, newSibling);
        if (!oldRoot || !sib) return;
        oldRoot->root = false;
        sib->root = false;
        uint32_t roff = AllocateNode();
        std::unique_ptr<Node> r(new Node());
        r->leaf = false;
        r->root = true;
        r->keys.insert(r->keys.end(), oldRoot->keys.end() - static_cast<std::ptrdiff_t>(len), oldRoot->keys.end());
        r->keys.insert(r->keys.end(), sib->keys.end() - static_cast<std::ptrdiff_t>(len), sib->keys.end());
        r->recnos = {oldRoot->recnos.back(), sib->recnos.back()};
        r->children = {childOffset, newSibling};
        nodes_.Put(roff, std::move(r));
        MarkDirty(roff, tag);
        MarkDirty(childOffset, tag);
        tag->root = roff;
        dirtyRoots_.push_back(tag);
    }
}

bool Index::Insert(Tag* tag, const std::string& key, uint32_t recno) {
    EvictIfLarge();
    if (damaged_ || key.size() != static_cast<size_t>(tag->keyLength)) return false;
    std::vector<std::pair<uint32_t, size_t>>& path = path_;
    path.clear();
    uint32_t off = tag->root;
    Node* n = nullptr;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) {
            SetDamaged("tag " + tag->storedName + ": tree too deep");
            return false;
        }
        n = LoadNode(tag, off);
        if (!n) return false;
        if (n->leaf) break;
        if (n->Count() == 0) {
            SetDamaged("tag " + tag->storedName + ": empty interior node");
            return false;
        }
        size_t i = LowerBound(*n, tag->keyLength, key, recno);
        if (i == n->Count()) i = n->Count() - 1;
        path.emplace_back(off, i);
        off = n->children[i];
    }
    size_t len = static_cast<size_t>(tag->keyLength);
    size_t pos = LowerBound(*n, tag->keyLength, key, recno);
    if (pos < n->Count() && n->recnos[pos] == recno &&
        CompareKeys(&n->keys[pos * len], reinterpret_cast<const uint8_t*>(key.data()), tag->keyLength) == 0)
        return true;
    {
        // only the new key and the one after it change their compression
        EnsureCompression(tag, *n);
        uint8_t pad = PadByte(tag->keyType);
        const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
        const uint8_t* prev = pos ? &n->keys[(pos - 1) * len] : nullptr;
        int dup, trail;
        Compress(k, prev, tag->keyLength, pad, &dup, &trail);
        if (pos < n->Count()) {
            const uint8_t* next = &n->keys[pos * len];
            int ndup, ntrail;
            Compress(next, k, tag->keyLength, pad, &ndup, &ntrail);
            n->keyBytes -= len - static_cast<size_t>(n->dups[pos] + n->trails[pos]);
            n->keyBytes += len - static_cast<size_t>(ndup + ntrail);
            n->dups[pos] = static_cast<uint8_t>(ndup);
            n->trails[pos] = static_cast<uint8_t>(ntrail);
        }
        n->dups.insert(n->dups.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<uint8_t>(dup));
        n->trails.insert(n->trails.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<uint8_t>(trail));
        n->keyBytes += len - static_cast<size_t>(dup + trail);
        n->maxRecno = std::max(n->maxRecno, recno);
    }
    n->keys.insert(n->keys.begin() + static_cast<std::ptrdiff_t>(pos * len), key.begin(), key.end());
    n->recnos.insert(n->recnos.begin() + static_cast<std::ptrdiff_t>(pos), recno);
    MarkDirty(off, tag);
    uint32_t sib = 0;
    SplitIfNeeded(tag, off, n, &sib);
    FixParents(tag, path, off, sib);
    return !damaged_;
}

bool Index::Remove(Tag* tag, const std::string& key, uint32_t recno) {
    EvictIfLarge();
    if (damaged_ || key.size() != static_cast<size_t>(tag->keyLength)) return false;
    std::vector<std::pair<uint32_t, size_t>>& path = path_;
    path.clear();
    uint32_t off = tag->root;
    Node* n = nullptr;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) {
            SetDamaged("tag " + tag->storedName + ": tree too deep");
            return false;
        }
        n = LoadNode(tag, off);
        if (!n) return false;
        if (n->leaf) break;
        size_t i = LowerBound(*n, tag->keyLength, key, recno);
        if (i == n->Count()) return false;
        path.emplace_back(off, i);
        off = n->children[i];
    }
    size_t len = static_cast<size_t>(tag->keyLength);
    size_t pos = LowerBound(*n, tag->keyLength, key, recno);
    if (pos >= n->Count() || n->recnos[pos] != recno ||
        std::memcmp(&n->keys[pos * len], key.data(), len) != 0)
        return false;
    n->keys.erase(n->keys.begin() + static_cast<std::ptrdiff_t>(pos * len),
                  n->keys.begin() + static_cast<std::ptrdiff_t>((pos + 1) * len));
    n->recnos.erase(n->recnos.begin() + static_cast<std::ptrdiff_t>(pos));
    n->compKnown = false;
    MarkDirty(off, tag);
    uint32_t child = off;
    bool removeChild = n->Count() == 0 && !path.empty();
    while (!path.empty()) {
        uint32_t poff = path.back().first;
        size_t i = path.back().second;
        path.pop_back();
        Node* p = LoadNode(tag, poff);
        Node* c = LoadNode(tag, child);
        if (!p || !c) return false;
        if (removeChild) {
            if (c->left != kNone) {
                if (Node* l = LoadNode(tag, c->left)) {
                    l->right = c->right;
                    MarkDirty(c->left, tag);
                }
            }
            if (c->right != kNone) {
                if (Node* r = LoadNode(tag, c->right)) {
                    r->left = c->left;
                    MarkDirty(c->right, tag);
                }
            }
            p->keys.erase(p->keys.begin() + static_cast<std::ptrdiff_t>(i * len),
                          p->keys.begin() + static_cast<std::ptrdiff_t>((i + 1) * len));
            p->recnos.erase(p->recnos.begin() + static_cast<std::ptrdiff_t>(i));
            p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (c->Count() > 0) {
            std::memcpy(&p->keys[i * len], &c->keys[(c->Count() - 1) * len], len);
            p->recnos[i] = c->recnos[c->Count() - 1];
        }
        MarkDirty(poff, tag);
        removeChild = p->Count() == 0 && !path.empty();
        child = poff;
    }
    Node* root = LoadNode(tag, tag->root);
    if (root && !root->leaf && root->Count() == 0) {
        root->leaf = true;
        root->children.clear();
        root->left = root->right = kNone;
        MarkDirty(tag->root, tag);
    }
    return !damaged_;
}

// ---------------------------------------------------------------- building

bool Index::BuildTree(Tag* tag, const std::vector<const uint8_t*>& keys, const std::vector<uint32_t>& recnos,
                      std::vector<uint8_t>* image, uint32_t* root) {
    size_t len = static_cast<size_t>(tag->keyLength);
    uint8_t pad = PadByte(tag->keyType);
    std::vector<Node> level;
    uint32_t maxRecno = 0;
    for (uint32_t r : recnos) maxRecno = std::max(maxRecno, r);
    LeafParams lp = ParamsFor(maxRecno, tag->keyLength);
    Node cur;
    size_t used = 0;
    const uint8_t* prev = nullptr;
    for (size_t e = 0; e < keys.size(); ++e) {
        const uint8_t* k = keys[e];
        int dup, trail;
        Compress(k, prev, tag->keyLength, pad, &dup, &trail);
        size_t cost = static_cast<size_t>(lp.bytes) + len - static_cast<size_t>(dup + trail);
        if (cur.Count() > 0 && used + cost > kLeafSpace) {
            level.push_back(std::move(cur));
            cur = Node();
            used = 0;
            Compress(k, nullptr, tag->keyLength, pad, &dup, &trail);
            cost = static_cast<size_t>(lp.bytes) + len - static_cast<size_t>(dup + trail);
        }
        cur.keys.insert(cur.keys.end(), k, k + len);
        cur.recnos.push_back(recnos[e]);
        used += cost;
        prev = &cur.keys[(cur.Count() - 1) * len];
    }
    level.push_back(std::move(cur));
    bool leafLevel = true;
    size_t perInterior = MaxInteriorEntries(tag);
    if (perInterior < 2) return false;
    for (;;) {
        uint32_t first = static_cast<uint32_t>(image->size());
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].leaf = leafLevel;
            level[i].root = level.size() == 1;
            level[i].left = i ? first + static_cast<uint32_t>((i - 1) * kNodeSize) : kNone;
            level[i].right = i + 1 < level.size() ? first + static_cast<uint32_t>((i + 1) * kNodeSize) : kNone;
        }
        image->resize(image->size() + level.size() * kNodeSize);
        for (size_t i = 0; i < level.size(); ++i)
            EncodeNode(tag, level[i], image->data() + first + i * kNodeSize);
        if (level.size() == 1) {
            *root = first;
            return true;
        }
        std::vector<Node> up;
        for (size_t i = 0; i < level.size(); i += perInterior) {
            Node p;
            p.leaf = false;
            for (size_t j = i; j < level.size() && j < i + perInterior; ++j) {
                const Node& c = level[j];
                p.keys.insert(p.keys.end(), c.keys.end() - static_cast<std::ptrdiff_t>(len), c.keys.end());
                p.recnos.push_back(c.recnos.back());
                p.children.push_back(first + static_cast<uint32_t>(j * kNodeSize));
            }
            up.push_back(std::move(p));
        }
        level = std::move(up);
        leafLevel = false;
    }
}

bool Index::Rebuild(const std::vector<TagDefinition>& defs, uint32_t recordCount,
                    uint32_t recordLength, bool (*produce)(void* ctx, uint32_t recno), void* ctx,
                    std::string* why) {
    std::vector<std::unique_ptr<Tag>> tags;
    if (!PrepareTags(defs, &tags, why)) return false;
    if (tags.empty()) {
        *why = "no tags to build";
        return false;
    }
    // every tag's keys side by side in one block, sorted through pointers
    std::vector<std::vector<uint8_t>> all(tags.size());
    for (size_t t = 0; t < tags.size(); ++t)
        all[t].resize(static_cast<size_t>(recordCount) * static_cast<size_t>(tags[t]->keyLength));
    std::string key;
    for (uint32_t r = 1; r <= recordCount; ++r) {
        if (!produce(ctx, r)) {
            *why = "record cannot be read while building the index";
            return false;
        }
        for (size_t t = 0; t < tags.size(); ++t) {
            tags[t]->MakeKey(&key);
            std::memcpy(&all[t][static_cast<size_t>(r - 1) * key.size()], key.data(), key.size());
        }
    }
    std::vector<uint8_t> image(kHeaderSize, 0);
    std::vector<std::pair<std::string, uint32_t>> directory;
    std::vector<const uint8_t*> sortedKeys;
    std::vector<uint32_t> sortedRecnos;
    std::vector<uint32_t> order(recordCount);
    for (size_t t = 0; t < tags.size(); ++t) {
        Tag* tag = tags[t].get();
        int kl = tag->keyLength;
        const uint8_t* base = all[t].data();
        for (uint32_t i = 0; i < recordCount; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int c = CompareKeys(base + static_cast<size_t>(a) * kl, base + static_cast<size_t>(b) * kl, kl);
            return c != 0 ? c < 0 : a < b;
        });
        sortedKeys.resize(recordCount);
        sortedRecnos.resize(recordCount);
        for (uint32_t i = 0; i < recordCount; ++i) {
            sortedKeys[i] = base + static_cast<size_t>(order[i]) * kl;
            sortedRecnos[i] = order[i] + 1;
        }
        tag->headerOffset = static_cast<uint32_t>(image.size());
        image.resize(image.size() + kHeaderSize, 0);
        uint32_t root = 0;
        if (!BuildTree(tag, sortedKeys, sortedRecnos, &image, &root)) {
            *why = "key too long";
            return false;
        }
        std::vector<uint8_t>().swap(all[t]);
        tag->root = root;
        uint8_t* th = image.data() + tag->headerOffset;
        Put32(th, root);
        Put32(th + 4, kNone);
        Put16(th + 12, static_cast<uint32_t>(tag->keyLength));
        th[14] = 0x60;
        th[15] = 1;
        Put16(th + 502, tag->def.descending ? 1u : 0u);
        const std::string& ex = tag->def.expression;
        size_t exLen = std::min(ex.size(), static_cast<size_t>(kHeaderSize - 512 - 2));
        std::memcpy(th + 512, ex.data(), exLen);
        th[512 + exLen] = 0;
        th[512 + exLen + 1] = 0;  // empty FOR expression
        Put16(th + 504, static_cast<uint32_t>(exLen + 2));
        Put16(th + 506, 1);
        Put16(th + 510, static_cast<uint32_t>(exLen + 1));
        std::string dirKey = tag->storedName;
        dirKey.resize(kStoredTagNameLength, ' ');
        directory.emplace_back(dirKey, tag->headerOffset);
    }
    std::sort(directory.begin(), directory.end());
    std::vector<const uint8_t*> dirKeys;
    std::vector<uint32_t> dirRecnos;
    for (const auto& e : directory) {
        dirKeys.push_back(reinterpret_cast<const uint8_t*>(e.first.data()));
        dirRecnos.push_back(e.second);
    }
    std::unique_ptr<Tag> dir(new Tag());
    dir->def.name = "(tags)";
    dir->storedName = "(tags)";
    dir->keyType = KeyType::Text;
    dir->keyLength = kStoredTagNameLength;
    dir->headerOffset = 0;
    dir->index = this;
    uint32_t dirRoot = 0;
    BuildTree(dir.get(), dirKeys, dirRecnos, &image, &dirRoot);
    dir->root = dirRoot;
    uint8_t* h = image.data();
    Put32(h, dirRoot);
    Put32(h + 4, kNone);
    Put32(h + 8, version_ + 1);
    Put16(h + 12, kStoredTagNameLength);
    h[14] = 0xE0;
    h[15] = 1;
    std::memcpy(h + 16, kMark, 4);
    Put32(h + 20, recordCount);
    Put32(h + 24, recordLength);
    h[28] = 1;  // still being written
    Put32(h + 32, static_cast<uint32_t>(image.size()));
    // Mark the old file as changing first, so that a kill in the middle of
    // the rewrite leaves an index that is rebuilt again, never trusted.
    uint8_t m[16] = {};
    std::memcpy(m, kMark, 4);
    m[12] = 1;
    if (store_->Size() >= 32 && !store_->Write(16, m, sizeof(m))) {
        *why = "index cannot be written";
        return false;
    }
    if (!store_->Write(0, image.data(), image.size()) || !store_->Truncate(image.size())) {
        *why = "index cannot be written";
        return false;
    }
    uint8_t clean = 0;
    if (!store_->Write(28, &clean, 1)) {
        *why = "index cannot be written";
        return false;
    }
    version_ += 1;
    nodes_.Clear();
    dirty_.clear();
    dirtyRoots_.clear();
    tags_ = std::move(tags);
    directory_ = std::move(dir);
    fileEnd_ = static_cast<uint32_t>(image.size());
    changing_ = false;
    damaged_ = false;
    damageText_.clear();
    return true;
}

}  // namespace c4
