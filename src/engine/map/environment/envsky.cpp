// The sky: a dome around the camera whose material mixes the two heaviest
// sky layers of the frame's blend, an upper dome for the layers' upper
// clouds (shader devices only) and the sun billboard. Layers are drawn with
// our programs where the device takes them, else with layered
// fixed-function materials.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envskyint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t SKY_FVF = 0x109;  // position, diffuse, one coordinate set
constexpr uint32_t CAPS_PROGRAM_OBJECTS = 0x200;
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_SHADER_MODEL = 0x800000;
constexpr uint32_t SKY_CATEGORY = 4;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// The order of the fields is the one SKY_FVF describes, since the geoset gets these vertices as
// raw memory.
struct SkyVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
// Three floats, a packed colour and two floats make 12 + 4 + 8 bytes; padding would shift every
// vertex after the first.
static_assert(sizeof(SkyVertex) == 24);

// Clears the handle too, so that a rebuild which makes no new model leaves null, and a second
// close does nothing.
void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

void CloseProgram(HGrMaterialProgram *program) {
    if (*program)
        GrMaterialProgramClose(*program);
    *program = nullptr;
}

uint32_t Caps() {
    return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
}

// Turns a scroll angle in radians into the fraction of a turn used as a texture offset: 3 pi is
// 1.5 turns and gives 0.5. fmod keeps the sign, so a negative scroll gives a value between -1 and
// 0.
float Phase(float scroll) {
    return std::fmod(scroll / TWO_PI, 1.0f);
}

// The vector must not be zero, as its length is the divisor.
MathVec3 Normalised(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// Hands out a handle of its own, so callers close a placeholder just as they close a loaded
// texture, and the sky's own handle lasts until EnvSkyDestroy.
HGrTexture Placeholder(const CEnvSky *sky) {
    return GrTextureDuplicate(sky->m_placeHolderTexture);
}

// A texture of a layer: the file, or the placeholder for a missing name.
HGrTexture LayerTexture(const CEnvSky *sky, const char16_t *name) {
    HGrTexture texture = name ? GrTextureCreateFromFile(name, 0) : nullptr;
    return texture ? texture : Placeholder(sky);
}

// Duplicates are separate handles to the same texture, so the data behind them is compared.
bool IsPlaceholder(const CEnvSky *sky, HGrTexture texture) {
    return GrTextureDataFromHandle(texture) == GrTextureDataFromHandle(sky->m_placeHolderTexture);
}

HGrModel CreateDome(HGrGeoset dome) {
    const uint32_t black = 0;
    HGrMaterial material = GrMaterialCreateSolidColor(&black);
    HandleRec *geometry = HandleToRec(dome);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrMaterialClose(material);
    if (model)
        GrModelSetCategory(model, SKY_CATEGORY);
    return model;
}

// Replaces the sun model. The old one is closed before the group is looked at, so a group with no
// texture or a zero skyValue3 leaves no sun. If the quad, texture or material cannot be made,
// sunModel stays null as well and EnvSkyRender skips it.
void EnvSkyBuildSun(CEnvSky *sky, const EnvSkyGroup &group, const MathVec3 &sunDirection) {
    CloseModel(&sky->sunModel);
    if (!group.texture || group.skyValue3 == 0)
        return;
    // Half the side of the quad: a skyValue3 of 0.1 gives 2500, a square 5000 units wide.
    const float half = 25000.0f * group.skyValue3;
    // sunDirection is the way the light travels, so the billboard stands on the opposite side.
    // Light going straight down has z = 1 and puts the sun at z = -1, which is up.
    const MathVec3 toSun = {-sunDirection.x, -sunDirection.y, -sunDirection.z};
    HGrGeoset quad = EnvSkyBuildSunQuad(half, half, toSun, sky->domeRadius);
    HGrTexture texture = GrTextureCreateFromFile(group.texture, 0);
    const uint32_t op = 7, flags = 0x180;
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x1C0, 4) : nullptr;
    if (quad && material) {
        HandleRec *geometry = HandleToRec(quad);
        sky->sunModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        if (sky->sunModel) {
            GrModelSetCategory(sky->sunModel, SKY_CATEGORY);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(sky->sunModel, 0);
        }
    }
    // The local handles are closed whether or not the model was made, as the geoset and the
    // material were only lent to it.
    if (quad)
        HandleClose(HandleToRec(quad));
    if (texture)
        GrTextureClose(texture);
    if (material)
        GrMaterialClose(material);
}

