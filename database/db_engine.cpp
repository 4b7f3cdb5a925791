#include "database/db_engine.h"

#include <cstring>

namespace {
// Lock attempts, 10 ms apart, before an append gives up on a table another
// program is writing.
constexpr uint16_t kLockAttempts = 30;
}  // namespace

CDbEngine g_dbEngine(true);

CDbEngine::CDbEngine(bool initialise) {
    memset(block_, 0, sizeof block_);
    if (initialise) Init();
}

int CDbEngine::Init() {
    if (initialised_) code4initUndo(Session());
    initialised_ = 0;
    int result = code4initLow(Session(), nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0);
    if (result == 0) initialised_ = 1;
    memset(reserved_, 0, sizeof reserved_);
    return result;
}

int CDbEngine::Uninit() {
    if (!initialised_) return 0;
    int result = code4initUndo(Session());
    if (result == 0) initialised_ = 0;
    return result;
}

int CDbEngine::ErrorCode() { return initialised_ ? code4errorCode(Session(), r4check) : e4struct; }

void CDbEngine::ClearError() {
    if (initialised_) code4errorCode(Session(), 0);
}

void OpenDatabaseEngine() {
    uint16_t attempts = kLockAttempts;
    memcpy(reinterpret_cast<uint8_t*>(g_dbEngine.Session()) + C4_OFFSET_OPTION_WORD, &attempts, sizeof attempts);
    code4optAll(g_dbEngine.Session());
    code4optStart(g_dbEngine.Session());
}
