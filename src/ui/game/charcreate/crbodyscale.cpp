/*
 * Keeps a body-scale slider beside the creation model and carries its value to and from the
 * CrContext. On each render the page asks the stage frame for the model's span and, when needed,
 * fades or places the slider by it. A slider change reaches the context through Notify, and the
 * context's broadcasts bring the value back through SetValueFromContext. When the slider draws its
 * thumb it hands the page a second reference to the model, whose texture RenderBegin then moves
 * sideways. State between messages sits in CrBodyScalePage, made in Create and freed in Destroy.
 */
#include "ui/game/charcreate/crbodyscale.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "char/chardata.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uipregame.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t LABEL_STYLE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t LABEL_FONT_FLAGS = 16;
constexpr float FADE_SECONDS = 1;
// Where the children sit against the slider.
constexpr float SLIDER_DROP = 48;
// Equal to the thumb's height, so that the thumb's travel matches the model's height: a span 384
// high gives a slider of 416, and 416 - 32 = 384.
constexpr float SLIDER_EXTRA = 32;
constexpr float MARKER_WIDTH = 32;
// Half the thumb's height: the marker starts where the thumb's centre is at its lowest and ends
// where it is at its highest.
constexpr float MARKER_INSET = 16;
constexpr float LABEL_LEFT = 144;
constexpr float LABEL_RISE = 130;
constexpr float NEARLY_INVISIBLE = 0.2f;
constexpr float WOBBLE_SPEED = 5.737337f;
constexpr float WOBBLE_REACH = 0.011021f;
constexpr FramePixelSize STRIP_DIMS{64, 64};
constexpr FramePixelSize THUMB_DIMS{64, 64};
constexpr FramePixelSize MARKER_DIMS{32, 32};
constexpr FrameBorders MARKER_BORDERS{1, 3, 1, 3};
constexpr uint32_t THUMB_TEX_OP = 7;
// The appearance word's field the page sets.
constexpr uint32_t CHAR_APPEARANCE_BODY_SCALE = CHAR_APPEARANCE_SIZE;

// One per page frame. The context is borrowed and must outlive the page; the thumb is a reference
// the page owns and closes.
struct CrBodyScalePage {
    CrContext *context = nullptr;
    FrameId frameId = 0;
    // The span RenderBegin last placed by. It starts at 1 rather than 0, so the relative
    // comparison there has a divisor.
    float lastSpan[2] = {1, 1};  // lower, upper
    HGrModel thumb = nullptr;
    float elapsed = 0;
};

CrBodyScalePage *Page(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrBodyScalePage>(hdr);
}

FrameId Child(const CrBodyScalePage *page, int32_t code) {
    return FrameGetChild(page->frameId, code);
}

void PlaySound() {
    char16_t path[3];
    UiPlaySound(UiArtPath(CR_BODY_SCALE_SOUND, path), 0);
}

// The creation model's span on screen, {0, 0} without a stage.
void GetSpan(const CrBodyScalePage *page, float span[2]) {
    // Zeroed before asking, so that a missing stage gives the {0, 0} that SpanIsValid rejects.
    span[0] = span[1] = 0;
    if (const FrameId stage = page->context->GetStageFrame())
        FrameSendMsg(stage, PREGAME_MSG_GET_CREATION_SPAN, nullptr, span);
}

// Both ends must lie within -1 to 1, edges included: {-1, 1} passes, while {-0.5, 1.2} fails
// because the head is off the screen. {0, 0} stands for no model.
bool SpanIsValid(const float span[2]) {
    return !(span[0] == 0 && span[1] == 0) && span[1] <= 1 && span[0] >= -1;
}

void SetValueFromContext(const CrBodyScalePage *page) {
    const int32_t scale =
        CrBodyScaleFromField(page->context->GetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE));
    FrameSendMsg(Child(page, CR_BODY_SCALE_CHILD_SLIDER), CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(scale),
                 nullptr);
}

