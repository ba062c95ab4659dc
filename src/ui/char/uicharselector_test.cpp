/*
 * Tests the selector in two ways: the backdrop lookup directly, with hand-made character
 * summaries, and the live control through its messages. The fixture puts a selector inside a page
 * frame whose procedure records the choices it hears in s_choices. The tests then fill slots, send
 * names or keys, and compare the described names, the selected index, the carousel's card count
 * and the reference counts of the stage models.
 */
#include "ui/char/uicharselector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlstr.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frkey.h"
#include "ui/char/charsummary.h"
#include "ui/uicardselect.h"

namespace {

// A character whose stored summary places it on a map.
CharSelectEntry Character(const char16_t *name, uint32_t map) {
    CharSelectEntry entry{};
    // No slot is assigned; the selector goes by the order in which cards are added.
    entry.slotIndex = -1;
    StrCopy(entry.info.name, name, GC_NAME_CHARS);
    CharSummary summary;
    summary.appearance = 0x1234;
    summary.map = map;
    std::vector<uint8_t> bytes;
    // The summary goes through the real writer, so CharSelectorBackdropRow reads it back just as
    // it would a stored one.
    CharSummaryWrite(summary, &bytes);
    EXPECT_LE(bytes.size(), size_t(GC_SUMMARY_MAX));
    memcpy(entry.info.summary, bytes.data(), bytes.size());
    entry.info.summaryBytes = uint32_t(bytes.size());
    return entry;
}

// Finds the first map of a region by searching the mission table. MISSIONS, one past the last map,
// means that there is none.
uint32_t MissionOfRegion(uint32_t region) {
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m).loadingArt == region)
            return m;
    return MISSIONS;
}

TEST(CharSelectorBackdropTest, RowFollowsTheRegionOfTheLastMap) {
    // Regions 0-21 keep their row; 22-24 borrow rows 13, 20, 11; 25 and 26 row 0.
    const struct {
        // Region 21 is the last with a row of its own, 22 to 26 borrow one, and 27 falls through
        // to the default row.
        uint32_t region, row;
    } cases[] = {{0, 0}, {1, 1}, {7, 7}, {12, 12}, {21, 21}, {22, 13}, {23, 20}, {24, 11}, {25, 0}, {26, 0}, {27, 7}};
    uint32_t tested = 0;
    for (const auto &c : cases) {
        const uint32_t mission = MissionOfRegion(c.region);
        if (mission == MISSIONS)
            continue;  // no map of that region in the table
        ++tested;
        EXPECT_EQ(CharSelectorBackdropRow(Character(u"Aeris", mission).info), c.row) << "region " << c.region;
    }
    // Regions without a map are skipped above, so this keeps the test from passing without having
    // checked a single one.
    EXPECT_GT(tested, 0u);
    // Beyond the table, an unreadable summary and none at all: row 7.
    EXPECT_EQ(CharSelectorBackdropRow(Character(u"Aeris", MISSIONS).info), 7u);
    EXPECT_EQ(CharSelectorBackdropRow(Character(u"Aeris", MISSIONS + 40).info), 7u);
    // Starts from a valid character so that only the summary bytes and their length are at fault
    // in the cases below.
    CharSelectEntry garbage = Character(u"Aeris", 1);
    memset(garbage.info.summary, 0xEE, sizeof(garbage.info.summary));
    garbage.info.summaryBytes = 23;
    EXPECT_EQ(CharSelectorBackdropRow(garbage.info), 7u);
    garbage.info.summaryBytes = 0;
    EXPECT_EQ(CharSelectorBackdropRow(garbage.info), 7u);
    // Such a length is taken as 0 before anything is read, so the reader never sees it.
    garbage.info.summaryBytes = 500;  // a length past the record
    EXPECT_EQ(CharSelectorBackdropRow(garbage.info), 7u);

    // The first and last entries and the fallback row, which would show a table that had shifted.
    EXPECT_EQ(CharSelectorBackdropArt(0), 164400u);
    EXPECT_EQ(CharSelectorBackdropArt(7), 164404u);
    EXPECT_EQ(CharSelectorBackdropArt(21), 293931u);
}

// The page's choices as it hears them.
struct Choice {
    std::u16string name;  // "-" for an empty slot
    uint32_t activate;
    int32_t index;
};
// At file scope because PageProc is a plain function that cannot reach the fixture; SetUp empties
// it so that tests do not see each other's choices.
std::vector<Choice> s_choices;

