// Two small stand-in applications for the tracker tests: a window class and
// title pattern each, plug-in entry points that behave as the plug-in frame
// does, and real windows: a top-level frame titled "<name> - <app>" holding
// one document child window titled "<name>".
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "capture/records.h"

enum FakeApp { kWriter = 0, kSketch = 1, kFakeAppCount = 2 };
// More stand-ins ("App02" ...) for the benchmark.
constexpr int kMaxFakeApps = 23;

constexpr uint32_t kWriterId = 0x54495257;  // "WRIT"
constexpr uint32_t kSketchId = 0x48434B53;  // "SKCH"

// Registers the classes, fills g_pluginInfos and g_appSlots and installs
// `count` stand-in plug-ins. Extra windows of unknown classes are not touched.
void InstallFakeApplications(int count = kFakeAppCount);
// Frees every document list and the arrays made by InstallFakeApplications.
void RemoveFakeApplications();

// A frame of the application with its document window; returns the frame.
// "Document" in the name marks an unsaved document, as in QuarkXPress.
HWND CreateFakeDocumentWindow(int app, const std::string& document);
void RenameFakeDocumentWindow(HWND frame, int app, const std::string& document);
// The document window inside a frame.
HWND DocumentWindowOf(HWND frame);
// A window of a class no plug-in knows.
HWND CreateForeignWindow(const std::string& title);
