#include "plugins/frame/app_rules.h"

namespace pluginframe {

namespace {
using S = Search;
constexpr NameStep kEnd = NameStep::kEnd;
constexpr NameStep kAfterBackslash = NameStep::kKeepAfterLastBackslash;
constexpr NameStep kBlankCut = NameStep::kCutAtFirstBlank;
constexpr NameStep kDashCut = NameStep::kDashCut;
constexpr NameStep kColonCut = NameStep::kColonCut;
constexpr NameStep kAtCut = NameStep::kAtCut;
constexpr NameStep kDropLast = NameStep::kDropLastChar;
constexpr NameStep kState = NameStep::kStateTest;
constexpr NameStep kFileTitle = NameStep::kFileTitleWhenNamed;
constexpr bool kChild = true;
constexpr bool kStrip = true;
}  // namespace

// Columns: deliverable, search, level 1, level 1 needs a child, level 2,
// strip the path on every read, name steps, untitled markers, view suffix
// after the marker, reject text, required text, required extension,
// contains-matching in finddoc.
const AppRules kAppRules[kAppRowCount] = {
    {"AutoCADLT", S::kHandleThenTitle, "MDIClient", false, "Afx:00400000:b:", false,
     {kAfterBackslash}, {"Drawing"}, false, nullptr, nullptr, false, false},
    {"AutoDeskArchDesk", S::kTitleFirst, "MDIClient", kChild, "Afx:400000:", kStrip,
     {kBlankCut, kState, kDashCut}, {"Drawing"}, false, nullptr, nullptr, false, true},
    {"MSWord", S::kTitleFirst, "_WwF", kChild, "_WwB", false,
     {kEnd}, {"Document"}, false, nullptr, nullptr, false, false},
    {"PageMaker", S::kTitleFirst, "MDIClient", false, "VWClass53", false,
     {kState, kFileTitle}, {"Untitled"}, false, nullptr, nullptr, false, false},
    {"AutoCAD", S::kTitleFirst, "MDIClient", kChild, "Afx:00400000:b:00010011:00000006", kStrip,
     {kEnd}, {"Drawing"}, false, nullptr, nullptr, false, true},
    {"CorelPhotoPaint", S::kHandleThenTitle, "MDIClient", false, "Afx:", false,
     {kBlankCut}, {"new-"}, false, nullptr, nullptr, false, false},
    {"Illustrator", S::kHandleThenTitle, "MDIClient", false, "MDIClass", false,
     {kAtCut}, {"Untitled"}, false, nullptr, nullptr, false, false},
    {"3DStudioMax", S::kFrame, "3DSMAX", false, nullptr, false,
     {kBlankCut}, {"Untitled"}, false, nullptr, nullptr, false, false},
    {"CorelDraw", S::kHandleThenTitle, "MDIClient", false, "Afx:", false,
     {kAfterBackslash}, {"Graphic"}, false, nullptr, nullptr, false, false},
    {"QuarkXPress", S::kOneLevel, "XPressMDI", false, nullptr, false,
     {kEnd}, {"Document", "Project"}, false, nullptr, nullptr, false, false},
    {"Flash", S::kTitleFirst, "MDIClient", false, "Afx:400000:b:10011:", false,
     {kEnd}, {"Untitled"}, false, nullptr, nullptr, false, false},
    // The Dreamweaver search has its own steps; its markers are looked for
    // anywhere in the name, where the frame title puts them in parentheses.
    {"Dreamweaver", S::kDreamweaver, "MDIClient", false, "Afx:", false,
     {kEnd}, {"(Untitled-", "( )"}, false, nullptr, nullptr, false, false},
    {"MSExcel", S::kTitleFirst, "XLDESK", false, "EXCEL7", false,
     {kEnd}, {"Book"}, false, "PDFMaker", nullptr, false, false},
    {"Visio", S::kTitleFirst, "MDIClient", false, "VISIOS", false,
     {kColonCut, kState}, {"Drawing"}, false, nullptr, nullptr, false, true},
    {"Photoshop", S::kHandleThenTitle, "MDIClient", false, "PSDocC", false,
     {kAtCut}, {"Untitled"}, false, "File Browser", nullptr, false, false},
    {"InDesign", S::kHandleThenTitle, "MDIClient", false, "$PageMaker_PMMDIChildWindow", false,
     {kAtCut}, {"Untitled"}, false, nullptr, nullptr, false, false},
    {"AutodeskRevit", S::kTitleFirst, "MDIClient", kChild, "Afx:66a30000:b:10011:6:302d1", kStrip,
     {kState, kDashCut}, {"Project"}, true, nullptr, nullptr, false, true},
    {"LotusNotes", S::kFrame, "NOTES", false, nullptr, false,
     {kEnd}, {nullptr}, false, nullptr, "New Memo", false, false},
    {"MSPowerPoint", S::kTitleFirst, "MDIClient", false, "mdiClass", false,
     {kEnd}, {"Presentation"}, false, nullptr, nullptr, false, false},
    {"MSProject", S::kTitleFirst, "MDIClient", kChild, "JWinproj-WhimperClass", false,
     {kEnd}, {"Project"}, false, nullptr, nullptr, false, false},
    {"SoftPlan", S::kFrame, "SoftPlan", false, nullptr, false,
     {kDropLast, kAfterBackslash}, {"UNTITLED"}, false, nullptr, nullptr, false, false},
    {"DevStudio", S::kOneLevel, "Afx:400000:b:10011:6:", false, nullptr, false,
     {kEnd}, {nullptr}, false, nullptr, nullptr, true, false},
    {"PaintShop", S::kOneLevel, "MDIClient", false, nullptr, false,
     {kBlankCut}, {"Image"}, false, nullptr, nullptr, false, false},
};

}  // namespace pluginframe
