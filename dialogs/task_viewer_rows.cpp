// The Task Viewer's rows: one per task of the result list and a totals row
// last. The viewer keeps them (figures, and texts in one block per fill) and
// the owner-data list view asks for the cells it needs; the totals row is
// recomputed from the rows shown whenever rows leave the view.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "database/db_table.h"
#include "database/result_lists.h"
#include "dialogs/list_helpers.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/figures.h"
#include "foundation/preferences.h"
#include "foundation/work_slices.h"
#include "resources/task_viewer_ids.h"

HLOCAL TaskViewerLocalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags, bytes); }
HLOCAL TaskViewerLocalFree(HLOCAL memory) { return LocalFree(memory); }
LocalAllocFn g_taskViewerAlloc = TaskViewerLocalAlloc;
LocalFreeFn g_taskViewerFree = TaskViewerLocalFree;
uint32_t g_firstTaskDate = 0xFFFFFFFFu;
uint32_t g_lastTaskDate = 0;

namespace {

constexpr uint32_t kNoText = 0xFFFFFFFFu;

// Every task row of the last fill, in result-list order, and the texts of
// their cells in one block.
std::vector<TaskViewerRow> s_rows;
char* s_texts = nullptr;
// The task rows shown, in display order (indexes into s_rows); the totals
// row follows them.
std::vector<uint32_t> s_shown;
TaskViewerRow s_totals = {};
std::string s_totalsTexts[kTaskViewerColumns];
bool s_decimal = false;

void FreeTexts() {
    if (s_texts) g_taskViewerFree(s_texts);
    s_texts = nullptr;
}

// Appends a cell's text to the fill's text block under construction; returns
// its offset.
uint32_t Keep(std::string& block, const char* text, size_t length) {
    uint32_t offset = static_cast<uint32_t>(block.size());
    block.append(text, length);
    block += '\0';
    return offset;
}

uint32_t Keep(std::string& block, const std::string& text) { return Keep(block, text.data(), text.size()); }

template <size_t N>
uint32_t KeepMember(std::string& block, const char (&member)[N]) {
    return Keep(block, member, MemberLength(member));
}

// The totals row: the billing rate, and the sums of the figures the shown
// task rows show.
void ComputeTotals() {
    // The row points at no text while the texts are made anew: should memory
    // run out on the way, it shows empty cells, never released ones.
    s_totals = {};
    s_totals.totals = true;
    const int rate = g_preferences.billingRate;
    uint64_t minutes = 0;
    int64_t cents = 0;
    for (uint32_t r : s_shown) {
        minutes += s_rows[r].minutes;
        cents += s_rows[r].cents;
    }
    for (std::string& text : s_totalsTexts) text.clear();
    s_totalsTexts[kColumnDescription] = "Billing Rate: " + std::to_string(rate) + ".00 per hour";
    s_totalsTexts[kColumnDate] = "Total";
    s_totalsTexts[kColumnWorkTime] = FormatWorkTime(minutes, s_decimal);
    s_totalsTexts[kColumnBilling] = FormatAmount(cents);
    s_totals = {};
    for (int c = 0; c < kTaskViewerColumns; ++c) s_totals.cells[c] = s_totalsTexts[c].c_str();
    s_totals.minutes = minutes;
    s_totals.cents = cents;
    s_totals.totals = true;
}

// Tells the list view how many rows there are and that every one may have
// changed; nothing stays selected. Rows leaving the view keep the list where
// it was scrolled to; a new fill starts at the top.
void ShowRows(HWND list, bool fromTop) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list, static_cast<int>(s_shown.size() + 1), fromTop ? 0 : LVSICF_NOSCROLL);
    if (fromTop) ListView_EnsureVisible(list, 0, FALSE);
    InvalidateRect(list, nullptr, TRUE);
}

// Keeps the work time column aligned the way its numbers read: decimal
// hours to the right, hours and minutes to the left.
void AlignWorkTimeColumn(HWND list, bool decimal) {
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT;
    column.fmt = decimal ? LVCFMT_RIGHT : LVCFMT_LEFT;
    SendMessageA(list, LVM_SETCOLUMNA, kColumnWorkTime, reinterpret_cast<LPARAM>(&column));
}

