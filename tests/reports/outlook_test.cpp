// The calendar export against the test message store (fake_mapi), which the
// test loads as "mapi32.dll" from its own folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <mapitags.h>

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "dialogs/job_jacket.h"
#include "fake_mapi/fake_mapi_control.h"
#include "foundation/garray.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "reports/outlook.h"
#include "reports/outlook_inserter.h"
#include "reports/outlook_item.h"
#include "support/fakes.h"

namespace {
// {00062002-0000-0000-C000-000000000046} and {00062008-...}
const GUID kAppointmentSet = {0x00062002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Named properties are found by this set and a numeric name, never by the id the store assigned.
const GUID kCommonSet = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr uint32_t kTaskEnd = 1765535400;  // 2025-12-12 10:30 UTC, 11:30 in the test's zone

// FILETIME counts 100 ns ticks from an epoch 11644473600 seconds before the Unix epoch. The
// seconds are shifted by that, times 10^7, then split into low and high words. For 0 seconds the
// result is 116444736000000000 ticks.
FILETIME FileTimeOf(uint32_t calendarSeconds) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(calendarSeconds) + 11644473600ULL) * 10000000ULL;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Looks the name up in the library InitializeMapiLibrary loaded. The result is null when that
// library lacks the export.
template <typename Fn>
Fn Export(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(g_mapiLibrary, name));
}

