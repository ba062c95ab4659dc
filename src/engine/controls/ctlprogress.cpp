/*
 * Runs a progress bar: messages set its current value, maximum, speed and label, and ticks move
 * the current value until it reaches either end. A change only invalidates layers; the next paint
 * packs the values into a CtlProgressDraw and sends it back to the frame, where Draw fills the box
 * and sends the label on as a further message. Because these steps are messages, a class on top
 * can replace one and keep the rest. A set label is kept both coded and decoded, and the decoded
 * text arrives later through FRAME_MSG_TEXT.
 */
#include "engine/controls/ctlprogress.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// current may exceed maximum, as the setters don't clamp it. speed is signed, in units per second,
// and 0 means no run; elapsed is time not yet turned into whole units. coded keeps the label's
// source for decoding again, and shown is what gets painted; both hold their terminator.
struct CtlProgress {
    FrameId frameId;
    uint32_t current = 0;
    uint32_t maximum = 100;
    float speed = 0;
    float elapsed = 0;
    TArray<char16_t> coded{128};
    TArray<char16_t> shown{128};
};

void Invalidate(FrameId frameId, uint32_t bits) {
    CtlSendMsgValue(frameId, CTL_PROGRESS_MSG_INVALIDATE, bits);
}

// An automatic label shows the value too, so it goes with the bar.
void InvalidateBar(FrameId frameId) {
    const bool autoText = FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK);
    Invalidate(frameId, autoText ? CTL_PROGRESS_INVALIDATE_BAR | CTL_PROGRESS_INVALIDATE_LABEL
                                 : CTL_PROGRESS_INVALIDATE_BAR);
}

// Current or maximum: a change redraws the bar.
void SetBarValue(FrameId frameId, uint32_t *field, uint32_t value) {
    // An equal value sends nothing. The field is written before the message goes out, so a handler
    // already reads the new value.
    if (*field == value)
        return;
    *field = value;
    InvalidateBar(frameId);
}

// The terminator is counted: an empty text leaves a Count of 1, while a cleared label has 0.
void SetLabel(TArray<char16_t> *label, const char16_t *text) {
    label->Clear();
    label->AddRange(text, StrLen(text) + 1);
}

// A maximum of 0 shows 0 %, and current x 100 is taken in 64 bits so that
// large values neither divide by zero nor wrap.
void FormatAutoText(uint32_t styles, const CtlProgress *bar, TArray<char16_t> *label) {
    char16_t text[64];
    if (styles & CTL_PROGRESS_STYLE_PERCENT) {
        // The division rounds down, so 2 of 3 shows 66%. Nothing caps it: 150 of 100 shows 150%
        // although Draw stops the fill at the full bar.
        const uint64_t percent = bar->maximum ? uint64_t(bar->current) * 100u / bar->maximum : 0;
        StrPrintf(text, 64, u"%llu%%", static_cast<unsigned long long>(percent));
    } else {
        StrPrintf(text, 64, u"%u / %u", bar->current, bar->maximum);
    }
    SetLabel(label, text);
}

void Paint(FrameId frameId, uint32_t styles, const FrameMsgPaint *paint, CtlProgress *bar) {
    if (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        FormatAutoText(styles, bar, &bar->shown);
    // The Count includes the terminator, so 2 is the shortest label with anything to draw;
    // otherwise Draw gets null and skips the text.
    CtlProgressDraw draw{paint->layers, paint->client, paint->frame, bar->current, bar->maximum,
                         bar->shown.Count() >= 2 ? bar->shown.Ptr() : nullptr};
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_DRAW, &draw, nullptr);
}

