// Cloud layers: the two heaviest cloud selections of the frame drawn as flat
// textured discs high above the camera. The texture scrolls with the wind and
// is tied to the world, not the disc, so the clouds stand still as the camera
// moves; where the terrain rises into a layer, an alpha texture made once per
// map from the terrain heights cuts the layer away.
#include "base/os/osmem.h"
#include "engine/map/mapiter.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace {

// Weights gathered through EnvCloudsAddWeight become at most two layers: EnvCloudsUpdate trims
// them, rebuilds the layer models when the ordered selection has changed and advances the wind
// scroll, and EnvCloudsRender then sets each model's transforms and colour and adds it to the draw
// list. The selection, the models and their alpha flags run in parallel by index, so the update
// must come before the render. Both models use one disc geoset. EnvCloudsBuildAlphaTextures needs
// the terrain and the records, and invalidates the selection key so that the next update picks up
// its textures. EnvCloudsInit comes first and clears the environment pointer, which must be set
// before a layer is looked up.
constexpr uint32_t CLOUD_RINGS = 7;
constexpr uint32_t CLOUD_RING_VERTICES = 24;
constexpr uint32_t CLOUD_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
// The geoset takes over both blocks.
constexpr uint32_t CLOUD_GEOSET_FLAGS = GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES;
// The disc's texture coordinates span one unit across its diameter.
constexpr float CLOUD_DISC_SPAN = 2 * ENV_CLOUD_RADIUS;
// Below this distance from its height a layer fades out around the camera.
constexpr float CLOUD_FADE_DISTANCE = 500.0f;
constexpr uint32_t CLOUD_RENDER_CATEGORY = 4;
constexpr uint32_t CLOUD_MATERIAL_FLAGS = 0xC0;
constexpr uint32_t CLOUD_SORT_ORDER = 8;
constexpr uint32_t CLOUD_SELECTION_CHUNK = 32;

// Stored to force a rebuild. Packed selections are never negative, and SelectionKey never returns
// this value, so the next comparison must fail, even for an empty selection.
constexpr int32_t KEY_INVALID = -2;
constexpr int32_t KEY_EMPTY = -1;
// Indices too large to pack: the key matches nothing, so every update rebuilds.
constexpr int32_t KEY_UNPACKABLE = -3;

struct CloudVertex {
    float position[3];
    uint32_t color;  // ARGB
    float uv[2];
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates, in the order CLOUD_FVF declares
// them. A new or moved field needs a matching change there.
static_assert(sizeof(CloudVertex) == 24);

// Float to byte by truncation; out-of-range and NaN values (file data) clamp.
uint8_t TruncateToByte(float v) {
    // Written as a negated test because NaN fails every comparison and so lands here as 0.
    // Converting a value outside the byte's range would be undefined, hence the upper check too.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(v);
}

// Index -1 stands for the environment's global record, 0 and up for the entries of envArray.
const EnvRecord *LayerRecord(const CEnvClouds *clouds, int32_t index) {
    ASSERT(clouds->environment);
    return EnvGetRecord(clouds->environment, index);
}

uint32_t LayerCount(const CEnvClouds *clouds) {
    // The selection can hold more entries until EnvCloudsUpdate trims it, but there are just two
    // model slots.
    return std::min(clouds->selection.Count(), 2u);
}

// The ordered selection packed into one word: single entries give index + 1
// (below 0x8000), pairs add (second index + 2) << 15, which is never 0.
int32_t SelectionKey(const CEnvClouds *clouds) {
    const uint32_t n = LayerCount(clouds);
    if (!n)
        return KEY_EMPTY;
    // Widened first, so that adding to the largest index cannot overflow. The global record, -1,
    // gives 0 here.
    const int64_t first = int64_t(clouds->selection[0].index) + 1;
    if (first < 0 || first >= 0x8000)
        return KEY_UNPACKABLE;
    if (n == 1)
        return int32_t(first);
    // The offset of 2 turns -1 into 1, which keeps a pair apart from a single entry. (3, -1) packs
    // to 4 | 1 << 15 = 32772 and (-1, 3) to 0 | 5 << 15 = 163840, so order counts. The limit of
    // 0x10000 keeps the result within a positive int32_t.
    const int64_t second = int64_t(clouds->selection[1].index) + 2;
    if (second < 1 || second >= 0x10000)
        return KEY_UNPACKABLE;
    return int32_t(first | second << 15);
}

// Takes over the material: one the device refuses is closed here, so callers have a single null
// check for both failed creation and refusal.
HGrMaterial Validated(HGrMaterial material) {
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        GrMaterialClose(material);
        return nullptr;
    }
    return material;
}