// The row's figures, and the offsets of its texts in the block.
TaskViewerRow MakeRow(const JobHistoryRecord& task, uint32_t index, int rate, std::string& block,
                      uint32_t (&offsets)[kTaskViewerColumns]) {
    TaskViewerRow row = {};
    uint32_t hours = 0, minutes = 0;
    SecondsToHoursMinutes(task.billing, &hours, &minutes);
    row.task = index;
    row.start = task.start;
    row.end = task.end;
    row.minutes = static_cast<uint64_t>(hours) * 60 + minutes;
    row.cents = BillingCents(hours, minutes, rate);
    offsets[kColumnDescription] = KeepMember(block, task.description);
    offsets[kColumnClient] = KeepMember(block, task.client);
    offsets[kColumnTask] = KeepMember(block, task.jobNumber);
    offsets[kColumnApplication] = KeepMember(block, task.application);
    offsets[kColumnDate] = Keep(block, FormatTaskDate(task.end));
    offsets[kColumnWorkTime] = Keep(block, FormatWorkTime(row.minutes, s_decimal));
    offsets[kColumnBilling] = Keep(block, FormatAmount(row.cents));
    offsets[kColumnNotes] = KeepMember(block, task.comment);
    return row;
}

// Reads every task of the list into rows; their texts go into one block.
// Without memory for the texts the rows keep their figures and show no text;
// without memory for the rows only those read so far are kept (false).
bool ReadRows(CJobHistoryList* list) {
    if (!list) return true;
    bool complete = true;
    const int rate = g_preferences.billingRate;
    const uint32_t count = list->GetCount();
    std::string block;
    std::vector<uint32_t> offsets;
    WorkSlices slices;
    try {
        s_rows.reserve(count);
        offsets.reserve(static_cast<size_t>(count) * kTaskViewerColumns);
        uint32_t rowOffsets[kTaskViewerColumns];
        ArrayLock lock(*list);
        for (uint32_t i = 0; i < count; ++i) {
            const JobHistoryRecord& task = *list->TypedGetAt(i);
            if (task.end < g_firstTaskDate) g_firstTaskDate = task.end;
            if (task.end > g_lastTaskDate) g_lastTaskDate = task.end;
            s_rows.push_back(MakeRow(task, i, rate, block, rowOffsets));
            offsets.insert(offsets.end(), rowOffsets, rowOffsets + kTaskViewerColumns);
            slices.Between();
        }
    } catch (const std::bad_alloc&) {
        // The rows read so far are shown; the others are not. The offsets
        // have room for them: they were reserved before the first row.
        offsets.resize(s_rows.size() * kTaskViewerColumns, kNoText);
        complete = false;
    }
    s_texts = block.empty() ? nullptr : static_cast<char*>(g_taskViewerAlloc(LMEM_FIXED, block.size()));
    if (s_texts) memcpy(s_texts, block.data(), block.size());
    for (size_t r = 0; r < s_rows.size(); ++r) {
        for (int c = 0; c < kTaskViewerColumns; ++c) {
            uint32_t offset = offsets[r * kTaskViewerColumns + c];
            s_rows[r].cells[c] = s_texts && offset != kNoText ? s_texts + offset : nullptr;
        }
    }
    return complete;
}

}  // namespace

size_t LiveTaskViewerRows() { return s_rows.size(); }

const TaskViewerRow* TaskViewerRowAt(HWND, int index) {
    if (index < 0) return nullptr;
    size_t at = static_cast<size_t>(index);
    if (at < s_shown.size()) return &s_rows[s_shown[at]];
    return at == s_shown.size() ? &s_totals : nullptr;
}

void FreeTaskViewerRows() {
    std::vector<TaskViewerRow>().swap(s_rows);
    std::vector<uint32_t>().swap(s_shown);
    FreeTexts();
}

std::string FormatTaskDate(uint32_t end) {
    time_t when = static_cast<time_t>(end);
    char text[64] = "";
    if (const struct tm* local = localtime(&when)) strftime(text, sizeof text, "%m/%d/%y %I:%M %p", local);
    return text;
}

void SetUpTaskViewerList(HWND list) {
    ListView_SetCallbackMask(list, LVIS_DROPHILITED);
}

bool FillTaskViewerList(HWND dialog, CJobHistoryList* list) {
    HWND view = GetDlgItem(dialog, IDC_TV_LIST);
    ResetTaskViewerSort();
    g_firstTaskDate = 0xFFFFFFFFu;
    g_lastTaskDate = 0;
    FreeTaskViewerRows();
    s_decimal = g_preferences.workTimeDisplay == 1;
    AlignWorkTimeColumn(view, s_decimal);
    bool complete = ReadRows(list);
    try {
        s_shown.resize(s_rows.size());
        for (size_t r = 0; r < s_shown.size(); ++r) s_shown[r] = static_cast<uint32_t>(r);
        ComputeTotals();
    } catch (const std::bad_alloc&) {
        // No rows rather than rows that have no place in the view.
        FreeTaskViewerRows();
        complete = false;
    }
    ShowRows(view, true);
    return complete;
}

