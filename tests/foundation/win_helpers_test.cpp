#include "foundation/win_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

TEST(StringTable, LoadsTextsByBaseAndIndex) {
    char text[256];
    LoadMessageString(text, 2000, 0);
    EXPECT_STREQ(text, "Hourloom");
    LoadMessageString(text, 50000, 12);
    EXPECT_STREQ(text, "Error: Plugins folder not found. Please re-install Hourloom.");
    LoadMessageString(text, 10000, 7);
    EXPECT_STREQ(text, "HL_Pref.bin");
    LoadMessageString(text, 10000, 2);
    EXPECT_STREQ(text, "") << "an id without a text gives an empty text";
    EXPECT_STREQ(LoadResourceString(10037), "ServerFolder");
}

TEST(MessageBoxes, ShowMessageFormatsCutsAndCaptions) {
    SeamsGuard seams;
    MessageBoxRecorder::Install(IDNO);
    CopyText(g_productName, "Hourloom");
    EXPECT_EQ(ShowMessage(MB_YESNO, "Delete %d tasks of %s?", 3, "ACME"), IDNO);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text, "Delete 3 tasks of ACME?");
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
    EXPECT_EQ(MessageBoxRecorder::boxes[0].flags, UINT(MB_YESNO | MB_TASKMODAL));

    std::string longText(1000, 'x');
    ShowMessage(MB_OK, "%s", longText.c_str());
    EXPECT_EQ(MessageBoxRecorder::boxes[1].text.size(), 259u);
}

TEST(TickClock, IsMonotonicAcrossThe32BitWrap) {
    SeamsGuard seams;
    FakeClock::Install(0xFFFFFF00ull);
    uint64_t before = GetMilliseconds();
    FakeClock::ms += 0x200;  // the low 32 bits wrap here
    uint64_t after = GetMilliseconds();
    EXPECT_EQ(after - before, 0x200u);
    EXPECT_EQ(TickDiff(static_cast<uint32_t>(after), static_cast<uint32_t>(before)), 0x200u);
}

// A 2 x 2, 24-bit bitmap file.
std::string SmallBitmap() {
    std::string bits = std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8) + std::string("\x00\xFF\x00\x00\x00\x00\x00\x00", 8);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = 2;
    info.biHeight = 2;
    info.biPlanes = 1;
    info.biBitCount = 24;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + bits.size();
    return std::string(reinterpret_cast<char*>(&header), sizeof header) +
           std::string(reinterpret_cast<char*>(&info), sizeof info) + bits;
}

TEST(BitmapFiles, LoadsAValidFileAndRefusesDamagedOnes) {
    TempDir dir;
    std::string good = dir / "skin.bmp";
    WriteFileBytes(good, SmallBitmap());
    HBITMAP bitmap = LoadBitmapFile(good.c_str());
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    DeleteObject(bitmap);

    std::string valid = SmallBitmap();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text file", "This is not a bitmap, just some words in a file."},
        {"wrong magic", "XY" + valid.substr(2)},
        {"header only", valid.substr(0, 14)},
        {"pixels cut off", valid.substr(0, valid.size() - 6)},
        {"bits offset past the end", [&] {
             std::string b = valid;
             uint32_t beyond = 100000;
             memcpy(&b[10], &beyond, 4);
             return b;
         }()},
        {"absurd width", [&] {
             std::string b = valid;
             int32_t wide = 0x7FFFFFFF;
             memcpy(&b[18], &wide, 4);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        std::string path = dir / "bad.bmp";
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(LoadBitmapFile(path.c_str()), nullptr) << c.name;
    }
    EXPECT_EQ(LoadBitmapFile((dir / "missing.bmp").c_str()), nullptr);
    // The file is closed on every path: it can be deleted at once.
    EXPECT_TRUE(DeleteFileA((dir / "bad.bmp").c_str()));
}

TEST(MessageSlots, ShowTheSlotTextWithTheProductCaption) {
    SeamsGuard seams;
    MessageBoxRecorder::Install(IDOK);
    EXPECT_EQ(ShowMessageSlot(MB_ICONHAND, 13), IDOK);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text, "Error: Client DB folder not found. Please re-install Hourloom.");
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
    EXPECT_EQ(MessageBoxRecorder::boxes[0].flags, UINT(MB_ICONHAND | MB_TASKMODAL));
}

}  // namespace
