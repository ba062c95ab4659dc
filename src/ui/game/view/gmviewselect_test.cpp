/*
 * Runs a real game view inside a small simulated world and checks how it answers selections, keys,
 * drags and notices. The fixture enters characters, an item and a gadget, fills an inventory
 * through server messages, and then creates the view. Tests broadcast a notice or send a frame
 * message, then compare the words sent to the server, and in places the child windows, view state
 * or log. Sent() returns what was sent since its last call, so each check also clears the way for
 * the next one. Setup drains it once so that its own traffic is not counted.
 */
#include "ui/game/view/gmviewselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlbtn.h"
#include "engine/agent/agctx.h"
#include "engine/dialog/dlgmsg.h"
#include "gadget/cli/gadcliapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcamrig.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"
#include "ui/game/items/gmitemsplit.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/testsupport/gmtesttradewin.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, TEAM = 0x51;
// GONE is not entered into the world by the fixture; it stands for an agent that has already left.
constexpr uint32_t ALLY = 20, FOE = 21, GUIDE = 23, LOOT = 25, CHEST = 26, ALTAR = 27, GONE = 99;
constexpr uint32_t LOOT_ITEM = 900, STACK = 901, KIT = 902, PLAIN = 903, UPGRADED = 904, ASKED = 905, RUNE = 906;
constexpr uint32_t INV = 60, EQUIP = 61, PACK = 62, SWORD = 63;
// A double click carries both bits, because the view drops a notice with the double click bit
// alone.
constexpr uint32_t DUE = GM_SELECT_DUE_TO_CLICK, DBL = GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK;
constexpr uint32_t HINT_CODE = 0x100000df;

// Shared by the recorder procedure and the hint test, which has to clear it before it starts.
std::vector<std::vector<uint32_t>> s_hints;
// Stands in for the window that shows hints and notes down what it is sent. It reads the record as
// pointer-sized words, so it depends on each field of the hint filling one such slot.
int32_t HintRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == HINT_CODE) {
        // The text travels coded: 1 stands for the attack hint's text.
        // The hint record: {id, coded text, file, milliseconds, kind}.
        const auto *h = static_cast<const uintptr_t *>(msg);
        const auto *text = reinterpret_cast<const char16_t *>(h[1]);
        const bool attackText = text && std::u16string(text) == TextEncodeId(2243);
        s_hints.push_back({uint32_t(h[0]), attackText ? 1u : 0u, uint32_t(h[2]), uint32_t(h[3]), uint32_t(h[4])});
    }
    return FrameDefProc(hdr, msg, out);
}

