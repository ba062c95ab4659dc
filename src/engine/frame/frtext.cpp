/*
 * Decodes coded strings for frames and lays text out into lines, models and measurements. A decode
 * is remembered under a key made of frame and parameter until its text arrives as a message or it
 * is cancelled. Layout first breaks the text into lines that fit the rectangle, then places them
 * from the top line down, and fills in whatever the caller asked for. Measuring runs the same
 * layout without building models, so both agree on the breaks.
 */
#include "engine/frame/frtext.h"

#include "base/rtl/rtlmath.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfont.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace {

// ---------------------------------------------------------------- decoding

struct PendingDecode {
    // Both values are also in the key; param goes back to the frame with the decoded text.
    FrameId frameId;
    int32_t param;
};
// Ordered by key, whose high half is the frame id: a destroyed frame's
// decodes are one range, not a scan of every pending decode.
std::map<uint64_t, PendingDecode> s_pending;

uint64_t Key(FrameId frameId, int32_t param) {
    // The cast to 32 bits keeps a negative param from spilling into the frame id: frame 5 with
    // param -1 gives 0x00000005FFFFFFFF.
    return (uint64_t(frameId) << 32) | uint32_t(param);
}

void OnDecoded(uintptr_t key, const char16_t *text) {
    // A key that is no longer pending was cancelled or already answered, and its text is dropped.
    auto it = s_pending.find(uint64_t(key));
    if (it == s_pending.end())
        return;
    // Copied and erased before the message is sent, so that the frame can start a new decode with
    // the same param while handling it.
    PendingDecode pending = it->second;
    s_pending.erase(it);
    Frame *frame = FrameFind(pending.frameId);
    if (!frame)
        return;
    FrameMsgText msg{pending.param, text};
    IFrameSend(frame, FRAME_MSG_TEXT, &msg, nullptr);
}

// ------------------------------------------------------------ line breaking

