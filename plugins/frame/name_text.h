// Text rules shared by every plug-in: how class names and keys are matched,
// how a title becomes a document name, and what names an untitled document.
// Plain string work, no windows, so each rule can be checked on its own.
#pragma once
#include <string>
#include <string_view>

#include "plugins/frame/app_rules.h"

namespace pluginframe {

// Longest document name kept (the record's name field holds 255 characters
// and a terminator).
constexpr size_t kMaxNameLength = 255;
// Longest key: the key field is 64 bytes and must stay terminated, because the
// client, job number and comment follow it in the record.
constexpr size_t kMaxKeyLength = 63;

// True when the texts are equal, or when the needle occurs anywhere in the
// haystack. Case-sensitive; an empty needle only matches an empty haystack.
bool MatchText(std::string_view haystack, std::string_view needle);

// True when the name is the application's name for a document never saved:
// the marker, then only digits and "-", then at most an extension
// ("Untitled-1", "Drawing1.dwg", "Book1"). With viewSuffix, " - " and a view
// name may follow ("Project1 - Floor Plan: Level 1"). A saved "Bookings.xls"
// or "Sales Presentation.ppt" is not untitled.
bool IsUntitledName(std::string_view name, std::string_view marker, bool viewSuffix);

// The untitled test over all of a row's markers; false for a row without any.
bool HasUntitledMarker(const AppRules& rules, std::string_view name);

// The text after the last backslash when one stands after index 0.
void StripPath(std::string& name);
// One name step (not the state test or the file title, which need more).
void ApplyNameStep(NameStep step, std::string& name);

// The document key stored in a record: the name cut to kMaxKeyLength.
std::string_view KeyOf(std::string_view name);
// A key field read back, never past its 64 bytes.
std::string_view StoredKey(const char (&field)[64]);

// The Dreamweaver frame title cut to the document part: what stands before the
// application's name ("Home (site/index.htm*) - Dreamweaver").
void CutDreamweaverFrameTitle(std::string& title);
// The document inside the first parentheses of a Dreamweaver name, without its
// site folders and without the "*" of unsaved changes; a name without
// parentheses is taken whole.
std::string DreamweaverKey(std::string_view name);

}  // namespace pluginframe
