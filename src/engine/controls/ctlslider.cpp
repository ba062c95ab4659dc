/*
 * Runs a slider as one message procedure over a per-frame record. The position is stored as a
 * fraction from 0 to 1; the integer value, the thumb offset and the change notices are derived
 * from it by rounding to whole steps. Painting records the thumb size and track travel that mouse
 * handling uses to turn points into fractions, so a paint has to come before the first press.
 * Drags, keys, repeat steps and value messages meet in SetValue, which moves the drawn thumb model
 * instead of repainting. A notice may destroy the frame, so FrameIsValid is checked before the
 * record is touched again.
 */
#include "engine/controls/ctlslider.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t FLAG_DRAGGING = 0x1;
constexpr int32_t TIMER_REPEAT = 0;
constexpr float FIRST_REPEAT_SECONDS = 0.25f;

// value and target are fractions of the range. trackWidth and trackHeight hold the thumb's travel,
// the frame size less the thumb size, not the drawn length. The record owns thumbModel and closes
// it on repaint and on destroy.
struct CtlSlider {
    uint32_t flags = 0;
    // Pointer position minus thumb centre at the moment of the press, along the slider's axis.
    // Drags subtract it so that the thumb does not jump to centre itself under the pointer.
    float grabOffset = 0;
    FrameId frameId = 0;
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    float value = 0;
    float target = 0;
    float thumbWidth = 0;
    float thumbHeight = 0;
    float trackWidth = 0;
    float trackHeight = 0;
    HGrModel thumbModel = nullptr;
    bool vertical = false;
};

// A range of 0 (or an inverted one) has no steps: every fraction below
// comes out as 0 so that the thumb stays at the start.
float Range(const CtlSlider *s) {
    // Widened before subtracting, because the span of two 32-bit bounds can exceed int32_t:
    // -2000000000 to 2000000000 is 4000000000.
    const int64_t range = int64_t(s->rangeMax) - s->rangeMin;
    return range > 0 ? float(range) : 0.0f;
}

// Whole steps from the start, still as a float: range 10 and fraction 0.44 give 4.4, which rounds
// to 4.
float Steps(const CtlSlider *s, float fraction) {
    return MathRoundFloat(Range(s) * fraction);
}

int32_t IntegerValue(const CtlSlider *s) {
    return int32_t(int64_t(s->rangeMin) + int64_t(Steps(s, s->value)));
}

// Places the thumb by replacing its model's transform. The offset comes from rounded steps, not
// the raw fraction: 0.44 of range 10 on a 100-unit track gives 4 * 100 / 10 = 40.
void MoveThumb(const CtlSlider *s) {
    const float range = Range(s);
    const float steps = Steps(s, s->value);
    float offset[3] = {0, 0, 0};
    if (range > 0)
        offset[s->vertical ? 1 : 0] = steps * (s->vertical ? s->trackHeight : s->trackWidth) / range;
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starting from identity makes the offset absolute; otherwise whatever transform was current
    // would be added to it. The pop below restores that transform.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrModelSetTransform(s->thumbModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Takes the point as the wanted thumb centre: 64 with a thumb 8 long on a 100-unit track gives (64
// - 4) / 100 = 0.6. Points beyond either end clamp to 0 or 1.
float PointToFraction(const CtlSlider *s, float along) {
    const float track = s->vertical ? s->trackHeight : s->trackWidth;
    const float thumb = s->vertical ? s->thumbHeight : s->thumbWidth;
    // Keeps a zero track, as before the first paint, out of the division; the negated test catches
    // NaN too.
    if (Range(s) <= 0 || !(track > 0))
        return 0;
    return std::clamp((along - thumb / 2) / track, 0.0f, 1.0f);
}

// Keeps the fraction unrounded but notifies on rounded changes: with range 10, going from 0.41 to
// 0.44 stays silent at 4, and 0.47 reports 5. The notice comes last because the parent may destroy
// the frame, and s with it.
void SetValue(CtlSlider *s, float fraction, bool notify) {
    if (Range(s) <= 0)
        fraction = 0;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == s->value)
        return;
    const int32_t before = IntegerValue(s);
    s->value = fraction;
    if (s->thumbModel)
        MoveThumb(s);
    else
        FrameInvalidateLayers(s->frameId, 1u << CTL_LAYER_IMAGE);
    const int32_t after = IntegerValue(s);
    if (notify && after != before)
        FrameNotifyParent(s->frameId, CTL_SLIDER_NOTIFY_CHANGE, after, 0);
}

// Moves by the given number of steps and returns whether it moved. After a true result the frame
// may be gone, because SetValue notifies the parent.
bool StepTowardsTarget(CtlSlider *s, float steps) {
    const float range = Range(s);
    if (range <= 0)
        return false;
    const float d = steps / range;
    const float candidate = s->value < s->target ? s->value + d : s->value - d;
    // A step must end strictly closer to the target, which stops the repeat without overshoot or
    // swinging back and forth. With range 10 and target 0.64, 0.6 stays put, since 0.7 is 0.06
    // away and 0.6 only 0.04.
    if (!(std::fabs(candidate - s->target) < std::fabs(s->value - s->target)))
        return false;
    SetValue(s, candidate, true);
    return true;
}

