#include "ui/game/view/gmviewnotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "agentview/avselectoptions.h"
#include "agentview/avview.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliprogress.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charclitext.h"
#include "char/cli/testsupport/charclitest.h"
#include "cinematic/cli/cinecliapi.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "guild/cli/gucliapi.h"
#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlapi.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/missions/gmquestdone.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliguide.h"
#include "ui/uidefs.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/controls/uictlhint.h"
#include "ui/controls/uictltip.h"
#include "ui/uitip.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/agenttext/atmonolog.h"
#include "ui/game/agenttext/atname.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "ui/game/view/gmanimmonitor.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"
#include "ui/game/chat/gmperson.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 7;
constexpr uint32_t OTHER = 9;

// Chat lines: UI_MSG_CHAT_POST carries {channel, coded text}.
struct ChatPost {
    uint32_t channel;
    const char16_t *codedText;
};

int32_t ChatRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST)
        NbRecord("Chat(%u)", static_cast<const ChatPost *>(msg)->channel);
    return FrameDefProc(hdr, msg, out);
}

// Stands in for a HUD window built elsewhere, recording what it is sent.
int32_t HudRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if ((hdr->msgId >= 70 && hdr->msgId <= 77) || hdr->msgId >= 0x10000000)
        NbRecord("Hud msg(%d, 0x%x)", FrameGetChildCode(hdr->frameId), hdr->msgId);
    return FrameDefProc(hdr, msg, out);
}

class GmViewNotifyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        GmContextCreate();
        GmCamRestart();
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        world->EnterControlled(AGENT, PLAYER);
        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
        chat = FrameCreate(0, 0, 77, ChatRecorderProc, 0, nullptr);
        FrameRegisterMsg(chat, UI_MSG_CHAT_POST);
        for (int32_t code : {12, 92, 93, 95, 96}) {
            while (const FrameId old = FrameGetChild(view, code))
                FrameDestroy(old);
            FrameCreate(view, 0, code, HudRecorderProc, 0, nullptr);
        }
        NbRecordsClear();
        Log();
    }
    void TearDown() override {
        FrameDestroy(chat);
        if (view)
            FrameDestroy(view);
        GmContextDestroy();
        LogQueueDestroy(m_log);
        PartyCliReset();
        world.reset();
        FrameTest::TearDown();
    }
    std::vector<std::string> Log() {
        return RtlTestLogTake(m_log);
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : Log())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(view, int32_t(code)); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId view = 0;
    FrameId chat = 0;
    HLogQueue m_log = nullptr;
};

// A notice record padded with zeros: the character client's test recorder
// copies a fixed number of bytes of each notice it knows.
using Record = std::vector<uint8_t>;
template <typename T>
Record Pad(const T &value) {
    Record bytes(256, 0);
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

template <typename T>
void Broadcast(uint32_t code, const T &value) {
    const Record bytes = Pad(value);
    FrameBroadcastMsg(code, bytes.data(), nullptr);
}

// Whether `want` appears in `got` in order (other lines may come between).
bool InOrder(const std::vector<std::string> &got, const std::vector<std::string> &want) {
    size_t at = 0;
    for (const std::string &line : got)
        if (at < want.size() && line == want[at])
            ++at;
    return at == want.size();
}

std::string Join(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines)
        out += line + "; ";
    return out;
}

