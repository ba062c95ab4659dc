#include "ksauthdemo/authdemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlfile.h"
#include "base/services/profile.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclistat.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ksauthdemo/authdemocraft.h"
#include "ksauthdemo/authdemomission.h"
#include "ksauthdemo/authdemoplay.h"
#include "ksauthdemo/authdemostore.h"
#include "ksauthdemo/authdemotest.h"
#include "ksauthdemo/authdemotrade.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclistat.h"
#include "comm/testsupport/socialtest.h"
#include "composite/write/cpsworldwrite.h"
#include "const/constitem.h"
#include "const/constview.h"
#include "download/testsupport/dltestrig.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/text/textapi.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"
#include "item/cli/itcliname.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/msclimsg.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcint.h"
#include "trade/cli/trdcliapi.h"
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
        // The file server at a free port of this process's own loopback
        // block, so that parallel tests never share one.
        AuthDemoOptions options;
        options.fileIp = FcTestLoopbackIp(3);
        options.filePort = 0;
        ASSERT_TRUE(AuthDemoStart(&demo, options));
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
    GcLoginResult Login(const char16_t *password = AUTH_DEMO_PASSWORD) {
        s_ui.clear();
        GcApiPortalLogin(AUTH_DEMO_EMAIL, password, nullptr, u"");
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

// The login client against the demo's store: its opening is linked, its
// catalogue arrives with the products and their prices, a cart of them is
// quoted with its total and the card the checkout takes, the purchase with
// that card is accepted, and one with another card refused with the
// store's code.
TEST_F(AuthDemoTest, TheLoginClientReadsTheStoresCatalogueQuoteAndPurchase) {
    ASSERT_EQ(Login().error, 0u);
    GcApiStoreOpen(0);
    ASSERT_TRUE(PumpFor(GC_MSG_STORE));
    const UiMessage *opened = UiFind(GC_MSG_STORE);
    ASSERT_GE(opened->data.size(), 4u);
    uint32_t openError = 1;
    memcpy(&openError, opened->data.data(), 4);
    EXPECT_EQ(openError, 0u);
    GcApiStoreGetCatalogue();
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_CATALOGUE));
    const GcCatalogueResult catalogue = UiRecord<GcCatalogueResult>(GC_MSG_STORE_CATALOGUE);
    EXPECT_EQ(catalogue.error, 0u);
    EXPECT_EQ(catalogue.values[0], AUTH_DEMO_STORE_CURRENCY);
    ASSERT_EQ(catalogue.itemCount, AUTH_DEMO_PRODUCTS);
    for (uint32_t i = 0; i < AUTH_DEMO_PRODUCTS; ++i) {
        EXPECT_EQ(catalogue.items[i], AuthDemoProductOf(i).code);
        EXPECT_FLOAT_EQ(catalogue.blocks[0][0][i], AuthDemoProductOf(i).price);
    }
    const uint32_t codes[1] = {AuthDemoProductOf(1).code}, quantities[1] = {2};
    GcApiStorePriceQuote(1, codes, quantities);
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_PRICE_QUOTE));
    const GcPriceQuoteResult quote = UiRecord<GcPriceQuoteResult>(GC_MSG_STORE_PRICE_QUOTE);
    EXPECT_EQ(quote.error, 0u);
    EXPECT_FLOAT_EQ(quote.floats[4], 2 * AuthDemoProductOf(1).price);
    EXPECT_EQ(quote.count, 1u);
    EXPECT_EQ(quote.list1[0], AUTH_DEMO_STORE_CARD);
    const char16_t *texts[11] = {u"Ann Holder", u"1 Road", u"Town", u"Ot", u"", u"12345",
                                 u"",           u"",       u"",     u"",   u""};
    for (const uint32_t card : {AUTH_DEMO_STORE_CARD, AUTH_DEMO_STORE_CARD + 1}) {
        s_ui.clear();
        const uint32_t values[5] = {0, card, 0, 0, 0};
        GcApiStorePurchase(1, codes, quantities, values, u"4111111111111234", u"987", u"1/29", texts);
        ASSERT_TRUE(PumpFor(GC_MSG_STORE_PURCHASE)) << card;
        const GcPurchaseResult bought = UiRecord<GcPurchaseResult>(GC_MSG_STORE_PURCHASE);
        EXPECT_EQ(bought.error, card == AUTH_DEMO_STORE_CARD ? 0u : AUTH_DEMO_STORE_REFUSED) << card;
        if (card == AUTH_DEMO_STORE_CARD) {
            EXPECT_FLOAT_EQ(bought.floats[4], 2 * AuthDemoProductOf(1).price);
        }
    }
}