// Each test gets a fresh world, wire and view. The character messages are collected by the world
// and the item messages by the wire; Sent() joins the two.
class GmViewSelectTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The world comes before the wire and the view, and TearDown releases them in the opposite
        // order.
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        NbRecordsClear();
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmviewselect");
        // The forms are written to a file of the test's own and loaded from it before the view is
        // created; TearDown deletes the file.
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        GmContextCreate();
        GmCamRig &rig = GmCamGetState()->rig;
        RigInit(&rig, rig.fov);

        // The server's side: items and the player's inventory with a weapon.
        GadgetCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT},
                                                                          {g_gadgetRecvDefs, GADGET_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        MissionCliContext *mission = MissionCliContextGet();
        // The game map is what allows drops on the ground. It is set before the view exists; a
        // test that changes map later sets both this and the view's own copy.
        mission->map = MISSION_MAP_GAME;
        world->EnterControlled(ME, PLAYER, TEAM);
        world->Enter(ALLY, CHAR_CLASS_PLAYER_BASE + 4, TEAM);
        world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x99);
        world->Enter(GUIDE, CHAR_CLASS_MONSTER_BASE + 6, TEAM);
        // Allegiance 1 counts as friendly, so a single click on ALLY only selects. 3 and 6 do not,
        // so FOE and GUIDE are acted on at the first click.
        for (auto [agent, allegiance] : {std::pair{ME, 1}, {ALLY, 1}, {FOE, 3}, {GUIDE, 6}})
            AvCharFind(agent)->m_allegiance = uint8_t(allegiance);
        Basic(SWORD, 2, 0, 0);
        Basic(LOOT_ITEM, 10, 0, 0);
        ASSERT_TRUE(ItemCliOnDetail(LOOT_ITEM, 0, 1, u"Loot", nullptr, 0));
        // The quantity of 5 is what sends this item through the split dialog when it is dropped.
        CharCliTestAddItem(STACK, 10, 1000, 5);
        Basic(KIT, 10, 0, 0);
        Basic(PLAIN, 2, 1, 0);
        Basic(UPGRADED, 2, 1, 0x20000);
        Basic(ASKED, 2, 1, 0x800000);
        ASSERT_TRUE(ItemCliOnDetail(ASKED, 0, 1, u"Asked", nullptr, 0));
        Basic(RUNE, 8, 0, 0);
        // The inventory and its two bags come first, because the messages that place and equip the
        // sword name them.
        Item(327, {INV, 0});
        Item(322, {INV, 2, 0, EQUIP, 9, 0});
        Item(322, {INV, 1, 0, PACK, 5, 0});
        Item(321, {INV, SWORD, PACK, 0});
        Item(334, {INV, SWORD, EQUIP, 0});
        // The agent refers to its item by id, so LOOT_ITEM was made known beforehand.
        Enter(LOOT, ITEM_AGENT_DEF, LOOT_ITEM);
        // Defines gadget 0, which CHEST names in its server word when it enters on the next line.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_gadgetRecvDefs, 266, {0, 1000, 0, 100, u"Chest"})));
        Enter(CHEST, KS_AGENTDEF_GADGET, 0);

        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
        // Discards what the setup itself sent and recorded, so a test starts with empty lists.
        world->TakeSent();
        Received();
        NbRecordsClear();
    }
    void TearDown() override {
        // The report key's state lives outside the fixture, so a test that pressed it would
        // otherwise affect the next one.
        GmTestSetReportKey(false);
        if (view)
            FrameDestroy(view);
        GmContextDestroy();
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed one character at a time, which holds as long as it is plain ASCII.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    // A failed assertion here marks the test as failed but returns from this helper only; the test
    // goes on.
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // An item of a type, a formula word (0: none) and flags.
    static void Basic(uint32_t item, uint8_t type, uint32_t formulaWord, uint32_t flags) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 500, type, 0, 0, formulaWord, 0, flags, 1}));
    }
    // Enters an agent as the server would and updates once. The meaning of serverWord depends on
    // the definition: an item id for LOOT, a gadget's index for CHEST and ALTAR.
    static void Enter(uint32_t agent, uint32_t def, uint32_t serverWord) {
        AgentTestEnter e;
        e.agent = agent;
        e.def = def;
        e.serverWord = serverWord;
        AgentTestDispatch(AgentTestEnterRecord(e));
        AgentUpdate(0);
    }
    // The weapon's flags: 0x2000000 lets it attack.
    static void Arm(bool canAttack) { Basic(SWORD, 2, 0, canAttack ? 0x2000000u : 0u); }
    // The messages of the game connection (character and item) since the
    // last call, as ids followed by their words.
    std::vector<CharTestWords> Sent() {
        // Character messages come first and item messages after them, whatever order they were
        // sent in. A test that expects both kinds has to list them that way.
        std::vector<CharTestWords> sent = world->TakeSent();
        for (const CharTestWire::Message &m : Received()) {
            // Whole words only, copied rather than cast so that the byte buffer's alignment does
            // not matter.
            CharTestWords words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            sent.push_back(words);
        }
        return sent;
    }
    std::vector<CharTestWire::Message> Received() {
        std::vector<CharTestWire::Message> all = wire->Received();
        // Skips what earlier calls returned: with 5 seen and 7 on the wire, the last 2 are fresh.
        // The minimum keeps the start within the list if it is shorter than before.
        std::vector<CharTestWire::Message> fresh(all.begin() + std::min(all.size(), m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    // An empty list sends a null message, not an empty one, so handlers are also run without any
    // data.
    void Broadcast(uint32_t code, const std::vector<uint32_t> &words, void *out = nullptr) {
        FrameBroadcastMsg(code, words.empty() ? nullptr : words.data(), out);
    }
    std::vector<std::string> Log() {
        return RtlTestLogTake(m_log);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    FrameId view = 0;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    size_t m_seen = 0;
};

TEST_F(GmViewSelectTest, AClickSelectsTheAgentAsksForItsFocusAndRunsItsDefaultAction) {
    // Each row picks another branch of the rule: the friendly filter, the default action by kind
    // of agent, the own character, the flag against interaction, and an agent that does not exist.
    struct Case {
        const char *what;
        uint32_t code, flags, target;
        std::vector<CharTestWords> sent;
    } cases[] = {
        {"a foe, unarmed: approach", GM_UI_MSG_SELECT_AGENT, DUE, FOE, {{58, FOE}}},
        {"a friend: only selected", GM_UI_MSG_SELECT_AGENT, DUE, ALLY, {}},
        {"a friend, double click", GM_UI_MSG_SELECT_AGENT, DBL, ALLY, {{58, ALLY}}},
        {"allegiance 6: talk", GM_UI_MSG_SELECT_AGENT, DUE, GUIDE, {{64, GUIDE, 0}}},
        {"an item: pick up", GM_UI_MSG_SELECT_AGENT, DUE, LOOT, {{70, LOOT, 0}}},
        {"a gadget: use", GM_UI_MSG_SELECT_AGENT, DUE, CHEST, {{88, CHEST, 0}}},
        {"the own character: focus only", GM_UI_MSG_SELECT_PLAYER, DBL, PLAYER, {{75, PLAYER}}},
        {"no interaction", GM_UI_MSG_SELECT_AGENT, GM_SELECT_NO_INTERACT, GUIDE, {}},
        {"a missing agent", GM_UI_MSG_SELECT_AGENT, DBL, GONE, {}},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so the target checked below cannot be left over from the row
        // before.
        AvSelectSetManualTarget(0);
        Broadcast(c.code, {c.flags, c.target});
        EXPECT_EQ(Sent(), c.sent) << c.what;
        // The player notice carries a player id, while the target it sets is that player's agent.
        const uint32_t agent = c.code == GM_UI_MSG_SELECT_PLAYER ? ME : c.target;
        // Selecting a missing agent leaves the target as it was, here at the 0 set above.
        EXPECT_EQ(AvSelectGetManualTarget(), agent == GONE ? 0u : agent) << c.what;
    }
    // Armed, the foe is attacked.
    Arm(true);
    // The same click that sent 58 in the first row now sends 45: the default action depends on
    // whether the weapon can attack.
    Broadcast(GM_UI_MSG_SELECT_AGENT, {DUE, FOE});
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{45, FOE, 0}}));
}

