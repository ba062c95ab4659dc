/*
 * Drives the security matrix dialog through its child frames and checks what the player would see
 * and what its owner would hear. The fixture opens a dialog on three cell numbers, reaches card
 * cells, keys and buttons by child code, and reads back texts, quads and the answer. Clicks are
 * sent as messages, so no test depends on screen positions to press a key. Layout and drawing are
 * read after Update, while answer and button checks follow directly on the message that changes
 * them.
 */
#include "ui/account/actdlgmatrix.h"

#include <set>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frrect.h"
#include "ui/account/testsupport/actdlgtest.h"

namespace {

class ActDlgMatrixTest : public ActDlgTest {
protected:
    // The dialog is given a bare pointer, so the numbers are copied into m_cells, which outlives
    // this call; the parameter would be gone on return. A second Open overwrites m_cells, so a
    // test that opens several dialogs destroys each one first.
    FrameId Open(std::vector<uint32_t> cells) {
        m_cells = cells;
        return Make(ActDlgMatrixCardProc, 0, {0, 0, 520, 400}, reinterpret_cast<uintptr_t>(m_cells.data()), 12);
    }
    static FrameId Cell(FrameId dlg, int32_t code) {
        return FrameGetChild(FrameGetChild(dlg, ACT_MATRIX_CODE_CARD), code);
    }
    // The text sits in child 0 of the cell frame, not in the cell itself, so the message goes to
    // that child.
    static std::u16string CellText(FrameId dlg, int32_t code) {
        return CtlTestReadText(FrameGetChild(Cell(dlg, code), 0), [](FrameId f, TArray<char16_t> *out) {
            FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        });
    }
    // The buffer of 40 leaves room for the edit's 32 characters and the terminator, so an overlong
    // answer would show up instead of being cut here.
    static std::u16string Answer(FrameId dlg) {
        char16_t text[40];
        CtlEditGetText(FrameGetChild(dlg, ACT_MATRIX_CODE_EDIT), text, 40);
        return text;
    }
    static void Press(FrameId dlg, int32_t key) {
        FrameSendMsg(FrameGetChild(FrameGetChild(dlg, ACT_MATRIX_CODE_KEYPAD), key), CTLBTN_MSG_CLICK, nullptr,
                     nullptr);
    }
    static bool AcceptEnabled(FrameId dlg) { return FrameIsEnabled(FrameGetChild(dlg, ACT_MATRIX_CODE_ACCEPT)); }
    std::vector<uint32_t> m_cells;
};

// A cell number n from 0 to 80 counts along the 9 inner columns, and the headers push it one row
// down and one column right: the code is 10 (n / 9 + 1) + n % 9 + 1. So 40 is row 4, column 4 and
// gives 55, and 72 is row 8, column 0 and gives 91.
TEST_F(ActDlgMatrixTest, RequestedCellsAreMarkedWhereTheCardHasThem) {
    struct Case {
        std::vector<uint32_t> cells;
        std::vector<std::pair<int32_t, char16_t>> marked;  // grid code, mark
    } cases[] = {
        {{0, 80, 40}, {{11, u'1'}, {99, u'2'}, {55, u'3'}}},
        {{8, 72, 9}, {{19, u'1'}, {91, u'2'}, {21, u'3'}}},
        // The same cell twice shows the later number.
        {{30, 30, 1}, {{44, u'2'}, {12, u'3'}}},
    };
    for (const Case &c : cases) {
        const FrameId dlg = Open(c.cells);
        Update();
        std::set<int32_t> marked;
        for (auto [code, mark] : c.marked) {
            EXPECT_EQ(CellText(dlg, code), std::u16string(1, mark)) << code;
            marked.insert(code);
        }
        // Codes below 11 are the header row and multiples of 10 the header column; both carry
        // header text, so they are left out of the check for empty cells.
        for (int32_t code = 11; code < 100; ++code) {
            if (code % 10 == 0 || marked.count(code))
                continue;
            EXPECT_EQ(CellText(dlg, code), u"") << code;
            EXPECT_EQ(Quads(Cell(dlg, code), ACT_MATRIX_CELL_LAYER_OVERLAY).size(), 0u) << code;
        }
        // Exactly one overlay is expected even for the cell requested twice: 30 is listed first
        // and second, yet code 44 has a single quad.
        for (int32_t code : marked)
            EXPECT_EQ(Quads(Cell(dlg, code), ACT_MATRIX_CELL_LAYER_OVERLAY).size(), 1u) << code;
        // Headers: letters over the columns, digits down the rows.
        EXPECT_EQ(CellText(dlg, 1), u"A");
        EXPECT_EQ(CellText(dlg, 9), u"I");
        EXPECT_EQ(CellText(dlg, 10), u"1");
        EXPECT_EQ(CellText(dlg, 90), u"9");
        EXPECT_EQ(CellText(dlg, 0), u"");
        FrameDestroy(dlg);
    }
}

// The vertical axis grows upwards, so the top row shares the card's y1 and the bottom row its y0.
// Ten cells across 256 units make each one 25.6 wide.
TEST_F(ActDlgMatrixTest, GridPlacesTenCellsARowFromTheTopLeft) {
    const FrameId dlg = Open({0, 1, 2});
    Update();
    const FrameRect card = FrameGetFrameRect(FrameGetChild(dlg, ACT_MATRIX_CODE_CARD));
    EXPECT_FLOAT_EQ(card.x1 - card.x0, 256);
    EXPECT_FLOAT_EQ(card.y1 - card.y0, 256);
    const FrameRect first = FrameGetFrameRect(Cell(dlg, 0));
    const FrameRect last = FrameGetFrameRect(Cell(dlg, 99));
    EXPECT_FLOAT_EQ(first.x0, card.x0);
    EXPECT_FLOAT_EQ(first.y1, card.y1);
    EXPECT_FLOAT_EQ(last.x1, card.x1);
    EXPECT_FLOAT_EQ(last.y0, card.y0);
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 25.6f);
}

