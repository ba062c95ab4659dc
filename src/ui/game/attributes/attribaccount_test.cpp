/*
 * Drives the account page through server messages and broadcasts and checks what its controls
 * show. The first test follows the name line and the statistic through creation, changes and
 * reopening of the page; the second checks which messages renew the page's text. OpenPage has to
 * come first, since the helpers start from the page frame it stores.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctltextml.h"
#include "ui/controls/uictlstat.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/attributes/testsupport/attribtest.h"

namespace {

class AttribAccountTest : public AttribTest {
protected:
    FrameId OpenPage() {
        page = FrameCreate(parent, 0, 62, AttribAccountPageProc, 0, nullptr);
        FrameSetRect(page, {0, 0}, {300, 400});
        FrameLayoutUpdate();
        return page;
    }
    FrameId NameLine() const { return FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME); }
    FrameId StatRow() const {
        const FrameId section = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_SECTION);
        const FrameId list = FrameGetChild(section, ATTRIB_SECTION_CHILD_LIST);
        // The list item is the row's own frame; its child 0 is the statistic control that holds
        // the value text.
        return FrameGetChild(CtlFrameListGetItemFrameId(list, ATTRIB_ACCOUNT_STAT_KIND), 0);
    }
    // Returns the value in coded form, so tests compare it with an earlier reading instead of with
    // digits.
    Words StatValue() const {
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(StatRow(), UI_CTL_STAT_CHILD_VALUE), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        return CodedWords(coded.Count() ? coded.Ptr() : nullptr);
    }
    FrameId page = 0;
};

TEST_F(AttribAccountTest, TheNameLineAndStatisticFollowTheAccountRecord) {
    OpenPage();
    EXPECT_EQ(MlText(FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT)), TextId(ATTRIB_TEXT_ACCOUNT));
    EXPECT_FALSE(FrameIsShown(NameLine()));
    // Read before any record exists, so this is the coded form of the 0 that a null record gives.
    const Words zero = StatValue();

    // The server creates the record, then changes its values and its name.
    ServerChar(49, {u"Wren", 1u, 2u, 3u, 4u, 5u, 42u});
    EXPECT_TRUE(FrameIsShown(NameLine()));
    EXPECT_EQ(MlText(NameLine()),
              CodedWords(TextEncode(ATTRIB_TEXT_ACCOUNT_NAME, TEXT_PARAM_STR1, u"Wren", TEXT_PARAM_NONE)));
    const Words fortyTwo = StatValue();
    EXPECT_NE(fortyTwo, zero);
    // Only the sixth value reaches the row, 42 before and 0 now.
    ServerChar(51, {0u, 0u, 0u, 0u, 0u, 0u});
    EXPECT_EQ(StatValue(), zero);
    // An empty name hides the line even though the record still exists.
    ServerChar(50, {u""});
    EXPECT_FALSE(FrameIsShown(NameLine()));

    // A page opened later starts from the record.
    ServerChar(51, {0u, 0u, 0u, 0u, 0u, 42u});
    ServerChar(50, {u"Wren"});
    FrameDestroy(page);
    OpenPage();
    EXPECT_TRUE(FrameIsShown(NameLine()));
    EXPECT_EQ(StatValue(), fortyTwo);
}

TEST_F(AttribAccountTest, OnlyTheAccountsUnlockOfItsOwnIndexRenewsTheText) {
    OpenPage();
    const FrameId text = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT);
    // index is the first word of the payload; the page looks at it only for 0x100000c0.
    struct Case {
        uint32_t msgId, index;
        bool renewed;
    } cases[] = {
        {0x100000c0, ATTRIB_ACCOUNT_UNLOCK_INDEX - 1, false},
        {0x100000c0, ATTRIB_ACCOUNT_UNLOCK_INDEX, true},
        {0x100000c5, 0, true},
        {0x10000039, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // Puts a different text in place first, so a renewed text can be told from one that was
        // left alone.
        CtlTextMlSetCodedText(text, TextEncodeId(0));
        const uint32_t data[64] = {c.index, 1};  // room for the largest payload a listener copies
        FrameBroadcastMsg(c.msgId, data, nullptr);
        EXPECT_EQ(MlText(text), c.renewed ? TextId(ATTRIB_TEXT_ACCOUNT) : TextId(0));
    }
}

}  // namespace
