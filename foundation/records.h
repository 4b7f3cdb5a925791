// Records that cross between the main program and the application plug-ins,
// and the program's own capture records. The plug-ins read and write the
// shared ones directly, and the task record is stored whole in the session
// state and journal files, so their layouts are fixed to the byte:
// 32-bit little-endian words, 8-bit characters, texts zero-terminated within
// their fields. Window and array handles are 32-bit values in this 32-bit
// program.
#pragma once
#include <cstddef>
#include <cstdint>

// One calling convention for every plug-in export and for the append callback
// the program hands to the plug-ins.
#define HL_PLUGIN_CALL __cdecl

// An index of 0xFFFF in a 16-bit field, or -1 in a 32-bit one, means "none".
constexpr int32_t kNoIndex = -1;

// The application code of a window that no plug-in recognises: "****".
constexpr uint32_t kUnknownAppId = 0x2A2A2A2A;

#pragma pack(push, 1)

struct TaskRecord {
    int8_t category;      // task category index (-1 = not chosen)
    int8_t activity;      // activity within the category
    int8_t costCategory;  // cost category
    uint8_t revision;
    char jobType[64];
    char user[64];
    char description[64];  // the document name; the plug-ins' key of a document
    char client[64];
    char jobNumber[64];
    char comment[256];
};

// State bits of a DocumentRecord.
enum DocumentState : uint32_t {
    kDocHasJobData = 1,  // job data assigned: finished when it closes
    kDocNeedsJobData = 4,  // named, no job data yet
    kDocUntitled = 8,      // never saved: never booked
    kDocRenamed = 16,      // an untitled listed document now has a name
    kDocRenamedOther = 32, // treated as a rename as well
    // Set by the program itself while it books a task, and kept in the cache
    // file, so a run that ends in the middle is finished rather than repeated.
    kDocBooking = 64,  // booking begun: its history row and journal may exist
    kDocBooked = 128,  // in the task history and the journal: never booked again
};

struct DocumentRecord {
    // From getfrontwindow: the front document's window handle. In an AppSlot:
    // the handle of a GArray of window handles (element 4), 0 once all are gone.
    uint32_t windows;
    char name[256];
    uint32_t start;           // calendar seconds of the poll that first saw it
    uint32_t end;             // last poll at which it was current; 0 at creation
    uint32_t elapsedMs;       // working time
    uint32_t billingSeconds;  // set at close by the billing rounding
    int32_t keystrokes;       // -1 = none yet
    int32_t mouseClicks;      // -1 = none yet
    uint32_t state;           // DocumentState bits
    TaskRecord task;
};

struct AppSlot {
    uint32_t applicationId;  // the plug-in's four-character code
    int32_t typeIndex;       // index in the application types list
    char displayName[32];    // filled the first time the application is in front
    uint32_t documents;      // GArray of DocumentRecord (element 868, step 5)
};

// What a request queued for the main window asks for.
enum CaptureRequestKind : uint32_t {
    kRequestJobJacket = 1,
    kRequestStartManual = 2,
    kRequestStopManual = 3,
};

struct Preferences;

// Handed by address to every plug-in entry point; owned by the host.
struct PluginContext {
    uint32_t appSlots;            // GArray of AppSlot
    int32_t* currentApp;          // -1 = none
    int32_t* currentDoc;          // -1 = none
    Preferences* preferences;
    uint32_t reserved4;
    uint32_t reserved5;
    char* computerName;
    uint32_t* endOfToday;         // calendar seconds
    uint32_t* reservedHostField;  // nothing reads or writes it
    char (*columnNames)[64];      // slots 1..13, slot 0 empty
    uint32_t* lastPollTick;       // milliseconds of the tick clock
    uint32_t* lastPollTime;       // calendar seconds
    int32_t(HL_PLUGIN_CALL* append)(void* array, const void* element);
};

// The plug-in "INFO" resource: the host copies its first 132 bytes.
struct PluginInfoResource {
    char applicationName[64];
    uint32_t category;       // 0 to 4
    uint32_t applicationId;  // four bytes in reading order
    uint8_t zero[60];        // overwritten by the host
};

// The four plug-in entry points. Each returns one byte (0 = false); a wider
// return type would let the caller read whatever the plug-in left in the
// upper bits of the result register.
//   initplugin, quitplugin (context): remember the context; 0 refuses the plug-in.
//   getfrontwindow (context, front top-level window, record to fill): 1 when
//     the window shows one of the application's documents.
//   finddoc (context, record from getfrontwindow, out 16-bit list index):
//     1 when the document is in the current application's list.
typedef uint8_t(HL_PLUGIN_CALL* PluginInitFn)(PluginContext*);
typedef uint8_t(HL_PLUGIN_CALL* PluginQuitFn)(PluginContext*);
typedef uint8_t(HL_PLUGIN_CALL* PluginGetFrontWindowFn)(PluginContext*, void* front, DocumentRecord*);
typedef uint8_t(HL_PLUGIN_CALL* PluginFindDocFn)(PluginContext*, DocumentRecord*, int16_t* index);

