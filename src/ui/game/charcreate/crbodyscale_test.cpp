// The body-scale page headless in the running frame system: the slider's
// range and its way into the creation context, and the slider standing
// beside a stage model whose span on screen a stand-in stage frame reports.
#include "ui/game/charcreate/crbodyscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/chardata.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uipregame.h"

namespace {

constexpr float W = 1024, H = 768;
float s_span[2];

int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PREGAME_MSG_GET_CREATION_SPAN) {
        static_cast<float *>(out)[0] = s_span[0];
        static_cast<float *>(out)[1] = s_span[1];
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class CrBodyScaleTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(uint32_t(W), uint32_t(H)));
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        s_span[0] = s_span[1] = 0;
        stage = FrameCreate(FrameGetRoot(), 0, 5, StageProc, 0, nullptr);
        context = std::make_unique<CrContext>(stage);
        context->SetRoleplay();
    }
    void TearDown() override {
        if (page)
            FrameDestroy(page);
        FrameDestroy(stage);
        context.reset();
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameSystemTest::TearDown();
    }
    void Open() {
        page = FrameCreate(FrameGetRoot(), 0, 1, CrBodyScalePageProc, reinterpret_cast<uintptr_t>(context.get()),
                           u"BodyScale");
        slider = FrameGetChild(page, CR_BODY_SCALE_CHILD_SLIDER);
    }
    // Renders of 20 ms for the time given, as the frame system runs them:
    // the render broadcast, the layout pass, the content and fades.
    static void Frames(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 20) {
            const FrameMsgRenderBegin begin{0.02f};
            FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
            FrameLayoutUpdate();
            FrameContentUpdate(0.02f);
        }
    }
    int32_t Value() const {
        int32_t value = 0;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    int32_t Stored() const { return CrBodyScaleFromField(context->GetAppearanceProperty(CHAR_APPEARANCE_SIZE)); }
    void Key(uint32_t code) {
        const FrameMsgKey key{code, 0, 0};
        IFrameSend(FrameLookup(slider), FRAME_MSG_KEY_DOWN, &key, nullptr);
    }
    // The slider's rectangle against the page's client area.
    FrameRect SliderRect() const {
        const FrameRect r = FrameGetFrameRect(slider);
        const FrameRect c = FrameGetClientRect(page);
        return {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0};
    }

    std::unique_ptr<CrContext> context;
    FrameId stage = 0, page = 0, slider = 0;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(CrBodyScaleTest, TheSliderRunsFromMinusEightToSevenAndEveryStepReachesTheContext) {
    Open();
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(CR_BODY_SCALE_MIN), nullptr);
    // One step down past the bottom, then 16 steps up: 15 changes and the
    // top holds at 7.
    Key(CTL_KEY_UP);
    EXPECT_EQ(Value(), -8);
    int32_t expected = -8;
    for (int step = 0; step < 16; ++step) {
        Key(CTL_KEY_DOWN);
        expected = std::min(expected + 1, CR_BODY_SCALE_MAX);
        EXPECT_EQ(Value(), expected) << step;
        EXPECT_EQ(Stored(), expected) << step;
    }
    EXPECT_EQ(Value(), 7);
}

TEST_F(CrBodyScaleTest, TheSliderFollowsTheContext) {
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, uint32_t(-3));
    Open();
    EXPECT_EQ(Value(), -3);
    // A change from elsewhere (another page, a new profession's word) is
    // broadcast and taken up.
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 5);
    EXPECT_EQ(Value(), 5);
    context->SetSex(1);
    EXPECT_EQ(Value(), Stored());
}

