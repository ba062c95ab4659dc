#include "ksauthdemo/authdemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osmem.h"
#include "char/chardata.h"
#include "comm/testsupport/socialtest.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/msclimsg.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "ui/char/charsummary.h"

namespace {

struct UiMessage {
    uint32_t code;
    std::vector<uint8_t> data;
};
std::vector<UiMessage> s_ui;
PropContext *s_clientProp;
bool s_withMission;

void UiHandler(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    const uint8_t *p = static_cast<const uint8_t *>(GcEventMessage(eventData, &head));
    s_ui.push_back({head.code, std::vector<uint8_t>(p, p + head.bytes)});
}

void OnClientCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    EventRegister(EVENT_MESSAGE, UiHandler, 0);
    if (s_withMission) {
        MissionCliRegisterEvents();
        ItemCliMsgRegister();
    }
}

const UiMessage *UiFind(uint32_t code) {
    for (const UiMessage &m : s_ui)
        if (m.code == code)
            return &m;
    return nullptr;
}

template <class T>
T UiRecord(uint32_t code) {
    T rec{};
    const UiMessage *m = UiFind(code);
    if (m && m->data.size() == sizeof(T))
        memcpy(&rec, m->data.data(), sizeof(T));
    return rec;
}

// The real login client on its own event context, driven by the test thread
// through the fake executive, against the demo's servers as the documented
// command starts them.
class AuthDemoTest : public testing::Test {
protected:
    void SetUp() override {
        s_ui.clear();
        ASSERT_TRUE(AuthDemoStart(&demo));
        EvtFakeInstall();
        EventSchedulerReset();
        ASSERT_NE(EventContextCreateBackground(OnClientCreate, 0, nullptr), nullptr);
        EvtFakeIdle();
        ASSERT_NE(s_clientProp, nullptr);
        PropContextSet(s_clientProp);
        ClPortalResetBehaviour();
        GcConnReloadLastAddressForTest();
        GcApiClearAccount();
        GcAcctClearCharacters();
        GcApiSetPortalOption(nullptr);
        // The login client's own procedures; the languages of the mission
        // client's messages without the preferences.
        static MissionCliLoginProcs procs;
        MissionCliSetLoginProcs(nullptr);
        procs = *MissionCliGetLoginProcs();
        procs.preference = [](uint32_t) { return 0u; };
        MissionCliSetLoginProcs(&procs);
        const std::string port = std::to_string(demo.login->Port());
        const std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
        ASSERT_TRUE(GcApiSetServerAddress(address.c_str()));
        ASSERT_TRUE(GcApiStartup(demo.login->Port()));
        started = true;
    }
    void TearDown() override {
        if (started)
            GcApiShutdown();
        MissionCliSetLoginProcs(nullptr);
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        AuthDemoStop(&demo);
        GcApiSetServerAddress(nullptr);
        EXPECT_EQ(GcConnGetLiveCount(), 0u);
    }
    bool PumpFor(uint32_t code) {
        return GcTestPumpClient(s_clientProp, [code] { return UiFind(code) != nullptr; });
    }
    GcLoginResult Login() {
        s_ui.clear();
        GcApiPortalLogin(AUTH_DEMO_EMAIL, AUTH_DEMO_PASSWORD, nullptr, u"");
        EXPECT_TRUE(PumpFor(GC_MSG_LOGIN));
        return UiRecord<GcLoginResult>(GC_MSG_LOGIN);
    }

    AuthDemo demo;
    bool started = false;
};

