// Stand-ins for tracked applications in the test process: windows of the
// real applications' classes and titles, recognised and read by the real
// plug-ins of the package, which are loaded once per test program.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// The applications; each document is a frame with the application's window
// tree, its innermost window titled with the document's name.
enum FakeApp {
    kWriter = 0,  // QuarkXPress: "Document" or "Project" in a name marks an unsaved document
    kSketch,      // MS Excel: "Book" marks an unsaved document
    kWordApp,     // MS Word
    kSlides,      // MS PowerPoint
    kDrawing,     // Visio
    kStandInCount
};

// Loads the package's plug-ins the first time (with g_appSlots, g_pluginInfos
// and the request queue) and empties every application's document list.
void InstallFakeApplications();
// Empties the document lists again (freeing their window lists).
void RemoveFakeApplications();
// The AppSlot index of a stand-in application.
int32_t Slot(FakeApp app);

// A frame of the application holding one document; returns the frame.
HWND CreateFakeDocumentWindow(FakeApp app, const std::string& document);
void RenameFakeDocumentWindow(HWND frame, FakeApp app, const std::string& document);
// The document window inside a frame.
HWND DocumentWindowOf(HWND frame);
// A top-level window of a class no plug-in knows.
HWND CreateForeignWindow(const std::string& title);
