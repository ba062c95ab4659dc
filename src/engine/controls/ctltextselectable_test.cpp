/*
 * Tests the selectable text item in four ways: its string order alone, that order at work in a
 * frame list, the notifications that mouse events raise, and what disabling does to a selected
 * item. Notifications are compared as plain numbers: 6 asks to be unselected, 7 asks to be
 * selected and 8 reports a click. Taking the codes or draws empties the record, so a later check
 * sees only what came after.
 */
#include "engine/controls/ctltextselectable.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

using CtlTextSelTest = CtlTest;

TEST_F(CtlTextSelTest, NaturalOrderComparesDigitRunsByValue) {
    struct Case {
        const char16_t *a, *b;
        int32_t result;
    };
    // item2 goes before item10 because 2 is below 10, although the character 1 is below 2. Capital
    // B precedes a, so case counts, and x7 equals x07 because both runs are worth 7.
    const Case cases[] = {
        {u"item2", u"item10", -1}, {u"item10", u"item2", 1}, {u"a10b", u"a9c", -1}, {u"010", u"9", -1},
        {u"same", u"same", 0},     {u"", u"a", -1},          {u"B", u"a", -1},      {u"x7", u"x07", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CtlTextSelectableCompareStrings(c.a, c.b), c.result)
            << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
    }
}

TEST_F(CtlTextSelTest, ListsOfItemsSortNaturallyAndWaitingTextsSortAsEmpty) {
    const FrameId list = Make(CtlFrameListProc, 0, {0, 0, 100, 200});
    const char16_t *texts[] = {u"item10", u"item2", u"item1"};
    for (int32_t i = 0; i < 3; ++i) {
        const FrameId item = CtlFrameListAddItem(list, 0, i + 1, CtlTextSelectableProc, 0);
        FrameSendMsg(item, CTL_TEXTSEL_MSG_SET_TEXT, texts[i], nullptr);
    }
    const std::u16string coded = TextEncodeId(8);
    // This item's text is still waiting to be decoded, so it has to sort as an empty string, ahead
    // of the others.
    CtlFrameListAddItem(list, 0, 4, CtlTextSelectableProc, reinterpret_cast<uintptr_t>(coded.c_str()));
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
    std::vector<int32_t> order;
    for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
        order.push_back(FrameGetChildCode(at));
    // item1 was added with code 3, item2 with 2 and item10 with 1, so natural order reads 3, 2, 1
    // behind the waiting item 4.
    EXPECT_EQ(order, (std::vector<int32_t>{4, 3, 2, 1}));
    FrameCancelTextDecodes(CtlFrameListGetItemFrameId(list, 4));
}

TEST_F(CtlTextSelTest, PressAndReleaseReportSelectionRequestsAndClicks) {
    struct Case {
        uint32_t styles;
        const char *steps;  // D press, U release over, u release elsewhere, M move over
        std::vector<int32_t> codes;
    };
    // Without a style the press already clicks; with click-on-release the click waits for the
    // release and is dropped when that happens elsewhere.
    const Case cases[] = {
        {0, "DU", {7, 8}},
        {CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE, "D", {7}},
        {CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE, "DU", {7, 8}},
        {CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE, "Du", {7}},
        {CTL_TEXTSEL_STYLE_SELECT_ON_HOVER, "M", {7}},
        {0, "M", {}},
    };
    for (const Case &c : cases) {
        const FrameId f = Make(CtlTextSelectableProc, c.styles, {0, 0, 100, 20});
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            case 'D': Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, 1, 1); break;
            case 'U': Mouse(f, FRAME_MSG_MOUSE_UP, 0, {1, 1}, 1); break;
            case 'u': Mouse(f, FRAME_MSG_MOUSE_UP, 0, {500, 1}, 0); break;
            case 'M': Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {1, 1}, 1, 0); break;
            }
        }
        EXPECT_EQ(TakeCodes(), c.codes) << c.styles << " " << c.steps;
        FrameDestroy(f);
    }
    // A selected item does not ask again; an unselectable one reports nothing.
    const FrameId f = Make(CtlTextSelectableProc, 0, {0, 0, 100, 20});
    // Selecting by message raises no code, so the press below yields 8 alone, without a 7.
    FrameSendMsg(f, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, 1, 1);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{8}));
    CtlSendMsg77Arg(f, 0);  // unselectable while selected: must lose the selection
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, 1, 1);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(CtlTextSelTest, DisablingASelectedItemGreysItAndAsksToUnselect) {
    const FrameId f = Make(CtlTextSelectableProc, 0, {0, 0, 100, 20});
    FrameSendMsg(f, CTL_TEXTSEL_MSG_SET_TEXT, u"Ranger", nullptr);
    CtlTextSelectableSetNumber(f, 12, 30);
    FrameSendMsg(f, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    Update();
    // The number and then the text, in the style's colour; a selected background.
    std::vector<std::string> draws = TakeTextDraws();
    // Both draws share one colour, so the pair looks the same for number and text.
    EXPECT_EQ(draws, (std::vector<std::string>{TextDraw(f, 0xFF80C0FF), TextDraw(f, 0xFF80C0FF)}));
    EXPECT_EQ(Quads(f, 0).size(), 1u);
    FrameEnable(f, 0);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
    Update();
    draws = TakeTextDraws();
    ASSERT_EQ(draws.size(), 2u);
    // Index 1 is the text, drawn after the number.
    EXPECT_EQ(draws[1], TextDraw(f, 0xff808080));
    EXPECT_EQ(CtlTestReadText(f, CtlTextSelectableGetText), u"Ranger");
    // The death check runs in a child process, so this item itself stays as it was.
    EXPECT_DEATH(FrameSendMsg(f, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr), "m_selected");
}

}  // namespace