TEST_F(AuthDemoTest, AnyPasswordLogsIntoTheDemoAccount) {
    EXPECT_EQ(Login(u"something else").error, 0u);
    GcCharacter first;
    ASSERT_TRUE(GcApiGetCharacter(0, &first));
    EXPECT_EQ(std::u16string(first.name), std::u16string(AUTH_DEMO_CHARACTERS[0].name));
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
    // A map the demo has no place for is refused with the server's code.
    GcApiPlay(1, 2, 3, 0xFFFFFFFDu, chosen.name, chosen.id, block, 5);
    ASSERT_TRUE(PumpFor(GC_MSG_PLAY));
    EXPECT_EQ(UiRecord<GcPlayResult>(GC_MSG_PLAY).error, AUTH_DEMO_NO_PLACE);
    s_ui.clear();
    GcApiPlay(1, DEMO_WORLD_MAP, 3, 0xFFFFFFFDu, chosen.name, chosen.id, block, 5);
    ASSERT_TRUE(PumpFor(GC_MSG_PLAY));
    const GcPlayResult play = UiRecord<GcPlayResult>(GC_MSG_PLAY);
    ASSERT_EQ(play.error, 0u);
    EXPECT_EQ(play.values[0], 1u);  // the game type and mission asked for
    EXPECT_EQ(play.values[1], DEMO_WORLD_MAP);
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

// The map load the screen hears (the game screen's part), answered as
// loaded.
struct MapLoadHeard {
    uint32_t fileId = 0;
    uint32_t mission = 0;
    float x = -1, y = -1;
};
MapLoadHeard s_mapLoad;
bool s_mapLoadHeard;

int32_t MapLoadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD) {
        const auto *load = static_cast<const MissionCliMapLoad *>(msg);
        s_mapLoad = {ExtractArchiveFileId(load->path, nullptr), load->missionId, load->x, load->y};
        s_mapLoadHeard = true;
        *load->result = 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// The world's files are in the archive at once.
std::vector<uint32_t> s_requested;
const MissionCliDownloadProcs s_instantDownload = {
    [](uint32_t count, const uint32_t *ids, uint32_t) { s_requested.assign(ids, ids + count); },
    [](void (*proc)(), bool) { proc(); },
    [](void (*)()) {},
    [] {},
    [] { return false; },
};

// Play travels to the game server, which names the sample world's files;
// once they are downloaded it loads the world's map at the start point, and
// once that is loaded it places the player.
TEST_F(AuthDemoMissionTest, PlayDownloadsTheSampleWorldAndLoadsItsMapAtTheStartPoint) {
    ASSERT_EQ(Login().error, 0u);
    s_mapLoadHeard = false;
    s_requested.clear();
    MissionCliManifestSetDownloadProcs(&s_instantDownload);
    bool ownsRoot = false;
    if (!FrameRootGet()) {
        FrameCreateRoot();
        ownsRoot = true;
    }
    const FrameId screen = FrameCreate(0, 0, 0, MapLoadProc, 0, nullptr);
    FrameRegisterMsg(screen, UI_MSG_MISSION_MAP_LOAD);

    MissionCliRedirect(1, DEMO_WORLD_MAP, MISSION_TERRITORY_CURRENT, 0, uint32_t(-1));
    const bool heard = GcTestPumpClient(s_clientProp, [] { return s_mapLoadHeard; });
    const bool placed = heard && demo.game->Peer().WaitForMessage(AUTH_DEMO_MSG_MAP_LOADED, nullptr, 5000);
    FrameDestroy(screen);
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    MissionCliManifestSetDownloadProcs(nullptr);
    ASSERT_TRUE(heard);
    EXPECT_TRUE(demo.game->Peer().WaitForMessage(AUTH_DEMO_MSG_DOWNLOADED, nullptr, 0));
    EXPECT_TRUE(placed);
    for (const DemoWorldFile &f : DemoWorldFiles())
        EXPECT_NE(std::find(s_requested.begin(), s_requested.end(), f.first), s_requested.end()) << f.first;
    EXPECT_EQ(s_mapLoad.fileId, DEMO_WORLD_MAP_FILE);
    EXPECT_EQ(s_mapLoad.mission, DEMO_WORLD_MAP);
    EXPECT_FLOAT_EQ(s_mapLoad.x, DEMO_WORLD_START_X);
    EXPECT_FLOAT_EQ(s_mapLoad.y, DEMO_WORLD_START_Y);
}

// A login that names a character of the account plays that one: the game
// server greets the client with his name (it greeted the first listed,
// whatever the login named).
TEST_F(AuthDemoMissionTest, TheCharacterTheLoginNamesIsTheOnePlayed) {
    const char16_t *named = AUTH_DEMO_CHARACTERS[2].name;
    s_ui.clear();
    GcApiPortalLogin(AUTH_DEMO_EMAIL, AUTH_DEMO_PASSWORD, named, u"");
    ASSERT_TRUE(PumpFor(GC_MSG_LOGIN));
    ASSERT_EQ(UiRecord<GcLoginResult>(GC_MSG_LOGIN).error, 0u);
    MissionCliManifestSetDownloadProcs(&s_instantDownload);
    MissionCliRedirect(1, DEMO_WORLD_MAP, MISSION_TERRITORY_CURRENT, 0, uint32_t(-1));
    const bool greeted = GcTestPumpClient(s_clientProp, [named] {
        const char16_t *name = MissionCliGetCharacterName();
        return name && std::u16string(name) == named;
    });
    MissionCliManifestSetDownloadProcs(nullptr);
    EXPECT_TRUE(greeted);
}

std::vector<uint32_t> RecordWords(const AuthDemoRecord &r) {
    std::vector<uint32_t> words(r.size() / 4);
    memcpy(words.data(), r.data(), words.size() * 4);
    return words;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Moves are answered with the player's agent moving (or stopping); the
// attack skill with its activation on the target, the effect on the target
// and the skill's end; a record cut short or a point that is no number with
// nothing; a display-flag request with the announcement of the new flags.
TEST(AuthDemoPlayTest, MovesAndTheAttackSkillGetTheirAnswers) {
    const uint32_t x = FloatBits(120), y = FloatBits(-40), half = FloatBits(0.5f), nan = FloatBits(NAN);
    const uint32_t A = AUTH_DEMO_AGENT;
    struct Case {
        std::vector<uint32_t> sent;
        std::vector<std::vector<uint32_t>> answers;
    } cases[] = {
        {{CHAR_MSG_WALK_TO_POINT, x, y, 0}, {{AGENT_MSG_MOVE, A, x, y, 0, 0}}},
        {{CHAR_MSG_MOVE_DIRECTION, x, y, 0, FloatBits(100), FloatBits(-10), 1},
         {{AGENT_MSG_MOVE, A, FloatBits(220), FloatBits(-50), 0, 0}}},
        {{CHAR_MSG_POSITION, x, y, 0}, {{AGENT_MSG_STOP, A}}},
        {{CHAR_MSG_SKILL_USE_ATTACK, AUTH_DEMO_SKILL_ATTACK, 0, 9, 0},
         {{161, 50, A, 9, AUTH_DEMO_SKILL_ATTACK},
          {161, 20, 9, A, AUTH_DEMO_SKILL_EFFECT},
          {227, A, AUTH_DEMO_SKILL_ATTACK, 0}}},
        {{CHAR_MSG_WALK_TO_POINT, x}, {}},
        {{CHAR_MSG_WALK_TO_POINT, nan, y, 0}, {}},
        {{CHAR_MSG_MOVE_DIRECTION, x, y, 0, half, nan, 1}, {}},
        {{CHAR_MSG_SKILL_USE_ATTACK, AUTH_DEMO_SKILL_ATTACK}, {}},
        {{CHAR_MSG_TURN, half, half}, {}},
        // A display-flag choice is announced back, kept to the four fields.
        {{CHAR_MSG_SET_DISPLAY_FLAGS, 0x2, 0x3}, {{240, 0x2, 0x3}}},
        {{CHAR_MSG_SET_DISPLAY_FLAGS, 0xFFFF, 0xF0C}, {{240, 0xC, 0xC}}},
        {{CHAR_MSG_SET_DISPLAY_FLAGS, 0x1, 0x100}, {}},
        {{CHAR_MSG_SET_DISPLAY_FLAGS, 0x1}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<uint32_t>> got;
        for (const AuthDemoRecord &r : AuthDemoAnswer(AuthDemoTestMessage(c.sent)))
            got.push_back(RecordWords(r));
        EXPECT_EQ(got, c.answers) << "message " << c.sent[0] << ", " << c.sent.size() << " words";
    }
}

// The player arrives with believable health and energy, both full: the
// maxima (values 42 and 41 of message 161) and the full share of each
// (values 34 and 33 of message 164), each once.
TEST(AuthDemoPlayTest, ThePlayerArrivesWithFullHealthAndEnergy) {
    const uint32_t A = AUTH_DEMO_AGENT;
    const std::vector<std::vector<uint32_t>> expected = {
        {161, 42, A, A, AUTH_DEMO_HEALTH},
        {161, 41, A, A, AUTH_DEMO_ENERGY},
        {164, 34, A, A, FloatBits(1.0f)},
        {164, 33, A, A, FloatBits(1.0f)},
    };
    std::vector<std::vector<uint32_t>> got;
    for (const AuthDemoRecord &r : AuthDemoPlacement(u"Any Name", DEMO_WORLD_MAP)) {
        const std::vector<uint32_t> w = RecordWords(r);
        const bool pool = w.size() > 1 && (w[1] == 33 || w[1] == 34 || w[1] == 41 || w[1] == 42);
        if ((w[0] == 161 || w[0] == 164) && pool)
            got.push_back(w);
    }
    EXPECT_EQ(got, expected);
}

// Attribute changes: a raise the points pay for and a lowering of a level
// above 0 are answered with the new level, the points left and the
// acknowledgement; one that cannot be made with the unchanged level; a
// record cut short or an attribute out of range with nothing.
TEST(AuthDemoPlayTest, AttributeChangesAreMadeOrAnsweredWithTheUnchangedLevel) {
    AuthDemoAttribs attribs;
    attribs.points = 1 + 2;  // levels 0 -> 1 and 1 -> 2 cost 1 and 2
    const uint32_t A = AUTH_DEMO_AGENT, R = AUTH_DEMO_MSG_ATTRIB_RAISE, L = AUTH_DEMO_MSG_ATTRIB_LOWER;
    struct Case {
        std::vector<uint32_t> sent;
        std::vector<std::vector<uint32_t>> answers;
    } cases[] = {
        {{R, A, 0, 5}, {{60, A, 5, 1, 1}, {57, A, 2}, {55, A, 0}}},
        {{R, A, 1, 5}, {{60, A, 5, 2, 2}, {57, A, 0}, {55, A, 1}}},
        {{R, A, 2, 5}, {{60, A, 5, 2, 2}, {57, A, 0}, {55, A, 2}}},  // no points left
        {{L, A, 3, 5}, {{60, A, 5, 1, 1}, {57, A, 2}, {55, A, 3}}},
        {{L, A, 4, 6}, {{60, A, 6, 0, 0}, {57, A, 2}, {55, A, 4}}},  // nothing to lower
        {{R, A, 5}, {}},
        {{R, A, 6, AUTH_DEMO_ATTRIBS}, {}},
        {{R, A + 1, 7, 5}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<uint32_t>> got;
        for (const AuthDemoRecord &r : AuthDemoAttribAnswer(&attribs, AuthDemoTestMessage(c.sent)))
            got.push_back(RecordWords(r));
        EXPECT_EQ(got, c.answers) << "message " << c.sent[0] << ", " << c.sent.size() << " words";
    }
}

// Travel requests on the game connection: a map the demo has is answered
// with the transfer to the game server (its address, a town's game type,
// the current territory, the map and its kind), any other place (a mission
// among them) is refused with the server's code, and a request the demo
// cannot read is dropped.
TEST(AuthDemoPlayTest, TravelsGoToThePlacesTheDemoHasAndAreOtherwiseRefused) {
    ExeAddr game{};
    game.family = EXE_ADDR_FAMILY_INET;
    game.port = 0x1234;
    game.addr = 0x0100007F;
    const uint32_t second = DEMO_WORLD_SECOND_MAP;
    const std::vector<uint32_t> refused = {489, AUTH_DEMO_TRAVEL_REFUSED};
    struct Case {
        std::vector<uint32_t> sent;
        std::vector<std::vector<uint32_t>> answers;
        uint32_t destination;
    } cases[] = {
        {{AUTH_DEMO_MSG_TRAVEL_TO_MAP, second + 1, 0xFD, 0, 0xFF, 1}, {refused}, 0},
        {{AUTH_DEMO_MSG_TRAVEL_BY_KEY}, {refused}, 0},
        {{AUTH_DEMO_MSG_TRAVEL_OWN_PLACE, 1}, {refused}, 0},
        // The party window's Enter, into the outpost's mission or a chosen
        // one, and a redirection's acceptance: refused wherever the mission
        // (authdemomission) does not take them.
        {{AUTH_DEMO_MSG_MISSION_ENTER, 0}, {refused}, 0},
        {{AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN, second, 0, 0}, {refused}, 0},
        {{AUTH_DEMO_MSG_REDIRECT_ACCEPT}, {refused}, 0},
        {{AUTH_DEMO_MSG_TRAVEL_TO_MAP, second}, {}, 0},
        {{CHAR_MSG_WALK_TO_POINT, 0, 0, 0}, {}, 0},
    };
    for (const Case &c : cases) {
        uint32_t destination = 0;
        std::vector<std::vector<uint32_t>> got;
        for (const AuthDemoRecord &r : AuthDemoTravelAnswer(AuthDemoTestMessage(c.sent), game, &destination))
            got.push_back(RecordWords(r));
        EXPECT_EQ(got, c.answers) << "message " << c.sent[0] << ", " << c.sent.size() << " words";
        EXPECT_EQ(destination, c.destination) << c.sent[0];
    }
    uint32_t destination = 0;
    const std::vector<AuthDemoRecord> transfer = AuthDemoTravelAnswer(
        AuthDemoTestMessage({AUTH_DEMO_MSG_TRAVEL_TO_MAP, second, 0xFD, 0, 0xFF, 1}), game, &destination);
    EXPECT_EQ(destination, second);
    ASSERT_EQ(transfer.size(), 1u);
    const std::vector<uint32_t> words = RecordWords(transfer[0]);
    ASSERT_EQ(words.size(), 1u + 6 + 5);
    EXPECT_EQ(words[0], 427u);
    EXPECT_EQ(memcmp(&words[1], &game, 24), 0);
    EXPECT_EQ(words[7], MissionCliGetGameType(second, 0));
    EXPECT_LT(words[7], GAME_TYPES);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 8, words.end()),
              (std::vector<uint32_t>{0xFD, second, MISSION_MAP_OUTPOST, 0}));
    EXPECT_TRUE(AuthDemoHasPlace(DEMO_WORLD_MAP));
    EXPECT_FALSE(AuthDemoHasPlace(second + 1));
}

// What the merchant's dialog broadcast: each service description's kind,
// value, and (for the buy page) price factor and offered items.
struct ServiceHeard {
    uint32_t kind;
    uint32_t agent;
    uint32_t value;
    float factor;
    std::vector<uint32_t> items;
    bool operator==(const ServiceHeard &) const = default;
};
std::vector<ServiceHeard> s_services;
std::vector<std::vector<uint32_t>> s_answers;  // failures {service, error} and successes {service}
// The storage's opening {agent, material page}, the trader's stock and
// prices {service, item, price...} and his quotes {item, price}, by message.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_notices;

int32_t ServiceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_DIALOG) {
        const auto *r = static_cast<const UiDialogRecord *>(msg);
        ServiceHeard heard{uint32_t(r->kind), uint32_t(r->agent), uint32_t(r->value), 0, {}};
        if (r->kind == AUTH_DEMO_SERVICE_TRADE_BUY || r->kind == AUTH_DEMO_SERVICE_TRADE_SELL)
            heard.items = {uint32_t(r->word[0]), uint32_t(r->word[1])};  // kind, batch
        if (r->kind == AUTH_DEMO_SERVICE_BUY || r->kind == AUTH_DEMO_SERVICE_CRAFT) {
            const uint32_t bits = uint32_t(r->word[0]);
            memcpy(&heard.factor, &bits, 4);
            const auto *ids = reinterpret_cast<const uint32_t *>(r->word[2]);
            heard.items.assign(ids, ids + r->word[1]);
        } else if (r->kind == AUTH_DEMO_SERVICE_COLLECT) {
            // Its rewards, then the trophy it wants.
            const auto *ids = reinterpret_cast<const uint32_t *>(r->word[2]);
            heard.items.assign(ids, ids + r->word[1]);
            heard.items.push_back(uint32_t(r->word[4]));
        } else if (r->kind == AUTH_DEMO_SERVICE_LEARN) {
            // Pairs of skill and flag.
            const auto *pairs = reinterpret_cast<const uint32_t *>(r->word[1]);
            for (uint32_t i = 0; i < r->word[0]; ++i)
                heard.items.push_back(pairs[2 * i]);
        }
        s_services.push_back(heard);
    } else if (hdr->msgId == UI_MSG_DIALOG_B4) {
        const auto *w = static_cast<const uint32_t *>(msg);
        s_answers.push_back({w[0], w[1]});
    } else if (hdr->msgId == UI_MSG_DIALOG_B9) {
        s_answers.push_back({*static_cast<const uint32_t *>(msg)});
    } else if (hdr->msgId == UI_MSG_RECORD_A1) {
        // A dialogue's option: its answer, and whether its text is coded.
        const auto *n = static_cast<const UiRecordA1 *>(msg);
        s_notices.push_back({hdr->msgId, {uint32_t(n->b), n->text && TextValidateCoded(n->text) ? 1u : 0u}});
    } else if (hdr->msgId == UI_MSG_SIGNAL_40) {
        const auto *n = static_cast<const UiSignal40 *>(msg);
        s_notices.push_back({hdr->msgId, {uint32_t(n->agent), uint32_t(n->flag1)}});
    } else if (hdr->msgId == UI_MSG_INT_PAIRS) {
        const auto *n = static_cast<const UiIntPairs *>(msg);
        std::vector<uint32_t> words{uint32_t(n->a)};
        for (uint32_t i = 0; i < n->count; ++i)
            words.insert(words.end(), {n->list0[i], n->list1[i]});
        s_notices.push_back({hdr->msgId, words});
    } else if (hdr->msgId == UI_MSG_RECORD_BB) {
        const auto *w = static_cast<const uint32_t *>(msg);
        s_notices.push_back({hdr->msgId, {w[0], w[1]}});
    }
    return FrameDefProc(hdr, msg, out);
}

// The real character and item clients of one player against the shop: what
// the client sends goes to the shop, and the shop's answers to the client.
class AuthDemoShopTest : public testing::Test {
protected:
    void SetUp() override {
        s_services.clear();
        s_answers.clear();
        s_notices.clear();
        world.EnterControlled(AUTH_DEMO_AGENT, AUTH_DEMO_PLAYER);
        CharCliDialogClear();
        CharCliDialogInstall();
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        frame = FrameCreate(0, 0, 0, ServiceProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_DIALOG, UI_MSG_DIALOG_B4, UI_MSG_DIALOG_B9, UI_MSG_SIGNAL_40, UI_MSG_INT_PAIRS,
                            UI_MSG_RECORD_BB, UI_MSG_RECORD_A1})
            FrameRegisterMsg(frame, id);
        for (const AuthDemoRecord &r : AuthDemoShopOpen(&shop))
            ASSERT_TRUE(wire->Send(r));
    }
    void TearDown() override {
        FrameDestroy(frame);
        wire.reset();
        ItemCliReset();
        CharCliDialogClear();
    }
    // Hands what the client sent to the shop and its answers to the client.
    void Serve() {
        const std::vector<CharTestWire::Message> sent = wire->Received();
        for (; served < sent.size(); ++served) {
            const MsgTestPeer::Message m{sent[served].id, sent[served].record, 1};
            for (const AuthDemoRecord &r : AuthDemoShopAnswer(&shop, m))
                ASSERT_TRUE(wire->Send(r));
        }
    }
    // A purchase as the buy page makes it.
    void Buy(uint32_t item, uint32_t quantity, uint32_t gold) {
        const uint8_t quantities[1] = {uint8_t(quantity)};
        const CharCmdVendor v{AUTH_DEMO_SERVICE_BUY, gold, 0, nullptr, nullptr, 0, 1, &item, 1, quantities};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    }
    // A sale as the sell page makes it.
    void Sell(uint32_t item, uint32_t quantity, uint32_t gold) {
        const uint8_t quantities[1] = {uint8_t(quantity)};
        const CharCmdVendor v{AUTH_DEMO_SERVICE_SELL, 0, 1, &item, quantities, gold, 0, nullptr, 0, nullptr};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    }
    // A quote request and a purchase as the trader's buy page makes them.
    void Quote(uint32_t item) {
        ASSERT_EQ(CharCliTradeSend83(AUTH_DEMO_SERVICE_TRADE_BUY, 0, CharCmdList{0, 0, nullptr},
                                     CharCmdList{0, 1, &item}),
                  CHAR_CMD_SENT);
        Serve();
    }
    void TradeBuy(uint32_t item, uint32_t gold) {
        const CharCmdVendor v{AUTH_DEMO_SERVICE_TRADE_BUY, gold, 0, nullptr, nullptr, 0, 1, &item, 0, nullptr};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    }
    // The trader's sell page: price look-ups (lookup 1), a quote and a sale
    // of one stack as it makes them.
    void SellQuote(std::vector<uint32_t> items, uint32_t lookup) {
        ASSERT_EQ(CharCliTradeSend83(AUTH_DEMO_SERVICE_TRADE_SELL, lookup,
                                     CharCmdList{0, uint32_t(items.size()), items.data()}, CharCmdList{0, 0, nullptr}),
                  CHAR_CMD_SENT);
        Serve();
    }
    void TradeSell(uint32_t item, uint32_t gold) {
        const CharCmdVendor v{AUTH_DEMO_SERVICE_TRADE_SELL, 0, 1, &item, nullptr, gold, 0, nullptr, 0, nullptr};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    }

    CharCliTestWorld world;
    std::unique_ptr<CharTestWire> wire;
    AuthDemoShop shop;
    FrameId frame = 0;
    size_t served = 0;  // the wire keeps all the client sent
};

