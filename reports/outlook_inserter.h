// One appointment written through Extended MAPI: log on to the default
// profile, open the default message store and its calendar folder, create
// and save the appointment, release everything. One object per appointment;
// nothing is kept between tasks.
#pragma once
#include <windows.h>
#include <mapix.h>

#include <cstdint>

// The step that failed, as the exception's code.
enum OutlookInsertStep : uint32_t {
    kStepLibrary = 1,         // the MAPI library is not loaded
    kStepEntryPoints = 2,     // an entry point is missing
    kStepSession = 3,         // logging on
    kStepMsgStore = 4,        // opening the default message store
    kStepCalendarFolder = 5,  // opening its calendar folder
    kStepInsertItem = 6,      // creating or saving the appointment
};

class COutlookCalendarItemInserterException {
public:
    static constexpr size_t kMessageMax = 255;

    // Keeps at most the first 255 characters of the text.
    COutlookCalendarItemInserterException(const char* text, uint32_t code);
    const char* GetErrorMessage() const { return message_; }
    uint32_t GetErrorCode() const { return code_; }

private:
    char message_[kMessageMax + 1];
    uint32_t code_;
};

class COutlookCalendarItemInserter {
public:
    // Logs on and opens the calendar; throws COutlookCalendarItemInserterException
    // at the first failure, with nothing left open.
    COutlookCalendarItemInserter();
    virtual ~COutlookCalendarItemInserter();
    COutlookCalendarItemInserter(const COutlookCalendarItemInserter&) = delete;
    COutlookCalendarItemInserter& operator=(const COutlookCalendarItemInserter&) = delete;

    // Creates and saves one appointment. The texts are zero-terminated; the
    // times are UTC. Throws on failure, also when the store cannot map one
    // of the appointment's named properties; the half-made message is
    // released unsaved.
    void InsertCalendarItem(const char* subject, const char* body, const char* location,
                            const SYSTEMTIME& startUtc, const SYSTEMTIME& endUtc);

    typedef void(WINAPI* FreeProwsFn)(LPSRowSet rows);
    typedef HRESULT(WINAPI* HrQueryAllRowsFn)(LPMAPITABLE table, LPSPropTagArray columns,
                                              LPSRestriction restriction, LPSSortOrderSet sortOrder,
                                              LONG rowsMax, LPSRowSet* rows);

private:
    void InitializeMAPI();
    void Initialize();
    void InitializeMAPISession();
    void InitializeMsgStore();
    void InitializeCalendarFolder();
    void ReleaseMAPIObjects();
    // The tag of a named property with a numeric name in the property set
    // given as GUID text, with type bits PT_UNSPECIFIED; 0 when the text is
    // no GUID or the store does not know the name.
    ULONG GetNamedPropertyTag(IMessage* message, LONG name, const char* propertySet);

    LPMAPILOGONEX logonEx_ = nullptr;
    FreeProwsFn freeProws_ = nullptr;
    HrQueryAllRowsFn queryAllRows_ = nullptr;
    LPMAPIFREEBUFFER freeBuffer_ = nullptr;

    IMAPISession* session_ = nullptr;
    IMsgStore* store_ = nullptr;
    IMAPIFolder* calendar_ = nullptr;
};
