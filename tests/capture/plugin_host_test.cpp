// The plug-in host loading the built plug-ins from a folder, beside a file
// that is no library and two plug-ins that misbehave.
#include "capture/plugin_host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "support/fake_app_window.h"
#include "support/fakes.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The load order: names compared without case from their ninth character
// ("QV_Flash.qvl" and "QV_Visio.qvl" both compare as ".qvl", and then by
// their whole names).
const char* const kExpectedDescriptors[] = {
    "Macromedia Flash", "Visio", "AutoCAD", "AutoCAD LT", "Adobe PageMaker", "MS Word", "3DStudioMax", "CorelDraw",
    // QV_TestRefuses.qvl would stand here: it refuses to start.
    "MS Excel", "MS PowerPoint", "AutoDeskArchDesk", "AutoDeskRevit", "InDesign", "MS Project", "SoftPlan",
    "",  // QV_TestIncomplete.qvl: no INFO resource
    "LotusNotes", "CorelPhotoPaint", "Paint Shop ", "PhotoShop", "Illustrator", "MS DevStudio",
    "Macromedia Dreamweaver", "QuarkXPress"};
constexpr int kIncompleteIndex = 15;
constexpr int kWordIndex = 5;
constexpr int kExcelIndex = 8;
constexpr int kLotusIndex = 16;
constexpr int kRefusedInfoIndex = 8;

uint32_t Code(const char (&text)[5]) {
    uint32_t code;
    memcpy(&code, text, 4);
    return code;
}

template <typename T>
std::vector<T> Elements(HGLOBAL array) {
    std::vector<T> items;
    GlobalLockGuard lock(array);
    if (!lock) return items;
    for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
        items.push_back(*static_cast<T*>(AryElement(lock.get(), i)));
    return items;
}

class PluginHost : public testing::Test {
protected:
    SeamsGuard seams;
    TempDir folder;
    Preferences savedPreferences = g_preferences;

    void SetUp() override {
        MessageBoxRecorder::Install();
        CopyText(g_pluginFolder, (folder.path() + "\\").c_str());
        g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
        g_pluginInfos = CreateAry(sizeof(PluginInfo), 12, 5);
    }
    void TearDown() override {
        UnloadPlugins();
        for (const AppSlot& slot : Elements<AppSlot>(g_appSlots))
            FreeGlobal(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot.documents)));
        FreeGlobal(g_appSlots);
        FreeGlobal(g_pluginInfos);
        g_appSlots = g_pluginInfos = nullptr;
        g_preferences = savedPreferences;
    }

    void InstallEverything() {
        std::string package = HostPath(HL_PACKAGE_DIR) + "\\PlugIns";
        ASSERT_EQ(CopyMatchingFiles(package, folder.path(), "*.qvl"), 23);
        std::string bin = HostPath(HL_BIN_DIR);
        ASSERT_EQ(CopyMatchingFiles(bin, folder.path(), "QV_Test*.qvl"), 2);
        WriteFileBytes(folder / "QV_Broken.qvl", "this is no library");
        WriteFileBytes(folder / "readme.txt", "not a plug-in");
    }
};