TEST_F(GmViewSelectTest, SingleClicksOnlySelectWhenTheyMayNotAct) {
    // True when anything at all was sent. GUIDE suits this because a single click on it normally
    // talks, so silence can be put down to the gate under test.
    const auto run = [&](uint32_t flags) {
        Broadcast(GM_UI_MSG_SELECT_AGENT, {flags, GUIDE});
        return !Sent().empty();
    };
    GmViewState *state = GmViewGetState();
    // Preference 21 off: single clicks select, double clicks act.
    state->flags |= GM_VIEW_DOUBLE_CLICK_ONLY;
    EXPECT_FALSE(run(DUE));
    EXPECT_TRUE(run(DBL));
    state->flags &= ~GM_VIEW_DOUBLE_CLICK_ONLY;
    // Suppressed actions: not even the focus request.
    state->flags |= GM_VIEW_SUPPRESSED;
    // A double click is used because it passes the single click gate, which leaves suppression as
    // the cause of the silence.
    EXPECT_FALSE(run(DBL));
    state->flags &= ~GM_VIEW_SUPPRESSED;
    // A dead controlled character acts on nothing.
    CharCliCharGet(ME)->m_status |= CHAR_STATUS_DEAD;
    EXPECT_FALSE(run(DBL));
    CharCliCharGet(ME)->m_status &= ~CHAR_STATUS_DEAD;
    // With all three gates lifted again, a plain single click acts. This shows that the earlier
    // refusals came from the gates and not from the agent.
    EXPECT_TRUE(run(DUE));
}

