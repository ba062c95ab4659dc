/*
 * Runs the image control in live frames and compares what comes out with worked numbers. A solid
 * material stands in for a picture, as the natural size and texture extent are given separately.
 * The tests read back the painted quads, texture bounds, converted points, preferred sizes and the
 * notices sent to the parent.
 */
#include "engine/controls/ctlimg.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"

namespace {

class CtlImgTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        const uint32_t argb = 0xff00ff00;
        material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
    }
    void TearDown() override {
        // Frames that still exist hold their own duplicates, so the test can close its handle
        // before the base class cleans up.
        GrMaterialClose(material);
        CtlTest::TearDown();
    }
    // A 2:1 image (natural 200 x 100) in a 100 x 100 frame.
    FrameId Square(uint32_t styles) {
        const FrameId f = Make(CtlImgProc, styles, {0, 0, 100, 100});
        CtlImgSetImage(f, material, {200, 100}, {1, 1}, {0, 0});
        // The quad and the rectangle used for converting points are set in painting, so this must
        // come before reading either.
        Update();
        return f;
    }
    static FramePoint Map(FrameId f, uint32_t msgId, FramePoint p) {
        float in[2] = {p.x, p.y}, out[2] = {0, 0};
        FrameSendMsg(f, msgId, in, out);
        return {out[0], out[1]};
    }
    HGrMaterial material = nullptr;
};

TEST_F(CtlImgTest, FitsPlaceTheQuadAndItsTexturePart) {
    struct Case {
        uint32_t styles;
        FrameRect quad;
        FrameRect tex;
        FramePoint centerOfLeftQuarter;  // where image point (0.25, 0.5) lands
    };
    // The left quarter point follows from the placed image: 0.25 * 100 = 25 when stretched or
    // fitted, 0.25 * 200 - 50 = 0 when centred, and 0.25 * 200 = 50 from the origin. The last case
    // sets both cover bits to show which one wins.
    const Case cases[] = {
        {0, {0, 0, 100, 100}, {0, 0, 1, 1}, {25, 50}},
        {CTLIMG_STYLE_FIT_INSIDE, {0, 25, 100, 75}, {0, 0, 1, 1}, {25, 50}},
        {CTLIMG_STYLE_COVER_CENTER, {0, 0, 100, 100}, {0.25f, 0, 0.75f, 1}, {0, 50}},
        {CTLIMG_STYLE_COVER_ORIGIN | CTLIMG_STYLE_COVER_CENTER, {0, 0, 100, 100}, {0, 0, 0.5f, 1}, {50, 50}},
    };
    for (const Case &c : cases) {
        const FrameId f = Square(c.styles);
        const std::vector<FrameRect> quads = Quads(f, 5);
        // Stops here on a wrong count, because the checks below index the first quad and model.
        ASSERT_EQ(quads.size(), 1u) << c.styles;
        EXPECT_FLOAT_EQ(quads[0].y0, c.quad.y0) << c.styles;
        EXPECT_FLOAT_EQ(quads[0].y1, c.quad.y1) << c.styles;
        EXPECT_FLOAT_EQ(quads[0].x1, c.quad.x1) << c.styles;
        const HGrModel *models = nullptr;
        FrameContentGetModels(f, 5, &models);
        const FrameRect tex = TexBounds(models[0]);
        EXPECT_FLOAT_EQ(tex.x0, c.tex.x0) << c.styles;
        EXPECT_FLOAT_EQ(tex.x1, c.tex.x1) << c.styles;
        const FramePoint p = Map(f, CTLIMG_MSG_TO_CLIENT, {0.25f, 0.5f});
        EXPECT_FLOAT_EQ(p.x, c.centerOfLeftQuarter.x) << c.styles;
        EXPECT_FLOAT_EQ(p.y, c.centerOfLeftQuarter.y) << c.styles;
        const FramePoint back = Map(f, CTLIMG_MSG_TO_IMAGE, p);
        EXPECT_FLOAT_EQ(back.x, 0.25f) << c.styles;
        EXPECT_FLOAT_EQ(back.y, 0.5f) << c.styles;
        FrameDestroy(f);
    }
}

TEST_F(CtlImgTest, WithoutMaterialNothingIsDrawnAndMappingGivesZero) {
    const FrameId f = Make(CtlImgProc, 0, {0, 0, 100, 100});
    Update();
    EXPECT_TRUE(Quads(f, 5).empty());
    // No paint has placed an image, so the conversion takes its zero branch.
    const FramePoint uv = Map(f, CTLIMG_MSG_TO_IMAGE, {10, 10});
    EXPECT_EQ(uv.x, 0);
    EXPECT_EQ(uv.y, 0);
    // Not a control: never a Tab stop, even with the style.
    const FrameId tab = Make(CtlImgProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10});
    EXPECT_EQ(CtlFocusIfTabStop(tab), 0);
}

TEST_F(CtlImgTest, MeasureShrinksWithTheAspectAndMouseMessagesNotify) {
    const FrameId f = Make(CtlImgProc, 0, {0, 0, 100, 100});
    CtlImgSetImage(f, material, {200, 100}, {1, 1}, {0, 0});
    struct Case {
        float mw, mh, w, h;
    };
    // In turn: ample limits leave the natural size alone, a width of 100 halves both sides, and a
    // height of 20 scales both to a fifth.
    for (const Case &c : {Case{1000, 1000, 200, 100}, Case{100, 1000, 100, 50}, Case{1000, 20, 40, 20}}) {
        const FrameSize s = FrameGetPreferredSize(f, c.mw, c.mh);
        EXPECT_FLOAT_EQ(s.w, c.w);
        EXPECT_FLOAT_EQ(s.h, c.h);
    }
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, f, 1);
    Send(f, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    Send(f, FRAME_MSG_DRAG_END, FrameMsgFromValue(1));
    // The codes come in the order sent: press 7, hover 6, drag end 8. The second notice, the
    // hover, must carry the value 1 it was sent with.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{7, 6, 8}));
    EXPECT_EQ(notices[1].param1, 1);
}

}  // namespace
