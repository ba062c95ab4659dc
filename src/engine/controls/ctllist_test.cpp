/*
 * Drives the list control through its messages and helper calls and checks what comes back: the
 * cells its parent is asked to measure and draw, the notifications it sends, its models and the
 * answers to queries. The fixture hooks the parent's class, so Heard answers measure requests,
 * records draw requests and turns other notifications into short strings. A typical test builds a
 * list, adds rows, calls Update to run the pending layout and painting, then empties the records
 * with DrawnRows or TakeHeard, so that the next step is judged on its own. Coordinates run upward:
 * a list 100 high has its first row's bottom at 80 when rows are 20 high.
 */
#include "engine/controls/ctllist.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"

namespace {

constexpr float ROW = 20;  // height the parent gives owner-drawn cells

// Where a content model of a cell lands: its bounds moved by its transform.
FrameRect Placed(HGrModel model) {
    FrameRect r = FrameTestModelBounds(model);
    // The last column of the first two matrix rows holds the shift in x and y. Nothing else of the
    // matrix is applied, so the result holds for models that are moved but not scaled or turned.
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    return {r.x0 + m->m[0][3], r.y0 + m->m[1][3], r.x1 + m->m[0][3], r.y1 + m->m[1][3]};
}

// A skin: borders, gaps and a scroll-bar class for the lists it sits on, and
// the text-drawing messages it sees.
std::vector<uint32_t> s_textMsgs;
// Answers the base-class question without naming a base and leaves the rest to the default
// handling. Being a function of its own, it can be recognised on the bar child when a test asks
// for its class.
int32_t SkinBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return hdr->msgId == FRAME_MSG_GET_BASE_CLASS ? 0 : FrameDefProc(hdr, msg, out);
}
int32_t SkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Naming CtlListProc as the base puts this class on top of the list: what it does not answer
    // itself is handed on through FrameDefProc.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlListProc;
        return 0;
    // In field order: the bar's class, then borders left 4, bottom 3, right 5 and top 2, a row gap
    // of 1 and a column gap of 2. The borders all differ, so a mix-up of sides shows in the
    // expected positions.
    case CTL_LIST_MSG_METRICS:
        *static_cast<CtlListMetrics *>(out) = {SkinBarProc, 4, 3, 5, 2, 1, 2};
        return 0;
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        // Recorded and then passed on by the break. Returning here would take the message away
        // from the list below, which has to see it for the text to be drawn.
        s_textMsgs.push_back(hdr->msgId);
        break;
    default: break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Non-zero asks for a to come after b, so a smaller value goes further down. Equal values give 0
// in both directions, which leaves neither required to follow the other.
int32_t ByValueDescending(const CtlListItem *a, const CtlListItem *b) {
    return a->value < b->value;
}

