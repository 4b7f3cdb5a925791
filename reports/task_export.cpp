// Export of the listed tasks as a tab- or comma-delimited text file: a header
// line and one line per task row, each line ended by a single line feed. A
// cell never breaks its row: comments may hold line breaks, so a comma-type
// cell with a line break or a double quote is quoted the way spreadsheets
// read it, and a tab-type cell has its tabs and line breaks made blanks and
// is quoted when it holds a double quote. The file is written whole beside
// the target and swapped in, so a failed export leaves an earlier file of
// that name as it was.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/file_ops.h"
#include "foundation/file_swap.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "reports/task_list_view.h"

namespace {

constexpr DWORD kFileNameSize = 512;
// Room behind the longest name the dialog can return for the added extension.
constexpr DWORD kExtensionRoom = 8;
constexpr DWORD kTabFilter = 1;
// Temporary files of an export are named "HL<number>.tmp".
constexpr char kTemporaryPrefix[] = "HL";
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

// Tabs and line breaks become blanks: a reader that takes no quotes still
// finds every cell and row where they are (a CR LF pair is one blank). A
// double quote would open a quoted cell in a reader that takes quotes, so a
// cell with one is quoted, its quotes doubled, as spreadsheets write it: a
// reader without quotes then gets the cell with those quotes, in its place.
void AppendTabCell(std::string& out, const char* text) {
    const bool quoted = strchr(text, '"') != nullptr;
    if (quoted) out += '"';
    for (const char* c = text; *c; ++c) {
        if (*c == '\r' && c[1] == '\n') continue;
        if (*c == '"') out += '"';
        out += (*c == '\t' || *c == '\r' || *c == '\n') ? ' ' : *c;
    }
    if (quoted) out += '"';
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

// A temporary file of a name nobody else uses, beside the target: the
// export is swapped in from it. Empty, with the system's code in *error,
// when none can be made there.
std::string TemporaryFileBeside(const char* path, DWORD* error) {
    std::string folder = path;
    size_t slash = folder.find_last_of('\\');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), kTemporaryPrefix, 0, temporary)) {
        *error = GetLastError() ? GetLastError() : ERROR_CANNOT_MAKE;
        return std::string();
    }
    return temporary;
}

// Puts the export in place whole: a file of that name is replaced only once
// every byte of the new one is on the disk, and is left as it was otherwise.
// ERROR_SUCCESS, or the system's code for what failed.
DWORD WriteExportFile(const char* path, const std::string& content) {
    DWORD error = ERROR_SUCCESS;
    std::string temporary = TemporaryFileBeside(path, &error);
    if (temporary.empty()) return error;
    WholeFileWriter writer(path, temporary);
    // The writer removes only a file it created itself.
    if (!writer.ok()) FileOpDelete(temporary.c_str());
    if (writer.Write(content) && writer.Commit()) return ERROR_SUCCESS;
    return writer.error() != ERROR_SUCCESS ? writer.error() : ERROR_WRITE_FAULT;
}

void ReportExportFailure(const char* path, DWORD error, bool replacing) {
    std::string text = std::string("The tasks could not be exported to\n") + path + "\n\n" + SystemErrorText(error);
    if (replacing) text += "\n\nThe file of that name is as it was before.";
    g_seams.messageBox(g_mainWindow, text.c_str(), ProductName(),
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
    const std::string content = ComposeExport(listView, commaType);
    const bool replacing = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    DWORD error = WriteExportFile(path, content);
    if (error != ERROR_SUCCESS) ReportExportFailure(path, error, replacing);
    return 0;
}
