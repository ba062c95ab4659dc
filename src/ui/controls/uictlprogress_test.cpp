/*
 * Checks the bars at three levels: the geometry and colour helpers with plain numbers, the
 * controls through the quads and models they leave on numbered layers, and two bars through pixels
 * rendered on OpenGL. The layer tests build a bar with Bar, send it messages, run Update so that
 * its layers reflect them, and then count or measure what is there; Tick stands in for passing
 * time in fades and flashes. The pixel tests put a bar on a white page and compare single pixels,
 * and they end early where no OpenGL 3.3 context is available.
 */
#include "ui/controls/uictlprogress.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

// A layer's content depends on the skin: layer 5 holds the action bar's cross-fade but the stat
// bar's second value, and layer 8 holds the action bar's border but also the stat bar's text.
// Layer 9, used by number below, holds the action flash and the stat bar's second option.
constexpr uint32_t LAYER_FILL = 4, LAYER_FILL2 = 5, LAYER_TEXT = 6, LAYER_BORDER = 8;

// Column a travels 192 - (186 - 180) = 186 units, so that column b meets the bar's end at full
// value. Half of that is p = 93, which puts the image's start at 93 - 180 = -87; the bar therefore
// opens at column 87, and the 23 units from 169 to 192 repeat the last column.
TEST(UiCtlProgressMath, FillSpansLayTheImageAtTheValueAndStretchItsEdgesToTheEnds) {
    struct Case {
        uint32_t value, maximum;
        std::vector<UiCtlProgressSpan> spans;
    };
    // The action art: 256 wide, edge columns 180 and 186, in a bar 0..192.
    const Case cases[] = {
        {0, 0, {{0, 76, 180, 256}, {76, 192, 255, 256}}},      // a maximum of 0 is empty
        {0, 100, {{0, 76, 180, 256}, {76, 192, 255, 256}}},
        {50, 100, {{0, 169, 87, 256}, {169, 192, 255, 256}}},  // p = 93: the image spans -87..169
        {100, 100, {{0, 6, 0, 1}, {6, 192, 0, 186}}},
        {300, 100, {{0, 6, 0, 1}, {6, 192, 0, 186}}},          // never past the full bar
    };
    for (const Case &c : cases) {
        UiCtlProgressSpan got[3];
        const uint32_t n = UiCtlProgressFillSpans(0, 192, c.value, c.maximum, 256, 180, 186, got);
        // A wrong count has to end the test here, because the loop below indexes c.spans up to n.
        ASSERT_EQ(n, c.spans.size()) << c.value << "/" << c.maximum;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(got[i].x0, c.spans[i].x0) << c.value << " span " << i;
            EXPECT_FLOAT_EQ(got[i].x1, c.spans[i].x1) << c.value << " span " << i;
            EXPECT_FLOAT_EQ(got[i].u0, c.spans[i].u0) << c.value << " span " << i;
            EXPECT_FLOAT_EQ(got[i].u1, c.spans[i].u1) << c.value << " span " << i;
        }
    }
}

