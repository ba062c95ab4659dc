/*
 * Drives the effects frame through the frame system the way the game does: broadcasts go in, and
 * the tests read back which children exist, where they lie and how opaque they are. The fixture
 * makes a client world, a log queue and, once a test calls Make, one effects frame. Time is
 * advanced by hand, with FrameTimersAdvance for subtitle expiry and FrameContentUpdate for fades,
 * so no test waits on a real clock. Most expectations use the string from Children, where each
 * digit is a child code.
 */
#include "ui/game/missions/gmcinematic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"

namespace {

// At this size the bars sit at their lower limit of an eighth of the height together, 67.5 each.
constexpr float W = 1920, H = 1080;

class GmCinematicTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        NbRecordsClear();
    }
    // The frame is destroyed first, while the log queue and the world it may use still exist; the
    // base fixture goes last because the frame system belongs to it.
    void TearDown() override {
        if (frame)
            FrameDestroy(frame);
        LogQueueDestroy(m_log);
        world.reset();
        FrameTest::TearDown();
    }
    // Must be called before Child, Key or Children, which use the frame it creates. A failed
    // ASSERT_TRUE leaves this helper but not the calling test.
    void Make(uint32_t styles = 0, float w = W, float h = H) {
        frame = FrameCreate(0, styles, 1, GmCinematicProc, 0, nullptr);
        ASSERT_TRUE(frame);
        FrameSetRect(frame, {0, 0}, {w, h});
        FrameLayoutUpdate();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }
    // Which of the children 0..6 exist, as "0..6" digits.
    std::string Children() const {
        std::string s;
        for (int32_t code = 0; code <= 6; ++code)
            if (Child(code))
                s += char('0' + code);
        return s;
    }
    static void Start(const void *data) { FrameBroadcastMsg(GM_CINEMATIC_MSG_START, data, nullptr); }
    static void Notice(uint32_t id, const void *msg = nullptr) { FrameBroadcastMsg(id, msg, nullptr); }
    // Sends the key straight to the frame, so key registration plays no part; what the tests
    // exercise is the check inside OnKeyDown.
    void Key(uint32_t code, uint32_t modifiers) {
        const FrameMsgKey key{code, 0, modifiers};
        IFrameSend(FrameLookup(frame), FRAME_MSG_KEY_DOWN, &key, nullptr);
    }
    // Reading empties the queue, so a second call counts just the lines logged since the first.
    size_t LogLines() {
        size_t n = 0;
        int severity = 0;
        while (LogQueueRead(m_log, &severity))
            ++n;
        return n;
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId frame = 0;
    HLogQueue m_log = nullptr;
};

TEST(GmCinematicBars, TakeWhatA185PictureLeavesWithinAnEighthAndAHalf) {
    struct Case {
        float w, h, bar;
    } cases[] = {
        {1920, 1080, 67.5f},                       // 42.16 raised to 1080 / 8
        {1280, 1024, (1024 - 1280 / 1.85f) / 2},  // about 166.05
        {1024, 768, (768 - 1024 / 1.85f) / 2},
        {100, 1000, 250},                          // limited to half the height
    };
    // The middle two sizes fall between the limits. For 1024 x 768 the picture leaves 768 - 553.51
    // = 214.49, within 96 to 384, so each bar is about 107.24. For 100 x 1000 the remainder of
    // 945.95 is cut to 500.
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(GmCinematicBarHeight(c.w, c.h), c.bar) << c.w << " x " << c.h;
    EXPECT_NEAR(GmCinematicBarHeight(1280, 1024), 166.05f, 0.01f);
}

TEST_F(GmCinematicTest, AStartWithDataMakesSkipButtonCountAndBarsAtTheirHeights) {
    Make();
    EXPECT_EQ(Children(), "");
    // Any non-null value will do, since the start handler only tests it against zero. Non-null
    // means no overlay (3) and no caption (4), hence "0125" below.
    Start(reinterpret_cast<const void *>(uintptr_t(1)));
    FrameLayoutUpdate();
    EXPECT_EQ(Children(), "0125");
    const FrameRect bottom = FrameGetFrameRect(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    const FrameRect top = FrameGetFrameRect(Child(GM_CINEMATIC_CHILD_BAR_TOP));
    EXPECT_FLOAT_EQ(bottom.y1 - bottom.y0, 67.5f);
    EXPECT_FLOAT_EQ(top.y1 - top.y0, 67.5f);
    EXPECT_FLOAT_EQ(bottom.x1 - bottom.x0, W);
    // The distance from the bottom bar's lower edge to the top bar's upper edge is the full
    // height, so the bars lie at opposite ends of the screen.
    EXPECT_FLOAT_EQ(top.y1 - bottom.y0, H);
    // The skip button ends at the bottom bar's right end.
    const FrameRect skip = FrameGetFrameRect(Child(GM_CINEMATIC_CHILD_SKIP));
    EXPECT_FLOAT_EQ(skip.x1, bottom.x1);
    EXPECT_LE(skip.y1, bottom.y1);

    // The count shows only while someone voted.
    const FrameId count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT);
    EXPECT_FALSE(FrameIsShown(count));
    const uint32_t votes[2] = {2, 3};
    Notice(GM_CINEMATIC_MSG_SKIP_VOTES, votes);
    EXPECT_TRUE(FrameIsShown(count));
    const uint32_t none[2] = {0, 3};
    Notice(GM_CINEMATIC_MSG_SKIP_VOTES, none);
    EXPECT_FALSE(FrameIsShown(count));

    Notice(GM_CINEMATIC_MSG_NO_SKIP);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_CINEMATIC_CHILD_SKIP)));
    Notice(GM_CINEMATIC_MSG_END);
    // Nothing is left, not even an overlay, because this start never made one for the end to fade.
    EXPECT_EQ(Children(), "");
}

