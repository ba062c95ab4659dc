/*
 * Shows a small bullet by skinning the image list control, which does the drawing. One image list
 * is built at class init, shared by the bullets through s_bulletImageList and closed at class
 * shutdown. A bullet gets that list on creation and starts filled; UI_CTL_BULLET_MSG_SET then
 * changes the image index alone.
 */
#include "ui/controls/uictlbullet.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frimglist.h"

namespace {

inline constexpr uint32_t ART_BULLET = 108147;
inline constexpr uint32_t BULLET_FILLED = 0;
inline constexpr uint32_t BULLET_HOLLOW = 1;

HFrameImageList s_bulletImageList;

}  // namespace

int32_t UiCtlBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlImageListProc;
        return 0;
    case FRAME_MSG_CLASS_INIT: {
        // A second init without a shutdown between would overwrite the handle and leak the first
        // list.
        ASSERTMSG(!s_bulletImageList, "!s_bulletImageList");
        char16_t path[3];
        BuildArchiveFilePath(ART_BULLET, path);
        s_bulletImageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {13, 13}, {32, 16}, path, 2);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_bulletImageList)
            FrameImageListClose(s_bulletImageList);
        // Clearing the handle lets a later class init pass its assertion.
        s_bulletImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATED:
        CtlImageListSetImage(id, s_bulletImageList, BULLET_FILLED);
        break;
    case UI_CTL_BULLET_MSG_SET:
        // The index runs opposite to the flag: a nonzero argument selects image 0, zero selects
        // image 1.
        FrameSendMsg(id, CTLIMAGELIST_MSG_SET_INDEX,
                     FrameMsgFromValue(int32_t(CtlMsgArg(msg) ? BULLET_FILLED : BULLET_HOLLOW)), nullptr);
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 2, 0};
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = 10;
        m->size[1] = 10;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
