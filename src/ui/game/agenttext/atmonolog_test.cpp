/*
 * Runs speech bubbles through their text cleaning, life time, filter, tail and sizes. One test
 * hands strings straight to AtMonologCleanText; the others create a real bubble frame and look at
 * its visibility, opacity, stored texts or measurements. Where words matter, Bubble creates the
 * frame with a coded text first, Say then delivers the decoded words to its text child, and Step
 * moves timers and fades on from there. Reversing that order would leave Say without a child to
 * address.
 */
#include "ui/game/agenttext/atmonolog.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtllog.h"
#include "engine/frame/frcontent.h"
#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

constexpr uint32_t AGENT = 12;

// The terminator is added by hand because the cleaner expects a zero-terminated array. The result
// is read up to its first zero, so a shortened text compares by its visible characters and not by
// the array's count.
std::u16string Clean(const std::u16string &in, bool cut) {
    TArray<char16_t> text;
    for (char16_t c : in)
        text.Add(c);
    text.Add(0);
    AtMonologCleanText(&text, 0, cut);
    return std::u16string(text.Ptr());
}

class AtMonologTest : public GmTestFloaters {
protected:
    FrameId Bubble(uintptr_t lifeMs = 0, uintptr_t cut = 0) {
        const AtMonologCreate record{AGENT, TextEncodeId(100), lifeMs, cut};
        return Floater(AtMonologProc, AT_CODE_MONOLOG, AGENT, &record);
    }
    static void Say(FrameId bubble, const char16_t *decoded) {
        Decoded(FrameGetChild(bubble, AT_MONOLOG_CHILD_TEXT), 0, decoded);
    }
    // Steps the timers and fades as the frame system's frames do.
    static void Step(float seconds) {
        FrameTimersAdvance(seconds);
        FrameContentUpdate(seconds);
        FrameContentUpdate(0);  // ends what the fade destroyed
    }
};

TEST_F(AtMonologTest, CleaningReducesPairsDropsParagraphTagsAndCuts) {
    // The two lengths lie on either side of AT_MONOLOG_CUT_OVER: 32 is cut to 28 plus three dots,
    // 31 stays whole.
    const std::u16string thirtyTwo(32, u'a'), thirtyOne(31, u'b');
    // A pair with an empty side stops the reduction for the rest of the text but does not undo
    // earlier work: in "[a;b] [c;] [e;f]" the first pair is already "[a]" while the last one keeps
    // both halves.
    struct Case {
        const char *what;
        std::u16string in;
        bool cut;
        std::u16string out;
    } const cases[] = {
        {"a pair in the middle", u"go [x;y] now", false, u"go [x] now"},
        {"two pairs", u"[a;b] and [c;d]", false, u"[a] and [c]"},
        {"nothing before the semicolon ends the reduction", u"[;b] then [c;d]", false, u"[;b] then [c;d]"},
        {"nothing after it ends it too", u"[a;b] [c;] [e;f]", false, u"[a] [c;] [e;f]"},
        {"an unclosed pair is left", u"[a;b", false, u"[a;b"},
        {"paragraph tags join the words", u"<p>one<p>two<p>three", false, u"onetwothree"},
        {"another tag ends the removal", u"<p>one<b>two<p>three", false, u"one<b>two<p>three"},
        {"32 characters are cut to 28 and dots", thirtyTwo, true, std::u16string(28, u'a') + u"..."},
        {"31 characters stay", thirtyOne, true, thirtyOne},
        {"no cut without the flag", thirtyTwo, false, thirtyTwo},
        {"empty", u"", true, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Clean(c.in, c.cut) == c.out);
    }
}

TEST_F(AtMonologTest, TheBubbleShowsWhenItsTextArrivesStaysToBeReadThenFadesForASecond) {
    Place(AGENT, 400, 300, AT_FLAG_ABOVE_HEAD);
    const FrameId bubble = Bubble();
    AtMonolog *m = Object<AtMonolog>(bubble);
    EXPECT_FALSE(FrameIsShown(bubble));
    EXPECT_TRUE(m->m_flags & AT_FLAG_ABOVE_HEAD);
    Say(bubble, u"twenty characters ab");
    EXPECT_TRUE(FrameIsShown(bubble));
    // Tenths of a second: opaque for 2.5 s, then a one-second fade.
    float fadeStart = -1, gone = -1;
    // The bubble destroys itself when its fade ends, so validity is tested before the opacity is
    // read. Both times start at -1, so a bubble that never fades or never goes fails the checks
    // below.
    for (int tenth = 1; tenth <= 50 && gone < 0; ++tenth) {
        Step(0.1f);
        const float t = float(tenth) / 10;
        if (!FrameIsValid(bubble))
            gone = t;
        else if (fadeStart < 0 && FrameGetOpacity(bubble) < 1)
            fadeStart = t;
    }
    EXPECT_NEAR(fadeStart, 2.6f, 0.05f);  // the first step after the timer
    // 2.5 s opaque plus the one-second fade; the tolerance allows for one step of 0.1 s either
    // way.
    EXPECT_NEAR(gone, 3.5f, 0.15f);
    EXPECT_EQ(AtAvoidCount(), 0u);
}

