// Export of the listed tasks as a tab- or comma-delimited text file: a header
// line and one line per task row, each line ended by a single line feed. A
// cell never breaks its row: comments may hold line breaks, so a comma-type
// cell with a line break or a double quote is quoted the way spreadsheets
// read it, and a tab-type cell has its tabs and line breaks made blanks.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/work_slices.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "reports/task_list_view.h"

namespace {

constexpr DWORD kFileNameSize = 512;
// Room behind the longest name the dialog can return for the added extension.
constexpr DWORD kExtensionRoom = 8;
constexpr DWORD kTabFilter = 1;
constexpr unsigned kWriteChunk = 64 * 1024;
constexpr char kDialogTitle[] = "Export Logs...";
constexpr char kFilters[] =
    "Tab Delimited Text File (.txt)\0*.txt\0"
    "Comma Delimited File (.csv)\0*.csv\0";

// The dialog adds the chosen type's extension to a bare name itself, before
// it asks about replacing a file. It reports where the typed extension
// starts: at the name's end when there is none, 0 when the name ends in ".".
// A trailing "." still gets the chosen type's extension here; true when the
// name was changed.
bool AddMissingExtension(char* path, size_t size, WORD extensionOffset, const char* extension) {
    size_t length = strlen(path);
    if (extensionOffset > 0 && extensionOffset < length) return false;
    if (length > 0 && path[length - 1] == '.') path[length - 1] = '\0';
    AppendText(path, size, extension);
    return true;
}

// The dialog asked about the name as typed, not about the one the extension
// made: a file of that name is only replaced when the user says so.
bool MayReplace(const char* path) {
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return true;
    char text[kFileNameSize + 128];
    snprintf(text, sizeof text, "%s already exists.\nDo you want to replace it?", path);
    return g_seams.messageBox(g_mainWindow, text, kDialogTitle, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// Quoted when a spreadsheet would otherwise split the row or misread a quote.
bool NeedsQuotes(const char* text) { return strpbrk(text, "\"\r\n") != nullptr; }

void AppendCommaCell(std::string& out, char* text) {
    ReplaceCommas(text);
    if (!NeedsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (const char* c = text; *c; ++c) {
        if (*c == '"') out += '"';
        out += *c;
    }
    out += '"';
}

// The tab type has no quoting, so whatever would end the cell or the row
// becomes a blank; a CR LF pair is one line break and one blank.
void AppendTabCell(std::string& out, const char* text) {
    for (const char* c = text; *c; ++c) {
        if (*c == '\r' && c[1] == '\n') continue;
        out += (*c == '\t' || *c == '\r' || *c == '\n') ? ' ' : *c;
    }
}

void AppendCell(std::string& out, char* text, bool commaType, char separatorOrEnd) {
    if (commaType)
        AppendCommaCell(out, text);
    else
        AppendTabCell(out, text);
    out += separatorOrEnd;
}

std::string ComposeExport(HWND listView, bool commaType) {
    const char separator = commaType ? ',' : '\t';
    std::string out;
    for (int column = 0; column < kTaskColumns; ++column) {
        char header[kHeaderTextSize];
        ReadHeaderText(listView, column, header);
        AppendCell(out, header, commaType, column + 1 < kTaskColumns ? separator : '\n');
    }
    WorkSlices slices;
    for (int row : TaskRows(listView)) {
        for (int column = 0; column < kTaskColumns; ++column) {
            char cell[kCellTextSize];
            ReadCellText(listView, row, column, cell);
            AppendCell(out, cell, commaType, column + 1 < kTaskColumns ? separator : '\n');
        }
        slices.Between();
    }
    return out;
}

// Replaces the file's content with `content`; false when the file could not
// be opened or not written to the end. A half-written file is removed so it
// cannot pass for a finished export.
bool WriteWholeFile(const char* path, const std::string& content) {
    int file = _open(path, _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (file < 0) return false;
    bool complete = true;
    size_t written = 0;
    while (written < content.size()) {
        unsigned piece = static_cast<unsigned>(std::min<size_t>(content.size() - written, kWriteChunk));
        int count = g_reportSeams.writeFile(file, content.data() + written, piece);
        if (count <= 0) {
            complete = false;
            break;
        }
        written += static_cast<size_t>(count);
    }
    if (_close(file) != 0) complete = false;
    if (!complete) remove(path);
    return complete;
}

void ReportExportFailure(const char* path) {
    char text[kFileNameSize + 128];
    snprintf(text, sizeof text, "The tasks could not be exported to %s.\nThe file could not be written.", path);
    g_seams.messageBox(g_mainWindow, text, g_productName[0] ? g_productName : "Hourloom",
                       MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void ReplaceCommas(char* text) {
    for (; *text; ++text)
        if (*text == ',') *text = '-';
}

int ExportTaskList(HWND listView) {
    char path[kFileNameSize + kExtensionRoom] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_mainWindow;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = kTabFilter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = kFileNameSize;
    dialog.lpstrTitle = kDialogTitle;
    // With a default extension the dialog adds the chosen type's extension
    // to a bare name before the overwrite question, so "tasks" asks about
    // tasks.csv.
    dialog.lpstrDefExt = "txt";
    // The file may be new; replacing an existing one is confirmed first.
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!g_reportSeams.saveFileDialog(&dialog)) return 0;
    path[kFileNameSize - 1] = '\0';

    const bool commaType = dialog.nFilterIndex != kTabFilter;
    if (AddMissingExtension(path, sizeof path, dialog.nFileExtension, commaType ? ".csv" : ".txt") &&
        !MayReplace(path))
        return 0;
    if (!WriteWholeFile(path, ComposeExport(listView, commaType))) ReportExportFailure(path);
    return 0;
}