TEST_F(GmViewNotifyTest, EachNotificationReachesItsWindowsCameraAndChat) {
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    const char16_t *text = TextEncodeId(100);
    static char16_t name[] = u"Ann";
    // By-value notices point at their word; the character client's test
    // recorder copies a whole record of each notice it knows, so they are padded.
    const uint32_t other[16] = {OTHER}, agent[16] = {AGENT}, hero[16] = {5}, one[16] = {1};
    const uint32_t buffId = 44, buffGone[16] = {buffId};
    const uint32_t floater[11] = {OTHER};
    const uint32_t tagForward[3] = {OTHER, 0, uint32_t(-1)};
    AvTagNotice tag{};
    tag.agentId = OTHER;
    tag.text = text;
    const UiRecord17 speech{OTHER, text, {0, 0}};
    const UiChatTextAgent said{1, text, nullptr, OTHER, 0};
    const UiChatTextPlayer playerSaid{3, text, PLAYER};
    const float jitter[2] = {0.5f, 2}, shake[3] = {1, 0.5f, 2};
    const uint32_t marker[5] = {5};
    const CharCliBuffTarget buff{GMCAM_SKILL_LOW_VIEW, 0, buffId, 0, 0, 0};
    const struct {
        uint32_t agent;
        const CharCliBuffTarget *record;
    } buffAdded{AGENT, &buff};
    const uint32_t option[2] = {57, 0}, invert[2] = {22, 1};
    const uint32_t pair[2] = {1, 2};
    CharCliHeroActive active{};
    active.hero = hero[0];
    active.agent = AGENT;
    active.aiMode = 1;
    const ChatPost error{7, text};
    const UiRecord0C npc{OTHER, name, text, 0, 1};
    const uint32_t credits[1] = {1};
    GuildInvite invite{};
    std::copy(name, name + 3, invite.guildName);
    std::copy(name, name + 3, invite.inviterName);
    invite.kind = 1;
    const UiHint hint{12, text, 0, 0, 0};
    const uint32_t tip[2] = {4, 6};
    const uint32_t partySet[2] = {0, 0};
    PartyHero partyHero{OTHER, PLAYER, 4, {0, 0}, 0};
    const uintptr_t heroAdd[2] = {0, reinterpret_cast<uintptr_t>(&partyHero)};
    const uint32_t heroRemove[4] = {0, OTHER, PLAYER, 4};
    PartyPlayer joined{12, 0, 0};
    const uintptr_t playerAdd[2] = {0, reinterpret_cast<uintptr_t>(&joined)};
    FriendEntry friendEntry{};
    friendEntry.category = 1;
    std::copy(name, name + 3, friendEntry.characterName);
    const uintptr_t friendUpdate[3] = {reinterpret_cast<uintptr_t>(&friendEntry), 1, 2};
    GuildMember member{};
    member.valueC = 1;
    std::copy(name, name + 3, member.name);
    std::copy(name, name + 3, member.shownName);
    const uintptr_t memberUpdate[3] = {reinterpret_cast<uintptr_t>(&member), 0, 0};
    const uintptr_t score[5] = {};

    struct Case {
        uint32_t code;
        Record data;  // empty: none
        std::vector<std::string> records;
        int64_t child;     // a child to check afterwards (-1: none)
        bool childExists;
    };
    const Case cases[] = {
        {0x1000000d, Pad(floater), {}, 0x1000009, true},
        {0x1000000f, Pad(floater), {}, 0x1000009, true},
        {0x10000011, Pad(floater), {}, 0x1000009, true},
        {0x1000000e, Pad(other), {}, 0x1000009, false},
        {0x10000017, Pad(speech), {}, 0x2000009, true},
        {0x10000018, Pad(other), {}, 0x2000009, false},
        {0x10000019, Pad(tag), {}, 0x3000009, true},
        {0x10000009, Pad(tagForward), {}, 0x3000009, true},
        {0x1000001b, Pad(tag), {}, 0x3000009, true},
        {0x1000001a, Pad(other), {}, 0x3000009, false},
        {0x1000007f, Pad(said), {}, 0x2000009, true},
        {0x10000081, Pad(playerSaid), {}, 0x2000007, true},
        {0x10000048, Pad(one), {}, -1, false},
        {0x10000022, Pad(other), {}, -1, false},
        {0x10000070, Pad(jitter), {}, -1, false},
        {0x10000071, Pad(shake), {}, -1, false},
        {0x1000006f, Pad(marker), {}, -1, false},
        {0x10000055, Pad(buffAdded), {}, -1, false},
        {0x10000057, Pad(buffGone), {}, -1, false},
        {0x10000075, {}, {}, -1, false},
        {0x10000079, {}, {}, -1, false},
        {0x1000008b, {}, {"Sound 265625"}, -1, false},
        {0x1000008c, {}, {"Sound 265626"}, -1, false},
        {0x1000013f, Pad(option), {}, -1, false},
        {0x1000013f, Pad(invert), {}, -1, false},
        {0x1000008a, {}, {}, -1, false},
        {0x10000192, {}, {"Chat(10)"}, -1, false},
        {0x10000029, Pad(text), {}, 0, true},  // the caption label
        {0x1000002d, Pad(pair), {}, -1, false},
        {0x10000038, Pad(hero), {}, -1, false},
        {0x1000003a, Pad(active), {"Chat(11)"}, -1, false},
        {0x1000007e, Pad(error), {"Sound 230194"}, 4, true},
        {0x1000000c, Pad(npc), {"Hud msg(92, 0x4b)"}, -1, false},
        {0x10000090, Pad(text), {"Hud msg(12, 0x4b)"}, -1, false},
        {0x10000097, Pad(credits), {}, 2, true},  // the rolling credits
        {0x1000016b, {}, {}, 3, true},            // the credits to browse
        {0x100000a0, Pad(text), {"Hud msg(96, 0x4b)"}, -1, false},
        {0x100000a2, Pad(text), {}, -1, false},
        {0x100000bc, Pad(credits), {"Chat(10)"}, 97, true},
        {0x100000d3, Pad(invite), {"Chat(10)"}, -1, false},
        {0x100000df, Pad(hint), {"Hud msg(95, 0x4b)"}, -1, false},
        {0x100000e0, Pad(tip), {"Hud msg(95, 0x4a)"}, -1, false},
        {0x100000f2, Pad(text), {}, 10, false},  // no such item: the reader refuses it and closes
        {0x10000112, Pad(partySet), {}, 89, true},  // the party window, anew
        {0x1000011c, Pad(heroAdd), {}, -1, false},
        {0x1000011d, Pad(heroRemove), {}, -1, false},
        {0x10000121, Pad(playerAdd), {}, -1, false},
        {0x1000012d, {}, {}, 90, true},
        {0x10000144, Pad(text), {}, 270, true},
        {0x10000150, Pad(text), {}, 8, true},
        {0x10000158, Pad(score), {}, 100, true},
        {0x1000001f, {}, {}, 9, true},
        {0x10000089, Pad(friendUpdate), {}, -1, false},
        {0x100000d8, Pad(memberUpdate), {}, -1, false},
    };
    // "Sound N": the view played archive file N through the sound manager.
    CSndTestPlays played;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.code);
        NbRecordsClear();
        played.Take();
        FrameBroadcastMsg(c.code, c.data.empty() ? nullptr : c.data.data(), nullptr);
        std::vector<std::string> got = NbRecords();
        for (const uint32_t file : played.Take())
            got.push_back("Sound " + std::to_string(file));
        EXPECT_TRUE(InOrder(got, c.records)) << Join(got);
        if (c.records.empty()) {
            EXPECT_EQ(Join(got), "");
        }
        if (c.child >= 0) {
            EXPECT_EQ(Child(uint32_t(c.child)) != 0, c.childExists);
        }
        // The camera's part of the table.
        const GmCamState &cam = *GmCamGetState();
        switch (c.code) {
        case 0x10000022:
            EXPECT_EQ(cam.agent, OTHER);
            break;
        case 0x10000070:
            EXPECT_FLOAT_EQ(cam.jitterAmplitude, 0.5f);
            break;
        case 0x10000071:
            EXPECT_FLOAT_EQ(cam.shakeAmplitude, 1.0f);
            break;
        case 0x1000006f:
            EXPECT_EQ(cam.marker, 5u);
            break;
        case 0x10000055:
            EXPECT_NE(cam.buffs.Find(THashKeyVal{buffId}), nullptr);
            break;
        case 0x10000057:
            EXPECT_EQ(cam.buffs.Find(THashKeyVal{buffId}), nullptr);
            break;
        case 0x10000075:
            EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 1u);
            break;
        case 0x10000079:
            EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 0u);
            break;
        case 0x1000008b:
            EXPECT_EQ(GmCamGetMode(GMCAM_MODE_ORBIT), 1u);
            break;
        case 0x1000008c:
            EXPECT_EQ(GmCamGetMode(GMCAM_MODE_ORBIT), 0u);
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(GmCamIsInvertY(), 1u);
    EXPECT_EQ(SelectGetAutoOptionA(), 0u);  // no automatic targets in combat
    // The friend came online and the guild member went offline.
    ASSERT_EQ(GmPersonGetNoticeCount(), 2u);
    EXPECT_EQ(GmPersonGetNotice(0)->type, GM_PERSON_ONLINE);
    EXPECT_EQ(GmPersonGetNotice(0)->characterName, u"Ann");
    EXPECT_EQ(GmPersonGetNotice(1)->type, GM_PERSON_OFFLINE);
    EXPECT_EQ(GmPersonGetNotice(1)->guildMemberName, u"Ann");
    // The camera drops the agent it follows when that one goes.
    Broadcast(0x10000022, other);
    Broadcast(0x10000008, agent);
    EXPECT_EQ(GmCamGetState()->agent, OTHER);
    Broadcast(0x10000008, other);
    EXPECT_EQ(GmCamGetState()->agent, 0u);
}

