/*
 * Tests a card carousel at three levels. One group calls its methods directly on an object whose
 * notification and sound hooks are replaced by recorders, advances it in steps of 1/60 second and
 * reads its public fields. A second checks the border and glow builders on plain arrays. The last
 * puts the carousel on frames of the shared control fixture, where messages, key registrations and
 * decoded captions come into play. Parameters are set before cards are added, and frames are run
 * before a card's place on screen is used.
 */
#include "ui/uicardselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/gr/grmaterial.h"

namespace {

// One notification without its frame. The meaning of a and b depends on the code: {value, index}
// for a selection, {hovered, index} for a highlight, and the index in a with 0 in b for a disabled
// card.
struct Note {
    int32_t code;
    intptr_t a, b;
    bool operator==(const Note &o) const { return code == o.code && a == o.a && b == o.b; }
};
// File-wide because the hooks are plain function pointers and carry no object. What one test
// leaves here would show up in the next, so SetUp empties both lists.
std::vector<Note> s_notes;
std::vector<uint32_t> s_sounds;

int32_t RecordNotify(FrameId, int32_t code, intptr_t a, intptr_t b) {
    s_notes.push_back({code, a, b});
    return 0;
}
void RecordSound(uint32_t fileId) {
    s_sounds.push_back(fileId);
}

constexpr float FRAME_SECONDS = 1.0f / 60;

// SetUp puts the recorders on cs alone; a test that builds another carousel must set both hooks on
// it again.
struct CardSelectTest : ::testing::Test {
    CUiCardSelect cs;

