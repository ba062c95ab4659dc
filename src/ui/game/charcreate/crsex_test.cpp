#include "ui/game/charcreate/crsex.h"

#include "base/os/exe/exefileq.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/chardata.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "ksdata/datashell.h"
#include "ui/char/uicharstage.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/testsupport/crpagetest.h"

namespace {

constexpr uint32_t CAPS_RENDER_TO_TEXTURE = 0x80000;

class CrSexTest : public CrPageTest {
protected:
    // The pictures as the data packer draws them, in the test's archive.
    void SetUp() override {
        m_files.Open("kscrsex");
        for (const CrSexCard &card : CR_SEX_CARDS) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(DataShellDrawArt(card.fallbackFile, &bytes));
            MdlTestWriteStream(card.fallbackFile, 0, bytes);
        }
        CrPageTest::SetUp();
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, CAPS_RENDER_TO_TEXTURE);
    }
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        page = 0;
        ModelShutdown();
        ExeFileTaskDrain();
        CrPageTest::TearDown();
        m_files.Close();
    }
    // Runs frames until the file tasks have delivered both pictures.
    bool WaitForPictures(const CCrSexPage *sex) {
        for (int i = 0; i < 500; ++i) {
            bool ready = true;
            for (HGrTexture picture : sex->m_pictures)
                ready = ready && picture && GrTextureViewIsReady(GrTextureViewFromHandle(picture));
            if (ready)
                return true;
            ExeFileTaskDrain();
            Run(20);
        }
        return false;
    }
    // Render targets selected while the frame system runs for a while, and
    // the viewports selected while drawing into the target.
    struct Selected {
        uint32_t targets = 0;
        uint32_t viewports = 0;
    };
    static Selected SelectedDuring(CrSexTest *t, uint32_t ms) {
        DdiRecClearLog();
        t->Run(ms);
        // Selections alternate: the target, then the back buffer again.
        Selected selected;
        for (const DdiRecRequest &r : DdiRecGetLog()) {
            selected.targets += r.type == DDI_CMD_SET_RENDER_TARGET;
            selected.viewports += r.type == DDI_CMD_SET_VIEWPORT && selected.targets % 2;
        }
        return selected;
    }
    // A plain model from the test archive standing in for a built body.
    static HModel MakeCharacter() {
        const std::u16string path =
            MdlTestPutModel(0x5001, MdlTestModelFile(MdlTestQuadGeometry(), MdlExpSkeleton{}, {u"t"}));
        static const float s_origin[3] = {0, 0, 0};
        return ModelCreateEx(path.c_str(), s_origin, MODEL_CREATE_NO_FADE_IN | MODEL_CREATE_NO_SOUNDS, nullptr);
    }

private:
    CRtlTestArchive m_files;
};

class CrSexFallbackTest : public CrPageTest {};

TEST_F(CrSexTest, TwoCardsShowTheLiveTargetsAndTheContextsSexIsSelected) {
    context->SetSex(1);
    Open(CCrSexPage::Proc, 8);
    ASSERT_TRUE(page);
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->m_cards.Count(), CR_SEXES);
    EXPECT_EQ(cards->m_params.visibleCards, 4u);
    EXPECT_FLOAT_EQ(cards->m_params.cardHeight, 0.8f);
    EXPECT_FLOAT_EQ(cards->m_params.nearDepth, -0.2f);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        ASSERT_TRUE(CrSexGetTarget(s)) << s;
        EXPECT_EQ(cards->m_cards[s]->material, CrSexGetTargetMaterial(s)) << s;
        // Each card shows its own half of the shared target.
        const float *uv = cards->m_cards[s]->uv;
        EXPECT_FLOAT_EQ(uv[0], 0.5f * float(s)) << s;
        EXPECT_FLOAT_EQ(uv[2], 0.5f * float(s + 1)) << s;
        EXPECT_FLOAT_EQ(uv[1], 0.0f) << s;
        EXPECT_FLOAT_EQ(uv[3], 1.0f) << s;
        EXPECT_TRUE(cards->m_cards[s]->flags & CARD_FLAG_ENABLED) << s;
        ASSERT_TRUE(cards->m_cards[s]->text);
        EXPECT_EQ(std::u16string(cards->m_cards[s]->text), std::u16string(TextEncodeId(CR_SEX_CARDS[s].captionTextId)));
    }
    EXPECT_EQ(cards->m_selected, 1);
    FrameDestroy(page);
    page = 0;
    // The last page releases the shared targets.
    EXPECT_FALSE(CrSexGetTarget(0));
    EXPECT_FALSE(CrSexGetTarget(1));
}