// Server cells off the card: refused with a log line before the dialog, and
// skipped by a dialog that gets them anyway; nothing ends the process.
TEST_F(ActDlgMatrixTest, CellsOffTheCardAreLoggedNotAsserted) {
    // The queue is created before the checks so that it catches their lines. The valid set must
    // add none, which leaves one line for each of the three refused sets.
    HLogQueue log = LogQueueCreate(0);
    const uint32_t good[3] = {0, 80, 40};
    EXPECT_TRUE(ActDlgMatrixCardCellsValid(good));
    // 81 is the first number past the last cell, 80, and 0xFFFFFFFF is the largest possible. The
    // neighbours 5 and 7 are valid, so the refusal can come from the middle value alone.
    for (const uint32_t bad : {81u, 90u, 0xFFFFFFFFu}) {
        const uint32_t cells[3] = {5, bad, 7};
        EXPECT_FALSE(ActDlgMatrixCardCellsValid(cells)) << bad;
    }
    int lines = 0;
    while (LogQueueRead(log, nullptr))
        ++lines;
    EXPECT_EQ(lines, 3);

    // Cell 4 lies in the first inner row, code 15, and keeps mark 2 because the mark follows the
    // position in the request, not the count of cells that could be drawn.
    const FrameId dlg = Open({81, 4, 0xFFFFFFFF});
    Update();
    EXPECT_EQ(CellText(dlg, 15), u"2");
    for (int32_t code = 11; code < 100; ++code) {
        if (code % 10 && code != 15) {
            EXPECT_EQ(CellText(dlg, code), u"") << code;
        }
    }
    LogQueueDestroy(log);
}

TEST_F(ActDlgMatrixTest, KeypadTypesDigitsClearsAndKeepsThirtyOneCharacters) {
    const FrameId dlg = Open({0, 1, 2});
    EXPECT_FALSE(AcceptEnabled(dlg));
    Press(dlg, 7);
    Press(dlg, 0);
    EXPECT_EQ(Answer(dlg), u"70");
    EXPECT_TRUE(AcceptEnabled(dlg));
    Press(dlg, ACT_MATRIX_KEY_CLEAR);
    EXPECT_EQ(Answer(dlg), u"");
    EXPECT_FALSE(AcceptEnabled(dlg));
    // Forty presses go past the keypad's limit of 31, so the last nine must leave the answer as it
    // is.
    for (int i = 0; i < 40; ++i)
        Press(dlg, i % 10);
    EXPECT_EQ(Answer(dlg).size(), ACT_MATRIX_ANSWER_CHARS);
    // Typing has the edit's own limit of 32.
    CtlEditSetText(FrameGetChild(dlg, ACT_MATRIX_CODE_EDIT), std::u16string(40, u'5').c_str());
    EXPECT_EQ(Answer(dlg).size(), ACT_MATRIX_EDIT_CHARS);
}

TEST_F(ActDlgMatrixTest, AcceptSendsTheAnswerAndEmptiesTheEditCancelSaysSix) {
    textCodes = {7};
    const FrameId dlg = Open({0, 1, 2});
    CtlEditSetText(FrameGetChild(dlg, ACT_MATRIX_CODE_EDIT), u"123456789");
    // The text notice is sent by hand from the edit, so the dialog has heard of the change before
    // Accept is checked.
    FrameNotifyParent(FrameGetChild(dlg, ACT_MATRIX_CODE_EDIT), CTL_EDIT_NOTIFY_TEXT, 0, 0);
    ASSERT_TRUE(AcceptEnabled(dlg));
    // Earlier notices are dropped here, so the count of one below belongs to the Accept click.
    notices.clear();
    FrameSendMsg(FrameGetChild(dlg, ACT_MATRIX_CODE_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, 7);
    EXPECT_EQ(heardTexts, std::vector<std::u16string>{u"123456789"});
    EXPECT_EQ(Answer(dlg), u"");
    EXPECT_FALSE(AcceptEnabled(dlg));
    FrameSendMsg(FrameGetChild(dlg, ACT_MATRIX_CODE_CANCEL), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The list was not cleared after Accept, so its 7 still stands in front of the 6 from Cancel.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7, 6}));
}

TEST_F(ActDlgMatrixTest, KeysMoveAtEveryLayoutButEnterTheirOwnDigit) {
    const FrameId dlg = Open({0, 1, 2});
    Update();
    const FrameId pad = FrameGetChild(dlg, ACT_MATRIX_CODE_KEYPAD);
    auto positions = [pad] {
        std::vector<std::pair<float, float>> out;
        for (int32_t k = 0; k < 10; ++k) {
            const FrameRect r = FrameGetFrameRect(FrameGetChild(pad, k));
            out.emplace_back(r.x0, r.y0);
        }
        return out;
    };
    const auto first = positions();
    std::set<std::pair<float, float>> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), 10u);
    bool moved = false;
    // A new layout may happen to repeat the first arrangement, so up to five are tried and one
    // change is enough.
    for (int i = 0; i < 5 && !moved; ++i) {
        FrameInvalidateLayout(pad);
        Update();
        moved = positions() != first;
    }
    EXPECT_TRUE(moved);
    Press(dlg, 4);
    EXPECT_EQ(Answer(dlg), u"4");
}

}  // namespace
