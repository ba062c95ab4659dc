/*
 * Drives the game view as the frame system would and checks what comes out: which children exist
 * and are shown, which messages go to the server, what is posted to the chat and where the camera
 * goes. The fixture builds a client world, a form file and the game context, then Enter puts the
 * player on a map and creates the view. Tests then feed keys, mouse events, timers and frames to
 * that view. Small recorder frames listen for broadcasts and append them to file-level vectors,
 * which a test has to clear before each case. State that the view picks up while it is created,
 * such as the observer flag or preferences, has to be set before Enter.
 */
#include "ui/game/view/gmview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frcursor.h"
#include "net/cli/gcapi.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/uiservices.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "const/programmer/constkey.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "agentview/avchareffect.h"
#include "agentview/avselect.h"
#include "agentview/avselectoptions.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliskill.h"
#include "engine/frame/frmouse.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grtrans.h"
#include "ui/controls/uictldistrict.h"
#include "ui/controls/uictlsmall.h"
#include "ui/dialog/dlgcustomize.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamrig.h"
#include "ui/game/chat/gmlabel.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/hud/gmdmgmonitor.h"
#include "ui/game/camera/gmwalk.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/map/worldmap.h"
#include "ui/game/inventory/invwindow.h"
#include "ui/uidownload.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 7;
constexpr int32_t CODE_TARGET = 111;
constexpr int32_t CODE_TRADE = 112;
// Child code 35. The key tests look this child up to tell whether the inventory is open.
constexpr int32_t CODE_INVENTORY = 18 + 17;

// HUD windows only a player gets, and the ones only an observer gets.
constexpr int32_t PLAYER_HUD[] = {11, 13, 75, 79, 84, 92, 93, 95, 101, 103, 104, 108, 109, 112, 113};
// These must be missing for a player, just as the player's list must be missing for an observer.
constexpr int32_t OBSERVER_HUD[] = {86, 88};
// Both kinds of viewer get these, so the test asks for them in either case.
constexpr int32_t COMMON_HUD[] = {12, 14, 15, 77, 85, 94, 96, 102, 110, 111};

