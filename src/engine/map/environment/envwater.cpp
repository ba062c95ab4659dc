// The water object: its textures, materials and disc model, and the choice
// of technique between what the environment asks for and what the device
// draws.
#include "engine/map/environment/envwater.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/environment/envwaterint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Stands in until the first WaterSetParams, which replaces it when its far distance differs.
constexpr float CONSTRUCTED_FAR_DISTANCE = 28072.0f;
constexpr uint32_t CAPS_PROGRAM_OBJECTS = 0x200;
// The techniques 3 and 4 need this bit and CAPS_SHADER_MODEL together; CAPS_MULTI_TEXTURE is
// needed by everything above technique 0.
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_MULTI_TEXTURE = 0x80000;
constexpr uint32_t CAPS_SHADER_MODEL = 0x800000;
// Compared with the device's video memory metric. Below it the reflection quality drops from 1 to
// 0.
constexpr uint32_t REFLECTION_MEMORY = 0x4000000;
constexpr uint32_t SOLID_NOISE = 0xFF808080u;
constexpr uint32_t SOLID_PATTERN = 0xFF000000u;
// The colour texture must accept changes, because WaterUpdateColorTexture copies new colours into
// it.
constexpr uint32_t COLOR_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// The values change along x only, so the four rows are alike.
constexpr Coord2u FRESNEL_DIMS = {256, 4};
constexpr Coord2u PERTURBATION_DIMS = {256, 256};
constexpr Coord2u SPECULAR_DIMS = {256, 256};

const char *const s_constantNames[4] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor"};

template <class H>
void Close(H *handle) {
    // Nulling the handle marks the field as empty. The asserts in BuildEverything and the test of
    // m_model in WaterSetParams depend on that.
    HandleCloseSafe(HandleToRec(*handle));
    *handle = nullptr;
}

bool NameGiven(const TArray<char16_t> &name) {
    // Both a cleared array and one that holds only a terminator count as no name.
    return name.Count() && name[0];
}

void CopyName(TArray<char16_t> *to, const char16_t *name) {
    // The target is cleared before the source is read, so name must not point into it. A null name
    // leaves the array with no elements at all.
    to->Clear();
    if (!name)
        return;
    uint32_t n = 0;
    while (name[n])
        ++n;
    // The extra unit copies the terminator, since the texture loader gets the bare pointer.
    to->AddRange(name, n + 1);
}

void SetEmptyNoiseNames(CMapWater *water) {
    water->noiseNames.Clear();
    // The first zero is an empty first name, the second ends the list, so the list can be read
    // without checking its length.
    const char16_t none[2] = {0, 0};
    water->noiseNames.AddRange(none, 2);
}

uint32_t ArgbOf(const uint8_t bgra[4]) {
    // The lowest byte comes first: {1, 2, 3, 4} becomes 0x04030201.
    return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
}

uint32_t Caps() {
    return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
}

uint32_t FloorPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    // Comparing with half of v keeps p from overflowing. 1000 gives 512, 1024 gives 1024, and 0
    // gives 1, so callers handle tiny sizes themselves.
    while (p <= v / 2)
        p *= 2;
    return p;
}

// ---- generated textures (full mip chains; each level from the formula)

