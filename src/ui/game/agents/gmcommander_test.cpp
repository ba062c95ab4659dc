/*
 * Drives the commander panels against a simulated character world, feeding server records in
 * through the receive functions and reading what the client sends from a test wire. Each test
 * enters a map, joins heroes and then opens a panel, either through the dialog registry or as a
 * bare frame. It changes client state or presses buttons and compares titles, images, enabled
 * states, sent words or rectangles. The fixture's world, wire, view and panel are shared by its
 * helpers, so Enter has to come before Join and Open.
 */
#include "ui/game/agents/gmcommander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/programmer/constkey.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/view/gmview.h"

namespace {

// Ids are kept apart from those of the heroes' agents, which Agent makes as 100 plus the hero.
constexpr uint32_t PLAYER = 3, ME = 7, OWN_PARTY = 5, FOE = 60, FRIEND = 61, BUNDLE = 500;

class GmCommanderTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        // Preferences are reset before and after each test, so that a window placement stored by
        // one does not reach the next.
        ResetPrefs();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmcommander");
        // The dialog forms go through a temporary file, since they are loaded by path; TearDown
        // removes it.
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        GmContextCreate();
        MissionCliContextGet()->playerId = PLAYER;
        // Each array is a record as words with the message id first. Start, commit and the own
        // party must arrive before Join can add heroes to that party.
        const uint32_t start[2] = {472, OWN_PARTY}, commit[2] = {473, OWN_PARTY}, own[3] = {440, OWN_PARTY, 0};
        PartyCliRecvBuildStart(start, nullptr);
        PartyCliRecvBuildCommit(commit, nullptr);
        PartyCliRecvParty(own, nullptr);
        wire = std::make_unique<CharTestWire>();
    }
    void TearDown() override {
        // A test may already have closed the panel, so its id is checked before it is destroyed.
        if (panel && FrameIsValid(panel))
            FrameDestroy(panel);
        if (view)
            FrameDestroy(view);
        AvSelectSetManualTarget(0);  // the selection outlives the world
        ResetPrefs();
        GmContextDestroy();
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed character by character, which holds for ASCII paths.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    static void ResetPrefs() {
        for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
            if (DialogGetInfo(row).pref < DLG_PREF_NONE)
                PrefResetWindow(DialogGetInfo(row).pref);
    }
    // The map is set before the view exists, because panels read it when they are created and when
    // they refresh the lock.
    void Enter(uint32_t map) {
        MissionCliContextGet()->map = map;
        world->EnterControlled(ME, PLAYER);
        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
    }
    static uint32_t Agent(uint32_t hero) { return 100 + hero; }
    // The hero comes onto the map and the server puts it in the party.
    void Join(uint32_t hero, const char16_t *name) {
        // The agent enters the world first, then the hero's data and its activation tie the hero
        // to that agent, and the party record comes last.
        world->Enter(Agent(hero), CHAR_CLASS_PLAYER_BASE + PLAYER);
        const uint32_t values[8] = {hero, 1, 1, 0, 0, 0, 0, 0};
        CharCliHeroDataAdd(values, 0, nullptr, nullptr, name);
        CharCliHeroActivate(hero, Agent(hero), 0, 0);
        const uint32_t add[6] = {456, 0, PLAYER, Agent(hero), hero, 0};
        PartyCliRecvHeroAdd(add, nullptr);
    }
    // Removes the hero from the party; its agent and hero data are not touched here.
    static void Leave(uint32_t hero) {
        const uint32_t remove[4] = {457, 0, PLAYER, Agent(hero)};
        PartyCliRecvHeroRemove(remove, nullptr);
    }
    // A panel of its own for the agent, outside the registry.
    void Open(uint32_t agent) {
        panel = FrameCreate(0, 0, 40, GmAgentCommanderProc, 0, nullptr);
        FrameSetRect(panel, {0, 0}, {300, 90});
        FrameSendMsg(panel, GM_COMMANDER_MSG_SET_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
        FrameLayoutUpdate();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(panel, code); }
    // Sends the mouse-down message straight to the frame, so the button's own checks decide
    // whether anything happens. Button 0 is the left one.
    static void Press(FrameId button, uint32_t mouseButton = 0) {
        const FrameMsgMouse mouse{mouseButton, 0, 1, 1, 1, 1, 0};
        IFrameSend(FrameLookup(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // A character of the given allegiance, with its view.
    void Other(uint32_t agent, uint32_t allegiance) {
        world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 40 + agent);
        // A failed ASSERT in a helper leaves the helper and not the calling test, so the agent id
        // is printed to place the failure.
        ASSERT_NE(AvCharFind(agent), nullptr) << agent;
        // Written directly into the view: 2 makes a target the lock accepts, 1 one it refuses.
        AvCharFind(agent)->m_allegiance = uint8_t(allegiance);
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }
    // What reached the server since the last call, each message as its
    // words (id first).
    std::vector<CharTestWords> Sent() {
        // m_seen marks how far the wire has been read, so a call whose result is dropped serves to
        // discard earlier traffic. A 12-byte record becomes three words.
        std::vector<CharTestWords> all;
        const std::vector<CharTestWire::Message> received = wire->Received();
        for (size_t i = m_seen; i < received.size(); ++i) {
            CharTestWords words(received[i].record.size() / 4);
            std::memcpy(words.data(), received[i].record.data(), words.size() * 4);
            all.push_back(words);
        }
        m_seen = received.size();
        return all;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    size_t m_seen = 0;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId view = 0;
    FrameId panel = 0;
};

// Builds the expected title from the same text and parameters. Returning a string copies it, so a
// later TextEncode cannot change the expected value.
std::u16string HeroTitle(uint32_t number, uint32_t agent) {
    const CodedString *professions = GmAgentGetLevelProfessionText(agent, true);
    return TextEncode(GM_COMMANDER_TEXT_TITLE_HERO, TEXT_PARAM_NUM1, number, TEXT_PARAM_CODED1, professions,
                      TEXT_PARAM_STR1 + 1, CharCliAgentGetName(agent), TEXT_PARAM_NONE);
}

// The slot is where a hero's panel lives and the order is its place in the party. When B leaves, C
// keeps slot 2 while its order falls from 2 to 1, so its number goes from 3 to 2.
TEST_F(GmCommanderTest, APanelsTitleNumberFollowsItsHerosPlaceAmongThePlayersHeroes) {
    Enter(MISSION_MAP_GAME);
    constexpr uint32_t A = 11, B = 12, C = 13;
    Join(A, u"Ash");
    Join(B, u"Birch");
    Join(C, u"Cedar");
    for (const auto &[hero, slot, order] : {std::tuple{A, 0u, 0}, {B, 1u, 1}, {C, 2u, 2}}) {
        const GmHeroCommander *record = GmHeroCommanderFind(hero);
        ASSERT_NE(record, nullptr) << hero;
        EXPECT_EQ(record->slot, slot);
        EXPECT_EQ(record->heroOrder, order);
    }
    const uint32_t c = C;
    FrameBroadcastMsg(GM_HERO_COMMANDER_MSG_OPEN, &c, nullptr);
    // Commander dialogs use the slot as their row, so C's panel is found at row 2.
    const FrameId commander = DialogGetFrame(view, 2);
    ASSERT_NE(commander, 0u);
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(commander)), HeroTitle(3, Agent(C)));

    Leave(B);
    const GmHeroCommander *record = GmHeroCommanderFind(C);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->slot, 2u);
    EXPECT_EQ(record->heroOrder, 1);
    // The freed slot stays empty; later heroes do not move down into it.
    EXPECT_EQ(GmHeroCommanderGetBySlot(1), nullptr);
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(commander)), HeroTitle(2, Agent(C)));
    // The same frame is still there, so the title changed in place without the panel being
    // reopened.
    EXPECT_EQ(DialogGetFrame(view, 2), commander);
}

