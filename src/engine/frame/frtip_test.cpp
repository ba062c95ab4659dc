/*
 * Checks that the active frame's tooltip is built from its settings, placed by a pair of anchors
 * plus an offset, and taken away with its owner or its settings. The tests set up an owner with a
 * known rectangle, make it active through FrameTipSetActive, and read the result through
 * FrameGetTooltipFrame. TipProc fixes the tooltip's size and copies its create data into s_seen,
 * which the tests then inspect.
 */
#include "engine/frame/frtip.h"

#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

#include <cstring>

namespace {

uint8_t s_seen[40];

// A 100 x 20 tooltip that keeps the first bytes of its create param.
int32_t TipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The message holds the address of the create data, hence the double step. 40 bytes are
        // copied whatever byte count was set, so a test must pass a buffer at least that long.
        std::memcpy(s_seen, reinterpret_cast<const void *>(*static_cast<const uintptr_t *>(msg)), sizeof(s_seen));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        size[0] = 100;
        size[1] = 20;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class FrameTipTest : public FrameTest {
protected:
    FrameId Owner() {
        const FrameId f = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
        FrameSetRect(f, {200, 300}, {100, 40});
        FrameLayoutUpdate();
        return f;
    }
    static FrameRect TipRect() {
        // Layout has to run first, or the rectangle would not yet show a new placement.
        FrameLayoutUpdate();
        return FrameGetFrameRect(FrameGetTooltipFrame());
    }
};

TEST_F(FrameTipTest, TheTooltipIsPlacedByItsAnchors) {
    const FrameId owner = Owner();
    uint8_t param[40];
    std::memset(param, 7, sizeof(param));
    FrameSetTooltip(owner, 0, TipProc, param, sizeof(param));
    std::memset(param, 0, sizeof(param));  // the settings keep their own copy
    FrameTipSetActive(FrameLookup(owner));
    EXPECT_EQ(s_seen[39], 7);
    FrameRect r = TipRect();
    // The owner spans x 200 to 300 and y 300 to 340, so by default the tooltip starts at its
    // corner (300, 340).
    EXPECT_EQ(r.x0, 300);
    EXPECT_EQ(r.y0, 340);
    EXPECT_EQ(r.x1, 400);
    // Ties the tooltip's top right corner to the owner's bottom left corner, (200, 300).
    FrameSetTooltipPlacement(owner, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_TOP | FRAME_TIP_RIGHT, {0, 0});
    r = TipRect();
    EXPECT_EQ(r.x1, 200);
    EXPECT_EQ(r.y1, 300);
    // The mouse over the tooltip itself keeps it.
    const FrameId tip = FrameGetTooltipFrame();
    FrameTipSetActive(FrameLookup(tip));
    EXPECT_EQ(FrameGetTooltipFrame(), tip);
    FrameDestroy(owner);
    EXPECT_EQ(FrameGetTooltipFrame(), 0u);
}

TEST_F(FrameTipTest, PlacementBeforeAProcedureAndClearing) {
    const FrameId owner = Owner();
    // Placement alone makes no tooltip; a procedure is needed as well.
    FrameSetTooltipPlacement(owner, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, {5, 0});
    EXPECT_EQ(FrameHasTooltip(owner), 0);
    FrameTipSetActive(FrameLookup(owner));
    EXPECT_EQ(FrameGetTooltipFrame(), 0u);
    uint8_t param[40] = {9};
    FrameSetTooltip(owner, 0, TipProc, param, 0);  // shown at once: the settings are active
    EXPECT_EQ(FrameHasTooltip(owner), 1);
    EXPECT_EQ(s_seen[0], 9);
    const FrameRect r = TipRect();
    EXPECT_EQ(r.x1, 205);  // right edge at the owner's left edge plus the offset
    FrameClearTooltip(owner);
    EXPECT_EQ(FrameGetTooltipFrame(), 0u);
    EXPECT_EQ(FrameHasTooltip(owner), 0);
    FrameTipSetActive(nullptr);
    EXPECT_DEATH(FrameSetTooltip(owner, 0, nullptr, nullptr, 0), "frameProc");
}

}  // namespace
