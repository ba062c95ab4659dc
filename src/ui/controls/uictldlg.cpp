/*
 * Gives dialog windows their look and behaviour: painted frame, title strip, close button, resize
 * corner and close key. UiCtlDlgProc takes its flags from the class flags and hands them to small
 * functions for insets, hit testing and painting, which share the same sizes and offsets so that
 * what is drawn and what can be clicked agree. The close button images are one list shared by the
 * class, made at class init and freed at shutdown. A second procedure puts message dialogs on top
 * of DlgMsgProc with this UI's button and view. Y grows upwards, so y1 is the top edge.
 */
#include "ui/controls/uictldlg.h"

#include <cstdio>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TITLE_HEIGHT = 20;
constexpr float CLOSE_SIZE = 16;
constexpr float RESIZE_ZONE_W = 28, RESIZE_ZONE_H = 24;
constexpr uint32_t TITLE_COLOR = 0xffdcdcdc;
constexpr uint32_t TITLE_ALIGN = 20;
constexpr int32_t TITLE_TEXT_STYLE = 1;
constexpr uint32_t TITLE_TEXT_FLAGS = 0x40;
constexpr uint32_t TINT_COLOR = 0x50ffffff;
constexpr uint32_t NINE_GRID_OP = 7;
constexpr uint32_t TITLE_CHARS = 64;
// Each layer number is also a bit position in the paint message's layer mask, so one layer can be
// redrawn without the others.
constexpr uint32_t LAYER_BODY_COLOR = 0, LAYER_ART = 1, LAYER_CLOSE = 2, LAYER_TITLE = 3;

HFrameImageList s_imgList;

// Asks the effective flags, so a resizable window counts as titled even when the title flag is not
// set.
bool HasTitle(uint32_t flags) {
    return (UiCtlDlgEffectiveFlags(flags) & UI_CTL_DLG_FLAG_TITLE) != 0;
}

// The close button's offsets from the top-right corner.
float CloseDx(uint32_t flags) {
    // Painting and hit testing both use these offsets; change them here only, or the button is
    // drawn in one place and clicked in another.
    return HasTitle(flags) ? -8.0f : -10.0f;
}
float CloseDy(uint32_t flags) {
    return HasTitle(flags) ? -2.0f : 2.0f;
}

// With outModel set, the caller receives a model handle and has to close it, as Paint does after
// tinting.
void NineGrid(FrameId id, const FrameRect &rect, uint32_t art, FramePixelSize size, uint32_t layer,
              HGrModel *outModel = nullptr) {
    char16_t path[3];
    FrameContentAddNineGridThirds(id, &rect, UiArtPath(art, path), size, NINE_GRID_OP, 0, layer, outModel);
}

// Reads the preference on each call, so a key press is judged by the present setting.
bool HasCloseKey(uint32_t flags) {
    return (flags & UI_CTL_DLG_FLAG_CLOSE) && !(flags & UI_CTL_DLG_FLAG_NO_CLOSE_KEY) &&
           !PrefGetFlag(UI_CTL_DLG_PREF_NO_CLOSE_KEY);
}

void SetCloseKey(FrameId id, uint32_t flags) {
    if (HasCloseKey(flags))
        FrameRegisterKey(id, UI_CTL_DLG_CLOSE_KEY, 0);
    else
        FrameUnregisterKey(id, UI_CTL_DLG_CLOSE_KEY, 0);
}

