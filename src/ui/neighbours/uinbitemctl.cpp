#include "ui/neighbours/uinbitemctl.h"

#include <unordered_map>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "main/neighbours/nbrecord.h"

namespace {

struct ItemImage {
    uint32_t kind;
    uint32_t item;
};

std::unordered_map<uint32_t, uint32_t> s_modelTypes;

// The stand-ins' own read-back messages (tests).
constexpr uint32_t MSG_GET_ITEM = 1075;

// ------------------------------------------------------------ item image

void ItemImagePaint(FrameId id, const ItemImage *image, const FrameMsgPaint *paint) {
    if (image->item && (paint->layers & (1u << CTL_LAYER_IMAGE)))
        CtlDrawSolid(id, paint->client, GmCtlItemImageColor(image->item), CTL_LAYER_IMAGE, nullptr);
}

}  // namespace

uint32_t GmCtlItemImageColor(uint32_t item) {
    // A bright colour of the item's own.
    const uint32_t mixed = item * 0x9E3779B1u;
    return 0xFF000000u | 0x404040u | (mixed >> 8 & 0xBFBFBFu);
}

int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = reinterpret_cast<const GmCtlItemImageCreate *>(*static_cast<const uintptr_t *>(msg));
        const uint32_t kind = param ? param->kind : 0;
        CtlInstanceCreate<ItemImage>(hdr, kind, 0u);
        NbRecord("GmCtlItemImage create(%u)", kind);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<ItemImage>(hdr));
        break;
    case FRAME_MSG_PAINT:
        ItemImagePaint(hdr->frameId, CtlInstanceGet<ItemImage>(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    case GM_CTL_ITEM_IMAGE_MSG_SET: {
        const auto *set = static_cast<const GmCtlItemImageSet *>(msg);
        ASSERTMSG(set, "msg");
        NbRecord("GmCtlItemImage show(%u)", set->item);
        CtlInstanceGet<ItemImage>(hdr)->item = set->item;
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    case MSG_GET_ITEM:
        *static_cast<uint32_t *>(out) = CtlInstanceGet<ItemImage>(hdr)->item;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmCtlItemImageGetItem(FrameId frameId) {
    uint32_t item = 0;
    FrameSendMsg(frameId, MSG_GET_ITEM, nullptr, &item);
    return item;
}

uint32_t ItemCliItemGetModelType(uint32_t itemId) {
    const auto found = s_modelTypes.find(itemId);
    return found == s_modelTypes.end() ? 0 : found->second;
}

void UiNbSetItemModelType(uint32_t itemId, uint32_t modelType) {
    s_modelTypes[itemId] = modelType;
}

void UiNbClearItemModelTypes() {
    s_modelTypes.clear();
}
