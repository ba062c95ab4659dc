/*
 * Runs a scrolling list control of rows and columns, with one procedure answering frame messages
 * for one CtlList per frame. Rows own cells that copy the caller's records; text is decoded
 * asynchronously and matched back to its cell by id. Size works out the inner area and page size,
 * Paint counts, lays out and draws the rows from the first shown, and hit testing reads the
 * positions that the last paint left behind. Measuring and drawing go through a painter that may
 * call the parent, and notifications do too, so the code rechecks the frame and its row indices
 * after such calls. The functions at the end wrap the list messages for callers.
 */
#include "engine/controls/ctllist.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr int32_t BAR_CODE = 0;
// Paint messages carry a set of layers, one bit per layer; Paint tests these masks to skip text or
// selection work that was not asked for.
constexpr uint32_t TEXT_LAYER_MASK = 1u << CTL_LAYER_TEXT;
constexpr uint32_t SELECTION_LAYER_MASK = 1u << CTL_LAYER_BOX;
// Height of a cell without displayed text. The own painter draws its line from y 1 to 2, leaving
// one unit free on either side.
constexpr float SEPARATOR_HEIGHT = 3.0f;

// Shared by every list: a cell's decode request is known by it alone.
uint32_t s_nextTextId = 1;

// One column's entry in a row. The cell owns its models, text, data and images; FreeCell gives
// them all back. Members without an initialiser start at zero through Cell{}, so a new cell counts
// as not measured.
struct Cell {
    float x, y;          // set by the layout
    float w, h;          // measured; h becomes the row height
    uint32_t measuredGen;  // the list's generation when measured; 0 never
    TArray<HGrModel> models{64};
    uint32_t flags;
    uint32_t value;
    uint32_t colour;
    uint32_t textStyle;
    // Which fields the last writer supplied. Drawing and measuring look at its FIELD_STYLE bit to
    // choose between the cell's own style and the default.
    uint32_t fieldMask;
    // Key into the list's byTextId map, 0 when no text was ever sent for decoding. It stays set
    // after the answer arrives, which is how Redecode knows that the cell has text.
    uint32_t textId;
    CtlText text;  // no displayed text: the cell is a separator
    uint32_t dataBytes;
    uint8_t *data;
    uint32_t imageCount;
    uint32_t *images;
};

// Holds one cell per column, in column order. Other code indexes cells by column without checking
// against the row, so the count has to match the list's widths.
struct Row {
    TArray<Cell *> cells{8};
};

struct CtlList;

// How cells are measured and drawn: by the list itself, or by the parent.
class CListPainter {
public:
    virtual ~CListPainter() = default;
    // The cell is writable here because the painter adds the models it makes to cell->models;
    // DrawRow then positions them. Size is the column width by the row height, with the cell's
    // corner at 0,0.
    virtual void Draw(CtlList *list, uint32_t row, uint32_t column, Cell *cell, FrameSize size) const = 0;
    virtual FrameSize Measure(CtlList *list, uint32_t row, uint32_t column, const Cell *cell,
                              FrameSize max) const = 0;
};

// State of one list, kept for the life of its frame. Row 0 is the header when the header style is
// set, and selection and hover are indices into rows, header included, while first is not.
struct CtlList {
    const CListPainter *painter;
    float clientW, clientH;
    // The area left for cells after borders, column gaps and the scroll bar's allowance. Column
    // widths are fractions of innerW, so a change to it makes measured heights stale.
    float innerW, innerH;
    HFrameImageList imageList;
    // Number of data rows that fit at the end of the list, at least 1 once computed. MaxFirst
    // derives the furthest scroll position from it.
    uint32_t pageSize;
    uint32_t first;  // among the rows below the header
    TArray<Row *> rows{16};
    // Width taken from the cells for a visible scroll bar, 0 while it is hidden. LayoutRow also
    // shifts the cells right by it when the bar is on the left.
    float allowance;
    int32_t selection;
    CtlListCellRef hover;
    uint32_t shown;  // header included; 0 until painted
    // Fractions of innerW, one per column, summing to about 1. Their count is the number of
    // columns.
    TArray<float> widths{64};
    FrameId frameId;
    uint32_t styles;
    // Bumped by Remeasure to make all measured cells stale at once, without walking them. It skips
    // 0, the mark of a cell that needs measuring.
    uint32_t measureGen;
    // Points at cells it does not own. An entry must go before its cell is freed, or a late decode
    // answer would write into freed memory.
    std::unordered_map<uint32_t, Cell *> byTextId;
    std::vector<Cell *> drawn;  // cells holding models
};

// Draws text, images and separators itself. The text is sent as a list message, so the look can
// depend on whether the row is selected or selectable.
class COwnPainter final : public CListPainter {
public:
    void Draw(CtlList *list, uint32_t row, uint32_t column, Cell *cell, FrameSize size) const override;
    FrameSize Measure(CtlList *list, uint32_t row, uint32_t column, const Cell *cell, FrameSize max) const override;
};

// Hands both jobs to the parent through notifications. The parent may change the list while
// answering, which is why callers recheck the frame and the row afterwards.
class CParentPainter final : public CListPainter {
public:
    void Draw(CtlList *list, uint32_t row, uint32_t column, Cell *cell, FrameSize size) const override;
    FrameSize Measure(CtlList *list, uint32_t row, uint32_t column, const Cell *cell, FrameSize max) const override;
};

// Both painters hold no state, so one constant object of each serves every list; CtlList::painter
// points at one of them and owns nothing.
const COwnPainter s_ownPainter;
const CParentPainter s_parentPainter;

bool HasHeader(const CtlList *l) {
    return l->styles & CTL_LIST_STYLE_HEADER;
}
uint32_t HeaderRows(const CtlList *l) {
    return HasHeader(l) ? 1 : 0;
}
bool BottomOrigin(const CtlList *l) {
    return l->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM;
}
// Needs the header row to exist when the header style is set; the unsigned subtraction would wrap
// on an empty list. Create adds the header before any other row can come in.
uint32_t DataRows(const CtlList *l) {
    return l->rows.Count() - HeaderRows(l);
}
bool IsItem(const CtlList *l, uint32_t index) {
    return index < l->rows.Count();
}
FrameId Bar(const CtlList *l) {
    return FrameGetChild(l->frameId, BAR_CODE);
}

// Starts from zeros and lets whoever answers the message fill them in, so an unanswered request
// means no borders and no gaps. Sending it can run other code, so several callers check the frame
// afterwards.
CtlListMetrics Metrics(FrameId id) {
    CtlListMetrics m{};
    FrameSendMsg(id, CTL_LIST_MSG_METRICS, nullptr, &m);
    return m;
}

// Closes the handles but keeps the array, ready for the next draw. The cell may stay in the drawn
// list; callers that need it gone remove it themselves.
void ReleaseModels(Cell *cell) {
    for (uint32_t i = 0; i < cell->models.Count(); ++i)
        HandleClose(HandleToRec(cell->models[i]));
    cell->models.Clear();
}

// Frees what the cell owns and then the cell. It does not touch the drawn list or the row, so
// FreeRow takes the cell out of drawn first.
void FreeCell(CtlList *l, Cell *cell) {
    ReleaseModels(cell);
    cell->models.Free();
    if (cell->textId)
        l->byTextId.erase(cell->textId);
    CtlTextFree(&cell->text);
    if (cell->data)
        MemFree(cell->data);
    if (cell->images)
        MemFree(cell->images);
    // The cell was built with placement new in memory from MEMALLOC, so the destructor is run by
    // hand before the memory goes back through MemFree.
    cell->~Cell();
    MemFree(cell);
}

// Does not take the row out of l->rows; the caller deletes that slot or drops the whole array.
void FreeRow(CtlList *l, Row *row) {
    for (uint32_t c = 0; c < row->cells.Count(); ++c) {
        Cell *cell = row->cells[c];
        // Paint walks the drawn list and follows its pointers, so a freed cell must not stay in
        // it.
        l->drawn.erase(std::remove(l->drawn.begin(), l->drawn.end(), cell), l->drawn.end());
        FreeCell(l, cell);
    }
    row->cells.Free();
    row->~Row();
    MemFree(row);
}

// Starts a new decode under a fresh id. Dropping the old id first means that a late answer to the
// previous request finds no cell and is ignored by TextArrived.
void Decode(CtlList *l, Cell *cell, const char16_t *coded) {
    if (cell->textId)
        l->byTextId.erase(cell->textId);
    cell->textId = s_nextTextId++;
    // 0 means no request in Cell::textId, so the counter passes over it when it wraps.
    if (!s_nextTextId)
        s_nextTextId = 1;
    // Registered before the text is set, so that an answer arriving during that call already finds
    // its cell.
    l->byTextId[cell->textId] = cell;
    CtlTextSetCoded(&cell->text, l->frameId, coded, int32_t(cell->textId));
}