template <class Texel>
HGrTexture MakeTexture(GrFormat format, Coord2u dims, uint32_t bytesPerTexel, Texel &&texel) {
    // Calls texel for each texel of each mip level with that level's size, so small levels are
    // computed from the formula and not filtered from larger ones.
    const uint32_t levels = ImgCalcLevelCount(dims);
    ImgBits bits = ImgMemAlloc(format, dims, levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
        // The shorter side runs out first: a 256 by 4 texture is 32 by 1 at level 3, where the
        // shift alone would give a height of 0.
        const uint32_t w = std::max(dims.x >> level, 1u), h = std::max(dims.y >> level, 1u);
        auto *row = static_cast<uint8_t *>(bits[level]);
        for (uint32_t j = 0; j < h; ++j, row += size_t(w) * bytesPerTexel)
            for (uint32_t k = 0; k < w; ++k)
                texel(level, k, j, w, h, row + size_t(k) * bytesPerTexel);
    }
    // The texture takes over the pixel memory, so it is not freed here.
    return GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture MakeFresnelTexture() {
    // Falls steeply along x: 255 at the left edge, 9 in the middle and 1 at the right end.
    return MakeTexture(GR_FORMAT_A8, FRESNEL_DIMS, 1,
                       [](uint32_t, uint32_t k, uint32_t, uint32_t w, uint32_t, uint8_t *out) {
                           *out = uint8_t(std::floor(255.0f / std::pow(1.0f + float(k) / float(w), 8.0f)));
                       });
}

HGrTexture MakePerturbationTexture() {
    return MakeTexture(GR_FORMAT_V8U8, PERTURBATION_DIMS, 2,
                       [](uint32_t level, uint32_t k, uint32_t j, uint32_t w, uint32_t h, uint8_t *out) {
                           // Each level keeps three quarters of the previous amplitude, so the
                           // ripples flatten with distance.
                           const float e = std::pow(0.75f, float(level));
                           const float x = float(k) / float(w) - 0.5f, y = float(j) / float(h) - 0.5f;
                           const float a1 = (y + x) * 55.0f, a2 = (0.85f * y - x) * 80.0f;
                           const float a3 = (y + x) * 140.0f, a4 = (0.85f * x - y) * 150.0f;
                           // The four waves add up to at most 64 + 48 = 112 in size, which fits a
                           // signed byte.
                           const float du = 32.0f * e * (std::cos(a1) + std::cos(a2)) +
                                            24.0f * e * (std::cos(a3) + std::cos(a4));
                           const float dv = 32.0f * e * (std::sin(a1) + std::sin(a2)) +
                                            24.0f * e * (std::sin(a3) + std::sin(a4));
                           // The format holds signed values, so the byte keeps the sign in two's
                           // complement.
                           out[0] = uint8_t(int8_t(MathRound(du)));
                           out[1] = uint8_t(int8_t(MathRound(dv)));
                       });
}

HGrTexture MakeSpecularTexture() {
    return MakeTexture(GR_FORMAT_L8, SPECULAR_DIMS, 1,
                       [](uint32_t, uint32_t k, uint32_t j, uint32_t w, uint32_t h, uint8_t *out) {
                           const float x = float(k) / float(w) - 0.5f, y = float(j) / float(h) - 0.5f;
                           // A spot that is 255 in the centre and fades quickly: a quarter of the
                           // way to 0.6, at distance 0.15, it is down to 25.
                           const float v = std::pow(1.0f - std::sqrt(x * x + y * y) / 0.6f, 8.0f) * 255.0f;
                           *out = uint8_t(std::floor(std::clamp(v, 0.0f, 255.0f)));
                       });
}

// ---- materials of the five techniques

HGrMaterial WaterBuildSimpleMaterial(CMapWater *w) {
    const uint32_t op = 8, flags = 0xE12;
    const int32_t source = -1, transform = 0;
    return GrMaterialCreate(1, &w->m_texturePattern, &op, &flags, &source, &transform, 0, WATER_SORT_ORDER);
}

HGrMaterial WaterBuildNoiseMaterial(CMapWater *w, uint32_t layer) {
    // The stage counts split the arrays below: the first two entries belong to the first pass, the
    // other two to the second. Only the noise texture differs between layers.
    const uint32_t bufferOps[2] = {7, 7}, stages[2] = {2, 2};
    const uint32_t args[4] = {9, 3, 0x109, 9};
    const HGrTexture textures[4] = {w->reflectionTarget, w->colorTexture, w->m_texturePattern,
                                    w->m_textureNoise[layer]};
    const uint32_t colorOps[4] = {0, 13, 13, 14}, alphaOps[4] = {0, 0, 0, 0};
    const uint32_t flags[4] = {0x1980, 0x600, 0xE00, 0xE00};
    const int32_t sources[4] = {-1, -2, -1, -1}, transforms[4] = {1, -1, 0, 2};
    return GrMaterialCreatePasses(2, bufferOps, stages, 4, args, textures, colorOps, alphaOps, flags, sources,
                                  transforms, 0, WATER_SORT_ORDER);
}

HGrMaterial WaterBuildBumpMaterial(CMapWater *w) {
    // Three stages, then two. The perturbation texture appears in both parts because each pass
    // uses it.
    const uint32_t bufferOps[2] = {7, 7}, stages[2] = {3, 2};
    const uint32_t args[5] = {9, 9, 3, 1, 0x303};
    const HGrTexture textures[5] = {w->m_texturePerturbation, w->reflectionTarget, w->colorTexture,
                                    w->m_texturePerturbation, w->m_texturePattern};
    const uint32_t colorOps[5] = {0x17, 0, 13, 0x17, 13}, alphaOps[5] = {0x10, 0, 0, 0x10, 13};
    const uint32_t flags[5] = {0xE00, 0x1980, 0x600, 0xE00, 0xE00};
    const int32_t sources[5] = {-1, -1, -2, -1, -1}, transforms[5] = {2, 1, -1, 2, 0};
    return GrMaterialCreatePasses(2, bufferOps, stages, 5, args, textures, colorOps, alphaOps, flags, sources,
                                  transforms, 0, WATER_SORT_ORDER);
}

HGrMaterial WaterBuildShaderMaterial(CMapWater *w, uint32_t technique) {
    if (Caps() & CAPS_PROGRAM_OBJECTS) {
        // Four textures for the first pass and three for the second. Technique 3 asks for one pass
        // only, so it gets by without the specular texture, which CloseUnused drops for it.
        const uint32_t counts[2] = {4, 3}, frameBlend[2] = {0xB, 3};
        const HGrTexture textures[7] = {w->m_texturePerturbation, w->reflectionTarget, w->m_textureFresnel,
                                        w->m_texturePattern,      w->m_texturePerturbation, w->m_textureSpecular,
                                        w->m_textureFresnel};
        const uint32_t flags[7] = {0xE00, 0x801980, 0x180, 0x800E00, 0xE00, 0x801980, 0x180};
        const int32_t sources[7] = {-1, -1, -1, -1, -1, -1, -1}, transforms[7] = {2, 1, -1, 0, 2, 3, -1};
        return GrMaterialCreateFromPrograms(technique == 4 ? 2 : 1, w->pixelPrograms, w->vertexPrograms, counts,
                                            textures, flags, sources, transforms, frameBlend, 1, WATER_SORT_ORDER);
    }
    // Without program objects the material comes from a prepared data block, which takes the first
    // pass's four textures and makes no difference between techniques 3 and 4.
    const std::vector<uint8_t> &data = WaterGetMaterialData();
    const HGrTexture textures[4] = {w->m_texturePerturbation, w->reflectionTarget, w->m_textureFresnel,
                                    w->m_texturePattern};
    const int32_t transforms[3] = {2, 1, 0};
    return GrMaterialCreateFromData(uint32_t(data.size()), data.data(), 4, textures, 3, transforms, 1);
}

// The material(s) of a technique; technique 1 builds all its layers.
void BuildMaterials(CMapWater *w, uint32_t technique) {
    // The old materials go first because they were built with the previous textures.
    // WaterSetParams comes here after it has replaced the reflection target.
    for (HGrMaterial &m : w->m_material)
        Close(&m);
    switch (technique) {
    case 0:
        w->m_material[0] = WaterBuildSimpleMaterial(w);
        break;
    case 1:
        for (uint32_t i = 0; i < WATER_NOISE_LAYERS; ++i)
            w->m_material[i] = WaterBuildNoiseMaterial(w, i);
        break;
    case 2:
        w->m_material[0] = WaterBuildBumpMaterial(w);
        break;
    case 3:
    case 4:
        w->m_material[0] = WaterBuildShaderMaterial(w, technique);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_technique'");
    }
}

// Builds layer 0 of a technique and asks the device for it; a refused
// technique stays disallowed.
bool TryTechnique(CMapWater *w, uint32_t technique) {
    HGrMaterial m = nullptr;
    switch (technique) {
    case 1:
        m = WaterBuildNoiseMaterial(w, 0);
        break;
    case 2:
        m = WaterBuildBumpMaterial(w);
        break;
    default:
        m = WaterBuildShaderMaterial(w, technique);
        break;
    }
    // On success the material passes to layer 0; otherwise it is closed below. The caller still
    // has to build the other layers of technique 1.
    if (m && GrDeviceValidateMaterial(nullptr, m)) {
        w->m_material[0] = m;
        w->m_technique = technique;
        return true;
    }
    Close(&m);
    // This also keeps WaterSetParams from tearing everything down on each call in the hope of a
    // technique that the device has already refused.
    w->techniqueAllowed[technique] = 0;
    return false;
}

void BuildNoiseTextures(CMapWater *w) {
    // The names lie back to back, each with its terminator. WaterLoad stores either one name per
    // layer or none, so the walk stays inside the list.
    const char16_t *name = w->noiseNames.Ptr();
    const bool named = name && name[0];
    for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERTMSG(!w->m_textureNoise[layer], "!m_textureNoise[layer]");
        if (named) {
            ASSERTMSG(name[0], "currFilename[0]");
            w->m_textureNoise[layer] = GrTextureCreateFromFile(name, 0);
            name += std::char_traits<char16_t>::length(name) + 1;
        } else {
            w->m_textureNoise[layer] = GrTextureCreateSolidEx(&SOLID_NOISE, 0);
        }
    }
}