// The cinematic camera and the mission ask the view's camera for its view.
// An error post on channel 7 shows as the red text line in mid-screen;
// hint pop-ups and the redirect offer wear their skins.
// Counts the "an item's icon changed" broadcasts it hears and the item each names.
constexpr uint32_t MSG_ITEM_ICON_CHANGED = 0x10000172;
uint32_t s_tipsClosedHeard = 0;
uint32_t s_iconItemHeard = 0;
int32_t TipClosedRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == MSG_ITEM_ICON_CHANGED) {
        ++s_tipsClosedHeard;
        s_iconItemHeard = msg ? *static_cast<const uint32_t *>(msg) : 0;
    }
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmViewNotifyTest, AnItemThatChangedOrWentClosesTheTipsRegisteredUnderIt) {
    constexpr uint32_t ITEM = 6, KEPT = 4;
    const struct {
        uint32_t code;
        std::vector<uint32_t> record;
        uint32_t tipsClosedBroadcasts;
    } cases[] = {
        {0x100000ef, {KEPT, ITEM, 1, 0}, 0},  // left a bag: {inventory, item, bag, slot}
        {0x100000f7, {ITEM}, 0},              // deleted
        {0x10000104, {ITEM}, 1},              // changed
        {0x10000105, {ITEM}, 1},              // its files arrived
    };
    const FrameId listener = FrameCreate(0, 0, 702, TipClosedRecorderProc, 0, nullptr);
    FrameRegisterMsg(listener, MSG_ITEM_ICON_CHANGED);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.code);
        const FrameId closing = FrameCreate(0, 0, 700, FrameDefProc, 0, nullptr);
        const FrameId kept = FrameCreate(0, 0, 701, FrameDefProc, 0, nullptr);
        UiTipRegister(ITEM, closing);
        UiTipRegister(KEPT, kept);
        s_tipsClosedHeard = 0;
        s_iconItemHeard = 0;
        FrameBroadcastMsg(c.code, c.record.data(), nullptr);
        EXPECT_FALSE(FrameIsValid(closing));
        EXPECT_TRUE(FrameIsValid(kept));
        EXPECT_EQ(s_tipsClosedHeard, c.tipsClosedBroadcasts);
        // The icon listeners read the item from the record, as the icon cache sends it.
        EXPECT_EQ(s_iconItemHeard, c.tipsClosedBroadcasts ? ITEM : 0u);
        UiTipUnregister(kept);
        FrameDestroy(kept);
    }
    FrameDestroy(listener);
}

