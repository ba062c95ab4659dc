#include "ui/game/dialogs/gmdialog.h"

#include "engine/controls/ctlpage.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/vendors/vnguildreg.h"
#include "ui/game/vendors/vnlearn.h"
#include "ui/game/vendors/vnwindow.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "base/services/url.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclidialog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "trade/cli/trdcliapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmcontext.h"
#include "ui/game/missions/gmselmission.h"
#include "ui/game/skills/gmskcapture.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/dialogs/gmvote.h"
#include "ui/game/testsupport/gmtestdialogs.h"
#include "ui/game/templates/templateswindows.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 7;
constexpr uint32_t ROW_ATTRIBUTES = 8;  // flags 0x1, start item 1, pref 54
constexpr uint32_t ROW_SCORE_CHART = 41;  // flags 0x1, start item 16, pref 81
constexpr uint32_t ROW_AUTO_TOURN = 9;  // flags 0, pref 55
constexpr uint32_t ROW_FEAT_BOARD = 12;  // flags 0, no title
constexpr uint32_t ROW_PARTY_MINIONS = 28;
constexpr uint32_t ROW_INV_AGGREGATE = 19;
constexpr uint32_t ROW_INV_EQUIP_SET = 21;
constexpr uint32_t PREF_ATTRIBUTES = 54;
constexpr uint32_t PREF_SCORE_CHART = 81;
constexpr uint32_t PREF_AUTO_TOURN = 55;
constexpr uint32_t PREF_INVENTORY = 62;
constexpr uint32_t PREF_INV_AGGREGATE = 64;
constexpr uint32_t PREF_PARTY_MINIONS = 93;
constexpr uint32_t PREF_COMMANDER_0 = 51;
constexpr uint32_t PREF_VENDOR = 92;

void ResetDialogPrefs() {
    for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
        if (DialogGetInfo(row).pref < DLG_PREF_NONE)
            PrefResetWindow(DialogGetInfo(row).pref);
    PrefResetWindow(PREF_VENDOR);
}

class GmDialogTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        UrlSetLanguage(0);
        NbRecordsClear();
        GmTestDialogReset();
        ResetDialogPrefs();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmdialog");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        GmContextCreate();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        ResetDialogPrefs();
        GmTestDialogReset();
        GmContextDestroy();
        LogQueueDestroy(m_log);
        world.reset();
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    void Enter(uint32_t map = MISSION_MAP_OUTPOST) {
        MissionCliContextGet()->map = map;
        world->EnterControlled(AGENT, PLAYER);
        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
    }
    FrameId Row(uint32_t row) const { return DialogGetFrame(view, row); }
    // The lines logged since the last call.
    std::vector<std::string> Logged() {
        return RtlTestLogTake(m_log);
    }
    // The lines logged since the last call, but for the text library's
    // notes on strings the test archive lacks.
    size_t LogLines() {
        size_t n = 0;
        // The dolls of the dye and stylist windows find no composite data here.
        for (const std::string &line : Logged())
            if (line.rfind("Text: ", 0) != 0 && line.rfind("Composite: ", 0) != 0 &&
                line.rfind("GmDoll: ", 0) != 0 && line.rfind("Sound '", 0) != 0 &&
                line != "Failed to find any composite assets")
                ++n;
        return n;
    }
    void CloseEveryDialog() {
        for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
            if (const FrameId open = Row(row))
                FrameDestroy(open);
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId view = 0;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
};

