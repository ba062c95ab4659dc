/*
 * Exercises the agent status frame at three depths: the plain bar arithmetic, the frame itself in
 * its HUD and row styles, and the strip of status dots. The frame tests share a fixture holding a
 * test character world and a wire that records what the client sends. A test puts character data
 * in place, makes a frame that follows the agent, then feeds it a tick, a direct message, a
 * broadcast notice or a mouse click. Results are read back as flags, bar values and child
 * visibility, or as what left the frame: wire messages, select messages and parent notices.
 */
#include "ui/game/hud/gmstatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchardata.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmsg.h"
#include "engine/frame/testsupport/frfixture.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

constexpr uint32_t HERO = 21, OTHER = 22;
constexpr uint32_t STATUS_DEAD = 0x10, STATUS_CAPPED = 0x20;
// The styles share 0x82000 and differ in one bit, 0x20000 for the health bar and 0x10000 for the
// energy bar, so OR-ing them gives 0xb2000, a frame with both.
constexpr uint32_t HUD_HEALTH = 0xa2000, HUD_ENERGY = 0x92000;

// The value is the lower of the shown and current fractions, times the cap, times 2048, with the
// remainder dropped: 0.5 * 0.8 * 2048 = 819.2 gives 819. The level does the same with the current
// fraction alone, and a cap of 0 means no cap. Points ignore the cap, so full health held at 1638
// still reads 480.
TEST(GmAgentStatusBarMath, BarsFollowTheShownFractionCapPointsAndRegeneration) {
    struct Case {
        const char *what;
        AvCharStat stat;  // shown, maximum, regeneration, current, status
        float regen, cap;
        uint32_t minPoints;
        bool dead;
        GmAgentStatusBar bar;  // value, level, points, regeneration
    } const cases[] = {
        {"full health under the cap", {1, 480, 0, 1, 0}, 2, 0.8f, 1, false, {1638, 1638, 480, 0}},
        {"half health under the cap", {0.5f, 480, 0, 1, 0}, 2, 0.8f, 1, false, {819, 1638, 240, 0}},
        {"no cap: value and level", {0.25f, 100, 0.01f, 0.75f, 0}, 2, 0, 1, false, {512, 1536, 25, 1}},
        {"shown above current: the current wins", {0.9f, 100, 0, 0.5f, 0}, 2, 0, 1, false, {1024, 1024, 50, 0}},
        {"a living character keeps one point", {0.001f, 100, 0, 1, 0}, 2, 0, 1, false, {2, 2048, 1, 0}},
        {"a dead one shows none", {0, 100, 0, 1, STATUS_DEAD}, 2, 0, 1, true, {0, 2048, 0, 0}},
        {"energy regenerates by a third", {0.5f, 30, 0.033f, 1, 0}, 0.33f, 0, 0, false, {1024, 2048, 15, 3}},
        {"draining energy", {0.5f, 30, -0.033f, 1, 0}, 0.33f, 0, 0, false, {1024, 2048, 15, -3}},
        {"fractions past one are held to the bar", {1.5f, 100, 0, 1.5f, 0}, 2, 0, 1, false, {2048, 2048, 150, 0}},
    };
    for (const Case &c : cases) {
        // The call takes minPoints before cap, the reverse of the table's order. Regeneration is
        // the stat's rate times its maximum, divided by regen: 0.033 * 30 / 0.33 gives 3, and 0.01
        // * 100 / 2 = 0.5 comes out as 1. In the last row value and level stop at 2048 while the
        // points go on to 150.
        const GmAgentStatusBar b = GmAgentStatusBarCompute(c.stat, c.regen, c.minPoints, c.cap, true, c.dead);
        EXPECT_EQ(b.value, c.bar.value) << c.what;
        EXPECT_EQ(b.level, c.bar.level) << c.what;
        EXPECT_EQ(b.points, c.bar.points) << c.what;
        EXPECT_EQ(b.regeneration, c.bar.regeneration) << c.what;
    }
    // Without the HUD style there are no points and no arrows.
    const GmAgentStatusBar plain = GmAgentStatusBarCompute({0.5f, 100, 0.5f, 1, 0}, 2, 1, 0, false, false);
    // In the HUD style these numbers would give 50 points and a nonzero regeneration, so the zeros
    // come from the style argument alone.
    EXPECT_EQ(plain.points, 0u);
    EXPECT_EQ(plain.regeneration, 0);
}

class GmAgentStatusTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        wire = std::make_unique<CharTestWire>();
        NbRecordsClear();
    }
    void TearDown() override {
        // The report key is set outside the fixture's own objects, so it is released here even
        // when a failed assertion ends a test early. The wire and the world then go in the reverse
        // order of their creation, before the base fixture.
        GmTestSetReportKey(false);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    static uint32_t Get(FrameId bar, uint32_t msgId) {
        // The answer comes back through the out pointer; a frame that does not answer leaves 0.
        uint32_t v = 0;
        FrameSendMsg(bar, msgId, nullptr, &v);
        return v;
    }
    static void Tick() {
        // One step of a tenth of a second, broadcast to the frames as a system message.
        const FrameMsgTick tick{0.1f, 0.1f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // A character known to the character data only (no view).
    void DataOnly(uint32_t agent) {
        // View making is off only around Enter, so characters entered later in the same test get
        // views again.
        world->SetMakesViews(false);
        world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 2);
        world->SetMakesViews(true);
    }
    // What the client sent since the last call, as words (id first).
    std::vector<CharTestWords> Sent() {
        // The wire returns its whole history, so m_seen marks how far earlier calls have read.
        // Calling this and dropping the result discards what was sent so far.
        const std::vector<CharTestWire::Message> all = wire->Received();
        std::vector<CharTestWords> sent;
        for (size_t i = m_seen; i < all.size(); ++i) {
            // Whole 32-bit words only; bytes after the last full word are not copied.
            CharTestWords words(all[i].record.size() / 4);
            std::memcpy(words.data(), all[i].record.data(), words.size() * 4);
            sent.push_back(words);
        }
        m_seen = all.size();
        return sent;
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    size_t m_seen = 0;
};

// The same health gives two fills: 0.8 * 2048 = 1638 while status bit 0x20 is set, and the full
// 2048 once it is cleared.
TEST_F(GmAgentStatusTest, AHudHealthBarUnderFlag20StopsAtEightyPercent) {
    DataOnly(HERO);
    AvCharQueueStatMax(HERO, AV_CHAR_STAT_HEALTH, 480);
    AvCharSetStatusNow(HERO, STATUS_CAPPED);
    ASSERT_TRUE(AvCharHasData(HERO));
    const FrameId f = Make(GmAgentStatusProc, HUD_HEALTH, {0, 0, 400, 20}, HERO);
    const FrameId bar = FrameGetChild(f, GM_AGENT_STATUS_CHILD_HEALTH);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_ENERGY));
    EXPECT_FALSE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_LABEL));  // the HUD bars have no label
    Tick();
    EXPECT_EQ(Get(bar, CTL_PROGRESS_MSG_GET_MAX), GM_AGENT_STATUS_BAR_MAX);
    EXPECT_EQ(Get(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1638u);
    // Lifting the flag lets the bar fill.
    AvCharSetStatusNow(HERO, 0);
    // The new status is read from the bar after a tick, as with the first reading.
    Tick();
    EXPECT_EQ(Get(bar, CTL_PROGRESS_MSG_GET_CURRENT), GM_AGENT_STATUS_BAR_MAX);
    // Disabled: cleared.
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
    // No tick comes between the message and this reading, so disabling has to empty the bar at
    // once.
    EXPECT_EQ(Get(bar, CTL_PROGRESS_MSG_GET_CURRENT), 0u);
    EXPECT_TRUE(GmAgentStatusGetFlags(f) & GM_AGENT_STATUS_FLAG_DISABLED);
}

