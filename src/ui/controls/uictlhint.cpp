/*
 * Draws and hit-tests a hint frame as a skin over CtlDefProc. Class init makes three close-box
 * image lists that the frames of the class share, and class shutdown closes them. The frame art
 * and the close box go on separate layers, so a non-client change redraws the box alone. Painting
 * and hit testing take the box from the same function, which keeps the picture and the clickable
 * area together.
 */
#include "ui/controls/uictlhint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "ui/uiservices.h"

namespace {

inline constexpr uint32_t ART_CLOSE_STANDARD = 151818;
inline constexpr uint32_t ART_CLOSE_OTHER = 151820;
inline constexpr uint32_t ART_FRAME = 151817;
inline constexpr uint32_t ART_FRAME_WARNING = 151819;
inline constexpr uint32_t ART_FRAME_ALT = 344369;
inline constexpr uint32_t LAYER_FRAME = 1;
inline constexpr uint32_t LAYER_CLOSE = 2;
inline constexpr float CLOSE_SIDE = 16;
inline constexpr float CLOSE_RIGHT = 2;
inline constexpr float CLOSE_TOP = 10;

HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeAltImgList;
HFrameImageList s_closeWarningImgList;

// Cells of 16 x 16 from a 32 x 16 file give two images side by side: Paint uses 0 for the plain
// box and 1 for the lit one.
HFrameImageList CloseList(uint32_t art) {
    char16_t path[3];
    BuildArchiveFilePath(art, path);
    return FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16}, {32, 16}, path, 2);
}

void Paint(FrameId id, uint32_t classFlags, const FrameMsgPaint *paint) {
    if (paint->layers & (1u << LAYER_FRAME)) {
        // Warning is tested first, so it wins when both flags are set; the close box below picks
        // its list in the same order.
        const uint32_t art = (classFlags & UI_CTL_HINT_FLAG_WARNING) ? ART_FRAME_WARNING
                             : (classFlags & UI_CTL_HINT_FLAG_ALT) ? ART_FRAME_ALT
                                                                   : ART_FRAME;
        char16_t path[3];
        FrameContentAddNineGridThirds(id, &paint->frame, UiArtPath(art, path), {32, 32}, 0, 0, LAYER_FRAME,
                                      nullptr);
    }
    if ((paint->layers & (1u << LAYER_CLOSE)) && (classFlags & UI_CTL_HINT_FLAG_CLOSE)) {
        const HFrameImageList list = (classFlags & UI_CTL_HINT_FLAG_WARNING) ? s_closeWarningImgList
                                     : (classFlags & UI_CTL_HINT_FLAG_ALT) ? s_closeAltImgList
                                                                           : s_closeStandardImgList;
        const bool lit = paint->trackElement == UI_CTL_HINT_ELEMENT_CLOSE ||
                         paint->clickElement == UI_CTL_HINT_ELEMENT_CLOSE;
        // The box comes back relative to the frame's own corner and is then moved to where the
        // frame is painted. A 200 x 100 frame gives 182,74 to 198,90; painted at 50,30 the box
        // lands on 232,104 to 248,120.
        FrameRect box = UiCtlHintCloseRect(paint->frame.x1 - paint->frame.x0, paint->frame.y1 - paint->frame.y0);
        box = {box.x0 + paint->frame.x0, box.y0 + paint->frame.y0, box.x1 + paint->frame.x0,
               box.y1 + paint->frame.y0};
        if (list)
            FrameContentAddImage(id, &box, list, lit ? 1 : 0, LAYER_CLOSE, nullptr);
    }
}

// Left and bottom edges count as inside, right and top edges do not.
bool Inside(const FrameRect &r, float x, float y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

}  // namespace

FrameRect UiCtlHintCloseRect(float width, float height) {
    const float x1 = width - CLOSE_RIGHT, y1 = height - CLOSE_TOP;
    return {x1 - CLOSE_SIDE, y1 - CLOSE_SIDE, x1, y1};
}

int32_t UiCtlHintProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!s_closeStandardImgList, "!s_closeStandardImgList");
        ASSERTMSG(!s_closeWarningImgList, "!s_closeWarningImgList");
        s_closeStandardImgList = CloseList(ART_CLOSE_STANDARD);
        // The same art is loaded twice, into separate handles, because shutdown closes each list
        // by itself.
        s_closeAltImgList = CloseList(ART_CLOSE_OTHER);
        s_closeWarningImgList = CloseList(ART_CLOSE_OTHER);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_closeStandardImgList);
        UiImageListClose(&s_closeAltImgList);
        UiImageListClose(&s_closeWarningImgList);
        return 0;
    case FRAME_MSG_PAINT:
        Paint(id, hdr->classFlags, static_cast<const FrameMsgPaint *>(msg));
        break;
    // With a close box the top inset is 26, which is CLOSE_TOP plus CLOSE_SIDE (10 + 16), so the
    // content starts right below the box.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {10, 12, 10, (hdr->classFlags & UI_CTL_HINT_FLAG_CLOSE) ? 26.0f : 12.0f};
        return 0;
    case FRAME_MSG_HIT_TEST: {
        // The default test answers first, and only its result 1 may turn into the close element;
        // other results stand as they are.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *test = static_cast<const FrameMsgHitTest *>(msg);
        if ((hdr->classFlags & UI_CTL_HINT_FLAG_CLOSE) && *test->result == 1 &&
            Inside(UiCtlHintCloseRect(test->w, test->h), test->x, test->y))
            *test->result = UI_CTL_HINT_ELEMENT_CLOSE;
        return result;
    }
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonClient *>(msg)->changed)
            FrameInvalidateLayers(id, 1u << LAYER_CLOSE);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
