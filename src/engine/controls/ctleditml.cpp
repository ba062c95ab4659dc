// The multi-line edit: wrapped lines in a text rectangle, a scroll bar that
// moves by whole lines, and keys that move by lines and pages.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;
// Bottom of the layout rectangle, so low that the height does not cut off lines. The top is 0, so
// laid-out lines have negative y.
constexpr float FAR_DOWN = -1.0e9f;
// Goes to MeasureWidth as the height, large enough not to limit what is measured.
constexpr float MEASURE_WIDE = 1.0e6f;

// A half-open range of display text indices. It stands both for a view of several lines and for
// the drawn part of a single line.
struct Window {
    uint32_t first;
    uint32_t term;
    // The term is the next line's start: only the text's end is held there.
    bool Holds(uint32_t i, uint32_t length) const { return i >= first && (i < term || i == length); }
    bool operator==(const Window &o) const { return first == o.first && term == o.term; }
};

// One laid-out line of the display text: its characters and its place,
// y going down from 0 at the first line's top.
struct Line {
    uint32_t start;
    uint32_t count;  // consumed, break characters included
    // Characters up to here have a place on the line. Measuring, hit testing and the End key stop
    // here, before the break characters that count includes.
    uint32_t drawn;
    float x0, bottom, top;
    uint32_t End() const { return start + count; }
};

// Paint does the layout and works out in advance where each scroll step would lead. The key, wheel
// and scroll bar handlers then pick one of those windows, store it with Apply and call Changed;
// the next Paint finds the line at the window's start and computes the rest anew. Between paints
// the windows, lines and text rectangle therefore describe the last painted state.
class CtlEditMultiLine final : public CtlEdit {
public:
    explicit CtlEditMultiLine(FrameId frameId) : CtlEdit(frameId) {}

    int32_t HitTest(FramePoint point) override;
    void SetText(const char16_t *text) override;
    void Paint(const FrameMsgPaint *paint) override;
    void Created() override;
    bool KeyDown(const FrameMsgKey *key) override;
    void MouseWheel(const FrameMsgMouse *mouse) override;
    void ChildNotify(const FrameMsgNotify *notify) override;

private:
    std::vector<Line> Layout(std::u16string_view text) const;
    void Apply(const Window &w) { m_displayed = w; }
    // The character of a line nearest to x (relative to the text's left).
    uint32_t Nearest(const Window &line, float x) const;
    float LineX(uint32_t start, uint32_t count) const;
    void DrawSpan(uint32_t first, uint32_t term, int32_t kind, float inset, uint32_t layer);
    void ClearWindows();

    Window m_displayed{0, 0};
    Window m_lineUp{0, 0};
    Window m_lineDown{0, 0};
    Window m_pageUp{0, 0};
    Window m_pageDown{0, 0};
    // The view to jump to when the cursor lies outside the displayed window and a one-line step
    // does not reach it.
    Window m_cursorWindow{0, 0};
    // The drawn parts of the cursor's line and its neighbours. A neighbour equal to m_line means
    // there is no line on that side.
    Window m_line{0, 0};
    Window m_lineAbove{0, 0};
    Window m_lineBelow{0, 0};
    // A line number asked for by the scroll bar, or -1 for none. Paint turns it into a position,
    // since lines are known only after layout.
    int32_t m_requestedFirst = -1;
    float m_rememberedX = 0;
    // Asks the next Paint to store the caret's x, which is not known until the changed text has
    // been laid out.
    bool m_rememberX = false;
    FrameRect m_textRect{0, 0, 0, 0};
    // The displayed lines of the last paint, on screen.
    std::vector<Line> m_shown;
    uint32_t m_lineCount = 0;
};

