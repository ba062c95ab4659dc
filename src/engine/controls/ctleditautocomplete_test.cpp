/*
 * Drives the auto-complete edit through typed keys, focus changes, new candidate sets and a click,
 * then checks its text, selection and listed items. Items get their texts by decoding, which the
 * tests deliver by hand: DecodeAll looks up an item's text by its child code in the map that
 * SetCandidates fills, so it needs an open list and a set given that way. Decodes still
 * outstanding are cancelled before the frames are torn down.
 */
#include "engine/controls/ctleditautocomplete.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

constexpr uint32_t KEY_BACKSPACE = 18;

class CtlEditAutoCompleteTest : public CtlEditTest {
protected:
    void TearDown() override {
        // The walk starts at the fixture's parent frame, so it has to run before the base class
        // tears its part down.
        CancelDecodes();
        CtlEditTest::TearDown();
    }
    FrameId AutoEdit(uint32_t styles = 0) { return Edit(styles, {10, 300, 210, 330}, CtlEditAutoCompleteProc); }
    // The block holds each text with its terminator; item codes follow the
    // order in which texts first appear, as texts[] records them.
    void SetCandidates(FrameId f, std::initializer_list<std::u16string> set) {
        std::u16string block;
        for (const std::u16string &s : set) {
            // A coded string whose one literal parameter is the text.
            if (!s.empty()) {
                TArray<char16_t> coded;
                TextEncodeTo(&coded, 200, uint32_t(TEXT_PARAM_STR1), s.c_str(), 0u);
                block += coded.Ptr();
                coded.Free();
            }
            // An empty text adds a lone terminator, so the block then holds an empty entry. It
            // gets no item code.
            block += u'\0';
            // The map's size is the next code, and a text that equals a recorded one but for case
            // takes none: Alpha, alpha, an empty text, Alps and Beta give 0 Alpha, 1 Alps, 2 Beta.
            // The map is not cleared between sets, so codes keep rising.
            if (!s.empty() && std::find_if(texts.begin(), texts.end(), [&](const auto &kv) {
                                  return kv.second.size() == s.size() &&
                                         std::equal(s.begin(), s.end(), kv.second.begin(), [](char16_t a, char16_t b) {
                                             return std::towlower(a) == std::towlower(b);
                                         });
                              }) == texts.end())
                texts[int32_t(texts.size())] = s;
        }
        CtlEditAutoCompleteSetCandidates(f, block.data(), uint32_t(block.size()));
    }
    static FrameId List(FrameId f) { return FrameGetChild(f, CHILD_CANDIDATE_LIST); }
    static FrameId Item(FrameId f, int32_t code) { return FrameGetChild(CtlViewGetPage(List(f)), code); }
    // Delivers the decoded texts that have not come yet: each candidate's
    // text stands as its decoded text.
    void DecodeAll(FrameId f) {
        const FrameId page = CtlViewGetPage(List(f));
        // The items are gathered first, so the walk over siblings is finished before a delivered
        // text can make the edit rearrange its list.
        std::vector<FrameId> items;
        for (FrameId item = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); item;
             item = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, item))
            items.push_back(item);
        for (FrameId item : items) {
            // Items that kept their text from an earlier set are passed over. at() throws for a
            // code that SetCandidates did not record.
            if (CtlTestReadText(item, CtlTextSelectableGetText).empty())
                Decoded(item, 0, texts.at(FrameGetChildCode(item)).c_str());
        }
    }
    void CancelDecodes() {
        for (FrameId f = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); f;
             f = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, f)) {
            if (const FrameId list = List(f)) {
                const FrameId page = CtlViewGetPage(list);
                for (FrameId item = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); item;
                     item = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, item))
                    FrameCancelTextDecodes(item);
            }
        }
    }
    // Shown items in list order; "*" marks the selected one.
    static std::vector<std::string> Shown(FrameId f) {
        std::vector<std::string> out;
        const FrameId list = List(f);
        if (!list)
            return out;
        int32_t selected = -1;
        // Without a selection the code goes back to -1, which matches no item since codes start at
        // 0.
        if (!CtlFrameListGetSelection(list, &selected))
            selected = -1;
        FrameId item = 0;
        int32_t code = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            out.push_back(CtlTestNarrow(CtlTestReadText(item, CtlTextSelectableGetText).c_str()) +
                          (code == selected ? "*" : ""));
            // Cleared before the call, so the loop ends when no further item is written back.
            item = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return out;
    }
    // Cursor first, then the other end of the selection: {5, 2} means characters 2 to 5 are
    // selected, with the cursor behind them.
    static std::vector<uint32_t> Sel(FrameId f) { return {Rec(f)->m_cursor, Rec(f)->m_selection}; }

    std::map<int32_t, std::u16string> texts;
};

