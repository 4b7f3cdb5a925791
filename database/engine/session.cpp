// Session block layout, error codes and the engine's log.
#include "session.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "file_io.h"

namespace c4 {

namespace {

constexpr uint32_t kBlockMagic = 0x36345343;  // "CS46"
constexpr int kOffsetMagic = 0;
constexpr int kOffsetSession = 8;
ERROR4HOOK g_errorHook = nullptr;

uint8_t* Bytes(CODE4* c4) { return reinterpret_cast<uint8_t*>(c4); }

const char* Describe(int code) {
    switch (code) {
    case e4close: return "closing a file failed";
    case e4create: return "creating a file failed";
    case e4lock: return "the table could not be locked";
    case e4open: return "opening a file failed";
    case e4read: return "reading a file failed";
    case e4write: return "writing a file failed";
    case e4data: return "the table file is damaged or not a table";
    case e4fieldName: return "unknown or invalid field name";
    case e4fieldType: return "invalid field type or length";
    case e4recordLen: return "invalid record length";
    case e4append: return "appending a record failed";
    case e4entry: return "record not present";
    case e4index: return "the index file is damaged";
    case e4tagName: return "unknown or invalid tag name";
    case e4unique: return "unique tags are not supported";
    case e4tagInfo: return "invalid tag description";
    case e4expression: return "invalid expression";
    case e4relate: return "invalid relation";
    case e4memory: return "out of memory";
    case e4parm: return "invalid argument";
    case e4parmNull: return "missing argument";
    case e4struct: return "no handle";
    default: return "error";
    }
}

std::string g_lastDetail;

}  // namespace

Session* SessionOf(CODE4* c4) {
    if (!c4) return nullptr;
    uint32_t magic;
    std::memcpy(&magic, Bytes(c4) + kOffsetMagic, 4);
    if (magic != kBlockMagic) return nullptr;
    Session* s = nullptr;
    std::memcpy(&s, Bytes(c4) + kOffsetSession, sizeof(s));
    return s;
}

int GetSetting16(CODE4* c4, int offset) {
    int16_t v;
    std::memcpy(&v, Bytes(c4) + offset, 2);
    return v;
}

int LockAttempts(CODE4* c4) {
    uint16_t v;
    std::memcpy(&v, Bytes(c4) + C4_OFFSET_OPTION_WORD, 2);
    return v == 0 ? 1 : (v > 1000 ? 1000 : v);
}

int ReportError(CODE4* c4, int code, long location, const std::string& detail) {
    g_lastDetail = detail;
    int r = error4default(c4, code, location);
    g_lastDetail.clear();
    return r;
}

namespace {

// A line that has not come for this long is written again when it comes:
// the trouble had passed, and this is a new one.
constexpr std::time_t kRepeatQuietSeconds = 3600;
// Lines remembered at once; the one that came longest ago makes room.
constexpr size_t kRememberedLines = 32;
// Longer details (a long filter expression) are cut: every line fits the log.
constexpr size_t kLongestLine = 1024;

std::time_t (*g_logClock)() = nullptr;
// Reports without a session (a block that is not initialised).
std::vector<LogLine> g_sessionlessLines;

std::time_t Now() { return g_logClock ? g_logClock() : std::time(nullptr); }

std::string Stamp(std::time_t when) {
    char stamp[32] = "";
    if (std::tm* t = std::localtime(&when)) std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", t);
    return stamp;
}

std::string RepeatsLine(const LogLine& line) {
    return "(" + std::to_string(line.repeats) + " more times until " + Stamp(line.last) + ") " + line.text;
}

std::string LogPath(Session* s) {
    return s && !s->logPath.empty() ? s->logPath : TempFolder() + "C4dll.log";
}

// Appends the lines, stamped `now`. A log that would pass its limit is
// moved to "<log>.old" (over the one before) and started afresh; one that
// cannot be moved is started afresh in place.
void AppendToLog(const std::string& path, const std::vector<std::string>& lines, std::time_t now) {
    if (lines.empty()) return;
    std::string bytes;
    for (const std::string& line : lines) bytes += Stamp(now) + " " + line + "\r\n";
    // Opened and closed for each line: the log must never hold a file open
    // that the user may want to move or delete.
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (size != 0 && (size < 0 || static_cast<unsigned long>(size) + bytes.size() > C4_LOG_LIMIT)) {
        std::fclose(f);
        std::string old = path + ".old";
        std::remove(old.c_str());
        bool moved = std::rename(path.c_str(), old.c_str()) == 0;
        f = std::fopen(path.c_str(), moved ? "ab" : "wb");
        if (!f) return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The lines to write for `text` coming now: the counts of lines that have
// stopped coming, then the line itself unless it came lately.
std::vector<std::string> Remember(std::vector<LogLine>& recent, const std::string& text, std::time_t now) {
    std::vector<std::string> out;
    for (size_t i = recent.size(); i-- > 0;) {
        if (now - recent[i].last < kRepeatQuietSeconds && now >= recent[i].last) continue;
        if (recent[i].repeats) out.push_back(RepeatsLine(recent[i]));
        recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (LogLine& line : recent) {
        if (line.text != text) continue;
        ++line.repeats;
        line.last = now;
        return out;
    }
    if (recent.size() >= kRememberedLines) {
        auto oldest = recent.begin();
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it->last < oldest->last) oldest = it;
        if (oldest->repeats) out.push_back(RepeatsLine(*oldest));
        recent.erase(oldest);
    }
    recent.push_back({text, now, 0});
    out.push_back(text);
    return out;
}

}  // namespace

static void WriteLogLine(CODE4* c4, const std::string& line) {
    Session* s = SessionOf(c4);
    std::time_t now = Now();
    std::string text = line.size() > kLongestLine ? line.substr(0, kLongestLine) + "..." : line;
    AppendToLog(LogPath(s), Remember(s ? s->recentLines : g_sessionlessLines, text, now), now);
}

void LogNotice(CODE4* c4, const std::string& text) { WriteLogLine(c4, "C4dll notice: " + text); }

void EndLogRepeats(CODE4* c4) {
    Session* s = SessionOf(c4);
    if (!s) return;
    std::vector<std::string> out;
    for (const LogLine& line : s->recentLines)
        if (line.repeats) out.push_back(RepeatsLine(line));
    s->recentLines.clear();
    AppendToLog(LogPath(s), out, Now());
}

void SetLogClock(std::time_t (*clock)()) { g_logClock = clock; }

}  // namespace c4

using namespace c4;

extern "C" {

int C4API error4default(CODE4* c4, int code, long location) {
    if (c4 && SessionOf(c4)) {
        int32_t v = code;
        std::memcpy(Bytes(c4) + C4_OFFSET_ERROR_CODE, &v, 4);
    }
    char head[96];
    std::snprintf(head, sizeof(head), "C4dll error %d at %ld: ", code, location);
    std::string line = std::string(head) + Describe(code);
    if (!g_lastDetail.empty()) line += ": " + g_lastDetail;
    WriteLogLine(c4, line);
    if (g_errorHook) g_errorHook(code, location, line.c_str());
    return code;
}

void C4API error4hookSet(ERROR4HOOK hook) { g_errorHook = hook; }

int C4API code4initLow(CODE4* c4, const char* /*protocol*/, long version, long structSize, int /*reserved*/) {
    if (!c4) return error4default(nullptr, e4parmNull, kLocInit);
    if (structSize < 64 || structSize > 1 << 20) return error4default(nullptr, e4parm, kLocInit);
    if (version != C4_INTERFACE_VERSION)
        return ReportError(nullptr, e4parm, kLocInit, "unknown interface version");
    std::memset(c4, 0, static_cast<size_t>(structSize));
    Session* s = new Session();
    s->block = c4;
    uint32_t magic = kBlockMagic;
    std::memcpy(Bytes(c4) + kOffsetMagic, &magic, 4);
    std::memcpy(Bytes(c4) + kOffsetSession, &s, sizeof(s));
    int16_t one = 1, zero = 0;
    std::memcpy(Bytes(c4) + C4_OFFSET_ERR_OPEN, &one, 2);
    std::memcpy(Bytes(c4) + C4_OFFSET_LOCK_ENFORCE, &zero, 2);
    std::memcpy(Bytes(c4) + C4_OFFSET_LOCK_ENFORCE_REC, &one, 2);
    uint16_t attempts = 16;
    std::memcpy(Bytes(c4) + C4_OFFSET_OPTION_WORD, &attempts, 2);
    return 0;
}

int C4API code4errorCode(CODE4* c4, int newValue) {
    if (!SessionOf(c4)) return e4struct;
    int32_t old;
    std::memcpy(&old, Bytes(c4) + C4_OFFSET_ERROR_CODE, 4);
    if (newValue != r4check) {
        int32_t v = newValue;
        std::memcpy(Bytes(c4) + C4_OFFSET_ERROR_CODE, &v, 4);
    }
    return old;
}

static int Setting(CODE4* c4, int offset, int newValue) {
    if (!SessionOf(c4)) return e4struct;
    int old = GetSetting16(c4, offset);
    if (newValue >= 0) {
        int16_t v = static_cast<int16_t>(newValue);
        std::memcpy(Bytes(c4) + offset, &v, 2);
    }
    return old;
}

int C4API code4errOpen(CODE4* c4, int newValue) { return Setting(c4, C4_OFFSET_ERR_OPEN, newValue); }
int C4API code4lockEnforce(CODE4* c4, int newValue) { return Setting(c4, C4_OFFSET_LOCK_ENFORCE, newValue); }
int C4API code4lockEnforceRecords(CODE4* c4, int newValue) {
    return Setting(c4, C4_OFFSET_LOCK_ENFORCE_REC, newValue);
}

int C4API code4logFileSet(CODE4* c4, const char* path) {
    Session* s = SessionOf(c4);
    if (!s) return e4struct;
    s->logPath = path ? path : "";
    return 0;
}

int C4API code4optAll(CODE4* c4) { return SessionOf(c4) ? 0 : e4struct; }
int C4API code4optStart(CODE4* c4) { return SessionOf(c4) ? 0 : e4struct; }

}  // extern "C"
