#include "ui/uigame.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "chat/ctapi.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/cpsapi.h"
#include "composite/cpsint.h"
#include "const/constmission.h"
#include "download/dlapi.h"
#include "ui/loading/ldframe.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/mscliman.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/gctrans.h"
#include "param/param.h"
#include "party/cli/pyclimsg.h"
#include "pref/prapi.h"
#include "ui/char/uicharselect.h"
#include "ui/char/charsummary.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctltexturecache.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmworld.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uipregame.h"

namespace {

const uint8_t KEY[16] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A mission of the given type (an outpost for the district test).
uint32_t FindMissionOfType(uint32_t type) {
    for (uint32_t m = 1; m < MISSIONS; ++m) {
        if (ConstMissionGetClientData(m).type == type)
            return m;
    }
    return 0;
}

class UiGameTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        previousProp = PropContextGet();
        prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        // Started with the client, before any map loads.
        MapVisInit();
        TimeSetContext(132000000000000000ull, 1000);
        PrefInitialize();
        UiRoadTestInstallServices();
        GcStoreClear();
        ParamReset();
        // The shell's context holds the game-UI context the game screen keeps its records in.
        GmContextCreate();
        NbReset();
                MissionCliContext *c = MissionCliContextGet();
        memcpy(c->characterId, KEY, 16);
        c->map = MISSION_MAPS;
        c->playerFlags = 0;
        c->gameFlags = 0;
        // The account lists a character, so the select page stays (an
        // account without any goes straight on to creation).
        GcAcctClearCharacters();
        GcApiClearAccount();
        ASSERT_TRUE(GcAcctFindCharacter(u"Tamsin Vale", true));
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_NAME);
        game = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 2, UiGameProc, 0, u"Game");
        // Logged in: character selection.
        FrameSendMsg(Child(UI_GAME_CHILD_PREGAME), PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
    }
    void TearDown() override {
        if (game && FrameIsValid(game))
            FrameDestroy(game);
        GmContextDestroy();
        GcAcctClearCharacters();
        GcApiClearAccount();
        UiRoadTestRemoveServices();
        GcStoreClear();
        ParamReset();
        TextFlushBuffers();
        if (prop) {
            // The game screen's map load made a world (the default map, as
            // the test's paths name no file); it goes with its agent views.
            GmWorldUnload();
            MapTestUnload();
            MapVisShutdown();
            PropContextSet(previousProp);
            PropContextDestroy(prop);
        }
        FrameSystemTest::TearDown();
    }
    // Child codes of the Game frame, in order.
    std::vector<int32_t> Children() const {
        std::vector<int32_t> codes;
        for (FrameId c = FrameGetRelation(game, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(game, FRAME_RELATION_NEXT_CHILD, c))
            codes.push_back(FrameGetChildCode(c));
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(game, code); }
    static void Broadcast(uint32_t msgId, const void *msg) { FrameBroadcastMsg(msgId, msg, nullptr); }
    void Notify(int32_t child, int32_t code, const void *param = nullptr) {
        FrameNotifyParent(Child(child), code, reinterpret_cast<intptr_t>(param), 0);
    }
    static void Tick() {
        const FrameMsgTick tick{0.02f, 0.02f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    static bool Recorded(const std::string &line) {
        const std::vector<std::string> lines = NbRecords();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The login client's report that the game connection ended, as the
    // mission client hears it.
    static void Left(uint32_t code) { MissionCliOnLoginEvent(MISSION_EVENT_DISCONNECT, &code, sizeof(code)); }
    // The connection lost while in a map: the mission client keeps the
    // record to reconnect with.
    static void LostInOutpost() {
        WriteReconnectRecord();
        MissionCliContextGet()->gameFlags |= MISSION_GAME_FLAG_RECONNECT;
        Left(7);
    }
    static bool ChatEmpty() {
        uint32_t position = 0, channel = 0;
        uint64_t time = 0;
        return !ChatLogGet(&position, &channel, &time);
    }
    static void WriteReconnectRecord() {
        MissionCliContext *c = MissionCliContextGet();
        c->transfer = {3, 120, MISSION_MAP_GAME, {10, 11, 12, 13, 14, 15}, 16, 0, 17};
        uint8_t record[MISSION_RECONNECT_BYTES];
        MissionCliReconnectBuild(TimeGetMinutes(), record);
        GcStoreWrite(MISSION_RECONNECT_FILE_ID, 0, record, MISSION_RECONNECT_BYTES);
    }
    // Plays the character whose stored summary remembers the map.
    void Play(uint32_t lastMap) {
        CharSummary s;
        s.map = lastMap;
        std::vector<uint8_t> summary;
        CharSummaryWrite(s, &summary);
        CharPlayRecord record{};
        memcpy(record.characterId, KEY, 16);
        record.statusOverride = 4;
        record.summaryBytes = uint32_t(summary.size());
        memcpy(record.summary, summary.data(), summary.size());
        Notify(UI_GAME_CHILD_PREGAME, 12, &record);
    }

    FrameId game = 0;
    PropContext *prop = nullptr;
    PropContext *previousProp = nullptr;
};

using Codes = std::vector<int32_t>;

TEST_F(UiGameTest, ScriptedRoadOfBroadcastsMovesTheScreensAndBoxes) {
    const uint32_t outpost = FindMissionOfType(0);
    uint32_t mapResult = 0;
    const MissionCliMapLoad load{u"\x101\x100", outpost, MISSION_MAP_OUTPOST, 10, 20, 0.5f, 3, &mapResult};
    const MissionCliTransferBegin begin{outpost, 0, 1};
    const uint32_t leaveToSelection[2] = {1, 1};
    const uint32_t leaveLogOut[2] = {1, 0};
    const MissionCliConnectResult connect106{106, {}, 0}, connect116{116, {}, 0}, connect42{42, {}, 0},
        connect5{5, {}, 0}, connect0{0, {}, 0};
    const uint8_t zero[16] = {};
    struct Step {
        const char *what;
        std::function<void()> act;
        uint32_t state;
        Codes children;
        bool world = false;  // a map is current, with the agent views on it
    };
    const Step road[] = {
        {"start", [] {}, UI_STATE_PREGAME_CHAR_SELECT, {5}},
        {"play", [&] { Play(outpost); }, UI_STATE_PREGAME_CHAR_SELECT, {5, 13}},
        {"refused 106", [&] { Broadcast(UI_MSG_CONNECT_RESULT, &connect106); }, UI_STATE_ACCOUNT_EDIT, {2, 5, 14}},
        {"play again", [&] {
             FrameDestroy(Child(UI_GAME_CHILD_ACCOUNT_EDIT));
             FrameDestroy(Child(UI_GAME_CHILD_CONNECT_BOX));
             UiGameEnter(outpost, zero, 4, 0, nullptr);
         }, UI_STATE_PREGAME_CHAR_SELECT, {5, 13}},
        {"connected", [&] {
             // The broadcasts stand for the mission client's answers: its
             // travel has ended (a running one keeps the game-left away).
             MissionCliContextGet()->gameFlags = 0;
             Broadcast(UI_MSG_CONNECT_RESULT, &connect0);
         }, UI_STATE_PREGAME_CHAR_SELECT, {5}},
        {"loading starts", [&] { Broadcast(UI_MSG_LOADING_START, &begin); }, UI_STATE_LOADING, {0}},
        {"map load", [&] { Broadcast(UI_MSG_MAP_LOAD, &load); }, UI_STATE_LOADING, {0}, true},
        {"game view", [&] { Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr); }, UI_STATE_GAME, {0, 6}, true},
        {"leaving", [&] { Broadcast(UI_MSG_GAME_LEAVE, leaveToSelection); }, UI_STATE_GAME_LEAVING, {0, 6}, true},
        {"left", [&] { Left(0); }, UI_STATE_PREGAME_CHAR_SELECT, {5}},
        {"loading again", [&] { Broadcast(UI_MSG_LOADING_START, &begin); }, UI_STATE_LOADING, {0}},
        {"game again", [&] { Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr); }, UI_STATE_GAME, {0, 6}},
        {"leaving to log out", [&] {
             ChatLogAdd(TextEncodeId(23), 1);
             Broadcast(UI_MSG_GAME_LEAVE, leaveLogOut);
         }, UI_STATE_GAME_LEAVING, {0, 6}},
        {"left with error 3", [&] { Left(3); }, UI_STATE_PREGAME_LOGIN, {5, 17}},
        {"refused 116", [&] { Broadcast(UI_MSG_CONNECT_RESULT, &connect116); }, UI_STATE_ACCOUNT_EDIT, {2, 5, 14, 17}},
        {"refused 42", [&] { Broadcast(UI_MSG_CONNECT_RESULT, &connect42); }, UI_STATE_ACCOUNT_EDIT,
         {2, 5, 14, 16, 17}},
        {"game, then disconnected", [&] {
             Broadcast(UI_MSG_LOADING_START, &begin);
             Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
             LostInOutpost();
         }, UI_STATE_LOADING, {0, 9}},
        {"reconnect chosen", [&] { Notify(UI_GAME_CHILD_RECONNECT, UI_NOTIFY_DONE); }, UI_STATE_LOADING, {0}},
        {"reconnect fails", [&] { Broadcast(UI_MSG_CONNECT_RESULT, &connect5); }, UI_STATE_LOADING, {0, 9}},
        {"reconnect refused", [&] { Notify(UI_GAME_CHILD_RECONNECT, UI_NOTIFY_CANCEL); },
         UI_STATE_PREGAME_LOGIN, {5}},
    };
    for (const Step &s : road) {
        s.act();
        EXPECT_EQ(UiGetState(), s.state) << s.what;
        EXPECT_EQ(Children(), s.children) << s.what;
        EXPECT_EQ(MapIsLoaded(), s.world) << s.what;
    }
    EXPECT_EQ(mapResult, 1u);
    EXPECT_TRUE(Recorded("connect to 120"));
    EXPECT_TRUE(ChatEmpty());  // logging out emptied the chat window's lines
    // The second disconnect's reconnect dialog held its Yes button back.
}

// Play asks the mission client to travel; its cancel and retry are the
// net-wait box's and the connect error box's, and the login server's travel
// reply begins the transfer that opens the loading screen.
TEST_F(UiGameTest, PlayTravelsThroughTheMissionClientAndTheReplyOpensTheLoadingScreen) {
    const uint32_t outpost = FindMissionOfType(0);
    const uint32_t gameType = MissionCliGetGameType(outpost, 0);
    const std::string travel = "travel(" + std::to_string(gameType) + ", " + std::to_string(outpost) + ", ";
    const auto travels = [&] {
        size_t n = 0;
        for (const std::string &line : NbRecords())
            n += line.rfind(travel, 0) == 0;
        return n;
    };
    NbRecordsClear();
    Play(outpost);
    EXPECT_EQ(travels(), 1u);
    EXPECT_TRUE(MissionCliIsTravelling());
    Notify(UI_GAME_CHILD_NET_WAIT, UI_NOTIFY_CANCEL);
    EXPECT_TRUE(Recorded("cancel 15"));
    EXPECT_EQ(Children(), Codes{5});

    Play(outpost);
    EXPECT_EQ(travels(), 2u);
    GcPlayResult reply{};
    reply.values[0] = gameType;
    reply.values[1] = outpost;
    MissionCliOnLoginEvent(MISSION_EVENT_TRAVEL, &reply, sizeof(reply));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    EXPECT_EQ(Children(), Codes{0});
    EXPECT_TRUE(Recorded("connect to " + std::to_string(outpost)));

    // The game server cannot be reached: the error box's second button sends
    // the travel again.
    GcEnterResult refused{};
    refused.error = 5;
    MissionCliOnLoginEvent(MISSION_EVENT_CONNECT, &refused, sizeof(refused));
    ASSERT_NE(Child(UI_GAME_CHILD_CONNECT_ERROR), 0u);
    Notify(UI_GAME_CHILD_CONNECT_ERROR, UI_NOTIFY_CANCEL);
    EXPECT_EQ(travels(), 3u);
}

// A map with no game type to travel by (mission type 17 has none): the
// mission client sends nothing, so nothing would ever take the wait box down;
// the select page stays usable.
TEST_F(UiGameTest, ATravelTheMissionClientRefusesLeavesNoWaitBox) {
    const uint32_t nowhere = FindMissionOfType(17);
    ASSERT_EQ(MissionCliGetGameType(nowhere, 0), GAME_TYPES);
    NbRecordsClear();
    Play(nowhere);
    for (const std::string &line : NbRecords())
        EXPECT_NE(line.rfind("travel(", 0), 0u) << line;
    EXPECT_FALSE(MissionCliIsTravelling());
    EXPECT_EQ(Child(UI_GAME_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(Children(), Codes{5});
    EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
}

// Destroying the Game frame while in a game ends the mission client's game,
// which announces that the game was left: the frame on its way out opens no
// pre-game screen under itself (it would outlive it).
TEST_F(UiGameTest, DestroyWhileConnectedLeavesNoScreenBehind) {
    const std::function<uint32_t(FrameId)> count = [&](FrameId f) {
        uint32_t n = 1;
        for (FrameId c = FrameGetRelation(f, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(f, FRAME_RELATION_NEXT_CHILD, c))
            n += count(c);
        return n;
    };
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_CONNECTED;
    const uint32_t live = FrameLiveCount();
    const uint32_t own = count(game);
    FrameDestroy(game);
    game = 0;
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(FrameLiveCount(), live - own);
}

// The Game frame holds the skill icons' cache while it lives, preloads the
// icons a map lists and trims the cache when the game view goes.
TEST_F(UiGameTest, TheGameFrameHoldsPreloadsAndTrimsTheSkillIconCache) {
    CGmCtlTextureCache *cache = GmCtlSkillImageGetCache();
    ASSERT_NE(cache, nullptr);
    const uint32_t before = cache->GetCount();
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 150; ++i)
        ids.push_back(0x9200 + i);
    const MissionCliSkillFiles files{uint32_t(ids.size()), ids.data()};
    Broadcast(UI_MSG_MISSION_SKILL_FILES, &files);
    EXPECT_EQ(cache->GetCount(), before + 150);
    EXPECT_EQ(cache->GetReferenceCount(0x9200), 0);  // preloaded, not held
    Left(0);
    EXPECT_EQ(cache->GetCount(), GM_CTL_SKILL_IMAGE_CACHE_TRIM_LIMIT);
    EXPECT_EQ(cache->GetReferenceCount(0x9200), -1);  // the least recently used went first
    EXPECT_EQ(cache->GetReferenceCount(0x9200 + 149), 0);
    FrameDestroy(game);
    game = 0;
    EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);
}

TEST_F(UiGameTest, ReconnectDialogsCarryTheirCountdownFlagAndText) {
    WriteReconnectRecord();
    const MissionCliConnectResult connect187{187, {}, 0};
    Broadcast(UI_MSG_CONNECT_RESULT, &connect187);
    const FrameId dialog = Child(UI_GAME_CHILD_RECONNECT);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameGetChild(dialog, 2));                  // the countdown timer
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, 3)));  // Yes held back
    FrameDestroy(dialog);
    LostInOutpost();
    const FrameId lost = Child(UI_GAME_CHILD_RECONNECT);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(FrameGetChild(lost, 2));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(lost, 3)));
}

