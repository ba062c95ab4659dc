/*
 * Drives a drop list with synthetic keys, mouse events, timer steps and decoded texts, then checks
 * its selection, open state, geometry and notices to the parent. Item texts arrive separately from
 * the items, so a helper reads the next decode parameter first, adds the item, then delivers the
 * text under that parameter. The open list is a child frame whose rows take text ids from a
 * counter of their own and are decoded the same way. Notices are compared in order as pairs of
 * code and first parameter, so {6, 2} means that index 2 was selected.
 */
#include "engine/controls/ctldroplist.h"

#include <string>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"

namespace {

class CtlDropListTest : public CtlTest {
protected:
    // A drop list whose items are decoded at once to the given texts.
    FrameId Drop(const std::vector<std::u16string> &texts, uint32_t styles = 0, FrameRect rect = {100, 400, 300, 420}) {
        const FrameId f = Make(CtlDropListProc, styles, rect);
        for (size_t i = 0; i < texts.size(); ++i) {
            // Read before the add, because adding the item takes this parameter from the shared
            // counter; read afterwards, it would belong to the next item.
            const uint32_t param = CtlDropListGetNextDecodeParam();
            // Data words run 100, 101, 102 and so on in order of adding, so a test can tell which
            // item it holds after a sort.
            CtlDropListAddItem(f, Coded(), uint32_t(100 + i));
            Decoded(f, int32_t(param), texts[i].c_str());
        }
        return f;
    }
    // Opens the list and delivers the decoded texts of its rows.
    static void OpenDecoded(FrameId f, const std::vector<std::u16string> &texts) {
        // Read before opening, since the rows take their ids as the list is filled; row i then
        // answers to first + i.
        const uint32_t first = CtlListGetNextTextId();
        CtlDropListOpen(f);
        const FrameId list = FrameGetChild(f, CTL_LIST);
        for (size_t i = 0; i < texts.size(); ++i)
            Decoded(list, int32_t(first + i), texts[i].c_str());
    }
    // The string is kept in the fixture so that the returned pointer outlives this call; the next
    // call overwrites it.
    const char16_t *Coded() {
        coded = TextEncodeId(3);
        return coded.c_str();
    }
    // Room for 63 characters and the terminator, which the length passed on includes.
    static std::u16string Text(FrameId f, uint32_t index) {
        char16_t buffer[64];
        CtlDropListGetItemText(f, index, 64, buffer);
        return buffer;
    }
    std::u16string coded;
};

TEST_F(CtlDropListTest, ClicksAndKeysOpenAndCloseTheList) {
    const FrameId f = Drop({u"Red", u"Green", u"Blue"});
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_UP);  // closed: nothing
    EXPECT_FALSE(CtlDropListIsOpen(f));
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_DOWN);
    ASSERT_TRUE(CtlDropListIsOpen(f));
    EXPECT_EQ(CtlDropListGetSelection(f), -1);  // opening changes nothing
    EXPECT_EQ(CtlListGetCount(FrameGetChild(f, CTL_LIST)), 3u);
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(f));
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, f, 1);
    EXPECT_TRUE(CtlDropListIsOpen(f));
    // The press has already opened the list, so its own release over the field must not close it
    // again; only the next press does.
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, {5, 5}, f);  // released on the field
    EXPECT_TRUE(CtlDropListIsOpen(f));
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, f, 1);
    EXPECT_FALSE(CtlDropListIsOpen(f));
    EXPECT_EQ(TakeNotices(), (Notices{{8, 0}, {7, 0}, {8, 0}, {7, 0}}));
}

