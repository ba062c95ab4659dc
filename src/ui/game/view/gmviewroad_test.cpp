// The game screen over loopback: window-system events go through the
// platform's input queue and the running frame system to the game view, and
// the commands they make reach the test game server. Time moves only with
// the fake clock.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agentview/avselect.h"
#include "base/os/osinput.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/programmer/constkey.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/agent/agapi.h"
#include "engine/event/evtint.h"
#include "engine/map/mapapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/frame/testsupport/frsystest.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "pref/prapi.h"
#include "comm/commcli.h"
#include "engine/controls/ctlpage.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/camera/gmcamrig.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/view/gmview.h"
#include "ui/game/testsupport/gmtestdialogs.h"
// Selection and items.
#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "base/rtl/rtltime.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itclimsg.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/inventory/invwindow.h"
#include "ui/game/view/gmviewselect.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t FOE = 9;
constexpr uint32_t TEAM = 0x51;
constexpr uint32_t ATTACK = 12;  // skill bar slot 1
constexpr uint32_t OTHER = 11;   // slot 2
constexpr uint32_t KEY_FORWARD = 173;
constexpr uint32_t KEY_SKILL_1 = 164;

PropContext *s_frameProp;
int32_t CaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_TICK && !s_frameProp)
        s_frameProp = PropContextGet();
    return FrameDefProc(hdr, msg, out);
}

std::vector<uint32_t> Words(const MsgTestPeer::Message &m) {
    std::vector<uint32_t> words(m.record.size() / 4);
    std::memcpy(words.data(), m.record.data(), words.size() * 4);
    return words;
}

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The scan code the platform reads as this key of the frame system's remap
// table.
uint32_t ScancodeOf(uint32_t action) {
    uint32_t table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    for (uint32_t sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const uint32_t key = OsInputKeyFromScancode(sc);
        if (key < FRAME_KEYS && table[key] == action)
            return sc;
    }
    ADD_FAILURE() << "no key bound to " << action;
    return 0;
}

class GmViewRoadTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        // Started with the client: the world's map frames need it.
        MapVisInit();
        OsInputReset();
        OsInputPlatform platform{};
        platform.setRelativeMouse = [](int) { return 0; };
        platform.captureMouse = [](int) { return 0; };
        OsInputSetPlatform(&platform);
        ASSERT_TRUE(Start(1024, 768));
        // Everything below runs in the frame context's properties, as the
        // client core sets the game up inside it.
        s_frameProp = nullptr;
        const FrameId capture = FrameCreate(FrameGetRoot(), 0, 99, CaptureProc, 0, nullptr);
        FrameRegisterMsg(capture, FRAME_MSG_TICK);
        for (int i = 0; i < 50 && !s_frameProp; ++i)
            Run(4);
        ASSERT_NE(s_frameProp, nullptr);
        FrameDestroy(capture);
        PropContextSet(s_frameProp);
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmviewroad");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());

        world = std::make_unique<CharCliTestWorld>(s_frameProp);
        world->Skill(ATTACK).type = SKILL_TYPE_ATTACK;
        world->Skill(ATTACK).targetType = 5;  // a foe
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        server = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(server->Connect());
        MissionCliContextGet()->playerId = PLAYER;
        // The server puts the player on the map with two skills on the bar
        // and a foe in front.
        server->Send(CharTestRecv(243, {TEAM}));
        server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        AgentTestEnter me;
        me.agent = ME;
        me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        me.teamToken = TEAM;
        server->Send(AgentTestEnterRecord(me));
        AgentTestEnter foe;
        foe.agent = FOE;
        foe.serverWord = CHAR_CLASS_MONSTER_BASE + 4;
        foe.teamToken = 0x99;
        foe.x = 1300;
        server->Send(AgentTestEnterRecord(foe));
        server->Send(AgentTestMessage(35, {ME, 1}));
        ASSERT_TRUE(server->SendAndWait(CharTestRecv(
            219, {ME, std::vector<uint32_t>{ATTACK, OTHER}, std::vector<uint32_t>{0, 0}, 1})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);

        GmContextCreate();
        // The camera as at process start: its remembered distance outlives
        // the view and would carry one test's zoom into the next.
        GmCamRig &rig = GmCamGetState()->rig;
        RigInit(&rig, rig.fov);
        view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, u"GmView");
        const uint32_t agent = ME;
        FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, &agent, nullptr);
        // The window tells its size, as it does once it is shown.
        SDL_Event size{};
        size.type = SDL_WINDOWEVENT;
        size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        size.window.data1 = 1024;
        size.window.data2 = 768;
        Post(size);
        Frames(10);
    }
    void TearDown() override {
        if (s_frameProp)
            PropContextSet(s_frameProp);
        if (view && FrameIsValid(view))
            FrameDestroy(view);
        GmContextDestroy();
        server.reset();
        world.reset();
        FrameFormReset();
        if (!m_formPath.empty())
            std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameSystemTest::TearDown();
        MapVisShutdown();
        OsInputSetPlatform(nullptr);
        OsInputReset();
        EvtOsReset();
        s_frameProp = nullptr;
    }

    // Frames of 16 ms on the fake clock; the server's clock keeps pace.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Run(16);
            PropContextSet(s_frameProp);
            world->Step(16);
        }
        MsgConnFlush(server->Client().Conn());
    }
    void Post(const SDL_Event &e) {
        OsInputPostMessage(e);
        Frames(3);
    }
    void KeyEvent(uint32_t action, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_Scancode(ScancodeOf(action));
        Post(e);
    }
    void Button(uint8_t button, bool down, int32_t x = 512, int32_t y = 500) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Post(e);
    }
    void Motion(int32_t x, int32_t y, int32_t dx, int32_t dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Post(e);
    }
    void Wheel(int32_t notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Post(e);
    }

    // Marks what the server has received so far; Since() waits for a message
    // of `id` after the mark and returns it.
    void Mark() { m_mark = server->Peer().Received().size(); }
    bool Since(uint32_t id, MsgTestPeer::Message *out) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<MsgTestPeer::Message> got = server->Peer().Received();
            for (size_t i = m_mark; i < got.size(); ++i) {
                if (got[i].id == id) {
                    if (out)
                        *out = got[i];
                    return true;
                }
            }
            std::this_thread::yield();
        }
        return false;
    }
    // The last move-direction message after the mark.
    bool LastMove(std::vector<uint32_t> *words) {
        if (!Since(CHAR_MSG_MOVE_DIRECTION, nullptr))
            return false;
        const std::vector<MsgTestPeer::Message> got = server->Peer().Received();
        for (size_t i = got.size(); i-- > m_mark;) {
            if (got[i].id == CHAR_MSG_MOVE_DIRECTION) {
                *words = Words(got[i]);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> server;
    FrameId view = 0;
    std::u16string m_formPath;
    size_t m_mark = 0;
};

// The camera's view along the ground, from the eye to the target.
void ViewDirection(float out[2]) {
    float eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    out[0] = target[0] - eye[0];
    out[1] = target[1] - eye[1];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1]);
    out[0] /= length;
    out[1] /= length;
}

// A move-direction message {68, x, y, plane, vx, vy, kind}: its velocity
// points along the camera's view.
void ExpectAlongTheView(const std::vector<uint32_t> &move) {
    float look[2];
    ViewDirection(look);
    const float v[2] = {AsFloat(move[4]), AsFloat(move[5])};
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    ASSERT_GT(speed, 0.0f);
    EXPECT_NEAR(v[0] / speed, look[0], 1e-3f);
    EXPECT_NEAR(v[1] / speed, look[1], 1e-3f);
}

