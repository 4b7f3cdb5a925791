// The text rules of the plug-in frame, case by case.
#include "plugins/frame/name_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
using namespace pluginframe;

TEST(MatchText, EqualOrContainedAndCaseSensitive) {
    struct Row { const char* haystack; const char* needle; bool match; } rows[] = {
        {"", "", true},
        {"Drawing1.dwg", "", false},
        {"", "Drawing", false},
        {"Drawing1.dwg", "Drawing", true},
        {"drawing1", "Drawing", false},
        {"PP11FrameClass", "PP11FrameClass", true},
    };
    for (const Row& r : rows) EXPECT_EQ(MatchText(r.haystack, r.needle), r.match) << r.haystack << " / " << r.needle;
}

TEST(UntitledName, OnlyTheMarkerWithNumbersOrAnExtension) {
    struct Row { const char* name; const char* marker; bool viewSuffix; bool untitled; } rows[] = {
        {"Untitled-1", "Untitled", false, true},
        {"Drawing1.dwg", "Drawing", false, true},
        {"Book1", "Book", false, true},
        {"Untitled", "Untitled", false, true},
        {"new-12.cpt", "new-", false, true},
        {"Bookings.xls", "Book", false, false},
        {"Sales Presentation.ppt", "Presentation", false, false},
        {"Presentation1 draft.ppt", "Presentation", false, false},
        {"My Drawing1.dwg", "Drawing", false, false},
        {"Project1 - Floor Plan: Level 1", "Project", false, false},
        {"Project1 - Floor Plan: Level 1", "Project", true, true},
        {"Projection.rvt - 3D View", "Project", true, false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsUntitledName(r.name, r.marker, r.viewSuffix), r.untitled) << r.name;
}

TEST(NameSteps, CutAsTheApplicationsShowTheirNames) {
    struct Row { NameStep step; const char* in; const char* out; } rows[] = {
        {NameStep::kKeepAfterLastBackslash, "C:\\Plans\\Drawing1.dwg", "Drawing1.dwg"},
        {NameStep::kKeepAfterLastBackslash, "\\Drawing1.dwg", "\\Drawing1.dwg"},
        {NameStep::kKeepAfterLastBackslash, "A\\Drawing1.dwg", "A\\Drawing1.dwg"},
        {NameStep::kCutAtFirstBlank, "new-1.cpt (RGB) 100%", "new-1.cpt"},
        {NameStep::kDashCut, "Floor-A.dwg", "Floo"},
        {NameStep::kDashCut, "-A.dwg", "-A.dwg"},
        {NameStep::kColonCut, "Plan.vsd:Page-1", "Plan.vsd"},
        {NameStep::kAtCut, "Untitled-1 @ 66.67% (CMYK/Preview)", "Untitled-1"},
        {NameStep::kAtCut, "@home.ai", "@home.ai"},
        {NameStep::kDropLastChar, "House.spf]", "House.spf"},
    };
    for (const Row& r : rows) {
        std::string name = r.in;
        ApplyNameStep(r.step, name);
        EXPECT_EQ(name, r.out) << r.in;
    }
    std::string path = "C:\\Plans\\Drawing1.dwg";
    StripPath(path);
    EXPECT_EQ(path, "Drawing1.dwg");
    std::string rooted = "\\Drawing1.dwg";
    StripPath(rooted);
    EXPECT_EQ(rooted, "\\Drawing1.dwg") << "a backslash at index 0 stays";
}

TEST(Dreamweaver, FrameTitleAndKey) {
    struct Row { const char* title; const char* name; const char* key; } rows[] = {
        {"Home (site/index.htm*) - Dreamweaver", "Home (site/index.htm*)", "index.htm"},
        {"Untitled Document (Untitled-1) - Dreamweaver", "Untitled Document (Untitled-1)", "Untitled-1"},
        {"Home (index.htm)x", "Home (index.htm)", "index.htm"},
        {"Home (site/a/b", "Home (site/a/", ""},
    };
    for (const Row& r : rows) {
        std::string title = r.title;
        CutDreamweaverFrameTitle(title);
        EXPECT_EQ(title, r.name) << r.title;
        EXPECT_EQ(DreamweaverKey(title), r.key) << r.title;
    }
    EXPECT_EQ(DreamweaverKey("Plain title"), "Plain title");
}

TEST(Keys, CutAtSixtyThreeCharacters) {
    std::string name(100, 'x');
    EXPECT_EQ(KeyOf(name).size(), 63u);
    char field[64];
    memset(field, 'k', sizeof field);  // an unterminated field read from a damaged file
    EXPECT_EQ(StoredKey(field).size(), 63u);
}

}  // namespace