    void SetUp() override {
        s_notes.clear();
        s_sounds.clear();
        cs.m_notify = RecordNotify;
        cs.m_playSound = RecordSound;
    }
    // Bit i of disabledMask adds card i disabled: 0x4 with three cards leaves 0 and 1 enabled. The
    // cards get no material and so no picture model, yet clicks and hovers still land on them.
    void Make(uint32_t visible, uint32_t cards, uint32_t disabledMask = 0) {
        cs.CardSelectSetParams({0.5f, 0.7f, 0.0f, 1.0f, 1.0f, visible});
        for (uint32_t i = 0; i < cards; ++i) {
            CardSelectAddMsg add{(disabledMask >> i) & 1 ? 0u : 1u, 0, {0, 0, 1, 1}};
            cs.CardSelectAddCard(add);
        }
    }
    // Frame counts read as time at 60 to the second: Run(120) is two seconds, Run(600) ten.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            cs.CardSelectUpdate(FRAME_SECONDS);
    }
    // Where a card's centre shows, in normalised frame coordinates.
    void ScreenOf(uint32_t index, float *x, float *y) const {
        // Perspective from an eye on the z axis. In the 75-degree view t is 0.767327, so a point
        // at z = 0 has depth 1.3032253 and x = 1 lands at 1.0, the frame's edge. The origin dates
        // from the last placement, so callers run frames first.
        const MathVec3 &p = cs.m_cards[index]->origin;
        const float depth = p.z - CARD_SELECT_EYE_Z;
        const float t = std::tan(cs.m_fov * 0.5f);
        *x = p.x / depth / t;
        *y = p.y / depth / t;
    }
    std::vector<Note> Notes(int32_t code) const {
        std::vector<Note> out;
        for (const Note &n : s_notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
};

TEST_F(CardSelectTest, PathRunsFromLeftThroughFarDepthToRight) {
    Make(5, 0);
    ASSERT_EQ(cs.m_path.Count(), 4u);
    EXPECT_FLOAT_EQ(cs.m_fov, 1.308997f);  // a 1 x 1 viewport keeps the 75-degree view
    // Half the card width of 0.5, plus 1, puts the ends of the path at x = -1.25 and 1.25.
    const float e = 0.25f + 1.0f;
    EXPECT_FLOAT_EQ(cs.m_path[0].x, -e);
    EXPECT_NEAR(cs.m_path[3].x, e, 1e-5f);
    EXPECT_NEAR(cs.m_path[3].z, 0.0f, 1e-5f);
    MathVec3 p, t;
    cs.CardSelectEvalPath(0, &p, &t);
    EXPECT_FLOAT_EQ(p.x, -e);
    cs.CardSelectEvalPath(1, &p, &t);
    EXPECT_NEAR(p.x, e, 1e-5f);
    // Halfway along, the curve comes close to the far depth of 1, while its ends lie at the near
    // depth of 0. The positive tangent x shows that t runs from left to right.
    cs.CardSelectEvalPath(0.5f, &p, &t);
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_GT(p.z, 0.9f);
    EXPECT_GT(t.x, 0);

    // A wide viewport widens the path and the view.
    cs.CardSelectBuildPath(1600, 400);
    // 1600 / 400 = 4, so the aspect is 4 * 1.2 * 0.7 = 3.36. The factor 0.3836635 is half of
    // tan(37.5 degrees): an aspect of 2 gives the 75 degrees checked above, and 3.36 gives about
    // 104.
    EXPECT_FLOAT_EQ(cs.m_pathAspect, 4 * 1.2f * 0.7f);
    EXPECT_FLOAT_EQ(cs.m_fov, 2 * std::atan(cs.m_pathAspect * 0.3836635f));
}

TEST_F(CardSelectTest, FewCardsStayCentredWithoutScroll) {
    Make(5, 3);
    cs.CardSelectOnMouseMove(0.99f, 0, true);  // resting on the right edge
    Run(60);
    EXPECT_EQ(cs.m_scroll.current, 0.0f);
    EXPECT_EQ(cs.m_scroll.target, 0.0f);
    // Places at 0.5 - d and 0.5 + d add up to 1, which checks the centring without fixing the
    // spacing.
    EXPECT_FLOAT_EQ(cs.CardSelectPositionOf(0) + cs.CardSelectPositionOf(2), 1.0f);
    EXPECT_FLOAT_EQ(cs.CardSelectPositionOf(1), 0.5f);
}

TEST_F(CardSelectTest, EdgeScrollingStopsAtTheRowsEnd) {
    Make(5, 10);
    // The scroll limit for ten cards is (4.5 - 0.5) / 4 = 1, where 4.5 is the middle of the
    // indices 0 to 9. The right edge drives the scroll to -1, the left edge to +1.
    const float m = (4.5f - 0.5f) / 4;
    cs.CardSelectOnMouseMove(0.99f, 0, true);
    Run(600);
    EXPECT_FLOAT_EQ(cs.m_scroll.current, -m);
    cs.CardSelectOnMouseMove(-0.99f, 0, true);
    Run(600);
    EXPECT_FLOAT_EQ(cs.m_scroll.current, m);
    // Not over the frame: no scrolling.
    cs.CardSelectOnMouseMove(0.99f, 0, false);
    Run(10);
    EXPECT_FLOAT_EQ(cs.m_scroll.current, m);
}

TEST_F(CardSelectTest, EdgeScrollingWaitsForTheScrollToSettle) {
    Make(5, 10);
    Run(3);
    // The current value is still 0, so the scroll counts as unsettled. Edge scrolling that ignored
    // this would overwrite the target and cut the glide short.
    cs.m_scroll.target = 0.5f;  // a glide under way
    cs.CardSelectOnMouseMove(0.99f, 0, true);
    cs.CardSelectUpdate(FRAME_SECONDS);
    EXPECT_EQ(cs.m_scroll.target, 0.5f);
}

TEST_F(CardSelectTest, KeysWithoutSelectionStartFromTheEnds) {
    // Without a selection, forward keys search upwards from card 0 and back keys downwards from
    // the last card, both passing disabled ones. Mask 0x8 disables card 3, so back lands on 2; 0xF
    // leaves nothing to pick, so the selection stays -1 and nothing is sent.
    struct Case {
        uint32_t key;
        uint32_t disabled;
        int32_t expect;
    } const cases[] = {
        {CARD_SELECT_KEY_FORWARD_A, 0, 0},
        {CARD_SELECT_KEY_FORWARD_B, 0x1, 1},
        {CARD_SELECT_KEY_BACK_A, 0, 3},
        {CARD_SELECT_KEY_BACK_B, 0x8, 2},
        {CARD_SELECT_KEY_FORWARD_A, 0xF, -1},
    };
    for (const Case &c : cases) {
        // A new carousel for each case, because a key press leaves a selection behind and the next
        // case must start from -1.
        CUiCardSelect one;
        one.m_notify = RecordNotify;
        one.m_playSound = RecordSound;
        one.CardSelectSetParams({0.5f, 0.7f, 0.0f, 1.0f, 1.0f, 5});
        for (uint32_t i = 0; i < 4; ++i) {
            CardSelectAddMsg add{(c.disabled >> i) & 1 ? 0u : 1u, 0, {0, 0, 1, 1}};
            one.CardSelectAddCard(add);
        }
        s_notes.clear();
        one.CardSelectOnKey(c.key);
        EXPECT_EQ(one.m_selected, c.expect) << c.key << " " << c.disabled;
        if (c.expect >= 0) {
            ASSERT_EQ(s_notes.size(), 1u);
            EXPECT_EQ(s_notes[0], (Note{CARD_SELECT_NOTIFY_SELECT, 0, c.expect}));
            EXPECT_TRUE(one.m_cards[uint32_t(c.expect)]->flags & CARD_FLAG_SELECTED);
        } else {
            EXPECT_TRUE(s_notes.empty());
        }
    }
}

TEST_F(CardSelectTest, KeysStepCyclicallyOverDisabledCards) {
    // Card 1 is disabled, so forward walks 0, 2, 3 and wraps to 0, and back from 0 wraps to 3.
    Make(5, 4, 0x2);
    cs.CardSelectOnKey(CARD_SELECT_KEY_FORWARD_A);
    EXPECT_EQ(cs.m_selected, 0);
    cs.CardSelectOnKey(CARD_SELECT_KEY_FORWARD_A);
    EXPECT_EQ(cs.m_selected, 2);
    cs.CardSelectOnKey(CARD_SELECT_KEY_FORWARD_A);
    cs.CardSelectOnKey(CARD_SELECT_KEY_FORWARD_A);
    EXPECT_EQ(cs.m_selected, 0);
    cs.CardSelectOnKey(CARD_SELECT_KEY_BACK_A);
    EXPECT_EQ(cs.m_selected, 3);
    EXPECT_EQ(s_sounds.back(), CARD_SELECT_SOUND_SELECT);
}

TEST_F(CardSelectTest, DisablingTheSelectedCardMovesTheSelection) {
    Make(5, 4, 0x1);
    cs.SetSelected(2);
    // Unlike SetSelected, Disable notifies when it moves the selection, so the parent learns the
    // new index. The search goes forward from the card just disabled.
    cs.Disable(2);
    EXPECT_EQ(cs.m_selected, 3);
    EXPECT_EQ(Notes(CARD_SELECT_NOTIFY_SELECT).back(), (Note{CARD_SELECT_NOTIFY_SELECT, 0, 3}));
    cs.Disable(3);
    EXPECT_EQ(cs.m_selected, 1);  // past the end, around, over the disabled card 0
    // With none enabled the selection stays.
    s_notes.clear();
    cs.Disable(1);
    // The index now names a disabled card, so a valid m_selected does not imply CARD_FLAG_ENABLED.
    EXPECT_EQ(cs.m_selected, 1);
    EXPECT_TRUE(s_notes.empty());
    cs.Enable(0);
    EXPECT_TRUE(cs.m_cards[0]->flags & CARD_FLAG_ENABLED);
}

TEST_F(CardSelectTest, SetSelectedMovesTheMarkWithoutNotifying) {
    Make(5, 3);
    cs.SetSelected(0);
    cs.SetSelected(2);
    EXPECT_EQ(cs.m_selected, 2);
    EXPECT_FALSE(cs.m_cards[0]->flags & CARD_FLAG_SELECTED);
    EXPECT_TRUE(cs.m_cards[2]->flags & CARD_FLAG_SELECTED);
    EXPECT_TRUE(Notes(CARD_SELECT_NOTIFY_SELECT).empty());
}

TEST_F(CardSelectTest, SelectingNearTheEdgeScrollsItIn) {
    Make(5, 10);
    const float before = cs.CardSelectPositionOf(9);
    // Position 1 is the right end of the path, so card 9 starts beyond it. Without this check the
    // range test below could pass with no scrolling at all.
    ASSERT_GT(before, 1.0f);
    cs.SetSelected(9);
    Run(300);
    const float t = cs.CardSelectPositionOf(9);
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
}

TEST_F(CardSelectTest, ClicksPickCardsAndNothingBetween) {
    Make(5, 3, 0x4);
    // Two seconds let the cards fade in and be placed; ScreenOf reads that placement.
    Run(120);
    float x0, y0, x1, y1, x2, y2;
    ScreenOf(0, &x0, &y0);
    ScreenOf(1, &x1, &y1);
    ScreenOf(2, &x2, &y2);
    // The midpoint between two neighbours falls in the gap, so the ray misses both pictures.
    cs.CardSelectOnClick((x0 + x1) / 2, (y0 + y1) / 2, 0);
    EXPECT_TRUE(s_notes.empty());
    EXPECT_EQ(cs.m_selected, -1);

    cs.CardSelectOnClick(x1, y1, 0);
    EXPECT_EQ(cs.m_selected, 1);
    EXPECT_EQ(s_notes.back(), (Note{CARD_SELECT_NOTIFY_SELECT, 0, 1}));
    cs.CardSelectOnClick(x0, y0, 1);
    EXPECT_EQ(s_notes.back(), (Note{CARD_SELECT_NOTIFY_SELECT, 1, 0}));
    // A double click does not move the mark.
    EXPECT_TRUE(cs.m_cards[1]->flags & CARD_FLAG_SELECTED);
    // A disabled card is reported under its own code, with the index in the first parameter.
    // m_selected ends at 0, the double-clicked card, although the selected flag was still on card
    // 1 after that click: the field and the flag can differ.
    cs.CardSelectOnClick(x2, y2, 0);
    EXPECT_EQ(s_notes.back(), (Note{CARD_SELECT_NOTIFY_DISABLED, 2, 0}));
    EXPECT_EQ(cs.m_selected, 0);
}

TEST_F(CardSelectTest, HighlightNotifiesOnEnterAndLeaveButNotForTheSelected) {
    Make(5, 3);
    Run(120);
    float x0, y0, x1, y1;
    ScreenOf(0, &x0, &y0);
    ScreenOf(1, &x1, &y1);
    cs.SetSelected(1);
    Run(2);
    s_notes.clear();
    // The mouse enters and leaves card 0, then the selected card 1; the point (0, 0.9) lies above
    // the row. A frame runs after each move so that the update sees each position.
    cs.CardSelectOnMouseMove(x0, y0, true);
    Run(1);
    cs.CardSelectOnMouseMove(0, 0.9f, true);
    Run(1);
    cs.CardSelectOnMouseMove(x1, y1, true);
    Run(1);
    cs.CardSelectOnMouseMove(0, 0.9f, true);
    Run(1);
    const std::vector<Note> expect = {{CARD_SELECT_NOTIFY_HIGHLIGHT, 1, 0}, {CARD_SELECT_NOTIFY_HIGHLIGHT, 0, 0}};
    EXPECT_EQ(s_notes, expect);
    // The flag stays on the selected card after the mouse has left, so it does not mean that the
    // card is hovered.
    EXPECT_TRUE(cs.m_cards[1]->flags & CARD_FLAG_HIGHLIGHTED);
}

TEST_F(CardSelectTest, CardsFadeInOneAfterAnother) {
    Make(5, 1);
    // Two updates pass with nothing on show. The third starts the first card, and its sound and
    // visible flag come in that same frame.
    cs.CardSelectUpdate(FRAME_SECONDS);
    cs.CardSelectUpdate(FRAME_SECONDS);
    EXPECT_EQ(cs.m_fadeIn[0].current, 0.0f);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_FALSE(cs.m_cards[0]->flags & CARD_FLAG_VISIBLE);
    cs.CardSelectUpdate(FRAME_SECONDS);
    EXPECT_GT(cs.m_fadeIn[0].current, 0.0f);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{CARD_SELECT_SOUND_FADE_IN});
    EXPECT_TRUE(cs.m_cards[0]->flags & CARD_FLAG_VISIBLE);

    CUiCardSelect row;
    row.m_notify = RecordNotify;
    row.m_playSound = RecordSound;
    row.CardSelectSetParams({0.5f, 0.7f, 0.0f, 1.0f, 1.0f, 5});
    for (int i = 0; i < 3; ++i)
        row.CardSelectAddCard({1, 0, {0, 0, 1, 1}});
    for (int i = 0; i < 3 + 12; ++i)  // 0.2 s of fading
        row.CardSelectUpdate(FRAME_SECONDS);
    EXPECT_GT(row.m_fadeIn[0].current, 0.0f);
    EXPECT_EQ(row.m_fadeIn[2].current, 0.0f);  // starts half a second in
    // The first 15 frames are 0.25 s, too early for card 2. These 30 bring the total to 0.75 s,
    // past its start.
    for (int i = 0; i < 30; ++i)
        row.CardSelectUpdate(FRAME_SECONDS);
    EXPECT_GT(row.m_fadeIn[2].current, 0.0f);

    row.RestartFade();
    EXPECT_EQ(row.m_fadeState, 0u);
    EXPECT_EQ(row.m_fadeIn[0].current, 0.0f);
    EXPECT_FALSE(row.m_cards[0]->flags & CARD_FLAG_FADE_SOUND);
}

TEST_F(CardSelectTest, MessagesAnswerAndClearEmptiesBothArrays) {
    Make(5, 8);
    FrameMsgHdr hdr{};
    hdr.msgId = CARD_SELECT_MSG_IS_ON_PATH;
    // Starts at neither 0 nor 1, so a message that wrote no answer would fail the first check.
    uint32_t onPath = 9;
    // The index itself travels in the message pointer, as it does for the selection below, while
    // the caption message passes a real struct.
    cs.OnClassMsg(hdr, FrameMsgFromValue(0), &onPath);
    EXPECT_EQ(onPath, 0u);  // 8 cards on 5 steps: the first is off the left end
    cs.OnClassMsg(hdr, FrameMsgFromValue(4), &onPath);
    EXPECT_EQ(onPath, 1u);

    const CardSelectTextMsg text{3, 1, 0, u"Caption"};
    hdr.msgId = CARD_SELECT_MSG_SET_TEXT;
    cs.OnClassMsg(hdr, &text, nullptr);
    EXPECT_TRUE(cs.m_cards[3]->flags & CARD_FLAG_VERTICAL_TEXT);
    EXPECT_EQ(std::u16string(cs.m_cards[3]->text), u"Caption");
    cs.CardSelectOnText(3, u"Decoded");
    EXPECT_EQ(std::u16string(cs.m_cards[3]->decoded), u"Decoded");
    // Index 8 is one past the last of the eight cards. A decode for a card that no longer exists
    // must be dropped without touching the array.
    cs.CardSelectOnText(8, u"Stale");
    cs.OnLanguageChange(nullptr);
    EXPECT_EQ(cs.m_cards[3]->decoded, nullptr);

    hdr.msgId = CARD_SELECT_MSG_SET_SELECTED;
    cs.OnClassMsg(hdr, FrameMsgFromValue(4), nullptr);
    int32_t selected = 0;
    hdr.msgId = CARD_SELECT_MSG_GET_SELECTED;
    cs.OnClassMsg(hdr, nullptr, &selected);
    EXPECT_EQ(selected, 4);

    hdr.msgId = CARD_SELECT_MSG_CLEAR;
    cs.OnClassMsg(hdr, nullptr, nullptr);
    EXPECT_EQ(cs.m_cards.Count(), 0u);
    // The fade entries match the cards by index, so both arrays must empty together.
    EXPECT_EQ(cs.m_fadeIn.Count(), 0u);
    EXPECT_EQ(cs.m_selected, -1);
    cs.CardSelectOnKey(CARD_SELECT_KEY_FORWARD_A);  // nothing with no cards
    EXPECT_TRUE(Notes(CARD_SELECT_NOTIFY_SELECT).empty());
}

TEST(CardSelectModelTest, BorderStripRingsWalkTheCornersFromTopLeft) {
    // The order is left, bottom, right, top, so (-1, 4) is the top left. A width of 0.25 shrinks
    // the inner ring to -0.75..2.75 across and -1.75..3.75 up.
    const float rect[4] = {-1, -2, 3, 4};
    CardSelectBorderStrip strip;
    CardSelectBuildBorder(rect, -0.015f, 0.25f, 0.5f, 1.0f, &strip);
    const float outer[5][2] = {{-1, 4}, {3, 4}, {3, -2}, {-1, -2}, {-1, 4}};
    const float inner[5][2] = {{-0.75f, 3.75f}, {2.75f, 3.75f}, {2.75f, -1.75f}, {-0.75f, -1.75f}, {-0.75f, 3.75f}};
    for (int i = 0; i < 5; ++i) {
        const CardSelectBorderVertex &o = strip.vertices[i], &n = strip.vertices[5 + i];
        EXPECT_FLOAT_EQ(o.x, outer[i][0]) << i;
        EXPECT_FLOAT_EQ(o.y, outer[i][1]) << i;
        EXPECT_FLOAT_EQ(n.x, inner[i][0]) << i;
        EXPECT_FLOAT_EQ(n.y, inner[i][1]) << i;
        // The fifth vertex repeats the first corner so that u can run 0, 0.25, 0.5, 0.75, 1 around
        // the ring; one shared vertex could not hold both 0 and 1.
        EXPECT_FLOAT_EQ(o.u, 0.25f * float(i));
        EXPECT_FLOAT_EQ(n.u, 0.25f * float(i));
        EXPECT_FLOAT_EQ(o.v, 0.5f);
        EXPECT_FLOAT_EQ(n.v, 1.0f);
        EXPECT_FLOAT_EQ(o.z, -0.015f);
    }
    // Four quads, each joining a side of the outer ring to the inner one.
    for (int q = 0; q < 4; ++q) {
        // The two triangles of a quad share a diagonal, so six indices reduce to four vertices:
        // quad 3 uses 3, 4, 8 and 9. Sorting drops their order, so winding is not tested.
        std::vector<uint16_t> used(strip.indices + q * 6, strip.indices + q * 6 + 6);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        EXPECT_EQ(used, (std::vector<uint16_t>{uint16_t(q), uint16_t(q + 1), uint16_t(q + 5), uint16_t(q + 6)}));
    }
}

TEST(CardSelectModelTest, GlowSpotFallsOffToNothingAtTheRim) {
    std::vector<uint32_t> texels(32 * 32);
    CardSelectGlowTexels(texels.data());
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Samples sit at texel centres: x = 0 gives -0.96875, x = 16 gives 0.03125. Near the
            // middle the distance is 0.0442, and 200 * 0.9558^2 = 182.7 floors to 182. The corner
            // is 1.37 away and clamps to 0.
            const float nx = (float(x) + 0.5f) / 16 - 1, ny = (float(y) + 0.5f) / 16 - 1;
            const float fall = std::max(0.0f, 1 - std::sqrt(nx * nx + ny * ny));
            const uint32_t grey = uint32_t(std::floor(200 * fall * fall));
            ASSERT_EQ(texels[y * 32 + x], 0xFF000000 | grey * 0x010101) << x << "," << y;
        }
    }
    EXPECT_EQ(texels[0], 0xFF000000u);            // a corner: beyond the rim
    EXPECT_GT(texels[16 * 32 + 16] & 0xFF, 180u);  // the middle
}

