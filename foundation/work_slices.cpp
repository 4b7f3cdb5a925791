#include "foundation/work_slices.h"

#include "foundation/seams.h"

void (*g_captureStep)() = nullptr;

WorkSlices::WorkSlices(uint32_t piecesPerClockRead)
    : piecesPerClockRead_(piecesPerClockRead ? piecesPerClockRead : 1), sliceStart_(g_seams.monotonicMs()) {}

void WorkSlices::CheckClock() {
    if (g_seams.monotonicMs() - sliceStart_ < kWorkSliceMs) return;
    if (g_captureStep) g_captureStep();
    sliceStart_ = g_seams.monotonicMs();
}
