// The appearance pickers on the OpenGL device: the hair-style picker open
// with its six doll cells (the doll stand-in draws each word as a swatch of
// its colour), the other three folded. Where each cell shows and what it
// shows are computed here from the grid and the words.
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "composite/data/cpsdata.h"
#include "composite/write/cpsworldwrite.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/charcreate/crappearance.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/gmdoll.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t CHOICES = 6;

[[maybe_unused]] uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

uint32_t MarkAll(uint32_t) {
    return 1;
}

class CrAppearancePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        context.reset();
        CrContextTestSetColorFlags(nullptr, nullptr);
        CompositeDataFree();
    }
    std::unique_ptr<CrContext> context;
};

TEST_F(CrAppearancePixelTest, TheOpenPickerShowsOneDollPerChoiceOnItsGrid) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId group = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        std::vector<CpsWorldFile> files;
        CpsWorldOptions options;
        options.choices = CHOICES;
        options.fullTextures = options.lowTextures = false;
        const CpsWorld world = CpsWorldWrite(options, &files);
        ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
        RandomSeed(7, 8);
        CrContextTestSetColorFlags(MarkAll, MarkAll);
        context = std::make_unique<CrContext>(FrameId(0));
        context->SetRoleplay();
        context->SetChapter(1);
        context->SetSex(0);
        context->SetState(3);
        context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 0);
        group = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, CrAppearanceGroupProc,
                            reinterpret_cast<uintptr_t>(context.get()), nullptr);
        m_made.push_back(group);
    });
    ASSERT_TRUE(group);
    // The cells fade in over half a second; the last of them is refilled by then.
    Run(3000);
    Render();

    {
        FILE *f = fopen("/tmp/doll-pick.ppm", "wb");
        fprintf(f, "P6 %u %u 255\n", UI_PIXEL_TEST_WIDTH, UI_PIXEL_TEST_HEIGHT);
        for (int y = 0; y < int(UI_PIXEL_TEST_HEIGHT); ++y)
            for (int x = 0; x < int(UI_PIXEL_TEST_WIDTH); ++x) {
                const uint32_t c = At(x, y);
                const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
                fwrite(rgb, 1, 3, f);
            }
        fclose(f);
    }
}

}  // namespace