// The select-and-interact key (128, the space bar by default) runs the
// target's own action: talk to a non-player character, as a click does;
// the interact key (204) only approaches.
TEST_F(GmViewSelectTest, TheTargetKeysTalkOrApproachTheTarget) {
    // Sends the press and the release together, so no key is still held when the next case starts.
    const auto key = [&](uint32_t code) {
        const FrameMsgKey down{code, 0, 0};
        IFrameSend(FrameLookup(view), FRAME_MSG_KEY_DOWN, &down, nullptr);
        IFrameSend(FrameLookup(view), FRAME_MSG_KEY_UP, &down, nullptr);
        return Sent();
    };
    const struct {
        uint32_t code;
        std::vector<CharTestWords> sent;
    } cases[] = {{128, {{64, GUIDE, 0}}}, {204, {{58, GUIDE}}}};
    for (const auto &c : cases) {
        AvSelectSetManualTarget(0);
        Sent();
        // Without a target the agent is 0, and neither key may send anything.
        EXPECT_TRUE(key(c.code).empty()) << c.code << ": no target";
        AvSelectSetManualTarget(GUIDE);
        // Drops whatever the change of target itself may have sent, so that the next check sees
        // the key's effect alone.
        Sent();
        EXPECT_EQ(key(c.code), c.sent) << c.code;
    }
}

TEST_F(GmViewSelectTest, TheReportKeyReportsAnAgentWithoutAnAction) {
    // TearDown releases the key again.
    GmTestSetReportKey(true);
    // A double click on a friend acts and reports the approach.
    Broadcast(GM_UI_MSG_SELECT_AGENT, {DBL, ALLY});
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{58, ALLY}, {38, 3, ALLY}}));
    // The own character has no action: the report goes alone; a single
    // click never reports.
    Broadcast(GM_UI_MSG_SELECT_AGENT, {DBL, ME});
    // Acting on oneself is ruled out, so no action message appears between the focus request and
    // the report.
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{75, PLAYER}, {38, 10, ME}}));
    Broadcast(GM_UI_MSG_SELECT_AGENT, {DUE, ME});
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{75, PLAYER}}));
}