// Only the ramp, layerTextures[0], is cached, which is the one name EnvSkyBuildMaterials looks up
// in the cache. Clouds and upper clouds are read from their files at each rebuild.
void EnvSkyPreloadTextures(CEnvSky *sky) {
    ASSERTMSG(sky->m_env, "m_env");
    CEnvironment *env = sky->m_env;
    EnvSkyCacheTexture(sky, env->envGlobal.sky.layerTextures[0]);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        const EnvRecord *record = env->envArray[i];
        if (record->flags & ENV_GROUP_SKY)
            EnvSkyCacheTexture(sky, record->sky.layerTextures[0]);
    }
}

// Runs once, from the first update. The order matters: EnvSkyCacheTexture returns early while
// there is no placeholder and picks the texture's form by m_useShaders, so both are set before the
// preloading at the end.
void EnvSkyInit(CEnvSky *sky, float radius, const EnvSettings &settings, const MathVec3 &sunDirection) {
    ASSERTMSG(sky->m_farDist != 0, "m_farDist != 0");
    sky->domeRadius = radius;
    sky->initialised = 1;
    const uint32_t black = 0;
    sky->m_placeHolderTexture = GrTextureCreateSolid(&black);
    const uint32_t shaderBits = CAPS_SHADER_MODEL | CAPS_PIXEL_PROGRAMS;
    // Both bits are needed; a device with one of them gets the fixed-function path.
    sky->m_useShaders = (Caps() & shaderBits) == shaderBits;

    HGrGeoset dome = EnvSkyBuildDome(radius);
    if (dome) {
        sky->domeModels[0] = CreateDome(dome);
        // The second dome exists for shader devices alone, so elsewhere a test of domeModels[1] is
        // enough to leave out the upper clouds.
        if (sky->m_useShaders)
            sky->domeModels[1] = CreateDome(dome);
        HandleClose(HandleToRec(dome));
    }
    if (sky->m_useShaders) {
        for (uint32_t p = 0; p < ENV_SKY_PIXEL_PROGRAMS; ++p) {
            const EnvSkyProgramInfo &info = EnvSkyPixelProgramInfo(p);
            const std::vector<uint8_t> &data = EnvSkyPixelProgramData(p);
            sky->layerPrograms[p] = GrMaterialProgramCreate(0, uint32_t(data.size()), data.data(),
                                                            uint32_t(info.constants.size()), info.constants.data());
        }
        for (uint32_t p = 0; p < ENV_SKY_VERTEX_PROGRAMS; ++p) {
            const EnvSkyProgramInfo &info = EnvSkyVertexProgramInfo(p);
            const std::vector<uint8_t> &data = EnvSkyVertexProgramData(p);
            sky->vertexPrograms[p] = GrMaterialProgramCreate(1, uint32_t(data.size()), data.data(),
                                                             uint32_t(info.constants.size()), info.constants.data());
        }
    }
    // GrModelSetTransform takes up the world transform in force at the call, so that is set to
    // identity first.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    for (HGrModel model : sky->domeModels)
        if (model)
            GrModelSetTransform(model, 0);
    if (sky->m_useShaders) {
        sky->hazeScaleRegister = GrMatConstRegister("skyHazeScale");
        sky->blendWeightRegisters[0] = GrMatConstRegister("skyBlendWeights0");
        sky->blendWeightRegisters[1] = GrMatConstRegister("skyBlendWeights1");
        sky->cloudScrollRegisters[0] = GrMatConstRegister("skyCloudScroll1");
        sky->cloudScrollRegisters[1] = GrMatConstRegister("skyCloudScroll2");
    }
    EnvSkyBuildSun(sky, settings.sky, sunDirection);
    EnvSkyPreloadTextures(sky);
}