TEST_F(GmDialogTest, ShowOpensActivatesReplacesAndCloses) {
    Enter();
    NbRecordsClear();
    const FrameId first = DialogShow(view, ROW_ATTRIBUTES, 1, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(FrameGetChildCode(first), int32_t(GM_DIALOG_CHILD_FIRST + ROW_ATTRIBUTES));
    EXPECT_TRUE(FrameHasClass(first, UiCtlDlgProc));
    EXPECT_TRUE(FrameHasTitle(first));
    EXPECT_TRUE(PrefGetWindowShown(PREF_ATTRIBUTES));
    // Open with no parameter: the same window.
    EXPECT_EQ(DialogShow(view, ROW_ATTRIBUTES, 1, 0), first);
    // A parameter re-creates it; the preference still says open.
    const FrameId second = DialogShow(view, ROW_ATTRIBUTES, 1, 5);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(FrameGetChild(second, ATTRIB_CHILD_TABS));  // the attributes window, built anew
    EXPECT_TRUE(PrefGetWindowShown(PREF_ATTRIBUTES));
    EXPECT_EQ(DialogShow(view, ROW_ATTRIBUTES, 0, 0), 0u);
    EXPECT_EQ(Row(ROW_ATTRIBUTES), 0u);
    EXPECT_FALSE(PrefGetWindowShown(PREF_ATTRIBUTES));
    EXPECT_TRUE(NbRecords().empty());  // the row's own window, no stand-in
    // Toggle opens and closes.
    DialogToggle(view, ROW_AUTO_TOURN, 0);
    EXPECT_NE(Row(ROW_AUTO_TOURN), 0u);
    DialogToggle(view, ROW_AUTO_TOURN, 0);
    EXPECT_EQ(Row(ROW_AUTO_TOURN), 0u);
}

TEST_F(GmDialogTest, ClosingAClosedDialogStillClearsItsPreference) {
    Enter();
    PrefSetWindowShown(PREF_ATTRIBUTES, true);
    PrefSetWindowShown(PREF_AUTO_TOURN, true);
    EXPECT_EQ(DialogShow(view, ROW_ATTRIBUTES, 0, 7), 0u);
    EXPECT_FALSE(PrefGetWindowShown(PREF_ATTRIBUTES));
    // A row without flags bit 0 leaves its preference alone.
    EXPECT_EQ(DialogShow(view, ROW_AUTO_TOURN, 0, 7), 0u);
    EXPECT_TRUE(PrefGetWindowShown(PREF_AUTO_TOURN));
}

TEST_F(GmDialogTest, ADialogOpenedWhileTheHudIsHiddenComesUpHidden) {
    Enter();
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, false);
    const FrameId hidden = DialogShow(view, ROW_ATTRIBUTES, 1, 0);
    ASSERT_NE(hidden, 0u);
    EXPECT_FALSE(FrameIsShown(hidden));
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, true);
    EXPECT_TRUE(FrameIsShown(hidden));
}

TEST_F(GmDialogTest, StartRestoresTheRowsThePreferencesLeftOpen) {
    PrefSetWindowShown(PREF_PARTY_MINIONS, true);  // flags 0x3, no start item
    PrefSetWindowShown(PREF_COMMANDER_0, true);    // flags 0x1, no start item
    // The score chart's start item needs a score history, which an outpost
    // without matches played lacks.
    PrefSetWindowShown(PREF_SCORE_CHART, true);
    PrefSetWindowShown(PREF_INVENTORY, true);
    Enter();
    EXPECT_NE(Row(ROW_PARTY_MINIONS), 0u);
    EXPECT_EQ(Row(0), 0u);
    EXPECT_EQ(Row(ROW_SCORE_CHART), 0u);
    EXPECT_NE(Row(DLG_INVENTORY), 0u);
}

TEST_F(GmDialogTest, ADialogLosingItsFrameWhileTheViewLivesClearsItsPreference) {
    Enter();
    ASSERT_NE(DialogShow(view, DLG_INVENTORY, 1, 0), 0u);
    FrameDestroy(Row(DLG_INVENTORY));
    EXPECT_FALSE(PrefGetWindowShown(PREF_INVENTORY));
    // Dying with the view keeps the bit: the next map opens it again.
    ASSERT_NE(DialogShow(view, DLG_INVENTORY, 1, 0), 0u);
    FrameDestroy(view);
    view = 0;
    EXPECT_TRUE(PrefGetWindowShown(PREF_INVENTORY));
    Enter();
    EXPECT_NE(Row(DLG_INVENTORY), 0u);
}

