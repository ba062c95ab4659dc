/*
 * Implements the store's small frame procs: a button with square art beside its text, a panel
 * border, a picture that flies between two places and then removes itself, a requirement line with
 * a mark, and a filter for typed characters. The button and the requirement line load their image
 * lists at class init and share them among their frames until class shutdown, while state of a
 * single frame lives in an instance made on create and released on destroy. Messages that these
 * procs don't finish go on to FrameDefProc; the flying picture runs through the shared instance
 * proc.
 */
#include "ui/store/storectl.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"

namespace {

// ---------------------------------------------------------- shaped button

constexpr uint32_t s_buttonArt[STORE_BTN_LISTS] = {200541, 200542, 200543, 200544, 200547};
constexpr uint32_t BUTTON_TEXT_STYLES = 0x300;
constexpr int32_t BUTTON_TEXT_STYLE_TAB = 7;
constexpr uint32_t BUTTON_TINT_DISABLED = 0x8F8F8F8F;
constexpr uint32_t TEXT_HOVER = 0xFFFFFFFF;
constexpr uint32_t TEXT_ENABLED = 0xFFDCDCDC;
constexpr uint32_t TEXT_DISABLED = 0xFF808080;

// Shared by the buttons and indexed by StoreShapedButtonList. The handles are valid between class
// init and class shutdown.
HFrameImageList s_buttonLists[STORE_BTN_LISTS];

// State of one button. While highlighted is set, the frame is registered for the render message
// that drives glowFade; the two change together.
struct StoreShapedButton {
    FrameId frameId;
    // Owned handle, present once the glow layer has been painted on a highlighted button.
    // ReleaseGlow closes it.
    HGrModel glow = nullptr;
    SmoothDamp glowFade{0.5f, 0, 1.0f, 0};
    uint32_t highlighted = 0;
    uint32_t selected = 0;
};

// Lists 0 and 4 have their art at the left end, the others at the right. Painting and layout both
// ask here, so art and text stay on opposite sides.
bool ArtAtLeft(uint32_t list) {
    return list == 0 || list == 4;
}

void ReleaseGlow(StoreShapedButton *b) {
    if (b->glow) {
        HandleClose(HandleToRec(b->glow));
        b->glow = nullptr;
    }
}

// Disabled wins over hover, so a disabled button under the mouse stays grey.
void SetTextColor(FrameId id) {
    const uint32_t argb = !FrameIsEnabled(id) ? TEXT_DISABLED : FrameIsMouseOver(id) ? TEXT_HOVER : TEXT_ENABLED;
    FrameSendMsg(FrameGetChild(id, 0), CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
}

void PaintButton(const FrameMsgHdr *hdr, StoreShapedButton *b, const FrameMsgPaint *paint) {
    const FrameId id = hdr->frameId;
    const uint32_t list = StoreShapedButtonList(hdr->styles);
    const FrameRect &r = paint->frame;
    // The art is a square with the shorter side of the frame, flush with its top. A 160 by 40
    // frame gives a side of 40: x 0 to 40 for art at the left, 120 to 160 for art at the right.
    const float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
    const FrameRect square = ArtAtLeft(list) ? FrameRect{r.x0, r.y1 - side, r.x0 + side, r.y1}
                                             : FrameRect{r.x1 - side, r.y1 - side, r.x1, r.y1};
    const bool enabled = FrameIsEnabled(id) != 0;
    const uint32_t image = StoreShapedButtonImage(hdr->styles, enabled, FrameIsMouseOver(id) != 0, b->selected != 0);
    // Layer bit 1 carries the art and bit 2 the glow, so either can be rebuilt without the other.
    // The art's model handle serves the disabled tint and is closed straight away.
    if (paint->layers & 1) {
        HGrModel model = nullptr;
        FrameContentAddImage(id, &square, s_buttonLists[list], image, 0, &model);
        if (model) {
            if (!enabled)
                GrModelSetColor(model, &BUTTON_TINT_DISABLED);
            HandleClose(HandleToRec(model));
        }
    }
    if (paint->layers & 2) {
        // The old handle is closed before a new one is fetched, or it would be lost. The new one
        // is kept, because the render message changes its alpha.
        ReleaseGlow(b);
        if (b->highlighted)
            FrameContentAddImage(id, &square, s_buttonLists[list], STORE_BTN_IMAGE_GLOW, 1, &b->glow);
    }
}

void LayOutButton(const FrameMsgHdr *hdr, const FrameMsgSize *size) {
    const bool left = ArtAtLeft(StoreShapedButtonList(hdr->styles));
    // A strip as wide as the frame is high is taken off for the art. A 160 by 40 frame leaves 120
    // for the text.
    FrameRect margins = size->rect;
    FrameMarginsShrink(margins.y1 - margins.y0, left ? FrameMarginsParams::LEFT : FrameMarginsParams::RIGHT,
                       &margins);
    FrameMarginsParams params{};
    FrameMarginsPlace(FrameGetChild(hdr->frameId, 0),
                      (left ? FrameMarginsParams::LEFT : FrameMarginsParams::RIGHT) | FrameMarginsParams::CENTER,
                      &margins, &params);
}

// Counts the art as a square of the full offered height. With 200 by 40 offered, the text may take
// 160; a text of 90 by 20 then gives 130 by 40. The clamp keeps the text's limit from going
// negative when less width than height is offered.
void MeasureButton(const FrameMsgHdr *hdr, const FrameMsgMeasure *m) {
    const FrameSize text = FrameGetPreferredSize(FrameGetChild(hdr->frameId, 0),
                                                 std::max(0.0f, m->maxWidth - m->maxHeight), m->maxHeight);
    m->size[0] = m->maxHeight + text.w;
    m->size[1] = std::max(m->maxHeight, text.h);
}

// Common path for the mouse and for STORE_BTN_MSG_CLICK. The button is selected before the parent
// hears of it, so a parent that answers with a select message has the last word.
void Click(FrameId id, StoreShapedButton *b) {
    b->selected = 1;
    FrameNotifyParent(id, 6, 0, 0);
    FrameInvalidate(id);
    StorePlayClickSound();
}

// ---------------------------------------------------------- flying art

class StoreFlyingArt : public CUiCtlInstance {
public:
    void OnRebuildContent(const FrameMsgPaint *msg) override {
        if (msg->layers & 2)
            FrameContentAddArt(m_frameId, &msg->frame, m_path, {256, 256}, {0, 0}, {256, 256}, 7, 18, 1, nullptr);
    }
    void OnCreate(const void *msg) override {
        // The message holds the create param, which is itself a pointer to the record. Its values
        // are copied here, so the flight doesn't need the record later.
        const auto *c = reinterpret_cast<const StoreFlyingArtCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(c, "createParam");
        BuildArchiveFilePath(c->fileId, m_path);
        std::copy_n(c->startSize, 2, m_startSize);
        // The end record's height is the end square's side.
        m_endSize[0] = m_endSize[1] = c->endSize[1];
        std::copy_n(c->startPos, 2, m_startPos);
        std::copy_n(c->endPos, 2, m_endPos);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The render message moves the picture; OnRender gives the registration up on arrival.
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_BEGIN);
    }
    void OnRender(const FrameMsgRenderBegin *msg) override {
        MathSmoothDamp(&m_flight, msg->seconds);
        const float t = m_flight.current;
        float size[2], pos[2];
        MathLerp2(size, m_startSize, m_endSize, t);
        MathLerp2(pos, m_startPos, m_endPos, t);
        // One turn of a circle on the way, as wide as the start picture.
        const float a = 2 * 3.1415927f * t;
        // Both offsets are zero at t = 0 and t = 1, so the flight starts and ends on the given
        // positions. With a start size of 100 by 100, t = 0.25 gives offsets of -50 and +50.
        pos[0] += std::cos(a + 1.5707964f) * m_startSize[0] * 0.5f;
        pos[1] += std::sin(a) * m_startSize[1] * 0.5f;
        FrameSetRect(m_frameId, {pos[0], pos[1]}, {size[0], size[1]});
        // The damped value closes in on its target ever more slowly, so 0.98 counts as arrived.
        // Unregistering keeps the fade from being started again on the next render; the fade then
        // destroys the frame.
        if (t > 0.98f) {
            FrameFade(m_frameId, 1, 0, 0.25f, FRAME_FADE_DESTROY);
            FrameUnregisterMsg(m_frameId, FRAME_MSG_RENDER_BEGIN);
        }
    }

private:
    char16_t m_path[3] = {};
    SmoothDamp m_flight{0.25f, 0, 1.0f, 0};
    float m_startSize[2] = {};
    float m_endSize[2] = {};
    float m_startPos[2] = {};
    float m_endPos[2] = {};
};

// ---------------------------------------------------------- requirement line

constexpr uint32_t REQUIREMENT_ART = 157942;
constexpr uint32_t REQUIREMENT_IMAGE_MET = 1;
constexpr uint32_t REQUIREMENT_IMAGE_UNMET = 3;

// Shared by the requirement lines, and null before class init and after class shutdown; the
// assertions there keep to that.
HFrameImageList sm_imageList;

void LayOutRequirement(FrameId id, const FrameMsgSize *size) {
    const float h = FrameGetFontHeight(id) * 0.5f;
    FrameRect margins = size->rect;
    FrameMarginsParams params{};
    // The image is placed first, then the gap is taken off the left, then the text is placed, with
    // one set of margins running through the three steps. Their order matters.
    FrameMarginsPlace(FrameGetChild(id, STORE_REQ_CHILD_IMAGE), 0x94, &margins, &params);
    FrameMarginsShrink(h, FrameMarginsParams::LEFT, &margins);
    FrameMarginsParams textParams{};
    FrameMarginsPlace(FrameGetChild(id, STORE_REQ_CHILD_TEXT), 6, &margins, &textParams);
}

// Sums the same parts that LayOutRequirement places. An image 24 wide and a gap of 8 leave 168 of
// an offered 200 for the text; the clamp stops that limit at zero.
void MeasureRequirement(FrameId id, const FrameMsgMeasure *m) {
    const float h = FrameGetFontHeight(id) * 0.5f;
    const FrameSize image = FrameGetPreferredSize(FrameGetChild(id, STORE_REQ_CHILD_IMAGE), m->maxWidth, m->maxHeight);
    const FrameSize text = FrameGetPreferredSize(FrameGetChild(id, STORE_REQ_CHILD_TEXT),
                                                 std::max(0.0f, m->maxWidth - image.w - h), m->maxHeight);
    m->size[0] = text.w + image.w + h;
    m->size[1] = std::max(image.h, text.h);
}

// Whether the requirement is met is kept in the image child, so the instance needs no field for
// it.
struct StoreRequirementLine {
    FrameId frameId;
};

}  // namespace