// Returns a new material for the caller to close, or null. The textures stay the caller's. It
// tries our programs first; if the material cannot be made or the device does not validate it,
// control falls through to the fixed-function layers below.
HGrMaterial EnvSkyCreateLayerMaterial(CEnvSky *sky, uint32_t count, const HGrTexture *ramps,
                                      const HGrTexture *clouds) {
    ASSERTMSG(count, "count");
    ASSERTMSG(ramps[0], "ramps[0]");
    if (sky->m_useShaders) {
        // The textures alternate as ramp 0, cloud 0, ramp 1, cloud 1, so one layer uses the first
        // two and two layers use four.
        const HGrTexture textures[4] = {ramps[0], clouds[0], count > 1 ? ramps[1] : nullptr,
                                        count > 1 ? clouds[1] : nullptr};
        const uint32_t n = 2 * count;
        if (!(Caps() & CAPS_PROGRAM_OBJECTS)) {
            const std::vector<uint8_t> &data =
                EnvSkyBlockData(count > 1 ? ENV_SKY_BLOCK_LAYER2 : ENV_SKY_BLOCK_LAYER1);
            return GrMaterialCreateFromData(uint32_t(data.size()), data.data(), n, textures, 0, nullptr, 0xC0);
        }
        const uint32_t flags[4] = {0x300, 0x300, 0x300, 0x300};
        const uint32_t frameBlend = 0;
        HGrMaterial material = GrMaterialCreateFromPrograms(
            1, &sky->layerPrograms[count > 1 ? ENV_SKY_PS_LAYER2 : ENV_SKY_PS_LAYER1],
            &sky->vertexPrograms[ENV_SKY_VS_LAYER], &n, textures, flags, nullptr, nullptr, &frameBlend, 0xC0, 3);
        if (material && GrDeviceValidateMaterial(nullptr, material))
            return material;
        // A material that was made but not validated has to be closed here, since a new one takes
        // its place below.
        if (material)
            GrMaterialClose(material);
    }
    // Layer 0's cloud and both clouds of two layers scroll by texture
    // transform 0; layer 1's ramp is mixed in by the model colour's alpha.
    const int32_t coords[4] = {0, 0, 0, 0};
    const int32_t transforms[4] = {-1, 0, -1, 0};
    if (count == 1) {
        // Without a cloud texture the ramp alone is the whole material.
        if (IsPlaceholder(sky, clouds[0])) {
            const uint32_t op = 0, flags = 0x300;
            return GrMaterialCreate(1, ramps, &op, &flags, nullptr, nullptr, 0x1C0, 3);
        }
        const HGrTexture layers[2] = {ramps[0], clouds[0]};
        const uint32_t ops[2] = {0, 7}, flags[2] = {0x300, 0xB00};
        return GrMaterialCreate(2, layers, ops, flags, coords, transforms, 0x1C0, 3);
    }
    if (IsPlaceholder(sky, clouds[0]) && IsPlaceholder(sky, clouds[1])) {
        // The second ramp starts a pass of its own: in one pass with the
        // first the stage planner would have to reverse its blend at stage
        // 1, which it does not allow.
        const uint32_t ops[2] = {0, 7}, flags[2] = {0x300, 0x312 | GR_TEXFLAG_NEW_PASS};
        return GrMaterialCreate(2, ramps, ops, flags, nullptr, nullptr, 0x1C0, 3);
    }
    // A single missing cloud keeps its placeholder in the list, so the positions still match the
    // coordinate and transform tables above.
    const HGrTexture layers[4] = {ramps[0], clouds[0], ramps[1], clouds[1]};
    const uint32_t ops[4] = {0, 7, 7, 7}, flags[4] = {0x300, 0xB00, 0x312, 0xB12};
    return GrMaterialCreate(4, layers, ops, flags, coords, transforms, 0x1C0, 3);
}