TEST(UiCtlProgressMath, FadesEaseFromOldToNew) {
    EXPECT_FLOAT_EQ(UiCtlProgressEase(0.5f, 0.5f), 0);
    // Halfway through, smoothstep gives 3 * 0.25 - 2 * 0.125 = 0.5.
    EXPECT_FLOAT_EQ(UiCtlProgressEase(0.25f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(UiCtlProgressEase(0, 0.5f), 1);
    EXPECT_FLOAT_EQ(UiCtlProgressEase(2, 0), 1);       // no length: done
    EXPECT_FLOAT_EQ(UiCtlProgressEase(-1, 0.5f), 1);   // overshot ticks clamp
    EXPECT_EQ(UiCtlProgressFadeColor(0xff000000, 0x80ffffff, 0.5f, 0.5f), 0xff000000u);
    EXPECT_EQ(UiCtlProgressFadeColor(0xff000000, 0x80ffffff, 0, 0.5f), 0x80ffffffu);
    // Alpha falls from 255 to 0 while red rises from 0 to 255; both stand at 127.5 halfway and
    // must come out as 0x80, so a half rounds up in either direction.
    EXPECT_EQ(UiCtlProgressFadeColor(0xff000000, 0x00ff0000, 0.25f, 0.5f), 0x80800000u);
}

TEST(UiCtlProgressMath, RateArrowsSitBesideTheMiddleAndLoseTheFarOnesWhenTheyDoNotFit) {
    const FrameRect bar{0, 0, 100, 16};  // arrows 10 wide
    struct Case {
        int32_t count;
        float textWidth;
        std::vector<float> lefts;
    };
    // The start is the smaller of two positions: the middle plus half of the text and two arrow
    // widths, and the right end less count + 1 widths. For 3 arrows that is min(50 + 15, 100 - 40)
    // = 60. Negative counts mirror this, so the single arrow at 65..75 becomes one at 25..35, and
    // the list runs outwards from the middle.
    const Case cases[] = {
        {3, 0, {60, 70, 80}},              // right end - 4 widths is nearer than the middle + 15
        {1, 0, {65}},                      // middle + half of 3 widths
        {2, 40, {70, 80}},                 // text 40 + 2 widths reserved: middle + 30 is 80, end - 3 widths 70
        {-3, 0, {30, 20, 10}},
        {-1, 0, {25}},
        {12, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {-12, 0, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
    };
    for (const Case &c : cases) {
        FrameRect rects[16];
        // The capacity of 16 is above the largest count of 12, so it is the bar's width that cuts
        // the list: ten arrows of 10 fill the 100 units.
        const uint32_t n = UiCtlProgressArrowRects(bar, c.count, 16, c.textWidth, rects, 16);
        ASSERT_EQ(n, c.lefts.size()) << c.count;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(rects[i].x0, c.lefts[i]) << c.count << " arrow " << i;
            EXPECT_FLOAT_EQ(rects[i].x1 - rects[i].x0, 10) << c.count;
            EXPECT_FLOAT_EQ(rects[i].y0, 0) << c.count;
            EXPECT_FLOAT_EQ(rects[i].y1, 16) << c.count;
        }
    }
}

class UiCtlProgressTest : public CtlTest {
protected:
    // The maximum is sent first, so the current value arrives at a bar that already knows what it
    // is measured against.
    FrameId Bar(FrameProc proc, uint32_t styles, FrameRect rect, uint32_t current, uint32_t maximum) {
        const FrameId f = Make(proc, styles, rect);
        Msg(f, CTL_PROGRESS_MSG_SET_MAX, maximum);
        Msg(f, CTL_PROGRESS_MSG_SET_CURRENT, current);
        return f;
    }
    // Time moves only by what a test passes in here, which keeps the fade and flash checks
    // independent of the real clock.
    static void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The number travels in the pointer argument itself; nothing is pointed to, so the receiver
    // must convert it back and not dereference it.
    static void Msg(FrameId f, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(f, msgId, reinterpret_cast<const void *>(value), nullptr);
    }
    // The placeholder: two quads meeting where the value splits the client.
    static void ExpectPlaceholder(FrameId f, float split, const char *what) {
        const std::vector<FrameRect> quads = Quads(f, LAYER_FILL);
        ASSERT_EQ(quads.size(), 2u) << what;
        // Quad coordinates start at 0 in the client, so just the width of the client rectangle
        // matters here, not its position.
        const FrameRect client = FrameGetClientRect(f);
        const float width = client.x1 - client.x0;
        EXPECT_NEAR(quads[0].x0, 0, 0.01f) << what;
        EXPECT_NEAR(quads[0].x1, split, 0.01f) << what;
        EXPECT_NEAR(quads[1].x0, split, 0.01f) << what;
        EXPECT_NEAR(quads[1].x1, width, 0.01f) << what;
    }
};

TEST_F(UiCtlProgressTest, ActionBarWithoutSkinDrawsThePlaceholderAndSkinChangesFadeOnlyBetweenArts) {
    // 200 x 20 less the insets (4, 2, 4, 2): a client 192 wide.
    const FrameId f = Bar(UiCtlProgressActionProc, 0, {0, 0, 200, 20}, 30, 100);
    Update();
    // No skin has been sent yet, so this also fixes the starting state as skin 4. The split is 0.3
    // * 192 = 57.6, rounded to 58.
    ExpectPlaceholder(f, std::round(0.3f * 192), "skin 4");
    EXPECT_FALSE(Quads(f, LAYER_BORDER).empty());

    struct Step {
        uint32_t skin;
        bool fades;
    };
    // Each step starts from the skin the previous one left, so the order matters. Only 0 to 1 goes
    // from art to art; the others have skin 4 on one side and must switch without a fade.
    const Step steps[] = {{0, false}, {1, true}, {4, false}, {2, false}, {UI_CTL_PROGRESS_ACTION_SKINS, false}};
    for (const Step &s : steps) {
        Msg(f, UI_CTL_PROGRESS_ACTION_MSG_SKIN, s.skin);
        Update();
        EXPECT_EQ(!Quads(f, LAYER_FILL2).empty(), s.fades) << "to skin " << s.skin;
        // 0.31 seconds must be enough to finish the fade, after which the second fill layer has to
        // be empty again.
        Tick(0.31f);
        Update();
        EXPECT_TRUE(Quads(f, LAYER_FILL2).empty()) << "after the fade to " << s.skin;
    }
}

// The ticks add up: the flash starts at alpha 0, is full at 0.2 seconds, back to half at 0.7 and
// gone by 1.3.
TEST_F(UiCtlProgressTest, ActionFlashRisesFallsAndGoesIdle) {
    const FrameId f = Bar(UiCtlProgressActionProc, 0, {0, 0, 200, 20}, 1, 2);
    Update();
    EXPECT_TRUE(Quads(f, 9).empty());
    Msg(f, UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0);
    Update();
    const HGrModel *models = nullptr;
    ASSERT_GT(FrameContentGetModels(f, 9, &models), 0u);
    EXPECT_EQ(FrameTestModelAlpha(models[0]), 0u);
    // The alpha is read straight after the tick with no Update between, so the tick itself has to
    // change the model. The models are fetched again each time instead of relying on the earlier
    // pointer.
    Tick(0.2f);
    ASSERT_GT(FrameContentGetModels(f, 9, &models), 0u);
    EXPECT_EQ(FrameTestModelAlpha(models[0]), 255u);
    Tick(0.5f);
    ASSERT_GT(FrameContentGetModels(f, 9, &models), 0u);
    EXPECT_EQ(FrameTestModelAlpha(models[0]), 128u);
    Tick(0.6f);
    // The end of the flash is checked after an Update, when the layer must hold nothing at all.
    Update();
    EXPECT_TRUE(Quads(f, 9).empty());
}

TEST_F(UiCtlProgressTest, TextIsDrawnOnlyWhenItFitsUnlessTheStatBarAlwaysShowsIt) {
    const float font = FrameGetFontHeight(parent);
    struct Case {
        FrameProc proc;
        uint32_t styles;
        float height;  // of the client
        uint32_t layer;
        bool drawn;
    };
    // The percent style supplies the text. A client as high as the font has room for it, while 0.6
    // of that height does not, and then just the always-drawn style may show it.
    const Case cases[] = {
        {UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT, font, LAYER_TEXT, true},
        {UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT, 0.6f * font, LAYER_TEXT, false},
        {UiCtlProgressStatProc, CTL_PROGRESS_STYLE_PERCENT, font, LAYER_BORDER, true},
        {UiCtlProgressStatProc, CTL_PROGRESS_STYLE_PERCENT, 0.6f * font, LAYER_BORDER, false},
        {UiCtlProgressStatProc, CTL_PROGRESS_STYLE_PERCENT | UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS, 0.6f * font,
         LAYER_BORDER, true},
    };
    for (const Case &c : cases) {
        // Both skins inset the client by 2 at the top and 2 at the bottom, so adding 4 gives the
        // client exactly the height of the case.
        const FrameId f = Bar(c.proc, c.styles, {0, 0, 300, c.height + 4}, 1, 2);
        Update();
        // Only the text is drawn on that layer here.
        EXPECT_EQ(!Quads(f, c.layer).empty(), c.drawn) << (&c - cases);
        FrameDestroy(f);
    }
}

TEST_F(UiCtlProgressTest, StatBarTakesItsFillSourceFromSkinAndColourId) {
    // 200 x 20 less (2, 2, 2, 2): 196 wide. A source's fill at 50 % is three
    // quads (the image and both stretched edges), the placeholder two.
    struct Case {
        uint32_t skin;
        uint32_t colorId;
        bool placeholder;
    };
    const Case cases[] = {
        {0, COLOR_IDS, false}, {7, COLOR_IDS, false}, {8, COLOR_IDS, false},
        {UI_CTL_PROGRESS_STAT_SKINS, COLOR_IDS, true},
        {5, 3, false},  // the team colour
        {4, 3, true},   // a colour id with another skin has no source
    };
    for (const Case &c : cases) {
        // Without the cross-fade a skin change needs no ticks, so one Update is enough before the
        // quads are counted.
        const FrameId f = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STAT_STYLE_NO_FADE, {0, 0, 200, 20}, 50, 100);
        // Colour id and skin arrive as separate messages, and the bar passes through a mixed pair
        // in between, such as id 3 with no skin. The check comes after both, so it judges the
        // final pair alone.
        Msg(f, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, c.colorId);
        Msg(f, UI_CTL_PROGRESS_STAT_MSG_SKIN, c.skin);
        Update();
        if (c.placeholder)
            ExpectPlaceholder(f, 98, "stat placeholder");
        else
            EXPECT_EQ(Quads(f, LAYER_FILL).size(), 3u) << c.skin << "/" << c.colorId;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlProgressTest, StatBarSecondValueAndOptionsHaveLayersOfTheirOwn) {
    const FrameId f = Bar(UiCtlProgressStatProc, 0, {0, 0, 200, 20}, 50, 100);
    Msg(f, UI_CTL_PROGRESS_STAT_MSG_SKIN, 0);
    Update();
    // Both layers must start out empty; otherwise finding quads there after the messages below
    // would prove nothing.
    EXPECT_TRUE(Quads(f, LAYER_FILL2).empty());
    EXPECT_TRUE(Quads(f, 9).empty());
    Msg(f, UI_CTL_PROGRESS_STAT_MSG_VALUE2, 75);
    Msg(f, UI_CTL_PROGRESS_STAT_MSG_OPTION2, 1);
    Update();
    EXPECT_FALSE(Quads(f, LAYER_FILL2).empty());
    EXPECT_FALSE(Quads(f, 9).empty());
    Msg(f, UI_CTL_PROGRESS_STAT_MSG_VALUE2, 100);  // at the maximum: nothing to show
    Msg(f, UI_CTL_PROGRESS_STAT_MSG_OPTION2, 0);
    Update();
    EXPECT_TRUE(Quads(f, LAYER_FILL2).empty());
    EXPECT_TRUE(Quads(f, 9).empty());
}

TEST_F(UiCtlProgressTest, RectangleBarCoversItsValueAndMeasuresThreePixels) {
    struct Case {
        uint32_t current, maximum;
        float width;
    };
    // The foreground is 200 * current / maximum wide, so 25 of 100 gives 50, and 300 of 100 stops
    // at 200. A value or a maximum of 0 still leaves a sliver of 0.2, a thousandth of the bar, so
    // exactly one foreground quad is expected in every case.
    const Case cases[] = {{25, 100, 50}, {0, 100, 0.2f}, {5, 0, 0.2f}, {300, 100, 200}};
    for (const Case &c : cases) {
        const FrameId f = Bar(UiCtlProgressRectProc, 0, {0, 0, 200, 6}, c.current, c.maximum);
        Update();
        const std::vector<FrameRect> back = Quads(f, UI_CTL_PROGRESS_RECT_LAYER_BACKGROUND);
        const std::vector<FrameRect> fore = Quads(f, UI_CTL_PROGRESS_RECT_LAYER_FOREGROUND);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(fore.size(), 1u);
        EXPECT_NEAR(back[0].x1 - back[0].x0, 200, 0.01f);
        EXPECT_NEAR(fore[0].x0, 0, 0.01f);
        EXPECT_NEAR(fore[0].x1 - fore[0].x0, c.width, 0.01f) << c.current << "/" << c.maximum;
        FrameDestroy(f);
    }
    const FrameId f = Bar(UiCtlProgressRectProc, 0, {0, 0, 200, 6}, 1, 2);
    // The height is asked for at a width of 120 although the bar is 200 wide and 6 high; neither
    // its present size nor the value may affect the three pixels.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(f, 120, 0).h, 3 * FrameGetPixelSize());
}

TEST_F(UiCtlProgressTest, FillBarArrowsFollowTheirCount) {
    const FrameId f = Bar(UiCtlProgressFillProc, 0, {0, 0, 300, 24}, 1, 2);
    Update();
    EXPECT_TRUE(Quads(f, LAYER_TEXT).empty());
    // The cast gives 0xfffffffe, which widens to uintptr_t without sign extension. The bar must
    // narrow it to 32 bits to read -2 again; the sign picks the side and the magnitude the two
    // quads.
    Msg(f, UI_CTL_PROGRESS_FILL_MSG_ARROWS, uint32_t(-2));
    Update();
    EXPECT_EQ(Quads(f, LAYER_TEXT).size(), 2u);
    Msg(f, UI_CTL_PROGRESS_FILL_MSG_ARROWS, 0);
    Update();
    EXPECT_TRUE(Quads(f, LAYER_TEXT).empty());
}

}  // namespace

// ------------------------------------------------------------ on OpenGL

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);

// A white page under the bars, so that black shows.
int32_t WhitePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The page draws on its layer 0 only, so it acts when bit 0 of the requested layers is
        // set.
        if (paint->layers & 1u) {
            const uint32_t white = 0xffffffff;
            HGrMaterial material = GrMaterialCreateSolid(&white, 0x3E0, 0);
            HGrModel model = FrameModelQuad(paint->client, {0, 0}, {1, 1}, material);
            // Handles created here are closed here: the material once the quad has been built from
            // it, the model once it has been added to the frame's content.
            GrMaterialClose(material);
            FrameContentAddModels(hdr->frameId, 1, &model, 0);
            HandleClose(HandleToRec(model));
        }
    }
    // Painting falls through to the default procedure too, like every other message.
    return FrameDefProc(hdr, msg, out);
}

