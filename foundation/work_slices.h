// Long work on the main thread (filling, sorting, exporting or printing a
// large list) runs in slices, and the capture timer's step runs between them:
// the timer's messages wait while the thread is busy, and capture must not
// stall behind the user interface.
#pragma once
#include <cstdint>

// The capture timer's step, set by the program when its timer runs; null
// (tests, tools) runs nothing between slices.
extern void (*g_captureStep)();

// How long a slice of work may run before the capture step gets its turn.
constexpr uint64_t kWorkSliceMs = 250;

// Call Between() after each small piece of work (a row, a comparison): once a
// slice's time has passed since the last turn, the capture step runs.
class WorkSlices {
public:
    // The clock is read after every `piecesPerClockRead` pieces: reading it
    // costs more than a small piece of work.
    explicit WorkSlices(uint32_t piecesPerClockRead = 64);
    void Between() {
        if (++pieces_ % piecesPerClockRead_ == 0) CheckClock();
    }

private:
    void CheckClock();
    uint32_t piecesPerClockRead_;
    uint64_t sliceStart_;
    uint32_t pieces_ = 0;
};