TEST_F(PluginHost, LoadsEveryPluginInOrderAndReportsTheOnesThatFail) {
    InstallEverything();
    g_preferences.savedSelection1 = 3;
    ASSERT_TRUE(LoadPlugins());
    CreateAppSlots();

    std::vector<PluginDescriptor> descriptors = Elements<PluginDescriptor>(g_pluginArrays[0]);
    ASSERT_EQ(descriptors.size(), sizeof kExpectedDescriptors / sizeof kExpectedDescriptors[0]);
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const PluginDescriptor& d = descriptors[i];
        EXPECT_STREQ(d.applicationName, kExpectedDescriptors[i]) << i;
        EXPECT_EQ(d.enabled, i == kIncompleteIndex ? 0u : 1u) << "a plug-in without finddoc is not enabled";
        EXPECT_NE(d.module, nullptr);
        if (i != kIncompleteIndex) {
            EXPECT_NE(d.icon, nullptr) << i;
        }
    }
    for (int category = 1; category < kPluginCategories; ++category) EXPECT_EQ(AryCount(g_pluginArrays[category]), 0);
    EXPECT_EQ(g_wordPluginIndex, kWordIndex);
    EXPECT_EQ(g_lotusPluginIndex, kLotusIndex);
    EXPECT_EQ(g_preferences.savedSelection1, 0) << "a saved selection beyond an empty list is reset";

    // One PluginInfo per file that loaded, the refused plug-in included.
    std::vector<PluginInfo> infos = Elements<PluginInfo>(g_pluginInfos);
    ASSERT_EQ(infos.size(), descriptors.size() + 1);
    EXPECT_STREQ(infos[kRefusedInfoIndex].displayName, "Refusing Application");
    EXPECT_EQ(infos[kRefusedInfoIndex].applicationId, Code("RFSE"));
    const PluginInfo& excelInfo = infos[kExcelIndex + 1];
    EXPECT_EQ(excelInfo.applicationId, Code("XCEL"));
    EXPECT_STREQ(excelInfo.titlePattern, "Microsoft Excel");
    EXPECT_STREQ(excelInfo.classPattern, "XLMAIN");
    EXPECT_STREQ(excelInfo.displayName, "MS Excel");
    EXPECT_EQ(GetModuleHandleA((folder / "QV_TestRefuses.qvl").c_str()), nullptr) << "a refused plug-in is freed";

    // One AppSlot per descriptor, at the same index.
    std::vector<AppSlot> slots = Elements<AppSlot>(g_appSlots);
    ASSERT_EQ(slots.size(), descriptors.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].applicationId, descriptors[i].applicationId);
        EXPECT_EQ(slots[i].typeIndex, -1) << "no application types list yet";
        EXPECT_EQ(AryCount(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slots[i].documents))), 0);
    }

    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 2u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text, "Cannot load QV_Broken.qvl");
    EXPECT_TRUE(MessageBoxRecorder::boxes[0].flags & MB_ICONEXCLAMATION);
    const std::string& missingInfo = MessageBoxRecorder::boxes[1].text;
    EXPECT_NE(missingInfo.find(" : initpluginRes-QV_TestIncomplete.qvl"), std::string::npos) << missingInfo;
    EXPECT_EQ(MessageBoxRecorder::boxes[1].caption, "Loading PW AppPlug");

    std::string excel = folder / "QV_MSExcel.qvl";
    EXPECT_NE(GetModuleHandleA(excel.c_str()), nullptr);
    UnloadPlugins();
    EXPECT_EQ(GetModuleHandleA(excel.c_str()), nullptr) << "unloading frees the plug-ins";
}

TEST_F(PluginHost, CallsTheApplicationsPluginForTheTracker) {
    InstallEverything();
    ASSERT_TRUE(LoadPlugins());
    CreateAppSlots();

    uint16_t excel = 0;
    ASSERT_TRUE(FindAppSlotForId(Code("XCEL"), &excel));
    EXPECT_EQ(excel, kExcelIndex);
    uint16_t none = 0;
    EXPECT_FALSE(FindAppSlotForId(Code("RFSE"), &none)) << "the refused plug-in has no slot";
    EXPECT_EQ(none, 0xFFFF);
    EXPECT_FALSE(FindAppSlotForId(0, &none)) << "the disabled plug-in is never matched";

    char name[64] = "untouched";
    ASSERT_TRUE(FindLoadedApplicationName(Code("XCEL"), name)) << "the task history's application names";
    EXPECT_STREQ(name, kExpectedDescriptors[kExcelIndex]);
    strcpy(name, "untouched");
    EXPECT_FALSE(FindLoadedApplicationName(kUnknownAppId, name));
    EXPECT_STREQ(name, "untouched");

    FakeAppWindow app("XLMAIN", "Microsoft Excel - Book1");
    app.AddTree({{1, "XLDESK", ""}, {2, "EXCEL7", "Book1"}});
    DocumentRecord record;
    memset(&record, 0, sizeof record);
    EXPECT_EQ(CallGetFrontWindow(excel, app.hwnd(), &record), 1);
    EXPECT_STREQ(record.name, "Book1");
    g_currentApp = excel;
    int16_t index = 5;
    EXPECT_EQ(CallFindDoc(excel, &record, &index), 0);
    EXPECT_EQ(index, -1);
    g_currentApp = kNoIndex;

    for (int32_t app : {int32_t(kIncompleteIndex), -1, 500}) {
        memset(&record, 0, sizeof record);
        EXPECT_EQ(CallGetFrontWindow(app, GetDesktopWindow(), &record), 0) << app;
        EXPECT_EQ(CallFindDoc(app, &record, &index), 0) << app;
    }
}