struct Probe {
    const char *what;
    float x, y;  // UI units, from the bottom left
    uint32_t argb;
};

void Check(const std::vector<Probe> &probes) {
    for (const Probe &p : probes) {
        // Probes count y from the bottom but At counts rows from the top, so y = 0 maps to row
        // SCREEN_H - 1.
        const uint32_t got = UiPixelTestBase::At(int(p.x), SCREEN_H - 1 - int(p.y));
        // Blue, green and red are compared with a tolerance of 2 levels; alpha is left out.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xff), int((p.argb >> shift) & 0xff), 2)
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
    }
}

class UiCtlProgressPixelTest : public UiPixelTestBase {
protected:
    FrameId Make(FrameProc proc, FramePoint at, FrameSize size, uint32_t current, uint32_t maximum) {
        FrameId bar = 0;
        InContext([&] {
            const FrameId page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, WhitePageProc, 0, nullptr);
            // The page alone is recorded in m_made; the bar is its child.
            m_made.push_back(page);
            bar = FrameCreate(page, 0, 1, proc, 0, nullptr);
            FrameSetRect(bar, at, size);
            Send(bar, CTL_PROGRESS_MSG_SET_MAX, maximum);
            Send(bar, CTL_PROGRESS_MSG_SET_CURRENT, current);
        });
        return bar;
    }
    static void Send(FrameId f, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(f, msgId, reinterpret_cast<const void *>(value), nullptr);
    }
};

