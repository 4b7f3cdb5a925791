// uninstallHL: removes an installation, then says once how it went. Called as
//   uninstallHL.exe "<installed folder>"
// by the uninstall entry and the Start-menu shortcut that the installer makes.
// It removes nothing for a folder that is no installation or while the
// program runs, deletes the person's task history, journals and open tasks
// only when they say so, deletes nothing through a link, and leaves the
// parts shared by every copy of the program to the registered installation.
#include <windows.h>

#include <cstdio>

#include "setup/common/program_running.h"
#include "setup/common/setup_paths.h"
#include "setup/uninstaller/uninstall.h"

namespace {

constexpr char kCaption[] = "Hourloom";
constexpr char kSyntax[] = "Syntax: uninstallHL.exe <installed path>";
constexpr char kRunning[] = "Hourloom is running. Exit Hourloom, then uninstall it again. Nothing was removed.";

enum ExitCode { kRemoved = 0, kRefused = 1, kIncomplete = 2 };

int Refuse(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return kRefused;
}

int PrintUsage(const char* message) {
    printf("%s\n%s\n\n", message, kSyntax);
    fflush(stdout);
    return kRefused;
}

// The uninstaller deletes every file of the folders below the argument, so an
// argument that could point anywhere else is refused before anything goes.
const char* FolderProblem(FolderCheck check) {
    switch (check) {
    case FolderCheck::Ok: return nullptr;
    case FolderCheck::Empty: return "The installed folder is empty.";
    case FolderCheck::Relative: return "The installed folder must be a full path, beginning with its drive letter.";
    case FolderCheck::Root: return "The installed folder cannot be the root of a drive.";
    case FolderCheck::TooLong: return "The installed folder's path is too long.";
    }
    return "The installed folder is not valid.";
}

std::string Lines(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += "\n" + path;
    return text;
}

int ReportResult(const UninstallReport& report) {
    std::string text;
    UINT icon = MB_ICONINFORMATION;
    if (report.notRemoved.empty()) {
        text = "Hourloom has been uninstalled.";
    } else {
        text = "Hourloom could not be removed completely. Close Hourloom and uninstall again; "
               "these items are still there:" + Lines(report.notRemoved);
        icon = MB_ICONEXCLAMATION;
    }
    if (!report.keptData.empty())
        text += "\n\nYour task history, task journals and open tasks were kept in:" + Lines(report.keptData);
    if (!report.keptFolders.empty())
        text += "\n\nThese folders hold folders of their own and were left in place:" + Lines(report.keptFolders);
    if (!report.links.empty())
        text += "\n\nThese are links that lead out of the installation. They were left in place, and nothing they "
                "lead to was deleted:" + Lines(report.links);
    if (!report.keptForRegistered.empty())
        text += "\n\nThese belong to the Hourloom installation registered in " + report.registeredFolder +
                " and were left in place:" + Lines(report.keptForRegistered);
    MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | icon);
    return report.notRemoved.empty() ? kRemoved : kIncomplete;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return PrintUsage("Invalid number of arguments.");
    // Further arguments are ignored: only the installed folder counts.
    std::string folder = argv[1];
    if (const char* problem = FolderProblem(CheckInstallFolder(folder))) return PrintUsage(problem);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!IsInstallation(instance, folder))
        return Refuse("There is no Hourloom installation in " + folder + ". Nothing was removed.");
    if (HourloomIsRunning()) return Refuse(kRunning);
    bool keepUserData = false;
    std::vector<std::string> userData = UserData(instance, folder);
    if (!userData.empty()) {
        std::string question = "Delete your task history, your task journals and your open tasks as well?\n\n"
                               "Answer No to keep them in:" + Lines(userData);
        keepUserData = MessageBoxA(nullptr, question.c_str(), kCaption,
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES;
    }
    // Hourloom may have been started while the question was up: it would
    // hold its files and write its settings and cache back when it ends.
    if (HourloomIsRunning()) return Refuse(kRunning);
    return ReportResult(Uninstall(instance, folder, keepUserData));
}
