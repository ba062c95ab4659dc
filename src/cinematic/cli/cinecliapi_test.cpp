#include "cinematic/cli/cinecliapi.h"

#include <cmath>
#include <cstring>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/testsupport/avtestclient.h"
#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/rtl/rtlhandle.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "cinematic/cli/cinecliscript.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "mission/cli/testsupport/msclitestscreen.h"
#include "ui/game/testsupport/gmtestview.h"

namespace {

// Whether the terrain's update passes run (the script's terrain switch).
bool TerrainRuns() {
    return !(MapGetCurrent()->terrain->update.flags & TRN_UPDATE_PAUSED);
}

// The fade notices (code 10) since the last take, by their seconds.
std::vector<float> Fades(SocialTestFrame *frame) {
    std::vector<float> out;
    for (const SocialNotice &n : frame->Take()) {
        float seconds = 0;
        if (n.id == UI_MSG_CINEMATIC_FADE && !n.words.empty())
            memcpy(&seconds, &n.words[0], sizeof seconds);
        out.push_back(seconds);
    }
    return out;
}

// A coded text with the literal as its parameter, as the server sends names
// and lines.
std::u16string Coded(const char16_t *literal) {
    TArray<char16_t> coded;
    TextEncodeTo(&coded, 200, uint32_t(TEXT_PARAM_STR1), literal, 0u);
    return coded.Ptr();
}

// Script bytes as the server compiles them.
class Script {
public:
    explicit Script(bool grouped = false) : m_grouped(grouped) { m_b.push_back(grouped ? 1 : 0); }
    Script &Timed(uint32_t code, uint32_t section, uint32_t ms, uint32_t group = 0) {
        m_b.push_back(uint8_t(code));
        if (m_grouped)
            m_b.push_back(uint8_t(group));
        m_b.push_back(uint8_t(section));
        return U32(ms);
    }
    Script &U8(uint32_t v) {
        m_b.push_back(uint8_t(v));
        return *this;
    }
    Script &U16(uint32_t v) {
        return U8(v).U8(v >> 8);
    }
    Script &U32(uint32_t v) {
        return U16(v).U16(v >> 16);
    }
    Script &Str(const std::u16string &s) {
        for (char16_t ch : s)
            U16(ch);
        return U16(0);
    }
    const std::vector<uint8_t> &Bytes() const { return m_b; }

private:
    bool m_grouped;
    std::vector<uint8_t> m_b;
};

class CinematicTest : public MissionWireTest {
protected:
    void SetUp() override {
        MissionWireTest::SetUp();
        SndResetAll();
        views = std::make_unique<AvTestClientViews>();
        screen = std::make_unique<MissionTestScreen>();
        view = std::make_unique<GmTestView>();
        const float position[3] = {100, 0, 0}, target[3] = {0, 0, 0};
        GmTestView::SetCamera(position, 1.0f, target);
        CinematicCliReset();
        // A stopped script's line names the current map.
        MapSetId(42);
    }
    void TearDown() override {
        CinematicCliReset();
        frame.reset();
        view.reset();
        screen.reset();
        views.reset();
        SndResetAll();
        MissionWireTest::TearDown();
    }
    static void Cine(uint32_t id, std::initializer_list<CharTestValue> values) {
        CharTestRecord record = CharTestEncodeRecv(g_cinematicRecvDefs, id, values);
        for (const MsgRecvDef &d : g_cinematicRecvDefs) {
            if (d.cmds[0] == id) {
                EXPECT_EQ(d.dispatch(record.data(), nullptr), 1);
            }
        }
    }
    // Sends the script in chunks of up to 1024 bytes and its end.
    static void Load(const Script &s) {
        const std::vector<uint8_t> &b = s.Bytes();
        for (size_t at = 0; at < b.size(); at += 1024) {
            size_t n = std::min<size_t>(1024, b.size() - at);
            Cine(262, {std::vector<uint32_t>(b.begin() + at, b.begin() + at + n)});
        }
        Cine(262, {std::vector<uint32_t>{}});
    }
    uint32_t Update(float seconds, float position[3] = nullptr) {
        float p[3], look[3], fov;
        uint32_t flags;
        CinematicCliUpdate(seconds, position ? position : p, look, &fov, &flags);
        return flags;
    }
    std::unique_ptr<MissionTestScreen> screen;
    std::unique_ptr<GmTestView> view;
    std::unique_ptr<AvTestClientViews> views;
};

TEST_F(CinematicTest, ChunksCompileIntoAScriptThatPlaysAndEndsAfterItsLastEvent) {
    Listen({{UI_MSG_CINEMATIC_START, 0}, {UI_MSG_CINEMATIC_END, 0}, {UI_MSG_CINEMATIC_SKIP_VOTES, 2}});
    Script s;
    s.Timed(89, 1, 0).U8(1);
    s.Timed(89, 1, 2000).U8(0);
    for (int i = 0; i < 200; ++i)  // more than one chunk
        s.Timed(1, 1, 2000).U32(i);
    Load(s);
    ASSERT_TRUE(CinematicCliIsActive());
    MapSetTerrainFlag(0);
    Cine(257, {1, 3});  // votes before the script begins are ignored
    Cine(261, {});
    Cine(257, {2, 3});
    Cine(258, {1});
    Cine(263, {});
    EXPECT_EQ(Update(1.0f), 0u);
    EXPECT_TRUE(TerrainRuns());  // the script's first switch
    EXPECT_TRUE(CinematicCliIsActive());
    EXPECT_EQ(MapGetCurrent()->cinematic, 1u);
    EXPECT_EQ(Update(1.5f), CINEMATIC_UPDATE_END);
    EXPECT_FALSE(CinematicCliIsActive());
    EXPECT_EQ(MapGetCurrent()->cinematic, 0u);
    // The script switched it off at 2 s; the cut scene's end switches it on.
    EXPECT_TRUE(TerrainRuns());
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_CINEMATIC_START, {}},
                                                        {UI_MSG_CINEMATIC_SKIP_VOTES, {2, 3}},
                                                        {UI_MSG_CINEMATIC_END, {}}}));
}

