/*
 * Checks the turn geometry, strip opacity and page insets as plain calculations first, then the
 * same rules on live sheet frames. The fixture opens a book and makes a sheet; a page message
 * gives the sheet its halves, and a turn message then places them and the strips. That order
 * matters, because a turn sent to a sheet without halves has no effect. The frame tests run Update
 * before they read rectangles or painted models, and compare these with values worked out from the
 * fold position.
 */
#include "ui/game/book/booksheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame/frcontent.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/testsupport/bktestflip.h"

namespace {

// The strips' opacity, from the fold's distance to the book's edges.
float Alpha(float p) {
    // The band from 20 units left of the fold to 20 right of it must stay inside the book; opacity
    // falls over the last 64 units before either edge. At p = 52, lo is 32 and gives 32/64 = 0.5;
    // at p = 460, hi is 480 and gives the same. The two slopes cannot overlap, as one needs p >
    // 428 and the other p < 84. Nearer the edges than 20 the quotient turns negative, hence the
    // clamp.
    const float hi = p + 20, lo = p - 20;
    float a = hi > 448 ? (512 - hi) / 64 : lo < 64 ? lo / 64 : 1;
    return std::clamp(a, 0.0f, 1.0f);
}

// The texture u at the quad's left edge.
float LeftEdgeU(HGrModel model) {
    GrIdObject *geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
    uint32_t count = 0, fvf = 0;
    const void *data = nullptr;
    GrGeosetGetVertexData(IGrIdObjectGetId(geometry), &count, &data, &fvf);
    const auto *v = static_cast<const float *>(data);
    // The stride comes in bytes and is turned into floats, since the vertices are walked as a
    // float array.
    const uint32_t stride = GrGeosetGetStride(fvf) / 4;
    uint32_t left = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (v[i * stride] < v[left * stride])
            left = i;
    // x is float 0 of a vertex and u is float 3. When several vertices share the lowest x, the
    // first one found supplies u.
    return v[left * stride + 3];
}

TEST(BookSheetGeometry, StripsAreOpaqueOnlyBetween84And428) {
    const struct {
        float p, alpha;
    } cases[] = {
        {0, 0},    {20, 0},  {21, 1.0f / 64}, {52, 0.5f}, {83, 63.0f / 64}, {84, 1}, {256, 1},
        {428, 1},  {429, 63.0f / 64},         {460, 0.5f}, {491, 1.0f / 64}, {492, 0}, {512, 0},
    };
    // The hand-worked values guard the reference formula as well as the function, so a mistake
    // shared by both would still show.
    for (const auto &c : cases) {
        EXPECT_FLOAT_EQ(BkShadeGetAlpha(c.p), c.alpha) << c.p;
        EXPECT_FLOAT_EQ(BkShadeGetAlpha(c.p), Alpha(c.p)) << c.p;
    }
}

TEST(BookSheetGeometry, FrontHalvesNarrowAroundTheFold) {
    for (uint32_t side : {BK_SIDE_FORWARD, BK_SIDE_BACKWARD}) {
        // 7.25 is exact in binary, so p gathers no rounding error. The last step is 507.5; the end
        // at 512 is checked after the loop.
        for (float p = 0; p <= 512; p += 7.25f) {
            const BkTurnGeometry g = BkSheetGetTurnGeometry(p, 0, side);
            const bool forward = side == BK_SIDE_FORWARD;
            // The halves share what lies between the moving edge and the book's edge. Forward at p
            // = 200, w is 156, half A starts at 200, half B at 356, and offB is -100, so half B
            // shows the right 156 units of its page.
            const float w = forward ? (512 - p) / 2 : p / 2;
            EXPECT_FALSE(g.hidden);
            EXPECT_FLOAT_EQ(g.w, w) << p;
            EXPECT_FLOAT_EQ(g.xA, forward ? p : 0) << p;
            EXPECT_FLOAT_EQ(g.xB, g.xA + w) << p;
            EXPECT_FLOAT_EQ(g.offB, -(256 - w)) << p;
            EXPECT_EQ(g.mirror, forward ? 1u : 0u);
            EXPECT_EQ(g.swapped, !forward);
            EXPECT_EQ(g.showA, w > 8) << p;
            EXPECT_EQ(g.stripLeft, w > 8) << p;
            EXPECT_LE(g.stripW, 128) << p;
            EXPECT_FLOAT_EQ(g.stripW, std::min(w, 128.0f)) << p;
            // The fold line: (512 + p) / 2 forward, p / 2 backward.
            EXPECT_FLOAT_EQ(g.xB, forward ? (512 + p) / 2 : p / 2) << p;
        }
    }
    // Nothing of the front sheet at the start of either turn.
    EXPECT_FALSE(BkSheetGetTurnGeometry(512, 0, BK_SIDE_FORWARD).showA);
    EXPECT_FALSE(BkSheetGetTurnGeometry(0, 0, BK_SIDE_BACKWARD).showB);
    EXPECT_FALSE(BkSheetGetTurnGeometry(496, 0, BK_SIDE_FORWARD).showA);   // w = 8
    EXPECT_TRUE(BkSheetGetTurnGeometry(495, 0, BK_SIDE_FORWARD).showA);    // w = 8.5
    EXPECT_TRUE(BkSheetGetTurnGeometry(100, 0, BK_SIDE_NONE).hidden);
    // The back sheet shows the whole spread, without strips.
    const BkTurnGeometry back = BkSheetGetTurnGeometry(300, 1, BK_SIDE_FORWARD);
    EXPECT_FLOAT_EQ(back.w, 256);
    EXPECT_FLOAT_EQ(back.xB, 256);
    EXPECT_FLOAT_EQ(back.offB, 0);
    EXPECT_TRUE(back.showA && back.showB);
    EXPECT_FALSE(back.stripLeft || back.stripRight);
    // Its half that the turning page covers whole is not drawn.
    const struct {
        float p;
        uint32_t side;
        bool showA, showB;
    } covered[] = {{257, BK_SIDE_FORWARD, true, true},   {256, BK_SIDE_FORWARD, true, false},
                   {0, BK_SIDE_FORWARD, true, false},    {255, BK_SIDE_BACKWARD, true, true},
                   {256, BK_SIDE_BACKWARD, false, true}, {512, BK_SIDE_BACKWARD, false, true},
                   {100, BK_SIDE_NONE, true, true}};
    // The front sheet covers p to 512 on a forward turn and 0 to p on a backward one. So half B of
    // the back sheet disappears from p = 256 down, and half A from p = 256 up; one unit before
    // that both are still drawn.
    for (const auto &c : covered) {
        const BkTurnGeometry g = BkSheetGetTurnGeometry(c.p, 1, c.side);
        EXPECT_EQ(g.showA, c.showA) << c.p << " side " << c.side;
        EXPECT_EQ(g.showB, c.showB) << c.p << " side " << c.side;
    }
}

TEST(BookPageBase, InsetsFollowTheSideAndTheCipherBook) {
    const struct {
        uint32_t bookType, side;
        FrameRect insets;
    } cases[] = {
        {BK_KIND_CIPHER, BK_PAGE_SIDE_RIGHT, {8, 12, 16, 24}},
        {BK_KIND_FLIP, BK_PAGE_SIDE_RIGHT, {8, 20, 20, 24}},
        {BK_KIND_FLIP, BK_PAGE_SIDE_LEFT, {20, 12, 8, 24}},
    };
    // The wider horizontal inset is on the outer edge: x1 for a right page, x0 for a left one.
    for (const auto &c : cases) {
        const FrameRect r = BkPageBaseGetInsets(c.bookType, c.side);
        EXPECT_EQ(r.x0, c.insets.x0);
        EXPECT_EQ(r.y0, c.insets.y0);
        EXPECT_EQ(r.x1, c.insets.x1);
        EXPECT_EQ(r.y1, c.insets.y1);
    }
}

class BookSheetTest : public BkTestFlip {
protected:
    FrameId MakeSheet(uint32_t book) {
        BookItem(BOOK_ITEM, book, 0x3FFFF);
        const ConstItemBookDef &row = ConstItemGetBookDef(book);
        // One bit for each page of the book, all set: 5 pages would give 0b11111, so every page
        // counts as present.
        BkTestOpenBook(book, (1u << (row.pageTerm - row.pageStart)) - 1, BOOK_ITEM);
        BkArtLoad(BK_KIND_FLIP);
        const FrameId sheet = Make(BkSheetProc, 0, {0, 0, 512, 450});
        Update();
        return sheet;
    }
    static void Page(FrameId sheet, int32_t page) { Send(sheet, BK_SHEET_MSG_PAGE, &page); }
    static void Turn(FrameId sheet, float p, uint32_t isBack, uint32_t side) {
        const BkTurnMsg t{p, isBack, side};
        Send(sheet, BK_SHEET_MSG_TURN, &t);
    }
    static bool Has(FrameId sheet, int32_t code) { return FrameGetChild(sheet, code) != 0; }
};

TEST_F(BookSheetTest, PagesSwapTheHalvesAndMinusOneLeavesOnlyTheStrips) {
    const FrameId sheet = MakeSheet(BOOK_18);
    EXPECT_TRUE(Has(sheet, BK_SHEET_SHADE_A) && Has(sheet, BK_SHEET_SHADE_B));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BK_SHEET_SHADE_A)));
    const struct {
        int32_t page;
        bool spread, toc;
    } steps[] = {{0, false, true}, {3, true, false}, {4, true, false}, {0, false, true}, {-1, false, false}};
    // The steps go from contents to spread, between two spreads, and back, so leftovers of the
    // previous kind would be caught. The strips must outlive every step.
    for (const auto &s : steps) {
        Page(sheet, s.page);
        Update();
        EXPECT_EQ(Has(sheet, BK_SHEET_LEFT), s.spread) << s.page;
        EXPECT_EQ(Has(sheet, BK_SHEET_RIGHT), s.spread) << s.page;
        EXPECT_EQ(Has(sheet, BK_SHEET_TOC_LEFT), s.toc) << s.page;
        EXPECT_EQ(Has(sheet, BK_SHEET_TOC_RIGHT), s.toc) << s.page;
        EXPECT_TRUE(Has(sheet, BK_SHEET_SHADE_A) && Has(sheet, BK_SHEET_SHADE_B));
    }
    // Without halves a turn state changes nothing.
    Turn(sheet, 300, 0, BK_SIDE_FORWARD);
    // With halves, this turn would have w = 106 and show the strips.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BK_SHEET_SHADE_A)));
}