// Asks by message, so a handler that sees it before CtlSliderProc can supply other sizes. Zeros
// stand if nobody answers.
CtlSliderMetrics AskMetrics(FrameId frameId) {
    CtlSliderMetrics metrics{0, 0, 0};
    FrameSendMsg(frameId, CTL_SLIDER_MSG_THUMB_METRICS, nullptr, &metrics);
    return metrics;
}

void DrawPart(FrameId frameId, const FrameMsgDrawRect *req, uint32_t argb) {
    CtlDrawSolidFor(frameId, req, req->rect, argb);
}

void Paint(FrameId frameId, const FrameMsgPaint *paint, CtlSlider *s) {
    const CtlSliderMetrics m = AskMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const float w = paint->width;
    const float h = paint->height;
    s->thumbWidth = m.thumbWidth;
    s->thumbHeight = m.thumbHeight;
    // The thumb's leading edge can travel only the length the thumb leaves free: 108 wide with a
    // thumb of 8 gives 100.
    s->trackWidth = w - m.thumbWidth;
    s->trackHeight = h - m.thumbHeight;
    if (paint->layers & (1u << CTL_LAYER_IMAGE)) {
        if (s->thumbModel) {
            HandleClose(HandleToRec(s->thumbModel));
            // Cleared before drawing, since the draw may destroy the frame and the destroy branch
            // would close the same handle again.
            s->thumbModel = nullptr;
        }
        // Drawn at the start whatever the value is; MoveThumb then shifts the model to its step.
        const FrameRect thumb = s->vertical ? FrameRect{w / 2 - m.thumbWidth / 2, 0, w / 2 + m.thumbWidth / 2,
                                                        m.thumbHeight}
                                            : FrameRect{0, h / 2 - m.thumbHeight / 2, m.thumbWidth,
                                                        h / 2 + m.thumbHeight / 2};
        void *model = nullptr;
        FrameDrawRect(frameId, CTL_SLIDER_PART_THUMB, 0, &thumb, CTL_LAYER_IMAGE, &model);
        if (!FrameIsValid(frameId))
            return;
        s->thumbModel = static_cast<HGrModel>(model);
        if (s->thumbModel)
            MoveThumb(s);
    }
    if (paint->layers & (1u << CTL_LAYER_BOX)) {
        const float t = m.trackThickness;
        const FrameRect track = s->vertical ? FrameRect{w / 2 - t / 2, 0, w / 2 + t / 2, h}
                                            : FrameRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
        FrameDrawRect(frameId, CTL_SLIDER_PART_TRACK, 0, &track, CTL_LAYER_BOX, nullptr);
    }
}

float Along(const CtlSlider *s, const FrameMsgMouse *mouse) {
    return s->vertical ? mouse->y : mouse->x;
}

// Pressing the thumb starts a drag; pressing elsewhere sets a target, takes one step at once and
// arms the repeat timer.
void Press(FrameId frameId, const FrameMsgMouse *mouse, CtlSlider *s) {
    FrameNotifyParent(frameId, CTL_SLIDER_NOTIFY_PRESS, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    const float along = Along(s, mouse);
    const float across = s->vertical ? mouse->x : mouse->y;
    const float track = s->vertical ? s->trackHeight : s->trackWidth;
    const float thumbAlong = s->vertical ? s->thumbHeight : s->thumbWidth;
    const float thumbAcross = s->vertical ? s->thumbWidth : s->thumbHeight;
    const float start = s->value * track;
    if (along >= start && along <= start + thumbAlong && across >= 0 && across <= thumbAcross) {
        const float centre = start + thumbAlong / 2;
        // Pressing at 7 on a thumb spanning 0 to 8 stores 3, so a later move to 50 counts as 47.
        s->grabOffset = along - centre;
        SetValue(s, PointToFraction(s, centre), false);
        s->flags |= FLAG_DRAGGING;
        return;
    }
    s->target = PointToFraction(s, along);
    // No timer starts if the first step does not move, as with an empty range or a press already
    // nearest the current step.
    if (StepTowardsTarget(s, 1) && FrameIsValid(frameId))
        FrameSetTimer(frameId, TIMER_REPEAT, FIRST_REPEAT_SECONDS);
}

void Release(FrameId frameId, const FrameMsgMouse *mouse, CtlSlider *s) {
    if (s->flags & FLAG_DRAGGING) {
        // Snaps the stored fraction to its step: 0.44 with range 10 becomes 4 / 10 = 0.4. This
        // sends no change notice; the release notice carries the final value.
        const float fraction = PointToFraction(s, Along(s, mouse) - s->grabOffset);
        const float range = Range(s);
        SetValue(s, range > 0 ? Steps(s, fraction) / range : 0, false);
        s->flags &= ~FLAG_DRAGGING;
    } else {
        FrameKillTimer(frameId, TIMER_REPEAT);
    }
    FrameNotifyParent(frameId, CTL_SLIDER_NOTIFY_RELEASE, IntegerValue(s), 0);
}

}  // namespace

