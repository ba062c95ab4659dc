/*
 * Checks the score boxes at two levels: pure functions for slot placement and icon numbers, and a
 * live ScoreBoxListProc frame fed by encoded game server messages. The fixture installs a property
 * context, a fixed clock and the mission client before it creates the list, then drives boxes
 * through messages 428 (set) and 429 (remove). The tests look up a box as the list's child with
 * the box key as child code, and a box's parts by the SCORE_BOX_CHILD codes, so a missing part
 * reads as frame 0.
 */
#include "ui/game/score/scorebox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/consttime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "mission/msnscore.h"

namespace {

// Placement, as the area's slots show it.
TEST(ScoreBoxSlotTest, RowsStartAtTheScreenBorderAndBoxThreeSitsOneRowIn) {
    // Three slots and two gaps wide (3 * 150 + 2 * 8 = 466), two slots and one gap high (2 * 100 +
    // 8 = 208). The centre is at x = 233, so a centred box starts at 233 - 75 = 158, and a centred
    // pair starts at 233 - 154 = 79 and 233 + 4 = 237.
    const FrameSize wide{466, 208};
    const struct {
        uint32_t placement;
        uint32_t key;
        FramePoint at;
    } rows[] = {
        // Lower half of a landscape screen: first row at the bottom, box 3 above it.
        {SCORE_BOX_PLACE_LOWER | SCORE_BOX_PLACE_RIGHT, 1, {233 - 233, 0}},
        {SCORE_BOX_PLACE_LOWER | SCORE_BOX_PLACE_RIGHT, 0, {233 - 75, 0}},
        {SCORE_BOX_PLACE_LOWER | SCORE_BOX_PLACE_RIGHT, 2, {233 + 75 + 8, 0}},
        {SCORE_BOX_PLACE_LOWER | SCORE_BOX_PLACE_RIGHT, 3, {233 - 75, 108}},
        {SCORE_BOX_PLACE_LOWER, 4, {233 - 154, 0}},
        {SCORE_BOX_PLACE_LOWER, 5, {233 + 4, 0}},
        // Upper half: first row at the top, box 3 below it.
        {0, 0, {233 - 75, 108}},
        {0, 3, {233 - 75, 0}},
    };
    for (const auto &row : rows) {
        const FramePoint got = ScoreBoxSlot(row.key, wide, row.placement);
        EXPECT_FLOAT_EQ(got.x, row.at.x) << row.placement << " " << row.key;
        EXPECT_FLOAT_EQ(got.y, row.at.y) << row.placement << " " << row.key;
    }
    // A tall area at the right: boxes run down the right edge, box 3 one column in.
    const FrameSize tall{308, 316};
    // The area is 2 * 150 + 8 wide and 3 * 100 + 2 * 8 high. Box 0 touches the right edge at 308 -
    // 150 = 158, and box 3 lies one slot and gap further in, at 0.
    const uint32_t right = SCORE_BOX_PLACE_RIGHT | SCORE_BOX_PLACE_VERTICAL;
    EXPECT_FLOAT_EQ(ScoreBoxSlot(0, tall, right).x, 158);
    EXPECT_FLOAT_EQ(ScoreBoxSlot(3, tall, right).x, 0);
    // Works out to 316 - 108 - 100 = 108, the middle of the three slots, because y is the slot's
    // bottom edge.
    EXPECT_FLOAT_EQ(ScoreBoxSlot(0, tall, right).y, 316 - (158 - 50) - 100);
}

// The rows cover the gaps inside the range (11 to 13, and 15), the last image 17, the first number
// past SCORE_BOX_ICON_IMAGES (18), and the largest unsigned value, which must not turn into a
// valid index.
TEST(ScoreBoxIconTest, OnlyListedIconsShowAnImage) {
    const struct {
        uint32_t icon;
        int32_t image;
    } rows[] = {{0, 0}, {10, 10}, {11, -1}, {12, -1}, {13, -1}, {14, 14}, {15, -1},
                {16, 16}, {17, 17}, {18, -1}, {19, -1}, {40, -1}, {0xFFFFFFFF, -1}};
    for (const auto &row : rows)
        EXPECT_EQ(ScoreBoxIconImage(row.icon), row.image) << row.icon;
}

constexpr uint64_t START_TIME = 0x01DC000000000000ull;
constexpr uint32_t START_MS = 0x10000;

// The boxes fed by the mission client from the game server's messages.
class ScoreBoxTest : public CtlTest {
protected:
    // The property context and the clock are in place before MissionCliContextGet, and the wire
    // exists before the list. The closing Update lets the list be laid out before a test looks at
    // it.
    void SetUp() override {
        CtlTest::SetUp();
        MissionTestReset();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(START_TIME, START_MS);
        TimeSetModeContext();
        MissionCliContextGet();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
        list = Make(ScoreBoxListProc, 0x100, {0, 0, 466, 208});
        Update();
    }
    // Takes things down in reverse: the list goes while the wire and the context still exist, and
    // the previous property context is current again before the test's own one is destroyed.
    void TearDown() override {
        FrameDestroy(list);
        wire.reset();
        TimeSetModeSystem();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        MissionCliMsgClearHandlers();
        CtlTest::TearDown();
    }
    // Encodes message 428, whose field order differs from the parameters here: the limit comes
    // before the bottom text, and each text is followed by its colour. Returns what the wire's
    // Send reports.
    bool Box(uint32_t key, uint32_t flags, const char16_t *bottom, const char16_t *title, uint32_t icon,
             uint32_t team, uint32_t limit = 0) {
        return wire->Send(CharTestEncodeRecv(g_missionRecvDefs, 428,
                                             {key, flags, limit, bottom, 0xFF102030u, title, 0xFF405060u, icon, team}));
    }
    FrameId Child(uint32_t key, int32_t code) const { return FrameGetChild(FrameGetChild(list, int32_t(key)), code); }
    int32_t Icon(uint32_t key) const {
        // Starts at -2, which is no valid reply, so a box that answers "no icon" (-1) can be told
        // from one that never answered.
        int32_t image = -2;
        Send(FrameGetChild(list, int32_t(key)), SCORE_BOX_MSG_GET_ICON, nullptr, &image);
        return image;
    }
    // The coded text shown.
    std::u16string Text(uint32_t key, int32_t code) const {
        TArray<char16_t> text{32};
        Send(Child(key, code), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // Going through c_str() cuts the text at its first terminator, so a terminator counted in
        // the array does not spoil comparisons.
        return std::u16string(text.Ptr(), text.Ptr() + text.Count()).c_str();
    }

    std::unique_ptr<CharTestWire> wire;
    FrameId list = 0;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(ScoreBoxTest, BoxesAreAddedUpdatedAndRemovedByKey) {
    const std::u16string kills = TextEncodeId(101), deaths = TextEncodeId(102);
    // The bottom text comes before the title in this call: kills is the bottom line and deaths the
    // title.
    ASSERT_TRUE(Box(0, 0, kills.c_str(), deaths.c_str(), 12, 2));
    ASSERT_TRUE(Box(3, 0, kills.c_str(), u"", 17, 2));
    const FrameId zero = FrameGetChild(list, 0);
    ASSERT_NE(zero, 0u);
    ASSERT_NE(FrameGetChild(list, 3), 0u);
    // Icon 12 shows none; 17 the last image.
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_ICON), 0u);
    EXPECT_EQ(Icon(0), -1);
    EXPECT_NE(Child(3, SCORE_BOX_CHILD_ICON), 0u);
    EXPECT_EQ(Icon(3), 17);
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_TITLE), 0u);
    // An empty text gets no child frame, which is how box 3 differs from box 0 here.
    EXPECT_EQ(Child(3, SCORE_BOX_CHILD_TITLE), 0u);
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_BOTTOM), 0u);
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_PULSE), 0u);
    // An update of the same key keeps the frame; a changed title flashes.
    ASSERT_TRUE(Box(0, 0, u"", kills.c_str(), 3, 1));
    EXPECT_EQ(FrameGetChild(list, 0), zero);
    EXPECT_EQ(Icon(0), 3);
    EXPECT_EQ(Child(0, SCORE_BOX_CHILD_BOTTOM), 0u);
    EXPECT_NE(Child(0, SCORE_BOX_CHILD_PULSE), 0u);
    // Removal.
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_missionRecvDefs, 429, {3})));
    EXPECT_EQ(FrameGetChild(list, 3), 0u);
    EXPECT_NE(FrameGetChild(list, 0), 0u);
    Update();
    // Boxes sit at the top of their 150 x 100 slots.
    const FrameRect box = FrameGetFrameRect(FrameGetChild(list, 0));
    EXPECT_FLOAT_EQ(box.x1 - box.x0, SCORE_BOX_SLOT_W);
}