TEST_F(GmCinematicTest, AStartWithoutDataBlacksOutAndCaptionsUntilTheEnd) {
    Make();
    Start(nullptr);
    EXPECT_EQ(Children(), "012345");
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_OVERLAY)), 1.0f);
    // The hold time is stored from bit 16 upwards, here 5000 whole seconds.
    EXPECT_EQ(FrameGetUserData(Child(GM_CINEMATIC_CHILD_CAPTION)), int32_t(5000u << 16 | 2));
    Notice(GM_CINEMATIC_MSG_END);
    // The overlay fades out over half a second and stays; the caption goes.
    EXPECT_EQ(Children(), "3");
    // Half of the 0.5 second fade has passed, so the opacity is half way; the next step runs
    // beyond its end.
    FrameContentUpdate(0.25f);
    EXPECT_NEAR(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_OVERLAY)), 0.5f, 0.01f);
    FrameContentUpdate(0.5f);
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_OVERLAY)), 0.0f);
}

// The notices come from the server in any order; nothing asserts.
TEST_F(GmCinematicTest, NoticesOutOfOrderCreateWhatIsMissingAndSkipWhatIsAbsent) {
    Make();
    const uint32_t votes[2] = {1, 2};
    const uint32_t off = 0;
    Notice(GM_CINEMATIC_MSG_END);
    Notice(GM_CINEMATIC_MSG_SKIP_VOTES, votes);
    Notice(GM_CINEMATIC_MSG_SKIP_VOTES, nullptr);
    Notice(GM_CINEMATIC_MSG_BARS, &off);
    Notice(GM_CINEMATIC_MSG_NO_SKIP);
    Notice(GM_CINEMATIC_MSG_FADE_OUT, nullptr);
    Notice(GM_CINEMATIC_MSG_SUBTITLE, nullptr);
    Notice(GM_CINEMATIC_MSG_CAPTION, nullptr);
    Notice(GM_CINEMATIC_MSG_FADE_IN, nullptr);
    // With no children present, none of these notices may create any. The null subtitle adds no
    // log line because it is dropped before OnSubtitle runs.
    EXPECT_EQ(Children(), "");
    EXPECT_EQ(LogLines(), 2u);  // the two counts without a cut-scene

    const void *data = reinterpret_cast<const void *>(uintptr_t(1));
    Start(data);
    const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP);
    // Removing two children by hand leaves a half-built cut-scene, which shows that a start checks
    // each child separately.
    FrameDestroy(Child(GM_CINEMATIC_CHILD_SKIP_COUNT));
    FrameDestroy(Child(GM_CINEMATIC_CHILD_BAR_TOP));
    Start(data);  // a second start keeps the button and makes what went missing
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP), skip);
    EXPECT_EQ(Children(), "0125");
    Notice(GM_CINEMATIC_MSG_END);
    Notice(GM_CINEMATIC_MSG_END);
    EXPECT_EQ(Children(), "");
}

TEST_F(GmCinematicTest, SubtitlesReplaceEachOtherAndGoAfterTheirTime) {
    Make();
    // The strings own the text that the subtitle structs point to, keeping those pointers valid
    // until the notices are sent.
    const std::u16string first = TextEncodeId(300), second = TextEncodeId(301);
    const GmCinematicSubtitle a{first.c_str(), 2000};
    Notice(GM_CINEMATIC_MSG_SUBTITLE, &a);
    const FrameId shown = Child(GM_CINEMATIC_CHILD_SUBTITLE);
    ASSERT_TRUE(shown);
    // The first subtitle would end at 2.0 seconds. The second replaces it at 1.5 and so ends at
    // 2.5; the checks fall at 2.25 and 2.75, one on each side of that.
    FrameTimersAdvance(1.5f);
    const GmCinematicSubtitle b{second.c_str(), 1000};
    Notice(GM_CINEMATIC_MSG_SUBTITLE, &b);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
    FrameTimersAdvance(0.75f);  // past the first one's time, within the second's
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
    FrameTimersAdvance(0.5f);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SUBTITLE));

    // Text that is not coded shows nothing.
    const GmCinematicSubtitle plain{u"plain", 1000};
    Notice(GM_CINEMATIC_MSG_SUBTITLE, &plain);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
}