// A server's speech whose first word reads as a string id but that does not
// decode (here an id past 32 bits) is refused with a log line: the bubble
// gets no text instead of stopping the client in the decoder.
TEST_F(AtMonologTest, ASpeechThatOnlyLooksCodedIsRefusedWithALogLine) {
    LogThrottleReset();
    const HLogQueue log = LogQueueCreate(0);
    const char16_t bad[] = {0x8104, 0x8908, 0x0900, 0};
    // Guards the premise: if these words passed as coded text, the refusal below would not be
    // exercised.
    ASSERT_FALSE(TextValidateCoded(bad));
    Place(AGENT, 400, 300, AT_FLAG_ABOVE_HEAD);
    const AtMonologCreate record{AGENT, bad, 0, 0};
    const FrameId bubble = Floater(AtMonologProc, AT_CODE_MONOLOG, AGENT, &record);
    ASSERT_NE(bubble, 0u);
    EXPECT_FALSE(FrameIsShown(bubble));
    uint32_t refused = 0;
    int severity = 0;
    // Reading ends at an empty queue or at a line of severity 4. The exact count of one catches a
    // missing line as well as a repeated one.
    while (const char16_t *line = LogQueueRead(log, &severity)) {
        if (severity == 4)
            break;
        refused += std::u16string(line).find(u"Floater text refused") != std::u16string::npos;
    }
    LogQueueDestroy(log);
    EXPECT_EQ(refused, 1u);
}

TEST_F(AtMonologTest, AGivenLifeTimeWinsOverTheTextsLength) {
    const FrameId bubble = Bubble(4000);
    Say(bubble, u"a short line");
    float fadeStart = -1;
    for (int tenth = 1; tenth <= 50 && fadeStart < 0 && FrameIsValid(bubble); ++tenth) {
        Step(0.1f);
        if (FrameIsValid(bubble) && FrameGetOpacity(bubble) < 1)
            fadeStart = float(tenth) / 10;
    }
    // 4000 ms is 4.0 s, and the lower opacity is first seen one step later, as in the test of the
    // length-based time.
    EXPECT_NEAR(fadeStart, 4.1f, 0.05f);
}

TEST_F(AtMonologTest, TheCreatorsCutFlagCutsTheShownTextButTheRawTextIsKept) {
    const FrameId bubble = Bubble(0, 1);
    AtMonolog *m = Object<AtMonolog>(bubble);
    Say(bubble, u"[a;b] and a line long enough to be cut");
    // Pairs are reduced before the cut: "[a] and a line long enough t" is 28 characters. Cutting
    // the raw text first would have ended the line after "enough".
    EXPECT_TRUE(std::u16string(m->m_text.Ptr()) == u"[a] and a line long enough t...");
    EXPECT_TRUE(std::u16string(m->m_raw.Ptr()) == u"[a;b] and a line long enough to be cut");
    // The cut flag must outlive the first arrival, since cleaning at a new filter level has to
    // give the cut text again.
    Send(bubble, AT_MONOLOG_MSG_FILTER, FrameMsgFromValue(0));
    EXPECT_TRUE(std::u16string(m->m_text.Ptr()) == u"[a] and a line long enough t...");
}

TEST_F(AtMonologTest, TheTailKeepsFourUnitsFromTheLeftAndTwelveFromTheRight) {
    const FrameId bubble = Bubble();
    AtMonolog *m = Object<AtMonolog>(bubble);
    const FrameRect frame{0, 0, 100, 40};
    // The tail starts 4 units left of the anchor and is held between 4 and 100 - 12 = 88. An
    // anchor at 50 gives 46, one at 6 gives 2 and is raised to 4, and one at 95 gives 91 and is
    // lowered to 88.
    struct Case {
        float anchorFromLeft, tail;
    } const cases[] = {{-30, 4}, {0, 4}, {6, 4}, {50, 46}, {95, 88}, {300, 88}};
    for (const Case &c : cases) {
        m->m_position[0] = 200;
        m->m_anchor[0] = 200 + c.anchorFromLeft;
        EXPECT_FLOAT_EQ(m->TailLeft(frame), c.tail) << c.anchorFromLeft;
    }
}

TEST_F(AtMonologTest, MeasureAddsTwoAroundTheTextWithinTwoHundredFiftySixAndInsetsLeaveRoomForTheTail) {
    const FrameId bubble = Bubble();
    float size[2] = {};
    FrameMsgMeasure measure{1000, 1000, size};
    Send(bubble, FRAME_MSG_MEASURE, &measure);
    EXPECT_FLOAT_EQ(size[0], 2);
    EXPECT_FLOAT_EQ(size[1], 2);
    Say(bubble, u"a line of words that is long enough to wrap somewhere inside the limit of the bubble");
    Send(bubble, FRAME_MSG_MEASURE, &measure);
    // 256 for the text plus the 2 around it.
    EXPECT_LE(size[0], 258);
    EXPECT_GT(size[1], 2);
    FrameRect insets{};
    Send(bubble, FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_FLOAT_EQ(insets.x0, 4);
    // y grows upwards, so y0 is the bottom edge, where the tail needs the larger inset.
    EXPECT_FLOAT_EQ(insets.y0, 10);
    EXPECT_FLOAT_EQ(insets.x1, 4);
    EXPECT_FLOAT_EQ(insets.y1, 4);
}

}  // namespace