// The fades go on from the slider's opacity of the moment, so that placing
// on every render neither restarts nor freezes them.
void CrBodyScalePlace(const CrBodyScalePage *page) {
    const FrameId slider = Child(page, CR_BODY_SCALE_CHILD_SLIDER);
    float span[2];
    GetSpan(page, span);
    if (!SpanIsValid(span)) {
        // Only the opacity changes here; the slider keeps its last rectangle while it fades.
        FrameFade(slider, 1, 0, FADE_SECONDS, 0);
        return;
    }
    // At full opacity there is nothing left to fade, so a settled slider is only moved.
    if (FrameGetOpacity(slider) != 1)
        FrameFade(slider, 0, 1, FADE_SECONDS, 0);
    // On a 1024 x 768 root a span of {-0.5, 0.5} gives y1 = 192 and y2 = 576. The slider then
    // starts at 144 with height 416, and the marker at 160 with height 384, over the slider's
    // right 32 units.
    const float y1 = FrameNormalizedToClient(page->frameId, {0, span[0]}).y;
    const float y2 = FrameNormalizedToClient(page->frameId, {0, span[1]}).y;
    const float d = FrameGetRootSize().w / 2;
    const FramePoint at{0, y1 - SLIDER_DROP};
    const FrameSize size{d, y2 - y1 + SLIDER_EXTRA};
    FrameSetRect(slider, at, size);
    FrameSetRect(Child(page, CR_BODY_SCALE_CHILD_MARKER), {d - MARKER_WIDTH, at.y + MARKER_INSET},
                 {MARKER_WIDTH, size.h - SLIDER_EXTRA});
    const FrameId label = Child(page, CR_BODY_SCALE_CHILD_LABEL);
    // The label may be as wide as the slider; its height comes from its own text.
    const FrameSize labelSize = FrameGetPreferredSize(label, d, FrameGetRootSize().h);
    FrameSetRect(label, {d - LABEL_LEFT, at.y + LABEL_RISE}, labelSize);
}

void PlacePage(const CrBodyScalePage *page);

void Create(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    const FrameId id = hdr->frameId;
    CrBodyScalePage *page = CtlInstanceCreate<CrBodyScalePage>(hdr);
    page->context = context;
    // Set before the calls below, since Child and PlacePage find their frames through it.
    page->frameId = id;
    page->lastSpan[0] = page->lastSpan[1] = 1;
    const FrameId label = FrameCreate(id, LABEL_STYLE, CR_BODY_SCALE_CHILD_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(CR_BODY_SCALE_TEXT_LABEL)), u"Label");
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    const uint32_t color = LABEL_COLOR;
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(LABEL_FONT_FLAGS), nullptr);
    FrameSetMouseFlags(label, 0, ~0u);
    // Passed by address and gone when Create returns, so the pointer serves only during the
    // slider's creation.
    const CtlSliderRange range{CR_BODY_SCALE_MIN, CR_BODY_SCALE_MAX};
    FrameCreate(id, 0, CR_BODY_SCALE_CHILD_SLIDER, CrBodyScaleSliderProc, reinterpret_cast<uintptr_t>(&range),
                u"ScaleSlider");
    const FrameId marker = FrameCreate(id, 0, CR_BODY_SCALE_CHILD_MARKER, CrBodyScaleMarkerProc, 0, u"SliderMarker");
    FrameSetMouseFlags(marker, 0, ~0u);
    // Needs the slider to exist already, as the value is sent to that child.
    SetValueFromContext(page);
    FrameSetForm(id, u"CharCreate-AppearanceBodyScale");
    PlacePage(page);
    // These match the broadcast cases in CrBodyScalePageProc: the render start drives placing and
    // the wobble, the other four make the slider read the context again.
    FrameRegisterMsg(id, FRAME_MSG_RENDER_BEGIN);
    FrameRegisterMsg(id, CR_MSG_APPEARANCE_CHANGED);
    FrameRegisterMsg(id, CR_MSG_SEX_CHANGED);
    FrameRegisterMsg(id, CR_MSG_PROFESSION_CHANGED);
    FrameRegisterMsg(id, CR_MSG_APPEARANCE_REFRESH);
}

// Closes the thumb reference taken over by TakeThumb before the instance that holds it is freed.
void Destroy(const FrameMsgHdr *hdr) {
    CrBodyScalePage *page = Page(hdr);
    if (page->thumb)
        HandleClose(HandleToRec(page->thumb));
    CtlInstanceFree(hdr, page);
}