constexpr char16_t s_noBegin[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00B0, 0x00B7,
    0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033, 0x3001, 0x3002, 0x3009, 0x300B,
    0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
    0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01,
    0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F,
    0xFFE0,
};
// Must stay in ascending order, as must the table above, because both are searched with a binary
// search.
constexpr char16_t s_noEnd[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
// Stops the build when an entry is added or lost without the counts being changed too.
static_assert(std::size(s_noBegin) == 71 && std::size(s_noEnd) == 23);

// Tells whether a line starting at q may end before p. The first character has no predecessor to
// look at, so there only a space or control character counts. Between two characters that are not
// CJK the break is at the space itself: in "ab cd" it is allowed before the space, not before the
// c.
bool BreakBefore(const char16_t *q, const char16_t *p) {
    if (p == q)
        return *p <= 32;
    if (*p > 32 && !IsCjkChar(*p) && !IsCjkChar(p[-1]))
        return false;
    return !FrameTextNoBegin(*p) && !FrameTextNoEnd(p[-1]);
}

// One broken line, pointing into the caller's text. The consumed count also covers spaces and a
// line feed that are skipped, so it is never less than the drawn count.
struct WorkLine {
    const char16_t *text;
    uint32_t drawn;
    uint32_t consumed;
    float width;
};

// Also the size of the array of lines that layout keeps on the stack.
constexpr uint32_t MAX_LINES = 1000;

struct Layout {
    HGrFont font;
    float height;
    uint32_t flags;
    bool single;
};

float Width(const Layout &l, const char16_t *text, uint32_t count) {
    if (!count)
        return 0;
    float w = 0;
    // The huge limit makes the font measure the whole run instead of stopping at an edge.
    GrFontMeasure(l.font, text, count, 1e30f, l.height, l.flags, nullptr, &w);
    return w;
}

// One line from text (remaining characters), in width avail.
WorkLine BreakLine(const Layout &l, const char16_t *text, uint32_t remaining, float avail, float indent) {
    // A line feed ends the line whatever fits after it, so only the text
    // before the first one is measured.
    uint32_t lf = 0;
    while (lf < remaining && text[lf] != u'\n' && text[lf])
        ++lf;
    const bool hasLf = lf < remaining && text[lf] == u'\n';
    uint32_t fit = 0;
    float width = 0;
    // An indent wider than the rectangle makes avail negative, hence the clamp to 0. A single line
    // is measured across line feeds.
    GrFontMeasure(l.font, text, l.single ? remaining : lf, std::max(avail, 0.0f), l.height, l.flags, &fit, &width);
    if (l.single)
        return {text, fit, fit, width};
    // The whole piece before the line feed fits. For "ab", a line feed and "cd" it draws 2
    // characters and consumes 3, so the next line starts at the c.
    if (fit == lf)
        return {text, lf, hasLf ? lf + 1 : lf, width};
    uint32_t s = fit;
    // Searches backwards from the first character that did not fit, down to and including 0. The
    // decrement inside the condition lets the unsigned counter end after 0 without wrapping.
    for (uint32_t p = s + 1; p-- > 0;) {
        if (!BreakBefore(text, text + p))
            continue;
        // A space at the break is consumed but not drawn, and spaces before it are trimmed as
        // well. If 4 characters of "ab  cd" fit, the break is at index 3: 2 characters are drawn
        // and 4 consumed.
        uint32_t next = text[p] <= 32 ? p + 1 : p;
        uint32_t drawn = p;
        while (drawn > 0 && text[drawn - 1] <= 32)
            --drawn;
        return {text, drawn, next, Width(l, text, drawn)};
    }
    // Without a place to break, an indented line stays empty and consumes nothing, so the text
    // moves to the next line with its full width. Only the first line has an indent, so this
    // cannot repeat.
    if (indent > 0)
        return {text, 0, 0, 0};
    // Not even one character fits: it takes a line of its own rather than
    // leaving the text where it was.
    if (s == 0)
        s = 1;
    return {text, s, s, Width(l, text, s)};
}

uint32_t KeepOneEffect(uint32_t flags) {
    // Listed by priority, and together they make up the mask 0x59 below. With 0x18 set, 0x08 comes
    // first and 0x10 is dropped; flags outside the mask are kept.
    const uint32_t effects[4] = {0x01, 0x08, 0x40, 0x10};
    uint32_t set = 0;
    for (uint32_t e : effects)
        set += (flags & e) ? 1 : 0;
    if (set < 2)
        return flags;
    for (uint32_t e : effects) {
        if (flags & e)
            return (flags & ~0x59u) | e;
    }
    return flags;
}

float Snap(float v, float pixel) {
    // Rounds to whole pixels: with a pixel of 0.5, 1.3 becomes 1.5. A pixel size of 0 or less
    // leaves the value alone.
    return pixel > 0 ? std::round(v / pixel) * pixel : v;
}

}  // namespace

bool IsCjkChar(char16_t ch) {
    return (ch >= 0x3000 && ch <= 0x9FAF) || (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFF00 && ch <= 0xFFDC);
}

bool FrameTextNoBegin(char16_t ch) {
    return std::binary_search(std::begin(s_noBegin), std::end(s_noBegin), ch);
}

bool FrameTextNoEnd(char16_t ch) {
    return std::binary_search(std::begin(s_noEnd), std::end(s_noEnd), ch);
}

TextRequest *FrameDecodeText(FrameId frameId, const char16_t *coded, int32_t param) {
    ASSERTMSG(coded, "string");
    uint64_t key = Key(frameId, param);
    // A frame has at most one decode per param. A newer one replaces the older, whose callback is
    // cancelled first.
    if (s_pending.erase(key))
        TextDecodeCancel(OnDecoded, uintptr_t(key));
    // Stored before the decode starts, so that OnDecoded finds the entry however early it is
    // called.
    s_pending[key] = {frameId, param};
    return TextDecode(coded, OnDecoded, uintptr_t(key));
}