// Lists drawn by the recording parent, which answers the measure requests
// with cells ROW high and counts the cells it is asked to measure and draw.
class CtlListTest : public CtlTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the hook wrapped below must already be in place. The
        // wrapper calls it after Heard, so the fixture still sees the messages recorded here.
        CtlTest::SetUp();
        FrameTestHook base = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, base](const FrameMsgHdr *hdr, const void *msg, void *out) {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            // The notification record is read only after the message id has matched; for other
            // messages msg points to a different record or to nothing. The test on the code keeps
            // the general frame notifications out of the log.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent && n->notifyCode >= FRAME_NOTIFY_EX)
                Heard(n);
            return base(hdr, msg, out);
        };
    }
    // Measure and draw requests return early and leave only counts and records, since their number
    // depends on layout. The other codes become one line each, starting with the code: "17:3" says
    // row 3 was selected.
    void Heard(const FrameMsgNotify *n) {
        const auto p = n->param1;
        std::string line = std::to_string(n->notifyCode) + ":";
        switch (n->notifyCode) {
        case CTL_LIST_NOTIFY_MEASURE_CELL: {
            const auto *m = reinterpret_cast<const CtlListNotifyMeasure *>(p);
            // The list reads the size back through this pointer after the notification returns, so
            // the answer has to be written before the row may be removed below.
            m->size->w = 10;
            m->size->h = ROW;
            ++measured;
            if (removeWhileMeasuring) {
                // The flag is cleared before the call, so one row goes per request even if the
                // removal leads to another measure.
                removeWhileMeasuring = false;
                CtlListRemoveRow(n->childId, m->row);
            }
            return;
        }
        case CTL_LIST_NOTIFY_DRAW_CELL: {
            const auto *d = reinterpret_cast<const CtlListNotifyDraw *>(p);
            // Copied by value, because the record belongs to the list and its row may be removed a
            // few lines down. The models are left out, as these tests check places and not
            // contents.
            drawn.push_back({d->row, d->column, d->rect, d->x, d->y});
            if (removeWhileDrawing) {
                removeWhileDrawing = false;
                CtlListRemoveRow(n->childId, d->row);
            }
            return;
        }
        case CTL_LIST_NOTIFY_DOUBLE_CLICK:
        case CTL_LIST_NOTIFY_LEFT_RELEASE:
        case CTL_LIST_NOTIFY_RIGHT_RELEASE: {
            const auto *r = reinterpret_cast<const CtlListNotifyPoint *>(p);
            line += std::to_string(r->row) + "," + std::to_string(r->column) + "@" + std::to_string(int(r->x)) +
                    "," + std::to_string(int(r->y));
            break;
        }
        case CTL_LIST_NOTIFY_PRESS: {
            // Gives lines such as "8:1,0,v10@80,115 in 30,5 of 200x20": code, row, column, value,
            // point in the parent, point in the cell and cell size. Fractions are cut off by the
            // casts.
            const auto *r = reinterpret_cast<const CtlListNotifyPress *>(p);
            line += std::to_string(r->row) + "," + std::to_string(r->column) + ",v" + std::to_string(r->value) +
                    "@" + std::to_string(int(r->x)) + "," + std::to_string(int(r->y)) + " in " +
                    std::to_string(int(r->cellX)) + "," + std::to_string(int(r->cellY)) + " of " +
                    std::to_string(int(r->cellW)) + "x" + std::to_string(int(r->cellH));
            break;
        }
        case CTL_LIST_NOTIFY_ENTER_CELL:
        case CTL_LIST_NOTIFY_LEAVE_CELL: {
            const auto *r = reinterpret_cast<const CtlListNotifyHover *>(p);
            line += std::to_string(r->row) + "," + std::to_string(r->column) + ",v" + std::to_string(r->value);
            break;
        }
        case CTL_LIST_NOTIFY_DRAG_END:
        case CTL_LIST_NOTIFY_DRAG_MOVE:
        case CTL_LIST_NOTIFY_DROP:
        case CTL_LIST_NOTIFY_DRAG_OVER: {
            const auto *r = reinterpret_cast<const CtlListNotifyDrag *>(p);
            line += std::to_string(r->row) + ",v" + std::to_string(r->value);
            break;
        }
        // For the remaining codes, such as row removed and selected, the parameter is the number
        // itself and not a pointer. A cleared selection therefore reads "17:-1".
        default: line += std::to_string(p); break;
        }
        heard.push_back(line);
    }
    // Hands over the lines gathered so far and leaves the log empty, along with the fixture's own
    // notices. Calling it just to drop the result is how tests discard what their preparation
    // caused.
    std::vector<std::string> TakeHeard() {
        std::vector<std::string> out;
        out.swap(heard);
        notices.clear();
        return out;
    }

    // The widths name all columns but the last, so two fractions make three columns. With neither
    // widths nor header the create parameter is 0, which covers the list's default of a single
    // full-width column. The create record and the widths live only until this call returns.
    FrameId List(uint32_t styles, std::vector<float> widths = {}, FrameRect rect = {0, 0, 200, 100},
                 const std::vector<CtlListItem> &header = {}) {
        const uint32_t columns = uint32_t(widths.size()) + 1;
        const CtlListCreate create{columns, widths.data(), header.empty() ? nullptr : header.data()};
        const bool own = widths.empty() && header.empty();
        return Make(CtlListProc, styles, rect, own ? 0 : reinterpret_cast<uintptr_t>(&create));
    }
    // A row of cells with values; flags on column 0.
    static void Add(FrameId list, uint32_t columns, uint32_t value, uint32_t flags = 0) {
        std::vector<CtlListItem> items(columns);
        for (uint32_t c = 0; c < columns; ++c) {
            items[c].fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_FLAGS;
            // The value tells row and column apart: a row added with 2 holds 20 in column 0 and 21
            // in column 1. With FIELD_INDEX absent from the mask, the row goes to the end.
            items[c].value = value * 10 + c;
            items[c].flags = c == 0 ? flags : 0;
        }
        CtlListAddRow(list, items.data());
    }
    // Passes a single item, so it suits lists of one column only. The colour counts only when the
    // caller adds FIELD_STYLE to the mask.
    static void AddText(FrameId list, const std::u16string &coded, uint32_t fieldMask = 0, uint32_t colour = 0) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT | fieldMask;
        item.text = const_cast<char16_t *>(coded.c_str());
        item.colour = colour;
        CtlListAddRow(list, &item);
    }
    // Looks at column 0 alone, so a row of several cells is listed once, in drawing order. It also
    // empties the record: a test that needs the cells themselves must copy them first.
    std::vector<int32_t> DrawnRows() {
        std::vector<int32_t> rows;
        for (const auto &d : drawn) {
            if (d.column == 0)
                rows.push_back(d.row);
        }
        drawn.clear();
        return rows;
    }

    struct Drawn {
        int32_t row, column;
        FrameRect rect;
        float x, y;
    };
    std::vector<std::string> heard;
    std::vector<Drawn> drawn;
    uint32_t measured = 0;
    bool removeWhileDrawing = false;
    bool removeWhileMeasuring = false;
};

