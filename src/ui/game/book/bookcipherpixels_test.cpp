// The cipher book on the OpenGL back-end with the packed book art: the open
// slot panel draws its parchment from the computed left edge of the panel
// (a quarter of the book plus the spine) to its computed right edge, and
// nothing beyond it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookcipher.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BOOK_ITEM = 500;

class BkCipherPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { BkContextDestroy(); }
};

TEST_F(BkCipherPixelTest, TheOpenPanelSpansItsComputedEdges) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr FramePoint AT{100, 100};
    constexpr FrameSize SIZE{512, 490};
    FrameId book = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        // The book item: book 3, one page, none inserted.
        const uint32_t code[] = {(647u << 20) | 3u, 648u << 20};
        ItemCliOnBasic(ItemCliBasic{BOOK_ITEM, 1000, 0, 0, 0, 0, 0, 0, 1});
        ItemCliOnDetail(BOOK_ITEM, 99, 1, TextEncodeId(9500), code, 2);
        BkContextCreate();
        BkContext *c = BkContextGet();
        c->itemId = BOOK_ITEM;
        c->book = 3;
        c->bookDef.bookType = BK_KIND_CIPHER;
        c->bookDef.pageCount = 2;
        book = FrameCreate(FrameGetRoot(), 0, 1, BkCipherBookProc, 0, nullptr);
        m_made.push_back(book);
        FrameSetRect(book, AT, SIZE);
        FrameSendMsg(book, BK_BOOK_MSG_OPEN, nullptr, nullptr);
    });
    ASSERT_TRUE(book);
    // The book fades in over half a second; Render waits only for files.
    Run(600);
    Render();
    // Open: the spine is a quarter of the book wide and the panel starts
    // after it, three quarters of the book wide.
    const float left = AT.x + 0.25f * SIZE.w + 0.25f * SIZE.w - 0.5f;
    const float right = left + 0.75f * SIZE.w;
    const int row = int(UI_PIXEL_TEST_HEIGHT) - int(AT.y + 20 + 8);
    const uint32_t parchment = UiPixelArtOverBlack(BkArtGetFile(BK_ART_CIPHER_PANEL).fileId, 0.5f, 0.5f);
    ASSERT_NE(parchment & 0xFFFFFF, DLG_PIXEL_SCREEN & 0xFFFFFF);  // the art tells apart from the screen
    DlgPixelCheck({
        {"inside the panel's right edge", int(right) - 3, row, parchment},
        {"beyond the panel's right edge", int(right) + 3, row, DLG_PIXEL_SCREEN},
        {"above the panel", int(right) - 3, int(UI_PIXEL_TEST_HEIGHT) - int(AT.y + SIZE.h - 20 + 3), DLG_PIXEL_SCREEN},
    });
}

}  // namespace
