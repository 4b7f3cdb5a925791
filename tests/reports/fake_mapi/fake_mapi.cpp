// A small MAPI message store for the calendar export's tests, built as
// "mapi32.dll": one profile, a stores table with a non-default store before
// the default one, a root folder that names the calendar, and a calendar in
// which saved messages keep the properties set on them. Every object and
// every block handed out is counted until it is released or freed, and any
// step can be told to fail. Where a real store is strict, so is this one:
// logging on needs MAPIInitialize, initialise and uninitialise are counted in
// pairs, and SetProps refuses tags that are no property (id 0, untyped, an
// error, a named id it never handed out).
#include <windows.h>
#include <mapix.h>
#include <mapiutil.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fake_mapi_control.h"

namespace {
// Entry ids are compared by their bytes with no terminator (SameId checks length, then memcmp), so
// each id's length is its strlen. The default store's id is listed second in StoresTable.
constexpr char kDefaultStoreId[] = "DEFAULT-STORE";
constexpr char kOtherStoreId[] = "OTHER-STORE";
constexpr char kRootId[] = "ROOT-FOLDER";
constexpr char kCalendarId[] = "CALENDAR";
// The only property tag RootFolder::GetProps answers with a value. Any other tag asked for comes
// back as PT_ERROR.
constexpr ULONG kAppointmentEntryId = PROP_TAG(PT_BINARY, 0x36D0);
// The first id handed out for a named property. The n-th distinct name gets kFirstNamedId + n, so
// ids below it are plain properties.
constexpr ULONG kFirstNamedId = 0x8000;

// Which one step fails until FakeMapiReset sets another. Each step is compared to it with ==, so
// at most one step fails at a time.
int g_failure = kFakeFailNone;
HRESULT g_initializeResult = S_OK;
// Raised by each Counted constructor and lowered by its destructor. FakeMapiReset never clears it,
// so a leak stays visible across resets.
int g_liveObjects = 0;
int g_badFrees = 0;
int g_initializations = 0;
int g_unpairedUninitializes = 0;
int g_refusedSetProps = 0;
// A numeric name that GetIDsFromNames will not map. Zero, the reset value, is the name no test
// asks for.
LONG g_refusedName = 0;
std::set<void*> g_blocks;
// The named-property table shared by every Message. A name's index here fixes its id, so the same
// name gets the same id in each later message until reset.
std::vector<std::pair<GUID, LONG>> g_names;
// One entry per successful SaveChanges, holding that message's properties in the order SetProps
// received them.
std::vector<std::vector<FakeSavedProp>> g_saved;

// Compares for equality only, so kFakeFailNone never matches a step that is checked.
bool Failing(int step) { return g_failure == step; }

// Each block is zero-filled and remembered in g_blocks until Free. FakeMapiHeld counts it as held
// until then.
void* Allocate(size_t size) {
    void* block = calloc(1, size);
    g_blocks.insert(block);
    return block;
}

// A block that is not in g_blocks is never passed to free. Such a block was never handed out or
// was freed already. It is counted in g_badFrees instead.
void Free(void* block) {
    if (!block) return;
    if (!g_blocks.erase(block)) {
        ++g_badFrees;
        return;
    }
    free(block);
}

// A null id never matches, whatever the size.
bool SameId(ULONG size, LPENTRYID id, const char* text) {
    return id && size == strlen(text) && memcmp(id, text, size) == 0;
}

// Property values with binary data in one block, as MAPI hands them out.
SPropValue* BinaryValues(const std::vector<std::pair<ULONG, std::string>>& values) {
    // The values and their binary data share one block, so one MAPIFreeBuffer releases both. The
    // data area starts right after the last SPropValue. For two values of 6 and 10 bytes, the
    // block is 2*sizeof(SPropValue)+16 bytes and the second lpb points 6 bytes into the data area.
    size_t size = values.size() * sizeof(SPropValue);
    for (const auto& value : values) size += value.second.size();
    auto* props = static_cast<SPropValue*>(Allocate(size));
    auto* data = reinterpret_cast<BYTE*>(props + values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        props[i].ulPropTag = values[i].first;
        // PT_LONG values arrive as decimal text (QueryAll passes std::to_string of the flags) and
        // are parsed back here. They take no space in the data area.
        if (PROP_TYPE(values[i].first) == PT_LONG) {
            props[i].Value.l = static_cast<LONG>(strtoul(values[i].second.c_str(), nullptr, 10));
            continue;
        }
        // The text of an error entry is ignored. Every PT_ERROR value reads MAPI_E_NOT_FOUND and
        // uses no data bytes.
        if (PROP_TYPE(values[i].first) == PT_ERROR) {
            props[i].Value.err = MAPI_E_NOT_FOUND;
            continue;
        }
        props[i].Value.bin.cb = static_cast<ULONG>(values[i].second.size());
        props[i].Value.bin.lpb = data;
        memcpy(data, values[i].second.data(), values[i].second.size());
        data += values[i].second.size();
    }
    return props;
}

// Supplies IUnknown for every object of the store. The count starts at 1, so an object fresh from
// new is handed out already holding the caller's reference. QueryInterface refuses every
// interface, so callers must use the pointer they were given.
template <typename I>
class Counted : public I {
public:
    Counted() { ++g_liveObjects; }
    virtual ~Counted() { --g_liveObjects; }
    STDMETHODIMP QueryInterface(REFIID, LPVOID* out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes. The destructor then lowers
    // g_liveObjects.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

// The MAPI method-list macros put this after each method declaration. Every interface method a
// subclass does not override therefore returns MAPI_E_NO_SUPPORT.
#define FAKE_UNSUPPORTED \
    override { return MAPI_E_NO_SUPPORT; }

class SessionBase : public Counted<IMAPISession> {
public:
    MAPI_IMAPISESSION_METHODS(FAKE_UNSUPPORTED)
};
class TableBase : public Counted<IMAPITable> {
public:
    MAPI_IMAPITABLE_METHODS(FAKE_UNSUPPORTED)
};
class StoreBase : public Counted<IMsgStore> {
public:
    MAPI_IMAPIPROP_METHODS(FAKE_UNSUPPORTED)
    MAPI_IMSGSTORE_METHODS(FAKE_UNSUPPORTED)
};
class FolderBase : public Counted<IMAPIFolder> {
public:
    MAPI_IMAPIPROP_METHODS(FAKE_UNSUPPORTED)
    MAPI_IMAPICONTAINER_METHODS(FAKE_UNSUPPORTED)
    MAPI_IMAPIFOLDER_METHODS(FAKE_UNSUPPORTED)
};
class MessageBase : public Counted<IMessage> {
public:
    MAPI_IMAPIPROP_METHODS(FAKE_UNSUPPORTED)
    MAPI_IMESSAGE_METHODS(FAKE_UNSUPPORTED)
};

// The table GetMsgStoresTable hands out. It answers only through QueryAll, reached via
// FakeHrQueryAllRows.
class StoresTable : public TableBase {
public:
    struct Row {
        std::string entryId;
        ULONG resourceFlags;
    };

    // The non-default store comes first, so a caller that takes the first row without restricting
    // on the default flag opens the wrong store. With kFakeFailNoDefaultStore no row carries the
    // flag.
    StoresTable() {
        rows_.push_back({kOtherStoreId, 0});
        rows_.push_back({kDefaultStoreId, Failing(kFakeFailNoDefaultStore) ? 0u : STATUS_DEFAULT_STORE});
    }

    // Returns the whole table at once. Each row's properties are a separate block, as
    // FakeFreeProws expects.
    HRESULT QueryAll(LPSPropTagArray columns, LPSRestriction restriction, LPSRowSet* out) {
        *out = nullptr;
        if (Failing(kFakeFailQueryRows)) return MAPI_E_CALL_FAILED;
        if (!columns) return MAPI_E_INVALID_PARAMETER;
        // The only restriction understood is a bitmask on PR_RESOURCE_FLAGS. Anything else fails
        // with MAPI_E_TOO_COMPLEX rather than being ignored.
        if (restriction && (restriction->rt != RES_BITMASK || restriction->res.resBitMask.ulPropTag != PR_RESOURCE_FLAGS))
            return MAPI_E_TOO_COMPLEX;
        std::vector<const Row*> chosen;
        for (const Row& row : rows_) {
            if (restriction) {
                // A row is kept when whether the mask is set agrees with the relation. BMR_NEZ
                // with STATUS_DEFAULT_STORE keeps only the default store. The BMR_EQZ relation
                // keeps the other one. If kFakeFailNoDefaultStore is set, BMR_NEZ keeps nothing
                // and cRows is 0.
                bool set = (row.resourceFlags & restriction->res.resBitMask.ulMask) != 0;
                if (set != (restriction->res.resBitMask.relBMR == BMR_NEZ)) continue;
            }
            chosen.push_back(&row);
        }
        // Room for at least one row is allocated even when none is chosen, so an empty result is
        // still a valid block the caller frees.
        auto* set = static_cast<LPSRowSet>(Allocate(CbNewSRowSet(chosen.size() ? chosen.size() : 1)));
        set->cRows = static_cast<ULONG>(chosen.size());
        for (size_t i = 0; i < chosen.size(); ++i) {
            std::vector<std::pair<ULONG, std::string>> values;
            for (ULONG c = 0; c < columns->cValues; ++c) {
                ULONG tag = columns->aulPropTag[c];
                // Column order follows the caller's tag array. Columns other than the entry id and
                // resource flags come back as PT_ERROR with the same property id.
                if (tag == PR_ENTRYID) values.push_back({tag, chosen[i]->entryId});
                else if (tag == PR_RESOURCE_FLAGS) values.push_back({tag, std::to_string(chosen[i]->resourceFlags)});
                else values.push_back({PROP_TAG(PT_ERROR, PROP_ID(tag)), ""});
            }
            set->aRow[i].cValues = columns->cValues;
            set->aRow[i].lpProps = BinaryValues(values);
        }
        *out = set;
        return S_OK;
    }

private:
    std::vector<Row> rows_;
};

// The message returned by Calendar::CreateMessage. It collects properties through SetProps and
// copies them to g_saved only on SaveChanges.
class Message : public MessageBase {
public:
    // Maps each MNID_ID name to a named id, or to a PT_ERROR tag with the warning
    // MAPI_W_ERRORS_RETURNED. Names already known keep their index. New ones are appended only
    // when MAPI_CREATE is passed. With an empty table, the first new name gets 0x8000 and the
    // second 0x8001. The returned tag array is one allocated block the caller frees.
    STDMETHODIMP GetIDsFromNames(ULONG count, LPMAPINAMEID* names, ULONG flags, LPSPropTagArray* tags) override {
        auto* out = static_cast<LPSPropTagArray>(Allocate(CbNewSPropTagArray(count)));
        out->cValues = count;
        HRESULT result = S_OK;
        for (ULONG i = 0; i < count; ++i) {
            out->aulPropTag[i] = PROP_TAG(PT_ERROR, 0);
            if (names[i]->ulKind != MNID_ID) {
                result = MAPI_W_ERRORS_RETURNED;
                continue;
            }
            std::pair<GUID, LONG> name(*names[i]->lpguid, names[i]->Kind.lID);
            size_t index = 0;
            while (index < g_names.size() &&
                   !(IsEqualGUID(g_names[index].first, name.first) && g_names[index].second == name.second))
                ++index;
            // A store whose name table is full or read-only maps no new name.
            if (name.second == g_refusedName) {
                result = MAPI_W_ERRORS_RETURNED;
                continue;
            }
            if (index == g_names.size()) {
                if (!(flags & MAPI_CREATE)) {
                    result = MAPI_W_ERRORS_RETURNED;
                    continue;
                }
                g_names.push_back(name);
            }
            // The type is left PT_UNSPECIFIED. The caller must combine the id with the type it
            // writes, or IsProperty will refuse the tag.
            out->aulPropTag[i] = PROP_TAG(PT_UNSPECIFIED, kFirstNamedId + index);
        }
        *tags = out;
        return result;
    }

    // All-or-nothing: every tag is checked before any is stored, so one bad tag refuses the whole
    // call and nothing is kept.
    STDMETHODIMP SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override {
        if (problems) *problems = nullptr;
        if (Failing(kFakeFailSetProps)) return MAPI_E_CALL_FAILED;
        for (ULONG i = 0; i < count; ++i) {
            if (!IsProperty(values[i].ulPropTag)) {
                ++g_refusedSetProps;
                return MAPI_E_INVALID_PARAMETER;
            }
        }
        for (ULONG i = 0; i < count; ++i) props_.push_back(Saved(values[i]));
        return S_OK;
    }

    // Each call appends a copy of everything set so far. A message whose changes are never saved
    // adds nothing to FakeMapiSavedCount.
    STDMETHODIMP SaveChanges(ULONG) override {
        if (Failing(kFakeFailSaveChanges)) return MAPI_E_CALL_FAILED;
        g_saved.push_back(props_);
        return S_OK;
    }

private:
    // A named id counts only once GetIDsFromNames has handed it out. With two names mapped, 0x8001
    // passes and 0x8002 is refused, since 2 < 2 is false.
    static bool IsProperty(ULONG tag) {
        ULONG id = PROP_ID(tag), type = PROP_TYPE(tag);
        if (id == 0 || type == PT_UNSPECIFIED || type == PT_ERROR) return false;
        return id < kFirstNamedId || id - kFirstNamedId < g_names.size();
    }

    static FakeSavedProp Saved(const SPropValue& value) {
        FakeSavedProp saved;
        // Zeroing first leaves the unused fields empty or zero. For example, a PT_LONG property
        // keeps only its tag.
        memset(&saved, 0, sizeof saved);
        saved.tag = value.ulPropTag;
        ULONG id = PROP_ID(value.ulPropTag);
        if (id >= kFirstNamedId && id - kFirstNamedId < g_names.size()) {
            saved.named = true;
            saved.set = g_names[id - kFirstNamedId].first;
            saved.name = g_names[id - kFirstNamedId].second;
        }
        switch (PROP_TYPE(value.ulPropTag)) {
        case PT_STRING8:
            // At most sizeof text - 1 bytes are copied into the zeroed buffer, so the last byte
            // stays 0 and longer text is cut at 1023 characters. A null string is saved as empty.
            strncpy(saved.text, value.Value.lpszA ? value.Value.lpszA : "", sizeof saved.text - 1);
            break;
        case PT_SYSTIME:
            saved.time = value.Value.ft;
            break;
        case PT_BOOLEAN:
            saved.flag = value.Value.b;
            break;
        }
        return saved;
    }

    std::vector<FakeSavedProp> props_;
};

// The calendar folder. It does nothing but create messages.
class Calendar : public FolderBase {
public:
    STDMETHODIMP CreateMessage(LPCIID, ULONG, LPMESSAGE* message) override {
        *message = nullptr;
        if (Failing(kFakeFailCreateMessage)) return MAPI_E_CALL_FAILED;
        *message = new Message;
        return S_OK;
    }
};

class RootFolder : public FolderBase {
public:
    // The requested entry id is always answered, even when its value is an error. With
    // kFakeFailRootNoCalendar the call still succeeds, with MAPI_W_ERRORS_RETURNED and a PT_ERROR
    // value, so callers must check the value's type, not just the result.
    STDMETHODIMP GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* values) override {
        *count = 0;
        *values = nullptr;
        if (Failing(kFakeFailRootProps)) return MAPI_E_CALL_FAILED;
        std::vector<std::pair<ULONG, std::string>> out;
        HRESULT result = S_OK;
        for (ULONG i = 0; i < tags->cValues; ++i) {
            if (tags->aulPropTag[i] == kAppointmentEntryId && !Failing(kFakeFailRootNoCalendar)) {
                out.push_back({kAppointmentEntryId, kCalendarId});
            } else {
                out.push_back({PROP_TAG(PT_ERROR, PROP_ID(tags->aulPropTag[i])), ""});
                result = MAPI_W_ERRORS_RETURNED;
            }
        }
        *count = tags->cValues;
        *values = BinaryValues(out);
        return result;
    }
};

class Store : public StoreBase {
public:
    // The entry id and the optional message class are separate blocks. Both count as held until
    // the caller frees each.
    STDMETHODIMP GetReceiveFolder(LPTSTR, ULONG, ULONG* size, LPENTRYID* id, LPTSTR* explicitClass) override {
        *size = 0;
        *id = nullptr;
        if (Failing(kFakeFailReceiveFolder)) return MAPI_E_CALL_FAILED;
        *size = static_cast<ULONG>(strlen(kRootId));
        *id = static_cast<LPENTRYID>(Allocate(*size));
        memcpy(*id, kRootId, *size);
        if (explicitClass) {
            *explicitClass = static_cast<LPTSTR>(Allocate(sizeof "IPM"));
            strcpy(*explicitClass, "IPM");
        }
        return S_OK;
    }

