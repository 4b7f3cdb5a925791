// Client names in combo and list boxes: sort order, keeping the selection,
// type-ahead, adding new clients, and the search by job title.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/table_set.h"
#include "dialogs/job_jacket.h"
#include "dialogs/list_helpers.h"
#include "foundation/global_array.h"
#include "foundation/text.h"

namespace {

// Control ids for the combo and list box; the helpers under test find the combo through the dialog
// by kComboId, while the tests send messages to the handles directly.
constexpr int kComboId = 101;
constexpr int kListId = 102;

class ClientLists : public ::testing::Test {
protected:
    // The STATIC popup only serves as the parent the helpers look controls up in. The list box has
    // LBS_SORT, so its strings come back in sorted order, as in a real dialog.
    void SetUp() override {
        dialog_ = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(dialog_);
        combo_ = CreateWindowA("COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 200, 200, dialog_,
                               reinterpret_cast<HMENU>(kComboId), nullptr, nullptr);
        list_ = CreateWindowA("LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 200, 200, dialog_,
                              reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
        ASSERT_TRUE(combo_ && list_);
        g_comboScratch = new CArray64();
        g_clientList = new CClientList();
        // Each client list starts with one reserved entry, so real clients begin at index 1.
        g_clientList->SetSize(1);  // entry 0 is reserved
    }
    // DestroyWindow on the parent also destroys both child controls.
    void TearDown() override {
        DestroyWindow(dialog_);
        FreeClientList(g_clientList);
        g_clientList = nullptr;
        delete g_comboScratch;
        g_comboScratch = nullptr;
    }
    // Gives every client its own job array whose entry 0 is blank, so its jobs also start at index
    // 1. The titles are appended in the order given.
    static void AddClient(const char* name, std::vector<const char*> titles = {}) {
        ClientEntry client = {};
        CopyText(client.name, name);
        client.jobs = new CJobEntryArray();
        client.jobs->SetSize(1);
        for (const char* title : titles) {
            JobEntry job = {};
            // A title may fill the member without a terminator.
            memcpy(job.title, title, std::min(strlen(title), sizeof job.title));
            client.jobs->TypedAdd(job);
        }
        g_clientList->TypedAdd(client);
    }
    // Reads the drop-down's strings in display order. Each string is read into a 256-byte buffer.
    std::vector<std::string> ComboEntries() const {
        std::vector<std::string> entries;
        LRESULT count = SendMessageA(combo_, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = "";
            SendMessageA(combo_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            entries.push_back(text);
        }
        return entries;
    }
    std::string EditText() const {
        char text[256] = "";
        GetWindowTextA(combo_, text, sizeof text);
        return text;
    }

    HWND dialog_ = nullptr, combo_ = nullptr, list_ = nullptr;
};

using Entries = std::vector<std::string>;

TEST_F(ClientLists, ComboShowsClientsInSortOrderAndKeepsTheSelection) {
    for (const char* name : {"Zeta", "Acme", "birch", "acme", "Birch"}) AddClient(name);
    FillClientCombo(dialog_, kComboId);
    Entries entries = ComboEntries();
    ASSERT_EQ(entries.size(), 5u);
    // Names that differ only in case stand next to each other.
    EXPECT_EQ(CompareTextForSort(entries[0].c_str(), entries[1].c_str()), -1);
    EXPECT_EQ(lstrcmpiA(entries[0].c_str(), "acme"), 0);
    EXPECT_EQ(lstrcmpiA(entries[1].c_str(), "acme"), 0);
    EXPECT_EQ(lstrcmpiA(entries[2].c_str(), "birch"), 0);
    EXPECT_EQ(lstrcmpiA(entries[3].c_str(), "birch"), 0);
    EXPECT_EQ(entries[4], "Zeta");
    EXPECT_EQ(g_clientSelection, 0);
    // Filling the combo leaves the scratch array empty.
    EXPECT_EQ(g_comboScratch->GetCount(), 0u);

    // Selects "Zeta", which is last at index 4. "Quill" sorts before it, so after the refill Zeta
    // is at index 5, and the global reads 6, one past that index.
    SendMessageA(combo_, CB_SETCURSEL, 4, 0);
    AddClient("Quill");
    FillClientCombo(dialog_, kComboId);
    EXPECT_EQ(ComboEntries().size(), 6u);
    EXPECT_EQ(g_clientSelection, 6) << "Zeta is still selected, now after Quill";
    EXPECT_EQ(SendMessageA(combo_, CB_GETCURSEL, 0, 0), 5);
}

// With no clients, the plain fill adds nothing, and the "all" fill adds only its own entry and
// selects it. Once the list is freed and null, even that entry is left out.
TEST_F(ClientLists, EmptyOrMissingClientList) {
    FillClientCombo(dialog_, kComboId);
    EXPECT_TRUE(ComboEntries().empty());
    FillClientComboWithAll(dialog_, kComboId);
    EXPECT_EQ(ComboEntries(), Entries{kAllClientsEntry});
    EXPECT_EQ(SendMessageA(combo_, CB_GETCURSEL, 0, 0), 0);

    FreeClientList(g_clientList);
    g_clientList = nullptr;
    FillClientComboWithAll(dialog_, kComboId);
    EXPECT_TRUE(ComboEntries().empty());
}

// A 100-character name is shown cut to its first 63 characters.
TEST_F(ClientLists, LongNamesAreCutToTheComboWidth) {
    std::string longName(100, 'L');
    AddClient(longName.c_str());
    FillClientCombo(dialog_, kComboId);
    EXPECT_EQ(ComboEntries(), Entries{longName.substr(0, 63)});
}

// "Acorn" was added before "Acme", so the completion follows client-list order, not the combo's
// sorted order where "Acme" comes first. The completed tail "orn" is left selected, from character
// 2 to 5, so further typing replaces it.
TEST_F(ClientLists, TypingCompletesToTheFirstClientOfTheList) {
    AddClient("Acorn");
    AddClient("Acme");
    FillClientCombo(dialog_, kComboId);
    SetWindowTextA(combo_, "ac");
    TypeAheadClient(dialog_, kComboId, g_clientList, "ac");
    EXPECT_EQ(EditText(), "Acorn");
    DWORD start = 0, end = 0;
    SendMessageA(combo_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 5u);

    // Clears the selection. "x" matches no client, so the edit keeps what was typed. An empty
    // prefix matches nothing in either search.
    SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextA(combo_, "x");
    TypeAheadClient(dialog_, kComboId, g_clientList, "x");
    EXPECT_EQ(EditText(), "x");
    EXPECT_EQ(FindClientByPrefix(g_clientList, ""), -1);
    EXPECT_EQ(FindComboItemByPrefix(combo_, ""), -1);
}

// A name that is already listed, in the combo or the list box, is rewritten to its stored
// spelling. This ignores case and the blanks around the name, and keeps the stored blanks of "
// Old Co". A new name is added, with an overlong one cut to 63 characters.
TEST_F(ClientLists, AddClientIfNewInComboAndListBox) {
    AddClient("Acme");
    FillClientCombo(dialog_, kComboId);
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Birch"));
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("  Old Co"));  // stored with blanks long ago
    struct Case {
        HWND control;
        const char* typed;
        bool added;
        const char* nameAfter;
    };
    std::string longName(80, 'x');
    const Case cases[] = {
        {combo_, "ACME", false, "Acme"},
        {list_, "birch", false, "Birch"},
        {combo_, " acme  ", false, "Acme"},  // blanks around a name do not make another client
        {list_, "old co", false, "  Old Co"},
        {combo_, "Delta", true, "Delta"},
        {list_, longName.c_str(), true, nullptr},
    };
    uint32_t clients = g_clientList->GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char name[256];
        CopyText(name, c.typed);
        EXPECT_EQ(AddClientIfNew(c.control, name), c.added);
        EXPECT_EQ(std::string(name), c.nameAfter ? std::string(c.nameAfter) : longName.substr(0, 63));
        if (!c.added) continue;
        ++clients;
        ASSERT_EQ(g_clientList->GetCount(), clients);
        // New clients are appended, so each one added is the last entry.
        ClientEntry added = g_clientList->CopyAt(clients - 1);
        EXPECT_STREQ(added.name, name);
        ASSERT_TRUE(added.jobs);
        EXPECT_EQ(added.jobs->GetCount(), 1u) << "a new client starts with the blank job only";
    }
    EXPECT_EQ(ComboEntries(), Entries{"Acme"}) << "the control itself is left to the caller";
}

// Clients and jobs are counted from 1, and -1 stands for not found. An exact search matches the
// whole title, case included, so "Harbour" finds job 2. A non-exact search ignores case and takes
// the first title that begins with the text, so "harbour" finds job 1, "Harbour bridge". A title
// that fills its member still matches exactly. Empty text finds nothing.
TEST_F(ClientLists, FindsTheClientOfAJobTitle) {
    std::string fullWidth(64, 'W');
    AddClient("Acme", {"Harbour bridge", "Harbour"});
    AddClient("Birch", {fullWidth.c_str(), "Library"});
    struct Case {
        const char* text;
        bool exact;
        int32_t client, job;
    } cases[] = {
        {"Harbour", true, 1, 2},
        {"harbour", false, 1, 1},
        {"harbour", true, -1, -1},
        {"Library", true, 2, 2},
        {fullWidth.c_str(), true, 2, 1},
        {"Museum", false, -1, -1},
        {"", false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t job = -1;
        EXPECT_EQ(FindGroupItemByName(g_clientList, c.text, &job, c.exact), c.client);
        EXPECT_EQ(job, c.job);
    }
}

}  // namespace
