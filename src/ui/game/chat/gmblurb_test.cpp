/*
 * Drives the blurb queue from the wire: lines and clears are sent as received messages, pass
 * through the character client and end as line frames in the item. The tests then compare the
 * item's lines, its turn in the frame queue, its opacity and the sounds played. Fades advance with
 * FrameContentUpdate and timers with FrameTimersAdvance, so a test that crosses both must move
 * both.
 */
#include "ui/game/chat/gmblurb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclitext.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "ui/uiframequeue.h"

namespace {

constexpr uint32_t MSG_LINE = 186, MSG_CLEAR = 187;
constexpr uint32_t SOUND = 144773;

class GmBlurbTest : public FrameTest {
protected:
    // The world and the wire are set up before the text client is installed. Make is a separate
    // step, so a test can send lines before the item exists.
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        wire = std::make_unique<CharTestWire>();
        CharCliTextInstall();
        played = std::make_unique<CSndTestPlays>();
    }
    void TearDown() override {
        // The queue goes first, while the world, the wire and the sound recorder its item may use
        // still exist.
        if (queue)
            FrameDestroy(queue);
        played.reset();
        wire.reset();
        world.reset();
        FrameTest::TearDown();
    }
    void Make() {
        queue = FrameCreate(0, 0, 94, GmBlurbQueueProc, 0, u"Blurb");
        ASSERT_TRUE(queue);
        item = FrameGetChild(queue, 0);
        ASSERT_TRUE(item);
    }
    void Line(uint32_t text, uint32_t flags) {
        const std::u16string coded = TextEncodeId(text);
        ASSERT_TRUE(wire->Send(CharTestRecv(MSG_LINE, {coded.c_str(), flags})));
    }
    void Clear() { ASSERT_TRUE(wire->Send(CharTestRecv(MSG_CLEAR, {}))); }
    // Compares against the item, so it is false both when nothing has the turn and when something
    // else does.
    bool Active() const { return UiFrameQueueGetActive() == item; }
    FrameId List() const { return FrameGetChild(item, GM_BLURB_CHILD_LIST); }
    // Each line as its text id, "b" when its bullet shows, "h" for a heading.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (FrameId line = FrameGetRelation(List(), FRAME_RELATION_FIRST_CHILD, 0); line;
             line = FrameGetRelation(List(), FRAME_RELATION_NEXT_CHILD, line)) {
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(FrameGetChild(line, GM_BLURB_LINE_CHILD_TEXT), &coded);
            std::string s;
            // Recognises the ids 300 to 309; a line with another text gives an empty id, which
            // fails the comparison.
            for (uint32_t id = 300; id < 310; ++id)
                if (std::u16string(coded.Ptr()) == TextEncodeId(id))
                    s = std::to_string(id);
            const FrameId bullet = FrameGetChild(line, GM_BLURB_LINE_CHILD_BULLET);
            s += !bullet ? "h" : FrameIsShown(bullet) ? "b" : "";
            coded.Free();
            out.push_back(s);
        }
        return out;
    }
    // Plays of the blurb sound since the test began.
    size_t Sounds() {
        // Adds what was recorded since the last call to the running total, so a test may call this
        // several times and compare totals.
        for (const uint32_t file : played->Take())
            sounds += file == SOUND;
        return sounds;
    }
    void Mouse(uint32_t button, uint32_t flag) {
        // Position 5, 5 with over set to 1; button and flag are what the tests vary.
        const FrameMsgMouse mouse{button, flag, 5, 5, 1, 0, 0};
        IFrameSend(FrameLookup(item), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CSndTestPlays> played;
    size_t sounds = 0;
    FrameId queue = 0, item = 0;
};

TEST_F(GmBlurbTest, LinesQueueTheBlurbAndALaterOneIsAppendedWithItsBullet) {
    Make();
    EXPECT_FALSE(Active());  // nothing to show yet
    EXPECT_FALSE(FrameIsShown(item));
    Line(300, 0);
    EXPECT_TRUE(Active());
    EXPECT_TRUE(FrameIsShown(item));
    EXPECT_EQ(Sounds(), 1u);
    FrameContentUpdate(GM_BLURB_FADE_SECONDS);
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"300"}));
    Line(301, 0);
    // A heading has no bullet frame at all, whereas the first line has a hidden one; Lines tells
    // the two apart as "h" and no suffix.
    Line(302, GM_BLURB_LINE_HEADING);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"300", "301b", "302h"}));
    // Lines appended to a blurb already on screen do not sound again, so the total stays at 1.
    EXPECT_EQ(Sounds(), 1u);
    // The start of a new blurb clears the earlier lines and sounds again.
    Line(303, GM_BLURB_LINE_NEW_BLURB);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"303"}));
    EXPECT_EQ(Sounds(), 2u);
    // At most 500 wide inside its frame.
    const FrameRect insets = FrameGetInsets(item);
    // The preferred size includes the frame's insets, which are taken off before comparing with
    // the limit.
    EXPECT_EQ(FrameGetPreferredSize(item, 2000, 2000).w - insets.x0 - insets.x1, GM_BLURB_MAX_WIDTH);
}