// The upper counterpart of EnvSkyCreateLayerMaterial, with one texture per layer. There is no
// fixed-function form, hence the assertion; a null result leaves the dome's earlier material in
// place.
HGrMaterial CreateUpperMaterial(CEnvSky *sky, uint32_t count, const HGrTexture *uppers) {
    ASSERTMSG(count, "count");
    ASSERTMSG(sky->m_useShaders, "m_useShaders");
    if (Caps() & CAPS_PROGRAM_OBJECTS) {
        const uint32_t flags[2] = {0x300, 0x300};
        const uint32_t frameBlend = 7;
        return GrMaterialCreateFromPrograms(1, &sky->layerPrograms[count > 1 ? ENV_SKY_PS_UPPER2 : ENV_SKY_PS_UPPER1],
                                            &sky->vertexPrograms[ENV_SKY_VS_UPPER], &count, uppers, flags, nullptr,
                                            nullptr, &frameBlend, 0x1C1, 7);
    }
    const std::vector<uint8_t> &data = EnvSkyBlockData(count > 1 ? ENV_SKY_BLOCK_UPPER2 : ENV_SKY_BLOCK_UPPER1);
    return GrMaterialCreateFromData(uint32_t(data.size()), data.data(), count, uppers, 0, nullptr, 0x1C1);
}

