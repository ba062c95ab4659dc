/*
 * Checks when content layers are painted and how opacity, fades, the modal overlay and the caret
 * blink end up in the alpha and visibility of the retained models. The fixture hooks test class 0,
 * which Make gives to its frames: the hook records each paint mask and draw-rect layer, then runs
 * the test's own paintHook to add models. A test makes frames, calls Update, and compares the
 * records or the layer's models. Update runs layout before content, so the models are built from
 * settled rectangles.
 */
#include "engine/frame/frcontent.h"

#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

// The records are shared by all frames of class 0, so the tests that count paints make just one
// frame.
class FrameContentTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_PAINT) {
                const auto *paint = static_cast<const FrameMsgPaint *>(msg);
                // Recorded before paintHook runs, so the mask counts even if the hook goes on to
                // invalidate layers.
                paints.push_back(paint->layers);
                if (paintHook)
                    paintHook(hdr->frameId, paint);
            } else if (hdr->msgId == FRAME_MSG_DRAW_RECT) {
                drawRects.push_back(static_cast<const FrameMsgDrawRect *>(msg)->layer);
            }
            return FRAME_TEST_PASS;
        };
    }
    FrameId Make(FrameId parent, FrameRect rect, uint32_t styles = 0) {
        const FrameId f = FrameCreate(parent, styles, 0, g_frameTestProcs[0], 0, nullptr);
        // Corners become position and size: {10, 20, 110, 70} is placed at (10, 20) with size 100
        // x 50.
        FrameSetRect(f, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return f;
    }
    // With the default of 0 seconds layers are rebuilt while fades and blinking stand still.
    void Update(float seconds = 0) {
        FrameLayoutUpdate();
        FrameContentUpdate(seconds);
    }
    // One outline in layer 4 on each paint of that layer.
    void PaintOutlines() {
        paintHook = [](FrameId f, const FrameMsgPaint *paint) {
            if (paint->layers & 0x10) {
                const FrameRect r{0, 0, 4, 4};
                FrameContentAddRectOutline(f, &r, 0xFFFFFFFF, 0xFFFFFFFF, 4, nullptr);
            }
        };
    }
    // Null for an empty layer. Tests fetch the model afresh for each check, since a rebuild may
    // replace it.
    static HGrModel Model(FrameId f, uint32_t layer) {
        const HGrModel *models = nullptr;
        return FrameContentGetModels(f, layer, &models) ? models[0] : nullptr;
    }
    std::vector<uint32_t> paints;
    std::vector<int32_t> drawRects;
    std::function<void(FrameId, const FrameMsgPaint *)> paintHook;
};

TEST_F(FrameContentTest, LayersAreBuiltOnceAndAgainOnlyWhenInvalid) {
    const FrameId f = Make(0, {10, 20, 110, 70});
    Update();
    EXPECT_EQ(drawRects, (std::vector<int32_t>{0}));
    // A new frame starts with all ten layers invalid, and a single message carries the whole mask,
    // 0x3FF.
    EXPECT_EQ(paints, (std::vector<uint32_t>{FRAME_CONTENT_ALL}));
    Update();
    EXPECT_EQ(paints.size(), 1u);
    // 0x40 is bit 6, so only layer 6 is painted again.
    FrameInvalidateLayers(f, 0x40);
    Update();
    EXPECT_EQ(paints.back(), 0x40u);
    EXPECT_EQ(drawRects.size(), 1u);  // layer 0 kept
    // Hidden: the mask waits; shown again, everything is built.
    FrameShow(f, 0);
    Update();
    EXPECT_EQ(paints.size(), 2u);
    FrameShow(f, 1);
    Update();
    EXPECT_EQ(paints.back(), FRAME_CONTENT_ALL);
    // A move keeps the models, a resize builds them again.
    FrameSetRect(f, {30, 20}, {100, 50});
    Update();
    EXPECT_EQ(paints.size(), 3u);
    // The width drops from 100 to 60; the move before it kept the size at 100 x 50.
    FrameSetRect(f, {30, 20}, {60, 50});
    Update();
    EXPECT_EQ(paints.size(), 4u);
    EXPECT_DEATH(FrameInvalidateLayers(f, 0), "flags");
}

TEST_F(FrameContentTest, PaintRecordIsRelativeToTheClientOrigin) {
    const FrameId f = Make(0, {10, 20, 110, 70});
    FrameTestGetBox(f);  // no insets: client = frame
    FrameMsgPaint seen{};
    // Copied by value, because the checks run after the paint message has returned.
    paintHook = [&](FrameId, const FrameMsgPaint *paint) { seen = *paint; };
    Update();
    // The frame at (10, 20)-(110, 70) is described to the painter as 0..100 by 0..50.
    EXPECT_EQ(seen.width, 100);
    EXPECT_EQ(seen.height, 50);
    EXPECT_EQ(seen.client.x1, 100);
    EXPECT_EQ(seen.frame.x0, 0);
    EXPECT_EQ(seen.frame.y1, 50);
}

TEST_F(FrameContentTest, PaintingThatInvalidatesItselfIsLoggedAndWaits) {
    const FrameId f = Make(0, {0, 0, 10, 10});
    paintHook = [](FrameId id, const FrameMsgPaint *) { FrameInvalidateLayers(id, 0x20); };
    Update();
    EXPECT_EQ(paints.size(), 1u);  // no endless loop
    Update();
    // The 0x20 set during the first paint is left for the second update, which paints that layer
    // alone.
    EXPECT_EQ(paints, (std::vector<uint32_t>{FRAME_CONTENT_ALL, 0x20}));
    EXPECT_TRUE(FrameIsValid(f));
}

