/* C4dll: the dBASE table engine of Hourloom, its C interface.
 *
 * Tables are Visual FoxPro ".dbf" files; each table's index tags live in one
 * FoxPro compound index ".cdx" beside it (FORMAT.md describes both byte by
 * byte). Handles are opaque. Every failure sets the session's error code and
 * is reported through error4default, which writes a line to the engine's log
 * and never shows anything on screen.
 *
 * Results: 0 (r4success) means done or positioned; r4bof/r4eof end a walk;
 * negative values are error codes (e4...). The session's error code keeps
 * the last error until the caller clears it (code4errorCode(c4, 0)).
 *
 * What callers can rely on:
 * - d4append returns once the record and the new record count are written;
 *   a process killed after that keeps the record. Field changes of an
 *   existing record are written when the table moves, on d4flush, d4unlock
 *   and d4close; d4delete is written at once. d4flush also puts the table's
 *   files on the disk when this program has written to them: what it
 *   returned 0 for survives a power cut.
 * - Walks (d4top/d4skip) and queries pass over deleted records; d4goLow
 *   still reaches them. Equal keys come in record order, in descending tags
 *   too.
 * - TAG4 and FIELD4 handles stay valid until the table is closed, also when
 *   the engine rebuilds a damaged index.
 * - A relation works out its rows at relate4top/relate4bottom; deleting and
 *   packing while walking them is allowed: relate4skip goes on with the
 *   rows that remain.
 * - B fields hold binary doubles: assign them with f4assignDouble (text
 *   written into one by c4dtoa45 is turned into its number when the record
 *   is written). I fields hold binary integers: f4assignInt.
 * - d4lockAllInternal makes this program the table's writer until d4close
 *   (other programs may read meanwhile); d4lockTest answers 1 between
 *   d4lockAllInternal and d4unlock.
 */
#ifndef C4DLL_H
#define C4DLL_H

#ifdef __cplusplus
extern "C" {
#endif

/* One calling convention for every entry point; the DLL exports the plain
 * names through its .def file. */
#if defined(_WIN32)
#define C4API __cdecl
#else
#define C4API
#endif

/* Opaque handles. CODE4 is the caller-owned session block (see below). */
typedef struct CODE4St CODE4;
typedef struct DATA4St DATA4;
typedef struct FIELD4St FIELD4;
typedef struct TAG4St TAG4;
typedef struct RELATE4St RELATE4;

/* The session block the caller provides to code4initLow: 1550 bytes. The
 * engine keeps its settings here at fixed offsets; only the option word is
 * meant to be written directly by callers. */
#define C4_SESSION_BLOCK_SIZE 1550
#define C4_INTERFACE_VERSION 6500
#define C4_OFFSET_ERROR_CODE 16        /* int32: the session's error code */
#define C4_OFFSET_ERR_OPEN 20          /* int16: report open failures (default 1) */
#define C4_OFFSET_LOCK_ENFORCE 22      /* int16: lock enforcement switch (default 0) */
#define C4_OFFSET_LOCK_ENFORCE_REC 24  /* int16: record-lock enforcement (default 1) */
#define C4_OFFSET_OPTION_WORD 53       /* uint16, unaligned: lock attempts, 10 ms apart */

/* Field description for d4create; the list ends with an entry whose name is 0. */
typedef struct {
    const char* name;      /* up to 10 characters */
    short type;            /* 'C', 'N', 'I' or 'B' */
    unsigned short len;    /* C: 1-254, N: 1-20, I: 4, B: 8 (any other length is stored as 8) */
    unsigned short dec;    /* N: decimals; B: decimals shown by other tools */
    unsigned short nulls;  /* must be 0: nullable fields are not supported */
} FIELD4INFO;

/* Tag description for d4create; the list ends with an entry whose name is 0. */
typedef struct {
    const char* name;         /* the format keeps 10 characters; longer names are found by their full name */
    const char* expression;   /* dBASE key expression */
    const char* filter;       /* must be 0 or empty */
    short unique;             /* must be 0 */
    unsigned short descending;/* 0 ascending, r4descending (10) descending */
} TAG4INFO;

/* Results. */
#define r4success 0
#define r4found 1
#define r4after 2
#define r4eof 3
#define r4bof 4
#define r4entry 5
#define r4descending 10
#define r4locked 50
#define r4noCreate 60
#define r4noOpen 70
#define r4noTag 80

/* Relation types for relate4type. */
#define relate4exact 108
#define relate4scan 109
#define relate4approx 110

/* Error codes. */
#define e4close -10
#define e4create -20
#define e4lock -50
#define e4open -60
#define e4read -70
#define e4write -120
#define e4data -200
#define e4fieldName -210
#define e4fieldType -220
#define e4recordLen -230
#define e4append -240
#define e4entry -300
#define e4index -310
#define e4tagName -330
#define e4unique -340
#define e4tagInfo -350
#define e4expression -400
#define e4relate -700
#define e4memory -920
#define e4parm -930
#define e4parmNull -935
#define e4struct -970

/* Session. */
int C4API code4initLow(CODE4* c4, const char* protocol, long version, long structSize, int reserved);
int C4API code4initUndo(CODE4* c4);
int C4API code4close(CODE4* c4);
int C4API code4optAll(CODE4* c4);
int C4API code4optStart(CODE4* c4);
/* Setting accessors: the old value is returned; a negative newValue (for
 * code4errorCode: r4check) only reads. */
#define r4check (-32768)
int C4API code4errorCode(CODE4* c4, int newValue);
int C4API code4errOpen(CODE4* c4, int newValue);
int C4API code4lockEnforce(CODE4* c4, int newValue);
int C4API code4lockEnforceRecords(CODE4* c4, int newValue);
/* The engine's log file (default: C4dll.log in the temporary folder). A line
 * that repeats (a table tried again and again while another program holds
 * it) is written once, with the count of its repeats once it has not come for
 * an hour; the file is kept under C4_LOG_LIMIT bytes, the part before in
 * "<log>.old". */
#define C4_LOG_LIMIT (256L * 1024)
int C4API code4logFileSet(CODE4* c4, const char* path);
/* Seam for tests: every report also goes to hook (0 = none). */
typedef void (C4API* ERROR4HOOK)(int code, long location, const char* text);
void C4API error4hookSet(ERROR4HOOK hook);
/* Seam for tests: called before every write to a table or index file; a
 * result of 0 makes that write fail as a full disk would (0 = none). */
typedef int (C4API* WRITE4HOOK)(unsigned long long offset, unsigned long length);
void C4API code4writeHookSet(WRITE4HOOK hook);

/* Data files. */
DATA4* C4API d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags);
DATA4* C4API d4open(CODE4* c4, const char* path);
int C4API d4close(DATA4* d);
const char* C4API d4alias(DATA4* d);
int C4API d4version(DATA4* d);
short C4API d4numFields(DATA4* d);
FIELD4* C4API d4field(DATA4* d, const char* name);
FIELD4* C4API d4fieldJ(DATA4* d, short index); /* 1-based */
TAG4* C4API d4tag(DATA4* d, const char* name);
TAG4* C4API d4tagSelected(DATA4* d);
TAG4* C4API d4tagNext(DATA4* d, TAG4* tag);
void C4API d4tagSelect(DATA4* d, TAG4* tag);
int C4API d4top(DATA4* d);
int C4API d4bottom(DATA4* d);
int C4API d4skip(DATA4* d, long n);
int C4API d4goLow(DATA4* d, long record, short goForWrite);
int C4API d4seek(DATA4* d, const char* key);
int C4API d4seekDouble(DATA4* d, double key);
int C4API d4eof(DATA4* d);
int C4API d4bof(DATA4* d);
int C4API d4lockAllInternal(DATA4* d, int lockFlush);
int C4API d4lockTest(DATA4* d, long record, int lockType);
int C4API d4unlock(DATA4* d);
int C4API d4appendStart(DATA4* d, short useMemoEntries);
void C4API d4blank(DATA4* d);
int C4API d4append(DATA4* d);
void C4API d4changed(DATA4* d, int flag);
int C4API d4flush(DATA4* d);
void C4API d4delete(DATA4* d);
void C4API d4recall(DATA4* d);
int C4API d4deleted(DATA4* d);
int C4API d4pack(DATA4* d);
long C4API d4recCountDo(DATA4* d);
long C4API d4recNoLow(DATA4* d);
int C4API d4reindex(DATA4* d);
/* Makes sure the table's index holds every tag of the list (ended by an
 * entry whose name is 0): tags it has keep their place and learn their full
 * name, missing ones are built. The table file keeps no copy of its tags, so
 * the program that declares a table calls this after d4open, and an index
 * that was lost or unreadable gets its tags back. r4success when every tag
 * is there; r4noTag when one does not fit the table (left out, logged). */
