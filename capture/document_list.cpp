#include "capture/document_list.h"

#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"

namespace {
constexpr uint16_t kDocumentsGrowBy = 5;
constexpr uint16_t kArrayHeaderSize = 12;
}  // namespace

int32_t AppSlotCount() { return g_appSlots ? AryCount(g_appSlots) : 0; }

bool ReadAppSlot(int32_t app, AppSlot* slot) {
    GlobalLockGuard slots(g_appSlots);
    if (!slots || app < 0 || app >= slots.as<GArrayHeader>()->count) return false;
    *slot = *static_cast<AppSlot*>(AryElement(slots.get(), static_cast<uint32_t>(app)));
    return true;
}

HGLOBAL DocumentsOf(int32_t app) {
    AppSlot slot;
    return ReadAppSlot(app, &slot) ? AsHandle(slot.documents) : nullptr;
}

HGLOBAL EnsureDocumentsOf(int32_t app) {
    GlobalLockGuard slots(g_appSlots);
    if (!slots || app < 0 || app >= slots.as<GArrayHeader>()->count) return nullptr;
    auto* slot = static_cast<AppSlot*>(AryElement(slots.get(), static_cast<uint32_t>(app)));
    if (!slot->documents) slot->documents = AsWord(CreateAry(sizeof(DocumentRecord), kArrayHeaderSize, kDocumentsGrowBy));
    return AsHandle(slot->documents);
}

uint16_t DocumentCount(int32_t app) {
    HGLOBAL documents = DocumentsOf(app);
    return documents ? AryCount(documents) : 0;
}

bool ReadDocument(int32_t app, int32_t doc, DocumentRecord* record) {
    return ChangeDocument(app, doc, [&](DocumentRecord& listed) { *record = listed; });
}

void ReleaseWindows(DocumentRecord& record) {
    if (record.windows) FreeGlobal(AsHandle(record.windows));
    record.windows = 0;
}

void RemoveDocumentAt(int32_t app, int32_t doc) {
    if (!ChangeDocument(app, doc, [](DocumentRecord& listed) { ReleaseWindows(listed); })) return;
    DeleteAryElement(DocumentsOf(app), static_cast<uint32_t>(doc));
    // Later documents move down by one: the current one must stay the same
    // document, and a removed current document is current no longer.
    if (app != g_currentApp) return;
    if (doc == g_currentDoc) {
        g_currentDoc = kNoIndex;
        g_accrualTick = 0;
    } else if (doc < g_currentDoc) {
        --g_currentDoc;
    }
}
