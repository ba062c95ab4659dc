/*
 * Shows one material in a frame and remembers where the whole image was placed, so that points can
 * be converted between image and frame. Creation or a set message stores the image record;
 * painting then picks the quad and texture part from the style bits and applies the stored texture
 * transforms to the new model. The point messages rely on the rectangle left by the last such
 * paint. Mouse messages are turned into notifications to the parent, and nothing is handed to a
 * base class.
 */
#include "engine/controls/ctlimg.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t TEXTURE_STACK = 3;

struct CtlImg {
    FrameSize naturalSize;
    // The whole image in frame coordinates, including what covering cuts off. It follows a new
    // image or frame size only after the next paint that draws.
    FrameRect placedRect;
    // The control's own duplicate, closed when replaced and on destroy; null draws nothing.
    HGrMaterial material;
    FrameTexPoint texExtent;
    FrameTexPoint texOrigin;
    TArray<CtlImgTexTransform> transforms{4};
};

CtlImg *Get(const FrameMsgHdr *hdr) {
    auto *img = reinterpret_cast<CtlImg *>(*hdr->param);
    ASSERTMSG(img, "img");
    return img;
}

void SetImage(CtlImg *img, const CtlImgRecord *record) {
    ASSERTMSG(record, "record");
    // Duplicating before the old handle is closed keeps the material alive when the same one is
    // set again. The caller still owns the handle it passed.
    HGrMaterial material = record->material
                               ? HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(record->material)))
                               : nullptr;
    if (img->material)
        GrMaterialClose(img->material);
    img->material = material;
    img->texExtent = record->texExtent;
    img->texOrigin = record->texOrigin;
    img->naturalSize = record->naturalSize;
}

void Paint(FrameId frameId, uint32_t styles, const FrameMsgPaint *paint, CtlImg *img) {
    FrameInvalidateSize(frameId);
    if (!img->material || !(paint->layers & (1u << CTL_LAYER_IMAGE)))
        return;
    const float fw = paint->width;
    const float fh = paint->height;
    // Width over height of the image, then of the frame; a height of zero gives 1 instead of a
    // division by zero.
    const float ia = img->naturalSize.h > 0 ? img->naturalSize.w / img->naturalSize.h : 1.0f;
    const float fa = fh > 0 ? fw / fh : 1.0f;
    FrameRect quad{0, 0, fw, fh};
    FrameTexPoint extent = img->texExtent;
    FrameTexPoint origin = img->texOrigin;
    const bool coverOrigin = styles & CTLIMG_STYLE_COVER_ORIGIN;
    // COVER_ORIGIN wins when both cover bits are set, and either of them wins over FIT_INSIDE.
    const bool coverCenter = !coverOrigin && (styles & CTLIMG_STYLE_COVER_CENTER);
    if (coverOrigin || coverCenter) {
        // s is the share of the image that stays visible on each axis. A 200 x 100 image in a 100
        // x 100 frame has ia 2 and fa 1, so s is {0.5, 1} and virt is 200 x 100. Centred, the
        // image lies from x -50 to 150 and, for a full texture, u runs from 0.25 to 0.75.
        FramePoint s = fa <= ia ? FramePoint{fa / ia, 1} : FramePoint{1, ia / fa};
        const FrameSize virt{fw / s.x, fh / s.y};
        FramePoint at{0, 0};
        if (coverCenter)
            at = {-(virt.w - fw) / 2, -(virt.h - fh) / 2};
        img->placedRect = {at.x, at.y, at.x + virt.w, at.y + virt.h};
        extent = {img->texExtent.u * s.x, img->texExtent.v * s.y};
        if (coverCenter) {
            origin.u += img->texExtent.u * 0.5f * (1 - s.x);
            origin.v += img->texExtent.v * 0.5f * (1 - s.y);
        }
    } else if (styles & CTLIMG_STYLE_FIT_INSIDE) {
        // Here s is the share of the frame that gets filled: the same image gives {1, 0.5} and a
        // quad from y 25 to 75.
        FramePoint s{1, 1};
        if (fa <= ia)
            s.y = fa / ia;
        else
            s.x = ia / fa;
        const FramePoint at{fw / 2 * (1 - s.x), fh / 2 * (1 - s.y)};
        quad = {at.x, at.y, at.x + fw * s.x, at.y + fh * s.y};
        img->placedRect = quad;
    } else {
        img->placedRect = quad;
    }
    HGrModel model = nullptr;
    FrameContentAddMaterial(frameId, &quad, img->material, extent, origin, CTL_LAYER_IMAGE, &model);
    for (uint32_t i = 0; i < img->transforms.Count(); ++i) {
        const CtlImgTexTransform &t = img->transforms[i];
        // Each entry starts from identity; otherwise it would be combined with the rows of the one
        // before.
        GrTransformSetIdentity(TEXTURE_STACK);
        GrTransformMultiply(TEXTURE_STACK, t.rows[0], t.rows[1], t.rows[2]);
        GrModelSetTextureTransform(model, t.slot);
    }
    // Closes only the handle received above; the frame's content keeps the model.
    if (model)
        HandleClose(HandleToRec(model));
}

