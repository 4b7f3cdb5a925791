// What tells one tracked application's documents apart from another's: the
// window classes to look for, how a window title becomes a document name, the
// text that marks an untitled document, and how the document list is searched.
// Every plug-in runs the same frame over one row of this table.
#pragma once
#include <cstdint>

namespace pluginframe {

// How getfrontwindow finds the document window under the front window.
enum class Search : uint8_t {
    // Two levels: the first child of class level1 (as a rule the MDI client),
    // then its first child of class level2, whose title is read.
    kHandleThenTitle,
    // Two levels, reading the level1 child's title first; only when that is
    // empty (an MDI client has no title) the level2 child's title is read.
    kTitleFirst,
    // The front window itself, when its class contains level1.
    kFrame,
    // One level: the first child of class level1, whose title is read.
    kOneLevel,
    // The frame title when it names the document, else the MDI children.
    kDreamweaver,
};

// The steps that turn a title into a document name, applied in order.
enum class NameStep : uint8_t {
    kEnd = 0,
    kKeepAfterLastBackslash,  // when that backslash is at index 2 or later
    kCutAtFirstBlank,
    kDashCut,                 // drop the last "-" and the character before it, and what follows
    kColonCut,                // end before the last ":"
    kAtCut,                   // end before the character in front of the first "@"
    kDropLastChar,
    kStateTest,               // decide untitled or named here rather than at the end
    kFileTitleWhenNamed,      // a named document takes the file title of its path
};

constexpr int kMaxNameSteps = 4;
constexpr int kMaxMarkers = 2;

struct AppRules {
    const char* deliverable;  // "AutoCADLT" for QV_AutoCADLT.qvl
    Search search;
    const char* level1;       // class text of the first level (or of the frame)
    bool level1NeedsChild;    // the first-level window must itself have a child
    const char* level2;       // class text of the second level, or null
    bool stripPathOnRead;     // every title read keeps only what follows its last "\"
    NameStep steps[kMaxNameSteps];
    // Texts that begin the name of an untitled document; none: always named.
    const char* markers[kMaxMarkers];
    // The application shows a view after the name ("Project1 - Floor Plan"),
    // which the untitled test must let pass.
    bool markerMayHaveViewSuffix;
    const char* rejectWhenContains;  // a name containing it is no document
    const char* requireContains;     // only a name containing it is a document
    bool requireExtension;           // only a name with "." in its last four characters
    bool containsMatch;              // finddoc also takes a list key that contains the key
};

// One row per deliverable, in this order; a plug-in is built with its row's index.
enum AppRow {
    kRowAutoCADLT,
    kRowAutoDeskArchDesk,
    kRowMSWord,
    kRowPageMaker,
    kRowAutoCAD,
    kRowCorelPhotoPaint,
    kRowIllustrator,
    kRow3DStudioMax,
    kRowCorelDraw,
    kRowQuarkXPress,
    kRowFlash,
    kRowDreamweaver,
    kRowMSExcel,
    kRowVisio,
    kRowPhotoshop,
    kRowInDesign,
    kRowAutodeskRevit,
    kRowLotusNotes,
    kRowMSPowerPoint,
    kRowMSProject,
    kRowSoftPlan,
    kRowDevStudio,
    kRowPaintShop,
    kAppRowCount
};

extern const AppRules kAppRules[kAppRowCount];

}  // namespace pluginframe