// Reads the sides of m_textRect, so Paint sets that first. The result has at least one line and
// its lines cover the text to its end; Paint relies on both when it indexes lines and looks up the
// cursor.
std::vector<Line> CtlEditMultiLine::Layout(std::u16string_view text) const {
    std::vector<Line> lines;
    const float fontH = FrameGetFontHeight(m_frameId);
    if (!text.empty()) {
        TArray<FrameTextLine> out{64};
        FrameTextParams params{FRAME_TEXT_WANT_LINES, nullptr, nullptr, &out, nullptr};
        const FrameRect rect{m_textRect.x0, FAR_DOWN, m_textRect.x1, 0};
        FrameLayoutText(m_frameId, text.data(), uint32_t(text.size()), &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                        &params, nullptr);
        for (uint32_t i = 0; i < out.Count(); ++i) {
            const FrameTextLine &l = out[i];
            // The line's text points into the buffer that was passed in, so the difference of the
            // pointers is its index.
            const uint32_t start = uint32_t(l.text - text.data());
            lines.push_back({start, l.consumed, l.drawn, l.x0, l.y0, l.y1});
        }
        out.Free();
    }
    if (lines.empty()) {
        // An empty text, or a layout without lines, still gets one line of font height for the
        // caret to stand on.
        lines.push_back({0, uint32_t(text.size()), uint32_t(text.size()), m_textRect.x0, -fontH, 0});
    } else if (lines.back().End() < text.size()) {
        // If the layout stopped short, the last line takes the remaining characters, so that no
        // index is left without a line.
        lines.back().count = uint32_t(text.size()) - lines.back().start;
    }
    // A text that ends with a line break has an empty line after it, where
    // the caret goes.
    if (!text.empty() && text.back() == 10 && lines.back().End() == text.size() && lines.back().count) {
        const float top = lines.back().bottom;
        lines.push_back({uint32_t(text.size()), 0, 0, m_textRect.x0, top - fontH, top});
    }
    return lines;
}

// The width of count characters from start, so the result is relative to the line's left. A start
// past the display text's end makes substr throw.
float CtlEditMultiLine::LineX(uint32_t start, uint32_t count) const {
    return MeasureWidth(DisplayText().substr(start), count, MEASURE_WIDE);
}