TEST_F(UiCtlProgressPixelTest, BarWithoutFillArtDrawsThePlaceholderSplitAtItsValue) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // Insets (4, 2, 4, 2): the client is 392 x 20 from (104, 302).
    const FrameId bar = Make(UiCtlProgressActionProc, {100, 300}, {400, 24}, 30, 100);
    ASSERT_TRUE(bar);
    Render();
    const FrameRect client = FrameGetClientRect(bar);
    ASSERT_NEAR(client.x1 - client.x0, 392, 0.01f);
    // 0.3 * 392 = 117.6 rounds to 118, which puts the split at 222. The probes at 220 and 224 keep
    // 2 units clear of it, so an edge pixel cannot decide the result.
    const float split = client.x0 + std::round(0.3f * 392);
    const float y = (client.y0 + client.y1) / 2;
    Check({
        {"filled, at the start", client.x0 + 2, y, UI_CTL_PROGRESS_PLACEHOLDER_FILLED},
        {"filled, before the split", split - 2, y, UI_CTL_PROGRESS_PLACEHOLDER_FILLED},
        {"empty, after the split", split + 2, y, UI_CTL_PROGRESS_PLACEHOLDER_EMPTY},
        {"empty, at the end", client.x1 - 2, y, UI_CTL_PROGRESS_PLACEHOLDER_EMPTY},
    });
}

TEST_F(UiCtlProgressPixelTest, RectangleBarDrawsItsColourOverABlackBackground) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr uint32_t GREEN = 0xff20c040;
    const FrameId bar = Make(UiCtlProgressRectProc, {100, 400}, {400, 12}, 25, 100);
    ASSERT_TRUE(bar);
    InContext([&] { Send(bar, UI_CTL_PROGRESS_RECT_MSG_COLOR, GREEN); });
    Render();
    // A quarter of 400 is 100, so the colour covers x 100 to 200 and the probes at 197 and 203
    // straddle its end. The bar spans y 400 to 412, which leaves 416 on the page.
    Check({
        {"foreground", 110, 406, GREEN},
        {"foreground's end", 197, 406, GREEN},
        {"background past the value", 203, 406, 0xff000000},
        {"background at the end", 497, 406, 0xff000000},
        {"page beside the bar", 520, 406, 0xffffffff},
        {"page above the bar", 300, 416, 0xffffffff},
    });
}

}  // namespace
