// The test message store's own controls, exported beside the MAPI entries:
// which step should fail, what was saved, and what is still held.
#pragma once
#include <windows.h>

#include <cstdint>

enum FakeMapiFailure : int {
    kFakeFailNone,
    kFakeFailLogon,
    kFakeFailStoresTable,
    kFakeFailQueryRows,
    kFakeFailNoDefaultStore,  // the stores table has no default store
    kFakeFailOpenStore,
    kFakeFailReceiveFolder,
    kFakeFailOpenRoot,
    kFakeFailRootWrongType,
    kFakeFailRootProps,
    kFakeFailRootNoCalendar,  // the root folder has no calendar id
    kFakeFailOpenCalendar,
    kFakeFailCalendarWrongType,
    kFakeFailCreateMessage,
    kFakeFailSetProps,
    kFakeFailSaveChanges,
};

// One property of a saved message. A named property is given by its set and
// numeric name; its tag then holds the id the store gave it.
struct FakeSavedProp {
    ULONG tag;
    bool named;
    GUID set;
    LONG name;
    char text[1024];  // PT_STRING8
    FILETIME time;    // PT_SYSTIME
    int flag;         // PT_BOOLEAN
};

extern "C" {
// Forgets every saved message, name and count; the next failure.
typedef void (*FakeMapiResetFn)(int failure);
// Objects not yet released plus buffers not yet freed.
typedef int (*FakeMapiHeldFn)();
// Frees of blocks the store never handed out.
typedef int (*FakeMapiBadFreesFn)();
typedef int (*FakeMapiSavedCountFn)();
typedef const FakeSavedProp* (*FakeMapiSavedPropsFn)(int message, int* count);
// MAPIInitialize's result from now on.
typedef void (*FakeMapiSetInitializeResultFn)(HRESULT result);
// GetIDsFromNames maps no id for this numeric name from now on (0: all mapped).
typedef void (*FakeMapiRefuseNameFn)(LONG name);
// Successful MAPIInitialize calls not yet ended by MAPIUninitialize.
typedef int (*FakeMapiInitializationsFn)();
// MAPIUninitialize calls without an initialisation left to end.
typedef int (*FakeMapiUnpairedUninitializesFn)();
// SetProps calls refused for a tag that is no property.
typedef int (*FakeMapiRefusedSetPropsFn)();
}