TEST_F(CardSelectTest, CardsShareOneGlowAndDrawTheBorderOnlyWhenSelected) {
    // The count spans the cards of every carousel, so the test measures from whatever is alive at
    // its start.
    const uint32_t before = CardSelectGetCardCount();
    const uint32_t argb = 0xFF808080;
    HGrMaterial material = GrMaterialCreateSolid(&argb, 384, 0);
    cs.CardSelectSetParams({0.5f, 0.7f, 0.0f, 1.0f, 1.0f, 5});
    cs.CardSelectAddCard({1, material, {0, 0, 1, 1}});
    cs.CardSelectAddCard({1, nullptr, {0, 0, 1, 1}});
    EXPECT_EQ(CardSelectGetCardCount(), before + 2);
    ASSERT_NE(CardSelectGlowMaterial(), nullptr);
    EXPECT_NE(cs.m_cards[0]->picture, nullptr);
    EXPECT_EQ(cs.m_cards[1]->picture, nullptr);  // no picture until it has a material
    EXPECT_NE(cs.m_cards[0]->glow, CardSelectGlowMaterial());
    Run(60);
    cs.CardSelectCollect();
    // Pictures and glows, no border.
    const auto has = [&](HGrModel m) {
        // Searches m_render as CardSelectCollect last filled it, so a change to a card shows up
        // only after another collect.
        return std::find(cs.m_render.Ptr(), cs.m_render.Ptr() + cs.m_render.Count(), m) !=
               cs.m_render.Ptr() + cs.m_render.Count();
    };
    EXPECT_TRUE(has(cs.m_cards[0]->picture));
    EXPECT_TRUE(has(cs.m_cards[0]->glow));
    EXPECT_TRUE(has(cs.m_cards[1]->glow));
    EXPECT_FALSE(has(cs.m_cards[0]->border));

    // Message 78 gives the second card its picture; selecting adds its border.
    FrameMsgHdr hdr{};
    hdr.msgId = CARD_SELECT_MSG_SET_MATERIAL;
    const CardSelectMaterialMsg m{1, material};
    cs.OnClassMsg(hdr, &m, nullptr);
    ASSERT_NE(cs.m_cards[1]->picture, nullptr);
    cs.SetSelected(1);
    Run(1);
    cs.CardSelectCollect();
    EXPECT_TRUE(has(cs.m_cards[1]->picture));
    EXPECT_TRUE(has(cs.m_cards[1]->border));
    EXPECT_FALSE(has(cs.m_cards[0]->border));

    // The shared glow goes with the last card.
    cs.CardSelectClear();
    EXPECT_EQ(CardSelectGetCardCount(), before);
    // Cards alive elsewhere would keep the shared glow, so null is expected just when there were
    // none at the start.
    if (!before) {
        EXPECT_EQ(CardSelectGlowMaterial(), nullptr);
    }
    GrMaterialClose(material);
}

}  // namespace