// Copies the record, so the caller's images and data may go away afterwards. Images and data are
// taken by their counts, whatever the mask says, while flags, value, style and text need their
// mask bit.
Cell *NewCell(CtlList *l, const CtlListItem *item) {
    ASSERTMSG(!item->imageCount || item->images, "!imageCount || images");
    ASSERTMSG(!item->dataBytes || item->data, "!dataBytes || data");
    Cell *cell = new (MEMALLOC(sizeof(Cell))) Cell{};
    cell->fieldMask = item->fieldMask;
    if (item->imageCount) {
        cell->imageCount = item->imageCount;
        cell->images = static_cast<uint32_t *>(MEMALLOC(sizeof(uint32_t) * item->imageCount));
        std::memcpy(cell->images, item->images, sizeof(uint32_t) * item->imageCount);
    }
    if (item->dataBytes) {
        cell->dataBytes = item->dataBytes;
        cell->data = static_cast<uint8_t *>(MEMALLOC(item->dataBytes));
        std::memcpy(cell->data, item->data, item->dataBytes);
    }
    if (item->fieldMask & CtlListItem::FIELD_FLAGS)
        cell->flags = item->flags;
    if (item->fieldMask & CtlListItem::FIELD_VALUE)
        cell->value = item->value;
    if (item->fieldMask & CtlListItem::FIELD_STYLE) {
        cell->colour = item->colour;
        cell->textStyle = item->textStyle;
    }
    // Marks the text as not decoded yet, the state that TextArrived asserts. Zero from Cell{}
    // would not do, as it is a valid offset.
    cell->text.decodedStart = -1;
    if ((item->fieldMask & CtlListItem::FIELD_TEXT) && item->text)
        Decode(l, cell, item->text);
    return cell;
}

// The first cell's flag decides for the whole row; a row without cells counts as selectable. The
// index must be in range.
bool Selectable(const CtlList *l, uint32_t row) {
    const Row *r = l->rows[row];
    return !r->cells.Count() || !(r->cells[0]->flags & CTL_LIST_FLAG_UNSELECTABLE);
}

int32_t CellStyle(const Cell *cell) {
    return (cell->fieldMask & CtlListItem::FIELD_STYLE) ? int32_t(cell->textStyle) : FRAME_TEXT_STYLE_DEFAULT;
}

