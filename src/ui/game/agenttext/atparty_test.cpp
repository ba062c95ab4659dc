/*
 * Checks both shapes of the party marker: the name label for a single player, and the icon with a
 * count for a larger group. The fixture places agent 16 and ties player 2 to it, since a marker
 * finds its agent through the player id. Each test creates a marker through Marker and then
 * inspects its child frames, with the object's fields or the measured size besides.
 */
#include "ui/game/agenttext/atparty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

constexpr uint32_t PLAYER = 2, AGENT = 16;
constexpr uint32_t WHITE = 0xFFFFFFFF;

class AtPartyTest : public GmTestFloaters {
protected:
    void SetUp() override {
        GmTestFloaters::SetUp();
        Place(AGENT, 400, 300, AT_FLAG_ABOVE_HEAD);
        uint32_t data[CHAR_DATA_WORDS] = {};
        CharCliPlayerSetMember(PLAYER, AGENT, data, u"Bo");
    }
    FrameId Marker(uint32_t count, uint32_t colour) {
        // The record lives only for this call, so the marker has to read it while it is being
        // created.
        const AtPartyCreate record{PLAYER, count, colour};
        return Floater(AtPartyProc, AT_CODE_PARTY, AGENT, &record, 0x100);
    }
};

TEST_F(AtPartyTest, AGroupOfOneShowsThePlayersNameLabel) {
    const FrameId marker = Marker(1, WHITE);
    const AtParty *party = Object<AtParty>(marker);
    EXPECT_EQ(party->m_agent, AGENT);
    // Masked to the three flags that Create adds, so other flags on the object do not affect the
    // result.
    EXPECT_EQ(party->m_flags & (AT_FLAG_PLATE | AT_FLAG_INTERACTIVE | AT_FLAG_ABOVE_HEAD),
              AT_FLAG_PLATE | AT_FLAG_INTERACTIVE | AT_FLAG_ABOVE_HEAD);
    const FrameId label = FrameGetChild(marker, AT_PARTY_CHILD_LABEL);
    ASSERT_TRUE(label);
    EXPECT_TRUE(FrameHasClass(label, GmAgentNameLabelProc));
    EXPECT_FALSE(FrameGetChild(marker, AT_PARTY_CHILD_ICON));
    EXPECT_FALSE(FrameGetChild(marker, AT_PARTY_CHILD_TEXT));
}

TEST_F(AtPartyTest, AGroupOfThreeShowsTheIconWithTheCountInTheGroupColour) {
    const FrameId marker = Marker(3, AT_PARTY_COLOUR_GROUP);
    const FrameId icon = FrameGetChild(marker, AT_PARTY_CHILD_ICON);
    const FrameId text = FrameGetChild(marker, AT_PARTY_CHILD_TEXT);
    ASSERT_TRUE(icon && text);
    EXPECT_FALSE(FrameGetChild(marker, AT_PARTY_CHILD_LABEL));
    // Starts as none instead of the expected 0, so a call that writes nothing fails the check
    // below.
    uint32_t index = CTLIMAGELIST_NONE;
    CtlImageListGetImage(icon, nullptr, &index);
    EXPECT_EQ(index, 0u);
    uint32_t colour = 0;
    FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, AT_PARTY_COLOUR_GROUP);
    Decoded(text, 0, u"3");
    // Text, one unit, the icon: 16 + 1 more wide, at least 16 high, plus 4.
    const FrameSize t = FrameGetPreferredSize(text, 0, 0);
    const FrameSize s = FrameGetPreferredSize(marker, 0, 0);
    EXPECT_FLOAT_EQ(s.w, t.w + 17 + 4);
    EXPECT_FLOAT_EQ(s.h, std::max(t.h, 16.0f) + 4);
}

}  // namespace