// Through the frame system: the create param, key registrations, captions
// decoded by the frame system and notifications to the real parent.
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

class CardSelectFrameTest : public CtlTest {
protected:
    FrameId Carousel(uint32_t cards) {
        // The create param is a pointer passed as an integer. It points at a fixture member, so it
        // stays valid after this call returns.
        const FrameId f = Make(UiCardSelectProc, 0, {0, 0, 400, 300}, reinterpret_cast<uintptr_t>(&params));
        for (uint32_t i = 0; i < cards; ++i) {
            const CardSelectAddMsg add{1, 0, {0, 0, 1, 1}};
            FrameSendMsg(f, CARD_SELECT_MSG_ADD, &add, nullptr);
        }
        return f;
    }
    CardSelectParams params{0.5f, 0.7f, 0.0f, 1.0f, 1.0f, 5};
};

TEST_F(CardSelectFrameTest, KeysSelectAndNotifyTheParent) {
    const FrameId f = Carousel(3);
    EXPECT_EQ(FrameTestStyles(f, FRAME_STYLE_CLIP_CHILDREN), FRAME_STYLE_CLIP_CHILDREN);  // custom render
    const std::vector<std::string> keys = Keys(f);
    // The loop relies on the four codes being consecutive, 28 to 31. Each registration reads
    // frame:key:modifiers and must accept any modifiers.
    for (uint32_t key = CARD_SELECT_KEY_BACK_A; key <= CARD_SELECT_KEY_FORWARD_B; ++key)
        EXPECT_NE(std::find(keys.begin(), keys.end(),
                            std::to_string(f) + ":" + std::to_string(key) + ":" + std::to_string(FRAME_KEY_ANY_MODIFIERS)),
                  keys.end())
            << key;
    notices.clear();
    // With no selection a back key starts from the end, so of three cards it picks index 2.
    const FrameMsgKey back{CARD_SELECT_KEY_BACK_A, 0, 0};
    Send(f, FRAME_MSG_KEY_DOWN, &back);
    int32_t selected = -1;
    FrameSendMsg(f, CARD_SELECT_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 2);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, CARD_SELECT_NOTIFY_SELECT);
    EXPECT_EQ(notices[0].param1, 0);
    EXPECT_EQ(notices[0].param2, 2);
}

