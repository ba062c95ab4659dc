/*
 * Opens the chapter page through the shared fixture and checks it from outside: the carousel's
 * cards, the chapter held by the context, the requests sent and the notifications to the parent.
 * The tests all open with 3, so the page starts on chapter 3, card index 2. TakeSent and
 * TakeNotified are read between steps, so a check sees what happened since the last take.
 */
#include "ui/game/charcreate/crchapter.h"

#include "const/constmission.h"
#include "ui/game/charcreate/testsupport/crpagetest.h"

namespace {

class CrChapterTest : public CrPageTest {};

TEST_F(CrChapterTest, ThreeChapterCardsWithTheLastChosenOnCreation) {
    Open(CCrChapterPage::Proc, 3);
    ASSERT_TRUE(page);
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->m_cards.Count(), CR_CHAPTERS);
    EXPECT_EQ(cards->m_params.visibleCards, 5u);
    EXPECT_FLOAT_EQ(cards->m_params.farDepth, 0.5f);
    for (uint32_t i = 0; i < CR_CHAPTERS; ++i) {
        EXPECT_TRUE(cards->m_cards[i]->flags & CARD_FLAG_ENABLED) << i;
        EXPECT_TRUE(cards->m_cards[i]->material) << i;
        ASSERT_TRUE(cards->m_cards[i]->text) << i;
        EXPECT_EQ(std::u16string(cards->m_cards[i]->text), std::u16string(TextEncodeId(ConstChapterGetNameId(i + 1))))
            << i;
    }
    EXPECT_EQ(cards->m_selected, 2);
    EXPECT_EQ(context->GetChapter(), 3u);
    // The chapter's profession goes out at once.
    const std::vector<Sent> sent = TakeSent();
    ASSERT_FALSE(sent.empty());
    // The request carries chapter 3 and profession 1, the profession a new context starts with.
    EXPECT_EQ(sent[0], (Sent{103, {3, 1}}));
    EXPECT_TRUE(TakeNotified().empty());
}

TEST_F(CrChapterTest, AChoiceSetsTheChapterAndOnlyAnActivatedOneAdvances) {
    Open(CCrChapterPage::Proc, 3);
    // Drops the request that opening the page sent.
    TakeSent();
    struct Case {
        uint32_t index;
        bool activated;
        uint32_t chapter;
        std::vector<int32_t> notified;
    } cases[] = {
        {0, false, 1, {}},
        {1, true, 2, {CR_PAGE_NOTIFY_NEXT}},
        {7, true, 2, {}},  // no such card: nothing changes
        {2, false, 3, {}},
    };
    // The rows share one page and run in order: index 7 expects the chapter 2 left by the row
    // before it.
    for (const Case &c : cases) {
        Choose(c.index, c.activated);
        EXPECT_EQ(context->GetChapter(), c.chapter) << c.index;
        EXPECT_EQ(TakeNotified(), c.notified) << c.index;
    }
}

TEST_F(CrChapterTest, ShowingThePageAgainFadesTheCardsInAgain) {
    Open(CCrChapterPage::Proc, 3);
    Run(2000);
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    ASSERT_GT(cards->m_fadeTime, 0.5f);
    FrameShow(page, 0);
    EXPECT_GT(cards->m_fadeTime, 0.5f);
    // Hiding left the fade time alone; showing is what sets it back to 0.
    FrameShow(page, 1);
    EXPECT_EQ(cards->m_fadeTime, 0.0f);
}

}  // namespace