TEST_F(CtlListTest, ColumnsShareTheInnerWidthAndRowsStackFromTheTop) {
    struct Case {
        std::vector<float> widths;
        std::vector<float> expected;  // cell widths, 200 wide
    } cases[] = {{{0.25f, 0.25f}, {50, 50, 100}}, {{0.5f, 0.5f}, {100, 100, 0}}, {{}, {200}}};
    for (const Case &c : cases) {
        const uint32_t columns = uint32_t(c.expected.size());
        const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, c.widths);
        Add(list, columns, 1);
        Add(list, columns, 2);
        Update();
        // One draw request per cell, row by row and left to right, so the second row starts at
        // index columns.
        ASSERT_EQ(drawn.size(), 2 * columns);
        float x = 0;
        for (uint32_t i = 0; i < columns; ++i) {
            EXPECT_FLOAT_EQ(drawn[i].rect.x1, c.expected[i]) << i;
            EXPECT_FLOAT_EQ(drawn[i].x, x) << i;
            EXPECT_FLOAT_EQ(drawn[i].y, 100 - ROW);
            EXPECT_FLOAT_EQ(drawn[columns + i].y, 100 - 2 * ROW);
            x += c.expected[i];
        }
        drawn.clear();
        FrameDestroy(list);
    }
}

TEST_F(CtlListTest, ParentRemovingTheRowItMeasuresOrDrawsLeavesTheListSound) {
    for (bool whileDrawing : {false, true}) {
        const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, {0.5f});
        for (uint32_t i = 0; i < 3; ++i)
            Add(list, 2, i);
        removeWhileDrawing = whileDrawing;
        removeWhileMeasuring = !whileDrawing;
        Update();
        EXPECT_EQ(CtlListGetCount(list), 2u);
        drawn.clear();
        // The paint during which the row vanished may be incomplete, so its records are dropped
        // and a full one is asked for.
        FrameInvalidate(list);
        Update();  // the next paint shows the rows that are left
        EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 1})) << whileDrawing;
        // Two rows of 20 give 40, which shows that the removed row's height is no longer counted.
        EXPECT_EQ(FrameGetPreferredSize(list, 200, 100).h, 2 * ROW);
        FrameDestroy(list);
    }
}

TEST_F(CtlListTest, TextCellsDrawAtTheirPlaceAndEmptyCellsAreSeparators) {
    const FrameId list = List(0);
    // Read before any row is added, because adding a cell with text takes an id from the counter.
    // The answers below have to name exactly those ids.
    const uint32_t id = CtlListGetNextTextId();
    const std::u16string coded = TextEncodeId(5);
    AddText(list, coded);
    Add(list, 1, 7);  // no text: a separator
    AddText(list, coded, CtlListItem::FIELD_STYLE, 0xFFFF0000);
    Update();
    const std::string separator = TextDraw(list, 0xFF000000);
    // Cells wait for their text as separators.
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{separator, separator, separator}));
    // Only the two cells with text took ids, so row 0 waits for id and row 2 for id + 1.
    Decoded(list, int32_t(id), u"First");
    Decoded(list, int32_t(id + 1), u"Third");  // the separator row took no id
    Update();
    const float font = FrameGetFontHeight(list);
    const std::vector<FrameRect> quads = Quads(list, CTL_LAYER_TEXT);
    const HGrModel *models = nullptr;
    ASSERT_EQ(FrameContentGetModels(list, CTL_LAYER_TEXT, &models), 3u);
    // Top row: the text, one font height; then the separator, three high
    // with a one-unit line above its bottom; then the styled text.
    const FrameRect first = Placed(models[0]), line = Placed(models[1]), third = Placed(models[2]);
    EXPECT_LE(first.y1, 100.01f);
    EXPECT_GE(first.y0, 100 - font - 0.01f);
    // The separator row is three units high and starts below one line of text, so its bottom is at
    // 100 - font - 3. The line fills the middle unit, from 1 to 2 above that.
    EXPECT_FLOAT_EQ(line.y0, 100 - font - 3 + 1);
    EXPECT_FLOAT_EQ(line.y1, 100 - font - 3 + 2);
    EXPECT_FLOAT_EQ(line.x1 - line.x0, 200);
    EXPECT_LE(third.y1, 100 - font - 3 + 0.01f);
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(list, FrameGetTextStyle(0).color), separator,
                                                        TextDraw(list, 0xFFFF0000)}));
    CtlListItem read{};
    char16_t buffer[4];
    read.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE;
    read.text = buffer;
    // The size counts the terminating zero, so a buffer of four holds three letters of "First".
    read.textSize = 4;
    read.index = 0;
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(buffer), u"Fir");  // cut to the buffer
    read.index = 1;
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_EQ(read.value, 70u);
    read.index = 9;
    CtlListGetItem(list, &read);
    // A missing row is reported in the index field of the caller's record. The index must
    // therefore be set again before the record is used for another read.
    EXPECT_EQ(read.index, UINT32_MAX);  // no such row
    FrameCancelTextDecodes(list);
}

