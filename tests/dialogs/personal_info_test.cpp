// The Personal Info dialog driven as a person would: it shows the record,
// OK stores the edited texts cut to their fields, Cancel and the close box
// change nothing, and a record that cannot be stored is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "dialog_script.h"
#include "dialogs/personal_info.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "resources/client_dialogs_ids.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// The window title the script waits for; the dialog is matched by this caption.
constexpr char kCaption[] = "Personal Info";

// Ties a control to the record buffer it edits and to the number of characters the dialog keeps
// for it. The text pointer points into the PersonalInfo that was passed to Fields, so the list is
// only valid while that record lives.
struct Field {
    int id;
    char* text;
    // This count excludes the terminating zero. The tests compare it with EM_GETLIMITTEXT and
    // clear kept + 1 bytes when cutting a text.
    size_t kept;  // characters
};

class PersonalInfoTest : public ::testing::Test {
protected:
    // Points the record file into a fresh temp folder, then fills a known record and keeps a copy
    // in stored_ for later comparisons.
    void SetUp() override {
        g_instance = GetModuleHandleA(nullptr);
        MessageBoxRecorder::Install();
        CopyText(g_personalInfoFilePath, (folder_ / "personal.dat").c_str());
        // The whole record is zeroed before the texts are copied in, so padding and the bytes
        // after each terminator are zero. Bytes compares every byte, so leftovers from an earlier
        // test would make equal records look different.
        memset(&g_personalInfo, 0, sizeof g_personalInfo);
        CopyText(g_personalInfo.name, "Ada Lark");
        CopyText(g_personalInfo.company, "Lark & Sons");
        CopyText(g_personalInfo.address, "1 Mill Lane");
        CopyText(g_personalInfo.city, "Harbury");
        CopyText(g_personalInfo.state, "WA");
        CopyText(g_personalInfo.zip, "98101");
        CopyText(g_personalInfo.phone, "555-0100");
        CopyText(g_personalInfo.fax, "555-0101");
        CopyText(g_personalInfo.email, "ada@lark.example");
        stored_ = g_personalInfo;
    }
    // Clears the path and the open flag so the next test starts with no record file and with the
    // dialog marked as closed.
    void TearDown() override {
        g_personalInfoFilePath[0] = '\0';
        g_personalInfoOpen = false;
    }
    // Lists the nine fields with their limits: the zip keeps 9 characters, the phone and fax 31,
    // and the rest 63. The pointers refer to p, so Fields(expected) and Fields(stored_) point into
    // different records.
    static std::vector<Field> Fields(PersonalInfo& p) {
        return {{IDC_PI_NAME, p.name, 63},    {IDC_PI_COMPANY, p.company, 63}, {IDC_PI_ADDRESS, p.address, 63},
                {IDC_PI_CITY, p.city, 63},    {IDC_PI_STATE, p.state, 63},     {IDC_PI_ZIP, p.zip, 9},
                {IDC_PI_PHONE, p.phone, 31}, {IDC_PI_FAX, p.fax, 31},         {IDC_PI_EMAIL, p.email, 63}};
    }
    // Returns what script.Run reports; each test asserts it is true before checking any results.
    static bool RunDialog(DialogScript& script) { return script.Run([] { ShowPersonalInfoDialog(nullptr); }); }
    // Returns the raw image of the record, padding included, so equality means every byte matches
    // and not just the texts.
    static std::string Bytes(const PersonalInfo& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

    TempDir folder_;
    PersonalInfo stored_;
};

TEST_F(PersonalInfoTest, ShowsTheRecordAndOkStoresEveryTextCutToItsField) {
    // Starts as the loaded record and is edited in step with the typed texts, so it models what OK
    // must store.
    PersonalInfo expected = stored_;
    std::vector<std::string> shown;
    std::vector<LRESULT> limits;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        // The shown texts and limits are read before anything is typed, so they reflect the record
        // as the dialog loaded it.
        for (const Field& f : Fields(expected)) {
            shown.push_back(ItemText(dialog, f.id));
            limits.push_back(SendDlgItemMessageA(dialog, f.id, EM_GETLIMITTEXT, 0, 0));
        }
        // The call must return at once, because the script carries on in the same dialog
        // afterwards.
        ShowPersonalInfoDialog(nullptr);  // the menu again: no second dialog to cancel
        // Longer texts than a field holds, as pasting or a program could set them.
        for (const Field& f : Fields(expected)) {
            // Each typed text is the control id followed by 70 x's, which is longer than any
            // limit. For the zip field, expected keeps only the first 9 of those characters.
            std::string typed = std::to_string(f.id) + std::string(70, 'x');
            PutText(dialog, f.id, typed);
            // Clears the terminator position too, then copies exactly kept characters, so expected
            // ends in zeros after the cut text.
            memset(f.text, 0, f.kept + 1);
            memcpy(f.text, typed.data(), f.kept);
        }
        // An empty fax checks that an empty edit stores a field of all zero bytes.
        PutText(dialog, IDC_PI_FAX, "");
        memset(expected.fax, 0, sizeof expected.fax);
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(RunDialog(script));
    std::vector<std::string> expectedShown;
    // The original texts come from stored_, because expected was overwritten by the loop above.
    for (const Field& f : Fields(stored_)) expectedShown.push_back(f.text);
    EXPECT_EQ(shown, expectedShown);
    size_t i = 0;
    // limits was filled in Fields order, so the index i matches each field.
    for (const Field& f : Fields(stored_)) EXPECT_EQ(limits[i++], static_cast<LRESULT>(f.kept)) << f.id;
    EXPECT_EQ(script.cancelled(), 0);
    // The zip keeps 9 characters, the phone 31, the others 63; the bytes
    // after each text are zero, in memory and in the file.
    EXPECT_EQ(Bytes(g_personalInfo), Bytes(expected));
    // The file must hold exactly the record image, not only the texts.
    EXPECT_EQ(ReadFileBytes(g_personalInfoFilePath), Bytes(expected));
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    EXPECT_FALSE(g_personalInfoOpen);
}

TEST_F(PersonalInfoTest, CancelAndTheCloseBoxChangeNothing) {
    // The file is written first, so the later file checks compare against known content.
    WriteFileBytes(g_personalInfoFilePath, Bytes(stored_));
    // Both passes use the same edits, and each must leave memory and the file as they were.
    for (bool closeBox : {false, true}) {
        DialogScript script;
        script.In(kCaption, [&](HWND dialog) {
            PutText(dialog, IDC_PI_NAME, "Someone Else");
            PutText(dialog, IDC_PI_ZIP, "00000");
            // SC_CLOSE is the command the close box sends.
            if (closeBox) SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            else Press(dialog, IDCANCEL);
        });
        ASSERT_TRUE(RunDialog(script));
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        EXPECT_EQ(Bytes(g_personalInfo), Bytes(stored_));
        EXPECT_EQ(ReadFileBytes(g_personalInfoFilePath), Bytes(stored_));
        EXPECT_FALSE(g_personalInfoOpen);
    }
}

TEST_F(PersonalInfoTest, TheDialogGivesBackItsLogoBitmap) {
    HGDIOBJ logo = nullptr;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        logo = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(dialog, IDC_PI_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(RunDialog(script));
    ASSERT_NE(logo, nullptr);
    // GetObjectType returns 0 for a handle that is no longer valid, so 0 shows the dialog deleted
    // its bitmap when it closed.
    EXPECT_EQ(GetObjectType(logo), 0u);
}

TEST_F(PersonalInfoTest, ARecordThatCannotBeStoredIsReportedAndKeepsTheDialogOpen) {
    // The path lies inside a folder that does not exist, so the save fails.
    CopyText(g_personalInfoFilePath, (folder_ / "missing folder\\personal.dat").c_str());
    bool stillOpen = false;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        PutText(dialog, IDC_PI_NAME, "Someone Else");
        Press(dialog, IDOK);
        // The dialog's visibility is read right after OK, then Cancel closes it so the script can
        // finish.
        stillOpen = IsWindowVisible(dialog) != FALSE;
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(RunDialog(script));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
    // A failed save leaves the record in memory unchanged.
    EXPECT_EQ(Bytes(g_personalInfo), Bytes(stored_));
}

// The file was held by another program at start-up. Opened while it is
// still held, the dialog stores nothing over it; opened once it was let go,
// it shows what the file holds and stores the edits.
TEST_F(PersonalInfoTest, AFileNotReadAtStartIsReadWhenTheDialogOpensOrNotReplaced) {
    // The record is written with the program's own writer, so the file holds a valid record to
    // read later.
    ASSERT_TRUE(WritePersonalInfoFile(g_personalInfoFilePath, stored_));
    const std::string file = ReadFileBytes(g_personalInfoFilePath);
    for (bool stillHeld : {true, false}) {
        SCOPED_TRACE(stillHeld ? "still held" : "let go");
        MessageBoxRecorder::Install();
        // Zeroing the record in memory models a start-up that could not read the file.
        memset(&g_personalInfo, 0, sizeof g_personalInfo);
        // Share mode 0 opens the file without sharing, so other opens of it fail while holder
        // stays open.
        HANDLE holder = CreateFileA(g_personalInfoFilePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // Loading fails while the file is held, which gives the start-up state this test
        // describes.
        ASSERT_FALSE(LoadPersonalInfo());
        if (!stillHeld) CloseHandle(holder);
        std::string shownName;
        DialogScript script;
        script.In(kCaption, [&](HWND dialog) {
            shownName = ItemText(dialog, IDC_PI_NAME);
            PutText(dialog, IDC_PI_CITY, "Elsewhere");
            Press(dialog, IDOK);
            // In the held pass OK leaves the dialog up, so Cancel closes it; checking visibility
            // first avoids pressing a button on a dialog that has already closed.
            if (IsWindowVisible(dialog)) Press(dialog, IDCANCEL);
        });
        ASSERT_TRUE(RunDialog(script));
        // In the held pass the handle stays open until the dialog has finished.
        if (stillHeld) CloseHandle(holder);
        if (stillHeld) {
            EXPECT_EQ(shownName, "");
            ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("could not be read"), std::string::npos);
            EXPECT_TRUE(ReadFileBytes(g_personalInfoFilePath) == file) << "not replaced";
        } else {
            EXPECT_EQ(shownName, stored_.name);
            EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
            EXPECT_STREQ(g_personalInfo.city, "Elsewhere");
            EXPECT_STREQ(g_personalInfo.company, stored_.company) << "the rest as the file held it";
        }
    }
}

}  // namespace