TEST_F(CinematicTest, GroupBytesArePresentOnlyWithTheGroupFlagAndPositionsTakeTheGround) {
    MapTestShapeTerrain([](float, float) { return -40.0f; });
    for (bool grouped : {false, true}) {
        Script s(grouped);
        s.U8(8).U8(3).U32(10).U32(20).U32(30);
        s.U8(9).U8(4).U32(50).U32(60);
        s.Timed(30, 1, 0, 9).U8(4).U8(0);
        s.Timed(10, 1, 0, 9).U16(1500);
        Load(s);
        ASSERT_TRUE(CinematicCliIsActive()) << grouped;
        Cine(261, {});
        Cine(258, {1});
        float position[3];
        Update(0, position);
        float p[3], look[3], fov;
        uint32_t flags;
        CinematicCliUpdate(0, p, look, &fov, &flags);
        EXPECT_FLOAT_EQ(look[0], 50) << grouped;
        EXPECT_FLOAT_EQ(look[2], -40) << grouped;
        Cine(259, {0});  // stops it
    }
}

TEST_F(CinematicTest, MalformedScriptsAreLoggedAndTheCutSceneDoesNotPlay) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    Script unknown, cut, split;
    unknown.Timed(10, 0, 0).U16(5).U8(2);  // code 2 has no descriptor
    cut.Timed(10, 0, 0).U8(5);             // its u16 cut short
    split.Timed(10, 0, 0).U16(1).Timed(10, 1, 0).U16(1).Timed(10, 0, 0).U16(1);
    const Case cases[] = {{"unknown statement", unknown.Bytes()},
                          {"cut short", cut.Bytes()},
                          {"sections out of order", split.Bytes()},
                          {"empty", {}}};
    for (const Case &c : cases) {
        Log();
        Cine(262, {std::vector<uint32_t>(c.bytes.begin(), c.bytes.end())});
        Cine(262, {std::vector<uint32_t>{}});
        EXPECT_FALSE(CinematicCliIsActive()) << c.what;
        bool logged = false;
        for (const std::string &line : Log())
            logged |= line.find("Invalid cinematic script received") != std::string::npos;
        EXPECT_TRUE(logged) << c.what;
        Cine(261, {});  // nothing to play: logged and dropped
        Cine(258, {0});
        EXPECT_EQ(Log().size(), 2u) << c.what;
    }
}