TEST_F(FrameContentTest, OpacityMultipliesDownTheTreeIntoModelAlpha) {
    PaintOutlines();
    const FrameId parent = Make(0, {0, 0, 100, 100});
    const FrameId child = Make(parent, {0, 0, 50, 50});
    const FrameId popup = Make(parent, {0, 0, 50, 50}, FRAME_STYLE_POPUP);
    Update();
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);
    // 0.5 x 255 = 127.5 rounds to 128; the child has 0.5 x 0.5 x 255 = 63.75, rounded to 64.
    EXPECT_EQ(FrameTestModelAlpha(Model(parent, 4)), 128u);
    EXPECT_EQ(FrameTestModelAlpha(Model(child, 4)), 64u);
    EXPECT_EQ(FrameTestModelAlpha(Model(popup, 4)), 255u);  // a popup starts its own chain
    // Built while faded: new models get the alpha at once.
    FrameInvalidateLayers(child, 0x10);
    Update();
    EXPECT_EQ(FrameTestModelAlpha(Model(child, 4)), 64u);
    FrameSetOpacity(parent, 0);
    // The child's own opacity is still 0.5, but the product with its parent's 0 makes it
    // transparent.
    EXPECT_TRUE(FrameGetState(child) & FRAME_STATE_TRANSPARENT);
    EXPECT_DEATH(FrameSetOpacity(child, 1.5f), "opacity <= 1.0f");
}

TEST_F(FrameContentTest, FadesRunToTheirEnd) {
    struct Case {
        const char *name;
        float start, source, target, seconds;
        uint32_t flags;
        float step;
        int updatesToEnd;
    } cases[] = {
        {"half way already", 0.5f, 0, 1, 2, 0, 0.5f, 2},
        {"zero duration ends at once", 1, 1, 0.25f, 0, 0, 0.1f, 1},
        {"from source", 1, 0, 1, 1, FRAME_FADE_FROM_SOURCE, 0.25f, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId f = Make(0, {0, 0, 10, 10});
        FrameSetOpacity(f, c.start);
        FrameFade(f, c.source, c.target, c.seconds, c.flags);
        for (int i = 0; i < c.updatesToEnd; ++i) {
            // The fade must still be linked before each update, even one of zero duration, so it
            // can end neither early nor inside FrameFade.
            EXPECT_TRUE(FrameLookup(f)->content.fadeLink.IsLinked()) << i;
            Update(c.step);
        }
        EXPECT_FALSE(FrameLookup(f)->content.fadeLink.IsLinked());
        EXPECT_FLOAT_EQ(FrameGetOpacity(f), c.target);
        FrameDestroy(f);
    }
    // The destroy flag ends the frame one update after the fade.
    const FrameId doomed = Make(0, {0, 0, 10, 10});
    FrameFade(doomed, 1, 0, 0.5f, FRAME_FADE_DESTROY);
    Update(0.5f);
    EXPECT_TRUE(FrameIsValid(doomed));
    // No time needs to pass: the fade is already over, and this update only finds it finished and
    // destroys the frame.
    Update(0);
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_DEATH(FrameFade(root, 0, 1, -1, 0), "seconds >= 0.0f");
}

TEST_F(FrameContentTest, ModalOverlayDarkensOverAQuarterSecond) {
    const FrameId modal = Make(0, {0, 0, 10, 10}, FRAME_STYLE_MODAL);
    Update(0);
    const FrameOverlay *overlay = FrameLookup(modal)->content.overlay;
    ASSERT_TRUE(overlay && overlay->model);
    EXPECT_EQ(FrameTestModelAlpha(overlay->model), 0u);
    // Half of the 0.25 s has passed, yet the overlay is three quarters dark: the remaining half
    // counts squared, 1 - 0.5 x 0.5 = 0.75.
    Update(0.125f);
    EXPECT_EQ(FrameTestModelAlpha(overlay->model), 38u);  // 0.2 x (1 - 0.25) x 255
    Update(0.125f);
    EXPECT_EQ(FrameTestModelAlpha(overlay->model), 51u);
    // Time past the end changes nothing; the alpha stays at 0.2 x 255 = 51.
    Update(1);
    EXPECT_EQ(FrameTestModelAlpha(overlay->model), 51u);
    const FrameRect cover = FrameTestModelBounds(overlay->model);
    // The overlay spans the root's width, not the 10 units of the modal frame.
    EXPECT_EQ(cover.x1, FrameGetRootSize().w);
}

TEST_F(FrameContentTest, CaretLayerBlinksOnlyOnTheFocusFrame) {
    paintHook = [](FrameId f, const FrameMsgPaint *paint) {
        if (paint->layers & 0x80) {
            const FrameRect r{0, 0, 1, 8};
            FrameContentAddRectOutline(f, &r, 0xFFFFFFFF, 0xFFFFFFFF, FRAME_CONTENT_CARET_LAYER, nullptr);
        }
    };
    const FrameId focus = Make(0, {0, 0, 10, 10});
    const FrameId other = Make(0, {20, 0, 30, 10});
    Update();
    // The caret model is built without focus too, only hidden.
    EXPECT_FALSE(FrameTestModelVisible(Model(focus, 7)));
    FrameStateChange(FrameLookup(focus), FRAME_STATE_FOCUS, 0, 0);
    std::vector<bool> shown;
    for (int i = 0; i < 6; ++i) {
        // Sampled before each update, at 0, 0.3, 0.6, 0.9, 1.2 and 1.5 s; the flips fall on the
        // updates that reach 0.6 and 1.2 s.
        shown.push_back(FrameTestModelVisible(Model(focus, 7)));
        EXPECT_FALSE(FrameTestModelVisible(Model(other, 7)));
        Update(0.3f);
    }
    // 0.5 s on, 0.5 s off: the state flips on the update that passes 0.5 s.
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false, true, true}));
}

}  // namespace