// The test archive has no string files, so labels never decode: the test
// sees whether a label is set, not its text.
TEST_F(GmDialogTest, KeyRemapRelabelsOpenDialogs) {
    Enter();
    const FrameId attributes = DialogShow(view, ROW_ATTRIBUTES, 1, 0);
    const FrameId tourn = DialogShow(view, ROW_FEAT_BOARD, 1, 0);  // no title, no hot key
    ASSERT_NE(attributes, 0u);
    ASSERT_NE(tourn, 0u);
    EXPECT_TRUE(FrameHasTitle(attributes));
    EXPECT_FALSE(FrameHasTitle(tourn));
    uint32_t table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    uint32_t index = 0, osKey = 0;
    ASSERT_TRUE(FrameKeyFindOsKey(138, &index, &osKey));
    // The attributes key moves to another key, then loses every key: the
    // open windows keep their titles and the view goes on.
    const uint32_t other = osKey == 0 ? 1 : 0;
    table[osKey] = osKey;
    table[other] = 138;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    index = 0;
    ASSERT_TRUE(FrameKeyFindOsKey(138, &index, &osKey));
    EXPECT_EQ(osKey, other);
    table[other] = other;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    EXPECT_TRUE(FrameHasTitle(attributes));
    EXPECT_FALSE(FrameHasTitle(tourn));
    EXPECT_EQ(DialogGetFrame(view, ROW_ATTRIBUTES), attributes);
}

TEST_F(GmDialogTest, MovedDialogsKeepTheirPlacement) {
    Enter();
    const FrameId attributes = DialogShow(view, ROW_ATTRIBUTES, 1, 0);
    ASSERT_NE(attributes, 0u);
    const FramePosition moved{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, 40, 0, 0, 60};
    FrameSetPosition(attributes, &moved);
    uint32_t id = attributes;
    FrameBroadcastMsg(0x10000083, &id, nullptr);
    EXPECT_FALSE(PrefIsWindowDefault(PREF_ATTRIBUTES));
    DialogShow(view, ROW_ATTRIBUTES, 0, 0);
    // Skin 0x59 keeps both the saved width and height.
    const FrameId again = DialogShow(view, ROW_ATTRIBUTES, 1, 0);
    FramePosition position;
    FrameGetPosition(again, &position);
    EXPECT_EQ(position.flags, moved.flags);
    EXPECT_EQ(position.x0, 40.0f);
    EXPECT_EQ(position.y1, 60.0f);

    // Row 54 saves to preference 92; row 55 saves nothing.
    const FrameId vendor = DialogShow(view, DLG_VENDOR, 1, 0);
    const FrameId service = DialogShow(view, DLG_VENDOR_SERVICE, 1, 0);
    FrameSetPosition(vendor, &moved);
    FrameSetPosition(service, &moved);
    std::vector<PrefWindow> before(PREF_WINDOWS);
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefGetWindow(pref, &before[pref]);
    id = service;
    FrameBroadcastMsg(0x10000083, &id, nullptr);
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow now;
        PrefGetWindow(pref, &now);
        EXPECT_TRUE(PrefWindowEqual(now, before[pref])) << pref;
    }
    id = vendor;
    FrameBroadcastMsg(0x10000083, &id, nullptr);
    PrefWindow saved;
    PrefGetWindow(PREF_VENDOR, &saved);
    EXPECT_EQ(saved.coord1, 40.0f);
    // A frame that is not the view's child is not the view's to save.
    const FrameId stranger = FrameCreate(vendor, 0, 3, GmTestDialogProc, 0, nullptr);
    PrefResetWindow(PREF_VENDOR);
    id = stranger;
    FrameBroadcastMsg(0x10000083, &id, nullptr);
    EXPECT_TRUE(PrefIsWindowDefault(PREF_VENDOR));
}