// Fixture that owns everything a view needs: the client world, a log queue, a form file on disk
// and the game context. It holds one view at a time, and a test that destroys the view itself must
// set the handle to 0 or create another.
class GmViewTest : public FrameTest {
protected:
    // Order matters: the frame system comes up first, the forms are loaded before any view can be
    // laid out by them, and the game context exists before Enter creates a view.
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        NbRecordsClear();
        // The forms are taken from the game's own data, written to a file and loaded back, so the
        // layout test measures the real placements.
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmview");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        GmContextCreate();
        // The camera as at process start: its remembered distance outlives
        // the view and would carry one test's zoom into the next.
        GmCamRig &rig = GmCamGetState()->rig;
        // The rig's present fov is handed back in, so starting the rig afresh does not pick
        // another one.
        RigInit(&rig, rig.fov);
    }
    // Takes things down from the view outwards: the view goes while the context and the world it
    // uses still exist, and the form file is deleted last, after the forms are reset.
    void TearDown() override {
        // Zero means that the test has already destroyed its view; a stale handle here would
        // destroy it a second time.
        if (view)
            FrameDestroy(view);
        // Dialogs left open reopen with the next view: each test starts closed.
        for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
            if (DialogGetInfo(row).pref < DLG_PREF_NONE)
                PrefResetWindow(DialogGetInfo(row).pref);
        // The context goes before the world, the reverse of the order in which SetUp made them.
        GmContextDestroy();
        LogQueueDestroy(m_log);
        world.reset();
        FrameFormReset();
        // The path is narrowed one character at a time, which is right as long as it holds plain
        // ASCII.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    // Puts the player on the map and creates the view. The map and the observer flag are set first
    // because the view chooses its HUD while it is created. The flag is only ever set here, so a
    // test that enters as an observer and then as a player must clear it in between. The param
    // reaches the view as its create parameter.
    void Enter(uint32_t map, bool observer = false, uintptr_t param = 0) {
        MissionCliContext *mission = MissionCliContextGet();
        mission->map = map;
        if (observer)
            mission->playerFlags |= PLAYER_FLAG_OBSERVER;
        world->EnterControlled(AGENT, PLAYER);
        view = FrameCreate(0, 0, 6, GmViewProc, param, u"GmView");
        // The fixed size makes layout results predictable: a 400 wide window centred in 1024
        // starts at 312.
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
    }
    // Gives 0 when the view has no child of that code, which the tests use to ask whether a window
    // is open.
    FrameId Child(int32_t code) const { return FrameGetChild(view, code); }
    // A system message as the frame system delivers it.
    void Send(uint32_t msgId, const void *msg, void *out) { IFrameSend(FrameLookup(view), msgId, msg, out); }

public:
    // Opens Send to RunFrames, which is a free function and cannot reach the protected members.
    void SendPublic(uint32_t msgId, const void *msg) { Send(msgId, msg, nullptr); }

protected:
    // A full press and release. A test that needs the key held sends the down message itself and
    // the up message later.
    void Key(uint32_t code, uint32_t modifiers = 0) {
        const FrameMsgKey key{code, 0, modifiers};
        Send(FRAME_MSG_KEY_DOWN, &key, nullptr);
        Send(FRAME_MSG_KEY_UP, &key, nullptr);
    }
    // Sends one mouse event at the fixed point (0.25, -0.5). The held argument is the mask of
    // buttons down at that moment, so a release of the last button passes 0. For the wheel, the
    // button argument carries the turn instead, 120 being one notch.
    void Mouse(uint32_t msgId, uint32_t button, uint32_t held, uint32_t flag = 0) {
        const FrameMsgMouse mouse{button, flag, 0.25f, -0.5f, 1, held, 0};
        Send(msgId, &mouse, nullptr);
    }
    // Takes the lines out of the queue, so each call returns what was logged since the one before.
    // Calling it and dropping the result discards earlier noise.
    std::vector<std::string> Log() {
        return RtlTestLogTake(m_log);
    }
    static bool Has(const std::vector<std::string> &lines, const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Held by pointer so that a test can replace the world between its cases.
    std::unique_ptr<CharCliTestWorld> world;
    // Zero while there is no view; TearDown relies on that.
    FrameId view = 0;
    HLogQueue m_log = nullptr;
    // Kept so that TearDown can delete the file again.
    std::u16string m_formPath;
};

// Runs both kinds of viewer through one map. Each exclusive list is checked in both directions, so
// a window that leaks to the wrong viewer fails as surely as a missing one.
TEST_F(GmViewTest, ThePlayerAndTheObserverGetTheirOwnHud) {
    struct Case {
        bool observer;
        // Length of the customisation record the view hands out, which depends on the kind of
        // viewer: 26 windows for a player, 9 for an observer.
        uint32_t customized;
    } cases[] = {{false, 26}, {true, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.observer);
        Enter(MISSION_MAP_GAME, c.observer);
        for (int32_t code : PLAYER_HUD)
            EXPECT_EQ(Child(code) != 0, !c.observer) << code;
        for (int32_t code : OBSERVER_HUD)
            EXPECT_EQ(Child(code) != 0, c.observer) << code;
        for (int32_t code : COMMON_HUD)
            EXPECT_NE(Child(code), 0u) << code;
        EXPECT_EQ(Child(76), 0u);  // the district picker is an outpost's
        GmViewHudCustomize custom;
        GmViewHudCustomizeGet(view, &custom);
        EXPECT_EQ(custom.count, c.customized);
        if (!c.observer) {  // the trade button waits for a trade partner
            // The button exists from the start and is merely hidden, so its child code can be
            // looked up before there is a partner.
            EXPECT_FALSE(FrameIsShown(Child(CODE_TRADE)));
        }
        FrameDestroy(view);
        view = 0;
        // Enter never clears this flag, so it is dropped here, once the observer's case is over.
        MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    }
}

// Exactly one preference is on in each case, so a view that mixed the two up, or turned both on,
// would fail.
TEST_F(GmViewTest, TheViewTurnsOnTheAutomaticTargetsThePlayerChose) {
    const struct {
        uint32_t combat, nonCombat;
    } cases[] = {{1, 0}, {0, 1}};
    for (const auto &c : cases) {
        // Set before Enter, because the view carries the preferences over to the selection options
        // when it is created.
        PrefSetFlag(57, c.combat);
        PrefSetFlag(58, c.nonCombat);
        Enter(MISSION_MAP_GAME);
        EXPECT_EQ(SelectGetAutoOptionA(), c.combat);
        EXPECT_EQ(SelectGetAutoOptionB(), c.nonCombat);
        FrameDestroy(view);
        view = 0;
    }
    // The options belong to the target selection and outlast the view, so they are switched off
    // for the tests that follow.
    SelectSetAutoOptionA(0);
    SelectSetAutoOptionB(0);
}

// The trade button, district picker, download indicator and clock are the
// shell's controls; the picker shows the district the player is in.
TEST_F(GmViewTest, TheHudsControlsAreTheRealOnesAndThePickerKnowsTheDistrict) {
    // Enter builds the picker, so the district and the territory have to be in place before it.
    MissionCliContext *mission = MissionCliContextGet();
    mission->missionId = 12;
    mission->districtInstance = 1;
    mission->districtLanguage = 2;
    GcApiSetCurrentTerritory(2);
    Enter(MISSION_MAP_OUTPOST);
    EXPECT_TRUE(FrameHasClass(Child(CODE_TRADE), UiCtlFramedBtnProc));
    EXPECT_TRUE(FrameHasClass(Child(76), UiCtlDistrictProc));
    EXPECT_TRUE(FrameHasClass(Child(77), UiDownloadStatusProc));
    EXPECT_TRUE(FrameHasClass(Child(15), UiClockTextProc));
    // The picker selects the district the player stands in.
    const FrameId list = FrameGetChild(Child(76), UI_CTL_DISTRICT_CHILD_LIST);
    ASSERT_NE(list, 0u);
    const int32_t selected = CtlDropListGetSelection(list);
    // A negative index means no selection, and the cast below would turn it into a huge item
    // number.
    ASSERT_GE(selected, 0);
    // The item's data is compared rather than its position in the list, so the check holds however
    // the list is ordered. The expected value is made from what was set above: territory 2,
    // language 2 and district number 1.
    EXPECT_EQ(CtlDropListGetItemData(list, uint32_t(selected)),
              UiCtlDistrictItemData(2, 2, UI_CTL_DISTRICT_KIND_NUMBERED, 1));
    // Put back to zero so that no later test starts out in this district.
    mission->districtInstance = 0;
    mission->districtLanguage = 0;
    mission->missionId = 0;
    GcApiSetCurrentTerritory(0);
}

// The trade button asks the target to trade; the quit confirmation leaves
// the game only on yes.
TEST_F(GmViewTest, TheTradeButtonAndTheQuitQuestionSendTheirRequests) {
    Enter(MISSION_MAP_OUTPOST);
    // Listens for two messages: the request that the trade button sends and the one that a yes to
    // the quit question sends.
    FrameTestRecorder heard({0x100001a0u, 0x10000178u}, 4);
    // Counts everything heard since the recorder was made, not since the last call, so the
    // expectations below are running totals.
    const auto count = [&heard](uint32_t id) {
        const std::vector<uint32_t> ids = heard.Ids();
        return size_t(std::count(ids.begin(), ids.end(), id));
    };
    const uint32_t target = AvSelectGetTarget();
    // Raises the click from the button inside the framed control, so it takes the same way up to
    // the view as a real click.
    FrameNotifyParent(FrameGetChild(Child(CODE_TRADE), UI_CTL_FRAMED_BTN_CHILD_BUTTON), CTLBTN_NOTIFY_CLICK, 0, 0);
    ASSERT_EQ(count(0x100001a0u), 1u);
    uint32_t asked = ~0u;
    // The notice is kept as raw bytes, so its first word is copied out rather than read through a
    // cast.
    std::memcpy(&asked, heard.notices[0].bytes.data(), sizeof asked);
    EXPECT_EQ(asked, target);
    // The observer's quit key asks first.
    FrameDestroy(view);
    // Enter stores the new view at once, so the old handle needs no zeroing here.
    Enter(MISSION_MAP_OUTPOST, true);
    // The refusing answer comes first: the count must still be 0 after it and reach 1 after the
    // accepting one. In the other order the running total could not show that a no sends nothing.
    for (const int32_t answer : {DLG_MSG_CODE_BTN_4, DLG_MSG_CODE_BTN_6}) {
        Key(194);
        const FrameId question = Child(87);
        ASSERT_NE(question, 0u);
        EXPECT_TRUE(FrameHasClass(question, DlgMsgProc));
        FrameNotifyParent(FrameGetChild(question, answer), CTLBTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(count(0x10000178u), answer == DLG_MSG_CODE_BTN_6 ? 1u : 0u);
        // Either answer closes the question, so the second round's key opens a new one.
        EXPECT_EQ(Child(87), 0u);
    }
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
}

// The interface page lists a box for every window of the view's record
// that exists and is not always shown.
TEST_F(GmViewTest, TheCustomizePageOffersEveryHideableWindowOfTheView) {
    MissionCliContextGet()->districtInstance = 1;
    Enter(MISSION_MAP_OUTPOST);
    GmViewHudCustomize custom{};
    GmViewHudCustomizeGet(view, &custom);
    // Collects preferences, not child codes, because the page gives each of its boxes the window's
    // preference as child code.
    std::vector<int32_t> due;
    for (uint32_t i = 0; i < custom.count; ++i)
        if (!custom.forced[i] && Child(custom.codes[i]))
            due.push_back(int32_t(custom.prefs[i]));
    EXPECT_EQ(due.size(), 23u);  // 26 less the three always shown
    const FrameId page = FrameCreate(FrameGetRoot(), 0, 0x5C, DlgCustomizeProc, 0, nullptr);
    ASSERT_NE(page, 0u);
    // The boxes hang below the page frame of the scrolling view, not below the view control
    // itself.
    const FrameId list = CtlViewGetPage(FrameGetChild(page, DLG_CUSTOMIZE_CHILD_LIST));
    std::vector<int32_t> boxes;
    // Walks the siblings until the relation returns 0, which marks the end of the children.
    for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c))
        boxes.push_back(FrameGetChildCode(c));
    // The page may list its boxes in an order of its own, so both lists are sorted. A missing,
    // extra or doubled box still shows up as a difference.
    std::sort(due.begin(), due.end());
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, due);
    FrameDestroy(page);
    MissionCliContextGet()->districtInstance = 0;
}