void Paint(FrameId id, uint32_t flags, uint32_t bodyColor, const FrameMsgPaint &paint) {
    const FrameRect &f = paint.frame;
    // The art reaches past the frame: 3 at each side, 5 below, 12 above. The 32 high title strip
    // therefore ends 20 below the frame's top, which is TITLE_HEIGHT. For a frame from 0 to 100
    // the strip covers 80 to 112.
    const FrameRect r{f.x0 - 3, f.y0 - 5, f.x1 + 3, f.y1 + 12};
    const bool title = HasTitle(flags);
    if (title) {
        const FrameRect strip{r.x0, r.y1 - 32, r.x1, r.y1};
        const FrameRect body{r.x0, r.y0, r.x1, r.y1 - 32};
        if (paint.layers & (1u << LAYER_ART))
            NineGrid(id, strip, UI_CTL_DLG_ART_TITLE, {128, 32}, LAYER_ART);
        // The top byte is the alpha; a colour with alpha 0 draws no fill. The fill is set in from
        // the art's edges, 7 inside the frame at the sides and 9 at the bottom.
        if ((paint.layers & (1u << LAYER_BODY_COLOR)) && (bodyColor >> 24))
            CtlDrawSolid(id, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1}, bodyColor, LAYER_BODY_COLOR,
                         nullptr);
        if (paint.layers & (1u << LAYER_ART))
            NineGrid(id, body, UiCtlDlgBodyArt(flags, bodyColor), {128, 128}, LAYER_ART);
    } else if (paint.layers & (1u << LAYER_ART)) {
        HGrModel model = nullptr;
        NineGrid(id, r, UI_CTL_DLG_ART_FRAME, {128, 128}, LAYER_ART, (flags & UI_CTL_DLG_FLAG_TINT) ? &model : nullptr);
        if (model) {
            GrModelSetColor(model, &TINT_COLOR);
            HandleClose(HandleToRec(model));
        }
    }
    if (title && (paint.layers & (1u << LAYER_TITLE)) && FrameHasTitle(id)) {
        char16_t text[TITLE_CHARS];
        const char16_t *name = FrameGetTitle(id);
        const char16_t *hotkey = FrameGetTitleHotkey(id);
        if (hotkey && hotkey[0])
            StrPrintf(text, TITLE_CHARS, u"%s  [%s]", name, hotkey);
        else
            StrCopy(text, name, TITLE_CHARS);
        // The close button's left edge is 24 from the right (8 offset plus 16 wide), so ending the
        // text at 28 leaves a gap of 4.
        const float right = f.x1 - ((flags & UI_CTL_DLG_FLAG_CLOSE) ? 28.0f : 16.0f);
        const FrameRect rect{f.x0 + 16, f.y1 - TITLE_HEIGHT, right, f.y1};
        FrameContentAddText(id, text, StrLen(text), &rect, TITLE_ALIGN, TITLE_TEXT_STYLE, TITLE_TEXT_FLAGS, TITLE_COLOR,
                            nullptr, nullptr, LAYER_TITLE);
    }
    if ((flags & UI_CTL_DLG_FLAG_CLOSE) && (paint.layers & (1u << LAYER_CLOSE)) && s_imgList) {
        // Image 1 is for the pointer over the button and 2 for pressed. Pressing and then sliding
        // off gives 0 again, as the pointer must still be on the button.
        uint32_t image = 0;
        if (paint.trackElement == FRAME_HIT_CLOSE)
            image = paint.clickElement == FRAME_HIT_CLOSE ? 2 : 1;
        const float x1 = f.x1 + CloseDx(flags), y1 = f.y1 + CloseDy(flags);
        const FrameRect rect{x1 - CLOSE_SIZE, y1 - CLOSE_SIZE, x1, y1};
        FrameContentAddImage(id, &rect, s_imgList, image, LAYER_CLOSE, nullptr);
    }
}

}  // namespace

uint32_t UiCtlDlgEffectiveFlags(uint32_t flags) {
    if (flags & (UI_CTL_DLG_FLAG_RESIZE_H | UI_CTL_DLG_FLAG_RESIZE_V))
        flags |= UI_CTL_DLG_FLAG_TITLE;
    return flags;
}

FrameRect UiCtlDlgInsets(uint32_t flags) {
    // Thin windows keep these values; others get 14, 16, 14, 10. A title adds 20 at the top,
    // making 23 or 30. A close button without a title replaces the top inset with 16 instead of
    // adding to it.
    FrameRect insets{9, 10, 9, 3};
    if (!(flags & UI_CTL_DLG_FLAG_THIN))
        insets = {insets.x0 + 5, insets.y0 + 6, insets.x1 + 5, insets.y1 + 7};
    if (HasTitle(flags))
        insets.y1 += TITLE_HEIGHT;
    else if (flags & UI_CTL_DLG_FLAG_CLOSE)
        insets.y1 = CLOSE_SIZE;
    return insets;
}

// Coordinates run from the bottom-left corner. The order matters: in a titled window of 300 by 200
// the close button covers x 276 to 292 and y 182 to 198, inside the caption's 180 to 200, so it
// must be tested first. Outside all zones the caller's current result stands.
int32_t UiCtlDlgHitTest(uint32_t flags, float x, float y, float w, float h, int32_t current) {
    const uint32_t resize = flags & (UI_CTL_DLG_FLAG_RESIZE_H | UI_CTL_DLG_FLAG_RESIZE_V);
    if (resize && x >= w - RESIZE_ZONE_W && x < w && y >= 0 && y < RESIZE_ZONE_H) {
        if (resize == (UI_CTL_DLG_FLAG_RESIZE_H | UI_CTL_DLG_FLAG_RESIZE_V))
            return FRAME_HIT_BOTTOM_RIGHT;
        return resize == UI_CTL_DLG_FLAG_RESIZE_H ? FRAME_HIT_RIGHT : FRAME_HIT_BOTTOM;
    }
    const float dx = CloseDx(flags), dy = CloseDy(flags);
    if ((flags & UI_CTL_DLG_FLAG_CLOSE) && x >= w + dx - CLOSE_SIZE && x < w + dx && y >= h + dy - CLOSE_SIZE &&
        y < h + dy)
        return FRAME_HIT_CLOSE;
    if (HasTitle(flags) && x >= 0 && x < w && y >= h - TITLE_HEIGHT && y < h)
        return FRAME_HIT_CAPTION;
    return current;
}