TEST_F(GmCommanderTest, ModeButtonsCommandTheHeroAndShowItsMode) {
    Enter(MISSION_MAP_GAME);
    constexpr uint32_t HERO = 11;
    Join(HERO, u"Ash");
    Open(Agent(HERO));
    // Discards what joining and opening sent, so the loop sees its own messages alone.
    Sent();
    for (uint32_t mode = 0; mode < 3; ++mode) {
        Press(Child(GM_COMMANDER_CHILD_MODE_FIRST + int32_t(mode)));
        Press(Child(GM_COMMANDER_CHILD_MODE_FIRST + int32_t(mode)), 1);  // the right button does nothing
        // Two presses, one message: for mode 2 the words are 23, 111, 2. A reaction to the right
        // button would add a second entry.
        EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{23, Agent(HERO), mode}})) << mode;
    }
    // The server's mode shows as the odd image of its button's pair.
    for (uint32_t mode : {2u, 1u}) {
        CharCliCommandSetMode(Agent(HERO), mode);
        for (uint32_t button = 0; button < 3; ++button)
            EXPECT_EQ(GmCommanderButtonGetImage(Child(int32_t(button))), button * 2 + (button == mode ? 1 : 0))
                << mode << " " << button;
    }
    // Without an active hero record nothing is sent.
    CharCliHeroDeactivate(Agent(HERO));
    Press(Child(GM_COMMANDER_CHILD_MODE_FIRST));
    EXPECT_TRUE(Sent().empty());
}