void Notify(const CrBodyScalePage *page, const FrameMsgNotify *n) {
    // Notifications of other children and other slider events neither touch the context nor play
    // the sound.
    if (n->childCode != CR_BODY_SCALE_CHILD_SLIDER ||
        (n->notifyCode != CTL_SLIDER_NOTIFY_CHANGE && n->notifyCode != CTL_SLIDER_NOTIFY_RELEASE))
        return;
    // The context stores the value's low four bits.
    page->context->SetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE, uint32_t(int32_t(n->param1)));
    PlaySound();
}

// The page covers the right half of the root.
void PlacePage(const CrBodyScalePage *page) {
    const FrameSize root = FrameGetRootSize();
    const FramePoint at{root.w / 2, 0};
    const FrameSize size{root.w / 2, root.h};
    const FrameRect now = FrameGetFrameRect(page->frameId);
    const FrameRect parent = FrameGetClientRect(FrameGetParent(page->frameId));
    // Size calls this as well, so the rectangle is set only when it differs; otherwise a set that
    // raises a size message could repeat itself. On a 1024 x 768 root the page belongs at {512, 0}
    // with size 512 x 768.
    if (now.x0 - parent.x0 != at.x || now.y0 - parent.y0 != at.y || now.x1 - now.x0 != size.w ||
        now.y1 - now.y0 != size.h)
        FrameSetRect(page->frameId, at, size);
}

void Size(CrBodyScalePage *page) {
    // Drops the old placement: a model top of 0.5 now differs from 1 by half, over the tolerance,
    // so the next render places the slider for the new size.
    page->lastSpan[0] = page->lastSpan[1] = 1;
    PlacePage(page);
}

void Paint(const CrBodyScalePage *page, const FrameMsgPaint *paint) {
    if (!(paint->layers & 1u))
        return;
    char16_t path[3];
    // A band 16 wide down the page's right edge, over its full height and independent of the
    // model.
    const FrameRect strip{paint->width - CR_BODY_SCALE_STRIP_WIDTH, 0, paint->width, paint->height};
    FrameContentAddArt(page->frameId, &strip, UiArtPath(CR_BODY_SCALE_ART_STRIP, path), STRIP_DIMS, {0, 0},
                       STRIP_DIMS, 0, 0, 0, nullptr);
}

void RenderBegin(CrBodyScalePage *page, const FrameMsgRenderBegin *begin) {
    float span[2];
    GetSpan(page, span);
    if (!SpanIsValid(span)) {
        // Without a usable span the value is still taken from the context on every render, so the
        // slider is up to date when it returns.
        SetValueFromContext(page);
        CrBodyScalePlace(page);
    } else {
        // A model whose top was at the screen's middle has no ratio: treat
        // any change from there as a move.
        const float last = page->lastSpan[1];
        // Measured against the last placement, not the last frame, so slow growth adds up until it
        // counts. From 0.5, a top of 0.525 is a change of 0.05 and stays; 0.575 is 0.15 and moves.
        // fabs covers shrinking and a negative last value.
        const bool moved = last != 0 ? std::fabs((span[1] - last) / last) > CR_BODY_SCALE_SPAN_TOLERANCE
                                     : span[1] != last;
        // A faded slider is placed even if the span is the same as before, which is how it comes
        // back when a model reappears. From 0.2 upwards the fade already started runs on by
        // itself.
        if (moved || FrameGetOpacity(Child(page, CR_BODY_SCALE_CHILD_SLIDER)) < NEARLY_INVISIBLE) {
            page->lastSpan[0] = span[0];
            page->lastSpan[1] = span[1];
            CrBodyScalePlace(page);
        }
    }
    // A render message without data adds no time, and the wobble holds still.
    page->elapsed += begin ? begin->seconds : 0;
    if (page->thumb) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        // Starts from identity so that the wobble does not add to a texture transform already in
        // force; the pop below restores that one.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const float offset[3] = {CrBodyScaleWobble(page->elapsed), 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrModelSetTextureTransform(page->thumb, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

// Takes ownership of the reference passed in. Each redraw of the thumb sends a new one, so the
// previous one is closed first.
void TakeThumb(CrBodyScalePage *page, HGrModel thumb) {
    if (page->thumb)
        HandleClose(HandleToRec(page->thumb));
    page->thumb = thumb;
}

// ------------------------------------------------------------ slider

// The thumb: a bar across the slider, its texture's outer rows left out.
void DrawThumb(FrameId id, const FrameMsgDrawRect *req) {
    char16_t path[3];
    HGrModel model = nullptr;
    // Starts at row 1 and takes 62 of the 64 rows, which drops the first and the last.
    FrameContentAddArt(id, &req->rect, UiArtPath(CR_BODY_SCALE_ART_THUMB, path), THUMB_DIMS, {0, 1},
                       {THUMB_DIMS.x, THUMB_DIMS.y - 2}, THUMB_TEX_OP, 0, uint32_t(req->layer), &model);
    // The page gets a duplicate because it closes its reference on its own schedule. The original
    // goes to whoever asked for the drawing, or is closed below if no one wants it.
    if (model)
        FrameSendMsg(FrameGetParent(id), CR_BODY_SCALE_MSG_THUMB_MODEL,
                     HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(model))), nullptr);
    if (req->model)
        *req->model = model;
    else if (model)
        HandleClose(HandleToRec(model));
}

}  // namespace

