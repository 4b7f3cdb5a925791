// The Task Viewer window: opening (today's tasks), the search commands, the
// File menu's reports, sizing, the skin, and closing.
#include "dialogs/task_viewer.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/app_state.h"
#include "database/job_history_table.h"
#include "database/result_lists.h"
#include "database/table_set.h"
#include "dialogs/list_helpers.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/skin_drawing.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"
#include "reports/export_print.h"
#include "resources/string_ids.h"
#include "resources/task_viewer_ids.h"

HWND g_taskViewer;
CJobHistoryList* g_taskViewerList;

namespace {

constexpr char kCaption[] = "Hourloom";
constexpr char kSupportAddress[] = "support@hourloom.com";
constexpr char kNotEveryTask[] =
    "There is not enough memory to list every task. Close other programs and search again.";
constexpr char kOutOfMemory[] = "There is not enough memory to finish. Close other programs and try again.";
constexpr int kSearchTextMax = 255;
// Room the window keeps right of and below the list when it is resized.
constexpr int kListRightMargin = 18;
constexpr int kListBottomMargin = 56;

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_TV_LIST); }

// Long work (a fill, a sort, a report) lets the capture step run between its
// slices, and a report opens dialogs with message loops of their own. Until
// the work is done, the viewer takes no command that would change or free
// the rows under it: a refill or a close asked for meanwhile follows the
// work, and a window destroyed under it leaves its rows and result list to
// be freed once the work is off the stack.
bool s_working = false;
bool s_refillPending = false;
bool s_closePending = false;
bool s_goneDuringWork = false;

class WorkGuard {
public:
    WorkGuard() { s_working = true; }
    ~WorkGuard() { s_working = false; }
    WorkGuard(const WorkGuard&) = delete;
    WorkGuard& operator=(const WorkGuard&) = delete;

private:
    // The program is not ended under the work.
    WorkInProgress inProgress_;
};

void Refill(HWND dialog);
void CloseViewer(HWND dialog);

void FreeViewerData() {
    FreeTaskViewerRows();
    delete g_taskViewerList;
    g_taskViewerList = nullptr;
}

