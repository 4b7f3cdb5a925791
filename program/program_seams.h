// The program's answers to the seams of the floors below it.
#pragma once

// What the capture machinery asks for (capture/capture_seams.h): the Job
// Jacket, the calendar item, the tray icon's retry and the manual clock.
// Set once at start-up, before the first task can be restored or asked for.
void InstallCaptureSeams();
