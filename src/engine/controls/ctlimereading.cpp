/*
 * Keeps the strings of an input method's reading and draws them over a translucent background,
 * either in a row or stacked downward with one line highlighted. A set message fills the per-frame
 * record and marks the frame for repainting and remeasuring; painting and measuring then work from
 * that record. Each drawn string goes out as a message to the same frame and comes back through
 * the procedure, which adds it to the frame's content. The frame may be gone after such a message,
 * so painting checks it before going on.
 */
#include "engine/controls/ctlimereading.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

constexpr float SIDE_GAP = 3.0f;
constexpr float LINE_GAP = 2.0f;
// A stacked reading is measured as at least this many lines, so the window does not grow with each
// of the first few strings.
constexpr uint32_t MIN_LINES = 4;
constexpr float UNBOUNDED = 1.0e6f;

struct CtlImeReading {
    uint32_t sideBySide = 0;
    uint32_t count = 0;
    // Index into strings, used by the stacked layout only. It is stored as sent; a value of count
    // or more matches no line and nothing is highlighted.
    uint32_t highlighted = 0;
    std::u16string strings[CTL_IME_READING_MAX];
};

FrameSize MeasureOne(FrameId id, const std::u16string &s, const FrameRect &rect, uint32_t flags) {
    if (s.empty())
        return {0, 0};
    return FrameMeasureText(id, s.c_str(), uint32_t(s.size()), &rect, flags, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
}

void Paint(FrameId id, const CtlImeReading *r, const FrameMsgPaint *paint) {
    if (paint->layers & 1u)
        FrameDrawRect(id, 0, 0, &paint->frame, 0, nullptr);
    if (!(paint->layers & (1u << CTL_LAYER_TEXT)) || !FrameIsValid(id))
        return;
    const FrameRect &client = paint->client;
    if (r->sideBySide) {
        float x = client.x0;
        for (uint32_t i = 0; i < r->count; ++i) {
            const FrameRect rect{x, client.y0, client.x1, client.y1};
            const FrameSize size = MeasureOne(id, r->strings[i], rect, FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER);
            FrameSendTextMsg(id, CTL_IME_READING_MSG_DRAW_TEXT, r->strings[i].c_str(), uint32_t(r->strings[i].size()),
                             &rect, FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, 0, 0, nullptr, nullptr);
            // Destroying the frame frees r, so the loop must not read it again once the frame is
            // gone.
            if (!FrameIsValid(id))
                return;
            x += size.w + SIDE_GAP;
        }
        return;
    }
    // y grows upward: the first line hangs from the top edge y1 and top moves down past each line
    // drawn.
    float top = client.y1;
    for (uint32_t i = 0; i < r->count; ++i) {
        const FrameRect rect{client.x0, client.y0, client.x1, top};
        const FrameSize size = MeasureOne(id, r->strings[i], rect, FRAME_TEXT_SINGLE_LINE);
        FrameSendTextMsg(id, CTL_IME_READING_MSG_DRAW_TEXT, r->strings[i].c_str(), uint32_t(r->strings[i].size()),
                         &rect, FRAME_TEXT_SINGLE_LINE, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
        // An empty string measures zero; the font height keeps its line open and gives the
        // highlight something to cover.
        const float h = std::max(size.h, FrameGetFontHeight(id));
        if (i == r->highlighted && (paint->layers & (1u << CTL_LAYER_BOX))) {
            const FrameRect line{client.x0, top - h, client.x1, top};
            FrameDrawRect(id, 0, 1, &line, CTL_LAYER_BOX, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        top -= h + LINE_GAP;
    }
}

void Measure(FrameId id, const CtlImeReading *r, const FrameMsgMeasure *m) {
    const float font = FrameGetFontHeight(id);
    const FrameRect rect{0, 0, UNBOUNDED, UNBOUNDED};
    float w = 0, h = 0;
    if (r->sideBySide) {
        for (uint32_t i = 0; i < r->count; ++i) {
            const FrameSize s = MeasureOne(id, r->strings[i], rect, FRAME_TEXT_SINGLE_LINE);
            w += s.w + (i ? SIDE_GAP : 0);
            h = std::max(h, s.h);
        }
        h = std::max(h, font);
    } else {
        for (uint32_t i = 0; i < r->count; ++i) {
            const FrameSize s = MeasureOne(id, r->strings[i], rect, FRAME_TEXT_SINGLE_LINE);
            w = std::max(w, s.w);
            h += s.h;
        }
        w = std::max(w, font);
        const uint32_t lines = std::max(r->count, MIN_LINES);
        // With two strings, lines is 4: two font heights stand in for the missing lines and three
        // gaps add 6. With twenty, nothing is filled in and 19 gaps add 38. lines is never below
        // count, so the unsigned subtraction cannot wrap.
        h += float(lines - r->count) * font + float(lines - 1) * LINE_GAP;
    }
    m->size[0] = w;
    m->size[1] = h;
}

}  // namespace

int32_t CtlImeReadingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlImeReading>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        if (auto *r = reinterpret_cast<CtlImeReading *>(*hdr->param))
            CtlInstanceFree(hdr, r);
        break;
    case FRAME_MSG_GET_INSETS:
        // Measure leaves these out: the preferred size is 6 wider and 4 higher than what it
        // returns.
        ASSERTMSG(out, "clientBorder");
        *static_cast<FrameRect *>(out) = {3, 2, 3, 2};
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // Paint asks for 0, the background, and 1, the highlighted line; other values draw
        // nothing.
        if (req->param != 0 && req->param != 1)
            return 0;
        const uint32_t argb = req->param == 0 ? 0x80000000 : 0xC8C83232;
        CtlDrawSolidFor(id, req, req->rect, argb);
        return 0;
    }
    case FRAME_MSG_PAINT:
        Paint(id, CtlInstanceGet<CtlImeReading>(hdr), static_cast<const FrameMsgPaint *>(msg));
        // The default handling after the switch must not run for a destroyed frame.
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MEASURE:
        Measure(id, CtlInstanceGet<CtlImeReading>(hdr), static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    case CTL_IME_READING_MSG_SET: {
        const auto *rec = static_cast<const FrameMsgImeReading *>(msg);
        ASSERTMSG(rec, "reading");
        CtlImeReading *r = CtlInstanceGet<CtlImeReading>(hdr);
        r->sideBySide = rec->words[0];
        // The limit keeps each loop over count inside strings; further strings are ignored.
        r->count = std::min(rec->words[1], CTL_IME_READING_MAX);
        r->highlighted = rec->words[2];
        const char16_t *s = rec->text;
        // All slots are visited so that strings left from a longer reading are cleared. Without a
        // text, count is kept and its strings are empty.
        for (uint32_t i = 0; i < CTL_IME_READING_MAX; ++i) {
            if (i < r->count && s) {
                r->strings[i].assign(s);
                // The strings follow one another, each ended by a zero: after "ka" the next one
                // starts 2 + 1 = 3 units on.
                s += r->strings[i].size() + 1;
            } else {
                r->strings[i].clear();
            }
        }
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTL_IME_READING_MSG_DRAW_TEXT:
        FrameContentAddTextMsg(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