int C4API d4tagsEnsure(DATA4* d, const TAG4INFO* tags);

/* Fields of the current record. */
char* C4API f4ptr(FIELD4* f);
unsigned long C4API f4len(FIELD4* f);
int C4API f4decimals(FIELD4* f);
int C4API f4type(FIELD4* f);
const char* C4API f4name(FIELD4* f);
DATA4* C4API f4data(FIELD4* f);
int C4API f4int(FIELD4* f);
long C4API f4long(FIELD4* f);
double C4API f4double(FIELD4* f);
void C4API f4assignInt(FIELD4* f, int value);
void C4API f4assignLong(FIELD4* f, long value);
/* B fields hold a binary double: assign them with this, never through c4dtoa45. */
void C4API f4assignDouble(FIELD4* f, double value);
void C4API f4assignNotNull(FIELD4* f);

/* Tags. */
const char* C4API t4alias(TAG4* t);
const char* C4API t4expr(TAG4* t);
int C4API t4descending(TAG4* t);

/* Relations: a master data file with slaves, a query and a sort. */
RELATE4* C4API relate4init(DATA4* master);
RELATE4* C4API relate4createSlave(RELATE4* master, DATA4* slave, const char* masterExpr, TAG4* slaveTag);
int C4API relate4type(RELATE4* r, int type);
int C4API relate4querySet(RELATE4* r, const char* filter);
int C4API relate4sortSet(RELATE4* r, const char* sort);
int C4API relate4top(RELATE4* r);
int C4API relate4bottom(RELATE4* r);
int C4API relate4skip(RELATE4* r, long n);
int C4API relate4free(RELATE4* r, int closeFiles);
/* How the last query was answered: 1 through a tag, 0 by reading every row. */
int C4API relate4usedTag(RELATE4* r);

/* Number conversions: right-aligned text exactly |width| long; a negative
 * width fills with zeros; a value that does not fit fills with '*'. */
void C4API c4ltoa45(long value, char* buffer, int width);
void C4API c4dtoa45(double value, char* buffer, int width, int decimals);

/* Reports an error: sets the session's error code (when c4 is not 0) and
 * writes a line to the log. Returns code. */
int C4API error4default(CODE4* c4, int code, long location);

#ifdef __cplusplus
}
#endif
#endif
