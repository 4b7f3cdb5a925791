// Binding the hook library at start. Each run of the program loads the
// library once and keeps it, so these cases run in a process of their own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/app_state.h"
#include "capture/hook_window.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/process.h"

namespace {

void UsePluginFolder(const std::string& folder) { CopyText(g_pluginFolder, (folder + "\\").c_str()); }

// The program ends at start when the hook library cannot be loaded or bound;
// the user learns why from a box.
TEST(HookBinding, ReportsALibraryThatCannotBeLoadedOrBound) {
    SeamsGuard seams;
    std::string bin = HostPath(HL_BIN_DIR);
    const struct {
        std::string folder;
        const char* text;  // null: the system's text for the error
        const char* caption;
        UINT icon;
    } cases[] = {
        {bin + "\\no_such_folder", "Cannot load Quorvihook.vhk", "Hourloom", MB_ICONEXCLAMATION},
        {bin + "\\broken_hooks\\no_getmsg", nullptr, "Loading Quorvihook.dll", MB_ICONINFORMATION},
        {bin + "\\broken_hooks\\no_callwnd", nullptr, "Loading Quorvihook.dll", MB_ICONINFORMATION},
    };
    CopyText(g_productName, "Hourloom");
    for (const auto& c : cases) {
        MessageBoxRecorder::Install();
        UsePluginFolder(c.folder);
        EXPECT_FALSE(InstallHooks(true)) << c.folder;
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << c.folder;
        const RecordedBox& box = MessageBoxRecorder::boxes[0];
        if (c.text) EXPECT_EQ(box.text, c.text);
        else EXPECT_FALSE(box.text.empty()) << c.folder;
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.flags & MB_ICONMASK, c.icon);
    }
    // Nothing of a failed attempt stays: the good library binds afterwards.
    MessageBoxRecorder::Install();
    UsePluginFolder(HostPath(HL_PACKAGE_DIR) + "\\PlugIns");
    EXPECT_TRUE(InstallHooks(true));
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    EXPECT_TRUE(InstallHooks(false));
}

}  // namespace
