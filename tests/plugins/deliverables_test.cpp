// Each plug-in as it lies in the package: what the host reads from it (the
// "INFO" bytes, icon 1, strings 1-3) and the exports it binds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "plugins/plugin_harness.h"
#include "support/process.h"

namespace {

struct Deliverable {
    const char* application;  // QV_<application>.qvl
    const char* infoName;
    const char code[5];       // the four stored bytes
    DWORD infoSize;
    const char* titlePattern;
    const char* classPattern;
    const char* displayName;
};

const Deliverable kDeliverables[] = {
    {"AutoCADLT", "AutoCAD LT", "ACLT", 240, "AutoCAD LT", "Afx:00400000:8:", "AutoCAD LT"},
    {"AutoDeskArchDesk", "AutoDeskArchDesk", "ADAD", 240, "Autodesk", "Afx:400000:8:10011:0:",
     "AutoDesk Architectural Desktop"},
    {"MSWord", "MS Word", "MSWD", 240, "Microsoft Word", "OpusApp", "MS Word"},
    {"PageMaker", "Adobe PageMaker", "AD65", 240, "Adobe PageMaker", "VWClass500", "Adobe PageMaker"},
    {"AutoCAD", "AutoCAD", "ACAD", 240, "AutoCAD", "Afx:00400000:8:00010011:00000000:0008020F", "AutoCAD"},
    {"CorelPhotoPaint", "CorelPhotoPaint", "\xFF\xFF\xFF\x0A", 240, "Corel PHOTO", "PhotoPaint", "Corel PhotoPaint"},
    {"Illustrator", "Illustrator", "ART5", 240, "Adobe Illustrator", "Illustrator", "Illustrator"},
    {"3DStudioMax", "3DStudioMax", "3DSM", 240, "3ds max", "3DSMAX", "3D Studio Max"},
    {"CorelDraw", "CorelDraw", "\xFF\xFF\xFF\x07", 240, "CorelDRAW", "CorelDRAW", "CorelDraw"},
    {"QuarkXPress", "QuarkXPress", "XPR3", 240, "QuarkXPress", "QuarkXPress", "QuarkXPress"},
    {"Flash", "Macromedia Flash", "MFL2", 240, "Macromedia Flash", "SmartSketchMDIFrame", "Macromedia Flash"},
    {"Dreamweaver", "Macromedia Dreamweaver", "DmWr", 240, "Macromedia Dreamweaver",
     "_macr_dreamweaver_frame_window_", "Macromedia Dreamweaver"},
    {"MSExcel", "MS Excel", "XCEL", 240, "Microsoft Excel", "XLMAIN", "MS Excel"},
    {"Visio", "Visio", "VISO", 240, "Visio", "VISIOA", "Visio"},
    {"Photoshop", "PhotoShop", "8BIM", 240, "Adobe Photoshop", "Photoshop", "Photoshop"},
    {"InDesign", "InDesign", "InDn", 240, "Adobe InDesign", "$PageMaker_PMAppFrame", "InDesign"},
    {"AutodeskRevit", "AutoDeskRevit", "ADSR", 230, "Autodesk Revit", "Afx:66a30000:8:10011:0:30261",
     "AutoDesk Revit"},
    {"LotusNotes", "LotusNotes", "LONO", 229, "Lotus Notes", "NOTES", "Lotus Notes"},
    {"MSPowerPoint", "MS PowerPoint", "PPT3", 240, "Microsoft PowerPoint",
     "PP8FrameClass PP9FrameClass PP10FrameClass PP11FrameClass PP12FrameClass", "MS PowerPoint"},
    {"MSProject", "MS Project", "MSPR", 240, "Microsoft Project", "JWinproj-WhimperMainClass", "MS Project"},
    {"SoftPlan", "SoftPlan", "SPLN", 240, "SoftPlan", "SoftPlan", "SoftPlan"},
    {"DevStudio", "MS DevStudio", "\xFF\xFF\xFF\x01", 240, "Microsoft Visual C++", "Afx:400000:8:10011:0:",
     "MS DevStudio"},
    {"PaintShop", "Paint Shop ", "PSHP", 240, "Paint Shop", "Afx:4", "Paint Shop"},
};

std::string ResourceString(HMODULE module, UINT id) {
    char text[512] = {};
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// The name the export directory gives the library.
std::string ExportedLibraryName(HMODULE module) {
    auto* base = reinterpret_cast<const char*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
    if (!rva) return "";
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + rva);
    return base + exports->Name;
}

class EachDeliverable : public testing::TestWithParam<Deliverable> {};

TEST_P(EachDeliverable, CarriesItsRowsResourcesAndExports) {
    const Deliverable& d = GetParam();
    LoadedPlugin plugin(d.application);
    ASSERT_NE(plugin.module(), nullptr) << PackagedPluginPath(d.application);
    HMODULE module = plugin.module();

    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(1), "INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(SizeofResource(module, info), d.infoSize);
    auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, info)));
    ASSERT_NE(bytes, nullptr);
    char name[65] = {};
    memcpy(name, bytes, 64);
    EXPECT_STREQ(name, d.infoName);
    for (size_t i = strlen(d.infoName); i < 64; ++i) ASSERT_EQ(bytes[i], 0) << "name padding at " << i;
    uint32_t category;
    memcpy(&category, bytes + 64, 4);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(memcmp(bytes + 68, d.code, 4), 0) << "application code";
    for (DWORD i = 72; i < d.infoSize; ++i) ASSERT_EQ(bytes[i], 0) << "INFO byte " << i;

    EXPECT_EQ(ResourceString(module, 1), d.titlePattern);
    EXPECT_EQ(ResourceString(module, 2), d.classPattern);
    EXPECT_EQ(ResourceString(module, 3), d.displayName);
    EXPECT_NE(LoadIconA(module, MAKEINTRESOURCEA(1)), nullptr);

    const char* names[] = {"initplugin", "quitplugin", "getfrontwindow", "finddoc"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(module, names[ordinal - 1]);
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(byName, GetProcAddress(module, MAKEINTRESOURCEA(ordinal))) << "ordinal " << ordinal;
    }
    EXPECT_EQ(GetProcAddress(module, "initplugin"), GetProcAddress(module, "quitplugin"))
        << "one entry point under two names";
    EXPECT_EQ(ExportedLibraryName(module), std::string("QV_") + d.application + ".qvl");

    PluginContext context = {};
    EXPECT_EQ(plugin.initplugin(&context), 1);
    EXPECT_EQ(plugin.quitplugin(&context), 1);
}

INSTANTIATE_TEST_SUITE_P(Package, EachDeliverable, testing::ValuesIn(kDeliverables),
                         [](const testing::TestParamInfo<Deliverable>& info) {
                             std::string name = std::string("QV_") + info.param.application;
                             return name;
                         });

TEST(Package, HoldsExactlyTheTwentyThreePlugins) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((HostPath(HL_PACKAGE_DIR) + "\\PlugIns\\*.qvl").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int count = 0;
    do ++count;
    while (FindNextFileA(search, &entry));
    FindClose(search);
    EXPECT_EQ(count, static_cast<int>(sizeof kDeliverables / sizeof kDeliverables[0]));
}

}  // namespace