void Draw(FrameId frameId, const CtlProgressDraw *draw) {
    ASSERTMSG(draw, "draw");
    const bool vertical = CtlProgressRectIsVertical(&draw->client);
    if (draw->layers & (1u << CTL_LAYER_BOX)) {
        // A current above the maximum fills the bar, never more.
        float fraction = draw->maximum ? float(draw->current) / float(draw->maximum) : 0.0f;
        if (fraction > 1)
            fraction = 1;
        FrameRect rect = draw->client;
        if (vertical)
            CtlProgressRectToHorizontal(&rect);
        // Fills along x for both directions. A vertical client {0, 0, 10, 40} has become {0, -10,
        // 40, 0}; a quarter of it is {0, -10, 10, 0}, which the rotation below turns into {0, 0,
        // 10, 10}, the bottom quarter.
        const FrameRect fill{rect.x0, rect.y0, rect.x0 + (rect.x1 - rect.x0) * fraction, rect.y1};
        void *model = nullptr;
        FrameDrawRect(frameId, 1, 0, &fill, CTL_LAYER_BOX, &model);
        if (!FrameIsValid(frameId))
            return;
        if (model) {
            HGrModel m = static_cast<HGrModel>(model);
            if (vertical)
                CtlProgressDrawRotated(1, &m);
            HandleClose(HandleToRec(m));
        }
    }
    if ((draw->layers & (1u << CTL_LAYER_TEXT)) && draw->label && !vertical) {
        const float height = draw->client.y1 - draw->client.y0;
        // The label is dropped when the bar is lower than 85% of the font height: a height of 20
        // needs 17 units.
        if (0.85f * FrameGetFontHeight(frameId) <= height)
            FrameSendTextMsg(frameId, CTL_PROGRESS_MSG_DRAW_LABEL, draw->label, UINT32_MAX, &draw->client,
                             FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, 16, nullptr,
                             nullptr);
    }
}

void Tick(FrameId frameId, const FrameMsgTick *tick, CtlProgress *bar) {
    if (bar->speed == 0)
        return;
    // A current set above the maximum isn't moved; the run ends at once.
    if (bar->current <= bar->maximum) {
        bar->elapsed += tick->smoothed;
        const float rate = bar->speed < 0 ? -bar->speed : bar->speed;
        // Only whole units move and the rest of the time is kept: at speed 10, 0.25 elapsed gives
        // 2 steps and leaves 0.05, so slow bars don't lose time between ticks.
        const uint32_t steps = MathFloorUnsigned(bar->elapsed * rate);
        if (!steps)
            return;
        bar->elapsed -= float(steps) / rate;
        // Steps are limited to the distance left, which keeps the unsigned value from passing the
        // maximum or wrapping below 0: 98 of 100 with 5 steps adds 2.
        if (bar->speed > 0)
            bar->current += steps < bar->maximum - bar->current ? steps : bar->maximum - bar->current;
        else
            bar->current -= steps < bar->current ? steps : bar->current;
        InvalidateBar(frameId);
        if (!FrameIsValid(frameId))
            return;
        if (bar->current != 0 && bar->current != bar->maximum)
            return;
    }
    // The speed is cleared before the parent hears, so a new speed set by its handler stays. bar
    // isn't touched after the notification, as the handler may destroy the frame.
    bar->speed = 0;
    FrameNotifyParent(frameId, CTL_PROGRESS_NOTIFY_DONE, 0, 0);
}

// Null removes the label and an unchanged text is ignored. A new text is stored, but shown changes
// only when the decoded text comes in. Automatic styles are refused because Paint would overwrite
// shown.
void SetLabelCoded(FrameId frameId, uint32_t styles, const char16_t *coded, CtlProgress *bar) {
    ASSERTMSG(!(styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
              "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    if (!coded) {
        if (bar->coded.Count()) {
            bar->coded.Clear();
            bar->shown.Clear();
            Invalidate(frameId, CTL_PROGRESS_INVALIDATE_LABEL);
        }
        return;
    }
    if (bar->coded.Count() && !StrCmp(bar->coded.Ptr(), coded))
        return;
    SetLabel(&bar->coded, coded);
    FrameDecodeText(frameId, bar->coded.Ptr(), 0);
}

}  // namespace