TEST_F(GmViewNotifyTest, TheErrorLineShowsThePostedTextInRed) {
    const std::u16string coded = TextEncodeId(100);
    const ChatPost error{7, coded.c_str()};
    Broadcast(0x1000007e, error);
    const FrameId line = Child(4);
    ASSERT_NE(line, 0u);
    EXPECT_TRUE(FrameHasClass(line, CtlTextProc));
    uint32_t colour = 0;
    FrameSendMsg(line, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, 0xfffc423bu);
    TArray<char16_t> shown;
    FrameSendMsg(line, CTLTEXT_MSG_GET_TEXT, nullptr, &shown);
    ASSERT_GT(shown.Count(), 0u);
    EXPECT_EQ(std::u16string(shown.Ptr()), coded);
    const ChatPost other{6, coded.c_str()};
    FrameDestroy(line);
    Broadcast(0x1000007e, other);
    EXPECT_EQ(Child(4), 0u);  // other channels stay in the chat

    const uint32_t record[8] = {};
    Broadcast(0x10000144, record);
    ASSERT_NE(Child(270), 0u);
    EXPECT_TRUE(FrameHasClass(Child(270), UiCtlHintProc));
    Broadcast(0x1000012d, record);
    ASSERT_NE(Child(90), 0u);
    EXPECT_TRUE(FrameHasClass(Child(90), UiCtlTipProc));
}

TEST_F(GmViewNotifyTest, TheCameraViewIsWrittenIntoTheCallersFields) {
    float position[3] = {}, target[3] = {}, fov = 0;
    const CinematicCameraView ask{position, &fov, target};
    Broadcast(UI_MSG_CAMERA_GET_VIEW, ask);
    float wantPosition[3], wantTarget[3], wantFov;
    GmCamGetView(wantPosition, wantTarget, &wantFov);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(position[i], wantPosition[i]);
        EXPECT_FLOAT_EQ(target[i], wantTarget[i]);
    }
    EXPECT_FLOAT_EQ(fov, wantFov);
}

// Strength 1 at 400 units leaves 1 - 1.28, below 0: no jitter; at 100 units
// 0.68 is left.
TEST_F(GmViewNotifyTest, AFarAgentsShakeDoesNotJitterTheCamera) {
    world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2, 0, 1400, 1000);
    ASSERT_TRUE(AvAgentExists(OTHER));
    const UiPoint72 far{1, 0.5f, OTHER};
    Broadcast(UI_MSG_POINT_72, far);
    EXPECT_EQ(GmCamGetState()->jitterAmplitude, 0.0f);

    const UiPoint73 near{1, 0.5f, 1100, 1000, 0, 0};
    Broadcast(UI_MSG_POINT_73, near);
    EXPECT_NEAR(GmCamGetState()->jitterAmplitude, 0.68f, 1e-4f);
    EXPECT_FLOAT_EQ(GmCamGetState()->jitterTime, 0.5f);
}