TEST_F(GmDialogTest, CloseAllAsksEachButTradeAndCloseNpcShutsBothNpcRows) {
    Enter();
    // The dialogue window needs its body.
    const UiDialogBody body{1, 40, TextEncodeId(100)};
    const auto param = [&body](uint32_t row) {
        return row == DLG_NPC_INTERACT ? reinterpret_cast<uintptr_t>(&body) : 0;
    };
    for (uint32_t row : {ROW_ATTRIBUTES, ROW_FEAT_BOARD, DLG_TRADE, DLG_NPC_INTERACT, DLG_VENDOR_SERVICE})
        ASSERT_NE(DialogShow(view, row, 1, param(row)), 0u);
    // A window that refuses to close: the feat board with the stand-in's veto on top.
    FramePushClass(Row(ROW_FEAT_BOARD), GmTestDialogProc, 0);
    GmTestDialogSetVeto(ROW_FEAT_BOARD, true);
    DialogCloseAll(view);
    EXPECT_EQ(Row(ROW_ATTRIBUTES), 0u);
    EXPECT_FALSE(PrefGetWindowShown(PREF_ATTRIBUTES));
    EXPECT_NE(Row(ROW_FEAT_BOARD), 0u);  // vetoed
    EXPECT_NE(Row(DLG_TRADE), 0u);
    EXPECT_EQ(Row(DLG_NPC_INTERACT), 0u);
    ASSERT_NE(DialogShow(view, DLG_NPC_INTERACT, 1, param(DLG_NPC_INTERACT)), 0u);
    ASSERT_NE(DialogShow(view, DLG_VENDOR_SERVICE, 1, 0), 0u);
    DialogCloseNpcInteract(view);
    EXPECT_EQ(Row(DLG_NPC_INTERACT), 0u);
    EXPECT_EQ(Row(DLG_VENDOR_SERVICE), 0u);
}

TEST_F(GmDialogTest, ChildNotificationsOfTheDialogs) {
    Enter();
    const FrameId inventory = DialogShow(view, DLG_INVENTORY, 1, 0);
    ASSERT_NE(inventory, 0u);
    uint32_t open = 7;
    FrameNotifyParent(inventory, 8, reinterpret_cast<intptr_t>(&open), 0);
    EXPECT_EQ(open, 0u);
    NbRecordsClear();
    ASSERT_NE(DialogShow(view, ROW_INV_AGGREGATE, 1, 0), 0u);  // the inventory hears it (70)
    FrameNotifyParent(inventory, 8, reinterpret_cast<intptr_t>(&open), 0);
    EXPECT_EQ(open, 1u);
    FrameNotifyParent(inventory, 7, 0, 0);  // closes the aggregate (71 to the inventory)
    EXPECT_EQ(Row(ROW_INV_AGGREGATE), 0u);
    EXPECT_FALSE(PrefGetWindowShown(PREF_INV_AGGREGATE));
    EXPECT_TRUE(NbRecords().empty());  // no stand-in answers for the inventory rows
    FrameNotifyParent(inventory, 9, 0, 0);
    EXPECT_NE(Row(ROW_INV_EQUIP_SET), 0u);
    // The trade window asks for the inventory beside it.
    FrameDestroy(inventory);
    const FrameId trade = DialogShow(view, DLG_TRADE, 1, 0);
    const uint32_t longAgo = TimeGetMs() - 1000000;
    GmViewGetState()->lastTradeMs = longAgo;
    FrameNotifyParent(trade, 6, 0, 0);
    EXPECT_NE(GmViewGetState()->lastTradeMs, longAgo);
    FrameNotifyParent(trade, 7, 0, 0);
    EXPECT_NE(Row(DLG_INVENTORY), 0u);
    // A close request closes through the registry.
    FrameClose(Row(DLG_INVENTORY));
    EXPECT_EQ(Row(DLG_INVENTORY), 0u);
    EXPECT_FALSE(PrefGetWindowShown(PREF_INVENTORY));
}