// Each profession's starting weapon arrives worn: the item with its model
// file and type, flagged as a weapon he attacks with, in the equipment bag's slot that the item client gives its
// type, visible; a profession with none gets
// the empty equipment bag alone. Each arrival's equipment bag takes the
// place of the one before.
TEST_F(AuthDemoShopTest, TheArrivalEquipsTheProfessionsStartingWeapon) {
    const struct {
        uint32_t profession;
        uint32_t type;  // 0: none
        uint32_t fileId;
    } cases[] = {{1, 2, 0x7A810}, {2, 5, 0x7A812}, {3, 36, 0x7A814}, {4, 0, 0}};
    for (const auto &c : cases) {
        for (const AuthDemoRecord &r : AuthDemoEquip(&shop, c.profession))
            ASSERT_TRUE(wire->Send(r));
        EXPECT_NE(ItemCliGetBagId(ITEM_BAG_SLOTS), 0u) << c.profession;
        uint32_t visible = 0;
        const uint32_t worn = ItemCliInventoryGetEquipSlot(AUTH_DEMO_INVENTORY, AUTH_DEMO_WEAPON_SLOT, &visible);
        if (!c.type) {
            EXPECT_EQ(worn, 0u);
            continue;
        }
        ASSERT_EQ(worn, AUTH_DEMO_WEAPON) << c.profession;
        EXPECT_EQ(visible, 1u);
        const ItemCliData *data = ItemCliGetItemData(AUTH_DEMO_WEAPON);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->type, c.type) << c.profession;
        EXPECT_EQ(data->fileId, c.fileId) << c.profession;
        EXPECT_TRUE(data->flags & AUTH_DEMO_ITEM_FLAG_ATTACKS) << c.profession << ": he attacks with it";
        EXPECT_EQ(ItemCliTypeGetEquipSlot(c.type), AUTH_DEMO_WEAPON_SLOT) << c.profession;
    }
}

// The walkers and the merchant hold weapons: each one's item is known to
// the item client with its held model and type, and his character wears it
// in the weapon slot (what his figure takes into the hand).
TEST_F(AuthDemoShopTest, TheOtherCharactersHoldTheirWeapons) {
    const struct {
        uint32_t agent;
        uint32_t type;
        uint32_t fileId;
    } cases[] = {
        {AUTH_DEMO_AGENT + 1, 5, 0x7A812},   // Oren's profession: the bow
        {AUTH_DEMO_AGENT + 2, 36, 0x7A814},  // Kestrel's: the staff
        {AUTH_DEMO_AGENT + 3, 2, 0x7A810},   // Brisa's has none: the sword
        {AUTH_DEMO_MERCHANT, 36, 0x7A814},
    };
    for (const auto &c : cases)
        world.Enter(c.agent, CHAR_CLASS_PLAYER_BASE + AUTH_DEMO_PLAYER + c.agent - AUTH_DEMO_AGENT);
    for (const AuthDemoRecord &r : AuthDemoArmOthers(u"Tamsin Vale"))
        ASSERT_TRUE(wire->Send(r));
    std::set<uint32_t> items;
    for (const auto &c : cases) {
        const CCharCliChar *character = CharCliCharGet(c.agent);
        ASSERT_NE(character, nullptr) << c.agent;
        const uint32_t item = character->equipment[AUTH_DEMO_WEAPON_SLOT];
        const ItemCliData *data = item ? ItemCliGetItemData(item) : nullptr;
        ASSERT_NE(data, nullptr) << c.agent;
        EXPECT_EQ(data->type, c.type) << c.agent;
        EXPECT_EQ(data->fileId, c.fileId) << c.agent;
        EXPECT_EQ(AuthDemoOtherWeapon(c.agent, u"Tamsin Vale").type, c.type) << c.agent;
        EXPECT_FALSE(ItemCliItemIsInInventory(item)) << c.agent;
        items.insert(item);
    }
    EXPECT_EQ(items.size(), std::size(cases));
    EXPECT_FALSE(items.count(AUTH_DEMO_WEAPON));
}

// The creatures enter near the start point through the real character
// and agent clients: each a monster whose class names its figure-world
// model, with its coded name, a foe of the player, at its den; each leg of their
// wandering leads elsewhere, within reach of the den; the outpost has none.
TEST_F(AuthDemoShopTest, TheCreaturesEnterAsFoesAtTheirDensAndWanderAboutThem) {
    for (const AuthDemoRecord &r : AuthDemoCreaturesEnter(DEMO_WORLD_MAP)) {
        uint32_t id = 0;
        memcpy(&id, r.data(), 4);
        if (id == AGENT_MSG_ENTER) {
            AgentTestDispatch(r);
            AgentUpdate(0);
        } else {
            ASSERT_TRUE(wire->Send(r));
        }
    }
    const uint32_t kinds[AUTH_DEMO_CREATURES] = {CPS_WORLD_CREATURE_WOLF, CPS_WORLD_CREATURE_SPIDER};
    for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
        const uint32_t agent = AUTH_DEMO_CREATURE_FIRST + i;
        const AuthDemoCreature &c = AuthDemoCreatureOf(i);
        EXPECT_EQ(c.kind, kinds[i]);
        const CCharCliChar *character = CharCliCharGet(agent);
        ASSERT_NE(character, nullptr) << i;
        EXPECT_FALSE(character->IsPlayer()) << i;
        const uint32_t *record = CharCliClassGetData(CHAR_CLASS_MONSTER_BASE | c.monster);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record[0], CpsWorldCreatureOf(c.kind).fileId) << i;
        // Its name is a coded text naming its packed string, as the name
        // tags take it.
        const char16_t *name = CharCliAgentGetName(agent);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_TRUE(TextValidateCoded(name)) << i;
        EXPECT_EQ(std::u16string(name), TextEncodeId(c.name)) << i;
        EXPECT_EQ(CharCliAgentGetRelation(agent), 3u) << i << ": a foe";
        float x = 0, y = 0;
        AgentGetPositionXY(agent, &x, &y);
        EXPECT_NEAR(x, DEMO_WORLD_START_X + c.dx, 1.0f) << i;
        EXPECT_NEAR(y, DEMO_WORLD_START_Y + c.dy, 1.0f) << i;
        EXPECT_LT(std::hypot(c.dx, c.dy), 600.0f) << i << ": near the start";
    }
    std::set<std::pair<float, float>> points;
    for (uint32_t leg = 0; leg < 6; ++leg) {
        const std::vector<AuthDemoRecord> moves = AuthDemoWander(leg, DEMO_WORLD_MAP);
        ASSERT_EQ(moves.size(), AUTH_DEMO_CREATURES);
        for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
            uint32_t w[4] = {};
            memcpy(w, moves[i].data(), sizeof(w));
            float to[2];
            memcpy(to, w + 2, sizeof(to));
            EXPECT_EQ(w[0], AGENT_MSG_MOVE);
            EXPECT_EQ(w[1], AUTH_DEMO_CREATURE_FIRST + i);
            const AuthDemoCreature &c = AuthDemoCreatureOf(i);
            EXPECT_LE(std::hypot(to[0] - c.dx, to[1] - c.dy), AUTH_DEMO_WANDER_RADIUS + 0.01f) << leg << ' ' << i;
            points.insert({to[0], to[1]});
        }
    }
    EXPECT_EQ(points.size(), 6u * AUTH_DEMO_CREATURES);
    EXPECT_TRUE(AuthDemoCreaturesEnter(DEMO_WORLD_SECOND_MAP).empty());
    EXPECT_TRUE(AuthDemoWander(0, DEMO_WORLD_SECOND_MAP).empty());
}

// The mission's scout enters through the real character and agent clients
// at the marked point beside the mission's start, by his name, as one the
// player may talk to (the road's nearest non-player character there); the
// other places have no scout.
TEST_F(AuthDemoShopTest, TheMissionsScoutStandsAtTheMarkedPointToTalkTo) {
    size_t objectives = 0;
    for (const AuthDemoRecord &r : AuthDemoMissionArrive(DEMO_WORLD_MISSION)) {
        uint32_t id = 0;
        memcpy(&id, r.data(), 4);
        if (id == AGENT_MSG_ENTER) {
            AgentTestDispatch(r);
            AgentUpdate(0);
        } else if (id == 188 || id == 422) {
            ++objectives;  // the objective and the bar: the mission's own test reads them
        } else {
            ASSERT_TRUE(wire->Send(r));
        }
    }
    EXPECT_EQ(objectives, 2u);
    const CCharCliChar *scout = CharCliCharGet(AUTH_DEMO_MISSION_SCOUT);
    ASSERT_NE(scout, nullptr);
    // A figure's name is the literal text, coded.
    EXPECT_NE(std::u16string(CharCliAgentGetName(AUTH_DEMO_MISSION_SCOUT)).find(u"Scout"), std::u16string::npos);
    EXPECT_EQ(CharCliAgentGetRelation(AUTH_DEMO_MISSION_SCOUT), 6u) << "one to talk to";
    float x = 0, y = 0;
    AgentGetPositionXY(AUTH_DEMO_MISSION_SCOUT, &x, &y);
    EXPECT_NEAR(x, DEMO_WORLD_MISSION_X + AUTH_DEMO_MISSION_SCOUT_DX, 1.0f);
    EXPECT_NEAR(y, DEMO_WORLD_MISSION_Y + AUTH_DEMO_MISSION_SCOUT_DY, 1.0f);
    // Nearer the start than the merchant, who stands in every place.
    EXPECT_LT(std::hypot(AUTH_DEMO_MISSION_SCOUT_DX, AUTH_DEMO_MISSION_SCOUT_DY),
              std::hypot(AUTH_DEMO_MERCHANT_DX, AUTH_DEMO_MERCHANT_DY));
}