// The first matching style wins, so the order of the tests is their precedence: tab and cart
// together give list 0. Without any of these styles the button also uses list 0.
uint32_t StoreShapedButtonList(uint32_t styles) {
    if (styles & STORE_BTN_STYLE_TAB)
        return 0;
    if (styles & STORE_BTN_STYLE_WIDE)
        return 4;
    if (styles & STORE_BTN_STYLE_CART)
        return 2;
    if (styles & STORE_BTN_STYLE_BACK)
        return 1;
    if (styles & STORE_BTN_STYLE_CHECK)
        return 3;
    return 0;
}

// Hover comes before selection, and selection shows on tab and wide buttons alone. A disabled
// button gets the normal image, which PaintButton tints.
uint32_t StoreShapedButtonImage(uint32_t styles, bool enabled, bool mouseOver, bool selected) {
    if (enabled && mouseOver)
        return STORE_BTN_IMAGE_HOVER;
    if (enabled && selected && (styles & (STORE_BTN_STYLE_TAB | STORE_BTN_STYLE_WIDE)))
        return STORE_BTN_IMAGE_SELECTED;
    return STORE_BTN_IMAGE_NORMAL;
}

int32_t StoreShapedButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        for (uint32_t i = 0; i < STORE_BTN_LISTS; ++i) {
            // List i comes from art i, so s_buttonArt must keep the order that
            // StoreShapedButtonList returns.
            char16_t path[3];
            BuildArchiveFilePath(s_buttonArt[i], path);
            s_buttonLists[i] = FrameImageListCreate(GR_FORMAT_DXT3, 7, 26, {64, 64}, {128, 128}, path, 4);
        }
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (HFrameImageList &list : s_buttonLists) {
            if (list)
                FrameImageListClose(list);
            list = nullptr;
        }
        return 0;
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<StoreShapedButton>(hdr, id);
        // The create param is already coded text and is handed on to the text child as it is. That
        // child must exist before SetTextColor, which sends its message to child 0.
        const auto coded = *static_cast<const uintptr_t *>(msg);
        const FrameId text = FrameCreate(id, BUTTON_TEXT_STYLES, 0, CtlTextProc, coded, nullptr);
        if (hdr->styles & (STORE_BTN_STYLE_TAB | STORE_BTN_STYLE_WIDE))
            FrameSetTextStyle(text, BUTTON_TEXT_STYLE_TAB);
        SetTextColor(id);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr)) {
            // The glow goes first, because its handle is known to the instance alone.
            ReleaseGlow(b);
            CtlInstanceFree(hdr, b);
        }
        break;
    case FRAME_MSG_PAINT:
        if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr))
            PaintButton(hdr, b, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_SIZE:
        LayOutButton(hdr, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasureButton(hdr, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    // Acts on the press of button 0, not on its release.
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr))
                Click(id, b);
        break;
    case FRAME_MSG_ENABLE:
        SetTextColor(id);
        break;
    case FRAME_MSG_MOUSE_OVER:
        SetTextColor(id);
        FrameInvalidate(id);
        break;
    case FRAME_MSG_RENDER_BEGIN:
        // Makes the glow pulse: the fade runs towards its target, which turns to 0 above 0.9 and
        // back to 1 below 0.1. Turning short of the ends avoids the slow last stretch of the
        // damping.
        if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr); b && b->highlighted) {
            MathSmoothDamp(&b->glowFade, static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
            if (b->glowFade.current > 0.9f && b->glowFade.target == 1.0f)
                b->glowFade.target = 0;
            else if (b->glowFade.current < 0.1f && b->glowFade.target == 0)
                b->glowFade.target = 1.0f;
            // There is no model until the glow layer has been painted. The clamp keeps the alpha
            // within a byte, since damping may overshoot: 0.5 gives 127, 1 gives 255.
            if (b->glow)
                GrModelSetAlpha(b->glow, uint8_t(std::clamp(b->glowFade.current, 0.0f, 1.0f) * 255));
        }
        break;
    case STORE_BTN_MSG_CLICK:
        if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr))
            Click(id, b);
        return 0;
    case STORE_BTN_MSG_HIGHLIGHT: {
        auto *b = CtlInstanceFind<StoreShapedButton>(hdr);
        // Reduced to 0 or 1, so any nonzero value equals a stored 1. A repeated request returns
        // early and neither restarts the pulse nor registers the frame twice.
        const uint32_t on = *static_cast<const uint32_t *>(msg) ? 1 : 0;
        if (!b || on == b->highlighted)
            return 0;
        b->highlighted = on;
        if (on) {
            b->glowFade.current = 0;
            b->glowFade.target = 1.0f;
            FrameRegisterMsg(id, FRAME_MSG_RENDER_BEGIN);
        } else {
            FrameUnregisterMsg(id, FRAME_MSG_RENDER_BEGIN);
            ReleaseGlow(b);
        }
        // The repaint fetches the glow model after switching on, and leaves the glow out after
        // switching off.
        FrameInvalidate(id);
        return 0;
    }
    // Sets the state without a sound or a notification, unlike a click.
    case STORE_BTN_MSG_SELECT:
        if (auto *b = CtlInstanceFind<StoreShapedButton>(hdr)) {
            b->selected = *static_cast<const uint32_t *>(msg);
            FrameInvalidate(id);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StorePanelFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 6) {
            const FrameRect &f = paint->frame;
            // The border reaches beyond the frame by a different amount on each side: a frame from
            // 100, 100 to 300, 200 is drawn from 87, 84 to 311, 226.
            const FrameRect grown{f.x0 - 13, f.y0 - 16, f.x1 + 11, f.y1 + 26};
            char16_t path[3];
            BuildArchiveFilePath((hdr->styles & STORE_PANEL_STYLE_ALT) ? 200554 : 200552, path);
            FrameContentAddNineGridThirds(hdr->frameId, &grown, path, {128, 128}, 7, 0, 1, nullptr);
        }
        break;
    }
    // Returns at once so that the default handling can't replace the insets written to out.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {5, 5, 5, 5};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreFlyingArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<StoreFlyingArt>(hdr, msg, out);
}