    // Opens only the root folder and the calendar by their ids. Any other id gives
    // MAPI_E_NOT_FOUND before any failure step is checked.
    STDMETHODIMP OpenEntry(ULONG size, LPENTRYID id, LPCIID, ULONG flags, ULONG* type, LPUNKNOWN* opened) override {
        *opened = nullptr;
        bool root = SameId(size, id, kRootId), calendar = SameId(size, id, kCalendarId);
        if (!root && !calendar) return MAPI_E_NOT_FOUND;
        // One failure flag per folder, so a test can make the root open fine and the calendar
        // fail, or the other way round.
        if (Failing(root ? kFakeFailOpenRoot : kFakeFailOpenCalendar)) return MAPI_E_CALL_FAILED;
        // Appointments are written into the calendar: it must be opened for that.
        if (calendar && !(flags & MAPI_MODIFY)) return MAPI_E_NO_ACCESS;
        // A wrong type is only reported. A real folder is still created and handed out, so the
        // caller must release it even when it rejects the type.
        bool wrongType = Failing(root ? kFakeFailRootWrongType : kFakeFailCalendarWrongType);
        *type = wrongType ? MAPI_MESSAGE : MAPI_FOLDER;
        IMAPIFolder* folder = root ? static_cast<IMAPIFolder*>(new RootFolder) : new Calendar;
        *opened = folder;
        return S_OK;
    }
};

class Session : public SessionBase {
public:
    // Each call creates a new StoresTable, which reads the current failure setting in its
    // constructor.
    STDMETHODIMP GetMsgStoresTable(ULONG, LPMAPITABLE* table) override {
        *table = nullptr;
        if (Failing(kFakeFailStoresTable)) return MAPI_E_CALL_FAILED;
        *table = new StoresTable;
        return S_OK;
    }