TEST_F(UiGameTest, StateQueryWhileCharacterCreationIsDestroyedFallsThrough) {
    static uint32_t s_stateSeen;
    s_stateSeen = UI_STATE_NONE;
    const FrameProc proc = [](const FrameMsgHdr *hdr, const void *msg, void *out) -> int32_t {
        if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS)
            return 0;
        if (hdr->msgId == FRAME_MSG_DESTROY)
            s_stateSeen = UiGetState();
        return FrameDefProc(hdr, msg, out);
    };
    const FrameId create = FrameCreate(game, 0, UI_GAME_CHILD_CHAR_CREATE, proc, 0, nullptr);
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    FrameDestroy(create);
    EXPECT_EQ(s_stateSeen, UI_STATE_PREGAME_CHAR_SELECT);
}

// The store's private codes mean other things to character creation, so the
// Game frame never runs the two side by side: asking for the store while
// character creation is open opens nothing, and neither hears the other.
TEST_F(UiGameTest, StoreIsNotOpenedWhileCharacterCreationRuns) {
    static std::vector<uint32_t> s_heard;
    s_heard.clear();
    const FrameProc proc = [](const FrameMsgHdr *hdr, const void *msg, void *out) -> int32_t {
        if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS)
            return 0;
        if (hdr->msgId >= 0x20000000 && hdr->msgId <= 0x20000010)
            s_heard.push_back(hdr->msgId);
        return FrameDefProc(hdr, msg, out);
    };
    const FrameId create = FrameCreate(game, 0, UI_GAME_CHILD_CHAR_CREATE, proc, 0, nullptr);
    for (uint32_t code = 0x20000000; code <= 0x20000010; ++code)
        FrameRegisterMsg(create, code);
    Notify(UI_GAME_CHILD_PREGAME, 10, reinterpret_cast<const void *>(uintptr_t(78)));
    EXPECT_EQ(Child(UI_GAME_CHILD_STORE), 0);
    EXPECT_TRUE(s_heard.empty());
    FrameDestroy(create);
}

