// A credits category on the OpenGL back-end with the packed English texts:
// a paired names text draws its first name right of nothing but the middle
// line's left and its second name starting at the middle, each inside the
// rectangle the layout gave it, and the centred line straddles the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "const/constcredits.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/credits/credits.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

struct Bright {
    int count = 0;
    int left = 1 << 30, right = -1;  // screen columns of the bright pixels
};

// Bright pixels inside a frame rectangle (frame y up).
Bright BrightIn(const FrameRect &r) {
    Bright b;
    for (int y = int(r.y0); y < int(r.y1); ++y)
        for (int x = int(r.x0); x < int(r.x1); ++x) {
            const uint32_t got = UiPixelTestBase::At(x, int(UI_PIXEL_TEST_HEIGHT) - 1 - y);
            if (std::max({got & 0xFF, (got >> 8) & 0xFF, (got >> 16) & 0xFF}) < 0x80)
                continue;
            ++b.count;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
        }
    return b;
}

using CreditsPixelTest = UiPixelTestBase;

TEST_F(CreditsPixelTest, PairedNamesMeetAtTheMiddleAndTheCentredLineStraddlesIt) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ASSERT_NO_FATAL_FAILURE(WaitForStrings(TextEncodeId(32433)));
    const CreditsEntry entry{2, CREDITS_TEXT_NONE, CREDITS_TEXT_NONE, 32433, 32434};
    FrameId category = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        category = FrameCreate(FrameGetRoot(), 0, 1, CreditsCategoryProc, reinterpret_cast<uintptr_t>(&entry), nullptr);
        m_made.push_back(category);
        FrameSetRect(category, {200, 300}, {600, 300});
    });
    ASSERT_TRUE(category);
    Render();
    FrameRect window{}, lead{}, dee{}, line{};
    InContext([&] {
        window = FrameGetFrameRect(category);
        line = FrameGetFrameRect(FrameGetChild(category, CREDITS_CODE_NAMES));
        lead = FrameGetFrameRect(FrameGetChild(category, CREDITS_CODE_PAIRS));
        dee = FrameGetFrameRect(FrameGetChild(category, CREDITS_CODE_PAIRS + 1));
    });
    const int middle = int((window.x0 + window.x1) / 2);
    const Bright l = BrightIn({window.x0, lead.y0, window.x1, lead.y1});
    const Bright centred = BrightIn(line);
    ASSERT_GT(l.count, 10);
    ASSERT_GT(centred.count, 10);
    // The row of the first pair: the left name ends before the middle, the
    // right name begins after it.
    const Bright leftName = BrightIn({window.x0, lead.y0, float(middle), lead.y1});
    const Bright rightName = BrightIn({float(middle), dee.y0, window.x1, dee.y1});
    EXPECT_GT(leftName.count, 10);
    EXPECT_GT(rightName.count, 10);
    EXPECT_LE(leftName.right, middle);
    EXPECT_GE(rightName.left, middle);
    EXPECT_GE(leftName.left, int(lead.x0));
    EXPECT_LE(rightName.right, int(dee.x1));
    // The centred line straddles the middle.
    EXPECT_LT(centred.left, middle);
    EXPECT_GT(centred.right, middle);
}

}  // namespace
