/*
 * Skins the engine's controls with the game's art, colours and measures. Most procedures first
 * name an engine control, or another skin here, as their base, then answer the queries and drawing
 * requests they care about and pass the rest to FrameDefProc. The skins also hand each other out:
 * views supply the scroll bar skin, drop lists their popup and pages their body and tabs. Drawing
 * goes through a few shared helpers, which add art or text to a frame's layer. The image lists for
 * check boxes and scroll arrows are shared by all controls of a class, made when the class starts
 * and closed when it shuts down.
 */
#include "ui/controls/uictlbtn.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "ui/controls/uictleditbox.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t ART_HOVER_GLOW = 134700;
constexpr uint32_t ART_BTN_CHECK = 134699;
constexpr uint32_t ART_SCROLL_ARROWS = 134723, ART_SCROLL_ARROWS_H = 134724;
constexpr uint32_t ART_SCROLL_TRACK = 134725, ART_SCROLL_TRACK_H = 134726;
constexpr uint32_t ART_SCROLL_THUMB = 134727, ART_SCROLL_THUMB_H = 134728;
constexpr uint32_t ART_SLIDER_TRACK = 134729, ART_SLIDER_TRACK_OFF = 205451;
constexpr uint32_t ART_SLIDER_THUMB = 134730, ART_SLIDER_THUMB_OFF = 205452;
constexpr uint32_t ART_DROP_OPEN = 134715, ART_DROP = 134713, ART_DROP_OFF = 300838;
constexpr uint32_t ART_DROP_POPUP = 134714;
constexpr uint32_t ART_AUTOCOMPLETE_LIST = 142998;
constexpr uint32_t ART_BANNER = 164469;
constexpr uint32_t ART_PAGE_BODY = 134720, ART_TAB_SELECTED = 134721, ART_TAB = 134722;

// Either of the two style bits is enough to choose the alternative art.
constexpr uint32_t BTN_STYLE_ALT_ART = 0x400000 | 0x4000;

HFrameImageList s_btnCheckImageList;
// Index 0 is for vertical bars and index 1 for horizontal ones.
HFrameImageList s_scrollImageLists[2];

// The skin names the engine control as its base.
bool AnswerBase(const FrameMsgHdr *hdr, const void *msg, FrameProc base) {
    // A true result means that the message is fully answered and the caller returns at once.
    // Anything else goes on to the caller's own switch.
    if (hdr->msgId != FRAME_MSG_GET_BASE_CLASS)
        return false;
    *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = base;
    return true;
}

// Answers a query (insets, metrics, a skin) with the skin's value.
template <class T> int32_t Answer(void *out, const T &value) {
    *static_cast<T *>(out) = value;
    // The out pointer is untyped, so the T named by the caller must be the type that the sender of
    // the message reads back. The query then ends here and does not reach FrameDefProc.
    return 0;
}

const FrameMsgDrawRect *Part(const void *msg) {
    return static_cast<const FrameMsgDrawRect *>(msg);
}

HGrModel *OutModel(const FrameMsgDrawRect *req) {
    return reinterpret_cast<HGrModel *>(req->model);
}

// Asks the button for one of its states. The value starts at 0, so a frame that does not answer
// counts as not set.
uint32_t IsButtonSet(FrameId id, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMsg(id, msgId, nullptr, &value);
    return value;
}

// The first size is that of one image, the second that of the whole sheet. Six check box images of
// 21 units take 126 of the sheet's 128, and four arrows of 16 fill 64 exactly.
HFrameImageList MakeList(uint32_t art, Coord2u imgDims, Coord2u artDims, uint32_t count) {
    return UiArtImageList(GR_FORMAT_DXT3, 7, 18, imgDims, artDims, art, count);
}

// Labels are dimmed on a disabled control.
uint32_t LabelColor(FrameId id, bool dim = false) {
    return dim || !FrameIsEnabled(id) ? UI_CTL_COLOR_DISABLED : UI_CTL_COLOR_TEXT;
}

