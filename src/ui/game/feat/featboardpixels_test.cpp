// The feat board's entries on the OpenGL back-end with the packed art: an
// even place lies on a faint white band, an odd one on none, and the first
// places show their icon where the layout put it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/feat/featboard.h"
#include "ui/game/gmcli.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

// A colour blended over the black screen by its alpha.
uint32_t OverBlack(uint32_t argb) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= (((argb >> shift) & 0xFF) * a + 127) / 255 << shift;
    return out;
}

using FeatBoardPixelTest = UiPixelTestBase;

TEST_F(FeatBoardPixelTest, EvenPlacesLieOnABandAndTheFirstPlacesShowTheirIcon) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FeatEntry entries[2]{};
    FrameId rows[2] = {};
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        for (uint32_t place = 0; place < 2; ++place) {
            entries[place].index = place;
            rows[place] = FrameCreate(FrameGetRoot(), 0, int32_t(place + 1), FeatEntryProc,
                                      reinterpret_cast<uintptr_t>(&entries[place]), nullptr);
            m_made.push_back(rows[place]);
            FrameSetRect(rows[place], {100, 500 - 60.0f * float(place)}, {400, 48});
        }
    });
    ASSERT_TRUE(rows[0] && rows[1]);
    Render();
    const uint32_t band = OverBlack(FEAT_ENTRY_BACKGROUND);
    // Sampled in the right inset, where no text or icon lies.
    DlgPixelCheck({
        DlgPixelAt("place 0: band", rows[0], 392, 24, band),
        DlgPixelAt("place 1: no band", rows[1], 392, 24, DLG_PIXEL_SCREEN),
        DlgPixelAt("place 0: icon 0", FrameGetChild(rows[0], FEAT_ENTRY_CHILD_ICON), 16, 16,
                   UiPixelArtOverBlack(FEAT_ART_ICONS, 0.5f / 4, 0.5f)),
        DlgPixelAt("place 1: icon 1", FrameGetChild(rows[1], FEAT_ENTRY_CHILD_ICON), 12, 12,
                   UiPixelArtOverBlack(FEAT_ART_ICONS, 1.5f / 4, 0.5f)),
    });
}

}  // namespace
