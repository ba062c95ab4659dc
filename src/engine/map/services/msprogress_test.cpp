/*
 * Records each callback value and compares the sequence with hand-computed positions, for nested
 * pushes and pops and for a fraction set inside an open task.
 */
#include "engine/map/services/msprogress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> s_reports;
void Record(uint32_t zero, uint32_t user, float progress) {
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(user, 77u);
    s_reports.push_back(progress);
}

TEST(MsProgress, TasksOfOneNthMoveInEqualStepsAndSubTasksDivideTheirStep) {
    s_reports.clear();
    MsProgress p;
    MsProgressInit(&p, Record, 77);
    const int n = 4;
    for (int i = 0; i < n; ++i) {
        MsProgressPush(&p, 1.0f / n);
        if (i == 1) {  // two halves, then 0.9 and 0.1 of the same step
            MsProgressPush(&p, 0.5f);
            MsProgressPop(&p);
            MsProgressPush(&p, 0.5f);
            MsProgressPop(&p);
        }
        if (i == 2) {
            MsProgressPush(&p, 0.9f);
            MsProgressPop(&p);
            MsProgressPush(&p, 0.1f);
            MsProgressPop(&p);
        }
        MsProgressPop(&p);
    }
    // Each outer step is 0.25 wide. The second reports 0.375 and 0.5 for its halves, then 0.5
    // again for its own pop; the third reports 0.5 + 0.9 * 0.25 = 0.725, then 0.75 twice.
    const std::vector<float> want = {0.25f, 0.375f, 0.5f, 0.5f, 0.725f, 0.75f, 0.75f, 1.0f};
    ASSERT_EQ(s_reports.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(s_reports[i], want[i], 1e-6f) << i;
    EXPECT_EQ(p.m_tasks.size(), 1u);
}

TEST(MsProgress, FractionOfTheTopTaskIsReportedWithoutMovingTheBase) {
    s_reports.clear();
    MsProgress p;
    MsProgressInit(&p, Record, 77);
    MsProgressPush(&p, 0.5f);
    MsProgressSetFraction(&p, 0.5f);
    EXPECT_FLOAT_EQ(p.progress, 0.25f);
    // Base moves only on a pop, which goes to the task's stored end of 0.5 whatever fraction was
    // set before.
    EXPECT_FLOAT_EQ(p.base, 0.0f);
    MsProgressPop(&p);
    EXPECT_FLOAT_EQ(p.progress, 0.5f);
    ASSERT_EQ(s_reports.size(), 2u);
}

}  // namespace