TEST_F(BookSheetTest, BackwardTurnsSwapTheStripsAndTheBackSheetHidesThem) {
    const FrameId sheet = MakeSheet(BOOK_18);
    Page(sheet, 2);
    const FrameId a = FrameGetChild(sheet, BK_SHEET_SHADE_A), b = FrameGetChild(sheet, BK_SHEET_SHADE_B);
    // w is p / 2 and s is min(w, 128), so strip B should span 22 to 150 and strip A 150 to 278.
    // The checks below allow for a shift of up to one unit.
    const float p = 300, w = 150, s = 128;
    Turn(sheet, p, 0, BK_SIDE_BACKWARD);
    Update();
    // Strip B lies left of the fold at w, strip A right of it.
    EXPECT_NEAR(FrameGetFrameRect(b).x0, w - s + 0.5f, 0.5f);
    EXPECT_NEAR(FrameGetFrameRect(a).x0, w - 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(a).x1 - FrameGetFrameRect(a).x0, s);
    EXPECT_TRUE(FrameIsShown(a) && FrameIsShown(b));
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 1);
    Turn(sheet, 200, 1, BK_SIDE_BACKWARD);
    EXPECT_FALSE(FrameIsShown(a) || FrameIsShown(b));
    // A backward turn covers the left half only from p = 256, so at 200 it still shows.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(sheet, BK_SHEET_LEFT)));
    // A front sheet without a turn shows nothing at all.
    Turn(sheet, p, 0, BK_SIDE_NONE);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BK_SHEET_LEFT)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BK_SHEET_RIGHT)));
}