TEST_F(CinematicTest, PositionKeysTurnTheShorterWayAndSkipRestoresTheCapturedCamera) {
    Script s;
    s.Timed(23, 1, 0).U16(100).U16(350).U8(0).U8(0);
    s.Timed(23, 1, 1000).U16(100).U16(10).U8(0).U8(1);
    Load(s);
    Cine(261, {});
    Cine(258, {1});
    float p[3];
    Update(0.5f, p);
    EXPECT_NEAR(p[0], 100.0f, 0.01f);  // yaw 0: through 0 degrees, not 180
    EXPECT_NEAR(p[1], 0.0f, 0.01f);
    Update(0.25f, p);
    EXPECT_NEAR(std::atan2(p[1], p[0]) * 180 / 3.14159265f, 5.0f, 0.01f);

    // A skip returns to the camera captured at the start (the game camera:
    // x 100, target at the origin) and the cut-scene ends on the next update.
    const float moved[3] = {0, 50, 0}, target[3] = {0, 0, 0};
    GmTestView::SetCamera(moved, 1.0f, target);
    Cine(256, {});
    EXPECT_EQ(Update(0.1f, p), CINEMATIC_UPDATE_END);
    EXPECT_NEAR(p[0], 100.0f, 0.01f);
}

// The script's post-processing steps drive the screen's post-processing:
// a tint takes the RGB of its colour-table row, a row past the table black.
TEST_F(CinematicTest, PostProcessingStepsReachThePostProcessing) {
    const struct {
        uint32_t row;
        float rgb[3];
    } cases[] = {{3, {0x28 / 255.0f, 0x8C / 255.0f, 1.0f}}, {200, {0, 0, 0}}};
    for (const auto &c : cases) {
        PostProcReset();
        Script s(true);
        s.Timed(82, 2, 0, 5).U16(1);
        s.Timed(84, 2, 0, 5).U8(50).U8(150);
        s.Timed(86, 2, 0, 5).U8(40).U8(25).U8(c.row);
        Load(s);
        Cine(261, {});
        Cine(258, {2});
        Update(0.0f);
        CinematicCliReset();
        PostProcUpdate(5.0f);  // the fade-in has ended
        PostProcValues v;
        PostProcGetValues(&v);
        EXPECT_NEAR(v.fade, 1.0f, 1e-3f) << c.row;
        EXPECT_NEAR(v.saturation[0], 0.5f, 1e-3f) << c.row;
        EXPECT_NEAR(v.saturation[1], 1.5f, 1e-3f) << c.row;
        EXPECT_NEAR(v.tint[0], 0.4f, 1e-3f) << c.row;
        EXPECT_NEAR(v.tint[1], 0.25f, 1e-3f) << c.row;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v.tintColor[i], c.rgb[i], 1e-3f) << c.row << " " << i;
    }
    PostProcReset();
}

TEST_F(CinematicTest, SectionsScheduleEachStartAndRepeatsCountDown) {
    Listen({{UI_MSG_CINEMATIC_FADE, 1}});
    Script s(true);
    s.Timed(10, 2, 0, 5).U16(7);
    s.Timed(90, 2, 0, 5).U8(2);
    s.Timed(10, 3, 100, 6).U16(8);
    Load(s);
    Cine(261, {});
    Cine(258, {3});
    Cine(258, {3});
    Cine(258, {9});  // past the sections: nothing
    Update(0.2f);
    EXPECT_EQ(Fades(frame.get()), (std::vector<float>{0.008f, 0.008f}));
    Cine(258, {2});
    Update(0.0f);
    EXPECT_EQ(Fades(frame.get()), std::vector<float>(3, 0.007f));
}