// The target window is hidden for two reasons, the customisation (3) and the interface (1), and
// the chat for the interface alone. Lifting the interface reason brings the chat back but leaves
// the target hidden until its second reason is lifted too.
TEST_F(GmViewTest, EachHiddenReasonIsClearedOnItsOwn) {
    Enter(MISSION_MAP_GAME);
    const FrameId target = Child(CODE_TARGET), chat = Child(GM_CHILD_CHAT);
    GmViewHudSetShown(view, CODE_TARGET, false, GM_SHOW_TYPE_CUSTOMIZE);
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, false);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, true);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_FALSE(FrameIsShown(target));  // the player's customisation stays
    GmViewHudSetShown(view, CODE_TARGET, true, GM_SHOW_TYPE_CUSTOMIZE);
    EXPECT_TRUE(FrameIsShown(target));
}

// Code 134 is the first one past the codes that name a single window, so several children may
// carry it. Two are made here because a lookup by code that stopped at the first match would leave
// the other one unchanged. The frames are kept by id for the same reason.
TEST_F(GmViewTest, AnObserversSpawnedPartyWindowsFollowTheMainPartyWindow) {
    Enter(MISSION_MAP_GAME, true);
    // Windows the observer spawns for the watched parties share one code.
    const FrameId spawned[2] = {FrameCreate(view, 0, CONTROL_PARTY_SPAWNED, FrameDefProc, 0, nullptr),
                                FrameCreate(view, 0, CONTROL_PARTY_SPAWNED, FrameDefProc, 0, nullptr)};
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, false);
    for (FrameId f : spawned)
        EXPECT_FALSE(FrameIsShown(f));
    GmViewHudShowAll(view, GM_SHOW_TYPE_INTERFACE, true);
    for (FrameId f : spawned)
        EXPECT_TRUE(FrameIsShown(f));
}

// The create parameter alone starts this mode. The HUD children are created all the same, only
// hidden, which is why the chat can be looked up and asked whether it is shown.
TEST_F(GmViewTest, TheCinematicStartHidesTheHud) {
    Enter(MISSION_MAP_GAME, false, GM_VIEW_CREATE_CINEMATIC);
    EXPECT_FALSE(FrameIsShown(Child(GM_CHILD_CHAT)));
    EXPECT_TRUE(FrameIsShown(Child(GM_CHILD_CINEMATIC)));
    EXPECT_EQ(GmLabelGetCount(), 0u);  // the map label waits for the cinematic
    // Discards what creating the view recorded, so that anything found below comes from the wheel
    // or the skill key.
    NbRecordsClear();
    Mouse(FRAME_MSG_MOUSE_WHEEL, 120, 0);
    Key(164);
    EXPECT_TRUE(NbRecords().empty());
    // Each frame of the cinematic drops the view's cursor art.
    char16_t path[3];
    // Set after Enter, so it can only be gone below because the render message dropped it.
    FrameSetCursorArt(view, UiArtPath(9075, path), {0, 0});
    const FrameMsgRenderBegin begin{0.1f};
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    FrameCursorInfo cursor;
    // The call reports false when the frame has no cursor art.
    EXPECT_FALSE(FrameGetCursor(view, &cursor));
}

// Rectangles are measured upwards from the bottom of the 768 high view. The skill bar's top is 768
// - 708 = 60 and its bottom 60 - 52 = 8. The compass ends at 1016 and 760, so it keeps 8 from the
// right and top edges. All values are whole numbers, so they are compared exactly.
TEST_F(GmViewTest, TheHudLaysOutByTheWindowedForm) {
    Enter(MISSION_MAP_GAME);
    FrameLayoutUpdate();
    struct Case {
        int32_t code;
        FrameRect rect;
    } cases[] = {
        {101, {312, 8, 712, 60}},    // SkillBar: 708 down, 52 tall
        {12, {8, 48, 408, 248}},     // Chat
        {13, {864, 608, 1016, 760}},  // Compass
    };
    for (const Case &c : cases) {
        const FrameRect r = FrameGetFrameRect(Child(c.code));
        EXPECT_EQ(r.x0, c.rect.x0) << c.code;
        EXPECT_EQ(r.y0, c.rect.y0) << c.code;
        EXPECT_EQ(r.x1, c.rect.x1) << c.code;
        EXPECT_EQ(r.y1, c.rect.y1) << c.code;
    }
}