TEST_F(BookSheetTest, HalvesDrawTheirParchmentAndStripsMirrorByClass) {
    const FrameId sheet = MakeSheet(BOOK_18);
    Page(sheet, 2);
    Turn(sheet, 0, 1, BK_SIDE_NONE);
    Update();
    // The sheet's own child is the holder; the page that draws the parchment is the holder's child
    // 0.
    const FrameId left = FrameGetChild(FrameGetChild(sheet, BK_SHEET_LEFT), 0);
    const FrameId right = FrameGetChild(FrameGetChild(sheet, BK_SHEET_RIGHT), 0);
    // Page 2 is present with a picture; missing, the left page is plain.
    EXPECT_EQ(BkPageBaseGetArt(left), int32_t(BK_ART_LEFT_PICTURE));
    EXPECT_EQ(BkPageBaseGetArt(right), int32_t(BK_ART_RIGHT));
    // Page n uses bit n - 1, so this clears page 2. The page number is then sent again unchanged,
    // and the half must keep its frame, as `left` is still used afterwards.
    BkContextGet()->bookDef.pageMask &= ~2u;
    Page(sheet, 2);
    EXPECT_EQ(BkPageBaseGetArt(left), int32_t(BK_ART_LEFT_PLAIN));
    Update();
    const std::vector<FrameRect> quads = Quads(left, 0);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 256);
    const HGrModel *models = nullptr;
    ASSERT_EQ(FrameContentGetModels(left, 0, &models), 1u);
    const FrameRect tex = TexBounds(models[0]);
    EXPECT_FLOAT_EQ(tex.x1, 256.0f / 256);
    // The page is 450 units high on a texture of 512, so v spans only that share, while u runs the
    // full width.
    EXPECT_FLOAT_EQ(tex.y1 - tex.y0, 450.0f / 512);
    // The forward front sheet mirrors both strips: the mirror is one flag per class.
    Turn(sheet, 200, 0, BK_SIDE_FORWARD);
    Update();
    // The turning halves paint only the parchment their holders show:
    // half A its left w units, half B its right w units.
    const float w = (512 - 200) / 2.0f;
    // Here w is 156: half A shows 0 to 156 of its page and half B 100 to 256. The texture must be
    // cut to match, u from 100/256 to 1 for half B, or the parchment would be squeezed instead of
    // clipped.
    for (const auto &[half, from] : {std::pair{left, 0.0f}, std::pair{right, 256 - w}}) {
        const std::vector<FrameRect> cut = Quads(half, 0);
        ASSERT_EQ(cut.size(), 1u);
        const FrameRect shown = BkPageGetShownRect(half);
        EXPECT_NEAR(shown.x0, from, 0.5f);
        EXPECT_NEAR(shown.x1 - shown.x0, w, 0.5f);
        EXPECT_NEAR(cut[0].x1 - cut[0].x0, w, 1);
        ASSERT_EQ(FrameContentGetModels(half, 0, &models), 1u);
        const FrameRect t = TexBounds(models[0]);
        EXPECT_NEAR(t.x0, shown.x0 / 256, 1e-3f);
        EXPECT_NEAR(t.x1, shown.x1 / 256, 1e-3f);
    }
    const FrameId a = FrameGetChild(sheet, BK_SHEET_SHADE_A);
    ASSERT_EQ(FrameContentGetModels(a, 0, &models), 1u);
    // Mirrored, u runs from 1 at the left edge; the backward turn below must set it back to 0.
    EXPECT_FLOAT_EQ(LeftEdgeU(models[0]), 1);
    Turn(sheet, 200, 0, BK_SIDE_BACKWARD);
    Update();
    ASSERT_EQ(FrameContentGetModels(a, 0, &models), 1u);
    EXPECT_FLOAT_EQ(LeftEdgeU(models[0]), 0);
}

}  // namespace
