// The Edit Client List dialog driven as a person would: adding and deleting
// in the list box, OK rebuilding the client list in the list box's order with
// each client's own jobs and saving it, Cancel changing nothing, a save that
// fails being reported, and the Job Jacket's "+" button.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "../database/table_fixture.h"
#include "foundation/app_state.h"
#include "capture/request_queue.h"
#include "database/table_set.h"
#include "dialog_script.h"
#include "dialogs/edit_client_list.h"
#include "dialogs/job_jacket.h"
#include "foundation/global_array.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "resources/client_dialogs_ids.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"
#include "support/fakes.h"

namespace {

constexpr char kCaption[] = "Edit Client List";
constexpr char kJacketCaption[] = "Hourloom Job Jacket";
constexpr char kNotSaved[] =
    "The client list could not be saved to the client database. Your changes stay in use until Hourloom ends.";

using Names = std::vector<std::string>;

// Stands in for the client table: keeps the names of each saved list, and
// answers as an open table that took them all, or as one that is not open.
class RecordingClientTable : public CClientTable {
public:
    explicit RecordingClientTable(bool open = true) : CClientTable(TableSettings{}), open_(open) {}
    void SaveClientList(CClientList* list) override {
        Names names;
        for (uint32_t i = 1; i < list->GetCount(); ++i) names.push_back(MemberText(list->CopyAt(i).name));
        saves.push_back(names);
    }
    bool IsOpen() override { return open_; }
    uint32_t GetRecordCount() override { return open_ && !saves.empty() ? saves.back().size() : 0; }
    std::vector<Names> saves;

private:
    bool open_;
};

// Each client of g_clientList as "name: job job".
Names Clients() {
    Names clients;
    for (uint32_t i = 1; i < g_clientList->GetCount(); ++i) {
        ClientEntry entry = g_clientList->CopyAt(i);
        std::string text = MemberText(entry.name) + ":";
        for (uint32_t j = 1; j < entry.jobs->GetCount(); ++j) text += " " + MemberText(entry.jobs->CopyAt(j).number);
        clients.push_back(text);
    }
    return clients;
}

class EditClientListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_instance = GetModuleHandleA(nullptr);
        MessageBoxRecorder::Install();
        g_clientTable = &table_;
        g_comboScratch = new CArray64();
        g_clientList = new CClientList();
        g_clientList->SetSize(1);
        // Not in sort order, and one name twice (the table may hold a name in
        // two rows): each keeps its own jobs.
        AddClient("Corax", {"C-1"});
        AddClient("acme", {"A-1", "A-2"});
        AddClient("Birchwood", {"B-1"});
        AddClient("acme", {"A-9"});
    }
    void TearDown() override {
        g_clientTable = nullptr;
        FreeClientList(g_clientList);
        g_clientList = nullptr;
        delete g_comboScratch;
        g_comboScratch = nullptr;
        g_editClientListOpen = false;
    }
    static void AddClient(const char* name, std::vector<const char*> jobs) {
        ClientEntry client = {};
        CopyText(client.name, name);
        client.jobs = new CJobEntryArray();
        client.jobs->SetSize(1);
        for (const char* number : jobs) {
            JobEntry job = {};
            CopyText(job.number, number);
            client.jobs->TypedAdd(job);
        }
        g_clientList->TypedAdd(client);
    }
    static bool RunDialog(DialogScript& script, bool* accepted = nullptr) {
        return script.Run([&] {
            bool ok = ShowEditClientListDialog(nullptr);
            if (accepted) *accepted = ok;
        });
    }

    RecordingClientTable table_;
};

void TypeAndAdd(HWND dialog, const std::string& name) {
    PutText(dialog, IDC_ECL_NAME, name);
    Press(dialog, IDC_ECL_ADD);
}

void Select(HWND dialog, const char* name) {
    SendDlgItemMessageA(dialog, IDC_ECL_CLIENTS, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(name));
}

