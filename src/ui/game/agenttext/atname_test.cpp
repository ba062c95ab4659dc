/*
 * Checks name tags as live frames: how a record's fields become flags, colours and a description
 * line, and how opacity follows the camera and the preference. Record builds the create and update
 * data, Tag creates the frame from it, and the tests then send messages and read m_flags, sizes,
 * opacity or recorded text draws. The preference and the camera are state shared between tests, so
 * the fixture resets them before each one.
 */
#include "ui/game/agenttext/atname.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agentview/avview.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frcontent.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

constexpr uint32_t AGENT = 14;
constexpr uint32_t RED = 0xFFFF0000;

class AtNameTest : public GmTestFloaters {
protected:
    void SetUp() override {
        GmTestFloaters::SetUp();
        PrefInitialize();
        PrefSetFlag(AT_NAME_PREF_NO_FADE, 0);
        GmCamRestart();
        Place(AGENT, 400, 300);
    }
    void TearDown() override {
        // CameraAt writes into the shared camera state, which must not reach the next test.
        GmCamRestart();
        GmTestFloaters::TearDown();
    }
    // Fields not set here stay zero, among them the colours, so a plain record leaves the name in
    // its default colour. The layer travels in the style field.
    static AvTagNotice Record(int32_t layer, const char16_t *desc = nullptr) {
        AvTagNotice r{};
        r.agentId = AGENT;
        r.strong = 1;
        r.strongAgain = 1;
        r.text = TextEncodeId(100);
        r.style = layer;
        r.tipText = desc;
        return r;
    }
    FrameId Tag(const AvTagNotice &record) {
        return Floater(AtNameProc, AT_CODE_NAME, AGENT, &record, 0x100);
    }
    // Camera at a distance straight above the agent.
    static void CameraAt(float distance) {
        // The agent's height is taken as 98 and z falls going up, so a distance of 1000 puts the
        // eye at z = -902.
        GmCamState *camera = GmCamGetState();
        camera->rig.fov = 1;
        camera->lastPosition = {0, 0, 98 - distance};
        camera->lastTarget = {0, 0, 98};
    }
};

TEST_F(AtNameTest, TheLayerPicksThePlateAndTheRecordsWordsTheFlags) {
    // The dark bit follows the layer alone: layer 0 without a background still has it, though no
    // plate is drawn.
    struct Case {
        int32_t layer;
        uint32_t background, interactive;
        uint32_t flags;
    } const cases[] = {
        {-3, 1, 1, AT_FLAG_PLATE | AT_FLAG_INTERACTIVE},
        {-2, 1, 0, AT_FLAG_PLATE | AT_FLAG_PLATE_DARK},
        {0, 0, 1, AT_FLAG_PLATE_DARK | AT_FLAG_INTERACTIVE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer);
        AvTagNotice r = Record(c.layer);
        r.strong = c.background;
        r.strongAgain = c.interactive;
        const FrameId tag = Tag(r);
        const AtName *name = Object<AtName>(tag);
        const uint32_t mask = AT_FLAG_PLATE | AT_FLAG_PLATE_DARK | AT_FLAG_INTERACTIVE;
        EXPECT_EQ(name->m_flags & mask, c.flags);
        EXPECT_TRUE(name->m_flags & AT_FLAG_HIDDEN);
        // An update with the other layer flips the plate.
        AvTagNotice other = r;
        // Picks a layer on the other side of the -2 limit: -2 and 0 change to -3, and -3 changes
        // to -2.
        other.style = c.layer >= -2 ? -3 : -2;
        Send(tag, AT_NAME_MSG_UPDATE, &other);
        EXPECT_EQ(bool(name->m_flags & AT_FLAG_PLATE_DARK), other.style >= -2);
        FrameDestroy(tag);
    }
}

TEST_F(AtNameTest, ANameColourWithoutAlphaLeavesTheDefaultColour) {
    for (uint32_t colour : {0x00FF0000u, RED}) {
        SCOPED_TRACE(colour);
        AvTagNotice r = Record(-3);
        r.colour = colour;
        const FrameId tag = Tag(r);
        Place(AGENT, 400, 300);
        // Tags are created hidden; the placement pass has to show this one before its text can be
        // drawn.
        AtAvoidUpdate();
        const FrameId name = FrameGetChild(tag, AT_NAME_CHILD_NAME);
        Decoded(name, 0, u"Ann");
        // Throws away the draws recorded so far, so that only those of the next update are
        // searched.
        TakeTextDraws();
        Update();
        const std::vector<std::string> draws = TakeTextDraws();
        // 0x00FF0000 has zero alpha and falls back to the text's default colour; RED has full
        // alpha and is used as given.
        const uint32_t expected = (colour >> 24) ? colour : 0xFF80C0FF;
        EXPECT_NE(std::find(draws.begin(), draws.end(), TextDraw(name, expected)), draws.end());
        FrameDestroy(tag);
    }
}