// Each test starts from a freshly reset store, a single listed document and the globals it changes
// saved. TearDown puts them back and checks MAPI's initialise and uninitialise calls were paired.
class OutlookExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPreferences_ = g_preferences;
        savedManual_ = g_manualTaskRecord;
        savedSlots_ = g_appSlots;
        MessageBoxRecorder::Install();
        // The library must be initialised before the control exports can be looked up in it.
        ASSERT_EQ(InitializeMapiLibrary(), 0u);
        reset_ = Export<FakeMapiResetFn>("FakeMapiReset");
        // A null reset function means the system's MAPI was found first. The test stops here
        // instead of writing into a real calendar.
        ASSERT_NE(reset_, nullptr) << "the system's mapi32.dll was loaded instead of the test store";
        held_ = Export<FakeMapiHeldFn>("FakeMapiHeld");
        badFrees_ = Export<FakeMapiBadFreesFn>("FakeMapiBadFrees");
        savedCount_ = Export<FakeMapiSavedCountFn>("FakeMapiSavedCount");
        savedProps_ = Export<FakeMapiSavedPropsFn>("FakeMapiSavedProps");
        refuseName_ = Export<FakeMapiRefuseNameFn>("FakeMapiRefuseName");
        initializations_ = Export<FakeMapiInitializationsFn>("FakeMapiInitializations");
        unpaired_ = Export<FakeMapiUnpairedUninitializesFn>("FakeMapiUnpairedUninitializes");
        refusedSetProps_ = Export<FakeMapiRefusedSetPropsFn>("FakeMapiRefusedSetProps");
        reset_(kFakeFailNone);
        g_calendarFailuresTold = 0;
        // Taken after the reset so anything held before the test is not charged to it.
        heldBefore_ = held_();
        g_appSlots = BuildSlots();
    }

    void TearDown() override {
        // Cleared first so no failure setting leaks into the uninitialise that follows.
        if (reset_) reset_(kFakeFailNone);
        UninitializeMapiLibrary();
        // Skipped when SetUp stopped before the exports were found.
        if (initializations_) {
            EXPECT_EQ(initializations_(), 0) << "MAPIInitialize without its MAPIUninitialize";
            EXPECT_EQ(unpaired_(), 0) << "MAPIUninitialize without its MAPIInitialize";
        }
        // Some tests point the loader at other names, so the default is restored for the next
        // test.
        g_mapiLibraryName = "mapi32.dll";
        FreeSlots(g_appSlots);
        g_appSlots = savedSlots_;
        g_manualTaskRecord = savedManual_;
        g_preferences = savedPreferences_;
    }

    // One application with one finished document: 1 h 30 min ending at 10:30.
    static HGLOBAL BuildSlots() {
        HGLOBAL documents = CreateAry(sizeof(DocumentRecord), 12, 5);
        DocumentRecord doc;
        memset(&doc, 0, sizeof doc);
        CopyText(doc.name, "C:\\Work\\Report.doc");
        CopyText(doc.task.description, "Report.doc");
        CopyText(doc.task.client, "Acme Ltd");
        CopyText(doc.task.jobNumber, "J-17");
        CopyText(doc.task.comment, "First draft");
        // Tracked for two hours but billed for 1 h 30 min. The tests expect the appointment to
        // start at end minus billing, not at this start.
        doc.start = kTaskEnd - 7200;
        doc.end = kTaskEnd;
        doc.billingSeconds = 5400;
        AppendAryElement(documents, &doc);
        HGLOBAL slots = CreateAry(sizeof(AppSlot), 12, 5);
        AppSlot slot = {};
        slot.applicationId = 0x50445257;
        CopyText(slot.displayName, "Writer Pro");
        slot.documents = AsWord(documents);
        AppendAryElement(slots, &slot);
        return slots;
    }

    static void FreeSlots(HGLOBAL slots) {
        AppSlot slot;
        // The documents array hangs off slot 0 and is freed before the slots array itself.
        if (ReadAppSlot(0, &slot) && slot.documents) GlobalFree(AsHandle(slot.documents));
        GlobalFree(slots);
    }

    // Only unnamed properties are matched, because a named property's tag holds whatever id the
    // store happened to assign.
    const FakeSavedProp* Prop(int message, ULONG tag) {
        int count = 0;
        const FakeSavedProp* props = savedProps_(message, &count);
        for (int i = 0; i < count; ++i)
            if (!props[i].named && props[i].tag == tag) return &props[i];
        return nullptr;
    }

    const FakeSavedProp* Named(int message, const GUID& set, LONG name) {
        int count = 0;
        const FakeSavedProp* props = savedProps_(message, &count);
        for (int i = 0; i < count; ++i)
            if (props[i].named && IsEqualGUID(props[i].set, set) && props[i].name == name) return &props[i];
        return nullptr;
    }

    // Each time must appear under both sets, start and end, as PT_SYSTIME equal to FileTimeOf of
    // the expected seconds.
    void ExpectTimes(int message, uint32_t start, uint32_t end) {
        const struct {
            const GUID& set;
            LONG name;
            uint32_t expected;
        } times[] = {{kAppointmentSet, 0x820D, start}, {kAppointmentSet, 0x820E, end},
                     {kCommonSet, 0x8516, start},      {kCommonSet, 0x8517, end}};
        for (const auto& time : times) {
            SCOPED_TRACE(time.name);
            const FakeSavedProp* prop = Named(message, time.set, time.name);
            ASSERT_NE(prop, nullptr);
            EXPECT_EQ(PROP_TYPE(prop->tag), static_cast<ULONG>(PT_SYSTIME));
            FILETIME expected = FileTimeOf(time.expected);
            EXPECT_EQ(prop->time.dwLowDateTime, expected.dwLowDateTime);
            EXPECT_EQ(prop->time.dwHighDateTime, expected.dwHighDateTime);
        }
    }

    // The store's counts are compared with the baseline taken in SetUp, not with zero.
    void ExpectNothingHeld() {
        EXPECT_EQ(held_(), heldBefore_) << "a MAPI object or buffer was not released";
        EXPECT_EQ(badFrees_(), 0);
    }

    SeamsGuard seams_;
    Preferences savedPreferences_;
    DocumentRecord savedManual_;
    HGLOBAL savedSlots_ = nullptr;
    FakeMapiResetFn reset_ = nullptr;
    FakeMapiHeldFn held_ = nullptr;
    FakeMapiBadFreesFn badFrees_ = nullptr;
    FakeMapiSavedCountFn savedCount_ = nullptr;
    FakeMapiSavedPropsFn savedProps_ = nullptr;
    FakeMapiRefuseNameFn refuseName_ = nullptr;
    FakeMapiInitializationsFn initializations_ = nullptr;
    FakeMapiUnpairedUninitializesFn unpaired_ = nullptr;
    FakeMapiRefusedSetPropsFn refusedSetProps_ = nullptr;
    int heldBefore_ = 0;
};

