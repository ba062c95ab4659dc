#include "char/cli/charclistat.h"

#include <gtest/gtest.h>

#include <vector>

#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

std::vector<std::pair<uint32_t, uintptr_t>> s_seen;

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_STAT_CHANGED)
        s_seen.emplace_back(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
    else if (hdr->msgId == UI_MSG_STATS_VIS)
        s_seen.emplace_back(hdr->msgId, static_cast<const uint32_t *>(msg)[1]);
    return FrameDefProc(hdr, msg, out);
}

class CharStatTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliStatInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        FrameRegisterMsg(m_frame, UI_MSG_STAT_CHANGED);
        FrameRegisterMsg(m_frame, UI_MSG_STATS_VIS);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    std::vector<std::pair<uint32_t, uintptr_t>> Take() { return std::exchange(s_seen, {}); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharStatTest, StatisticsAnnounceOnlyChangesOfShownValues) {
    Recv(234, {1, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(Take().empty());  // every shown value was 0
    EXPECT_EQ(CharCliStatCompare13(), 4u);
    Recv(234, {2, 5, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_STAT_CHANGED, 0}, {UI_MSG_STAT_CHANGED, 3}}));
    EXPECT_EQ(CharCliStatGet(3), 7);
    EXPECT_EQ(CharCliStatCompare13(), 1u);

    Recv(236, {900});
    Recv(238, {50});
    EXPECT_EQ(CharCliFactionMax3(), 900u);
    EXPECT_EQ(CharCliFactionMax5(), 50u);
    Recv(240, {0x1, 0xFF});
    Recv(240, {0x5, 0x1});  // bit 2 outside the mask is still set
    EXPECT_TRUE(CharCliStatVisGet(2));
    EXPECT_TRUE(CharCliStatVisGet(0));
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_STATS_VIS, 1}, {UI_MSG_STATS_VIS, 5}}));
    Recv(253, {3, 4});
    EXPECT_EQ(CharCliGetRankValue2(), 4u);
}

}  // namespace
