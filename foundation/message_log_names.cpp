#include "foundation/message_log_names.h"

#include <cstdio>
#include <cstring>

#include "foundation/message_log.h"

namespace {
constexpr uint8_t kLogged = 1;

struct MessageName {
    const char* name;
    uint16_t code;
    uint8_t flags;
};

// Sorted by code: the lookup is a binary search.
MessageName g_messageNames[] = {
    {"WM_NULL", 0x000, 0},
    {"WM_CREATE", 0x001, 0},
    {"WM_DESTROY", 0x002, 0},
    {"WM_MOVE", 0x003, 0},
    {"WM_SIZE", 0x005, 0},
    {"WM_ACTIVATE", 0x006, 0},
    {"WM_SETFOCUS", 0x007, 0},
    {"WM_KILLFOCUS", 0x008, 0},
    {"WM_ENABLE", 0x00A, 0},
    {"WM_SETREDRAW", 0x00B, 0},
    {"WM_SETTEXT", 0x00C, 0},
    {"WM_GETTEXT", 0x00D, 0},
    {"WM_GETTEXTLENGTH", 0x00E, 0},
    {"WM_PAINT", 0x00F, 0},
    {"WM_CLOSE", 0x010, 0},
    {"WM_QUERYENDSESSION", 0x011, 0},
    {"WM_QUIT", 0x012, 0},
    {"WM_QUERYOPEN", 0x013, 0},
    {"WM_ERASEBKGND", 0x014, 0},
    {"WM_SYSCOLORCHANGE", 0x015, 0},
    {"WM_ENDSESSION", 0x016, 0},
    {"WM_SHOWWINDOW", 0x018, 0},
    {"WM_WININICHANGE", 0x01A, 0},
    {"WM_DEVMODECHANGE", 0x01B, 0},
    {"WM_ACTIVATEAPP", 0x01C, 0},
    {"WM_FONTCHANGE", 0x01D, 0},
    {"WM_TIMECHANGE", 0x01E, 0},
    {"WM_CANCELMODE", 0x01F, 0},
    {"WM_SETCURSOR", 0x020, 0},
    {"WM_MOUSEACTIVATE", 0x021, 0},
    {"WM_CHILDACTIVATE", 0x022, 0},
    {"WM_QUEUESYNC", 0x023, 0},
    {"WM_GETMINMAXINFO", 0x024, 0},
    {"WM_PAINTICON", 0x026, 0},
    {"WM_ICONERASEBKGND", 0x027, 0},
    {"WM_NEXTDLGCTL", 0x028, 0},
    {"WM_SPOOLERSTATUS", 0x02A, 0},
    {"WM_DRAWITEM", 0x02B, 0},
    {"WM_MEASUREITEM", 0x02C, 0},
    {"WM_DELETEITEM", 0x02D, 0},
    {"WM_VKEYTOITEM", 0x02E, 0},
    {"WM_CHARTOITEM", 0x02F, 0},
    {"WM_SETFONT", 0x030, 0},
    {"WM_GETFONT", 0x031, 0},
    {"WM_SETHOTKEY", 0x032, 0},
    {"WM_GETHOTKEY", 0x033, 0},
    {"WM_QUERYDRAGICON", 0x037, 0},
    {"WM_COMPAREITEM", 0x039, 0},
    {"WM_COMPACTING", 0x041, 0},
    {"WM_WINDOWPOSCHANGING", 0x046, 0},
    {"WM_WINDOWPOSCHANGED", 0x047, 0},
    {"WM_POWER", 0x048, 0},
    {"WM_COPYDATA", 0x04A, 0},
    {"WM_CANCELJOURNAL", 0x04B, 0},
    {"WM_NCCREATE", 0x081, 0},
    {"WM_NCDESTROY", 0x082, 0},
    {"WM_NCCALCSIZE", 0x083, 0},
    {"WM_NCHITTEST", 0x084, 0},
    {"WM_NCPAINT", 0x085, 0},
    {"WM_NCACTIVATE", 0x086, 0},
    {"WM_GETDLGCODE", 0x087, 0},
    {"WM_NCMOUSEMOVE", 0x0A0, 0},
    {"WM_NCLBUTTONDOWN", 0x0A1, 0},
    {"WM_NCLBUTTONUP", 0x0A2, 0},
    {"WM_NCLBUTTONDBLCLK", 0x0A3, 0},
    {"WM_NCRBUTTONDOWN", 0x0A4, 0},
    {"WM_NCRBUTTONUP", 0x0A5, 0},
    {"WM_NCRBUTTONDBLCLK", 0x0A6, 0},
    {"WM_NCMBUTTONDOWN", 0x0A7, 0},
    {"WM_NCMBUTTONUP", 0x0A8, 0},
    {"WM_NCMBUTTONDBLCLK", 0x0A9, 0},
    {"EM_GETSEL", 0x0B0, 0},
    {"EM_SETSEL", 0x0B1, 0},
    {"EM_GETRECT", 0x0B2, 0},
    {"EM_SETRECT", 0x0B3, 0},
    {"EM_SETRECTNP", 0x0B4, 0},
    {"EM_SCROLL", 0x0B5, 0},
    {"EM_LINESCROLL", 0x0B6, 0},
    {"EM_SCROLLCARET", 0x0B7, 0},
    {"EM_GETMODIFY", 0x0B8, 0},
    {"EM_SETMODIFY", 0x0B9, 0},
    {"EM_GETLINECOUNT", 0x0BA, 0},
    {"EM_LINEINDEX", 0x0BB, 0},
    {"EM_SETHANDLE", 0x0BC, 0},
    {"EM_GETHANDLE", 0x0BD, 0},
    {"EM_GETTHUMB", 0x0BE, 0},
    {"EM_LINELENGTH", 0x0C1, 0},
    {"EM_REPLACESEL", 0x0C2, 0},
    {"EM_GETLINE", 0x0C4, 0},
    {"EM_LIMITTEXT", 0x0C5, 0},
    {"EM_CANUNDO", 0x0C6, 0},
    {"EM_UNDO", 0x0C7, 0},
    {"EM_FMTLINES", 0x0C8, 0},
    {"EM_LINEFROMCHAR", 0x0C9, 0},
    {"EM_SETTABSTOPS", 0x0CB, 0},
    {"EM_SETPASSWORDCHAR", 0x0CC, 0},
    {"EM_EMPTYUNDOBUFFER", 0x0CD, 0},
    {"EM_GETFIRSTVISIBLELINE", 0x0CE, 0},
    {"EM_SETREADONLY", 0x0CF, 0},
    {"EM_SETWORDBREAKPROC", 0x0D0, 0},
    {"EM_GETWORDBREAKPROC", 0x0D1, 0},
    {"EM_GETPASSWORDCHAR", 0x0D2, 0},
    {"SBM_SETPOS", 0x0E0, 0},
    {"SBM_GETPOS", 0x0E1, 0},
    {"SBM_SETRANGE", 0x0E2, 0},
    {"SBM_GETRANGE", 0x0E3, 0},
    {"SBM_ENABLE_ARROWS", 0x0E4, 0},
    {"SBM_SETRANGEREDRAW", 0x0E6, 0},
    {"BM_GETCHECK", 0x0F0, 0},
    {"BM_SETCHECK", 0x0F1, 0},
    {"BM_GETSTATE", 0x0F2, 0},
    {"BM_SETSTATE", 0x0F3, 0},
    {"BM_SETSTYLE", 0x0F4, 0},
    {"WM_KEYDOWN", 0x100, 0},
    {"WM_KEYUP", 0x101, 0},
    {"WM_CHAR", 0x102, 0},
    {"WM_DEADCHAR", 0x103, 0},
    {"WM_SYSKEYDOWN", 0x104, 0},
    {"WM_SYSKEYUP", 0x105, 0},
    {"WM_SYSCHAR", 0x106, 0},
    {"WM_SYSDEADCHAR", 0x107, 0},
    {"WM_IME_STARTCOMPOSITION", 0x10D, 0},
    {"WM_IME_ENDCOMPOSITION", 0x10E, 0},
    {"WM_IME_COMPOSITION", 0x10F, 0},
    {"WM_INITDIALOG", 0x110, 0},
    {"WM_COMMAND", 0x111, 0},
    {"WM_SYSCOMMAND", 0x112, 0},
    {"WM_TIMER", 0x113, 0},
    {"WM_HSCROLL", 0x114, 0},
    {"WM_VSCROLL", 0x115, 0},
    {"WM_INITMENU", 0x116, 0},
    {"WM_INITMENUPOPUP", 0x117, 0},
    {"WM_MENUSELECT", 0x11F, 0},
    {"WM_MENUCHAR", 0x120, 0},
    {"WM_ENTERIDLE", 0x121, 0},
    {"WM_CTLCOLORMSGBOX", 0x132, 0},
    {"WM_CTLCOLOREDIT", 0x133, 0},
    {"WM_CTLCOLORLISTBOX", 0x134, 0},
    {"WM_CTLCOLORBTN", 0x135, 0},
    {"WM_CTLCOLORDLG", 0x136, 0},
    {"WM_CTLCOLORSCROLLBAR", 0x137, 0},
    {"WM_CTLCOLORSTATIC", 0x138, 0},
    {"CB_GETEDITSEL", 0x140, 0},
    {"CB_LIMITTEXT", 0x141, 0},
    {"CB_SETEDITSEL", 0x142, 0},
    {"CB_ADDSTRING", 0x143, 0},
    {"CB_DELETESTRING", 0x144, 0},
    {"CB_DIR", 0x145, 0},
    {"CB_GETCOUNT", 0x146, 0},
    {"CB_GETCURSEL", 0x147, 0},
    {"CB_GETLBTEXT", 0x148, 0},
    {"CB_GETLBTEXTLEN", 0x149, 0},
    {"CB_INSERTSTRING", 0x14A, 0},
    {"CB_RESETCONTENT", 0x14B, 0},
    {"CB_FINDSTRING", 0x14C, 0},
    {"CB_SELECTSTRING", 0x14D, 0},
    {"CB_SETCURSEL", 0x14E, 0},
    {"CB_SHOWDROPDOWN", 0x14F, 0},
    {"CB_GETITEMDATA", 0x150, 0},
    {"CB_SETITEMDATA", 0x151, 0},
    {"CB_GETDROPPEDCONTROLRECT", 0x152, 0},
    {"CB_SETITEMHEIGHT", 0x153, 0},
    {"CB_GETITEMHEIGHT", 0x154, 0},
    {"CB_SETEXTENDEDUI", 0x155, 0},
    {"CB_GETEXTENDEDUI", 0x156, 0},
    {"CB_GETDROPPEDSTATE", 0x157, 0},
    {"CB_FINDSTRINGEXACT", 0x158, 0},
    {"CB_SETLOCALE", 0x159, 0},
    {"CB_GETLOCALE", 0x15A, 0},
    {"STM_SETICON", 0x170, 0},
    {"STM_GETICON", 0x171, 0},
    {"LB_ADDSTRING", 0x180, 0},
    {"LB_INSERTSTRING", 0x181, 0},
    {"LB_DELETESTRING", 0x182, 0},
    {"LB_SELITEMRANGEEX", 0x183, 0},
    {"LB_RESETCONTENT", 0x184, 0},
    {"LB_SETSEL", 0x185, 0},
    {"LB_SETCURSEL", 0x186, 0},
    {"LB_GETSEL", 0x187, 0},
    {"LB_GETCURSEL", 0x188, 0},
    {"LB_GETTEXT", 0x189, 0},
    {"LB_GETTEXTLEN", 0x18A, 0},
    {"LB_GETCOUNT", 0x18B, 0},
    {"LB_SELECTSTRING", 0x18C, 0},
    {"LB_DIR", 0x18D, 0},
    {"LB_GETTOPINDEX", 0x18E, 0},
    {"LB_FINDSTRING", 0x18F, 0},
    {"LB_GETSELCOUNT", 0x190, 0},
    {"LB_GETSELITEMS", 0x191, 0},
    {"LB_SETTABSTOPS", 0x192, 0},
    {"LB_GETHORIZONTALEXTENT", 0x193, 0},
    {"LB_SETHORIZONTALEXTENT", 0x194, 0},
    {"LB_SETCOLUMNWIDTH", 0x195, 0},
    {"LB_ADDFILE", 0x196, 0},
    {"LB_SETTOPINDEX", 0x197, 0},
    {"LB_GETITEMRECT", 0x198, 0},
    {"LB_GETITEMDATA", 0x199, 0},
    {"LB_SETITEMDATA", 0x19A, 0},
    {"LB_SELITEMRANGE", 0x19B, 0},
    {"LB_SETANCHORINDEX", 0x19C, 0},
    {"LB_GETANCHORINDEX", 0x19D, 0},
    {"LB_SETCARETINDEX", 0x19E, 0},
    {"LB_GETCARETINDEX", 0x19F, 0},
    {"LB_SETITEMHEIGHT", 0x1A0, 0},
    {"LB_GETITEMHEIGHT", 0x1A1, 0},
    {"LB_FINDSTRINGEXACT", 0x1A2, 0},
    {"LB_SETLOCALE", 0x1A5, 0},
    {"LB_GETLOCALE", 0x1A6, 0},
    {"LB_SETCOUNT", 0x1A7, 0},
    {"WM_MOUSEMOVE", 0x200, 0},
    {"WM_LBUTTONDOWN", 0x201, 0},
    {"WM_LBUTTONUP", 0x202, 0},
    {"WM_LBUTTONDBLCLK", 0x203, 0},
    {"WM_RBUTTONDOWN", 0x204, 0},
    {"WM_RBUTTONUP", 0x205, 0},
    {"WM_RBUTTONDBLCLK", 0x206, 0},
    {"WM_MBUTTONDOWN", 0x207, 0},
    {"WM_MBUTTONUP", 0x208, 0},
    {"WM_MBUTTONDBLCLK", 0x209, 0},
    {"WM_PARENTNOTIFY", 0x210, 0},
    {"WM_ENTERMENULOOP", 0x211, 0},
    {"WM_EXITMENULOOP", 0x212, 0},
    {"WM_MDICREATE", 0x220, 0},
    {"WM_MDIDESTROY", 0x221, 0},
    {"WM_MDIACTIVATE", 0x222, 0},
    {"WM_MDIRESTORE", 0x223, 0},
    {"WM_MDINEXT", 0x224, 0},
    {"WM_MDIMAXIMIZE", 0x225, 0},
    {"WM_MDITILE", 0x226, 0},
    {"WM_MDICASCADE", 0x227, 0},
    {"WM_MDIICONARRANGE", 0x228, 0},
    {"WM_MDIGETACTIVE", 0x229, 0},
    {"WM_MDISETMENU", 0x230, 0},
    {"WM_ENTERSIZEMOVE", 0x231, 0},
    {"WM_EXITSIZEMOVE", 0x232, 0},
    {"WM_DROPFILES", 0x233, 0},
    {"WM_MDIREFRESHMENU", 0x234, 0},
    {"WM_IME_SETCONTEXT", 0x281, 0},
    {"WM_IME_NOTIFY", 0x282, 0},
    {"WM_IME_CONTROL", 0x283, 0},
    {"WM_IME_COMPOSITIONFULL", 0x284, 0},
    {"WM_IME_SELECT", 0x285, 0},
    {"WM_IME_CHAR", 0x286, 0},
    {"WM_CUT", 0x300, 0},
    {"WM_COPY", 0x301, 0},
    {"WM_PASTE", 0x302, 0},
    {"WM_CLEAR", 0x303, 0},
    {"WM_UNDO", 0x304, 0},
    {"WM_RENDERFORMAT", 0x305, 0},
    {"WM_RENDERALLFORMATS", 0x306, 0},
    {"WM_DESTROYCLIPBOARD", 0x307, 0},
    {"WM_DRAWCLIPBOARD", 0x308, 0},
    {"WM_PAINTCLIPBOARD", 0x309, 0},
    {"WM_VSCROLLCLIPBOARD", 0x30A, 0},
    {"WM_SIZECLIPBOARD", 0x30B, 0},
    {"WM_ASKCBFORMATNAME", 0x30C, 0},
    {"WM_CHANGECBCHAIN", 0x30D, 0},
    {"WM_HSCROLLCLIPBOARD", 0x30E, 0},
    {"WM_QUERYNEWPALETTE", 0x30F, 0},
    {"WM_PALETTEISCHANGING", 0x310, 0},
    {"WM_PALETTECHANGED", 0x311, 0},
    {"WM_HOTKEY", 0x312, 0},
    {"WM_DDE_INITIATE", 0x3E0, 0},
    {"WM_DDE_TERMINATE", 0x3E1, 0},
    {"WM_DDE_ADVISE", 0x3E2, 0},
    {"WM_DDE_UNADVISE", 0x3E3, 0},
    {"WM_DDE_ACK", 0x3E4, 0},
    {"WM_DDE_DATA", 0x3E5, 0},
    {"WM_DDE_REQUEST", 0x3E6, 0},
    {"WM_DDE_POKE", 0x3E7, 0},
    {"WM_DDE_EXECUTE", 0x3E8, 0},
};
constexpr size_t kMessageNameCount = sizeof g_messageNames / sizeof g_messageNames[0];

MessageName* FindEntry(UINT code) {
    size_t low = 0;
    size_t high = kMessageNameCount;
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (g_messageNames[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < kMessageNameCount && g_messageNames[low].code == code) return &g_messageNames[low];
    return nullptr;
}

bool FilterBit(const uint8_t (&filter)[kMessageFilterSize], UINT code) {
    return (filter[code / 8] >> (code & 7)) & 1;
}
}  // namespace

void SetAllMessagesLogged(bool logged) {
    for (MessageName& entry : g_messageNames) {
        entry.flags = logged ? static_cast<uint8_t>(entry.flags | kLogged) : static_cast<uint8_t>(entry.flags & ~kLogged);
    }
}

void ApplyMessageFilter(const uint8_t (&filter)[kMessageFilterSize]) {
    for (MessageName& entry : g_messageNames) {
        bool logged = FilterBit(filter, entry.code);
        entry.flags = logged ? static_cast<uint8_t>(entry.flags | kLogged) : static_cast<uint8_t>(entry.flags & ~kLogged);
    }
}

void BuildMessageFilter(uint8_t (&filter)[kMessageFilterSize]) {
    memset(filter, 0, sizeof filter);
    for (const MessageName& entry : g_messageNames) {
        if (entry.flags & kLogged) filter[entry.code / 8] = static_cast<uint8_t>(filter[entry.code / 8] | (1u << (entry.code & 7)));
    }
}

bool IsMessageLogged(UINT code) {
    const MessageName* entry = FindEntry(code);
    return entry && (entry->flags & kLogged);
}

const char* FindMessageName(UINT code) {
    const MessageName* entry = FindEntry(code);
    return entry ? entry->name : nullptr;
}

int WidestMessageName(HDC dc) {
    int widest = 0;
    for (const MessageName& entry : g_messageNames) {
        SIZE extent = {};
        if (GetTextExtentPoint32A(dc, entry.name, static_cast<int>(strlen(entry.name)), &extent) && extent.cx > widest) {
            widest = extent.cx;
        }
    }
    return widest;
}

int FormatLogMessage(char* buffer, size_t size, DWORD flags, HWND window, UINT message, WPARAM wParam,
                     LPARAM lParam) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    unsigned handle = static_cast<unsigned>(reinterpret_cast<uintptr_t>(window));
    unsigned w = static_cast<unsigned>(wParam);
    unsigned l = static_cast<unsigned>(lParam);
    int length = 0;
    if (const MessageName* entry = FindEntry(message)) {
        if (!(entry->flags & kLogged)) return 0;
        length = snprintf(buffer, size, "%08X\t%s\t%08X\t%08X\r\n", handle, entry->name, w, l);
    } else if (message >= WM_USER) {
        if (!(flags & kLogFlagUserMessages)) return 0;
        length = snprintf(buffer, size, "%08X\tWM_USER+%u\t%08X\t%08X\r\n", handle, message - WM_USER, w, l);
    } else {
        if (!(flags & kLogFlagOtherMessages)) return 0;
        length = snprintf(buffer, size, "%08X\tWM_%04X\t%08X\t%08X\r\n", handle, message, w, l);
    }
    if (length < 0) return 0;
    return length < static_cast<int>(size) ? length : static_cast<int>(size) - 1;
}