// ------------------------------------------------------------ painters
FrameSize COwnPainter::Measure(CtlList *l, uint32_t, uint32_t, const Cell *cell, FrameSize max) const {
    const char16_t *text = CtlTextDisplayed(&cell->text);
    if (!text)
        return {0, SEPARATOR_HEIGHT};
    const float font = FrameGetFontHeight(l->frameId);
    // Text starts after the images, each a square as wide as the font is high: with a font height
    // of 14 and two images it starts at 28.
    float offset[2] = {font * float(cell->imageCount), 0};
    FrameTextParams params{FRAME_TEXT_USE_OFFSET, nullptr, nullptr, nullptr, offset};
    const FrameRect rect{0, 0, max.w, max.h};
    const uint32_t layout = (cell->flags & CTL_LIST_FLAG_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    FrameSize size = FrameMeasureText(l->frameId, text, UINT32_MAX, &rect, layout, CellStyle(cell), 0,
                                      cell->imageCount ? &params : nullptr);
    // Images are one font height tall, and short text must not make the row lower than that.
    size.h = std::max(size.h, font);
    return size;
}

// Leaves its models at the cell's own origin; DrawRow moves them into place. The layout choices
// match those in Measure, so that the text breaks as it was measured.
void COwnPainter::Draw(CtlList *l, uint32_t row, uint32_t, Cell *cell, FrameSize size) const {
    const FrameId id = l->frameId;
    const char16_t *text = CtlTextDisplayed(&cell->text);
    if (!text) {
        const FrameRect line{0, 1, size.w, 2};
        HGrModel model = nullptr;
        CtlDrawSolid(id, line, 0xFF000000, CTL_LAYER_TEXT, &model);
        if (model)
            cell->models.Add(model);
        return;
    }
    const float font = FrameGetFontHeight(l->frameId);
    float offset[2] = {font * float(cell->imageCount), 0};
    FrameTextParams params{FRAME_TEXT_USE_OFFSET, nullptr, nullptr, nullptr, offset};
    const FrameRect rect{0, 0, size.w, size.h};
    const uint32_t layout = (cell->flags & CTL_LIST_FLAG_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    void *p = cell->imageCount ? &params : nullptr;
    if (cell->fieldMask & CtlListItem::FIELD_STYLE) {
        FrameContentAddText(id, text, UINT32_MAX, &rect, layout, int32_t(cell->textStyle), 0, cell->colour, p,
                            &cell->models, CTL_LAYER_TEXT);
    } else {
        // The selected state is tested first, so it wins over the unselectable one. The list's own
        // procedure answers all three messages by adding plain text.
        uint32_t msgId = CTL_LIST_MSG_DRAW_TEXT;
        if (int32_t(row) == l->selection)
            msgId = CTL_LIST_MSG_DRAW_TEXT_SELECTED;
        else if (!Selectable(l, row))
            msgId = CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE;
        FrameSendTextMsg(id, msgId, text, UINT32_MAX, &rect, layout, 0, 0, p, &cell->models);
        // Whoever answers the text message may destroy the frame, and the cell with it, so neither
        // is touched before this check.
        if (!FrameIsValid(id))
            return;
    }
    if (!l->imageList)
        return;
    // Stops at the first square that would not fit whole. With a font height of 16 and a width of
    // 40, two images are drawn (32) and a third, ending at 48, is not.
    for (uint32_t i = 0; i < cell->imageCount && float(i + 1) * font <= size.w; ++i) {
        // y grows upwards here, so the square sits at the top of the cell, beside the first line
        // of text.
        const FrameRect square{float(i) * font, size.h - font, float(i + 1) * font, size.h};
        HGrModel model = nullptr;
        FrameContentAddImage(id, &square, l->imageList, cell->images[i], CTL_LAYER_TEXT, &model);
        if (model)
            cell->models.Add(model);
    }
}

// The size starts at zero, so a parent that does not answer gives a cell with no height. The
// notification's record lives on the stack and is good for the call alone.
FrameSize CParentPainter::Measure(CtlList *l, uint32_t row, uint32_t column, const Cell *, FrameSize max) const {
    FrameSize size{0, 0};
    CtlListNotifyMeasure n{int32_t(row), int32_t(column), max.w, max.h, &size};
    FrameNotifyParent(l->frameId, CTL_LIST_NOTIFY_MEASURE_CELL, reinterpret_cast<intptr_t>(&n), 0);
    return size;
}

// Gives the parent the cell's model array to fill. The rectangle is relative to the cell, and the
// cell's position in the frame is passed beside it.
void CParentPainter::Draw(CtlList *l, uint32_t row, uint32_t column, Cell *cell, FrameSize size) const {
    CtlListNotifyDraw n{int32_t(row), int32_t(column), {0, 0, size.w, size.h}, cell->x, cell->y, &cell->models};
    FrameNotifyParent(l->frameId, CTL_LIST_NOTIFY_DRAW_CELL, reinterpret_cast<intptr_t>(&n), 0);
}

// ------------------------------------------------------------ geometry
float ColumnWidth(const CtlList *l, uint32_t column, float innerW) {
    return l->widths[column] * innerW;
}

// Measures the cells not measured since the last change; the tallest sets
// the row's height.
// A parent measuring cells may take rows away: a row gone counts 0 high.
float RowHeight(CtlList *l, uint32_t index) {
    if (index >= l->rows.Count())
        return 0;
    Row *row = l->rows[index];
    float h = 0;
    for (uint32_t c = 0; c < row->cells.Count(); ++c) {
        Cell *cell = row->cells[c];
        if (cell->measuredGen != l->measureGen) {
            const FrameSize size = l->painter->Measure(l, index, c, cell, {ColumnWidth(l, c, l->innerW), l->innerH});
            // Measuring may have run the parent. If the frame is gone or another row now has this
            // index, cell is no longer to be trusted and nothing may be written to it.
            if (!FrameIsValid(l->frameId) || index >= l->rows.Count() || l->rows[index] != row)
                return 0;
            cell->w = size.w;
            cell->h = size.h;
            cell->measuredGen = l->measureGen;
        }
        h = std::max(h, cell->h);
    }
    // Every cell gets the row's height, so drawing, hit testing and the selection box can read it
    // from a single cell.
    for (uint32_t c = 0; c < row->cells.Count(); ++c)
        row->cells[c]->h = h;
    return h;
}

// Makes the measured sizes stale by moving to a new generation; RowHeight measures again when it
// next reaches a cell. 0 is skipped on wrap because it marks cells as unmeasured.
void Remeasure(CtlList *l) {
    if (!++l->measureGen)
        l->measureGen = 1;
}

// Tells the bar where the list stands. With the origin at the bottom the bar runs the other way:
// 20 rows, a page of 5 and first 3 give position 12, and first 0 gives 15.
void SetBarPos(CtlList *l) {
    const FrameId bar = Bar(l);
    if (!bar)
        return;
    int32_t pos = int32_t(l->first);
    if (BottomOrigin(l))
        pos = std::max(0, int32_t(DataRows(l)) - int32_t(l->pageSize) - int32_t(l->first));
    CtlSendMsg78Arg(bar, reinterpret_cast<const void *>(intptr_t(pos)));
}

void SetBarRange(CtlList *l) {
    const FrameId bar = Bar(l);
    if (!bar)
        return;
    // Positions are data row numbers from 0, so 20 data rows give 0 to 19; an empty list gives 0
    // to 0 rather than a negative end.
    const CtlScrollRange range{0, std::max(0, int32_t(DataRows(l)) - 1)};
    CtlSendMsg79Arg(bar, &range);
    // A bottom-origin position is counted from the far end, so it changes with the row count even
    // when first does not.
    if (BottomOrigin(l))
        SetBarPos(l);
}

// Data rows that fit when the last ones are shown.
void ComputePage(CtlList *l, float rowGap) {
    float total = HasHeader(l) && l->rows.Count() ? RowHeight(l, 0) : 0;
    uint32_t count = 0;
    // Counts upwards from the last row, since the page size decides how far the list can scroll.
    // With innerH 100, a header of 20, rows of 18 and a gap of 2, the total goes 38, 58, 78, 98,
    // and the page is 4.
    for (uint32_t i = l->rows.Count(); i-- > HeaderRows(l);) {
        const float need = RowHeight(l, i) + (count ? rowGap : 0);
        if (total + need > l->innerH + 0.00001f)
            break;
        total += need;
        ++count;
    }
    // A row taller than the list must still count as a page, or the list could scroll past its
    // last row.
    count = std::max<uint32_t>(count, 1);
    if (count != l->pageSize) {
        l->pageSize = count;
        if (const FrameId bar = Bar(l))
            CtlSendMsg77Arg(bar, count);
    }
}

// The first value that puts the last row at the end of the page: 21 rows with a header and a page
// of 4 give 16. Signed arithmetic lets a short list come out below zero and be raised to 0.
uint32_t MaxFirst(const CtlList *l) {
    return uint32_t(std::max(0, int32_t(l->rows.Count()) - int32_t(l->pageSize) - int32_t(HeaderRows(l))));
}

// Accepts out-of-range values and clamps them, so callers can pass a plain first plus or minus a
// step. The value counts data rows, header left out.
void ScrollTo(CtlList *l, int32_t r) {
    const uint32_t target = uint32_t(std::clamp(r, 0, int32_t(MaxFirst(l))));
    if (target == l->first)
        return;
    l->first = target;
    // The cells' positions belong to the old scroll state. With shown at 0, hit tests find nothing
    // until the next paint sets it again.
    l->shown = 0;
    FrameInvalidate(l->frameId);
    SetBarPos(l);
}

// Settles the inner area in two passes: first as if there were no scroll bar, to learn the page
// size that the bar needs to decide whether it is needed, then again with the bar's width taken
// off if it shows.
void Size(CtlList *l, float w, float h) {
    if (w != l->clientW || h != l->clientH)
        Remeasure(l);
    l->clientW = w;
    l->clientH = h;
    const CtlListMetrics m = Metrics(l->frameId);
    if (!FrameIsValid(l->frameId))
        return;
    const float columns = float(l->widths.Count());
    l->innerW = w - (m.leftBorder + m.rightBorder + columns * m.columnGap);
    l->innerH = h - (m.topBorder + m.bottomBorder);
    ComputePage(l, m.rowGap);
    const FrameId bar = Bar(l);
    // The answer depends on the page size just sent by ComputePage, so that call has to come
    // first.
    const bool show = bar && ((l->styles & CTL_LIST_STYLE_SHOW_SCROLLBAR) || CtlScrollIsNeeded(bar));
    float allowance = 0;
    // The bar's preferred width plus a quarter of the font height as spacing: a bar of 12 and a
    // font height of 16 take 16.
    if (show)
        allowance = FrameGetPreferredSize(bar, w, h).w + 0.25f * FrameGetFontHeight(l->frameId);
    if (bar)
        FrameShow(bar, show);
    if (allowance != 0) {
        l->innerW -= allowance;
        // Narrower columns can wrap text onto more lines, so the heights from the first pass no
        // longer hold and the page is counted again.
        Remeasure(l);
        ComputePage(l, m.rowGap);
    } else if (l->allowance != 0) {
        // The bar has gone, so cells measured at the narrower width must be measured again at the
        // full one.
        Remeasure(l);
    }
    l->allowance = allowance;
    // A larger page lowers the furthest scroll position, so first may now lie beyond it.
    l->first = std::min(l->first, MaxFirst(l));
    SetBarPos(l);
}

// The shown rows: the header, then data rows from the first shown while they
// fit.
uint32_t CountShown(CtlList *l, float rowGap) {
    // Walks forward from the first shown row, unlike ComputePage, which walks back from the last;
    // rows of differing heights can therefore make shown and pageSize differ.
    float running = 0;
    uint32_t shown = 0;
    if (HasHeader(l) && l->rows.Count()) {
        running = RowHeight(l, 0);
        if (running > l->innerH + 0.25f)
            return 0;
        shown = 1;
    }
    for (uint32_t i = l->first + HeaderRows(l); i < l->rows.Count(); ++i) {
        // The first data row has no gap before it, even under a header. Paint spaces the rows by
        // the same rule, so the two must change together.
        const float need = RowHeight(l, i) + (i != l->first + HeaderRows(l) ? rowGap : 0);
        if (running + need > l->innerH + 0.25f)
            break;
        running += need;
        ++shown;
    }
    return shown;
}

// The row index of the n-th shown row (header first).
uint32_t ShownRow(const CtlList *l, uint32_t n) {
    if (HasHeader(l))
        return n == 0 ? 0 : l->first + n;
    return l->first + n;
}

// Rows that still exist of the shown ones: rows may have gone since the
// paint that counted them.
uint32_t ShownExisting(const CtlList *l) {
    uint32_t n = 0;
    while (n < l->shown && ShownRow(l, n) < l->rows.Count())
        ++n;
    return n;
}

void LayoutRow(CtlList *l, uint32_t index, float offset, const CtlListMetrics &m) {
    // Needs the row's height in place, which RowHeight wrote while Paint counted the shown rows.
    Row *row = l->rows[index];
    const float h = row->cells.Count() ? row->cells[0]->h : 0;
    float x = m.leftBorder + ((l->styles & CTL_LIST_STYLE_SCROLLBAR_LEFT) ? l->allowance : 0);
    // y is measured from the bottom of the frame. With a bottom border of 4, innerH 100, offset 18
    // and height 16, a normal list puts the row at 70 and a bottom-origin one at 22.
    const float y = BottomOrigin(l) ? m.bottomBorder + offset : m.bottomBorder + l->innerH - offset - h;
    for (uint32_t c = 0; c < row->cells.Count(); ++c) {
        // Snapped per cell while x keeps its unrounded value, so rounding does not add up across
        // the columns.
        const FramePoint snapped = FrameSnapPointToPixel({x, y});
        row->cells[c]->x = snapped.x;
        row->cells[c]->y = snapped.y;
        x += ColumnWidth(l, c, l->innerW) + m.columnGap;
    }
}

// False when a parent drawing a cell took the list or the row away.
bool DrawRow(CtlList *l, uint32_t index) {
    Row *row = l->rows[index];
    for (uint32_t c = 0; c < row->cells.Count(); ++c) {
        Cell *cell = row->cells[c];
        // The old models go before drawing, as the painter appends to the same array and the cell
        // would otherwise be drawn twice.
        ReleaseModels(cell);
        l->painter->Draw(l, index, c, cell, {ColumnWidth(l, c, l->innerW), cell->h});
        if (!FrameIsValid(l->frameId) || index >= l->rows.Count() || l->rows[index] != row)
            return false;
        // The world transform is moved to the cell's corner while its models take their transform,
        // then reset so that later drawing does not inherit the offset.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {cell->x, cell->y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        for (uint32_t i = 0; i < cell->models.Count(); ++i)
            GrModelSetTransform(cell->models[i], 0);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Listed once at most, and only when it holds models, so that the next paint can release
        // them if the cell has scrolled away.
        if (cell->models.Count() && std::find(l->drawn.begin(), l->drawn.end(), cell) == l->drawn.end())
            l->drawn.push_back(cell);
    }
    return true;
}

// Counts the rows that fit, releases models of cells that left the screen, then lays out and draws
// row by row, and last marks the selection.
void Paint(CtlList *l, const FrameMsgPaint *paint) {
    const CtlListMetrics m = Metrics(l->frameId);
    if (!FrameIsValid(l->frameId))
        return;
    // innerH comes from Size, so a paint must follow a size message for the same height.
    ASSERTMSG(std::fabs(paint->height - l->innerH - m.bottomBorder - m.topBorder) < 0.001f,
              "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    l->shown = CountShown(l, m.rowGap);
    if (!FrameIsValid(l->frameId))
        return;
    // Measuring may have let the parent remove rows, so the count is cut to those that still exist
    // before their indices are used.
    l->shown = ShownExisting(l);
    std::vector<uint32_t> shownRows;
    for (uint32_t n = 0; n < l->shown; ++n)
        shownRows.push_back(ShownRow(l, n));
    // Only the cells drawn before can hold models: those scrolled out go.
    std::vector<Cell *> keep;
    for (Cell *cell : l->drawn) {
        bool onScreen = false;
        for (uint32_t r : shownRows) {
            const TArray<Cell *> &cells = l->rows[r]->cells;
            onScreen = onScreen || std::find(cells.Ptr(), cells.Term(), cell) != cells.Term();
        }
        if (onScreen)
            keep.push_back(cell);
        else
            ReleaseModels(cell);
    }
    l->drawn = keep;
    float offset = 0;
    for (uint32_t n = 0; n < shownRows.size(); ++n) {
        const uint32_t r = shownRows[n];
        // Drawing an earlier row may have run the parent, which can shorten the list while
        // shownRows still holds the old indices.
        if (r >= l->rows.Count())
            return;
        // Adds the gap between data rows but not between the header and the first one: a header of
        // 20, rows of 16 and a gap of 2 give offsets 0, 20 and 38.
        if (n && !(HasHeader(l) && n == 1))
            offset += m.rowGap;
        // Done even when the text layer is not painted, because the selection box and hit testing
        // read the positions.
        LayoutRow(l, r, offset, m);
        if ((paint->layers & TEXT_LAYER_MASK) && !DrawRow(l, r))
            return;
        offset += RowHeight(l, r);
    }
    if (!(paint->layers & SELECTION_LAYER_MASK) || l->selection < 0)
        return;
    const uint32_t sel = uint32_t(l->selection);
    // Looks for the selection among the shown rows, so one that is scrolled out draws no box.
    // Starting after the header keeps that row out.
    for (uint32_t n = HeaderRows(l); n < shownRows.size(); ++n) {
        if (shownRows[n] != sel || !l->rows[sel]->cells.Count())
            continue;
        const Cell *cell = l->rows[sel]->cells[0];
        const FrameRect rect{cell->x, cell->y, cell->x + l->innerW, cell->y + cell->h};
        FrameDrawRect(l->frameId, 1, 0, &rect, CTL_LAYER_BOX, nullptr);
    }
}

// The cell under a point of the frame, {-1, -1} when none.
CtlListCellRef HitTest(CtlList *l, FramePoint p) {
    const CtlListMetrics m = Metrics(l->frameId);
    // Tests the rows of the last paint that still exist, using the positions it stored; before the
    // first paint there are none.
    const uint32_t shown = ShownExisting(l);
    for (uint32_t n = 0; n < shown; ++n) {
        const uint32_t r = ShownRow(l, n);
        const Row *row = l->rows[r];
        for (uint32_t c = 0; c < row->cells.Count(); ++c) {
            const Cell *cell = row->cells[c];
            // The gap above a row counts as part of it, so the pointer does not fall between rows;
            // row 0 gets none. Ranges include the lower edge and leave out the upper, so touching
            // rows do not both match.
            const float h = cell->h + (r != 0 ? m.rowGap : 0);
            if (cell->x <= p.x && p.x < cell->x + ColumnWidth(l, c, l->innerW) && cell->y <= p.y &&
                p.y < cell->y + h)
                return {int32_t(r), int32_t(c)};
        }
    }
    return {-1, -1};
}

void Notify(CtlList *l, int32_t code, intptr_t value) {
    FrameNotifyParent(l->frameId, code, value, 0);
}

// Notifications carry positions in the parent's coordinates, while mouse messages arrive in the
// list's own.
FramePoint ToParent(const CtlList *l, FramePoint p) {
    return FrameMapPoint(l->frameId, p, FrameGetParent(l->frameId));
}

// Changes the selection and scrolls it into view. An unselectable row clears the selection
// instead, and with the no-selection style nothing happens, not even the notification.
void Select(CtlList *l, int32_t r, bool notify) {
    if (l->styles & CTL_LIST_STYLE_NO_SELECTION)
        return;
    ASSERTMSG(r == -1 || IsItem(l, uint32_t(r)), "index == (unsigned)-1 || IsItem(index)");
    if (r != l->selection) {
        if (r != -1 && !Selectable(l, uint32_t(r)))
            r = -1;
        l->selection = r;
        // Without a paint since the last scroll, shown is 0 and says nothing about what is
        // visible, so no scrolling is tried.
        if (r != -1 && l->shown) {
            const int32_t top = int32_t(l->first + HeaderRows(l));
            // A row above the view becomes the first one. ScrollTo counts data rows, so the header
            // is taken off: with a header, row 8 gives first 7.
            if (r < top)
                ScrollTo(l, r - int32_t(HeaderRows(l)));
            else if (r > int32_t(l->first + l->shown) - 1)
                ScrollTo(l, r - int32_t(l->shown) + 1);
        }
        FrameInvalidate(l->frameId);
    }
    // Sent even if the selection stayed the same, so a click on the selected row still reaches the
    // parent. The parent may destroy the list here, so callers check before going on.
    if (notify)
        Notify(l, CTL_LIST_NOTIFY_SELECTED, l->selection);
}

void ResetHover(CtlList *l) {
    l->hover = {-1, -1};
}

void Invalidate(CtlList *l) {
    FrameInvalidateSize(l->frameId);
    FrameInvalidate(l->frameId);
}

// Takes an array with one record per column; the first record's index places the row. Without an
// index, or with one past the end, the row goes last.
void AddRow(CtlList *l, const CtlListItem *items) {
    ASSERTMSG(items, "msg");
    uint32_t insert = l->rows.Count();
    if (items[0].fieldMask & CtlListItem::FIELD_INDEX)
        insert = std::min(items[0].index, insert);
    ASSERTMSG(!(HasHeader(l) && insert == CTL_LIST_INDEX_HEADER) || !l->rows.Count(),
              "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    Row *row = new (MEMALLOC(sizeof(Row))) Row{};
    for (uint32_t c = 0; c < l->widths.Count(); ++c)
        row->cells.Add(NewCell(l, &items[c]));
    *l->rows.Insert(insert) = row;
    // The stored hover is a row index and may now name a different row. The next mouse move finds
    // it afresh.
    ResetHover(l);
    // Keeps the same row selected: with row 4 selected, inserting at 2 moves the selection to 5,
    // and inserting at 5 leaves it.
    if (l->selection >= int32_t(insert))
        ++l->selection;
    Invalidate(l);
    SetBarRange(l);
}

// Tells the parent while the row still exists, then frees it and repairs first and the selection.
// The header cannot be removed.
void RemoveRow(CtlList *l, uint32_t index) {
    ASSERTMSG(IsItem(l, index), "IsItem(index)");
    ASSERTMSG(!HasHeader(l) || index != CTL_LIST_INDEX_HEADER,
              "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    ResetHover(l);
    const FrameId id = l->frameId;
    if (l->rows[index]->cells.Count()) {
        Notify(l, CTL_LIST_NOTIFY_ROW_REMOVED, int32_t(index));
        // The parent may have destroyed the list or shortened it while being told, so the index is
        // tested again before the row is freed.
        if (!FrameIsValid(id) || !IsItem(l, index))
            return;
    }
    FreeRow(l, l->rows[index]);
    l->rows.Delete(index);
    l->first = std::min(l->first, MaxFirst(l));
    const int32_t sel = l->selection;
    if (sel >= int32_t(index)) {
        if (sel > int32_t(index)) {
            --l->selection;
        } else {
            // The row that took its place, else the nearest selectable one
            // above it, else below it; after the last row, the new last.
            const int32_t count = int32_t(l->rows.Count());
            const int32_t lowest = int32_t(HeaderRows(l));
            const int32_t start = std::min(int32_t(index), count - 1);
            int32_t found = -1;
            for (int32_t r = start; r >= lowest && found < 0; --r)
                found = Selectable(l, uint32_t(r)) ? r : -1;
            for (int32_t r = start + 1; r < count && found < 0; ++r)
                found = Selectable(l, uint32_t(r)) ? r : -1;
            // Select does its work only when the row differs, and found may equal the old index.
            // Clearing first makes it scroll and repaint; if nothing selectable is left, the
            // selection stays -1.
            l->selection = -1;
            Select(l, found, true);
            if (!FrameIsValid(id))
                return;
        }
    }
    Invalidate(l);
    SetBarRange(l);
}

// Removes the data rows from the end and keeps the header. The parent hears of each row that has
// cells, but not of the selection being cleared.
void Clear(CtlList *l) {
    const FrameId id = l->frameId;
    while (l->rows.Count() > HeaderRows(l)) {
        const uint32_t index = l->rows.Count() - 1;
        if (l->rows[index]->cells.Count()) {
            Notify(l, CTL_LIST_NOTIFY_ROW_REMOVED, int32_t(index));
            if (!FrameIsValid(id))
                return;
            // The parent changed the number of rows while being told, so the loop starts over with
            // the new last row.
            if (index != l->rows.Count() - 1)
                continue;
        }
        FreeRow(l, l->rows[index]);
        l->rows.Delete(index);
    }
    l->selection = -1;
    ResetHover(l);
    Remeasure(l);
    FrameInvalidateLayout(id);
    Invalidate(l);
    if (const FrameId bar = Bar(l)) {
        const CtlScrollRange range{0, 0};
        CtlSendMsg79Arg(bar, &range);
    }
    ComputePage(l, Metrics(id).rowGap);
}

// dstIndex is the row's index after the move, as the row is taken out before being put back. The
// header can be neither source nor target.
void MoveRow(CtlList *l, const CtlListMove *m) {
    ASSERTMSG(m, "msg");
    ASSERTMSG(IsItem(l, m->srcIndex), "IsItem(msg.srcIndex)");
    ASSERTMSG(IsItem(l, m->dstIndex), "IsItem(msg.dstIndex)");
    ASSERTMSG(!HasHeader(l) || (m->srcIndex != CTL_LIST_INDEX_HEADER && m->dstIndex != CTL_LIST_INDEX_HEADER),
              "!header || (msg.srcIndex != CTL_LIST_INDEX_HEADER && msg.dstIndex != CTL_LIST_INDEX_HEADER)");
    const uint32_t src = m->srcIndex, dst = m->dstIndex;
    Row *row = l->rows[src];
    l->rows.Delete(src);
    *l->rows.Insert(dst) = row;
    // The selection follows its row. Moving 2 to 5 turns a selection of 2 into 5, 3 to 5 into 2 to
    // 4, and leaves 6 alone; moving 5 to 2 shifts 2 to 4 up by one.
    const int32_t sel = l->selection;
    if (sel == int32_t(src))
        l->selection = int32_t(dst);
    else if (src < dst && sel > int32_t(src) && sel <= int32_t(dst))
        --l->selection;
    else if (dst < src && sel >= int32_t(dst) && sel < int32_t(src))
        ++l->selection;
    ResetHover(l);
    FrameInvalidate(l->frameId);
}

// A read-only view of a cell as the record that wrote it.
CtlListItem View(const Cell *cell, uint32_t row, uint32_t column) {
    // The pointers lead into the cell itself and stay good only while the cell lives and its text
    // is not set again.
    CtlListItem v{};
    v.fieldMask = cell->fieldMask;
    v.dataBytes = cell->dataBytes;
    v.data = cell->data;
    v.flags = cell->flags;
    v.imageCount = cell->imageCount;
    v.images = cell->images;
    v.index = row;
    v.column = column;
    v.value = cell->value;
    v.text = const_cast<char16_t *>(CtlTextDisplayed(&cell->text));
    v.colour = cell->colour;
    v.textStyle = cell->textStyle;
    return v;
}

// Sorts the data rows by one column; the header stays in place. The rows themselves do not change,
// only their order in the array.
void Sort(CtlList *l, const CtlListSortBy *by) {
    ASSERTMSG(by && by->func, "msg");
    ASSERTMSG(by->column < l->widths.Count(), "column < m_widths.Count()");
    const uint32_t firstData = HeaderRows(l);
    const uint32_t count = l->rows.Count() - firstData;
    struct Keyed {
        Row *row;
        CtlListItem view;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Row *row = l->rows[firstData + i];
        keyed.push_back({row, View(row->cells[by->column], firstData + i, by->column)});
    }
    const CtlListSortFunc func = by->func;
    // func answers nonzero when its first record belongs after its second, hence the swapped
    // arguments. Rows that compare equal keep their order, so sorting by one column and then
    // another keeps the first order within ties.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [func](const Keyed &a, const Keyed &b) { return func(&b.view, &a.view) != 0; });
    // Remembered by pointer, since the index is about to change; the loop below looks up where the
    // row went.
    Row *selected = l->selection >= 0 ? l->rows[uint32_t(l->selection)] : nullptr;
    bool moved = false;
    for (uint32_t i = 0; i < count; ++i) {
        moved = moved || l->rows[firstData + i] != keyed[i].row;
        l->rows[firstData + i] = keyed[i].row;
        if (keyed[i].row == selected)
            l->selection = int32_t(firstData + i);
    }
    if (!moved)
        return;
    ResetHover(l);
    // Rows may differ in height, so a new order at the end of the list can change how many fit on
    // a page.
    ComputePage(l, Metrics(l->frameId).rowGap);
    FrameInvalidate(l->frameId);
}

Cell *CellAt(CtlList *l, uint32_t row, uint32_t column) {
    ASSERTMSG(row < l->rows.Count(), "rowIndex < m_rowArray.Count()");
    ASSERTMSG(column < l->widths.Count(), "colIndex < m_widths.Count()");
    return l->rows[row]->cells[column];
}

// Tests only the fields named in the record's mask; an empty mask matches every cell.
bool Matches(const Cell *cell, const CtlListItem *m) {
    const uint32_t mask = m->fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        const char16_t *decoded = CtlTextDisplayed(&cell->text);
        // The given text is compared with the coded text at the start of the buffer, not with the
        // decoded text that follows it. A cell with no displayed text does not match.
        if (!decoded || !m->text || StrCmp(cell->text.chars.Ptr(), m->text))
            return false;
    }
    if ((mask & CtlListItem::FIELD_FLAGS) && cell->flags != m->flags)
        return false;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // Compares the leading images only: a record with 2 images matches a cell holding 3 if the
        // first two agree, and a count of 0 matches. Data works the same way.
        if (m->imageCount > cell->imageCount ||
            (m->imageCount && MemCmp(cell->images, m->images, sizeof(uint32_t) * m->imageCount)))
            return false;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (m->dataBytes > cell->dataBytes || (m->dataBytes && MemCmp(cell->data, m->data, m->dataBytes)))
            return false;
    }
    if ((mask & CtlListItem::FIELD_VALUE) && cell->value != m->value)
        return false;
    if ((mask & CtlListItem::FIELD_STYLE) && (cell->textStyle != m->textStyle || cell->colour != m->colour))
        return false;
    return true;
}

// Searches one column from the first data row down and writes the row into the record's index,
// UINT32_MAX when there is none. The index passed in is overwritten, so it cannot serve as a
// starting point.
void Find(CtlList *l, CtlListItem *m) {
    ASSERTMSG(m, "msg");
    ASSERTMSG(m->column < l->widths.Count(), "column < m_widths.Count()");
    m->index = UINT32_MAX;
    for (uint32_t r = HeaderRows(l); r < l->rows.Count(); ++r) {
        if (Matches(l->rows[r]->cells[m->column], m)) {
            m->index = r;
            return;
        }
    }
}

// Copies the requested fields into buffers that the caller supplies; textSize, imageCount and
// dataBytes state their capacity.
void GetItem(CtlList *l, CtlListItem *m) {
    ASSERTMSG(m, "msg");
    ASSERTMSG(!(m->fieldMask & CtlListItem::FIELD_IMAGES) || m->images,
              "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
    ASSERTMSG(!(m->fieldMask & CtlListItem::FIELD_DATA) || m->data,
              "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
    ASSERTMSG(m->column < l->widths.Count(), "field.column < m_widths.Count()");
    // UINT32_MAX asks for the selected row. With no selection, -1 turns into UINT32_MAX again,
    // fails the range test and is reported back as not found.
    const uint32_t row = m->index == UINT32_MAX ? uint32_t(l->selection) : m->index;
    if (row >= l->rows.Count()) {
        m->index = UINT32_MAX;
        return;
    }
    const Cell *cell = l->rows[row]->cells[m->column];
    if ((m->fieldMask & CtlListItem::FIELD_TEXT) && m->text && m->textSize) {
        const char16_t *decoded = CtlTextDisplayed(&cell->text);
        StrCopy(m->text, decoded ? decoded : u"", m->textSize);
    }
    if (m->fieldMask & CtlListItem::FIELD_FLAGS)
        m->flags = cell->flags;
    if (m->fieldMask & CtlListItem::FIELD_VALUE)
        m->value = cell->value;
    if (m->fieldMask & CtlListItem::FIELD_STYLE) {
        m->colour = cell->colour;
        m->textStyle = cell->textStyle;
    }
    if (m->fieldMask & CtlListItem::FIELD_IMAGES) {
        const uint32_t n = std::min(m->imageCount, cell->imageCount);
        if (n)
            std::memcpy(m->images, cell->images, sizeof(uint32_t) * n);
        // Tells the caller how many images were really copied, which may be fewer than there was
        // room for.
        m->imageCount = n;
    }
    if (m->fieldMask & CtlListItem::FIELD_DATA) {
        const uint32_t n = std::min(m->dataBytes, cell->dataBytes);
        if (n)
            std::memcpy(m->data, cell->data, n);
    }
}

// Rewrites fields of an existing cell. Images and data are copied into the arrays made by NewCell,
// so they may be shorter than at creation but not longer.
void SetItem(CtlList *l, const CtlListItem *m) {
    ASSERTMSG(m, "msg");
    ASSERTMSG(m->index < l->rows.Count(), "msg.index < m_rowArray.Count()");
    Cell *cell = CellAt(l, m->index, m->column);
    const uint32_t mask = m->fieldMask;
    ASSERTMSG(!(mask & CtlListItem::FIELD_IMAGES) || m->images, "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.images");
    ASSERTMSG(!(mask & CtlListItem::FIELD_IMAGES) || m->imageCount <= cell->imageCount,
              "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
    ASSERTMSG(!(mask & CtlListItem::FIELD_DATA) || m->data, "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.data");
    ASSERTMSG(!(mask & CtlListItem::FIELD_DATA) || m->dataBytes <= cell->dataBytes,
              "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
    // Replaces the mask rather than adding to it, so an update without FIELD_STYLE makes the text
    // use the default style again.
    cell->fieldMask = mask;
    if ((mask & CtlListItem::FIELD_TEXT) && m->text) {
        Decode(l, cell, m->text);
        FrameInvalidateSize(l->frameId);
    }
    if ((mask & CtlListItem::FIELD_IMAGES) && m->imageCount)
        std::memcpy(cell->images, m->images, sizeof(uint32_t) * m->imageCount);
    if ((mask & CtlListItem::FIELD_DATA) && m->dataBytes)
        std::memcpy(cell->data, m->data, m->dataBytes);
    if (mask & CtlListItem::FIELD_FLAGS)
        cell->flags = m->flags;
    if (mask & CtlListItem::FIELD_VALUE)
        cell->value = m->value;
    if (mask & CtlListItem::FIELD_STYLE) {
        cell->colour = m->colour;
        cell->textStyle = m->textStyle;
    }
    cell->measuredGen = 0;
    FrameInvalidate(l->frameId);
}

// Makes cells measure again after something outside the list changed their look. -1 stands for
// all: both -1 is the whole list, row -1 one column, and column -1 one row.
void Refresh(CtlList *l, const CtlListCellRef *ref) {
    ASSERTMSG(ref, "msg");
    if (ref->row == -1 && ref->column == -1) {
        Remeasure(l);
    } else if (ref->row == -1) {
        ASSERTMSG(uint32_t(ref->column) < l->widths.Count(), "field.column < m_widths.Count()");
        for (uint32_t r = 0; r < l->rows.Count(); ++r)
            l->rows[r]->cells[uint32_t(ref->column)]->measuredGen = 0;
    } else {
        ASSERTMSG(uint32_t(ref->row) < l->rows.Count(), "field.row < m_rowArray.Count()");
        Row *row = l->rows[uint32_t(ref->row)];
        for (uint32_t c = 0; c < row->cells.Count(); ++c) {
            if (ref->column == -1 || uint32_t(ref->column) == c)
                row->cells[c]->measuredGen = 0;
        }
    }
    Invalidate(l);
}

// Receives decoded text for the cell whose id comes back in param. An unknown id is normal: the
// cell was freed or given new text after asking.
void TextArrived(CtlList *l, const FrameMsgText *t) {
    const auto found = l->byTextId.find(uint32_t(t->param));
    if (found == l->byTextId.end())
        return;
    Cell *cell = found->second;
    ASSERTMSG(cell->text.decodedStart == -1, "item->offsetResolved == (unsigned)-1");
    CtlTextAppendDecoded(&cell->text, t->text);
    cell->measuredGen = 0;
    Invalidate(l);
}

// Asks for all texts again when the language changes. The coded form is kept ahead of the decoded
// one in the buffer, so it can be sent once more.
void Redecode(CtlList *l) {
    for (uint32_t r = 0; r < l->rows.Count(); ++r) {
        Row *row = l->rows[r];
        for (uint32_t c = 0; c < row->cells.Count(); ++c) {
            Cell *cell = row->cells[c];
            if (!cell->textId)
                continue;
            const uint32_t length = cell->text.decodedStart > 0 ? uint32_t(cell->text.decodedStart)
                                                                : cell->text.chars.Count();
            // Copied out because the source would otherwise lie inside the very text that Decode
            // sets.
            std::vector<char16_t> coded(cell->text.chars.Ptr(), cell->text.chars.Ptr() + length);
            Decode(l, cell, coded.data());
            cell->measuredGen = 0;
        }
    }
    Invalidate(l);
}

// Sign that turns a scroll direction into a change of first; a bottom-origin list runs the other
// way.
int32_t Step(const CtlList *l) {
    return BottomOrigin(l) ? -1 : 1;
}

// ScrollTo clamps whatever results from these sums, so no case checks its range.
void BarNotify(CtlList *l, const FrameMsgNotify *n) {
    const int32_t d = Step(l);
    const int32_t first = int32_t(l->first);
    const int32_t shown = int32_t(l->shown);
    switch (n->notifyCode) {
    case CTL_SCROLL_NOTIFY_STEP_UP: ScrollTo(l, first + d); break;
    case CTL_SCROLL_NOTIFY_STEP_DOWN: ScrollTo(l, first - d); break;
    case CTL_SCROLL_NOTIFY_PAGE_UP: ScrollTo(l, first + d * (shown - 1)); break;
    case CTL_SCROLL_NOTIFY_PAGE_DOWN: ScrollTo(l, first - d * (shown + 1)); break;
    case CTL_SCROLL_NOTIFY_GOTO: {
        const int32_t value = int32_t(n->param1);
        ScrollTo(l, BottomOrigin(l) ? int32_t(l->rows.Count()) - shown - value : value);
        break;
    }
    default: break;
    }
}

// Steps to the next selectable row in the key's direction, passing over unselectable ones: from 4,
// with row 5 unselectable, Down goes to 6. With nothing selected, Down starts at row 0 and Up at
// the last. If no row qualifies, the selection stays.
void KeyDown(CtlList *l, const FrameMsgKey *key) {
    int32_t r = l->selection;
    const int32_t count = int32_t(l->rows.Count());
    switch (key->code) {
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        for (int32_t i = r < 0 ? 0 : r + 1; i < count; ++i) {
            if (Selectable(l, uint32_t(i))) {
                r = i;
                break;
            }
        }
        break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        for (int32_t i = r < 0 ? count - 1 : r - 1; i >= 0; --i) {
            if (Selectable(l, uint32_t(i))) {
                r = i;
                break;
            }
        }
        break;
    default: break;
    }
    Select(l, r, true);
}

// Selects the row under the pointer, then reports a double click or a press. Clicks on the header,
// on unselectable rows or outside the cells change nothing here.
void MouseDown(CtlList *l, const FrameMsgMouse *mouse) {
    const CtlListCellRef hit = HitTest(l, {mouse->x, mouse->y});
    if (hit.row < 0 || !Selectable(l, uint32_t(hit.row)) || (HasHeader(l) && hit.row == 0))
        return;
    const FrameId id = l->frameId;
    Select(l, hit.row, true);
    // The parent has just heard of the selection and may have removed the row or the whole list.
    if (!FrameIsValid(id) || !IsItem(l, uint32_t(hit.row)))
        return;
    const FramePoint p = ToParent(l, {mouse->x, mouse->y});
    if (mouse->button == 0 && (mouse->flag & 1)) {
        CtlListNotifyPoint n{hit.row, hit.column, p.x, p.y};
        Notify(l, CTL_LIST_NOTIFY_DOUBLE_CLICK, reinterpret_cast<intptr_t>(&n));
    } else if (mouse->buttonState == FRAME_MOUSE_BUTTON0) {
        const Cell *cell = l->rows[uint32_t(hit.row)]->cells[uint32_t(hit.column)];
        CtlListNotifyPress n{hit.row,     hit.column, cell->value, p.x, p.y, mouse->x - cell->x, mouse->y - cell->y,
                             ColumnWidth(l, uint32_t(hit.column), l->innerW), cell->h, mouse->buttonState,
                             mouse->modifiers};
        Notify(l, CTL_LIST_NOTIFY_PRESS, reinterpret_cast<intptr_t>(&n));
    }
}

// The row and column must exist. The parent gets the point in its own coordinates and also
// relative to the cell.
void NotifyHover(CtlList *l, int32_t code, CtlListCellRef ref, FramePoint at) {
    const Cell *cell = l->rows[uint32_t(ref.row)]->cells[uint32_t(ref.column)];
    const FramePoint p = ToParent(l, at);
    CtlListNotifyHover n{ref.row, ref.column, cell->value, p.x, p.y, at.x - cell->x, at.y - cell->y};
    Notify(l, code, reinterpret_cast<intptr_t>(&n));
}

void MouseMove(CtlList *l, const FrameMsgMouse *mouse) {
    // No hover changes while a button is held.
    if (mouse->buttonState)
        return;
    const CtlListCellRef hit = HitTest(l, {mouse->x, mouse->y});
    if (hit.row == l->hover.row && hit.column == l->hover.column)
        return;
    const FrameId id = l->frameId;
    const CtlListCellRef old = l->hover;
    // Stored before the parent is told, so that a nested call sees the new state and the same
    // change is not reported twice.
    l->hover = hit;
    if (old.row >= 0 && IsItem(l, uint32_t(old.row))) {
        NotifyHover(l, CTL_LIST_NOTIFY_LEAVE_CELL, old, {mouse->x, mouse->y});
        if (!FrameIsValid(id))
            return;
    }
    // The leave notification may have removed rows or reset the hover; entering is reported only
    // if the cell still stands as the hovered one.
    if (hit.row >= 0 && IsItem(l, uint32_t(hit.row)) && l->hover.row == hit.row)
        NotifyHover(l, CTL_LIST_NOTIFY_ENTER_CELL, hit, {mouse->x, mouse->y});
}

// Reports a drag only while it is over a cell. The value is that of the row's first cell, while
// the offsets are relative to the cell that was hit.
void Drag(CtlList *l, int32_t code, const FrameMsgDrag *drag) {
    const CtlListCellRef hit = HitTest(l, {drag->x, drag->y});
    if (hit.row < 0)
        return;
    const Row *row = l->rows[uint32_t(hit.row)];
    const Cell *cell = row->cells[uint32_t(hit.column)];
    const FramePoint p = ToParent(l, {drag->x, drag->y});
    CtlListNotifyDrag n{hit.row, row->cells[0]->value, p.x, p.y, drag->x - cell->x, drag->y - cell->y, drag};
    Notify(l, code, reinterpret_cast<intptr_t>(&n));
}

void Release(CtlList *l, int32_t code, const CtlListPoint *at) {
    ASSERTMSG(at, "msg");
    // A row of -1 stands for the selected row.
    const int32_t row = at->row == -1 ? l->selection : at->row;
    const FramePoint p = ToParent(l, {at->x, at->y});
    CtlListNotifyPoint n{row, 0, p.x, p.y};
    Notify(l, code, reinterpret_cast<intptr_t>(&n));
}

// Preferred size: rows from the first while they fit, measured within the
// width offered, without touching what the last layout measured.
void MeasureSelf(CtlList *l, const FrameMsgMeasure *m) {
    const CtlListMetrics metrics = Metrics(l->frameId);
    const float columns = float(l->widths.Count());
    const float availW = m->maxWidth - metrics.leftBorder - metrics.rightBorder - metrics.columnGap * (columns - 1);
    const float availH = m->maxHeight - metrics.topBorder - metrics.bottomBorder;
    float height = 0, widest = 0;
    for (uint32_t r = 0; r < l->rows.Count(); ++r) {
        const Row *row = l->rows[r];
        float w = 0, h = 0;
        for (uint32_t c = 0; c < row->cells.Count(); ++c) {
            const FrameSize s = l->painter->Measure(l, r, c, row->cells[c], {ColumnWidth(l, c, availW), availH});
            // If the parent disturbed the row, the function leaves without writing a size.
            if (!FrameIsValid(l->frameId) || r >= l->rows.Count() || l->rows[r] != row)
                return;
            w += s.w;
            h = std::max(h, s.h);
        }
        const bool gap = r > HeaderRows(l);
        const float need = h + (gap ? metrics.rowGap : 0);
        if (height + need > availH + 0.00001f)
            break;
        height += need;
        // The width wanted is that of the widest row that fits, summed over its cells, not that of
        // the widest cell.
        widest = std::max(widest, w);
    }
    m->size[0] = widest + metrics.leftBorder + metrics.rightBorder + metrics.columnGap * (columns - 1);
    m->size[1] = height + metrics.topBorder + metrics.bottomBorder;
}

void Create(CtlList *l, const FrameMsgHdr *hdr, const CtlListCreate *create) {
    const FrameId id = hdr->frameId;
    FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON2 | FRAME_MOUSE_WHEEL, 0);
    // The language message triggers Redecode.
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    FrameCreate(id, 0, BAR_CODE, CtlScrollProc, 0, nullptr);
    const bool left = hdr->styles & CTL_LIST_STYLE_SCROLLBAR_LEFT;
    FrameAddLayoutItem(id, BAR_CODE, left ? 0x900 : 0xA00, FRAME_ITEM_PREVIOUS);
    if (create) {
        ASSERTMSG(create->columns, "create->columns");
        float remaining = 1;
        // The caller's fractions are used for all columns but the last, which takes what is left:
        // 0.25 and 0.25 with three columns give a last one of 0.5. With innerW 200 that is 50, 50
        // and 100.
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            const float w = create->widths[c];
            ASSERTMSG(w > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERTMSG(w <= remaining, "colWidth <= remainingWidth");
            l->widths.Add(w);
            remaining -= w;
        }
        l->widths.Add(std::max(remaining, 0.0f));
    } else {
        l->widths.Add(1.0f);
    }
    if (hdr->styles & CTL_LIST_STYLE_HEADER) {
        ASSERTMSG(create, "create");
        ASSERTMSG(create->headerItems, "create->headerItems");
        // A copy, because the caller's header records are constant and need changes: they are
        // forced to the header's index and made unselectable, so keys and clicks pass them by.
        std::vector<CtlListItem> items(create->headerItems, create->headerItems + l->widths.Count());
        for (CtlListItem &item : items) {
            item.fieldMask |= CtlListItem::FIELD_INDEX;
            item.index = CTL_LIST_INDEX_HEADER;
            // Flags without their mask bit were never set by the caller, so they are dropped
            // rather than combined.
            item.flags = (item.fieldMask & CtlListItem::FIELD_FLAGS) ? item.flags | CTL_LIST_FLAG_UNSELECTABLE
                                                                       : CTL_LIST_FLAG_UNSELECTABLE;
            item.fieldMask |= CtlListItem::FIELD_FLAGS;
        }
        AddRow(l, items.data());
    }
    ComputePage(l, 0);
}

// param points at the frame's slot for the instance pointer; the slot is null before creation.
CtlList *Get(const FrameMsgHdr *hdr) {
    return reinterpret_cast<CtlList *>(*hdr->param);
}

}  // namespace

int32_t CtlListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // These messages come first because they must work without an instance, or make or end it. The
    // second switch relies on one being there.
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr->param, "!obj");
        ASSERTMSG(!((hdr->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) && (hdr->styles & CTL_LIST_STYLE_HEADER)),
                  "!(origin bottom && header)");
        auto *l = CtlInstanceCreate<CtlList>(hdr);
        // Chosen once here; a later change of the owner-draw style does not switch the painter.
        l->painter = (hdr->styles & CTL_LIST_STYLE_OWNER_DRAW) ? static_cast<const CListPainter *>(&s_parentPainter)
                                                                : &s_ownPainter;
        l->frameId = id;
        // Set before Create runs, because AddRow and ComputePage already ask for the header style.
        l->styles = hdr->styles;
        l->selection = -1;
        l->hover = {-1, -1};
        l->measureGen = 1;  // pageSize 0: the first count reaches the bar
        Create(l, hdr, reinterpret_cast<const CtlListCreate *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        if (CtlList *l = Get(hdr)) {
            // The rows stay in the array while being freed, as the whole array is dropped right
            // after.
            for (uint32_t r = 0; r < l->rows.Count(); ++r)
                FreeRow(l, l->rows[r]);
            l->rows.Free();
            l->widths.Free();
            if (l->imageList)
                FrameImageListClose(l->imageList);
            CtlInstanceFree(hdr, l);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    CtlList *l = Get(hdr);
    // The styles can change during the frame's life, so they are refreshed before each message is
    // handled.
    l->styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(l, static_cast<const FrameMsgPaint *>(msg));
        // Handlers that call out may have destroyed the frame, and l with it. Returning at once
        // keeps the default procedure away from a dead frame; the cases below do the same.
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_CREATED: {
        const CtlListMetrics m = Metrics(id);
        if (m.scrollProc && FrameIsValid(id)) {
            if (const FrameId bar = Bar(l))
                FramePushClass(bar, m.scrollProc, 0);
        }
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        KeyDown(l, static_cast<const FrameMsgKey *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        MouseDown(l, static_cast<const FrameMsgMouse *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_OVER:
        // A value of 0 means that the pointer left the list, so the hovered cell is told as well.
        // The hover is cleared first, so a nested message does not report it again.
        if (!FrameMsgValue(msg) && l->hover.row >= 0) {
            const CtlListCellRef old = l->hover;
            ResetHover(l);
            if (IsItem(l, uint32_t(old.row))) {
                const Cell *cell = l->rows[uint32_t(old.row)]->cells[uint32_t(old.column)];
                // This message brings no pointer position, so the cell's own corner is used and
                // the offset within the cell comes out as 0,0.
                NotifyHover(l, CTL_LIST_NOTIFY_LEAVE_CELL, old, {cell->x, cell->y});
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_OVER: {
        // Indexed by the distance from FRAME_MSG_DRAG_END, so it depends on the order of those
        // message ids. The 0 fills the place of an id that these cases do not handle.
        static const int32_t s_codes[5] = {CTL_LIST_NOTIFY_DRAG_END, CTL_LIST_NOTIFY_DRAG_MOVE, CTL_LIST_NOTIFY_DROP,
                                           0, CTL_LIST_NOTIFY_DRAG_OVER};
        Drag(l, s_codes[hdr->msgId - FRAME_MSG_DRAG_END], static_cast<const FrameMsgDrag *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_MOUSE_MOVE:
        MouseMove(l, static_cast<const FrameMsgMouse *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (l->selection >= 0 && (mouse->button == 0 || mouse->button == 2)) {
            const CtlListPoint at{l->selection, 0, mouse->x, mouse->y};
            // Sent through the frame instead of calling Release directly; it comes back to the
            // release cases below, which tell the parent. The row is the selected one, wherever
            // the button was let go.
            FrameSendMsg(id, mouse->button == 0 ? CTL_LIST_MSG_LEFT_RELEASE : CTL_LIST_MSG_RIGHT_RELEASE, &at,
                         nullptr);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // For wheel messages the button field carries the signed wheel movement. One message
        // scrolls by one row, whatever its size.
        const auto delta = int32_t(static_cast<const FrameMsgMouse *>(msg)->button);
        ScrollTo(l, int32_t(l->first) + (delta <= 0 ? Step(l) : -Step(l)));
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == BAR_CODE && n->childId == Bar(l)) {
            BarNotify(l, n);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Size(l, size->width, size->height);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_MEASURE:
        MeasureSelf(l, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        Remeasure(l);
        // Another font changes heights and thus the space the list wants, so the layout is redone
        // as well as the drawing.
        FrameInvalidateLayout(id);
        Invalidate(l);
        break;
    case FRAME_MSG_TEXT:
        TextArrived(l, static_cast<const FrameMsgText *>(msg));
        break;
    case FRAME_MSG_LANGUAGE:
        Redecode(l);
        break;
    case CTL_LIST_MSG_ADD_ROW:
        AddRow(l, static_cast<const CtlListItem *>(msg));
        return 0;
    case CTL_LIST_MSG_CLEAR:
        Clear(l);
        return 0;
    case CTL_LIST_MSG_REMOVE_ROW: {
        const auto index = uint32_t(CtlMsgArg(msg));
        // UINT32_MAX asks for the selected row to be removed; RemoveRow asserts that there is one.
        RemoveRow(l, index == UINT32_MAX ? uint32_t(l->selection) : index);
        return 0;
    }
    case CTL_LIST_MSG_REFRESH:
        Refresh(l, static_cast<const CtlListCellRef *>(msg));
        return 0;
    case CTL_LIST_MSG_FIND:
        Find(l, static_cast<CtlListItem *>(const_cast<void *>(msg)));
        return 0;
    case CTL_LIST_MSG_HIT_TEST: {
        const auto *h = static_cast<const CtlListHit *>(msg);
        ASSERTMSG(h && h->row && h->column, "msg");
        const CtlListCellRef hit = HitTest(l, {h->x, h->y});
        *h->row = hit.row;
        *h->column = hit.column;
        return 0;
    }
    case CTL_LIST_MSG_GET_ITEM:
        GetItem(l, static_cast<CtlListItem *>(const_cast<void *>(msg)));
        return 0;
    case CTL_LIST_MSG_GET_COUNT:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = l->rows.Count();
        return 0;
    case CTL_LIST_MSG_METRICS:
        return 0;  // skins answer
    case CTL_LIST_MSG_GET_FIRST:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = l->first;
        return 0;
    case CTL_LIST_MSG_GET_SELECTION:
        ASSERTMSG(out, "out");
        *static_cast<int32_t *>(out) = l->selection;
        return 0;
    case CTL_LIST_MSG_LEFT_RELEASE:
    case CTL_LIST_MSG_RIGHT_RELEASE:
        Release(l, hdr->msgId == CTL_LIST_MSG_LEFT_RELEASE ? CTL_LIST_NOTIFY_LEFT_RELEASE : CTL_LIST_NOTIFY_RIGHT_RELEASE,
                static_cast<const CtlListPoint *>(msg));
        return 0;
    case CTL_LIST_MSG_MOVE_ROW:
        MoveRow(l, static_cast<const CtlListMove *>(msg));
        return 0;
    case CTL_LIST_MSG_SET_IMAGE_LIST: {
        const auto list = static_cast<HFrameImageList>(const_cast<void *>(msg));
        // The new list is duplicated before the old one is closed, so setting the same list again
        // cannot drop its last reference. The list owns this duplicate and closes it on
        // replacement or destruction.
        HFrameImageList kept = list ? HandleFromRec<HFrameImageList>(HandleDuplicate(HandleToRec(list))) : nullptr;
        if (l->imageList)
            FrameImageListClose(l->imageList);
        l->imageList = kept;
        FrameInvalidate(id);
        return 0;
    }
    case CTL_LIST_MSG_SET_ITEM:
        SetItem(l, static_cast<const CtlListItem *>(msg));
        return 0;
    case CTL_LIST_MSG_SCROLL_TO: {
        const auto index = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(index < l->rows.Count(), "index < m_rowArray.Count()");
        // Takes a row index with the header counted, while ScrollTo counts data rows. Index 0
        // stays 0, so asking for the header shows the top.
        ScrollTo(l, int32_t(index) - int32_t(index ? HeaderRows(l) : 0));
        return 0;
    }
    case CTL_LIST_MSG_PUSH_SCROLL_CLASS: {
        const FrameId bar = Bar(l);
        ASSERTMSG(bar, "scroll");
        FramePushClass(bar, reinterpret_cast<FrameProc>(CtlMsgArg(msg)), 0);
        return 0;
    }
    case CTL_LIST_MSG_SELECT: {
        const auto index = int32_t(CtlMsgArg(msg));
        ASSERTMSG(index == -1 || uint32_t(index) < l->rows.Count(),
                  "index == (unsigned)-1 || index < m_rowArray.Count()");
        // Selecting by message does not notify the parent, unlike selecting by mouse or key.
        Select(l, index, false);
        return 0;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        FrameContentAddTextMsg(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    case CTL_LIST_MSG_SORT:
        Sort(l, static_cast<const CtlListSortBy *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void CtlListAddRow(FrameId list, const CtlListItem *items) {
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, items, nullptr);
}
void CtlListRemoveRow(FrameId list, int32_t row) {
    // Goes through uint32_t so that -1 arrives as UINT32_MAX, the value for the selected row,
    // instead of being widened to a 64-bit -1.
    FrameSendMsg(list, CTL_LIST_MSG_REMOVE_ROW, reinterpret_cast<const void *>(intptr_t(uint32_t(row))), nullptr);
}
uint32_t CtlListGetCount(FrameId list) {
    return CtlSendMsgGetWord(list, CTL_LIST_MSG_GET_COUNT);
}
uint32_t CtlListGetFirstShown(FrameId list) {
    return CtlSendMsgGetWord(list, CTL_LIST_MSG_GET_FIRST);
}
int32_t CtlListGetSelection(FrameId list) {
    // Reads as no selection if nothing answers the message.
    int32_t selection = -1;
    FrameSendMsg(list, CTL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}
void CtlListSelect(FrameId list, int32_t row) {
    CtlSendMsgValue(list, CTL_LIST_MSG_SELECT, uintptr_t(intptr_t(row)));
}
void CtlListScrollTo(FrameId list, uint32_t row) {
    CtlSendMsgValue(list, CTL_LIST_MSG_SCROLL_TO, row);
}
void CtlListMoveRow(FrameId list, uint32_t srcIndex, uint32_t dstIndex) {
    const CtlListMove m{srcIndex, dstIndex};
    FrameSendMsg(list, CTL_LIST_MSG_MOVE_ROW, &m, nullptr);
}
void CtlListGetItem(FrameId list, CtlListItem *item) {
    FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, item, nullptr);
}
void CtlListSetItem(FrameId list, const CtlListItem *item) {
    FrameSendMsg(list, CTL_LIST_MSG_SET_ITEM, item, nullptr);
}
int32_t CtlListFind(FrameId list, CtlListItem *item) {
    FrameSendMsg(list, CTL_LIST_MSG_FIND, item, nullptr);
    // No match leaves UINT32_MAX in the index, which becomes -1 here.
    return int32_t(item->index);
}
CtlListCellRef CtlListHitTest(FrameId list, FramePoint point) {
    CtlListCellRef ref{-1, -1};
    // The message writes its result through these pointers into ref, which therefore has to
    // outlive the send.
    const CtlListHit h{point.x, point.y, &ref.row, &ref.column};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &h, nullptr);
    return ref;
}
void CtlListSort(FrameId list, uint32_t column, CtlListSortFunc func) {
    const CtlListSortBy by{column, func};
    FrameSendMsg(list, CTL_LIST_MSG_SORT, &by, nullptr);
}
uint32_t CtlListGetNextTextId() {
    return s_nextTextId;
}