// The player's equipment requests as his character client sends them:
// taking the weapon off puts it in the pack's first free slot (255: any)
// and empties his hand; using it from the pack wears it again; a piece
// bought (drawn as the sample world's sword) and worn takes the weapon's
// place, which goes where the piece lay.
// Requests the demo cannot meet change nothing and get no answer.
TEST_F(AuthDemoShopTest, TheWeaponMovesBetweenThePackAndTheHandOnRequest) {
    for (const AuthDemoRecord &r : AuthDemoEquip(&shop, 1))
        ASSERT_TRUE(wire->Send(r));
    const CCharCliChar *me = CharCliCharGet(AUTH_DEMO_AGENT);
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(me->equipment[AUTH_DEMO_WEAPON_SLOT], AUTH_DEMO_WEAPON);
    uint32_t visible = 0;
    const uint32_t free = 2;  // after the two carried items
    ASSERT_EQ(shop.pack[free], 0u);

    ASSERT_EQ(CharCliItemUnequip(AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_PACK, 255), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(ItemCliInventoryGetEquipSlot(AUTH_DEMO_INVENTORY, AUTH_DEMO_WEAPON_SLOT, &visible), 0u);
    EXPECT_EQ(ItemCliItemGetSlot(AUTH_DEMO_WEAPON), free);
    EXPECT_EQ(me->equipment[AUTH_DEMO_WEAPON_SLOT], 0u);
    EXPECT_EQ(shop.pack[free], AUTH_DEMO_WEAPON);
    EXPECT_EQ(shop.worn[AUTH_DEMO_WEAPON_SLOT], 0u);

    ASSERT_EQ(CharCliItemUse(AUTH_DEMO_WEAPON), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(ItemCliInventoryGetEquipSlot(AUTH_DEMO_INVENTORY, AUTH_DEMO_WEAPON_SLOT, &visible), AUTH_DEMO_WEAPON);
    EXPECT_EQ(me->equipment[AUTH_DEMO_WEAPON_SLOT], AUTH_DEMO_WEAPON);
    EXPECT_EQ(shop.pack[free], 0u);

    const AuthDemoGoods &blade = AuthDemoStock(1);
    ASSERT_EQ(ItemCliTypeGetEquipSlot(blade.type), AUTH_DEMO_WEAPON_SLOT);
    Buy(blade.item, 1, 2 * blade.value);
    const uint32_t bought = shop.pack[free];
    ASSERT_NE(bought, 0u);
    // The blade has the sample world's sword for its model.
    ASSERT_NE(ItemCliGetItemData(bought), nullptr);
    EXPECT_EQ(ItemCliGetItemData(bought)->fileId, CpsWorldHeldItemOf(CPS_WORLD_HELD_SWORD).fileId);
    ASSERT_EQ(CharCliItemUse(bought), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(ItemCliInventoryGetEquipSlot(AUTH_DEMO_INVENTORY, AUTH_DEMO_WEAPON_SLOT, &visible), bought);
    EXPECT_EQ(me->equipment[AUTH_DEMO_WEAPON_SLOT], bought);
    EXPECT_EQ(ItemCliItemGetSlot(AUTH_DEMO_WEAPON), free);
    EXPECT_EQ(shop.pack[free], AUTH_DEMO_WEAPON);
    EXPECT_EQ(shop.worn[AUTH_DEMO_WEAPON_SLOT], bought);

    const uint32_t pelts = AuthDemoCarried(0).item;
    const struct {
        const char *name;
        std::vector<uint32_t> words;
    } refused[] = {
        {"no equipment slot", {AUTH_DEMO_MSG_ITEM_EQUIP, pelts}},
        {"worn already", {AUTH_DEMO_MSG_ITEM_EQUIP, bought}},
        {"not his", {AUTH_DEMO_MSG_ITEM_EQUIP, AuthDemoStock(0).item}},
        {"cut short", {AUTH_DEMO_MSG_ITEM_EQUIP}},
        {"empty slot", {AUTH_DEMO_MSG_ITEM_UNEQUIP, 1, AUTH_DEMO_PACK, 255}},
        {"no such slot", {AUTH_DEMO_MSG_ITEM_UNEQUIP, 200, AUTH_DEMO_PACK, 255}},
        {"no such bag", {AUTH_DEMO_MSG_ITEM_UNEQUIP, AUTH_DEMO_WEAPON_SLOT, 999, 0}},
        {"taken slot", {AUTH_DEMO_MSG_ITEM_UNEQUIP, AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_PACK, free}},
        {"cut short", {AUTH_DEMO_MSG_ITEM_UNEQUIP, AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_PACK}},
        {"a hero's", {AUTH_DEMO_MSG_HERO_ITEM_EQUIP, AUTH_DEMO_AGENT, AUTH_DEMO_WEAPON}},
        {"a hero's", {AUTH_DEMO_MSG_HERO_ITEM_UNEQUIP, AUTH_DEMO_AGENT, 0, AUTH_DEMO_PACK, 255}},
    };
    const AuthDemoShop before = shop;
    for (const auto &r : refused) {
        std::vector<uint8_t> record(r.words.size() * 4);
        memcpy(record.data(), r.words.data(), record.size());
        EXPECT_TRUE(AuthDemoShopAnswer(&shop, {r.words[0], record, 1}).empty()) << r.name;
    }
    EXPECT_TRUE(std::equal(std::begin(shop.pack), std::end(shop.pack), std::begin(before.pack)));
    EXPECT_TRUE(std::equal(std::begin(shop.worn), std::end(shop.worn), std::begin(before.worn)));
}

// The player arrives with gold and two items in his pack; the merchant's
// goods are known to the item client. Talking to the merchant opens his
// dialogue, whose wares' option opens his dialog with the buy page (factor
// 1, his goods), the sell page and the trainer's; talking to anyone else is
// not answered.
TEST_F(AuthDemoShopTest, TalkToTheMerchantOffersHisBuyAndSellPages) {
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD);
    std::vector<uint32_t> goods;
    for (uint32_t i = 0; i < AUTH_DEMO_STOCK_COUNT; ++i) {
        goods.push_back(AuthDemoStock(i).item);
        EXPECT_TRUE(ItemCliValidate(AuthDemoStock(i).item)) << i;
        EXPECT_FALSE(ItemCliItemIsInInventory(AuthDemoStock(i).item)) << i;
    }
    for (uint32_t i = 0; i < AUTH_DEMO_CARRIED_COUNT; ++i) {
        const AuthDemoGoods &g = AuthDemoCarried(i);
        EXPECT_TRUE(ItemCliItemIsInInventory(g.item)) << i;
        EXPECT_EQ(ItemCliGetItemQuantity(g.item), g.quantity) << i;
        EXPECT_EQ(ItemCliItemGetSlot(g.item), i);
    }

    ASSERT_EQ(CharCliCoreActionSend64(AUTH_DEMO_AGENT + 1, 0), CHAR_CMD_SENT);  // a walker
    Serve();
    EXPECT_TRUE(s_services.empty());
    ASSERT_EQ(CharCliCoreActionSend64(AUTH_DEMO_MERCHANT, 0), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(CharCliDialogGet()->dialogAgent, AUTH_DEMO_MERCHANT);
    // His dialogue first, with its options; the wares' brings the pages.
    EXPECT_TRUE(s_services.empty());
    using Notices = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    EXPECT_EQ(s_notices, (Notices{{UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_WARES, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_STORAGE, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_TRADER, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_CRAFTER, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_COLLECTOR, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_REGISTRAR, 1}},
                                  {UI_MSG_RECORD_A1, {AUTH_DEMO_ANSWER_CUSTOMIZER, 1}}}));
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_WARES), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(s_services, (std::vector<ServiceHeard>{
                              {AUTH_DEMO_SERVICE_BUY, AUTH_DEMO_MERCHANT, 0, 1.0f, goods},
                              {AUTH_DEMO_SERVICE_SELL, AUTH_DEMO_MERCHANT, 0, 0, {}},
                              {AUTH_DEMO_SERVICE_LEARN, AUTH_DEMO_MERCHANT, 0, 0,
                               std::vector<uint32_t>(std::begin(AUTH_DEMO_TRAINER_SKILLS),
                                                     std::end(AUTH_DEMO_TRAINER_SKILLS))},
                          }));
}

// Each of the merchant's goods and the player's items carries its name as a
// coded text, from which the item client builds the name a row shows.
TEST_F(AuthDemoShopTest, ItemsCarryCodedNamesTheItemClientBuildsNamesFrom) {
    std::vector<const AuthDemoGoods *> goods;
    for (uint32_t i = 0; i < AUTH_DEMO_STOCK_COUNT; ++i)
        goods.push_back(&AuthDemoStock(i));
    for (uint32_t i = 0; i < AUTH_DEMO_CARRIED_COUNT; ++i)
        goods.push_back(&AuthDemoCarried(i));
    for (const AuthDemoGoods *g : goods) {
        const std::u16string base = ItemCliItemGetBaseName(g->item);
        EXPECT_EQ(base, std::u16string(TextEncode(8, TEXT_PARAM_STR1, g->name, TEXT_PARAM_NONE))) << g->item;
        EXPECT_TRUE(TextValidateCoded(base.c_str())) << g->item;
        EXPECT_FALSE(ItemCliItemGetName(g->item, 1, 0).empty()) << g->item;
    }
}

// The player moves a carried item to a free slot of his pack, puts a skill
// he owns on his bar, and chooses the quest he follows: the demo keeps each
// and answers as a game server does. A move onto another item or of an item
// he does not carry, a skill he does not own and a quest not his are
// refused, and nothing changes.
TEST_F(AuthDemoShopTest, ItemMovesBarSkillsAndTheChosenQuestAreKept) {
    const uint32_t pelts = AuthDemoCarried(0).item, axe = AuthDemoCarried(1).item;
    const uint32_t pack = ItemCliItemGetBagSlot(pelts);
    ASSERT_TRUE(ItemCliItemMove(pelts, int32_t(pack), 5));
    Serve();
    EXPECT_EQ(ItemCliItemGetSlot(pelts), 5u);
    EXPECT_EQ(shop.pack[5], pelts);
    EXPECT_EQ(shop.pack[0], 0u);
    EXPECT_EQ(shop.quantity[5], AuthDemoCarried(0).quantity);
    ASSERT_TRUE(ItemCliItemMove(axe, int32_t(pack), 5));  // onto the pelts
    ASSERT_TRUE(ItemCliItemMove(AuthDemoStock(0).item, int32_t(pack), 6));  // not his
    Serve();
    EXPECT_EQ(ItemCliItemGetSlot(axe), 1u);
    EXPECT_EQ(shop.pack[1], axe);
    EXPECT_EQ(shop.pack[5], pelts);
    EXPECT_EQ(shop.pack[6], 0u);

    // The bar's skills and the learned ones are his; the client shows them.
    EXPECT_EQ(CharCliSkillGetCopies(AUTH_DEMO_SKILL_ATTACK), 1u);
    const uint32_t skill = AUTH_DEMO_TRAINER_SKILLS[0];
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_LEARN_ANSWER | skill), CHAR_CMD_SENT);
    Serve();
    // The bar's message as the client sends it (agent, slot, skill, copy);
    // the quest's (quest, flag).
    const struct {
        const char *name;
        std::vector<uint32_t> words;
        size_t answers;
    } messages[] = {
        {"learned skill", {AUTH_DEMO_MSG_SKILLBAR_SET, AUTH_DEMO_AGENT, 2, skill, 0}, 1},
        {"skill not his", {AUTH_DEMO_MSG_SKILLBAR_SET, AUTH_DEMO_AGENT, 3, AUTH_DEMO_TRAINER_SKILLS[1], 0}, 0},
        {"his quest", {AUTH_DEMO_MSG_QUEST_CHOOSE, AUTH_DEMO_QUESTS[0], 0}, 1},
        {"quest not his", {AUTH_DEMO_MSG_QUEST_CHOOSE, 99, 0}, 0},
    };
    for (const auto &m : messages) {
        std::vector<uint8_t> record(m.words.size() * 4);
        memcpy(record.data(), m.words.data(), record.size());
        const std::vector<AuthDemoRecord> answers = AuthDemoShopAnswer(&shop, {m.words[0], record, 1});
        EXPECT_EQ(answers.size(), m.answers) << m.name;
        for (const AuthDemoRecord &a : answers)
            ASSERT_TRUE(wire->Send(a));
    }
    EXPECT_EQ(shop.bar[2], skill);
    EXPECT_EQ(shop.bar[3], 0u);
    EXPECT_EQ(shop.quest, AUTH_DEMO_QUESTS[0]);
    uint32_t active = 0;
    EXPECT_TRUE(CharCliQuestGetActive(&active, nullptr, nullptr));
    EXPECT_EQ(active, AUTH_DEMO_QUESTS[0]);

    // On his next arrival he still owns the skill he learned.
    for (const AuthDemoRecord &r : AuthDemoShopOpen(&shop))
        ASSERT_TRUE(wire->Send(r));
    EXPECT_EQ(CharCliSkillGetCopies(skill), 1u);
    EXPECT_EQ(shop.skillPoints, AUTH_DEMO_SKILL_POINTS - 1);
}

// The statistic of the skill points left.
constexpr uint32_t STAT_SKILL_POINTS = 13;

// The trainer's skill costs a skill point and the price of the next skill:
// the skill is the player's, the points and the gold go down. A skill he
// does not teach, one the player knows, and any other dialog answer are
// refused with the failure, and nothing moves.
TEST_F(AuthDemoShopTest, TheTrainerTeachesHisSkillsForAPointAndGoldOrRefuses) {
    EXPECT_EQ(CharCliStatGet(STAT_SKILL_POINTS), int32_t(AUTH_DEMO_SKILL_POINTS));
    const uint32_t skill = AUTH_DEMO_TRAINER_SKILLS[0];
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_LEARN_ANSWER | skill), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(CharCliSkillGetCopies(skill), 1u);
    EXPECT_EQ(CharCliStatGet(STAT_SKILL_POINTS), int32_t(AUTH_DEMO_SKILL_POINTS - 1));
    const uint32_t gold = AUTH_DEMO_GOLD - CharCliSkillGetPrice(0);
    EXPECT_EQ(ItemCliGetGold(), gold);
    EXPECT_TRUE(s_answers.empty());
    const struct {
        const char *name;
        uint32_t answer;
    } refusals[] = {
        {"not his", AUTH_DEMO_LEARN_ANSWER | 7},
        {"known", AUTH_DEMO_LEARN_ANSWER | skill},
        {"another answer", 0x01000000u | skill},
    };
    for (const auto &r : refusals) {
        s_answers.clear();
        ASSERT_EQ(CharCliNpcDialogSend(r.answer), CHAR_CMD_SENT) << r.name;
        Serve();
        EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_LEARN, AUTH_DEMO_TRADE_REFUSED}}))
            << r.name;
        EXPECT_EQ(ItemCliGetGold(), gold) << r.name;
        EXPECT_EQ(CharCliStatGet(STAT_SKILL_POINTS), int32_t(AUTH_DEMO_SKILL_POINTS - 1)) << r.name;
    }
}

