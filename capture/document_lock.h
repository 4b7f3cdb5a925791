// The one lock shared by the main thread and the hook thread.
//
// The hook thread counts key presses and clicks into the current document
// while the main thread adds, removes and switches documents. Take the lock
// around every change to the application and document arrays, to the current
// application and document indexes, and to the counters and the idle time;
// the hook window counts its events under it too.
//
// Hold it only for the change itself: never across a dialog, a SendMessage or
// a plug-in call (the hook thread would wait, and with it every application
// whose key presses are being reported).
#pragma once

void LockDocuments();
void UnlockDocuments();
// True while the calling thread holds the lock (for checks before a
// SendMessage or a dialog).
bool DocumentsLockedByThisThread();

// Holds the lock for one scope. The lock may be taken again by the thread
// that holds it.
class DocumentLock {
public:
    DocumentLock() { LockDocuments(); }
    ~DocumentLock() { UnlockDocuments(); }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
};
