#include "engine/controls/ctldragmodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"

namespace {

struct CtlDragModel {
    HGrModel model = nullptr;
};

void SetModel(CtlDragModel *drag, HGrModel model) {
    if (drag->model)
        HandleClose(HandleToRec(drag->model));
    drag->model = model ? HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(model))) : nullptr;
}

}  // namespace

int32_t CtlDragModelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto *drag = CtlInstanceCreate<CtlDragModel>(hdr);
        SetModel(drag, reinterpret_cast<HGrModel>(*static_cast<const uintptr_t *>(msg)));
        FrameSetMouseFlags(id, 0, ~0u);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (auto *drag = reinterpret_cast<CtlDragModel *>(*hdr->param)) {
            SetModel(drag, nullptr);
            CtlInstanceFree(hdr, drag);
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *drag = reinterpret_cast<CtlDragModel *>(*hdr->param);
        // The model goes into the one layer the paint is rebuilding: adding
        // to a layer that is not being rebuilt is refused by the content
        // layers, so test and addition name the same layer.
        if (drag && drag->model && (static_cast<const FrameMsgPaint *>(msg)->layers & (1u << CTL_LAYER_IMAGE)))
            FrameContentAddModels(id, 1, &drag->model, CTL_LAYER_IMAGE);
        break;
    }
    case CTL_DRAG_MODEL_MSG_SET_MODEL:
        if (auto *drag = reinterpret_cast<CtlDragModel *>(*hdr->param)) {
            SetModel(drag, static_cast<HGrModel>(const_cast<void *>(msg)));
            FrameInvalidate(id);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
