/*
 * Paints and hit-tests a bordered tip frame in three layers: background colour, border art and
 * close button. The colour is kept directly in the frame's class word and the close button depends
 * on a class flag, so no instance is allocated. The close images are shared by the frames of this
 * class, loaded at class init and released at class shutdown. Painting and hit testing take the
 * button's square from the same helper, which keeps the picture and the clickable area together.
 */
#include "ui/controls/uictltip.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frnonclient.h"
#include "engine/gr/img/imgfmt.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/uiservices.h"

namespace {

constexpr float CLOSE_SIZE = 16, CLOSE_MARGIN = 4;
constexpr uint32_t LAYER_COLOR = 0, LAYER_ART = 1, LAYER_CLOSE = 2;

HFrameImageList s_closeImgList;

// The close square, relative to the frame rectangle's bottom-left.
FrameRect CloseRect(float w, float h) {
    // Y grows upwards, so subtracting from h measures from the top. A 100 by 60 frame gives {80,
    // 40, 96, 56}.
    return {w - CLOSE_MARGIN - CLOSE_SIZE, h - CLOSE_MARGIN - CLOSE_SIZE, w - CLOSE_MARGIN, h - CLOSE_MARGIN};
}

}  // namespace

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    const bool close = (hdr->classFlags & UI_CTL_TIP_FLAG_CLOSE) != 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // Class init must not run twice without a shutdown between, or the first image list would
        // be overwritten while still open.
        ASSERTMSG(!s_closeImgList, "!s_closeImgList");
        char16_t path[3];
        s_closeImgList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {64, 16},
                                              UiArtPath(UI_CTL_DLG_ART_CLOSE, path), 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_closeImgList)
            FrameImageListClose(s_closeImgList);
        s_closeImgList = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const FrameRect &f = paint->frame;
        // The word holds the ARGB value itself, not a pointer; without a word the tip has no
        // colour.
        const uint32_t color = hdr->param ? uint32_t(*hdr->param) : 0;
        if ((paint->layers & (1u << LAYER_COLOR)) && (color >> 24))
            CtlDrawSolid(id, {f.x0 + 2, f.y0 + 2, f.x1 - 2, f.y1 - 2}, color, LAYER_COLOR, nullptr);
        if (paint->layers & (1u << LAYER_ART))
            UiCtlDrawNineGrid(id, f, (color >> 24) ? UI_CTL_TIP_ART_COLORED : UI_CTL_TIP_ART, 32, 32, LAYER_ART);
        if (close && (paint->layers & (1u << LAYER_CLOSE)) && s_closeImgList) {
            uint32_t image = 0;
            // Image 0 is the resting button, 1 the button under the mouse, 2 the button pressed
            // with the mouse still over it. A press that has moved off the button shows image 0.
            if (paint->trackElement == FRAME_HIT_CLOSE)
                image = paint->clickElement == FRAME_HIT_CLOSE ? 2 : 1;
            // The square is relative to the frame's corner, while painting uses coordinates where
            // that corner is f.x0, f.y0, so it is shifted.
            const FrameRect local = CloseRect(f.x1 - f.x0, f.y1 - f.y0);
            const FrameRect rect{f.x0 + local.x0, f.y0 + local.y0, f.x0 + local.x1, f.y0 + local.y1};
            FrameContentAddImage(id, &rect, s_closeImgList, image, LAYER_CLOSE, nullptr);
        }
        break;
    }
    // Order is left, bottom, right, top. With the button the top inset is its margin plus its
    // size, 4 + 16 = 20, so content starts just below it.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {7, 9, 7, close ? 20.0f : 9.0f};
        return 0;
    case FRAME_MSG_HIT_TEST:
        if (close) {
            const auto *test = static_cast<const FrameMsgHitTest *>(msg);
            const FrameRect r = CloseRect(test->w, test->h);
            // The upper edges are exclusive, giving exactly 16 by 16 units. Outside the square the
            // result is left as the caller set it.
            if (test->x >= r.x0 && test->x < r.x1 && test->y >= r.y0 && test->y < r.y1)
                *test->result = FRAME_HIT_CLOSE;
            return 0;
        }
        break;
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonClient *>(msg)->changed & (1u << FRAME_HIT_CLOSE))
            FrameInvalidateLayers(id, 1u << LAYER_CLOSE);
        break;
    case UI_CTL_TIP_MSG_SET_COLOR: {
        const uint32_t color = *static_cast<const uint32_t *>(msg);
        // An equal colour causes no repaint. A new one invalidates the whole frame, because its
        // alpha also selects the border art.
        if (hdr->param && *hdr->param != color) {
            *hdr->param = color;
            FrameInvalidate(id);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