// Cloud texture modulated by the disc's fading vertex colour, the layer's
// opacity from the model colour, and the terrain cut-out on the second stage.
HGrMaterial CreateAlphaMaterial(HGrTexture cloud, HGrTexture alpha) {
    // Each array below holds one entry per stage, and the third stage has no texture.
    const uint32_t bufferOp = 7, stageCount = 3;
    const uint32_t args[3] = {0x23, 3, 8};
    const HGrTexture textures[3] = {cloud, alpha, nullptr};
    const uint32_t colorOps[3] = {13, 13, 16};
    const uint32_t alphaOps[3] = {13, 13, 13};
    const uint32_t flags[3] = {0xE00, 0x980, 0};
    // Both textures read the one coordinate set the disc's vertices have; their different
    // placement comes from the transforms.
    const int32_t coords[3] = {0, 0, 0};
    // 0 and 1 are the slots that EnvCloudsRender fills with GrModelSetTextureTransform. The stage
    // without a texture has none.
    const int32_t transforms[3] = {0, 1, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 3, args, textures, colorOps, alphaOps, flags, coords,
                                  transforms, CLOUD_MATERIAL_FLAGS, CLOUD_SORT_ORDER);
}

HGrMaterial CreatePlainMaterial(HGrTexture cloud) {
    // The same stages as in CreateAlphaMaterial with the middle one left out, so a change to the
    // shared stages belongs in both.
    const uint32_t bufferOp = 7, stageCount = 2;
    const uint32_t args[2] = {0x23, 8};
    const HGrTexture textures[2] = {cloud, nullptr};
    const uint32_t colorOps[2] = {13, 16};
    const uint32_t alphaOps[2] = {13, 13};
    const uint32_t flags[2] = {0xE00, 0};
    const int32_t coords[2] = {0, 0};
    const int32_t transforms[2] = {0, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, args, textures, colorOps, alphaOps, flags, coords,
                                  transforms, CLOUD_MATERIAL_FLAGS, CLOUD_SORT_ORDER);
}

// Comparing floats exactly works because the stored height is a copy of the record's own. The
// returned handle is borrowed; the caller must not close it.
HGrTexture FindAlphaTexture(const CEnvClouds *clouds, float height) {
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i)
        if (clouds->alphaTextures[i] && clouds->alphaHeights[i] == height)
            return clouds->alphaTextures[i];
    return nullptr;
}

uint32_t HalfPow2(uint32_t v) {
    uint32_t p = 1;
    // Doubling 0x80000000 would give 0 and the loop would never end, so it stops there. 65 goes up
    // to 128 and yields 64, while 64 stays and yields 32.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    // Textures need sides of at least 4, which tiny terrains would not give.
    return std::max(p / 2, 4u);
}

}  // namespace

// Overwrites the handles without closing them, so it is meant for an object that holds none. The
// invalid key makes the first update build the layers.
void EnvCloudsInit(CEnvClouds *clouds) {
    ASSERT(clouds);
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i) {
        clouds->alphaTextures[i] = nullptr;
        clouds->alphaHeights[i] = 0;
    }
    clouds->selectionKey = KEY_INVALID;
    clouds->scroll[0] = clouds->scroll[1] = 0;
    clouds->environment = nullptr;
    clouds->dome = nullptr;
    clouds->layerModels[0] = clouds->layerModels[1] = nullptr;
    clouds->selection.Free();
    clouds->selection.SetChunk(CLOUD_SELECTION_CHUNK);
    clouds->layerUsesAlpha[0] = clouds->layerUsesAlpha[1] = 0;
}