TEST_F(GmDialogTest, TheTradeButtonAsksTheTradeWindowWhetherItTrades) {
    Enter();
    constexpr int32_t TRADE_BUTTON = 112;
    const uint32_t asked[2] = {1, PLAYER};
    FrameBroadcastMsg(0x10000160, asked, nullptr);
    const FrameId trade = Row(DLG_TRADE);
    ASSERT_NE(trade, 0u);
    EXPECT_EQ(GmDialogTradeBusy(view), 0u);  // only the invitation so far
    FrameSendMsg(trade, GM_TRADE_MSG_VIEW, nullptr, nullptr);
    EXPECT_EQ(GmDialogTradeBusy(view), 1u);
    EXPECT_NE(Row(DLG_INVENTORY), 0u);  // beside the window
    EXPECT_NE(GmViewGetState()->hidden[TRADE_BUTTON] & (1u << GM_SHOW_TYPE_VIEW), 0);
    // The server ends the trade: the window goes, and with it the answer.
    FrameBroadcastMsg(0x1000015d, nullptr, nullptr);
    EXPECT_EQ(Row(DLG_TRADE), 0u);
    EXPECT_EQ(GmDialogTradeBusy(view), 0u);
}

// The trade client, answering the test server, opens the prompt through the
// view; the player takes it up and the server completes the trade.
TEST_F(GmDialogTest, ATradeOverTheWireOpensAndClosesThroughTheView) {
    Enter();
    TradeCliMsgRegister();
    CharTestWire wire({{g_tradeRecvDefs, TRADE_MSG_RECV_COUNT}}, {{g_tradeSendDefs, TRADE_MSG_SEND_COUNT}});
    CSndTestPlays played;
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_tradeRecvDefs, 0, {PLAYER})));
    const FrameId trade = Row(DLG_TRADE);
    ASSERT_NE(trade, 0u);
    EXPECT_EQ(played.Take(), (std::vector<uint32_t>{134899}));
    uint32_t partner = 0;
    FrameSendMsg(trade, GM_TRADE_MSG_PARTNER, nullptr, &partner);
    EXPECT_EQ(partner, PLAYER);
    FrameSendMsg(trade, GM_TRADE_MSG_VIEW, nullptr, nullptr);
    EXPECT_EQ(GmTradeGetState(trade), uint32_t(TRADE_STATE_OFFERING));
    EXPECT_NE(Row(DLG_INVENTORY), 0u);
    const uint32_t longAgo = TimeGetMs() - 1000000;
    GmViewGetState()->lastTradeMs = longAgo;
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_tradeRecvDefs, 9, {})));
    EXPECT_EQ(Row(DLG_TRADE), 0u);
    EXPECT_NE(GmViewGetState()->lastTradeMs, longAgo);  // the view heard the window close
    ASSERT_EQ(wire.Received().size(), 1u);  // the answer to the invitation
}

// The party window hands the server's mission lists on: a good list opens
// the mission selection, whose choice goes back to the party window; a
// list the dialog cannot show is logged and opens nothing.
std::vector<std::vector<uint32_t>> s_partyMsgs;
int32_t PartyRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71)
        s_partyMsgs.push_back({71, static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]});
    else if (hdr->msgId == 73)
        s_partyMsgs.push_back({73});
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmDialogTest, ThePartyWindowsMissionListsOpenTheSelectionOnlyWhenValid) {
    Enter();
    constexpr uint32_t ROW_SELECT_MISSION = 42;
    const FrameId party = FrameCreate(view, 0, CONTROL_PARTY_MAIN, PartyRecorderProc, 0, u"Party");
    ASSERT_TRUE(party);
    const uint32_t good[2] = {5, 17}, tooHigh[1] = {MISSIONS}, none[1] = {0};
    const GmSelMissionFoeOption foes[1] = {{40, 500, 510}};
    struct Case {
        GmSelMissionCreate lists;
        bool opens;
    };
    for (const Case &c : {Case{{2, good, 1, foes}, true}, Case{{1, tooHigh, 1, foes}, false},
                          Case{{0, none, 1, foes}, false}, Case{{2, good, 0, foes}, false}}) {
        CloseEveryDialog();
        LogLines();
        FrameNotifyParent(party, 8, reinterpret_cast<intptr_t>(&c.lists), 0);
        EXPECT_EQ(Row(ROW_SELECT_MISSION) != 0, c.opens);
        EXPECT_EQ(LogLines(), c.opens ? 0u : 1u);
    }
    const GmSelMissionCreate lists{2, good, 1, foes};
    FrameNotifyParent(party, 8, reinterpret_cast<intptr_t>(&lists), 0);
    const FrameId dialog = Row(ROW_SELECT_MISSION);
    ASSERT_TRUE(dialog);
    // The list's second entry, then OK: the party window hears the choice,
    // then that the dialog went.
    CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(dialog, GM_SEL_MISSION_CHILD_LIST)), 17);
    s_partyMsgs.clear();
    FrameNotifyParent(FrameGetChild(dialog, GM_SEL_MISSION_CHILD_OK), CTLBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Row(ROW_SELECT_MISSION), 0u);
    EXPECT_EQ(s_partyMsgs, (std::vector<std::vector<uint32_t>>{{71, 17, 40}, {73}}));
}