TEST_F(OutlookExportTest, DocumentTaskBecomesOneAppointmentEndingWhenTheTaskEnded) {
    // At rate 10, the 5400 billed seconds (1.5 h) give the "15.00" the body is expected to show.
    g_preferences.billingRate = 10;
    DocumentRecord before;
    ASSERT_TRUE(ReadDocument(0, 0, &before));

    // A null record makes the export use document 0 of application 0 from the slots BuildSlots
    // filled.
    InsertTaskCalendarItem(0, 0, nullptr);

    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    ASSERT_EQ(savedCount_(), 1);
    ASSERT_NE(Prop(0, PR_MESSAGE_CLASS_A), nullptr);
    EXPECT_STREQ(Prop(0, PR_MESSAGE_CLASS_A)->text, "IPM.Appointment");
    ASSERT_NE(Prop(0, PR_SUBJECT_A), nullptr);
    EXPECT_STREQ(Prop(0, PR_SUBJECT_A)->text, "J-17:Report.doc");
    ASSERT_NE(Prop(0, PR_BODY_A), nullptr);
    EXPECT_STREQ(Prop(0, PR_BODY_A)->text,
                 "Writer Pro\rFirst draft\rTotal Time Spent: 1h 30m\rTotal Billing: 15.00");
    const FakeSavedProp* location = Named(0, kAppointmentSet, 0x8208);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(PROP_TYPE(location->tag), static_cast<ULONG>(PT_STRING8));
    EXPECT_STREQ(location->text, "Acme Ltd");
    // The billed 1 h 30 min, not the 2 h the document was tracked.
    ExpectTimes(0, kTaskEnd - 5400, kTaskEnd);
    const FakeSavedProp* flags[] = {Prop(0, PR_DELETE_AFTER_SUBMIT), Named(0, kCommonSet, 0x8503),
                                    Named(0, kAppointmentSet, 0x8223)};
    for (const FakeSavedProp* flag : flags) {
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(PROP_TYPE(flag->tag), static_cast<ULONG>(PT_BOOLEAN));
        EXPECT_EQ(flag->flag, 0);
    }

    DocumentRecord after;
    ASSERT_TRUE(ReadDocument(0, 0, &after));
    // The export only reads the listed record. A byte-for-byte comparison catches any write to it.
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << "the listed document was changed";
    ExpectNothingHeld();
}

TEST_F(OutlookExportTest, ManualTaskEndsWhenTheJobJacketSaysAndKeepsTheCallersRecord) {
    // Rate 1 times 2700 s (0.75 h) gives ".75", and 2700 s is the "0h 45m" in the body.
    g_preferences.billingRate = 1;
    // The end comes from g_manualTaskRecord, not from manual.start or manual.end, which are set to
    // 1000 and 2000 to show they are ignored.
    g_manualTaskRecord.end = kTaskEnd;
    DocumentRecord manual;
    memset(&manual, 0, sizeof manual);
    CopyText(manual.task.description, "Phone Call: budget");
    CopyText(manual.task.client, "Acme Ltd");
    CopyText(manual.task.jobNumber, "J-18");
    CopyText(manual.task.comment, "Called back");
    manual.start = 1000;
    manual.end = 2000;
    manual.billingSeconds = 2700;
    DocumentRecord copy = manual;

    InsertTaskCalendarItem(0, 0, &manual);

    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    ASSERT_EQ(savedCount_(), 1);
    ASSERT_NE(Prop(0, PR_BODY_A), nullptr);
    EXPECT_STREQ(Prop(0, PR_BODY_A)->text, "Manual Job\rCalled back\rTotal Time Spent: 0h 45m\rTotal Billing: .75");
    ASSERT_NE(Prop(0, PR_SUBJECT_A), nullptr);
    EXPECT_STREQ(Prop(0, PR_SUBJECT_A)->text, "J-18:Phone Call: budget");
    ExpectTimes(0, kTaskEnd - 2700, kTaskEnd);
    // The caller's record must come back unchanged.
    EXPECT_EQ(memcmp(&manual, &copy, sizeof manual), 0);
    ExpectNothingHeld();
}

TEST_F(OutlookExportTest, AppointmentsAroundAChangeOfSummerTimeKeepTheirTimes) {
    // Run in a zone with summer time (see the build file): tasks that end
    // just after the clocks go forward or back, billed from before it, and
    // tasks in the hour the clocks show twice, 02:00 to 03:00 local time.
    const struct {
        uint32_t end;
        uint32_t billingSeconds;
    } cases[] = {
        {1743300000, 10800},  // 2025-03-30 02:00 UTC
        {1761446400, 10800},  // 2025-10-26 02:40 UTC
        {1761438600, 600},    // 2025-10-26 00:30 UTC, 02:30 summer time
        {1761442200, 600},    // 2025-10-26 01:30 UTC, 02:30 winter time
        {1761442200, 4200},   // from the first 02:20 to the second 02:30
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // Reset per case clears g_saved, so each case's appointment is message 0.
        reset_(kFakeFailNone);
        ChangeDocument(0, 0, [&](DocumentRecord& doc) {
            doc.end = c.end;
            doc.billingSeconds = c.billingSeconds;
        });

        InsertTaskCalendarItem(0, 0, nullptr);

        ASSERT_EQ(savedCount_(), 1);
        ExpectTimes(0, c.end - c.billingSeconds, c.end);
    }
}