// Handles are cleared once closed, so a second call finds nothing to close. The selection key
// stays as it was; using the object again takes EnvCloudsInit or EnvCloudsInvalidate, or an equal
// selection would not be rebuilt.
void EnvCloudsFree(CEnvClouds *clouds) {
    ASSERT(clouds);
    HandleCloseSafe(HandleToRec(clouds->dome));
    clouds->dome = nullptr;
    for (HGrTexture &texture : clouds->alphaTextures) {
        HandleCloseSafe(HandleToRec(texture));
        texture = nullptr;
    }
    for (HGrModel &model : clouds->layerModels) {
        HandleCloseSafe(HandleToRec(model));
        model = nullptr;
    }
    clouds->selection.Free();
}

void EnvCloudsAddWeight(CEnvClouds *clouds, int32_t index, float weight) {
    EnvSelectionAdd(&clouds->selection, index, weight);
}

// x is a divisor: weights of 1.25 and 0.25 scaled by 2 become 0.625 and 0.125.
void EnvCloudsScaleWeights(CEnvClouds *clouds, float x) {
    EnvSelectionScale(&clouds->selection, x);
}

// The present models stay in place and can still be drawn until the next EnvCloudsUpdate replaces
// them.
void EnvCloudsInvalidate(CEnvClouds *clouds) {
    clouds->selectionKey = KEY_INVALID;
}

void EnvCloudsUpdate(CEnvClouds *clouds, float seconds, const MathVec3 &windDirection) {
    TArray<EnvSelection> &sel = clouds->selection;
    // Leaves the heaviest entry first and rescales the rest to a sum of 1: 0.3, 0.2 and 0.5 become
    // 0.625 and 0.375. It has to run before the key is taken, since the key depends on that order.
    EnvSelectionKeepHeaviest(&sel, 2);
    const int32_t key = SelectionKey(clouds);
    // A change in weights alone keeps the models, because the weight enters through the colour set
    // at render time.
    if (key != clouds->selectionKey || key == KEY_UNPACKABLE) {
        clouds->selectionKey = key;
        EnvCloudsBuildMaterials(clouds);
    }
    float speed = 0;
    for (const EnvSelection &entry : std::span(sel.Ptr(), sel.Count()))
        speed += entry.weight * LayerRecord(clouds, entry.index)->clouds.scrollSpeed;
    // Scroll is counted in disc diameters, before tiling. At speed 0.5, 2 seconds of wind with x =
    // 0.6 add 0.5 * 2 * 0.6 * 0.01 = 0.006.
    clouds->scroll[0] += speed * seconds * windDirection.x * 0.01f;
    clouds->scroll[1] += speed * seconds * windDirection.y * 0.01f;
}

