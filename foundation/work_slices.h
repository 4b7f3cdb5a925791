// Long work on the main thread (filling, sorting, exporting or printing a
// large list) runs in slices, and the capture timer's step runs between them:
// the timer's messages wait while the thread is busy, and capture must not
// stall behind the user interface.
//
// Such work, and a Job Jacket waiting for its answer, is work in progress:
// other code's message loops run inside it (a dialog, a report's file
// dialog) and dispatch whatever arrives, so while any is on the stack the
// program is not ended under it and the capture step opens no dialog. What
// was asked for meanwhile is carried out once the last of it has ended.
#pragma once
#include <cstdint>

// The capture timer's step, set by the program when its timer runs; null
// (tests, tools) runs nothing between slices.
extern void (*g_captureStep)();

// Marks work in progress for one scope.
class WorkInProgress {
public:
    WorkInProgress();
    ~WorkInProgress();
    WorkInProgress(const WorkInProgress&) = delete;
    WorkInProgress& operator=(const WorkInProgress&) = delete;
};
bool IsWorkInProgress();
// Called when the last work in progress has ended; the program sets it (it
// posts itself a message to carry out what waited). Null runs nothing.
extern void (*g_afterWorkInProgress)();

// How long a slice of work may run before the capture step gets its turn.
constexpr uint64_t kWorkSliceMs = 250;

// Call Between() after each small piece of work (a row, a comparison): once a
// slice's time has passed since the last turn, the capture step runs. The
// work is in progress for the object's life.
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
    WorkInProgress inProgress_;
    uint32_t piecesPerClockRead_;
    uint64_t sliceStart_;
    uint32_t pieces_ = 0;
};