void FrameCancelTextDecodes(FrameId frameId) {
    // Params are compared as unsigned, so 0 is the lowest key of a frame and negative ones come at
    // the end of its range.
    for (auto it = s_pending.lower_bound(Key(frameId, 0)); it != s_pending.end() && it->second.frameId == frameId;) {
        const uint64_t key = it->first;
        // The key is saved and the iterator moved on before the cancel, since erasing makes the
        // old iterator invalid.
        it = s_pending.erase(it);
        TextDecodeCancel(OnDecoded, uintptr_t(key));
    }
}

void FrameCancelAllTextDecodes() {
    for (const auto &[key, pending] : s_pending)
        TextDecodeCancel(OnDecoded, uintptr_t(key));
    s_pending.clear();
}

uint32_t FrameGetPendingTextDecodes() {
    return uint32_t(s_pending.size());
}

// Coordinates grow upward, so y1 is the top of the rectangle. At least one of params and models
// must be given. With an offset in use, params->offset is both input and output: it tells where
// the first line starts and returns where the last one ended, so a further run of text can
// continue there.
void FrameTextLayout(int32_t frameStyle, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams *params,
                     TArray<HGrModel> *models) {
    ASSERTMSG(params || models, "params || models");
    ASSERTMSG(text, "text");
    FrameTextStyle st = FrameGetTextStyle(style == FRAME_TEXT_STYLE_DEFAULT ? frameStyle : style);
    Layout l{};
    uint32_t styleFontFlags = 0;
    // The font obtained here is closed at the end of the function.
    FrameGetFont(st.font, &l.font, &l.height, &styleFontFlags);
    ASSERTMSG(l.height != 0, "fontHeight");
    l.flags = KeepOneEffect(fontFlags | st.flags | styleFontFlags);
    l.single = (layoutFlags & FRAME_TEXT_SINGLE_LINE) != 0;
    // A colour with zero alpha stands for the colour of the style, which is what measuring passes.
    uint32_t color = (argb >> 24) ? argb : st.color;
    ASSERTMSG(color >> 24, "color.a");
    const float h = l.height;
    const float pixel = FrameGetPixelSize();

    const bool useOffset = params && (params->flags & FRAME_TEXT_USE_OFFSET) && params->offset;
    float top = rect->y1;
    // A negative vertical offset lowers the top, but not below the bottom of the rectangle.
    if (useOffset)
        top = std::max(rect->y0, rect->y1 + params->offset[1]);
    float w = rect->x1 - rect->x0, H = top - rect->y0;
    if (w < 0 || H < 0)
        w = H = 0;
    // Lines are h + 2 apart and the last needs no gap: a height of 58 with h = 10 gives 60 / 12 =
    // 5 lines. One line is allowed however small the rectangle, and a huge height is caught before
    // the conversion to an integer.
    uint32_t maxLines = l.single ? 1 : H > 4194303.0f ? MAX_LINES : uint32_t(std::max(1.0f, std::round((H + 2) / (h + 2))));
    maxLines = std::min(maxLines, MAX_LINES);

    WorkLine lines[MAX_LINES];
    uint32_t count = 0, consumed = 0;
    const float indent = useOffset ? params->offset[0] : 0;
    // Ends at the line limit, at the given length or at a zero character, whichever comes first.
    while (count < maxLines && consumed < length && text[consumed]) {
        float lineIndent = count == 0 ? indent : 0;
        lines[count] = BreakLine(l, text + consumed, length - consumed, w - lineIndent, lineIndent);
        consumed += lines[count].consumed;
        ++count;
    }

    if (params && (params->flags & FRAME_TEXT_WANT_LINES) && params->lines)
        params->lines->Reserve(params->lines->Count() + count);
    // Counts skipped spaces and line feeds too, so the caller can carry on at this index.
    if (params && (params->flags & FRAME_TEXT_WANT_CHARS) && params->chars)
        *params->chars = consumed;
    // Starts inside out, with the minimum at the far edges and the maximum at the near ones, so
    // the first line sets the box. With no lines it stays that way and FrameMeasureText returns an
    // empty size.
    float bounds[4] = {rect->x1, top, rect->x0, rect->y0};

    float y;
    // Finds the lower edge of the first line. For centring, 2 lines with h = 10 form a block of
    // 22, so the first line starts 11 - 10 = 1 above the middle.
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = rect->y0 + float(count ? count - 1 : 0) * (h + 2);
    else if (layoutFlags & FRAME_TEXT_VCENTER)
        y = (top + rect->y0) / 2 + (float(count) * (h + 2) - 2) / 2 - h;
    else
        y = top - h;
    y = std::min(y, top);

    for (uint32_t i = 0; i < count; ++i) {
        const WorkLine &line = lines[i];
        float x = (layoutFlags & FRAME_TEXT_RIGHT)    ? rect->x1 - line.width
                  : (layoutFlags & FRAME_TEXT_CENTER) ? (rect->x0 + rect->x1) / 2 - line.width / 2
                                                      : rect->x0;
        if (useOffset) {
            if (i == 0) {
                bounds[0] = std::min(bounds[0], x);
                x += (layoutFlags & FRAME_TEXT_CENTER) ? indent / 2 : indent;
            } else {
                params->offset[1] -= h + 2 * pixel;
            }
            params->offset[0] = x + line.width - rect->x0;
        }
        // Only the start of the line is snapped to pixels; its width is added unrounded.
        float sx = Snap(x, pixel), sy = Snap(y, pixel);
        FrameRect lineRect{sx, sy, sx + line.width, sy + h};
        bounds[0] = std::min(bounds[0], lineRect.x0);
        bounds[1] = std::min(bounds[1], lineRect.y0);
        bounds[2] = std::max(bounds[2], lineRect.x1);
        bounds[3] = std::max(bounds[3], lineRect.y1);
        if (params && (params->flags & FRAME_TEXT_WANT_LINES) && params->lines) {
            FrameTextLine rec{line.text, line.drawn, line.consumed, lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1};
            params->lines->Add(rec);
        }
        // An empty line is still recorded above and takes up its height, but it gets no model.
        if (models && line.drawn) {
            const float pos[3] = {sx, sy, 0};
            const float clip[4] = {lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1};
            HGrModel model = GrFontBuildModel(l.font, line.text, line.drawn, h, pos, clip, &color, l.flags);
            models->Add(model);
        }
        y -= h + 2 * pixel;
    }
    if (params && (params->flags & FRAME_TEXT_WANT_BOUNDS) && params->bounds)
        std::copy(bounds, bounds + 4, params->bounds);
    GrFontClose(l.font);
}