TEST_F(GmViewRoadTest, KeysWalkAndUseTheSkillBar) {
    // Forward held: the character walks along the camera's view (kind 1).
    Mark();
    KeyEvent(KEY_FORWARD, true);
    Frames(5);
    std::vector<uint32_t> move;
    ASSERT_TRUE(LastMove(&move));
    ASSERT_EQ(move.size(), 7u);
    ExpectAlongTheView(move);
    EXPECT_EQ(move[6], 1u);
    // Released: it stops where it stands.
    Mark();
    KeyEvent(KEY_FORWARD, false);
    EXPECT_TRUE(Since(CHAR_MSG_POSITION, nullptr));

    // Slot 1 holds an attack: 46 with skill, copy, target and report; slot 2: 77.
    AvSelectSetManualTarget(FOE);
    Mark();
    KeyEvent(KEY_SKILL_1, true);
    KeyEvent(KEY_SKILL_1, false);
    MsgTestPeer::Message used;
    ASSERT_TRUE(Since(46, &used));
    EXPECT_EQ(Words(used), (std::vector<uint32_t>{46, ATTACK, 0, FOE, 0}));
    Mark();
    KeyEvent(KEY_SKILL_1 + 1, true);
    KeyEvent(KEY_SKILL_1 + 1, false);
    ASSERT_TRUE(Since(77, &used));
    EXPECT_EQ(Words(used)[1], OTHER);
}

TEST_F(GmViewRoadTest, ButtonsWalkTurnAndZoomTheCamera) {
    // A left click on the ground walks there: the ray from the view's camera
    // through the pointer meets the map's ground.
    Mark();
    Motion(512, 500, 0, 0);  // the pointer comes over the world first
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    EXPECT_TRUE(Since(69, nullptr));

    // Both buttons held: it walks ahead.
    Mark();
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_LEFT, true);
    Frames(5);
    EXPECT_TRUE(Since(CHAR_MSG_MOVE_DIRECTION, nullptr));
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_RIGHT, false);
    Frames(5);

    // A right-button drag turns the yaw; once the rig settles the next
    // forward move follows it.
    float before[2];
    ViewDirection(before);
    const float yaw = GmCamGetState()->rig.yawTarget;
    Button(SDL_BUTTON_RIGHT, true);
    Motion(612, 500, 100, 0);
    EXPECT_NEAR(GmCamGetState()->rig.yawTarget - yaw, 100 * -0.0013962634f, 1e-4f);
    Button(SDL_BUTTON_RIGHT, false);
    Frames(120);
    Mark();
    KeyEvent(KEY_FORWARD, true);
    Frames(5);
    std::vector<uint32_t> move;
    ASSERT_TRUE(LastMove(&move));
    ExpectAlongTheView(move);
    const float turned = std::atan2(AsFloat(move[5]), AsFloat(move[4])) - std::atan2(before[1], before[0]);
    EXPECT_NEAR(std::fabs(std::remainder(turned, 2 * 3.14159265f)), 100 * 0.0013962634f, 1e-3f);
    KeyEvent(KEY_FORWARD, false);

    // A wheel notch forward brings the camera 93.75 closer.
    const float distance = GmCamGetState()->rig.distanceTarget;
    Wheel(1);
    EXPECT_FLOAT_EQ(GmCamGetState()->rig.distanceTarget, distance - 93.75f);
}

// ---------------------------------------------------------- selection and items

constexpr uint32_t SEL_GUIDE = 30, SEL_LOOT = 31;
constexpr uint32_t SEL_SWORD = 700, SEL_LOOT_ITEM = 701, SEL_INV = 60, SEL_EQUIP = 61, SEL_PACK = 62;

// The item client hears the server's item records as the game connection
// hands them over: id first, one word per field.
void SelItemRecord(std::initializer_list<uint32_t> words) {
    const std::vector<uint32_t> record(words);
    ItemCliMsgDispatch(record.data(), nullptr);
}

// The player's weapon in equip slot 0; its flags say whether it attacks.
void SelArm(uint32_t flags) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SEL_SWORD, 500, 2, 0, 0, 0, 0, flags, 1}));
    SelItemRecord({327, SEL_INV, 0});
    SelItemRecord({322, SEL_INV, 2, 0, SEL_EQUIP, 9, 0});
    SelItemRecord({322, SEL_INV, 1, 0, SEL_PACK, 5, 0});
    SelItemRecord({321, SEL_INV, SEL_SWORD, SEL_PACK, 0});
    SelItemRecord({334, SEL_INV, SEL_SWORD, SEL_EQUIP, 0});
}

void SelClick(uint32_t agent) {
    const uint32_t select[2] = {GM_SELECT_DUE_TO_CLICK, agent};
    FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, select, nullptr);
}

