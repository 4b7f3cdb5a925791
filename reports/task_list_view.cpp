#include "reports/task_list_view.h"

#include <commctrl.h>

#include "foundation/text.h"

std::vector<int> TaskRows(HWND listView) {
    const int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    std::vector<int> rows;
    rows.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int row = 0; row < count; ++row) {
        if (!SendMessageA(listView, LVM_GETITEMSTATE, row, LVIS_DROPHILITED)) rows.push_back(row);
    }
    return rows;
}

void ReadHeaderText(HWND listView, int column, char (&text)[kHeaderTextSize]) {
    text[0] = '\0';
    HWND header = reinterpret_cast<HWND>(SendMessageA(listView, LVM_GETHEADER, 0, 0));
    HDITEMA item = {};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = kHeaderTextSize;
    if (!header || !SendMessageA(header, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item))) text[0] = '\0';
    text[kHeaderTextSize - 1] = '\0';
}

void ReadCellText(HWND listView, int row, int column, char (&text)[kCellTextSize]) {
    text[0] = '\0';
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = kCellTextSize;
    SendMessageA(listView, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    // The control may answer with a pointer of its own instead of filling ours.
    if (item.pszText && item.pszText != text && item.pszText != LPSTR_TEXTCALLBACKA)
        CopyText(text, item.pszText);
    text[kCellTextSize - 1] = '\0';
}
