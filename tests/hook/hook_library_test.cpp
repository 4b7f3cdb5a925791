// The hook library inside another program: a helper process with a document
// window takes key presses and click activations, and the hook window of this
// process counts those of the watched window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/app_state.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "foundation/text.h"
#include "support/documents.h"
#include "support/fakes.h"
#include "support/process.h"
#include "tests/hook/hook_helper.h"

namespace {

constexpr DWORD kHelperTimeoutMs = 20000;
// Far longer than the library's own give-up time.
constexpr DWORD kRequestTimeoutMs = 5000;

void UsePluginFolder(const std::string& folder) { CopyText(g_pluginFolder, (folder + "\\").c_str()); }

// The hook window, the real library's hooks, one current document, and the
// helper program with its windows.
class HookLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        UsePluginFolder(HostPath(HL_PACKAGE_DIR) + "\\PlugIns");
        docs_.MakeCurrent(0, docs_.Add(0));
        SetTrackedWindow(kTrackNothing);
        ASSERT_TRUE(StartHookThread());
        ASSERT_TRUE(InstallHooks(true));
        ASSERT_TRUE(helper_.Start(HostPath(HL_BIN_DIR) + "\\hook_helper.exe", HostPath(HL_BIN_DIR)));
        // The helper makes this window last.
        other_ = WaitForWindow(kHelperOtherClass, helper_.id(), kHelperTimeoutMs);
        ASSERT_NE(other_, nullptr);
        document_ = WaitForWindow(kHelperDocumentClass, helper_.id(), 0);
        ASSERT_NE(document_, nullptr);
        child_ = FindWindowExA(document_, nullptr, kHelperChildClass, nullptr);
        ASSERT_NE(child_, nullptr);
    }
    void TearDown() override {
        // The helper ends on its own, never in the middle of a hook call.
        if (document_) PostMessageA(document_, WM_CLOSE, 0, 0);
        DWORD code;
        EXPECT_TRUE(helper_.WaitForExit(kHelperTimeoutMs, &code));
        EXPECT_TRUE(InstallHooks(false));
        StopHookThread();
        SetTrackedWindow(kTrackNothing);
    }

    // Has the helper's thread take a key press for `target` off its queue, or
    // have `target` activated by a click; returns once that went through the hooks.
    bool Ask(UINT request, HWND target) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(document_, request, reinterpret_cast<WPARAM>(target), 0, SMTO_NORMAL,
                                   kRequestTimeoutMs, &result) &&
               result == 1;
    }
    int32_t Keys() const { return docs_.Get(0, 0).keystrokes; }
    int32_t Clicks() const { return docs_.Get(0, 0).mouseClicks; }

    TrackedDocuments docs_{1};
    ProcessUnderTest helper_;
    HWND document_ = nullptr, child_ = nullptr, other_ = nullptr;
};

TEST_F(HookLibrary, ReportsKeyPressesInTheWatchedWindowAndItsChildren) {
    SetTrackedWindow(document_);
    ASSERT_TRUE(Ask(kHelperTakeKeyPress, document_));
    EXPECT_EQ(Keys(), 1) << "a key press taken off the queue, not the peek before it";
    ASSERT_TRUE(Ask(kHelperTakeKeyPress, child_));
    EXPECT_EQ(Keys(), 2);
    EXPECT_EQ(Clicks(), -1);
}

TEST_F(HookLibrary, ReportsOneActivationPerClick) {
    SetTrackedWindow(document_);
    // The child is clicked: it and its parent both see the activation.
    ASSERT_TRUE(Ask(kHelperClick, child_));
    EXPECT_EQ(Clicks(), 1);
    Sleep(200);  // a separate click
    ASSERT_TRUE(Ask(kHelperClick, document_));
    EXPECT_EQ(Clicks(), 2);
    EXPECT_EQ(Keys(), -1);
}

TEST_F(HookLibrary, ASlowClickStillCountsOnce) {
    SetTrackedWindow(document_);
    // The parent sees the activation long after the child, as under load.
    ASSERT_TRUE(Ask(kHelperSlowClick, child_));
    EXPECT_EQ(Clicks(), 1);
}

TEST_F(HookLibrary, ReportsNothingForOtherWindowsOrWhenWatchingNothing) {
    const struct {
        const char* what;
        HWND watched;
        HWND target;
    } cases[] = {
        {"another window", document_, other_},
        {"the watched window's parent", child_, document_},
        {"nothing watched", kTrackNothing, document_},
    };
    for (const auto& c : cases) {
        SetTrackedWindow(c.watched);
        ASSERT_TRUE(Ask(kHelperTakeKeyPress, c.target)) << c.what;
        ASSERT_TRUE(Ask(kHelperClick, c.target)) << c.what;
        EXPECT_EQ(Keys(), -1) << c.what;
        EXPECT_EQ(Clicks(), -1) << c.what;
    }
}

TEST_F(HookLibrary, NeverHoldsUpTheApplicationWhenTheProgramIsBusy) {
    SetTrackedWindow(document_);
    {
        // The hook window's thread waits for the lock: it cannot answer.
        DocumentLock busy;
        EXPECT_TRUE(Ask(kHelperTakeKeyPress, document_)) << "the application goes on";
    }
    // The hook window answers the report once the lock is free again.
    for (int waited = 0; Keys() != 1 && waited < 5000; waited += 20) Sleep(20);
    EXPECT_EQ(Keys(), 1);
}

}  // namespace
