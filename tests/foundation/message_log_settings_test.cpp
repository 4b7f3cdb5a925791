#include "foundation/message_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/message_log_names.h"
#include "foundation/seams.h"
#include "support/temp_dir.h"

namespace {

constexpr char kTestsKey[] = "Software\\Hourloom Tests";

// Points the settings at a key of its own under "Hourloom Tests" and removes
// it afterwards, so the user's own settings are never read or written.
class LogSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyPath_ = std::string(kTestsKey) + "\\msglog-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(GetTickCount());
        savedKey_ = g_logSettingsKey;
        savedPort_ = g_logPortName;
        g_logSettingsKey = keyPath_.c_str();
        g_seams.modulePath = [](char* buffer, DWORD size) -> DWORD {
            strncpy(buffer, ProgramFile().c_str(), size);
            buffer[size - 1] = '\0';
            return static_cast<DWORD>(strlen(buffer));
        };
        ProgramFile() = "C:\\Programs\\Hourloom\\Hourloom.exe";
    }

    void TearDown() override {
        CloseLogFiles();
        SaveMessageLogSettings(nullptr);  // closes the key when a load left it open
        RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);  // only goes when no other run uses it
        g_logSettingsKey = savedKey_;
        g_logPortName = savedPort_;
    }

    static std::string& ProgramFile() {
        static std::string file;
        return file;
    }

    void WriteValue(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    void WriteNumber(const char* name, DWORD value) { WriteValue(name, REG_DWORD, &value, sizeof value); }
    void WriteString(const char* name, const std::string& text) {
        WriteValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

    struct RawValue {
        DWORD type = REG_NONE;
        std::string bytes;
    };
    RawValue ReadValue(const char* name) {
        RawValue value;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
        char data[1024];
        DWORD size = sizeof data;
        if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
            value.bytes.assign(data, size);
        }
        RegCloseKey(key);
        return value;
    }

    WINDOWPLACEMENT Load() {
        WINDOWPLACEMENT placement;
        memset(&placement, 0xCC, sizeof placement);
        EXPECT_TRUE(LoadLogSettings(&placement));
        return placement;
    }

    std::string keyPath_;
    const char* savedKey_ = nullptr;
    const char* savedPort_ = nullptr;
    SeamsGuard seams_;
};

LONG FixedHeight() { return 23 + GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYMENU) + 24; }

LOGFONTA SystemFontInfo() {
    LOGFONTA font = {};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    return font;
}

void ExpectDefaults(const WINDOWPLACEMENT& placement) {
    EXPECT_EQ(placement.length, sizeof(WINDOWPLACEMENT));
    EXPECT_EQ(placement.flags, 0u);
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWNORMAL));
    EXPECT_EQ(placement.ptMinPosition.x, 0);
    EXPECT_EQ(placement.ptMaxPosition.y, 0);
    EXPECT_EQ(placement.rcNormalPosition.left, 30);
    EXPECT_EQ(placement.rcNormalPosition.top, 30);
    EXPECT_EQ(placement.rcNormalPosition.right, 30 + 290);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 30 + FixedHeight());
    LOGFONTA system = SystemFontInfo();
    EXPECT_EQ(g_logFontInfo.lfHeight, system.lfHeight);
    EXPECT_STREQ(g_logFontInfo.lfFaceName, system.lfFaceName);
    EXPECT_NE(g_logFont, nullptr);
    EXPECT_TRUE(IsMessageLogged(WM_NULL) && IsMessageLogged(WM_PAINT) && IsMessageLogged(WM_DDE_EXECUTE))
        << "every named message is logged";
    EXPECT_STREQ(g_logFileName, "Hourloom.log");
    EXPECT_EQ(g_logMaxLines, 250);
    EXPECT_EQ(g_logFlags, DWORD(1 | 16 | 32));
}

TEST_F(LogSettingsTest, MissingValuesGiveTheDefaults) {
    ExpectDefaults(Load());
}