TEST_F(CtlListTest, ImagesLineTheCellTopAndIndentTheFirstLineOfItsText) {
    HFrameImageList images = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {16, 16});
    std::vector<uint32_t> indices;
    for (int i = 0; i < 6; ++i)
        indices.push_back(FrameImageListAllocIndex(images));
    const float font = FrameGetTextStyleHeight(0);
    // Images are drawn as squares one font height wide, so a width of five font heights has room
    // for exactly five.
    const FrameId list = List(0, {}, {0, 0, 5 * font, 100});
    FrameSendMsg(list, CTL_LIST_MSG_SET_IMAGE_LIST, images, nullptr);
    FrameImageListClose(images);  // the list keeps its own reference
    const std::u16string coded = TextEncodeId(5);
    const uint32_t id = CtlListGetNextTextId();
    for (uint32_t count : {3u, 6u}) {  // the second row has more than fit
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_IMAGES;
        item.text = const_cast<char16_t *>(coded.c_str());
        item.imageCount = count;
        item.images = indices.data();
        CtlListAddRow(list, &item);
    }
    Decoded(list, int32_t(id), u"i");
    Decoded(list, int32_t(id + 1), u"i");
    Update();
    const HGrModel *models = nullptr;
    // Each row puts its text model first and its images after it: one text and three images, then
    // one text and five of the six images. Model 9 is thus the last image that fits in the second
    // row.
    ASSERT_EQ(FrameContentGetModels(list, CTL_LAYER_TEXT, &models), 1u + 3 + 1 + 5);
    const FrameRect text = Placed(models[0]), first = Placed(models[1]), third = Placed(models[3]);
    EXPECT_GE(text.x0, 3 * font - 0.01f);  // the first line starts after the squares
    EXPECT_FLOAT_EQ(first.x0, 0);
    EXPECT_FLOAT_EQ(first.x1, font);
    EXPECT_FLOAT_EQ(third.x1, 3 * font);
    EXPECT_FLOAT_EQ(third.y1, 100);
    EXPECT_FLOAT_EQ(third.y0, 100 - font);
    EXPECT_FLOAT_EQ(Placed(models[9]).x1, 5 * font);
    uint32_t back[2] = {};
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_IMAGES;
    read.images = back;
    read.imageCount = 2;  // room for two of the three
    // On input imageCount is the room in the caller's array, on output the number written. Two of
    // three indices come back here.
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.imageCount, 2u);
    EXPECT_EQ(back[1], indices[1]);
    FrameCancelTextDecodes(list);
}

TEST_F(CtlListTest, KeysMoveOverUnselectableRowsAndAlwaysReportTheSelection) {
    const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW);
    // Rows 1, 3 and 4 can be selected. Down from no selection passes row 0 and lands on 1, and Up
    // from 1 stays there because nothing selectable lies above.
    const uint32_t flags[] = {CTL_LIST_FLAG_UNSELECTABLE, 0, CTL_LIST_FLAG_UNSELECTABLE, 0, 0};
    for (uint32_t i = 0; i < 5; ++i)
        Add(list, 1, i, flags[i]);
    Update();
    struct Step {
        uint32_t key;
        int32_t selection;
    } steps[] = {{CTL_KEY_DOWN, 1},  {CTL_KEY_UP, 1},   {CTL_KEY_ENTER, 1}, {CTL_KEY_RIGHT, 3},
                 {CTL_KEY_DOWN, 4},  {CTL_KEY_DOWN, 4}, {CTL_KEY_LEFT, 3},  {CTL_KEY_UP, 1}};
    for (const Step &s : steps) {
        Key(list, FRAME_MSG_KEY_DOWN, s.key);
        EXPECT_EQ(CtlListGetSelection(list), s.selection) << s.key;
        // One report is expected for each key, also where the selection stays, as with Enter on
        // row 1 or Down on row 4. A parent cannot take a report as proof of a change.
        EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"17:" + std::to_string(s.selection)})) << s.key;
    }
    // Up with nothing selected starts from the last row; an unselectable row
    // cannot be selected by message, and selecting by message is silent.
    CtlListSelect(list, -1);
    Key(list, FRAME_MSG_KEY_DOWN, CTL_KEY_UP);
    EXPECT_EQ(CtlListGetSelection(list), 4);
    // Asking for an unselectable row clears the selection of row 4 instead of leaving it in place.
    CtlListSelect(list, 2);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    TakeHeard();
    CtlListSelect(list, 3);
    EXPECT_TRUE(TakeHeard().empty());
    // Unlike an unselectable row, an index past the end stops the program. The death check runs
    // the call in a child process, so the list here is unaffected.
    EXPECT_DEATH(CtlListSelect(list, 5), "index < m_rowArray.Count");

    const FrameId none = List(CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_NO_SELECTION);
    Add(none, 1, 0);
    Key(none, FRAME_MSG_KEY_DOWN, CTL_KEY_DOWN);
    EXPECT_EQ(CtlListGetSelection(none), -1);
}