// Moves the camera far out along one axis at a time, so each axis has to trip the check by itself.
// Eye and target move together, which leaves the viewing direction as it was.
TEST_F(GmViewTest, AFrustumBeyondTheLimitIsLogged) {
    Enter(MISSION_MAP_GAME);
    // Throws away what creating the view may have logged.
    Log();
    GmViewSetProjection(view, {0, 0, -100}, {100, 0, -100}, 1.0f);
    EXPECT_TRUE(Log().empty());
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        float eye[3] = {0, 0, -100}, target[3] = {100, 0, -100};
        // This puts the eye near a million on the chosen axis: 1000001 on the first two, and
        // 999901 on the third, where it starts at -100.
        eye[axis] += 1000001;
        target[axis] += 1000001;
        GmViewSetProjection(view, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, 1.0f);
        const std::vector<std::string> lines = Log();
        // One heading, the field of view, the position, the target and eight points make 4 + 8 =
        // 12 lines.
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[0], "Invalid frustum:");
        // Finding the text at position 0 is a test for a prefix; the digits after it depend on the
        // formatting and are left open.
        EXPECT_EQ(lines[1].rfind("Fov = 1.0", 0), 0u);
        EXPECT_EQ(lines[2].rfind("Position = ", 0), 0u);
        EXPECT_EQ(lines[3].rfind("Target = ", 0), 0u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(lines[4 + i].rfind("Point " + std::to_string(i) + ": ", 0), 0u);
    }
}

TEST_F(GmViewTest, KeysPassTheStartMenuAndWorldMapGates) {
    Enter(MISSION_MAP_OUTPOST);
    // Key 139 is the hot key of start-menu item 7 (the Inventory), which
    // observers do without.
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    // The flag was raised after Enter, so the view still has a player's HUD, and what stops the
    // key is the check made when it is pressed.
    Key(139);
    EXPECT_EQ(Child(CODE_INVENTORY), 0u);
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    // The same key opens the window and, pressed again, closes it.
    Key(139);
    EXPECT_NE(Child(CODE_INVENTORY), 0u);
    Key(139);
    EXPECT_EQ(Child(CODE_INVENTORY), 0u);

    Key(140);  // the world map opens over 0.3 s
    const FrameId worldMap = Child(GM_CHILD_WORLD_MAP);
    ASSERT_NE(worldMap, 0u);
    // One timer message carries the whole 0.3 s, so the opening finishes in a single step without
    // running frames.
    const FrameMsgTimer timer{GM_VIEW_TIMER_WORLD_MAP, 0.3f};
    Send(FRAME_MSG_TIMER, &timer, nullptr);
    // The world map frame keeps its state in its user data. Once it is fully open, the rest of the
    // HUD is hidden.
    EXPECT_EQ(FrameGetUserData(worldMap), GM_WORLD_MAP_OPEN);
    EXPECT_FALSE(FrameIsShown(Child(GM_CHILD_CHAT)));
    // With the map open, the key that worked a moment ago must do nothing, and neither may the
    // wheel below.
    Key(139);
    EXPECT_EQ(Child(CODE_INVENTORY), 0u);
    NbRecordsClear();
    Mouse(FRAME_MSG_MOUSE_WHEEL, 120, 0);
    EXPECT_TRUE(NbRecords().empty());
    Key(140);
    // Closing takes effect with the key press itself; no timer is needed here as it was for
    // opening.
    EXPECT_EQ(FrameGetUserData(worldMap), GM_WORLD_MAP_CLOSED);
    EXPECT_TRUE(FrameIsShown(Child(GM_CHILD_CHAT)));
    // Shows that the gate was lifted along with the map.
    Key(139);
    EXPECT_NE(Child(CODE_INVENTORY), 0u);
}

TEST_F(GmViewTest, TheWorldMapsCloseButtonClosesIt) {
    Enter(MISSION_MAP_OUTPOST);
    Key(140);
    const FrameId worldMap = Child(GM_CHILD_WORLD_MAP);
    ASSERT_NE(worldMap, 0u);
    const FrameMsgTimer timer{GM_VIEW_TIMER_WORLD_MAP, 0.3f};
    Send(FRAME_MSG_TIMER, &timer, nullptr);
    ASSERT_EQ(FrameGetUserData(worldMap), GM_WORLD_MAP_OPEN);
    // Stands in for the map's close button, which reports to the view through this notification.
    FrameNotifyParent(worldMap, WORLD_MAP_NOTIFY_CLOSE, 0, 0);
    EXPECT_EQ(FrameGetUserData(worldMap), GM_WORLD_MAP_CLOSED);
    EXPECT_TRUE(FrameIsShown(Child(GM_CHILD_CHAT)));
    // Once closed, another close changes nothing.
    FrameNotifyParent(worldMap, WORLD_MAP_NOTIFY_CLOSE, 0, 0);
    EXPECT_EQ(FrameGetUserData(worldMap), GM_WORLD_MAP_CLOSED);
}

// Unlike key 139, these keys do not toggle. The second key must leave the very same frame in
// place, so the ids are compared: a window closed and opened again would have another one.
TEST_F(GmViewTest, InventoryKeysOpenItOnlyWhenClosed) {
    Enter(MISSION_MAP_OUTPOST);
    NbRecordsClear();
    Key(179);
    const FrameId inventory = Child(CODE_INVENTORY);
    ASSERT_NE(inventory, 0u);
    EXPECT_TRUE(FrameHasClass(inventory, InventoryProc));
    // Open, the window takes the bag keys itself.
    Key(180);
    EXPECT_EQ(Child(CODE_INVENTORY), inventory);
}