// A purchase at twice the value takes the gold and puts a new item with the
// quantity bought in the pack; a sale of a whole stack removes it and pays
// its value. A purchase at the wrong price, one the gold does not cover,
// one of goods the merchant lacks, and a sale of an item the player does not
// carry are refused with the failure, and nothing moves.
TEST_F(AuthDemoShopTest, PurchasesAndSalesMoveGoldAndItemsOrAreRefused) {
    const AuthDemoGoods &draught = AuthDemoStock(0);
    const uint32_t price = 2 * draught.value * 3;
    Buy(draught.item, 3, price);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_BUY}}));
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD - price);
    const uint32_t bought = AUTH_DEMO_BOUGHT_FIRST;
    EXPECT_TRUE(ItemCliItemIsInInventory(bought));
    EXPECT_EQ(ItemCliGetItemQuantity(bought), 3u);
    EXPECT_EQ(ItemCliItemGetSlot(bought), AUTH_DEMO_CARRIED_COUNT);
    EXPECT_FALSE(ItemCliItemIsInInventory(draught.item));  // the merchant's own stays his

    const AuthDemoGoods &pelts = AuthDemoCarried(0);
    s_answers.clear();
    Sell(pelts.item, pelts.quantity, pelts.value * pelts.quantity);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_SELL}}));
    EXPECT_FALSE(ItemCliValidate(pelts.item));
    const uint32_t gold = AUTH_DEMO_GOLD - price + pelts.value * pelts.quantity;
    EXPECT_EQ(ItemCliGetGold(), gold);

    struct Refusal {
        const char *name;
        uint32_t service;
        uint32_t item, quantity, gold;
    } refusals[] = {
        {"wrong price", AUTH_DEMO_SERVICE_BUY, draught.item, 1, 1},
        {"too dear", AUTH_DEMO_SERVICE_BUY, AuthDemoStock(2).item, 20, 2 * AuthDemoStock(2).value * 20},
        {"not his goods", AUTH_DEMO_SERVICE_BUY, pelts.item, 1, 2 * pelts.value},
        {"sold already", AUTH_DEMO_SERVICE_SELL, pelts.item, pelts.quantity, pelts.value * pelts.quantity},
        {"wrong sum", AUTH_DEMO_SERVICE_SELL, AuthDemoCarried(1).item, 1, 1000},
    };
    for (const Refusal &r : refusals) {
        s_answers.clear();
        if (r.service == AUTH_DEMO_SERVICE_BUY)
            Buy(r.item, r.quantity, r.gold);
        else
            Sell(r.item, r.quantity, r.gold);
        EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{r.service, AUTH_DEMO_TRADE_REFUSED}})) << r.name;
        EXPECT_EQ(ItemCliGetGold(), gold) << r.name;
    }
    EXPECT_TRUE(ItemCliItemIsInInventory(AuthDemoCarried(1).item));
    EXPECT_FALSE(ItemCliValidate(bought + 1));
}

// The merchant's dialogue offers the storage and his trader. The storage's
// answer opens it (no material page); the pelts go into its pane and back
// to the pack. The trader's answer offers his page (his kind, the batch)
// with his material at its price; he quotes it, and a purchase at the quote
// puts a new batch in the pack for the quoted gold. A quote of an item he
// lacks, a purchase below the quote and an answer without a service are
// refused with the failure, and nothing moves.
TEST_F(AuthDemoShopTest, TheStorageKeepsItemsAndTheTraderSellsABatchAtHisQuote) {
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_STORAGE), CHAR_CMD_SENT);
    Serve();
    using Notices = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    EXPECT_EQ(s_notices, (Notices{{UI_MSG_SIGNAL_40, {AUTH_DEMO_MERCHANT, 0}}}));
    // Its one pane: the storage bag at the first pane's bag slot.
    constexpr uint32_t STORAGE_BAG_SLOT = 7;
    EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
    EXPECT_EQ(ItemCliGetBagId(STORAGE_BAG_SLOT), AUTH_DEMO_STORAGE);
    const uint32_t pelts = AuthDemoCarried(0).item;
    ASSERT_TRUE(ItemCliItemMove(pelts, int32_t(STORAGE_BAG_SLOT), 0));
    Serve();
    EXPECT_EQ(ItemCliItemGetBagSlot(pelts), STORAGE_BAG_SLOT);
    EXPECT_EQ(shop.stored[0], pelts);
    EXPECT_EQ(shop.storedQuantity[0], AuthDemoCarried(0).quantity);
    EXPECT_EQ(shop.pack[0], 0u);
    ASSERT_TRUE(ItemCliItemMove(pelts, int32_t(ItemCliItemGetBagSlot(AuthDemoCarried(1).item)), 0));
    Serve();
    EXPECT_EQ(ItemCliItemGetSlot(pelts), 0u);
    EXPECT_EQ(shop.pack[0], pelts);
    EXPECT_EQ(shop.stored[0], 0u);

    s_notices.clear();
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_TRADER), CHAR_CMD_SENT);
    Serve();
    // His page where he sells, then the one where he buys.
    ASSERT_GE(s_services.size(), 2u);
    EXPECT_EQ(s_services[s_services.size() - 2], (ServiceHeard{AUTH_DEMO_SERVICE_TRADE_BUY, AUTH_DEMO_MERCHANT, 0, 0,
                                                              {11, AUTH_DEMO_MATERIAL_BATCH}}));
    EXPECT_EQ(s_services.back(), (ServiceHeard{AUTH_DEMO_SERVICE_TRADE_SELL, AUTH_DEMO_MERCHANT, 0, 0,
                                               {11, AUTH_DEMO_MATERIAL_BATCH}}));
    EXPECT_TRUE(ItemCliValidate(AUTH_DEMO_MATERIAL));
    EXPECT_FALSE(ItemCliItemIsInInventory(AUTH_DEMO_MATERIAL));
    Quote(AUTH_DEMO_MATERIAL);
    EXPECT_EQ(s_notices, (Notices{{UI_MSG_INT_PAIRS, {AUTH_DEMO_SERVICE_TRADE_BUY, AUTH_DEMO_MATERIAL,
                                                       AUTH_DEMO_MATERIAL_QUOTE}},
                                  {UI_MSG_RECORD_BB, {AUTH_DEMO_MATERIAL, AUTH_DEMO_MATERIAL_QUOTE}}}));
    TradeBuy(AUTH_DEMO_MATERIAL, AUTH_DEMO_MATERIAL_QUOTE);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_TRADE_BUY}}));
    const uint32_t gold = AUTH_DEMO_GOLD - AUTH_DEMO_MATERIAL_QUOTE;
    EXPECT_EQ(ItemCliGetGold(), gold);
    const uint32_t bought = AUTH_DEMO_BOUGHT_FIRST;
    EXPECT_TRUE(ItemCliItemIsInInventory(bought));
    EXPECT_EQ(ItemCliGetItemQuantity(bought), AUTH_DEMO_MATERIAL_BATCH);
    EXPECT_EQ(std::u16string(ItemCliItemGetBaseName(bought)), ItemCliItemGetBaseName(AUTH_DEMO_MATERIAL));

    const struct {
        const char *name;
        std::function<void()> ask;
        uint32_t service;
    } refusals[] = {
        {"quote of the pelts", [&] { Quote(pelts); }, AUTH_DEMO_SERVICE_TRADE_BUY},
        {"below the quote", [&] { TradeBuy(AUTH_DEMO_MATERIAL, AUTH_DEMO_MATERIAL_QUOTE - 1); },
         AUTH_DEMO_SERVICE_TRADE_BUY},
        {"no service", [&] { ASSERT_EQ(CharCliNpcDialogSend(0x1FF), CHAR_CMD_SENT); Serve(); },
         AUTH_DEMO_SERVICE_LEARN},
    };
    for (const auto &r : refusals) {
        s_answers.clear();
        r.ask();
        EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{r.service, AUTH_DEMO_TRADE_REFUSED}})) << r.name;
        EXPECT_EQ(ItemCliGetGold(), gold) << r.name;
    }
    EXPECT_FALSE(ItemCliValidate(bought + 1));
}

// The player arrives with two batches of planks, a common material the
// trader buys. His sell page's price look-ups name his quote for the planks
// and none for the rest; he quotes a stack of planks, and a sale at the
// quote takes one batch for the quoted gold. A quote of what he does not
// buy, a sale of another item, a sale at another price and a sale of the
// last batch once it is gone are refused with the failure, and nothing
// moves.
TEST_F(AuthDemoShopTest, TheTraderBuysABatchOfPlanksAtHisQuote) {
    const uint32_t planks = AUTH_DEMO_CARRIED_PLANKS, pelts = AuthDemoCarried(0).item;
    ASSERT_TRUE(ItemCliItemIsInInventory(planks));
    EXPECT_EQ(ItemCliGetItemQuantity(planks), AUTH_DEMO_PLANK_BATCHES * AUTH_DEMO_MATERIAL_BATCH);
    using Notices = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    SellQuote({pelts, planks}, 1);
    EXPECT_EQ(s_notices,
              (Notices{{UI_MSG_INT_PAIRS, {AUTH_DEMO_SERVICE_TRADE_SELL, pelts, 0, planks, AUTH_DEMO_PLANK_QUOTE}}}));
    s_notices.clear();
    SellQuote({planks}, 0);
    EXPECT_EQ(s_notices, (Notices{{UI_MSG_RECORD_BB, {planks, AUTH_DEMO_PLANK_QUOTE}}}));
    TradeSell(planks, AUTH_DEMO_PLANK_QUOTE);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_TRADE_SELL}}));
    const uint32_t gold = AUTH_DEMO_GOLD + AUTH_DEMO_PLANK_QUOTE;
    EXPECT_EQ(ItemCliGetGold(), gold);
    EXPECT_EQ(ItemCliGetItemQuantity(planks), (AUTH_DEMO_PLANK_BATCHES - 1) * AUTH_DEMO_MATERIAL_BATCH);

    const struct {
        const char *name;
        std::function<void()> ask;
    } refusals[] = {
        {"quote of the pelts", [&] { SellQuote({pelts}, 0); }},
        {"sale of the pelts", [&] { TradeSell(pelts, AUTH_DEMO_PLANK_QUOTE); }},
        {"above the quote", [&] { TradeSell(planks, AUTH_DEMO_PLANK_QUOTE + 1); }},
    };
    for (const auto &r : refusals) {
        s_answers.clear();
        r.ask();
        EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_TRADE_SELL, AUTH_DEMO_TRADE_REFUSED}}))
            << r.name;
        EXPECT_EQ(ItemCliGetGold(), gold) << r.name;
        EXPECT_EQ(ItemCliGetItemQuantity(planks), AUTH_DEMO_MATERIAL_BATCH) << r.name;
    }
    s_answers.clear();
    TradeSell(planks, AUTH_DEMO_PLANK_QUOTE);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_TRADE_SELL}}));
    EXPECT_FALSE(ItemCliValidate(planks));
    s_answers.clear();
    TradeSell(planks, AUTH_DEMO_PLANK_QUOTE);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_TRADE_SELL, AUTH_DEMO_TRADE_REFUSED}}));
    EXPECT_EQ(ItemCliGetGold(), gold + AUTH_DEMO_PLANK_QUOTE);
}

// The crafter's answer offers his page with his piece, which carries its
// formula; the ingots the player arrives with are a material of the
// formula's element. A craft paid with the formula's gold and the ingots
// takes them and puts the piece in the pack. A craft at the wrong price,
// paid with what is no material, of what he does not make, or without the
// material left is refused with the failure, and nothing moves.
TEST_F(AuthDemoShopTest, TheCrafterMakesAPieceOfTheCarriedIngots) {
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_CRAFTER), CHAR_CMD_SENT);
    Serve();
    ASSERT_FALSE(s_services.empty());
    EXPECT_EQ(s_services.back(),
              (ServiceHeard{AUTH_DEMO_SERVICE_CRAFT, AUTH_DEMO_MERCHANT, 0, 1.0f, {AUTH_DEMO_CRAFTED}}));
    EXPECT_EQ(ItemCliItemGetFormula(AUTH_DEMO_CRAFTED), AUTH_DEMO_CRAFT_FORMULA);
    EXPECT_EQ(ItemCliItemGetFormulaParam(AUTH_DEMO_CRAFTED), AUTH_DEMO_CRAFT_MULTIPLIER);
    const uint32_t ingots = AUTH_DEMO_CARRIED_MATERIAL;
    EXPECT_TRUE(ItemCliItemIsInInventory(ingots));
    EXPECT_EQ(ItemCliItemGetElement(ingots), AUTH_DEMO_MATERIAL_ELEMENT);
    EXPECT_EQ(ItemCliGetItemQuantity(ingots), AUTH_DEMO_CRAFT_MULTIPLIER);
    const ConstItemFormula &f = ConstItemGetFormula(AUTH_DEMO_CRAFT_FORMULA);
    ASSERT_EQ(f.elementCount, 1u);
    EXPECT_EQ(f.elements[0].element, AUTH_DEMO_MATERIAL_ELEMENT);

    const auto craft = [&](uint32_t given, uint32_t asked, uint32_t gold) {
        const uint8_t one = 1;
        const CharCmdVendor v{AUTH_DEMO_SERVICE_CRAFT, gold, 1, &given, nullptr, 0, 1, &asked, 1, &one};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    };
    const uint32_t pelts = AuthDemoCarried(0).item;
    const struct {
        const char *name;
        uint32_t given, asked, gold;
    } refusals[] = {
        {"wrong price", ingots, AUTH_DEMO_CRAFTED, f.goldCost + 1},
        {"no material", pelts, AUTH_DEMO_CRAFTED, f.goldCost},
        {"not his piece", ingots, pelts, f.goldCost},
    };
    for (const auto &r : refusals) {
        s_answers.clear();
        craft(r.given, r.asked, r.gold);
        EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_CRAFT, AUTH_DEMO_TRADE_REFUSED}}))
            << r.name;
        EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD) << r.name;
        EXPECT_TRUE(ItemCliItemIsInInventory(ingots)) << r.name;
    }
    s_answers.clear();
    craft(ingots, AUTH_DEMO_CRAFTED, f.goldCost);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_CRAFT}}));
    EXPECT_FALSE(ItemCliValidate(ingots));
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD - f.goldCost);
    const uint32_t piece = AUTH_DEMO_BOUGHT_FIRST;
    EXPECT_TRUE(ItemCliItemIsInInventory(piece));
    EXPECT_EQ(std::u16string(ItemCliItemGetBaseName(piece)), ItemCliItemGetBaseName(AUTH_DEMO_CRAFTED));
    s_answers.clear();
    craft(ingots, AUTH_DEMO_CRAFTED, f.goldCost);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_CRAFT, AUTH_DEMO_TRADE_REFUSED}}));
    EXPECT_FALSE(ItemCliValidate(piece + 1));
}

