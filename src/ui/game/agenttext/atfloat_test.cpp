/*
 * Creates real rising texts and numbers over a placed agent, then sends them update messages by
 * hand to check separation, motion and size. Objects are reached through the shared float list,
 * since creation returns just a frame.
 */
#include "ui/game/agenttext/atfloat.h"

#include <gtest/gtest.h>

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "ui/game/agenttext/atmodelnumber.h"
#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

constexpr uint32_t AGENT = 5;

class AtFloatPlacedTest : public GmTestFloaters {
protected:
    FrameId Rising() {
        const std::u16string text = TextEncodeId(300);
        // The last field, 1, selects row 0, the one with speed 40.
        const AtFloatCreate record{AGENT, 0, text.c_str(), 0xFFFFFFFF, 0, 1};
        return Floater(AtFloatProc, AT_CODE_FLOAT, AGENT, &record);
    }
    // Matches by frame, as several floaters here share one agent.
    static AtFloat *Find(FrameId frame) {
        for (AtFloat *f = AtFloat::Head(); f; f = f->Next())
            if (f->m_frame == frame)
                return f;
        return nullptr;
    }
};

TEST_F(AtFloatPlacedTest, RisingTextsOverOneAgentGoToAlternateSides) {
    Place(AGENT, 400, 300, AT_FLAG_ABOVE_HEAD);
    const FrameId a = Rising(), b = Rising(), c = Rising();
    AtFloat *fa = Find(a), *fb = Find(b), *fc = Find(c);
    ASSERT_TRUE(fa && fb && fc);
    // The first finds an empty list and stays centred, yet it uses up the left turn; the second
    // therefore goes right and the third left.
    EXPECT_EQ(fa->m_offset[0], 0.0f);
    EXPECT_GT(fb->m_offset[0], AT_FLOAT_GAP);
    EXPECT_LT(fc->m_offset[0], -AT_FLOAT_GAP);
    // Each update moves them up and places them over the agent again.
    const FrameMsgUpdate step{0.5f, 0.5f, 0};
    IFrameSend(FrameLookup(a), FRAME_MSG_UPDATE, &step, nullptr);
    // -15 + 0.5 * 40 = 5.
    EXPECT_FLOAT_EQ(fa->m_offset[1], AT_FLOAT_START_Y + 0.5f * AT_FLOAT_RISE[0].speed);
    EXPECT_FALSE(fa->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FLOAT_EQ((fa->m_rect[1] + fa->m_rect[3]) / 2, fa->m_anchor[1] + fa->m_offset[1]);
}

TEST_F(AtFloatPlacedTest, ANumberOverAPlacedAgentSitsAboveItsChestAndRises) {
    Place(AGENT, 400, 300, AT_FLAG_CHEST, 50);
    // With no skill there is neither label nor icon, so -75 is three glyphs: the minus, 7 and 5.
    const AtModelNumberCreate record{AGENT, 0, nullptr, 0, 0, 0, 0, 0, 0, -75};
    const FrameId f = Floater(AtModelNumberProc, AT_CODE_FLOAT, AGENT, &record);
    auto *n = static_cast<AtModelNumber *>(Find(f));
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->m_flags & AT_FLAG_CHEST);
    const float y0 = n->m_offset[1];
    const FrameMsgUpdate step{0.5f, 0.5f, 0};
    IFrameSend(FrameLookup(f), FRAME_MSG_UPDATE, &step, nullptr);
    EXPECT_GT(n->m_offset[1], y0);
    EXPECT_FALSE(n->m_flags & AT_FLAG_HIDDEN);
    // The rectangle follows the base scale, not the animated one, so the width holds at any moment
    // of the motion.
    EXPECT_FLOAT_EQ(n->m_rect[2] - n->m_rect[0], n->m_width * n->m_baseScale);
}

}  // namespace