// Each notification once at a fresh view: what it makes, destroys or sends.
TEST_F(GmDialogTest, EachDialogNotificationOnce) {
    Enter();
    static const char16_t TEXT[] = u"Hello";
    const UiDialogBody body{1, 40, TEXT};
    const UiDialogBody empty{1, 40, nullptr};
    const UiDialogRecord vendor{10, 40, 0, 0, {}};
    const UiDialogRecord skills{6, 40, 0, 0, {}};
    const UiDialogRecord noPage{7, 40, 0, 0, {}};
    const UiDialogRecord pastTable{17, 40, 0, 0, {}};
    const uint32_t w[4] = {1, 2, 3, 4};
    const uint32_t w0[2] = {0, 0};
    const uint32_t hero[1] = {11};
    const GmSkCaptureCreate noBosses{0, nullptr, 0, nullptr};
    const uint32_t tradeAsked[2] = {1, PLAYER};
    const uint32_t tradeOpened[2] = {0, PLAYER};
    const uint32_t templ[2] = {1, 1};
    uint32_t isOpen = 9;
    const GmDialogTemplateQuery query{2, &isOpen};
    const uint32_t badKind[1] = {9};
    const GmVoteCreate report{0, u"Ilsa"}, nobody{0, nullptr};
    struct Case {
        uint32_t code;
        const void *data;
        std::vector<std::string> records;
        size_t logs;
    } cases[] = {
        {0x10000028, w, {}, 1},  // the announcement logs text it cannot decode
        {0x10000040, w, {}, 0},
        {0x10000041, w, {}, 0},  // the tournament window
        {0x10000042, w, {}, 0},  // the feat board
        {0x10000043, nullptr, {}, 1},  // the stylist itself: no character to restyle here
        {0x10000193, nullptr, {}, 1},
        {0x10000044, nullptr, {}, 0},  // the mercenary roster itself
        {0x10000052, &noBosses, {}, 1},  // an offer without bosses opens nothing
        {0x10000066, w, {}, 0},  // not the deck stat
        {0x1000006d, &report, {}, 0},  // the vote dialog, a window of its own
        {0x1000006d, &nobody, {}, 1},  // nobody to vote about: logged
        {0x100000a3, w, {}, 0},  // the place dialog itself, no stand-in
        {0x100000a4, &body, {}, 1},  // the dialogue window logs its text that is not coded
        {0x100000a4, &empty, {}, 0},
        {0x100000b3, &vendor, {}, 0},  // the service window with its trainer page
        {0x100000b3, &skills, {}, 0},
        {0x100000b3, &noPage, {}, 1},  // a type without a page opens nothing
        {0x100000b3, &pastTable, {}, 1},
        {0x10000101, w, {}, 1},  // an item the client does not know: logged
        {0x10000107, nullptr, {}, 0},
        {0x10000129, nullptr, {}, 0},  // observers only
        {0x1000012e, w0, {}, 0},
        {0x10000116, w0, {}, 0},
        {0x10000128, w, {}, 0},
        {0x1000016a, nullptr, {}, 0},
        {0x10000187, w, {}, 1},  // a tournament the client does not hold: logged
        // The deck builder: agent 1 is in no roster, the character has no
        // professions yet and the server has not described its attributes.
        {0x1000018d, w, {}, 3},
        {0x10000190, w, {}, 0},  // the dye dialog itself
        {0x10000196, nullptr, {}, 0},  // the help guide, a window of its own
        {0x10000197, hero, {}, 1},  // a hero without a commander slot
        {0x10000198, hero, {}, 1},
        {0x10000199, hero, {}, 1},
        {0x100001a3, w, {}, 0},  // the party lacks flag 0x80
        {0x100001a8, nullptr, {}, 1},  // the search window itself; no own party has no leader to name
        {0x100001aa, w, {}, 0},
        {0x100001ad, w, {}, 1},  // a pet nobody here commands
        {0x100001af, w, {}, 1},
        {0x100001b4, templ, {}, 1},  // not open
        {0x100001b4, badKind, {}, 1},
        {0x100001b5, &query, {}, 0},
        {0x10000160,
         tradeOpened,
         {},
         0},
        {0x10000160, tradeAsked, {"Sound 134899"}, 0},
    };
    // "Sound N": the view played archive file N through the sound manager.
    CSndTestPlays played;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        CloseEveryDialog();
        NbRecordsClear();
        LogLines();
        played.Take();
        FrameBroadcastMsg(c.code, c.data, nullptr);
        std::vector<std::string> got = NbRecords();
        for (const uint32_t file : played.Take())
            got.push_back("Sound " + std::to_string(file));
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(LogLines(), c.logs);
    }
    EXPECT_EQ(isOpen, 0u);
    // The storage and upgrade windows are real windows now, not recorded.
    for (const auto &[code, data, row] : {std::tuple{0x10000040u, static_cast<const void *>(w), 18u},
                                          std::tuple{0x10000107u, static_cast<const void *>(nullptr), 22u}}) {
        CloseEveryDialog();
        FrameBroadcastMsg(code, data, nullptr);
        EXPECT_TRUE(DialogGetFrame(view, row)) << row;
    }
    CloseEveryDialog();
    FrameBroadcastMsg(0x10000196, nullptr, nullptr);
    EXPECT_TRUE(DialogGetFrame(view, 16));
    FrameBroadcastMsg(0x1000006d, &report, nullptr);
    EXPECT_TRUE(DialogGetFrame(view, 56));
}