// Speech floaters wait while a cut-scene plays.
TEST_F(GmViewNotifyTest, ACutSceneStopsSpeechFloatersUntilItEnds) {
    const UiRecord17 speech{OTHER, TextEncodeId(100), {0, 0}};
    FrameBroadcastMsg(0x10000075, nullptr, nullptr);
    Broadcast(0x10000017, speech);
    EXPECT_EQ(Child(0x2000000 + OTHER), 0);
    FrameBroadcastMsg(0x10000079, nullptr, nullptr);
    Broadcast(0x10000017, speech);
    EXPECT_NE(Child(0x2000000 + OTHER), 0);
}

// The developer skill log is heard only while the developer key is on.
TEST_F(GmViewNotifyTest, TheSkillLogIsHeardOnlyWhileSwitchedOn) {
    const uint32_t used[2] = {AGENT, 1};
    Broadcast(0x10000025, used);
    EXPECT_EQ(Join(NbRecords()), "");
    GmViewNotifySkillLogRegister(view, true);
    Broadcast(0x10000025, used);
    EXPECT_EQ(Join(NbRecords()), "Chat(5); ");
    GmViewNotifySkillLogRegister(view, false);
    NbRecordsClear();
    Broadcast(0x10000025, used);
    EXPECT_EQ(Join(NbRecords()), "");
}

// Server-driven data the view cannot use is logged and dropped.
TEST_F(GmViewNotifyTest, UnusableServerDataIsLoggedAndDropped) {
    CharCliHeroActive active{};
    active.agent = AGENT;
    active.aiMode = 3;
    Broadcast(0x1000003a, active);
    EXPECT_TRUE(Logged("0x1000003a dropped"));

    const uint32_t search[1] = {99};
    Broadcast(0x10000135, search);
    EXPECT_TRUE(Logged("searchParty"));

    FrameDestroy(Child(92));
    const UiRecord0C npc{OTHER, nullptr, nullptr, 0, 1};
    Broadcast(UI_MSG_RECORD_0C, npc);
    EXPECT_TRUE(Logged("dialogueFrame"));

    FrameDestroy(Child(95));
    const UiHint hint{12, nullptr, 0, 0, 0};
    Broadcast(UI_MSG_HINT, hint);
    EXPECT_TRUE(Logged("hintQueueFrame"));

    const uintptr_t friendUpdate[3] = {0, 1, 0};
    Broadcast(0x10000089, friendUpdate);
    EXPECT_TRUE(Logged("msg.data"));

    const uint32_t hugeId[1] = {0x2000000};
    Broadcast(0x1000000d, hugeId);
    EXPECT_TRUE(Logged("out of range"));

    FrameBroadcastMsg(0x10000029, nullptr, nullptr);
    EXPECT_TRUE(Logged("no data"));
    EXPECT_EQ(Join(NbRecords()), "");
}

// The character's attribute groups open and close with its attributes,
// whichever notice brings them: a change, a removal or the party record of
// the player's own agent.
TEST_F(GmViewNotifyTest, AttributeNoticesReachTheSkillListContext) {
    constexpr uint32_t ATTRIBUTE = 5;
    FrameTestRecorder recorder({UI_MSG_SKILL_LIST_GROUP_STATE}, sizeof(UiMsgSkillListGroupState));
    auto heard = [&] {
        std::vector<uint32_t> states;
        for (const FrameTestNotice &n : recorder.notices) {
            UiMsgSkillListGroupState s{};
            std::memcpy(&s, n.bytes.data(), sizeof(s));
            EXPECT_EQ(s.agent, AGENT);
            EXPECT_EQ(s.value, ATTRIBUTE);
            states.push_back(s.state);
        }
        recorder.notices.clear();
        return states;
    };
    CSkillListContext &context = GmCtlSkillListContext();
    CharCliAttribCreate(AGENT, 0, 0);
    CharCliAttribSetOne(AGENT, ATTRIBUTE, 3, 3);  // raises the change notice
    EXPECT_EQ(heard(), std::vector<uint32_t>{1});

    context.Reset();
    const uint32_t removed[2] = {AGENT, ATTRIBUTE};
    Broadcast(0x1000002d, removed);
    EXPECT_EQ(heard(), std::vector<uint32_t>{1});

    context.Reset();
    PartyHero own{AGENT, PLAYER, 0, {0, 0}, 0};
    const uintptr_t heroAdd[2] = {0, reinterpret_cast<uintptr_t>(&own)};
    Broadcast(0x1000011c, heroAdd);
    EXPECT_EQ(heard(), std::vector<uint32_t>{1});

    CharCliAttribSetOne(AGENT, ATTRIBUTE, 0, 0);
    EXPECT_EQ(heard(), std::vector<uint32_t>{0});
    // The game-UI context reset empties it.
    context.ToggleGroupState(AGENT, 2, 1, 1);
    GmContextReset();
    EXPECT_EQ(context.EntryCount(0), 0u);
}

