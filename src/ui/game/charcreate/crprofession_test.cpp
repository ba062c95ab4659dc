/*
 * Drives the profession page through the CrPageTest fixture, changing the context or choosing
 * cards and then looking at the carousel, the texts, the sent requests and the parent's
 * notifications. Each test sets the chapter before opening the page, because the page builds its
 * cards from the context on creation. Server answers are played by calling OnProfessionChanged,
 * and time is advanced by hand so that throttled requests can leave.
 */
#include "ui/game/charcreate/crprofession.h"

#include "const/programmer/constchar.h"
#include "engine/controls/ctltext.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/testsupport/crpagetest.h"

namespace {

class CrProfessionTest : public CrPageTest {
protected:
    // Returns the text still in its coded form, so comparisons do not depend on any language's
    // translation. A frame without text gives an empty string.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(CrProfessionTest, EachChapterOffersItsProfessionsWithTheFirstSelected) {
    struct Case {
        uint32_t chapter;
        std::vector<uint32_t> professions;
        uint32_t visible;
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6}, 8},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}, 10},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}, 10},
    };
    // The loop sets chapter 1 again first; the later cases then rebuild the open page's carousel.
    context->SetChapter(1);
    Open(CCrProfessionPage::Proc, 7);
    ASSERT_TRUE(page);
    for (const Case &c : cases) {
        context->SetChapter(c.chapter);  // rebuilds the carousel
        // Fetched anew for each case, because the rebuild destroys the previous carousel.
        CUiCardSelect *cards = Cards();
        ASSERT_TRUE(cards) << c.chapter;
        EXPECT_EQ(cards->m_params.visibleCards, c.visible) << c.chapter;
        ASSERT_EQ(cards->m_cards.Count(), c.professions.size()) << c.chapter;
        for (uint32_t i = 0; i < c.professions.size(); ++i) {
            ASSERT_TRUE(cards->m_cards[i]->text);
            EXPECT_EQ(std::u16string(cards->m_cards[i]->text),
                      std::u16string(TextEncodeId(ConstCharGetProfessionNameId(c.professions[i]))))
                << c.chapter << " card " << i;
            EXPECT_FLOAT_EQ(cards->m_cards[i]->uv[2], CR_PROFESSION_PICTURE_UV[2]);
            EXPECT_FLOAT_EQ(cards->m_cards[i]->uv[3], CR_PROFESSION_PICTURE_UV[3]);
        }
        EXPECT_EQ(cards->m_selected, 0) << c.chapter;
    }
}

TEST_F(CrProfessionTest, AChoiceIsScheduledWithTheServerAndAnActivatedOneAdvances) {
    context->SetChapter(3);
    Open(CCrProfessionPage::Proc, 7);
    // The chapter's own request is answered first.
    context->OnProfessionChanged(1);
    TimeAdvanceContext(100);
    // Discards whatever opening the page sent, so the next check sees only the choice.
    TakeSent();
    // Card 6 of chapter 3 is profession 9; it leaves at once.
    Choose(6, false);
    // The payload pairs chapter 3 with the chosen profession: card 6 gives 9, and card 1 below
    // gives 2.
    EXPECT_EQ(TakeSent().at(0), (Sent{103, {3, 9}}));
    // Selecting without activating leaves the parent alone.
    EXPECT_TRUE(TakeNotified().empty());
    context->OnProfessionChanged(9);
    TimeAdvanceContext(100);
    Choose(1, true);
    EXPECT_EQ(TakeSent().at(0), (Sent{103, {3, 2}}));
    EXPECT_EQ(TakeNotified(), std::vector<int32_t>{CR_PAGE_NOTIFY_NEXT});
    // An index beyond the cards chooses nothing.
    context->OnProfessionChanged(2);
    TimeAdvanceContext(100);
    // Chapter 3 has eight cards, 0 to 7, so 8 is the first index out of range. Even an activated
    // choice must neither send nor advance.
    Choose(8, true);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(TakeNotified().empty());
}

TEST_F(CrProfessionTest, TheTextsFollowTheConfirmedProfessionAndTheSeparateNameTheLanguage) {
    context->SetChapter(2);
    Open(CCrProfessionPage::Proc, 7);
    const FrameId name = FrameGetChild(page, CR_PROFESSION_CHILD_NAME);
    const FrameId description = FrameGetChild(page, CR_PROFESSION_CHILD_DESCRIPTION);
    ASSERT_TRUE(name && description);
    // Profession 1 is checked as the page opened, without any change message; 7 has to arrive
    // through the context.
    for (uint32_t profession : {1u, 7u}) {
        if (profession != 1)
            context->OnProfessionChanged(profession);
        const uint32_t nameId = ConstCharGetProfessionNameId(profession);
        EXPECT_EQ(Coded(name), std::u16string(TextEncodeId(nameId))) << profession;
        TArray<char16_t> nested;
        // The expected description is built as the page builds it, with the coded name nested
        // inside.
        const std::u16string want(TextEncode(CR_PROFESSION_CARDS[profession - 1].descriptionTextId, TEXT_PARAM_CODED1,
                                             TextEncodeIdTo(&nested, nameId), TEXT_PARAM_NONE));
        EXPECT_EQ(Coded(description), want) << profession;
    }
    // Korean, both Chinese scripts and Japanese show the name apart.
    for (int32_t language = 0; language < 12; ++language) {
        const FrameMsgLanguage msg{language, 0};
        IFrameSend(FrameLookup(page), FRAME_MSG_LANGUAGE, &msg, nullptr);
        const bool shown = language == 1 || language == 6 || language == 7 || language == 8;
        EXPECT_EQ(FrameIsVisible(name) != 0, shown) << language;
    }
}

TEST_F(CrProfessionTest, ASexChangeRebuildsTheCardsWithProfessionOneSelectedAgain) {
    context->SetChapter(2);
    Open(CCrProfessionPage::Proc, 7);
    // Moves the selection off the first card, so that the 0 expected below can only come from the
    // rebuild.
    FrameSendMsg(Carousel(), CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(5), nullptr);
    ASSERT_EQ(Cards()->m_selected, 5);
    context->SetSex(1);
    ASSERT_TRUE(Cards());
    EXPECT_EQ(Cards()->m_selected, 0);
    // Chapter 2 offers professions 1 to 8, and a sex change must not alter that.
    EXPECT_EQ(Cards()->m_cards.Count(), 8u);
}

}  // namespace
