/*
 * Feeds integer lists and records through a test wire and checks what a recording frame is handed.
 * Each test gets a fresh world, wire and frame, and the frame's procedure copies every list it
 * receives into s_seen. The copy is needed because the assertions run after the messages have been
 * handled.
 */
#include "char/cli/charcliintlist.h"

#include <gtest/gtest.h>

#include <vector>

#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

using W = std::vector<uint32_t>;
std::vector<std::pair<uint32_t, W>> s_seen;

W Span(const uint32_t *p, uintptr_t n) {
    // A null pointer gives an empty list whatever the count says.
    return p ? W(p, p + n) : W{};
}

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_INT_LIST) {
        auto *p = static_cast<const UiIntList *>(msg);
        s_seen.emplace_back(hdr->msgId, Span(p->list, p->count));
    } else if (hdr->msgId == UI_MSG_INT_PAIRS) {
        auto *p = static_cast<const UiIntPairs *>(msg);
        // The two lists are joined end to end, so {4} and {5} are recorded as {4, 5}.
        W both = Span(p->list0, p->count);
        for (uint32_t v : Span(p->list1, p->count))
            both.push_back(v);
        s_seen.emplace_back(hdr->msgId, both);
    } else if (hdr->msgId == UI_MSG_RECORD_LIST) {
        auto *p = static_cast<const UiRecordList *>(msg);
        // The count is in records and each takes eight words, so one record gives eight values.
        s_seen.emplace_back(hdr->msgId, Span(p->records, p->count * 8));
    }
    return FrameDefProc(hdr, msg, out);
}

class CharIntListTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliIntListInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_INT_LIST, UI_MSG_INT_PAIRS, UI_MSG_RECORD_LIST})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharIntListTest, PiecesAreHandedOverWholeAndEmptied) {
    Recv(132, {W{1, 2}});
    Recv(216, {W{3}});
    Recv(133, {9});
    // Sent again with nothing new collected, it must hand over an empty list, which shows that the
    // first one emptied it.
    Recv(133, {9});
    Recv(225, {0, W{4}});
    Recv(225, {2, W{5}});
    Recv(134, {1});
    Recv(217, {W{6}});
    Recv(134, {1});  // one list empty, the other not: dropped
    Recv(153, {1, 2, 3, 4});
    Recv(152, {7, u""});
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_seen[0].second, (W{1, 2, 3}));
    EXPECT_EQ(s_seen[1].second, W{});
    EXPECT_EQ(s_seen[2].second, (W{4, 5}));
    EXPECT_EQ(s_seen[3].second, (W{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(m_world.TakeLog().size(), 1u);
    // A dropped pair must still empty its lists, or the 6 would leak into the next one.
    EXPECT_EQ(CharCliContextGet()->accumIntList[1].Count(), 0u);
}

}  // namespace