TEST_F(CtlDropListTest, ArrowsInAnOpenListStopAtTheEndsAndStartFromNone) {
    // The keys and selections run in parallel: selections[i] is the index expected after keys[i].
    struct Case {
        std::vector<std::u16string> items;
        std::vector<uint32_t> keys;
        std::vector<int32_t> selections;
    };
    // From no selection, Down starts at the first item and Up at the last, with Right and Left
    // acting the same way. The fourth key meets an end and changes nothing, and an empty list
    // stays at -1.
    const Case cases[] = {
        {{u"a", u"b", u"c"}, {CTL_KEY_DOWN, CTL_KEY_RIGHT, CTL_KEY_DOWN, CTL_KEY_DOWN}, {0, 1, 2, 2}},
        {{u"a", u"b", u"c"}, {CTL_KEY_UP, CTL_KEY_LEFT, CTL_KEY_UP, CTL_KEY_UP}, {2, 1, 0, 0}},
        {{}, {CTL_KEY_UP, CTL_KEY_DOWN, CTL_KEY_LEFT, CTL_KEY_RIGHT}, {-1, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        const FrameId f = Drop(c.items);
        CtlDropListOpen(f);
        // Starts empty because opening by message is expected to send no opened notice, unlike a
        // key or a press on the field.
        Notices want;
        std::vector<int32_t> got;
        // A notice is expected only on a change: selections 0, 1, 2, 2 give {6, 0}, {6, 1} and {6,
        // 2}, with nothing for the last key.
        int32_t last = -1;
        for (uint32_t key : c.keys) {
            Key(f, FRAME_MSG_KEY_DOWN, key);
            got.push_back(CtlDropListGetSelection(f));
            if (got.back() != last)
                want.push_back({6, got.back()});
            last = got.back();
        }
        EXPECT_EQ(got, c.selections) << c.items.size();
        EXPECT_EQ(TakeNotices(), want);
        if (last >= 0) {  // the open list highlights the selection
            EXPECT_EQ(CtlListGetSelection(FrameGetChild(f, CTL_LIST)), last);
        }
        FrameDestroy(f);
        // Drops whatever was recorded so far, so that the next case is compared against its own
        // notices alone.
        notices.clear();
    }
}

TEST_F(CtlDropListTest, ReleaseOnARowOfTheListChoosesItButNotAHeading) {
    const FrameId f = Make(CtlDropListProc, 0, {100, 400, 300, 420});
    const char16_t *texts[3] = {u"Fruit", u"Apple", u"Pear"};
    for (int i = 0; i < 3; ++i) {
        // The heading takes a decode parameter like an ordinary item, so all three are read in the
        // same way.
        const uint32_t param = CtlDropListGetNextDecodeParam();
        if (i == 0)
            CtlDropListAddUnselectableItem(f, Coded(), 7);
        else
            CtlDropListAddItem(f, Coded(), 7);
        Decoded(f, int32_t(param), texts[i]);
    }
    const uint32_t firstRow = CtlListGetNextTextId();
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, f, 1);
    const FrameId list = FrameGetChild(f, CTL_LIST);
    ASSERT_TRUE(list);
    for (uint32_t i = 0; i < 3; ++i)
        Decoded(list, int32_t(firstRow + i), texts[i]);
    Update();
    // A point of the drop list over each row of the list.
    std::vector<FramePoint> over(3, FramePoint{-1, -1});
    // Coordinates are the field's own with y growing upward, so the list below it has negative y.
    // Scanning from 10 down to -399 in steps of one keeps the first point found over each row.
    for (float y = 10; y > -400; y -= 1) {
        const FramePoint at = FrameMapPoint(f, {20, y}, list);
        const int32_t row = CtlListHitTest(list, at).row;
        if (row >= 0 && over[uint32_t(row)].x < 0)
            over[uint32_t(row)] = {20, y};
    }
    // An x of -1 would mean that the scan never met the last row.
    ASSERT_GE(over[2].x, 0);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, over[0], f, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, over[0], f);  // the heading: nothing
    EXPECT_TRUE(CtlDropListIsOpen(f));
    EXPECT_EQ(CtlDropListGetSelection(f), -1);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, over[2], f, 1);
    // This highlight is the inner list's selection; the drop list's own index is checked after the
    // release.
    EXPECT_EQ(CtlListGetSelection(list), 2);  // highlighted while dragged over
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, over[2], f);
    EXPECT_FALSE(CtlDropListIsOpen(f));
    EXPECT_EQ(CtlDropListGetSelection(f), 2);
    EXPECT_EQ(TakeNotices(), (Notices{{8, 0}, {6, 2}, {7, 0}}));
}

TEST_F(CtlDropListTest, OpenListGoesAboveTheFieldWithoutRoomBelow) {
    struct Case {
        FrameRect rect;
        bool above;
    };
    // The list must come out taller than 60, which fits under a field whose bottom is at 400 but
    // not under one at 20.
    const Case cases[] = {{{100, 400, 300, 420}, false}, {{100, 20, 300, 40}, true}};
    for (const Case &c : cases) {
        const std::vector<std::u16string> texts = {u"one", u"two", u"three", u"four"};
        const FrameId f = Drop(texts, 0, c.rect);
        OpenDecoded(f, texts);
        Update();
        const FrameRect field = FrameGetFrameRect(f);
        const FrameRect list = FrameGetFrameRect(FrameGetChild(f, CTL_LIST));
        EXPECT_GT(list.y1 - list.y0, 60) << c.above;
        // With y upward, a list above the field has its bottom edge at or over the field's top;
        // 0.01 allows for rounding.
        if (c.above)
            EXPECT_GE(list.y0, field.y1 - 0.01f);
        else
            EXPECT_LE(list.y1, field.y0 + 0.01f);
        EXPECT_FLOAT_EQ(list.x0, field.x0);
        EXPECT_FLOAT_EQ(list.x1, field.x1);
        FrameDestroy(f);
    }
}

