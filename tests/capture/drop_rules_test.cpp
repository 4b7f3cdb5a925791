// Which closed documents are booked and which are dropped, for each of the
// three ways a document closes: its window goes while its application is in
// front, a Word document's window goes whatever is in front, and the whole
// application goes.
#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/plugin_host.h"
#include "capture/tracker_services.h"
#include "foundation/figures.h"
#include "tracker_fixture.h"

namespace {

enum class Closing { WhileApplicationInFront, WordDocument, ApplicationGone };

struct DropCase {
    const char* label;
    const char* name;
    uint32_t openSeconds;  // from the one poll that saw it to its close
    int keys;
    int clicks;
    bool ignoreShort;      // with a minimum of 2 minutes
    bool ignoreUntouched;
    bool dropped;
};

const DropCase kDropCases[] = {
    {"untitled", "Document7", 600, 5, 5, false, false, true},
    {"seen once, under 10 s", "Brief.txt", 5, 5, 5, false, false, true},
    {"exactly 10 s", "Ten.txt", 10, 5, 5, false, false, false},
    {"under the minimum", "Short.txt", 90, 5, 5, true, false, true},
    {"minimum off", "Short.txt", 90, 5, 5, false, false, false},
    {"untouched", "Idle.txt", 600, -1, -1, false, true, true},
    {"clicked only", "Clicked.txt", 600, -1, 2, false, true, false},
    {"typed only", "Typed.txt", 600, 3, -1, false, true, false},
    {"untouched, rule off", "Idle.txt", 600, -1, -1, false, false, false},
};

class DropRules : public TrackerTest,
                  public ::testing::WithParamInterface<std::tuple<Closing, DropCase>> {
protected:
    // Opens the document, sees it at one poll, and closes it `openSeconds`
    // later in the way under test, with the capture mode that asks on close.
    void OpenSeeOnceAndClose(const DropCase& c, Closing closing) {
        g_preferences.ignoreShortDocuments = c.ignoreShort;
        g_preferences.minimumOpenMinutes = 2;
        g_preferences.ignoreUntouchedDocuments = c.ignoreUntouched;
        if (closing == Closing::WordDocument) g_wordPluginIndex = Slot(kWriter);
        HWND document = Open(kWriter, c.name);
        HWND other = closing == Closing::ApplicationGone ? nullptr : Open(kWriter, "Other.txt");
        HWND foreign = CreateForeignWindow("Calculator");
        windows_.push_back(foreign);
        PollWith(document, 500, 0);
        Type(kWriter, IndexOf(kWriter, c.name), c.keys, c.clicks);
        {
            DocumentLock lock;
            ChangeDocument(Slot(kWriter), IndexOf(kWriter, c.name), [](DocumentRecord& d) { d.elapsedMs = 600000; });
        }
        // Something else in front, then the document's windows go.
        PollWith(closing == Closing::WhileApplicationInFront ? other : foreign, 500, 0);
        Close(document);
        FakeClock::now += c.openSeconds;
        Poll(500, 0);
        (void)other;
    }
};

TEST_P(DropRules, ClosedDocumentIsDroppedOrPutBeforeTheUser) {
    Closing closing = std::get<0>(GetParam());
    const DropCase& c = std::get<1>(GetParam());
    OpenSeeOnceAndClose(c, closing);
    int index = IndexOf(kWriter, c.name);
    if (c.dropped) {
        EXPECT_EQ(index, -1) << c.label << ": dropped documents leave the list";
        EXPECT_TRUE(s_requests.empty()) << c.label;
        return;
    }
    ASSERT_GE(index, 0) << c.label;
    DocumentRecord doc = Document(kWriter, index);
    EXPECT_EQ(doc.windows, 0u) << c.label << ": closed";
    EXPECT_EQ(doc.end - doc.start, c.openSeconds) << c.label << ": the end is the poll that found it closed";
    EXPECT_EQ(doc.billingSeconds, RoundBillingTime(600)) << c.label;
    EXPECT_NE(doc.billingSeconds, 0u);
    ASSERT_EQ(s_requests.size(), 1u) << c.label;
    EXPECT_EQ(FindRequestedDocument(s_requests[0].document), index);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Closing, DropCase>>& info) {
    static const char* const kClosing[] = {"InFront", "Word", "AppGone"};
    std::string name = std::string(kClosing[static_cast<int>(std::get<0>(info.param))]) + "_" +
                       std::get<1>(info.param).label + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllClosings, DropRules,
                         ::testing::Combine(::testing::Values(Closing::WhileApplicationInFront,
                                                              Closing::WordDocument, Closing::ApplicationGone),
                                            ::testing::ValuesIn(kDropCases)),
                         CaseName);

TEST_F(TrackerTest, WordDocumentsAreNotDroppedOutsideAskOnCloseMode) {
    g_preferences.captureMode = kCaptureAssignAtOnce;
    g_wordPluginIndex = Slot(kWriter);
    HWND brief = Open(kWriter, "Brief.txt");
    Open(kWriter, "Keeps Writer running.txt");
    HWND foreign = CreateForeignWindow("Calculator");
    windows_.push_back(foreign);
    PollWith(brief, 500, 0);
    PollWith(foreign, 500, 2);
    Close(brief);
    Poll(500, 1);
    EXPECT_EQ(DocumentCount(kWriter), 0) << "finished, then removed with the other closed documents";
    EXPECT_EQ(JournalRecordCount(), 1) << "a Word document with job data is booked however short";
}

TEST_F(TrackerTest, ApplicationGoneBooksItsDocumentsWithTheirBillingTime) {
    g_preferences.captureMode = kCaptureAssignAtOnce;
    HWND a = Open(kWriter, "A.qxd");
    HWND b = Open(kWriter, "B.qxd");
    PollWith(a, 500, 0);
    Poll(90000, 90);
    PollWith(b, 500, 0);
    Poll(30000, 30);
    Close(a);
    Close(b);
    Poll(500, 1);
    EXPECT_EQ(JournalRecordCount(), 2);
    for (int i = 0; i < DocumentCount(kWriter); ++i) {
        DocumentRecord doc = Document(kWriter, i);
        EXPECT_EQ(doc.windows, 0u);
        EXPECT_EQ(doc.billingSeconds, RoundBillingTime(doc.elapsedMs / 1000)) << doc.name;
        EXPECT_NE(doc.billingSeconds, 0u) << doc.name;
    }
}

}  // namespace