// Draws only if the paint message asks for this layer: layer 2, for instance, is bit value 4.
void Paint(FrameId id, const void *msg, uint32_t layer, uint32_t art, uint32_t w, uint32_t h) {
    const auto *paint = static_cast<const FrameMsgPaint *>(msg);
    if (paint->layers & (1u << layer))
        UiCtlDrawNineGrid(id, paint->frame, art, w, h, layer);
}

}  // namespace

// ------------------------------------------------------------ shared pieces

void UiCtlDrawNineGrid(FrameId frameId, const FrameRect &rect, uint32_t art, uint32_t artW, uint32_t artH,
                       uint32_t layer, void **outModel, uint32_t texOp) {
    char16_t path[3];
    // With a null outModel no handle is returned. A caller that passes one gets a handle it must
    // close itself, as UiCtlPanelProc does.
    FrameContentAddNineGridThirds(frameId, &rect, UiArtPath(art, path), {artW, artH}, texOp, 0, layer,
                                  reinterpret_cast<HGrModel *>(outModel));
}

// Takes the picture as one piece, from 0,0 to its full size, where UiCtlDrawNineGrid splits it
// into nine.
void UiCtlDrawArt(FrameId frameId, const FrameRect &rect, uint32_t art, uint32_t artW, uint32_t artH,
                  uint32_t layer, void **outModel) {
    char16_t path[3];
    FrameContentAddArt(frameId, &rect, UiArtPath(art, path), {artW, artH}, {0, 0}, {artW, artH}, 7, 0, layer,
                       reinterpret_cast<HGrModel *>(outModel));
}

// Nothing is drawn unless the mouse is over the frame at the time of drawing, so a control that
// uses the glow has to be redrawn when the mouse enters or leaves. No model handle is handed back.
void UiCtlDrawHoverGlow(FrameId frameId, const FrameRect &rect, uint32_t layer) {
    if (!FrameIsMouseOver(frameId))
        return;
    char16_t path[3];
    FrameContentAddArt(frameId, &rect, UiArtPath(ART_HOVER_GLOW, path), {32, 32}, {0, 0}, {32, 32}, 14, 0x100000,
                       layer, nullptr);
}

// The extra flags are added to those already in the message, so a skin can add to the engine's
// layout but not take from it. The colour comes from the skin alone, and the text models go to the
// array that the message names.
void UiCtlDrawText(FrameId frameId, const void *textMsg, uint32_t extraLayoutFlags, uint32_t extraFontFlags,
                   uint32_t argb) {
    const auto *t = static_cast<const FrameTextMsg *>(textMsg);
    FrameContentAddText(frameId, t->text, t->length, &t->rect, t->layoutFlags | extraLayoutFlags,
                        FRAME_TEXT_STYLE_DEFAULT, t->fontFlags | extraFontFlags, argb, t->params,
                        static_cast<TArray<HGrModel> *>(t->modelArray), UI_CTL_TEXT_LAYER);
}

// ------------------------------------------------------------------ button

uint32_t UiCtlBtnBackgroundArt(uint32_t styles, uint32_t classFlags, bool enabled, bool checkedOrPushed) {
    // Zero means that the skin has no art for this button, and the caller has to decide what to
    // show in its place.
    if (!(styles & UI_CTL_BTN_STYLE_SKINNED))
        return 0;
    // The compact flag is tested before the others, so a compact button ignores the alternative
    // art bits: disabled it gets 134707, whatever its style.
    if (classFlags & UI_CTL_BTN_FLAG_COMPACT)
        return !enabled ? 134707 : checkedOrPushed ? 134708 : 134709;
    if (!enabled)
        return 134703;
    // Disabled buttons have already returned, so the alternative art differs only for enabled
    // ones.
    if (styles & BTN_STYLE_ALT_ART)
        return checkedOrPushed ? 195338 : 134702;
    return checkedOrPushed ? 134704 : 134705;
}

