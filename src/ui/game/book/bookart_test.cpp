/*
 * Checks the books' art manager and its small controls inside the control fixture. The manager
 * test loads the four book kinds in turn and compares the files that yield a material with a fixed
 * set per kind. The corner is tested through a small frame class that adds it while painting, so
 * the test can read back the resulting quads. The button tests set state, row, mouse and enabling
 * on live frames, then read the chosen image or the preferred size.
 */
#include "ui/game/book/bookart.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"

namespace {

using BookArtTest = CtlTest;

TEST_F(BookArtTest, EachBookKindLoadsItsOwnArtSet) {
    struct Case {
        uint32_t kind;
        std::vector<uint32_t> loaded;
    };
    const Case cases[] = {
        {0, {3, 4, 5, 6, 8, 9, 10}},
        {1, {0, 1, 2, 6}},
        {2, {}},  // the album uses textures of its own
        {3, {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // No BkArtFree comes between the kinds, so a load must also drop the previous set: after
        // kind 0, kind 1 has to answer null for file 3.
        BkArtLoad(c.kind);
        for (uint32_t file = 0; file < ART_FILES; ++file) {
            const HGrMaterial m = BkArtGetMaterial(file);
            const bool expected = std::find(c.loaded.begin(), c.loaded.end(), file) != c.loaded.end();
            EXPECT_EQ(m != nullptr, expected) << file;
            if (m)
                GrMaterialClose(m);
        }
    }
    EXPECT_EQ(BkArtGetMaterial(ART_FILES), nullptr);  // past the table: logged, none
    BkArtFree();
    EXPECT_EQ(BkArtGetMaterial(BK_ART_SCROLL), nullptr);
    // Sizes come from the file table and so stay available after the art is freed.
    EXPECT_FLOAT_EQ(BkArtGetDims(BK_ART_SCROLL).w, 512);
    EXPECT_FLOAT_EQ(BkArtGetDims(BK_ART_CIPHER_SPINE).w, 128);
}

int32_t CornerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Bit 1 is the layer that Quads(frame, 1) reads back below.
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 2u)) {
        const FrameRect r{100, 50, 300, 250};
        BkArtAddCorner(hdr->frameId, hdr->styles & 0x2000, r);
    }
    return FrameDefProc(hdr, msg, out);
}

TEST_F(BookArtTest, TheMirroredCornerSitsFourUnitsFurtherOut) {
    BkArtLoad(0);
    const FrameId plain = Make(CornerProc, 0, {0, 0, 400, 400});
    const FrameId mirrored = Make(CornerProc, 0x2000, {0, 0, 400, 400});
    Update();
    const std::vector<FrameRect> a = Quads(plain, 1), b = Quads(mirrored, 1);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Unmirrored: the rectangle's right 64 units, from 2 above its bottom.
    EXPECT_FLOAT_EQ(a[0].x0, 236);
    EXPECT_FLOAT_EQ(a[0].x1, 300);
    EXPECT_FLOAT_EQ(a[0].y0, 52);
    EXPECT_FLOAT_EQ(a[0].y1, 116);
    // Mirrored: from 4 left of the rectangle to 60 inside it.
    EXPECT_FLOAT_EQ(std::min(b[0].x0, b[0].x1), 96);
    // The quad's x values are compared by min and max because mirroring may swap them: 100 - 4 =
    // 96 and 100 + 60 = 160.
    EXPECT_FLOAT_EQ(std::max(b[0].x0, b[0].x1), 160);
    BkArtFree();
}

TEST_F(BookArtTest, SmallButtonImagesFollowStateAndRow) {
    const FrameId button = Make(BkSmallButtonProc, 0, {10, 10, 32, 32});
    const auto set = [&](uint32_t msgId, uint32_t value) { FrameSendMsg(button, msgId, &value, nullptr); };
    struct Case {
        uint32_t state, row;
        bool over, enabled;
        int32_t image;
    };
    // The image is row * 3 + state: row 4 with state 1 gives 13. Under BK_SMALL_STATE_MOUSE the
    // state is 0 at rest, 1 under the mouse and 2 when disabled, even if the mouse is over it.
    const Case cases[] = {
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_ADD, false, true, 6},
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_ADD, true, true, 7},
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_ADD, true, false, 8},
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_PRESENT, false, true, 9},
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_ADD2, true, true, 13},
        {0, BK_SMALL_ROW_ADD, true, true, 6},   // a fixed state ignores the mouse
        {1, BK_SMALL_ROW_ADD, false, false, 7},
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_NONE, false, true, -1},  // row 5 shows nothing
        {BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_NONE, true, true, -1},
        {2, BK_SMALL_ROW_NONE, false, true, -1},
    };
    // One button serves all cases, so each round sets all four inputs and leaves nothing over from
    // the round before.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.row << "/" << c.over << "/" << c.enabled);
        set(BK_SMALL_BUTTON_MSG_STATE, c.state);
        set(BK_SMALL_BUTTON_MSG_ROW, c.row);
        SetMouseOver(button, c.over);
        FrameEnable(button, c.enabled ? 1 : 0);
        EXPECT_EQ(BkSmallButtonGetImage(button), c.image);
    }
    const FrameSize size = FrameGetPreferredSize(button, 100, 100);
    EXPECT_FLOAT_EQ(size.w, 22);
    EXPECT_FLOAT_EQ(size.h, 22);
}

TEST_F(BookArtTest, TheBigButtonIsSixtyFourByThirtySix) {
    for (const uint32_t style : {0u, BK_BIG_BUTTON_CLOSE}) {
        // The frame is only 10 x 10, which shows that the preferred size does not depend on the
        // current one.
        const FrameId button = Make(BkBigButtonProc, style, {0, 0, 10, 10});
        const FrameSize size = FrameGetPreferredSize(button, 500, 500);
        EXPECT_FLOAT_EQ(size.w, 64);
        EXPECT_FLOAT_EQ(size.h, 36);
        FrameDestroy(button);
    }
}

}  // namespace
