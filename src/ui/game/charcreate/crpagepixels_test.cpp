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
constexpr float PI = 3.1415927f;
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
struct CardSpot {
    int x, y;
    int reach;  // pixels from the centre to half way to the picture's edge
};
CardSpot CardCentre(const CardSelectParams &p, const FrameRect &r, uint32_t n, uint32_t i) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0, a = w / h, b = 1.2f * p.cardHeight;
    const float pathAspect = 2 / a > b ? 2 : a * b;
    const float fov = 2 / a > b ? 1.308997f : 2 * std::atan(a * b * 0.3836635f);
    const int k = int(p.visibleCards) - 1;
    const float e = p.cardWidth * 0.5f + pathAspect * 0.5f, f = e * (p.farDepth - p.nearDepth);
    auto control = [&](int c, float out[2]) {
        c = std::min(std::max(c, 0), k - 1);
        const float theta = float(c) / float(k - 1) * PI;
        out[0] = -e * std::cos(theta);
        out[1] = f * std::sin(theta) + p.nearDepth;
    };
    const float t = 0.5f - float(n - 1) * 0.5f / float(k) + float(i) / float(k);
    const float u = t * float(p.visibleCards - 2);
    const int seg = std::min(int(std::floor(u)), int(p.visibleCards) - 3);
    const float s = u - float(seg);
    float c[4][2];
    for (int j = 0; j < 4; ++j)
        control(seg - 1 + j, c[j]);
    auto blend = [s](float p0, float p1, float p2, float p3) {
        return 0.5f * ((2 * p1) + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * s * s * s);
    };
    const float x = blend(c[0][0], c[1][0], c[2][0], c[3][0]), z = blend(c[0][1], c[1][1], c[2][1], c[3][1]);
    const float depth = z - CARD_SELECT_EYE_Z, tx = std::tan(fov * 0.5f), ty = tx / a;
    const float inner = std::min(p.cardWidth, p.cardHeight) * 0.5f * 0.875f;
    CardSpot spot;
    spot.x = int(r.x0 + (x / depth / tx * 0.5f + 0.5f) * w);
    spot.y = int(float(H) - r.y1 + 0.5f * h);
    spot.reach = int(inner * 0.5f / depth / ty * 0.5f * h);
    return spot;
}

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
            const CardSpot card = CardCentre(params, row, n, i);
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