// Closes what the chosen technique does not draw with.
void CloseUnused(CMapWater *w) {
    // Runs after the choice, since the textures were built for all candidates. The pattern texture
    // is not touched because every technique draws with it.
    const uint32_t t = w->m_technique;
    if (t == 0) {
        Close(&w->reflectionTarget);
        // Size and handle describe the same target and are reset together.
        w->reflectionSize[0] = w->reflectionSize[1] = 0;
    }
    if (t != 1 && t != 2)
        Close(&w->colorTexture);
    if (t != 1)
        for (HGrTexture &noise : w->m_textureNoise)
            Close(&noise);
    if (t < 2)
        Close(&w->m_texturePerturbation);
    if (t < 3)
        Close(&w->m_textureFresnel);
    if (t != 4)
        Close(&w->m_textureSpecular);
}

void BuildEverything(CMapWater *w, uint32_t wanted) {
    // Builds every texture first, because a technique can only be offered to the device as a
    // finished material, and drops the unneeded ones at the end. The water must be empty on entry,
    // either new or just invalidated, which the asserts check.
    WaterUpdateColorTexture(w);
    ASSERTMSG(!w->m_textureFresnel, "!m_textureFresnel");
    w->m_textureFresnel = MakeFresnelTexture();
    BuildNoiseTextures(w);
    ASSERTMSG(!w->m_texturePattern, "!m_texturePattern");
    w->m_texturePattern = NameGiven(w->patternName) ? GrTextureCreateFromFile(w->patternName.Ptr(), 0)
                                                    : GrTextureCreateSolidEx(&SOLID_PATTERN, 0);
    ASSERTMSG(!w->m_texturePerturbation, "!m_texturePerturbation");
    w->m_texturePerturbation = NameGiven(w->perturbationName)
                                   ? GrTextureCreateFromFile(w->perturbationName.Ptr(), 0)
                                   : MakePerturbationTexture();
    WaterUpdateReflectionTarget(w);
    ASSERTMSG(!w->m_textureSpecular, "!m_textureSpecular");
    w->m_textureSpecular = MakeSpecularTexture();

    // The slots alternate between pixel and vertex programs to match the numbering of
    // WaterGetProgram.
    HGrMaterialProgram *slots[WATER_PROGRAMS] = {&w->pixelPrograms[0], &w->vertexPrograms[0], &w->pixelPrograms[1],
                                                 &w->vertexPrograms[1]};
    for (uint32_t i = 0; i < WATER_PROGRAMS; ++i) {
        // Programs outlive Invalidate, so on a rebuild they are already there.
        if (*slots[i])
            continue;
        const WaterProgram &p = WaterGetProgram(i);
        *slots[i] = GrMaterialProgramCreate(p.kind, uint32_t(p.bytes.size()), p.bytes.data(),
                                            uint32_t(p.constants.size()), p.constants.data());
    }

    const uint32_t caps = Caps();
    if (!(caps & CAPS_MULTI_TEXTURE))
        for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
            w->techniqueAllowed[t] = 0;
    if (!(caps & CAPS_PIXEL_PROGRAMS) || !(caps & CAPS_SHADER_MODEL))
        w->techniqueAllowed[3] = w->techniqueAllowed[4] = 0;

    w->m_technique = WATER_TECHNIQUE_NONE;
    // Tries from the best technique down, but not above the wanted one, and stops at the first
    // that the device accepts. With 3 wanted and refused, 2 is next.
    for (uint32_t t = 4; t >= 2; --t)
        if (w->m_technique == WATER_TECHNIQUE_NONE && wanted >= t && w->techniqueAllowed[t])
            TryTechnique(w, t);
    // TryTechnique has built layer 0; the remaining layers differ only in their noise texture and
    // are not validated again.
    if (w->m_technique == WATER_TECHNIQUE_NONE && w->techniqueAllowed[1] && TryTechnique(w, 1))
        for (uint32_t i = 1; i < WATER_NOISE_LAYERS; ++i)
            w->m_material[i] = WaterBuildNoiseMaterial(w, i);
    // The simple material is the last resort and is used without asking the device, so a technique
    // is chosen in every case.
    if (w->m_technique == WATER_TECHNIQUE_NONE) {
        w->m_material[0] = WaterBuildSimpleMaterial(w);
        w->m_technique = 0;
    }
    CloseUnused(w);
    // The model takes the material of layer 0 and must therefore come after the choice.
    WaterBuildModel(w);
}

