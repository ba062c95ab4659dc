/*
 * Drives the pet panel through a test character world and a wire that records what the client
 * sends. The fixture enters the player, a pet, two foes and a friend, then drops the records and
 * log lines its own setup caused, so a test sees just its own traffic. A typical test selects a
 * target, presses a button, reads the sent commands, plays the server's answer back into the
 * character client and checks which images the buttons paint. The readers for messages and log
 * lines consume what they return, so each call covers the span since the last one.
 */
#include "ui/game/agents/gmpetcmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/testsupport/gmtestpartyrows.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, PET = 30, FOE = 60, OTHER_FOE = 62, FRIEND = 61, ROW_NUMBER = 4;

// Owns the world, the wire and the log queue for one test. Tests that open a second panel must
// have ended the first, since the fixture tracks a single panel id.
class GmPetCmdTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        wire = std::make_unique<CharTestWire>();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        world->EnterControlled(ME, PLAYER);
        Other(FOE, 2);
        Other(OTHER_FOE, 3);
        Other(FRIEND, 1);
        world->Enter(PET, CHAR_CLASS_MONSTER_BASE + 4);
        GmCtlSkillImageCacheAcquire();  // the effects displays' icons
        UiIconCreateSkillOverlays();
        // The party window's row of the pet's owner tells the number.
        rows = FrameCreate(0, 0, 89, GmTestPartyProc, 0, nullptr);
        GmTestPartySetPetNumber(ROW_NUMBER);
        NbRecordsClear();
        Log();
    }
    // A test may have closed the panel or removed its pet, so the id is checked before the frame
    // is destroyed. The frames and icon caches go before the wire and the world are released.
    void TearDown() override {
        if (panel && FrameIsValid(panel))
            FrameDestroy(panel);
        FrameDestroy(rows);
        GmTestPartySetPetNumber(0);
        UiIconReleaseSkillOverlays();
        GmCtlSkillImageCacheRelease();
        AvSelectSetManualTarget(0);  // the selection outlives the world
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameTest::TearDown();
    }
    // Puts a character into the world and writes its allegiance straight into the view object. The
    // assertion guards the dereference that follows it.
    void Other(uint32_t agent, uint8_t allegiance) {
        world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 40 + agent);
        ASSERT_NE(AvCharFind(agent), nullptr) << agent;
        AvCharFind(agent)->m_allegiance = allegiance;
    }
    // Draining the wire at the end keeps messages caused by opening out of the next Sent result.
    // The layout update gives the children their rectangles, which the placement test reads.
    void Open(uint32_t pet = PET) {
        panel = FrameCreate(0, 0, 48, GmPetCommanderProc, pet, nullptr);
        FrameSetRect(panel, {0, 0}, {260, 70});
        FrameLayoutUpdate();
        Sent();
    }
    FrameId Button(uint32_t mode) const { return FrameGetChild(panel, GM_PET_CMD_CHILD_MODE_FIRST + int32_t(mode)); }
    // Mode m paints image 2m when inactive and 2m + 1 when active: with mode 2 active the three
    // buttons answer 0, 2, 5. The start value 99 lies outside the six images, so a button that
    // does not answer shows up as a mismatch.
    std::vector<uint32_t> Images() const {
        std::vector<uint32_t> images;
        for (uint32_t mode = 0; mode < 3; ++mode) {
            uint32_t image = 99;
            FrameSendMsg(Button(mode), GM_PET_CMD_BUTTON_MSG_GET_IMAGE, nullptr, &image);
            images.push_back(image);
        }
        return images;
    }
    // Hands the mouse press directly to the button's frame, so no cursor has to be moved over it.
    static void Press(FrameId button) {
        const FrameMsgMouse mouse{0, 0, 1, 1, 1, 1, 0};
        IFrameSend(FrameLookup(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Received returns the whole history, and m_seen marks where the last call stopped. Each
    // record is cut into 32-bit words; in the pet commands checked here word 0 is the message
    // number, word 1 the pet and word 2 the value.
    std::vector<CharTestWords> Sent() {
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
    // The lines logged since the last call, but for the text library's
    // notes on the doll models and strings the test has no files for.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        for (std::string &line : RtlTestLogTake(m_log))
            if (line.find("Pet") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    size_t m_seen = 0;
    FrameId rows = 0;
    FrameId panel = 0;
};

// The push record dates from opening, the release record from closing. The second half opens the
// panel again and removes the pet, which must destroy the frame without a log line.
TEST_F(GmPetCmdTest, ThePanelIsNumberedByThePartyWindowAndGoesWithItsPet) {
    CharCliPetAdd(PET, ME, u"Rook", 0, 0, 1);
    Open();
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(panel)),
              std::u16string(TextEncode(GM_PET_CMD_TEXT_TITLE, TEXT_PARAM_NUM1, ROW_NUMBER, TEXT_PARAM_STR1, u"Rook",
                                        TEXT_PARAM_NONE)));
    uint32_t open = 0;
    const uint32_t pet = PET;
    FrameBroadcastMsg(GM_PET_CMD_MSG_IS_OPEN, &pet, &open);
    EXPECT_EQ(open, 1u);
    uint32_t answered = 0;
    FrameSendMsg(panel, GM_PET_CMD_MSG_GET_PET, nullptr, &answered);
    EXPECT_EQ(answered, PET);
    FrameClose(panel);
    EXPECT_EQ(NbRecords(), (std::vector<std::string>{"Party pet pushed(30)", "Party pet released(30)"}));

    Open();
    CharCliPetRemove(PET);
    EXPECT_FALSE(FrameIsValid(panel));
    EXPECT_TRUE(Log().empty());
}

// The cases form one sequence, each starting from the state the previous one left. The mode in
// force before a lock survives it: the pet starts in mode 2, locking sends mode 0, and unlocking
// sends 2 again. After the mode 1 press the stored mode is 1, which the last case sends.
TEST_F(GmPetCmdTest, ButtonsLockUnlockAndSetTheMode) {
    CharCliPetAdd(PET, ME, u"Rook", 0, 0, 2);
    Open();
    EXPECT_EQ(Images(), (std::vector<uint32_t>{0, 2, 5}));
    struct Case {
        const char *name;
        uint32_t target;
        uint32_t button;
        std::vector<CharTestWords> sent;
        std::vector<uint32_t> images;  // after the server's answer
    } cases[] = {
        // Mode 0 locks onto the target; while locked it shows as active.
        {"lock", FOE, 0, {{24, PET, FOE}, {23, PET, 0}}, {1, 2, 4}},
        // Another target moves the lock.
        {"another target", OTHER_FOE, 0, {{24, PET, OTHER_FOE}, {23, PET, 0}}, {1, 2, 4}},
        // Still selected: unlocks and sends the stored mode again.
        {"unlock", OTHER_FOE, 0, {{24, PET, 0}, {23, PET, 2}}, {0, 2, 5}},
        {"mode 1", FOE, 1, {{24, PET, 0}, {23, PET, 1}}, {0, 3, 4}},
        {"lock again", FOE, 0, {{24, PET, FOE}, {23, PET, 0}}, {1, 2, 4}},
        // Locked with nothing targeted: unlocks.
        {"nothing targeted", 0, 0, {{24, PET, 0}, {23, PET, 1}}, {0, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The target must be selected before the press, because the press decides between lock,
        // move and unlock from it.
        AvSelectSetManualTarget(c.target);
        Press(Button(c.button));
        const std::vector<CharTestWords> sent = Sent();
        EXPECT_EQ(sent, c.sent);
        // The server answers with the pet's new target and mode.
        ASSERT_EQ(sent.size(), 2u);
        // The first command carries the target and the second the mode. Without this answer the
        // next case would start from the old lock and mode.
        CharCliCommandSetTarget(PET, sent[0][2]);
        CharCliCommandSetMode(PET, sent[1][2]);
        EXPECT_EQ(Images(), c.images);
    }
}

// Mode 0's button needs a target of allegiance 2 or 3, or an existing lock. The last case has a
// lock and no target and must stay enabled, so that the player can still unlock.
TEST_F(GmPetCmdTest, TheLockButtonWaitsForASuitableTarget) {
    CharCliPetAdd(PET, ME, u"Rook", 0, 0, 1);
    Open();
    struct Case {
        uint32_t target;
        uint32_t locked;
        bool enabled;
    } cases[] = {{0, 0, false}, {FRIEND, 0, false}, {FOE, 0, true}, {OTHER_FOE, 0, true}, {0, FOE, true}};
    for (const Case &c : cases) {
        CharCliCommandSetTarget(PET, c.locked);
        AvSelectSetManualTarget(c.target);
        EXPECT_EQ(FrameIsEnabled(Button(0)) != 0, c.enabled) << c.target << " " << c.locked;
        EXPECT_TRUE(FrameIsEnabled(Button(1)));
    }
}

// Modes the buttons cannot show and a pet the character client does not
// know are logged; the panel then shows no mode as active.
TEST_F(GmPetCmdTest, UnknownPetsAndModesShowNoActiveMode) {
    // Mode 3 equals GM_PET_CMD_NO_MODE, so no button paints its active image.
    CharCliPetAdd(PET, ME, u"Rook", 0, 0, 3);
    Open();
    EXPECT_EQ(Images(), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(Log().size(), 1u);
    CharCliCommandSetMode(PET, 1);
    CharCliCommandSetMode(PET, 7);  // ignored: mode 1 stays
    EXPECT_EQ(Images(), (std::vector<uint32_t>{0, 3, 4}));
    // Log was emptied by the earlier check, so this one line belongs to the refused mode 7 alone.
    EXPECT_EQ(Log().size(), 1u);
    FrameDestroy(panel);

    // This id never entered the world and has no pet record, so the title falls back to the
    // unknown text in place of a name.
    constexpr uint32_t STRAY = 33;
    Open(STRAY);
    EXPECT_EQ(Images(), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(panel)),
              std::u16string(TextEncode(GM_PET_CMD_TEXT_TITLE, TEXT_PARAM_NUM1, ROW_NUMBER, TEXT_PARAM_ID1,
                                        GM_PET_CMD_TEXT_UNKNOWN, TEXT_PARAM_NONE)));
    // Presses still command the agent.
    Press(Button(1));
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{24, STRAY, 0}, {23, STRAY, 1}}));
}

}  // namespace