TEST_F(CtlEditAutoCompleteTest, TypingShowsMatchesAndCompletesGrowingText) {
    const FrameId f = AutoEdit();
    SetCandidates(f, {u"Alpha", u"alpha", u"", u"Alps", u"Beta"});
    FrameSetFocus(f);
    EXPECT_EQ(List(f), 0u);
    Type(u"a");
    ASSERT_NE(List(f), 0u);
    DecodeAll(f);
    // Equal texts ignoring case made one candidate.
    EXPECT_EQ(Shown(f), (std::vector<std::string>{"Alpha", "Alps"}));
    Type(u"l");
    // The completion brings the candidate's own spelling, typed letters included: al becomes
    // Alpha. Cursor 5 and selection 2 leave pha selected, so the next letter types over it.
    EXPECT_EQ(Text(f), u"Alpha");
    EXPECT_EQ(Sel(f), (std::vector<uint32_t>{5, 2}));
    // The next letter replaces the completion and completes again.
    Type(u"p");
    EXPECT_EQ(Text(f), u"Alpha");
    EXPECT_EQ(Sel(f), (std::vector<uint32_t>{5, 3}));
    Type(u"s");
    EXPECT_EQ(Text(f), u"Alps");
    EXPECT_EQ(Shown(f), (std::vector<std::string>{"Alps"}));
    // Backspace never completes.
    Press(KEY_BACKSPACE);
    // Alp is the start of both candidates again, yet the text is not completed to Alpha, the first
    // of them. Otherwise the deleted letter would come straight back.
    EXPECT_EQ(Text(f), u"Alp");
    EXPECT_EQ(Shown(f), (std::vector<std::string>{"Alpha", "Alps"}));
    // Emptying the text closes the list.
    Press(KEY_BACKSPACE);
    Press(KEY_BACKSPACE);
    Press(KEY_BACKSPACE);
    EXPECT_EQ(Text(f), u"");
    EXPECT_EQ(List(f), 0u);
}

TEST_F(CtlEditAutoCompleteTest, UpAndDownWalkTheShownCandidates) {
    const FrameId f = AutoEdit();
    SetCandidates(f, {u"Alpha", u"Alps", u"Beta"});
    FrameSetFocus(f);
    // The items' texts arrive after the list opened: nothing was completed.
    Type(u"a");
    DecodeAll(f);
    EXPECT_EQ(Text(f), u"a");
    struct Step {
        uint32_t key;
        std::u16string text;
        std::vector<std::string> shown;
    } steps[] = {
        {CTL_KEY_DOWN, u"Alpha", {"Alpha*", "Alps"}},
        {CTL_KEY_DOWN, u"Alps", {"Alpha", "Alps*"}},
        {CTL_KEY_DOWN, u"a", {"Alpha", "Alps"}},  // past the last: the typed text again
        {CTL_KEY_UP, u"Alps", {"Alpha", "Alps*"}},
        {CTL_KEY_UP, u"Alpha", {"Alpha*", "Alps"}},
    };
    for (const Step &s : steps) {
        Press(s.key);
        EXPECT_EQ(Text(f), s.text);
        // Both candidates stay listed while the edit shows one of them, because the filter is
        // still the typed a. Filtering by Alps would drop Alpha and leave Up nowhere to go.
        EXPECT_EQ(Shown(f), s.shown);
    }
}

TEST_F(CtlEditAutoCompleteTest, ANewSetKeepsStayingItemsAndAClickTakesOne) {
    const FrameId f = AutoEdit(CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALWAYS);
    SetCandidates(f, {u"Ann", u"Bob", u"Cid"});
    FrameSetFocus(f);
    ASSERT_NE(List(f), 0u);
    DecodeAll(f);
    EXPECT_EQ(Shown(f), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    const FrameId bob = Item(f, 1);
    // BOB equals Bob but for case, so item 1 keeps its frame and its old spelling. Dee gets code
    // 3, as 0 to 2 were used by the first set.
    SetCandidates(f, {u"BOB", u"Dee"});
    DecodeAll(f);
    EXPECT_EQ(Item(f, 1), bob);
    EXPECT_EQ(Item(f, 0), 0u);
    EXPECT_EQ(Item(f, 2), 0u);
    EXPECT_EQ(Shown(f), (std::vector<std::string>{"Bob", "Dee"}));
    // The notification goes out as if the item itself had been clicked. Taking a candidate closes
    // the list in spite of the show-always style.
    FrameNotifyParent(Item(f, 3), CTL_TEXTSEL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Text(f), u"Dee");
    EXPECT_EQ(Sel(f), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(List(f), 0u);
    // Losing the focus closes the list; gaining it opens it again.
    FrameSetFocus(0);
    FrameSetFocus(f);
    EXPECT_NE(List(f), 0u);
    FrameSetFocus(0);
    EXPECT_EQ(List(f), 0u);
}

TEST_F(CtlEditAutoCompleteTest, TheListOpensBelowOrAboveTheEdit) {
    struct Case {
        FrameRect rect;
        bool below;
    } cases[] = {{{10, 300, 210, 330}, true}, {{10, 2, 210, 32}, false}};
    // y grows upward, so y0 is the lower edge: the first edit has 300 units under it, the second
    // 2, too few for the list.
    for (const Case &c : cases) {
        const FrameId f = Edit(CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALWAYS, c.rect, CtlEditAutoCompleteProc);
        // On the second pass both texts are already recorded and keep codes 0 and 1, which are
        // also the codes a fresh edit gives them.
        SetCandidates(f, {u"Ann", u"Bob"});
        FrameSetFocus(f);
        DecodeAll(f);
        Update();
        Update();
        const FrameRect list = FrameGetFrameRect(List(f)), edit = FrameGetFrameRect(f);
        if (c.below)
            EXPECT_NEAR(list.y1, edit.y0, 0.01f);
        else
            EXPECT_NEAR(list.y0, edit.y1, 0.01f);
        EXPECT_NEAR(list.x1 - list.x0, edit.x1 - edit.x0, 0.01f);
        CancelDecodes();
        FrameDestroy(f);
    }
}

}  // namespace