TEST_F(GmBlurbTest, LinesHeldAtCreationShowAtOnceAndTextsNotCodedAreDropped) {
    Line(300, 0);
    ASSERT_TRUE(wire->Send(CharTestRecv(MSG_LINE, {u"plain", 0u})));
    Line(301, 0);
    Make();
    EXPECT_TRUE(Active());
    // The plain text between the two leaves no gap: 301 is the second line kept and so shows its
    // bullet.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"300", "301b"}));
}

TEST_F(GmBlurbTest, AnUndismissedBlurbFadesAfter21SecondsAndIsGoneOneLater) {
    Make();
    Line(300, 0);
    FrameContentUpdate(GM_BLURB_FADE_SECONDS);
    // Stops at 20.9 seconds, still active; the next 0.2 passes the 21-second mark.
    FrameTimersAdvance(GM_BLURB_SHOWN_SECONDS - 0.1f);
    EXPECT_TRUE(Active());
    FrameTimersAdvance(0.2f);
    EXPECT_FALSE(Active());
    // The turn is given up when the fade starts, but the frame stays shown until the fade timer
    // fires.
    EXPECT_TRUE(FrameIsShown(item));
    FrameContentUpdate(GM_BLURB_FADE_SECONDS / 2);
    EXPECT_NEAR(FrameGetOpacity(item), 0.5f, 0.01f);
    FrameContentUpdate(GM_BLURB_FADE_SECONDS / 2);
    FrameTimersAdvance(GM_BLURB_FADE_SECONDS);
    EXPECT_FALSE(FrameIsShown(item));
    // A new line brings it back with the sound.
    Line(301, 0);
    EXPECT_TRUE(Active());
    EXPECT_EQ(Sounds(), 2u);
}

// Presses of other buttons and releases leave the blurb alone. A close request dismisses it the
// same way as a click, and the frame stays valid.
TEST_F(GmBlurbTest, AFirstButtonPressOrACloseDismissesIt) {
    Make();
    Line(300, 0);
    Mouse(1, 1);  // another button
    Mouse(0, 0);  // a release
    EXPECT_TRUE(Active());
    Mouse(0, 1);
    EXPECT_FALSE(Active());
    EXPECT_FALSE(FrameIsShown(item));
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);

    Line(301, 0);
    ASSERT_TRUE(Active());
    int32_t breakClose = 0;
    IFrameSend(FrameLookup(item), FRAME_MSG_QUERY_CLOSE, nullptr, &breakClose);
    EXPECT_EQ(breakClose, 1);
    EXPECT_FALSE(Active());
    EXPECT_TRUE(FrameIsValid(item));
}

TEST_F(GmBlurbTest, AClearFadesItOutAndTheNextLineStartsAfresh) {
    Make();
    Line(300, 0);
    Line(301, 0);
    Clear();
    EXPECT_FALSE(Active());
    FrameContentUpdate(GM_BLURB_FADE_SECONDS);
    FrameTimersAdvance(GM_BLURB_FADE_SECONDS);
    EXPECT_FALSE(FrameIsShown(item));
    Line(302, 0);
    EXPECT_TRUE(Active());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"302"}));
}

}  // namespace