TEST_F(CardSelectFrameTest, CaptionsAreDecodedAndStaleDecodesIgnored) {
    const FrameId f = Carousel(2);
    const uint32_t pending = FrameGetPendingTextDecodes();
    TArray<char16_t> coded;
    const CardSelectTextMsg text{1, 0, 0, TextEncodeIdTo(&coded, 1)};
    FrameSendMsg(f, CARD_SELECT_MSG_SET_TEXT, &text, nullptr);
    EXPECT_EQ(FrameGetPendingTextDecodes(), pending + 1);
    FrameSendMsg(f, CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
    Decoded(f, 1, u"Ranger");  // its card is gone
    // Starts at 0, so reading -1 proves that the control still answers after the stale decode.
    int32_t selected = 0;
    FrameSendMsg(f, CARD_SELECT_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, -1);
}


// A carousel object on a plain frame of the fixture, whose font lays out its captions.
TEST_F(CardSelectFrameTest, CaptionsAreLaidOutOnceTheViewportIsKnown) {
    CUiCardSelect cs;
    // Bound by hand to a frame that runs another proc, so no create message reaches the carousel
    // and its parameters are set explicitly below.
    cs.m_frameId = Make(FrameDefProc, 0, {0, 0, 400, 300});
    cs.m_playSound = RecordSound;
    cs.m_notify = RecordNotify;
    cs.CardSelectSetParams(params);
    cs.CardSelectAddCard({1, 0, {0, 0, 1, 1}});
    // Added disabled, so that Enable has something to change later.
    cs.CardSelectAddCard({0, 0, {0, 0, 1, 1}});
    cs.CardSelectOnText(0, u"Ranger");
    EXPECT_EQ(cs.m_cards[0]->glyphs.Count(), 0u);  // no viewport yet

    // The caption that arrived earlier was kept, and this call lays it out without being given the
    // text again.
    cs.CardSelectLayout(800, 600);
    EXPECT_GT(cs.m_captionPixels[0], 0.0f);
    // The caption box covers the inner rectangle, so pixels times world units per pixel must give
    // back its width and height.
    EXPECT_FLOAT_EQ(cs.m_textScale[0] * cs.m_captionPixels[0], cs.m_inner[2] - cs.m_inner[0]);
    EXPECT_FLOAT_EQ(cs.m_textScale[1] * cs.m_captionPixels[1], cs.m_inner[3] - cs.m_inner[1]);
    ASSERT_GT(cs.m_cards[0]->glyphs.Count(), 0u);
    // Centred across the card.
    const float x = cs.m_cards[0]->captionOffset[0];
    EXPECT_LT(x, 0.0f);
    EXPECT_GT(x, -cs.m_captionPixels[0] / 2);

    // Enabling lays the caption out again.
    cs.CardSelectOnText(1, u"Monk");
    ASSERT_GT(cs.m_cards[1]->glyphs.Count(), 0u);
    cs.Enable(1);
    EXPECT_GT(cs.m_cards[1]->glyphs.Count(), 0u);
    cs.CardSelectClear();
}

}  // namespace
