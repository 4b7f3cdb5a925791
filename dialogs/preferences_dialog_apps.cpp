// The Preferences dialog's list of tracked applications: one 32-pixel row per
// application plug-in with a tracking mark, the plug-in's icon and its name.
// A click in the mark column (or the space bar) switches tracking; the choice
// reaches the plug-ins only when the dialog is saved.
#include <windows.h>

#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "capture/plugin_host.h"
#include "dialogs/preferences_dialog_parts.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/records.h"
#include "foundation/skin_drawing.h"
#include "resources/preferences_ids.h"

namespace {

constexpr int kItemHeight = 32;
constexpr int kMarkColumnWidth = 32;
constexpr int kMarkSize = 12;  // bitmaps IDB_PREF_MARK_OFF and IDB_PREF_MARK_ON
constexpr int kMarkOffset = (kMarkColumnWidth - kMarkSize) / 2;
constexpr int kIconLeft = 32;
constexpr int kIconSize = 32;
constexpr int kNameLeft = 72;
constexpr int kNameTop = 8;

// The enabled flag of each descriptor of the tracked category, by index.
std::vector<bool> s_choices;

bool IsValidItem(int index) { return index >= 0 && static_cast<size_t>(index) < s_choices.size(); }

void Toggle(HWND list, int index) {
    s_choices[static_cast<size_t>(index)] = !s_choices[static_cast<size_t>(index)];
    RECT row;
    if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)) != LB_ERR)
        InvalidateRect(list, &row, TRUE);
}

// The two tracking marks, loaded while the list is filled.
HBITMAP s_markOff;
HBITMAP s_markOn;

void LoadMarks() {
    if (!s_markOff) s_markOff = LoadBitmapA(g_instance, MAKEINTRESOURCEA(IDB_PREF_MARK_OFF));
    if (!s_markOn) s_markOn = LoadBitmapA(g_instance, MAKEINTRESOURCEA(IDB_PREF_MARK_ON));
}

void FreeMarks() {
    for (HBITMAP* mark : {&s_markOff, &s_markOn}) {
        if (*mark) DeleteObject(*mark);
        *mark = nullptr;
    }
}

// Centred in the mark column: (32 - 12) / 2 from the row's left and top.
void DrawMark(HDC dc, int left, int top, bool enabled) {
    HBITMAP mark = enabled ? s_markOn : s_markOff;
    if (mark) DrawBitmap(dc, left + kMarkOffset, top + kMarkOffset, mark, SRCCOPY);
}

}  // namespace

void FillApplicationList(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_SETITEMHEIGHT, 0, kItemHeight);
    LoadMarks();
    s_choices.clear();
    HGLOBAL descriptors = g_pluginArrays[0];
    for (uint32_t i = 0, count = AryCount(descriptors); i < count; ++i) {
        {
            GlobalLockGuard lock(descriptors);
            s_choices.push_back(static_cast<PluginDescriptor*>(AryElement(lock.get(), i))->enabled != 0);
        }
        // The item's data is its descriptor's index.
        SendMessageA(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
}

void DrawApplicationListItem(const DRAWITEMSTRUCT& item) {
    const int index = static_cast<int>(item.itemID);
    if (!IsValidItem(index)) return;
    HDC dc = item.hDC;
    const RECT& row = item.rcItem;
    if (item.itemAction == ODA_FOCUS) {
        DrawFocusRect(dc, &row);
        return;
    }
    FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    DrawMark(dc, row.left, row.top, s_choices[static_cast<size_t>(index)]);
    PluginDescriptor descriptor;
    {
        GlobalLockGuard lock(g_pluginArrays[0]);
        if (!lock || static_cast<uint32_t>(index) >= lock.as<GArrayHeader>()->count) return;
        descriptor = *static_cast<PluginDescriptor*>(AryElement(lock.get(), static_cast<uint32_t>(index)));
    }
    if (descriptor.icon)
        DrawIconEx(dc, row.left + kIconLeft, row.top, static_cast<HICON>(descriptor.icon), kIconSize, kIconSize, 0,
                   nullptr, DI_NORMAL);
    char name[sizeof descriptor.applicationName + 1];
    memcpy(name, descriptor.applicationName, sizeof descriptor.applicationName);
    name[sizeof descriptor.applicationName] = '\0';
    RECT text = {row.left + kNameLeft, row.top + kNameTop, row.right, row.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextA(dc, name, -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &row);
}

bool ToggleApplicationItemAt(HWND list, POINT point) {
    if (point.x < 0 || point.x >= kMarkColumnWidth) return false;
    LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    // The high word is set when the point lies below the last item.
    if (HIWORD(hit) || !IsValidItem(LOWORD(hit))) return false;
    Toggle(list, LOWORD(hit));
    return true;
}

void ToggleApplicationItem(HWND list) {
    int selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (IsValidItem(selected)) Toggle(list, selected);
}

void ApplyApplicationChoices() {
    HGLOBAL descriptors = g_pluginArrays[0];
    GlobalLockGuard lock(descriptors);
    if (!lock) return;
    uint32_t count = lock.as<GArrayHeader>()->count;
    for (uint32_t i = 0; i < count && i < s_choices.size(); ++i)
        static_cast<PluginDescriptor*>(AryElement(lock.get(), i))->enabled = s_choices[i] ? 1 : 0;
}

void DiscardApplicationChoices() {
    s_choices.clear();
    FreeMarks();
}