TEST_F(OutlookExportTest, TextsFillingEveryFieldAreCutAtTheFieldNotBeyond) {
    // Fields without a terminator, as a plug-in may leave them.
    ChangeDocument(0, 0, [](DocumentRecord& doc) {
        // Every field is filled to its size with no terminator. The expected cuts are 64
        // characters for job, description and client, and 256 for the comment.
        memset(doc.task.jobNumber, 'J', sizeof doc.task.jobNumber);
        memset(doc.task.description, 'D', sizeof doc.task.description);
        memset(doc.task.client, 'C', sizeof doc.task.client);
        memset(doc.task.comment, 'K', sizeof doc.task.comment);
    });

    InsertTaskCalendarItem(0, 0, nullptr);

    ASSERT_EQ(savedCount_(), 1);
    ASSERT_NE(Prop(0, PR_SUBJECT_A), nullptr);
    ASSERT_NE(Named(0, kAppointmentSet, 0x8208), nullptr);
    ASSERT_NE(Prop(0, PR_BODY_A), nullptr);
    EXPECT_EQ(std::string(Prop(0, PR_SUBJECT_A)->text), std::string(64, 'J') + ":" + std::string(64, 'D'));
    EXPECT_EQ(std::string(Named(0, kAppointmentSet, 0x8208)->text), std::string(64, 'C'));
    // The prefix length is "Writer Pro\r" (11 characters), then 256 comment characters, then the
    // separating \r.
    EXPECT_EQ(std::string(Prop(0, PR_BODY_A)->text).substr(0, 11 + 256 + 1),
              "Writer Pro\r" + std::string(256, 'K') + "\r");
}

// The expected codes group the steps: 3 for logging on, 4 for finding and opening the store, 5 for
// the folders and 6 for the message.
TEST_F(OutlookExportTest, EachFailingStepIsReportedOnceAndReleasesEverything) {
    const struct {
        FakeMapiFailure failure;
        uint32_t code;
        const char* text;
    } cases[] = {
        {kFakeFailLogon, 3, "MapiLogonEx failed"},
        {kFakeFailStoresTable, 4, "GetMsgStoresTable failed"},
        {kFakeFailQueryRows, 4, "HrQueryAllRows failed"},
        {kFakeFailNoDefaultStore, 4, "HrQueryAllRows returned 0 rows"},
        {kFakeFailOpenStore, 4, "OpenMsgStore failed"},
        {kFakeFailReceiveFolder, 5, "GetReceiveFolder failed"},
        {kFakeFailOpenRoot, 5, "Failed to open the root folder"},
        {kFakeFailRootWrongType, 5, "Opened root folder appears to be of the wrong type"},
        {kFakeFailRootProps, 5, "Couldn't open the calendar EntryID property"},
        {kFakeFailRootNoCalendar, 5, "Couldn't open the calendar EntryID property"},
        {kFakeFailOpenCalendar, 5, "OpenEntry failed"},
        {kFakeFailCalendarWrongType, 5, "Opened calendar folder appears to be of the wrong type"},
        {kFakeFailCreateMessage, 6, "CreateMessage failed"},
        {kFakeFailSetProps, 6, "SetProps failed"},
        {kFakeFailSaveChanges, 6, "SaveChanges failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset_(c.failure);
        MessageBoxRecorder::boxes.clear();

        // Cleared so each case's failure is new to the run and gets its box.
        g_calendarFailuresTold = 0;

        EXPECT_NO_THROW(InsertTaskCalendarItem(0, 0, nullptr));

        EXPECT_EQ(savedCount_(), 0);
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        const std::string& text = MessageBoxRecorder::boxes[0].text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(text.find("Code: " + std::to_string(c.code)), std::string::npos) << text;
        // Even after a step fails, every object and block opened before it must have been
        // released.
        ExpectNothingHeld();
    }
}

TEST_F(OutlookExportTest, ANamedPropertyTheStoreCannotMapSavesNothing) {
    // Each named property the appointment uses is refused in turn. Any one of them must stop the
    // export before SetProps.
    const LONG names[] = {0x820D, 0x820E, 0x8208, 0x8516, 0x8517, 0x8503, 0x8223};
    for (LONG name : names) {
        SCOPED_TRACE(name);
        reset_(kFakeFailNone);
        refuseName_(name);
        MessageBoxRecorder::boxes.clear();
        g_calendarFailuresTold = 0;

        InsertTaskCalendarItem(0, 0, nullptr);

        EXPECT_EQ(savedCount_(), 0);
        // A PT_ERROR tag passed on from GetIDsFromNames would be refused by SetProps and counted
        // here.
        EXPECT_EQ(refusedSetProps_(), 0) << "a tag without a property reached SetProps";
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("GetIDsFromNames failed"), std::string::npos)
            << MessageBoxRecorder::boxes[0].text;
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("Code: 6"), std::string::npos);
        ExpectNothingHeld();
    }
}

