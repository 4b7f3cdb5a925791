// Task journal files: one scrambled 740-byte record per finished task, in a
// file of its own in the "Log" folder, later delivered to the server folder.
// The byte layout, the scrambling and what appears in the server folder are a
// contract with the readers of the server folder: resources/JOURNAL_FORMAT.md
// describes them.
//
// Every journal file appears under its ".bin" name only when it is whole:
// it is written under another name, flushed and then renamed, in "Log" and
// in the server folder alike.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/records.h"

// The fixed end of every journal and archive file name.
constexpr char kJournalNameTail[] = "456789AB.bin";
constexpr char kJournalSuffix[] = ".bin";
// A journal being written in "Log": "<journal name>.tmp".
constexpr char kJournalWritingSuffix[] = ".tmp";
// A journal whose delivery is under way: "<journal name>.sending" in "Log",
// while its whole copy waits in the server folder for its rename.
constexpr char kJournalSendingSuffix[] = ".sending";
// Where files of "Log" that are not whole journals are moved, unchanged.
constexpr char kDamagedJournalFolder[] = "Damaged";
// Bounds on what is read whole, far beyond any journal file (a few records)
// and any day's archive in "Sent".
constexpr size_t kLargestJournalFile = 16u * 1024 * 1024;
constexpr size_t kLargestArchive = 256u * 1024 * 1024;
// A manual task is journaled under this application name and code ("****").
constexpr char kManualApplication[] = "None";
constexpr uint32_t kManualJournalCode = kUnknownAppId;

extern uint8_t g_scrambleTable[256];
extern char g_sentArchivePath[512];

// The scrambling table from the program's "RNDA" resource (all zero when missing).
void LoadScrambleTable();

// Fills `record` for a document: its task, times, counters, the computer
// name, the application's display name and code. Texts are cut to their fields.
void FillJournalRecord(JournalRecord& record, const DocumentRecord& document, const char* applicationName,
                       uint32_t applicationCode);
// Converts times, elapsed time and counters to the file's order (in place);
// the texts are already length-prefixed by FillJournalRecord.
void TaskToFileOrder(JournalRecord& record);
void ScrambleJournalRecord(JournalRecord& record);
// The reverse of ScrambleJournalRecord, for readers and tests.
void DescrambleJournalRecord(JournalRecord& record);
// The record as a journal file stores it: filled, in file order, scrambled.
JournalRecord BuildJournalRecord(const DocumentRecord& document, const char* applicationName,
                                 uint32_t applicationCode);

// "HL" + two random hexadecimal numbers (random form) or the date of the last
// poll (archive form) + " 456789AB.bin"; written into `name` (at least 64 bytes).
char* MakeJournalFileName(char* name, bool randomForm);
// Another name of the journal form for a name that is taken: the name's own
// two numbers (fresh ones when it has none) with the second moved on by
// `attempt`.
std::string AlternativeJournalName(const std::string& name, uint32_t attempt);
// A journal file holds one or more whole records and nothing else.
bool IsWholeJournal(uint64_t size);

// Writes the task into a new journal file in "Log" (made again when it is
// missing): whole under a temporary name, flushed, then renamed to a journal
// name that no other file in "Log" has. False, with the system's code in
// *error, when it could not be written; nothing is left behind then.
bool AppendTaskToJournal(const DocumentRecord& task, const char* applicationName, uint32_t applicationCode,
                         DWORD* error);
enum class JournalSearch { kFound, kAbsent, kUnreadable };
// Whether a journal waiting in "Log", one being delivered or an archive in
// "Sent" holds this task (the same document, application, start and end): a
// booking taken up again after a crash or a failure journals it once. Only
// files that are not there count as absent: a journal, an archive or a folder
// that cannot be read now (held by another program, refused) makes the answer
// kUnreadable, and that trouble is noted for the user. A file that is not
// whole records is searched in its whole records. With `anyEnd` a journal of
// the task with another end counts too (a copy of the task saved before it
// was booked has an earlier end than the booked one).
JournalSearch FindTaskJournal(const DocumentRecord& task, uint32_t applicationCode, bool anyEnd = false);
// At start-up: removes the journals that a run which ended abnormally left
// half written in "Log" (their bookings are still open, and write them
// again), and archives of "Sent" left half rewritten (the old one stands).
void RemoveUnfinishedJournals();

// Delivers the journals waiting in "Log": each is copied whole into the
// server folder under a name its reader does not take, flushed, and renamed
// to its journal name there (another name of the form when that one is
// taken); then the day's archive in "Sent" is rewritten whole with them
// added, and only then do they leave "Log". A delivery that a crash cut short
// is finished, never repeated. Files of "Log" that are not whole journals are
// moved to "Log\Damaged" instead. With no usable server folder nothing moves.
// True when nothing is left waiting in "Log"; otherwise the poll tries again
// (RetryDeliveryAtPoll).
bool DeliverJournalFiles();
// How often the poll tries again to deliver journals that are waiting.
constexpr uint64_t kDeliveryRetryMs = 300000;
// At the poll: delivers again when a delivery left journals waiting and the
// last try is long enough ago. Costs one test when nothing waits.
void RetryDeliveryAtPoll(uint64_t tickMs);
// Forgets that journals wait for the poll (tests).
void ForgetDeliveryRetry();
// Whether journals wait in "Log" (also those a delivery left half done).
bool JournalsWaiting();
