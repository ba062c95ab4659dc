#include "ui/neighbours/uinbitemctl.h"

#include <algorithm>
#include <unordered_map>

#include "base/os/exe/errdump/ederror.h"
#include "const/tool/constitemcolor.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "main/neighbours/nbrecord.h"

namespace {

struct ColorPick {
    uint32_t colors[GM_CTL_COLOR_PICK_MAX];
    uint32_t count;
    int32_t selected;
};

std::unordered_map<uint32_t, uint32_t> s_modelTypes;

// The stand-ins' own read-back messages (tests).
constexpr uint32_t MSG_GET_SELECTION = 1071;

// ------------------------------------------------------------ colour pick

float SwatchSide(const ColorPick *pick, float width, float height) {
    return pick->count ? std::min(height, width / float(pick->count)) : 0;
}

void ColorPickPaint(FrameId id, const ColorPick *pick, const FrameMsgPaint *paint) {
    const float side = SwatchSide(pick, paint->width, paint->height);
    if (!(side > 0))
        return;
    const float top = paint->height;
    for (uint32_t i = 0; i < pick->count; ++i) {
        const FrameRect cell{float(i) * side, top - side, float(i + 1) * side, top};
        const bool selected = int32_t(i) == pick->selected;
        if (selected && (paint->layers & (1u << CTL_LAYER_BOX)))
            CtlDrawSolid(id, cell, 0xFFFFFFFF, CTL_LAYER_BOX, nullptr);
        if (paint->layers & (1u << CTL_LAYER_IMAGE)) {
            const float rim = selected ? GM_CTL_COLOR_PICK_RIM : 0;
            const FrameRect inner{cell.x0 + rim, cell.y0 + rim, cell.x1 - rim, cell.y1 - rim};
            CtlDrawSolid(id, inner, GmCtlColorPickSwatchArgb(pick->colors[i]), CTL_LAYER_IMAGE, nullptr);
        }
    }
}

void ColorPickSelect(FrameId id, ColorPick *pick, int32_t index) {
    pick->selected = index >= 0 && uint32_t(index) < pick->count ? index : -1;
    FrameInvalidate(id);
}

void ColorPickClick(FrameId id, ColorPick *pick, const FrameMsgMouse *mouse) {
    const FrameRect client = FrameGetClientRect(id);
    const float side = SwatchSide(pick, client.x1 - client.x0, client.y1 - client.y0);
    if (mouse->button != 0 || !(side > 0) || mouse->x < 0)
        return;
    const auto index = uint32_t(mouse->x / side);
    if (index >= pick->count)
        return;
    NbRecord("GmCtlColorPick pick(%u)", index);
    ColorPickSelect(id, pick, int32_t(index));
    FrameNotifyParent(id, GM_CTL_COLOR_PICK_NOTIFY_PICK, int32_t(index), 0);
}

}  // namespace

uint32_t GmCtlColorPickSwatchArgb(uint32_t color) {
    if (color >= ITEM_COLORS)
        return 0xFF000000;
    uint8_t rgb[3];
    ConstItemColorRecordToRgb(ConstItemGetColorRecord(color, 0), rgb);
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = reinterpret_cast<const GmCtlColorPickCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param && (param->colors || !param->count), "msg.createParam");
        ColorPick *pick = CtlInstanceCreate<ColorPick>(hdr);
        pick->count = std::min(param->count, GM_CTL_COLOR_PICK_MAX);
        std::copy(param->colors, param->colors + pick->count, pick->colors);
        pick->selected = param->selected >= 0 && uint32_t(param->selected) < pick->count ? param->selected : -1;
        NbRecord("GmCtlColorPick create(%u)", pick->count);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<ColorPick>(hdr));
        break;
    case FRAME_MSG_PAINT:
        ColorPickPaint(hdr->frameId, CtlInstanceGet<ColorPick>(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        ColorPickClick(hdr->frameId, CtlInstanceGet<ColorPick>(hdr), static_cast<const FrameMsgMouse *>(msg));
        if (!FrameIsValid(hdr->frameId))
            return 0;
        break;
    case GM_CTL_COLOR_PICK_MSG_SELECT: {
        const auto index = int32_t(CtlMsgArg(msg));
        NbRecord("GmCtlColorPick select(%d)", index);
        ColorPickSelect(hdr->frameId, CtlInstanceGet<ColorPick>(hdr), index);
        return 0;
    }
    case MSG_GET_SELECTION:
        *static_cast<int32_t *>(out) = CtlInstanceGet<ColorPick>(hdr)->selected;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlColorPickGetSelection(FrameId frameId) {
    int32_t selected = -1;
    FrameSendMsg(frameId, MSG_GET_SELECTION, nullptr, &selected);
    return selected;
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