// Each repeat schedules its group again with a repeat of one less: two
// repeats in a group double the events with every count. A script whose
// repeats would schedule more than the cap is refused when it compiles.
TEST_F(CinematicTest, RepeatsPastTheEventCapAreRefused) {
    auto repeats = [](uint32_t count, uint32_t repeatable, uint32_t group) {
        Script s(true);
        for (uint32_t i = 0; i < repeatable; ++i)
            s.Timed(10, 1, 0, group).U16(uint16_t(i));
        s.Timed(90, 1, 0, group).U8(count);
        return s;
    };
    Script nested;  // ungrouped: both repeats in group 0, 2^256 events
    nested.Timed(90, 1, 0).U8(255).Timed(90, 1, 0).U8(255).Timed(10, 1, 0).U16(1);
    Script twoGroups = repeats(255, 31, 1);  // apart, each group stays linear
    for (uint32_t i = 0; i < 31; ++i)
        twoGroups.Timed(10, 1, 0, 2).U16(uint16_t(i));
    twoGroups.Timed(90, 1, 0, 2).U8(1);
    const struct {
        const char *what;
        Script script;
        bool refused;
    } cases[] = {
        {"two repeats in a group", nested, true},
        {"255 repeats of 31 statements: 8160 events", repeats(255, 31, 3), false},
        {"255 repeats of 32 statements: 8415 events", repeats(255, 32, 3), true},
        {"two groups within the cap", twoGroups, false},
    };
    for (const auto &c : cases) {
        CinematicCliReset();
        Log();
        Load(c.script);
        EXPECT_EQ(CinematicCliIsActive(), !c.refused) << c.what;
        uint32_t logged = 0;
        for (const std::string &line : Log())
            logged += line.find("Cinematic script refused: its repeats would schedule more than 8192 events") !=
                      std::string::npos;
        EXPECT_EQ(logged, c.refused ? 1u : 0u) << c.what;
    }
    // The script at the cap plays every repeat.
    CinematicCliReset();
    Listen({{UI_MSG_CINEMATIC_FADE, 1}});
    Load(repeats(255, 31, 3));
    Cine(261, {});
    Cine(258, {1});
    Update(0.1f);
    EXPECT_EQ(Fades(frame.get()).size(), 256u * 31u);
}

TEST_F(CinematicTest, ANewScriptDuringACutSceneStopsItFirst) {
    Listen({{UI_MSG_CINEMATIC_END, 0}, {UI_MSG_CINEMATIC_NO_SKIP, 0}});
    Cine(259, {1});
    EXPECT_TRUE(CinematicCliIsActive());
    Log();
    Cine(262, {std::vector<uint32_t>{0}});
    EXPECT_FALSE(CinematicCliIsActive());
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Cinematic already running (map #42)"), std::string::npos);
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_CINEMATIC_NO_SKIP, {}}, {UI_MSG_CINEMATIC_END, {}}}));
}

// The sound manager is not started here: every sound still gets its handle,
// which the script keeps until it stops and closes it.
TEST_F(CinematicTest, EventsReachTheActorsSoundsAndScreen) {
    Listen({{UI_MSG_CINEMATIC_SCREEN_FADE, 3}});
    const float at[3] = {1, 2, 3};
    CCharView *view = AvTestClientViews::AddChar(40, at, 100);
    Script s;
    s.Timed(19, 1, 0).U32(7).U32(555).U8(50);  // sound at actor 7
    s.Timed(15, 1, 0).U32(8).U32(556).U8(100);  // unknown actor: no position
    s.Timed(17, 1, 0).U32(3).U32(557).U8(20);   // unknown position: no position
    s.Timed(14, 1, 0).U32(0).U8(100);           // file 0: nothing
    s.Timed(50, 1, 0).U32(7).U32(99);
    s.Timed(50, 1, 0).U32(8).U32(99);  // unknown actor: nothing
    s.Timed(12, 1, 0).U16(500).U8(3);
    s.Timed(12, 1, 0).U16(500).U8(12);  // past the table: black
    s.Timed(13, 1, 0).U8(4).U8(50).U16(0);  // category past the table: logged
    Load(s);
    Cine(260, {7, 40, u"Ilsa"});
    Cine(261, {});
    Cine(258, {1});
    // The game view's cut-scene effects make their own graphics on the
    // start: let them, so that only the sounds are counted.
    FrameBroadcastMsg(UI_MSG_CINEMATIC_START, nullptr, nullptr);
    const uint32_t handles = HandleGetAllocCount();
    Update(0);
    EXPECT_EQ(HandleGetAllocCount(), handles + 3);
    // The actor's sound follows its view until the script stops.
    ASSERT_EQ(view->m_attachedSounds.Count(), 1u);
    EXPECT_NE(HandleGetObject(HandleToRec(view->m_attachedSounds[0]), HANDLE_KEY_SOUND), nullptr);
    EXPECT_TRUE(AvIsCutsceneMode());
    CinematicCliReset();
    EXPECT_EQ(HandleGetAllocCount(), handles);  // every sound stopped and closed
    EXPECT_EQ(view->m_attachedSounds.Count(), 0u);
    EXPECT_FLOAT_EQ(view->m_fadeTarget, 1.0f);  // the actors are shown again
    bool logged = false;
    for (const std::string &line : Log())
        logged |= line.find("Cinematic sound category 4 volume 50 ignored") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_CINEMATIC_SCREEN_FADE, {0x3F000000, 0x23288CFF, 4}},
                                                        {UI_MSG_CINEMATIC_SCREEN_FADE, {0x3F000000, 0xFF000000, 7}}}));
}