// Keys 164, 165 and 171 stand for the first, second and eighth slot: 164 + 7 = 171. The empty
// eighth slot must send nothing, so just two messages are expected.
TEST_F(GmViewTest, SkillKeysUseTheControlledCharactersSlots) {
    Enter(MISSION_MAP_GAME);
    constexpr uint32_t ATTACK = 12, OTHER = 13;
    // The type decides the message: this skill goes out as 46, while the other, whose type is left
    // alone, goes out as 77.
    world->Skill(ATTACK).type = 14;
    const uint32_t skills[8] = {ATTACK, OTHER, 0, 0, 0, 0, 0, 0};
    const uint32_t copies[8] = {};
    CharCliSkillbarSetBar(AGENT, 8, skills, 8, copies, 1);
    // Drops what entering and filling the bar sent, so only the key presses are compared.
    world->TakeSent();
    Key(164);
    Key(165);
    Key(171);  // an empty slot
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{46, ATTACK, 0, 0, 0}, {77, OTHER, 0, 0, 0}}));
}

// At file level because a frame procedure has no access to the fixture. Each case clears it first.
std::vector<uint32_t> s_petToggles;
// Registers for the toggle message when created, so that the broadcast reaches it, and keeps the
// message's first word, the pet's agent. Everything is then passed on to the default procedure.
int32_t PetToggleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, 0x100001af);
    if (hdr->msgId == 0x100001af)
        s_petToggles.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

// One chat post as the tests compare it. The text is an owned copy of the coded string, so it
// stays valid after the message has been handled.
struct ChatLine {
    uint32_t channel;
    std::u16string text;
    bool operator==(const ChatLine &) const = default;
};
// The test library finds this by its name and argument when a comparison fails. Coded text is not
// readable as such, so its words are printed in hex. It has to stay in the same namespace as
// ChatLine to be found.
void PrintTo(const ChatLine &line, std::ostream *os) {
    *os << line.channel << ':';
    for (char16_t word : line.text)
        *os << ' ' << std::hex << uint32_t(word) << std::dec;
}
// Posts in the order they arrived; the tests compare the order too.
std::vector<ChatLine> s_chat;

// Collects every chat post while the frame lives. It must be created before the view, since the
// view posts its notices during its own creation.
int32_t ChatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_CHAT_POST);
    if (hdr->msgId == UI_MSG_CHAT_POST) {
        const CommChatPost *post = static_cast<const CommChatPost *>(msg);
        s_chat.push_back({post->channel, post->codedText});
    }
    return FrameDefProc(hdr, msg, out);
}