TEST_F(AuthDemoTest, LoginListsTheCharactersWithSummariesOurReaderDecodes) {
    ASSERT_EQ(Login().error, 0u);
    std::vector<std::u16string> listed;
    uint32_t pvp = 0;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        const AuthDemoCharacter &want = AUTH_DEMO_CHARACTERS[i];
        GcCharacter c;
        ASSERT_TRUE(GcApiGetCharacter(i, &c)) << i;
        listed.emplace_back(c.name);
        EXPECT_EQ(listed.back(), std::u16string(want.name));
        EXPECT_EQ(c.id[0], want.id);
        ASSERT_LE(c.summaryBytes, NET_CHARACTER_SUMMARY_MAX);
        CharSummary summary;
        uint32_t convert = 1;
        ASSERT_TRUE(CharSummaryRead(&summary, c.summaryBytes, c.summary, &convert)) << i;
        EXPECT_EQ(convert, 0u);
        EXPECT_EQ(summary.appearance, AuthDemoAppearance(want));
        EXPECT_EQ(summary.level, want.level);
        EXPECT_EQ(summary.map, want.map);
        EXPECT_EQ(summary.isPvp, want.isPvp);
        EXPECT_EQ(summary.profSecondary, want.profSecondary);
        EXPECT_EQ(summary.chapter, want.isPvp && want.chapter == 1 ? 0u : want.chapter);
        pvp += summary.isPvp;
    }
    GcCharacter none;
    EXPECT_FALSE(GcApiGetCharacter(AUTH_DEMO_CHARACTER_COUNT, &none));
    EXPECT_GE(listed.size(), 4u);
    EXPECT_EQ(pvp, 1u);
    // Listed out of name order, so the select screen's name sort and the
    // stored slot order decide where each stands.
    EXPECT_FALSE(std::is_sorted(listed.begin(), listed.end()));
}

TEST_F(AuthDemoTest, PlayNamesTheGameServerAndTheClientEntersIt) {
    const GcLoginResult login = Login();
    ASSERT_EQ(login.error, 0u);
    // The first listed character is current after a login that names none:
    // play another one.
    EXPECT_EQ(std::u16string(login.characterName), std::u16string(AUTH_DEMO_CHARACTERS[0].name));
    GcCharacter chosen;
    ASSERT_TRUE(GcApiGetCharacter(2, &chosen));
    const uint8_t block[16] = {};
    GcApiPlay(1, 2, 3, 0xFFFFFFFDu, chosen.name, chosen.id, block, 5);
    ASSERT_TRUE(PumpFor(GC_MSG_PLAY));
    const GcPlayResult play = UiRecord<GcPlayResult>(GC_MSG_PLAY);
    ASSERT_EQ(play.error, 0u);
    EXPECT_EQ(play.values[0], 1u);  // the game type and mission asked for
    EXPECT_EQ(play.values[1], 2u);
    EXPECT_EQ(play.address.addr, GcLoopbackIp(AUTH_DEMO_GAME_HOST));

    GcApiEnterGameServer(7, 8, play.address, 9, 10, 11);
    ASSERT_TRUE(PumpFor(GC_MSG_ENTER_GAME));
    EXPECT_EQ(UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME).error, 0u);
    EXPECT_NE(GcGetGameConn(), nullptr);
    EXPECT_EQ(demo.game->Peer().Hello().size(), 64u);
}

// The select screen's creation travel (game type 11) lands in the game
// server's creation instance; the wizard's create request is refused for a
// taken name and otherwise answered with the new character, which the login
// server then plays (by its own id; an unknown name is refused) and lists.
// The mission client on the same context, as the game runs it.
class AuthDemoMissionTest : public AuthDemoTest {
protected:
    void SetUp() override {
        s_withMission = true;
        AuthDemoTest::SetUp();
    }
    void TearDown() override {
        AuthDemoTest::TearDown();
        s_withMission = false;
    }
};