// The party a player joined shows its window anew, whatever the observers'
// preference for their party windows says, where the player saved it.
TEST_F(GmViewNotifyTest, AJoinedPartyShowsItsWindowWhereThePlayerSavedIt) {
    PrefSetFlag(GM_PREF_PARTY_WINDOW_SHOWN, 0);
    PrefSetWindow(72, {13, 10, 10, 310, 300});
    const uint32_t partySet[16] = {0, 0};
    Broadcast(0x10000112, partySet);
    const FrameId party = Child(CONTROL_PARTY_MAIN);
    ASSERT_NE(party, 0);
    EXPECT_TRUE(FrameIsShown(party));
    EXPECT_EQ(GmViewGetState()->hidden[CONTROL_PARTY_MAIN], 0);
    FrameLayoutUpdate();
    const FrameRect rect = FrameGetFrameRect(party);
    // Its saved left and right; its height follows its content.
    EXPECT_FLOAT_EQ(rect.x0, 10);
    EXPECT_FLOAT_EQ(rect.x1, 310);
    EXPECT_GT(rect.y1 - rect.y0, 0);
    PrefSetWindow(72, {});
}

// An NPC line whose window the player hid comes back as a speech floater;
// an error line only on channel 7.
TEST_F(GmViewNotifyTest, HiddenWindowsAndOtherChannelsShowNothing) {
    GmViewGetState()->hidden[92] |= 1u << GM_SHOW_TYPE_CUSTOMIZE;
    const UiRecord0C npc{OTHER, nullptr, TextEncodeId(100), 0, 1};
    Broadcast(UI_MSG_RECORD_0C, npc);
    EXPECT_NE(Child(0x2000000 + OTHER), 0);
    EXPECT_EQ(Join(NbRecords()), "");

    NbRecordsClear();
    GmViewGetState()->hidden[95] |= 1u << GM_SHOW_TYPE_CUSTOMIZE;
    const UiHint hint{12, nullptr, 0, 0, 0};
    Broadcast(UI_MSG_HINT, hint);
    const ChatPost other{5, TextEncodeId(100)};
    Broadcast(UI_MSG_CHAT_POST, other);
    EXPECT_EQ(Join(NbRecords()), "Chat(5); ");
    EXPECT_EQ(Child(4), 0);
}

// Each creating notification makes its floater with its own procedure; the
// tag forwards reach the name tag, and the view's update runs the overlap pass.
TEST_F(GmViewNotifyTest, FloatersAreMadeByTheirProceduresAndForwardsReachTheNameTag) {
    world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2, 0, 1100, 1000);
    const uint32_t markers = AtAvoidCount();  // a party marker, if any
    const char16_t *text = TextEncodeId(100);
    const uint32_t floater[11] = {OTHER};
    const UiRecord17 speech{OTHER, text, {0, 0}};
    AvTagNotice tag{};
    tag.agentId = OTHER;
    tag.text = text;
    tag.style = -3;
    struct Case {
        uint32_t code;
        Record data;
        uint32_t child;
        FrameProc proc;
    } const cases[] = {
        {0x1000000d, Pad(floater), 0x1000000 + OTHER, AtFloatProc},
        {0x1000000f, Pad(floater), 0x1000000 + OTHER, AtModelNumberProc},
        {0x10000011, Pad(floater), 0x1000000 + OTHER, AtModelTextProc},
        {0x10000017, Pad(speech), 0x2000000 + OTHER, AtMonologProc},
        {0x10000019, Pad(tag), 0x3000000 + OTHER, AtNameProc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        while (const FrameId old = Child(c.child))
            FrameDestroy(old);
        FrameBroadcastMsg(c.code, c.data.data(), nullptr);
        const FrameId made = Child(c.child);
        ASSERT_NE(made, 0u);
        EXPECT_TRUE(FrameHasClass(made, c.proc));
    }
    // Bubbles and tags are one per agent; several rising texts live at once.
    Broadcast(0x10000017, speech);
    Broadcast(0x10000019, tag);
    Broadcast(0x1000000d, floater);
    Broadcast(0x1000000d, floater);
    EXPECT_EQ(AtAvoidCount(), markers + 2);
    uint32_t floats = 0;
    for (FrameId f = FrameGetRelation(view, FRAME_RELATION_FIRST_CHILD, 0); f;
         f = FrameGetRelation(view, FRAME_RELATION_NEXT_CHILD, f))
        floats += FrameGetChildCode(f) == int32_t(0x1000000 + OTHER) ? 1 : 0;
    EXPECT_EQ(floats, 3u);
    Broadcast(0x1000000e, OTHER);
    EXPECT_EQ(Child(0x1000000 + OTHER), 0u);

    const AtName *name = static_cast<const AtName *>(AtAvoidFind(Child(0x3000000 + OTHER)));
    const uint32_t status[3] = {OTHER, 0x80000000u, 0x80000000u};
    Broadcast(0x10000009, status);
    EXPECT_TRUE(name->m_flags & AT_FLAG_STATUS);
    tag.style = -2;
    Broadcast(0x1000001b, tag);
    EXPECT_TRUE(name->m_flags & AT_FLAG_PLATE_DARK);
    Broadcast(0x1000001a, OTHER);
    EXPECT_EQ(Child(0x3000000 + OTHER), 0u);
    EXPECT_EQ(AtAvoidCount(), markers + 1);
}

