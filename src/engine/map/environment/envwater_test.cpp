/*
 * Checks the map's water against a test graphics device: the disc's geometry, the generated
 * textures, the reflection target's size, the choice of technique, the loader and the built-in
 * shader programs. The screen size, device caps and faults are set outside the water object, so a
 * test sets them first and then calls WaterSetParams, which does the building. Later calls with
 * equal or changed settings show what is kept and what is rebuilt. Tests with one water object
 * leave it to the fixture, while tests that loop over cases create and destroy one per case.
 */
#include "engine/map/environment/envwater.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/environment/envwaterint.h"
#include "engine/map/environment/testsupport/envwatertest.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class WaterTest : public GrDeviceTest {
protected:
    // The base fixture goes first because the water calls need its device. Screen, view and wave
    // clocks live outside the water object, so they are set again here and no test inherits the
    // values another one left.
    void SetUp() override {
        GrDeviceTest::SetUp();
        WaterTestSetScreen(1280, 1024, WATER_TEST_CAPS, 0x8000000);
        WaterTestSetView();
        WaterResetClocks();
    }
    // The water goes before the base fixture takes the device down, since its textures and
    // materials belong to that device. Tests that never call Built arrive here with a null
    // m_water.
    void TearDown() override {
        WaterDestroy(m_water);
        GrDeviceTest::TearDown();
    }
    // The fixture owns the result and TearDown frees it. A second call in the same test would
    // overwrite the pointer and leak the first object. WaterCreateDefault alone builds nothing;
    // the WaterSetParams call makes the model.
    CMapWater *Built(const WaterParams &params) {
        m_water = WaterCreateDefault();
        WaterSetParams(m_water, params);
        return m_water;
    }
    CMapWater *m_water = nullptr;
};

TEST_F(WaterTest, DiscIsRingsOfTwentyFourAroundTheCentre) {
    std::vector<WaterDiscVertex> v;
    std::vector<uint16_t> idx;
    WaterBuildDisc(ENV_FAR_DISTANCE, &v, &idx);
    // One centre vertex plus 16 rings of 24: 1 + 16 * 24 = 385.
    ASSERT_EQ(v.size(), 385u);
    // The fan around the centre takes 24 * 3 = 72 of these, which leaves 2070 for the bands
    // between the rings.
    ASSERT_EQ(idx.size(), 2142u);
    for (const WaterDiscVertex &x : v) {
        EXPECT_EQ(x.normal[0], 0);
        EXPECT_EQ(x.normal[2], -1);
        EXPECT_EQ(x.position[2], 0);
    }
    // Ring radii grow with the square of the ring number, so the rings crowd together near the
    // camera. Ring 0 has radius 0 and lies on the centre, ring 1 is at 1/225 of the far distance
    // and ring 15 reaches all of it. The tolerance is relative, so ring 0 has to match exactly.
    for (uint32_t a : {0u, 1u, 15u}) {
        const float want = float(a * a) / 225.0f * ENV_FAR_DISTANCE;
        const WaterDiscVertex &x = v[1 + 24 * a + 5];
        EXPECT_NEAR(std::hypot(x.position[0], x.position[1]), want, want * 1e-5f) << a;
    }
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 3), (std::vector<uint16_t>{0, 2, 1}));
    // The last fan triangle wraps from vertex 24 back to vertex 1, in the same winding as the
    // first.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 69, idx.begin() + 72), (std::vector<uint16_t>{0, 1, 24}));
    // The first quad between ring 0 (from vertex 1) and ring 1 (from vertex 25): two triangles
    // that share the diagonal 1-26.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 72, idx.begin() + 78), (std::vector<uint16_t>{1, 2, 26, 1, 26, 25}));
    for (uint16_t i : idx)
        EXPECT_LT(i, 385u);

    Built(WaterTestParams());
    ASSERT_NE(m_water->m_model, nullptr);
    EXPECT_EQ(IGrModelFromHandle(m_water->m_model)->m_category, 7u);
}