TEST_F(LogSettingsTest, MalformedValuesGiveTheirDefaults) {
    WINDOWPLACEMENT placement = {sizeof(WINDOWPLACEMENT), 0, SW_SHOWNORMAL, {}, {}, {100, 100, 900, 900}};
    LOGFONTA hugeFont = SystemFontInfo();
    hugeFont.lfHeight = 100000;
    DWORD two = 2;
    std::string longName(300, 'a');
    struct Case {
        const char* value;
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {"Position", REG_BINARY, std::string(reinterpret_cast<char*>(&placement), 40)},
        {"Position", REG_SZ, std::string(reinterpret_cast<char*>(&placement), sizeof placement)},
        {"Font", REG_BINARY, std::string(59, '\0')},
        {"Font", REG_BINARY, std::string(reinterpret_cast<char*>(&hugeFont), sizeof hugeFont)},
        {"Messages", REG_BINARY, std::string(127, '\0')},
        {"Messages", REG_BINARY, std::string(129, '\0')},
        {"Messages", REG_SZ, std::string(128, '\0')},
        {"FileName", REG_BINARY, std::string("trace.log\0", 10)},
        {"FileName", REG_SZ, std::string("\0", 1)},
        {"FileName", REG_SZ, longName + '\0'},
        {"Lines", REG_DWORD, std::string("\xE8\x03\x00\x00", 4)},  // 1000
        {"Lines", REG_DWORD, std::string(4, '\0')},
        {"Lines", REG_BINARY, std::string("\x0A\x00\x00\x00", 4)},
        {"Lines", REG_DWORD, std::string(reinterpret_cast<char*>(&two), 2)},
        {"Flags", REG_QWORD, std::string("\x04\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"Flags", REG_SZ, std::string("4\0", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " of type " + std::to_string(c.type) + ", " +
                     std::to_string(c.bytes.size()) + " bytes");
        RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
        WriteValue(c.value, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        ExpectDefaults(Load());
        SaveMessageLogSettings(nullptr);
    }
}

TEST_F(LogSettingsTest, StoredPositionKeepsItsCornerAndGetsTheSkinsSize) {
    struct Case {
        RECT stored;
        UINT showCmd;
        LONG left, top;
        UINT expectedShow;
    };
    const Case cases[] = {
        {{100, 100, 900, 900}, SW_SHOWNORMAL, 100, 100, SW_SHOWNORMAL},
        {{-40, 500, -10, 510}, SW_SHOWMINIMIZED, -40, 500, SW_SHOWMINIMIZED},
        {{10, 20, 30, 40}, SW_HIDE, 10, 20, SW_SHOWNORMAL},  // a hidden window could never be reached
        {{10, 20, 30, 40}, 77, 10, 20, SW_SHOWNORMAL},
        {{0x7FFFFFF0, -0x7FFFFFF0, 0, 0}, SW_SHOWNORMAL, 32000, -32000, SW_SHOWNORMAL},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.left) + "," + std::to_string(c.stored.top));
        WINDOWPLACEMENT stored = {sizeof stored, 0, c.showCmd, {}, {}, c.stored};
        WriteValue("Position", REG_BINARY, &stored, sizeof stored);
        WINDOWPLACEMENT placement = Load();
        EXPECT_EQ(placement.showCmd, c.expectedShow);
        EXPECT_EQ(placement.rcNormalPosition.left, c.left);
        EXPECT_EQ(placement.rcNormalPosition.top, c.top);
        EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 290);
        EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, FixedHeight());
        SaveMessageLogSettings(nullptr);
    }
}

