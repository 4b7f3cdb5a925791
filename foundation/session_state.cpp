#include "foundation/session_state.h"

// Session state is not kept yet: every start begins with an empty session.
void LoadSessionState() {}
void SaveSessionState() {}