void ReportOutOfMemory(const char* text) {
    g_seams.messageBox(g_mainWindow, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// One piece of work under the guard. Memory that runs out ends the work, not
// the program.
template <typename Work>
void DoWork(Work work) {
    WorkGuard guard;
    try {
        work();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kOutOfMemory);
    }
}

// Runs long work on the viewer, then what was asked for while it ran.
template <typename Work>
void RunWork(HWND dialog, Work work) {
    if (s_working) return;
    DoWork(work);
    while (s_refillPending && !s_closePending && !s_goneDuringWork && g_taskViewer == dialog && g_taskViewerList) {
        s_refillPending = false;
        DoWork([dialog] { Refill(dialog); });
    }
    s_refillPending = false;
    if (s_goneDuringWork) {
        s_goneDuringWork = false;
        s_closePending = false;
        FreeViewerData();
    } else if (s_closePending) {
        s_closePending = false;
        if (g_taskViewer == dialog) CloseViewer(dialog);
    }
}

SYSTEMTIME LocalDay(uint32_t when) {
    SYSTEMTIME day = {};
    time_t t = static_cast<time_t>(when);
    if (const struct tm* local = localtime(&t)) {
        day.wYear = static_cast<WORD>(local->tm_year + 1900);
        day.wMonth = static_cast<WORD>(local->tm_mon + 1);
        day.wDay = static_cast<WORD>(local->tm_mday);
        day.wDayOfWeek = static_cast<WORD>(local->tm_wday);
    } else {
        GetLocalTime(&day);
    }
    return day;
}

void SetPicker(HWND dialog, int id, const SYSTEMTIME& time) {
    SendDlgItemMessageA(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

SYSTEMTIME GetPicker(HWND dialog, int id) {
    SYSTEMTIME time = {};
    if (SendDlgItemMessageA(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        GetLocalTime(&time);
    return time;
}

void Refill(HWND dialog) {
    if (g_taskViewerList) g_taskViewerList->Lock();
    bool complete = FillTaskViewerList(dialog, g_taskViewerList);
    if (g_taskViewerList) g_taskViewerList->Unlock();
    if (!complete) ReportOutOfMemory(kNotEveryTask);
}

// The viewer owns each result: the old one goes before a new one is asked for.
template <typename Query>
void ReplaceList(HWND dialog, Query query) {
    delete g_taskViewerList;
    g_taskViewerList = nullptr;
    if (g_jobHistoryTable) g_taskViewerList = query(g_jobHistoryTable);
    Refill(dialog);
}

void AddColumns(HWND dialog) {
    HWND list = List(dialog);
    RECT area;
    GetClientRect(list, &area);
    const int w = (area.right - area.left) / kTaskViewerColumns;
    const int widths[kTaskViewerColumns] = {w + w / 2, w + w / 2, w, w, w + w / 5, w - w / 4, w - w / 2, w};
    const bool decimal = g_preferences.workTimeDisplay == 1;
    for (int c = 0; c < kTaskViewerColumns; ++c) {
        char header[256];  // the string loader fills up to 256 bytes
        LoadMessageString(header, kViewerHeaderBase, static_cast<UINT>(c));
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_ORDER;
        column.fmt = c == kColumnBilling || (c == kColumnWorkTime && decimal) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = widths[c];
        column.pszText = header;
        column.iSubItem = c;
        column.iOrder = c;
        SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
}

void OpenViewer(HWND dialog) {
    g_taskViewer = dialog;
    g_taskViewerOpen = true;
    // The pickers show the local day: the UTC date is another day for hours
    // around midnight.
    SYSTEMTIME now;
    GetLocalTime(&now);
    SetPicker(dialog, IDC_TV_FROM, now);
    SetPicker(dialog, IDC_TV_TO, now);
    FillClientComboWithAll(dialog, IDC_TV_CLIENT);
    AddColumns(dialog);
    ListView_SetExtendedListViewStyle(List(dialog), LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    SetUpTaskViewerList(List(dialog));
    ReplaceList(dialog, [](CJobHistoryTable* table) { return table->ListToday(); });
}

// The combo box's entry for every client is found by its text: the clients
// are sorted together with it, so it need not be the first entry.
int AllClientsIndex(HWND dialog) {
    LRESULT index = SendDlgItemMessageA(dialog, IDC_TV_CLIENT, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(kAllClientsEntry));
    return index == CB_ERR ? 0 : static_cast<int>(index);
}

std::string SelectedClient(HWND dialog) {
    LRESULT index = SendDlgItemMessageA(dialog, IDC_TV_CLIENT, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "";
    LRESULT length = SendDlgItemMessageA(dialog, IDC_TV_CLIENT, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return "";
    std::string client(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessageA(dialog, IDC_TV_CLIENT, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&client[0]));
    client.resize(strlen(client.c_str()));
    return client == kAllClientsEntry ? "" : client;
}

void Find(HWND dialog) {
    char text[kSearchTextMax + 1] = "";
    GetDlgItemTextA(dialog, IDC_TV_TEXT, text, sizeof text);
    std::string client = SelectedClient(dialog);
    SYSTEMTIME from = GetPicker(dialog, IDC_TV_FROM), to = GetPicker(dialog, IDC_TV_TO);
    ReplaceList(dialog, [&](CJobHistoryTable* table) { return table->SearchTasks(text, client.c_str(), from, to); });
}

void FindAll(HWND dialog) {
    ReplaceList(dialog, [](CJobHistoryTable* table) { return table->ListAllTasks(); });
    SetDlgItemTextA(dialog, IDC_TV_TEXT, "");
    SendDlgItemMessageA(dialog, IDC_TV_CLIENT, CB_SETCURSEL, AllClientsIndex(dialog), 0);
    // Without any task the pickers keep showing today rather than no day.
    bool any = g_firstTaskDate <= g_lastTaskDate;
    SYSTEMTIME today;
    GetLocalTime(&today);
    SetPicker(dialog, IDC_TV_FROM, any ? LocalDay(g_firstTaskDate) : today);
    SetPicker(dialog, IDC_TV_TO, any ? LocalDay(g_lastTaskDate) : today);
}

void OnCommand(HWND dialog, WORD id) {
    RunWork(dialog, [dialog, id] {
        switch (id) {
        case IDC_TV_FIND: Find(dialog); break;
        case IDC_TV_FIND_ALL: FindAll(dialog); break;
        case IDC_TV_HIDE: HideSelectedRows(List(dialog)); break;
        case IDC_TV_DELETE: DeleteSelectedTasks(List(dialog)); break;
        case IDM_TV_PRINT_TASKS: PrintTaskList(List(dialog)); break;
        case IDM_TV_PRINT_TIMESHEET: PrintTimesheet(List(dialog)); break;
        case IDM_TV_EXPORT_TASKS: ExportTaskList(List(dialog)); break;
        default: break;
        }
    });
}

// Handles the list's notifications; true when the answer is in the dialog's
// message result.
bool OnListNotify(HWND dialog, NMHDR* header) {
    switch (header->code) {
    case LVN_GETDISPINFOA: SupplyCellText(reinterpret_cast<NMLVDISPINFOA*>(header)); return false;
    case LVN_COLUMNCLICK: {
        HWND list = header->hwndFrom;
        int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
        RunWork(dialog, [list, column] { SortTaskViewerColumn(list, column); });
        return false;
    }
    case LVN_ODFINDITEMA:
        // Typing in the list goes to the next row whose description begins so.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FindTaskViewerRow(*reinterpret_cast<NMLVFINDITEMA*>(header)));
        return true;
    case LVN_ODFINDITEMW: {
        // Some list views ask in wide characters even an ANSI window.
        NMLVFINDITEMA find = {};
        memcpy(&find, header, sizeof find);
        const auto& wide = *reinterpret_cast<NMLVFINDITEMW*>(header);
        char text[kSearchTextMax + 1] = "";
        if (wide.lvfi.psz && !WideCharToMultiByte(CP_ACP, 0, wide.lvfi.psz, -1, text, sizeof text, nullptr, nullptr))
            text[0] = '\0';
        find.lvfi.psz = text;
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FindTaskViewerRow(find));
        return true;
    }
    default: return false;
    }
}

// The list follows the window's lower right corner while it is dragged.
void FollowSizing(HWND dialog, const RECT* dragged) {
    HWND list = List(dialog);
    RECT frame;
    GetWindowRect(list, &frame);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
    int width = (dragged->right - dragged->left) - kListRightMargin - frame.left;
    int height = (dragged->bottom - dragged->top) - kListBottomMargin - frame.top;
    SetWindowPos(list, nullptr, 0, 0, width > 0 ? width : 0, height > 0 ? height : 0,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The skin bitmap stretched over the whole window.
void PaintSkin(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    if (g_skinBitmap) {
        RECT window;
        GetWindowRect(dialog, &window);
        DrawBitmapStretched(dc, 0, 0, g_skinBitmap, SRCCOPY, window.right - window.left, window.bottom - window.top);
    }
    EndPaint(dialog, &paint);
}

// Statics, buttons and the dialog let the skin show through; without a skin
// they keep the system's colours.
INT_PTR TransparentColor(HDC dc) {
    if (!g_skinBitmap) return FALSE;
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

void CloseViewer(HWND dialog) {
    if (g_mainWindow) SetForegroundWindow(g_mainWindow);
    DestroyWindow(dialog);
}

// However the window goes (closed, or with its owner), the rows, the result
// list and the open flag go with it; the rows and the list only once no work
// of the window uses them any more.
void OnDestroy(HWND dialog) {
    ListView_SetItemCount(List(dialog), 0);
    g_taskViewer = nullptr;
    g_taskViewerOpen = false;
    if (s_working) {
        s_goneDuringWork = true;
        return;
    }
    FreeViewerData();
}

INT_PTR CALLBACK TaskViewerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: RunWork(dialog, [dialog] { OpenViewer(dialog); }); return TRUE;
    case WM_COMMAND: OnCommand(dialog, LOWORD(wParam)); return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        return header->idFrom == IDC_TV_LIST && OnListNotify(dialog, header) ? TRUE : FALSE;
    }
    case WM_SIZING: FollowSizing(dialog, reinterpret_cast<const RECT*>(lParam)); return TRUE;
    case WM_SIZE: InvalidateRect(dialog, nullptr, TRUE); return FALSE;
    case WM_PAINT: PaintSkin(dialog); return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: return TransparentColor(reinterpret_cast<HDC>(wParam));
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE) return FALSE;
        if (s_working)
            s_closePending = true;
        else
            CloseViewer(dialog);
        return TRUE;
    case WM_DESTROY: OnDestroy(dialog); return FALSE;
    default: return FALSE;
    }
}

}  // namespace

void ShowTaskViewer() {
    if (g_taskViewer && IsWindow(g_taskViewer)) {
        ShowWindow(g_taskViewer, SW_SHOW);
        return;
    }
    // A window that went during its work still has that work on the stack,
    // and a new one would take its rows: it opens when asked again.
    if (s_working) return;
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    HWND dialog = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_TASK_VIEWER), g_mainWindow,
                                     TaskViewerDialogProc, 0);
    if (!dialog) {
        DWORD error = GetLastError();
        char text[256];
        snprintf(text, sizeof text, "Hourloom could not open the TaskViewer. \nPlease report the following error code to %s.%lu",
                 kSupportAddress, static_cast<unsigned long>(error));
        g_seams.messageBox(g_mainWindow, text, kCaption, MB_OK);
        return;
    }
    ShowWindow(dialog, SW_SHOWNORMAL);
}

void RefreshTaskViewer() {
    if (!g_taskViewer || !g_taskViewerList) return;
    if (s_working) {
        s_refillPending = true;
        return;
    }
    HWND dialog = g_taskViewer;
    RunWork(dialog, [dialog] { Refill(dialog); });
}
