/*
 * Plays a burst that lasts one second: two textured quads of different size turn in opposite
 * directions, then shrink and fade out. CompassQuestEffectProc keeps one CCompassQuestEffect per
 * frame, its pointer stored in the frame's parameter word from create to destroy. Each
 * render-begin message hands the elapsed seconds and the client size to CompassQuestEffectUpdate,
 * which advances the state and writes colour and transforms into the model. When that reports the
 * end, the frame destroys itself, so its creator need not time it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtlfile.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/game/compass/compasstarget.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t FVF_BURST = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1);
constexpr uint32_t BURST_ARGB = 0xFF8019;
constexpr uint32_t LAYER_BURST = 4;

struct BurstVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

// Both quads share one model, but their vertices carry group 0 or 1 and each group has its own
// transform slot, so they can be turned and sized separately. Returns null if the texture, the
// material or the geoset cannot be made; the effect then still runs its second without drawing.
HGrModel BuildBurst() {
    char16_t path[3];
    BuildArchiveFilePath(COMPASS_TARGET_FILE_BURST, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = 4, arg = 410;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 0);
    GrTextureClose(texture);
    if (!material)
        return nullptr;
    BurstVertex v[8];
    uint16_t index[12];
    for (uint32_t g = 0; g < 2; ++g) {
        // The corners lie at -1 and 1, so the size applied later is half the quad's side.
        v[4 * g + 0] = {-1, -1, 0, g, 0, 1};
        v[4 * g + 1] = {-1, 1, 0, g, 0, 0};
        v[4 * g + 2] = {1, -1, 0, g, 1, 1};
        v[4 * g + 3] = {1, 1, 0, g, 1, 0};
        const uint16_t b = uint16_t(4 * g);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                  uint16_t(b + 3)};
        std::copy(quad, quad + 6, index + 6 * g);
    }
    const uint32_t groupCounts[2] = {1, 1}, transforms[2] = {0, 1};
    HGrGeoset geoset = GrGeosetCreateGrouped(8, FVF_BURST, v, 12, index, 2, groupCounts, 2, transforms, 0);
    HGrModel model = nullptr;
    if (geoset) {
        HandleRec *geometry = HandleToRec(geoset);
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleCloseSafe(HandleToRec(geoset));
    }
    GrMaterialClose(material);
    return model;
}

CCompassQuestEffect *Get(const FrameMsgHdr *hdr) {
    // Null before create has stored the effect and after destroy has cleared it; the message cases
    // test for that.
    return hdr->param && *hdr->param ? reinterpret_cast<CCompassQuestEffect *>(*hdr->param) : nullptr;
}

}  // namespace

// Returns true once the age has passed one second. The spring divides by smoothTime, which must
// not be zero.
bool CompassQuestEffectUpdate(CCompassQuestEffect *e, float t, float width, float height) {
    e->age += t;
    const float k = std::min(e->age, 1.0f);
    // Full size is the goal for the first half second, then almost nothing. The spring turns this
    // jump into a smooth shrink.
    e->targetScale = k < 0.5f ? 1.0f : 0.0001f;
    // Critically damped spring towards the target scale.
    const float omega = 2 / e->smoothTime;
    const float x = omega * t;
    // Approximates exp(-x) by a short series, which keeps the spring stable for long frames: x =
    // 0.1 gives about 0.905, and a large x tends to 0, leaving the scale at its target.
    const float decay = 1 / (1 + x + 0.5f * x * x + x * x * x / 6);
    const float diff = e->scale - e->targetScale;
    const float tmp = (e->velocity + omega * diff) * t;
    e->scale = e->targetScale + (diff + tmp) * decay;
    e->velocity = (e->velocity - omega * tmp) * decay;
    // Opacity rises over the first tenth, holds, and falls over the last tenth. At k = 0.05 q is
    // 0.5 and alpha floor(108.375) = 108; the plateau gives 216.
    float q = k <= 0.1f ? k / 0.1f : k <= 0.9f ? 1.0f : 1 - (k - 0.9f) / 0.1f;
    q = std::clamp(q, 0.0f, 1.0f);
    e->argb = uint32_t(std::floor(q * 0.85f * 255)) << 24 | BURST_ARGB;
    if (e->model) {
        GrModelSetColor(e->model, &e->argb);
        const float at[3] = {width / 2, height / 2, 0}, axis[3] = {0, 0, -1};
        // By the end the first quad has turned 162 degrees one way and the second, 1.65 times as
        // large, 270 degrees the other way.
        const struct {
            float size, turn;
        } groups[2] = {{e->baseSize * e->scale, -0.9f * PI * k}, {e->baseSize * e->scale * 1.65f, 1.5f * PI * k}};
        for (uint32_t g = 0; g < 2; ++g) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, groups[g].size);
            GrTransformRotate(GR_TRANSFORM_WORLD, groups[g].turn, axis);
            GrModelSetTransform(e->model, g);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    return e->age > 1;
}

CCompassQuestEffect *CompassQuestEffectGet(FrameId frame) {
    if (!frame || !FrameIsValid(frame))
        return nullptr;
    uintptr_t word = 0;
    FrameSendMsg(frame, COMPASS_MSG_EFFECT_GET, nullptr, &word);
    return reinterpret_cast<CCompassQuestEffect *>(word);
}

int32_t CompassQuestEffectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CCompassQuestEffect *e = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // One burst per frame; a second create would leak the first.
        if (hdr->param && !e && msg) {
            e = new CCompassQuestEffect;
            const uintptr_t param = *static_cast<const uintptr_t *>(msg);
            // The creation parameter is a float's bytes stored in a pointer-sized word, as
            // CCompassTarget::SetQuestMarker packs it; a numeric conversion would give a wrong
            // size.
            std::memcpy(&e->baseSize, &param, sizeof(e->baseSize));
            e->frame = hdr->frameId;
            e->model = BuildBurst();
            *hdr->param = reinterpret_cast<uintptr_t>(e);
            FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_BEGIN);
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        }
        break;
    case FRAME_MSG_PAINT:
        if (e && e->model && (static_cast<const FrameMsgPaint *>(msg)->layers & (1u << LAYER_BURST)))
            FrameContentAddModels(hdr->frameId, 1, &e->model, LAYER_BURST);
        break;
    case FRAME_MSG_DESTROY:
        if (e) {
            *hdr->param = 0;
            HandleCloseSafe(HandleToRec(e->model));
            delete e;
        }
        break;
    case FRAME_MSG_RENDER_BEGIN:
        if (e && msg) {
            const FrameRect r = FrameGetClientRect(hdr->frameId);
            if (CompassQuestEffectUpdate(e, static_cast<const FrameMsgRenderBegin *>(msg)->seconds, r.x1 - r.x0,
                                         r.y1 - r.y0)) {
                FrameDestroy(hdr->frameId);
                // Returns at once: the effect must not be used after the frame is destroyed, nor
                // the message passed on for it.
                return 1;
            }
        }
        break;
    case COMPASS_MSG_EFFECT_GET:
        if (out)
            *static_cast<uintptr_t *>(out) = reinterpret_cast<uintptr_t>(e);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
