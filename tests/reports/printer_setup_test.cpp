// The default printer's device mode: read from the profile's device entry and
// asked from the named driver, with the orientation a report wants.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "reports/export_print.h"

namespace {

// Sets the profile's default printer entry for one test and puts the old one back.
class DeviceEntry {
public:
    DeviceEntry() { GetProfileStringA("windows", "Device", "", saved_, sizeof saved_); }
    ~DeviceEntry() { WriteProfileStringA("windows", "Device", saved_[0] ? saved_ : nullptr); }
    DeviceEntry(const DeviceEntry&) = delete;
    DeviceEntry& operator=(const DeviceEntry&) = delete;
    static void Set(const char* entry) { WriteProfileStringA("windows", "Device", entry[0] ? entry : nullptr); }
private:
    char saved_[256] = "";
};

TEST(PrinterSetUp, AsksTheDefaultPrintersDriverForTheOrientation) {
    DeviceEntry restore;
    struct Case {
        const char* entry;
        int portrait;
        short orientation;  // 0: no device mode
    } cases[] = {
        {"Office Laser,driver_capitals,FILE:", 1, DMORIENT_PORTRAIT},
        {"Office Laser,driver_capitals,FILE:", 0, DMORIENT_LANDSCAPE},
        {"Office Laser, driver_mixed_case, FILE:", 0, DMORIENT_LANDSCAPE},
        {"", 0, 0},
        {"Office Laser", 0, 0},
        {"Office Laser,driver_capitals", 0, 0},
        {"Office Laser,no_such_driver,FILE:", 0, 0},
        {"Office Laser,driver_without_entry,FILE:", 0, 0},
        {"Refuses,driver_capitals,FILE:", 0, 0},
        {"Tiny,driver_capitals,FILE:", 0, 0},
        {"Plain,driver_capitals,FILE:", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.portrait ? " portrait" : " landscape"));
        DeviceEntry::Set(c.entry);
        HGLOBAL block = SetUpPrinterDevice(c.portrait);
        // The driver is not kept loaded.
        EXPECT_FALSE(GetModuleHandleA("driver_capitals.drv"));
        EXPECT_FALSE(GetModuleHandleA("driver_mixed_case.drv"));
        if (!c.orientation) {
            EXPECT_FALSE(block);
            continue;
        }
        ASSERT_TRUE(block);
        auto* mode = static_cast<DEVMODEA*>(GlobalLock(block));
        ASSERT_TRUE(mode);
        EXPECT_NE(static_cast<void*>(mode), static_cast<void*>(block));  // moveable: a handle, not the address
        EXPECT_STREQ(reinterpret_cast<const char*>(mode->dmDeviceName), "Office Laser");
        EXPECT_EQ(mode->dmOrientation, c.orientation);
        // The driver merged the request into its full device mode.
        EXPECT_EQ(mode->dmFields, static_cast<DWORD>(DM_ORIENTATION | DM_PAPERSIZE));
        EXPECT_EQ(mode->dmPaperSize, DMPAPER_A4);
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

}  // namespace
