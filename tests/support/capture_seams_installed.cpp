// Compiled into every test program: the capture machinery asks for the Job
// Jacket, the calendar item and the main window's parts through seams that
// the program installs at start-up, and a test program starts with the very
// same ones. Tests that want other answers replace the dialog's own seam
// (g_jobJacketDialog) as before.
#include "program/program_seams.h"

namespace {
const bool g_installed = (InstallCaptureSeams(), true);
}  // namespace
