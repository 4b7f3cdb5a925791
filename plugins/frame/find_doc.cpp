#include "plugins/frame/find_doc.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "foundation/garray.h"
#include "plugins/frame/name_text.h"

namespace pluginframe {

namespace {

// Locks one of the host's arrays for a scope. The plug-ins keep no pointer
// into an array beyond such a scope: the host's append may move the block.
class ArrayLock {
public:
    ArrayLock(uint32_t handle, uint16_t elementSize)
        : handle_(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle))),
          data_(handle_ ? GlobalLock(handle_) : nullptr) {
        // A block that is not the array we expect is treated as empty.
        if (data_ && header()->elementSize != elementSize) {
            GlobalUnlock(handle_);
            data_ = nullptr;
        }
    }
    ~ArrayLock() {
        if (data_) GlobalUnlock(handle_);
    }
    ArrayLock(const ArrayLock&) = delete;
    ArrayLock& operator=(const ArrayLock&) = delete;
    uint16_t count() const { return data_ ? header()->count : 0; }
    template <typename T>
    T& at(uint32_t index) const { return *static_cast<T*>(AryElement(data_, index)); }

private:
    GArrayHeader* header() const { return static_cast<GArrayHeader*>(data_); }
    HGLOBAL handle_;
    void* data_;
};

constexpr uint32_t kNotFound = 0xFFFFFFFF;

// The handle of the current application's document list, 0 when there is none.
uint32_t CurrentDocumentList(const PluginContext& context) {
    if (!context.currentApp) return 0;
    int32_t app = *context.currentApp;
    ArrayLock slots(context.appSlots, sizeof(AppSlot));
    if (app < 0 || app >= slots.count()) return 0;
    return slots.at<AppSlot>(app).documents;
}

bool WindowListHas(uint32_t windows, uint32_t window) {
    ArrayLock list(windows, sizeof(uint32_t));
    for (uint32_t i = 0; i < list.count(); ++i)
        if (list.at<uint32_t>(i) == window) return true;
    return false;
}

// The first listed document whose key matches and whose windows are not all
// gone: kNotFound when none.
uint32_t FindByKey(uint32_t documents, std::string_view key, bool contains, uint32_t* windows) {
    ArrayLock list(documents, sizeof(DocumentRecord));
    for (uint32_t i = 0; i < list.count(); ++i) {
        const DocumentRecord& entry = list.at<DocumentRecord>(i);
        if (!entry.windows) continue;
        std::string_view entryKey = StoredKey(entry.task.description);
        if (contains ? MatchText(entryKey, key) : entryKey == key) {
            *windows = entry.windows;
            return i;
        }
    }
    return kNotFound;
}

void CopyText(char* field, size_t size, std::string_view text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memset(field, 0, size);
    memcpy(field, text.data(), length);
}

// An untitled listed document whose window now shows a named document was
// saved under that name: the entry takes the name and both are marked renamed.
uint32_t FindRenamedUntitled(uint32_t documents, DocumentRecord* doc) {
    ArrayLock list(documents, sizeof(DocumentRecord));
    for (uint32_t i = 0; i < list.count(); ++i) {
        DocumentRecord& entry = list.at<DocumentRecord>(i);
        if (entry.state != kDocUntitled || !entry.windows) continue;
        if (!WindowListHas(entry.windows, doc->windows)) continue;
        CopyText(entry.name, sizeof entry.name, std::string_view(doc->name, strnlen(doc->name, kMaxNameLength)));
        CopyText(entry.task.description, sizeof entry.task.description, StoredKey(doc->task.description));
        entry.state = kDocRenamed;
        doc->state = kDocRenamed;
        return i;
    }
    return kNotFound;
}

}  // namespace

uint8_t FindDocument(const AppRules& rules, PluginContext* context, DocumentRecord* doc, int16_t* index) {
    if (index) *index = -1;
    if (!context || !doc || !index) return 0;
    uint32_t documents = CurrentDocumentList(*context);
    std::string_view key = StoredKey(doc->task.description);

    // An exact key first, so "Plan.dwg" does not take the time of "Floor Plan.dwg".
    uint32_t windows = 0;
    uint32_t found = FindByKey(documents, key, false, &windows);
    if (found == kNotFound && rules.containsMatch) found = FindByKey(documents, key, true, &windows);
    if (found != kNotFound) {
        *index = static_cast<int16_t>(found);
        // Every lock is released here: the append may move the window list.
        if (!WindowListHas(windows, doc->windows) && context->append)
            context->append(reinterpret_cast<void*>(static_cast<uintptr_t>(windows)), &doc->windows);
        return 1;
    }

    found = FindRenamedUntitled(documents, doc);
    if (found != kNotFound) {
        *index = static_cast<int16_t>(found);
        return 1;
    }
    if (doc->state != kDocUntitled) doc->state = kDocNeedsJobData;
    return 0;
}

}  // namespace pluginframe