void EnvCloudsBuildMaterials(CEnvClouds *clouds) {
    // The disc does not depend on the selection, so it is kept from one rebuild to the next.
    if (!clouds->dome)
        clouds->dome = EnvCloudsBuildDome();
    // The old models go only after the new ones hold the shared textures.
    const HGrModel previous[2] = {clouds->layerModels[0], clouds->layerModels[1]};
    // Cleared up front, so a layer skipped below keeps a null model, which EnvCloudsRender passes
    // over.
    clouds->layerModels[0] = clouds->layerModels[1] = nullptr;
    clouds->layerUsesAlpha[0] = clouds->layerUsesAlpha[1] = 0;
    for (uint32_t i = 0; i < LayerCount(clouds); ++i) {
        const EnvRecord *record = LayerRecord(clouds, clouds->selection[i].index);
        if (!record->clouds.texture)
            continue;
        const HGrTexture texture = GrTextureCreateFromFile(record->clouds.texture, 0);
        HGrMaterial material = nullptr;
        if (const HGrTexture alpha = FindAlphaTexture(clouds, record->clouds.height)) {
            material = Validated(CreateAlphaMaterial(texture, alpha));
            // Set only for an accepted material. After a refusal the plain material takes over,
            // and it has no second texture for EnvCloudsRender to place.
            clouds->layerUsesAlpha[i] = material != nullptr;
        }
        if (!material)
            material = Validated(CreatePlainMaterial(texture));
        if (material) {
            if (clouds->dome) {
                HandleRec *geometry = HandleToRec(clouds->dome);
                clouds->layerModels[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
                if (clouds->layerModels[i])
                    GrModelSetCategory(clouds->layerModels[i], CLOUD_RENDER_CATEGORY);
            }
            // Closed whether or not a model was made; a model keeps its own hold on the material.
            GrMaterialClose(material);
        }
        HandleCloseSafe(HandleToRec(texture));
    }
    for (HGrModel model : previous)
        HandleCloseSafe(HandleToRec(model));
}

void EnvCloudsRender(CEnvClouds *clouds, const MathVec3 &point, TArray<HGrModel> *list) {
    ASSERT(list);
    for (uint32_t i = 0; i < LayerCount(clouds); ++i) {
        const EnvSelection &entry = clouds->selection[i];
        const EnvCloudGroup &group = LayerRecord(clouds, entry.index)->clouds;
        const HGrModel model = clouds->layerModels[i];
        if (!group.texture || !model)
            continue;
        // World-fixed texture: the camera's position shifts the coordinates.
        const float tu = point.x / CLOUD_DISC_SPAN + clouds->scroll[0];
        const float tv = point.y / CLOUD_DISC_SPAN + clouds->scroll[1];
        {
            // A vertex x units from the disc's centre has u = x / CLOUD_DISC_SPAN, so the result
            // is tiling * ((x + point.x) / CLOUD_DISC_SPAN + scroll), which depends on the world
            // position alone. The shift has to carry the tiling too, or the clouds would drift
            // with the camera.
            const float scale[3] = {group.tiling, group.tiling, 0};
            const float shift[3] = {tu * group.tiling, tv * group.tiling, 0};
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, shift);
            GrModelSetTextureTransform(model, 0);
        }
        if (clouds->layerUsesAlpha[i]) {
            // Map-fixed cut-out: the map rectangle spans the alpha texture.
            MapRect rect;
            MapGetRect(&rect);
            const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
            // The v axis is flipped because the image's first row is the map's y1 edge. A camera
            // 300 units from x0 and 700 from y0 gets the shift 300 / w and 1 - 700 / h.
            const float scale[3] = {CLOUD_DISC_SPAN / w, -CLOUD_DISC_SPAN / h, 0};
            const float shift[3] = {(point.x - rect.x0) / w, 1.0f - (point.y - rect.y0) / h, 0};
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, shift);
            GrModelSetTextureTransform(model, 1);
        }
        // z grows downwards, so -point.z is the camera's altitude. At altitude 750 under a layer
        // at 1000, d is 0.5; with opacity 0.9 and weight 0.75 the alpha is 0.25 * 0.9 * 0.75 * 255
        // = 43.
        const float d = std::min(std::fabs(-point.z - group.height) / CLOUD_FADE_DISTANCE, 1.0f);
        const uint8_t alpha = TruncateToByte(d * d * group.opacity * entry.weight * 255.0f);
        if (!alpha)
            return;  // a faded layer hides the layers after it as well
        const uint32_t color = uint32_t(alpha) << 24 | 0xFFFFFFu;
        GrModelSetSubmodelColor(model, 0, &color);
        const float lift[3] = {0, 0, -group.height};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
        GrModelSetTransform(model, 0);
        // No extra hold is taken, and a later rebuild closes the model, so the list should be used
        // before the next update.
        list->Add(model);
    }
}

