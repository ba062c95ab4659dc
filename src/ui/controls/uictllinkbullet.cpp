/*
 * Adds a bullet image to a button and keeps it beside the text. Each handled message first goes to
 * the lower classes and is then added to: create makes the child, the insets message widens the
 * left inset, and the size message centres the bullet in that widened strip.
 */
#include "ui/controls/uictllinkbullet.h"

#include <algorithm>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbullet.h"

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        FrameCreate(id, 0, UI_CTL_LINK_BULLET_CHILD, UiCtlBulletProc, 0, nullptr);
        return result;
    }
    case FRAME_MSG_GET_INSETS: {
        // The text starts after the bullet's room.
        const int32_t result = FrameDefProc(hdr, msg, out);
        // Added to the inset the lower classes wrote, so FrameDefProc must run first.
        static_cast<FrameRect *>(out)->x0 += UI_CTL_LINK_BULLET_SIZE;
        return result;
    }
    case FRAME_MSG_SIZE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId bullet = FrameGetChild(id, UI_CTL_LINK_BULLET_CHILD)) {
            // A height of 24 gives (24 - 16) / 2 = 4; a height below 16 gives 0 instead of a
            // negative offset.
            const float y = std::max(0.0f, (size->height - UI_CTL_LINK_BULLET_SIZE) / 2);
            // The negative x puts the bullet outside the client area, in the inset made above.
            FrameSetRect(bullet, {-UI_CTL_LINK_BULLET_SIZE, y}, {UI_CTL_LINK_BULLET_SIZE, UI_CTL_LINK_BULLET_SIZE});
        }
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