TEST_F(GmCinematicTest, FadesCoverTheScreenAndServerTimesAreSanitised) {
    Make();
    const GmCinematicFadeIn in{0.5f, 0xFF102030, 4};
    Notice(GM_CINEMATIC_MSG_FADE_IN, &in);
    const FrameId overlay = Child(GM_CINEMATIC_CHILD_OVERLAY);
    ASSERT_TRUE(overlay);
    // The overlay exists at once but starts transparent, so nothing is covered until time passes.
    EXPECT_EQ(FrameGetOpacity(overlay), 0.0f);
    FrameContentUpdate(0.25f);
    EXPECT_NEAR(FrameGetOpacity(overlay), 0.5f, 0.01f);
    FrameContentUpdate(0.5f);
    EXPECT_EQ(FrameGetOpacity(overlay), 1.0f);
    const float seconds = 1;
    Notice(GM_CINEMATIC_MSG_FADE_OUT, &seconds);
    FrameContentUpdate(0.5f);
    EXPECT_NEAR(FrameGetOpacity(overlay), 0.5f, 0.01f);
    // Not a time: at once.
    for (float bad : {-1.0f, NAN, INFINITY}) {
        // Each round goes to full opacity and back to none, so every bad value is tried in both
        // directions. The fade-in must show without any update, whereas the fade-out is checked
        // after a tiny step.
        const GmCinematicFadeIn now{bad, 0xFF000000, 7};
        Notice(GM_CINEMATIC_MSG_FADE_IN, &now);
        EXPECT_EQ(FrameGetOpacity(overlay), 1.0f) << bad;
        Notice(GM_CINEMATIC_MSG_FADE_OUT, &bad);
        FrameContentUpdate(0.01f);
        EXPECT_EQ(FrameGetOpacity(overlay), 0.0f) << bad;
    }
    const GmCinematicCaption caption{TextEncodeId(300), nullptr, 2500};
    Notice(GM_CINEMATIC_MSG_CAPTION, &caption);
    // Held to the nearest whole second (2.5 rounds to even).
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_CAPTION));
    EXPECT_EQ(FrameGetUserData(Child(GM_CINEMATIC_CHILD_CAPTION)), int32_t(2u << 16 | 2));
}

TEST_F(GmCinematicTest, TheStartUpModeStartsBlack) {
    Make(GM_CINEMATIC_STYLE_START_BLACK);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_OVERLAY));
    EXPECT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_OVERLAY)), 1.0f);
}

TEST_F(GmCinematicTest, CtrlShiftBTogglesTheBarsOnlyForPlayersWithFlag4) {
    Make();
    const uint32_t on = 1;
    Key(GM_CINEMATIC_KEY_BARS, GM_CINEMATIC_KEY_BARS_MODIFIERS);
    EXPECT_EQ(Children(), "");
    // Changing the flag does not itself tell the frame; the notice that follows makes it register
    // its keys again.
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_SERVER_4;
    Notice(GM_CINEMATIC_MSG_PLAYER_FLAGS);
    // Part of the modifier set is not enough: 4 is refused where 6 is accepted.
    Key(GM_CINEMATIC_KEY_BARS, 4);
    EXPECT_EQ(Children(), "");
    Key(GM_CINEMATIC_KEY_BARS, GM_CINEMATIC_KEY_BARS_MODIFIERS);
    EXPECT_EQ(Children(), "12");
    Key(GM_CINEMATIC_KEY_BARS, GM_CINEMATIC_KEY_BARS_MODIFIERS);
    EXPECT_EQ(Children(), "");
    // Unlike the key, this notice sets a state instead of toggling, so sending it twice leaves the
    // bars up.
    Notice(GM_CINEMATIC_MSG_BARS, &on);
    Notice(GM_CINEMATIC_MSG_BARS, &on);
    EXPECT_EQ(Children(), "12");
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_SERVER_4;
}

TEST_F(GmCinematicTest, TheSkipButtonDisablesItselfWhenClicked) {
    Make();
    Start(reinterpret_cast<const void *>(uintptr_t(1)));
    const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP);
    ASSERT_TRUE(FrameIsEnabled(skip));
    // The click reaches the frame as a notification from its child, and OnNotify does the
    // disabling. The test looks at the button's state, not at the skip request.
    FrameSendMsg(skip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(skip));
}

TEST_F(GmCinematicTest, TheBarInsetsFollowTheScreen) {
    const FrameSize screen = FrameGetRootSize();
    // Starting from ones makes a field that the call left unwritten fail the zero checks.
    FrameRect insets{1, 1, 1, 1};
    GmCinematicGetBarInsets(&insets);
    const float bar = GmCinematicBarHeight(screen.w, screen.h);
    EXPECT_EQ(insets.x0, 0.0f);
    EXPECT_EQ(insets.x1, 0.0f);
    EXPECT_EQ(insets.y0, bar);
    EXPECT_EQ(insets.y1, bar);
}

}  // namespace