TEST_F(GmViewRoadTest, AClickOnAnAgentSendsItsDefaultAction) {
    // A foe: attacked with a weapon that can attack, approached without.
    // The world update is a stand-in here, so the views do not play their
    // queued allegiance: the test sets it as the queue would.
    ASSERT_NE(AvCharFind(FOE), nullptr);
    AvCharFind(FOE)->m_allegiance = 3;
    SelArm(0);
    Mark();
    SelClick(FOE);
    Frames(2);
    MsgTestPeer::Message sent;
    ASSERT_TRUE(Since(58, &sent));
    EXPECT_EQ(Words(sent), (std::vector<uint32_t>{58, FOE}));
    SelArm(0x2000000);
    Mark();
    SelClick(FOE);
    Frames(2);
    ASSERT_TRUE(Since(45, &sent));
    EXPECT_EQ(Words(sent), (std::vector<uint32_t>{45, FOE, 0}));

    // A character of allegiance 6 is talked to; an item on the ground is
    // picked up.
    AgentTestEnter guide;
    guide.agent = SEL_GUIDE;
    guide.serverWord = CHAR_CLASS_MONSTER_BASE + 6;
    guide.teamToken = CHAR_TEAM_NONC;
    guide.x = 1100;
    server->Send(AgentTestEnterRecord(guide));
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SEL_LOOT_ITEM, 500, 10, 0, 0, 0, 0, 0, 1}));
    AgentTestEnter loot;
    loot.agent = SEL_LOOT;
    loot.def = ITEM_AGENT_DEF;
    loot.serverWord = SEL_LOOT_ITEM;
    loot.x = 1050;
    ASSERT_TRUE(server->SendAndWait(AgentTestEnterRecord(loot)));
    Frames(2);
    ASSERT_NE(AvCharFind(SEL_GUIDE), nullptr);
    AvCharFind(SEL_GUIDE)->m_allegiance = 6;
    Mark();
    SelClick(SEL_GUIDE);
    Frames(2);
    ASSERT_TRUE(Since(64, &sent));
    EXPECT_EQ(Words(sent), (std::vector<uint32_t>{64, SEL_GUIDE, 0}));
    ASSERT_TRUE(AvAgentExists(SEL_LOOT));
    Mark();
    SelClick(SEL_LOOT);
    Frames(2);
    ASSERT_TRUE(Since(70, &sent));
    EXPECT_EQ(Words(sent), (std::vector<uint32_t>{70, SEL_LOOT, 0}));
}

TEST_F(GmViewRoadTest, ASingleItemDroppedOnTheWorldGoesOnceTradingIsAMinuteBack) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SEL_LOOT_ITEM, 500, 10, 0, 0, 0, 0, 0, 1}));
    const auto drop = [&] {
        int32_t accept = 5;
        FrameMsgDrag drag{};
        drag.kind = 5;
        drag.data = &SEL_LOOT_ITEM;
        drag.acceptOut = &accept;
        IFrameSend(FrameLookup(view), FRAME_MSG_DROP, &drag, nullptr);
        Frames(2);
    };
    // Trade activity just now: the player is asked first.
    GmViewGetState()->lastTradeMs = TimeGetMs();
    drop();
    EXPECT_TRUE(FrameGetChild(view, 91));
    FrameDestroy(FrameGetChild(view, 91));
    // A minute later it is dropped at once (the clock jumps: a minute of
    // ticks would only make the test slow).
    EvtFakeAdvanceMs(60000);
    Run(4);
    PropContextSet(s_frameProp);
    Mark();
    drop();
    MsgTestPeer::Message sent;
    ASSERT_TRUE(Since(51, &sent));
    EXPECT_EQ(Words(sent), (std::vector<uint32_t>{51, SEL_LOOT_ITEM, 1}));
}

// ---- Blurb, bundle button and cut-scene effects

