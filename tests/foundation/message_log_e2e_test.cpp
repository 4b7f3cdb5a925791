// The real program keeps its window placement and log settings in the
// registry from one run to the next.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/installation.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr DWORD kTimeoutMs = 20000;
constexpr char kMainClass[] = "PlenwickC Class";
constexpr char kSettingsKey[] = "Software\\Brindlecove\\Hourloom";

struct StoredValue {
    std::string name;
    DWORD type;
    std::string bytes;
};

// The program's key holds what runs before this test left there: it is put
// back as it was afterwards, and the test starts from an empty key.
class LogSettingsRun : public ::testing::Test {
protected:
    void SetUp() override {
        Installation::ResetSettings();
        saved_ = TakeValues();
    }
    void TearDown() override {
        TakeValues();
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return;
        }
        for (const StoredValue& value : saved_) {
            RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                           static_cast<DWORD>(value.bytes.size()));
        }
        RegCloseKey(key);
    }

    // Reads every value of the key and deletes it.
    static std::vector<StoredValue> TakeValues() {
        std::vector<StoredValue> values;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) {
            return values;
        }
        for (;;) {
            char name[256];
            DWORD nameSize = sizeof name;
            char data[2048];
            DWORD dataSize = sizeof data;
            DWORD type = 0;
            if (RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
                ERROR_SUCCESS) {
                break;
            }
            values.push_back({name, type, std::string(data, dataSize)});
            if (RegDeleteValueA(key, name) != ERROR_SUCCESS) break;
        }
        RegCloseKey(key);
        return values;
    }

    static StoredValue Find(const std::vector<StoredValue>& values, const std::string& name) {
        for (const StoredValue& value : values) {
            if (value.name == name) return value;
        }
        return {name, REG_NONE, ""};
    }

    // Starts the program, hands its main window to `check`, and closes it as
    // the user would.
    template <typename Check>
    void RunOnce(Check check) {
        ProcessUnderTest program;
        ASSERT_TRUE(program.Start(install_.programPath(), install_.programFolder()));
        HWND main = WaitForProgramWindow(kMainClass, program.id(), kTimeoutMs);
        ASSERT_NE(main, nullptr);
        check(main);
        PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD code = 99;
        ASSERT_TRUE(program.WaitForExit(kTimeoutMs, &code));
        EXPECT_EQ(code, 0u);
    }

    Installation install_;
    std::vector<StoredValue> saved_;
};

TEST_F(LogSettingsRun, TheWindowReturnsWhereItWasLeft) {
    RunOnce([](HWND main) { SetWindowPos(main, nullptr, 150, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    std::vector<StoredValue> written = TakeValues();
    StoredValue position = Find(written, "Position");
    ASSERT_EQ(position.type, DWORD(REG_BINARY));
    ASSERT_EQ(position.bytes.size(), sizeof(WINDOWPLACEMENT));
    WINDOWPLACEMENT placement;
    memcpy(&placement, position.bytes.data(), sizeof placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 150);
    EXPECT_EQ(placement.rcNormalPosition.top, 160);
    EXPECT_EQ(Find(written, "AppPath").bytes, install_.programFolder() + '\0');
    for (const char* name : {"Font", "Messages", "FileName", "Lines", "Flags"}) {
        EXPECT_NE(Find(written, name).type, DWORD(REG_NONE)) << name;
    }

    // The next run starts there, with the window's own size.
    placement.rcNormalPosition = {210, 120, 900, 900};
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Position", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&placement), sizeof placement);
    RegCloseKey(key);
    RunOnce([](HWND main) {
        RECT r;
        GetWindowRect(main, &r);
        EXPECT_EQ(r.left, 210);
        EXPECT_EQ(r.top, 120);
        EXPECT_EQ(r.right - r.left, 290);
    });
}

}  // namespace