// The points notice needs at least 10 unspent points that are also more than half of the total. So
// 10 of 19 posts (half is 9.5), 10 of 20 does not, and 9 of 10 fails on the count alone. The
// notices for an empty bar and an empty hand appear on a game map but not in an outpost.
TEST_F(GmViewTest, HeroesWithUnspentPointsOrAnEmptyBarOrHandAreNamedAtStart) {
    constexpr uint32_t HERO_AGENT = 20;
    // No mission of the tables carries the guide flag, so the guide case
    // posts again over a record that does.
    ConstMission guideMission{};
    guideMission.flags = 0x40000;
    // The notices name the keys that open the matching windows, so the expected texts are built
    // from the key names.
    const std::u16string attribKey = ConstKeyGetName(143);
    const std::u16string inventoryKey = ConstKeyGetName(139);
    // Builds the expected line in two layers: the inner text holds the number of points and the
    // key name, the outer one the hero's name and the inner text. The closing 0 ends the variable
    // argument list.
    const auto pointsNotice = [&](const char16_t *name, uint32_t points) {
        const char16_t *inner = TextEncode(56362, TEXT_PARAM_NUM1, points, TEXT_PARAM_CODED1, attribKey.c_str(), 0u);
        return ChatLine{11, TextEncode(1643, TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1 + 1, inner, 0u)};
    };
    const ChatLine noSkills{11, TextEncode(56560, TEXT_PARAM_CODED1, attribKey.c_str(), 0u)};
    const ChatLine noWeapon{11, TextEncode(56561, TEXT_PARAM_CODED1, inventoryKey.c_str(), 0u)};
    const ChatLine guide{11, TextEncode(82876, TEXT_PARAM_CODED1, TextEncodeId(82779), 0u)};
    struct Case {
        const char *what;
        uint32_t map, hero;
        // Null keeps the mission that the view found for itself.
        const ConstMission *mission;
        const char16_t *recordName;
        uint32_t avail, total;
        bool skill, weapon;
        std::vector<ChatLine> expected;
    } cases[] = {
        {"ten points over half", MISSION_MAP_OUTPOST, 5, nullptr, u"Ash", 10, 19, true, true,
         {pointsNotice(u"Ash", 10)}},
        {"nine points", MISSION_MAP_OUTPOST, 5, nullptr, u"Ash", 9, 10, true, true, {}},
        {"exactly half", MISSION_MAP_OUTPOST, 5, nullptr, u"Ash", 10, 20, true, true, {}},
        {"unnamed record takes the agent's name", MISSION_MAP_OUTPOST, 5, nullptr, u"", 12, 12, true, true,
         {pointsNotice(u"Wren", 12)}},
        {"bare hero on a game map", MISSION_MAP_GAME, 5, nullptr, u"Ash", 0, 0, false, false, {noSkills, noWeapon}},
        {"bare hero in an outpost", MISSION_MAP_OUTPOST, 5, nullptr, u"Ash", 0, 0, false, false, {}},
        {"guide hero on a guide mission", MISSION_MAP_OUTPOST, 16, &guideMission, u"Ash", 0, 0, true, true, {guide}},
        {"guide hero elsewhere", MISSION_MAP_OUTPOST, 16, nullptr, u"Ash", 0, 0, true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The old world is destroyed before the new one is made. The assignment alone would
        // construct the second while the first still existed.
        world.reset();
        world = std::make_unique<CharCliTestWorld>();
        world->Enter(HERO_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        // Differs from the record's name, so the posted text shows which of the two was used.
        CharCliAgentSetNameOverride(HERO_AGENT, u"Wren");
        const uint32_t hero[8] = {c.hero, 1, 1, 0, 0, 0, 0, 0};
        // Only a hired (mercenary) hero's record has a name of its own.
        CharCliHeroDataAdd(hero, c.recordName[0] ? 1 : 0, nullptr, nullptr, c.recordName);
        CharCliHeroActivate(c.hero, HERO_AGENT, 0, 0);
        CharCliAttribCreate(HERO_AGENT, c.avail, c.total);
        // One skill in one slot is enough for the bar not to count as empty; the weapon below does
        // the same for the hand.
        if (c.skill)
            CharCliSkillbarSetSlot(HERO_AGENT, 3, 1, 0);
        if (c.weapon)
            CharCliCharGet(HERO_AGENT)->SetEquipment(0, 77);
        s_chat.clear();
        // Has to exist before Enter, because the notices are posted while the view is being
        // created.
        const FrameId recorder = FrameCreate(0, 0, 0, ChatProc, 0, nullptr);
        Enter(c.map);
        if (c.mission) {
            // Swaps the mission in the running view, forgets what creation posted and asks for the
            // notices again, so only the second round is compared.
            GmViewGetState()->mission = c.mission;
            s_chat.clear();
            GmViewPostHeroNotices();
        }
        EXPECT_EQ(s_chat, c.expected);
        FrameDestroy(view);
        view = 0;
        FrameDestroy(recorder);
    }
}

// Follows one player through four views: without a guild, with one, with a message of the day as
// well, and on a map that is no outpost. Each step builds on the guild state the step before left
// behind.
TEST_F(GmViewTest, AnOutpostRemindsOfTheGuildsNameAndMessageOfTheDay) {
    GuildCliMsgRegister();
    CharTestWire wire({{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}}, {{g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
    // Encodes a server message by its definition and feeds it through the wire, so the guild
    // client learns of it the way it would in play.
    const auto server = [&](uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_guildRecvDefs, id, values)));
    };
    std::vector<uint32_t> guid(16, 0);
    guid[0] = 9;
    // Channel 10 for all guild lines; the hero notices use 11.
    const auto line = [](uint32_t text, const char16_t *literal) {
        return ChatLine{10, TextEncode(text, TEXT_PARAM_STR1, literal, 0u)};
    };
    const ChatLine name = line(32923, u"Wardens"), motd = line(32921, u"Raid at nine"), author = line(32922, u"Ash");
    const FrameId recorder = FrameCreate(0, 0, 0, ChatProc, 0, nullptr);
    bool entered = false;
    // Creates a view on the map, returns what it posted while being created and destroys it again.
    // The character enters the world the first time only, after which just the view is made anew.
    const auto enter = [&](uint32_t map) {
        s_chat.clear();
        if (!entered) {
            Enter(map);
            entered = true;
        } else {
            // The controlled character is there already: only the view anew.
            MissionCliContextGet()->map = map;
            view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
            FrameSetRect(view, {0, 0}, {1024, 768});
            FrameLayoutUpdate();
        }
        const std::vector<ChatLine> got = s_chat;
        FrameDestroy(view);
        view = 0;
        return got;
    };
    // No guild: nothing to remind of.
    EXPECT_EQ(enter(MISSION_MAP_OUTPOST), std::vector<ChatLine>{});
    // After these two messages the player belongs to the guild, but there is no message of the day
    // yet, so the name alone is expected.
    server(291, {9, guid, u"Wardens", u"WRD", 25, 1, 2, 3, 4, 5, 600, 7, 1, 500, 0});
    server(283, {9, guid, 2});
    EXPECT_EQ(enter(MISSION_MAP_OUTPOST), std::vector<ChatLine>{name});
    // Adds the message and its author; the three lines must come in the order name, message,
    // author.
    server(306, {u"Raid at nine", u"Ash"});
    EXPECT_EQ(enter(MISSION_MAP_OUTPOST), (std::vector<ChatLine>{name, motd, author}));
    // Only outposts post them.
    EXPECT_EQ(enter(MISSION_MAP_GAME), std::vector<ChatLine>{});
    FrameDestroy(recorder);
}

// The two pets have different owners, so the recorded agent shows whose pet the key looked up. The
// keys do not run in step with the slots: 224 is slot 0, but 255 is slot 4 and 257 slot 6.
TEST_F(GmViewTest, PetKeysToggleTheCommanderWindowOfTheOwnersPet) {
    Enter(MISSION_MAP_GAME);
    constexpr uint32_t HERO = 5, HERO_AGENT = 20, MY_PET = 30, HEROS_PET = 31;
    world->Enter(HERO_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
    const uint32_t hero[8] = {HERO, 1, 1, 0, 0, 0, 0, 0};
    CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Ash");
    CharCliHeroActivate(HERO, HERO_AGENT, 0, 0);
    CharCliPetAdd(MY_PET, AGENT, u"Rook", 0, 0, 0);
    CharCliPetAdd(HEROS_PET, HERO_AGENT, u"Wren", 0, 0, 0);
    // Puts the hero in slot 4 alone; the keys for slots 0 and 6 must then send nothing at all.
    GmContextGet()->heroCommanderSlot[4] = HERO;
    const FrameId recorder = FrameCreate(0, 0, 0, PetToggleProc, 0, nullptr);
    struct Case {
        uint32_t key;
        std::vector<uint32_t> toggled;
    } cases[] = {
        {223, {MY_PET}},      // the controlled character's
        {255, {HEROS_PET}},   // the hero in commander slot 4
        {224, {}},            // slot 0 is free
        {257, {}},            // slot 6 is free
    };
    for (const Case &c : cases) {
        s_petToggles.clear();
        Key(c.key);
        EXPECT_EQ(s_petToggles, c.toggled) << c.key;
    }
    FrameDestroy(recorder);
}

// Pairs of the message id and its second word, which is an agent for the first message and a
// player number for the second.
std::vector<std::pair<uint32_t, uint32_t>> s_selected;
// Records both selection messages in one list, so a test sees which kind was sent as well as for
// whom.
int32_t SelectRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        FrameRegisterMsg(hdr->frameId, 0x100000b1);
        FrameRegisterMsg(hdr->frameId, 0x100000b2);
    }
    if (hdr->msgId == 0x100000b1 || hdr->msgId == 0x100000b2) {
        const auto *words = static_cast<const uint32_t *>(msg);
        EXPECT_EQ(words[0], 0x4u);  // no interaction
        s_selected.emplace_back(hdr->msgId, words[1]);
    }
    return FrameDefProc(hdr, msg, out);
}

// Covers stepping through the party with keys 202 and 203 and picking the last marked target with
// key 159. Players are selected by player number, henchmen by agent.
TEST_F(GmViewTest, PartyKeysCycleOverMembersHereAndSelectTheLastMarkedTarget) {
    Enter(MISSION_MAP_GAME);
    PartyCliMsgRegister();
    CharTestWire wire({{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}}, {{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
    const auto server = [&](uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_partyRecvDefs, id, values)));
    };
    // Party 5 in member order: the player, player 11 (not on this map),
    // henchman 200 (here), henchman 201 (not here).
    constexpr uint32_t HERE = 200, AWAY = 201;
    // Messages 472 and 473 enclose the member messages, and the order of those fixes the order the
    // keys step through.
    server(472, {5});
    server(465, {5, PLAYER, 0});
    server(465, {5, 11, 0});
    server(453, {5, HERE, u"Here", 1, 2});
    server(453, {5, AWAY, u"Away", 1, 2});
    server(473, {5});
    server(440, {5, 1});  // the player's own party
    // Only this henchman gets an agent in the world; the other stays a name in the party list.
    world->Enter(HERE, CHAR_CLASS_MONSTER_BASE + 1);
    // The fourth member, index 3, must have arrived, or the wrapping cases below would prove
    // nothing.
    ASSERT_NE(PartyCliPartyGetMember(0, 3), nullptr);
    ASSERT_EQ(CharCliPlayerGetAgent(PLAYER), AGENT);
    const FrameId recorder = FrameCreate(0, 0, 0, SelectRecorderProc, 0, nullptr);
    constexpr uint32_t AGENT_MSG = 0x100000b1, PLAYER_MSG = 0x100000b2;
    struct Case {
        // The members are 0 the player, 1 player 11, 2 HERE and 3 AWAY, of whom 1 and 3 are not on
        // the map. Forward from 0 skips 1 and lands on 2; forward from 2 skips 3 and wraps to 0.
        // Backward from 0 wraps to 3, skips it and lands on 2. Modifier 4 turns key 202 around.
        uint32_t target, key, modifiers;
        std::pair<uint32_t, uint32_t> selected;
    } cases[] = {
        {AGENT, 202, 0, {AGENT_MSG, HERE}},   // player 11 is skipped
        {HERE, 202, 0, {PLAYER_MSG, PLAYER}}, // wraps past the absent henchman
        {AGENT, 203, 0, {AGENT_MSG, HERE}},
        {AGENT, 202, 4, {AGENT_MSG, HERE}},   // reversed: back
        {0, 202, 0, {PLAYER_MSG, PLAYER}},    // no target: from the end
        {0, 203, 0, {AGENT_MSG, HERE}},
    };
    for (const Case &c : cases) {
        // Sets the target from which the key starts to step.
        AvSelectSetManualTarget(c.target);
        s_selected.clear();
        Key(c.key, c.modifiers);
        EXPECT_EQ(s_selected, (std::vector<std::pair<uint32_t, uint32_t>>{c.selected}))
            << c.target << " " << c.key << " " << c.modifiers;
    }
    // Key 159 selects the target the party marked last; unmarking falls back
    // to the one marked before.
    struct Marked {
        // A marker of 0 takes the player's mark away; a player of 0 leaves the marks untouched for
        // that row.
        uint32_t player, marker;
        std::vector<std::pair<uint32_t, uint32_t>> selected;
    } marks[] = {
        {0, 0, {}},  // nothing marked
        {11, AWAY, {{AGENT_MSG, AWAY}}},
        {PLAYER, HERE, {{AGENT_MSG, HERE}}},
        {PLAYER, 0, {{AGENT_MSG, AWAY}}},
        {11, 0, {}},
    };
    // The marks carry over from row to row, so the order of the rows matters: player 11 marks
    // AWAY, then the player marks HERE, which wins as the later one. When that is taken back, AWAY
    // is the last again. AWAY is selected although it is not on the map, unlike in the stepping
    // above.
    for (const Marked &m : marks) {
        if (m.player)
            PartyCliSetPlayerMarker(m.player, m.marker);
        s_selected.clear();
        Key(159);
        EXPECT_EQ(s_selected, m.selected) << m.player << " " << m.marker;
    }
    FrameDestroy(recorder);
}

// The modifiers must match 6 exactly: 2 lacks a bit and 7 has one too many, and neither may
// toggle.
TEST_F(GmViewTest, DeveloperKeysNeedAGameMasterAndExactlyTheirModifiers) {
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Enter(MISSION_MAP_GAME);
    struct Case {
        uint32_t modifiers;
        bool toggles;
    } cases[] = {{6, true}, {2, false}, {7, false}};
    for (const Case &c : cases) {
        // The flag toggles, so the test compares it with its state before the key and not with a
        // fixed value.
        const uint32_t before = GmViewGetState()->flags & GM_VIEW_SKILL_DEBUG;
        Key(76, c.modifiers);
        EXPECT_EQ((GmViewGetState()->flags & GM_VIEW_SKILL_DEBUG) != before, c.toggles) << c.modifiers;
    }
}

TEST_F(GmViewTest, TheFreeCameraTakesItsKeysOnceSwitchedOn) {
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Enter(MISSION_MAP_GAME);
    // Remembered because the camera settings outlast the view, and SetUp resets only the rig.
    const float scale = GmCamGetState()->settings.freeSpeedScale;
    Key(70, 6);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FREE), 1u);
    // Each press multiplies the speed by 0.75, so two give 0.75 * 0.75 = 0.5625. That the keys
    // work at all depends on the free camera being on.
    Key(7);
    Key(7);
    EXPECT_FLOAT_EQ(GmCamGetState()->settings.freeSpeedScale, scale * 0.5625f);
    Key(70, 6);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FREE), 0u);
    GmCamGetState()->settings.freeSpeedScale = scale;
}