// The party client builds a party of the player as the server would; the
// own party when `own`.
void ServerParty(uint32_t party, uint32_t player, bool own) {
    const uint32_t start[2] = {0, party}, add[4] = {0, party, player, 0}, commit[2] = {0, party};
    PartyCliRecvBuildStart(start, nullptr);
    PartyCliRecvPlayerAdd(add, nullptr);
    PartyCliRecvBuildCommit(commit, nullptr);
    if (own) {
        const uint32_t set[3] = {0, party, 0};
        PartyCliRecvParty(set, nullptr);
    }
}

// Only a player the party client has in a party gets a party floater.
TEST_F(GmViewNotifyTest, AnotherPlayersPartyFloaterIsMadeOnOutposts) {
    world->Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2, 0, 1100, 1000);
    uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliPlayerSetMember(2, OTHER, data, u"Bo");
    const uint32_t player[16] = {2};
    Broadcast(0x10000048, player);
    EXPECT_EQ(Child(0x4000000 + OTHER), 0);  // in no party
    ServerParty(7, 2, false);
    Broadcast(0x10000048, player);
    EXPECT_NE(Child(0x4000000 + OTHER), 0);  // another party
    PartyCliReset();
    Broadcast(0x10000048, player);
    EXPECT_EQ(Child(0x4000000 + OTHER), 0);
    ServerParty(3, 2, true);
    Broadcast(0x10000048, player);
    EXPECT_NE(Child(0x4000000 + OTHER), 0);  // the own party
}

// The string ids a coded text's box names, as the test's string files lack
// them all.
std::vector<std::string> MissingStrings(const std::vector<std::string> &log) {
    std::vector<std::string> ids;
    for (const std::string &line : log)
        if (line.find("is outside the string files") != std::string::npos)
            ids.push_back(line);
    return ids;
}

// A refused travel of a party that may be managed comes from the party
// client with its coded refusal text, which the message box shows as it is
// (read as a string id it named another string).
TEST_F(GmViewNotifyTest, ARefusedTravelShowsThePartysCodedRefusal) {
    // A leader whose party's request is still in flight: refused as busy.
    PartyCliContextGet()->flags |= PARTY_CLI_LEADER | PARTY_CLI_TRAVEL_PENDING;
    Log();
    PartyCliTravelEnterMission(MISSION_MAP_OUTPOST, 0, 0);
    ASSERT_NE(Child(6), 0u);
    const std::vector<std::string> shown = MissingStrings(Log());
    // The refusal's own text in a box of its own names the same strings.
    std::vector<char16_t> buffer;
    const FrameId own = UiMsgBoxCreate(0, 98, PartyCliResultText(PARTY_RESULT_BUSY, &buffer), 0, 0);
    ASSERT_NE(own, 0u);
    const std::vector<std::string> refusal = MissingStrings(Log());
    FrameDestroy(own);
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(shown, refusal);
}

}  // namespace

