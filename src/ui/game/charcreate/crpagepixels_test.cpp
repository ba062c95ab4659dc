// The chapter and sex pages drawn by the running frame system into the
// OpenGL device and read back. The chapter cards show their pictures where
// the carousel's path puts them; the sex cards show the two 256 x 512
// previews rendered into textures, each filled by its sex's picture behind
// the character. Where each card shows is computed here from the path and
// the camera the carousel is built on.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/crsex.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uicardselect.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t BACKGROUND = 0xFF202830;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > tolerance)
            return false;
    return true;
}

// Where the middle of card i of n shows in a carousel frame: its path and
// field of view follow the frame's aspect; n <= visible - 2 cards are centred.
class CrPagePixelTest : public UiPixelTestBase {
protected:
    // The page goes before the context it reads.
    void TearDown() override {
        if (m_started)
            InContext([this] {
                for (FrameId f : m_made)
                    if (FrameIsValid(f))
                        FrameDestroy(f);
                m_made.clear();
                context.reset();
            });
        UiPixelTestBase::TearDown();
    }
    // A page of the creation frame filling the screen, over a plain clear.
    FrameId Open(FrameProc proc, int32_t code) {
        FrameId page = 0;
        InContext([&] {
            FrameSetClearColor(BACKGROUND);
            context = std::make_unique<CrContext>(FrameId(0));
            context->SetRoleplay();
            page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, code, proc,
                               reinterpret_cast<uintptr_t>(context.get()), nullptr);
            m_made.push_back(page);
        });
        // The cards turn up one after another and settle.
        Run(3000);
        Render();
        return page;
    }
    void ExpectCards(FrameId page, const CardSelectParams &params, const uint32_t *files, uint32_t n) {
        const FrameRect row = FrameGetFrameRect(FrameGetChild(page, CR_PAGE_CHILD_CAROUSEL));
        for (uint32_t i = 0; i < n; ++i) {
            const UiPixelCardSpot card = UiPixelCardCentre(params, row, n, i);
            ASSERT_GT(card.reach, 8) << i;
            const uint32_t want = UiPixelArtOverBlack(files[i], 0.5f, 0.5f);
            for (const auto &[dx, dy] : {std::pair{0, 0}, {0, -card.reach}, {0, card.reach}})
                EXPECT_TRUE(Near(At(card.x + dx, card.y + dy), want, 8))
                    << "card " << i << " at (" << card.x + dx << ", " << card.y + dy << "): " << std::hex
                    << At(card.x + dx, card.y + dy) << " want " << want;
        }
        // The clear shows above and below the row.
        EXPECT_TRUE(Near(At(int(row.x1 + row.x0) / 2, 12), BACKGROUND, 2)) << std::hex << At(512, 12);
        EXPECT_TRUE(Near(At(int(row.x1 + row.x0) / 2, int(H) - 12), BACKGROUND, 2)) << std::hex << At(512, H - 12);
    }

    std::unique_ptr<CrContext> context;
};

TEST_F(CrPagePixelTest, ChapterPageShowsTheThreeChapterPictures) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId page = Open(CCrChapterPage::Proc, 3);
    ASSERT_TRUE(page);
    const CardSelectParams params{0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
    uint32_t files[CR_CHAPTERS];
    for (uint32_t i = 0; i < CR_CHAPTERS; ++i)
        files[i] = CR_CHAPTER_CARDS[i].pictureFile;
    ExpectCards(page, params, files, CR_CHAPTERS);
}

TEST_F(CrPagePixelTest, SexPageShowsBothLivePreviews) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId page = Open(CCrSexPage::Proc, 8);
    ASSERT_TRUE(page);
    // The cards show the render targets, not the pictures themselves.
    const CUiCardSelect *cards = nullptr;
    Frame *frame = FrameFind(FrameGetChild(page, CR_PAGE_CHILD_CAROUSEL));
    for (uint32_t i = 0; frame && i < frame->msg.m_classes.Count(); ++i)
        if (frame->msg.m_classes[i].proc == UiCardSelectProc && frame->msg.m_classes[i].param)
            cards = static_cast<CUiCardSelect *>(reinterpret_cast<CUiCtlInstance *>(frame->msg.m_classes[i].param));
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->m_cards.Count(), CR_SEXES);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        ASSERT_TRUE(CrSexGetTarget(s)) << s;
        EXPECT_EQ(cards->m_cards[s]->material, CrSexGetTargetMaterial(s)) << s;
    }
    const CardSelectParams params{0.4f, 0.8f, -0.2f, 0.0f, 1.0f, 4};
    const uint32_t files[CR_SEXES] = {CR_SEX_CARDS[0].fallbackFile, CR_SEX_CARDS[1].fallbackFile};
    ExpectCards(page, params, files, CR_SEXES);
}

}  // namespace