// Character creation's outcomes: the created character is entered with its
// record's key, name, mission and summary; a cancel returns to selection;
// a creation that ended without playing logs out.
TEST_F(UiGameTest, CharacterCreationOutcomesEnterTheGameReturnOrLogOut) {
    const FrameProc proc = [](const FrameMsgHdr *hdr, const void *msg, void *out) -> int32_t {
        return FrameDefProc(hdr, msg, out);
    };
    const uint32_t outpost = FindMissionOfType(0);
    CharCreateResult result{};
    for (uint32_t i = 0; i < 16; ++i)
        result.key[i] = uint8_t(0x40 + i);
    StrCopy(result.name, u"Mia Rose", CHAR_CREATE_NAME_UNITS);
    result.mission = outpost;
    NbRecordsClear();
    FrameCreate(game, 0, UI_GAME_CHILD_CHAR_CREATE, proc, 0, nullptr);
    Notify(UI_GAME_CHILD_CHAR_CREATE, CHAR_CREATE_NOTIFY_PLAYING, &result);
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Mia Rose");
    uint8_t key[16];
    MissionCliGetCharacterId(key);
    EXPECT_EQ(memcmp(key, result.key, 16), 0);
    bool travelled = false;
    for (const std::string &line : NbRecords())
        travelled |= line.rfind("travel(", 0) == 0 &&
                     line.find(", " + std::to_string(outpost) + ", ") != std::string::npos;
    EXPECT_TRUE(travelled);
    FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
    FrameDestroy(Child(UI_GAME_CHILD_CHAR_CREATE));

    FrameTestRecorder leave({UI_MSG_GAME_LEAVE});
    FrameCreate(game, 0, UI_GAME_CHILD_CHAR_CREATE, proc, 0, nullptr);
    Notify(UI_GAME_CHILD_CHAR_CREATE, CHAR_CREATE_NOTIFY_CANCELLED);
    EXPECT_EQ(leave.notices.size(), 1u);

    ChatLogAdd(TextEncodeId(23), 1);
    Notify(UI_GAME_CHILD_CHAR_CREATE, CHAR_CREATE_NOTIFY_ENDED);
    EXPECT_TRUE(ChatEmpty());
    EXPECT_EQ(Children(), Codes{5});
}