// One per loaded plug-in; begins as the copy of its INFO resource.
struct PluginDescriptor {
    char applicationName[64];
    uint16_t category;
    int16_t typeIndex;  // index of the code in the application types list
    uint32_t applicationId;
    void* icon;
    void* module;
    uint32_t enabled;  // the code is in the application types list
    PluginInitFn initplugin;
    PluginQuitFn quitplugin;
    uint8_t reserved[32];
    PluginGetFrontWindowFn getfrontwindow;
    PluginFindDocFn finddoc;
};

// One per plug-in file that loaded, in load order.
struct PluginInfo {
    uint32_t applicationId;
    char classPattern[256];  // plug-in string 2
    char titlePattern[32];   // plug-in string 1
    char displayName[32];    // plug-in string 3
};

// One finished task as stored in a journal file (numbers big-endian, texts
// length-prefixed); see the journal code for the conversion.
struct JournalRecord {
    uint8_t category;
    uint8_t activity;
    uint8_t costCategory;
    uint8_t revision;
    uint8_t jobType[64];
    uint8_t user[64];
    uint8_t description[64];
    uint8_t client[64];
    uint8_t jobNumber[64];
    uint8_t comment[256];
    uint32_t start;
    uint32_t end;
    uint32_t elapsed;  // sixtieths of a second
    uint32_t billing;
    uint32_t keystrokes;
    uint32_t mouseClicks;
    uint32_t reserved;
    uint8_t machine[64];
    uint8_t application[64];
    uint8_t applicationCode[4];
};

#pragma pack(pop)

static_assert(sizeof(void*) == 4, "the plug-in records are laid out for 32-bit Windows");
static_assert(sizeof(TaskRecord) == 580, "TaskRecord layout");
static_assert(offsetof(TaskRecord, jobType) == 4 && offsetof(TaskRecord, user) == 68 &&
              offsetof(TaskRecord, description) == 132 && offsetof(TaskRecord, client) == 196 &&
              offsetof(TaskRecord, jobNumber) == 260 && offsetof(TaskRecord, comment) == 324,
              "TaskRecord offsets");
static_assert(sizeof(DocumentRecord) == 868, "DocumentRecord layout");
static_assert(offsetof(DocumentRecord, name) == 4 && offsetof(DocumentRecord, start) == 260 &&
              offsetof(DocumentRecord, end) == 264 && offsetof(DocumentRecord, elapsedMs) == 268 &&
              offsetof(DocumentRecord, billingSeconds) == 272 && offsetof(DocumentRecord, keystrokes) == 276 &&
              offsetof(DocumentRecord, mouseClicks) == 280 && offsetof(DocumentRecord, state) == 284 &&
              offsetof(DocumentRecord, task) == 288,
              "DocumentRecord offsets");
static_assert(offsetof(DocumentRecord, task) + offsetof(TaskRecord, description) == 420,
              "the plug-ins' document key sits at 420");
static_assert(sizeof(AppSlot) == 44 && offsetof(AppSlot, typeIndex) == 4 && offsetof(AppSlot, displayName) == 8 &&
              offsetof(AppSlot, documents) == 40,
              "AppSlot layout");
static_assert(sizeof(PluginContext) == 13 * 4 && offsetof(PluginContext, computerName) == 24 &&
              offsetof(PluginContext, columnNames) == 36 && offsetof(PluginContext, append) == 48,
              "PluginContext layout");
static_assert(sizeof(PluginInfoResource) == 132 && offsetof(PluginInfoResource, applicationId) == 68,
              "INFO resource layout");
static_assert(sizeof(PluginDescriptor) == 132 && offsetof(PluginDescriptor, category) == 64 &&
              offsetof(PluginDescriptor, typeIndex) == 66 && offsetof(PluginDescriptor, applicationId) == 68 &&
              offsetof(PluginDescriptor, icon) == 72 && offsetof(PluginDescriptor, module) == 76 &&
              offsetof(PluginDescriptor, enabled) == 80 && offsetof(PluginDescriptor, initplugin) == 84 &&
              offsetof(PluginDescriptor, quitplugin) == 88 && offsetof(PluginDescriptor, getfrontwindow) == 124 &&
              offsetof(PluginDescriptor, finddoc) == 128,
              "PluginDescriptor layout");
static_assert(sizeof(PluginInfo) == 324 && offsetof(PluginInfo, classPattern) == 4 &&
              offsetof(PluginInfo, titlePattern) == 260 && offsetof(PluginInfo, displayName) == 292,
              "PluginInfo layout");
static_assert(sizeof(JournalRecord) == 740 && offsetof(JournalRecord, start) == 580 &&
              offsetof(JournalRecord, keystrokes) == 596 && offsetof(JournalRecord, reserved) == 604 &&
              offsetof(JournalRecord, machine) == 608 && offsetof(JournalRecord, application) == 672 &&
              offsetof(JournalRecord, applicationCode) == 736,
              "JournalRecord layout");
