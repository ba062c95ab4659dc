/*
 * Skins the engine's button as a two-state arrow drawn from one of four images. The procedure sits
 * over CtlBtnProc, holds back the engine's face and box, and adds its own image in the box layer
 * instead. One image list serves all buttons of the class, so it has to exist from class init
 * until class shutdown.
 */
#include "ui/controls/uictlbtnexpand.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"

namespace {

bool IsChecked(FrameId button) {
    // Starts at 0, so a message left unanswered reads as unchecked.
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

inline constexpr uint32_t ART_EXPAND = 193142;
inline constexpr uint32_t EXPAND_STYLES = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_CLICK_ON_PRESS;  // 0x18000
inline constexpr int32_t PART_FACE = 0;
inline constexpr int32_t PART_BOX = 1;

HFrameImageList s_imageList;

}  // namespace

// Enabled adds 1 and checked adds 2: disabled and checked gives 2, enabled and checked gives 3.
uint32_t UiCtlBtnExpandImage(bool enabled, bool checked) {
    if (enabled)
        return checked ? 3 : 1;
    return checked ? 2 : 0;
}

int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlBtnProc;
        *base->styles |= EXPAND_STYLES;
        return 0;
    }
    case FRAME_MSG_CLASS_INIT: {
        // A second init would overwrite the handle and lose the first list.
        ASSERTMSG(!s_imageList, "!s_imageList");
        char16_t path[3];
        BuildArchiveFilePath(ART_EXPAND, path);
        // Four 16 by 16 cells fit the 32 by 32 size, enough for image numbers 0 to 3.
        s_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16}, {32, 32}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(s_imageList, "s_imageList");
        FrameImageListClose(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        // The arrow is the whole look: it stands in for the check box, and
        // the plain button's face (a solid square, lit when checked) would
        // show round it.
        const int32_t kind = static_cast<const FrameMsgDrawRect *>(msg)->kind;
        if (kind == PART_BOX || kind == PART_FACE)
            return 0;
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The layers field is a bit mask, so the image is added only when the box layer is being
        // painted. Control then goes on to FrameDefProc for the rest of the painting.
        if ((paint->layers & (1u << CTL_LAYER_BOX)) && s_imageList) {
            const uint32_t image = UiCtlBtnExpandImage(FrameIsEnabled(id) != 0, IsChecked(id));
            FrameContentAddImage(id, &paint->client, s_imageList, image, CTL_LAYER_BOX, nullptr);
        }
        break;
    }
    // Returns without FrameDefProc, so the engine button's own insets do not apply.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