int32_t CtlProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlProgress>(hdr, id);
        FrameSetMouseFlags(id, 0, ~0u);
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        if (auto *bar = reinterpret_cast<CtlProgress *>(*hdr->param)) {
            bar->coded.Free();
            bar->shown.Free();
            CtlInstanceFree(hdr, bar);
        }
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance

    CtlProgress *bar = CtlInstanceGet<CtlProgress>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg), bar);
        // A draw handler may have destroyed the frame, and the instance with it, so the default
        // must not run.
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        m->size[1] = 1.5f * FrameGetFontHeight(id);
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateBar(id);
        Invalidate(id, CTL_PROGRESS_INVALIDATE_LABEL);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT:
        SetLabel(&bar->shown, static_cast<const FrameMsgText *>(msg)->text);
        Invalidate(id, CTL_PROGRESS_INVALIDATE_LABEL);
        break;
    case FRAME_MSG_TICK:
        Tick(id, static_cast<const FrameMsgTick *>(msg), bar);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_LANGUAGE:
        if (bar->coded.Count())
            FrameDecodeText(id, bar->coded.Ptr(), 0);
        break;
    case CTL_PROGRESS_MSG_GET_CURRENT:
        ASSERTMSG(out, "curr");
        *static_cast<uint32_t *>(out) = bar->current;
        return 0;
    case CTL_PROGRESS_MSG_GET_MAX:
        ASSERTMSG(out, "max");
        *static_cast<uint32_t *>(out) = bar->maximum;
        return 0;
    case CTL_PROGRESS_MSG_SET_CURRENT:
        SetBarValue(id, &bar->current, uint32_t(CtlMsgArg(msg)));
        return 0;
    case CTL_PROGRESS_MSG_SET_SPEED: {
        ASSERTMSG(msg, "incrementsPerSecond");
        const float speed = *static_cast<const float *>(msg);
        if (bar->speed != speed) {
            // Time saved at the old speed must not count at the new one: 0.9 left over at speed 1
            // would be 90 steps at speed 100.
            bar->speed = speed;
            bar->elapsed = 0;
            FrameRegisterMsg(id, FRAME_MSG_TICK);
        }
        return 0;
    }
    case CTL_PROGRESS_MSG_SET_MAX:
        SetBarValue(id, &bar->maximum, uint32_t(CtlMsgArg(msg)));
        return 0;
    case CTL_PROGRESS_MSG_SET_PERCENT:
        // Stored as units, rounded down: 33% of 10 gives 3. A later change of the maximum doesn't
        // rescale it, so the maximum has to be set first.
        SetBarValue(id, &bar->current, uint32_t(uint64_t(uint32_t(CtlMsgArg(msg))) * bar->maximum / 100u));
        return 0;
    case CTL_PROGRESS_MSG_SET_LABEL:
        SetLabelCoded(id, hdr->styles, static_cast<const char16_t *>(msg), bar);
        return 0;
    case CTL_PROGRESS_MSG_DRAW_LABEL:
        FrameContentAddTextMsg(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    case CTL_PROGRESS_MSG_DRAW:
        Draw(id, static_cast<const CtlProgressDraw *>(msg));
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const auto bits = uint32_t(CtlMsgArg(msg));
        uint32_t layers = 0;
        if (bits & CTL_PROGRESS_INVALIDATE_BAR)
            layers |= 1u << CTL_LAYER_BOX;
        if (bits & CTL_PROGRESS_INVALIDATE_LABEL)
            layers |= 1u << CTL_LAYER_TEXT;
        if (layers)
            FrameInvalidateLayers(id, layers);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t CtlProgressGetMax(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, CTL_PROGRESS_MSG_GET_MAX);
}

void CtlProgressSetSpeed(FrameId frameId, float incrementsPerSecond) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_SPEED, &incrementsPerSecond, nullptr);
}

// A square counts as horizontal.
bool CtlProgressRectIsVertical(const FrameRect *rect) {
    ASSERTMSG(rect && FrameRectIsValid(*rect), "MathRectIsValid(rect)");
    return rect->y1 - rect->y0 > rect->x1 - rect->x0;
}

void CtlProgressRectToHorizontal(FrameRect *rect) {
    ASSERTMSG(rect, "rect");
    ASSERTMSG(CtlProgressRectIsVertical(rect), "CtlProgressRectIsVertical(rect)");
    *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

void CtlProgressDrawRotated(uint32_t count, const HGrModel *models) {
    // A quarter turn that takes (x, y) to (-y, x), undoing CtlProgressRectToHorizontal: the corner
    // (10, -10) lands on (10, 10). The push and pop around each model keep the turns from adding
    // up.
    static const float s_rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (uint32_t i = 0; i < count; ++i) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, s_rows[0], s_rows[1], s_rows[2]);
        GrModelSetTransform(models[i], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}