TEST_F(CrBodyScaleTest, ThePageTakesTheRightHalfAndTheSliderStandsBesideTheModel) {
    s_span[0] = -0.5f;
    s_span[1] = 0.5f;
    Open();
    Frames(100);
    const FrameRect pageRect = FrameGetFrameRect(page);
    EXPECT_FLOAT_EQ(pageRect.x0, W / 2);
    EXPECT_FLOAT_EQ(pageRect.x1, W);
    EXPECT_FLOAT_EQ(pageRect.y1 - pageRect.y0, H);
    // The model from 192 to 576 up the screen: the slider from 48 below its
    // foot to 16 below its head, half the screen wide.
    const FrameRect placed = SliderRect();
    EXPECT_FLOAT_EQ(placed.x0, 0);
    EXPECT_FLOAT_EQ(placed.x1, W / 2);
    EXPECT_FLOAT_EQ(placed.y0, 192 - 48);
    EXPECT_FLOAT_EQ(placed.y1, 576 - 16);
    const FrameRect marker = FrameGetFrameRect(FrameGetChild(page, CR_BODY_SCALE_CHILD_MARKER));
    EXPECT_FLOAT_EQ(marker.x1 - marker.x0, 32);
    EXPECT_FLOAT_EQ(marker.y0 - pageRect.y0, 192 - 32);
    EXPECT_FLOAT_EQ(marker.y1 - marker.y0, 576 - 192);

    // Growth by 5 % leaves the slider; by 15 % of the placed height it moves.
    struct Step {
        float upper;
        float top;  // the slider's top afterwards
    } steps[] = {{0.525f, 576 - 16}, {0.575f, (0.575f + 1) / 2 * H - 16}};
    for (const Step &s : steps) {
        s_span[1] = s.upper;
        Frames(100);
        EXPECT_NEAR(SliderRect().y1, s.top, 0.01f) << s.upper;
    }
    EXPECT_FLOAT_EQ(FrameGetOpacity(slider), 1);
}

TEST_F(CrBodyScaleTest, WithoutAModelOrOffScreenTheSliderFadesOutAndComesBack) {
    Open();
    Frames(1200);
    EXPECT_FLOAT_EQ(FrameGetOpacity(slider), 0);
    // A model appears: the slider is placed and fades in over a second.
    s_span[0] = -0.5f;
    s_span[1] = 0.5f;
    Frames(500);
    const float half = FrameGetOpacity(slider);
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.9f);
    Frames(700);
    EXPECT_FLOAT_EQ(FrameGetOpacity(slider), 1);
    EXPECT_FLOAT_EQ(SliderRect().y0, 192 - 48);
    // Its head leaves the screen: out again, and the context's value shown.
    s_span[1] = 1.2f;
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 2);
    Frames(1200);
    EXPECT_FLOAT_EQ(FrameGetOpacity(slider), 0);
    EXPECT_EQ(Value(), 2);
}

TEST_F(CrBodyScaleTest, ShowingThePageAgainFadesItInOverASecond) {
    s_span[0] = -0.5f;
    s_span[1] = 0.5f;
    Open();
    Frames(1200);
    FrameShow(page, 0);
    Frames(100);
    FrameShow(page, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(page), 0);
    Frames(500);
    EXPECT_GT(FrameGetOpacity(page), 0.2f);
    EXPECT_LT(FrameGetOpacity(page), 0.9f);
    Frames(700);
    EXPECT_FLOAT_EQ(FrameGetOpacity(page), 1);
}

TEST_F(CrBodyScaleTest, TheSliderDrawsOnlyItsThumbBesideTheStripAndTheMarker) {
    s_span[0] = -0.5f;
    s_span[1] = 0.5f;
    Open();
    Frames(100);
    const HGrModel *models = nullptr;
    EXPECT_EQ(FrameContentGetModels(slider, CTL_LAYER_IMAGE, &models), 1u);
    EXPECT_EQ(FrameContentGetModels(slider, CTL_LAYER_BOX, &models), 0u);
    EXPECT_EQ(FrameContentGetModels(page, 0, &models), 1u);
    EXPECT_GT(FrameContentGetModels(FrameGetChild(page, CR_BODY_SCALE_CHILD_MARKER), 0, &models), 0u);
}

TEST(CrBodyScaleField, TheFourBitFieldIsSigned) {
    const struct {
        uint32_t field;
        int32_t scale;
    } cases[] = {{0, 0}, {7, 7}, {8, -8}, {15, -1}, {0x1D, -3}};
    for (const auto &c : cases)
        EXPECT_EQ(CrBodyScaleFromField(c.field), c.scale) << c.field;
}

}  // namespace
