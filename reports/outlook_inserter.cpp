#include "reports/outlook_inserter.h"

#include <mapidefs.h>
#include <mapitags.h>
#include <objbase.h>

#include <cstring>

#include "reports/outlook.h"

namespace {
// The entry identifier of the calendar, kept on the store's root folder.
constexpr ULONG kPrIpmAppointmentEntryId = PROP_TAG(PT_BINARY, 0x36D0);

constexpr ULONG kFirstNamedPropertyId = 0x8000;

constexpr char kAppointmentSet[] = "{00062002-0000-0000-C000-000000000046}";
constexpr char kCommonSet[] = "{00062008-0000-0000-C000-000000000046}";
constexpr LONG kLidAppointmentStart = 0x820D;
constexpr LONG kLidAppointmentEnd = 0x820E;
constexpr LONG kLidLocation = 0x8208;
constexpr LONG kLidRecurring = 0x8223;
constexpr LONG kLidCommonStart = 0x8516;
constexpr LONG kLidCommonEnd = 0x8517;
constexpr LONG kLidReminderSet = 0x8503;

[[noreturn]] void Fail(const char* text, uint32_t step) { throw COutlookCalendarItemInserterException(text, step); }

// An interface pointer released on scope exit.
template <typename T>
class Released {
public:
    Released() = default;
    ~Released() {
        if (p_) p_->Release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    T** out() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // Hands the pointer to the caller, who releases it from then on.
    T* take() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// A block MAPI allocated for us, freed with MAPIFreeBuffer on scope exit.
template <typename T>
class MapiBuffer {
public:
    explicit MapiBuffer(LPMAPIFREEBUFFER freeBuffer) : free_(freeBuffer) {}
    ~MapiBuffer() {
        if (p_) free_(p_);
    }
    MapiBuffer(const MapiBuffer&) = delete;
    MapiBuffer& operator=(const MapiBuffer&) = delete;
    T** out() { return &p_; }
    T* get() const { return p_; }

private:
    LPMAPIFREEBUFFER free_;
    T* p_ = nullptr;
};

// A row set, freed row by row with FreeProws on scope exit.
class RowSet {
public:
    explicit RowSet(COutlookCalendarItemInserter::FreeProwsFn freeRows) : free_(freeRows) {}
    ~RowSet() {
        if (rows_) free_(rows_);
    }
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;
    LPSRowSet* out() { return &rows_; }
    LPSRowSet get() const { return rows_; }

private:
    COutlookCalendarItemInserter::FreeProwsFn free_;
    LPSRowSet rows_ = nullptr;
};

// Opens an entry of the store that must be a folder; the failure texts differ
// by the folder meant.
IMAPIFolder* OpenFolder(IMsgStore* store, const SBinary& entryId, const char* openFailed, const char* wrongType) {
    ULONG type = 0;
    Released<IUnknown> opened;
    HRESULT result = store->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr, MAPI_MODIFY,
                                      &type, opened.out());
    if (FAILED(result) || !opened.get()) Fail(openFailed, kStepCalendarFolder);
    if (type != MAPI_FOLDER) Fail(wrongType, kStepCalendarFolder);
    // Opened without an interface id, a folder comes as its folder interface.
    return static_cast<IMAPIFolder*>(opened.take());
}

SPropValue StringValue(ULONG tag, const char* text) {
    SPropValue value{};
    value.ulPropTag = PROP_TAG(PT_STRING8, PROP_ID(tag));
    value.Value.lpszA = const_cast<char*>(text);
    return value;
}

SPropValue TimeValue(ULONG tag, const SYSTEMTIME& utc) {
    SPropValue value{};
    value.ulPropTag = PROP_TAG(PT_SYSTIME, PROP_ID(tag));
    SystemTimeToFileTime(&utc, &value.Value.ft);
    return value;
}

SPropValue FlagValue(ULONG tag, bool flag) {
    SPropValue value{};
    value.ulPropTag = PROP_TAG(PT_BOOLEAN, PROP_ID(tag));
    value.Value.b = flag ? 1 : 0;
    return value;
}
}  // namespace

COutlookCalendarItemInserterException::COutlookCalendarItemInserterException(const char* text, uint32_t code)
    : code_(code) {
    memset(message_, 0, sizeof message_);
    if (text) strncpy(message_, text, kMessageMax);
}

COutlookCalendarItemInserter::COutlookCalendarItemInserter() {
    // The destructor does not run for a constructor that throws: release here
    // what the steps before the failure opened.
    try {
        InitializeMAPI();
        Initialize();
    } catch (...) {
        ReleaseMAPIObjects();
        throw;
    }
}

COutlookCalendarItemInserter::~COutlookCalendarItemInserter() { ReleaseMAPIObjects(); }

void COutlookCalendarItemInserter::InitializeMAPI() {
    if (!g_mapiLibrary) InitializeMapiLibrary();
    if (!g_mapiLibrary) Fail("MAPI could not be initialized", kStepLibrary);
    logonEx_ = reinterpret_cast<LPMAPILOGONEX>(GetProcAddress(g_mapiLibrary, "MAPILogonEx"));
    freeProws_ = reinterpret_cast<FreeProwsFn>(GetProcAddress(g_mapiLibrary, "FreeProws@4"));
    queryAllRows_ = reinterpret_cast<HrQueryAllRowsFn>(GetProcAddress(g_mapiLibrary, "HrQueryAllRows@24"));
    freeBuffer_ = reinterpret_cast<LPMAPIFREEBUFFER>(GetProcAddress(g_mapiLibrary, "MAPIFreeBuffer"));
    if (!logonEx_) Fail("MAPILogonEx couldn't be loaded", kStepEntryPoints);
    if (!freeProws_) Fail("FreeProws couldn't be loaded", kStepEntryPoints);
    if (!queryAllRows_) Fail("HrQueryAllRows couldn't be loaded", kStepEntryPoints);
    if (!freeBuffer_) Fail("MAPIFreeBuffer couldn't be loaded", kStepEntryPoints);
}

void COutlookCalendarItemInserter::Initialize() {
    InitializeMAPISession();
    InitializeMsgStore();
    InitializeCalendarFolder();
}

void COutlookCalendarItemInserter::InitializeMAPISession() {
    HRESULT result = logonEx_(0, nullptr, nullptr, MAPI_NEW_SESSION | MAPI_USE_DEFAULT, &session_);
    if (FAILED(result) || !session_) {
        session_ = nullptr;
        Fail("MapiLogonEx failed in COutlookCalendarItemInserter::InitializeMAPISession", kStepSession);
    }
}

void COutlookCalendarItemInserter::InitializeMsgStore() {
    Released<IMAPITable> table;
    if (FAILED(session_->GetMsgStoresTable(0, table.out())) || !table.get())
        Fail("GetMsgStoresTable failed in COutlookCalendarItemInserter::InitializeMsgStore", kStepMsgStore);

    SPropTagArray columns = {1, {PR_ENTRYID}};
    SRestriction defaultStore{};
    defaultStore.rt = RES_BITMASK;
    defaultStore.res.resBitMask.relBMR = BMR_NEZ;
    defaultStore.res.resBitMask.ulPropTag = PR_RESOURCE_FLAGS;
    defaultStore.res.resBitMask.ulMask = STATUS_DEFAULT_STORE;
    RowSet rows(freeProws_);
    if (FAILED(queryAllRows_(table.get(), &columns, &defaultStore, nullptr, 0, rows.out())))
        Fail("HrQueryAllRows failed in COutlookCalendarItemInserter::InitializeMsgStore", kStepMsgStore);
    if (!rows.get())
        Fail("HrQueryAllRows returned a null result set when searching for the EID of the default message store "
             "in COutlookCalendarItemInserter::InitializeMsgStore",
             kStepMsgStore);
    if (rows.get()->cRows == 0)
        Fail("HrQueryAllRows returned 0 rows when searching for the EID of the default message store in "
             "COutlookCalendarItemInserter::InitializeMsgStore",
             kStepMsgStore);
    const SRow& first = rows.get()->aRow[0];
    if (first.cValues == 0 || !first.lpProps || PROP_TYPE(first.lpProps[0].ulPropTag) != PT_BINARY)
        Fail("HrQueryAllRows returned improper data when searching for the EID of the default message store in "
             "COutlookCalendarItemInserter::InitializeMsgStore",
             kStepMsgStore);

    const SBinary& entryId = first.lpProps[0].Value.bin;
    HRESULT result = session_->OpenMsgStore(0, entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr,
                                            MDB_WRITE, &store_);
    if (FAILED(result) || !store_) {
        store_ = nullptr;
        Fail("OpenMsgStore failed in COutlookCalendarItemInserter::InitializeMsgStore", kStepMsgStore);
    }
}

void COutlookCalendarItemInserter::InitializeCalendarFolder() {
    char noteClass[] = "IPM.Note";
    ULONG inboxIdSize = 0;
    MapiBuffer<ENTRYID> inboxId(freeBuffer_);
    if (FAILED(store_->GetReceiveFolder(noteClass, 0, &inboxIdSize, inboxId.out(), nullptr)) || !inboxId.get())
        Fail("GetReceiveFolder failed in COutlookCalendarItemInserter::InitializeCalendarFolder", kStepCalendarFolder);

    SBinary rootId = {inboxIdSize, reinterpret_cast<LPBYTE>(inboxId.get())};
    Released<IMAPIFolder> root;
    *root.out() = OpenFolder(store_, rootId,
                             "Failed to open the root folder in COutlookCalendarItemInserter::InitializeCalendarFolder",
                             "Opened root folder appears to be of the wrong type in "
                             "COutlookCalendarItemInserter::InitializeCalendarFolder");

    SPropTagArray calendarTag = {1, {kPrIpmAppointmentEntryId}};
    ULONG count = 0;
    MapiBuffer<SPropValue> values(freeBuffer_);
    HRESULT result = root->GetProps(&calendarTag, 0, &count, values.out());
    // A warning result means the property is missing: its value is an error.
    if (FAILED(result) || !values.get() || count == 0 || values.get()[0].ulPropTag != kPrIpmAppointmentEntryId)
        Fail("Couldn't open the calendar EntryID property off of the root folder in "
             "COutlookCalendarItemInserter::InitializeCalendarFolder",
             kStepCalendarFolder);

    calendar_ = OpenFolder(store_, values.get()[0].Value.bin,
                           "OpenEntry failed in COutlookCalendarItemInserter::InitializeCalendarFolder",
                           "Opened calendar folder appears to be of the wrong type in "
                           "COutlookCalendarItemInserter::InitializeCalendarFolder");
}

void COutlookCalendarItemInserter::ReleaseMAPIObjects() {
    if (calendar_) calendar_->Release();
    calendar_ = nullptr;
    if (store_) store_->Release();
    store_ = nullptr;
    if (session_) session_->Release();
    session_ = nullptr;
}

ULONG COutlookCalendarItemInserter::GetNamedPropertyTag(IMessage* message, LONG name, const char* propertySet) {
    WCHAR wide[64];
    if (!MultiByteToWideChar(CP_ACP, 0, propertySet, -1, wide, ARRAYSIZE(wide))) return 0;
    GUID set;
    if (FAILED(CLSIDFromString(wide, &set))) return 0;
    MAPINAMEID id{};
    id.lpguid = &set;
    id.ulKind = MNID_ID;
    id.Kind.lID = name;
    LPMAPINAMEID names[] = {&id};
    MapiBuffer<SPropTagArray> tags(freeBuffer_);
    // Created when missing: a store in which no appointment was ever written
    // has no ids for these names yet, and the times would be dropped.
    if (FAILED(message->GetIDsFromNames(1, names, MAPI_CREATE, tags.out())) || !tags.get() || tags.get()->cValues == 0)
        return 0;
    ULONG tag = tags.get()->aulPropTag[0];
    // Named properties live at ids from 0x8000; anything else is no answer.
    if (PROP_TYPE(tag) == PT_ERROR || PROP_ID(tag) < kFirstNamedPropertyId) return 0;
    return PROP_TAG(PT_UNSPECIFIED, PROP_ID(tag));
}

void COutlookCalendarItemInserter::InsertCalendarItem(const char* subject, const char* body, const char* location,
                                                      const SYSTEMTIME& startUtc, const SYSTEMTIME& endUtc) {
    Released<IMessage> message;
    if (FAILED(calendar_->CreateMessage(nullptr, 0, message.out())) || !message.get())
        Fail("CreateMessage failed in COutlookCalendarItemInserter::InsertCalendarItem", kStepInsertItem);

    IMessage* m = message.get();
    // An appointment without its times or place is worse than none: a name
    // the store cannot map fails the whole item before anything is set.
    const struct {
        LONG name;
        const char* set;
    } named[] = {
        {kLidAppointmentStart, kAppointmentSet}, {kLidAppointmentEnd, kAppointmentSet},
        {kLidLocation, kAppointmentSet},         {kLidCommonStart, kCommonSet},
        {kLidCommonEnd, kCommonSet},             {kLidReminderSet, kCommonSet},
        {kLidRecurring, kAppointmentSet},
    };
    ULONG tags[ARRAYSIZE(named)];
    for (size_t i = 0; i < ARRAYSIZE(named); ++i) {
        tags[i] = GetNamedPropertyTag(m, named[i].name, named[i].set);
        if (PROP_ID(tags[i]) == 0)
            Fail("GetIDsFromNames failed in COutlookCalendarItemInserter::InsertCalendarItem", kStepInsertItem);
    }

    char appointmentClass[] = "IPM.Appointment";
    SPropValue values[] = {
        StringValue(PR_MESSAGE_CLASS, appointmentClass),
        StringValue(PR_SUBJECT, subject),
        StringValue(PR_BODY, body),
        TimeValue(tags[0], startUtc),
        TimeValue(tags[1], endUtc),
        StringValue(tags[2], location),
        TimeValue(tags[3], startUtc),
        TimeValue(tags[4], endUtc),
        FlagValue(PR_DELETE_AFTER_SUBMIT, false),
        FlagValue(tags[5], false),
        FlagValue(tags[6], false),
    };
    if (FAILED(m->SetProps(ARRAYSIZE(values), values, nullptr)))
        Fail("SetProps failed in COutlookCalendarItemInserter::InsertCalendarItem", kStepInsertItem);
    if (FAILED(m->SaveChanges(FORCE_SAVE)))
        Fail("SaveChanges failed in COutlookCalendarItemInserter::InsertCalendarItem", kStepInsertItem);
}