// While a script exists the sound scripts see its variable and can call its
// hook, which shows the remembered second line of statement 41 again.
TEST_F(CinematicTest, SoundScriptsSeeTheVariableAndCallTheHookWhileTheScriptLives) {
    constexpr uint32_t VARIABLE = 808439821, HOOK = 0x9F04894D;
    Listen({{UI_MSG_CINEMATIC_CAPTION, 0}});
    Script s;
    s.Timed(41, 1, 0).U32(7).Str(Coded(u"First")).Str(Coded(u"Second"));
    s.Timed(41, 1, 0).U32(7).Str(u"plain").Str(Coded(u"Second"));  // not coded: logged, not shown
    Load(s);
    EXPECT_EQ(SndGetVariable(VARIABLE), 1);
    SndCallHook(HOOK);  // nothing remembered yet
    EXPECT_TRUE(frame->Take().empty());
    Cine(260, {7, 40, Coded(u"Ilsa").c_str()});
    Cine(261, {});
    Cine(258, {1});
    Update(0);
    EXPECT_EQ(frame->Take().size(), 1u);  // the first line
    bool logged = false;
    for (const std::string &line : Log())
        logged |= line.find("Cinematic speech of character token 7 is not coded text") != std::string::npos;
    EXPECT_TRUE(logged);
    SndCallHook(HOOK);
    EXPECT_EQ(frame->Take().size(), 1u);  // the second, again
    CinematicCliReset();
    EXPECT_EQ(SndGetVariable(VARIABLE), 0);
    SndCallHook(HOOK);
    EXPECT_TRUE(frame->Take().empty());
}

// A category step scales its sound type; the end of the cut-scene puts back
// the type volumes saved at its start and returns every scale to full.
TEST_F(CinematicTest, CategoryStepsScaleSoundTypesAndTheEndRestoresThem) {
    CExeFakeClock clock(1000);
    auto frameMs = [&clock](uint32_t ms) {
        clock.Advance(ms);
        SndUpdate();
    };
    frameMs(0);
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.25f);
    const int32_t music = SndGetTypeAttenuation(SND_TYPE_MUSIC);
    const int32_t effect = SndGetTypeAttenuation(SND_TYPE_EFFECT);
    Script s;
    s.Timed(13, 1, 0).U8(2).U8(50).U16(0);     // category 2: the music type, at once
    s.Timed(13, 1, 0).U8(3).U8(0).U16(1000);   // category 3: dialog, over a second
    s.Timed(1, 1, 5000).U32(0);
    Load(s);
    Cine(261, {});
    Cine(258, {1});
    Update(0);
    frameMs(100);
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_MUSIC), music + SndVolumeToAttenuation(0.5f));
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_EFFECT), effect);
    const int32_t dialogMid = SndGetTypeAttenuation(SND_TYPE_DIALOG);
    frameMs(1000);
    EXPECT_LT(SndGetTypeAttenuation(SND_TYPE_DIALOG), dialogMid);
    EXPECT_LE(SndGetTypeAttenuation(SND_TYPE_DIALOG), SND_ATTEN_SILENT);

    SndSetTypeVolume(SND_TYPE_MUSIC, 0.9f);  // the player's option, during the cut-scene
    Cine(263, {});                           // ends it
    EXPECT_EQ(Update(5.0f), CINEMATIC_UPDATE_END);
    EXPECT_NEAR(SndGetTypeVolume(SND_TYPE_MUSIC), 0.25f, 0.01f);
    frameMs(300);
    EXPECT_NEAR(SndGetTypeAttenuation(SND_TYPE_MUSIC), music, 1);  // saved as a volume: rounded once
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_EFFECT), effect);
}

}  // namespace