// The collector's answer offers his page: his reward and the trophy he
// wants, a definition item the player's carried trophies share, whose
// quantity is the count wanted. Collecting with exactly that many takes
// them and puts the reward in the pack. A collection of too few, of what
// is no trophy, of another reward, or once the trophies are gone is refused
// with the failure, and nothing moves.
TEST_F(AuthDemoShopTest, TheCollectorGivesHisRewardForTheTrophiesHeWants) {
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_COLLECTOR), CHAR_CMD_SENT);
    Serve();
    ASSERT_FALSE(s_services.empty());
    EXPECT_EQ(s_services.back(), (ServiceHeard{AUTH_DEMO_SERVICE_COLLECT, AUTH_DEMO_MERCHANT, 0, 0,
                                               {AUTH_DEMO_REWARD, AUTH_DEMO_TROPHY}}));
    const uint32_t trophies = AUTH_DEMO_CARRIED_TROPHIES;
    uint32_t wanted = 0, carried = 0;
    EXPECT_TRUE(ItemCliItemGetItemDef(AUTH_DEMO_TROPHY, &wanted));
    EXPECT_TRUE(ItemCliItemGetItemDef(trophies, &carried));
    EXPECT_NE(wanted, 0u);
    EXPECT_EQ(carried, wanted);
    EXPECT_EQ(ItemCliGetItemQuantity(AUTH_DEMO_TROPHY), AUTH_DEMO_TROPHIES_WANTED);
    EXPECT_EQ(ItemCliGetItemQuantity(trophies), AUTH_DEMO_TROPHIES_WANTED);

    // As the collector's page hands them over: the stacks with how many.
    const auto collect = [&](uint32_t given, uint32_t count, uint32_t reward) {
        const uint8_t amount = uint8_t(count);
        const CharCmdVendor v{AUTH_DEMO_SERVICE_COLLECT, 0, 1, &given, &amount, 0, 1, &reward, 0, nullptr};
        ASSERT_EQ(CharCliVendorTransact(v), CHAR_CMD_SENT);
        Serve();
    };
    const uint32_t pelts = AuthDemoCarried(0).item;
    const struct {
        const char *name;
        uint32_t given, count, reward;
    } refusals[] = {
        {"too few", trophies, AUTH_DEMO_TROPHIES_WANTED - 1, AUTH_DEMO_REWARD},
        {"no trophy", pelts, AUTH_DEMO_TROPHIES_WANTED, AUTH_DEMO_REWARD},
        {"another reward", trophies, AUTH_DEMO_TROPHIES_WANTED, AuthDemoStock(0).item},
    };
    for (const auto &r : refusals) {
        s_answers.clear();
        collect(r.given, r.count, r.reward);
        EXPECT_EQ(s_answers,
                  (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_COLLECT, AUTH_DEMO_TRADE_REFUSED}}))
            << r.name;
        EXPECT_EQ(ItemCliGetItemQuantity(trophies), AUTH_DEMO_TROPHIES_WANTED) << r.name;
    }
    s_answers.clear();
    collect(trophies, AUTH_DEMO_TROPHIES_WANTED, AUTH_DEMO_REWARD);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_COLLECT}}));
    EXPECT_FALSE(ItemCliValidate(trophies));
    const uint32_t reward = AUTH_DEMO_BOUGHT_FIRST;
    EXPECT_TRUE(ItemCliItemIsInInventory(reward));
    EXPECT_EQ(std::u16string(ItemCliItemGetBaseName(reward)), ItemCliItemGetBaseName(AUTH_DEMO_REWARD));
    EXPECT_EQ(ItemCliGetGold(), AUTH_DEMO_GOLD);
    s_answers.clear();
    collect(trophies, AUTH_DEMO_TROPHIES_WANTED, AUTH_DEMO_REWARD);
    EXPECT_EQ(s_answers, (std::vector<std::vector<uint32_t>>{{AUTH_DEMO_SERVICE_COLLECT, AUTH_DEMO_TRADE_REFUSED}}));
    EXPECT_FALSE(ItemCliValidate(reward + 1));
}

// The registrar's answer offers his registration page and the tabard's,
// each with its cost. A registration with a name and a tag for his cost
// founds the guild (its record, the player its leader) for the gold; the
// leader's tabard for its cost gives the guild its cape. A registration at
// another cost, with a name or tag too short, or once in a guild, and a
// tabard at another cost or without a guild are refused with the failure,
// and nothing moves; the guild stays the player's on his next arrival.
TEST_F(AuthDemoShopTest, TheRegistrarFoundsTheGuildAndSellsItsTabard) {
    ASSERT_EQ(CharCliNpcDialogSend(AUTH_DEMO_ANSWER_REGISTRAR), CHAR_CMD_SENT);
    Serve();
    EXPECT_EQ(s_services, (std::vector<ServiceHeard>{
                              {AUTH_DEMO_SERVICE_GUILD_REGISTER, AUTH_DEMO_MERCHANT, AUTH_DEMO_GUILD_COST, 0, {}},
                              {AUTH_DEMO_SERVICE_GUILD_TABARD, AUTH_DEMO_MERCHANT, AUTH_DEMO_TABARD_COST, 0, {}},
                          }));
    // The guild's records go to the guild client; the shop is asked here
    // directly, and its answers read by their ids.
    const auto ask = [&](const std::vector<uint8_t> &record) {
        uint32_t id = 0;
        memcpy(&id, record.data(), 4);
        std::vector<uint32_t> ids;
        for (const AuthDemoRecord &r : AuthDemoShopAnswer(&shop, {id, record, 1}))
            ids.push_back(RecordWords(r)[0]);
        return ids;
    };
    const auto registration = [](uint32_t cost, const std::u16string &name, const std::u16string &tag) {
        return MsgRecordBuilder(AUTH_DEMO_MSG_GUILD_REGISTER).U32(cost).String(name, 32).String(tag, 6).Get();
    };
    const auto tabard = [](uint32_t cost) {
        MsgRecordBuilder b(AUTH_DEMO_MSG_GUILD_TABARD);
        b.U32(cost);
        for (const uint32_t w : {1u, 2u, 3u, 4u, 5u, 600u, 7u})
            b.U32(w);
        return b.Get();
    };
    constexpr uint32_t REFUSED = 199, GUILD = 291, MEMBER = 283, GOLD_SPENT = 338, DONE = 205;
    const std::vector<uint32_t> refused{REFUSED};
    const struct {
        const char *name;
        std::vector<uint8_t> record;
    } beforeGuild[] = {
        {"another cost", registration(AUTH_DEMO_GUILD_COST - 1, u"Stone Keepers", u"SK")},
        {"name too short", registration(AUTH_DEMO_GUILD_COST, u"SK", u"SK")},
        {"tag too short", registration(AUTH_DEMO_GUILD_COST, u"Stone Keepers", u"S")},
        {"tabard without a guild", tabard(AUTH_DEMO_TABARD_COST)},
    };
    for (const auto &r : beforeGuild)
        EXPECT_EQ(ask(r.record), refused) << r.name;
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD);
    EXPECT_EQ(ask(registration(AUTH_DEMO_GUILD_COST, u"Stone Keepers", u"SK")),
              (std::vector<uint32_t>{GUILD, MEMBER, GOLD_SPENT, DONE}));
    EXPECT_EQ(shop.guildName, u"Stone Keepers");
    EXPECT_EQ(shop.guildTag, u"SK");
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD - AUTH_DEMO_GUILD_COST);
    const struct {
        const char *name;
        std::vector<uint8_t> record;
    } inGuild[] = {
        {"a second guild", registration(AUTH_DEMO_GUILD_COST, u"Other Keepers", u"OK")},
        {"tabard at another cost", tabard(AUTH_DEMO_TABARD_COST + 1)},
    };
    for (const auto &r : inGuild)
        EXPECT_EQ(ask(r.record), refused) << r.name;
    EXPECT_EQ(ask(tabard(AUTH_DEMO_TABARD_COST)), (std::vector<uint32_t>{GUILD, GOLD_SPENT, DONE}));
    EXPECT_EQ(shop.cape[5], 600u);
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD - AUTH_DEMO_GUILD_COST - AUTH_DEMO_TABARD_COST);
    // The next arrival tells the client of his guild again.
    AuthDemoShop next = shop;
    size_t guildRecords = 0;
    for (const AuthDemoRecord &r : AuthDemoShopOpen(&next))
        guildRecords += RecordWords(r)[0] == GUILD || RecordWords(r)[0] == MEMBER ? 1 : 0;
    EXPECT_EQ(guildRecords, 2u);
    EXPECT_EQ(next.guildName, u"Stone Keepers");
}

// A transaction cut short, or with counts past its blocks, is dropped.
TEST(AuthDemoShopReadTest, TransactionsTheShopCannotReadAreDropped) {
    AuthDemoShop shop;
    AuthDemoShopOpen(&shop);
    std::vector<uint8_t> shortRecord(40, 0);
    memcpy(shortRecord.data(), &AUTH_DEMO_MSG_VENDOR_COUNTED, 4);
    EXPECT_TRUE(AuthDemoShopAnswer(&shop, {AUTH_DEMO_MSG_VENDOR_COUNTED, shortRecord, 1}).empty());
    std::vector<uint8_t> record(192, 0);
    const uint32_t words[] = {AUTH_DEMO_MSG_VENDOR, AUTH_DEMO_SERVICE_BUY, 20, 17};
    memcpy(record.data(), words, sizeof(words));
    EXPECT_TRUE(AuthDemoShopAnswer(&shop, {AUTH_DEMO_MSG_VENDOR, record, 1}).empty());
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD);
    // Price look-ups past a block of 16, or of nothing.
    for (const uint32_t count : {17u, 0u}) {
        std::vector<uint8_t> lookup(156, 0);
        const uint32_t head[] = {AUTH_DEMO_MSG_QUOTE, AUTH_DEMO_SERVICE_TRADE_SELL, 1, 0, count};
        memcpy(lookup.data(), head, sizeof(head));
        EXPECT_TRUE(AuthDemoShopAnswer(&shop, {AUTH_DEMO_MSG_QUOTE, lookup, 1}).empty()) << count;
    }
}

// The outpost's henchmen: each stands there, named, and is watched; the
// sample world's own map (a game map) has none.
TEST(AuthDemoPartyTest, TheOutpostPlacesItsHenchmenWatched) {
    for (const uint32_t mission : {DEMO_WORLD_MAP, DEMO_WORLD_SECOND_MAP}) {
        std::vector<uint32_t> watched;
        std::vector<std::u16string> named;
        for (const AuthDemoRecord &r : AuthDemoPlacement(u"Any Name", mission)) {
            const std::vector<uint32_t> w = RecordWords(r);
            if (w[0] == 113)
                watched.push_back(w[1]);
            // The player record: player, agent, looks, secondary, two values, name.
            if (w[0] == 89 && w[2] >= AUTH_DEMO_HENCHMAN_FIRST && w[2] < AUTH_DEMO_HENCHMAN_FIRST + AUTH_DEMO_HENCHMEN)
                named.emplace_back(reinterpret_cast<const char16_t *>(r.data() + 4 * 7));
        }
        if (mission == DEMO_WORLD_MAP) {
            EXPECT_TRUE(watched.empty());
            EXPECT_TRUE(named.empty());
            continue;
        }
        ASSERT_EQ(watched.size(), AUTH_DEMO_HENCHMEN);
        ASSERT_EQ(named.size(), AUTH_DEMO_HENCHMEN);
        for (uint32_t i = 0; i < AUTH_DEMO_HENCHMEN; ++i) {
            EXPECT_EQ(watched[i], AUTH_DEMO_HENCHMAN_FIRST + i);
            EXPECT_EQ(named[i].c_str(), std::u16string(AuthDemoHenchmanOf(i).name));
        }
    }
}

