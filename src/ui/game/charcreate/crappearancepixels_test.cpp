// The appearance pickers on the OpenGL device: the hair-style picker open
// with a doll cell per choice, each drawing its character of the test world
// over the black it clears its rectangle to; the other pickers folded. And a
// doll on the portrait camera, which looks at the character's head.
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/model/mdlapi.h"
#include "ui/game/charcreate/crappearance.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t CHOICES = 3;

uint32_t MarkAll(uint32_t) {
    return 1;
}

class CrAppearancePixelTest : public UiPixelTestBase {
protected:
    // The packed shell data opened again for writing: the test world is
    // written beside it.
    void SetUp() override {
        UiPixelTestBase::SetUp();
        ASSERT_TRUE(m_archive);
        UiTestSetDefaultArchive(nullptr);
        ArchiveClose(m_archive);
        char16_t path[600];
        ASSERT_TRUE(OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600));
        uint32_t code = 0;
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr, nullptr);
        ASSERT_TRUE(m_archive) << code;
        UiTestSetDefaultArchive(m_archive);
    }
    void ReleaseServices() override {
        context.reset();
        CrContextTestSetColorFlags(nullptr, nullptr);
        CompositeDataFree();
        ModelShutdown();
        CpsTestSettleTextures();
        ExeFileTaskDrain();
    }
    // Frames run while the composites build and their files arrive: until
    // no composite waits for work for a few passes in a row (a part's file
    // can start another build). Render then waits for the art and the fades.
    void Settle() {
        for (int pass = 0, quiet = 0; pass < 40 && quiet < 3; ++pass) {
            bool idle = false;
            InContext([&] {
                CompositeUpdateAll();
                ExeFileTaskDrain();
                idle = CompositeIsIdle();
            });
            quiet = idle ? quiet + 1 : 0;
            Leap(50);
        }
        Render();
    }
    std::unique_ptr<CrContext> context;
};

struct CellPixels {
    uint32_t total = 0;
    uint32_t black = 0;  // the cleared rectangle
    uint32_t lit = 0;    // the character
};

CellPixels Read(FrameId cell) {
    const FrameRect r = FrameGetFrameRect(cell);
    CellPixels out;
    // Four pixels in from every edge: a raised cell's frame art reaches inside.
    for (int y = int(UI_PIXEL_TEST_HEIGHT - r.y1) + 4; y < int(UI_PIXEL_TEST_HEIGHT - r.y0) - 4; ++y)
        for (int x = int(r.x0) + 4; x < int(r.x1) - 4; ++x) {
            const uint32_t c = UiPixelTestBase::At(x, y) & 0xFFFFFF;
            ++out.total;
            out.black += c == 0 ? 1 : 0;
            out.lit += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 24 ? 1 : 0;
        }
    return out;
}

TEST_F(CrAppearancePixelTest, TheOpenPickerShowsOneDollPerChoiceOnItsGrid) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId group = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        ModelSetKeepUnusedFiles(0);
        // The bodies' textures are blitted at once, not a few per frame.
        GrTextureLimitModifications(false);
        CpsTestWorldOptions options;
        options.choices = CHOICES;
        options.figure = true;
        const CpsTestWorld world = CpsTestPutWorld(options);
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
    Run(1000);
    Settle();
    // Each open cell clears its rectangle to opaque black, where the
    // picker's panel showed before, and draws its character's head, zoomed
    // in as the picker's preset asks, over it.
    const FrameId picker = FrameGetChild(group, CR_APPEARANCE_CHILD_HAIR_STYLE);
    uint32_t lit = 0;
    for (uint32_t i = 0; i < CHOICES; ++i) {
        const FrameId cell = FrameGetChild(picker, CR_PICK_CHILD_FIRST_CELL + int32_t(i));
        const GmDoll *doll = GmDollGet(cell);
        ASSERT_NE(doll, nullptr);
        EXPECT_TRUE(doll->modelReady) << i;
        EXPECT_EQ(doll->cameraMode, 5u) << i;
        EXPECT_FLOAT_EQ(doll->zoom.current, 1) << i;
        const CellPixels pixels = Read(cell);
        EXPECT_GE(pixels.black + pixels.lit, pixels.total * 9 / 10) << i;
        // The head fills up to two thirds of its cell once its painted
        // textures are in, less while they load: a quarter stays black.
        EXPECT_GE(pixels.black, pixels.total / 4) << i;
        lit += pixels.lit;
    }
    EXPECT_GT(lit, 100u);
    // Between the open cells the panel shows: the dolls clear only their own
    // rectangles.
    const FrameRect first = FrameGetFrameRect(FrameGetChild(picker, CR_PICK_CHILD_FIRST_CELL + 1));
    const FrameRect second = FrameGetFrameRect(FrameGetChild(picker, CR_PICK_CHILD_FIRST_CELL + 2));
    const int gapX = int((first.x1 + second.x0) / 2), gapY = int(UI_PIXEL_TEST_HEIGHT - (first.y0 + first.y1) / 2);
    EXPECT_NE(At(gapX, gapY) & 0xFFFFFF, 0u) << gapX << "," << gapY;
    // The folded face picker shows no dolls: no cleared black where its
    // first cell would be.
    const FrameId face = FrameGetChild(group, CR_APPEARANCE_CHILD_FACE);
    const FrameRect folded = FrameGetFrameRect(face);
    EXPECT_NE(At(int(folded.x0) + 40, int(UI_PIXEL_TEST_HEIGHT - folded.y1) + 50) & 0xFFFFFF, 0u);
}

// The portrait camera (mode 0, as the character window's doll asks) looks
// at the figure's head, not at its feet: the figure's portrait point stands
// at its neck.
TEST_F(CrAppearancePixelTest, ThePortraitCameraLooksAtTheHead) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId doll = 0;
    InContext([&] {
        ModelSetKeepUnusedFiles(0);
        CpsTestWorldOptions options;
        options.figure = true;
        const CpsTestWorld world = CpsTestPutWorld(options);
        ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
        doll = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT | DOLL_STYLE_FIT | DOLL_STYLE_CLEAR, 0, GmDollProc,
                           0, nullptr);
        m_made.push_back(doll);
        const GmDollCamera camera{0, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        const uint32_t appearance = CharCliAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, 1);
        FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, reinterpret_cast<const void *>(uintptr_t(appearance)), nullptr);
    });
    ASSERT_TRUE(doll);
    Settle();
    const GmDoll *d = GmDollGet(doll);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->modelReady);
    EXPECT_EQ(d->cameraMode, 0u);
    // Heights grow towards negative z; the head spans 54 to 70 of 72 units.
    EXPECT_LT(d->lookAt.current[2], -54.0f);
    EXPECT_GT(d->lookAt.current[2], -70.0f);
}

}  // namespace
