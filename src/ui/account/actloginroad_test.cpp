// The log-in end to end on loopback, headless: the pre-game frame shows the
// login page, the player types a name and password and presses log in; the
// login client talks to the test login server; the login frame hands the
// result to the Game frame, which tells the pre-game frame to list the
// account's characters. Scripted results show the dialog's boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/os/install/ininstall.h"
#include "base/os/exe/exelookup.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/cpsapi.h"
#include "download/dlapi.h"
#include "engine/controls/ctledit.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "ksauthdemo/authdemo.h"
#include "ksdata/datastage.h"
#include "main/maincli.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/char/charsummary.h"
#include "ui/char/testsupport/uicharstagetest.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharselector.h"
#include "ui/char/uicharstage.h"
#include "ui/uicontext.h"
#include "ui/uipregame.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uidefs.h"
#include "ui/uigame.h"

namespace {

// Every byte string the peer received, for the search for the password.
bool ReceivedHolds(GcLoginTestServer &server, const std::u16string &text) {
    std::string le, utf8(text.begin(), text.end());
    for (char16_t c : text) {
        le += char(c & 0xFF);
        le += char(c >> 8);
    }
    std::vector<uint8_t> all = server.Peer().Hello();
    for (const auto &m : server.Received())
        all.insert(all.end(), m.record.begin(), m.record.end());
    const std::string bytes(all.begin(), all.end());
    return bytes.find(le) != std::string::npos || bytes.find(utf8) != std::string::npos;
}

class ActLoginRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        const uint16_t port = StartServer();
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(StartClient(port));
        PutData();
        game = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 2, UiGameProc, 0, u"Game");
        ASSERT_TRUE(Pump([this] { return LoginDialog() != 0; }));
        PlaceLoginPage();
    }
    void TearDown() override {
        if (game && FrameIsValid(game))
            FrameDestroy(game);
        StopClient();
        DropData();
        UiRoadTest::TearDown();
        server.reset();
    }

    // The login server the client talks to (its port); the data the Game
    // frame finds in the archive, and its release before the frame system goes.
    virtual uint16_t StartServer() {
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount account;
        account.name = u"mira@kestrune.example";
        account.password = u"Glass-Harbour-7";
        account.characters = {{u"Tamsin Vale", {1, 2, 3}}, {u"Oren Ashgrove", {4, 5, 6}}};
        account.territory = 4;  // no licence to accept there
        server->AddAccount(account);
        server->SetServerValue(4);
        return server->Port();
    }
    virtual void PutData() {}
    virtual void DropData() {}

    FrameId Pregame() const { return FrameGetChild(game, 5); }
    FrameId LoginFrame() const { return FrameGetChild(Pregame(), 0); }
    FrameId LoginDialog() const { return LoginFrame() ? FrameGetChild(LoginFrame(), 11) : 0; }
    // The credentials page inside the dialog's page host.
    FrameId Page() const {
        return FindPage(FrameGetChild(FrameGetChild(LoginDialog(), 1), 0));
    }
    static FrameId FindPage(FrameId pages) {
        for (FrameId c = FrameGetRelation(pages, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(pages, FRAME_RELATION_NEXT_CHILD, c)) {
            if (FrameGetChild(c, 4))
                return c;
        }
        return 0;
    }

    // The forms place the page's frames in the client; here the test does,
    // so that the fields can take the focus.
    void PlaceLoginPage() {
        FrameSetRect(LoginDialog(), {200, 200}, {600, 400});
        const FrameId host = FrameGetChild(LoginDialog(), 1);
        FrameSetRect(host, {0, 0}, {600, 300});
        FrameSetRect(FrameGetChild(host, 0), {0, 0}, {600, 300});
        FrameSetRect(Page(), {0, 0}, {600, 280});
        for (int32_t code : {1, 4, 7})
            FrameSetRect(FrameGetChild(Page(), code), {10, float(250 - 40 * code)}, {300, 30});
        Run(8);
        PropContextSet(FrameProp());  // the scheduler leaves the thread without one
    }

    // Keys as the window reports them: a press, its character, the release.
    void Type(FrameId edit, const std::u16string &text) {
        FrameSetFocus(edit);
        for (char16_t c : text) {
            const uint32_t down[3] = {65, 0, 0}, ch[3] = {c, 0, 0};
            Send(EVENT_KEY_DOWN, down, sizeof(down));
            Send(EVENT_CHAR, ch, sizeof(ch));
            Send(EVENT_KEY_UP, down, sizeof(down));
        }
    }
    void TypeCredentials(const std::u16string &name, const std::u16string &password) {
        Type(FrameGetChild(Page(), 1), name);
        Type(FrameGetChild(Page(), 4), password);
    }
    void PressLogIn() {
        const FrameId button = FrameGetChild(LoginDialog(), 2);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameNotifyParent(button, 6, 0, 0);
    }
    static bool Recorded(const std::string &line) {
        for (const std::string &l : NbRecords()) {
            if (l == line)
                return true;
        }
        return false;
    }
    // The dialog's box of context 14, or 0.
    FrameId Box(int32_t code) const { return FrameGetChild(LoginDialog(), code); }

public:
    std::unique_ptr<GcLoginTestServer> server;

protected:
    FrameId game = 0;
};