// Hires and dismissals in turn: a henchman of the outpost joins once (his
// agent and name), leaves once; anything else is refused with nothing sent:
// another agent, a second hire, a dismissal of one not hired, a record cut
// short, a hire on the game map, a party with no room.
TEST(AuthDemoPartyTest, HenchmenAreHiredAndDismissedOrRefused) {
    const uint32_t H = AUTH_DEMO_HENCHMAN_FIRST, HIRE = AUTH_DEMO_MSG_HENCHMAN_HIRE,
                   DISMISS = AUTH_DEMO_MSG_HENCHMAN_DISMISS;
    struct Case {
        std::vector<uint32_t> sent;
        std::vector<uint32_t> answer;  // the answer's first words (none: refused)
    } cases[] = {
        {{HIRE, H}, {453, AUTH_DEMO_PARTY, H}},
        {{HIRE, H}, {}},
        {{HIRE, AUTH_DEMO_MERCHANT}, {}},
        {{HIRE, H + AUTH_DEMO_HENCHMEN}, {}},
        {{HIRE}, {}},
        {{DISMISS, H + 1}, {}},
        {{DISMISS}, {}},
        {{DISMISS, H}, {454, AUTH_DEMO_PARTY, H}},
        {{DISMISS, H}, {}},
        {{HIRE, H + 1}, {453, AUTH_DEMO_PARTY, H + 1}},
    };
    AuthDemoParty party;
    party.mission = DEMO_WORLD_SECOND_MAP;
    for (const Case &c : cases) {
        const std::vector<AuthDemoRecord> got = AuthDemoPartyAnswer(&party, AuthDemoTestMessage(c.sent));
        SCOPED_TRACE("message " + std::to_string(c.sent[0]) + ", " + std::to_string(c.sent.size()) + " words");
        if (c.answer.empty()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        const std::vector<uint32_t> words = RecordWords(got[0]);
        ASSERT_GE(words.size(), c.answer.size());
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + long(c.answer.size())), c.answer);
        // A joining henchman is named in the party's 20-character slot.
        if (c.answer[0] == 453) {
            ASSERT_EQ(got[0].size(), 4u * 3 + 2 * 20 + 4 * 2);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(got[0].data() + 12)),
                      AuthDemoHenchmanOf(c.answer[2] - H).name);
        }
    }
    EXPECT_EQ(party.henchmen, (std::set<uint32_t>{H + 1}));
    // On the game map no henchman is hired; nor into a full party.
    AuthDemoParty away;
    away.mission = DEMO_WORLD_MAP;
    EXPECT_TRUE(AuthDemoPartyAnswer(&away, AuthDemoTestMessage({HIRE, H})).empty());
    AuthDemoParty full;
    full.mission = DEMO_WORLD_SECOND_MAP;
    full.henchmen = {100, 101, 102};
    EXPECT_TRUE(AuthDemoPartyAnswer(&full, AuthDemoTestMessage({HIRE, H})).empty());
    EXPECT_EQ(full.henchmen.size(), 3u);
}

// The account's hero: his pool record in the outpost (none on the game
// map); added, his agent comes in, he is activated on it and joins the
// party; kicked, he leaves it and his agent goes. Refused with nothing
// sent: another hero, a second addition, a kick of one not added, a record
// cut short, an addition on the game map or into a full party.
TEST(AuthDemoPartyTest, TheHeroJoinsInTheOutpostAndIsKickedOrRefused) {
    for (const uint32_t mission : {DEMO_WORLD_MAP, DEMO_WORLD_SECOND_MAP}) {
        std::vector<std::vector<uint32_t>> pool;
        for (const AuthDemoRecord &r : AuthDemoPlacement(u"Any Name", mission))
            if (RecordWords(r)[0] == 115)
                pool.push_back(RecordWords(r));
        if (mission == DEMO_WORLD_MAP)
            EXPECT_TRUE(pool.empty());
        else
            EXPECT_EQ(pool, (std::vector<std::vector<uint32_t>>{{115, AUTH_DEMO_HERO, AUTH_DEMO_HERO_LEVEL,
                                                                 AUTH_DEMO_HERO_PROFESSION, 0, 0, 0, 0, 0}}));
    }
    const uint32_t ADD = AUTH_DEMO_MSG_HERO_ADD, KICK = AUTH_DEMO_MSG_HERO_KICK, A = AUTH_DEMO_HERO_AGENT;
    struct Case {
        std::vector<uint32_t> sent;
        std::vector<uint32_t> ids;  // the answers' message ids (none: refused)
    } cases[] = {
        {{KICK, AUTH_DEMO_HERO}, {}},
        {{ADD, AUTH_DEMO_HERO + 1}, {}},
        {{ADD}, {}},
        {{ADD, AUTH_DEMO_HERO}, {89, AGENT_MSG_ENTER, 184, 161, 114, 456}},
        {{ADD, AUTH_DEMO_HERO}, {}},
        {{KICK}, {}},
        {{KICK, AUTH_DEMO_HERO}, {457, 117, AGENT_MSG_LEAVE}},
        {{KICK, AUTH_DEMO_HERO}, {}},
    };
    AuthDemoParty party;
    party.mission = DEMO_WORLD_SECOND_MAP;
    for (const Case &c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.sent[0]) + ", " + std::to_string(c.sent.size()) + " words");
        std::vector<uint32_t> ids;
        for (const AuthDemoRecord &r : AuthDemoPartyAnswer(&party, AuthDemoTestMessage(c.sent))) {
            const std::vector<uint32_t> w = RecordWords(r);
            ids.push_back(w[0]);
            // Each names his agent: the activation after the hero, the
            // party's records after the party and the owner.
            if (w[0] == 114) {
                EXPECT_EQ(w[2], A);
            }
            if (w[0] == 456 || w[0] == 457) {
                EXPECT_EQ(std::vector<uint32_t>(w.begin() + 1, w.begin() + 4),
                          (std::vector<uint32_t>{AUTH_DEMO_PARTY, AUTH_DEMO_PLAYER, A}));
            }
        }
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_FALSE(party.hero);
    AuthDemoParty away;
    away.mission = DEMO_WORLD_MAP;
    EXPECT_TRUE(AuthDemoPartyAnswer(&away, AuthDemoTestMessage({ADD, AUTH_DEMO_HERO})).empty());
    AuthDemoParty full;
    full.mission = DEMO_WORLD_SECOND_MAP;
    full.henchmen = {100, 101, 102};
    EXPECT_TRUE(AuthDemoPartyAnswer(&full, AuthDemoTestMessage({ADD, AUTH_DEMO_HERO})).empty());
    // With the hero in, the party has room for one henchman fewer.
    AuthDemoParty withHero;
    withHero.mission = DEMO_WORLD_SECOND_MAP;
    withHero.henchmen = {100, 101};
    withHero.hero = true;
    EXPECT_TRUE(AuthDemoPartyAnswer(&withHero, AuthDemoTestMessage({AUTH_DEMO_MSG_HENCHMAN_HIRE, AUTH_DEMO_HENCHMAN_FIRST}))
                    .empty());
}

// The second player stands in the outpost alone, named, on the player's
// team (the nearest ally: nearer than the hero's place). A whole trade:
// the request opens it; the player's item is taken into his offer, his gold
// is answered by the second player's offer (his item, its count, the flags
// that say he submitted), and the acceptance completes it: the reply, the
// completion and the session's end come first, then the player's item
// leaves his pack, the second player's takes a free slot and the gold is
// spent.
TEST(AuthDemoTradeTest, AWholeTradeWithTheSecondPlayerMovesTheOfferedItemsAndGold) {
    for (const uint32_t mission : {DEMO_WORLD_MAP, DEMO_WORLD_SECOND_MAP}) {
        std::vector<std::u16string> named;
        for (const AuthDemoRecord &r : AuthDemoPlacement(u"Any Name", mission)) {
            const std::vector<uint32_t> w = RecordWords(r);
            if (w[0] == 89 && w[2] == AUTH_DEMO_PARTNER_AGENT)
                named.emplace_back(reinterpret_cast<const char16_t *>(r.data() + 4 * 7));
        }
        EXPECT_EQ(named, mission == DEMO_WORLD_MAP ? std::vector<std::u16string>{}
                                                   : std::vector<std::u16string>{AUTH_DEMO_PARTNER_NAME});
    }
    EXPECT_LT(std::hypot(AUTH_DEMO_PARTNER_DX, AUTH_DEMO_PARTNER_DY), AUTH_DEMO_MERCHANT_DX);

    AuthDemoShop shop;
    AuthDemoShopOpen(&shop);
    AuthDemoTrade trade;
    const uint32_t axe = AuthDemoCarried(1).item, gold = 25, charm = AUTH_DEMO_PARTNER_ITEM;
    const auto answer = [&](std::vector<uint32_t> sent) {
        std::vector<std::vector<uint32_t>> got;
        for (const AuthDemoRecord &r : AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage(sent)))
            got.push_back(RecordWords(r));
        return got;
    };
    using Records = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(answer({AUTH_DEMO_MSG_TRADE_REQUEST, AUTH_DEMO_PARTNER_AGENT}),
              (Records{{5, AUTH_DEMO_PARTNER_PLAYER}, {2, 0, 0}}));
    EXPECT_EQ(answer({AUTH_DEMO_MSG_TRADE_ADD, axe, 1}), (Records{{1, AUTH_DEMO_TRADE_DONE}}));
    Records offer = answer({AUTH_DEMO_MSG_TRADE_GOLD, gold});
    ASSERT_EQ(offer.size(), 5u);
    EXPECT_EQ(offer[0], (std::vector<uint32_t>{1, AUTH_DEMO_TRADE_DONE}));
    EXPECT_EQ(offer[1][0], 357u);  // his item, known to the item client
    EXPECT_EQ(offer[1][1], charm);
    EXPECT_EQ(offer[2], (std::vector<uint32_t>{4, charm, 1}));
    EXPECT_EQ(offer[3], (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(offer[4], (std::vector<uint32_t>{3, TRADE_FLAG_OPEN | TRADE_FLAG_AMOUNT}));
    const uint32_t free = 2;  // the pack's first slot after the carried items
    EXPECT_EQ(answer({AUTH_DEMO_MSG_TRADE_ACCEPT}),
              (Records{{1, AUTH_DEMO_TRADE_DONE},
                       {1, AUTH_DEMO_TRADE_COMPLETING},
                       {9},
                       {353, 0, axe},
                       {321, AUTH_DEMO_INVENTORY, charm, AUTH_DEMO_PACK, 1},
                       {338, AUTH_DEMO_INVENTORY, gold}}));
    EXPECT_EQ(shop.gold, AUTH_DEMO_GOLD - gold);
    EXPECT_EQ(shop.pack[1], charm);  // where the axe lay
    EXPECT_EQ(shop.pack[free], 0u);
    EXPECT_FALSE(trade.open);
    // A second trade: he has nothing left to give, and says so.
    answer({AUTH_DEMO_MSG_TRADE_REQUEST, AUTH_DEMO_PARTNER_AGENT});
    EXPECT_EQ(answer({AUTH_DEMO_MSG_TRADE_GOLD, 0}),
              (Records{{1, AUTH_DEMO_TRADE_DONE}, {2, 0, 0}, {3, TRADE_FLAG_OPEN | TRADE_FLAG_AMOUNT}}));
}

// What the demo cannot do is refused with the refusal status, one request
// after another, and nothing moves: requests without a trade, with another
// agent, cut short, a second trade, items not in the pack in that
// quantity or offered twice, removals of items not offered, an acceptance
// before both offers, more gold than carried, an answer to an invitation
// never made, withdrawals of nothing, changes after submitting; then a
// cancel closes the trade, and on the game map no one trades.
TEST(AuthDemoTradeTest, RequestsTheDemoCannotMakeAreRefusedWithTheRefusalStatus) {
    AuthDemoShop shop;
    AuthDemoShopOpen(&shop);
    const AuthDemoShop before = shop;
    AuthDemoTrade trade;
    const uint32_t P = AUTH_DEMO_PARTNER_AGENT, axe = AuthDemoCarried(1).item, pelts = AuthDemoCarried(0).item;
    const uint32_t REFUSED = AUTH_DEMO_TRADE_STATUS_REFUSED, DONE = AUTH_DEMO_TRADE_DONE;
    struct Case {
        const char *what;
        std::vector<uint32_t> sent;
        std::vector<uint32_t> first;  // the answer's first record
    } cases[] = {
        {"accept without a trade", {AUTH_DEMO_MSG_TRADE_ACCEPT}, {1, REFUSED}},
        {"trade with the merchant", {AUTH_DEMO_MSG_TRADE_REQUEST, AUTH_DEMO_MERCHANT}, {1, REFUSED}},
        {"request cut short", {AUTH_DEMO_MSG_TRADE_REQUEST}, {1, REFUSED}},
        {"trade", {AUTH_DEMO_MSG_TRADE_REQUEST, P}, {5, AUTH_DEMO_PARTNER_PLAYER}},
        {"a second trade", {AUTH_DEMO_MSG_TRADE_REQUEST, P}, {1, REFUSED}},
        {"an item not carried", {AUTH_DEMO_MSG_TRADE_ADD, AUTH_DEMO_STOCK_FIRST, 1}, {1, REFUSED}},
        {"more than the stack", {AUTH_DEMO_MSG_TRADE_ADD, pelts, 4}, {1, REFUSED}},
        {"none of it", {AUTH_DEMO_MSG_TRADE_ADD, pelts, 0}, {1, REFUSED}},
        {"add cut short", {AUTH_DEMO_MSG_TRADE_ADD, pelts}, {1, REFUSED}},
        {"the axe", {AUTH_DEMO_MSG_TRADE_ADD, axe, 1}, {1, DONE}},
        {"the axe twice", {AUTH_DEMO_MSG_TRADE_ADD, axe, 1}, {1, REFUSED}},
        {"remove what is not offered", {AUTH_DEMO_MSG_TRADE_REMOVE, pelts, 1}, {1, REFUSED}},
        {"accept before the offers", {AUTH_DEMO_MSG_TRADE_ACCEPT}, {1, REFUSED}},
        {"more gold than carried", {AUTH_DEMO_MSG_TRADE_GOLD, AUTH_DEMO_GOLD + 1}, {1, REFUSED}},
        {"answer an invitation never made", {AUTH_DEMO_MSG_TRADE_ANSWER, AUTH_DEMO_PARTNER_PLAYER}, {1, REFUSED}},
        {"withdraw an acceptance", {AUTH_DEMO_MSG_TRADE_UNACCEPT}, {1, REFUSED}},
        {"withdraw gold not offered", {AUTH_DEMO_MSG_TRADE_WITHDRAW}, {1, REFUSED}},
        {"gold cut short", {AUTH_DEMO_MSG_TRADE_GOLD}, {1, REFUSED}},
        {"gold", {AUTH_DEMO_MSG_TRADE_GOLD, 10}, {1, DONE}},
        {"gold twice", {AUTH_DEMO_MSG_TRADE_GOLD, 10}, {1, REFUSED}},
        {"an item after submitting", {AUTH_DEMO_MSG_TRADE_ADD, pelts, 1}, {1, REFUSED}},
        {"a removal after submitting", {AUTH_DEMO_MSG_TRADE_REMOVE, axe, 1}, {1, REFUSED}},
        {"withdraw the gold", {AUTH_DEMO_MSG_TRADE_WITHDRAW}, {1, DONE}},
        {"remove the axe", {AUTH_DEMO_MSG_TRADE_REMOVE, axe, 1}, {1, DONE}},
        {"cancel", {AUTH_DEMO_MSG_TRADE_CANCEL}, {1, DONE}},
        {"gold after the cancel", {AUTH_DEMO_MSG_TRADE_GOLD, 10}, {1, REFUSED}},
    };
    for (const Case &c : cases) {
        const std::vector<AuthDemoRecord> got =
            AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage(c.sent));
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(RecordWords(got[0]), c.first) << c.what;
    }
    EXPECT_FALSE(trade.open);
    EXPECT_EQ(shop.gold, before.gold);
    EXPECT_TRUE(std::equal(std::begin(shop.pack), std::end(shop.pack), std::begin(before.pack)));
    EXPECT_TRUE(std::equal(std::begin(shop.quantity), std::end(shop.quantity), std::begin(before.quantity)));
    // No one trades on the game map; other messages are not the trade's.
    EXPECT_EQ(RecordWords(AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_MAP,
                                              AuthDemoTestMessage({AUTH_DEMO_MSG_TRADE_REQUEST, P}))[0]),
              (std::vector<uint32_t>{1, REFUSED}));
    EXPECT_TRUE(AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage({AUTH_DEMO_MSG_TALK, 1, 0}))
                    .empty());
    // What was offered and then sold before the acceptance is not traded.
    AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage({AUTH_DEMO_MSG_TRADE_REQUEST, P}));
    AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage({AUTH_DEMO_MSG_TRADE_ADD, axe, 1}));
    AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, AuthDemoTestMessage({AUTH_DEMO_MSG_TRADE_GOLD, 10}));
    shop.pack[1] = 0;
    EXPECT_EQ(RecordWords(AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP,
                                              AuthDemoTestMessage({AUTH_DEMO_MSG_TRADE_ACCEPT}))[0]),
              (std::vector<uint32_t>{1, REFUSED}));
    EXPECT_EQ(shop.gold, before.gold);
}