// Finds the largest number of characters whose width is still at most x, by bisection, then checks
// whether the next boundary is closer. It relies on widths not shrinking as characters are added.
// An x left of the line gives its first index, one beyond it the term.
uint32_t CtlEditMultiLine::Nearest(const Window &line, float x) const {
    const uint32_t limit = line.term - line.first;
    uint32_t lo = 0, hi = limit;
    while (lo < hi) {
        // Rounded up, so that lo = 0 and hi = 1 try 1. Rounded down, mid would equal lo and the
        // loop could spin forever.
        const uint32_t mid = (lo + hi + 1) / 2;
        if (LineX(line.first, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    uint32_t n = Snap(line.first + lo);
    if (n < line.term) {
        const uint32_t next = std::min(NextIndex(n), line.term);
        // With boundaries at 10 and 20, x = 17 is 7 from the left one and 3 from the right one, so
        // the right one wins. A tie stays left.
        if (x - LineX(line.first, n - line.first) > LineX(line.first, next - line.first) - x)
            n = next;
    }
    return n;
}

// Empty windows at 0 make the next Paint begin at the first line. Indices kept from an old text
// would point to unrelated places in the new one.
void CtlEditMultiLine::ClearWindows() {
    m_displayed = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_cursorWindow = {0, 0};
    m_line = m_lineAbove = m_lineBelow = {0, 0};
    m_requestedFirst = -1;
}

void CtlEditMultiLine::SetText(const char16_t *text) {
    m_rememberedX = 0;
    m_cursor = m_selection = 0;
    ClearWindows();
    m_text.assign(text);
    // A held first half belongs to typing in the old text and must not join a character typed into
    // the new one.
    m_pendingHigh = 0;
    CompleteComposition();
    Refilter(false, true);
    Changed();
}

void CtlEditMultiLine::Created() {
    const FrameId id = m_frameId;
    // Preset with the defaults, which a handler of the message may replace. The handler may also
    // destroy the edit, hence the check after it.
    CtlEditChildProcs procs{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameSendMsg(id, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
    if (!FrameIsValid(id))
        return;
    const FrameId bar = FrameCreate(id, 0, CTL_EDIT_CHILD_SCROLL, procs.scroll, 0, nullptr);
    // The bar is created in either case and merely hidden. Paint tests whether it is shown and
    // otherwise leaves its width to the text.
    if (HasStyle(CTL_EDIT_STYLE_NO_SCROLLBAR))
        FrameShow(bar, 0);
    FrameAddLayoutItem(id, CTL_EDIT_CHILD_SCROLL, FRAME_ITEM_ALIGN_RIGHT | FRAME_ITEM_IN_PARENT,
                       FRAME_ITEM_PREVIOUS);
    FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    FrameSetChildOffset(id, {0, 0});
}

void CtlEditMultiLine::DrawSpan(uint32_t first, uint32_t term, int32_t kind, float inset, uint32_t layer) {
    // Line by line over the displayed lines.
    for (const Line &l : m_shown) {
        const uint32_t a = std::max(first, l.start), b = std::min(term, l.start + l.drawn);
        // A line without overlap is skipped, unless nothing is drawn on it and the span runs right
        // across it, as for the blank middle line of "a", two breaks and "b" when everything is
        // selected.
        if (a >= b && !(first <= l.start && term > l.End() && l.drawn == 0))
            continue;
        const float x0 = m_textRect.x0 + LineX(l.start, a - l.start);
        const float x1 = m_textRect.x0 + LineX(l.start, b - l.start);
        // A selection fills the line's height exactly, so the pieces of neighbouring lines meet.
        // Other kinds reach one unit further down and up, and inset pulls their sides in.
        const FrameRect rect{x0 + inset, l.bottom - (kind == CTL_EDIT_RECT_SELECTION ? 0 : 1), x1 - inset,
                             l.top + (kind == CTL_EDIT_RECT_SELECTION ? 0 : 1)};
        FrameDrawRect(m_frameId, kind, 0, &rect, int32_t(layer), nullptr);
        if (!FrameIsValid(m_frameId))
            return;
    }
}

void CtlEditMultiLine::Paint(const FrameMsgPaint *paint) {
    // A copy, because handlers run by the drawing calls can destroy the edit and its members with
    // it. After such a call the id is checked before a member is touched again.
    const FrameId id = m_frameId;
    const uint32_t layers = paint->layers;
    const float cw = paint->width, ch = paint->height;
    if (!PaintBackground(paint))
        return;
    const CtlEditVisual vis = Visual();
    const std::u16string_view text = vis.text;
    const float fontH = FrameGetFontHeight(id);
    const float indicator = IndicatorWidth();
    m_textRect = {std::min(cw, indicator), 0, cw, ch};
    const FrameId bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLL);
    if (bar && FrameIsShown(bar)) {
        const float barW = FrameGetPreferredSize(bar, cw, ch).w;
        m_textRect.x1 = std::max(m_textRect.x0, cw - barW);
        // A gap of a quarter font height before the bar: width 200, bar 16 and font height 12
        // leave the text's right side at 181. The maxima keep a narrow edit from turning the
        // rectangle inside out.
        m_textRect.x1 = std::max(m_textRect.x0, m_textRect.x1 - 0.25f * fontH);
    }
    const float height = m_textRect.y1 - m_textRect.y0;
    const std::vector<Line> lines = Layout(text);
    const uint32_t n = uint32_t(lines.size());
    m_lineCount = n;
    // The small allowance keeps rounding from rejecting lines that fill the height exactly, such
    // as three lines of 12 in 36.
    auto fits = [&](uint32_t a, uint32_t b) {  // lines a..b inclusive
        return lines[a].top - lines[b].bottom <= height + 0.001f;
    };
    // A line's End belongs to the next line. The text's end, or an index left over from a longer
    // text, falls to the last line.
    auto lineOf = [&](uint32_t i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (lines[j].End() > i)
                return j;
        }
        return n - 1;
    };
    const Window whole{0, uint32_t(text.size())};
    uint32_t first = 0, below = n;  // F and G
    if (fits(0, n - 1)) {
        if (bar) {
            CtlSendMsg77Arg(bar, n);
            const CtlScrollRange range{0, int32_t(n) - 1};
            FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            CtlSendMsg78Arg(bar, nullptr);
        }
        // With everything in sight each move leads to the same view, so the handlers' comparisons
        // find no change.
        m_displayed = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_cursorWindow = whole;
    } else {
        // The highest useful first line, from which the text's end still fits. With 10 lines and
        // room for 3 it is 7; starting lower would leave empty space at the bottom.
        uint32_t largest = n - 1;
        while (largest > 0 && fits(largest - 1, n - 1))
            --largest;
        if (m_requestedFirst >= 0) {
            first = std::min(uint32_t(m_requestedFirst), n - 1);
            m_requestedFirst = -1;
        } else {
            // Looks up the line by character index, not by number, so the view stays with its text
            // when the wrapping has changed.
            first = lineOf(m_displayed.first);
        }
        first = std::min(first, largest);
        if (bar) {
            CtlSendMsg77Arg(bar, 1);
            const CtlScrollRange range{0, int32_t(largest)};
            FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            CtlSendMsg78Arg(bar, reinterpret_cast<const void *>(uintptr_t(first)));
        }
        // At least one line is displayed, even when the edit is lower than a line.
        below = first + 1;
        while (below < n && fits(first, below))
            ++below;
        m_displayed = {lines[first].start, lines[below - 1].End()};
        m_lineUp = first > 0 ? Window{lines[first - 1].start + 1, m_displayed.term - lines[below - 1].count}
                             : m_displayed;
        m_lineDown = below < n ? Window{lines[first + 1].start + 1, lines[below].End()} : m_displayed;
        if (first > 0) {
            uint32_t p = first - 1;
            while (p > 0 && fits(p - 1, first - 1))
                --p;
            m_pageUp = {lines[p].start + 1, lines[first].start};
        } else {
            m_pageUp = m_displayed;
        }
        if (below + 1 < n) {
            uint32_t last = below;
            while (last + 1 < n && fits(below, last + 1))
                ++last;
            m_pageDown = {lines[below].start + 1, lines[last].End()};
        } else {
            m_pageDown = m_displayed;
        }
        uint32_t up = lineOf(vis.cursor), down = up;
        while (up > 0 && down + 1 < n && fits(up - 1, down + 1)) {
            --up;
            ++down;
        }
        m_cursorWindow = {lines[up].start, lines[down].End()};
    }
    if (!FrameIsValid(id))
        return;
    // The displayed lines on screen.
    const float shift = m_textRect.y1 - lines[first].top;
    // Kept for HitTest and DrawSpan. The shift brings the first displayed line to the top: in a
    // height of 36, a line with top -24 moves by 60 to 36.
    m_shown.clear();
    for (uint32_t j = first; j < below; ++j) {
        Line l = lines[j];
        l.bottom += shift;
        l.top += shift;
        m_shown.push_back(l);
    }
    // Stands if the cursor is scrolled out of sight; the last displayed line then serves as the
    // current one.
    uint32_t current = uint32_t(m_shown.size()) - 1;
    for (uint32_t j = 0; j < m_shown.size(); ++j) {
        const Line &l = m_shown[j];
        const bool lastOfText = first + j == n - 1;
        if (vis.cursor >= l.start && (vis.cursor < l.End() || (lastOfText && vis.cursor == l.End()))) {
            current = j;
            break;
        }
    }
    const uint32_t currentIndex = first + current;
    auto range = [&](uint32_t j) { return Window{lines[j].start, lines[j].start + lines[j].drawn}; };
    m_line = range(currentIndex);
    m_lineAbove = currentIndex > 0 ? range(currentIndex - 1) : m_line;
    m_lineBelow = currentIndex + 1 < n ? range(currentIndex + 1) : m_line;
    const Line &cur = m_shown[current];
    // Clamps the cursor to the drawn part. For a line starting at 10 with 5 drawn, cursor 7
    // measures 0 characters, 12 measures 2 and 20 measures 5.
    const float cursorX = LineX(cur.start, std::min(vis.cursor, cur.start + cur.drawn) - std::min(vis.cursor, cur.start));
    if (layers & (1u << CTL_LAYER_TEXT)) {
        const uint32_t from = std::min(m_displayed.first, uint32_t(text.size()));
        const uint32_t to = std::min(std::max(from, m_displayed.term), uint32_t(text.size()));
        // Just the displayed part is sent, from a line start and with the rectangle whose width
        // the layout used. An empty part passes an empty string, not a null pointer.
        FrameSendTextMsg(id, CTL_EDIT_MSG_DRAW_TEXT, to > from ? text.data() + from : u"", to - from, &m_textRect, 0,
                         0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (vis.cursor != vis.selection && (layers & (1u << vis.selectionLayer))) {
        DrawSpan(std::min(vis.cursor, vis.selection), std::max(vis.cursor, vis.selection), CTL_EDIT_RECT_SELECTION,
                 0, vis.selectionLayer);
        if (!FrameIsValid(id))
            return;
    }
    const bool caretShown = m_displayed.Holds(vis.cursor, uint32_t(text.size()));
    if (vis.showCaret && caretShown && (layers & (1u << CTL_EDIT_LAYER_CARET))) {
        const FrameRect rect{m_textRect.x0 + cursorX - 1, cur.bottom, m_textRect.x0 + cursorX + 1, cur.top};
        FrameDrawRect(id, CTL_EDIT_RECT_CARET, 0, &rect, CTL_EDIT_LAYER_CARET, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (m_imeOpen) {
        if (layers & (1u << CTL_EDIT_LAYER_INDICATOR)) {
            const float side = std::max(16 * FrameGetPixelSize(), fontH);
            const FrameRect rect{paint->frame.x0, ch - side, paint->frame.x0 + side, ch};
            FrameDrawRect(id, CTL_EDIT_RECT_IME_INDICATOR, 0, &rect, CTL_EDIT_LAYER_INDICATOR, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        // Has to be set before PlaceImeWindows. If the caret is out of sight, the bottom of the
        // text rectangle stands in for its height.
        m_caretX = m_textRect.x0 + cursorX;
        m_caretY = caretShown ? cur.top - fontH : m_textRect.y0;
        PlaceImeWindows(&paint->frame);
    }
    if (layers & (1u << CTL_EDIT_LAYER_HIGHLIGHT)) {
        for (const CtlEditSpan &span : Highlights(uint32_t(text.size()))) {
            DrawSpan(span.first, span.term, span.kind, span.inset, CTL_EDIT_LAYER_HIGHLIGHT);
            if (!FrameIsValid(id))
                return;
        }
    }
    if (m_rememberX) {
        m_rememberedX = cursorX;
        m_rememberX = false;
    }
}

// Uses the lines of the last Paint. They run from top to bottom, so the first one whose bottom
// lies under the point is hit, and a point above the text takes the first line. A point below the
// last line leaves the cursor where it was.
int32_t CtlEditMultiLine::HitTest(FramePoint point) {
    m_rememberX = true;
    if (HintShown()) {
        // The hint is not part of the text, so a click on it has no index of its own.
        m_cursor = 0;
        return 1;
    }
    for (const Line &l : m_shown) {
        if (l.bottom < point.y) {
            m_cursor = std::min(Nearest({l.start, l.start + l.drawn}, point.x - m_textRect.x0), Length());
            return 1;
        }
    }
    return 1;
}

bool CtlEditMultiLine::KeyDown(const FrameMsgKey *key) {
    const FrameId id = m_frameId;
    const bool ctrl = key->modifiers & MOD_CTRL;
    const bool shift = key->modifiers & MOD_SHIFT;
    const uint32_t before = m_cursor;
    const Window shownBefore = m_displayed;
    switch (key->code) {
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        // A read-only edit inserts no break but still reports the Enter. Either notification can
        // end the edit, and then nothing more is done with it.
        if (!m_readOnly && TypeChar(10) && !NotifyParent(CTL_EDIT_NOTIFY_TEXT))
            return false;
        if (!NotifyParent(CTL_EDIT_NOTIFY_ENTER))
            return false;
        Changed();
        return true;
    case KEY_END:
    case KEY_HOME:
        // Remembering the right side makes Up and Down after End go from line end to line end;
        // Home does the same for line starts.
        m_rememberedX = key->code == KEY_END ? m_textRect.x1 - m_textRect.x0 : 0;
        if (ctrl) {
            bool moved = false;
            return KeyDownCommon(key, &moved);
        }
        m_cursor = key->code == KEY_END ? m_line.term : m_line.first;
        break;
    case CTL_KEY_PAGE_DOWN:
        Apply(m_pageDown);
        m_cursor = std::min(m_pageDown.first, Length());
        break;
    case CTL_KEY_PAGE_UP:
        if (m_cursor > 0) {
            Apply(m_pageUp);
            m_cursor = std::min(m_pageUp.first, Length());
        }
        break;
    case CTL_KEY_DOWN:
    case CTL_KEY_UP: {
        const bool down = key->code == CTL_KEY_DOWN;
        const Window &next = down ? m_lineBelow : m_lineAbove;
        // Goes by the remembered x, not the cursor's present one, so passing through a short line
        // does not lose the column.
        if (!(next == m_line))
            m_cursor = Nearest(next, m_rememberedX);
        else if (down ? m_cursor < Length() : m_cursor > 0)
            m_cursor = Nearest(m_line, m_rememberedX);
        const Window &step = down ? m_lineDown : m_lineUp;
        // A single-line step is preferred because it moves the view least. The cursor window is
        // used if the step does not bring the cursor into sight.
        if (!m_displayed.Holds(m_cursor, Length()))
            Apply(step.Holds(m_cursor, Length()) ? step : m_cursorWindow);
        break;
    }
    default: {
        bool moved = false;
        if (!KeyDownCommon(key, &moved))
            return false;
        if (!m_displayed.Holds(m_cursor, Length()))
            Apply(m_lineDown.Holds(m_cursor, Length()) ? m_lineDown : m_cursorWindow);
        else
            m_rememberX = true;
        if (!(m_displayed == shownBefore))
            Changed();
        return true;
    }
    }
    m_cursor = Snap(m_cursor);
    // Without Shift the selection collapses onto the cursor; with it the other end stays and the
    // selection grows or shrinks.
    if (!shift)
        m_selection = m_cursor;
    if (m_cursor != before || !(m_displayed == shownBefore) || !shift)
        Changed();
    PassSelection();
    return FrameIsValid(id);
}

void CtlEditMultiLine::MouseWheel(const FrameMsgMouse *mouse) {
    const Window before = m_displayed;
    // The button field carries the wheel's signed movement here, and a negative one shows lines
    // further down.
    Apply(int32_t(mouse->button) < 0 ? m_lineDown : m_lineUp);
    if (!(m_displayed == before))
        Changed();
}

void CtlEditMultiLine::ChildNotify(const FrameMsgNotify *notify) {
    if (notify->childCode != CTL_EDIT_CHILD_SCROLL)
        return;
    switch (notify->notifyCode) {
    // The bar's value is the number of the first displayed line and rises towards the text's end,
    // so its UP codes move the view down the text.
    case CTL_SCROLL_NOTIFY_STEP_UP: Apply(m_lineDown); break;
    case CTL_SCROLL_NOTIFY_STEP_DOWN: Apply(m_lineUp); break;
    case CTL_SCROLL_NOTIFY_PAGE_UP: Apply(m_pageDown); break;
    case CTL_SCROLL_NOTIFY_PAGE_DOWN: Apply(m_pageUp); break;
    case CTL_SCROLL_NOTIFY_GOTO:
        ASSERTMSG(0 <= int32_t(notify->param1), "0<=(int)msg.notifyData");
        // A line number, not a character index. Paint limits it to the last useful first line.
        m_requestedFirst = int32_t(notify->param1);
        break;
    default:
        return;
    }
    Changed();
}

}  // namespace

CtlEdit *CtlEditMultiLineCreate(FrameId frameId) {
    // Built in place in memory from MEMALLOC, so a plain delete does not match this allocation.
    return new (MEMALLOC(sizeof(CtlEditMultiLine))) CtlEditMultiLine(frameId);
}