TEST_F(UiGameTest, DownloadModeReachesTheDownloadSystemOnTheSecondTick) {
    EXPECT_TRUE(UiRoadTestFileClientModes().empty());
    Tick();
    EXPECT_TRUE(UiRoadTestFileClientModes().empty());
    Tick();
    EXPECT_EQ(UiRoadTestFileClientModes(), (std::vector<uint32_t>{0x40000002}));  // pre-game: background
    Tick();
    EXPECT_EQ(UiRoadTestFileClientModes().size(), 1u);
}

TEST_F(UiGameTest, EnteringPicksMissionZeroForResetMapAndUnknownMaps) {
    const uint32_t outpost = FindMissionOfType(0);
    struct Case {
        const char *what;
        bool resetmap;
        uint32_t lastMap;
        uint32_t mission;
    };
    const Case cases[] = {{"summary map", false, outpost, outpost},
                          {"resetmap", true, outpost, 0},
                          {"summary above 876", false, 900, 0},
                          {"summary of type 21", false, FindMissionOfType(21), 0}};
    for (const Case &c : cases) {
        ParamSetFlag(PARAM_RESETMAP, c.resetmap);
        NbRecordsClear();
        Play(c.lastMap);
        bool found = false;
        for (const std::string &line : NbRecords())
            found |= line.rfind("travel(", 0) == 0 &&
                     line.find(", " + std::to_string(c.mission) + ", ") != std::string::npos;
        EXPECT_TRUE(found) << c.what;
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
    }
}