TEST_F(ScoreBoxTest, HostileIconsAndKeysAreLoggedAndShowNothing) {
    const std::u16string kills = TextEncodeId(101);
    wire->TakeLog();
    // Icon 40 lies past the image table, yet the box itself is still made: the -1 below is its
    // answer.
    ASSERT_TRUE(Box(1, 0, kills.c_str(), kills.c_str(), 40, 9));
    EXPECT_EQ(Icon(1), -1);
    EXPECT_EQ(Child(1, SCORE_BOX_CHILD_ICON), 0u);
    // Key 6 equals SCORE_BOX_COUNT, the first key past the valid 0 to 5. The message is still
    // accepted by the wire, but no box appears.
    ASSERT_TRUE(Box(6, 0, kills.c_str(), kills.c_str(), 1, 1));
    EXPECT_EQ(FrameGetChild(list, 6), 0u);
    uint32_t logged = 0;
    for (const std::string &line : wire->TakeLog())
        logged += line.find("icon 40") != std::string::npos || line.find("box key 6") != std::string::npos;
    EXPECT_EQ(logged, 2u);
}

TEST_F(ScoreBoxTest, ATimerBoxShowsWholeSecondsRefreshedEveryHalfSecond) {
    const std::u16string title = TextEncodeId(101);
    ASSERT_TRUE(Box(2, SCORE_BOX_FLAG_TIMER, u"", u"", 0, 1));
    ASSERT_NE(Child(2, SCORE_BOX_CHILD_TIMER), 0u);
    EXPECT_EQ(Text(2, SCORE_BOX_CHILD_TIMER), std::u16string(ConstTimeFormatDuration(0)));
    // The clock and the frame timers are advanced separately: the first changes the time to show,
    // the second fires the half-second refresh. 1400 ms is cut down to 1 second, and 1400 + 400 =
    // 1800 ms still gives 1.
    TimeAdvanceContext(1400);
    FrameTimersAdvance(0.5f);
    const std::u16string one = Text(2, SCORE_BOX_CHILD_TIMER);
    EXPECT_EQ(one, std::u16string(ConstTimeFormatDuration(1)));
    TimeAdvanceContext(400);  // 1.8 s: the same whole second
    FrameTimersAdvance(0.5f);
    EXPECT_EQ(Text(2, SCORE_BOX_CHILD_TIMER), one);
    // Without the flag the timer text goes.
    ASSERT_TRUE(Box(2, 0, u"", title.c_str(), 0, 1));
    EXPECT_EQ(Child(2, SCORE_BOX_CHILD_TIMER), 0u);
}

}  // namespace