TEST_F(CtlListTest, RemovingTheSelectedRowSelectsTheNextSelectableOneOrThePrevious) {
    struct Case {
        std::vector<uint32_t> flags;
        uint32_t selected;
        int32_t expected;
    } cases[] = {
        {{0, 0, 0}, 1, 1},                               // the row that moved up
        {{0, 0, 0}, 2, 1},                               // the last: the new last
        {{0, 0, CTL_LIST_FLAG_UNSELECTABLE, 0}, 1, 0},   // nearest above first
        {{CTL_LIST_FLAG_UNSELECTABLE, 0, CTL_LIST_FLAG_UNSELECTABLE, 0}, 1, 2},  // then below
        {{0}, 0, -1},
    };
    for (const Case &c : cases) {
        const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW);
        for (uint32_t i = 0; i < c.flags.size(); ++i)
            Add(list, 1, i, c.flags[i]);
        CtlListSelect(list, int32_t(c.selected));
        TakeHeard();
        // With -1 the list removes its selected row. In the third case the rows left are
        // selectable, unselectable, selectable: index 1 is refused, and row 0 above is tried
        // before row 2 below.
        CtlListRemoveRow(list, -1);
        EXPECT_EQ(CtlListGetSelection(list), c.expected) << c.selected;
        // The removal comes first and carries the old index; the selection follows in the new
        // numbering. It is reported even if the number is the same, as in the first case, or is
        // -1.
        EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"7:" + std::to_string(c.selected),
                                                         "17:" + std::to_string(c.expected)}));
        FrameDestroy(list);
    }
}

TEST_F(CtlListTest, InsertMoveFindAndWriteKeepTheSelectionOnItsRow) {
    const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, {0.5f});
    for (uint32_t i = 0; i < 4; ++i)
        Add(list, 2, i);
    CtlListSelect(list, 2);
    CtlListItem inserted[2]{};
    inserted[0].fieldMask = CtlListItem::FIELD_INDEX | CtlListItem::FIELD_VALUE;
    inserted[0].index = 1;
    inserted[0].value = 99;
    // The rows are now 0, 99, 1, 2, 3, so the selected row of value 2 goes from index 2 to 3. The
    // second item's empty mask leaves that cell without given contents.
    CtlListAddRow(list, inserted);
    EXPECT_EQ(CtlListGetSelection(list), 3);
    // Gives 2, 0, 99, 1, 3. The next move takes the last row to the front, giving 3, 2, 0, 99, 1,
    // which pushes the selected row down to index 1.
    CtlListMoveRow(list, 3, 0);  // the selected row moves
    EXPECT_EQ(CtlListGetSelection(list), 0);
    CtlListMoveRow(list, 4, 0);  // rows between shift
    EXPECT_EQ(CtlListGetSelection(list), 1);
    EXPECT_TRUE(TakeHeard().empty());

    CtlListItem find{};
    find.fieldMask = CtlListItem::FIELD_VALUE;
    find.column = 1;
    find.value = 21;  // row of value 2, column 1
    EXPECT_EQ(CtlListFind(list, &find), 1);
    uint8_t bytes[3] = {1, 2, 3};
    CtlListItem data[2]{};
    data[1].fieldMask = CtlListItem::FIELD_DATA;
    data[1].data = bytes;
    data[1].dataBytes = 3;
    CtlListAddRow(list, data);
    find.fieldMask = CtlListItem::FIELD_DATA;
    find.data = bytes;
    // Two bytes match a cell that holds three, so the search compares just the bytes asked for,
    // from the start of the cell's data.
    find.dataBytes = 2;
    EXPECT_EQ(CtlListFind(list, &find), 5);
    find.column = 0;
    EXPECT_EQ(CtlListFind(list, &find), -1);

    CtlListItem write{};
    write.fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_DATA;
    write.index = 5;
    write.column = 1;
    write.value = 7;
    uint8_t two[2] = {9, 9};
    write.data = two;
    write.dataBytes = 2;
    // Writing two bytes over three replaces the first two and keeps the cell's length: 9, 9, 3 is
    // read back. The zero after them is the caller's own buffer, untouched by the read.
    CtlListSetItem(list, &write);
    uint8_t back[8] = {};
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_DATA;
    read.index = 5;
    read.column = 1;
    read.data = back;
    read.dataBytes = 8;
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.value, 7u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{9, 9, 3, 0}));
    // Refreshing one row measures just its cells again.
    Update();
    measured = 0;
    const CtlListCellRef row{1, -1};
    FrameSendMsg(list, CTL_LIST_MSG_REFRESH, &row, nullptr);
    Update();
    EXPECT_EQ(measured, 2u);
    write.dataBytes = 4;  // more than the cell holds
    EXPECT_DEATH(CtlListSetItem(list, &write), "dataBytes <= ptr->dataBytes");
    // The list has six rows, so 6 is one past the last. A move takes an existing row's place and
    // cannot name the end.
    EXPECT_DEATH(CtlListMoveRow(list, 0, 6), "IsItem\\(msg.dstIndex\\)");
}