TEST_F(ActLoginRoadTest, TypedCredentialsLogInAndTheCharactersAreListed) {
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(LoginDialog(), 2)));  // nothing typed yet
    TypeCredentials(u"mira@kestrune.example", u"Glass-Harbour-7");
    int32_t complete = -1;
    FrameSendMsg(FrameGetChild(LoginDialog(), 1), LOGINPAGE_MSG_IS_COMPLETE, nullptr, &complete);
    const auto pressed = std::chrono::steady_clock::now();
    PressLogIn();
    EXPECT_FALSE(FrameIsEnabled(LoginDialog()));
    EXPECT_NE(FrameGetChild(LoginDialog(), 11), 0u);  // the wait box
    ASSERT_TRUE(Pump([this] { return FrameGetChild(Pregame(), 1) != 0; }));
    const auto listed = std::chrono::steady_clock::now();
    RecordProperty("login_to_list_us",
                   int(std::chrono::duration_cast<std::chrono::microseconds>(listed - pressed).count()));
    std::vector<std::u16string> names;
    GcCharacter character;
    for (uint32_t i = 0; GcApiGetCharacter(i, &character); ++i)
        names.emplace_back(character.name);
    EXPECT_NE(std::find(names.begin(), names.end(), u"Oren Ashgrove"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Tamsin Vale"), names.end());
    // Character selection took over; the login page fades out disabled.
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_FALSE(FrameIsEnabled(LoginFrame()));
    // The login named no character to reconnect to (a zero key): no offer.
    EXPECT_EQ(FrameGetChild(game, UI_GAME_CHILD_RECONNECT_LOGIN), 0u);
    EXPECT_EQ(GcApiGetPasswordLength(), 15u);
    // The library turned the password into a token: it never left the client.
    EXPECT_FALSE(ReceivedHolds(*server, u"Glass-Harbour-7"));
    EXPECT_TRUE(ReceivedHolds(*server, u"Tamsin Vale") || server->CountReceived(56) == 1);
}

TEST_F(ActLoginRoadTest, ScriptedResultsShowTheirBoxesAndReturnToTheCredentials) {
    struct Case {
        const char *what;
        std::function<void(ActLoginRoadTest *)> script;
        const char16_t *password;
        int32_t box;        // the dialog's box child, -1 none
        bool enabledAfter;  // the dialog is usable again at once
    };
    const Case cases[] = {
        {"wrong password", [](ActLoginRoadTest *) {}, u"wrong-one", 12, false},
        {"server error 35", [](ActLoginRoadTest *t) { t->server->FailMessage(56, 35); }, u"Glass-Harbour-7", 12,
         false},
        {"result 8 also logs out", [](ActLoginRoadTest *t) { t->server->FailMessage(56, 8); }, u"Glass-Harbour-7", 12,
         false},
        {"result 3039 is shown as 247", [](ActLoginRoadTest *t) { t->server->FailMessage(56, 3039); },
         u"Glass-Harbour-7", 10, true},
        {"cancelled", [](ActLoginRoadTest *t) { t->server->FailMessage(56, 1); }, u"Glass-Harbour-7", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.script(this);
        TypeCredentials(u"mira@kestrune.example", c.password);
        PressLogIn();
        ASSERT_TRUE(Pump([this] { return FrameGetChild(LoginDialog(), 11) == 0; }));
        if (c.box >= 0)
            EXPECT_NE(Box(c.box), 0u);
        else
            EXPECT_EQ(Box(10) | Box(12), 0u);
        EXPECT_EQ(FrameIsEnabled(LoginDialog()) != 0, c.enabledAfter);
        if (c.box == 12) {
            // Dismissing the box gives the credentials back, password cleared.
            FrameNotifyParent(Box(12), 6, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(LoginDialog()));
        }
        if (c.box == 10)
            FrameDestroy(Box(10));
        EXPECT_EQ(CtlEditGetTextLength(FrameGetChild(Page(), 4)), 0u);
        CtlEditSetText(FrameGetChild(Page(), 1), u"");
        EXPECT_FALSE(GcApiIsLoggedIn());
        server = std::make_unique<GcLoginTestServer>();  // a fresh script
        GcTestAccount account;
        account.name = u"mira@kestrune.example";
        account.password = u"Glass-Harbour-7";
        account.territory = 4;
        server->AddAccount(account);
        GcApiShutdown();
        ASSERT_TRUE(GcApiStartup(server->Port()));
    }
}

// A login server that takes the login and never answers: at the login's
// deadline the player gets the box of a lost connection, as when the server
// drops the connection in the middle of the login, and the credentials back.
TEST_F(ActLoginRoadTest, ALoginLeftUnansweredShowsTheLostConnectionBoxAtItsDeadline) {
    for (const bool answerless : {false, true}) {
        SCOPED_TRACE(answerless ? "no answer" : "connection dropped");
        const HLogQueue log = LogQueueCreate(0);
        if (answerless)
            server->OnMessage(56, [](const GcLoginTestServer::Message &) { return std::vector<GcRecord>{}; });
        else
            server->DropOn(56);
        TypeCredentials(u"mira@kestrune.example", u"Glass-Harbour-7");
        PressLogIn();
        if (answerless) {
            ASSERT_TRUE(Pump([this] { return server->CountReceived(56) == 1; }));
            EXPECT_NE(FrameGetChild(LoginDialog(), 11), 0u);  // still waiting
            EvtFakeAdvanceMs(GC_LOGIN_REPLY_SECONDS * 1000);
        }
        ASSERT_TRUE(Pump([this] { return FrameGetChild(LoginDialog(), 11) == 0; }));
        EXPECT_NE(Box(12), 0u);
        int severity = 0;
        uint32_t lostLines = 0;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            if (severity == 4)
                break;
            lostLines += std::u16string(line).find(u"OnAccountLogin err=7") != std::u16string::npos;
        }
        LogQueueDestroy(log);
        EXPECT_EQ(lostLines, 1u);
        FrameNotifyParent(Box(12), 6, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(LoginDialog()));
        EXPECT_FALSE(GcApiIsLoggedIn());
        CtlEditSetText(FrameGetChild(Page(), 1), u"");
        server = std::make_unique<GcLoginTestServer>();  // a fresh script
        GcTestAccount account;
        account.name = u"mira@kestrune.example";
        account.password = u"Glass-Harbour-7";
        account.territory = 4;
        server->AddAccount(account);
        GcApiShutdown();
        ASSERT_TRUE(GcApiStartup(server->Port()));
    }
}

TEST_F(ActLoginRoadTest, ANameWithoutAnAtSignIsRefusedBeforeTheLoginClient) {
    TypeCredentials(u"mira.kestrune", u"Glass-Harbour-7");
    PressLogIn();
    EXPECT_NE(Box(12), 0u);
    EXPECT_EQ(FrameGetChild(LoginDialog(), 11), 0u);  // no wait box: nothing was asked
    EXPECT_EQ(server->CountReceived(56), 0u);
}

// The demo server of the documented command, run in-process, and the data the
// build packs into the client's archive: the player logs in as the demo
// account and reaches character select on the stage the packed data builds.
class ActLoginDemoTest : public ActLoginRoadTest {
protected:
    uint16_t StartServer() override {
        // Its file server on this process's own loopback block, at a free
        // port: parallel test processes never share one.
        AuthDemoOptions options;
        options.fileIp = FcTestLoopbackIp(7);
        options.filePort = 0;
        if (!AuthDemoStart(&demo, options))
            return 0;
        return demo.login->Port();
    }
    void PutData() override {
        // The default archive is set outside any property context.
        PropContextSet(nullptr);
        m_files.Open("ksactdemo");
        PropContextSet(FrameProp());
        std::vector<DataFile> files;
        DataStageFiles(&files);
        for (const DataFile &f : files)
            MdlTestWriteStream(f.fileId, f.stream, f.bytes);
        ExeFileTaskDrain();
        // As the client's start-up does; the composites' blended textures
        // are never finished on the recording device, so materials are
        // taken as ready.
        CompositeInit();
        ModelSetKeepUnusedFiles(0);
        ModelSetCaptureMode(true);
    }
    void DropData() override {
        for (CharStageModel *m : m_models)
            m->DecRef();
        m_models.clear();
        CompositeShutdown();
        ModelSetCaptureMode(false);
        ModelShutdown();
        ExeFileTaskDrain();
        PropContext *current = PropContextGet();
        PropContextSet(nullptr);
        m_files.Close();
        PropContextSet(current);
    }
    void TearDown() override {
        ActLoginRoadTest::TearDown();
        AuthDemoStop(&demo);
    }

    // The stage model of a listed character: the one on the stage when the
    // select page put it there, else one dressed here from its summary as
    // the pre-game frame dresses its slots.
    CharStageModel *StageModel(const GcCharacter &character) {
        const PregameScene *scene = PregameGetScene();
        const int32_t slot = PregameFindSlot(character.name);
        if (scene && slot >= 0 && scene->m_charSlots[uint32_t(slot)].model)
            return scene->m_charSlots[uint32_t(slot)].model;
        CharSummary summary;
        EXPECT_TRUE(CharSummaryRead(&summary, character.summaryBytes, character.summary, nullptr));
        CharStageModel *m = CharStageModelCreate();
        m->IncRef();
        m_models.push_back(m);
        CharStageTestDress(m, summary.appearance);
        return m;
    }

    AuthDemo demo;
    CRtlTestArchive m_files;
    std::vector<CharStageModel *> m_models;
};

TEST_F(ActLoginDemoTest, TheDemoAccountReachesCharacterSelectOnThePackedStageAndPlays) {
    // The scenery came from the archive.
    const PregameScene *scene = PregameGetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(Pump([scene] {
        for (const HModel model : scene->stage.models) {
            if (!model || !ModelHasGeometry(model))
                return false;
        }
        return true;
    }));

    TypeCredentials(AUTH_DEMO_EMAIL, AUTH_DEMO_PASSWORD);
    PressLogIn();
    ASSERT_TRUE(Pump([this] { return FrameGetChild(Pregame(), 1) != 0; }));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);

    // Every demo character is listed, and each stands as a composite built
    // from the packed composite data: its skeleton gives it a height.
    std::vector<std::u16string> names;
    GcCharacter character;
    for (uint32_t i = 0; GcApiGetCharacter(i, &character); ++i) {
        names.emplace_back(character.name);
        SCOPED_TRACE(std::string(names.back().begin(), names.back().end()));
        CharStageModel *model = StageModel(character);
        ASSERT_NE(model->m_composite, nullptr);
        ASSERT_TRUE(Pump([&] {
            CharStageTestSettle();
            CharStageModelUpdate(model, 0.0f, nullptr);
            float heights[2], height = 0;
            CharStageModelMeasure(model, heights, &height);
            return height > 0;
        }));
    }
    ASSERT_EQ(names.size(), size_t(AUTH_DEMO_CHARACTER_COUNT));
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i)
        EXPECT_NE(std::find(names.begin(), names.end(), AUTH_DEMO_CHARACTERS[i].name), names.end());

    // Play: the mission client travels through the login client, the demo
    // names its game server, the loading screen opens and the client enters.
    MissionCliSetLoginProcs(nullptr);
    const FrameId select = FrameGetChild(Pregame(), 1);
    FrameNotifyParent(FrameGetChild(select, CHAR_SELECT_CHILD_PLAY), 6, 0, 0);
    ASSERT_TRUE(Pump([this] { return FrameGetChild(game, UI_GAME_CHILD_LOADING) != 0; }));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    EXPECT_EQ(demo.login->CountReceived(41), 1u);
    ASSERT_TRUE(Pump([] { return MissionCliIsConnected(); }));
    EXPECT_EQ(demo.game->Peer().Hello().size(), 64u);
    EXPECT_EQ(FrameGetChild(game, UI_GAME_CHILD_NET_WAIT), 0u);
}