namespace {

// The portrait at the left as tall as the panel, then the three buttons in
// mode order, the health bar under them and the effects below the panel.
TEST_F(GmPetCmdTest, ThePanelPlacesPortraitButtonsAndBar) {
    // Y grows upwards here, so y1 is a top edge. With a client height of 60 the portrait spans x 3
    // to 63, the buttons are 60 - 4 - 20 = 36 wide with their top at 58, and the health bar's top
    // is at 58 - 36 - 2 = 20. Negative values lie below the panel.
    CharCliPetAdd(PET, ME, u"Rook", 0, 0, 1);
    Open();
    const FrameRect client = FrameGetClientRect(panel);
    const float h = client.y1 - client.y0;
    const auto at = [&](int32_t code) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(panel, code));
        return FrameRect{r.x0 - client.x0, r.y0 - client.y0, r.x1 - client.x0, r.y1 - client.y0};
    };
    const FrameRect doll = at(GM_PET_CMD_CHILD_DOLL);
    EXPECT_FLOAT_EQ(doll.x0, 3);
    EXPECT_FLOAT_EQ(doll.x1, 3 + h);
    EXPECT_FLOAT_EQ(doll.y1, h);
    const float side = h - 4 - 20;
    float x = doll.x1;
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const FrameRect button = at(int32_t(mode));
        EXPECT_FLOAT_EQ(button.x0, x) << mode;
        EXPECT_FLOAT_EQ(button.x1 - button.x0, side) << mode;
        EXPECT_FLOAT_EQ(button.y1, h - 2) << mode;
        x = button.x1;
    }
    const FrameRect health = at(GM_PET_CMD_CHILD_HEALTH);
    EXPECT_FLOAT_EQ(health.x0, doll.x1);
    EXPECT_FLOAT_EQ(health.y1, h - 2 - side - 2);
    const FrameRect upkeep = at(GM_PET_CMD_CHILD_UPKEEP), effects = at(GM_PET_CMD_CHILD_EFFECTS);
    EXPECT_FLOAT_EQ(upkeep.y1, -9);
    EXPECT_FLOAT_EQ(effects.y1, upkeep.y0 - 3);
}

}  // namespace