TEST_F(GmDialogTest, HeroCommandersOpenInTheirSlotAndToggle) {
    Enter();
    constexpr uint32_t HERO = 11, HERO_AGENT = 40, SLOT = 2;
    CharCliHeroActive active{};
    active.hero = HERO;
    active.agent = HERO_AGENT;
    CharCliContextGet()->heroes.Add(active);
    GmContextGet()->heroCommanderSlot[SLOT] = HERO;
    const uint32_t hero[1] = {HERO};
    // Whether a commander panel shows the hero's agent.
    const auto commanding = [&] {
        uint32_t open = 0;
        FrameBroadcastMsg(0x10000182, &HERO_AGENT, &open);
        return open;
    };
    FrameBroadcastMsg(0x10000198, hero, nullptr);
    ASSERT_NE(Row(SLOT), 0u);
    EXPECT_EQ(commanding(), 1u);
    EXPECT_TRUE(PrefGetWindowShown(DialogGetInfo(SLOT).pref));
    FrameBroadcastMsg(0x10000199, hero, nullptr);  // open: closes
    EXPECT_EQ(Row(SLOT), 0u);
    EXPECT_EQ(commanding(), 0u);
    EXPECT_FALSE(PrefGetWindowShown(DialogGetInfo(SLOT).pref));
    FrameBroadcastMsg(0x10000199, hero, nullptr);  // closed: opens
    EXPECT_EQ(commanding(), 1u);
    FrameBroadcastMsg(0x10000197, hero, nullptr);
    EXPECT_EQ(Row(SLOT), 0u);
}