// The cases run in turn on one panel, so each sets the bundle, the lock and the selection and
// inherits nothing. The button has to follow by notifications alone, as the agent is not set
// again.
TEST_F(GmCommanderTest, TheLockButtonLocksUnlocksAndDropsTheBundle) {
    constexpr uint32_t HERO = 11;
    CharCliTestAddItem(BUNDLE, CHAR_ITEM_TYPE_BUNDLE);
    Enter(MISSION_MAP_GAME);
    Join(HERO, u"Ash");
    Other(FOE, 2);
    Other(FRIEND, 1);
    Open(Agent(HERO));
    const FrameId lock = Child(GM_COMMANDER_CHILD_LOCK);
    Sent();
    struct Case {
        const char *name;
        uint32_t target;
        uint32_t locked;
        bool bundle;
        bool enabled;
        uint32_t image;
        CharTestWords sent;
    } cases[] = {
        {"nothing targeted", 0, 0, false, false, GM_COMMANDER_LOCK_IMAGE_DISABLED, {}},
        {"a friend targeted", FRIEND, 0, false, false, GM_COMMANDER_LOCK_IMAGE_DISABLED, {}},
        {"a foe targeted", FOE, 0, false, true, GM_COMMANDER_LOCK_IMAGE_NONE, {24, Agent(HERO), FOE}},
        {"locked", FOE, FOE, false, true, GM_COMMANDER_LOCK_IMAGE_LOCKED, {24, Agent(HERO), 0}},
        {"locked, nothing targeted", 0, FOE, false, true, GM_COMMANDER_LOCK_IMAGE_LOCKED, {24, Agent(HERO), 0}},
        {"carrying a bundle", 0, 0, true, true, GM_COMMANDER_LOCK_IMAGE_BUNDLE, {25, Agent(HERO)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bundle is held in equipment slot 0; item 0 empties it.
        CharCliAgentSetEquipSlot(Agent(HERO), 0, c.bundle ? BUNDLE : 0);
        CharCliCommandSetTarget(Agent(HERO), c.locked);
        AvSelectSetManualTarget(c.target);
        EXPECT_EQ(FrameIsEnabled(lock) != 0, c.enabled);
        EXPECT_EQ(GmCommanderButtonGetImage(lock), c.image);
        // Pressed in the disabled cases too, where an empty expectation means that nothing may be
        // sent.
        Press(lock);
        const std::vector<CharTestWords> sent = Sent();
        EXPECT_EQ(sent, c.sent.empty() ? std::vector<CharTestWords>{} : std::vector<CharTestWords>{c.sent});
    }
}

// Both a lock and a lockable selection are present, either of which would enable the button on a
// game map, so the outpost is what turns it off.
TEST_F(GmCommanderTest, TheLockButtonIsOffInOutposts) {
    constexpr uint32_t HERO = 11;
    Enter(MISSION_MAP_OUTPOST);
    Join(HERO, u"Ash");
    Other(FOE, 2);
    CharCliCommandSetTarget(Agent(HERO), FOE);
    AvSelectSetManualTarget(FOE);
    Open(Agent(HERO));
    EXPECT_FALSE(FrameIsEnabled(Child(GM_COMMANDER_CHILD_LOCK)));
    EXPECT_EQ(GmCommanderButtonGetImage(Child(GM_COMMANDER_CHILD_LOCK)), GM_COMMANDER_LOCK_IMAGE_DISABLED);
}

}  // namespace

namespace {

// The panel from its bottom-left: the lock button in the corner and the
// skill bar beside it, above them the square portrait, the mode buttons at
// the right (mode 0 leftmost) and between them health over energy; the
// effects hang below the panel, what the hero maintains first.
TEST_F(GmCommanderTest, ThePanelLaysOutItsPartsFromTheBottomLeft) {
    Enter(MISSION_MAP_GAME);
    constexpr uint32_t HERO = 11;
    Join(HERO, u"Ash");
    Open(Agent(HERO));
    // Expected values are derived from the measured client area and not from the 300 x 90 given to
    // Open, as the two could differ.
    const FrameRect client = FrameGetClientRect(panel);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    // Each child's rectangle relative to the panel's client bottom-left.
    const auto at = [&](int32_t code) {
        const FrameRect r = FrameGetFrameRect(Child(code));
        return FrameRect{r.x0 - client.x0, r.y0 - client.y0, r.x1 - client.x0, r.y1 - client.y0};
    };
    const FrameRect lock = at(GM_COMMANDER_CHILD_LOCK), bar = at(GM_COMMANDER_CHILD_SKILL_BAR);
    EXPECT_FLOAT_EQ(lock.x0, 0);
    EXPECT_FLOAT_EQ(lock.y0, 0);
    EXPECT_FLOAT_EQ(lock.x1, 32);
    EXPECT_FLOAT_EQ(lock.y1, 32);
    EXPECT_FLOAT_EQ(bar.x0, 34);
    EXPECT_FLOAT_EQ(bar.y0, 0);
    EXPECT_FLOAT_EQ(bar.x1, w);
    // The skill bar's height is its own choice, so the bottom row is the larger of it and the 32
    // of the lock button.
    const float bottom = std::max(32.0f, bar.y1);

    const FrameRect doll = at(GM_COMMANDER_CHILD_DOLL);
    EXPECT_FLOAT_EQ(doll.x0, 3);
    EXPECT_FLOAT_EQ(doll.y0, bottom + 3);
    EXPECT_FLOAT_EQ(doll.y1, h);
    EXPECT_FLOAT_EQ(doll.x1 - doll.x0, doll.y1 - doll.y0);

    const FrameRect modes[3] = {at(0), at(1), at(2)};
    // Above the bottom row go a gap of 3, then 2 at each edge of the strip, then 4 less for the
    // button: a height of 90 over a row of 32 gives 47.
    const float side = h - bottom - 3 - 4 - 4;
    EXPECT_FLOAT_EQ(modes[2].x1, w);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(modes[i].x1 - modes[i].x0, side) << i;
        EXPECT_FLOAT_EQ(modes[i].y1 - modes[i].y0, side) << i;
        if (i > 0) {
            EXPECT_FLOAT_EQ(modes[i - 1].x1, modes[i].x0) << i;
        }
    }
    const FrameRect health = at(GM_COMMANDER_CHILD_HEALTH), energy = at(GM_COMMANDER_CHILD_ENERGY);
    EXPECT_FLOAT_EQ(health.x0, doll.x1 + 4);
    EXPECT_FLOAT_EQ(health.x1, modes[0].x0 - 2);
    // The bars meet without a gap, each taking half the strip, with energy below.
    EXPECT_FLOAT_EQ(health.y0, energy.y1);
    EXPECT_FLOAT_EQ(energy.y0, bottom + 3 + 2);
    EXPECT_FLOAT_EQ(health.y1, h - 2);

    const FrameRect upkeep = at(GM_COMMANDER_CHILD_UPKEEP), effects = at(GM_COMMANDER_CHILD_EFFECTS);
    // A negative y lies below the client area: 9 under its edge for upkeep, and another 3 between
    // the two rows.
    EXPECT_FLOAT_EQ(upkeep.y1, -9);
    EXPECT_FLOAT_EQ(effects.y1, upkeep.y0 - 3);
    EXPECT_FLOAT_EQ(effects.x0, 0);
}

}  // namespace
