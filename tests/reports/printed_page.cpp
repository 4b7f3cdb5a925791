/*
 * Supplies a fake printer for the report tests: the print seams are pointed at functions that
 * count each job step, can fail a chosen call, and hand the report a metafile device context in
 * place of a printer's. When the report releases that context, the metafile is closed and kept,
 * and ReadPrintedTexts walks its records to recover each drawn string with its reference point,
 * boldness and text colour. Install must run before each print to reset the counts and discard the
 * last recording; FailAt and Cancel then change that fresh state.
 */
#include "printed_page.h"

#include <map>

#include "reports/report_seams.h"

namespace {

// Stock object indexes in a metafile carry this high bit; selecting one leaves the tracked weight
// as it was.
constexpr DWORD kStockObject = 0x80000000u;

// Converts count UTF-16 units to code page 1252; two bytes per unit plus one leaves room, and a
// failed conversion, which returns 0, gives an empty string.
std::string CodePageText(const WCHAR* text, int count) {
    std::string out(static_cast<size_t>(count) * 2 + 1, '\0');
    int length = WideCharToMultiByte(1252, 0, text, count, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

}  // namespace

std::vector<PrintedText> ReadPrintedTexts(HENHMETAFILE metafile) {
    std::vector<PrintedText> texts;
    // The first call only reports the size in bytes; the second copies the records.
    UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(metafile, size, bits.data());
    // Text records carry no font, so the weight of the last selected font is tracked while the
    // records are replayed in order.
    std::map<DWORD, LONG> fontWeights;  // object index -> weight
    LONG weight = FW_NORMAL;
    COLORREF colour = RGB(0, 0, 0);
    for (size_t at = 0; at + sizeof(EMR) <= bits.size();) {
        const BYTE* record = bits.data() + at;
        const auto* head = reinterpret_cast<const EMR*>(record);
        // A record shorter than its header would not move the walk forward, so it ends the loop.
        if (head->nSize < sizeof(EMR)) break;
        switch (head->iType) {
        case EMR_EXTCREATEFONTINDIRECTW: {
            const auto* font = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
            fontWeights[font->ihFont] = font->elfw.elfLogFont.lfWeight;
            break;
        }
        case EMR_SELECTOBJECT: {
            DWORD object = reinterpret_cast<const EMRSELECTOBJECT*>(record)->ihObject;
            if (!(object & kStockObject) && fontWeights.count(object)) weight = fontWeights[object];
            break;
        }
        case EMR_SETTEXTCOLOR:
            colour = reinterpret_cast<const EMRSETTEXTCOLOR*>(record)->crColor;
            break;
        case EMR_EXTTEXTOUTW: {
            const auto* out = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
            const auto* chars = reinterpret_cast<const WCHAR*>(record + out->emrtext.offString);
            // The position is the record's reference point, and bold means a weight of at least
            // FW_BOLD.
            texts.push_back({CodePageText(chars, static_cast<int>(out->emrtext.nChars)), out->emrtext.ptlReference.x,
                             out->emrtext.ptlReference.y, weight >= FW_BOLD, colour});
            break;
        }
        case EMR_EXTTEXTOUTA: {
            const auto* out = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
            const char* chars = reinterpret_cast<const char*>(record + out->emrtext.offString);
            texts.push_back({std::string(chars, out->emrtext.nChars), out->emrtext.ptlReference.x,
                             out->emrtext.ptlReference.y, weight >= FW_BOLD, colour});
            break;
        }
        default:
            break;
        }
        at += head->nSize;
    }
    return texts;
}

// Static counters start at zero; Install resets them between jobs.
int FakePrinter::dialogs, FakePrinter::startDocs, FakePrinter::startPages, FakePrinter::endPages,
    FakePrinter::endDocs, FakePrinter::releasedDcs;
std::string FakePrinter::documentName;
bool FakePrinter::cancel;
FakePrinter::Step FakePrinter::failingStep;
int FakePrinter::failingOccurrence;
HENHMETAFILE FakePrinter::recorded;

namespace {

// The counter is incremented before this call, so occurrence 1 is the first call of that step;
// every other call returns 1.
int StepResult(FakePrinter::Step step, int occurrence) {
    return FakePrinter::failingStep == step && FakePrinter::failingOccurrence == occurrence ? SP_ERROR : 1;
}

BOOL WINAPI AnswerPrintDialog(PRINTDLGA* dialog) {
    ++FakePrinter::dialogs;
    // A cancelled dialog returns FALSE and creates no device context.
    if (FakePrinter::cancel) return FALSE;
    // A metafile on the screen's reference device records the printout.
    dialog->hDC = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    return dialog->hDC != nullptr;
}

int WINAPI FakeStartDoc(HDC, const DOCINFOA* info) {
    // Records the document name passed in, or empty when none is given.
    FakePrinter::documentName = info && info->lpszDocName ? info->lpszDocName : "";
    return StepResult(FakePrinter::kStartDoc, ++FakePrinter::startDocs);
}
int WINAPI FakeStartPage(HDC) { return StepResult(FakePrinter::kStartPage, ++FakePrinter::startPages); }
int WINAPI FakeEndPage(HDC) { return StepResult(FakePrinter::kEndPage, ++FakePrinter::endPages); }
int WINAPI FakeEndDoc(HDC) { return StepResult(FakePrinter::kEndDoc, ++FakePrinter::endDocs); }

// Stands in for deleting the device context: closing the metafile yields the recording, which
// replaces and frees any earlier one.
BOOL WINAPI KeepMetafile(HDC dc) {
    ++FakePrinter::releasedDcs;
    if (FakePrinter::recorded) DeleteEnhMetaFile(FakePrinter::recorded);
    FakePrinter::recorded = CloseEnhMetaFile(dc);
    return FakePrinter::recorded != nullptr;
}

}  // namespace

void FakePrinter::Install() {
    dialogs = startDocs = startPages = endPages = endDocs = releasedDcs = 0;
    documentName.clear();
    cancel = false;
    failingStep = kNone;
    failingOccurrence = 0;
    if (recorded) DeleteEnhMetaFile(recorded);
    recorded = nullptr;
    g_reportSeams.printDialog = AnswerPrintDialog;
    g_reportSeams.startDoc = FakeStartDoc;
    g_reportSeams.startPage = FakeStartPage;
    g_reportSeams.endPage = FakeEndPage;
    g_reportSeams.endDoc = FakeEndDoc;
    g_reportSeams.deleteDc = KeepMetafile;
}

void FakePrinter::Cancel() { cancel = true; }

void FakePrinter::FailAt(Step step, int occurrence) {
    failingStep = step;
    failingOccurrence = occurrence;
}

std::vector<PrintedText> FakePrinter::Texts() {
    // Empty when nothing was recorded, as after a cancelled dialog.
    return recorded ? ReadPrintedTexts(recorded) : std::vector<PrintedText>{};
}
