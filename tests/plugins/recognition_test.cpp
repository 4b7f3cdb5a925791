// Every plug-in against stand-ins of its application's windows: the frame,
// MDI client and document windows with the classes and titles the
// application uses, untitled and saved documents, and the titles that are no
// document at all. getfrontwindow and finddoc are called as the host calls
// them, with a real context and real document lists.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/plugin_harness.h"
#include "support/fake_app_window.h"

namespace {

constexpr int kFrame = -1;  // the document window is the frame itself

struct Case {
    const char* application;
    const char* why;
    const char* frameClass;
    const char* frameTitle;
    std::vector<FakeAppWindow::Line> tree;
    int documentLine;  // index in tree of the window expected in the record, or kFrame
    uint8_t result;
    const char* name;  // expected name (and key), when result is 1
    uint32_t state;
};

const Case kCases[] = {
    {"AutoCADLT", "untitled drawing in front of another", "Afx:00400000:8:10011:0:0", "AutoCAD LT",
     {{1, "MDIClient", ""},
      {2, "Afx:00400000:b:10011:6:0", "C:\\Plans\\Site.dwg"},
      {2, "Afx:00400000:b:10011:6:0", "C:\\Plans\\Drawing1.dwg"}},
     2, 1, "Drawing1.dwg", kDocUntitled},
    {"AutoCADLT", "a long path gives the file name", "Afx:00400000:8:10011:0:0", "AutoCAD LT",
     {{1, "MDIClient", ""},
      {2, "Afx:00400000:b:10011:6:0", "C:\\Projects\\Clients\\Smithfield Residence\\Site Plan.dwg"}},
     1, 1, "Site Plan.dwg", kDocHasJobData},
    {"AutoDeskArchDesk", "path, blank and dash cuts", "Afx:400000:8:10011:0:", "Autodesk Architectural Desktop",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:10011:6:0", "C:\\Work\\Floor-A.dwg"}}, 1, 1, "Floo", kDocHasJobData},
    {"AutoDeskArchDesk", "untitled", "Afx:400000:8:10011:0:", "Autodesk Architectural Desktop",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:10011:6:0", "C:\\Work\\Drawing1.dwg"}}, 1, 1, "Drawing1.dwg",
     kDocUntitled},
    {"AutoDeskArchDesk", "an MDI client without windows", "Afx:400000:8:10011:0:", "Autodesk",
     {{1, "MDIClient", ""}}, 0, 0, "", 0},
    {"MSWord", "untitled", "OpusApp", "Document1 - Microsoft Word", {{1, "_WwF", ""}, {2, "_WwB", "Document1"}}, 1,
     1, "Document1", kDocUntitled},
    {"MSWord", "a saved name that begins like the marker", "OpusApp", "Microsoft Word",
     {{1, "_WwF", ""}, {2, "_WwB", "Documentation.doc"}}, 1, 1, "Documentation.doc", kDocHasJobData},
    {"PageMaker", "untitled", "VWClass500", "Adobe PageMaker 6.5", {{1, "MDIClient", ""}, {2, "VWClass53", "Untitled-1"}},
     1, 1, "Untitled-1", kDocUntitled},
    {"PageMaker", "a saved publication takes its file title", "VWClass500", "Adobe PageMaker 6.5",
     {{1, "MDIClient", ""}, {2, "VWClass53", "C:\\Pubs\\Brochure.p65"}}, 1, 1, "Brochure.p65", kDocHasJobData},
    {"AutoCAD", "path stripped on reading", "Afx:00400000:8:00010011:00000000:0008020F", "AutoCAD 2002",
     {{1, "MDIClient", ""}, {2, "Afx:00400000:b:00010011:00000006:00000000", "C:\\Plans\\Drawing1.dwg"}}, 1, 1,
     "Drawing1.dwg", kDocUntitled},
    {"CorelPhotoPaint", "untitled, cut at the blank", "PhotoPaint", "Corel PHOTO-PAINT",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:0:0", "new-1.cpt (RGB) 100%"}}, 1, 1, "new-1.cpt", kDocUntitled},
    {"CorelPhotoPaint", "saved", "PhotoPaint", "Corel PHOTO-PAINT",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:0:0", "Harbour.cpt (RGB) 50%"}}, 1, 1, "Harbour.cpt", kDocHasJobData},
    {"Illustrator", "untitled, cut at the @", "Illustrator", "Adobe Illustrator",
     {{1, "MDIClient", ""}, {2, "MDIClass", "Untitled-1 @ 66.67% (CMYK/Preview)"}}, 1, 1, "Untitled-1", kDocUntitled},
    {"Illustrator", "saved", "Illustrator", "Adobe Illustrator",
     {{1, "MDIClient", ""}, {2, "MDIClass", "Logo.ai @ 100% (RGB/Preview)"}}, 1, 1, "Logo.ai", kDocHasJobData},
    {"3DStudioMax", "untitled scene in the frame title", "3DSMAX", "Untitled - 3ds max", {}, kFrame, 1, "Untitled",
     kDocUntitled},
    {"3DStudioMax", "saved scene", "3DSMAX", "Lobby.max - 3ds max", {}, kFrame, 1, "Lobby.max", kDocHasJobData},
    {"3DStudioMax", "a frame without a title is no document", "3DSMAX", "", {}, kFrame, 0, "", 0},
    {"CorelDraw", "untitled", "CorelDRAW", "CorelDRAW", {{1, "MDIClient", ""}, {2, "Afx:400000:b:0:0", "C:\\Art\\Graphic1"}},
     1, 1, "Graphic1", kDocUntitled},
    {"CorelDraw", "saved", "CorelDRAW", "CorelDRAW", {{1, "MDIClient", ""}, {2, "Afx:400000:b:0:0", "C:\\Art\\Poster.cdr"}},
     1, 1, "Poster.cdr", kDocHasJobData},
    {"QuarkXPress", "untitled project", "QuarkXPress", "QuarkXPress", {{1, "XPressMDI", "Project2"}}, 0, 1, "Project2",
     kDocUntitled},
    {"QuarkXPress", "saved", "QuarkXPress", "QuarkXPress", {{1, "XPressMDI", "Catalog.qxd"}}, 0, 1, "Catalog.qxd",
     kDocHasJobData},
    {"QuarkXPress", "a window without a title is no document", "QuarkXPress", "QuarkXPress", {{1, "XPressMDI", ""}}, 0,
     0, "", 0},
    {"Flash", "saved", "SmartSketchMDIFrame", "Macromedia Flash MX",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:10011:6:0", "Intro.fla"}}, 1, 1, "Intro.fla", kDocHasJobData},
    {"Flash", "untitled", "SmartSketchMDIFrame", "Macromedia Flash MX",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:10011:6:0", "Untitled-1"}}, 1, 1, "Untitled-1", kDocUntitled},
    {"Dreamweaver", "the frame title names the page", "_macr_dreamweaver_frame_window_",
     "Home (site/index.htm*) - Dreamweaver", {}, kFrame, 1, "index.htm", kDocHasJobData},
    {"Dreamweaver", "an untitled page in the frame title", "_macr_dreamweaver_frame_window_",
     "Untitled Document (Untitled-1) - Dreamweaver", {}, kFrame, 1, "Untitled-1", kDocUntitled},
    {"Dreamweaver", "a hyphen in the page name", "_macr_dreamweaver_frame_window_",
     "My-Page (site/my-page.htm) - Dreamweaver", {}, kFrame, 1, "my-page.htm", kDocHasJobData},
    {"Dreamweaver", "MX names the page in its MDI window", "_macr_dreamweaver_frame_window_",
     "Macromedia Dreamweaver MX 2004 - [About (site/about.htm)]",
     {{1, "MDIClient", ""}, {2, "Afx:400000:b:0:0", "About (site/about.htm)"}}, 1, 1, "about.htm", kDocHasJobData},
    {"Dreamweaver", "MX without a page window", "_macr_dreamweaver_frame_window_", "Macromedia Dreamweaver MX 2004",
     {{1, "MDIClient", ""}}, 0, 0, "", 0},
    {"MSExcel", "untitled", "XLMAIN", "Microsoft Excel - Book1", {{1, "XLDESK", ""}, {2, "EXCEL7", "Book1"}}, 1, 1,
     "Book1", kDocUntitled},
    {"MSExcel", "a saved name that begins like the marker", "XLMAIN", "Microsoft Excel",
     {{1, "XLDESK", ""}, {2, "EXCEL7", "Bookings.xls"}}, 1, 1, "Bookings.xls", kDocHasJobData},
    {"MSExcel", "the PDFMaker window is no document", "XLMAIN", "Microsoft Excel",
     {{1, "XLDESK", ""}, {2, "EXCEL7", "Adobe PDFMaker"}}, 1, 0, "", 0},
    {"Visio", "saved, the page cut off", "VISIOA", "Visio", {{1, "MDIClient", ""}, {2, "VISIOS", "Plan.vsd:Page-1"}}, 1,
     1, "Plan.vsd", kDocHasJobData},
    {"Visio", "untitled", "VISIOA", "Visio", {{1, "MDIClient", ""}, {2, "VISIOS", "Drawing1:Page-1"}}, 1, 1, "Drawing1",
     kDocUntitled},
    {"Photoshop", "untitled", "Photoshop", "Adobe Photoshop", {{1, "MDIClient", ""}, {2, "PSDocC", "Untitled-1 @ 100% (RGB/8)"}},
     1, 1, "Untitled-1", kDocUntitled},
    {"Photoshop", "the File Browser is no document", "Photoshop", "Adobe Photoshop",
     {{1, "MDIClient", ""}, {2, "PSDocC", "File Browser"}}, 1, 0, "", 0},
    {"InDesign", "saved", "$PageMaker_PMAppFrame", "Adobe InDesign",
     {{1, "MDIClient", ""}, {2, "$PageMaker_PMMDIChildWindow", "Brochure.indd @ 50%"}}, 1, 1, "Brochure.indd",
     kDocHasJobData},
    {"InDesign", "untitled", "$PageMaker_PMAppFrame", "Adobe InDesign",
     {{1, "MDIClient", ""}, {2, "$PageMaker_PMMDIChildWindow", "Untitled-1 @ 75%"}}, 1, 1, "Untitled-1",
     kDocUntitled},
    {"AutodeskRevit", "untitled project with its view", "Afx:66a30000:8:10011:0:30261", "Autodesk Revit",
     {{1, "MDIClient", ""}, {2, "Afx:66a30000:b:10011:6:302d1", "Project1 - Floor Plan: Level 1"}}, 1, 1, "Project1",
     kDocUntitled},
    {"AutodeskRevit", "saved project", "Afx:66a30000:8:10011:0:30261", "Autodesk Revit",
     {{1, "MDIClient", ""}, {2, "Afx:66a30000:b:10011:6:302d1", "C:\\Jobs\\Tower.rvt - 3D View: {3D}"}}, 1, 1,
     "Tower.rvt", kDocHasJobData},
    {"LotusNotes", "the inbox is no document", "NOTES", "Inbox - Mail", {}, kFrame, 0, "", 0},
    {"LotusNotes", "a new memo is", "NOTES", "New Memo", {}, kFrame, 1, "New Memo", kDocHasJobData},
    {"MSPowerPoint", "untitled", "PP11FrameClass", "Microsoft PowerPoint - [Presentation1]",
     {{1, "MDIClient", ""}, {2, "mdiClass", "Presentation1"}}, 1, 1, "Presentation1", kDocUntitled},
    {"MSPowerPoint", "a saved name that contains the marker", "PP11FrameClass", "Microsoft PowerPoint",
     {{1, "MDIClient", ""}, {2, "mdiClass", "Sales Presentation.ppt"}}, 1, 1, "Sales Presentation.ppt",
     kDocHasJobData},
    {"MSProject", "untitled", "JWinproj-WhimperMainClass", "Microsoft Project - Project1",
     {{1, "MDIClient", ""}, {2, "JWinproj-WhimperClass", "Project1"}}, 1, 1, "Project1", kDocUntitled},
    {"SoftPlan", "saved plan in the frame title", "SoftPlan", "SoftPlan - [C:\\Plans\\House.spf]", {}, kFrame, 1,
     "House.spf", kDocHasJobData},
    {"SoftPlan", "untitled", "SoftPlan", "SoftPlan - [C:\\Plans\\UNTITLED]", {}, kFrame, 1, "UNTITLED", kDocUntitled},
    {"DevStudio", "the Workspace window is no document", "Afx:400000:8:10011:0:", "Microsoft Visual C++",
     {{1, "Afx:400000:b:10011:6:0", "Workspace"}}, 0, 0, "", 0},
    {"DevStudio", "a source file is", "Afx:400000:8:10011:0:", "Microsoft Visual C++",
     {{1, "Afx:400000:b:10011:6:0", "main.c"}}, 0, 1, "main.c", kDocHasJobData},
    {"PaintShop", "untitled", "Afx:400000:8:10011:0:", "Paint Shop Pro", {{1, "MDIClient", "Image1 (1:1)"}}, 0, 1,
     "Image1", kDocUntitled},
    {"PaintShop", "saved", "Afx:400000:8:10011:0:", "Paint Shop Pro", {{1, "MDIClient", "Beach.psp (1:1)"}}, 0, 1,
     "Beach.psp", kDocHasJobData},
};

uint32_t Handle32(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

class Recognition : public testing::TestWithParam<Case> {};

TEST_P(Recognition, FindsTheDocumentWindowAndItsName) {
    const Case& c = GetParam();
    LoadedPlugin plugin(c.application);
    ASSERT_NE(plugin.getfrontwindow, nullptr) << c.application;
    DocumentLists lists;
    ASSERT_EQ(plugin.initplugin(lists.context()), 1);

    FakeAppWindow app(c.frameClass, c.frameTitle);
    std::vector<HWND> windows = app.AddTree(c.tree);
    DocumentRecord record = BlankRecord();
    strcpy(record.task.client, "ACME");
    uint8_t result = plugin.getfrontwindow(lists.context(), app.hwnd(), &record);
    ASSERT_EQ(result, c.result) << c.why;
    if (!result) return;

    HWND expected = c.documentLine == kFrame ? app.hwnd() : windows[c.documentLine];
    EXPECT_EQ(record.windows, Handle32(expected));
    EXPECT_STREQ(record.name, c.name);
    EXPECT_STREQ(record.task.description, c.name) << "the key";
    EXPECT_EQ(record.state, c.state);
    EXPECT_STREQ(record.task.client, "ACME") << "nothing beyond the key is touched";

    // Not listed yet: a named document now needs its job data.
    int16_t index = 7;
    DocumentRecord fresh = record;
    EXPECT_EQ(plugin.finddoc(lists.context(), &fresh, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(fresh.state, c.state == kDocUntitled ? kDocUntitled : kDocNeedsJobData);

    // Listed as the tracker lists it: the next poll finds it by its key.
    lists.AddDocument("Another document", kDocHasJobData, {0x1111});
    int listed = lists.AddFromFront(record);
    DocumentRecord again = BlankRecord();
    ASSERT_EQ(plugin.getfrontwindow(lists.context(), app.hwnd(), &again), 1);
    EXPECT_EQ(plugin.finddoc(lists.context(), &again, &index), 1);
    EXPECT_EQ(index, listed);
    EXPECT_EQ(lists.WindowsOf(listed), std::vector<uint32_t>{Handle32(expected)}) << "no window added twice";
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.application) + "_" + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryApplication, Recognition, testing::ValuesIn(kCases), CaseName);

TEST(Recognition, NoFrontWindowIsNoDocument) {
    LoadedPlugin plugin("MSExcel");
    ASSERT_NE(plugin.getfrontwindow, nullptr);
    DocumentLists lists;
    DocumentRecord record = BlankRecord();
    EXPECT_EQ(plugin.getfrontwindow(lists.context(), nullptr, &record), 0);
}

TEST(Recognition, LongNamesKeepAWholeNameAndACutKey) {
    LoadedPlugin plugin("MSExcel");
    ASSERT_NE(plugin.getfrontwindow, nullptr);
    DocumentLists lists;
    std::string title = "Quarterly report for the board of directors, second draft with all appendices.xls";
    ASSERT_GT(title.size(), 63u);
    FakeAppWindow app("XLMAIN", "Microsoft Excel");
    app.AddTree({{1, "XLDESK", ""}, {2, "EXCEL7", title}});
    DocumentRecord record = BlankRecord();
    memset(record.task.client, 'C', sizeof record.task.client - 1);
    ASSERT_EQ(plugin.getfrontwindow(lists.context(), app.hwnd(), &record), 1);
    EXPECT_EQ(std::string(record.name), title);
    EXPECT_EQ(std::string(record.task.description), title.substr(0, 63));
    EXPECT_EQ(std::string(record.task.client), std::string(63, 'C')) << "the client after the key is intact";

    int listed = lists.AddFromFront(record);
    DocumentRecord again = BlankRecord();
    ASSERT_EQ(plugin.getfrontwindow(lists.context(), app.hwnd(), &again), 1);
    int16_t index = -1;
    EXPECT_EQ(plugin.finddoc(lists.context(), &again, &index), 1);
    EXPECT_EQ(index, listed);
}

}  // namespace
