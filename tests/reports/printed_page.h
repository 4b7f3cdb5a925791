// What a printout drew, read back from the enhanced metafile a test's print
// dialog handed out as the printer: every text with its position, weight and
// colour, and the print job's steps.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct PrintedText {
    std::string text;  // in the Windows code page 1252
    int x, y;
    bool bold;
    COLORREF colour;
};

std::vector<PrintedText> ReadPrintedTexts(HENHMETAFILE metafile);

// Stands in for the print dialog and the printer: the dialog answers with a
// metafile device context, the job's steps are counted, and one of them can
// be made to fail.
struct FakePrinter {
    enum Step { kNone, kStartDoc, kStartPage, kEndPage, kEndDoc };

    static void Install();
    static void Cancel();                           // the dialog is cancelled
    static void FailAt(Step step, int occurrence);  // the n-th call (from 1) of a step fails
    // The recorded texts; empty when nothing was printed.
    static std::vector<PrintedText> Texts();

    static int dialogs, startDocs, startPages, endPages, endDocs, releasedDcs;
    static std::string documentName;
    static bool cancel;
    static Step failingStep;
    static int failingOccurrence;
    static HENHMETAFILE recorded;
};