TEST_F(GmViewSelectTest, TheFifthAttackClickOnATeachingMapShowsTheHintOnce) {
    // A local object that the view state points to until the end of the test. Area kind 7 is one
    // of the two on which attack clicks are counted.
    ConstMission teaching{};
    teaching.loadingArt = 7;
    GmViewGetState()->mission = &teaching;
    const FrameId recorder = FrameCreate(0, 0, 0, HintRecorderProc, 0, nullptr);
    FrameRegisterMsg(recorder, HINT_CODE);
    s_hints.clear();
    // Unarmed, a click on the foe would approach instead, and approaches are not counted.
    Arm(true);
    for (int i = 0; i < 9; ++i)
        Broadcast(GM_UI_MSG_SELECT_AGENT, {DUE, FOE});
    // Nine clicks give one hint: the fifth reaches 5 and sets the count back to 0, and the
    // remaining four leave it at 4.
    EXPECT_EQ(s_hints, (std::vector<std::vector<uint32_t>>{{0x10000000, 1, 0, 15000, 18}}));
    EXPECT_FLOAT_EQ(GmViewGetState()->attackClicks, 4.0f);
    // Each second of ticks takes one click off.
    const FrameMsgTick tick{1.0f, 1.0f};
    IFrameSend(FrameLookup(view), FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_FLOAT_EQ(GmViewGetState()->attackClicks, 3.0f);
    // Hidden by the player's customisation: counted, never shown.
    GmViewGetState()->hidden[95] |= 1u << GM_SHOW_TYPE_CUSTOMIZE;
    // The count goes from 3 to 5, so the threshold is reached and the count cleared, but no second
    // hint is recorded.
    for (int i = 0; i < 2; ++i)
        Broadcast(GM_UI_MSG_SELECT_AGENT, {DUE, FOE});
    EXPECT_EQ(s_hints.size(), 1u);
    EXPECT_FLOAT_EQ(GmViewGetState()->attackClicks, 0.0f);
    // The mission is about to go out of scope, and the view outlives this function until TearDown.
    GmViewGetState()->mission = nullptr;
    FrameDestroy(recorder);
}

TEST_F(GmViewSelectTest, DroppedGoldAndItemsAreDroppedAfterTheSplitAndTheQuestion) {
    // Plays a whole drag: the drag over writes its answer into accept and the drop reads it from
    // the same place. The returned value is that answer, 0 meaning refused.
    const auto drop = [&](uint32_t kind, uint32_t value) {
        int32_t accept = 0;
        FrameMsgDrag drag{};
        drag.kind = kind;
        drag.data = &value;
        drag.acceptOut = &accept;
        IFrameSend(FrameLookup(view), FRAME_MSG_DRAG_OVER, &drag, nullptr);
        IFrameSend(FrameLookup(view), FRAME_MSG_DROP, &drag, nullptr);
        return accept;
    };
    // Gold: one piece at once, more through the split dialog.
    Item(323, {INV, 1});
    // One piece carried is below the two needed for a split, so it is dropped without a dialog.
    EXPECT_EQ(drop(3, 1), 5);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{54, 1}}));
    // Adds to the piece already there. The test server does not take away the dropped piece, which
    // makes 41.
    Item(323, {INV, 40});
    drop(3, 40);
    const FrameId gold = FrameGetChild(view, 105);
    EXPECT_TRUE(FrameHasClass(gold, GmGoldSplitProc));
    EXPECT_TRUE(Sent().empty());
    // The dialog's OK drops the amount chosen (Max: all 41 carried).
    const auto click = [](FrameId dialog, int32_t button) {
        FrameNotifyParent(FrameGetChild(dialog, button), CTLBTN_NOTIFY_CLICK, 0, 0);
    };
    click(gold, GM_GOLD_SPLIT_CHILD_MAX);
    // OK sends the amount and the dialog's work is done; until then nothing had reached the
    // server.
    click(gold, GM_GOLD_SPLIT_CHILD_OK);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{54, 41}}));
    NbRecordsClear();
    // A stack asks how many.
    drop(5, STACK);
    const FrameId split = FrameGetChild(view, 106);
    // The quantity of 5 is above 1, so the split comes before any question about trades.
    EXPECT_TRUE(FrameHasClass(split, GmItemSplitProc));
    EXPECT_EQ(FrameTestStyles(split, 0x30), 0x30u);
    EXPECT_TRUE(Sent().empty());
    click(split, GM_ITEM_SPLIT_CHILD_MAX);
    click(split, GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{51, STACK, 5}}));
    NbRecordsClear();
    // A single item long after the last trade goes at once; within 60 s of
    // trade activity the player is asked first.
    drop(5, LOOT_ITEM);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{51, LOOT_ITEM, 1}}));
    // Marks trade activity as having just happened, which puts the next drop inside the quiet
    // period.
    GmViewGetState()->lastTradeMs = TimeGetMs();
    drop(5, LOOT_ITEM);
    EXPECT_TRUE(Sent().empty());
    const FrameId question = FrameGetChild(view, 91);
    ASSERT_TRUE(question);
    EXPECT_TRUE(FrameHasClass(question, DlgMsgProc));
    EXPECT_EQ(FrameTestStyles(question, 0x94000), 0x94000u);
    // The question carries the item's id, from which the answer knows what to drop.
    EXPECT_EQ(uint32_t(FrameGetUserData(question)), LOOT_ITEM);
    click(question, DLG_MSG_CODE_BTN_4);  // no: nothing dropped
    EXPECT_FALSE(FrameIsValid(question));
    EXPECT_TRUE(Sent().empty());
    drop(5, LOOT_ITEM);
    click(FrameGetChild(view, 91), DLG_MSG_CODE_BTN_6);
    // The confirmed drop sends the same message, with a quantity of 1, as a drop without a
    // question.
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{51, LOOT_ITEM, 1}}));
    // What is dragged onto an agent goes to a gadget whose kind takes it.
    AvSelectSetHover(FOE);
    // FOE is a character, not a gadget, so the drag is refused.
    EXPECT_EQ(drop(15, 77), 0);
    AvSelectSetHover(CHEST);
    // Makes sure that the hover agent was really set; otherwise the refusal below could come from
    // having none.
    ASSERT_EQ(AvSelectGetHover(), CHEST);
    EXPECT_EQ(drop(15, 77), 0);
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_gadgetRecvDefs, 266, {1, 1000, 4, 100, u"Altar"})));
    Enter(ALTAR, KS_AGENTDEF_GADGET, 1);
    AvSelectSetHover(ALTAR);
    ASSERT_EQ(AvSelectGetHover(), ALTAR);
    // ALTAR's definition carries 4 where CHEST's carries 0, and that bit is what the drag needs.
    EXPECT_EQ(drop(15, 77), 15);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{89, ALTAR, 77}}));
    // Outposts take no drops.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    // The view decides by its own copy of the map, so changing the mission's map alone would not
    // be enough.
    GmViewGetState()->map = MISSION_MAP_OUTPOST;
    EXPECT_EQ(drop(5, LOOT_ITEM), 0);
    // The compass is accepted on any map, and kind 9 answers with its own number; neither sends
    // anything.
    EXPECT_EQ(drop(0, 0), 1);
    EXPECT_EQ(drop(9, 0), 9);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmViewSelectTest, EachSelectionAndSalvageNotificationDoesItsWork) {
    GmViewState *state = GmViewGetState();
    // Selecting changes the target (0x10000020 from the agent view), which
    // hides the trade button until another player's character is the target.
    struct Row {
        // The rows share one view and run in order. Some leave something behind for the checks
        // after the loop: the forced hover on FOE, the salvage question and the split to a bag.
        uint32_t code;
        std::vector<uint32_t> data;
        std::vector<std::string> records;
        std::vector<CharTestWords> sent;
    } rows[] = {
        {0x10000021, {PLAYER}, {}, {}},
        // Acting on an agent cancels what the player did before (0x1000004f).
        {0x100000b1, {DUE, GUIDE}, {}, {{64, GUIDE, 0}}},
        {0x1000004f, {}, {}, {}},
        {0x100000b2, {GM_SELECT_NO_INTERACT, PLAYER}, {}, {{75, PLAYER}}},
        {0x10000020, {ALLY, 1, 0, 0, 0, 1}, {}, {}},
        {0x10000185, {FOE}, {}, {}},
        {0x100001a0, {ALLY}, {}, {{80, ALLY}}},
        {0x10000100, {KIT, 5}, {}, {}},
        {0x100000fb, {0, PLAIN, 1, 2, 3}, {}, {{129}}},
        {0x100000fb, {0, ASKED, 1, 2, 3}, {}, {}},  // asks first: below
        {0x100000fb, {0, RUNE, 1, 2, 3}, {}, {{127}}},
        {0x100000fe, {}, {}, {{128}}},
        {0x100000ff, {}, {}, {{128}}},
        {0x100001a1, {SWORD, 1, 2}, {}, {{135, INV, SWORD}}},
        {0x10000106, {0, 5}, {}, {{134, 5, SWORD}}},
        // The character uses the item; the worn sword is unequipped into
        // the pack.
        {0x1000019d, {LOOT_ITEM, ME}, {}, {{55, LOOT_ITEM}}},
        {0x1000019e, {SWORD, 0, 3, 0}, {}, {{86, 0, PACK, 3}}},
        {0x1000019e, {STACK, 2, 3, 1}, {}, {}},
    };
    // The floaters, overlays and error line the view makes meanwhile are
    // the world notifications' business.
    const auto selectionRecords = [] {
        std::vector<std::string> kept;
        for (const std::string &record : NbRecords())
            if (record.rfind("Notify ", 0) != 0 && record.rfind("ErrorTextSet", 0) != 0)
                kept.push_back(record);
        return kept;
    };
    for (const Row &row : rows) {
        Broadcast(row.code, row.data);
        EXPECT_EQ(selectionRecords(), row.records) << std::hex << row.code;
        EXPECT_EQ(Sent(), row.sent) << std::hex << row.code;
        NbRecordsClear();
    }
    // The salvage question waits for the player: yes salvages (128), no
    // cancels (127).
    for (const auto &[button, reply] : {std::pair{DLG_MSG_CODE_BTN_6, 128u}, std::pair{DLG_MSG_CODE_BTN_4, 127u}}) {
        // The ASKED row above has already opened a question, which serves the first round; the
        // second round has to ask again.
        if (!FrameGetChild(view, 99))
            Broadcast(0x100000fb, {0, ASKED, 1, 2, 3});
        const FrameId ask = FrameGetChild(view, 99);
        ASSERT_TRUE(ask);
        EXPECT_TRUE(FrameHasClass(ask, DlgMsgProc));
        EXPECT_TRUE(Sent().empty());
        FrameNotifyParent(FrameGetChild(ask, button), CTLBTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{reply}}));
        EXPECT_FALSE(FrameGetChild(view, 99));
    }
    // The split to a bag keeps the target slot for its answer, which moves
    // part of the stack there.
    const FrameId toBag = FrameGetChild(view, 107);
    GmItemSplitTarget target{};
    FrameSendMsg(toBag, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target);
    EXPECT_EQ(target.bag, 2u);
    EXPECT_EQ(target.slot, 3u);
    // The target is changed while the dialog is open. The message sent on OK names PACK and slot
    // 3, so the dialog answers with the target it was last given.
    target.bag = 0;
    FrameSendMsg(toBag, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    FrameNotifyParent(FrameGetChild(toBag, GM_ITEM_SPLIT_CHILD_SPINNER), CTL_SCROLL_NOTIFY_STEP_DOWN, 0, 0);
    FrameNotifyParent(FrameGetChild(toBag, GM_ITEM_SPLIT_CHILD_OK), CTLBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{124, STACK, 2, PACK, 3}}));
    EXPECT_FALSE(FrameGetChild(view, 107));
    EXPECT_EQ(state->hidden[112] & 1, 0);
    // Still FOE from the hover row: the rows that ran after it did not replace the forced hover.
    EXPECT_EQ(AvSelectGetHover(), FOE);
    EXPECT_TRUE(state->flags & GM_VIEW_HOVER_FORCED);
    // Agent 0 lifts the forced mark.
    Broadcast(0x10000185, {0});
    EXPECT_FALSE(state->flags & GM_VIEW_HOVER_FORCED);
    // Has to start at 0, since the view writes to it only while actions are suppressed.
    uint32_t suppressed = 0;
    Broadcast(0x1000019b, {}, &suppressed);
    EXPECT_EQ(suppressed, 0u);
    state->flags |= GM_VIEW_SUPPRESSED;
    Broadcast(0x1000019b, {}, &suppressed);
    EXPECT_EQ(suppressed, 1u);
    state->flags &= ~GM_VIEW_SUPPRESSED;

    // An upgraded item opens the salvage window, which 0x100000fc closes.
    Broadcast(0x100000fb, {0, UPGRADED, 1, 2, 3});
    EXPECT_TRUE(selectionRecords().empty());
    EXPECT_TRUE(FrameGetChild(view, 58));
    Broadcast(0x100000fc, {});
    EXPECT_FALSE(FrameGetChild(view, 58));
    NbRecordsClear();
    // A new item on a game map opens the inventory once.
    PrefSetFlag(48, 1);
    // The preference set just above is what lets the item open the inventory. The view clears it
    // in doing so, so a second item would not open it again.
    Broadcast(0x100000f4, {LOOT_ITEM});
    EXPECT_TRUE(FrameGetChild(view, 18 + 17));
    EXPECT_EQ(PrefGetFlag(48), 0u);
}