TEST_F(GmViewTest, MouseButtonsLookAndWalk) {
    Enter(MISSION_MAP_GAME);
    // The right button (2) looks, unless the middle one (1) already does.
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, FRAME_MOUSE_BUTTON2);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_MOUSE), 1u);
    Mouse(FRAME_MSG_MOUSE_UP, 2, 0);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_MOUSE), 0u);
    // The middle button is already in the held mask here, so the right one must not start the
    // mouse look.
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_BUTTON2);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_MOUSE), 0u);

    // A left click on the ground walks there, except in mission 467: the
    // camera high over the character, the click's ray meets the map's ground.
    AgentPoint at;
    AgentGetPosition(AGENT, &at);
    // Looks straight down from 400 above the character; negative z is up. North serves as the up
    // vector because the vertical one would be parallel to the line of sight.
    const float eye[3] = {at.x, at.y, -400}, target[3] = {at.x, at.y, 0}, north[3] = {0, 1, 0};
    // No frame is rendered here, so the transforms that the click's ray depends on are set by
    // hand.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 5000, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, north);
    struct Case {
        uint32_t mission;
        bool walks;
    } cases[] = {{0, true}, {467, false}};
    for (const Case &c : cases) {
        // Written into the running view's state, so both cases share one view and differ in the
        // mission alone.
        GmViewGetState()->missionId = c.mission;
        world->TakeSent();
        // A press and a release at the same point make a click; a press alone is not enough for
        // the walk.
        Mouse(FRAME_MSG_MOUSE_DOWN, 0, FRAME_MOUSE_BUTTON0);
        Mouse(FRAME_MSG_MOUSE_UP, 0, 0);
        bool walked = false;
        for (const CharTestWords &sent : world->TakeSent())
            walked |= sent[0] == CHAR_MSG_WALK_TO_POINT;
        EXPECT_EQ(walked, c.walks) << c.mission;
    }
    // The transforms are global and would otherwise carry this camera into later tests.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