// Gives an index into the six check images. Enabled boxes use 0 to 3, counting 2 for checked and 1
// for pushed, so checked and pushed is 3. Disabled boxes use 4 when checked and 5 when not, and
// ignore pushed.
uint32_t UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed) {
    if (!enabled)
        return checked ? 4 : 5;
    return (checked ? 2 : 0) + (pushed ? 1 : 0);
}

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlBtnProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // One list serves every button, so it must not exist yet when the class starts.
        ASSERTMSG(!s_btnCheckImageList, "!s_btnCheckImageList");
        s_btnCheckImageList = MakeList(ART_BTN_CHECK, {21, 21}, {128, 32}, 6);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_btnCheckImageList);
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const FrameMsgDrawRect *req = Part(msg);
        const bool enabled = FrameIsEnabled(id) != 0;
        const bool checked = IsButtonSet(id, CTLBTN_MSG_IS_CHECKED) != 0;
        const bool pushed = IsButtonSet(id, CTLBTN_MSG_IS_PUSHED) != 0;
        if (req->kind == 0) {
            // Checked and pushed share one background picture; only the box image below tells them
            // apart.
            const uint32_t art = UiCtlBtnBackgroundArt(hdr->styles, hdr->classFlags, enabled, checked || pushed);
            // A check box shows its state by its box image alone: the
            // engine's state band would lie across its label. (Radio buttons
            // keep the band: the pages use them as rows of a choice.)
            if (!art && (hdr->styles & CTLBTN_STYLE_CHECKBOX) && !(hdr->styles & CTLBTN_STYLE_NO_BOX))
                return 0;
            if (!art)
                break;  // the engine's own background
            UiCtlDrawNineGrid(id, req->rect, art, 32, 32, uint32_t(req->layer), req->model);
            // The glow is added after the background and in the same layer.
            UiCtlDrawHoverGlow(id, req->rect, uint32_t(req->layer));
        } else if (req->kind == 1 && s_btnCheckImageList) {
            // Part 1 is the check box image. Without the image list nothing is drawn, but the
            // request still counts as answered and the engine's own drawing is not used.
            FrameContentAddImage(id, &req->rect, s_btnCheckImageList, UiCtlBtnCheckImage(enabled, checked, pushed),
                                 uint32_t(req->layer), OutModel(req));
        }
        return 0;
    }
    case FRAME_MSG_GET_INSETS: {
        if (!(hdr->styles & UI_CTL_BTN_STYLE_SKINNED))
            break;
        // A button that is down moves its content by one unit without resizing it, because
        // opposite insets keep their sum. The normal pair goes from 10 and 10 to 11 and 9 in x and
        // from 11 and 9 to 10 and 10 in y. Compact buttons move in y only, from 5 and 6 to 4 and
        // 7.
        const bool down = IsButtonSet(id, CTLBTN_MSG_IS_CHECKED) || IsButtonSet(id, CTLBTN_MSG_IS_PUSHED);
        FrameRect insets{10, 11, 10, 9};
        if (hdr->classFlags & UI_CTL_BTN_FLAG_COMPACT) {
            insets = {6, 5, 8, 6};
            if (down)
                insets = {6, 4, 8, 7};
        } else if (down) {
            insets = {11, 10, 9, 10};
        }
        return Answer<FrameRect>(out, insets);
    }
    case FRAME_MSG_MEASURE: {
        // The base measures first, since the minimum widths below are applied to the size it has
        // filled in.
        const int32_t result = FrameDefProc(hdr, msg, out);
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        // The flags only ever widen: a measured width of 87 becomes 100, while 130 stays. With
        // both flags set the result is at least 120. The height is not touched.
        if (hdr->classFlags & UI_CTL_BTN_FLAG_MIN_100)
            size[0] = std::max(size[0], 100.0f);
        if (hdr->classFlags & UI_CTL_BTN_FLAG_MIN_120)
            size[0] = std::max(size[0], 120.0f);
        return result;
    }
    case CTLBTN_MSG_DRAW_TEXT:
        // Bit 0 of the message's value dims the label even while the button is enabled.
        UiCtlDrawText(id, msg, 0, 0x40, LabelColor(id, static_cast<const FrameTextMsg *>(msg)->value & 1));
        return 0;
    case CTLBTN_MSG_BOX_METRICS:
        return Answer<CtlBtnBoxMetrics>(out, {18, 18, 4});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ----------------------------------------------------------- view, scroll