TEST_F(AtNameTest, AnUpdateWithoutADescriptionHidesItsLineAndTheTagShrinks) {
    const FrameId tag = Tag(Record(-3, TextEncodeId(101)));
    const FrameId desc = FrameGetChild(tag, AT_NAME_CHILD_DESC);
    Decoded(FrameGetChild(tag, AT_NAME_CHILD_NAME), 0, u"Ann");
    Decoded(desc, 0, u"Merchant");
    EXPECT_TRUE(FrameIsShown(desc));
    const FrameSize both = FrameGetPreferredSize(tag, 0, 0);
    const AvTagNotice plain = Record(-3);
    Send(tag, AT_NAME_MSG_UPDATE, &plain);
    EXPECT_FALSE(FrameIsShown(desc));
    const FrameSize one = FrameGetPreferredSize(tag, 0, 0);
    EXPECT_LT(one.h, both.h);
    // Measured with the tag's own limit of 400, so the name wraps alike in both. The remaining 1
    // shows that the line gap went away with the description.
    const FrameSize name = FrameGetPreferredSize(FrameGetChild(tag, AT_NAME_CHILD_NAME), 400, 0);
    EXPECT_FLOAT_EQ(one.h, name.h + 1);
}

TEST_F(AtNameTest, TheTagFadesWithCameraDistanceUnlessThePreferenceKeepsItOpaque) {
    struct Case {
        // At 2000 units 3/8 of the fade's range is used up: 1 - 0.375 * 0.45 = 0.83125. 1000 and
        // 3000 are the ends of the range, 500 and 9000 lie beyond them.
        float distance, opacity;
    } const cases[] = {{500, 1}, {1000, 1}, {2000, 1 - 3.0f / 8 * 0.45f}, {3000, 0.55f}, {9000, 0.55f}};
    for (const Case &c : cases)
        EXPECT_NEAR(AtNameOpacityAt(c.distance * c.distance), c.opacity, 1e-5f) << c.distance;

    CameraAt(3000);
    const FrameId tag = Tag(Record(-3));
    EXPECT_NEAR(FrameGetOpacity(tag), 0.55f, 1e-4f);
    // The flag is stored before the broadcast because the tag reads the stored value when the
    // message arrives.
    PrefSetFlag(AT_NAME_PREF_NO_FADE, 1);
    const uint32_t on[2] = {AT_NAME_PREF_NO_FADE, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG, on, nullptr);
    EXPECT_FLOAT_EQ(FrameGetOpacity(tag), 1);
    const FrameMsgTick tick{0.1f, 0.1f};
    // With the preference on, a tick must not bring the fade back, even though the camera is still
    // 3000 units away.
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_FLOAT_EQ(FrameGetOpacity(tag), 1);
    PrefSetFlag(AT_NAME_PREF_NO_FADE, 0);
    const uint32_t off[2] = {AT_NAME_PREF_NO_FADE, 0};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG, off, nullptr);
    // The fade returns with the preference message itself, before another tick is sent.
    EXPECT_NEAR(FrameGetOpacity(tag), 0.55f, 1e-4f);
    CameraAt(1000);
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_NEAR(FrameGetOpacity(tag), 1, 1e-4f);
}

TEST_F(AtNameTest, TheStatusWordsTopBitShowsTheMarker) {
    const FrameId tag = Tag(Record(-3));
    const AtName *name = Object<AtName>(tag);
    EXPECT_FALSE(name->m_flags & AT_FLAG_STATUS);
    // Agent, status word and changed bits; the tag's handler reads the first two.
    const uint32_t set[3] = {AGENT, 0x80000000u, 0x80000000u};
    Send(tag, AT_NAME_MSG_STATUS, set);
    EXPECT_TRUE(name->m_flags & AT_FLAG_STATUS);
    const uint32_t clear[3] = {AGENT, 0, 0x80000000u};
    Send(tag, AT_NAME_MSG_STATUS, clear);
    EXPECT_FALSE(name->m_flags & AT_FLAG_STATUS);
    const uint32_t other[3] = {AGENT + 1, 0, 0x80000000u};
    // The death checks run their statement in a child process, so the tag in this one is
    // untouched.
    EXPECT_DEATH(Send(tag, AT_NAME_MSG_STATUS, other), "msg.agentId == m_agent");
    // A tag cannot be created without a record.
    EXPECT_DEATH(Floater(AtNameProc, AT_CODE_NAME, AGENT + 1, nullptr), "msg.createParam");
}

}  // namespace
