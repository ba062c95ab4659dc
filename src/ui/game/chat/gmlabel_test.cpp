/*
 * Checks the captions from outside, through the frame tree and a hand-stepped clock. The fixture
 * builds an 800 by 600 view, a mission table and a log queue; a test shows a caption with Show, or
 * sets the mission with Enter and calls GmLabelShowArea. It then moves time with Advance and reads
 * opacity, user data, styles, rectangles and coded texts back from the frames. The mission context
 * and the mission table are global, so they have to be set before a map label is asked for.
 */
#include "ui/game/chat/gmlabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// Indices into the fixture's mission table. SetUp gives the first three a type each; NAMELESS gets
// none of its own.
constexpr uint32_t HALL = 20, PLAIN = 21, BATTLE = 22, NAMELESS = GM_LABEL_MISSION_UNNAMED;

class GmLabelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        missions.assign(MISSIONS, ConstMission{});
        for (uint32_t m = 0; m < MISSIONS; ++m) {
            missions[m].world = 1;
            // A name id of its own for each mission, so a title shows which entry was read: PLAIN
            // is 1021.
            missions[m].nameId = 1000 + m;
        }
        missions[HALL].type = 4;
        missions[PLAIN].type = 3;
        missions[BATTLE].type = 2;
        // Hands over the vector's own storage, so the vector must not be resized until TearDown
        // passes null.
        ConstMissionUseTable(missions.data());
        view = Make(FrameTestBoxProc, 0, {0, 0, 800, 600});
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        // The view goes while the mission table and the world still exist, the reverse of the
        // order in SetUp.
        FrameDestroy(view);
        ConstMissionUseTable(nullptr);
        world.reset();
        CtlTest::TearDown();
    }
    // The frame clock in steps of 10 ms: timers, then fades (a faded frame
    // goes on the step after its fade ends).
    static void Advance(float seconds) {
        // The last step takes the remainder, so 0.025 runs as 0.01, 0.01 and 0.005. The small
        // bound keeps float rounding residue from adding a step.
        for (float left = seconds; left > 1e-6f; left -= 0.01f) {
            const float dt = left < 0.01f ? left : 0.01f;
            FrameTimersAdvance(dt);
            FrameContentUpdate(dt);
        }
        // The step after the last one, with no time passing: a frame whose fade has just ended
        // goes here.
        FrameContentUpdate(0);
    }
    static void Enter(uint32_t mission, uint32_t map) {
        MissionCliContextGet()->missionId = mission;
        MissionCliContextGet()->map = map;
    }
    static int32_t Style(FrameId frame) { return FrameLookup(frame)->textStyle; }
    FrameId Label() const { return FrameGetChild(view, GM_LABEL_AREA_CHILD); }
    // Reads the text still encoded, so it can be compared with TextEncodeId without decoding. The
    // array is copied before it is freed, and an empty one gives an empty string.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        std::u16string s = coded.Count() ? coded.Ptr() : u"";
        coded.Free();
        return s;
    }
    // The title string lives until GmLabelShow returns, which is enough because the label's
    // children copy it. Tests that need two labels side by side pass different codes.
    FrameId Show(float seconds, const char16_t *subtitle = nullptr, uint32_t large = 0, int32_t code = 0) {
        const std::u16string title = TextEncodeId(300);
        const GmLabelParams params{title.c_str(), subtitle, large, seconds, 0};
        return GmLabelShow(view, code, &params);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::vector<ConstMission> missions;
    FrameId view = 0;
    HLogQueue log = nullptr;
};

TEST_F(GmLabelTest, HoldAndFadeAreKeptInWholeSecondsAndASubtitleNeedsText) {
    const std::u16string sub = TextEncodeId(301);
    // Hold rounds to the nearest second (2.4 to 2, 2.6 to 3). Zero, negative and NaN give the
    // default 4; 70000 and infinity stop at 0xFFFF, the most the upper half of the user data can
    // keep. The large style 8 needs both the flag and a subtitle with text, so null and empty ones
    // stay at 9.
    const struct {
        float seconds;
        const char16_t *subtitle;
        uint32_t large;
        uint32_t hold;
        int32_t style;
    } cases[] = {
        {2.4f, nullptr, 0, 2, 9},      {2.6f, sub.c_str(), 0, 3, 9}, {0, sub.c_str(), 1, 4, 8},
        {-1, u"", 1, 4, 9},            {70000, nullptr, 1, 0xFFFF, 9}, {INFINITY, nullptr, 0, 0xFFFF, 9},
        {NAN, nullptr, 0, 4, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const FrameId label = Show(c.seconds, c.subtitle, c.large);
        ASSERT_TRUE(label);
        // A hold of 3 with the fade of 2 reads as 0x30002.
        EXPECT_EQ(uint32_t(FrameGetUserData(label)), c.hold << 16 | 2);
        EXPECT_EQ(Style(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)), c.style);
        EXPECT_EQ(Style(FrameGetChild(label, GM_LABEL_CHILD_TITLE)), GM_LABEL_TITLE_STYLE);
        // With no flags to set or clear the call serves as a read: zero means the label takes no
        // mouse input.
        EXPECT_EQ(FrameSetMouseFlags(label, 0, 0), 0u);
    }
}