int32_t UiCtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlViewProc))
        return 0;
    if (hdr->msgId == CTL_VIEW_MSG_BAR_SKIN) {
        // A view does not draw its scroll bar itself; it names the skin the bar is to use.
        return Answer<FrameProc>(out, UiCtlScrollProc);
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlScrollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlScrollProc))
        return 0;
    const FrameId id = hdr->frameId;
    const bool horz = (hdr->styles & CTL_SCROLL_STYLE_HORZ) != 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // Both lists are created and closed together, so checking the first is enough.
        ASSERTMSG(!s_scrollImageLists[0], "!s_scrollImageLists");
        s_scrollImageLists[0] = MakeList(ART_SCROLL_ARROWS, {16, 16}, {64, 16}, 4);
        s_scrollImageLists[1] = MakeList(ART_SCROLL_ARROWS_H, {16, 16}, {64, 16}, 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_scrollImageLists[0]);
        UiImageListClose(&s_scrollImageLists[1]);
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const FrameMsgDrawRect *req = Part(msg);
        const uint32_t layer = uint32_t(req->layer);
        // Stays at none if the bar does not answer, and both arrows then get their ordinary
        // images.
        int32_t element = CTL_SCROLL_NONE;
        FrameSendMsg(id, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
        HFrameImageList list = s_scrollImageLists[horz ? 1 : 0];
        switch (req->kind) {
        case 1:
            if (list)
                FrameContentAddImage(id, &req->rect, list, element == 1 ? 3 : 1, layer, OutModel(req));
            return 0;
        case 2:
            if (list)
                FrameContentAddImage(id, &req->rect, list, element == 2 ? 2 : 0, layer, OutModel(req));
            return 0;
        case 3:
            UiCtlDrawArt(id, req->rect, horz ? ART_SCROLL_TRACK_H : ART_SCROLL_TRACK, 16, 16, layer, req->model);
            return 0;
        case 4:
            // The thumb is a nine-grid, so its borders keep their shape at any length, while the
            // track above is drawn as one piece.
            UiCtlDrawNineGrid(id, req->rect, horz ? ART_SCROLL_THUMB_H : ART_SCROLL_THUMB, 16, 16, layer,
                              req->model);
            return 0;
        default:
            break;
        }
        break;
    }
    case CTL_SCROLL_MSG_METRICS:
        return Answer<CtlScrollMetrics>(out, {16, 16});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ----------------------------------------------------------------- slider

int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlSliderProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT: {
        const FrameMsgDrawRect *req = Part(msg);
        const bool enabled = FrameIsEnabled(id) != 0;
        if (req->kind == CTL_SLIDER_PART_TRACK) {
            UiCtlDrawNineGrid(id, req->rect, enabled ? ART_SLIDER_TRACK : ART_SLIDER_TRACK_OFF, 32, 16,
                              uint32_t(req->layer), req->model);
            return 0;
        }
        if (req->kind == CTL_SLIDER_PART_THUMB) {
            UiCtlDrawArt(id, req->rect, enabled ? ART_SLIDER_THUMB : ART_SLIDER_THUMB_OFF, 32, 32,
                         uint32_t(req->layer), req->model);
            return 0;
        }
        // Parts other than the track and the thumb are left to the engine's slider.
        break;
    }
    case FRAME_MSG_ENABLE:
        // The track and thumb art depend on the enabled state, so the slider has to be redrawn
        // when that changes. The message then still goes on to the base.
        FrameInvalidate(id);
        break;
    case CTL_SLIDER_MSG_THUMB_METRICS:
        return Answer<CtlSliderMetrics>(out, {16, 32, 32});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ drop lists

