// A small set of tracked applications with their document arrays, installed
// as the program's g_appSlots and current indexes for one test and put back
// afterwards.
#pragma once
#include <windows.h>

#include <cstdint>

#include "foundation/records.h"

class TrackedDocuments {
public:
    explicit TrackedDocuments(int applications);
    ~TrackedDocuments();
    TrackedDocuments(const TrackedDocuments&) = delete;
    TrackedDocuments& operator=(const TrackedDocuments&) = delete;

    HGLOBAL documents(int app) const;
    // Appends a fresh document (counters -1, as the tracker adds one); its index.
    int Add(int app, const char* name = "Plan.dwg");
    // A copy of one document.
    DocumentRecord Get(int app, int doc) const;
    // Makes a document current (-1 for none) under the document lock.
    void MakeCurrent(int app, int doc);

private:
    HGLOBAL slots_;
    HGLOBAL savedSlots_;
    int32_t savedApp_, savedDoc_;
    uint32_t savedIdle_;
};
