// finddoc's work: look a front document up among the current application's
// documents, add a new window of a known document to its window list, and
// follow an untitled document that was saved under a name.
#pragma once
#include "foundation/records.h"
#include "plugins/frame/app_rules.h"

namespace pluginframe {

// 1 and the list index when the document is listed; 0 and -1 when not, and
// then a named document is marked kDocNeedsJobData.
uint8_t FindDocument(const AppRules& rules, PluginContext* context, DocumentRecord* doc, int16_t* index);

}  // namespace pluginframe
