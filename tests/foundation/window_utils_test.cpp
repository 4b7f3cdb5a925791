#include "foundation/window_utils.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A hidden popup window at that place and size; destroyed with the object.
class Box {
public:
    Box(int x, int y, int width, int height)
        : window_(CreateWindowExA(0, "Static", "", WS_POPUP, x, y, width, height, nullptr, nullptr, nullptr, nullptr)) {}
    ~Box() { DestroyWindow(window_); }
    HWND get() const { return window_; }
    POINT TopLeft() const {
        RECT r;
        GetWindowRect(window_, &r);
        return {r.left, r.top};
    }

private:
    HWND window_;
};

TEST(CenterWindowOver, CentresInsideTheWorkAreaOrOnItWhenTheTargetHasNoArea) {
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    struct Case {
        const char* what;
        RECT over;  // left, top, width, height of the target; null target when width < 0
        POINT expected;
    } cases[] = {
        {"over a larger window", {100, 100, 300, 200}, {200, 175}},
        {"pushed in at the left and top", {area.left - 80, area.top - 60, 50, 40}, {area.left, area.top}},
        {"pushed in at the right and bottom", {area.right - 20, area.bottom - 10, 40, 30},
         {area.right - 100, area.bottom - 50}},
        {"a target without area", {0, 0, 0, 0}, {area.left + (areaWidth - 100) / 2, area.top + (areaHeight - 50) / 2}},
        {"no target", {0, 0, -1, 0}, {area.left + (areaWidth - 100) / 2, area.top + (areaHeight - 50) / 2}},
    };
    for (const Case& c : cases) {
        Box dialog(0, 0, 100, 50);
        Box over(c.over.left, c.over.top, c.over.right < 0 ? 0 : c.over.right, c.over.bottom);
        CenterWindowOver(dialog.get(), c.over.right < 0 ? nullptr : over.get());
        POINT at = dialog.TopLeft();
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

}  // namespace
