/*
 * Turns mouse, keys and timers into scroll notifications and paints the bar from the position its
 * owner sets. CtlScrollProc keeps one CtlScroll per frame; Paint stores the bar's size there, and
 * Measure derives from it the geometry that painting, hit tests and drags share. The axis is
 * hidden behind two stateless orientation objects chosen at creation. Input and animation ticks
 * leave the position alone and call Notify, whose receiver may set a new position or destroy the
 * frame, so handlers check the frame before they go on using the instance.
 */
#include "engine/controls/ctlscroll.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"

namespace {

constexpr float FIRST_REPEAT = 0.5f;
constexpr float NEXT_REPEAT = 0.1f;
// The easing curve in Tick has the reciprocal of this, 4, written into it, so the two must change
// together.
constexpr float ANIMATION_SECONDS = 0.25f;
// Applies only where the track has room: a thumb raised to this length is held to half the track.
constexpr float MIN_THUMB = 32.0f;

// The geometric questions whose answers differ between a vertical bar
// (positions grow downward, y up) and a horizontal one.
class CScrollOrient {
public:
    // In both orientations f is the track's end at the lowest position and n its end at the
    // highest. The leading edge of the thumb is the one nearer f, and the trailing edge the one
    // nearer n.
    virtual ~CScrollOrient() = default;
    virtual float Length(float w, float h) const = 0;
    virtual float Thickness(float w, float h) const = 0;
    virtual float BoundaryHigh(float len, float arrow) const = 0;
    virtual FrameRect ArrowHigh(float len, float thick, float n) const = 0;
    virtual FrameRect ArrowLow(float len, float thick, float f) const = 0;
    virtual FrameRect Track(float thick, float n, float f) const = 0;
    virtual FrameRect Thumb(float thick, float leading, float trailing) const = 0;
    virtual float Leading(float f, float offset) const = 0;
    virtual float Trailing(float leading, float thumb) const = 0;
    virtual int32_t HitTest(float x, float n, float f, float leading, float trailing) const = 0;
    virtual float Offset(float x, float f) const = 0;
    virtual float DragLeading(float x, float n, float f, float thumb, float grab) const = 0;
    virtual float Along(const FrameMsgMouse *mouse) const = 0;
};

// For a bar 12 x 224 with arrows of 12, n is 12 and f is 212. Position 0 puts the leading edge at
// 212, the top, and higher positions subtract from it.
class CScrollVertical final : public CScrollOrient {
public:
    float Length(float, float h) const override { return h; }
    float Thickness(float w, float) const override { return w; }
    // Half the length is the limit, so on a very short bar the arrows meet in the middle and the
    // track shrinks to nothing instead of turning inside out.
    float BoundaryHigh(float len, float arrow) const override { return std::min(len / 2, arrow); }
    FrameRect ArrowHigh(float, float t, float n) const override { return {0, 0, t, n}; }
    FrameRect ArrowLow(float len, float t, float f) const override { return {0, f, t, len}; }
    FrameRect Track(float t, float n, float f) const override { return {0, n, t, f}; }
    FrameRect Thumb(float t, float leading, float trailing) const override { return {0, trailing, t, leading}; }
    float Leading(float f, float offset) const override { return f - offset; }
    float Trailing(float leading, float thumb) const override { return leading - thumb; }
    // The outer parts are ruled out first, so what is left must be the thumb. Comparisons are
    // strict: a point exactly on a thumb edge counts as the thumb.
    int32_t HitTest(float x, float n, float f, float leading, float trailing) const override {
        if (x > f)
            return CTL_SCROLL_ARROW_LOW;
        if (x < n)
            return CTL_SCROLL_ARROW_HIGH;
        if (x > leading)
            return CTL_SCROLL_TRACK_LOW;
        if (x < trailing)
            return CTL_SCROLL_TRACK_HIGH;
        return CTL_SCROLL_THUMB;
    }
    float Offset(float x, float f) const override { return f - x; }
    // The grab distance is added because the leading edge lies above the mouse. The lower limit n
    // + thumb keeps the trailing edge on the track. With f at 212, a grab of 14 and the mouse at
    // 400, the result is 212.
    float DragLeading(float x, float n, float f, float thumb, float grab) const override {
        return std::min(f, std::max(n + thumb, x + grab));
    }
    float Along(const FrameMsgMouse *mouse) const override { return mouse->y; }
};

// The mirror of the vertical case: 224 wide with arrows of 12 gives f = 12 and n = 212, so
// positions add to f and the grab distance is subtracted.
class CScrollHorizontal final : public CScrollOrient {
public:
    float Length(float w, float) const override { return w; }
    float Thickness(float, float h) const override { return h; }
    float BoundaryHigh(float len, float arrow) const override { return std::max(len - arrow, len / 2); }
    FrameRect ArrowHigh(float len, float t, float n) const override { return {n, 0, len, t}; }
    FrameRect ArrowLow(float, float t, float f) const override { return {0, 0, f, t}; }
    FrameRect Track(float t, float n, float f) const override { return {f, 0, n, t}; }
    FrameRect Thumb(float t, float leading, float trailing) const override { return {leading, 0, trailing, t}; }
    float Leading(float f, float offset) const override { return f + offset; }
    float Trailing(float leading, float thumb) const override { return leading + thumb; }
    int32_t HitTest(float x, float n, float f, float leading, float trailing) const override {
        if (x < f)
            return CTL_SCROLL_ARROW_LOW;
        if (x > n)
            return CTL_SCROLL_ARROW_HIGH;
        if (x < leading)
            return CTL_SCROLL_TRACK_LOW;
        if (x > trailing)
            return CTL_SCROLL_TRACK_HIGH;
        return CTL_SCROLL_THUMB;
    }
    float Offset(float x, float f) const override { return x - f; }
    float DragLeading(float x, float n, float f, float thumb, float grab) const override {
        return std::max(f, std::min(n - thumb, x - grab));
    }
    float Along(const FrameMsgMouse *mouse) const override { return mouse->x; }
};

// Neither object has state, so all bars point at these two and no instance owns or frees them.
const CScrollVertical s_vertical;
const CScrollHorizontal s_horizontal;

// Allocated while a scroll is running and freed at its end. The change is the signed total in
// positions, and elapsed runs from 0 to ANIMATION_SECONDS.
struct Animation {
    int32_t change;
    float elapsed;
};

struct CtlScroll {
    const CScrollOrient *orient;
    // The part held by the mouse button, or CTL_SCROLL_NONE. While it is the thumb, Measure places
    // the thumb by the mouse instead of by the position.
    int32_t element;
    FrameId frameId;
    // The size given by the last paint; hit tests and drags between paints rely on it.
    float barW, barH;
    float mouse;
    int32_t size, pos, min, max;
    int32_t axis;
    Animation *anim;
    // Distance from the thumb's leading edge to the point where it was pressed, written only when
    // a press lands on the thumb.
    float grab;
};

// What one paint or hit test needs.
struct Geometry {
    float len, thick, n, f, thumb, step, leading, trailing;
};

// The plain bar leaves the answer untouched, so a zero means that no skin gave a value and callers
// put in their own default.
CtlScrollMetrics AskMetrics(FrameId frameId) {
    CtlScrollMetrics metrics{0, 0};
    FrameSendMsg(frameId, CTL_SCROLL_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// Both ends of the range count as positions, and the last valid one still leaves a full page: 0 to
// 99 with a page of 10 ends at 90. A page that covers the whole range has only the minimum.
int32_t Clamp(const CtlScroll *s, int32_t pos) {
    if (s->size < s->max - s->min + 1)
        return std::min(std::max(pos, s->min), s->max - s->size + 1);
    return s->min;
}

bool Reversed(uint32_t styles) {
    return styles & CTL_SCROLL_STYLE_REVERSED;
}

Geometry Measure(const CtlScroll *s, uint32_t styles) {
    Geometry g{};
    const CScrollOrient &o = *s->orient;
    g.len = o.Length(s->barW, s->barH);
    g.thick = o.Thickness(s->barW, s->barH);
    const CtlScrollMetrics metrics = AskMetrics(s->frameId);
    // Without a skin's value the arrows are square.
    const float arrow = metrics.arrowLength != 0 ? metrics.arrowLength : g.thick;
    g.n = o.BoundaryHigh(g.len, arrow);
    g.f = g.len - g.n;
    // The difference is negative for horizontal bars, where f is the smaller end.
    const float track = std::fabs(g.f - g.n);
    const int32_t count = s->max - s->min + 1;
    if (s->size < count) {
        // A track of 200 with 10 of 100 positions visible gives 20, which is then raised to 32.
        g.thumb = track * float(s->size) / float(count);
        if (g.thumb < MIN_THUMB)
            g.thumb = std::min(track / 2, MIN_THUMB);
        // Taken from the adjusted thumb length, so the last position still ends exactly at n. With
        // a thumb of 32 on a track of 200 this is 168 / 90 for each position.
        g.step = (track - g.thumb) / float(count - s->size);
    } else {
        g.thumb = track;
        g.step = 0;
    }
    // A reversed bar mirrors the position within its valid ones: for 0 to 99, a page of 10 and
    // position 20, p is 70.
    const int32_t p = Reversed(styles) ? s->max + s->min - s->size - s->pos + 1 : s->pos;
    g.leading = o.Leading(g.f, g.step * float(p - s->min));
    if (s->element == CTL_SCROLL_THUMB)
        g.leading = o.DragLeading(s->mouse, g.n, g.f, g.thumb, s->grab);
    g.trailing = o.Trailing(g.leading, g.thumb);
    return g;
}

// Only the coordinate along the bar is tested, so a pointer that slips off sideways still counts.
// The grab distance may be null, and it is written only for a hit on the thumb.
int32_t HitTest(const CtlScroll *s, uint32_t styles, float x, float *grab) {
    CtlScroll probe = *s;
    probe.element = CTL_SCROLL_NONE;  // the thumb where the position puts it
    const Geometry g = Measure(&probe, styles);
    if (x < 0 || x > g.len)
        return CTL_SCROLL_NONE;
    const int32_t element = s->orient->HitTest(x, g.n, g.f, g.leading, g.trailing);
    if (element == CTL_SCROLL_THUMB && grab)
        *grab = std::fabs(g.leading - x);
    return element;
}

// The inverse of the placement in Measure. For the range 10 to 109 with f at 212 and a grab of 14,
// the mouse at 198 gives offset 0 and so position 10.
int32_t PosFromCoord(const CtlScroll *s, uint32_t styles, float x) {
    CtlScroll probe = *s;
    probe.element = CTL_SCROLL_NONE;
    const Geometry g = Measure(&probe, styles);
    const float offset = s->orient->Offset(x, g.f) - s->grab;
    // The step is 0 when the page covers the range; the minimum is then the one answer and the
    // division is avoided.
    const int32_t p = s->min + (g.step != 0 ? MathRound(offset / g.step) : 0);
    return Clamp(s, Reversed(styles) ? s->max + s->min - s->size - p + 1 : p);
}

// Accepts elements 0 to 4. The thumb has no entry in the table, so callers must filter it out.
int32_t ElementNotify(int32_t element, uint32_t styles) {
    static const int32_t s_codes[5] = {0, CTL_SCROLL_NOTIFY_STEP_UP, CTL_SCROLL_NOTIFY_STEP_DOWN,
                                       CTL_SCROLL_NOTIFY_PAGE_UP, CTL_SCROLL_NOTIFY_PAGE_DOWN};
    int32_t code = s_codes[element];
    // Reversed: each code becomes its pair's other (6-7, 8-9).
    return Reversed(styles) ? code ^ 1 : code;
}

// These kinds are the part numbers used by Paint, not the element constants: here 4 is the thumb.
void DrawPart(FrameId frameId, const FrameMsgDrawRect *req) {
    static const uint32_t s_colours[5] = {0, 0xFF606060, 0xFF606060, 0xFFC8C8C8, 0xFF808080};
    CtlDrawSolidFor(frameId, req, req->rect, s_colours[req->kind]);
}

void DrawIfNotEmpty(FrameId frameId, int32_t type, const FrameRect &r, int32_t layer) {
    if (r.x1 > r.x0 && r.y1 > r.y0 && FrameIsValid(frameId))
        FrameDrawRect(frameId, type, 0, &r, layer, nullptr);
}

// The size has to be stored before Measure reads it. The thumb has a layer to itself, so a new
// position repaints only that layer and not the track and arrows.
void Paint(CtlScroll *s, uint32_t styles, const FrameMsgPaint *paint) {
    s->barW = paint->width;
    s->barH = paint->height;
    const Geometry g = Measure(s, styles);
    const CScrollOrient &o = *s->orient;
    const bool arrowsOnly = styles & CTL_SCROLL_STYLE_ARROWS_ONLY;
    if (!arrowsOnly && (paint->layers & (1u << CTL_LAYER_IMAGE)))
        DrawIfNotEmpty(s->frameId, 4, o.Thumb(g.thick, g.leading, g.trailing), CTL_LAYER_IMAGE);
    if (paint->layers & (1u << CTL_LAYER_BOX)) {
        if (!arrowsOnly)
            DrawIfNotEmpty(s->frameId, 3, o.Track(g.thick, g.n, g.f), CTL_LAYER_BOX);
        DrawIfNotEmpty(s->frameId, 2, o.ArrowLow(g.len, g.thick, g.f), CTL_LAYER_BOX);
        DrawIfNotEmpty(s->frameId, 1, o.ArrowHigh(g.len, g.thick, g.n), CTL_LAYER_BOX);
    }
}

// The parent may answer before this returns, by setting the position or by destroying the frame.
void Notify(const CtlScroll *s, int32_t code, int32_t value) {
    FrameNotifyParent(s->frameId, code, value, 0);
}

void DropAnimation(CtlScroll *s) {
    if (s->anim) {
        MemFree(s->anim);
        s->anim = nullptr;
    }
}

void Tick(CtlScroll *s, float elapsed) {
    // Dropping an animation elsewhere leaves the tick registered, so the first tick that finds
    // none ends it here.
    if (!s->anim) {
        FrameUnregisterMsg(s->frameId, FRAME_MSG_TICK);
        return;
    }
    // Rises from 0 at t = 0 to 1 at t = 0.25, fast at first. For a change of 100, t = 0.05 gives
    // 36 and t = 0.10 gives 64.
    auto ease = [](float t) { return 1 - (1 - 4 * t) * (1 - 4 * t); };
    const float before = ease(s->anim->elapsed);
    s->anim->elapsed = std::min(s->anim->elapsed + elapsed, ANIMATION_SECONDS);
    const float now = ease(s->anim->elapsed);
    // Only the share gained in this tick is added to the current position, so the animation
    // advances only as far as the owner applies each request.
    const int32_t target = Clamp(s, s->pos + MathRound((now - before) * float(s->anim->change)));
    const bool done = s->anim->elapsed >= ANIMATION_SECONDS;
    // Released before the parent is told, because the parent may start a new animation in its
    // answer and that one must survive.
    if (done)
        DropAnimation(s);
    Notify(s, CTL_SCROLL_NOTIFY_GOTO, target);
}

void ShowRange(CtlScroll *s, const CtlScrollRange *range) {
    ASSERTMSG(range && range->max >= range->min, "range.max >= range.min");
    const int32_t a = range->min;
    const int32_t b = range->max;
    const bool before = a < s->pos;
    const bool after = s->pos + s->size < b;
    // Both tests hold when the range runs past the page on either side, and neither holds when it
    // passes no end; no move is requested in these cases.
    if (before == after)
        return;
    const int32_t target = before != (s->size >= b - a) ? b - s->size : a;
    Notify(s, CTL_SCROLL_NOTIFY_GOTO, Clamp(s, target));
}

}  // namespace

// Creation, destruction and the base class query come first, since they can run without an
// instance. Everything after the check below may use it. A case that breaks out goes on to
// FrameDefProc, while one that returns ends the message here.
int32_t CtlScrollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *s = CtlInstanceCreate<CtlScroll>(hdr);
        const bool horizontal = hdr->styles & CTL_SCROLL_STYLE_HORZ;
        // The cast gives both branches the base pointer type; the two classes are otherwise
        // unrelated to the conditional operator. The orientation is fixed here, while the other
        // styles are read again with each message.
        s->orient = horizontal ? static_cast<const CScrollOrient *>(&s_horizontal) : &s_vertical;
        s->axis = horizontal ? 0 : 1;
        s->frameId = id;
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *s = reinterpret_cast<CtlScroll *>(*hdr->param);
        if (s) {
            DropAnimation(s);
            CtlInstanceFree(hdr, s);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    auto *s = reinterpret_cast<CtlScroll *>(*hdr->param);
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        if (req->kind >= 1 && req->kind <= 4) {
            DrawPart(id, req);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT:
        Paint(s, styles, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_KEY_DOWN: {
        int32_t code = 0;
        // Keys follow the content: down and right move to higher positions, although the vertical
        // thumb then sinks. Returning 1 marks the key as used.
        switch (static_cast<const FrameMsgKey *>(msg)->code) {
        case CTL_KEY_PAGE_DOWN: code = CTL_SCROLL_NOTIFY_PAGE_UP; break;
        case CTL_KEY_PAGE_UP: code = CTL_SCROLL_NOTIFY_PAGE_DOWN; break;
        case CTL_KEY_DOWN:
        case CTL_KEY_RIGHT: code = CTL_SCROLL_NOTIFY_STEP_UP; break;
        case CTL_KEY_LEFT:
        case CTL_KEY_UP: code = CTL_SCROLL_NOTIFY_STEP_DOWN; break;
        default: break;
        }
        if (code) {
            if (Reversed(styles))
                code ^= 1;
            Notify(s, code, 0);
            return 1;
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->buttonState != 1)
            break;
        // A press takes over from a running animation, which would otherwise go on moving the
        // content under the mouse.
        DropAnimation(s);
        s->mouse = s->orient->Along(mouse);
        s->element = HitTest(s, styles, s->mouse, &s->grab);
        FrameInvalidate(id);
        // Relies on the two arrows and two track parts being numbered 1 to 4 without a gap, with
        // none below and the thumb above.
        if (s->element >= CTL_SCROLL_ARROW_HIGH && s->element <= CTL_SCROLL_TRACK_LOW) {
            Notify(s, ElementNotify(s->element, styles), 0);
            // Once the parent has destroyed the frame the instance is gone as well, so nothing may
            // touch it from here.
            if (!FrameIsValid(id))
                return 0;
            FrameSetTimer(id, 0, FIRST_REPEAT);
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == 0 && s->element >= CTL_SCROLL_ARROW_HIGH &&
            s->element <= CTL_SCROLL_TRACK_LOW) {
            // Steps pause when the pointer leaves the part, or when paging has brought the thumb
            // under it. The timer is set again either way, so they resume if the pointer comes
            // back.
            if (HitTest(s, styles, s->mouse, nullptr) == s->element) {
                Notify(s, ElementNotify(s->element, styles), 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            FrameSetTimer(id, 0, NEXT_REPEAT);
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->buttonState != 1)
            break;
        const float old = s->mouse;
        s->mouse = s->orient->Along(mouse);
        if (s->element == CTL_SCROLL_THUMB) {
            // Repainted even when the position stays the same, because a held thumb follows the
            // mouse within a single position too.
            FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
            const int32_t from = PosFromCoord(s, styles, old);
            const int32_t to = PosFromCoord(s, styles, s->mouse);
            // Compares the two mouse points and not the position the bar holds, so an owner that
            // declines a move is not asked again until the drag reaches another position.
            if (from != to) {
                Notify(s, CTL_SCROLL_NOTIFY_GOTO, to);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            // With no element held, the next paint puts the thumb back where the owner's position
            // says.
            s->element = CTL_SCROLL_NONE;
            FrameInvalidate(id);
            FrameKillTimer(id, 0);
        }
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const CtlScrollMetrics metrics = AskMetrics(id);
        const float thickness = metrics.thickness != 0 ? metrics.thickness : 12;
        // The default of 24 is two arrows of 12. It is also the least length of a full bar, which
        // otherwise takes all the room offered on its axis.
        float length = metrics.arrowLength != 0 ? 2 * metrics.arrowLength : 24;
        if (!(styles & CTL_SCROLL_STYLE_ARROWS_ONLY))
            length = std::max(s->axis ? m->maxHeight : m->maxWidth, length);
        m->size[0] = s->axis ? thickness : length;
        m->size[1] = s->axis ? length : thickness;
        return 0;
    }
    case FRAME_MSG_TICK:
        Tick(s, msg ? static_cast<const FrameMsgTick *>(msg)->smoothed : 0);
        return 0;
    case CTL_SCROLL_MSG_METRICS:
        return 0;  // skins answer
    case CTL_SCROLL_MSG_GET_ELEMENT:
        ASSERTMSG(out, "element");
        *static_cast<int32_t *>(out) = s->element;
        return 0;
    case CTL_SCROLL_MSG_GET_SIZE:
        ASSERTMSG(out, "size");
        *static_cast<int32_t *>(out) = s->size;
        return 0;
    case CTL_SCROLL_MSG_GET_POS:
        ASSERTMSG(out, "pos");
        *static_cast<int32_t *>(out) = s->pos;
        return 0;
    case CTL_SCROLL_MSG_GET_RANGE:
        ASSERTMSG(out, "range");
        *static_cast<CtlScrollRange *>(out) = {s->min, s->max};
        return 0;
    case CTL_SCROLL_MSG_ANIMATE:
        if (!s->anim)
            s->anim = static_cast<Animation *>(MemAlloc(sizeof(Animation), 0, __FILE__, __LINE__));
        *s->anim = {int32_t(CtlMsgArg(msg)), 0};
        FrameRegisterMsg(id, FRAME_MSG_TICK);
        return 0;
    case CTL_SCROLL_MSG_SHOW_RANGE:
        ShowRange(s, static_cast<const CtlScrollRange *>(msg));
        return 0;
    case CTL_SCROLL_MSG_SET_SIZE:
        // A page of at least 1 keeps Clamp from allowing a position beyond the maximum. The
        // position is clamped again because its last valid value depends on the page, and the
        // owner is not notified.
        s->size = std::max<int32_t>(1, int32_t(CtlMsgArg(msg)));
        s->pos = Clamp(s, s->pos);
        FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        return 0;
    case CTL_SCROLL_MSG_SET_POS:
        s->pos = Clamp(s, int32_t(CtlMsgArg(msg)));
        FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        return 0;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const auto *range = static_cast<const CtlScrollRange *>(msg);
        ASSERTMSG(range, "range");
        // Ranges often come from counts of data; an inverted one is ignored.
        if (range->max >= range->min) {
            // Both limits must be in place before Clamp reads them.
            s->min = range->min;
            s->max = range->max;
            s->pos = Clamp(s, s->pos);
            FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

CtlScrollRange CtlScrollGetRange(FrameId frameId) {
    CtlScrollRange range{0, 0};
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
    return range;
}

bool CtlScrollIsNeeded(FrameId frameId) {
    int32_t size = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_SIZE, nullptr, &size);
    const CtlScrollRange range = CtlScrollGetRange(frameId);
    // The count includes both ends: a page of 6 is enough for 0 to 5, so no bar is needed there.
    return size < range.max - range.min + 1;
}