TEST_F(CtlListTest, TenThousandRowsScrollAndSortDrawingOnlyTheShownRows) {
    const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW);
    for (uint32_t i = 0; i < 10000; ++i)
        Add(list, 1, i);
    // Adding rows only stores them. Measuring waits for the layout, which is what keeps filling a
    // long list cheap.
    EXPECT_EQ(measured, 0u);
    Update();
    // 100 high, 20 a row: five rows shown; the last page was counted too.
    EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The bound leaves room for several pages of measuring but does not grow with the 10000 rows.
    EXPECT_LE(measured, 30u);
    const FrameId bar = FrameGetChild(list, 0);
    ASSERT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(CtlScrollGetRange(bar).max, 9999);
    EXPECT_EQ(int32_t(CtlSendMsg72Get(bar)), 5);

    struct Move {
        const char *how;
        uint32_t first;
    } moves[] = {{"scroll to", 5000}, {"wheel", 5001}, {"page", 5005}, {"end", 9995}};
    for (const Move &m : moves) {
        measured = 0;
        const std::string how = m.how;
        if (how == "scroll to") {
            CtlListScrollTo(list, 5000);
        } else if (how == "wheel") {
            // A negative wheel delta travels in an unsigned argument and scrolls toward higher
            // rows in a list that stacks from the top.
            Mouse(list, FRAME_MSG_MOUSE_WHEEL, uint32_t(-120), {10, 10}, list);
        } else if (how == "page") {
            FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_UP, 0, 0);  // on by shown - 1
        } else {
            FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_GOTO, 9999, 0);  // clamped to the last page
        }
        Update();
        EXPECT_EQ(CtlListGetFirstShown(list), m.first) << how;
        const std::vector<int32_t> rows = DrawnRows();
        ASSERT_EQ(rows.size(), 5u) << how;
        EXPECT_EQ(rows[0], int32_t(m.first)) << how;
        EXPECT_LE(measured, 6u) << how;  // and the one below, which does not fit
        EXPECT_EQ(int32_t(CtlSendMsg73Get(bar)), int32_t(m.first)) << how;
    }
    // Sorting reorders the rows but lays out and draws only the page shown.
    CtlListSelect(list, 9999);
    measured = 0;
    CtlListSort(list, 0, ByValueDescending);
    // Row 9999 held the largest value, 99990, so the descending order brings it and the selection
    // to the top. The view does not follow: the page further down stays shown.
    EXPECT_EQ(CtlListGetSelection(list), 0);  // the selection follows its row
    Update();
    EXPECT_EQ(DrawnRows().size(), 5u);
    EXPECT_LE(measured, 10u);
    CtlListItem top{};
    top.fieldMask = CtlListItem::FIELD_VALUE;
    top.index = 9995;
    CtlListGetItem(list, &top);
    // After sorting, row i holds (9999 - i) * 10, so row 9995 holds 40.
    EXPECT_EQ(top.value, 40u);
    // Page back by shown + 1.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_DOWN, 0, 0);
    // From 9995 back by 5 + 1 = 6 rows.
    EXPECT_EQ(CtlListGetFirstShown(list), 9989u);

    // A list drawing its own cells holds models for the shown rows alone:
    // 33 separators, three units high, fit its 100.
    const FrameId own = List(0);
    for (uint32_t i = 0; i < 10000; ++i)
        Add(own, 1, i);
    Update();
    // 33 separators of three units take 99 of the 100; one more would need 102. The same count
    // after scrolling shows that models of rows no longer shown are given up.
    EXPECT_EQ(Quads(own, CTL_LAYER_TEXT).size(), 33u);
    CtlListScrollTo(own, 7000);
    Update();
    EXPECT_EQ(Quads(own, CTL_LAYER_TEXT).size(), 33u);
    EXPECT_EQ(CtlListHitTest(own, {1, 99}).row, 7000);
}

TEST_F(CtlListTest, HeaderStaysAboveTheScrolledRowsAndSelectingScrollsTheRowIn) {
    CtlListItem headerItem{};
    headerItem.fieldMask = CtlListItem::FIELD_VALUE;
    headerItem.value = 1000;
    const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_HEADER, {0.5f}, {0, 0, 200, 100},
                              {headerItem, headerItem});
    for (uint32_t i = 0; i < 20; ++i)
        Add(list, 2, i + 1);
    Update();
    EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(CtlListGetCount(list), 21u);
    CtlListScrollTo(list, 10);
    Update();
    // Taken before DrawnRows, which empties the record.
    const std::vector<Drawn> cells = drawn;
    // The header uses one of the five places, which leaves four for data rows from row 10 on.
    // Cells 0 and 1 are the header's two columns, cell 2 the first data cell.
    EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 10, 11, 12, 13}));
    EXPECT_FLOAT_EQ(cells[0].y, 100 - ROW);  // the header keeps the top
    EXPECT_FLOAT_EQ(cells[2].y, 100 - 2 * ROW);
    // The header cannot be selected or hit as a row to select.
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 0, {10, 95}, list, 1);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    // A row above the shown ones comes in as the first data row; one below
    // as the last.
    CtlListSelect(list, 3);
    EXPECT_EQ(CtlListGetFirstShown(list), 2u);
    Update();
    drawn.clear();
    CtlListSelect(list, 15);
    Update();
    // Four data rows fit below the header, so bringing row 15 in at the bottom makes 12 the first
    // of them.
    EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 12, 13, 14, 15}));
    EXPECT_DEATH(CtlListRemoveRow(list, 0), "index != CTL_LIST_INDEX_HEADER");
    // Clearing keeps the header.
    CtlSendMsg71Arg(list, 0);
    EXPECT_EQ(CtlListGetCount(list), 1u);
    EXPECT_EQ(CtlListGetSelection(list), -1);
}