// Makes the materials for the layers in m_selectArray and puts them on the domes. EnvSkyUpdate has
// cut the selection to ENV_SKY_MAX_LAYERS before, which the fixed arrays below depend on. When a
// material is refused, that dome keeps the one it had.
void EnvSkyBuildMaterials(CEnvSky *sky) {
    const uint32_t count = sky->m_selectArray.Count();
    ASSERTMSG(count <= ENV_SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HGrTexture ramps[ENV_SKY_MAX_LAYERS] = {}, clouds[ENV_SKY_MAX_LAYERS] = {}, uppers[ENV_SKY_MAX_LAYERS] = {};
    uint32_t upperCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const EnvRecord *record = EnvGetRecord(sky->m_env, sky->m_selectArray[i].index);
        const char16_t *const *names = record->sky.layerTextures;
        THashKeyStr key;
        key.m_str = names[0];
        const EnvSkyTextureEntry *cached = names[0] ? sky->textureCache.Find(key) : nullptr;
        // A cached ramp is duplicated, so that the loop at the end can close every handle alike
        // without taking the cache's own.
        ramps[i] = cached && cached->texture ? GrTextureDuplicate(cached->texture) : LayerTexture(sky, names[0]);
        clouds[i] = LayerTexture(sky, names[1]);
        uppers[i] = LayerTexture(sky, names[2]);
        // Counts names, not loaded files: a layer whose upper texture fails to load still has the
        // upper dome drawn, with the placeholder.
        upperCount += names[2] != nullptr;
    }
    sky->hasUpperLayer = upperCount != 0;
    if (count && sky->domeModels[0]) {
        HGrMaterial material = EnvSkyCreateLayerMaterial(sky, count, ramps, clouds);
        if (material) {
            GrModelSetMaterial(sky->domeModels[0], material);
            GrMaterialClose(material);
        } else {
            LogMsgA(2, "Sky layer material refused.");
        }
    }
    if (sky->domeModels[1]) {
        ASSERTMSG(count, "count");
        HGrMaterial material = CreateUpperMaterial(sky, count, uppers);
        if (material) {
            GrModelSetMaterial(sky->domeModels[1], material);
            GrMaterialClose(material);
        } else {
            LogMsgA(2, "Sky upper material refused.");
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        for (HGrTexture texture : {ramps[i], clouds[i], uppers[i]})
            if (texture)
                GrTextureClose(texture);
}

}  // namespace

CEnvSky::CEnvSky() : textureCache(LIST_LINK_OFFSET(EnvSkyTextureEntry, link), 8) {
    m_selectArray.SetChunk(32);
    EnvSkyConstruct(this);
}

// Only overwrites the fields and releases nothing, so on a used sky EnvSkyDestroy has to close the
// handles first. The texture cache is not touched here either.
void EnvSkyConstruct(CEnvSky *sky) {
    // The owner's m_env and m_farDist stay.
    sky->blendWeightRegisters[0] = sky->blendWeightRegisters[1] = 0;
    // The mark for "no materials yet". EnvSkyUpdate stores a key masked to 31 bits, which is not
    // negative and so cannot be taken for it.
    sky->selectionKey = -2;
    sky->selectionKeyWide = -2;
    sky->cloudScrollRegisters[0] = sky->cloudScrollRegisters[1] = 0;
    sky->hasUpperLayer = 1;
    sky->domeRadius = 0;
    sky->hazeScaleRegister = 0;
    sky->initialised = 0;
    sky->domeModels[0] = sky->domeModels[1] = nullptr;
    std::fill(std::begin(sky->layerPrograms), std::end(sky->layerPrograms), nullptr);
    sky->m_placeHolderTexture = nullptr;
    sky->cloudScroll[0] = 0;
    sky->cloudScroll[1] = std::numbers::pi_v<float> / 2;  // a quarter turn ahead
    sky->m_selectArray.Clear();
    sky->sunModel = nullptr;
    sky->m_useShaders = 0;
    sky->vertexPrograms[0] = sky->vertexPrograms[1] = nullptr;
}

// Closes what the sky owns and returns it to its constructed state. Since initialised goes back to
// 0, the next EnvSkyUpdate would set everything up anew.
void EnvSkyDestroy(CEnvSky *sky) {
    CloseModel(&sky->domeModels[0]);
    CloseModel(&sky->domeModels[1]);
    CloseModel(&sky->sunModel);
    if (sky->m_placeHolderTexture)
        GrTextureClose(sky->m_placeHolderTexture);
    sky->m_placeHolderTexture = nullptr;
    for (HGrMaterialProgram &program : sky->layerPrograms)
        CloseProgram(&program);
    for (HGrMaterialProgram &program : sky->vertexPrograms)
        CloseProgram(&program);
    while (EnvSkyTextureEntry *entry = sky->textureCache.Head()) {
        // The entry is unlinked before it is deleted, because its list link lies inside it; this
        // also moves Head() on until the list is empty.
        sky->textureCache.Remove(entry);
        if (entry->texture)
            GrTextureClose(entry->texture);
        delete entry;
    }
    sky->m_selectArray.Free();
    sky->m_selectArray.SetChunk(32);
    EnvSkyConstruct(sky);
}

void EnvSkyAddWeight(CEnvSky *sky, int32_t index, float weight) {
    EnvSelectionAdd(&sky->m_selectArray, index, weight);
}

void EnvSkyScaleWeights(CEnvSky *sky, float x) {
    EnvSelectionScale(&sky->m_selectArray, x);
}

// Makes the next update build the materials again even if the same layers are chosen. The texture
// cache stays as it is.
void EnvSkyInvalidate(CEnvSky *sky) {
    sky->selectionKey = -2;
    sky->selectionKeyWide = -2;
}

// Per-frame step before EnvSkyRender: sets the sky up on first use, rebuilds the sun if it
// changed, picks the layers and moves the clouds. The sun direction is read from env->light, so
// EnvLightUpdate has to run earlier in the frame for the billboard to match the new angle.
void EnvSkyUpdate(CEnvSky *sky, float seconds, CEnvironment *env, const EnvSettings &result) {
    const MathVec3 &sunDirection = *EnvLightGetSunDirection(&env->light);
    // Read before EnvSkyInit sets the flag; the sun just built there would otherwise be compared
    // and perhaps built a second time.
    const bool first = !sky->initialised;
    if (first)
        EnvSkyInit(sky, sky->m_farDist, result, sunDirection);  // builds the sun from result
    const EnvSettings &applied = env->applied;
    if (!first && (applied.sky.skyValue3 != result.sky.skyValue3 || applied.sky.texture != result.sky.texture ||
                   applied.sunAngle != result.sunAngle))
        EnvSkyBuildSun(sky, result.sky, sunDirection);

    TArray<EnvSelection> &selection = sky->m_selectArray;
    ASSERTMSG(selection.Count(), "m_selectArray.Count()");
    // The key below reads the first entry without a check, so an empty selection must not get that
    // far.
    if (!selection.Count())
        return;
    EnvSelectionKeepHeaviest(&selection, ENV_SKY_MAX_LAYERS);
    const int64_t key = EnvSkySelectionKey(selection.Ptr(), selection.Count());
    // Building materials loads textures, so it is done only when the chosen layers change. A
    // change of weight alone leaves the key as it is and is handled by the constants or the colour
    // below.
    if (sky->selectionKey == -2 || key != sky->selectionKeyWide) {
        EnvSkyBuildMaterials(sky);
        sky->selectionKeyWide = key;
        sky->selectionKey = int32_t(key & 0x7FFFFFFF);
    }
    if (selection.Count() == 2) {
        if (sky->m_useShaders) {
            for (uint32_t i = 0; i < 2; ++i) {
                const float value[4] = {0, 0, 0, selection[i].weight};
                GrDeviceSetShaderConstant(nullptr, sky->blendWeightRegisters[i], value);
            }
        } else if (sky->domeModels[0]) {
            // What the first layer leaves over, as a byte: a weight of 0.75 gives floor(191.25) =
            // 191 and so 64. The clamp keeps a weight above 1 from wrapping the subtraction.
            const uint32_t byte = 255 - uint32_t(std::clamp(std::floor(255.0f * selection[0].weight), 0.0f, 255.0f));
            // The product copies the byte into all four channels, so 64 becomes 0x40404040.
            const uint32_t colour = byte * 0x01010101u;
            GrModelSetColor(sky->domeModels[0], &colour);
        }
    }
    // The sums are radians and grow freely; Phase reduces them when drawing. A speed of 8 over 2
    // seconds adds 8 * 2 / 32 = 0.5.
    sky->cloudScroll[0] += seconds * applied.sky.cloudScrollU / 32;
    sky->cloudScroll[1] += seconds * applied.sky.cloudScrollV / 32;
}

// Sends the frame's haze and scroll values, then appends the models to the list: the dome, the
// upper dome if a layer names an upper texture, and the sun. Nothing is drawn here.
void EnvSkyRender(CEnvSky *sky, const EnvSkyGroup &skyGroup, TArray<HGrModel> *list) {
    if (sky->m_useShaders) {
        const float haze[4] = {EnvSkyHazeScale(skyGroup.skyValue2), -skyGroup.skyValue1, 0, 0};
        GrDeviceSetShaderConstant(nullptr, sky->hazeScaleRegister, haze);
        const float scroll1[4] = {Phase(sky->cloudScroll[0]), 0, 0, 0};
        GrDeviceSetShaderConstant(nullptr, sky->cloudScrollRegisters[0], scroll1);
        if (sky->domeModels[1]) {
            const float scroll2[4] = {Phase(sky->cloudScroll[1]), 0, 0, 0};
            GrDeviceSetShaderConstant(nullptr, sky->cloudScrollRegisters[1], scroll2);
        }
    } else if (sky->domeModels[0]) {
        // The cloud layers of the fixed-function material refer to texture transform 0, so this
        // offset moves them while the ramps, with -1 in that table, stay still.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const float offset[3] = {Phase(sky->cloudScroll[0]), 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrModelSetTextureTransform(sky->domeModels[0], 0);
    }
    if (sky->domeModels[0])
        list->Add(sky->domeModels[0]);
    if (sky->domeModels[1] && sky->hasUpperLayer) {
        // A negative size from the map file would make no scale at all.
        const float size = std::clamp(skyGroup.skyValue0, 0.0f, 0.95f);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Maps sizes 0 to 0.95 to scales 0.5 to 0.975, which keeps the upper dome inside the main
        // one at scale 1. An unclamped -1 would give 0.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 0.5f + 0.5f * size);
        GrModelSetTransform(sky->domeModels[1], 0);
        list->Add(sky->domeModels[1]);
    }
    if (sky->sunModel)
        list->Add(sky->sunModel);
}

void EnvSkyCacheTexture(CEnvSky *sky, const char16_t *name) {
    // Before the first update (a fireworks show started by the server ahead
    // of the first frame) there is no device to decide the form: the
    // materials then read the ramp from its file.
    if (!sky->m_placeHolderTexture) {
        LogMsgA(1, "Sky texture cache not ready; '%S' is read when used.", name ? name : u"");
        return;
    }
    if (!name)
        return;
    THashKeyStr key;
    key.m_str = name;
    // One entry per name, so preloading may name the same ramp many times and read it once.
    if (sky->textureCache.Find(key))
        return;
    auto *entry = new EnvSkyTextureEntry;
    entry->m_str = name;
    if (sky->m_useShaders) {
        entry->texture = GrTextureCreateFromFile(name, 0);
    } else {
        // Without shaders the image is converted to RGB565 in memory, with its mip levels, before
        // the texture is made.
        ImgBits bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims = {0, 0};
        uint32_t levels = 0;
        if (GrImageLoad(name, &bits, nullptr, &format, &dims, &levels)) {
            // A file of a size no texture can have is refused like one that failed.
            if (!GrTextureCheckDimsError(dims) && levels) {
                ImgBits converted = GrImageAlloc(GR_FORMAT_RGB565, dims, levels, nullptr);
                GrImageBlt(converted, nullptr, GR_FORMAT_RGB565, bits, nullptr, format, dims, levels, 0);
                // The converted block passes to the texture and is not freed here, unlike the
                // source bits below.
                entry->texture = GrTextureCreate(converted, GR_FORMAT_RGB565, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
            } else {
                LogMsgA(2, "Sky texture '%S' has unusable dimensions %ux%u.", name, dims.x, dims.y);
            }
            GrImageFree(bits);
        }
    }
    // A failed file is cached as the placeholder, so later lookups find the entry and do not try
    // the file again.
    if (!entry->texture)
        entry->texture = Placeholder(sky);
    sky->textureCache.Add(entry);
}

// Builds the unit rings of g_envSkyRings, scaled by the radius, as one indexed mesh from the top
// down to the horizon. The vertex colour carries the grey of each ring.
HGrGeoset EnvSkyBuildDome(float radius) {
    // Both blocks pass to the geoset.
    constexpr uint32_t VERTICES = ENV_SKY_RINGS * ENV_SKY_RING_VERTICES;
    constexpr uint32_t INDICES = (ENV_SKY_RINGS - 1) * (ENV_SKY_RING_VERTICES - 1) * 6;
    auto *vertices = static_cast<SkyVertex *>(MEMALLOC(VERTICES * sizeof(SkyVertex)));
    auto *indices = static_cast<uint16_t *>(MEMALLOC(INDICES * sizeof(uint16_t)));
    for (uint32_t k = 0; k < ENV_SKY_RINGS; ++k) {
        const EnvSkyRing &ring = g_envSkyRings[k];
        const uint32_t grey = EnvSkyRingGrey(ring.v);
        const uint32_t colour = 0xFF000000u | grey * 0x010101u;
        for (uint32_t s = 0; s < ENV_SKY_RING_VERTICES; ++s) {
            // The 24 vertices of a ring span 23 segments. The last repeats the first one's place
            // with u = 0 instead of 1, so the texture closes without running backwards across the
            // seam.
            const float angle = TWO_PI * float(s) / 23.0f;
            SkyVertex &v = vertices[k * ENV_SKY_RING_VERTICES + s];
            v.x = ring.radius * radius * std::cos(angle);
            v.y = ring.radius * radius * std::sin(angle);
            // Negative because z grows downwards: height 1 is the top of the dome.
            v.z = -ring.height * radius;
            v.color = colour;
            v.u = 1.0f - float(s) / 23.0f;
            v.v = ring.v;
        }
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k + 1 < ENV_SKY_RINGS; ++k) {
        for (uint32_t s = 0; s + 1 < ENV_SKY_RING_VERTICES; ++s) {
            // a and b are neighbours on one ring, c and d lie below them on the next, and the quad
            // is split along a-d. The first ring has radius 0, so there a and b coincide and the
            // triangle a, d, b has no area.
            const uint16_t a = uint16_t(24 * k + s), b = uint16_t(a + 1), c = uint16_t(a + 24), d = uint16_t(a + 25);
            for (uint16_t i : {a, d, b, a, c, d})
                indices[n++] = i;
        }
    }
    return GrGeosetCreate(VERTICES, SKY_FVF, vertices, n, indices, GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

// Builds a quad of half sides h1 across and h2 upwards, centred at radius along d and facing the
// middle of the dome. d must be a unit vector. For d = (1, 0, 0), u is (0, -1, 0) and v is (0, 0,
// -1), which is up.
HGrGeoset EnvSkyBuildSunQuad(float h1, float h2, const MathVec3 &d, float radius) {
    const MathVec3 m = {radius * d.x, radius * d.y, radius * d.z};
    // Straight up or down the horizontal axis is undefined: any one will do.
    const MathVec3 u = d.x * d.x + d.y * d.y > 1e-12f ? Normalised(d.y, -d.x, 0) : MathVec3{1, 0, 0};
    const MathVec3 v = Normalised(d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x);
    SkyVertex vertices[4];
    // Corners 0 and 1 lie on the upper side and get texture row 0; the low bit of the index picks
    // the column and the next bit the row.
    const float su[4] = {-h1, h1, -h1, h1}, sv[4] = {h2, h2, -h2, -h2};
    for (uint32_t i = 0; i < 4; ++i) {
        vertices[i] = {m.x + su[i] * u.x + sv[i] * v.x, m.y + su[i] * u.y + sv[i] * v.y,
                       m.z + su[i] * u.z + sv[i] * v.z,  0xFFFFFFFFu,
                       float(i & 1),                     float(i >> 1)};
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // No adopt flags, unlike the dome: these arrays are on the stack and end with this call.
    return GrGeosetCreate(4, SKY_FVF, vertices, 6, indices, 0);
}

// ---------------------------------------------------------------------------

const EnvSkyRing g_envSkyRings[ENV_SKY_RINGS] = {
    {0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},     {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f},  {1, 1, 0.25f},           {1, 0.5f, 0.125f},         {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};

// For c from 0 to 1 the grey falls with the square: 0.25 gives 255 * 0.5625, cut to 143. The floor
// of 1 keeps the top ring, where c is 1, from being fully black.
uint8_t EnvSkyRingGrey(float c) {
    const float level = 255.0f * (1.0f - c) * (1.0f - c);
    return uint8_t(std::max(level, 1.0f));
}

// The inverse square, so 0.5 gives 4 and the sign does not matter. Zero would divide by zero and
// gets a very large scale instead.
float EnvSkyHazeScale(float falloff) {
    return falloff == 0 ? 1e8f : 1.0f / (falloff * falloff);
}

// Packs the chosen layers into one number, in order: indices 3 and 5 give 4 below and 7 in the
// high half, and swapping them gives another key. Needs at least one entry and indices of -1 or
// more. The 2 added to the second index keeps the high half non-zero even for -1, so two layers
// cannot look like one.
int64_t EnvSkySelectionKey(const EnvSelection *entries, uint32_t count) {
    // Single entries stay below 2^32; a second entry sets the high half.
    int64_t key = int64_t(entries[0].index) + 1;
    if (count > 1)
        key |= (int64_t(entries[1].index) + 2) << 32;
    return key;
}
