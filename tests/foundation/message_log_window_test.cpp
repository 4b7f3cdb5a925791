/*
 * Tests the message log window through its exported calls and window messages. Each fixture test
 * opens a popup parent sized to a number of system-font rows and creates the log over it. It feeds
 * text with WM_LOG_LINE and reads the lines back with GetLogLineCount and GetLogLineText. SetUp
 * saves the globals g_logFont and g_logMaxLines and TearDown restores them, so Open may change the
 * line limit freely. Scroll checks read the log's own scroll ranges and positions after key and
 * WM_VSCROLL messages, and a last test measures ComputeLogTabStops against text widths in two font
 * sizes.
 */
#include "foundation/message_log_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/message_log.h"

namespace {

constexpr char kParentClass[] = "HourloomLogTestParent";

// One row of the system font is its tmHeight plus tmExternalLeading; Open, VisibleRows and
// RowsShowColour all build their row geometry on this value. The old font is selected back before
// the DC is released.
int SystemLineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

// A parent window whose client area shows `rows` full rows of the system font,
// with the log window over it.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFont_ = g_logFont;
        savedLines_ = g_logMaxLines;
        g_logFont = nullptr;  // the system font
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kParentClass;
        // After the first test the class already exists in the process, so this call fails and its
        // unchecked result leaves the first registration in use.
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // Destroying the parent also destroys the log window, its child.
        if (parent_) DestroyWindow(parent_);
        g_logFont = savedFont_;
        g_logMaxLines = savedLines_;
    }

    HWND Open(int lineLimit, int rows = 20, int width = 400) {
        // The limit is set before the log window exists, so it holds from the first line sent.
        g_logMaxLines = lineLimit;
        // Border and scroll bar taken into account: `rows` rows and a bit.
        int height = 1 + rows * SystemLineHeight() + SystemLineHeight() / 2 + GetSystemMetrics(SM_CYHSCROLL);
        parent_ = CreateWindowA(kParentClass, "log parent", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        if (!parent_) return nullptr;
        ShowWindow(parent_, SW_SHOWNOACTIVATE);
        log_ = CreateMessageLogWindow(parent_);
        return log_;
    }

    int Send(const std::string& text) {
        // The result is the number of characters the window took, which the tests compare with the
        // text length or the 1023 cap.
        return static_cast<int>(SendMessageA(log_, WM_LOG_LINE, reinterpret_cast<WPARAM>(text.c_str()), 0));
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        // 2048 bytes is more than the 1024-character line cap, so no line read here is cut.
        char text[2048];
        for (int i = 0; i < GetLogLineCount(log_); ++i) {
            GetLogLineText(log_, i, text, sizeof text);
            lines.push_back(text);
        }
        return lines;
    }

    int VisibleRows() {
        RECT client;
        GetClientRect(log_, &client);
        // Rows start one pixel down, as in RowsShowColour, so only whole rows are counted: a
        // client bottom of 50 with 16-pixel rows gives 49 / 16 = 3.
        return (client.bottom - 1) / SystemLineHeight();
    }

    HWND parent_ = nullptr;
    HWND log_ = nullptr;
    HFONT savedFont_ = nullptr;
    int savedLines_ = 0;
};