int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlDropListProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT: {
        const FrameMsgDrawRect *req = Part(msg);
        // Only part 0, the background, is replaced here; other parts go to the engine's control.
        if (req->kind != 0)
            break;
        const bool open = CtlDropListIsOpen(id);
        // An open list shows the open art even if it is disabled, because that test comes first.
        const uint32_t art = open ? ART_DROP_OPEN : FrameIsEnabled(id) ? ART_DROP : ART_DROP_OFF;
        UiCtlDrawNineGrid(id, req->rect, art, 128, 32, uint32_t(req->layer), req->model);
        const FrameRect &r = req->rect;
        // The glow is kept 3 units inside the background on every side.
        UiCtlDrawHoverGlow(id, {r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3}, uint32_t(req->layer));
        return 0;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
        // Both messages change what the background looks like: enabling selects other art, and the
        // mouse switches the glow on or off. Without the redraw the old picture would stay.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {14, 9, 36, 11});
    case CTL_DROPLIST_MSG_SKIN:
        // Names the popup skin, so an opened list uses UiCtlDropListPopupProc instead of the plain
        // list skin.
        return Answer<CtlDropListSkin>(out, {UiCtlDropListPopupProc, 4, -4, 5, -5});
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        UiCtlDrawText(id, msg, FRAME_TEXT_VCENTER, 0x10, LabelColor(id));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlDropListPopupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The base is the list skin, not the engine's list. Row highlights, text colours and list
    // metrics therefore come from UiCtlListProc, and only the background and insets are changed
    // here.
    if (AnswerBase(hdr, msg, UiCtlListProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        if (Part(msg)->kind == 0) {
            UiCtlDrawNineGrid(hdr->frameId, Part(msg)->rect, ART_DROP_POPUP, 32, 32, uint32_t(Part(msg)->layer),
                              Part(msg)->model);
            return 0;
        }
        // Other parts, such as the row highlight with kind 1, go on to UiCtlListProc.
        break;
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {4, 4, 4, 2});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlListProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        if (Part(msg)->kind == 1) {
            const FrameRect &r = Part(msg)->rect;
            // The highlight reaches beyond its row: a row from 10,20 to 110,36 is highlighted from
            // 7,19 to 115,37.
            const FrameRect grown{r.x0 - 3, r.y0 - 1, r.x1 + 5, r.y1 + 1};
            // The shell's highlight takes the layer where the art set would go.
            UiArtSetHighlight(id, &grown, uint32_t(Part(msg)->layer), 1, 0, OutModel(Part(msg)));
            return 0;
        }
        break;
    case CTL_LIST_MSG_METRICS:
        // The scroll bar skin goes out along with the list's measures, so lists and views get the
        // same bar.
        return Answer<CtlListMetrics>(out, {UiCtlScrollProc, 4, 2, 4, 2, 2, 2});
    case CTL_LIST_MSG_DRAW_TEXT:
        // The three text messages differ only in colour: ordinary, unselectable and selected rows.
        UiCtlDrawText(id, msg, 0, 0x10, UI_CTL_COLOR_ITEM);
        return 0;
    case CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE:
        UiCtlDrawText(id, msg, 0, 0x10, UI_CTL_COLOR_DISABLED);
        return 0;
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        UiCtlDrawText(id, msg, 0, 0x10, UI_CTL_COLOR_SELECTED);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------------ panel

uint32_t UiCtlPanelArt(uint32_t classFlags) {
    // The first matching flag wins, so a panel that is both thin and dark gets the thin art. With
    // none of the four set, the standard panel art is used.
    if (classFlags & UI_CTL_PANEL_FLAG_THIN)
        return 156340;
    if (classFlags & UI_CTL_PANEL_FLAG_LIGHT)
        return 134696;
    if (classFlags & UI_CTL_PANEL_FLAG_DARK)
        return 134697;
    if (classFlags & UI_CTL_PANEL_FLAG_PLAIN)
        return 191395;
    return 134698;
}

// This skin names no engine control as its base; what it does not handle goes straight to
// FrameDefProc.
int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const uint32_t flags = hdr->classFlags;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // An overlay panel paints on layer 9 only and never draws the ordinary background on layer
        // 0.
        if (flags & UI_CTL_PANEL_FLAG_OVERLAY) {
            if (paint->layers & (1u << 9))
                UiCtlDrawNineGrid(id, paint->frame, 144524, 32, 32, 9);
        } else if (paint->layers & 1u) {
            // A handle is requested only for translucent panels. For the others it stays null and
            // the tint below is skipped.
            HGrModel model = nullptr;
            UiCtlDrawNineGrid(id, paint->frame, UiCtlPanelArt(flags), 32, 32, 0,
                              (flags & UI_CTL_PANEL_FLAG_TRANSLUCENT) ? reinterpret_cast<void **>(&model) : nullptr,
                              (flags & UI_CTL_PANEL_FLAG_THIN) ? 4 : 7);
            if (model) {
                static const uint32_t s_tint = 0x80ffffff;
                // The tint leaves the three lower bytes at full value and sets the top byte to
                // 0x80, about half of 0xff.
                GrModelSetColor(model, &s_tint);
                HandleClose(HandleToRec(model));
            }
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        // Overlay panels leave the insets to the default, so the overlay art adds no border of its
        // own to the content area.
        if (flags & UI_CTL_PANEL_FLAG_OVERLAY)
            break;
        return Answer<FrameRect>(out,
                                 (flags & UI_CTL_PANEL_FLAG_THIN) ? FrameRect{4, 9, 4, 10} : FrameRect{6, 4, 6, 4});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------------ edits

int32_t UiCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlEditProc))
        return 0;
    // The edit box class is pushed onto the frame while it is being created, and the create
    // message then still goes on to FrameDefProc.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FramePushClass(hdr->frameId, UiCtlEditBoxProc, 0);
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlEditAutoCompleteProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FramePushClass(hdr->frameId, UiCtlEditBoxProc, 0);
        break;
    case CTL_EDIT_AUTOCOMPLETE_MSG_LIST_PARAMS:
        // Supplies the two skins the suggestion list is made of, UiCtlTextSelectableProc and
        // UiCtlAutoCompleteListProc.
        return Answer<CtlEditAutoCompleteListParams>(
            out, {UiCtlTextSelectableProc, UiCtlAutoCompleteListProc, 1, -1, 0, 0, 100});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

namespace {
// The suggestion list opens above its edit when its centre lies above the
// parent's; its art and insets then turn upside down.
bool OpensAbove(FrameId list) {
    // The sums of both edges stand for twice the centres, so no halving is needed. A list from 100
    // to 140 gives 240 and a parent from 60 to 80 gives 140, so the list lies above: larger y is
    // higher.
    const FrameRect mine = FrameGetFrameRect(list);
    const FrameRect parent = FrameGetFrameRect(FrameGetParent(list));
    return mine.y0 + mine.y1 > parent.y0 + parent.y1;
}
}  // namespace

int32_t UiCtlAutoCompleteListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Built on the view skin, so its scroll bar gets UiCtlScrollProc without any code here.
    if (AnswerBase(hdr, msg, UiCtlViewProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        if (Part(msg)->kind == 0) {
            FrameRect r = Part(msg)->rect;
            if (OpensAbove(id))
                std::swap(r.y0, r.y1);
            UiCtlDrawNineGrid(id, r, ART_AUTOCOMPLETE_LIST, 32, 32, uint32_t(Part(msg)->layer), Part(msg)->model);
            return 0;
        }
        break;
    case FRAME_MSG_GET_INSETS: {
        FrameRect insets{4, 4, 4, 2};
        if (OpensAbove(id))
            std::swap(insets.y0, insets.y1);
        return Answer<FrameRect>(out, insets);
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlTextSelectableProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlTextSelectableProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {1, 0, 1, 2});
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
        uint32_t selected = 0;
        FrameSendMsg(id, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
        // The disabled colour goes before the selected one, so a disabled entry does not look
        // selected by its text.
        const uint32_t argb =
            !FrameIsEnabled(id) ? UI_CTL_COLOR_DISABLED : selected ? UI_CTL_COLOR_SELECTED : UI_CTL_COLOR_ITEM;
        // Numbers are drawn like text, except that bit 0 is added to the font flags: 17 in place
        // of 16.
        UiCtlDrawText(id, msg, FRAME_TEXT_VCENTER, hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? 16 : 17, argb);
        return 0;
    }
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // 0x20 is the bit of layer 5, the layer the highlight is drawn on.
        if (paint->layers & 0x20) {
            uint32_t selected = 0, selectable = 0;
            FrameSendMsg(id, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
            FrameSendMsg(id, CTL_TEXTSEL_MSG_IS_SELECTABLE, nullptr, &selectable);
            // The two states are passed separately: selection shows wherever the mouse is, but the
            // hover state is set only for entries that can be selected.
            UiArtSetHighlight(id, &paint->client, 5, selected ? 1 : 0, (selectable && FrameIsMouseOver(id)) ? 1 : 0,
                              nullptr);
        }
        // Returns here even if the layer was not asked for, so the base never draws a background
        // of its own.
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------------ texts

int32_t UiCtlTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlTextProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, 8);
        break;
    case FRAME_MSG_GET_INSETS: {
        // Vertically centred text gets half a font height of space on each y side, so a font
        // height of 16 adds 8 and 8. Other text gets no insets.
        const float half = (hdr->styles & CTLTEXT_STYLE_VCENTER) ? FrameGetFontHeight(hdr->frameId) / 2 : 0;
        return Answer<FrameRect>(out, {0, half, 0, half});
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlHeaderTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlTextProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        static const uint32_t s_white = UI_CTL_COLOR_TEXT;
        // The colour is sent by address, while the font flags below go by value through
        // CtlSendMsgValue.
        FrameSendMsg(hdr->frameId, CTLTEXT_MSG_SET_COLOR, &s_white, nullptr);
        CtlSendMsgValue(hdr->frameId, CTLTEXT_MSG_SET_FONT_FLAGS, 16);
        FrameSetTextStyle(hdr->frameId, 8);
        break;
    }
    case FRAME_MSG_PAINT:
        // Only the banner is drawn here, on layer 2; the message then goes on to the text control
        // for its own painting.
        Paint(hdr->frameId, msg, 2, ART_BANNER, 512, 32);
        break;
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {12, 8, 12, 8});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------------ pages

int32_t UiCtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlPageProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {0, 0, 0, 0});
    case CTL_PAGE_MSG_TAB_METRICS:
        // Only whether msg is null matters; its content is not read. A null msg gets the body and
        // tab skins with their measures, any other gets no skins and all zeros.
        return Answer<CtlPageMetrics>(out, msg ? CtlPageMetrics{nullptr, nullptr, 0, 0, 0, 0, 0}
                                               : CtlPageMetrics{UiCtlPageBodyProc, UiCtlTabProc, 8, 0, -2, 26, 0});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlPageBodyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        // Draws the body art on layer 0 and lets the default painting follow.
        Paint(hdr->frameId, msg, 0, ART_PAGE_BODY, 32, 32);
        break;
    case FRAME_MSG_GET_INSETS:
        return Answer<FrameRect>(out, {8, 8, 8, 12});
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlTabProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        // Answered without drawing, which keeps the part pictures off a tab. Its art is drawn by
        // the paint message below.
        return 0;
    case FRAME_MSG_PAINT:
        // The checked state of the tab's button decides which picture it gets.
        Paint(id, msg, 0, IsButtonSet(id, CTLBTN_MSG_IS_CHECKED) ? ART_TAB_SELECTED : ART_TAB, 32, 32);
        break;
    case FRAME_MSG_GET_INSETS:
        // The y insets add up to 16 in both states, so a selected tab moves its content by 2
        // units, from 2 and 14 to 4 and 12, without changing size.
        return Answer<FrameRect>(
            out, IsButtonSet(id, CTLBTN_MSG_IS_CHECKED) ? FrameRect{16, 4, 16, 12} : FrameRect{16, 2, 16, 14});
    case CTLBTN_MSG_DRAW_TEXT:
        UiCtlDrawText(id, msg, 0, 0x40, LabelColor(id));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