TEST_F(CtlListTest, BottomOriginStacksUpwardAndTurnsTheWheelAround) {
    const FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_ORIGIN_BOTTOM);
    for (uint32_t i = 0; i < 10; ++i)
        Add(list, 1, i);
    Update();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].row, 0);
    EXPECT_FLOAT_EQ(drawn[0].y, 0);  // the first row at the bottom
    EXPECT_FLOAT_EQ(drawn[1].y, ROW);
    drawn.clear();
    const FrameId bar = FrameGetChild(list, 0);
    // The bar runs against the row order here: with row 0 shown first it stands at 10 - 5 = 5, the
    // far end of its travel.
    EXPECT_EQ(int32_t(CtlSendMsg73Get(bar)), 5);  // the bar's end shows the bottom
    Mouse(list, FRAME_MSG_MOUSE_WHEEL, 120, {10, 10}, list);  // away from the user
    EXPECT_EQ(CtlListGetFirstShown(list), 1u);
    Mouse(list, FRAME_MSG_MOUSE_WHEEL, uint32_t(-120), {10, 10}, list);
    EXPECT_EQ(CtlListGetFirstShown(list), 0u);
}

TEST_F(CtlListTest, MouseSelectsAndReportsPressesReleasesHoverAndDrags) {
    const FrameId list = Make(CtlListProc, CTL_LIST_STYLE_OWNER_DRAW, {50, 50, 250, 150},
                              0);  // one column, 200 x 100 at (50, 50)
    for (uint32_t i = 0; i < 3; ++i)
        Add(list, 1, i, i == 2 ? CTL_LIST_FLAG_UNSELECTABLE : 0);
    Update();
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 0, {30, 65}, list, FRAME_MOUSE_BUTTON0);
    // The point lies in row 1, which spans 60 to 80. The parent's point adds the list's corner at
    // 50,50, and the cell's point is 65 - 60 = 5 above its bottom. The selection is reported
    // before the press, so the parent can rely on it when the press arrives.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"17:1", "8:1,0,v10@80,115 in 30,5 of 200x20"}));
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 0, {30, 85}, list, FRAME_MOUSE_BUTTON0, 1);  // double click
    // The second click of a double click is reported as code 6 in place of a press, again after
    // the selection.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"17:0", "6:0,0@80,135"}));
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 0, {30, 45}, list, FRAME_MOUSE_BUTTON0);  // unselectable row
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 0, {30, 5}, list, FRAME_MOUSE_BUTTON0);   // below the rows
    EXPECT_TRUE(TakeHeard().empty());
    Mouse(list, FRAME_MSG_MOUSE_UP, 0, {1, 2}, list);
    Mouse(list, FRAME_MSG_MOUSE_UP, 2, {1, 2}, list);
    // The releases at 1,2 are below the rows, yet they name row 0: the cell of the last press that
    // had an effect, not the one under the pointer. The two presses without effect did not replace
    // it.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"10:0,0@51,52", "16:0,0@51,52"}));
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 0, {30, 85}, list);
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 0, {40, 86}, list);
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 0, {30, 65}, list);
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 0, {30, 25}, list, FRAME_MOUSE_BUTTON0);  // held: no tracking
    SetMouseOver(list, false);
    // The second move stays in the same cell and is silent. Changing cells reports the old one
    // left before the new one entered, and the pointer leaving the list closes the last cell.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"18:0,0,v0", "19:0,0,v0", "18:1,0,v10", "19:1,0,v10"}));
    FrameMsgDrag drag{30, 45, 0, nullptr, {0}, 0, 0};
    Send(list, FRAME_MSG_DROP, &drag);
    // A drop reports the row under its own point, row 2, even though that row cannot be selected.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"14:2,v20"}));
    // A row removed since the last paint is no longer hit, and the rows
    // that are left still are.
    CtlListRemoveRow(list, 2);
    // No Update runs in between, so the hit test must already take account of the removal.
    EXPECT_EQ(CtlListHitTest(list, {30, 45}).row, -1);
    EXPECT_EQ(CtlListHitTest(list, {30, 65}).row, 1);
}