uint32_t UiCtlDlgBodyArt(uint32_t flags, uint32_t bodyColor) {
    const uint32_t resize = flags & (UI_CTL_DLG_FLAG_RESIZE_H | UI_CTL_DLG_FLAG_RESIZE_V);
    // Tested before the colour, so a window that cannot be resized keeps the plain body art even
    // when it has a body colour.
    if (!resize)
        return UI_CTL_DLG_ART_BODY;
    if (bodyColor >> 24)
        return UI_CTL_DLG_ART_BODY_COLORED;
    if (resize == UI_CTL_DLG_FLAG_RESIZE_H)
        return UI_CTL_DLG_ART_BODY_RESIZE_H;
    if (resize == UI_CTL_DLG_FLAG_RESIZE_V)
        return UI_CTL_DLG_ART_BODY_RESIZE_V;
    return UI_CTL_DLG_ART_BODY_RESIZE;
}

int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Only the low 8 bits belong to this class's flags. Cases that break go on to FrameDefProc;
    // those that return 0 have given the full answer.
    const uint32_t flags = hdr->classFlags & 0xff;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_imgList, "!s_imgList");
        char16_t path[3];
        s_imgList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {64, 16},
                                         UiArtPath(UI_CTL_DLG_ART_CLOSE, path), 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_imgList)
            FrameImageListClose(s_imgList);
        // Cleared so that a later class init passes its assertion and painting skips the button.
        s_imgList = nullptr;
        break;
    case FRAME_MSG_CREATE:
        SetCloseKey(hdr->frameId, flags);
        // Lets an open window add or drop its close key when the preference changes.
        FrameRegisterMsg(hdr->frameId, UI_MSG_PREF_FLAG_CHANGED);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = UiCtlDlgInsets(flags);
        return 0;
    case FRAME_MSG_HIT_TEST: {
        const auto *test = static_cast<const FrameMsgHitTest *>(msg);
        *test->result = UiCtlDlgHitTest(flags, test->x, test->y, test->w, test->h, *test->result);
        return 0;
    }
    case FRAME_MSG_PAINT:
        // The body colour lives in the frame's param; a frame without one paints with 0, meaning
        // no fill.
        Paint(hdr->frameId, flags, hdr->param ? uint32_t(*hdr->param) : 0, *static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_NONCLIENT:
        // Only the close button's look depends on tracking, so the rest of the frame is not
        // rebuilt.
        if (static_cast<const FrameMsgNonClient *>(msg)->changed & (1u << FRAME_HIT_CLOSE))
            FrameInvalidateLayers(hdr->frameId, 1u << LAYER_CLOSE);
        break;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (msg && static_cast<const uint32_t *>(msg)[0] == UI_CTL_DLG_PREF_NO_CLOSE_KEY)
            SetCloseKey(hdr->frameId, flags);
        break;
    case FRAME_MSG_KEY_DOWN:
        // Only a window that holds the key closes on it (a focused one
        // hears every key).
        if (static_cast<const FrameMsgKey *>(msg)->code == UI_CTL_DLG_CLOSE_KEY && HasCloseKey(flags)) {
            // The id is copied first because closing can destroy the frame. If it is gone, the
            // message must not go on to FrameDefProc; if the frame is still there, normal handling
            // continues.
            const FrameId id = hdr->frameId;
            FrameClose(id);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END:
        if (!(flags & UI_CTL_DLG_FLAG_NO_PLACED_NOTICE)) {
            uint32_t frame = hdr->frameId;
            FrameBroadcastMsg(UI_MSG_DIALOG_PLACED, &frame, nullptr);
        }
        break;
    case UI_CTL_DLG_MSG_SET_BODY_COLOR: {
        const uint32_t color = *static_cast<const uint32_t *>(msg);
        if (hdr->param && *hdr->param != color) {
            *hdr->param = color;
            // The whole frame is redrawn, not just the fill, because the colour also decides which
            // body art is used. Setting the same colour again causes no repaint.
            FrameInvalidate(hdr->frameId);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlMsgDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Names DlgMsgProc as the base class, so this procedure has to supply only the skins: the
    // button and view procedures for the dialog's parts.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = DlgMsgProc;
        break;
    case DLG_MSG_MSG_SKINS:
        *static_cast<DlgMsgSkins *>(out) = {UiCtlBtnProc, UiCtlViewProc};
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