TEST_F(AuthDemoMissionTest, CreationTravelOpensTheInstanceAndCreatesAPlayableCharacter) {
    ASSERT_EQ(Login().error, 0u);
    SocialTestFrame frame({{UI_MSG_MISSION_ACK, 0},
                           {UI_MSG_CHARACTER_CREATED, 4},
                           {UI_MSG_CHARACTER_CREATE_FAILED, 1},
                           {UI_MSG_ITEM_REPLACED_NEW, 1}});
    std::vector<SocialNotice> heard;
    auto hear = [&] {
        std::vector<SocialNotice> more = frame.Take();
        heard.insert(heard.end(), more.begin(), more.end());
        return !heard.empty();
    };
    MissionCliTravelDefault(0);
    ASSERT_TRUE(GcTestPumpClient(s_clientProp, hear));
    EXPECT_EQ(heard, (std::vector<SocialNotice>{{UI_MSG_MISSION_ACK, {}}}));
    EXPECT_TRUE(GcTestPumpClient(s_clientProp, [&] { return demo.game->Peer().WaitForMessage(145, nullptr, 0); }));

    // Each dye request of the wizard is answered by a new piece (the notice
    // the wizard waits for).
    for (uint32_t dye = 0; dye < 2; ++dye) {
        heard.clear();
        ASSERT_TRUE(ItemCliDyeEquipped(2, 5));
        ASSERT_TRUE(GcTestPumpClient(s_clientProp, hear));
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].id, UI_MSG_ITEM_REPLACED_NEW);
        ASSERT_EQ(heard[0].words.size(), 1u);
        EXPECT_NE(heard[0].words[0], 0u);
    }

    const uint32_t appearance = CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, 2) |
                                CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, 1) |
                                CharDataAppearanceSlotEncode(CHAR_APPEARANCE_RACE, 1) |
                                CharDataAppearanceSlotEncode(CHAR_APPEARANCE_FACE, 1);
    const uint32_t record[2] = {appearance, 0};
    // A listed name, in any case, is taken.
    heard.clear();
    ASSERT_TRUE(MsCliCharCreate(u"tamsin VALE", record));
    ASSERT_TRUE(GcTestPumpClient(s_clientProp, hear));
    EXPECT_EQ(heard, (std::vector<SocialNotice>{{UI_MSG_CHARACTER_CREATE_FAILED, {AUTH_DEMO_NAME_TAKEN}}}));

    heard.clear();
    ASSERT_TRUE(MsCliCharCreate(u"Wren Halloway", record));
    ASSERT_TRUE(GcTestPumpClient(s_clientProp, hear));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, UI_MSG_CHARACTER_CREATED);
    const std::vector<uint32_t> newId = heard[0].words;
    ASSERT_EQ(newId.size(), 4u);
    EXPECT_NE(newId[0], 0u);

    // The wizard plays the new character through the login server.
    GcApiSelectCharacter(u"Wren Halloway");
    ASSERT_TRUE(PumpFor(GC_MSG_SELECT_CHARACTER));
    const GcSelectResult selected = UiRecord<GcSelectResult>(GC_MSG_SELECT_CHARACTER);
    EXPECT_EQ(selected.error, 0u);
    EXPECT_EQ(selected.characterId[0], newId[0]);
    s_ui.clear();
    GcApiSelectCharacter(u"Nobody Known");
    ASSERT_TRUE(PumpFor(GC_MSG_SELECT_CHARACTER));
    EXPECT_EQ(UiRecord<GcSelectResult>(GC_MSG_SELECT_CHARACTER).error, AUTH_DEMO_NO_CHARACTER);

    // Taken from now on, and listed with its summary on the next login.
    heard.clear();
    ASSERT_TRUE(MsCliCharCreate(u"Wren Halloway", record));
    ASSERT_TRUE(GcTestPumpClient(s_clientProp, hear));
    EXPECT_EQ(heard, (std::vector<SocialNotice>{{UI_MSG_CHARACTER_CREATE_FAILED, {AUTH_DEMO_NAME_TAKEN}}}));
    GcApiLogout();
    ASSERT_EQ(Login().error, 0u);
    GcCharacter listed;
    ASSERT_TRUE(GcApiGetCharacter(AUTH_DEMO_CHARACTER_COUNT, &listed));
    EXPECT_EQ(std::u16string(listed.name), u"Wren Halloway");
    uint32_t firstWord = 0;
    memcpy(&firstWord, listed.id, 4);
    EXPECT_EQ(firstWord, newId[0]);
    CharSummary summary;
    uint32_t convert = 1;
    ASSERT_TRUE(CharSummaryRead(&summary, listed.summaryBytes, listed.summary, &convert));
    EXPECT_EQ(summary.appearance, appearance);
    EXPECT_EQ(summary.level, 1u);
}

}  // namespace
