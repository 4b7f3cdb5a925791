#include "support/documents.h"

#include <cstring>

#include "foundation/app_state.h"
#include "capture/document_lock.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"

TrackedDocuments::TrackedDocuments(int applications)
    : savedSlots_(g_appSlots), savedApp_(g_currentApp), savedDoc_(g_currentDoc), savedIdle_(g_idleMs) {
    slots_ = CreateAry(sizeof(AppSlot), 12, 5);
    for (int i = 0; i < applications; ++i) {
        AppSlot slot = {};
        slot.applicationId = 0x41414100u + static_cast<uint32_t>(i);
        slot.documents = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(CreateAry(sizeof(DocumentRecord), 12, 5)));
        AppendAryElement(slots_, &slot);
    }
    DocumentLock lock;
    g_appSlots = slots_;
    g_currentApp = kNoIndex;
    g_currentDoc = kNoIndex;
}

TrackedDocuments::~TrackedDocuments() {
    {
        DocumentLock lock;
        g_appSlots = savedSlots_;
        g_currentApp = savedApp_;
        g_currentDoc = savedDoc_;
        g_idleMs = savedIdle_;
    }
    for (int i = 0, n = AryCount(slots_); i < n; ++i) FreeGlobal(documents(i));
    FreeGlobal(slots_);
}

HGLOBAL TrackedDocuments::documents(int app) const {
    GlobalLockGuard lock(slots_);
    auto* slot = static_cast<AppSlot*>(AryElement(lock.get(), static_cast<uint32_t>(app)));
    return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot->documents));
}

int TrackedDocuments::Add(int app, const char* name) {
    DocumentRecord doc;
    memset(&doc, 0, sizeof doc);
    CopyText(doc.name, sizeof doc.name, name);
    doc.keystrokes = -1;
    doc.mouseClicks = -1;
    DocumentLock lock;
    return AppendAryElement(documents(app), &doc);
}

DocumentRecord TrackedDocuments::Get(int app, int doc) const {
    DocumentLock lock;
    GlobalLockGuard locked(documents(app));
    DocumentRecord copy;
    memcpy(&copy, AryElement(locked.get(), static_cast<uint32_t>(doc)), sizeof copy);
    return copy;
}

void TrackedDocuments::MakeCurrent(int app, int doc) {
    DocumentLock lock;
    g_currentApp = app;
    g_currentDoc = doc;
}