// Frames of the view as the frame system runs them: update, then tick.
std::vector<uint32_t> RunFrames(GmViewTest *test, CharCliTestWorld *world, int frames) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < frames; ++i) {
        const FrameMsgUpdate update{1.0f / 60, 1.0f / 60, 0};
        const FrameMsgTick tick{1.0f / 60, 1.0f / 60};
        test->SendPublic(FRAME_MSG_UPDATE, &update);
        test->SendPublic(FRAME_MSG_TICK, &tick);
        world->Step(16);
        for (const CharTestWords &sent : world->TakeSent())
            ids.push_back(sent[0]);
    }
    return ids;
}

// Asks only whether the message was sent at all, since its number over several frames is not
// fixed.
bool Contains(const std::vector<uint32_t> &ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(GmViewTest, WalkingKeysAndButtonsMoveTheControlledCharacter) {
    Enter(MISSION_MAP_GAME);
    const uint32_t agent = AGENT;
    // Gives the camera its agent to follow; the wheel and drag tests do the same before they read
    // the rig.
    FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, &agent, nullptr);
    // Lets the view settle and drains earlier messages, so the movement found next comes from the
    // key.
    RunFrames(this, world.get(), 2);
    const FrameMsgKey forward{GMWALK_KEY_FORWARD, 0, 0};
    // Only the down message is sent, so the key stays held through the next five frames.
    Send(FRAME_MSG_KEY_DOWN, &forward, nullptr);
    EXPECT_TRUE(Contains(RunFrames(this, world.get(), 5), CHAR_MSG_MOVE_DIRECTION));
    Send(FRAME_MSG_KEY_UP, &forward, nullptr);
    // Letting go is reported as a position, which ends the movement.
    EXPECT_TRUE(Contains(RunFrames(this, world.get(), 5), CHAR_MSG_POSITION));
    // Left and right held: the two-button walk goes straight ahead.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_BUTTON2);
    EXPECT_TRUE(Contains(RunFrames(this, world.get(), 5), CHAR_MSG_MOVE_DIRECTION));
}

TEST_F(GmViewTest, TheWheelZoomsByWholeNotches) {
    Enter(MISSION_MAP_GAME);
    const uint32_t agent = AGENT;
    FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, &agent, nullptr);
    const float before = GmCamGetState()->rig.distanceTarget;
    // The turn is signed but travels in an unsigned field. The remainder is not carried over: if
    // it were, -119 and the 120 below would add up to 1 and the camera would not move.
    Mouse(FRAME_MSG_MOUSE_WHEEL, uint32_t(-119), 0);  // less than a notch
    EXPECT_EQ(GmCamGetState()->rig.distanceTarget, before);
    Mouse(FRAME_MSG_MOUSE_WHEEL, 120, 0);
    // One full notch brings the camera 93.75 closer.
    EXPECT_FLOAT_EQ(GmCamGetState()->rig.distanceTarget, before - 93.75f);
}

TEST_F(GmViewTest, ARightButtonDragTurnsTheCamera) {
    Enter(MISSION_MAP_GAME);
    const uint32_t agent = AGENT;
    FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, &agent, nullptr);
    const FrameMsgUpdate update{1.0f / 60, 1.0f / 60, 0};
    // One update first, so the rig has taken up its agent before the yaw is read.
    Send(FRAME_MSG_UPDATE, &update, nullptr);
    const float before = GmCamGetState()->rig.yawTarget;
    // A move of 50 across and 0 down, with the right button in the held mask. It should turn the
    // yaw by 50 * -0.0013962634, about -0.0698.
    const FrameMsgMouse drag{0, 0, 50, 0, 1, FRAME_MOUSE_BUTTON2, 0};
    Send(FRAME_MSG_MOUSE_DELTA, &drag, nullptr);
    EXPECT_NEAR(GmCamGetState()->rig.yawTarget - before, 50 * -0.0013962634f, 1e-5f);
}

TEST_F(GmViewTest, TheDamageMonitorWindowListsTheSkillsThatHurtThePlayer) {
    // The skill gets its name before the view and its monitor exist.
    world->Skill(9).nameId = 9000;
    Enter(MISSION_MAP_GAME);
    const FrameId monitor = Child(14);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(FrameHasClass(monitor, GmDmgMonitorProc));
    // Damage 12 from skill 9, as the row's answer below confirms.
    const GmDmgHit hit{12, 9};
    FrameBroadcastMsg(AV_MSG_CHAR_POINTS, &hit, nullptr);
    const FrameId list = FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST);
    const FrameId row = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0);
    ASSERT_TRUE(row);
    GmDmgHit shown{};
    // The row is asked for its hit by message, so the test checks the data behind the row and not
    // the text it draws.
    FrameSendMsg(row, GM_DMG_ROW_MSG_GET_HIT, nullptr, &shown);
    EXPECT_EQ(shown.skill, 9u);
    EXPECT_EQ(shown.damage, 12u);
}

}  // namespace