// Shrinks the natural size into the limits with its aspect kept, and never enlarges it. The height
// step works on the result of the width step: 200 x 100 within 100 x 20 becomes 100 x 50, then 40
// x 20.
void Measure(const FrameMsgMeasure *m, const CtlImg *img) {
    FrameSize size = img->naturalSize;
    if (size.w > m->maxWidth && size.w > 0)
        size = {m->maxWidth, size.h * m->maxWidth / size.w};
    if (size.h > m->maxHeight && size.h > 0)
        size = {size.w * m->maxHeight / size.h, m->maxHeight};
    m->size[0] = size.w;
    m->size[1] = size.h;
}

}  // namespace

bool CtlImgNotifyMouse(FrameId frameId, uint32_t msgId, const void *msg) {
    int32_t code;
    switch (msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        code = CTLIMG_NOTIFY_MOUSE_DOWN;
        break;
    case FRAME_MSG_MOUSE_OVER:
        code = CTLIMG_NOTIFY_MOUSE_OVER;
        break;
    case FRAME_MSG_DRAG_END:
        code = CTLIMG_NOTIFY_DRAG_END;
        break;
    default:
        return false;
    }
    // msg goes on unchanged as the first parameter, be it a pointer or a plain value.
    FrameNotifyParent(frameId, code, reinterpret_cast<intptr_t>(msg), 0);
    return true;
}

int32_t CtlImgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        return 0;  // no base: no focus, Tab or basic drawing
    case FRAME_MSG_CREATE: {
        auto *img = CtlInstanceCreate<CtlImg>(hdr);
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        // msg points to a value that holds the record's address; zero creates the control without
        // an image.
        const auto *record = reinterpret_cast<const CtlImgRecord *>(*static_cast<const uintptr_t *>(msg));
        if (record)
            SetImage(img, record);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *img = reinterpret_cast<CtlImg *>(*hdr->param);
        if (img) {
            if (img->material)
                GrMaterialClose(img->material);
            img->transforms.Free();
            CtlInstanceFree(hdr, img);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return 0;  // class-wide messages carry no instance
    CtlImg *img = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg), img);
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_DRAG_END:
        CtlImgNotifyMouse(id, hdr->msgId, msg);
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure *>(msg), img);
        break;
    case CTLIMG_MSG_TO_CLIENT: {
        ASSERTMSG(msg && out, "point");
        const auto *uv = static_cast<const float *>(msg);
        auto *xy = static_cast<float *>(out);
        const FrameRect &p = img->placedRect;
        xy[0] = uv[0] * (p.x1 - p.x0) + p.x0;
        // v runs down from the top edge while y runs up. With the image placed from {-50, 0} to
        // {150, 100}, the point {0.25, 0.5} lands on {0, 50}.
        xy[1] = (1 - uv[1]) * (p.y1 - p.y0) + p.y0;
        break;
    }
    case CTLIMG_MSG_TO_IMAGE: {
        ASSERTMSG(msg && out, "point");
        const auto *xy = static_cast<const float *>(msg);
        auto *uv = static_cast<float *>(out);
        const FrameRect &p = img->placedRect;
        const float w = p.x1 - p.x0;
        const float h = p.y1 - p.y0;
        // The rectangle has no extent while nothing has been painted, and dividing by it would
        // give no usable point.
        if (w == 0 || h == 0) {
            uv[0] = uv[1] = 0;
        } else {
            // The result is not clamped: points beside the image fall outside 0 to 1.
            uv[0] = (xy[0] - p.x0) / w;
            uv[1] = 1 - (xy[1] - p.y0) / h;
        }
        break;
    }
    case CTLIMG_MSG_SET_IMAGE:
        SetImage(img, static_cast<const CtlImgRecord *>(msg));
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    case CTLIMG_MSG_SET_TRANSFORMS: {
        const auto *list = static_cast<const CtlImgTransforms *>(msg);
        ASSERTMSG(list && (list->records || !list->count), "transforms");
        // The new list replaces the old one, and a count of 0 just removes it. Measure does not
        // depend on transforms, so a repaint is enough.
        img->transforms.Clear();
        img->transforms.AddRange(list->records, list->count);
        FrameInvalidate(id);
        break;
    }
    default:
        break;
    }
    return 0;  // the image passes nothing on
}

void CtlImgSetImage(FrameId frameId, HGrMaterial material, FrameSize naturalSize, FrameTexPoint texExtent,
                    FrameTexPoint texOrigin) {
    // A local record is enough, since SetImage copies its fields and duplicates the material
    // during the call.
    const CtlImgRecord record{material, texExtent, texOrigin, naturalSize};
    FrameSendMsg(frameId, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
}