void SupplyCellText(NMLVDISPINFOA* info) {
    const TaskViewerRow* row = TaskViewerRowAt(info->hdr.hwndFrom, info->item.iItem);
    if ((info->item.mask & LVIF_STATE) && row && row->totals) {
        info->item.state |= LVIS_DROPHILITED & info->item.stateMask;
    }
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
    int column = info->item.iSubItem;
    const char* cell = row && column >= 0 && column < kTaskViewerColumns ? row->cells[column] : nullptr;
    lstrcpynA(info->item.pszText, cell ? cell : "", info->item.cchTextMax);
}

int FindTaskViewerRow(const NMLVFINDITEMA& find) {
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
    const size_t length = strlen(find.lvfi.psz);
    const size_t count = s_shown.size() + 1;
    size_t start = find.iStart >= 0 && static_cast<size_t>(find.iStart) < count ? static_cast<size_t>(find.iStart) : 0;
    for (size_t n = 0; n < count; ++n) {
        const size_t index = (start + n) % count;
        const TaskViewerRow* row = TaskViewerRowAt(nullptr, static_cast<int>(index));
        const char* text = row && row->cells[kColumnDescription] ? row->cells[kColumnDescription] : "";
        const bool whole = !(find.lvfi.flags & LVFI_PARTIAL);
        if (whole ? lstrcmpiA(text, find.lvfi.psz) == 0
                  : CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text,
                                   static_cast<int>(std::min(strlen(text), length)), find.lvfi.psz,
                                   static_cast<int>(length)) == CSTR_EQUAL)
            return static_cast<int>(index);
        if (!(find.lvfi.flags & LVFI_WRAP) && start + n + 1 == count) break;
    }
    return -1;
}

std::vector<int> SelectedTaskRows(HWND list) {
    std::vector<int> rows;
    for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
        if (static_cast<size_t>(i) < s_shown.size()) rows.push_back(i);
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void RemoveShownRows(HWND list, const std::vector<int>& indexes) {
    if (indexes.empty()) return;
    std::vector<bool> remove(s_shown.size(), false);
    for (int i : indexes)
        if (i >= 0 && static_cast<size_t>(i) < remove.size()) remove[static_cast<size_t>(i)] = true;
    size_t kept = 0;
    for (size_t i = 0; i < s_shown.size(); ++i)
        if (!remove[i]) s_shown[kept++] = s_shown[i];
    s_shown.resize(kept);
    ComputeTotals();
    ShowRows(list, false);
}

void ReorderShownRows(HWND list, bool (*before)(const TaskViewerRow&, const TaskViewerRow&, int), int column) {
    std::vector<bool> selected(s_rows.size(), false);
    for (int i : SelectedTaskRows(list)) selected[s_shown[static_cast<size_t>(i)]] = true;
    const bool totalsSelected = ListView_GetItemState(list, static_cast<int>(s_shown.size()), LVIS_SELECTED) != 0;
    WorkSlices slices;
    std::stable_sort(s_shown.begin(), s_shown.end(), [&](uint32_t a, uint32_t b) {
        slices.Between();
        return before(s_rows[a], s_rows[b], column);
    });
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    for (size_t i = 0; i < s_shown.size(); ++i)
        if (selected[s_shown[i]]) ListView_SetItemState(list, static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
    if (totalsSelected) ListView_SetItemState(list, static_cast<int>(s_shown.size()), LVIS_SELECTED, LVIS_SELECTED);
    InvalidateRect(list, nullptr, TRUE);
}

void ForgetDeletedTasks(const std::vector<uint32_t>& tasks) {
    if (!g_taskViewerList || tasks.empty()) return;
    const uint32_t count = g_taskViewerList->GetCount();
    std::vector<bool> deleted(count, false);
    for (uint32_t t : tasks)
        if (t < count) deleted[t] = true;
    // One pass moves the kept tasks down; the rows follow their tasks' new places.
    std::vector<uint32_t> moved(count, 0);
    uint32_t kept = 0;
    {
        ArrayLock lock(*g_taskViewerList);
        for (uint32_t i = 0; i < count; ++i) {
            if (deleted[i]) continue;
            if (kept != i) *g_taskViewerList->TypedGetAt(kept) = *g_taskViewerList->TypedGetAt(i);
            moved[i] = kept++;
        }
    }
    g_taskViewerList->SetSize(kept);
    for (TaskViewerRow& row : s_rows)
        if (row.task < count) row.task = moved[row.task];
}
