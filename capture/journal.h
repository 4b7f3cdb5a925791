// Task journal files: one scrambled 740-byte record per finished task, in a
// file of its own in the "Log" folder, later delivered to the server folder.
// The byte layout and the scrambling are a contract with the readers of the
// server folder: resources/JOURNAL_FORMAT.md describes them.
#pragma once
#include <cstdint>

#include "foundation/records.h"

// The fixed end of every journal and archive file name.
constexpr char kJournalNameTail[] = "456789AB.bin";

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

// Fills, converts, scrambles and appends one record to the open journal file;
// returns the bytes written.
int BuildJournalRecord(const DocumentRecord& document, const char* applicationName, uint32_t applicationCode);

// "HL" + two random hexadecimal numbers (random form) or the date of the last
// poll (archive form) + " 456789AB.bin"; written into `name` (at least 64 bytes).
char* MakeJournalFileName(char* name, bool randomForm);

// Opens a new journal file in `folder` (ending in a backslash); 0 and the
// handle in *handle on success, -1 on failure.
int OpenJournalFile(const char* folder, int* handle);
void CloseJournalFile(int handle);

// Writes the task of document `docIndex` of application `appIndex`, or of
// `manual` when given (a manual task: application "None", code "****").
void WriteJournalEntry(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
// True when a journal file waiting in "Log" holds the task of that document
// (the same document, application, start and end).
bool JournalHoldsTask(int32_t appIndex, int32_t docIndex);
// Opens a new journal file in "Log", writes the task and closes the file.
void AppendTaskToJournal(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);

// Copies the journal files waiting in "Log" into the server folder (a name
// taken there gets a new name of the same form), appends them to the day's
// archive in "Sent" and deletes them from "Log". With no usable server folder
// nothing moves: the files wait for a later delivery.
void DeliverJournalFiles();