TEST_F(UiGameTest, LeavingLogsOutWithFlag4AndReturnsToSelectionWithOnly8) {
    struct Case {
        uint32_t toSelection;
        bool logsOut;
    };
    const MissionCliTransferBegin begin{0, 0, 1};
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        Broadcast(UI_MSG_LOADING_START, &begin);
        Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
        const uint32_t leave[2] = {1, c.toSelection};
        Broadcast(UI_MSG_GAME_LEAVE, leave);
        ChatLogAdd(TextEncodeId(23), 1);
        Left(1);
        // Logging out starts the next log-in with an empty chat window;
        // character selection keeps the lines.
        EXPECT_EQ(ChatEmpty(), c.logsOut) << c.toSelection;
        EXPECT_EQ(UiGetState(), c.logsOut ? UI_STATE_PREGAME_LOGIN : UI_STATE_PREGAME_CHAR_SELECT);
        EXPECT_EQ(Children(), Codes{5});
    }
}

// Leaving the game stores the character as it was left where character
// select reads it: the composite's looks and the place it stood; a
// profession the select screen could not show is not stored.
TEST_F(UiGameTest, LeavingStoresTheLiveSummaryWhereCharacterSelectReadsIt) {
    uint32_t town = 0;
    for (uint32_t m = 1; m < MISSIONS && !town; ++m) {
        const ConstMission &data = ConstMissionGetClientData(m);
        if (data.type != 0 && data.type != 4 && data.type != 21 && !(data.flags & 0x400))
            town = m;
    }
    ASSERT_NE(town, 0u);
    MissionCliSetCharacterName(u"Tamsin Vale");
    struct Case {
        uint32_t profession;
        bool stored;
    };
    for (const Case c : {Case{3, true}, Case{12, false}}) {
        // Leaving lets go of the controlled composite: each visit has its own.
        auto *player = new CICompositePlayer;
        HCompositePlayer handle = HandleFromRec<HCompositePlayer>(
            HandleCreate(player, "HCompositePlayer", HANDLE_KEY_COMPOSITE, nullptr, nullptr));
        CompositeSetControlledPlayer(handle);
        HandleClose(HandleToRec(handle));
        player->m_appearance = c.profession << 20 | 1;
        const MissionCliTransferBegin begin{town, 0, 1};
        Broadcast(UI_MSG_LOADING_START, &begin);
        Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = town;
        mission->map = MISSION_MAP_OUTPOST;
        Left(1);
        GcCharacter listed;
        GcApiGetCharacterByName(u"Tamsin Vale", &listed);
        CharSummary shown;
        ASSERT_TRUE(CharSummaryRead(&shown, listed.summaryBytes, listed.summary, nullptr)) << c.profession;
        EXPECT_EQ(shown.appearance, 3u << 20 | 1) << c.profession;
        EXPECT_EQ(shown.map, town) << c.profession;
        EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    }
    CompositeSetControlledPlayer(nullptr);
}

