#include "foundation/work_slices.h"

#include "foundation/seams.h"

void (*g_captureStep)() = nullptr;
void (*g_afterWorkInProgress)() = nullptr;

namespace {
// How deep work in progress is nested on the main thread.
uint32_t s_depth = 0;
}  // namespace

WorkInProgress::WorkInProgress() { ++s_depth; }

WorkInProgress::~WorkInProgress() {
    if (--s_depth == 0 && g_afterWorkInProgress) g_afterWorkInProgress();
}

bool IsWorkInProgress() { return s_depth > 0; }

WorkSlices::WorkSlices(uint32_t piecesPerClockRead)
    : piecesPerClockRead_(piecesPerClockRead ? piecesPerClockRead : 1), sliceStart_(g_seams.monotonicMs()) {}

void WorkSlices::CheckClock() {
    if (g_seams.monotonicMs() - sliceStart_ < kWorkSliceMs) return;
    if (g_captureStep) g_captureStep();
    sliceStart_ = g_seams.monotonicMs();
}
