/*
 * Draws the band from the style bits of the frame class, keeping nothing between paints.
 * AcctPanelBackgroundProc waits for a paint of its layer and hands the class flags to Paint, which
 * loads the art, adjusts its colours by the matching table row and adds it to the frame as a
 * material.
 */
#include "ui/account/actband.h"

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TEXTURE_FLAGS = 0x70;  // colour-adjustable
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t TEXTURE_ARG = 410;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// Rows 0 to 2 go with the normal art and 3 to 5 with the alternative, each group in the order
// plain, warm, muted.
constexpr ActBandAdjust s_bandAdjust[6] = {
    {0.0f, 1.0f}, {-3.0f, 1.0f}, {-1.6f, 0.46f}, {0.0f, 1.0f}, {-3.0f, 1.0f}, {-2.5f, 1.0f},
};

void Paint(FrameId id, uint32_t styles, const FrameMsgPaint *paint) {
    char16_t path[3];
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(AcctPanelBackgroundArt(styles), path), TEXTURE_FLAGS);
    if (!texture)
        return;
    const ActBandAdjust &adjust = AcctPanelBackgroundAdjust(styles);
    GrTextureAdjust(texture, 0, 1, adjust.hueAngle, adjust.saturation, 1);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &TEXTURE_OP, &TEXTURE_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // Closed before the material is checked, so a failed creation does not leak the texture.
    GrTextureClose(texture);
    if (!material)
        return;
    const FrameRect &f = paint->frame;
    // The top edge is y1: a frame 450 high gets a band from 70 to 450.
    const FrameRect rect{f.x0, f.y1 - ACT_BAND_HEIGHT, f.x1 - ACT_BAND_RIGHT_MARGIN, f.y1};
    FrameContentAddMaterial(id, &rect, material, {1, 1}, {0, 0}, ACT_BAND_LAYER, nullptr);
    GrMaterialClose(material);
}

}  // namespace

uint32_t AcctPanelBackgroundRow(uint32_t styles) {
    const uint32_t tint = (styles & ACT_BAND_STYLE_WARM) ? 1 : (styles & ACT_BAND_STYLE_MUTED) ? 2 : 0;
    // The art flag is bit 0, so the product is 0 or 3: styles 9 gives 3 + 2 = 5.
    return 3 * (styles & ACT_BAND_STYLE_ALT_ART) + tint;
}

const ActBandAdjust &AcctPanelBackgroundAdjust(uint32_t styles) {
    return s_bandAdjust[AcctPanelBackgroundRow(styles)];
}

uint32_t AcctPanelBackgroundArt(uint32_t styles) {
    return (styles & ACT_BAND_STYLE_ALT_ART) ? ACT_BAND_ART_ALT : ACT_BAND_ART;
}

int32_t AcctPanelBackgroundProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << ACT_BAND_LAYER))
            Paint(hdr->frameId, hdr->classFlags, paint);
    }
    return FrameDefProc(hdr, msg, out);
}