void EnvCloudsBuildAlphaTextures(CEnvClouds *clouds, CTerrain *terrain) {
    ASSERT(terrain);
    ASSERT(clouds->environment);
    // All slots are emptied before the first is filled, because EnvCloudsAddAlphaTexture takes a
    // filled slot as current.
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i) {
        clouds->alphaHeights[i] = 0;
        HandleCloseSafe(HandleToRec(clouds->alphaTextures[i]));
        clouds->alphaTextures[i] = nullptr;
    }
    CEnvironment *env = clouds->environment;
    EnvCloudsAddAlphaTexture(clouds, &env->envGlobal, terrain);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i)
        EnvCloudsAddAlphaTexture(clouds, env->envArray[i], terrain);
    // Existing materials were chosen by which alpha textures were there at the time, so they must
    // be made again.
    clouds->selectionKey = KEY_INVALID;
}

void EnvCloudsAddAlphaTexture(CEnvClouds *clouds, const EnvRecord *record, const CTerrain *terrain) {
    const EnvCloudGroup &group = record->clouds;
    if (!(record->flags & ENV_GROUP_CLOUDS) || !group.texture || group.alphaBand == 0)
        return;
    uint32_t slot = 0;
    // Records of equal height share one texture, shaped by the alphaBand of the first. Filled
    // slots are compared before the limit is checked, so a known height is never reported as one
    // too many.
    for (; slot < ENV_CLOUD_ALPHA_TEXTURES && clouds->alphaTextures[slot]; ++slot)
        if (clouds->alphaHeights[slot] == group.height)
            return;
    if (slot == ENV_CLOUD_ALPHA_TEXTURES) {
        LogMsgA(1, "Maps can have a maximum of %d cloud alpha textures.", int(ENV_CLOUD_ALPHA_TEXTURES));
        return;
    }
    // If no texture results, the slot still counts as free, since the search looks at the texture
    // and not at the height.
    clouds->alphaHeights[slot] = group.height;
    clouds->alphaTextures[slot] = EnvCloudsBuildAlphaTexture(group.height, group, terrain);
}

// The rectangle counts vertices, one more than cells: 64 cells give 65 samples and a side of 64.
// On false, dims is left untouched.
bool EnvCloudsGetAlphaImageDims(const CTerrain *terrain, uint32_t dims[2]) {
    MapTileRect rect;
    TerrainGetVertexRectAll(&rect, terrain);
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return false;
    dims[0] = HalfPow2(rect.x1 - rect.x0);
    dims[1] = HalfPow2(rect.y1 - rect.y0);
    return true;
}

void EnvCloudsFillAlphaImage(float height, float alphaBand, const CTerrain *terrain, const uint32_t dims[2],
                             uint32_t *pixels) {
    MapTileRect rect;
    TerrainGetVertexRectAll(&rect, terrain);
    const uint64_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    ASSERT(w && h);
    MapGridIter it;
    TerrainTilesBegin(&it, terrain, rect);
    // Cloud is whole up to low and gone from height upwards. With height 400 and alphaBand 0.4 the
    // band is 320 and low is 80, so ground at 240 gets t = 0.5 and the byte 127.
    const float band = 2.0f * height * alphaBand;
    const float low = height - band;
    for (uint32_t j = 0; j < dims[1]; ++j) {
        for (uint32_t i = 0; i < dims[0]; ++i) {
            // Takes the nearest lower vertex without filtering. As i stays below dims[0], the
            // offset stays below w and the seek inside the rectangle; the 64-bit w keeps the
            // product from overflowing.
            MapGridIterSeek(&it, rect.x0 + uint32_t(i * w / dims[0]), rect.y0 + uint32_t(j * h / dims[1]));
            float value;
            std::memcpy(&value, it.current, sizeof value);
            const float altitude = -value;
            float alpha = 1.0f;
            // Negated so that a NaN height enters the branch, makes alpha NaN and ends as byte 0,
            // cutting the cloud.
            if (!(altitude <= low)) {
                const float t = (altitude - low) / band;
                alpha = t > 1.0f ? 0.0f : 1.0f - t;
            }
            pixels[size_t(j) * dims[0] + i] = uint32_t(TruncateToByte(alpha * 255.0f)) << 24 | 0xFFFFFFu;
        }
    }
}