// Level data of a texture, checked texel by texel against a formula.
template <class Formula>
void ExpectLevels(HGrTexture texture, GrFormat format, uint32_t size, uint32_t height, uint32_t levels,
                  uint32_t bytes, Formula &&formula) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller still
    // goes on to its next texture.
    ASSERT_NE(texture, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
        void *bits = nullptr;
        GrFormat f;
        Coord2u dims;
        GrTextureGetLevel(texture, level, &bits, &f, &dims);
        ASSERT_EQ(f, format);
        // Each side halves per level but stops at 1. The 256 by 4 fresnel texture is 64 by 1 at
        // level 2 and still one texel high at level 8, where the width reaches 1 too.
        const uint32_t w = std::max(size >> level, 1u), h = std::max(height >> level, 1u);
        ASSERT_EQ(dims.x, w);
        ASSERT_EQ(dims.y, h);
        ASSERT_NE(bits, nullptr);
        uint32_t wrong = 0;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t k = 0; k < w; ++k) {
                // Rows are taken as tightly packed, w * bytes apart, with no padding between them.
                const uint8_t *texel = static_cast<const uint8_t *>(bits) + (size_t(j) * w + k) * bytes;
                std::vector<int> want = formula(level, k, j, w, h);
                for (uint32_t b = 0; b < bytes; ++b) {
                    // The only two-byte format checked here holds signed offsets; the one-byte
                    // formats are unsigned.
                    const int got = bytes == 2 ? int(int8_t(texel[b])) : int(texel[b]);
                    // The count goes up on every mismatch, but only the first five print, so a
                    // wholly wrong level does not flood the output.
                    if (got != want[b] && wrong++ < 5)
                        ADD_FAILURE() << "level " << level << " texel " << k << "," << j << ": " << got
                                      << " want " << want[b];
                }
            }
        EXPECT_EQ(wrong, 0u) << "level " << level;
    }
}

TEST_F(WaterTest, GeneratedTexturesFollowTheirFormulasOnEveryLevel) {
    WaterParams p = WaterTestParams();
    p.s[7] = 2;  // technique 4 keeps all three
    Built(p);
    ASSERT_EQ(m_water->m_technique, 4u);
    ExpectLevels(m_water->m_textureFresnel, GR_FORMAT_A8, 256, 4, 9, 1,
                 [](uint32_t, uint32_t j, uint32_t, uint32_t w, uint32_t) {
                     // Depends on the column alone, so all rows are equal. Column 0 gives 255, and
                     // column 128 of 256 gives 255 / 1.5^8 = 9.95, stored as 9.
                     return std::vector<int>{int(std::floor(255.0f / std::pow(1.0f + float(j) / float(w), 8.0f)))};
                 });
    ExpectLevels(m_water->m_texturePerturbation, GR_FORMAT_V8U8, 256, 256, 9, 2,
                 [](uint32_t level, uint32_t k, uint32_t j, uint32_t w, uint32_t h) {
                     // The waves flatten by a quarter per level. At level 0 the amplitudes add up
                     // to at most 2 * 32 + 2 * 24 = 112, which fits a signed byte; the centre
                     // texel, where all four angles are 0, reaches it with du = 112 and dv = 0.
                     const float e = std::pow(0.75f, float(level));
                     const float x = float(k) / float(w) - 0.5f, y = float(j) / float(h) - 0.5f;
                     const float a[4] = {(y + x) * 55.0f, (0.85f * y - x) * 80.0f, (y + x) * 140.0f,
                                         (0.85f * x - y) * 150.0f};
                     const float du =
                         32 * e * (std::cos(a[0]) + std::cos(a[1])) + 24 * e * (std::cos(a[2]) + std::cos(a[3]));
                     const float dv =
                         32 * e * (std::sin(a[0]) + std::sin(a[1])) + 24 * e * (std::sin(a[2]) + std::sin(a[3]));
                     // Adding a half before the floor rounds to nearest for negative values too,
                     // where a plain cast would cut towards zero.
                     return std::vector<int>{int(std::floor(du + 0.5f)), int(std::floor(dv + 0.5f))};
                 });
    ExpectLevels(m_water->m_textureSpecular, GR_FORMAT_L8, 256, 256, 9, 1,
                 [](uint32_t, uint32_t k, uint32_t j, uint32_t w, uint32_t h) {
                     const float x = float(k) / float(w) - 0.5f, y = float(j) / float(h) - 0.5f;
                     // A spot that fades from the centre: 255 at distance 0, and 0.5833^8 * 255 =
                     // 3.4, stored as 3, at distance 0.25. Past 0.6, in the corners, the base
                     // turns negative, but the even power makes it a tiny positive number that
                     // floors to 0.
                     const float v = std::pow(1.0f - std::sqrt(x * x + y * y) / 0.6f, 8.0f) * 255.0f;
                     return std::vector<int>{int(std::floor(std::min(std::max(v, 0.0f), 255.0f)))};
                 });
}

