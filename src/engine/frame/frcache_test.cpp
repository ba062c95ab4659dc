/*
 * Drives the render cache with small frame trees and compares what it compiles against expected
 * text. Each test builds frames with Make, runs Update so that rectangles and models exist, then
 * reads the draw list or the steps as one string. The hook installed in SetUp supplies the models,
 * as many as the frame's user data says, so the model counts in the steps can be worked out from
 * the arguments of Make.
 */
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

#include <string>

namespace {

class FrameCacheTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // User data n: n outlines in layer 4.
        FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
            // Bit 0x10 of the mask is layer 4, the layer the outlines go to; a repaint without
            // that bit must add nothing to it.
            if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 0x10)) {
                const FrameRect r{0, 0, 2, 2};
                for (int32_t i = 0; i < FrameGetUserData(hdr->frameId); ++i)
                    FrameContentAddRectOutline(hdr->frameId, &r, 0xFFFFFFFF, 0xFFFFFFFF, 4, nullptr);
            }
            return FRAME_TEST_PASS;
        };
    }
    // Takes edges and passes on position and size, so {20, 0, 30, 10} becomes a 10 by 10 frame at
    // (20, 0).
    FrameId Make(FrameId parent, FrameRect rect, int32_t outlines = 0, uint32_t styles = 0) {
        const FrameId f = FrameCreate(parent, styles, 0, g_frameTestProcs[0], 0, nullptr);
        FrameSetRect(f, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameSetUserData(f, outlines);
        return f;
    }
    // Layout comes first because painting uses the rectangles it settles. Zero seconds keep
    // blinking and fades still.
    void Update() {
        FrameLayoutUpdate();
        FrameContentUpdate(0);
    }
    // The draw list as "frame:key" words.
    static std::string DrawList() {
        uint32_t count = 0;
        Frame *const *list = FrCacheGetDrawList(&count);
        std::string out;
        for (uint32_t i = 0; i < count; ++i)
            out += (i ? " " : "") + std::to_string(list[i]->msg.frameId) + ":" + std::to_string(list[i]->cacheKey);
        return out;
    }
    // The instructions as "M<count>", "R<frame>", "C<frame>", "F<frame>".
    static std::string Steps() {
        // At most 64 steps are read, so a larger tree than these needs a larger buffer.
        FrCacheStep steps[64];
        const uint32_t n = FrCacheGetSteps(steps, 64);
        std::string out;
        for (uint32_t i = 0; i < n; ++i) {
            out += i ? " " : "";
            if (steps[i].kind == 0)
                out += "M" + std::to_string(steps[i].count);
            else
                out += std::string(1, "MRCF"[steps[i].kind]) + std::to_string(steps[i].frame);
        }
        return out;
    }
    static std::string S(FrameId id) { return std::to_string(id); }
};

TEST_F(FrameCacheTest, DepthKeysFollowLayerGroupsPopupsAndOverlays) {
    const FrameId a = Make(0, {0, 0, 100, 100});
    const FrameId b = Make(a, {0, 0, 10, 10});
    const FrameId bChild = Make(b, {0, 0, 5, 5});
    const FrameId c = Make(a, {20, 0, 30, 10});
    // Without its own layer c would be an ordinary sibling of b.
    FrameSetLayer(c, 1);
    const FrameId overlay = Make(0, {0, 0, 10, 10}, 0, FRAME_STYLE_OVERLAY);
    const FrameId popup = Make(0, {0, 0, 10, 10}, 0, FRAME_STYLE_POPUP);
    Update();
    const std::string r = S(root);
    // b's subtree takes keys 2-3; c's layer group starts above it; the popup
    // lies above the tree and the overlay above the popups.
    EXPECT_EQ(DrawList(), r + ":0 " + S(a) + ":1 " + S(b) + ":2 " + S(bChild) + ":3 " + S(c) + ":4 " + S(popup) +
                              ":5 " + S(overlay) + ":6");
    FrameShow(b, 0);
    EXPECT_EQ(DrawList(), r + ":0 " + S(a) + ":1 " + S(c) + ":2 " + S(popup) + ":3 " + S(overlay) + ":4");
    // b has to be visible again for bChild to remain in the next list.
    FrameShow(b, 1);
    // With the UI hidden only frames that are not UI-hideable stay.
    FrameSetUiHideable(bChild, 0);
    FrameShowUi(0);
    // Hiding the UI filters the list but leaves the keys alone: bChild still has 3. Hiding b above
    // closed the gap instead, and c went from 4 to 2.
    EXPECT_EQ(DrawList(), S(bChild) + ":3");
    FrameShowUi(1);
}

TEST_F(FrameCacheTest, FramesOfOneDepthAndClipShareARenderCall) {
    const FrameId parent = Make(0, {0, 0, 200, 200});
    const FrameId first = Make(parent, {10, 10, 50, 50}, 1);
    // Same rectangle as first, so its two outlines join the one of first in a single M3.
    Make(parent, {10, 10, 50, 50}, 2);
    const FrameId apart = Make(parent, {100, 10, 150, 50}, 1);
    Make(parent, {5000, 10, 5050, 50}, 1);  // off the screen: no viewport, no models
    Update();
    // Client rectangles equal to their frame rectangles need no second viewport.
    const std::string head = "F" + S(root) + " F" + S(parent) + " F" + S(first) + " M3 F" + S(apart);
    EXPECT_EQ(Steps(), head + " M1");
    // New content recompiles without walking the tree again.
    const uint32_t builds = FrCacheGetBuildCount();
    // User data alone repaints nothing; the invalidation of layer 4 makes the hook run again with
    // the new count.
    FrameSetUserData(apart, 2);
    FrameInvalidateLayers(apart, 0x10);
    Update();
    EXPECT_EQ(Steps(), head + " M2");
    EXPECT_EQ(FrCacheGetBuildCount(), builds);
}

TEST_F(FrameCacheTest, CustomRenderFramesGetTheirCallInTheClientPass) {
    const FrameId custom = Make(0, {10, 10, 50, 50}, 0, FRAME_STYLE_CLIP_CHILDREN);
    Update();
    EXPECT_EQ(Steps(), "F" + S(root) + " F" + S(custom) + " R" + S(custom));
    std::vector<FrameRect> viewports;
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_RENDER)
            viewports.push_back(static_cast<const FrameMsgRender *>(msg)->viewport);
        return FRAME_TEST_PASS;
    };
    FrCacheRender(0.016f);
    ASSERT_EQ(viewports.size(), 1u);
    // Viewports are fractions of the 1024 by 768 screen, so the left edge 10 becomes 10/1024.
    EXPECT_FLOAT_EQ(viewports[0].x0, 10.0f / 1024);
    EXPECT_FLOAT_EQ(viewports[0].y1, 50.0f / 768);
    FrameSuppressRender(custom, 1);
    FrCacheRender(0.016f);
    // The size stays at 1 because the suppressed frame received no second render message.
    EXPECT_EQ(viewports.size(), 1u);
}

}  // namespace