int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == CHAR_SELECTOR_NOTIFY_SELECT) {
            // The choice and its name are valid only during the notification, so the name is
            // copied into a string of its own. A null name becomes "-", which keeps an empty slot
            // apart from an empty string.
            const auto *c = reinterpret_cast<const CharSelectorChoice *>(n->param1);
            s_choices.push_back({c->name ? std::u16string(c->name) : u"-", c->activate, c->index});
        }
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class CharSelectorTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_choices.clear();
        page = Make(PageProc, 0, {0, 0, 800, 300});
        // The selector is a child of the page, so its notifications arrive in PageProc.
        selector = Make(UiCharSelectorProc, 0, {0, 0, 800, 300}, 0, 21, page);
        carousel = FrameGetChild(selector, CHAR_SELECTOR_CHILD_CAROUSEL);
    }
    void TearDown() override {
        // The page goes first, taking the selector and its cards with it, while the fixture's own
        // references still hold the models.
        FrameDestroy(page);
        for (CharStageModel *m : models)
            m->DecRef();
        CtlTest::TearDown();
    }
    // Slots in order; a null name is an empty slot.
    void Fill(std::initializer_list<const char16_t *> names) {
        for (const char16_t *name : names) {
            if (!name) {
                // With neither entry nor model, AddCard stores a null card.
                const CharSelectSlotParam empty{nullptr, nullptr};
                FrameSendMsg(selector, CHAR_SELECTOR_MSG_ADD, &empty, nullptr);
                continue;
            }
            const CharSelectEntry entry = Character(name, 1);
            CharStageModel *model = CharStageModelCreate();
            // The fixture's own reference lets the tests read the count after a card has dropped
            // its own. Empty slots add nothing to models, so models[1] belongs to the second named
            // character, not the second slot.
            model->IncRef();
            models.push_back(model);
            const CharSelectSlotParam slot{&entry, model};
            FrameSendMsg(selector, CHAR_SELECTOR_MSG_ADD, &slot, nullptr);
        }
    }
    std::string Describe(int32_t *selected) const {
        char16_t text[256];
        UiCharSelectorTestDescribe(selector, text, 256, selected);
        return CtlTestNarrow(text);
    }
    // Cards in the carousel: every one of so few is on its path.
    uint32_t CarouselCards() const {
        // Asks for index 0, 1, 2 and so on until one is not on the path. That last miss is counted
        // as well, hence the n - 1: with three cards the loop ends at n = 4 and gives 3, and with
        // none at n = 1, giving 0.
        uint32_t n = 0;
        for (uint32_t onPath = 1; onPath; ++n) {
            onPath = 0;
            FrameSendMsg(carousel, CARD_SELECT_MSG_IS_ON_PATH, FrameMsgFromValue(int32_t(n)), &onPath);
        }
        return n - 1;
    }

    FrameId page = 0, selector = 0, carousel = 0;
    std::vector<CharStageModel *> models;
};

TEST_F(CharSelectorTest, SlotsBecomeCardsAndNamesSelectThem) {
    ASSERT_TRUE(carousel);
    Fill({u"Aeris", nullptr, u"Borin"});
    // Starts at 0 so that the -1 expected below must have been written by the call.
    int32_t selected = 0;
    EXPECT_EQ(Describe(&selected), "Aeris||Borin");
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(CarouselCards(), 3u);
    // Each card holds a reference on its stage model.
    EXPECT_EQ(models[0]->m_refCount.load(), 2u);

    FrameSendMsg(selector, CHAR_SELECTOR_MSG_SELECT, u"Borin", nullptr);
    Describe(&selected);
    // The empty slot counts, so the third slot has index 2.
    EXPECT_EQ(selected, 2);
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_SELECT, u"Nobody", nullptr);
    Describe(&selected);
    EXPECT_EQ(selected, -1);
    // Selects a card first, so that the null name after it has something to clear.
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_SELECT, u"Aeris", nullptr);
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
    Describe(&selected);
    EXPECT_EQ(selected, -1);
    EXPECT_TRUE(s_choices.empty());  // selecting by name tells nobody

    // A renamed character keeps its card; a removed one leaves an empty slot.
    CharSelectRename rename{};
    StrCopy(rename.oldName, u"Aeris", GC_NAME_CHARS);
    StrCopy(rename.newName, u"Aerin", GC_NAME_CHARS);
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
    EXPECT_EQ(Describe(&selected), "Aerin||Borin");
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_REMOVE, u"Borin", nullptr);
    EXPECT_EQ(Describe(&selected), "Aerin||");
    // Borin's card has let go of the model, which leaves the fixture's reference.
    EXPECT_EQ(models[1]->m_refCount.load(), 1u);
    EXPECT_EQ(CarouselCards(), 3u);  // the slot stays

    FrameSendMsg(selector, CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    // No slots give an empty text, unlike a single separator, which would mean two empty slots.
    EXPECT_EQ(Describe(&selected), "");
    EXPECT_EQ(models[0]->m_refCount.load(), 1u);
    EXPECT_EQ(CarouselCards(), 0u);
}

TEST_F(CharSelectorTest, CarouselChoicesReachThePageWithTheName) {
    Fill({u"Aeris", nullptr, u"Borin"});
    // Backward from no selection: the last card.
    const FrameMsgKey back{CARD_SELECT_KEY_BACK_A, 0, 0};
    // A key press stands in for the user; unlike selecting by name, it makes the carousel notify
    // the selector, which tells the page.
    Send(carousel, FRAME_MSG_KEY_DOWN, &back);
    ASSERT_EQ(s_choices.size(), 1u);
    EXPECT_EQ(s_choices[0].name, u"Borin");
    // Moving with a key selects without activating.
    EXPECT_EQ(s_choices[0].activate, 0u);
    EXPECT_EQ(s_choices[0].index, 2);
    // The empty slot is a card too: the page hears a null name.
    Send(carousel, FRAME_MSG_KEY_DOWN, &back);
    ASSERT_EQ(s_choices.size(), 2u);
    EXPECT_EQ(s_choices[1].name, u"-");
    EXPECT_EQ(s_choices[1].index, 1);
    int32_t selected = 0;
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    // The selected index is that of the empty slot, so the carousel really moved there and did not
    // skip it.
    EXPECT_EQ(selected, 1);
}

}  // namespace