TEST_F(GmAgentStatusTest, TheReportKeyMakesAHudClickSendTheBarsAction) {
    DataOnly(HERO);
    // Drops whatever entering the character sent, so the first case sees only its own click.
    Sent();
    struct Case {
        const char *what;
        uint32_t style;
        uint32_t status;
        bool key;
        std::vector<CharTestWords> sent;
    } const cases[] = {
        {"health bar", HUD_HEALTH, 0, true, {{38, 5, HERO}}},
        {"energy bar", HUD_ENERGY, 0, true, {{38, 1, HERO}}},
        {"both bars: health first", HUD_HEALTH | HUD_ENERGY, 0, true, {{38, 5, HERO}, {38, 1, HERO}}},
        {"a dead character", HUD_HEALTH, STATUS_DEAD, true, {{38, 0, HERO}}},
        {"no report key", HUD_HEALTH, 0, false, {}},
    };
    // The status and the key are set before the frame is made and clicked. The second word of the
    // expected message varies: 5 for the health bar, 1 for the energy bar and 0 for a dead
    // character, whichever bar is shown.
    for (const Case &c : cases) {
        AvCharSetStatusNow(HERO, c.status);
        GmTestSetReportKey(c.key);
        const FrameId f = Make(GmAgentStatusProc, c.style, {0, 0, 400, 20}, HERO);
        // A new recorder for each case, so the count of one below covers this click alone. The
        // check also runs for the case without the key, where nothing is sent but the selection
        // still happens.
        FrameTestRecorder selects({GM_UI_MSG_SELECT_AGENT});
        Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, f);
        EXPECT_EQ(Sent(), c.sent) << c.what;
        // The click also selects, without interaction.
        ASSERT_EQ(selects.notices.size(), 1u) << c.what;
        UiMsgGameSelect select{};
        // The recorder keeps raw bytes, so the struct is copied out rather than read in place.
        std::memcpy(&select, selects.notices[0].bytes.data(), sizeof(select));
        EXPECT_EQ(select.selectFlags, GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT) << c.what;
        EXPECT_EQ(select.id, HERO) << c.what;
        // The frame goes before the next case makes its own for the same agent.
        FrameDestroy(f);
    }
}

// Walks one row through a chain of states; each step starts from the flags the previous one left,
// so the order of the steps matters.
TEST_F(GmAgentStatusTest, TheLabelColourFollowsDeathDisablingAndTheTarget) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
    ASSERT_EQ(AvGetAgentDef(HERO), AV_VIEW_CHAR);
    const FrameId f = Make(GmAgentStatusProc, AGENT_STATUS_STYLE_SHOW_HEALTH | GM_AGENT_STATUS_STYLE_HIGHLIGHT,
                           {0, 0, 300, 22}, HERO);
    ASSERT_TRUE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_LABEL));
    ASSERT_TRUE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_DOTS));
    EXPECT_EQ(GmAgentStatusGetFlags(f), 0u);
    // Death arrives as a status notice.
    const AvCharStatusNotice dead{HERO, STATUS_DEAD, STATUS_DEAD};
    FrameBroadcastMsg(GM_STATUS_MSG_STATUS_CHANGED, &dead, nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(f), GM_AGENT_STATUS_FLAG_DEAD);
    // Another agent's notice changes nothing.
    const AvCharStatusNotice other{OTHER, 0, STATUS_DEAD};
    FrameBroadcastMsg(GM_STATUS_MSG_STATUS_CHANGED, &other, nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(f), GM_AGENT_STATUS_FLAG_DEAD);
    // Selected (a party row), then disabled: the dots hide while disabled.
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(f), GM_AGENT_STATUS_FLAG_DEAD | GM_AGENT_STATUS_FLAG_TARGET);
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, GM_AGENT_STATUS_CHILD_DOTS)));
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_ENABLE, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, GM_AGENT_STATUS_CHILD_DOTS)));
    // Following another agent starts the flags afresh.
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(OTHER)), nullptr);
    // Both flags were set while following HERO, so neither may carry over to OTHER.
    EXPECT_EQ(GmAgentStatusGetFlags(f) & (GM_AGENT_STATUS_FLAG_DEAD | GM_AGENT_STATUS_FLAG_TARGET), 0u);
}