// A sine with a period of about 1.1 seconds (2 pi / 5.737) that stays within 0.011021 either side
// of zero.
float CrBodyScaleWobble(float elapsed) {
    return std::sin(elapsed * WOBBLE_SPEED) * WOBBLE_REACH;
}

// Moves bit 3 up to the sign bit and shifts back, copying the sign down: 0xD becomes 0xD0000000
// and then -3. Bits above the low four fall out.
int32_t CrBodyScaleFromField(uint32_t field) {
    return int32_t(field << 28) >> 28;
}

// Cases that return 0 end the message here; destroy, show and paint do their part and still go on
// to FrameDefProc.
int32_t CrBodyScalePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // The instance pointer is empty if Create never made a page, and then there is nothing to
        // free.
        if (hdr->param && *hdr->param)
            Destroy(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        Notify(Page(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SHOW:
        // Starts at opacity 0 whatever the page had before, unlike the slider's fades, which carry
        // on from the present opacity. Hiding needs no fade.
        if (FrameMsgValue(msg))
            FrameFade(hdr->frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        break;
    case FRAME_MSG_SIZE:
        Size(Page(hdr));
        return 0;
    case FRAME_MSG_PAINT:
        Paint(Page(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_RENDER_BEGIN:
        RenderBegin(Page(hdr), static_cast<const FrameMsgRenderBegin *>(msg));
        return 0;
    case CR_BODY_SCALE_MSG_THUMB_MODEL:
        // The handle itself travels as the message pointer, so it is cast and not dereferenced.
        TakeThumb(Page(hdr), static_cast<HGrModel>(const_cast<void *>(msg)));
        return 0;
    case CR_MSG_APPEARANCE_CHANGED:
    case CR_MSG_SEX_CHANGED:
    case CR_MSG_PROFESSION_CHANGED:
    case CR_MSG_APPEARANCE_REFRESH:
        SetValueFromContext(Page(hdr));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CrBodyScaleSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Builds on the stock slider. The vertical style is added to the styles already set, and the
    // create parameter, the range from Create, is passed through.
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlSliderProc;
        *base->styles |= CTL_SLIDER_STYLE_VERTICAL;
        *base->baseParam = base->createParam;
        return 0;
    }
    // The last figure is the thumb's extent across the slider; it equals the width
    // CrBodyScalePlace gives, so the bar spans the whole slider.
    case CTL_SLIDER_MSG_THUMB_METRICS:
        ASSERTMSG(out, "out");
        *static_cast<CtlSliderMetrics *>(out) = {CR_BODY_SCALE_TRACK_THICKNESS, CR_BODY_SCALE_THUMB_HEIGHT,
                                                 FrameGetRootSize().w / 2};
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // Answered with no model instead of being passed on, so the track stays undrawn.
        if (req->kind == CTL_SLIDER_PART_TRACK) {
            if (req->model)
                *req->model = nullptr;
            return 0;
        }
        if (req->kind == CTL_SLIDER_PART_THUMB) {
            DrawThumb(hdr->frameId, req);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Adds the marker's picture as a nine-grid, whose borders keep their size while the middle
// stretches with the model's height.
int32_t CrBodyScaleMarkerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1u) {
            char16_t path[3];
            FrameContentAddNineGrid(hdr->frameId, &paint->client, &MARKER_BORDERS,
                                    UiArtPath(CR_BODY_SCALE_ART_MARKER, path), MARKER_DIMS, 0, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, msg, out);
}
