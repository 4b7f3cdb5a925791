/*
 * Builds a hidden report-view list under a hidden popup parent and serves its rows from rows_. The
 * constructor stores the fixture in the parent's user data before it creates the list. That lets
 * ParentProc answer the list's LVN_GETDISPINFOA requests for first cells, looking up rows_ by each
 * item's lParam. Fill sets columns 1 to 7 as text directly. The constructor inserts no rows, so
 * the list stays empty until Fill is called.
 */
#include "task_list_fixture.h"

#include <commctrl.h>

#include "foundation/text.h"

namespace {

constexpr char kParentClass[] = "HourloomReportTestParent";
constexpr int kListId = 4;
constexpr const char* kHeaders[] = {"Description", "Client", "Task", "Application",
                                    "Date", "Work Time", "Billing", "Notes"};
// The widths add up to 676 pixels, inside the list's 800-pixel width. The eight entries line up
// with kHeaders and with the TaskCells columns.
constexpr int kWidths[] = {120, 120, 80, 80, 96, 60, 40, 80};

}  // namespace

// Puts "Total" in the Date column (index 4) and the figures under Work Time (5) and Billing (6),
// in kHeaders' order.
TaskCells TotalsRow(const char* workTime, const char* billing) {
    return {"Billing Rate: 10.00 per hour", "", "", "", "Total", workTime, billing, ""};
}

LRESULT CALLBACK TaskListFixture::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
        // Messages sent while the parent is still being created arrive before its user data is set
        // and read back null, hence the self check below.
        auto* self = reinterpret_cast<TaskListFixture*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && info->hdr.code == LVN_GETDISPINFOA && (info->item.mask & LVIF_TEXT)) {
            // lParam is the row index Fill gave the item, so rows_ is looked up by it rather than
            // by the item's position in the list.
            const auto& row = self->rows_.at(static_cast<size_t>(info->item.lParam));
            CopyText(info->item.pszText, static_cast<size_t>(info->item.cchTextMax),
                     row.at(static_cast<size_t>(info->item.iSubItem)).c_str());
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TaskListFixture::TaskListFixture() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kParentClass;
    RegisterClassA(&windowClass);  // already there from an earlier test: fine
    parent_ = CreateWindowA(kParentClass, "", WS_POPUP, 0, 0, 820, 400, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
    // Set before the list is created, so every display request from the list already finds the
    // fixture.
    SetWindowLongPtrA(parent_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    list_ = CreateWindowA(WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 10, 10, 800, 300, parent_,
                          reinterpret_cast<HMENU>(kListId), windowClass.hInstance, nullptr);
    for (int c = 0; c < 8; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(kHeaders[c]);
        column.cx = kWidths[c];
        column.iSubItem = c;
        SendMessageA(list_, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
}

TaskListFixture::~TaskListFixture() {
    DestroyWindow(parent_);
}

void TaskListFixture::Fill(const std::vector<TaskCells>& tasks, const TaskCells& totals, bool withTotals) {
    // The items go first, because each first cell is served from rows_ on request and no item may
    // outlive the rows it indexes.
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    rows_ = tasks;
    if (withTotals) rows_.push_back(totals);
    for (size_t r = 0; r < rows_.size(); ++r) {
        // As in the viewer, the first cell is asked for when it is needed.
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(r);
        item.pszText = LPSTR_TEXTCALLBACKA;
        item.lParam = static_cast<LPARAM>(r);
        SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 8; ++c) {
            LVITEMA cell = {};
            cell.iSubItem = c;
            cell.pszText = const_cast<char*>(rows_[r][static_cast<size_t>(c)].c_str());
            SendMessageA(list_, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&cell));
        }
    }
    if (withTotals) {
        LVITEMA state = {};
        state.stateMask = LVIS_DROPHILITED;
        state.state = LVIS_DROPHILITED;
        // The totals row is the last item: with three tasks it is item 3.
        SendMessageA(list_, LVM_SETITEMSTATE, rows_.size() - 1, reinterpret_cast<LPARAM>(&state));
    }
}