TEST_F(LogWindowTest, CoversTheParentsClientAreaAndReplacesAnEarlierLogWindow) {
    HWND first = Open(250);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(GetParent(first), parent_);
    RECT client, log;
    GetClientRect(parent_, &client);
    GetWindowRect(first, &log);
    // The rectangle is passed as two POINTs so both corners go from screen to parent client
    // coordinates.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&log), 2);
    // The log's one-pixel border lies just outside the parent's client area on every side, so its
    // own client area fills the parent's.
    EXPECT_EQ(log.left, -GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(log.top, -GetSystemMetrics(SM_CYBORDER));
    EXPECT_EQ(log.right, client.right + GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(log.bottom, client.bottom + GetSystemMetrics(SM_CYBORDER));
    EXPECT_EQ(Lines(), std::vector<std::string>{""}) << "a new window holds one empty line";

    HWND second = CreateMessageLogWindow(parent_);
    EXPECT_NE(second, nullptr);
    // A second log window on the same parent replaces the first, which is destroyed.
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(LogWindowTest, TextIsAddedLineByLine) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"a\nb"}, {"a", "b"}},                  // b stays in the open line
        {{"a\nb", "c\n"}, {"a", "bc", ""}},      // later text continues it
        {{"x\r\n"}, {"x", ""}},
        {{"\n\n"}, {"", "", ""}},
        {{"100%s%n%d\tx"}, {"100%s%n%d\tx"}},   // texts are shown, never used as formats
    };
    for (const Case& c : cases) {
        ASSERT_NE(Open(250), nullptr);
        // Each text here is under the per-message cap, so all of it is taken.
        for (const std::string& text : c.texts) EXPECT_EQ(Send(text), static_cast<int>(text.size()));
        EXPECT_EQ(Lines(), c.lines) << c.texts[0];
        UpdateWindow(log_);  // paints without trouble
        // Each case gets a new parent and log; clearing parent_ keeps TearDown from destroying it
        // a second time.
        DestroyWindow(parent_);
        parent_ = nullptr;
    }
}

// Whether any pixel of the log's client rows [firstRow, lastRow] has the colour.
bool RowsShowColour(HWND log, int firstRow, int lastRow, COLORREF colour) {
    RECT client;
    GetClientRect(log, &client);
    HDC dc = GetDC(log);
    bool found = false;
    // Row r covers y from 1 + r*h up to 1 + (r+1)*h exclusive; with h = 16, rows 2 to 5 scan y =
    // 33 through 96.
    for (int y = 1 + firstRow * SystemLineHeight(); y < 1 + (lastRow + 1) * SystemLineHeight() && !found; ++y) {
        for (int x = 0; x < client.right && !found; ++x) found = GetPixel(dc, x, y) == colour;
    }
    ReleaseDC(log, dc);
    return found;
}

TEST_F(LogWindowTest, PaintsItsLinesInTheWindowTextColour) {
    ASSERT_NE(Open(250, 6), nullptr);
    Send("MMMM\tWM_PAINT\n");
    UpdateWindow(log_);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_TRUE(RowsShowColour(log_, 0, 0, text)) << "the first row shows its line";
    // Six rows show only the finished line and the empty open line, so rows 2 to 5 must have no
    // text pixels.
    EXPECT_FALSE(RowsShowColour(log_, 2, 5, text)) << "rows without lines stay empty";
}

TEST_F(LogWindowTest, FullRingDropsTheOldestLines) {
    ASSERT_NE(Open(3), nullptr);
    // The limit of 3 counts the open line, so "1", "2", "" fills the ring and the next finished
    // line drops "1".
    Send("1\n2\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1", "2", ""}));
    Send("3\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2", "3", ""}));
    Send("4\n5\n6");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"4", "5", "6"}));
}

TEST_F(LogWindowTest, TextsAndLinesAreBounded) {
    ASSERT_NE(Open(250), nullptr);
    std::string huge(5000, 'x');
    // The second send fills the same open line to 2046 characters, but the line keeps only 1024.
    EXPECT_EQ(Send(huge), 1023) << "one message takes at most 1023 characters";
    Send(huge);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].size(), 1024u) << "a line keeps at most 1024 characters";
    Send("\nnext");
    EXPECT_EQ(Lines()[1], "next");
}

