#include "capture/task_table.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskTableServices, FormatsHoursMinutesSeconds) {
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {59, "00:00:59"}, {100 * 3600 + 61, "100:01:01"},
                 {UINT32_MAX, "1193046:28:15"}};
    for (const auto& c : cases) {
        char out[32];
        EXPECT_STREQ(FormatHoursMinutesSeconds(c.seconds, out), c.text);
    }
}

}  // namespace
