#include "capture/task_cache.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/records.h"
#include "foundation/garray.h"
#include "foundation/file_ops.h"
#include "foundation/file_swap.h"
#include "foundation/memory.h"

namespace {

// Far beyond any task table: the cache holds the documents of one run.
constexpr size_t kLargestCache = 256u * 1024 * 1024;
// The save time is the file's first word; it changes with every save.
constexpr size_t kSaveTimeSize = 4;
// A document still open when the file was written is taken to have been
// open until the save time, and the day total is restored only on the same
// day: a file that has not changed is written again after this long all the
// same, so that the save time stays within a minute of a crash.
constexpr time_t kLongestUnsavedSeconds = 60;

HGLOBAL AsHandle(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }

// The used part of an array: its header (free slots dropped) and elements.
std::string UsedBlock(HGLOBAL array) {
    GlobalLockGuard lock(array);
    if (!lock) return std::string();
    GArrayHeader header = *lock.as<GArrayHeader>();
    const char* elements = static_cast<const char*>(AryElement(lock.get(), 0));
    header.free = 0;
    header.extraHeader = 0;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    block.append(elements, size_t(header.count) * header.elementSize);
    return block;
}

// The header of an array with no elements.
std::string EmptyBlock(uint16_t elementSize) {
    GArrayHeader header;
    memset(&header, 0, sizeof header);
    header.elementSize = elementSize;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

void PutWord(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool Word(uint32_t* value) {
        if (bytes_.size() - pos_ < 4) return false;
        memcpy(value, bytes_.data() + pos_, 4);
        pos_ += 4;
        return true;
    }
    // An array block of `size` bytes whose header must say elementSize.
    bool Block(uint32_t size, uint16_t elementSize, std::string* block) {
        if (size < sizeof(GArrayHeader) || bytes_.size() - pos_ < size) return false;
        GArrayHeader header;
        memcpy(&header, bytes_.data() + pos_, sizeof header);
        if (header.elementSize != elementSize || header.extraHeader != 0 ||
            sizeof header + uint64_t(header.count) * elementSize != size)
            return false;
        block->assign(bytes_.data() + pos_, size);
        pos_ += size;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// A new GArray holding the elements of a checked block.
HGLOBAL ArrayFromBlock(const std::string& block, uint16_t growBy) {
    GArrayHeader header;
    memcpy(&header, block.data(), sizeof header);
    HGLOBAL array = CreateAry(header.elementSize, sizeof header, growBy);
    if (!array || !SetArySize(array, header.count)) {
        FreeGlobal(array);
        return nullptr;
    }
    GlobalLockGuard lock(array);
    memcpy(AryElement(lock.get(), 0), block.data() + sizeof header, block.size() - sizeof header);
    return array;
}

// The file's bytes: the save time, then the contents, then the trailer when
// there is one. Empty when the table cannot be read.
std::string TaskCacheBytes(time_t saveTime, uint32_t dayTotal, HGLOBAL appSlots,
                           const std::vector<PendingBooking>& pending, const uint32_t* trailer) {
    std::string slotsBlock = appSlots ? UsedBlock(appSlots) : EmptyBlock(sizeof(AppSlot));
    if (slotsBlock.empty() || slotsBlock.size() < sizeof(GArrayHeader)) return std::string();
    GArrayHeader header;
    memcpy(&header, slotsBlock.data(), sizeof header);
    std::vector<std::string> documentBlocks;
    for (uint32_t i = 0; i < header.count; ++i) {
        AppSlot slot;
        memcpy(&slot, slotsBlock.data() + sizeof header + i * sizeof slot, sizeof slot);
        documentBlocks.push_back(slot.documents ? UsedBlock(AsHandle(slot.documents)) : std::string());
    }
    // Each pending booking as a slot of its own after the table's.
    for (const PendingBooking& booking : pending) {
        AppSlot slot = booking.application;
        slot.documents = 0;
        slotsBlock.append(reinterpret_cast<const char*>(&slot), sizeof slot);
        std::string documents = EmptyBlock(sizeof(DocumentRecord));
        GArrayHeader one;
        memcpy(&one, documents.data(), sizeof one);
        one.count = 1;
        memcpy(&documents[0], &one, sizeof one);
        DocumentRecord record = booking.record;
        record.windows = 0;
        documents.append(reinterpret_cast<const char*>(&record), sizeof record);
        documentBlocks.push_back(documents);
    }
    header.count = static_cast<uint16_t>(header.count + pending.size());
    memcpy(&slotsBlock[0], &header, sizeof header);

    std::string out;
    PutWord(out, static_cast<uint32_t>(saveTime));
    PutWord(out, dayTotal);
    PutWord(out, static_cast<uint32_t>(slotsBlock.size()));
    out += slotsBlock;
    for (const std::string& documents : documentBlocks) {
        PutWord(out, static_cast<uint32_t>(documents.size()));
        out += documents;
    }
    if (trailer) PutWord(out, *trailer);
    return out;
}

// The path and the contents past the save time of the last write that
// succeeded; cleared when a write fails or the file is moved or deleted.
struct WrittenCache {
    std::string path;
    time_t saveTime = 0;
    std::string contents;
};
WrittenCache s_written;

bool SameContents(const std::string& bytes, const std::string& contents) {
    return bytes.size() == contents.size() + kSaveTimeSize &&
           memcmp(bytes.data() + kSaveTimeSize, contents.data(), contents.size()) == 0;
}

bool WriteCacheBytes(const char* path, time_t saveTime, const std::string& bytes, DWORD* error) {
    s_written = WrittenCache();
    if (bytes.empty()) {
        if (error) *error = ERROR_INVALID_HANDLE;
        return false;
    }
    WholeFileWriter writer(path);
    writer.Write(bytes);
    if (!writer.Commit()) {
        if (error) *error = writer.error();
        return false;
    }
    s_written.path = path;
    s_written.saveTime = saveTime;
    s_written.contents.assign(bytes, kSaveTimeSize, std::string::npos);
    return true;
}

}  // namespace

bool WriteTaskCache(const char* path, time_t saveTime, uint32_t dayTotal, HGLOBAL appSlots,
                    const std::vector<PendingBooking>& pending, DWORD* error, const uint32_t* trailer) {
    return WriteCacheBytes(path, saveTime, TaskCacheBytes(saveTime, dayTotal, appSlots, pending, trailer), error);
}

bool WriteTaskCacheIfChanged(const char* path, time_t saveTime, uint32_t dayTotal, HGLOBAL appSlots,
                             const std::vector<PendingBooking>& pending, DWORD* error, const uint32_t* trailer) {
    std::string bytes = TaskCacheBytes(saveTime, dayTotal, appSlots, pending, trailer);
    bool recent = saveTime >= s_written.saveTime && saveTime - s_written.saveTime < kLongestUnsavedSeconds;
    if (!bytes.empty() && recent && s_written.path == path && SameContents(bytes, s_written.contents)) return true;
    return WriteCacheBytes(path, saveTime, bytes, error);
}

time_t WrittenTaskCacheTime() { return s_written.saveTime; }

void ForgetWrittenTaskCache() { s_written = WrittenCache(); }

CacheReadResult ReadTaskCache(const char* path, RestoredTaskTable* table, uint32_t* trailer) {
    *table = RestoredTaskTable();
    std::string bytes;
    switch (ReadFileBack(path, &bytes, kLargestCache)) {
    case FileReadResult::kMissing:
        return CacheReadResult::kMissing;
    case FileReadResult::kUnreadable:
        return CacheReadResult::kUnreadable;
    case FileReadResult::kTooLarge:
        return CacheReadResult::kDamaged;
    case FileReadResult::kRead:
        break;
    }
    if (trailer) {
        if (bytes.size() < sizeof *trailer) return CacheReadResult::kDamaged;
        memcpy(trailer, bytes.data() + bytes.size() - sizeof *trailer, sizeof *trailer);
        bytes.resize(bytes.size() - sizeof *trailer);
    }

    // Check everything before building anything.
    Reader reader(bytes);
    uint32_t saveTime = 0, dayTotal = 0, size = 0;
    std::string slotsBlock;
    if (!reader.Word(&saveTime) || !reader.Word(&dayTotal) || !reader.Word(&size) ||
        !reader.Block(size, sizeof(AppSlot), &slotsBlock))
        return CacheReadResult::kDamaged;
    GArrayHeader header;
    memcpy(&header, slotsBlock.data(), sizeof header);
    std::vector<std::string> documentBlocks(header.count);
    for (auto& block : documentBlocks) {
        if (!reader.Word(&size)) return CacheReadResult::kDamaged;
        if (size != 0 && !reader.Block(size, sizeof(DocumentRecord), &block)) return CacheReadResult::kDamaged;
    }
    if (!reader.AtEnd()) return CacheReadResult::kDamaged;

    // The file is whole; only memory can be short, which a later try may
    // find. A table missing a slot's documents would be flushed, and the
    // file deleted, without them: all or nothing.
    std::vector<HGLOBAL> documents(header.count, nullptr);
    HGLOBAL slots = ArrayFromBlock(slotsBlock, 5);
    bool built = slots != nullptr;
    for (uint32_t i = 0; built && i < header.count; ++i)
        if (!documentBlocks[i].empty()) built = (documents[i] = ArrayFromBlock(documentBlocks[i], 5)) != nullptr;
    if (!built) {
        for (HGLOBAL array : documents) FreeGlobal(array);
        FreeGlobal(slots);
        return CacheReadResult::kUnreadable;
    }
    GlobalLockGuard lock(slots);
    for (uint32_t i = 0; i < header.count; ++i) {
        auto* slot = static_cast<AppSlot*>(AryElement(lock.get(), i));
        slot->documents = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(documents[i]));
        if (!documents[i]) continue;
        GlobalLockGuard docs(documents[i]);
        for (uint32_t d = 0; d < docs.as<GArrayHeader>()->count; ++d) {
            auto* document = static_cast<DocumentRecord*>(AryElement(docs.get(), d));
            // A document still open when the table was saved was open until
            // then at least: that is as near to its end as anyone knows. One
            // whose booking began is booked as it was saved, never changed:
            // its journal may exist and is recognised by that record.
            bool booking = (document->state & (kDocBooking | kDocBooked)) != 0;
            if (document->windows && !booking && document->end < saveTime) document->end = saveTime;
            document->windows = 0;  // handles of a dead run
        }
    }
    table->saveTime = static_cast<time_t>(saveTime);
    table->dayTotal = dayTotal;
    table->appSlots = slots;
    return CacheReadResult::kRestored;
}

void FreeRestoredTaskTable(RestoredTaskTable* table) {
    if (!table->appSlots) return;
    {
        GlobalLockGuard lock(table->appSlots);
        for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
            FreeGlobal(AsHandle(static_cast<AppSlot*>(AryElement(lock.get(), i))->documents));
    }
    FreeGlobal(table->appSlots);
    table->appSlots = nullptr;
}

std::string SetAsideCacheFile(const char* path) {
    std::string aside = std::string(path) + ".damaged";
    for (int n = 2; GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
        aside = std::string(path) + ".damaged" + std::to_string(n);
    // When it cannot be moved it stays where it is: never delete what may hold tasks.
    if (!FileOpMove(path, aside.c_str(), 0)) return std::string();
    if (s_written.path == path) ForgetWrittenTaskCache();
    return aside;
}
