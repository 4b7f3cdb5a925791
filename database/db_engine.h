// The program's one engine session. It is set up before the program's entry
// runs and stays for the whole run; every table of the client database
// folder is opened on it.
#pragma once
#include <cstdint>

#include "database/engine/c4dll.h"

class CDbEngine {
public:
    explicit CDbEngine(bool initialise);
    CDbEngine(const CDbEngine&) = delete;
    CDbEngine& operator=(const CDbEngine&) = delete;

    // Starts a session (ending an earlier one first); the engine's result, 0 = ready.
    int Init();
    // Ends the session; the engine's result (0 when there was none).
    int Uninit();
    bool IsInitialised() const { return initialised_ != 0; }
    CODE4* Session() { return reinterpret_cast<CODE4*>(block_); }

    // The session's error code; reading leaves it as it is.
    int ErrorCode();
    void ClearError();

private:
    alignas(8) uint8_t block_[C4_SESSION_BLOCK_SIZE];
    uint8_t reserved_[64];
    uint8_t initialised_ = 0;
};

extern CDbEngine g_dbEngine;

// The session every table uses (the global one).
inline CODE4* DbSession() { return g_dbEngine.Session(); }

// Applies the session options the program runs with; once, before the tables open.
void OpenDatabaseEngine();