namespace {

// Preset 2 at strength 0.5: saturation (0.6 x 0.5, 1 + 0.01 x 0.5), tint
// 1 x 0.5 in its colour, bloom (0.01 x 0.5, 2.5757, 0.5).
TEST_F(GmViewNotifyTest, AnEffectPresetScalesWithItsStrength) {
    PostProcReset();
    GmViewEffectPresetApply(2, 0.5f);
    PostProcFadeIn(1.0f);  // as the notification does
    for (int step = 0; step < 40; ++step)  // the fade and the values settle
        PostProcUpdate(0.5f);
    PostProcValues v;
    PostProcGetValues(&v);
    EXPECT_NEAR(v.saturation[0], 0.3f, 1e-4f);
    EXPECT_NEAR(v.saturation[1], 1.005f, 1e-4f);
    EXPECT_NEAR(v.tint[0], 0.5f, 1e-4f);
    EXPECT_NEAR(v.tintColor[0], 67 / 255.0f, 1e-3f);
    EXPECT_NEAR(v.tintColor[1], 149 / 255.0f, 1e-3f);
    EXPECT_NEAR(v.tintColor[2], 0.0f, 1e-3f);
    EXPECT_NEAR(v.bloomParams[0], 0.005f, 1e-4f);
    EXPECT_NEAR(v.bloomParams[1], 2.5757f, 1e-4f);
    EXPECT_NEAR(v.bloomParams[2], 0.5f, 1e-4f);
    PostProcReset();
}

// The customisation record, and the animation monitor that arrives by
// direct send (it is not registered).
TEST_F(GmViewNotifyTest, TheViewFillsItsCustomisationAndMakesTheAnimationMonitorOnce) {
    GmViewHudCustomize custom{};
    FrameBroadcastMsg(0x10000169, nullptr, &custom);
    EXPECT_EQ(custom.count, 26u);
    EXPECT_EQ(custom.frame, view);

    const GmAnimReport anim{1, u"Ann", nullptr, nullptr};
    FrameBroadcastMsg(0x10000015, &anim, nullptr);
    EXPECT_EQ(Child(0), 0);
    FrameSendMsg(view, 0x10000015, &anim, nullptr);
    const FrameId monitor = Child(0);
    ASSERT_NE(monitor, 0);
    EXPECT_TRUE(FrameHasClass(monitor, GmAnimMonitorProc));
    FrameSendMsg(view, 0x10000015, &anim, nullptr);
    EXPECT_EQ(Child(0), monitor);
    // One row for the agent, however often it is reported.
    const FrameId rows = CtlViewGetPage(FrameGetChild(monitor, GM_ANIM_CHILD_VIEW));
    EXPECT_NE(CtlFrameListGetItemFrameId(rows, 1), 0);
    EXPECT_EQ(FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0),
              FrameGetRelation(rows, FRAME_RELATION_LAST_CHILD, 0));
}

}  // namespace

namespace {

TEST_F(GmViewNotifyTest, ACompletionIsCelebratedOnceByTheOverlayTheViewMakes) {
    // The default archive changes outside any context.
    PropContext *const context = PropContextGet();
    PropContextSet(nullptr);
    CRtlTestArchive archive;
    archive.Open("gmviewnotify");
    PropContextSet(context);
    // The model is built on the recording driver's device.
    GrDeviceSetDriverProc(nullptr);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_NE(device, nullptr);
    AvTestChar model;
    model.sequences.push_back(AvTestCharSeq{0x35E6AE29, 2.0f, {}});
    const std::u16string path = AvTestPutChar(301107, model);
    const UiRewardEntry reward{UI_REWARD_KIND, 5, 0, 0};
    const UiRewardList list{0, 1, &reward, 0, 0};
    NbRecordsClear();
    FrameBroadcastMsg(UI_MSG_REWARD_LIST_B, &list, nullptr);
    const FrameId overlay = FrameGetChild(view, 8);
    ASSERT_TRUE(overlay);
    // The new overlay hears the broadcast too; it must not play it twice:
    // its reward reaches the chat once, and its model plays.
    const auto posts = [] {
        const std::vector<std::string> records = NbRecords();
        NbRecordsClear();
        return std::count(records.begin(), records.end(), "Chat(10)");
    };
    EXPECT_EQ(posts(), 1);
    const auto playing = [&] {
        const HModel m = GmQuestCompleteGetModel(overlay);
        char16_t name[64] = {};
        if (m)
            ModelGetFileName(m, 64, name);
        return std::u16string(name);
    };
    EXPECT_EQ(playing(), path);
    // A later completion reaches the live overlay only.
    FrameBroadcastMsg(UI_MSG_REWARD_LIST_B, &list, nullptr);
    EXPECT_EQ(FrameGetChild(view, 8), overlay);
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(playing(), path);
    FrameDestroy(overlay);
    GrDeviceDestroy(device);
    PropContextSet(nullptr);
    archive.Close();
    PropContextSet(context);
}

}  // namespace