void FrameLayoutText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams *params,
                     TArray<HGrModel> *models) {
    ASSERTMSG(text, "text");
    FrameTextLayout(FrameLookup(frameId)->textStyle, text, length, rect, layoutFlags, style, fontFlags, argb, params,
                    models);
}

FrameSize FrameMeasureText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                           uint32_t layoutFlags, int32_t style, uint32_t fontFlags, const FrameTextParams *params) {
    if (!frameId || !text)
        return {0, 0};
    // The copy keeps the caller's flags unchanged, but its pointers are the caller's own, so a
    // requested offset, line list or character count is still written.
    FrameTextParams copy = params ? *params : FrameTextParams{};
    float bounds[4];
    copy.flags |= FRAME_TEXT_WANT_BOUNDS;
    // The bounds go to the local array unless the caller supplied a place and also asked for them.
    if (!copy.bounds || !(params && (params->flags & FRAME_TEXT_WANT_BOUNDS)))
        copy.bounds = bounds;
    FrameTextLayout(FrameLookup(frameId)->textStyle, text, length, rect, layoutFlags, style, fontFlags, 0, &copy,
                    nullptr);
    const float *b = copy.bounds;
    if (b[0] <= b[2] && b[1] <= b[3])
        return {b[2] - b[0], b[3] - b[1]};
    return {0, 0};
}