// In a game, travel goes to the game server as the party client's messages:
// 184 by key, 185 by mission (territory and language as bytes), 186 back to
// the own place; no new connection is asked for.
TEST_F(UiGameTest, InGameTravelGoesToTheGameServer) {
    PartyCliMsgRegister();
    CharTestWire wire({{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}}, {{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_CONNECTED;
    UiTravelRequest byKey = UiTravelRequestDefault();
    byKey.kind = UI_TRAVEL_BY_KEY;
    memcpy(byKey.key, KEY, 16);
    UiTravelRequest byMission = UiTravelRequestDefault();
    byMission.kind = UI_TRAVEL_BY_MISSION;
    byMission.mission = 549;
    byMission.district = 2;
    byMission.language = 3;
    UiTravelRequest home = UiTravelRequestDefault();
    home.kind = UI_TRAVEL_OWN_PLACE;
    NbRecordsClear();
    UiGameTravel(byKey, 1);
    UiGameTravel(byMission, 0);
    UiGameTravel(home, 1);
    const std::vector<CharTestWire::Message> sent = wire.Received();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 184u);
    EXPECT_EQ(sent[1].id, 185u);
    EXPECT_EQ(sent[2].id, 186u);
    // 185: mission (16 bits), territory -3 as a byte, district, language.
    const std::vector<uint8_t> &r = sent[1].record;
    ASSERT_GE(r.size(), 24u);
    uint32_t fields[6];
    memcpy(fields, r.data(), sizeof(fields));
    EXPECT_EQ(fields[1], 549u);
    EXPECT_EQ(fields[2], 0xFDu);
    EXPECT_EQ(fields[3], 2u);
    EXPECT_EQ(fields[4], 3u);
    EXPECT_EQ(fields[5], 0u);
    EXPECT_EQ(Child(UI_GAME_CHILD_NET_WAIT), 0u);
    for (const std::string &line : NbRecords())
        EXPECT_NE(line.rfind("travel(", 0), 0u) << line;
    MissionCliContextGet()->playerFlags = 0;
}

// A loading screen that gave up on its servers leaves the game for
// character select, with a box that says which wait failed.
TEST_F(UiGameTest, ALoadingScreenThatGivesUpReturnsToCharacterSelectWithABox) {
    const uint32_t outpost = FindMissionOfType(0);
    for (const intptr_t stalled : {LD_STALLED_DOWNLOAD, LD_STALLED_GAME_SERVER}) {
        SCOPED_TRACE(stalled);
        Play(outpost);
        GcPlayResult reply{};
        reply.values[0] = MissionCliGetGameType(outpost, 0);
        reply.values[1] = outpost;
        MissionCliOnLoginEvent(MISSION_EVENT_TRAVEL, &reply, sizeof(reply));
        ASSERT_EQ(UiGetState(), UI_STATE_LOADING);
        FrameNotifyParent(Child(UI_GAME_CHILD_LOADING), LD_NOTIFY_STALLED, stalled, 0);
        EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
        EXPECT_EQ(Children(), (Codes{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR}));
        FrameDestroy(Child(UI_GAME_CHILD_ERROR));
        // A later departure of the game opens no second box.
        Left(1);
        EXPECT_EQ(Child(UI_GAME_CHILD_ERROR), 0u);
    }
}

TEST_F(UiGameTest, TheEndSessionNoticeClosesTheGameConnection) {
    NbRecordsClear();
    Broadcast(UI_MSG_END_SESSION, nullptr);
    EXPECT_TRUE(Recorded("disconnect"));
}

TEST_F(UiGameTest, OutOfRangeDistrictIsLoggedAndNotStoredAndGameViewNeedsNoLoadingScreen) {
    MissionCliContext *c = MissionCliContextGet();
    c->map = MISSION_MAP_OUTPOST;
    c->missionId = FindMissionOfType(0);
    PrefSetValue(3, 2);
    struct Case {
        uint32_t language;
        uint32_t stored;
    };
    for (const Case k : {Case{99, 2}, Case{4, 4}}) {
        c->districtLanguage = k.language;
        // No loading screen: the game view is entered all the same.
        Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
        EXPECT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW)) << k.language;
        EXPECT_EQ(UiGetState(), UI_STATE_GAME);
        EXPECT_EQ(PrefGetValue(3), k.stored) << k.language;
        FrameDestroy(Child(UI_GAME_CHILD_GAME_VIEW));
    }
}

}  // namespace