TEST_F(GmViewSelectTest, ServerDrivenNoticesForMissingAgentsAndItemsAreLoggedAndDropped) {
    // Each notice has a missing agent or a missing item. Where it names both, the other one
    // exists, so the log line shows which check stopped it.
    Broadcast(0x100001a0, {GONE});
    Broadcast(0x1000019d, {LOOT_ITEM, GONE});
    Broadcast(0x1000019d, {12345, ALLY});
    Broadcast(0x100000fb, {0, 12345, 1, 2, 3});
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(NbRecords().empty());
    const std::vector<std::string> log = Log();
    for (const char *line : {"Trade request dropped: agent 99 does not exist",
                             "Item use dropped: agent 99 does not exist", "Item use dropped: item 12345 does not exist",
                             "Salvage notice dropped: item 12345 does not exist"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(GmViewSelectTest, ARequestedTradeGoesToTheOpenWindowOfTheSamePartner) {
    // The view looks for the trade dialog under the child id 18 + 53 = 71, so the substitute
    // window has to be created with that id.
    const FrameId trade = FrameCreate(view, 0, 18 + 53, GmTestTradeWindowProc, 0, nullptr);
    ASSERT_TRUE(trade);
    // ALLY entered with the player class base plus 4, so its player id is 4 and matches this
    // partner.
    GmTestTradeWindowSet(4, 1);
    Broadcast(0x100001a0, {ALLY});
    EXPECT_EQ(NbRecords(), (std::vector<std::string>{"Window 71 msg 70(0, 0)"}));
    EXPECT_TRUE(Sent().empty());
    // Another partner: the old window closes and a new trade is asked for.
    NbRecordsClear();
    // Partner 5 no longer matches ALLY's player 4, which leads to the branch that closes the
    // window and asks anew.
    GmTestTradeWindowSet(5, 1);
    Broadcast(0x100001a0, {ALLY});
    EXPECT_FALSE(FrameGetChild(view, 18 + 53));
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{80, ALLY}}));
}

}  // namespace
