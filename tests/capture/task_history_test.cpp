// Captured tasks go into the task history under their own document's
// application, whichever application is in front at the time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/app_state.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/job_history_table.h"
#include "database/table_fixture.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/text.h"
#include "resources/string_ids.h"
#include "support/fakes.h"

namespace {

constexpr uint32_t kCodeDraft = 0x544C4341;
constexpr uint32_t kCodeWriter = 0x50445257;

class TaskHistory : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        FakeClock::Install(1000, 1765540800);
        table_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
        ASSERT_TRUE(table_->IsOpen());
        g_jobHistoryTable = table_.get();
        g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
        for (uint32_t code : {kCodeDraft, kCodeWriter}) {
            AppSlot slot = {};
            slot.applicationId = code;
            AppendAryElement(g_appSlots, &slot);
        }
        g_currentApp = 0;  // the drafting application is in front
    }
    void TearDown() override {
        g_jobHistoryTable = nullptr;
        table_.reset();
        GlobalFree(g_appSlots);
        g_appSlots = nullptr;
        g_currentApp = kNoIndex;
        TableFolderTest::TearDown();
    }
    static DocumentRecord Captured(const char* name, const char* client) {
        DocumentRecord d;
        memset(&d, 0, sizeof d);
        CopyText(d.name, name);
        CopyText(d.task.description, name);
        CopyText(d.task.client, client);
        d.start = 1765536000;
        d.end = 1765539600;
        d.keystrokes = d.mouseClicks = -1;
        return d;
    }

    SeamsGuard seams_;
    std::unique_ptr<CJobHistoryTable> table_;
};

TEST_F(TaskHistory, TaskIsSavedAndFoundUnderItsOwnApplication) {
    SaveTaskRecord(Captured("Brief.doc", "Acme"), 1);
    TaskRecord found;
    memset(&found, 0, sizeof found);
    EXPECT_FALSE(FindPreviousTask(0, "Brief.doc", &found)) << "not booked to the application in front";
    ASSERT_TRUE(FindPreviousTask(1, "Brief.doc", &found));
    EXPECT_STREQ(found.client, "Acme");

    // The look-up without an index follows the application being prepared.
    EXPECT_FALSE(FindPreviousTask("Brief.doc", &found));
    PreparedTaskScope scope(1);
    EXPECT_TRUE(FindPreviousTask("Brief.doc", &found));
}

TEST_F(TaskHistory, ClosedDocumentOfABackgroundApplicationGetsItsOwnPreviousTask) {
    // The tracker prepares the Job Jacket of a closed document under that
    // document's application, while another application is in front.
    SaveTaskRecord(Captured("Brief.doc", "ACME"), 1);
    g_currentApp = 0;
    DocumentRecord closed = Captured("Brief.doc", "");
    {
        PreparedTaskScope scope(1);
        PrepareJobJacketTask(&closed, nullptr);
    }
    EXPECT_STREQ(g_jobJacketTask.client, "ACME");
    PrepareJobJacketTask(&closed, nullptr);
    EXPECT_STRNE(g_jobJacketTask.client, "ACME") << "without the scope the front application's history is used";
}

TEST_F(TaskHistory, FirstApplicationIsLookedUpLikeAnyOther) {
    SaveTaskRecord(Captured("Plan.dwg", "Birch"), 0);
    TaskRecord found;
    memset(&found, 0, sizeof found);
    ASSERT_TRUE(FindPreviousTask(0, "Plan.dwg", &found));
    EXPECT_STREQ(found.client, "Birch");
}

TEST_F(TaskHistory, WithoutTheTableNothingIsSavedOrFound) {
    g_jobHistoryTable = nullptr;
    SaveTaskRecord(Captured("Plan.dwg", "Birch"), 0);
    TaskRecord found;
    EXPECT_FALSE(FindPreviousTask(0, "Plan.dwg", &found));
    EXPECT_EQ(table_->GetRecordCount(), 0u);
}

}  // namespace
