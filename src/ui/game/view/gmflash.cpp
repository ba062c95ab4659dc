/*
 * Paints a frame with one solid colour and fades it away. GmOverlayShow clears out earlier
 * flashes, makes the frame and starts the fade; GmOverlayProc builds a material from the colour on
 * create, adds it to the content on paint and releases it on destroy. The record hangs on the
 * frame's parameter slot, so its lifetime is that of the frame.
 */
#include "ui/game/view/gmflash.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"

namespace {

constexpr uint32_t TEX_OP = 7, TEX_ARG = 0x12;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t FLASH_STYLES = 0x80;
constexpr int32_t FLASH_LAYER = 1;

struct GmOverlay {
    HGrMaterial material = nullptr;
};

// Null when the frame has no slot or its slot is empty, as it is once destroy has zeroed it.
GmOverlay *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<GmOverlay *>(*hdr->param) : nullptr;
}

HGrMaterial MakeMaterial(uint32_t argb) {
    HGrTexture texture = GrTextureCreateSolid(&argb);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEX_OP, &TEX_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // The local texture handle is closed whether or not a material came back, so neither outcome
    // leaves it open.
    GrTextureClose(texture);
    return material;
}

}  // namespace

int32_t GmOverlayProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        auto *overlay = new GmOverlay;
        *hdr->param = reinterpret_cast<uintptr_t>(overlay);
        // The message holds the create parameter, itself a pointer to the colour. The colour is
        // used here and the pointer is not kept, so it need only be valid during creation.
        const auto *argb = reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg));
        // A flash without its colour shows nothing rather than guess one.
        if (!argb)
            LogMsgA(2, "Screen flash: created without a colour");
        else
            overlay->material = MakeMaterial(*argb);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const GmOverlay *overlay = Record(hdr);
        // Paint names its layers as a bit mask: layer 8 is bit 0x100. Without a material there is
        // nothing to add.
        if (!overlay || !overlay->material || !(paint->layers & (1u << GM_FLASH_CONTENT_LAYER)))
            break;
        FrameContentAddMaterial(hdr->frameId, &paint->client, overlay->material, {1, 1}, {0, 0},
                                GM_FLASH_CONTENT_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (GmOverlay *overlay = Record(hdr)) {
            if (overlay->material)
                GrMaterialClose(overlay->material);
            delete overlay;
            *hdr->param = 0;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

FrameId GmOverlayShow(FrameId view, const uint32_t *argb) {
    // Destroys children until none has this code, so a flash still fading cannot tint the view
    // along with the new one.
    while (const FrameId old = FrameGetChild(view, GM_FLASH_CHILD))
        FrameDestroy(old);
    const FrameId flash =
        FrameCreate(view, FLASH_STYLES, GM_FLASH_CHILD, GmOverlayProc, reinterpret_cast<uintptr_t>(argb), nullptr);
    if (!flash)
        return 0;
    FrameSetLayer(flash, FLASH_LAYER);
    // The fade destroys the frame at its end, so the returned id is good for about a quarter
    // second at most.
    FrameFade(flash, GM_FLASH_START_OPACITY, 0, GM_FLASH_SECONDS, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    return flash;
}
