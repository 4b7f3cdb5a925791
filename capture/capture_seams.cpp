/*
 * Defines the one set of capture seams, with every pointer null until the program sets them.
 */
#include "capture/capture_seams.h"

CaptureSeams g_captureSeams = {};
