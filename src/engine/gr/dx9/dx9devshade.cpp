// Parameters other layers draw with (fog, haze, light slots), the hardware
// cursor made from a texture, the gamma ramp and the input-method routing.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/os/oswindow.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float FAR_LIMIT = 1e19f;

uint8_t s_cursorAlpha[32 * 32];
uint32_t s_cursorColor[32 * 32];

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

DdiTextureBltProc TextureBlt() {
    return DxCallbacks().textureBlt;
}

}  // namespace

uint32_t DxCmdFog(DxContext *context, const uint8_t *record) {
    DdiCmdSetFog cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    context->fogEnabled = cmd.end != 0.0f && cmd.end >= cmd.start;
    if (context->fogEnabled) {
        float range = cmd.end - cmd.start;
        // Equal ends make a step: everything past the end is fogged.
        float inv = range > 0.0f ? 1.0f / range : 0.0f;
        context->fogParams[0] = cmd.start;
        context->fogParams[1] = cmd.end;
        context->fogParams[2] = inv;
        context->fogParams[3] = cmd.end * inv;
        context->fogColor[0] = float((cmd.color >> 16) & 0xFF) / 255.0f;
        context->fogColor[1] = float((cmd.color >> 8) & 0xFF) / 255.0f;
        context->fogColor[2] = float(cmd.color & 0xFF) / 255.0f;
        context->fogColor[3] = 1.0f;
        context->fogColorArgb = cmd.color;
    }
    return DDI_OK;
}

uint32_t DxCmdHaze(DxContext *context, const uint8_t *record) {
    DdiCmdSetHaze cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (context->adapter.compatFlags & COMPAT_NO_HAZE)
        return DDI_OK;
    context->hazeEnabled = cmd.end > cmd.start;
    if (context->hazeEnabled) {
        float range = cmd.end - cmd.start;
        context->hazeParams[0] = cmd.start;
        context->hazeParams[1] = 1.0f / (2.0f * range);
        context->hazeParams[2] = 1.0f / range;
        context->hazeParams[3] = cmd.end / range;
    }
    return DDI_OK;
}

uint32_t DxCmdLight(DxContext *context, const uint8_t *record) {
    DdiCmdSetLight cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    // The slot comes from the stream; one outside the table is dropped.
    if (cmd.slot >= DX_LIGHTS)
        return DDI_ERR_UNKNOWN;
    // Payload words: type, colour[3], ambient[3], position[3], near, far.
    uint32_t *slot = context->lights[cmd.slot];
    const uint32_t *w = cmd.words;
    slot[0] = w[0];
    slot[1] = w[7];
    slot[2] = w[8];
    slot[3] = w[9];
    slot[4] = w[3];
    slot[5] = w[2];
    slot[6] = w[1];
    slot[7] = 0;
    slot[8] = w[6];
    slot[9] = w[5];
    slot[10] = w[4];
    slot[11] = 0;
    float far = BitsFloat(w[11]);
    slot[12] = FloatBits(std::isinf(far) ? 0.0f : 32.0f / far);
    slot[13] = FloatBits(far < FAR_LIMIT ? far : FAR_LIMIT);
    return DDI_OK;
}

uint32_t DxCmdCursor(DxContext *context, const uint8_t *record) {
    DdiCmdSetCursor cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (!(context->adapter.caps & DX_CAPS_CURSOR))
        return DDI_ERR_NOT_SUPPORTED;
    context->cursorHotSpot[0] = uint32_t(cmd.x);
    context->cursorHotSpot[1] = uint32_t(cmd.y);
    context->cursorTexture = cmd.textureId;
    IDxDeviceBuildCursor(context);
    return DDI_OK;
}

void IDxDeviceBuildCursor(DxContext *context) {
    if (context->cursorIcon) {
        OsCursorDestroy(static_cast<OsCursor *>(context->cursorIcon));
        context->cursorIcon = nullptr;
        OsCursorSet(nullptr);
    }
    if (context->cursorTexture == DDI_INVALID_ID)
        return;
    std::memset(s_cursorAlpha, 0, sizeof(s_cursorAlpha));
    std::memset(s_cursorColor, 0, sizeof(s_cursorColor));
    if (DdiTextureBltProc blt = TextureBlt()) {
        blt(context->cursorTexture, s_cursorAlpha, GR_FORMAT_A8, 32, 0);
        // The platform cursor takes 32-bit colour whatever the display depth.
        blt(context->cursorTexture, s_cursorColor, GR_FORMAT_ARGB8888, 128, 0);
    }
    // Alpha below 128 is transparent; the rest is opaque.
    for (uint32_t i = 0; i < 32 * 32; ++i)
        s_cursorColor[i] = s_cursorAlpha[i] < 128 ? 0 : (s_cursorColor[i] | 0xFF000000u);
    OsCursor *cursor = OsCursorCreate(s_cursorColor, context->cursorHotSpot[0], context->cursorHotSpot[1]);
    OsCursorSet(cursor);
    context->cursorIcon = cursor;
}

void IDxDeviceApplyGamma(DxContext *context) {
    uint32_t metric;
    if (!(context->adapter.caps & DX_CAPS_GAMMA) || !DxQueryMetric(context, GR_METRIC_GAMMA, &metric) ||
        !context->device)
        return;
    double g = metric ? double(metric) / 65536.0 : 1.0;
    D3DGAMMARAMP current;
    context->device->GetGammaRamp(0, &current);
    D3DGAMMARAMP ramp;
    for (uint32_t i = 0; i < 256; ++i) {
        auto v = uint16_t(std::floor(std::pow(double(i) / 255.0, 1.0 / g) * 65535.0));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    // The same ramp again would not be sent on by some drivers: make it differ.
    if (std::memcmp(&ramp, &current, sizeof(ramp)) == 0) {
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, 0, &ramp);
}

uint32_t DxCmdWindow(DxContext *context, const uint8_t *record) {
    DdiCmdWindow cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (!context->devWindow)
        return DDI_OK;
    switch (cmd.op) {
    case 0:
        ImeDisable();
        break;
    case 1:
        ImeEnable();
        break;
    case 2:
        ImeCloseCandidates(cmd.a);
        break;
    case 3:
        ImeSelectCandidate(cmd.a, cmd.b);
        break;
    case 4:
        ImeSelectCandidatePage(cmd.a, cmd.b);
        break;
    case 5:
        ImeCancelComposition();
        break;
    case 6:
        ImeCompleteComposition();
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'command'");
    }
    return DDI_OK;
}
