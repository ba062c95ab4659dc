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
#include "ui/neighbours/uinbdoll.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t CHOICES = 6;

uint32_t Channel(uint32_t argb, int shift) {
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
        for (const CpsWorldFile &f : files)
            if (f.fileId == world.dataFileId) {
                ASSERT_TRUE(CompositeDataParseBytes(f.bytes.data(), uint32_t(f.bytes.size())));
            }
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

    // Hair style on the left, its top 36 below the screen's top; a cell's
    // centre lies 62 + row x 73 below that top and 20 + 8 + 34 + column x 73
    // from the left, raised or not.
    for (uint32_t i = 0; i < CHOICES; ++i) {
        const int x = 62 + int(i % 4) * 73, y = 36 + 62 + int(i / 4) * 73;
        const uint32_t want = GmDollColor(CrAppearanceCellWord(*context, CHAR_APPEARANCE_HAIR_STYLE, i));
        for (const auto &[dx, dy] : {std::pair{0, 0}, {-20, -20}, {20, 20}, {20, -20}, {-20, 20}})
            for (int shift : {0, 8, 16})  // the swatch texture may hold 5-6-5 colours
                EXPECT_NEAR(int(Channel(At(x + dx, y + dy), shift)), int(Channel(want, shift)), 4)
                    << "cell " << i << " at (" << x + dx << ", " << y + dy << "): " << std::hex << At(x + dx, y + dy);
    }
    // The folded face picker shows no dolls: where its first cell would be
    // nothing of a cell's colour shows.
    const int faceX = int(UI_PIXEL_TEST_WIDTH) - 20 - 308 + 8 + 34, faceY = 36 + 62;
    for (uint32_t i = 0; i < CHOICES; ++i) {
        const uint32_t cell = GmDollColor(CrAppearanceCellWord(*context, CHAR_APPEARANCE_FACE, i));
        int distance = 0;
        for (int shift : {0, 8, 16})
            distance += std::abs(int(Channel(At(faceX, faceY), shift)) - int(Channel(cell, shift)));
        EXPECT_GT(distance, 12) << i << ": " << std::hex << At(faceX, faceY);
    }
}

}  // namespace
