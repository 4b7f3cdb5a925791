// Booking a finished task: its row in the task history and its journal in
// "Log", each exactly once, whatever stops the program and whatever write
// fails. The cache file "HL_Cache.bin" is the booking's record:
//
//   1. begin: the record to book is frozen in state 64 ("booking begun") and
//      the cache is saved; from here nothing changes that record, and it is
//      what a later attempt books again. Nothing of the booking is written
//      before a save has taken it (into the cache file, or the file kept
//      beside it): when neither can be saved, the booking waits, and a
//      restart finds the task as it was before;
//   2. the history row is written and the table put on the disk (a document's
//      task has one row, found again by its application, document and start);
//   3. the journal is written whole and renamed into "Log" (a booking read
//      back from the cache first looks for it in "Log" and in the archives of
//      "Sent", and waits while one of them cannot be read);
//   4. the task is marked booked (state 128, or dropped from the pending
//      bookings) and the cache saved again.
//
// A task is booked only when 2, 3 and 4 all succeeded. Otherwise it stays
// "booking begun": the user hears of the cause (booking_notices.h), and the
// booking is tried again at the poll (at most every kBookingRetryMs) and at
// the next start. A later attempt writes only what is not on the disk yet,
// and a round of attempts ends at the first cause that would stop the
// others too.
//
// Bookings that are not finished when their documents leave the task table
// wait apart from it, as pending bookings, which the cache file keeps and
// writes with the table (cache_file.h). A manual task's booking is a pending
// booking from its start.
#pragma once
#include <cstdint>
#include <vector>

#include "capture/cache_file.h"
#include "foundation/records.h"

// How often the poll tries pending bookings again.
constexpr uint64_t kBookingRetryMs = 30000;

enum class BookingResult { kBooked, kBookedBefore, kNotBooked };

// Books the task of a listed document (resuming a booking that began).
BookingResult BookDocumentTask(int32_t app, int32_t doc);
// Books a manual task's record under no application ("None", "****").
BookingResult BookManualTask(const DocumentRecord& task);

// A restored task (read back from a file, not booking yet) joined the task
// table under the application `code`: its booking looks for a journal of it
// before it writes one, since the file may have kept it after it was booked.
void NoteRestoredTask(uint32_t code, const DocumentRecord& task);
// Moves a listed document whose booking began and is not finished out of the
// task table into the pending bookings. The caller holds the document lock.
void SetBookingAside(int32_t app, int32_t doc);
// Tries the pending bookings again, now, until a cause stops them.
void RetryPendingBookings();
// At the poll: tries pending bookings and waiting journals again when there
// are any and the last try is long enough ago; a closed task history is
// opened again on the same rhythm. Costs one test when nothing waits.
void RetryBookingsAtPoll(uint64_t tickMs);
// Something waits for the poll's next try (a task history to open again).
void WantBookingRetry();
// Forgets the pending bookings and the retry state, the delivery's too (tests).
void ResetBookings();
