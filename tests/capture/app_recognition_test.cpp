// Recognising an application from a window's class name and title.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/app_state.h"
#include "capture/tracker.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"

namespace {

// One plugin entry as the tests write it; SetUp copies each one into a PluginInfo in
// g_pluginInfos, in the order listed here.
struct Info {
    uint32_t id;
    const char* classPattern;
    const char* titlePattern;
    const char* displayName;
};

// The last entry repeats the first one's patterns under another id, so a window that matches both
// shows that the earlier entry wins. The third entry has an empty title pattern, which the cases
// expect never to match.
const Info kInfos[] = {
    {0x4457534D, "OpusApp", "Microsoft Word", "MS Word"},
    {0x33545050, "PP8FrameClass PP9FrameClass PP10FrameClass PP11FrameClass PP12FrameClass", "Microsoft PowerPoint",
     "MS PowerPoint"},
    {0x4E4F4E4F, "Afx:400000:8:10011:0:", "", "Untitled pattern"},
    {0x32324444, "OpusApp", "Microsoft Word", "Second Word"},
};

// Swaps the global plugin list for one built from kInfos, so each test sees only these four
// entries.
class AppRecognition : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can put the program's own list back after freeing the test's list.
        saved_ = g_pluginInfos;
        g_pluginInfos = CreateAry(sizeof(PluginInfo), 12, 5);
        for (const Info& i : kInfos) {
            PluginInfo info{};
            info.applicationId = i.id;
            CopyText(info.classPattern, i.classPattern);
            CopyText(info.titlePattern, i.titlePattern);
            CopyText(info.displayName, i.displayName);
            AppendAryElement(g_pluginInfos, &info);
        }
        // A marker that a failed match leaves in place, so a case can tell no match from a match.
        CopyText(g_lastMatchedDisplayName, "before");
    }
    void TearDown() override {
        FreeGlobal(g_pluginInfos);
        g_pluginInfos = saved_;
    }
    HGLOBAL saved_;
};

TEST_F(AppRecognition, MatchesTitlePatternAndClassEitherWayRound) {
    const struct {
        const char* className;
        const char* title;
        uint32_t expected;
        const char* displayName;
    } cases[] = {
        {"OpusApp", "Document1 - Microsoft Word", 0x4457534D, "MS Word"},  // first of two matches wins
        {"PP9FrameClass", "Microsoft PowerPoint - [Talk.ppt]", 0x33545050, "MS PowerPoint"},  // listed in the pattern
        {"OpusApp10", "Report - Microsoft Word", 0x4457534D, "MS Word"},  // class contains the pattern
        {"OpusApp", "Document1 - WordPad", kUnknownAppId, "before"},       // title pattern missing
        {"Afx:400000:8:10011:0:", "Workspace", kUnknownAppId, "before"},   // an empty pattern claims no title
        {"Notepad", "Microsoft Word tips.txt - Notepad", kUnknownAppId, "before"},
    };
    for (const auto& c : cases) {
        // Reset for every case; otherwise a case that matches nothing would show the name left by
        // the case before it.
        CopyText(g_lastMatchedDisplayName, "before");
        EXPECT_EQ(FindApplicationIdForWindow(c.className, c.title), c.expected) << c.className << " / " << c.title;
        EXPECT_STREQ(g_lastMatchedDisplayName, c.displayName) << c.className;
    }
}

TEST_F(AppRecognition, NoPluginInfoRecognisesNothing) {
    // Set aside and put back, so that TearDown still frees the list that SetUp built.
    HGLOBAL infos = g_pluginInfos;
    g_pluginInfos = nullptr;
    EXPECT_EQ(FindApplicationIdForWindow("OpusApp", "Document1 - Microsoft Word"), kUnknownAppId);
    g_pluginInfos = infos;
}

}  // namespace