TEST_F(GmDialogTest, TheVendorWindowIsReusedAndTurnsBigForKinds8And9) {
    Enter();
    const UiDialogRecord plain{10, 40, 0, 0, {}};
    const UiDialogRecord big{8, 40, 0, 0, {}};
    const UiDialogRecord replace{14, 40, 0, 1, {}};
    FrameBroadcastMsg(0x100000b3, &plain, nullptr);
    const FrameId vendor = Row(DLG_VENDOR);
    ASSERT_NE(vendor, 0u);
    EXPECT_EQ(FrameGetUserData(vendor), 0);
    NbRecordsClear();
    FrameBroadcastMsg(0x100000b3, &plain, nullptr);  // only fed
    FrameBroadcastMsg(0x100000b3, &big, nullptr);    // the same window, now big
    EXPECT_EQ(Row(DLG_VENDOR), vendor);
    EXPECT_EQ(FrameGetUserData(vendor), 1);
    FrameBroadcastMsg(0x100000b3, &plain, nullptr);  // a big window is only fed
    EXPECT_EQ(FrameGetUserData(vendor), 1);
    // Each description became a page of the one window.
    const FrameId pages = FrameGetChild(vendor, VN_CHILD_PAGES);
    const FrameProc procs[] = {VnLearnSkillProc, VnLearnSkillProc, VnGuildRegisterProc, VnLearnSkillProc};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(FrameHasClass(CtlPageGetPageFrame(pages, i), procs[i])) << "page " << i;
    EXPECT_EQ(CtlPageGetPageFrame(pages, 4), 0u);
    // Replace: a new window, the agent remembered.
    GmViewGetState()->npcAgent = 0;
    FrameBroadcastMsg(0x100000b3, &replace, nullptr);
    EXPECT_NE(Row(DLG_VENDOR), 0u);
    EXPECT_EQ(FrameGetUserData(Row(DLG_VENDOR)), 0);
    EXPECT_EQ(GmViewGetState()->npcAgent, 40u);
}

TEST_F(GmDialogTest, TemplateNoticesOpenTheirTemplateWindows) {
    Enter();
    const TemplatesLoadParam load1{1, PLAYER}, load0{0, PLAYER};
    const TemplatesManageParam manage{1};
    const TemplatesSaveParam save1{1, 0, {}}, save0{0, 0, {}};
    const TemplatesCodeParam code1{0, 1, {}, nullptr}, code0{0, 0, {}, nullptr};
    const struct {
        uint32_t code;
        const void *data;
        uint32_t row;
    } cases[] = {
        {0x100001b6, &load1, 48}, {0x100001b6, &load0, 49}, {0x100001b7, &manage, 50}, {0x100001b8, &save1, 51},
        {0x100001b8, &save0, 52}, {0x100001b9, &code1, 46}, {0x100001b9, &code0, 47},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        CloseEveryDialog();
        FrameBroadcastMsg(c.code, c.data, nullptr);
        EXPECT_NE(Row(c.row), 0u);
    }
    CloseEveryDialog();
}

TEST_F(GmDialogTest, ServerDrivenNoticesOnTheWrongStateAreLoggedAndIgnored) {
    Enter();
    const uint32_t w[2] = {0, PLAYER};
    // The template manager is open already.
    ASSERT_NE(DialogShow(view, DLG_TEMPLATES_MANAGE, 1, 0), 0u);
    LogLines();
    NbRecordsClear();
    FrameBroadcastMsg(0x100001b7, w, nullptr);
    EXPECT_TRUE(NbRecords().empty());
    EXPECT_EQ(LogLines(), 1u);
    // A trade start while trading.
    ASSERT_NE(DialogShow(view, DLG_TRADE, 1, reinterpret_cast<uintptr_t>(w)), 0u);
    NbRecordsClear();
    FrameBroadcastMsg(0x10000160, w, nullptr);
    EXPECT_TRUE(NbRecords().empty());
    EXPECT_EQ(LogLines(), 1u);
    // A template notice of an open window closes it.
    const uint32_t kind[1] = {DLG_TEMPLATES_MANAGE - DLG_TEMPLATES_FIRST};
    FrameBroadcastMsg(0x100001b4, kind, nullptr);
    EXPECT_EQ(Row(DLG_TEMPLATES_MANAGE), 0u);
}

}  // namespace