TEST_F(CtlDropListTest, SelectionMessageTakesMinusOneAsTheLastAndNeverNotifies) {
    const FrameId f = Drop({u"a", u"b", u"c"});
    CtlSendMsg81Arg(f, uintptr_t(-1));
    EXPECT_EQ(CtlDropListGetSelection(f), 2);
    CtlSendMsg81Arg(f, 0);
    EXPECT_EQ(CtlDropListGetSelection(f), 0);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(CtlDropListGetItemData(f, 1), 101u);
    CtlDropListSetItemData(f, -1, 9);
    EXPECT_EQ(CtlDropListGetItemData(f, 2), 9u);
    CtlSendMsg72(f);
    EXPECT_EQ(CtlDropListGetCount(f), 0u);
    EXPECT_EQ(CtlDropListGetSelection(f), -1);
    // An emptied list has no last item for -1 to name, so the request must stop on the assertion.
    EXPECT_DEATH(CtlSendMsg81Arg(f, uintptr_t(-1)), "items.Count");
}

TEST_F(CtlDropListTest, TypingSelectsByPrefixAndASecondsPauseStartsAgain) {
    const FrameId f = Drop({u"Sand", u"Steel", u"Stone", u"rock"}, CTL_DROPLIST_STYLE_TYPE_AHEAD);
    CtlDropListOpen(f);
    EXPECT_EQ(FrameGetFocus(), f);
    // Each key lengthens the prefix: S finds Sand at 0, ST finds Steel at 1 and STO finds Stone at
    // 2.
    Key(f, FRAME_MSG_KEY_DOWN, 'S');
    Key(f, FRAME_MSG_KEY_DOWN, 'T');
    Key(f, FRAME_MSG_KEY_DOWN, 'O');
    EXPECT_EQ(CtlDropListGetSelection(f), 2);
    // After this pause R begins a new prefix; added to STO it would match nothing.
    FrameTimersAdvance(1.0f);
    Key(f, FRAME_MSG_KEY_DOWN, 'R');
    EXPECT_EQ(CtlDropListGetSelection(f), 3);  // case does not matter
    Key(f, FRAME_MSG_KEY_DOWN, 'X');  // no match: the selection stays
    EXPECT_EQ(CtlDropListGetSelection(f), 3);
    EXPECT_EQ(TakeNotices(), (Notices{{6, 0}, {6, 1}, {6, 2}, {6, 3}}));
}

TEST_F(CtlDropListTest, FieldShowsTheSelectedTextOnlyOnceDecoded) {
    const FrameId f = Make(CtlDropListProc, 0, {100, 400, 300, 420});
    const uint32_t param = CtlDropListGetNextDecodeParam();
    CtlDropListAddItem(f, Coded(), 0);
    CtlSendMsg81Arg(f, 0);
    Update();
    EXPECT_TRUE(Quads(f, CTL_LAYER_TEXT).empty());
    EXPECT_EQ(Text(f, 0), u"");
    Decoded(f, int32_t(param) + 7, u"stray");  // no item asked for this
    Decoded(f, int32_t(param), u"Shown");
    Update();
    EXPECT_EQ(Quads(f, CTL_LAYER_TEXT).size(), 1u);
    EXPECT_EQ(Text(f, 0), u"Shown");
    // Field and drop button fill the frame, the button square at the right.
    const std::vector<FrameRect> look = Quads(f, 0);
    // The frame is 20 high, so the square button is 20 wide and the field takes the rest.
    ASSERT_EQ(look.size(), 2u);
    EXPECT_FLOAT_EQ(look[1].x1 - look[1].x0, 20);
    EXPECT_FLOAT_EQ(look[0].x1, look[1].x0);

    // A language change decodes again under a new parameter.
    const uint32_t again = CtlDropListGetNextDecodeParam();
    FrameMsgLanguage lang{0, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &lang, nullptr);
    EXPECT_EQ(Text(f, 0), u"");
    // A late answer to the request made before the change must not fill the item.
    Decoded(f, int32_t(param), u"Old");
    EXPECT_EQ(Text(f, 0), u"");
    Decoded(f, int32_t(again), u"New");
    EXPECT_EQ(Text(f, 0), u"New");
}

TEST_F(CtlDropListTest, SortingKeepsTheSelectionIndexNotItsItem) {
    const FrameId f = Drop({u"pear", u"apple", u"fig"});
    // Index 0 is pear here and apple after the sort, yet the selection must still read 0.
    CtlSendMsg81Arg(f, 0);
    const CtlDropListSortFunc byText = [](const char16_t *a, uint32_t, const char16_t *b, uint32_t) {
        return int32_t(std::u16string(a) > std::u16string(b));
    };
    CtlSendMsg82Arg(f, reinterpret_cast<uintptr_t>(byText));
    EXPECT_EQ(Text(f, 0), u"apple");
    EXPECT_EQ(Text(f, 1), u"fig");
    EXPECT_EQ(Text(f, 2), u"pear");
    EXPECT_EQ(CtlDropListGetItemData(f, 0), 101u);  // data travels with its item
    EXPECT_EQ(CtlDropListGetSelection(f), 0);
    // Items decoded later fall into place.
    const uint32_t param = CtlDropListGetNextDecodeParam();
    CtlDropListAddItem(f, Coded(), 0);
    Decoded(f, int32_t(param), u"banana");
    // Banana was added last but belongs between apple and fig, hence index 1.
    EXPECT_EQ(Text(f, 1), u"banana");
}

}  // namespace
