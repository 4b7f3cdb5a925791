#include "foundation/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/garray.h"
#include "foundation/memory.h"

namespace {

// The layouts themselves are checked at compile time next to the records;
// these check how the records are used across the plug-in boundary.

TEST(SharedRecords, DocumentCarriesOneWholeTask) {
    DocumentRecord doc;
    memset(&doc, 0, sizeof doc);
    strcpy(doc.task.description, "Floor Plan.dwg");
    strcpy(doc.task.client, "ACME");
    doc.task.category = -1;
    TaskRecord task;
    memcpy(&task, reinterpret_cast<char*>(&doc) + 288, sizeof task);
    EXPECT_STREQ(task.description, "Floor Plan.dwg");
    EXPECT_STREQ(task.client, "ACME");
    EXPECT_EQ(task.category, -1);
    EXPECT_STREQ(reinterpret_cast<char*>(&doc) + 420, "Floor Plan.dwg") << "the plug-ins' key";
}

TEST(SharedRecords, ContextAppendCallbackGrowsAWindowList) {
    PluginContext context = {};
    context.append = reinterpret_cast<decltype(context.append)>(&AppendAryElement);
    HGLOBAL windows = CreateAry(4, 12, 1);
    uint32_t handles[] = {0x1234, 0x5678};
    EXPECT_EQ(context.append(windows, &handles[0]), 0);
    EXPECT_EQ(context.append(windows, &handles[1]), 1);
    GlobalLockGuard lock(windows);
    EXPECT_EQ(AryElements<uint32_t>(lock.get())[1], 0x5678u);
}

}  // namespace
