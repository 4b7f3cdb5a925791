// Flushing every open task at once: at exit, and when the session is asked
// whether it may end.
#pragma once

// Puts every open named task before the user (restored tasks still waiting
// for their Job Jackets among them), finishes what was captured, removes the
// closed documents and restarts the open ones as new tasks (at exit none
// restarts: each goes once it was put before the user).
void FlushAllTasks();
