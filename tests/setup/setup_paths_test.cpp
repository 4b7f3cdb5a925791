// Which folders the installer installs into and the uninstaller removes from.
#include <gtest/gtest.h>

#include "setup/common/setup_paths.h"

namespace {

// The cases cover every FolderCheck outcome; the last two pin the length limit exactly: "C:\" is 3
// characters, so 3 + (kMaxInstallFolder - 3) x's is exactly kMaxInstallFolder and passes, while
// one more character gives TooLong.
TEST(InstallFolder, OnlyAFullPathBelowARootIsAccepted) {
    struct Case {
        std::string folder;
        FolderCheck expected;
    } cases[] = {
        {"C:\\Program Files\\", FolderCheck::Ok},
        {"C:\\Program Files", FolderCheck::Ok},
        {"d:\\a", FolderCheck::Ok},
        {"\\\\server\\share\\Apps", FolderCheck::Ok},
        {"", FolderCheck::Empty},
        {"Program Files", FolderCheck::Relative},
        {"C:Program Files", FolderCheck::Relative},
        {"C:", FolderCheck::Relative},
        {"\\Program Files", FolderCheck::Relative},
        {"\\\\server", FolderCheck::Relative},
        {"C:\\", FolderCheck::Root},
        {"C:\\\\\\", FolderCheck::Root},
        {"\\", FolderCheck::Root},
        {"\\\\server\\share", FolderCheck::Root},
        {"\\\\server\\share\\", FolderCheck::Root},
        {"C:\\" + std::string(kMaxInstallFolder - 3, 'x'), FolderCheck::Ok},
        {"C:\\" + std::string(kMaxInstallFolder - 2, 'x'), FolderCheck::TooLong},
    };
    // The folder is streamed in quotes so that a failing case, the empty one included, shows its
    // input.
    for (const Case& c : cases) EXPECT_EQ(CheckInstallFolder(c.folder), c.expected) << "\"" << c.folder << "\"";
}

TEST(InstallFolder, TheLongestAcceptedFolderStillFitsEveryInstalledPath) {
    // The longest accepted folder, with a trailing backslash that counts as Ok.
    std::string folder = "C:\\" + std::string(kMaxInstallFolder - 3, 'x') + "\\";
    ASSERT_EQ(CheckInstallFolder(folder), FolderCheck::Ok);
    // The deepest installed file, with room for a long table or plug-in name.
    std::string deepest = JoinPath(JoinPath(JoinPath(folder, "Hourloom System"), "Client DB Folder"),
                                   std::string(60, 'n') + ".cdx");
    // On failure the joined length is printed, to compare with the path limit.
    EXPECT_TRUE(FitsMaxPath(deepest)) << deepest.size();
}

TEST(InstallFolder, JoiningPutsExactlyOneBackslashBetweenTheParts) {
    EXPECT_EQ(JoinPath("C:\\Program Files\\", "Hourloom System"), "C:\\Program Files\\Hourloom System");
    EXPECT_EQ(JoinPath("C:\\Program Files", "Hourloom System"), "C:\\Program Files\\Hourloom System");
    // An empty part still leaves exactly one trailing backslash: the doubled one in "C:\Apps\\"
    // collapses to "C:\Apps\".
    EXPECT_EQ(JoinPath("C:\\Apps\\\\", ""), "C:\\Apps\\");
}

}  // namespace