TEST_F(EditClientListTest, AddTakesOnlyNewNamesWithoutTheirBlanks) {
    const Names listed = {"acme", "acme", "Birchwood", "Corax"};
    const std::string tooLong(64, 'z');
    struct Case {
        std::string typed;
        Names shown;
        std::string fieldAfter;
        std::string message;
    };
    const Case cases[] = {
        {"Dunmore", {"acme", "acme", "Birchwood", "Corax", "Dunmore"}, "", ""},  // sorted in
        {"ACME", listed, "", ""},                                                // a listed client, ignoring case
        {" Acme  ", listed, "", ""},                                             // and the blanks around it
        {"", listed, "", ""},
        {"   ", listed, "", ""},
        {"  Eyre  ", {"acme", "acme", "Birchwood", "Corax", "Eyre"}, "", ""},  // without the blanks
        {std::string(63, 'z'), {"acme", "acme", "Birchwood", "Corax", std::string(63, 'z')}, "", ""},
        // More than a task's client field holds: refused, not cut, and left to be shortened.
        {tooLong, listed, tooLong, "The client name can hold at most 63 characters; it has 64. Please shorten it."},
    };
    std::vector<Names> shown;
    std::vector<std::string> fieldAfter;
    std::vector<std::vector<RecordedBox>> boxes;
    bool accepted = true;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        for (const Case& c : cases) {
            FillClientListBox(dialog, IDC_ECL_CLIENTS);  // each case starts from the listed clients
            MessageBoxRecorder::boxes.clear();
            TypeAndAdd(dialog, c.typed);
            shown.push_back(ListBoxEntries(dialog, IDC_ECL_CLIENTS));
            fieldAfter.push_back(ItemText(dialog, IDC_ECL_NAME));
            boxes.push_back(MessageBoxRecorder::boxes);
        }
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(RunDialog(script, &accepted));
    EXPECT_FALSE(accepted);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("typed \"" + cases[i].typed + "\"");
        EXPECT_EQ(shown[i], cases[i].shown);
        EXPECT_EQ(fieldAfter[i], cases[i].fieldAfter);
        if (cases[i].message.empty()) {
            EXPECT_TRUE(boxes[i].empty());
        } else {
            ASSERT_EQ(boxes[i].size(), 1u);
            EXPECT_EQ(boxes[i][0].text, cases[i].message);
        }
    }
    // Cancel dropped every addition.
    EXPECT_EQ(Clients(), (Names{"Corax: C-1", "acme: A-1 A-2", "Birchwood: B-1", "acme: A-9"}));
    EXPECT_TRUE(table_.saves.empty());
    EXPECT_FALSE(g_editClientListOpen);
}

TEST_F(EditClientListTest, OkSavesTheListBoxOrderWithEachClientsOwnJobs) {
    Names afterBlindDelete;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        Press(dialog, IDC_ECL_DELETE);  // nothing selected: nothing goes
        afterBlindDelete = ListBoxEntries(dialog, IDC_ECL_CLIENTS);
        Select(dialog, "Birchwood");
        Press(dialog, IDC_ECL_DELETE);
        TypeAndAdd(dialog, "Dunmore");
        Press(dialog, IDOK);
    });
    bool accepted = false;
    ASSERT_TRUE(RunDialog(script, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(afterBlindDelete, (Names{"acme", "acme", "Birchwood", "Corax"}));
    // The list box sorts without regard to case; the two "acme" keep their
    // own jobs, whichever of them the list box shows first.
    Names clients = Clients();
    ASSERT_EQ(clients.size(), 4u);
    EXPECT_EQ(Names(clients.begin() + 2, clients.end()), (Names{"Corax: C-1", "Dunmore:"}));
    Names acmes(clients.begin(), clients.begin() + 2);
    std::sort(acmes.begin(), acmes.end());
    EXPECT_EQ(acmes, (Names{"acme: A-1 A-2", "acme: A-9"}));
    ASSERT_EQ(table_.saves.size(), 1u);
    EXPECT_EQ(table_.saves[0], (Names{"acme", "acme", "Corax", "Dunmore"}));
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    EXPECT_FALSE(g_editClientListOpen);
}

TEST_F(EditClientListTest, CancelAfterAddingAndDeletingChangesNothing) {
    const Names before = Clients();
    CClientList* list = g_clientList;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        TypeAndAdd(dialog, "Dunmore");
        Select(dialog, "Corax");
        Press(dialog, IDC_ECL_DELETE);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // as Escape does
    });
    ASSERT_TRUE(RunDialog(script));
    EXPECT_EQ(g_clientList, list);
    EXPECT_EQ(Clients(), before);
    EXPECT_TRUE(table_.saves.empty());
}

TEST_F(EditClientListTest, EnterInTheNameFieldAddsTheNameAndKeepsTheDialogOpen) {
    Names shown;
    bool stillOpen = false;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        HWND name = GetDlgItem(dialog, IDC_ECL_NAME);
        SetFocus(name);
        SetWindowTextA(name, "Dunmore");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);  // what Enter sends
        shown = ListBoxEntries(dialog, IDC_ECL_CLIENTS);
        stillOpen = IsWindowVisible(dialog);
        Press(dialog, IDOK);  // the button itself closes
    });
    ASSERT_TRUE(RunDialog(script));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(shown, (Names{"acme", "acme", "Birchwood", "Corax", "Dunmore"}));
    ASSERT_EQ(table_.saves.size(), 1u);
    EXPECT_EQ(table_.saves[0].back(), "Dunmore");
}