// The row is selected first, so the retarget notice has a flag to clear. On a game map the row
// drops it by itself; in an outpost the row keeps it and reports the click to its parent.
TEST_F(GmAgentStatusTest, InAnOutpostARowClickNotifiesTheParentWhichKeepsTheSelection) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
    world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2);
    struct Case {
        const char *what;
        uint32_t map;
        bool notified, keptAfterRetarget;
    } const cases[] = {
        {"an outpost", MISSION_MAP_OUTPOST, true, true},
        {"a game map", MISSION_MAP_GAME, false, false},
    };
    for (const Case &c : cases) {
        MissionCliContextGet()->map = c.map;
        const FrameId row = Make(GmAgentStatusProc, AGENT_STATUS_STYLE_SHOW_HEALTH, {0, 0, 300, 22}, HERO);
        FrameSendMsg(row, GM_AGENT_STATUS_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
        // Empties the notices gathered while the row was made and selected, leaving only those of
        // the click.
        TakeNotices();
        Mouse(row, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, row);
        const Notices notices = TakeNotices();
        EXPECT_EQ(notices.size(), c.notified ? 1u : 0u) << c.what;
        // Guards the index: the game map case expects no notice at all.
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].first, GM_AGENT_STATUS_NOTIFY_SELECT) << c.what;
            EXPECT_EQ(notices[0].second, 1) << c.what;
        }
        // Another agent chosen: only the parent clears an outpost row.
        const AvTargetNotice retarget{OTHER, 1, 0, 0, OTHER, 1};
        FrameBroadcastMsg(GM_STATUS_MSG_TARGET_CHANGED, &retarget, nullptr);
        EXPECT_EQ((GmAgentStatusGetFlags(row) & GM_AGENT_STATUS_FLAG_TARGET) != 0, c.keptAfterRetarget) << c.what;
        // The next case needs a new row, made under its own map and without the flags of this one.
        FrameDestroy(row);
    }
}

// The strip has two inputs: status bits switch some icons, and combo notices switch the combo icon
// for one agent at a time.
TEST_F(GmAgentStatusTest, TheDotsShowStatusFlagsAndOneAgentsComboState) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
    world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2);
    AvCharSetMarker(HERO, 2);
    AvCharSetStatusNow(HERO, 0x80 | 0x8000);
    AvUpdate(0.01f);
    ASSERT_EQ(AvCharGetStatus(HERO), 0x80u | 0x8000u);
    const FrameId dots = Make(GmAgentStatusDotProc, 0x100, {0, 0, 100, 16});
    FrameSendMsg(dots, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(HERO)), nullptr);
    const auto shown = [&] {
        std::vector<bool> out;
        // Child codes 0 to 4 in order, so each expected list reads as one visibility per code.
        for (int32_t code = 0; code <= 4; ++code)
            out.push_back(FrameIsShown(FrameGetChild(dots, code)) != 0);
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, true}));
    // A status notice with a dot bit re-shows them; other bits are ignored.
    const AvCharStatusNotice change{HERO, 0x2 | 0x800, 0x8882};
    FrameBroadcastMsg(GM_STATUS_MSG_STATUS_CHANGED, &change, nullptr);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true, true, false}));
    // The new status word is 0, which would hide icons 2 and 3 if it were applied; the mask holds
    // only 0x10, no dot bit, so the notice is passed over.
    const AvCharStatusNotice unrelated{HERO, 0, 0x10};
    FrameBroadcastMsg(GM_STATUS_MSG_STATUS_CHANGED, &unrelated, nullptr);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true, true, false}));
    struct Case {
        const char *what;
        GmComboNotice notice;
        bool comboShown;
    } const cases[] = {
        {"own state 3", {HERO, 3}, true},
        {"own state 0 hides", {HERO, 0}, false},
        {"own state 1", {HERO, 1}, true},
        {"another agent's state hides ours", {OTHER, 2}, false},
        {"own state 1 again", {HERO, 1}, true},
        {"state 4 is refused", {HERO, 4}, false},
        {"a huge state is refused", {HERO, 0xFFFFFFFF}, false},
    };
    // The cases run in order on one strip. State 1 is set again before state 4 so that the refusal
    // has a visible icon to hide; the huge state then starts hidden and must not bring it back.
    for (const Case &c : cases) {
        FrameBroadcastMsg(GM_STATUS_MSG_COMBO_CHANGED, &c.notice, nullptr);
        EXPECT_EQ(FrameIsShown(FrameGetChild(dots, GM_AGENT_STATUS_DOT_CHILD_COMBO)) != 0, c.comboShown) << c.what;
    }
    // Measure: one 16-unit square per shown icon.
    FrameBroadcastMsg(GM_STATUS_MSG_COMBO_CHANGED, &cases[0].notice, nullptr);
    const FrameSize size = FrameGetPreferredSize(dots, 200, 40);
    EXPECT_FLOAT_EQ(size.w, 3 * 16.0f);
    EXPECT_FLOAT_EQ(size.h, 16.0f);
}

}  // namespace
