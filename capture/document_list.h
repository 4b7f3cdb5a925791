// Access to the task table's per-application document lists for the tracker.
// Changes that move a list or the current indexes are made under the
// document lock, since the hook thread counts into the current document.
#pragma once
#include <windows.h>
#include <cstdint>

#include "foundation/records.h"

inline HGLOBAL AsHandle(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }
inline uint32_t AsWord(HGLOBAL handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

int32_t AppSlotCount();
// A copy of the AppSlot; false when the index is out of range.
bool ReadAppSlot(int32_t app, AppSlot* slot);
// The documents list of an application (0 when it has none).
HGLOBAL DocumentsOf(int32_t app);
// The same, created when missing.
HGLOBAL EnsureDocumentsOf(int32_t app);
uint16_t DocumentCount(int32_t app);

// A copy of a listed document; false when there is no such document.
bool ReadDocument(int32_t app, int32_t doc, DocumentRecord* record);
// Calls change(DocumentRecord&) on a listed document under its memory lock.
template <typename Change>
bool ChangeDocument(int32_t app, int32_t doc, Change change);

// Frees the document's window list and removes it from its list, keeping the
// current document index pointing at the same document. The caller holds the
// document lock.
void RemoveDocumentAt(int32_t app, int32_t doc);
// Frees a document's window list and marks it closed (windows 0).
void ReleaseWindows(DocumentRecord& record);

// ---- implementation of the template ----
#include "foundation/garray.h"
#include "foundation/memory.h"

template <typename Change>
bool ChangeDocument(int32_t app, int32_t doc, Change change) {
    HGLOBAL documents = DocumentsOf(app);
    GlobalLockGuard lock(documents);
    if (!lock || doc < 0 || doc >= lock.as<GArrayHeader>()->count) return false;
    change(*static_cast<DocumentRecord*>(AryElement(lock.get(), static_cast<uint32_t>(doc))));
    return true;
}
