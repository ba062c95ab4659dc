/*
 * Sends progress messages through a test wire and checks both the stored bits and the notices a
 * frame receives. The recorder frame turns each notice into a row of words in a shared list, which
 * the tests take and compare. The fixture installs the handlers and registers the frame before any
 * message is sent.
 */
#include "char/cli/charcliprogress.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

// A notification as words: id, then the list's count, entry (or zeros) and flags.
using Seen = std::vector<uint32_t>;
// Shared at file level because the frame procedure is a plain function with no access to the
// fixture.
std::vector<Seen> s_seen;

// Copies the words out during the call, since the list and entry are gone once the broadcast
// returns.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_MSG_REWARD_LIST_A:
    case UI_MSG_REWARD_LIST_B:
    case UI_MSG_REWARD_LIST_C:
    case UI_MSG_REWARD_LIST_D: {
        const auto *list = static_cast<const UiRewardList *>(msg);
        // An empty list is recorded with zeros in place of its entry, so all reward rows have the
        // same width.
        UiRewardEntry e = list->entries ? list->entries[0] : UiRewardEntry{};
        // Count and pointer must agree: no entries exactly when the pointer is null.
        EXPECT_EQ(list->count == 0, list->entries == nullptr);
        s_seen.push_back({hdr->msgId, list->count, e.kind, e.first, e.second, e.third, list->flagsA, list->flagsB});
        break;
    }
    case UI_MSG_MISSION_BIT4: {
        const auto *w = static_cast<const uint32_t *>(msg);
        s_seen.push_back({hdr->msgId, w[0], w[1]});
        break;
    }
    case UI_MSG_MISSION_PROGRESS:
        s_seen.push_back({hdr->msgId});
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

class CharProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliProgressInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_REWARD_LIST_A, UI_MSG_REWARD_LIST_B, UI_MSG_REWARD_LIST_C, UI_MSG_REWARD_LIST_D,
                            UI_MSG_MISSION_BIT4, UI_MSG_MISSION_PROGRESS})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // Hands over the rows and leaves the list empty, so each check sees only what came since the
    // last.
    std::vector<Seen> Take() { return std::exchange(s_seen, {}); }

    // Declared ahead of the wire, so the world is built before it and destroyed after it.
    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharProgressTest, ProgressBitsFollowTheServerAndSurviveReset) {
    using W = std::vector<uint32_t>;
    // 0x1000 is bit 12, set here in both arrays of the first pair.
    Recv(149, {W{0x1000}, W{0x1000, 0}, W{}, W{}, W{0, 0, 0}});
    EXPECT_EQ(CharCliMissionGetProgress(12), 3u);
    EXPECT_EQ(CharCliMissionBits1()->WordCount(), 1u);  // trailing zero word dropped
    EXPECT_EQ(CharCliMissionBits4()->WordCount(), 0u);

    // The cases build on each other: the first still expects progress 3 from the message above,
    // and mission 12 ends with both pairs cleared.
    struct Case {
        uint32_t mission, flags, progress, alt;
    } cases[] = {
        {12, 7, 3, 3},   // the second pair only
        {12, 4, 3, 0},
        {12, 1, 2, 0},
        {12, 0, 0, 0},   // both cleared
        {900, 6, 0, 1},  // beyond the words of the first pair
    };
    for (const Case &c : cases) {
        Recv(150, {c.mission, c.flags});
        EXPECT_EQ(CharCliMissionGetProgress(c.mission), c.progress) << c.mission << " " << c.flags;
        EXPECT_EQ(CharCliMissionGetProgressAlt(c.mission), c.alt) << c.mission << " " << c.flags;
    }
    EXPECT_EQ(CharCliMissionBits0()->WordCount(), 0u);
    Recv(154, {70, 9});
    EXPECT_TRUE(CharCliMissionBits4()->BitTest(70));
    // Bit 4 of the second word is location 32 + 4 = 36.
    Recv(251, {W{0, 0x10}});
    EXPECT_TRUE(CharCliLocationBits()->BitTest(36));
    // One full update, five single updates and one bit 4 message; the location update sends no
    // notice.
    EXPECT_EQ(Take().size(), 1u + 5u + 1u);

    CharCliContextReset();
    EXPECT_EQ(CharCliMissionGetProgressAlt(900), 1u);
    EXPECT_TRUE(CharCliLocationBits()->BitTest(36));
}

// Rows hold id, count, kind, three values and two flag words. The message's second and third
// values appear in swapped order.
TEST_F(CharProgressTest, RewardListsCarryOneEntryOrNone) {
    Recv(78, {0, 0, 0});
    Recv(78, {1, 2, 3});
    Recv(108, {0, 5, 0});
    Recv(151, {0x7, 0x6, 0, 5, 0});  // b alone makes no entry
    // 0x5 cut to two bits is 1 and lands in the last column, while 0x2 comes before it.
    Recv(151, {0x5, 0x2, 4, 5, 0});
    Recv(252, {40, 8, 9});
    EXPECT_TRUE(CharCliLocationBits()->BitTest(40));
    EXPECT_EQ(Take(), (std::vector<Seen>{
                          {UI_MSG_REWARD_LIST_A, 0, 0, 0, 0, 0, 0, 0},
                          {UI_MSG_REWARD_LIST_A, 1, 4, 1, 3, 2, 0, 0},
                          {UI_MSG_REWARD_LIST_B, 1, 4, 0, 0, 5, 0, 0},
                          {UI_MSG_REWARD_LIST_C, 0, 0, 0, 0, 0, 2, 3},
                          {UI_MSG_REWARD_LIST_C, 1, 4, 4, 0, 5, 2, 1},
                          {UI_MSG_REWARD_LIST_D, 1, 4, 8, 0, 9, 0, 0},
                      }));
}

}  // namespace