// The bundle button fades in once the character carries a bundle; its click
// drops the bundle at the server.
TEST_F(GmViewRoadTest, AClickOnTheBundleButtonDropsTheCarriedBundle) {
    constexpr uint32_t BUNDLE = 500;
    CharCliTestAddItem(BUNDLE, CHAR_ITEM_TYPE_BUNDLE);
    CharCliAgentSetEquipSlot(ME, 0, BUNDLE);
    Frames(20);
    const FrameId button = FrameGetChild(FrameGetChild(view, 11), 0);
    ASSERT_TRUE(button);
    ASSERT_TRUE(FrameIsEnabled(button));
    Mark();
    const FrameRect r = FrameGetFrameRect(button);
    // Frame rectangles count up from the bottom; window events down from the top.
    const int32_t x = int32_t((r.x0 + r.x1) / 2), y = int32_t(FrameGetRootSize().h - (r.y0 + r.y1) / 2);
    Motion(x, y, 0, 0);
    Button(SDL_BUTTON_LEFT, true, x, y);
    Button(SDL_BUTTON_LEFT, false, x, y);
    MsgTestPeer::Message drop;
    ASSERT_TRUE(Since(53, &drop));
    EXPECT_EQ(Words(drop), (std::vector<uint32_t>{53}));
}

// ------------------------------------------------------------------ chat

// The UTF-16 units of a record's bytes from `offset`, up to a terminator.
std::u16string RecordText(const std::vector<uint8_t> &bytes, size_t offset) {
    std::u16string text;
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
        const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

TEST_F(GmViewRoadTest, EnterInTheChatSendsTheTypedLineWithItsChannelDesignator) {
    const FrameId chat = FrameGetChild(view, 12);
    ASSERT_TRUE(chat);
    // Enter opens the chat for typing with the focus in its message box.
    KeyEvent(136, true);
    KeyEvent(136, false);
    const FrameId edit = FrameGetChild(chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    ASSERT_EQ(FrameGetFocus(), edit);
    int32_t tab = -1;
    FrameSendMsg(FrameGetChild(chat, GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_GET_SELECTED, nullptr, &tab);
    ASSERT_TRUE(tab >= 0 && tab < int32_t(CHAT_TAB_WHISPER)) << tab;
    // Each character as the platform reports typing: its key goes down, the
    // text arrives, the key comes up.
    for (const char c : std::string("hi there")) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.state = SDL_PRESSED;
        key.key.keysym.scancode = SDL_SCANCODE_A;
        Post(key);
        SDL_Event input{};
        input.type = SDL_TEXTINPUT;
        input.text.text[0] = c;
        Post(input);
        key.type = SDL_KEYUP;
        key.key.state = SDL_RELEASED;
        Post(key);
    }
    ASSERT_EQ(FrameGetFocus(), edit);
    Mark();
    KeyEvent(136, true);
    KeyEvent(136, false);
    MsgTestPeer::Message sent;
    ASSERT_TRUE(Since(COMM_MSG_SEND_COMMAND, &sent));
    // {107, target, text}: no target for a chat line.
    const std::vector<uint32_t> words = Words(sent);
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[1], 0u);
    std::u16string line(1, GmChatCommDesignator(GmChatTabToCommType(uint32_t(tab))));
    line += u"hi there";
    EXPECT_NE(RecordText(sent.record, 8).find(line), std::u16string::npos);
    // The line went; the box is empty and the chat closed again.
    int32_t closed = 0;
    FrameSendMsg(chat, GM_CHAT_MSG_IS_CLOSED, nullptr, &closed);
    EXPECT_EQ(closed, 1);
    EXPECT_NE(FrameGetFocus(), edit);
}

}  // namespace

// ------------------------------------------------------ floating dialogs
namespace {

constexpr uint32_t KEY_INVENTORY = 139;
constexpr uint32_t KEY_ATTRIBUTES = 138;
constexpr uint32_t ROW_ATTRIBUTES = 8;

// Dialogs left open reopen with the next view: each test starts closed.
void ResetDialogPrefs() {
    for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
        if (DialogGetInfo(row).pref < DLG_PREF_NONE)
            PrefResetWindow(DialogGetInfo(row).pref);
}

}  // namespace

