// A half-turned page on the OpenGL back-end: the front sheet's halves are
// clipped windows onto their pages, so the colours change exactly at the
// edges computed from the turn position, with the back sheet around them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/book/booksheet.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t BACK = 0xFF0000FF;   // the open spread
constexpr uint32_t LEFT = 0xFFFF0000;   // left 128 units of each turning half
constexpr uint32_t RIGHT = 0xFFFFFF00;  // right 128 units
constexpr FramePoint AT{256, 100};       // the book's place on the screen

void AddSolid(FrameId frame, const FrameRect &rect, uint32_t argb) {
    const uint32_t texOp = 7, texArg = 1562;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &texArg, nullptr, nullptr, 992, 0);
    GrTextureClose(texture);
    FrameContentAddMaterial(frame, &rect, material, {1, 1}, {0, 0}, 0, nullptr);
    GrMaterialClose(material);
}

// A band [x0, x1) of a page, cut to the part its holder shows, as the page
// base cuts its parchment.
void AddBand(FrameId page, float x0, float x1, uint32_t argb) {
    const FrameRect shown = BkPageGetShownRect(page);
    const float a = std::fmax(x0, shown.x0), b = std::fmin(x1, shown.x1);
    if (a < b)
        AddSolid(page, {a, 0, b, 450}, argb);
}

// Page contents of one colour (the back sheet) or two bands (the front).
template <bool Banded>
int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1) {
            if (Banded) {
                AddBand(hdr->frameId, 0, 128, LEFT);
                AddBand(hdr->frameId, 128, 256, RIGHT);
            } else {
                AddBand(hdr->frameId, 0, 256, BACK);
            }
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// The colour a content x of a banded page shows.
uint32_t Band(float contentX) {
    return contentX < 128 ? LEFT : RIGHT;
}

using BookSheetPixelTest = UiPixelTestBase;

TEST_F(BookSheetPixelTest, AHalfTurnedPageChangesColourAtItsClipEdges) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const float p = 200;  // forward turn
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        const FrameId book = FrameCreate(FrameGetRoot(), 0, 1, FrameDefProc, 0, nullptr);
        m_made.push_back(book);
        FrameSetRect(book, AT, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        const struct {
            int32_t code, layer;
            uint32_t isBack;
            FrameProc content;
        } sheets[] = {{0, 0, 0, PageProc<true>}, {1, -1, 1, PageProc<false>}};
        for (const auto &s : sheets) {
            const FrameId sheet = FrameCreate(book, 0, s.code, BkSheetProc, 0, nullptr);
            FrameSetRect(sheet, {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
            FrameSetLayer(sheet, s.layer);
            // The contents halves need no open book; their pages are ours.
            const int32_t page = 0;
            FrameSendMsg(sheet, BK_SHEET_MSG_PAGE, &page, nullptr);
            const BkHolderContent content{0, s.content, 0};
            for (int32_t half : {BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT})
                FrameSendMsg(FrameGetChild(sheet, half), BK_HOLDER_MSG_CONTENT, &content, nullptr);
            const BkTurnMsg turn{p, s.isBack, BK_SIDE_FORWARD};
            FrameSendMsg(sheet, BK_SHEET_MSG_TURN, &turn, nullptr);
        }
    });
    Render();
    // Half A lies at [p + 0.5, p + 0.5 + w) showing content [0, w); half B
    // at [xB, 512) showing content [256 - w, 256).
    const float w = (512 - p) / 2, xA = std::round(p) + 0.5f, xB = std::round(p + w);
    const int row = int(UI_PIXEL_TEST_HEIGHT) - 1 - int(AT.y + 225);
    auto expected = [&](float x) {
        if (x < xA)
            return BACK;
        if (x < xB)
            return Band(x - xA);
        return Band(x - xB + (256 - w));
    };
    // Probe each side of every edge: the turn's edge, the band edges inside
    // both halves and the fold line.
    const float edges[] = {xA, xA + 128, xB, xB + (128 - (256 - w))};
    for (float e : edges) {
        for (float d : {-1.5f, 1.5f}) {
            const float x = e + d;
            EXPECT_EQ(At(int(AT.x + x), row) & 0xFFFFFF, expected(x) & 0xFFFFFF) << "x " << x << " edge " << e;
        }
    }
    EXPECT_EQ(At(int(AT.x + 20), row) & 0xFFFFFF, BACK & 0xFFFFFF);
    EXPECT_EQ(At(int(AT.x + 530), row) & 0xFFFFFF, BACKGROUND & 0xFFFFFF);
}

}  // namespace