// A store request as the login client lays it out: a quote (the two lists,
// each a count and room for 128 words) or a purchase (five values, the
// second the card type; the card's block; its texts; the lists).
GcLoginTestServer::Message StoreCart(uint32_t id, uint32_t trans, std::vector<uint32_t> codes,
                                     std::vector<uint32_t> quantities, uint32_t card = AUTH_DEMO_STORE_CARD,
                                     std::u16string lastFour = u"1234", std::u16string holder = u"Ann Holder") {
    MsgRecordBuilder b(id);
    b.U32(trans);
    if (id == AUTH_DEMO_MSG_STORE_PURCHASE) {
        b.U32(0).U32(card).U32(0).U32(0).U32(0).Zeros(256);
        b.String(lastFour, 32).String(holder, 64).String(u"1 Road", 64).String(u"Town", 28).String(u"Ot", 4);
        b.String(u"", 4).String(u"12345", 12).String(u"01/29", 8).String(u"", 32).String(u"", 28);
        b.String(u"", 64).String(u"", 64).String(u"", 10);
    }
    for (const std::vector<uint32_t> *list : {&codes, &quantities}) {
        b.U32(uint32_t(list->size()));
        for (uint32_t i = 0; i < 128; ++i)
            b.U32(i < list->size() ? (*list)[i] : 0);
    }
    return {id, b.Get(), 1};
}

float WordFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The store: the opening succeeds (the account's store is linked); the
// catalogue lists each product with its price and the currency; a quote of
// a cart of them is its total with the one card the checkout takes; a
// purchase of that cart with that card is accepted with its total.
TEST(AuthDemoStoreTest, TheCatalogueListsItsProductsAndAQuotedCartIsBought) {
    using Records = std::vector<std::vector<uint32_t>>;
    const auto answer = [](const GcLoginTestServer::Message &m) {
        Records got;
        for (const GcRecord &r : AuthDemoStoreAnswer(m))
            got.push_back(RecordWords(r));
        return got;
    };
    EXPECT_EQ(answer({AUTH_DEMO_MSG_STORE_OPEN, MsgRecordBuilder(AUTH_DEMO_MSG_STORE_OPEN).U32(4).U32(7).Get(), 1}),
              (Records{{3, 4, 0}}));
    for (const uint32_t id : {AUTH_DEMO_MSG_STORE_CATALOGUE, AUTH_DEMO_MSG_STORE_CATALOGUE_ALT}) {
        const Records catalogue = answer({id, MsgRecordBuilder(id).U32(5).Get(), 1});
        ASSERT_EQ(catalogue.size(), AUTH_DEMO_PRODUCTS + 2) << id;
        for (uint32_t i = 0; i < AUTH_DEMO_PRODUCTS; ++i) {
            EXPECT_EQ(catalogue[i][0], 35u);
            EXPECT_EQ(catalogue[i][2], AuthDemoProductOf(i).code);
            EXPECT_FLOAT_EQ(WordFloat(catalogue[i][3]), AuthDemoProductOf(i).price);
        }
        EXPECT_EQ(catalogue[AUTH_DEMO_PRODUCTS], (std::vector<uint32_t>{29, 5, AUTH_DEMO_STORE_CURRENCY, 0}));
        EXPECT_EQ(catalogue.back(), (std::vector<uint32_t>{3, 5, 0}));
    }
    const uint32_t a = AuthDemoProductOf(0).code, b = AuthDemoProductOf(1).code;
    const float total = 2 * AuthDemoProductOf(0).price + AuthDemoProductOf(1).price;
    const Records quote = answer(StoreCart(AUTH_DEMO_MSG_STORE_QUOTE, 6, {a, b}, {2, 1}));
    ASSERT_EQ(quote.size(), 3u);
    EXPECT_EQ(quote[0][0], 30u);
    EXPECT_EQ(quote[0][4], AUTH_DEMO_STORE_CURRENCY);
    EXPECT_FLOAT_EQ(WordFloat(quote[0][5]), total);
    EXPECT_FLOAT_EQ(WordFloat(quote[0][9]), total);
    EXPECT_EQ(std::vector<uint32_t>(quote[1].begin(), quote[1].begin() + 4), (std::vector<uint32_t>{31, 6, 1, 1}));
    EXPECT_EQ(quote[2], (std::vector<uint32_t>{3, 6, 0}));
    const Records bought = answer(StoreCart(AUTH_DEMO_MSG_STORE_PURCHASE, 7, {a, b}, {2, 1}));
    ASSERT_EQ(bought.size(), 3u);
    EXPECT_FLOAT_EQ(WordFloat(bought[0][9]), total);
    EXPECT_EQ(bought[2], (std::vector<uint32_t>{3, 7, 0}));
    EXPECT_EQ(answer({AUTH_DEMO_MSG_STORE_CLOSE, MsgRecordBuilder(AUTH_DEMO_MSG_STORE_CLOSE).U32(8).Get(), 1}),
              (Records{{3, 8, 0}}));
}

// What the store cannot sell is refused with its code in the request's
// finish, each request alone: an empty cart, lists that disagree, a product
// it does not list, a quantity of none or past the most, a product twice,
// a record cut short; a purchase with another card, no card number or no
// holder. A record too short to name its transaction cannot be answered.
TEST(AuthDemoStoreTest, CartsTheDemoCannotSellAreRefusedWithTheStoresCode) {
    const uint32_t a = AuthDemoProductOf(0).code, Q = AUTH_DEMO_MSG_STORE_QUOTE, P = AUTH_DEMO_MSG_STORE_PURCHASE;
    struct Case {
        const char *what;
        GcLoginTestServer::Message request;
    } cases[] = {
        {"an empty cart", StoreCart(Q, 9, {}, {})},
        {"lists that disagree", StoreCart(Q, 9, {a}, {1, 1})},
        {"a product not listed", StoreCart(Q, 9, {77}, {1})},
        {"none of it", StoreCart(Q, 9, {a}, {0})},
        {"past the most", StoreCart(Q, 9, {a}, {AUTH_DEMO_STORE_QUANTITY_MAX + 1})},
        {"a product twice", StoreCart(Q, 9, {a, a}, {1, 1})},
        {"a quote cut short", {Q, MsgRecordBuilder(Q).U32(9).U32(1).U32(a).Get(), 1}},
        {"a purchase of a product not listed", StoreCart(P, 9, {77}, {1})},
        {"another card", StoreCart(P, 9, {a}, {1}, AUTH_DEMO_STORE_CARD + 1)},
        {"no card number", StoreCart(P, 9, {a}, {1}, AUTH_DEMO_STORE_CARD, u"")},
        {"no holder", StoreCart(P, 9, {a}, {1}, AUTH_DEMO_STORE_CARD, u"1234", u"")},
        {"a purchase cut short", {P, MsgRecordBuilder(P).U32(9).U32(0).U32(AUTH_DEMO_STORE_CARD).Get(), 1}},
    };
    for (const Case &c : cases) {
        const std::vector<GcRecord> got = AuthDemoStoreAnswer(c.request);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(RecordWords(got[0]), (std::vector<uint32_t>{3, 9, AUTH_DEMO_STORE_REFUSED})) << c.what;
    }
    EXPECT_TRUE(AuthDemoStoreAnswer({Q, MsgRecordBuilder(Q).Get(), 1}).empty());
    EXPECT_TRUE(AuthDemoStoreAnswer({10, MsgRecordBuilder(10).U32(9).Get(), 1}).empty());
}

// The file client, sent to the demo's file server by the host table the
// demo prints, fetches the map file into an empty archive.
TEST(AuthDemoFileTest, TheFileClientFetchesTheMapFileFromTheDemo) {
    AuthDemo demo;
    AuthDemoOptions options;
    options.fileIp = FcTestLoopbackIp(4);
    options.filePort = 0;
    ASSERT_TRUE(AuthDemoStart(&demo, options));
    DownloadTestRig rig;
    ASSERT_TRUE(rig.Open(0));
    char16_t path[3];
    BuildArchiveFilePath(FC_SETTINGS_FILE_ID, path);
    HProfile profile = ProfileCreate();
    ProfileSetInt(profile, u"File", u"ClientPort", demo.files->Port(), 0);
    ASSERT_TRUE(ProfileSave(profile, path));
    ProfileClose(profile);
    setenv("KS_HOSTS", AuthDemoFileHosts(demo).c_str(), 1);
    ExeAddrSetResolver([](const char *, uint32_t *, unsigned, unsigned *count) {
        *count = 0;
        return 1;
    });
    FcSrvSetPortPair(demo.files->Port(), demo.files->AltPort());
    FcStart(rig.archive, 0);
    const uint32_t wanted = DEMO_WORLD_MAP_FILE;
    const uint32_t task = FcRequestFiles(&wanted, 1, 0);
    EXPECT_TRUE(rig.Pump([&] { return FcGetTaskState(task) >= FILECLI_STATE_DONE; }));
    EXPECT_EQ(FcGetTaskState(task), uint32_t(FILECLI_STATE_DONE));
    uint32_t program = 0;
    EXPECT_EQ(FcGetProgramState(&program), uint32_t(FILECLI_STATE_DONE));
    EXPECT_EQ(program, ConstManifestGetExtraFileId());
    for (const DemoWorldFile &f : DemoWorldFiles()) {
        if (f.first == DEMO_WORLD_MAP_FILE) {
            EXPECT_EQ(rig.Stored(DEMO_WORLD_MAP_FILE), f.second);
        }
    }
    rig.Close();
    AuthDemoStop(&demo);
}

}  // namespace
