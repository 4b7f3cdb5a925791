// finddoc over the document lists the program keeps: a known document seen in
// a new window, a document whose windows are gone, an untitled document saved
// under a name, and the applications that match a key that contains the name.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/plugin_harness.h"

namespace {

DocumentRecord FrontDocument(const std::string& name, uint32_t window, uint32_t state = kDocHasJobData) {
    DocumentRecord doc = BlankRecord();
    strncpy(doc.name, name.c_str(), sizeof doc.name - 1);
    strncpy(doc.task.description, name.c_str(), sizeof doc.task.description - 1);
    doc.windows = window;
    doc.state = state;
    return doc;
}

class FindDoc : public testing::Test {
protected:
    LoadedPlugin excel{"MSExcel"};      // exact keys
    LoadedPlugin autocad{"AutoCAD"};    // keys that contain the name match too
    DocumentLists lists;
    int16_t index = 99;

    void SetUp() override {
        ASSERT_NE(excel.finddoc, nullptr);
        ASSERT_NE(autocad.finddoc, nullptr);
    }
};

TEST_F(FindDoc, SecondWindowOfAKnownDocumentJoinsItsWindowList) {
    lists.AddDocument("Budget.xls", kDocHasJobData, {0x100});
    int listed = lists.AddDocument("Report.xls", kDocHasJobData, {0x200});
    DocumentRecord doc = FrontDocument("Report.xls", 0x300);
    EXPECT_EQ(excel.finddoc(lists.context(), &doc, &index), 1);
    EXPECT_EQ(index, listed);
    EXPECT_EQ(lists.WindowsOf(listed), (std::vector<uint32_t>{0x200, 0x300}));
    EXPECT_EQ(doc.state, kDocHasJobData);
    EXPECT_EQ(lists.WindowsOf(0), std::vector<uint32_t>{0x100}) << "other documents keep their windows";
}

TEST_F(FindDoc, ManyNewWindowsAreAllKept) {
    // Each append may move the window list; nothing may be written through an old pointer.
    int listed = lists.AddDocument("Report.xls", kDocHasJobData, {0x10});
    std::vector<uint32_t> expected{0x10};
    for (uint32_t window = 0x20; window <= 0x400; window += 0x10) {
        DocumentRecord doc = FrontDocument("Report.xls", window);
        ASSERT_EQ(excel.finddoc(lists.context(), &doc, &index), 1);
        expected.push_back(window);
    }
    EXPECT_EQ(lists.WindowsOf(listed), expected);
    EXPECT_STREQ(lists.Entry(listed).task.description, "Report.xls");
}

TEST_F(FindDoc, ADocumentWhoseWindowsAreGoneIsNotFound) {
    lists.AddDocument("Report.xls", kDocHasJobData, {});
    DocumentRecord doc = FrontDocument("Report.xls", 0x300);
    EXPECT_EQ(excel.finddoc(lists.context(), &doc, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(doc.state, kDocNeedsJobData);
}

TEST_F(FindDoc, AnUntitledDocumentSavedUnderANameTakesTheName) {
    lists.AddDocument("Book1", kDocUntitled, {});           // closed: its windows are gone
    lists.AddDocument("Book2", kDocUntitled, {0x500});
    int saved = lists.AddDocument("Book3", kDocUntitled, {0x600, 0x700});
    DocumentRecord doc = FrontDocument("Q3 Budget.xls", 0x700);
    EXPECT_EQ(excel.finddoc(lists.context(), &doc, &index), 1);
    EXPECT_EQ(index, saved);
    EXPECT_EQ(doc.state, kDocRenamed);
    DocumentRecord entry = lists.Entry(saved);
    EXPECT_STREQ(entry.name, "Q3 Budget.xls");
    EXPECT_STREQ(entry.task.description, "Q3 Budget.xls");
    EXPECT_EQ(entry.state, kDocRenamed);
    EXPECT_STREQ(lists.Entry(1).name, "Book2") << "the other untitled document is left alone";
}

TEST_F(FindDoc, AnUntitledDocumentNotListedStaysUntitled) {
    DocumentRecord doc = FrontDocument("Book1", 0x800, kDocUntitled);
    EXPECT_EQ(excel.finddoc(lists.context(), &doc, &index), 0);
    EXPECT_EQ(doc.state, kDocUntitled);
}

TEST_F(FindDoc, ContainsMatchingTriesTheExactKeyFirst) {
    lists.AddDocument("Floor Plan.dwg", kDocHasJobData, {0x100});
    int plan = lists.AddDocument("Plan.dwg", kDocHasJobData, {0x200});
    DocumentRecord doc = FrontDocument("Plan.dwg", 0x200);
    EXPECT_EQ(autocad.finddoc(lists.context(), &doc, &index), 1);
    EXPECT_EQ(index, plan);
    EXPECT_EQ(lists.WindowsOf(0), std::vector<uint32_t>{0x100}) << "Floor Plan.dwg gets no window of Plan.dwg";
}

TEST_F(FindDoc, OnlySomeApplicationsMatchAKeyThatContainsTheName) {
    lists.AddDocument("Floor Plan.dwg", kDocHasJobData, {0x100});
    DocumentRecord doc = FrontDocument("Plan.dwg", 0x100);
    EXPECT_EQ(autocad.finddoc(lists.context(), &doc, &index), 1);
    EXPECT_EQ(index, 0);

    DocumentLists sheets;
    sheets.AddDocument("Floor Plan.xls", kDocHasJobData, {0x100});
    DocumentRecord sheet = FrontDocument("Plan.xls", 0x100);
    EXPECT_EQ(excel.finddoc(sheets.context(), &sheet, &index), 0);
}

TEST_F(FindDoc, NoCurrentApplicationFindsNothing) {
    lists.AddDocument("Report.xls", kDocHasJobData, {0x200});
    DocumentRecord doc = FrontDocument("Report.xls", 0x200);
    for (int32_t app : {-1, 1, 500}) {
        lists.currentApp = app;
        EXPECT_EQ(excel.finddoc(lists.context(), &doc, &index), 0) << app;
        EXPECT_EQ(index, -1);
    }
}

}  // namespace