TEST_F(OutlookExportTest, TheUserIsToldOfEachKindOfFailureOncePerRun) {
    // A profile that cannot be logged on to fails every finished task alike,
    // as a shutdown that finishes several tasks shows.
    reset_(kFakeFailLogon);
    // The same failure three times in one run still shows a single box.
    for (int task = 0; task < 3; ++task) InsertTaskCalendarItem(0, 0, nullptr);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("Code: 3"), std::string::npos);

    // A different failure later in the run is news to the user.
    reset_(kFakeFailSaveChanges);
    InsertTaskCalendarItem(0, 0, nullptr);
    InsertTaskCalendarItem(0, 0, nullptr);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 2u);
    EXPECT_NE(MessageBoxRecorder::boxes[1].text.find("SaveChanges failed"), std::string::npos);

    // Once MAPI works again the appointments are written, without a box.
    reset_(kFakeFailNone);
    InsertTaskCalendarItem(0, 0, nullptr);
    EXPECT_EQ(savedCount_(), 1);
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 2u);
}

TEST_F(OutlookExportTest, WithoutMapiTheInsertionReportsCodeOne) {
    // A second uninitialise with nothing loaded reports the library as missing.
    ASSERT_EQ(UninitializeMapiLibrary(), 0u);
    EXPECT_EQ(UninitializeMapiLibrary(), kMapiLibraryMissing);

    g_mapiLibraryName = "hl_no_such_mapi.dll";
    EXPECT_EQ(InitializeMapiLibrary(), kMapiLibraryMissing);
    EXPECT_EQ(g_mapiLibrary, nullptr);
    // A library by that name that is not MAPI is not kept either.
    g_mapiLibraryName = "version.dll";
    EXPECT_EQ(InitializeMapiLibrary(), kMapiLibraryMissing);
    EXPECT_EQ(g_mapiLibrary, nullptr);

    EXPECT_NO_THROW(InsertTaskCalendarItem(0, 0, nullptr));
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("MAPI could not be initialized"), std::string::npos);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("Code: 1"), std::string::npos);
}

TEST_F(OutlookExportTest, AFailedMapiInitializeIsReportedButTheLibraryIsKept) {
    ASSERT_EQ(UninitializeMapiLibrary(), 0u);
    // Looked up by module name rather than through g_mapiLibrary, right after the library was
    // uninitialised.
    auto setResult = reinterpret_cast<FakeMapiSetInitializeResultFn>(
        GetProcAddress(GetModuleHandleA("mapi32.dll"), "FakeMapiSetInitializeResult"));
    ASSERT_NE(setResult, nullptr);
    // The setting lasts until TearDown's reset puts S_OK back.
    setResult(MAPI_E_CALL_FAILED);

    // The library's own failure code is returned, yet the library stays loaded.
    EXPECT_EQ(InitializeMapiLibrary(), static_cast<uint32_t>(MAPI_E_CALL_FAILED));
    EXPECT_NE(g_mapiLibrary, nullptr);
    // MAPI was not initialised, so logging on fails; and ending the library
    // does not end an initialisation that never happened (checked on tear-down).
    InsertTaskCalendarItem(0, 0, nullptr);
    EXPECT_EQ(savedCount_(), 0);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("Code: 3"), std::string::npos);
}

TEST(OutlookInserterException, KeepsAtMost255Characters) {
    // 300 characters in, 255 out. The error code is kept as given.
    std::string longText(300, 'x');
    COutlookCalendarItemInserterException failure(longText.c_str(), 4);
    EXPECT_EQ(std::string(failure.GetErrorMessage()), std::string(255, 'x'));
    EXPECT_EQ(failure.GetErrorCode(), 4u);
}
}  // namespace