TEST_F(CrSexTest, AChoiceSetsTheSexWithoutAWordToTheServer) {
    Open(CCrSexPage::Proc, 8);
    TakeSent();
    FrameTestRecorder sexChanged({CR_MSG_SEX_CHANGED});
    Choose(1, false);
    EXPECT_EQ(context->GetSex(), 1u);
    EXPECT_TRUE(TakeNotified().empty());
    Choose(0, true);
    EXPECT_EQ(context->GetSex(), 0u);
    EXPECT_EQ(TakeNotified(), std::vector<int32_t>{CR_PAGE_NOTIFY_NEXT});
    Choose(2, true);  // no such card
    EXPECT_EQ(context->GetSex(), 0u);
    EXPECT_TRUE(TakeNotified().empty());
    EXPECT_EQ(sexChanged.notices.size(), 2u);
    Run(1000);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CrSexTest, AConfirmedProfessionRedressesBothPreviewsAndASexChangeAloneDoesNot) {
    context->SetChapter(2);
    Open(CCrSexPage::Proc, 8);
    CCrSexPage *sex = Object<CCrSexPage>();
    ASSERT_TRUE(sex);
    const uint32_t before[CR_SEXES] = {context->GetAppearanceFor(0), context->GetAppearanceFor(1)};
    for (uint32_t s = 0; s < CR_SEXES; ++s)
        EXPECT_EQ(sex->m_models[s]->m_appearance, before[s]) << s;
    // A bigger body for sex 0, then a sex change: the page follows neither.
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 5);
    ASSERT_NE(context->GetAppearanceFor(0), before[0]);
    context->SetSex(1);
    for (uint32_t s = 0; s < CR_SEXES; ++s)
        EXPECT_EQ(sex->m_models[s]->m_appearance, before[s]) << s;
    // The server's confirmation of the profession re-dresses both.
    context->OnProfessionChanged(context->GetProfession());
    for (uint32_t s = 0; s < CR_SEXES; ++s)
        EXPECT_EQ(sex->m_models[s]->m_appearance, context->GetAppearanceFor(s)) << s;
    EXPECT_NE(sex->m_models[0]->m_appearance, before[0]);
}

TEST_F(CrSexTest, PicturesAloneAreDrawnUntilFinalThenOnlyAfterAChangeAndNotWhileHidden) {
    Open(CCrSexPage::Proc, 8);
    const CCrSexPage *sex = Object<CCrSexPage>();
    ASSERT_TRUE(sex);
    const Selected first = SelectedDuring(this, 100);
    // A drawing frame selects the shared target, then the back buffer again;
    // in between the viewport of each half it draws, then the whole one.
    // While the pictures arrive one half may be final before the other.
    EXPECT_GE(first.targets, 2u);
    EXPECT_EQ(first.targets % 2, 0u);
    EXPECT_GE(first.viewports, first.targets / 2 * 2);
    EXPECT_LE(first.viewports, first.targets / 2 * 3);
    const HGrTexture target = CrSexGetTarget(0);
    EXPECT_EQ(CrSexGetTarget(1), target);
    // Without characters each half shows its picture alone: drawn once after
    // the pictures have arrived, the target keeps them.
    ASSERT_TRUE(WaitForPictures(sex));
    Run(100);
    EXPECT_EQ(SelectedDuring(this, 200).targets, 0u);
    // New appearances draw both halves again, once.
    context->OnProfessionChanged(context->GetProfession());
    const Selected redressed = SelectedDuring(this, 200);
    EXPECT_EQ(redressed.targets, 2u);
    EXPECT_EQ(redressed.viewports, 3u);
    FrameShow(page, 0);
    EXPECT_EQ(SelectedDuring(this, 200).targets, 0u);
    // Shown again, the target still holds the pictures: its size did not
    // change.
    FrameShow(page, 1);
    EXPECT_EQ(SelectedDuring(this, 200).targets, 0u);
    EXPECT_EQ(CrSexGetTarget(0), target);
    EXPECT_EQ(CrSexGetTarget(1), target);
}

TEST_F(CrSexTest, AHalfShowingACharacterIsDrawnEveryFrame) {
    Open(CCrSexPage::Proc, 8);
    CCrSexPage *sex = Object<CCrSexPage>();
    ASSERT_TRUE(sex);
    ASSERT_TRUE(WaitForPictures(sex));
    Run(100);
    ASSERT_EQ(SelectedDuring(this, 200).targets, 0u);
    sex->m_models[1]->m_model = MakeCharacter();
    ASSERT_TRUE(sex->m_models[1]->m_model);
    // The character animates: its half every frame (its viewport, then the
    // whole one), the other half's picture stays as drawn.
    const Selected animated = SelectedDuring(this, 200);
    EXPECT_GE(animated.targets, 4u * 2);
    EXPECT_EQ(animated.targets % 2, 0u);
    EXPECT_EQ(animated.viewports, animated.targets / 2 * 2);
}

TEST_F(CrSexFallbackTest, WithoutRenderToTextureTheCardsShowThePicturesAndNothingIsRendered) {
    Open(CCrSexPage::Proc, 8);
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    CCrSexPage *sex = Object<CCrSexPage>();
    ASSERT_TRUE(sex);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        EXPECT_FALSE(CrSexGetTarget(s));
        EXPECT_EQ(cards->m_cards[s]->material, sex->m_fallback[s]) << s;
        EXPECT_FLOAT_EQ(cards->m_cards[s]->uv[2], 1.0f) << s;
    }
    DdiRecClearLog();
    Run(200);
    for (const DdiRecRequest &r : DdiRecGetLog())
        ASSERT_NE(r.type, DDI_CMD_SET_RENDER_TARGET);
}

}  // namespace