TEST_F(GmViewRoadTest, HotKeysOpenAndCloseDialogsAndTheWorldStillAnswers) {
    KeyEvent(KEY_INVENTORY, true);
    KeyEvent(KEY_INVENTORY, false);
    KeyEvent(KEY_ATTRIBUTES, true);
    KeyEvent(KEY_ATTRIBUTES, false);
    const FrameId inventory = DialogGetFrame(view, DLG_INVENTORY);
    ASSERT_NE(inventory, 0u);
    EXPECT_TRUE(FrameHasClass(inventory, InventoryProc));
    ASSERT_NE(DialogGetFrame(view, ROW_ATTRIBUTES), 0u);

    // With both open the character still walks and uses his skills.
    Mark();
    KeyEvent(KEY_FORWARD, true);
    Frames(5);
    std::vector<uint32_t> move;
    ASSERT_TRUE(LastMove(&move));
    EXPECT_EQ(move[0], CHAR_MSG_MOVE_DIRECTION);
    KeyEvent(KEY_FORWARD, false);
    AvSelectSetManualTarget(FOE);
    Mark();
    KeyEvent(KEY_SKILL_1, true);
    KeyEvent(KEY_SKILL_1, false);
    MsgTestPeer::Message used;
    ASSERT_TRUE(Since(46, &used));
    EXPECT_EQ(Words(used)[1], ATTACK);

    // The same keys close them again.
    KeyEvent(KEY_INVENTORY, true);
    KeyEvent(KEY_INVENTORY, false);
    KeyEvent(KEY_ATTRIBUTES, true);
    KeyEvent(KEY_ATTRIBUTES, false);
    EXPECT_EQ(DialogGetFrame(view, DLG_INVENTORY), 0u);
    EXPECT_EQ(DialogGetFrame(view, ROW_ATTRIBUTES), 0u);
    ResetDialogPrefs();
}

namespace {

// The HUD skill bar's form rectangle ("SkillBar", 312, 708, 400 x 52 from the
// top left): eight slots of 50 along its top.
constexpr int32_t SKILL_BAR_X = 312, SKILL_BAR_SLOT_Y = 735, SKILL_BAR_SLOT = 50;
int32_t SlotX(uint32_t slot) {
    return SKILL_BAR_X + SKILL_BAR_SLOT * int32_t(slot) + SKILL_BAR_SLOT / 2;
}

}  // namespace

TEST_F(GmViewRoadTest, AClickOnAHudSkillSlotUsesItAsItsKeyDoes) {
    AvSelectSetManualTarget(FOE);
    Mark();
    Button(SDL_BUTTON_LEFT, true, SlotX(0), SKILL_BAR_SLOT_Y);
    Button(SDL_BUTTON_LEFT, false, SlotX(0), SKILL_BAR_SLOT_Y);
    MsgTestPeer::Message used;
    ASSERT_TRUE(Since(46, &used));
    EXPECT_EQ(Words(used), (std::vector<uint32_t>{46, ATTACK, 0, FOE, 0}));

    // In an outpost with the report key held, a slot is reported instead.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    KeyEvent(148, true);
    Mark();
    Button(SDL_BUTTON_LEFT, true, SlotX(1), SKILL_BAR_SLOT_Y);
    Button(SDL_BUTTON_LEFT, false, SlotX(1), SKILL_BAR_SLOT_Y);
    ASSERT_TRUE(Since(38, &used));
    EXPECT_EQ(Words(used), (std::vector<uint32_t>{38, 9, ME}));
    KeyEvent(148, false);
    MissionCliContextGet()->map = MISSION_MAP_GAME;
}