int32_t CtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *s = CtlInstanceCreate<CtlSlider>(hdr);
        s->frameId = id;
        s->vertical = (hdr->styles & CTL_SLIDER_STYLE_VERTICAL) != 0;
        // The creation argument is a pointer to the range. Without one the bounds stay 0 and 0, an
        // empty range.
        const auto *range = reinterpret_cast<const CtlSliderRange *>(*static_cast<const uintptr_t *>(msg));
        if (range) {
            s->rangeMin = range->min;
            s->rangeMax = range->max;
        }
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        if (auto *s = reinterpret_cast<CtlSlider *>(*hdr->param)) {
            if (s->thumbModel)
                HandleClose(HandleToRec(s->thumbModel));
            CtlInstanceFree(hdr, s);
        }
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    // Messages without an instance go to the default handler, as everything below reads the
    // record.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);

    CtlSlider *s = CtlInstanceGet<CtlSlider>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        if (req->kind == CTL_SLIDER_PART_TRACK) {
            DrawPart(id, req, 0xffc8c8c8);
            return 0;
        }
        if (req->kind == CTL_SLIDER_PART_THUMB) {
            // A disabled thumb takes the track's grey.
            DrawPart(id, req, FrameIsEnabled(id) ? 0xff808080 : 0xffc8c8c8);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT:
        Paint(id, static_cast<const FrameMsgPaint *>(msg), s);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const float range = Range(s);
        const uint32_t key = static_cast<const FrameMsgKey *>(msg)->code;
        // Down and right increase the value in both orientations, matching a vertical slider whose
        // values grow downwards. SetValue clamps at the ends.
        if (range > 0 && (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT))
            SetValue(s, s->value + 1 / range, true);
        else if (range > 0 && (key == CTL_KEY_LEFT || key == CTL_KEY_UP))
            SetValue(s, s->value - 1 / range, true);
        if (!FrameIsValid(id))
            return 0;
        break;  // every key goes on, so that Tab still moves the focus
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0) {
            Press(id, mouse, s);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (s->flags & FLAG_DRAGGING) {
            SetValue(s, PointToFraction(s, Along(s, mouse) - s->grabOffset), true);
            if (!FrameIsValid(id))
                return 0;
        } else if (mouse->buttonState & 1) {
            // While the button is held outside a drag, the pointer only moves the target that the
            // repeat steps towards.
            s->target = PointToFraction(s, Along(s, mouse));
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0) {
            Release(id, mouse, s);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The length grows with the range, half the cross size per step: range 20 and a thumb 16
        // high give 20 * 16 / 2 = 160. An empty range measures 0.
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const CtlSliderMetrics metrics = AskMetrics(id);
        if (!FrameIsValid(id))
            return 0;
        if (s->vertical) {
            m->size[0] = std::max(metrics.trackThickness, metrics.thumbWidth);
            m->size[1] = Range(s) * m->size[0] / 2;
        } else {
            m->size[1] = std::max(metrics.trackThickness, metrics.thumbHeight);
            m->size[0] = Range(s) * m->size[1] / 2;
        }
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TIMER:
        // Each step arms the next wait of 1 / range seconds, so crossing the full range takes
        // about a second whatever its size.
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_REPEAT && StepTowardsTarget(s, 1) &&
            FrameIsValid(id))
            FrameSetTimer(id, TIMER_REPEAT, 1 / Range(s));
        if (!FrameIsValid(id))
            return 0;
        break;
    case CTL_SLIDER_MSG_SET_RANGE: {
        const auto *range = static_cast<const CtlSliderRange *>(msg);
        ASSERTMSG(range, "range");
        // The fraction is left alone, so the integer value scales with the bounds: 5 of 0 to 10
        // becomes 50 of 0 to 100, without a notice.
        s->rangeMin = range->min;
        s->rangeMax = range->max;
        FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTL_SLIDER_MSG_SET_VALUE: {
        const auto v = int32_t(CtlMsgArg(msg));
        ASSERTMSG(v >= s->rangeMin, "value >= m_range.min");
        ASSERTMSG(v <= s->rangeMax, "value <= m_range.max");
        const float range = Range(s);
        SetValue(s, range > 0 ? float(int64_t(v) - s->rangeMin) / range : 0, false);
        return 0;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        ASSERTMSG(out, "out");
        *static_cast<int32_t *>(out) = IntegerValue(s);
        return 0;
    case CTL_SLIDER_MSG_THUMB_METRICS:
        ASSERTMSG(out, "out");
        *static_cast<CtlSliderMetrics *>(out) = {4, 16, 8};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