// Title fades in from 0 to 2 s, subtitle from 1 to 3 s, and the whole label fades out from 3 to 5
// s. The hold is therefore counted from the start, not from the end of the fade-in.
TEST_F(GmLabelTest, TheTitleFadesInThenTheSubtitleAndTheLabelGoesAfterItsHold) {
    const std::u16string sub = TextEncodeId(301);
    const FrameId label = Show(3, sub.c_str());
    const FrameId title = FrameGetChild(label, GM_LABEL_CHILD_TITLE);
    const FrameId subtitle = FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE);
    EXPECT_EQ(FrameGetOpacity(title), 0.0f);
    Advance(1);  // delay 0: the title starts at once, over two seconds
    EXPECT_NEAR(FrameGetOpacity(title), 0.5f, 0.02f);
    EXPECT_NEAR(FrameGetOpacity(subtitle), 0.0f, 0.02f);
    Advance(1);  // the subtitle a second later
    EXPECT_NEAR(FrameGetOpacity(title), 1.0f, 0.02f);
    EXPECT_NEAR(FrameGetOpacity(subtitle), 0.5f, 0.02f);
    Advance(2);  // the hold ended at 3 s: two seconds of fade
    EXPECT_NEAR(FrameGetOpacity(label), 0.5f, 0.02f);
    // A label fading out after its own hold still counts as live, unlike one that was closed.
    EXPECT_EQ(GmLabelGetCount(), 1u);
    // Ends at 5.05 s, a little past the end of the fade to allow for rounding in the steps.
    Advance(1.05f);
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(GmLabelGetCount(), 0u);
}

TEST_F(GmLabelTest, ANewLabelClosesTheOldOneOverASecond) {
    // Codes 4 and 5 differ, so the old label can finish its fade beside the new one.
    const FrameId first = Show(5, nullptr, 0, 4);
    Advance(0.5f);
    const FrameId second = Show(5, nullptr, 0, 5);
    // The closed label leaves the count at once, though its frame stays valid until the fade ends.
    EXPECT_EQ(GmLabelGetCount(), 1u);
    Advance(0.5f);
    EXPECT_NEAR(FrameGetOpacity(first), 0.5f, 0.02f);
    Advance(0.51f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    GmLabelCloseAll();
    EXPECT_EQ(GmLabelGetCount(), 0u);
    Advance(1.01f);
    EXPECT_FALSE(FrameIsValid(second));
}

TEST_F(GmLabelTest, TheLinesAreCentredAsOneBlockTwelveUnitsApart) {
    const std::u16string sub = TextEncodeId(301);
    const FrameId label = Show(3, sub.c_str());
    // The lines take their size from the decoded strings, so both are decoded before Update lays
    // them out.
    Decoded(FrameGetChild(label, GM_LABEL_CHILD_TITLE), 0, u"Title line");
    Decoded(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE), 0, u"Sub");
    Update();
    const FrameRect t = FrameGetFrameRect(FrameGetChild(label, GM_LABEL_CHILD_TITLE));
    const FrameRect s = FrameGetFrameRect(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE));
    // y grows upwards: the title's lower edge y0 lies 12 above the subtitle's upper edge y1. The
    // block from s.y0 to t.y1 is centred on 300, half the view's height.
    EXPECT_FLOAT_EQ(t.y0 - s.y1, GM_LABEL_LINE_GAP);
    EXPECT_FLOAT_EQ((t.x0 + t.x1) / 2, 400);
    EXPECT_FLOAT_EQ((s.x0 + s.x1) / 2, 400);
    EXPECT_FLOAT_EQ((s.y0 + t.y1) / 2, 300);
}

TEST_F(GmLabelTest, TheMapLabelNamesThePlaceAndItsKind) {
    // The unnamed mission shows nothing even as an outpost, where the others do. On a game map the
    // type decides: type 3 has no label, type 2 has one with a kind line.
    const struct {
        uint32_t mission;
        uint32_t map;
        bool shown;
        uint32_t subtitle;  // text id, 0: none
    } cases[] = {
        {NAMELESS, MISSION_MAP_OUTPOST, false, 0},
        {PLAIN, 1, false, 0},                    // a game map of a type without a label
        {PLAIN, MISSION_MAP_OUTPOST, true, 0},   // an outpost always; type 3 has no kind line
        {BATTLE, 1, true, 23681},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mission);
        Enter(c.mission, c.map);
        GmLabelShowArea(view);
        const FrameId label = Label();
        ASSERT_EQ(label != 0, c.shown);
        if (!label)
            continue;
        EXPECT_EQ(Coded(FrameGetChild(label, GM_LABEL_CHILD_TITLE)), TextEncodeId(1000 + c.mission));
        EXPECT_EQ(Coded(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)),
                  c.subtitle ? std::u16string(TextEncodeId(c.subtitle)) : std::u16string());
        EXPECT_EQ(uint32_t(FrameGetUserData(label)), 6u << 16 | 2);
        // The title waits three seconds.
        Advance(2.9f);
        EXPECT_EQ(FrameGetOpacity(FrameGetChild(label, GM_LABEL_CHILD_TITLE)), 0.0f);
        // Frees child code 0, so that the next case's Label() can't find this label.
        FrameDestroy(label);
    }
}

TEST_F(GmLabelTest, AGuildHallWithoutItsGuildShowsTheNameAloneAndLogs) {
    // The hall has type 4 and the test sets up no guild, so the label falls back to the map name
    // with an empty subtitle in the ordinary style.
    Enter(HALL, MISSION_MAP_OUTPOST);
    GmLabelShowArea(view);
    const FrameId label = Label();
    ASSERT_TRUE(label);
    EXPECT_EQ(Coded(FrameGetChild(label, GM_LABEL_CHILD_TITLE)), TextEncodeId(1000 + HALL));
    EXPECT_EQ(Coded(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)), u"");
    EXPECT_EQ(Style(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)), 9);
    bool logged = false;
    for (const std::string &line : RtlTestLogTake(log))
        logged |= line.find("guild hall") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