TEST_F(GmViewRoadTest, DraggingABarSlotOntoAnotherMovesItThroughTheCharacterClient) {
    // A bar of plain slots (as the deck builder's) over the world, clear of
    // the HUD windows.
    const FrameId bar = FrameCreate(view, SKILL_BAR_STYLE_ONE_ROW, 120, GmSkillBarProc, 0, nullptr);
    FrameSetRect(bar, {300, 300}, {400, 50});
    FrameSendMsg(bar, SKILL_BAR_MSG_AGENT, FrameMsgFromValue(int32_t(ME)), nullptr);
    Frames(2);
    const int32_t y = 768 - 325;
    Mark();
    Button(SDL_BUTTON_LEFT, true, 325, y);
    Motion(360, y, 35, 0);
    Motion(425, y, 65, 0);
    Motion(426, y, 1, 0);
    Button(SDL_BUTTON_LEFT, false, 426, y);
    // Slot 1 (the attack) onto slot 3 (empty): a move to slot index 2.
    MsgTestPeer::Message moved;
    ASSERT_TRUE(Since(CHAR_MSG_SKILLBAR_MOVE, &moved));
    EXPECT_EQ(Words(moved), (std::vector<uint32_t>{CHAR_MSG_SKILLBAR_MOVE, ME, ATTACK, 0, 2}));
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSkill(ME, 2, &skill, &copy);
    EXPECT_EQ(skill, ATTACK);
    FrameDestroy(bar);
}

TEST_F(GmViewRoadTest, SkillsDroppedFromAListInAnOutpostTakeCopiesMoveOrPushOut) {
    constexpr uint32_t R1 = 14, R2 = 15, R3 = 16, R4 = 17;  // restricted skills
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    world->Skill(OTHER).flags = SKILLFLAG_REPEATABLE;
    for (uint32_t s : {R1, R2, R3, R4})
        world->Skill(s).flags = SKILLFLAG_RESTRICTED;
    // The server tells the copies the player owns.
    for (uint32_t s : {ATTACK, R1, R2, R3, R4})
        server->Send(CharTestRecv(222, {s, 1}));
    ASSERT_TRUE(server->SendAndWait(CharTestRecv(222, {OTHER, 2})));
    const FrameId hudBar = FrameGetChild(view, 101);
    ASSERT_TRUE(hudBar);
    // A skill dragged from a list (slot 8) and dropped on a HUD slot.
    const auto drop = [&](uint32_t slot, uint32_t skill) {
        const GmSkillDrag payload{skill, ME, GM_SKILL_DRAG_NOT_FROM_BAR};
        int32_t accept = 0;
        FrameMsgDrag drag{};
        drag.kind = MOUSE_OP_DRAG_SKILL;
        drag.data = &payload;
        drag.acceptOut = &accept;
        Frame *target = FrameLookup(FrameGetChild(hudBar, int32_t(slot)));
        IFrameSend(target, FRAME_MSG_DRAG_OVER, &drag, nullptr);
        EXPECT_EQ(accept, 3) << skill;
        IFrameSend(target, FRAME_MSG_DROP, &drag, nullptr);
    };
    // The set-slot messages (99) since the mark, once there are n.
    const auto placed = [&](size_t n) {
        std::vector<std::vector<uint32_t>> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            MsgConnFlush(server->Client().Conn());
            out.clear();
            const std::vector<MsgTestPeer::Message> got = server->Peer().Received();
            for (size_t i = m_mark; i < got.size(); ++i)
                if (got[i].id == CHAR_MSG_SKILLBAR_SET_SKILL)
                    out.push_back(Words(got[i]));
            std::this_thread::yield();
        }
        return out;
    };
    using Sets = std::vector<std::vector<uint32_t>>;
    // Slot 2 holds copy 0 of the second skill: slot 3 gets copy 1.
    Mark();
    drop(2, OTHER);
    EXPECT_EQ(placed(1), (Sets{{99, ME, 2, OTHER, 1}}));
    // The attack's one copy is on slot 1: it moves to slot 5.
    Mark();
    drop(4, ATTACK);
    EXPECT_EQ(placed(2), (Sets{{99, ME, 0, 0, 0}, {99, ME, 4, ATTACK, 0}}));
    // Three restricted skills stay side by side; a fourth pushes out the
    // third found from slot 8 down.
    Mark();
    drop(5, R1);
    drop(6, R2);
    drop(7, R3);
    drop(0, R4);
    EXPECT_EQ(placed(5), (Sets{{99, ME, 5, R1, 0},
                               {99, ME, 6, R2, 0},
                               {99, ME, 7, R3, 0},
                               {99, ME, 5, 0, 0},
                               {99, ME, 0, R4, 0}}));
    MissionCliContextGet()->map = MISSION_MAP_GAME;
}
