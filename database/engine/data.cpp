// Table file (.dbf): header, records, appends, changes, pack and recovery.
#include "data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "relate.h"
#include "session.h"

namespace c4 {

namespace {

constexpr uint64_t kWriterLockOffset = 0x7FFFFFFEull;
constexpr uint32_t kFieldSize = 32;
constexpr uint32_t kBacklinkSize = 263;
constexpr uint8_t kEofMark = 0x1A;
constexpr uint32_t kChunkRecords = 512;
constexpr int kWaitMs = 10;
// Earlier versions kept a copy of the tag list after the end-of-file byte.
const char kOldTagCopyMagic[4] = {'H', 'L', 'T', 'G'};
const char kOldTagCopyEnd[4] = {'H', 'L', 'T', 'E'};
const char kJournalMagic[4] = {'H', 'L', 'P', 'K'};
const char kJournalEnd[4] = {'H', 'L', 'P', 'E'};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string UpperText(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
    return r;
}

bool ValidName(const std::string& n, size_t maxLen) {
    if (n.empty() || n.size() > maxLen) return false;
    if (!((n[0] >= 'A' && n[0] <= 'Z') || n[0] == '_')) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

void StampDate(uint8_t* p) {
    std::time_t now = std::time(nullptr);
    std::tm* t = std::localtime(&now);
    if (!t) return;
    p[0] = static_cast<uint8_t>(t->tm_year % 256);  // years since 1900
    p[1] = static_cast<uint8_t>(t->tm_mon + 1);
    p[2] = static_cast<uint8_t>(t->tm_mday);
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (UpperByte(static_cast<uint8_t>(s[s.size() - n + i])) != UpperByte(static_cast<uint8_t>(tail[i])))
            return false;
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return UpperText(name);
}

}  // namespace

uint32_t Crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

Data::Data(CODE4* c4) : c4_(c4) {
    source_.fields = &fields_;
    if (Session* s = SessionOf(c4)) s->datas.push_back(this);
}

Data::~Data() {
    for (Relation* r : std::set<Relation*>(relations_)) r->DetachData(this);
    if (writer_) file_.Unlock(kWriterLockOffset);
    if (Session* s = SessionOf(c4_)) {
        auto it = std::find(s->datas.begin(), s->datas.end(), this);
        if (it != s->datas.end()) s->datas.erase(it);
    }
}

int Data::Fail(int code, long location, const std::string& detail) {
    return ReportError(c4_, code, location, path_ + ": " + detail);
}

// ---------------------------------------------------------------- header

bool Data::ReadHeader(std::string* why) {
    headerUnread_ = false;
    int64_t size = file_.Size();
    uint8_t h[32];
    if (size < 33) {
        *why = "file too short for a table header";
        return false;
    }
    if (file_.ReadAt(0, h, 32) != 32) {
        headerUnread_ = true;
        *why = "header cannot be read";
        return false;
    }
    version_ = h[0];
    uint32_t count = Get32(h + 4);
    headerLength_ = Get16(h + 8);
    recordLength_ = Get16(h + 10);
    if (headerLength_ < 32 + kFieldSize + 1 || static_cast<int64_t>(headerLength_) > size) {
        *why = "header length out of range";
        return false;
    }
    if (recordLength_ < 2) {
        *why = "record length out of range";
        return false;
    }
    header_.assign(headerLength_, 0);
    if (file_.ReadAt(0, header_.data(), headerLength_) != static_cast<int64_t>(headerLength_)) {
        headerUnread_ = true;
        *why = "header cannot be read";
        return false;
    }
    fields_.clear();
    uint32_t pos = 32, offset = 1;
    bool terminated = false;
    while (pos < headerLength_) {
        if (header_[pos] == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + kFieldSize > headerLength_) break;
        const uint8_t* f = &header_[pos];
        FieldInfo fi;
        size_t n = 0;
        while (n < 11 && f[n]) ++n;
        fi.name = UpperText(std::string(reinterpret_cast<const char*>(f), n));
        fi.type = static_cast<char>(UpperByte(f[11]));
        fi.length = f[16];
        fi.decimals = f[17];
        fi.offset = static_cast<int>(offset);
        if (fi.name.empty() || fi.length == 0) {
            *why = "field description damaged";
            return false;
        }
        offset += static_cast<uint32_t>(fi.length);
        fields_.push_back(fi);
        pos += kFieldSize;
        if (fields_.size() > 255) break;
    }
    if (!terminated || fields_.empty()) {
        *why = "field list damaged";
        return false;
    }
    if (offset != recordLength_) {
        *why = "record length does not match the fields";
        return false;
    }
    uint64_t available = (static_cast<uint64_t>(size) - headerLength_) / recordLength_;
    recCount_ = count;
    if (available < count) {
        LogNotice(c4_, path_ + ": the header counts " + std::to_string(count) + " records, the file holds " +
                           std::to_string(available) + "; the incomplete ones are ignored");
        recCount_ = static_cast<uint32_t>(available);
    }
    return true;
}

bool Data::WriteHeaderCount() {
    uint8_t b[7];
    StampDate(b);
    Put32(b + 3, recCount_);
    std::memcpy(&header_[1], b, 7);
    return file_.WriteAt(1, b, sizeof(b));
}

uint64_t Data::DataEnd() const { return headerLength_ + static_cast<uint64_t>(recCount_) * recordLength_; }

// Nothing may follow the end-of-file byte: dBASE tools that compare the
// record count with the file size call a longer file damaged. Older tables
// (their tag list copy) and an append that died before its count was
// written leave bytes there; the writer cuts them off.
bool Data::DropBytesAfterEnd() {
    if (!writer_ || readOnly_) return true;
    uint64_t end = DataEnd();
    int64_t size = file_.Size();
    if (size < 0 || static_cast<uint64_t>(size) <= end + 1) return true;
    if (!file_.WriteAt(end, &kEofMark, 1) || !file_.Truncate(end + 1)) return false;
    LogNotice(c4_, path_ + ": " + std::to_string(static_cast<uint64_t>(size) - end - 1) +
                       " bytes after the end of the table were removed");
    return true;
}

// The tag list copy of an older table: HLTG, layout 1, the tags, CRC-32,
// length, HLTE, at the very end of the file. Used only to learn the tags
// (and their full names) of an index that is gone.
bool Data::ReadOldTagCopy(std::vector<TagDefinition>* defs) {
    defs->clear();
    int64_t size = file_.Size();
    uint64_t dataEnd = DataEnd() + 1;
    if (size < static_cast<int64_t>(dataEnd + 12)) return false;
    uint8_t tail[8];
    if (file_.ReadAt(static_cast<uint64_t>(size) - 8, tail, 8) != 8 || std::memcmp(tail + 4, kOldTagCopyEnd, 4) != 0)
        return false;
    uint32_t len = Get32(tail);
    if (len < 10 || len > 1 << 20 || static_cast<uint64_t>(size) - 8 - len < dataEnd) return false;
    std::vector<uint8_t> t(len);
    if (file_.ReadAt(static_cast<uint64_t>(size) - 8 - len, t.data(), len) != static_cast<int64_t>(len)) return false;
    if (std::memcmp(t.data(), kOldTagCopyMagic, 4) != 0 || Crc32(t.data(), len - 4) != Get32(&t[len - 4]))
        return false;
    size_t p = 6, end = len - 4;
    size_t count = t[5];
    for (size_t i = 0; i < count; ++i) {
        if (p >= end) return false;
        size_t nl = t[p++];
        if (p + nl + 2 > end) return false;
        TagDefinition d;
        d.name.assign(reinterpret_cast<const char*>(&t[p]), nl);
        p += nl;
        size_t el = t[p] | (t[p + 1] << 8);
        p += 2;
        if (p + el + 1 > end) return false;
        d.expression.assign(reinterpret_cast<const char*>(&t[p]), el);
        p += el;
        d.descending = t[p++] != 0;
        defs->push_back(d);
    }
    return true;
}

// ---------------------------------------------------------------- create/open

bool ParseTagList(const TAG4INFO* tags, std::vector<TagDefinition>* defs, int* code, std::string* why) {
    defs->clear();
    for (const TAG4INFO* t = tags; t && t->name; ++t) {
        TagDefinition td;
        td.name = UpperText(t->name);
        td.expression = t->expression ? t->expression : "";
        td.descending = t->descending != 0;
        if (td.name.empty() || td.name.size() > 64) {
            *code = e4tagName;
            *why = "invalid tag name " + td.name;
            return false;
        }
        if (t->unique) {
            *code = e4unique;
            *why = "tag " + td.name;
            return false;
        }
        if (t->filter && *t->filter) {
            *code = e4tagInfo;
            *why = "tag " + td.name + ": filtered tags are not supported";
            return false;
        }
        defs->push_back(td);
    }
    return true;
}

Data* Data::Create(CODE4* c4, const std::string& pathIn, const FIELD4INFO* fields, const TAG4INFO* tags) {
    std::string path = pathIn;
    if (!EndsWithNoCase(path, ".dbf") && path.find('.', path.find_last_of("/\\") + 1) == std::string::npos)
        path += ".dbf";
    std::unique_ptr<Data> d(new Data(c4));
    d->path_ = path;
    d->source_.alias = BaseName(path);
    uint32_t offset = 1;
    for (const FIELD4INFO* f = fields; f && f->name; ++f) {
        FieldInfo fi;
        fi.name = UpperText(f->name);
        fi.type = static_cast<char>(UpperByte(static_cast<uint8_t>(f->type)));
        fi.length = f->len;
        fi.decimals = f->dec;
        if (!ValidName(fi.name, 10)) {
            d->Fail(e4fieldName, kLocCreate, "invalid field name " + fi.name);
            return nullptr;
        }
        for (const FieldInfo& o : d->fields_)
            if (o.name == fi.name) {
                d->Fail(e4fieldName, kLocCreate, "field " + fi.name + " named twice");
                return nullptr;
            }
        bool ok = true;
        switch (fi.type) {
        case 'C': ok = fi.length >= 1 && fi.length <= 255 && fi.decimals == 0; break;
        case 'N': ok = fi.length >= 1 && fi.length <= 20 && fi.decimals < fi.length; break;
        case 'I': fi.length = 4; fi.decimals = 0; break;
        case 'B': fi.length = 8; ok = fi.decimals <= 18; break;
        default: ok = false;
        }
        if (!ok || f->nulls != 0) {
            d->Fail(e4fieldType, kLocCreate, "field " + fi.name + ": unsupported type, length or nulls");
            return nullptr;
        }
        fi.offset = static_cast<int>(offset);
        offset += static_cast<uint32_t>(fi.length);
        d->fields_.push_back(fi);
    }
    if (d->fields_.empty() || d->fields_.size() > 255 || offset > 65500) {
        d->Fail(e4recordLen, kLocCreate, "no fields, too many fields or records too long");
        return nullptr;
    }
    int tagError = 0;
    std::string tagWhy;
    if (!ParseTagList(tags, &d->tagDefs_, &tagError, &tagWhy)) {
        d->Fail(tagError, kLocCreate, tagWhy);
        return nullptr;
    }
    d->recordLength_ = offset;
    d->headerLength_ = 32 + kFieldSize * static_cast<uint32_t>(d->fields_.size()) + 1 + kBacklinkSize;
    // Check the tag expressions before anything is written.
    if (!d->tagDefs_.empty()) {
        Index probe(std::unique_ptr<IndexStore>(new IndexStore()), &d->source_);
        std::vector<std::unique_ptr<Tag>> parsed;
        std::string why;
        if (!probe.PrepareTags(d->tagDefs_, &parsed, &why)) {
            d->Fail(e4tagInfo, kLocCreate, why);
            return nullptr;
        }
    }
    if (FileExists(path)) {
        d->Fail(e4create, kLocCreate, "the file exists already");
        return nullptr;
    }
    if (!d->file_.Create(path)) {
        d->Fail(e4create, kLocCreate, "the file cannot be created");
        return nullptr;
    }
    std::vector<uint8_t>& h = d->header_;
    h.assign(d->headerLength_, 0);
    h[0] = 0x30;
    StampDate(&h[1]);
    Put16(&h[8], d->headerLength_);
    Put16(&h[10], d->recordLength_);
    h[28] = d->tagDefs_.empty() ? 0 : 0x01;
    h[29] = 0x03;  // Windows ANSI code page
    for (size_t i = 0; i < d->fields_.size(); ++i) {
        uint8_t* f = &h[32 + i * kFieldSize];
        const FieldInfo& fi = d->fields_[i];
        std::memcpy(f, fi.name.data(), fi.name.size());
        f[11] = static_cast<uint8_t>(fi.type);
        Put32(f + 12, static_cast<uint32_t>(fi.offset));
        f[16] = static_cast<uint8_t>(fi.length);
        f[17] = static_cast<uint8_t>(fi.decimals);
    }
    h[32 + kFieldSize * d->fields_.size()] = 0x0D;
    std::vector<uint8_t> image = h;
    image.push_back(kEofMark);
    if (!d->file_.WriteAt(0, image.data(), image.size())) {
        d->file_.Close();
        RemoveFile(path);
        d->Fail(e4create, kLocCreate, "the file cannot be written");
        return nullptr;
    }
    d->version_ = 0x30;
    d->recCount_ = 0;
    d->record_.assign(d->recordLength_, ' ');
    d->source_.record = d->record_.data();
    for (size_t i = 0; i < d->fields_.size(); ++i)
        d->fieldHandles_.emplace_back(new FieldHandle{d.get(), static_cast<int>(i)});
    d->cdxPath_ = path.substr(0, path.size() - 4) + (EndsWithNoCase(path, ".DBF") && path.back() == 'F' ? ".CDX" : ".cdx");
    d->writer_ = d->file_.TryLock(kWriterLockOffset, true);
    if (!d->tagDefs_.empty()) {
        // An index left over from an earlier table of the same name is stale.
        RemoveFile(d->cdxPath_);
        if (!d->cdxFile_.Create(d->cdxPath_) || !d->RebuildIndex(d->tagDefs_, true)) {
            d->Fail(e4create, kLocCreate, "the index cannot be created");
            d->file_.Close();
            d->cdxFile_.Close();
            RemoveFile(path);
            RemoveFile(d->cdxPath_);
            return nullptr;
        }
    }
    d->Blank();
    d->SetEof();
    return d.release();
}

Data* Data::Open(CODE4* c4, const std::string& pathIn) {
    std::string path = pathIn;
    if (!EndsWithNoCase(path, ".dbf") && path.find('.', path.find_last_of("/\\") + 1) == std::string::npos)
        path += ".dbf";
    std::unique_ptr<Data> d(new Data(c4));
    d->path_ = path;
    d->source_.alias = BaseName(path);
    bool reportOpen = GetSetting16(c4, C4_OFFSET_ERR_OPEN) != 0;
    if (!d->file_.Open(path, false)) {
        if (!d->file_.Open(path, true)) {
            if (reportOpen) d->Fail(e4open, kLocOpen, "the file cannot be opened");
            else code4errorCode(c4, r4noOpen);
            return nullptr;
        }
        d->readOnly_ = true;
    }
    std::string why;
    if (!d->ReadHeader(&why)) {
        d->Fail(d->headerUnread_ ? e4read : e4data, kLocOpen, why);
        return nullptr;
    }
    d->record_.assign(d->recordLength_, ' ');
    d->source_.record = d->record_.data();
    for (size_t i = 0; i < d->fields_.size(); ++i)
        d->fieldHandles_.emplace_back(new FieldHandle{d.get(), static_cast<int>(i)});
    size_t dot = path.find_last_of('.');
    d->cdxPath_ = path.substr(0, dot) + (path.back() == 'F' ? ".CDX" : ".cdx");
    if (FileExists(d->JournalPath()) && !d->readOnly_ && d->file_.TryLock(kWriterLockOffset, true)) {
        d->writer_ = true;
        d->RecoverPack(true);
    }
    if (!d->OpenIndex()) return nullptr;
    d->DropBytesAfterEnd();
    d->Blank();
    if (d->recCount_ > 0) d->Position(1);
    else d->SetEof();
    return d.release();
}

std::string Data::JournalPath() const { return path_ + ".pk~"; }

bool Data::OpenIndex() {
    std::vector<TagDefinition> copyDefs;
    bool haveCopy = ReadOldTagCopy(&copyDefs);
    bool cdxExists = FileExists(cdxPath_);
    bool hadIndex = !header_.empty() && header_.size() > 28 && (header_[28] & 0x01);
    index_.reset();
    tagDefs_.clear();
    tagHandles_.clear();
    selected_ = nullptr;
    if (!cdxExists && !hadIndex && !haveCopy) return true;  // a table without tags
    std::vector<TagDefinition> defs;
    std::string reason = "the index file is missing";
    int attempts = LockAttempts(c4_);
    for (int attempt = 0; cdxExists; ++attempt) {
        if (!cdxFile_.IsOpen() && !cdxFile_.Open(cdxPath_, readOnly_) && !cdxFile_.Open(cdxPath_, true)) {
            reason = "the index file cannot be opened";
            break;
        }
        index_.reset(new Index(std::unique_ptr<IndexStore>(new IndexStore(&cdxFile_)), &source_));
        index_->SetRecordLimit(recCount_);
        IndexHeaderState st;
        std::string why;
        bool stateRead = index_->ReadHeaderState(&st);
        bool loaded = stateRead && index_->Load(&why);
        if (loaded) {
            defs.clear();
            for (auto& t : index_->Tags()) {
                TagDefinition td = t->def;
                for (const TagDefinition& c : copyDefs)
                    if (c.name.substr(0, kStoredTagNameLength) == td.name) td.name = c.name;
                defs.push_back(td);
                t->def.name = td.name;
            }
        }
        bool consistent = loaded && st.marked && !st.dirty && st.recordCount == recCount_ &&
                          st.recordLength == recordLength_;
        if (consistent) {
            tagDefs_ = defs;
            indexVersionSeen_ = st.version;
            for (size_t i = 0; i < tagDefs_.size(); ++i) tagHandles_.emplace_back(new TagHandle{this, i});
            return true;
        }
        reason = !loaded ? "the index file is damaged (" + why + ")"
                 : st.dirty ? "the index was left unfinished"
                            : "the index does not agree with the table";
        // A live writer in the middle of a change: wait for it to finish.
        if (writer_ || readOnly_ || file_.TryLock(kWriterLockOffset, true)) {
            if (!readOnly_) writer_ = true;
            if (writer_) {
                // we hold the table now: take the count as it stands
                std::string hwhy;
                uint32_t oldCount = recCount_;
                if (ReadHeader(&hwhy) && recCount_ != oldCount && attempt < 1) continue;
            }
            break;
        }
        if (attempt >= attempts) break;
        SleepMilliseconds(kWaitMs);
        std::string hwhy;
        ReadHeader(&hwhy);
    }
    if (defs.empty()) defs = copyDefs;
    if (defs.empty()) {
        LogNotice(c4_, path_ + ": " + reason + " and its tags are unknown; the table is used without them");
        index_.reset();
        return true;
    }
    LogNotice(c4_, path_ + ": " + reason + "; rebuilding it from the table");
    bool onDisk = writer_ && !readOnly_;
    if (onDisk && !cdxFile_.IsOpen()) {
        RemoveFile(cdxPath_);
        onDisk = cdxFile_.Create(cdxPath_) || cdxFile_.Open(cdxPath_, false);
    }
    if (!RebuildIndex(defs, onDisk) && !(onDisk && RebuildIndex(defs, false))) {
        Fail(e4index, kLocIndex, "the index cannot be rebuilt");
        index_.reset();
        tagDefs_.clear();
        return true;
    }
    return true;
}

bool Data::Produce(void* ctx, uint32_t recno) {
    Data* d = static_cast<Data*>(ctx);
    if (recno < d->chunkFirst_ || recno >= d->chunkFirst_ + d->chunkCount_) {
        uint32_t n = std::min(kChunkRecords, d->recCount_ - recno + 1);
        d->chunk_.resize(static_cast<size_t>(n) * d->recordLength_);
        if (!d->ReadRecords(recno, n, d->chunk_.data())) return false;
        d->chunkFirst_ = recno;
        d->chunkCount_ = n;
    }
    d->source_.record = d->chunk_.data() + static_cast<size_t>(recno - d->chunkFirst_) * d->recordLength_;
    d->source_.recNo = static_cast<long>(recno);
    return true;
}

bool Data::RebuildIndex(const std::vector<TagDefinition>& defs, bool onDisk) {
    std::unique_ptr<IndexStore> store(onDisk ? new IndexStore(&cdxFile_) : new IndexStore());
    std::unique_ptr<Index> ix(new Index(std::move(store), &source_));
    std::string why;
    chunkFirst_ = chunkCount_ = 0;
    bool ok = ix->Rebuild(defs, recCount_, recordLength_, &Data::Produce, this, &why);
    source_.record = record_.data();
    source_.recNo = recNo_;
    std::vector<uint8_t>().swap(chunk_);
    chunkFirst_ = chunkCount_ = 0;
    if (!ok) {
        LogNotice(c4_, path_ + ": index not built: " + why);
        return false;
    }
    ix->SetRecordLimit(recCount_);
    IndexHeaderState st;
    ix->ReadHeaderState(&st);
    indexVersionSeen_ = st.version;
    index_ = std::move(ix);
    indexPrivate_ = !onDisk;
    tagDefs_ = defs;
    if (tagHandles_.size() > tagDefs_.size()) {
        selected_ = nullptr;
        tagHandles_.clear();
    }
    // Tags added to the list get handles of their own; those held stay valid.
    for (size_t i = tagHandles_.size(); i < tagDefs_.size(); ++i) tagHandles_.emplace_back(new TagHandle{this, i});
    if (onDisk && !(header_.size() > 28 && (header_[28] & 0x01)) && !readOnly_) {
        header_[28] |= 0x01;
        file_.WriteAt(28, &header_[28], 1);
    }
    if (onDisk) DropBytesAfterEnd();
    return true;
}

bool Data::EnsureWriter() {
    if (writer_) return true;
    if (readOnly_) {
        Fail(e4write, kLocWrite, "the table is open for reading only");
        return false;
    }
    if (!BecomeWriter(LockAttempts(c4_))) {
        if (!writer_) Fail(e4lock, kLocLock, "another program is writing the table");
        return false;
    }
    return true;
}

// Takes the writer's lock (trying `attempts` times) and catches up with what
// an earlier writer left behind. False when the lock was not had, or when
// the table can no longer be read (reported).
bool Data::BecomeWriter(int attempts) {
    if (writer_) return true;
    if (readOnly_) return false;
    for (int i = 0; i < attempts && !writer_; ++i) {
        if (file_.TryLock(kWriterLockOffset, true)) writer_ = true;
        else if (i + 1 < attempts) SleepMilliseconds(kWaitMs);
    }
    if (!writer_) return false;
    // Catch up with what an earlier writer left behind.
    std::string why;
    uint32_t oldCount = recCount_;
    if (!ReadHeader(&why)) {
        Fail(e4data, kLocOpen, why);
        return false;
    }
    if (FileExists(JournalPath())) RecoverPack(true);
    IndexHeaderState st;
    bool fresh = !index_ || (!indexPrivate_ && index_->ReadHeaderState(&st) && st.marked && !st.dirty &&
                             st.version == indexVersionSeen_ && st.recordCount == recCount_);
    if (!fresh || oldCount != recCount_ || indexPrivate_) {
        if (index_ && !indexPrivate_ && st.marked && !st.dirty && st.recordCount == recCount_) {
            index_->DropCache();
            indexVersionSeen_ = st.version;
            index_->SetRecordLimit(recCount_);
        } else if (!tagDefs_.empty()) {
            if (!cdxFile_.IsOpen() && !cdxFile_.Open(cdxPath_, false)) {
                RemoveFile(cdxPath_);
                cdxFile_.Create(cdxPath_);
            }
            LogNotice(c4_, path_ + ": the index was changed or left unfinished; rebuilding it");
            RebuildIndex(tagDefs_, cdxFile_.IsOpen());
        }
    }
    DropBytesAfterEnd();
    return true;
}

void Data::Refresh() {
    if (writer_) return;
    uint8_t b[4];
    if (file_.ReadAt(4, b, 4) != 4) return;
    uint32_t count = Get32(b);
    uint64_t available = count;
    if (count != recCount_) {
        int64_t size = file_.Size();
        available = size > headerLength_ ? (static_cast<uint64_t>(size) - headerLength_) / recordLength_ : 0;
        if (count > available) count = static_cast<uint32_t>(available);
    }
    bool countChanged = count != recCount_;
    recCount_ = count;
    if (!index_) return;
    if (indexPrivate_) {
        if (countChanged && !UseDiskIndexAgain()) {
            index_->SetRecordLimit(recCount_);
            RebuildIndex(tagDefs_, false);
        }
        return;
    }
    IndexHeaderState st;
    int attempts = LockAttempts(c4_);
    for (int i = 0;; ++i) {
        if (!index_->ReadHeaderState(&st)) break;
        if (!st.dirty && st.recordCount == recCount_) {
            if (st.version != indexVersionSeen_ || countChanged) {
                index_->DropCache();
                indexVersionSeen_ = st.version;
            }
            index_->SetRecordLimit(recCount_);
            return;
        }
        if (i >= attempts) break;
        SleepMilliseconds(kWaitMs);
        if (file_.ReadAt(4, b, 4) == 4) recCount_ = std::min<uint32_t>(Get32(b), static_cast<uint32_t>(available));
    }
    // The writer left the index changing for too long (or died): read
    // through a private copy built from the table.
    RebuildIndex(tagDefs_, false);
}

// A reader that built a private index goes back to the file's index as
// soon as that agrees with the table again.
bool Data::UseDiskIndexAgain() {
    if (!cdxFile_.IsOpen()) return false;
    std::unique_ptr<Index> ix(new Index(std::unique_ptr<IndexStore>(new IndexStore(&cdxFile_)), &source_));
    ix->SetRecordLimit(recCount_);
    IndexHeaderState st;
    std::string why;
    if (!ix->ReadHeaderState(&st) || !st.marked || st.dirty || st.recordCount != recCount_ ||
        st.recordLength != recordLength_ || !ix->Load(&why) || ix->Tags().size() != tagDefs_.size())
        return false;
    for (size_t i = 0; i < tagDefs_.size(); ++i) ix->Tags()[i]->def.name = tagDefs_[i].name;
    index_ = std::move(ix);
    indexPrivate_ = false;
    indexVersionSeen_ = st.version;
    return true;
}

bool Data::IndexUsable() {
    if (!index_) return false;
    if (index_->Damaged()) {
        Fail(e4index, kLocIndex, index_->DamageText() + "; rebuilding it");
        index_->ClearDamage();
        bool onDisk = !readOnly_ && EnsureWriter() && cdxFile_.IsOpen();
        if (!RebuildIndex(tagDefs_, onDisk) && !RebuildIndex(tagDefs_, false)) {
            index_.reset();
            return false;
        }
    }
    return true;
}

int Data::Close() {
    int r = FlushRecord();
    if (writer_ && index_ && !indexPrivate_) index_->Trim();
    if (writer_) file_.Unlock(kWriterLockOffset);
    writer_ = false;
    file_.Close();
    cdxFile_.Close();
    return r;
}

// ---------------------------------------------------------------- reading

bool Data::ReadRecords(uint32_t first, uint32_t n, uint8_t* buf) {
    if (first < 1 || n == 0 || static_cast<uint64_t>(first) + n - 1 > recCount_) return false;
    uint64_t off = headerLength_ + static_cast<uint64_t>(first - 1) * recordLength_;
    size_t bytes = static_cast<size_t>(n) * recordLength_;
    return file_.ReadAt(off, buf, bytes) == static_cast<int64_t>(bytes);
}

bool Data::ReadRecord(uint32_t recno, uint8_t* buf) { return ReadRecords(recno, 1, buf); }

void Data::SetEof() {
    changed_ = false;
    appending_ = false;
    eof_ = true;
    bof_ = false;
    recNo_ = static_cast<long>(recCount_) + 1;
    std::fill(record_.begin(), record_.end(), ' ');
    for (const FieldInfo& f : fields_)
        if (f.type == 'I' || f.type == 'B') std::memset(&record_[static_cast<size_t>(f.offset)], 0, static_cast<size_t>(f.length));
    source_.recNo = recNo_;
}

int Data::Position(uint32_t recno) {
    if (!ReadRecord(recno, record_.data())) {
        SetEof();
        return Fail(e4read, kLocRead, "record " + std::to_string(recno) + " cannot be read");
    }
    recNo_ = static_cast<long>(recno);
    source_.recNo = recNo_;
    eof_ = bof_ = false;
    changed_ = false;
    appending_ = false;  // an append that was started and never made is dropped
    if (selected_ && IndexUsable()) TagOf(selected_)->MakeKey(&curKey_);
    return r4success;
}

void Data::LoadForRelation(uint32_t recno) {
    FlushRecord();
    if (recno == 0 || Position(recno) != r4success) SetEof();
}

Tag* Data::TagOf(TagHandle* h) {
    if (!h || !index_ || h->index >= index_->Tags().size()) return nullptr;
    return index_->Tags()[h->index].get();
}

TagHandle* Data::FindTag(const std::string& nameIn) {
    std::string name = UpperText(nameIn);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (size_t i = 0; i < tagDefs_.size() && i < tagHandles_.size(); ++i)
        if (tagDefs_[i].name == name) return tagHandles_[i].get();
    // the index keeps 10 characters of a name: a longer name is found by them
    std::string stored = name.substr(0, kStoredTagNameLength);
    for (size_t i = 0; i < tagDefs_.size() && i < tagHandles_.size(); ++i)
        if (tagDefs_[i].name.substr(0, kStoredTagNameLength) == stored &&
            (tagDefs_[i].name.size() <= kStoredTagNameLength || name.size() <= kStoredTagNameLength ||
             tagDefs_[i].name == name))
            return tagHandles_[i].get();
    return nullptr;
}

TagHandle* Data::NextTag(TagHandle* tag) {
    if (!index_) return nullptr;
    size_t next = tag ? tag->index + 1 : 0;
    return next < tagHandles_.size() ? tagHandles_[next].get() : nullptr;
}

FieldHandle* Data::FindField(const std::string& nameIn) {
    std::string name = UpperText(nameIn);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name) return fieldHandles_[i].get();
    return nullptr;
}

void Data::SelectTag(TagHandle* tag) {
    selected_ = tag;
    if (tag && !eof_ && recNo_ >= 1 && IndexUsable()) TagOf(tag)->MakeKey(&curKey_);
}

bool Data::TagTop(Tag* t, bool top, std::string* key, uint32_t* recno) {
    Index* ix = index_.get();
    std::string lo(static_cast<size_t>(t->keyLength), '\0'), hi(static_cast<size_t>(t->keyLength), '\xFF');
    std::string k;
    uint32_t r;
    bool fromEnd = top == t->def.descending;
    bool ok = fromEnd ? ix->SeekLT(t, hi, UINT64_MAX, &k, &r) : ix->SeekGE(t, lo, 0, &k, &r);
    if (ok && t->def.descending) {
        // equal keys keep record order in both directions
        std::string g = k;
        ok = top ? ix->SeekGE(t, g, 0, &k, &r) : ix->SeekLT(t, g, UINT64_MAX, &k, &r);
    }
    if (ok) {
        *key = k;
        *recno = r;
    }
    return ok;
}

bool Data::StepTag(Tag* t, bool forward, std::string* key, uint32_t* recno) {
    Index* ix = index_.get();
    std::string k;
    uint32_t r = 0;
    bool ok;
    if (!t->def.descending) {
        ok = forward ? ix->SeekGE(t, *key, static_cast<uint64_t>(*recno) + 1, &k, &r)
                     : ix->SeekLT(t, *key, *recno, &k, &r);
    } else if (forward) {
        ok = ix->SeekGE(t, *key, static_cast<uint64_t>(*recno) + 1, &k, &r);
        if (!ok || k != *key) {
            std::string pk;
            uint32_t pr;
            ok = ix->SeekLT(t, *key, 0, &pk, &pr) && ix->SeekGE(t, pk, 0, &k, &r);
        }
    } else {
        ok = ix->SeekLT(t, *key, *recno, &k, &r);
        if (!ok || k != *key) {
            std::string nk;
            uint32_t nr;
            ok = ix->SeekGE(t, *key, UINT64_MAX, &nk, &nr) && ix->SeekLT(t, nk, UINT64_MAX, &k, &r);
        }
    }
    if (ok) {
        *key = k;
        *recno = r;
    }
    return ok;
}

int Data::Top() { return FirstLive(true); }

int Data::Bottom() { return FirstLive(false); }

// The first record that is not marked deleted, from the top or the bottom:
// in the selected tag's order when its index is usable, else in record order.
int Data::FirstLive(bool fromTop) {
    FlushRecord();
    Refresh();
    Tag* t = selected_ && IndexUsable() ? TagOf(selected_) : nullptr;
    if (!t) {
        for (uint32_t i = 0; i < recCount_; ++i) {
            uint32_t r = fromTop ? i + 1 : recCount_ - i;
            if (!ReadRecord(r, record_.data())) break;
            if (record_[0] != '*') return Position(r);
        }
        SetEof();
        return r4eof;
    }
    std::string k;
    uint32_t r;
    bool ok = TagTop(t, fromTop, &k, &r);
    while (ok) {
        if (!ReadRecord(r, record_.data())) break;
        if (record_[0] != '*') {
            int res = Position(r);
            curKey_ = k;
            return res;
        }
        ok = StepTag(t, fromTop, &k, &r);
    }
    SetEof();
    return r4eof;
}

int Data::Skip(long n) {
    FlushRecord();
    Refresh();
    if (n == 0) return eof_ ? r4eof : r4success;
    if (eof_) {
        if (n > 0) return r4eof;
        int r = Bottom();
        if (r != r4success) return r;
        ++n;
        if (n == 0) return r4success;
    }
    bool forward = n > 0;
    long steps = forward ? n : -n;
    Tag* t = selected_ && IndexUsable() ? TagOf(selected_) : nullptr;
    std::string k = curKey_;
    uint32_t r = static_cast<uint32_t>(recNo_);
    std::vector<uint8_t> buf(recordLength_);
    uint32_t last = r;
    std::string lastKey = k;
    while (steps > 0) {
        bool ok;
        if (t) {
            ok = StepTag(t, forward, &k, &r);
        } else {
            ok = forward ? r < recCount_ : r > 1;
            if (ok) r = forward ? r + 1 : r - 1;
        }
        if (!ok || !ReadRecord(r, buf.data())) {
            if (forward) {
                SetEof();
                return r4eof;
            }
            // before the first row: stay on it
            Position(last);
            if (t) curKey_ = lastKey;
            bof_ = true;
            return r4bof;
        }
        if (buf[0] == '*') continue;
        --steps;
        last = r;
        lastKey = k;
    }
    int res = Position(r);
    if (t) curKey_ = k;
    return res;
}

int Data::Go(long recno) {
    FlushRecord();
    Refresh();
    if (recno < 1 || static_cast<uint64_t>(recno) > recCount_) {
        SetEof();
        return r4entry;
    }
    return Position(static_cast<uint32_t>(recno));
}

int Data::Seek(const std::string& value) {
    FlushRecord();
    Refresh();
    Tag* t = selected_ && IndexUsable() ? TagOf(selected_) : nullptr;
    if (!t) return Fail(e4tagName, kLocTag, "seek without a selected tag");
    std::string key = value.substr(0, static_cast<size_t>(t->keyLength));
    std::string target = key;
    target.resize(static_cast<size_t>(t->keyLength), '\0');
    std::string k;
    uint32_t r;
    bool ok = index_->SeekGE(t, target, 0, &k, &r);
    std::vector<uint8_t> buf(recordLength_);
    while (ok && ReadRecord(r, buf.data()) && buf[0] == '*') ok = index_->SeekGE(t, k, static_cast<uint64_t>(r) + 1, &k, &r);
    if (!ok) {
        SetEof();
        return r4eof;
    }
    Position(r);
    curKey_ = k;
    return k.compare(0, key.size(), key) == 0 ? r4success : r4after;
}

int Data::SeekNumber(double value) {
    Tag* t = selected_ && IndexUsable() ? TagOf(selected_) : nullptr;
    if (!t || t->keyType == KeyType::Text) return Fail(e4tagName, kLocTag, "numeric seek needs a numeric tag");
    std::string key;
    EncodeNumberKey(t->keyType, value, &key);
    return Seek(key);
}

// ---------------------------------------------------------------- writing

void Data::KeysFor(const uint8_t* record, uint32_t recno, std::vector<std::string>* keys) {
    if (!index_) {
        keys->clear();
        return;
    }
    const uint8_t* saved = source_.record;
    long savedNo = source_.recNo;
    source_.record = record;
    source_.recNo = static_cast<long>(recno);
    keys->resize(index_->Tags().size());  // strings keep their capacity between appends
    for (size_t i = 0; i < index_->Tags().size(); ++i) index_->Tags()[i]->MakeKey(&(*keys)[i]);
    source_.record = saved;
    source_.recNo = savedNo;
}

int Data::LockAll() {
    if (!EnsureWriter()) return r4locked;
    lockAll_ = true;
    return r4success;
}

int Data::Unlock() {
    int r = FlushRecord();
    lockAll_ = false;
    return r;
}

int Data::AppendStart() {
    int r = FlushRecord();
    appending_ = true;
    recNo_ = 0;
    source_.recNo = 0;
    eof_ = bof_ = false;
    return r;
}

void Data::Blank() {
    std::fill(record_.begin(), record_.end(), ' ');
    for (const FieldInfo& f : fields_)
        if (f.type == 'I' || f.type == 'B') std::memset(&record_[static_cast<size_t>(f.offset)], 0, static_cast<size_t>(f.length));
    changed_ = true;
}

// A double field (B) holds 8 binary bytes. A caller that wrote the number
// as text into it (blanks, digits, a point) would leave bytes that read back
// as a meaningless tiny number; store the number the text spells instead.
void Data::RepairTextInDoubles() {
    for (const FieldInfo& f : fields_) {
        if (f.type != 'B' || f.length != 8) continue;
        uint8_t* p = &record_[static_cast<size_t>(f.offset)];
        bool digit = false, text = true;
        for (int i = 0; i < 8 && text; ++i) {
            uint8_t c = p[i];
            digit = digit || (c >= '0' && c <= '9');
            text = (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '+';
        }
        if (!text || !digit) continue;
        char buf[9];
        std::memcpy(buf, p, 8);
        buf[8] = 0;
        double v = std::strtod(buf, nullptr);
        std::memcpy(p, &v, 8);
    }
}

int Data::Append() {
    if (!EnsureWriter()) return e4lock;
    RepairTextInDoubles();
    uint32_t recno = recCount_ + 1;
    if (record_[0] != '*') record_[0] = ' ';
    bool useIndex = IndexUsable();
    std::vector<std::string>& keys = keyBuffer_;
    if (useIndex) KeysFor(record_.data(), recno, &keys);
    if (useIndex && !index_->BeginChange()) return Fail(e4write, kLocAppend, "the index cannot be written");
    std::vector<uint8_t>& out = appendBuffer_;
    out.assign(record_.begin(), record_.end());
    out.push_back(kEofMark);
    uint64_t at = headerLength_ + static_cast<uint64_t>(recCount_) * recordLength_;
    if (!file_.WriteAt(at, out.data(), out.size())) {
        if (useIndex) index_->Flush(recCount_, recordLength_);
        return Fail(e4write, kLocAppend, "the record cannot be written");
    }
    ++recCount_;
    if (!WriteHeaderCount()) {
        --recCount_;
        if (useIndex) index_->Flush(recCount_, recordLength_);
        return Fail(e4write, kLocAppend, "the record count cannot be written");
    }
    appending_ = false;
    changed_ = false;
    recNo_ = static_cast<long>(recno);
    source_.recNo = recNo_;
    eof_ = bof_ = false;
    if (useIndex) {
        index_->SetRecordLimit(recCount_);
        std::vector<std::unique_ptr<Tag>>& tags = index_->Tags();
        for (size_t i = 0; i < tags.size(); ++i) index_->Insert(tags[i].get(), keys[i], recno);
        if (index_->Damaged()) {
            IndexUsable();  // reports and rebuilds, the new record included
        } else if (!index_->Flush(recCount_, recordLength_)) {
            return Fail(e4write, kLocAppend, "the index cannot be written; it is rebuilt when the table opens");
        }
        if (selected_) {
            Tag* t = TagOf(selected_);
            if (t) t->MakeKey(&curKey_);
        }
    }
    return r4success;
}

int Data::FlushRecord() {
    if (!changed_ || appending_) return r4success;
    if (recNo_ < 1 || static_cast<uint64_t>(recNo_) > recCount_) {
        changed_ = false;
        return r4success;
    }
    changed_ = false;
    if (!EnsureWriter()) return e4lock;
    RepairTextInDoubles();
    uint32_t recno = static_cast<uint32_t>(recNo_);
    std::vector<uint8_t> old(recordLength_);
    bool useIndex = IndexUsable();
    std::vector<std::string> oldKeys, newKeys;
    if (useIndex) {
        if (!ReadRecord(recno, old.data())) return Fail(e4read, kLocWrite, "record cannot be read");
        KeysFor(old.data(), recno, &oldKeys);
        KeysFor(record_.data(), recno, &newKeys);
        if (!index_->BeginChange()) return Fail(e4write, kLocWrite, "the index cannot be written");
    }
    uint64_t at = headerLength_ + static_cast<uint64_t>(recno - 1) * recordLength_;
    if (!file_.WriteAt(at, record_.data(), recordLength_)) {
        if (useIndex) index_->Flush(recCount_, recordLength_);
        return Fail(e4write, kLocWrite, "the record cannot be written");
    }
    if (useIndex) {
        std::vector<std::unique_ptr<Tag>>& tags = index_->Tags();
        for (size_t i = 0; i < tags.size(); ++i) {
            if (oldKeys[i] == newKeys[i]) continue;
            index_->Remove(tags[i].get(), oldKeys[i], recno);
            index_->Insert(tags[i].get(), newKeys[i], recno);
        }
        if (index_->Damaged()) IndexUsable();
        else if (!index_->Flush(recCount_, recordLength_))
            return Fail(e4write, kLocWrite, "the index cannot be written; it is rebuilt when the table opens");
        if (selected_) {
            if (Tag* t = TagOf(selected_)) t->MakeKey(&curKey_);
        }
    }
    return r4success;
}

int Data::FlushToDisk() {
    int r = FlushRecord();
    if (r != r4success || !writer_ || readOnly_) return r;
    if (!file_.Sync() || (cdxFile_.IsOpen() && !cdxFile_.Sync()))
        return Fail(e4write, kLocWrite, "the table cannot be put on the disk");
    return r4success;
}

void Data::SetDeleted(bool deleted) {
    if (appending_) {
        record_[0] = deleted ? '*' : ' ';  // written with the append
        return;
    }
    if (eof_ || recNo_ < 1) return;
    record_[0] = deleted ? '*' : ' ';
    changed_ = true;
    // written at once: a deletion the user asked for must not wait for a move
    FlushRecord();
}

int Data::Reindex() {
    FlushRecord();
    if (!EnsureWriter()) return e4lock;
    if (tagDefs_.empty()) return r4success;
    if (!cdxFile_.IsOpen()) {
        RemoveFile(cdxPath_);
        if (!cdxFile_.Create(cdxPath_)) return Fail(e4create, kLocIndex, "the index cannot be created");
    }
    return RebuildIndex(tagDefs_, true) ? r4success : Fail(e4index, kLocIndex, "the index cannot be built");
}

int Data::EnsureTags(const TAG4INFO* tags) {
    std::vector<TagDefinition> declared;
    int code = 0;
    std::string why;
    if (!ParseTagList(tags, &declared, &code, &why)) return Fail(code, kLocIndex, why);
    int fr = FlushRecord();
    if (fr != r4success) return fr;
    std::vector<TagDefinition> defs = index_ ? tagDefs_ : std::vector<TagDefinition>();
    std::vector<TagDefinition> missing;
    for (const TagDefinition& d : declared) {
        TagHandle* h = index_ ? FindTag(d.name) : nullptr;
        if (!h) {
            missing.push_back(d);
            continue;
        }
        // The index keeps 10 characters of a name; the owner knows all of it.
        tagDefs_[h->index].name = d.name;
        if (Tag* t = TagOf(h)) t->def.name = d.name;
    }
    if (missing.empty()) return r4success;

    // Each missing tag is tried on its own: one whose expression does not fit
    // this table (an older layout, say) is left out rather than costing the
    // others their index.
    bool allFit = true;
    for (const TagDefinition& d : missing) {
        std::vector<TagDefinition> trial = defs;
        trial.push_back(d);
        Index probe(std::unique_ptr<IndexStore>(new IndexStore()), &source_);
        std::vector<std::unique_ptr<Tag>> parsed;
        std::string probeWhy;
        if (probe.PrepareTags(trial, &parsed, &probeWhy)) {
            defs.push_back(d);
        } else {
            allFit = false;
            LogNotice(c4_, path_ + ": tag " + d.name + " does not fit the table (" + probeWhy + "); it is left out");
        }
    }
    if (defs.empty() || (index_ && defs.size() == tagDefs_.size())) return allFit ? r4success : r4noTag;

    LogNotice(c4_, path_ + ": building the index with the tags its owner declares");
    // While another program writes the table the index is built in memory
    // for this one only; the file's index is built by the next open that
    // can take the writer's lock.
    bool onDisk = BecomeWriter(1);
    if (onDisk && !cdxFile_.IsOpen()) {
        RemoveFile(cdxPath_);
        onDisk = cdxFile_.Create(cdxPath_);
    }
    if (!RebuildIndex(defs, onDisk) && !(onDisk && RebuildIndex(defs, false)))
        return Fail(e4index, kLocIndex, "the index cannot be built");
    return allFit ? r4success : r4noTag;
}

// Pack: the records from the first deleted one on are compacted in place.
// Their new image goes to a journal file first; an interrupted pack is
// completed from it when the table is next opened for writing.
int Data::Pack() {
    int fr = FlushRecord();
    if (fr != r4success) return fr;
    if (!EnsureWriter()) return e4lock;
    uint32_t first = 0;
    std::vector<uint8_t> buf;
    for (uint32_t r = 1; r <= recCount_ && !first; r += kChunkRecords) {
        uint32_t n = std::min(kChunkRecords, recCount_ - r + 1);
        buf.resize(static_cast<size_t>(n) * recordLength_);
        if (!ReadRecords(r, n, buf.data())) return Fail(e4read, kLocPack, "records cannot be read");
        for (uint32_t i = 0; i < n; ++i)
            if (buf[static_cast<size_t>(i) * recordLength_] == '*') {
                first = r + i;
                break;
            }
    }
    if (!first) {
        Top();
        return r4success;
    }
    std::vector<uint32_t> mapping(recCount_ + 1, 0);
    for (uint32_t r = 1; r < first; ++r) mapping[r] = r;
    std::vector<uint8_t> kept;
    uint32_t next = first;
    for (uint32_t r = first; r <= recCount_; r += kChunkRecords) {
        uint32_t n = std::min(kChunkRecords, recCount_ - r + 1);
        buf.resize(static_cast<size_t>(n) * recordLength_);
        if (!ReadRecords(r, n, buf.data())) return Fail(e4read, kLocPack, "records cannot be read");
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* rec = &buf[static_cast<size_t>(i) * recordLength_];
            if (rec[0] == '*') continue;
            kept.insert(kept.end(), rec, rec + recordLength_);
            mapping[r + i] = next++;
        }
    }
    uint32_t newCount = next - 1;
    std::vector<uint8_t> j(kJournalMagic, kJournalMagic + 4);
    j.resize(20, 0);
    Put32(&j[4], first);
    Put32(&j[8], newCount);
    Put32(&j[12], recordLength_);
    Put32(&j[16], recCount_);
    j.insert(j.end(), kept.begin(), kept.end());
    uint8_t tail[8];
    Put32(tail, Crc32(j.data(), j.size()));
    std::memcpy(tail + 4, kJournalEnd, 4);
    j.insert(j.end(), tail, tail + 8);
    {
        RemoveFile(JournalPath());
        FileHandle jf;
        if (!jf.Create(JournalPath()) || !jf.WriteAt(0, j.data(), j.size())) {
            jf.Close();
            RemoveFile(JournalPath());
            return Fail(e4write, kLocPack, "the pack journal cannot be written; nothing was changed");
        }
    }
    if (!ApplyPackJournal(j)) return Fail(e4write, kLocPack, "the pack could not be completed; it is completed when the table opens");
    for (Relation* rel : std::set<Relation*>(relations_)) rel->OnPack(this, mapping);
    Top();
    return r4success;
}

bool Data::RecoverPack(bool interrupted) {
    FileHandle jf;
    std::vector<uint8_t> j;
    if (jf.Open(JournalPath(), true)) {
        int64_t size = jf.Size();
        if (size >= 28 && size < (int64_t(1) << 31)) {
            j.resize(static_cast<size_t>(size));
            if (jf.ReadAt(0, j.data(), j.size()) != size) j.clear();
        }
        jf.Close();
    }
    bool valid = j.size() >= 28 && std::memcmp(j.data(), kJournalMagic, 4) == 0 &&
                 std::memcmp(&j[j.size() - 4], kJournalEnd, 4) == 0 &&
                 Crc32(j.data(), j.size() - 8) == Get32(&j[j.size() - 8]) && Get32(&j[12]) == recordLength_;
    if (!valid) {
        // unfinished journal: the table itself was not touched yet
        RemoveFile(JournalPath());
        return true;
    }
    if (interrupted) LogNotice(c4_, path_ + ": completing a pack that was interrupted");
    return ApplyPackJournal(j);
}

// Copies the records of a complete pack journal into place, then rebuilds
// the index and deletes the journal.
bool Data::ApplyPackJournal(const std::vector<uint8_t>& j) {
    uint32_t first = Get32(&j[4]), newCount = Get32(&j[8]);
    size_t bytes = j.size() - 28;
    if (first < 1 || first - 1 > recCount_ || bytes % recordLength_ != 0 ||
        newCount != first - 1 + bytes / recordLength_) {
        LogNotice(c4_, path_ + ": a pack journal that does not fit the table was removed");
        RemoveFile(JournalPath());
        return true;
    }
    uint64_t at = headerLength_ + static_cast<uint64_t>(first - 1) * recordLength_;
    if (!file_.WriteAt(at, &j[20], bytes)) return false;
    uint64_t end = at + bytes;
    if (!file_.WriteAt(end, &kEofMark, 1)) return false;
    recCount_ = newCount;
    if (!WriteHeaderCount()) return false;
    file_.Truncate(end + 1);
    if (!tagDefs_.empty()) {
        if (cdxFile_.IsOpen()) RebuildIndex(tagDefs_, true);
    }
    RemoveFile(JournalPath());
    if (index_) index_->SetRecordLimit(recCount_);
    return true;
}

}  // namespace c4
