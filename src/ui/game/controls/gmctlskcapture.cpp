/*
 * Plays the glow as one model of three textured quads, built when the frame is created and moved
 * by the render clock. Each FRAME_MSG_RENDER_BEGIN adds its seconds to the record's elapsed time;
 * from that the alpha and the three part transforms are worked out anew and written into the
 * model. Painting just hands the model to the frame's content layer. Once the time has run out the
 * frame destroys itself, and its destroy handler releases the model and the record.
 */
#include "ui/game/controls/gmctlskcapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t PARTS = 3;
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1);
constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEX_OP = 4;
constexpr uint32_t LAYER_FLAGS = 0x19A;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr float FADE = 0.1f;
constexpr float SIZE_SHARE = 0.8f;
constexpr float PI = std::numbers::pi_v<float>;

// The field order has to match FVF, position, group index, one texture coordinate pair, since the
// geoset reads these bytes by that format.
struct Vertex {
    float x, y, z;
    uint32_t group;
    float s, t;
};

// Texture rectangles {s0, t0, s1, t1} of the parts.
constexpr float PART_RECTS[PARTS][4] = {
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {0.390625f, 0.375f, 1.015625f, 1.0f},
};

struct CaptureRecord {
    FrameId frameId;
    HGrModel model;
    float elapsed;
};

CaptureRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<CaptureRecord *>(*hdr->param) : nullptr;
}

// Returns a model the caller must close, or null when the texture, material, geoset or model can't
// be made. The handles used on the way are closed here in either case.
HGrModel BuildModel() {
    char16_t path[3];
    BuildArchiveFilePath(GM_CTL_SKILL_CAPTURE_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    const int32_t transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEX_OP, &LAYER_FLAGS, nullptr, &transform,
                                            MATERIAL_FLAGS, 0);
    GrTextureClose(texture);
    if (!material)
        return nullptr;

    Vertex v[PARTS * 4];
    uint16_t indices[PARTS * 6];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    // Part p owns vertices 4p to 4p+3 and six indices from 6p. For p = 2 the base is 8 and the two
    // triangles are 8, 10, 9 and 8, 11, 10.
    for (uint32_t p = 0; p < PARTS; ++p) {
        const float *r = PART_RECTS[p];
        const float st[4][2] = {{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
        for (uint32_t c = 0; c < 4; ++c)
            v[p * 4 + c] = {corners[c][0], corners[c][1], 0, p, st[c][0], st[c][1]};
        const uint16_t b = uint16_t(p * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)};
        std::memcpy(indices + p * 6, quad, sizeof(quad));
    }
    // One transform per group, and group p uses transform p, the same index Animate passes to
    // GrModelSetTransform. That is what lets the parts turn separately inside one model.
    const uint32_t groupTransforms[PARTS] = {1, 1, 1};
    const uint32_t transformIndex[PARTS] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped(PARTS * 4, FVF, v, PARTS * 6, indices, PARTS, groupTransforms, PARTS,
                                             transformIndex, 0);
    HGrModel model = nullptr;
    if (geoset) {
        HandleRec *geometry = HandleToRec(geoset);
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleClose(geometry);
    }
    GrMaterialClose(material);
    if (model) {
        GrModelSetTag(model, FRAME_MODEL_TAG);
        GrModelSetCategory(model, FRAME_MODEL_CATEGORY);
    }
    return model;
}

void Animate(FrameId id, CaptureRecord *record, float seconds) {
    record->elapsed += seconds;
    // Strictly greater: at exactly 3 s the glow is still there with alpha 0. The destroy handler
    // frees the record, so nothing may touch it after FrameDestroy.
    if (record->elapsed > GM_CTL_SKILL_CAPTURE_SECONDS) {
        FrameDestroy(id);
        return;
    }
    // Checked after the clock has advanced, so a glow whose art failed to load still ends on time.
    if (!record->model)
        return;
    const uint32_t a = GmCtlSkillCaptureAlpha(record->elapsed);
    // Copies the alpha into all four bytes, 127 becoming 0x7F7F7F7F, so the colour channels fade
    // along with it.
    const uint32_t color = a * 0x01010101u;
    GrModelSetColor(record->model, &color);

    const float f = std::min(record->elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1.0f);
    const FrameRect client = FrameGetClientRect(id);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    // Not laid out yet: nothing to place.
    if (w + h <= 0)
        return;
    const float centre[3] = {w / 2, h / 2, 0};
    const float axis[3] = {0, 0, -1};
    for (uint32_t p = 0; p < PARTS; ++p) {
        const GmCtlSkillCapturePart part = GmCtlSkillCaptureGetPart(p, f);
        // The world transform is shared, so each part restarts from identity. With this order a
        // quad is turned and scaled about its own centre, then moved to the middle of the frame.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
        // The corners lie at -1 and 1, so this is half a side: a 64 by 64 frame gives 51.2 at part
        // scale 1, a quad 102.4 across that overlaps the frame.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, SIZE_SHARE * (w + h) / 2 * part.scale);
        GrTransformRotate(GR_TRANSFORM_WORLD, part.angle, axis);
        GrModelSetTransform(record->model, p);
    }
}

}  // namespace

// At 0.15 s f is 0.05, half of the fade-in, and 127.5 is floored to 127. Times past the end are
// held at f = 1, which gives 0.
uint32_t GmCtlSkillCaptureAlpha(float elapsed) {
    const float f = std::min(elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1.0f);
    float alpha = 1;
    if (f <= FADE)
        alpha = f / FADE;
    else if (f > 1 - FADE)
        alpha = 1 - (f - (1 - FADE)) / FADE;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    return uint32_t(std::floor(alpha * 255));
}

// Parts 0 and 1 turn in opposite directions while shrinking to 0.75; the last part shrinks from
// 1.5 to 0.75. At f = 0.5 the scales are 0.875, 0.875 and 1.125.
GmCtlSkillCapturePart GmCtlSkillCaptureGetPart(uint32_t part, float f) {
    switch (part) {
    case 0:
        return {f * PI, 1 - 0.25f * f};
    case 1:
        return {-3 * PI / 5 * f, 1 - 0.25f * f};
    default:
        return {f * PI / 2, ((1 - f) * 0.5f + 0.5f) * 1.5f};
    }
}

int32_t GmCtlSkillCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param && !*hdr->param, "!obj");
        auto *record = new CaptureRecord{id, BuildModel(), 0};
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        FrameSetMouseFlags(id, 0, ~0u);
        FrameRegisterMsg(id, FRAME_MSG_RENDER_BEGIN);
        // Applies time 0 at once, so the first draw is transparent rather than in the model's
        // initial colour.
        Animate(id, record, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (CaptureRecord *record = Record(hdr)) {
            if (record->model)
                HandleClose(HandleToRec(record->model));
            delete record;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const CaptureRecord *record = Record(hdr);
        if (record && record->model && (paint->layers & (1u << GM_CTL_SKILL_CAPTURE_LAYER)))
            FrameContentAddModels(id, 1, &record->model, GM_CTL_SKILL_CAPTURE_LAYER);
        break;
    }
    case FRAME_MSG_RENDER_BEGIN:
        if (CaptureRecord *record = Record(hdr)) {
            Animate(id, record, static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
            // Returns without FrameDefProc because Animate may just have destroyed this frame.
            return 0;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