    // A store opened without MDB_WRITE is refused, because appointments are written into it.
    STDMETHODIMP OpenMsgStore(ULONG_PTR, ULONG size, LPENTRYID id, LPCIID, ULONG flags, LPMDB* store) override {
        *store = nullptr;
        if (Failing(kFakeFailOpenStore)) return MAPI_E_CALL_FAILED;
        // Only the default store holds a calendar in this profile.
        if (!SameId(size, id, kDefaultStoreId)) return MAPI_E_NOT_FOUND;
        if (!(flags & MDB_WRITE)) return MAPI_E_NO_ACCESS;
        *store = new Store;
        return S_OK;
    }
};
}  // namespace

extern "C" {
// Only successful calls are counted, so a failing initialise needs no matching uninitialise.
HRESULT WINAPI FakeMapiInitialize(LPVOID) {
    if (SUCCEEDED(g_initializeResult)) ++g_initializations;
    return g_initializeResult;
}

// An uninitialise with no initialisation left is counted as unpaired instead of driving the count
// below zero.
void WINAPI FakeMapiUninitialize() {
    if (g_initializations == 0)
        ++g_unpairedUninitializes;
    else
        --g_initializations;
}

// The checks run in this order, so an uninitialised library fails with MAPI_E_NOT_INITIALIZED
// whatever failure is set.
HRESULT WINAPI FakeMapiLogonEx(ULONG_PTR, LPSTR, LPSTR, ULONG flags, LPMAPISESSION* session) {
    *session = nullptr;
    if (g_initializations == 0) return MAPI_E_NOT_INITIALIZED;
    if (Failing(kFakeFailLogon)) return MAPI_E_LOGON_FAILED;
    // Without a profile name the caller must ask for the default profile.
    if (!(flags & MAPI_USE_DEFAULT)) return MAPI_E_USER_CANCEL;
    *session = new Session;
    return S_OK;
}

ULONG WINAPI FakeMapiFreeBuffer(LPVOID block) {
    Free(block);
    return 0;
}

// Frees each row's property block, then the row set, matching the layout QueryAll builds. A null
// set is ignored.
void WINAPI FakeFreeProws(LPSRowSet rows) {
    if (!rows) return;
    for (ULONG i = 0; i < rows->cRows; ++i) Free(rows->aRow[i].lpProps);
    Free(rows);
}

// Every table this store hands out is a StoresTable, which is why the cast holds. The sort order
// and row limit are ignored.
HRESULT WINAPI FakeHrQueryAllRows(LPMAPITABLE table, LPSPropTagArray columns, LPSRestriction restriction,
                                  LPSSortOrderSet, LONG, LPSRowSet* rows) {
    return static_cast<StoresTable*>(table)->QueryAll(columns, restriction, rows);
}

// Clears saved messages, names and the per-run counters. Live objects, held blocks and the
// initialisation count are kept, so leaks and unpaired calls survive a reset.
void FakeMapiReset(int failure) {
    g_failure = failure;
    g_initializeResult = S_OK;
    g_badFrees = 0;
    g_unpairedUninitializes = 0;
    g_refusedSetProps = 0;
    g_refusedName = 0;
    g_names.clear();
    g_saved.clear();
}

// A single number for everything outstanding. Tests compare it with the value taken before the
// export, not with zero.
int FakeMapiHeld() { return g_liveObjects + static_cast<int>(g_blocks.size()); }
int FakeMapiBadFrees() { return g_badFrees; }
int FakeMapiSavedCount() { return static_cast<int>(g_saved.size()); }

// The pointer stays valid only until the next SaveChanges or reset, since either may reallocate
// g_saved.
const FakeSavedProp* FakeMapiSavedProps(int message, int* count) {
    *count = 0;
    if (message < 0 || message >= static_cast<int>(g_saved.size())) return nullptr;
    *count = static_cast<int>(g_saved[message].size());
    return g_saved[message].data();
}

void FakeMapiSetInitializeResult(HRESULT result) { g_initializeResult = result; }
void FakeMapiRefuseName(LONG name) { g_refusedName = name; }
int FakeMapiInitializations() { return g_initializations; }
int FakeMapiUnpairedUninitializes() { return g_unpairedUninitializes; }
int FakeMapiRefusedSetProps() { return g_refusedSetProps; }
}
