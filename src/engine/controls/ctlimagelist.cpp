/*
 * Draws one image of an image list across a frame's client area and reports that image's size as
 * the preferred size. The frame keeps a record with its own duplicate of the list handle, so
 * callers may close theirs at once. Creation and the set messages fill the record, paint and
 * measure read it, and destruction closes the list and frees it. The two free functions wrap the
 * image messages for callers.
 */
#include "engine/controls/ctlimagelist.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"

namespace {

struct CtlImageList {
    FrameId frameId;
    HFrameImageList list;
    uint32_t index;
};

HFrameImageList Duplicate(HFrameImageList list) {
    return list ? HandleFromRec<HFrameImageList>(HandleDuplicate(HandleToRec(list))) : nullptr;
}

// Duplicates the new list before closing the old one: when both are the same handle, closing first
// could drop the last reference. A null list leaves the record empty.
void Replace(CtlImageList *img, HFrameImageList list, uint32_t index) {
    HFrameImageList kept = Duplicate(list);
    if (img->list)
        FrameImageListClose(img->list);
    img->list = kept;
    img->index = index;
}

}  // namespace

int32_t CtlImageListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        return 0;  // no base: no focus, Tab or basic drawing
    case FRAME_MSG_CREATE: {
        auto *img = CtlInstanceCreate<CtlImageList>(hdr, id, nullptr, 0u);
        // Index 0 can be a real image, so "no image" needs its own value.
        img->index = CTLIMAGELIST_NONE;
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        // The creation parameter is the address of a CtlImageListImage, or 0 for none. It is read
        // only here, so the caller's record need not outlive the creation.
        const auto *image = reinterpret_cast<const CtlImageListImage *>(*static_cast<const uintptr_t *>(msg));
        if (image)
            Replace(img, image->list, image->index);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *img = reinterpret_cast<CtlImageList *>(*hdr->param);
        if (img) {
            if (img->list)
                FrameImageListClose(img->list);
            CtlInstanceFree(hdr, img);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    auto *img = reinterpret_cast<CtlImageList *>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (img->list && img->index != CTLIMAGELIST_NONE && (paint->layers & (1u << CTL_LAYER_IMAGE)))
            FrameContentAddImage(id, &paint->client, img->list, img->index, CTL_LAYER_IMAGE, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_DRAG_END:
        CtlImgNotifyMouse(id, hdr->msgId, msg);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Without an image the size in the message is left as it came.
        if (img->list && img->index != CTLIMAGELIST_NONE) {
            const FrameTexPoint dims = FrameImageListGetImageDims(img->list);
            m->size[0] = dims.u;
            m->size[1] = dims.v;
        }
        return 0;
    }
    case CTLIMAGELIST_MSG_GET_IMAGE:
        // The handle handed out is a fresh duplicate which the receiver must close; the control's
        // own stays open.
        ASSERTMSG(out, "out");
        *static_cast<CtlImageListImage *>(out) = {Duplicate(img->list), img->index};
        return 0;
    case CTLIMAGELIST_MSG_GET_INDEX:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = img->index;
        return 0;
    case CTLIMAGELIST_MSG_SET_INDEX:
        ASSERTMSG(img->list, "list");
        // The measured size comes from the list alone, whatever the index, so repainting the image
        // layer is enough.
        img->index = uint32_t(CtlMsgArg(msg));
        FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        return 0;
    case CTLIMAGELIST_MSG_SET_IMAGE: {
        const auto *image = static_cast<const CtlImageListImage *>(msg);
        ASSERTMSG(image && image->list, "list");
        Replace(img, image->list, image->index);
        FrameInvalidateLayers(id, 1u << CTL_LAYER_IMAGE);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void CtlImageListGetImage(FrameId frameId, HFrameImageList *list, uint32_t *index) {
    // These values stand if the frame does not answer the message.
    CtlImageListImage image{nullptr, CTLIMAGELIST_NONE};
    FrameSendMsg(frameId, CTLIMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    // The message always asks for a duplicate, so one the caller does not want is closed here or
    // it would leak.
    if (list)
        *list = image.list;
    else if (image.list)
        FrameImageListClose(image.list);
    if (index)
        *index = image.index;
}

void CtlImageListSetImage(FrameId frameId, HFrameImageList list, uint32_t index) {
    const CtlImageListImage image{list, index};
    FrameSendMsg(frameId, CTLIMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}