int32_t StoreRequirementLineProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        char16_t path[3];
        BuildArchiveFilePath(REQUIREMENT_ART, path);
        sm_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 26, {32, 32}, {64, 64}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(sm_imageList, "sm_imageList");
        FrameImageListClose(sm_imageList);
        sm_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<StoreRequirementLine>(hdr, id);
        // Here the create param is a plain text id, which is encoded below, whereas the shaped
        // button expects text that is already coded.
        const auto textId = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId image = FrameCreate(id, 0, STORE_REQ_CHILD_IMAGE, CtlImageListProc, 0, nullptr);
        // A line starts out as met until STORE_REQ_MSG_SET_UNMET says otherwise. The list must be
        // loaded by now, which class init does.
        CtlImageListSetImage(image, sm_imageList, REQUIREMENT_IMAGE_MET);
        FrameCreate(id, 0, STORE_REQ_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)),
                    nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreRequirementLine>(hdr);
        break;
    case FRAME_MSG_SIZE:
        LayOutRequirement(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasureRequirement(id, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    // Any nonzero value shows the unmet mark, and zero brings the met one back.
    case STORE_REQ_MSG_SET_UNMET:
        CtlImageListSetImage(FrameGetChild(id, STORE_REQ_CHILD_IMAGE), sm_imageList,
                             *static_cast<const uint32_t *>(msg) ? REQUIREMENT_IMAGE_UNMET : REQUIREMENT_IMAGE_MET);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Swallows the two angle brackets by returning before the default handling sees them; other
// characters and messages pass on. The low 16 bits of the key code are what is compared.
int32_t StoreCharFilterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHAR) {
        const uint32_t c = static_cast<const FrameMsgKey *>(msg)->code & 0xFFFF;
        if (c == '<' || c == '>')
            return 0;
    }
    return FrameDefProc(hdr, msg, out);
}