TEST_F(PluginHost, RebuildsTheApplicationTypesFromTheEnabledPlugins) {
    InstallEverything();
    ASSERT_TRUE(LoadPlugins());
    HGLOBAL types = CreateAry(sizeof(AppTypeEntry), 12, 1);
    AppTypeEntry excel = {Code("XCEL"), 3}, gone = {Code("GONE"), 5};
    AppendAryElement(types, &excel);
    AppendAryElement(types, &gone);
    RebuildAppTypeList(types);
    std::vector<AppTypeEntry> entries = Elements<AppTypeEntry>(types);
    FreeGlobal(types);
    ASSERT_EQ(entries.size(), 23u);
    EXPECT_EQ(entries[0].code, Code("MFL2"));
    EXPECT_EQ(entries[kExcelIndex].code, Code("XCEL"));
    EXPECT_EQ(entries[kExcelIndex].categoryIndex, 3) << "Excel keeps its category";
    EXPECT_EQ(entries[0].categoryIndex, -1);
    for (const AppTypeEntry& e : entries) EXPECT_NE(e.code, Code("GONE"));
}

TEST_F(PluginHost, AnEmptyOrMissingFolderLoadsNothing) {
    ASSERT_TRUE(LoadPlugins());
    EXPECT_EQ(AryCount(g_pluginArrays[0]), 0);
    UnloadPlugins();
    CopyText(g_pluginFolder, (folder / "missing\\").c_str());
    ASSERT_TRUE(LoadPlugins());
    EXPECT_EQ(AryCount(g_pluginArrays[0]), 0);
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

}  // namespace

int32_t NoCategory(const char*) { return -1; }
bool NoCategoryName(int32_t, char*, size_t) { return false; }

// Start-up loads the plug-ins first and then judges the stored list of
// tracked applications by them: a list is followed, a damaged one turns
// every application on, as on a fresh installation.
TEST_F(PluginHost, TheStoredListDecidesWhichLoadedPluginsAreEnabled) {
    InstallEverything();
    ASSERT_TRUE(LoadPlugins());
    const CategoryNaming naming = {NoCategory, NoCategoryName};
    CopyText(g_appTypesFilePath, (folder / "HL_Types.bin").c_str());
    auto record = [](const char(&code)[5]) { return std::string(code, 4) + std::string(40, '\0'); };
    const std::string excelAndGone = std::string("\0\0\0\x02", 4) + record("XCEL") + record("GONE");

    struct Case {
        const char* name;
        std::string file;
        std::vector<int> enabled;  // descriptor indexes; empty: every complete plug-in
        int32_t word, lotus;
        size_t boxes;
    } cases[] = {
        {"Excel alone", excelAndGone, {kExcelIndex}, kNoIndex, kNoIndex, 0},
        {"a count beyond the file", excelAndGone.substr(0, 4 + 44), {}, kWordIndex, kLotusIndex, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(folder / "HL_Types.bin", c.file);
        MessageBoxRecorder::Install();
        LoadAppTypes(naming, LoadedApplicationCodes());
        EnableTrackedApplications();
        std::vector<PluginDescriptor> descriptors = Elements<PluginDescriptor>(g_pluginArrays[0]);
        for (size_t i = 0; i < descriptors.size(); ++i) {
            bool on = c.enabled.empty() ? i != kIncompleteIndex
                                        : std::find(c.enabled.begin(), c.enabled.end(), int(i)) != c.enabled.end();
            EXPECT_EQ(descriptors[i].enabled, on ? 1u : 0u) << kExpectedDescriptors[i];
        }
        EXPECT_EQ(g_wordPluginIndex, c.word);
        EXPECT_EQ(g_lotusPluginIndex, c.lotus);
        EXPECT_EQ(MessageBoxRecorder::boxes.size(), c.boxes);
    }
    LoadAppTypes(naming);  // the damaged file was set aside: no list
    EXPECT_FALSE(HasAppTypesList());
    g_appTypesFilePath[0] = '\0';
}