// A kind chosen on the kind page starts the creation connection: the demo's
// game server announces the creation instance and the wizard opens.
TEST_F(ActLoginDemoTest, AChosenKindOpensCharacterCreationOnTheDemo) {
    TypeCredentials(AUTH_DEMO_EMAIL, AUTH_DEMO_PASSWORD);
    PressLogIn();
    ASSERT_TRUE(Pump([this] { return FrameGetChild(Pregame(), 1) != 0; }));
    MissionCliSetLoginProcs(nullptr);
    const FrameId select = FrameGetChild(Pregame(), 1);
    // The empty card first: creation takes a free slot.
    const CharSelectorChoice empty{nullptr, 0, int32_t(AUTH_DEMO_CHARACTER_COUNT)};
    FrameNotifyParent(FrameGetChild(select, CHAR_SELECT_CHILD_SELECTOR), 7, reinterpret_cast<intptr_t>(&empty), 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(select, CHAR_SELECT_CHILD_CREATE_NO_CHAR)));
    FrameNotifyParent(FrameGetChild(select, CHAR_SELECT_CHILD_CREATE_NO_CHAR), 6, 0, 0);
    ASSERT_TRUE(Pump([this] { return FrameGetChild(Pregame(), 2) != 0; }));  // the kind page
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    FrameNotifyParent(Pregame(), 14, 0, 0);  // its roleplaying card
    ASSERT_TRUE(Pump([this] { return FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE) != 0; }));
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    // The chapter page asks the instance for its profession, which answers.
    const auto asked = [this] {
        for (const MsgTestPeer::Message &m : demo.game->Peer().Received())
            if (m.id == 103)
                return true;
        return false;
    };
    EXPECT_TRUE(Pump(asked));
}

}  // namespace