// The caller owns the returned texture. Null means the group has no cloud texture or the terrain
// has no vertices.
HGrTexture EnvCloudsBuildAlphaTexture(float height, const EnvCloudGroup &group, const CTerrain *terrain) {
    if (!group.texture)
        return nullptr;
    uint32_t size[2];
    if (!EnvCloudsGetAlphaImageDims(terrain, size))
        return nullptr;
    const Coord2u dims{size[0], size[1]};
    const uint32_t levels = GrImageCalcLevelCount(dims);
    ImgBits image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    EnvCloudsFillAlphaImage(height, group.alphaBand, terrain, size, static_cast<uint32_t *>(image[0]));
    // The smaller levels are made from level 0 while it is still uncompressed, then the whole
    // chain is packed to DXT5 in one go.
    GrImageBuildMips(image, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 0.0f);
    ImgBits packed = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(packed, nullptr, GR_FORMAT_DXT5, image, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    const HGrTexture texture = GrTextureCreate(packed, GR_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(image);
    GrImageFree(packed);
    return texture;
}

// Vertex 0 is the centre and ring r starts at 1 + 24 * r, which makes 1 + 7 * 24 = 169 vertices.
// The caller owns the geoset.
HGrGeoset EnvCloudsBuildDome() {
    auto *vertices = static_cast<CloudVertex *>(MEMALLOC(ENV_CLOUD_DOME_VERTICES * sizeof(CloudVertex)));
    vertices[0] = {{0, 0, 0}, 0xFFFFFFFFu, {0, 0}};
    for (uint32_t r = 0; r < CLOUD_RINGS; ++r) {
        // Ring 0 has radius 0 and lies on the centre; the last ring has f = 1 and alpha 0, which
        // hides the disc's edge. Ring 3 gets 0.75 * 255, cut to 191.
        const float f = float(r) / float(CLOUD_RINGS - 1);
        const uint32_t color = uint32_t(TruncateToByte((1.0f - f * f) * 255.0f)) << 24 | 0xFFFFFFu;
        for (uint32_t s = 0; s < CLOUD_RING_VERTICES; ++s) {
            // The last vertex of a ring repeats the first, for the texture seam.
            const float angle = 2.0f * std::numbers::pi_v<float> * float(s) / float(CLOUD_RING_VERTICES - 1);
            const float c = std::cos(angle), sn = std::sin(angle);
            vertices[1 + CLOUD_RING_VERTICES * r + s] = {
                {ENV_CLOUD_RADIUS * f * c, ENV_CLOUD_RADIUS * f * sn, 0}, color, {0.5f * f * c, 0.5f * f * sn}};
        }
    }
    auto *indices = static_cast<uint16_t *>(MEMALLOC(ENV_CLOUD_DOME_INDICES * sizeof(uint16_t)));
    uint32_t n = 0;
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices[n++] = uint16_t(a);
        indices[n++] = uint16_t(b);
        indices[n++] = uint16_t(c);
    };
    for (uint32_t i = 0; i + 1 < CLOUD_RING_VERTICES; ++i)
        triangle(0, i + 1, i + 2);
    triangle(0, CLOUD_RING_VERTICES, 1);
    // Six gaps between rings with 23 quads each. No closing quad is needed, because the last
    // vertex of a ring lies on its first.
    for (uint32_t k = 0; k + 1 < CLOUD_RINGS; ++k) {
        for (uint32_t s = 0; s + 1 < CLOUD_RING_VERTICES; ++s) {
            const uint32_t a = 1 + CLOUD_RING_VERTICES * k + s, b = a + 1;
            const uint32_t c = 1 + CLOUD_RING_VERTICES * (k + 1) + s, d = c + 1;
            triangle(a, d, b);
            triangle(a, c, d);
        }
    }
    // The block was sized by the constant, so the loops must write exactly that many: 3 * (24 + 6
    // * 23 * 2) = 900.
    ASSERT(n == ENV_CLOUD_DOME_INDICES);
    return GrGeosetCreate(ENV_CLOUD_DOME_VERTICES, CLOUD_FVF, vertices, ENV_CLOUD_DOME_INDICES, indices,
                          CLOUD_GEOSET_FLAGS);
}