TEST_F(LogWindowTest, NewestLineStaysInViewAndKeysScroll) {
    ASSERT_NE(Open(250, 3), nullptr);
    int rows = VisibleRows();
    ASSERT_GE(rows, 2);
    for (int i = 0; i < 10; ++i) Send("line\n");
    int low = 0, high = 0;
    GetScrollRange(log_, SB_VERT, &low, &high);
    // Ten finished lines plus the open line make 11, and the last position puts the newest
    // finished line at the bottom; with 2 rows, high is 8.
    EXPECT_EQ(high, 11 - 1 - rows);
    EXPECT_EQ(GetScrollPos(log_, SB_VERT), high) << "the newest finished line is in view";

    struct Step {
        UINT message;
        WPARAM wParam;
        int position;
    };
    // Each position follows from the one before: page keys and SB_PAGEDOWN move by rows, and every
    // result is clamped to 0 through high.
    const Step steps[] = {
        {WM_KEYDOWN, VK_UP, high - 1},
        {WM_KEYDOWN, VK_PRIOR, high - 1 - rows},
        {WM_KEYDOWN, VK_PRIOR, 0},  // clamped
        {WM_KEYDOWN, VK_DOWN, 1},
        {WM_KEYDOWN, VK_NEXT, 1 + rows},
        {WM_KEYDOWN, VK_NEXT, high},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 2},
        {WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 1},
        {WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 1 + rows},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500), high},
    };
    for (const Step& step : steps) {
        SendMessageA(log_, step.message, step.wParam, 0);
        EXPECT_EQ(GetScrollPos(log_, SB_VERT), step.position) << step.message << " " << step.wParam;
    }

    // After scrolling, a new line moves the view back to the new maximum.
    Send("more\n");
    GetScrollRange(log_, SB_VERT, &low, &high);
    EXPECT_EQ(GetScrollPos(log_, SB_VERT), high);
}

TEST_F(LogWindowTest, ViewFollowsTheNewestLineWhenTheRingIsFull) {
    ASSERT_NE(Open(6, 3), nullptr);
    int rows = VisibleRows();
    for (int i = 0; i < 20; ++i) Send("line " + std::to_string(i) + "\n");
    int low = 0, high = 0;
    GetScrollRange(log_, SB_VERT, &low, &high);
    // The ring of 6 includes the open line, so the range is 6 - 1 - rows and index 4 holds the
    // newest finished line.
    EXPECT_EQ(high, 6 - 1 - rows);
    EXPECT_EQ(GetScrollPos(log_, SB_VERT), high);
    EXPECT_EQ(Lines()[4], "line 19");
}

TEST_F(LogWindowTest, LongLinesGiveAHorizontalRange) {
    ASSERT_NE(Open(250, 3, 200), nullptr);
    int low = 0, high = 0;
    GetScrollRange(log_, SB_HORZ, &low, &high);
    // An empty log 200 pixels wide has nothing to scroll sideways.
    EXPECT_EQ(high, 0);
    Send(std::string(300, 'w') + "\n");
    GetScrollRange(log_, SB_HORZ, &low, &high);
    EXPECT_GT(high, 0);
    SendMessageA(log_, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(log_, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(log_, WM_KEYDOWN, VK_LEFT, 0);
    // Two steps right and one left leave position 1, so each arrow key moves one unit.
    EXPECT_EQ(GetScrollPos(log_, SB_HORZ), 1);
}

TEST(LogTabStops, ColumnsFitTheirTextsInTheFont) {
    HDC dc = GetDC(nullptr);
    auto widthOf = [dc](const char* text) {
        SIZE extent = {};
        GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
        return static_cast<int>(extent.cx);
    };
    int previous[3] = {};
    for (int height : {12, 36}) {
        // A negative height asks for a character height in pixels.
        HFONT font = CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(dc, font);
        int stops[3];
        ComputeLogTabStops(dc, stops);
        int blank = widthOf(" ");
        EXPECT_GE(stops[0], widthOf("DDDDDDDD") + blank);
        EXPECT_GE(stops[0], widthOf("00000000") + blank);
        EXPECT_GE(stops[1] - stops[0], widthOf("CB_GETDROPPEDCONTROLRECT") + blank);
        EXPECT_EQ(stops[2] - stops[1], stops[0]) << "both parameters share the first column's width";
        // previous starts at zero, so on the first pass every stop only needs to be positive.
        for (int i = 0; i < 3; ++i) EXPECT_GT(stops[i], previous[i]) << "a larger font widens every column";
        for (int i = 0; i < 3; ++i) previous[i] = stops[i];
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
}

}  // namespace