TEST_F(CtlListTest, SkinBordersAndGapsPlaceCellsBesideALeftScrollBar) {
    const float widths[1] = {0.5f};
    const CtlListCreate create{2, widths, nullptr};
    const FrameId list =
        Make(SkinProc, CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_SCROLLBAR_LEFT | CTL_LIST_STYLE_SHOW_SCROLLBAR,
             {0, 0, 200, 100}, reinterpret_cast<uintptr_t>(&create));
    Add(list, 2, 0);
    Add(list, 2, 1);
    Update();
    const FrameId bar = FrameGetChild(list, 0);
    EXPECT_TRUE(FrameHasClass(bar, SkinBarProc));
    EXPECT_TRUE(FrameIsShown(bar));  // shown although everything fits
    EXPECT_FLOAT_EQ(FrameGetFrameRect(bar).x0, 0);
    // Inner width: 200 less the borders, a gap per column and the bar's room.
    const float allowance = FrameGetPreferredSize(bar, 200, 100).w + 0.25f * FrameGetFontHeight(list);
    const float inner = 200 - (4 + 5 + 2 * 2) - allowance;
    ASSERT_EQ(drawn.size(), 4u);
    // Cell positions are rounded to whole units while widths keep their fraction, so the expected
    // x is rounded here and the width below is not.
    EXPECT_FLOAT_EQ(drawn[0].x, std::round(4 + allowance));
    EXPECT_FLOAT_EQ(drawn[1].x, std::round(4 + allowance + inner / 2 + 2));
    EXPECT_FLOAT_EQ(drawn[1].rect.x1, inner / 2);
    // Inside the borders the height is 100 - 3 - 2 = 95, measured from the bottom border at 3. The
    // first row's bottom is thus at 78, and the second's at 78 - 1 - 20 = 57.
    EXPECT_FLOAT_EQ(drawn[0].y, 3 + 95 - ROW);
    EXPECT_FLOAT_EQ(drawn[2].y, 3 + 95 - ROW - 1 - ROW);  // a row gap between rows
    // The gap above a row belongs to it when hit.
    EXPECT_EQ(CtlListHitTest(list, {drawn[2].x + 1, drawn[2].y + ROW + 0.5f}).row, 1);
    EXPECT_EQ(CtlListHitTest(list, {drawn[3].x + 1, drawn[2].y + 1}).column, 1);
    EXPECT_EQ(CtlListHitTest(list, {1, drawn[2].y + 1}).row, -1);  // over the bar
    // Preferred: the widest row and the rows' heights, with borders and gaps.
    const FrameSize preferred = FrameGetPreferredSize(list, 300, 1000);
    // Uses the measured cell widths of 10 and not the column fractions, with one gap between the
    // two cells.
    EXPECT_FLOAT_EQ(preferred.w, 10 + 10 + 4 + 5 + 2);
    EXPECT_FLOAT_EQ(preferred.h, ROW + 1 + ROW + 3 + 2);
    // A limit of 25 holds one row of 20 and the borders of 5. The second row and its gap are left
    // out, so the height is not cut through a row.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(list, 300, ROW + 5).h, ROW + 5);  // what fits
}

TEST_F(CtlListTest, CellTextGoesThroughTheRowsMessageAndIsDecodedAgainForANewLanguage) {
    // The record is shared by the whole program and other tests may have filled it.
    s_textMsgs.clear();
    const FrameId list = Make(SkinProc, 0, {0, 0, 200, 100});
    const std::u16string coded = TextEncodeId(8);
    const uint32_t id = CtlListGetNextTextId();
    AddText(list, coded);
    CtlListItem locked{};
    locked.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
    locked.text = const_cast<char16_t *>(coded.c_str());
    locked.flags = CTL_LIST_FLAG_UNSELECTABLE;
    CtlListAddRow(list, &locked);
    AddText(list, coded);
    for (uint32_t i = 0; i < 3; ++i)
        Decoded(list, int32_t(id + i), u"Row");
    CtlListSelect(list, 2);
    Update();
    // The row's state picks the message: plain, unselectable or selected, here in row order.
    EXPECT_EQ(s_textMsgs, (std::vector<uint32_t>{CTL_LIST_MSG_DRAW_TEXT, CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE,
                                                 CTL_LIST_MSG_DRAW_TEXT_SELECTED}));
    EXPECT_EQ(Quads(list, CTL_LAYER_BOX).size(), 1u);  // the selection box
    s_textMsgs.clear();
    const uint32_t again = CtlListGetNextTextId();
    const FrameMsgLanguage language{TEXT_LANGUAGE_KOREAN, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &language, nullptr);
    // The language change asks again for all three texts, with new ids in row order.
    EXPECT_EQ(CtlListGetNextTextId(), again + 3);
    Update();
    EXPECT_TRUE(s_textMsgs.empty());  // separators until the new texts come
    // The row's request was replaced, so an answer under the old id must not bring its text back.
    Decoded(list, int32_t(id), u"Old");  // an answer to a dropped request
    Decoded(list, int32_t(again + 1), u"Neu");
    Update();
    // The id again + 1 belongs to the second row, the unselectable one. The other two still wait
    // for their texts and send no text message.
    EXPECT_EQ(s_textMsgs, (std::vector<uint32_t>{CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE}));
    FrameCancelTextDecodes(list);
}

}  // namespace