TEST_F(WaterTest, ReflectionTargetFollowsTheScreenAndQuality) {
    struct Case {
        uint32_t width, height, quality, memory;
        uint32_t wantW, wantH, wantQuality;
    };
    // At quality 1 the width is the largest power of two below the screen's: 1280 gives 1024, 1024
    // gives 512 and 100 gives 64. Quality 0 halves both sides. With memory one below 0x4000000 the
    // quality itself drops to 0 and is stored in the object. A screen one pixel wide leaves no
    // size at all, so no target is made, yet the first call still reports a change.
    const Case cases[] = {
        {1280, 1024, 1, 0x8000000, 1024, 512, 1}, {1280, 1024, 0, 0x8000000, 512, 256, 0},
        {1280, 1024, 1, 0x3FFFFFF, 512, 256, 0},  {1024, 64, 1, 0x8000000, 512, 64, 1},
        {100, 300, 1, 0x8000000, 64, 64, 1},      {1, 768, 1, 0x8000000, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" + std::to_string(c.quality));
        WaterTestSetScreen(c.width, c.height, WATER_TEST_CAPS, c.memory);
        CMapWater *w = WaterCreateDefault();
        WaterSetReflectQuality(w, c.quality);
        EXPECT_TRUE(WaterUpdateReflectionTarget(w));
        EXPECT_EQ(w->reflectionSize[0], c.wantW);
        EXPECT_EQ(w->reflectionSize[1], c.wantH);
        EXPECT_EQ(w->m_reflectQuality, c.wantQuality);
        EXPECT_EQ(w->reflectionTarget != nullptr, c.wantW != 0);
        if (c.wantW) {
            EXPECT_FALSE(WaterUpdateReflectionTarget(w));  // same size: kept
        }
        WaterDestroy(w);
    }
}

TEST_F(WaterTest, TechniqueFollowsWhatTheParamsAskAndTheDeviceAllows) {
    struct Case {
        const char *what;
        float s3, s7, s8;
        uint32_t caps;
        uint32_t faults;
        uint32_t want;
    };
    // With full caps, s8 above 0 asks for technique 4, otherwise s7 above 0 for 3, otherwise s3
    // above 0 for 2, and with all three at 0 it is 1. When the shader techniques are ruled out, s7
    // or s3 still leads to 2, but s8 alone does not: the row with only s8 set ends at 1.
    const Case cases[] = {
        {"defaults want fresnel", 1, 0.5f, 0, WATER_TEST_CAPS, 0, 3},
        {"sun highlight", 1, 0.5f, 1, WATER_TEST_CAPS, 0, 4},
        {"program objects", 1, 0.5f, 1, WATER_TEST_CAPS | 0x200, 0, 4},
        {"bump only", 1, 0, 0, WATER_TEST_CAPS, 0, 2},
        {"noise only", 0, 0, 0, WATER_TEST_CAPS, 0, 1},
        {"no multi-texture", 1, 0.5f, 0, WATER_TEST_CAPS & ~0x80000u, 0, 0},
        {"no pixel programs", 1, 0.5f, 1, WATER_TEST_CAPS & ~0x8000u, 0, 2},
        {"no shader model, bump", 0, 0.5f, 1, WATER_TEST_CAPS & ~0x800000u, 0, 2},
        {"noise, no shader model", 0, 0, 1, WATER_TEST_CAPS & ~0x800000u, 0, 1},
        {"materials refused", 1, 0.5f, 1, WATER_TEST_CAPS, DDI_REC_FAULT_REFUSE_FORMAT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WaterTestSetScreen(1280, 1024, c.caps, 0x8000000);
        DdiRecSetFaults(c.faults);
        WaterParams p = WaterTestParams();
        p.s[2] = c.s3;
        p.s[6] = c.s7;
        p.s[7] = c.s8;
        CMapWater *w = WaterCreateDefault();
        WaterSetParams(w, p);
        // Cleared right after the build, so the fault cannot reach the checks or the next case.
        DdiRecSetFaults(0);
        EXPECT_EQ(w->m_technique, c.want);
        ASSERT_NE(w->m_model, nullptr);
        EXPECT_NE(w->m_material[0], nullptr);
        const uint32_t t = w->m_technique;
        // What the technique draws with, and nothing else.
        EXPECT_EQ(w->reflectionTarget != nullptr, t != 0);
        EXPECT_EQ(w->colorTexture != nullptr, t == 1 || t == 2);
        EXPECT_EQ(w->m_textureNoise[31] != nullptr, t == 1);
        // Technique 1 has a texture and a material for each of the 32 noise layers, so the last
        // slot tells it from the others, which leave that slot empty.
        EXPECT_EQ(w->m_material[31] != nullptr, t == 1);
        EXPECT_EQ(w->m_texturePerturbation != nullptr, t >= 2);
        EXPECT_EQ(w->m_textureFresnel != nullptr, t >= 3);
        EXPECT_EQ(w->m_textureSpecular != nullptr, t == 4);
        EXPECT_NE(w->m_texturePattern, nullptr);
        // All four programs are expected in every row, even where the technique draws without them
        // or the device refused the materials.
        for (HGrMaterialProgram program : {w->pixelPrograms[0], w->pixelPrograms[1], w->vertexPrograms[0],
                                           w->vertexPrograms[1]})
            EXPECT_NE(program, nullptr);
        if (c.faults) {
            // Each refused technique is struck off on the way down. Technique 0 is the last
            // resort, so its flag is not checked.
            for (uint32_t k = 1; k < WATER_TECHNIQUES; ++k)
                EXPECT_EQ(w->techniqueAllowed[k], 0u) << k;
        }
        WaterDestroy(w);
    }
}

TEST_F(WaterTest, RefusedTechniqueStaysRefusedAndSettingsRebuild) {
    WaterParams p = WaterTestParams();
    Built(p);
    EXPECT_EQ(m_water->farDistance, ENV_FAR_DISTANCE);  // the constructor's 28072 forced the first build
    HGrModel first = m_water->m_model;
    WaterSetParams(m_water, p);
    EXPECT_EQ(m_water->m_model, first);  // nothing changed: kept

    // Technique 4 refused by the device: 3 again, and 4 is not tried again.
    p.s[7] = 1;
    // The fault holds for every attempt inside the one call, so the fallback runs from 4 all the
    // way down to 0.
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    WaterSetParams(m_water, p);
    DdiRecSetFaults(0);
    EXPECT_EQ(m_water->m_technique, 0u);
    EXPECT_EQ(m_water->techniqueAllowed[4], 0u);
    const HGrModel refused = m_water->m_model;
    WaterSetParams(m_water, p);
    // The device would accept technique 4 by now, but equal parameters and the remembered refusal
    // keep the same model.
    EXPECT_EQ(m_water->m_model, refused);

    // A texture name or the quality back to "nothing built".
    WaterSetPatternTexture(m_water, u"water\\pattern.dds");
    // The setter drops the built water at once; it stays without a model until the next
    // WaterSetParams.
    EXPECT_EQ(m_water->m_model, nullptr);
    EXPECT_EQ(m_water->m_technique, WATER_TECHNIQUE_NONE);
    EXPECT_EQ(std::u16string(m_water->patternName.Ptr()), u"water\\pattern.dds");
    WaterSetParams(m_water, p);
    EXPECT_NE(m_water->m_model, nullptr);
    WaterSetReflectQuality(m_water, 1);
    EXPECT_EQ(m_water->m_model, nullptr);
    EXPECT_EQ(m_water->m_texturePattern, nullptr);
}

TEST_F(WaterTest, NewScreenSizeRebuildsTheTargetAndMaterials) {
    const WaterParams p = WaterTestParams();
    Built(p);
    ASSERT_EQ(m_water->m_technique, 3u);
    const HGrTexture target = m_water->reflectionTarget;
    ASSERT_NE(target, nullptr);
    // Only the screen changes while the water is alive. The parameters stay equal, so the rebuild
    // below comes from the size alone.
    WaterTestSetScreen(640, 480, WATER_TEST_CAPS, 0x8000000);
    WaterSetParams(m_water, p);
    EXPECT_NE(m_water->reflectionTarget, target);
    // The largest power of two below 640 is 512, halved at quality 0.
    EXPECT_EQ(m_water->reflectionSize[0], 256u);  // quality 0
    EXPECT_EQ(m_water->m_technique, 3u);
    EXPECT_NE(m_water->m_model, nullptr);
    EXPECT_NE(m_water->m_material[0], nullptr);
}

struct LoadCase {
    const char *what;
    std::vector<uint8_t> chunk;
    uint32_t wantQuality;
};

TEST_F(WaterTest, LoadTakesTheQualityFromItsChunk) {
    // A chunk is a four-byte version, low byte first, then one byte for the quality, which counts
    // only in version 1. No chunk at all means quality 1, while a short chunk or another version
    // leaves it at 0.
    const LoadCase cases[] = {
        {"no chunk", {}, 1},
        {"version 1, on", {1, 0, 0, 0, 1}, 1},
        {"version 1, off", {1, 0, 0, 0, 0}, 0},
        {"version 2 keeps the default", {2, 0, 0, 0, 1}, 0},
        {"too short", {1, 0, 0, 0}, 0},
    };
    const std::u16string names = WaterTestNoiseNames(32);
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        CMapWater *w = WaterLoad(uint32_t(c.chunk.size()), c.chunk.empty() ? nullptr : c.chunk.data(), names.data());
        EXPECT_EQ(w->m_reflectQuality, c.wantQuality);
        EXPECT_EQ(w->m_technique, WATER_TECHNIQUE_NONE);
        WaterDestroy(w);
    }
}

TEST_F(WaterTest, LoadKeepsThirtyTwoNoiseNamesAndLogsAShortList) {
    HLogQueue log = LogQueueCreate(0);
    const std::u16string full = WaterTestNoiseNames(32);
    CMapWater *w = WaterLoad(0, nullptr, full.data());
    EXPECT_TRUE(MapLogTestLines(log).empty());
    // The names one after another, each with its zero.
    EXPECT_EQ(std::u16string(w->noiseNames.Ptr(), w->noiseNames.Count() - 1), full.substr(0, full.size() - 1));
    WaterSetParams(w, WaterTestParams());
    WaterDestroy(w);
    MapLogTestLines(log);  // the test names no files: each logs as missing

    struct Case {
        const char *what;
        std::u16string deps;
        bool null;
        uint32_t named;
    };
    // In the second case the zero that ends the five-name list reads as an empty name, so counting
    // stops at 5 although 32 more names follow. The null flag is needed because data() of an empty
    // string is not null.
    const Case cases[] = {
        {"31 names", WaterTestNoiseNames(31), false, 31},
        {"an empty name", WaterTestNoiseNames(5) + WaterTestNoiseNames(32), false, 5},
        {"no list", u"", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CMapWater *shortList = WaterLoad(0, nullptr, c.null ? nullptr : c.deps.data());
        EXPECT_EQ(MapLogTestLines(log), (std::vector<std::string>{
                                            "2 Water: the map names " + std::to_string(c.named) +
                                            " of the 32 noise textures; the water uses solid noise."}));
        // A short list is dropped whole, not kept in part: what remains is two zeros, the form of
        // an empty list.
        ASSERT_EQ(shortList->noiseNames.Count(), 2u);
        EXPECT_EQ(shortList->noiseNames[0], 0);
        // Technique 1 then draws with solid noise layers.
        WaterParams p = WaterTestParams();
        // With s3 and s7 at 0, and s8 at its default of 0, the water picks technique 1, the one
        // that uses the noise layers.
        p.s[2] = 0;
        p.s[6] = 0;
        WaterSetParams(shortList, p);
        EXPECT_EQ(shortList->m_technique, 1u);
        EXPECT_NE(shortList->m_textureNoise[0], nullptr);
        WaterDestroy(shortList);
    }
    LogQueueDestroy(log);
}

TEST_F(WaterTest, OwnProgramsAreValidBytecode) {
    for (uint32_t i = 0; i < WATER_PROGRAMS; ++i) {
        const WaterProgram &p = WaterGetProgram(i);
        // Bytecode is a run of 32-bit tokens. The bytes are copied into a token vector so that the
        // parser gets aligned data whatever the alignment of the source.
        ASSERT_EQ(p.bytes.size() % 4, 0u);
        std::vector<uint32_t> tokens(p.bytes.size() / 4);
        std::memcpy(tokens.data(), p.bytes.data(), p.bytes.size());
        DxBcProgram program;
        std::string error;
        EXPECT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, &error)) << i << ": " << error;
        // Kind 0 marks a pixel program, and the parsed bytecode has to agree with it.
        EXPECT_EQ(program.pixel, p.kind == 0) << i;
        EXPECT_FALSE(p.constants.empty()) << i;
    }
    EXPECT_FALSE(WaterGetMaterialData().empty());
}

}  // namespace