TEST_F(EditClientListTest, AFailedSaveIsReportedAndTheEditedListKept) {
    RecordingClientTable closed(false);
    g_clientTable = &closed;
    DialogScript script;
    script.In(kCaption, [&](HWND dialog) {
        TypeAndAdd(dialog, "Dunmore");
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(RunDialog(script));
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text, kNotSaved);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
    EXPECT_EQ(Clients().back(), "Dunmore:");  // still offered by the Job Jacket
}

// The Job Jacket's "+": the editor opens over the disabled Job Jacket, and
// the client combo shows the saved list afterwards, in its own sort order.
TEST_F(EditClientListTest, PlusInTheJobJacketOpensTheEditorAndRefillsTheClients) {
    g_quickTaskName[0] = '\0';
    g_shownRequest = ManualRequest(kRequestStartManual, g_jobJacketTask);
    g_preferences.allowTimeEdit = 1;
    bool jacketEnabled = true;
    Names comboBefore, comboAfter;
    std::string typedAfter;
    DialogScript script;
    script.In(kJacketCaption, [&](HWND jacket) {
        comboBefore = ComboEntries(jacket, IDC_JJ_CLIENT);
        PutText(jacket, IDC_JJ_CLIENT, "Zen");
        PressLater(jacket, IDC_JJ_ADD_CLIENT);
    });
    script.In(kCaption, [&](HWND dialog) {
        jacketEnabled = IsWindowEnabled(GetWindow(dialog, GW_OWNER)) != FALSE;
        TypeAndAdd(dialog, "Dunmore");
        Select(dialog, "Birchwood");
        Press(dialog, IDC_ECL_DELETE);
        Press(dialog, IDOK);
    });
    script.In(kJacketCaption, [&](HWND jacket) {
        comboAfter = ComboEntries(jacket, IDC_JJ_CLIENT);
        typedAfter = ItemText(jacket, IDC_JJ_CLIENT);
        Press(jacket, IDCANCEL);
    });
    ASSERT_TRUE(script.Run([] { RunJobJacketDialog(nullptr); }));
    EXPECT_FALSE(jacketEnabled);
    EXPECT_EQ(comboBefore, (Names{"acme", "acme", "Birchwood", "Corax"}));
    EXPECT_EQ(comboAfter, (Names{"acme", "acme", "Corax", "Dunmore"}));
    EXPECT_EQ(typedAfter, "Zen");
    EXPECT_EQ(table_.saves.size(), 1u);
}

// The real client and job tables: a save that worked is not reported, and the
// tables read back hold the edited list with each client's jobs.
class EditClientListOnTables : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        g_instance = GetModuleHandleA(nullptr);
        MessageBoxRecorder::Install();
        for (const char* name : {"Acme", "Birchwood", "Corax"}) {
            CClientTable table(MakeTableSettings(kStrClientTable));
            char prefixed[65] = {};
            PutPrefixed(prefixed, name);
            table.AddRow(prefixed);
        }
        for (const char* job : {"A-1", "B-1", "C-1"}) {
            CJobListTable table(MakeTableSettings(kStrJobListTable));
            JobRow row = {};
            PutPrefixed(row.client, job[0] == 'A' ? "Acme" : job[0] == 'B' ? "Birchwood" : "Corax");
            PutPrefixed(row.number, job);
            table.AddRow(row);
        }
        OpenAllTables(true);
    }
    void TearDown() override {
        CloseAllTables();
        delete g_jobHistoryTable;
        g_jobHistoryTable = nullptr;
        TableFolderTest::TearDown();
    }
};

TEST_F(EditClientListOnTables, OkWritesTheEditedListThatTheTablesGiveBack) {
    DialogScript script;
    script.In(kCaption, [](HWND dialog) {
        Select(dialog, "Birchwood");
        Press(dialog, IDC_ECL_DELETE);
        TypeAndAdd(dialog, "Aldous");
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(script.Run([] { ShowEditClientListDialog(nullptr); }));
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    CloseAllTables();
    OpenAllTables(false);
    EXPECT_EQ(Clients(), (Names{"Acme: A-1", "Aldous:", "Corax: C-1"}));
}

}  // namespace