TEST_F(LogSettingsTest, EveryValueRoundTrips) {
    Load();
    HWND main = CreateWindowA("STATIC", "main", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(main, nullptr);
    WINDOWPLACEMENT placement = {sizeof placement, 0, SW_SHOWNORMAL, {}, {}, {123, 77, 200, 150}};
    ASSERT_TRUE(SetWindowPlacement(main, &placement));

    LOGFONTA font = {};
    font.lfHeight = -20;
    font.lfWeight = FW_BOLD;
    strcpy(font.lfFaceName, "Courier New");
    DeleteObject(g_logFont);
    g_logFont = CreateFontIndirectA(&font);
    uint8_t filter[kMessageFilterSize] = {};
    filter[WM_PAINT / 8] |= 1 << (WM_PAINT & 7);
    filter[WM_TIMER / 8] |= 1 << (WM_TIMER & 7);
    ApplyMessageFilter(filter);
    strcpy(g_logFileName, "trace.log");
    g_logMaxLines = 40;
    g_logFlags = 1 | 32 | 0x100;  // unknown bits are kept too
    SaveMessageLogSettings(main);
    DestroyWindow(main);

    struct Stored {
        const char* value;
        DWORD type;
        size_t size;
    };
    for (const Stored& s : {Stored{"Position", REG_BINARY, 44}, Stored{"Font", REG_BINARY, 60},
                            Stored{"Messages", REG_BINARY, 128}, Stored{"Lines", REG_DWORD, 4},
                            Stored{"Flags", REG_DWORD, 4}}) {
        RawValue raw = ReadValue(s.value);
        EXPECT_EQ(raw.type, s.type) << s.value;
        EXPECT_EQ(raw.bytes.size(), s.size) << s.value;
    }
    EXPECT_EQ(ReadValue("FileName").bytes, std::string("trace.log\0", 10));
    EXPECT_EQ(ReadValue("AppPath").type, DWORD(REG_SZ));
    EXPECT_EQ(ReadValue("AppPath").bytes, std::string("C:\\Programs\\Hourloom\0", 21));

    strcpy(g_logFileName, "other.log");
    g_logMaxLines = 1;
    g_logFlags = 0;
    SetAllMessagesLogged(true);
    placement = Load();
    EXPECT_EQ(placement.rcNormalPosition.left, 123);
    EXPECT_EQ(placement.rcNormalPosition.top, 77);
    EXPECT_EQ(placement.rcNormalPosition.right, 123 + 290);
    EXPECT_EQ(g_logFontInfo.lfHeight, -20);
    EXPECT_EQ(g_logFontInfo.lfWeight, FW_BOLD);
    EXPECT_STREQ(g_logFontInfo.lfFaceName, "Courier New");
    EXPECT_TRUE(IsMessageLogged(WM_PAINT));
    EXPECT_TRUE(IsMessageLogged(WM_TIMER));
    EXPECT_FALSE(IsMessageLogged(WM_CREATE));
    EXPECT_STREQ(g_logFileName, "trace.log");
    EXPECT_EQ(g_logMaxLines, 40);
    EXPECT_EQ(g_logFlags, DWORD(1 | 32 | 0x100));
}

TEST_F(LogSettingsTest, MessageFilterIsAppliedAndRebuiltFromTheNamedMessages) {
    uint8_t stored[kMessageFilterSize] = {};
    for (UINT code : {0x0Fu, 0x3E8u, 0x04u}) stored[code / 8] |= 1 << (code & 7);  // 0x04 has no name
    WriteValue("Messages", REG_BINARY, stored, sizeof stored);
    Load();
    EXPECT_TRUE(IsMessageLogged(WM_PAINT));
    EXPECT_TRUE(IsMessageLogged(WM_DDE_EXECUTE));
    EXPECT_FALSE(IsMessageLogged(WM_CREATE));
    SaveMessageLogSettings(nullptr);
    uint8_t expected[kMessageFilterSize] = {};
    for (UINT code : {0x0Fu, 0x3E8u}) expected[code / 8] |= 1 << (code & 7);
    EXPECT_EQ(ReadValue("Messages").bytes, std::string(reinterpret_cast<char*>(expected), sizeof expected));

    // The start-up keeps only key presses and left clicks.
    Load();
    PrepareLogMessageFilter();
    SaveMessageLogSettings(nullptr);
    uint8_t prepared[kMessageFilterSize] = {};
    for (UINT code : {UINT(WM_KEYDOWN), UINT(WM_LBUTTONDOWN)}) prepared[code / 8] |= 1 << (code & 7);
    EXPECT_EQ(ReadValue("Messages").bytes, std::string(reinterpret_cast<char*>(prepared), sizeof prepared));
}

TEST_F(LogSettingsTest, KeyThatCannotBeOpenedLeavesTheDefaultsAndSavesNothing) {
    std::string badKey = keyPath_ + "\\" + std::string(300, 'k');  // a key name is at most 255 characters
    g_logSettingsKey = badKey.c_str();
    WINDOWPLACEMENT placement = Load();
    ExpectDefaults(placement);
    g_logMaxLines = 12;
    SaveMessageLogSettings(nullptr);
    EXPECT_EQ(ReadValue("Lines").type, DWORD(REG_NONE)) << "nothing was written";
    g_logSettingsKey = keyPath_.c_str();
}

TEST(LogMessageFormat, NamedMessagesFollowTheFilterAndUnnamedOnesTheFlags) {
    uint8_t filter[kMessageFilterSize] = {};
    filter[WM_PAINT / 8] |= 1 << (WM_PAINT & 7);
    ApplyMessageFilter(filter);
    HWND window = reinterpret_cast<HWND>(0x1234);
    struct Case {
        DWORD flags;
        UINT message;
        const char* line;
    };
    const Case cases[] = {
        {0, WM_PAINT, "00001234\tWM_PAINT\t0000000A\tFFFFFFFF\r\n"},
        {16 | 32, WM_CREATE, ""},  // named, but filtered out
        {16, WM_USER + 5, "00001234\tWM_USER+5\t0000000A\tFFFFFFFF\r\n"},
        {32, WM_USER + 5, ""},
        {32, 0x0004, "00001234\tWM_0004\t0000000A\tFFFFFFFF\r\n"},
        {16, 0x0004, ""},
    };
    for (const Case& c : cases) {
        char line[128];
        int length = FormatLogMessage(line, sizeof line, c.flags, window, c.message, 10, -1);
        EXPECT_EQ(std::string(line, static_cast<size_t>(length)), c.line) << std::hex << c.message;
    }
    char tiny[10];
    EXPECT_EQ(FormatLogMessage(tiny, sizeof tiny, 0, window, WM_PAINT, 0, 0), 9) << "cut to the buffer";
    EXPECT_STREQ(tiny, "00001234\t");
    SetAllMessagesLogged(true);
}

TEST_F(LogSettingsTest, LogFileIsEmptiedAndWrittenWhenTheFlagsAskForIt) {
    TempDir dir;
    std::string path = dir / "trace.log";
    WriteFileBytes(path, "an old run\r\n");
    WriteNumber("Flags", 4 | 32);
    WriteString("FileName", path);
    Load();
    EXPECT_EQ(ReadFileBytes(path), "") << "emptied at load";
    LogWindowMessage(reinterpret_cast<HWND>(0x10), 0x0004, 1, 2);
    LogWindowMessage(reinterpret_cast<HWND>(0x10), WM_USER + 1, 1, 2);  // flag 16 is off
    CloseLogFiles();
    EXPECT_EQ(ReadFileBytes(path), "00000010\tWM_0004\t00000001\t00000002\r\n");

    // Without the flag no file is made.
    std::string unused = dir / "unused.log";
    WriteNumber("Flags", 32);
    WriteString("FileName", unused);
    Load();
    LogWindowMessage(nullptr, 0x0004, 0, 0);
    CloseLogFiles();
    EXPECT_FALSE(FileExists(unused));
}

TEST_F(LogSettingsTest, RelativeLogFileNameLiesBesideTheProgram) {
    TempDir dir;
    ProgramFile() = dir / "Hourloom.exe";
    WriteNumber("Flags", 4 | 32);
    Load();
    LogWindowMessage(nullptr, 0x0004, 0, 0);
    CloseLogFiles();
    EXPECT_EQ(ReadFileBytes(dir / "Hourloom.log"), "00000000\tWM_0004\t00000000\t00000000\r\n");
}

// A real serial port is not tested: only that one that cannot be opened
// neither stops the load nor the other output.
TEST_F(LogSettingsTest, OutputsThatCannotBeOpenedAreLeftOut) {
    TempDir dir;
    g_logPortName = "\\\\.\\HourloomNoSuchPort";
    std::string unreachable = dir / "missing folder\\trace.log";
    WriteNumber("Flags", 2 | 4 | 32);
    WriteString("FileName", unreachable);
    Load();
    LogWindowMessage(nullptr, 0x0004, 0, 0);
    CloseLogFiles();
    EXPECT_FALSE(FileExists(unreachable));

    std::string path = dir / "trace.log";
    WriteString("FileName", path);
    Load();
    LogWindowMessage(nullptr, 0x0004, 0, 0);
    CloseLogFiles();
    EXPECT_EQ(ReadFileBytes(path), "00000000\tWM_0004\t00000000\t00000000\r\n") << "the file is written without the port";
}

}  // namespace