// Back to "nothing built": the next WaterSetParams builds again.
void Invalidate(CMapWater *w) {
    // A null model is what tells WaterSetParams to build again. The reflection target and the
    // programs are kept, as they depend neither on the names nor on the technique.
    Close(&w->m_model);
    w->m_technique = WATER_TECHNIQUE_NONE;
    WaterReleaseResources(w);
}

CMapWater *Construct() {
    auto *w = new CMapWater{};
    // Registers are looked up on first use, in WaterConstantRegister.
    for (uint32_t &r : w->constantRegisters)
        r = WATER_CONSTANT_UNREGISTERED;
    // Everything is allowed until the device's caps or a refused material rule it out.
    for (uint32_t &a : w->techniqueAllowed)
        a = 1;
    std::memset(w->lastColor, 0xC0, sizeof(w->lastColor));
    w->farDistance = CONSTRUCTED_FAR_DISTANCE;
    SetEmptyNoiseNames(w);
    w->m_technique = WATER_TECHNIQUE_NONE;
    w->visible = 1;
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------

void WaterBuildDisc(float farDistance, std::vector<WaterDiscVertex> *vertices, std::vector<uint16_t> *indices) {
    // Vertex 0 is the centre, followed by the rings from the inside out. The index loops below use
    // fixed numbers that fit 16 rings of 24 vertices, with 384 as the highest index, so a change
    // to the ring constants must change them too.
    vertices->clear();
    indices->clear();
    vertices->push_back({{0, 0, 0}, {0, 0, -1}});
    for (uint32_t a = 0; a < WATER_DISC_RINGS; ++a) {
        // Squaring packs the rings near the viewer: ring 1 lies at 1/225 of the far distance, ring
        // 15 at the full distance, and ring 0 has radius 0.
        const float f = float(a) / 15.0f;
        const float radius = f * f * farDistance;
        for (uint32_t d = 0; d < WATER_DISC_SEGMENTS; ++d) {
            // Dividing by 23 makes the last vertex of a ring repeat the first one's angle, so 23
            // quads close the circle without wrapping an index.
            const float angle = 2.0f * std::numbers::pi_v<float> * float(d) / 23.0f;
            vertices->push_back({{radius * std::cos(angle), radius * std::sin(angle), 0}, {0, 0, -1}});
        }
    }
    // A fan around the centre over ring 0, from (0, 2, 1) to (0, 24, 23); the next line closes it.
    for (uint16_t i = 0; i <= 22; ++i)
        indices->insert(indices->end(), {0, uint16_t(i + 2), uint16_t(i + 1)});
    indices->insert(indices->end(), {0, 1, 24});
    for (uint32_t c = 0; c <= 14; ++c)
        for (uint32_t e = 0; e <= 22; ++e) {
            // p and q are neighbours on the inner ring, r and t the vertices outside them. The
            // first quad gives the triangles 1, 2, 26 and 1, 26, 25.
            const uint16_t p = uint16_t(1 + 24 * c + e), q = uint16_t(p + 1), r = uint16_t(p + 24),
                           t = uint16_t(p + 25);
            indices->insert(indices->end(), {p, q, t, p, t, r});
        }
}

void WaterUpdateColorTexture(CMapWater *water) {
    const uint32_t argb = ArgbOf(water->lastColor);
    if (!water->colorTexture) {
        water->colorTexture = GrTextureCreateSolidEx(&argb, COLOR_TEXTURE_FLAGS);
        return;
    }
    // An existing texture is overwritten through a temporary one instead of being replaced, so the
    // materials that use its handle stay valid.
    HGrTexture fresh = GrTextureCreateSolid(&argb);
    GrTextureCopy(water->colorTexture, Coord2u{0, 0}, fresh, 0);
    Close(&fresh);
}

uint32_t WaterConstantRegister(CMapWater *water, uint32_t which) {
    // The reference writes the result back, so each name is looked up once per water object.
    uint32_t &r = water->constantRegisters[which];
    if (r == WATER_CONSTANT_UNREGISTERED)
        r = GrMatConstRegister(s_constantNames[which]);
    return r;
}

uint32_t WaterWantedTechnique(const WaterParams &params) {
    // s[7] matters only when s[6] is positive. The result is at least 1; technique 0 is purely a
    // fallback for the device and is not asked for.
    const float *s = params.s;
    if (s[6] > 0)
        return s[7] != 0 ? 4 : 3;
    return s[2] > 0 ? 2 : 1;
}

CMapWater *WaterCreateDefault() {
    return Construct();
}

CMapWater *WaterLoad(uint32_t bytes, const void *data, const char16_t *deps) {
    CMapWater *w = Construct();
    if (bytes && data) {
        const auto *b = static_cast<const uint8_t *>(data);
        // Five bytes are expected: a little-endian number that must be 1, then the reflection
        // quality. The size test comes first because b[4] is read. Data of another kind leaves the
        // constructed quality, while no data at all selects quality 1.
        if (bytes >= 5 && (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24) == 1)
            WaterSetReflectQuality(w, b[4] != 0);
    } else if (!bytes) {
        WaterSetReflectQuality(w, 1);
    }
    // The noise layers need 32 names; a shorter list leaves them solid.
    uint32_t count = 0, length = 0;
    // Counts whole names and measures them with their terminators. An empty name ends the list,
    // and names beyond the last layer are ignored.
    for (const char16_t *name = deps; name && name[0] && count < WATER_NOISE_LAYERS; ++count) {
        const uint32_t n = uint32_t(std::char_traits<char16_t>::length(name)) + 1;
        length += n;
        name += n;
    }
    if (count < WATER_NOISE_LAYERS) {
        LogMsgA(2, "Water: the map names %u of the %u noise textures; the water uses solid noise.", count,
                WATER_NOISE_LAYERS);
    } else {
        w->noiseNames.Clear();
        // The copied length already includes each name's terminator; the zero added afterwards
        // closes the list.
        w->noiseNames.AddRange(deps, length);
        w->noiseNames.Add(0);
    }
    return w;
}

void WaterDestroy(CMapWater *water) {
    if (!water)
        return;
    Close(&water->m_model);
    // The programs and the reflection target are closed here by hand, because
    // WaterReleaseResources leaves them alone for a rebuild.
    for (HGrMaterialProgram *p : {&water->pixelPrograms[0], &water->pixelPrograms[1], &water->vertexPrograms[0],
                                  &water->vertexPrograms[1]})
        Close(p);
    WaterReleaseResources(water);
    Close(&water->reflectionTarget);
    water->noiseNames.Free();
    water->patternName.Free();
    water->perturbationName.Free();
    delete water;
}

void WaterSetReflectQuality(CMapWater *water, uint32_t quality) {
    // Returning early matters, since Invalidate leads to a full rebuild.
    if (quality == water->m_reflectQuality)
        return;
    water->m_reflectQuality = quality;
    Invalidate(water);
}

void WaterSetPatternTexture(CMapWater *water, const char16_t *name) {
    // Does not compare names: even the same one causes a rebuild, so callers should check first.
    // The texture itself is loaded by the next WaterSetParams.
    Invalidate(water);
    CopyName(&water->patternName, name);
}

void WaterSetPerturbationTexture(CMapWater *water, const char16_t *name) {
    Invalidate(water);
    CopyName(&water->perturbationName, name);
}

void WaterSetParams(CMapWater *water, const WaterParams &params) {
    const uint32_t wanted = WaterWantedTechnique(params);
    // A technique that is wanted but ruled out does not count as a change. A new far distance
    // does, because the disc's radius is built into the model.
    if ((wanted != water->m_technique && water->techniqueAllowed[wanted]) ||
        params.farDistance != water->farDistance) {
        Invalidate(water);
        water->farDistance = params.farDistance;
    }
    // Everything is already built, so only the reflection target may need to follow a new screen
    // size. Materials use the target and the model uses a material, hence the order target,
    // materials, model.
    if (water->m_model) {
        const uint32_t t = water->m_technique;
        ASSERTMSG(t < WATER_TECHNIQUES, "No valid case for switch variable 'm_technique'");
        if (t >= 1 && t < WATER_TECHNIQUES && WaterUpdateReflectionTarget(water)) {
            BuildMaterials(water, t);
            WaterBuildModel(water);
        }
        return;
    }
    BuildEverything(water, wanted);
}

void WaterReleaseResources(CMapWater *water) {
    // Leaves the model, the programs and the reflection target to the caller.
    for (HGrMaterial &m : water->m_material)
        Close(&m);
    Close(&water->colorTexture);
    Close(&water->m_textureFresnel);
    for (HGrTexture &noise : water->m_textureNoise)
        Close(&noise);
    Close(&water->m_texturePattern);
    Close(&water->m_texturePerturbation);
    Close(&water->m_textureSpecular);
}

bool WaterUpdateReflectionTarget(CMapWater *water) {
    // The lower quality is written back, so it remains in force until WaterSetReflectQuality
    // raises it again. Low video memory then lowers it once more.
    if (water->m_reflectQuality == 1 && GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < REFLECTION_MEMORY)
        water->m_reflectQuality = 0;
    const uint32_t screenW = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t screenH = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    uint32_t w = 0, h = 0;
    if (screenW >= 2 && screenH >= 2) {
        // A 1920 by 1080 screen rounds down to 1024 by 1024. That gives a target of 1024 by 512 at
        // quality 1, and of 512 by 256 at quality 0.
        const uint32_t pw = FloorPowerOfTwo(screenW), ph = FloorPowerOfTwo(screenH);
        switch (water->m_reflectQuality) {
        case 1:
            w = std::min(pw, 1024u);
            h = std::min(ph, 512u);
            break;
        case 0:
            w = std::min(pw / 2, 512u);
            h = std::min(ph / 2, 256u);
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'm_reflectQuality'");
        }
    }
    // Keeps the width between one and eight times the height: 256 by 512 becomes 256 by 256, and
    // 1024 by 64 becomes 512 by 64.
    if (w < h)
        h = w;
    else if (8 * h < w)
        w = 8 * h;
    // False means that materials built with the target are still good. True obliges the caller to
    // rebuild those that exist.
    if (water->reflectionTarget && water->reflectionSize[0] == w && water->reflectionSize[1] == h)
        return false;
    Close(&water->reflectionTarget);
    water->reflectionSize[0] = w;
    water->reflectionSize[1] = h;
    if (w && h) {
        water->reflectionTarget = GrTextureCreateRenderTarget(Coord2u{w, h}, false);
        GrDevicePreloadTextures(nullptr, 1, &water->reflectionTarget);
    }
    return true;
}

void WaterBuildModel(CMapWater *water) {
    std::vector<WaterDiscVertex> vertices;
    std::vector<uint16_t> indices;
    WaterBuildDisc(water->farDistance, &vertices, &indices);
    // The geoset adopts both blocks.
    const size_t vertexBytes = vertices.size() * sizeof(WaterDiscVertex), indexBytes = indices.size() * 2;
    // The geoset frees what it adopts, so the data moves from the vectors into blocks of the
    // engine's allocator and is not freed here.
    void *vertexBlock = MEMALLOC(vertexBytes);
    auto *indexBlock = static_cast<uint16_t *>(MEMALLOC(indexBytes));
    std::memcpy(vertexBlock, vertices.data(), vertexBytes);
    std::memcpy(indexBlock, indices.data(), indexBytes);
    HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size()), GR_FVF_POSITION | GR_FVF_NORMAL, vertexBlock,
                                      uint32_t(indices.size()), indexBlock,
                                      GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    Close(&water->m_model);
    HandleRec *geometry = HandleToRec(geoset);
    // Uses layer 0, so m_material[0] has to be built before this call.
    water->m_model = GrModelCreate(1, &geometry, &water->m_material[0], nullptr, nullptr);
    Close(&geoset);
    if (water->m_model)
        GrModelSetCategory(water->m_model, WATER_RENDER_CATEGORY);
}

float WaterGetHeight(const CMapWater *water) {
    return water->height;
}

void WaterRender(CMapWater *water, TArray<HGrModel> *list) {
    if (!water->visible)
        return;
    // Only hands the model to the list. After a change of texture or quality there is no model
    // until WaterSetParams has run, so that call must come before rendering.
    ASSERTMSG(water->m_model, "m_model");
    if (water->m_model)
        list->Add(water->m_model);
}
