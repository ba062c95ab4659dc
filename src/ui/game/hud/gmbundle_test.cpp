/*
 * Runs the bundle button's frame procedure inside a simulated character world and checks what it
 * shows and what it sends. The fixture registers a bundle and one other item and enters a
 * controlled agent and a second one. Tests change equip slot 0 of either agent, let the fade run,
 * and read back the button's enabled state and opacity. Outgoing messages are collected by a test
 * wire. The frame is created after the world and destroyed before it.
 */
#include "ui/game/hud/gmbundle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

constexpr uint32_t PLAYER = 3, AGENT = 7, OTHER = 9;
constexpr uint32_t BUNDLE = 100, SWORD = 101;

class GmBundleTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        CharCliTestAddItem(BUNDLE, CHAR_ITEM_TYPE_BUNDLE);
        CharCliTestAddItem(SWORD, 2);
        world->EnterControlled(AGENT, PLAYER);
        world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2);
        wire = std::make_unique<CharTestWire>();
    }
    void TearDown() override {
        if (frame)
            FrameDestroy(frame);
        wire.reset();
        world.reset();
        FrameTest::TearDown();
    }
    // Kept out of SetUp so that a test can equip the bundle before the frame exists. A failing
    // assertion here returns from this helper only, not from the calling test.
    void Make() {
        frame = FrameCreate(0, 0, 11, GmBundleProc, 0, u"Bundle");
        ASSERT_TRUE(frame);
        button = FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON);
        ASSERT_TRUE(button);
    }
    // Whether the button is on and where its fade ends.
    void Expect(bool enabled, float opacity) {
        // A whole fade length is played first, so the opacity has reached its end value and can be
        // compared exactly.
        FrameContentUpdate(GM_BUNDLE_FADE_SECONDS);
        EXPECT_EQ(FrameIsEnabled(button) != 0, enabled);
        EXPECT_EQ(FrameGetOpacity(button), opacity);
    }

    // Ids of what the client sent on the game connection so far.
    std::vector<uint32_t> SentIds() const {
        std::vector<uint32_t> ids;
        for (const CharTestWire::Message &m : wire->Received())
            ids.push_back(m.id);
        return ids;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    FrameId frame = 0, button = 0;
};

TEST_F(GmBundleTest, TheButtonFollowsTheControlledCharactersBundle) {
    Make();
    Expect(false, 0);
    CharCliAgentSetEquipSlot(OTHER, 0, BUNDLE);  // someone else's: nothing
    Expect(false, 0);
    CharCliAgentSetEquipSlot(AGENT, 0, BUNDLE);
    // Half of the 0.15 s fade, 0.075 s, should leave the opacity near 0.5; the Expect that follows
    // runs it past its end.
    FrameContentUpdate(GM_BUNDLE_FADE_SECONDS / 2);
    EXPECT_NEAR(FrameGetOpacity(button), 0.5f, 0.01f);
    Expect(true, 1);
    CharCliAgentSetEquipSlot(OTHER, 0, SWORD);
    Expect(true, 1);
    CharCliAgentSetEquipSlot(AGENT, 0, SWORD);
    Expect(false, 0);
}

TEST_F(GmBundleTest, ABundleCarriedAtCreationShowsAndAClickDropsIt) {
    CharCliAgentSetEquipSlot(AGENT, 0, BUNDLE);
    Make();
    Expect(true, 1);
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{53}));
    // The server takes the bundle away: the button fades out.
    CharCliAgentSetEquipSlot(AGENT, 0, 0);
    Expect(false, 0);
    // Nothing carried: a click (were it enabled) sends nothing.
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The wire's record is cumulative, so the same single id means that the second click added
    // nothing.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{53}));
}

TEST_F(GmBundleTest, TheRowIsAsWideAsOfferedAndAsHighAsTheButton) {
    Make();
    // The local size hides the fixture's frame of the same name, hence this->button.
    const FrameSize button = FrameGetPreferredSize(this->button, 1000, 1000);
    const FrameSize wide = FrameGetPreferredSize(frame, 1000, 1000);
    EXPECT_EQ(wide.w, 1000.0f);
    EXPECT_EQ(wide.h, button.h);
    const FrameSize narrow = FrameGetPreferredSize(frame, 1, 1000);
    // With 1 unit offered, the row takes the width its button prefers at that same offer.
    EXPECT_EQ(narrow.w, FrameGetPreferredSize(this->button, 1, 1000).w);
}

}  // namespace
