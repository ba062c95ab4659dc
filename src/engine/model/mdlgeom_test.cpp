/*
 * Builds geometry chunks from plain descriptions, loads each into a fresh record and checks either
 * the loaded sections or the load code. A helper first gives the record its names and then runs
 * the loader, so by the time a test sees the record the load has finished or failed. Valid chunks
 * are compared field by field, including converted flags, shared index lists and sorted emitters.
 * Broken ones come from editing the description before it is written, or from patching, cutting or
 * overwriting the finished bytes. The last test calls the material conversions directly, without a
 * chunk.
 */
#include "engine/model/mdlgeom.h"

#include "engine/gr/grfvf.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

// One load and its result. The record's pointers lead into copies it owns, so anything read
// through them is valid only while this object lives.
struct Loaded {
    CModelGeometry g;
    uint32_t code = 0;
    explicit Loaded(const std::vector<uint8_t> &chunk) {
        // The names have to be in place before the load, because texture slots and AMAT indexes in
        // the chunk are checked against the name counts.
        MdlTestGeometryNames(&g);
        code = MdlTestLoadGeometry(&g, chunk);
    }
    explicit Loaded(const MdlExpGeometry &desc) : Loaded(MdlWriteGeometryChunk(desc)) {}
};

// Overwrites four bytes in the host's byte order. Nothing checks the range, so at + 4 must not
// exceed the size of the buffer.
void Put32(std::vector<uint8_t> *b, size_t at, uint32_t v) {
    std::memcpy(b->data() + at, &v, 4);
}

TEST(MdlGeom, SampleLoadsEverySection) {
    Loaded l(MdlExpSampleGeometry());
    ASSERT_EQ(l.code, 0u);
    const CModelGeometry &g = l.g;
    EXPECT_EQ(g.m_kind, MDL_FILE_KIND_GEOMETRY);
    EXPECT_EQ(g.m_modelSignature, 0x11223344u);
    EXPECT_EQ(g.m_lightCount, 2u);
    // Lights stay as raw 28-byte records, so index 28 is the first byte of light 1.
    EXPECT_EQ(g.m_lights[MDL_LIGHT_BYTES], 1u);  // second light's type
    // Light key times become ticks, truncated toward zero.
    ASSERT_EQ(g.m_lightAnims.size(), 1u);
    const MdlLightAnim &a = g.m_lightAnims[0];
    EXPECT_EQ(a.lightId, 2u);
    EXPECT_EQ(a.times[0][0], -1);
    EXPECT_EQ(a.times[0][1], 150000);
    EXPECT_EQ(a.colours[3], 255u);
    EXPECT_EQ(a.times[1][2], 100000);
    EXPECT_EQ(a.values[0][1], 1.0f);
    // A track without keys is accepted, while a track with exactly one key is rejected, as the
    // failure cases further down show.
    EXPECT_EQ(a.keyCount[2], 0u);

    const MdlLayeredMtls &m = g.m_layeredMtls;
    ASSERT_EQ(m.mtls.size(), 2u);
    EXPECT_EQ(m.mtls[0].renderFlags, 0x80u | 0x20000u);
    EXPECT_EQ(m.mtls[0].stateBits, 0x2u | 0x8u);  // a cloud's material
    EXPECT_EQ(m.mtls[0].modeCode, 15u);           // 8 reads as 11, then the cloud look
    EXPECT_EQ(m.mtls[0].colourTrackKey, 0xc0105u);
    EXPECT_EQ(m.mtls[1].stateBits, 0x8u | 0x1u);  // layer flag 0x20
    // Bit 0x1 survives here because 0x8 is set beside it; without any bit of 0x78 the conversion
    // would drop it.
    EXPECT_EQ(m.flags[0], 0x9u);
    EXPECT_EQ(m.flags[1], 0x22u);
    EXPECT_EQ(m.flags[2], 0x200000u);
    EXPECT_EQ(m.coordSource[1], -1);
    EXPECT_EQ(m.texOp[0], 7u);
    EXPECT_EQ(m.texOp[2], 6u);
    // Slots are stored one higher than they are used, which leaves 0 in the file free to mean
    // none.
    EXPECT_EQ(m.blitSlot[0], 0u);
    EXPECT_EQ(m.blitSlot[2], 4u);  // byte 5 on a cube texture
    const MdlBinaryMtls &b = g.m_binaryMtls;
    ASSERT_EQ(b.mtls.size(), 1u);
    EXPECT_EQ(b.mtls[0].stateBits, 0x1u | 0x4u | 0x8u);
    // The constants of a material form a half-open range: 0 to 2 covers entries 0 and 1, the two
    // names checked below.
    EXPECT_EQ(b.mtls[0].firstConst, 0u);
    EXPECT_EQ(b.mtls[0].endConst, 2u);
    EXPECT_STREQ(b.consts[0].name, "glowScale");
    EXPECT_STREQ(b.consts[1].name, "tint");
    // Two constants of one material must not land in the same register, or one would overwrite the
    // other. The test leaves open which register each one gets.
    EXPECT_NE(b.consts[0].reg, b.consts[1].reg);
    EXPECT_EQ(b.layers[0].blitSlot, 2u);

    EXPECT_EQ(g.m_clothCount, 1u);
    EXPECT_EQ(MdlRead32(g.m_clothHdrs[0] + 8), 1u);
    EXPECT_EQ(g.m_lightningSystemCount, 1u);
    EXPECT_EQ(g.m_lightningSourceCount, 2u);
    EXPECT_EQ(g.m_lightningTargetCount, 1u);

    ASSERT_EQ(g.m_geoHdrs.size(), 1u);
    const MdlGeoset &s = g.m_geoHdrs[0];
    EXPECT_EQ(s.fvf, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1));
    EXPECT_EQ(s.stride, 36u);
    // Compares pointers, not contents: level 1 has no list of its own and shares that of level 0,
    // while level 2 differs and gets a separate one.
    EXPECT_EQ(s.indexes[1], s.indexes[0]);
    EXPECT_NE(s.indexes[2], s.indexes[1]);
    EXPECT_EQ(s.indexes[2][119], 119 % 8);
    float pos[3];
    // Vertices are interleaved, so vertex 7 starts at 7 * stride, with its position in the first
    // 12 bytes. Copying into floats avoids relying on the alignment of the byte pointer.
    std::memcpy(pos, s.vertices + 7 * s.stride, 12);
    EXPECT_EQ(pos[2], 21.0f);
    EXPECT_EQ(s.boneRefs[1], 3u);
    // Seam entries are three words each, so index 2 is the last word of the first entry.
    EXPECT_EQ(s.seams[2], 0xbbu);

    ASSERT_EQ(g.m_meshes.size(), 1u);
    EXPECT_EQ(g.m_meshGeosets.size(), 1u);
    // The load itself creates the graphics geoset of a position-only mesh, unlike m_geosets, which
    // the builder fills later.
    EXPECT_NE(g.m_meshGeosets[0], nullptr);
    ASSERT_EQ(g.m_leadMeshes.size(), 1u);
    EXPECT_EQ(g.m_leadMeshes[0].word, 0xfeedu);
    EXPECT_EQ(g.m_leadMeshes[0].indexes[5], 3u);
    // Positions are packed three floats to a vertex: 10 = 3 * 3 + 1, the y of vertex 3.
    EXPECT_EQ(g.m_leadMeshes[0].positions[10], 1.0f);
    EXPECT_EQ(g.m_streakCount, 3u);
    // The word at offset 4 of a streak is the index of its system. The third streak starts at byte
    // 168 and uses system 1, the last valid one.
    EXPECT_EQ(MdlRead32(g.m_streaks + 2 * MDL_STREAK_BYTES + 4), 1u);
    ASSERT_EQ(g.m_visLists.size(), 2u);
    // Entries are {kind, index} pairs, so element 5 is the index of the third pair.
    EXPECT_EQ(g.m_visLists[1].entries[5], 7u);

    // Emitters sorted by key; each keeps its cloud and its rank within it.
    ASSERT_EQ(g.m_emitterCount, 4u);
    // The sort key is the byte at offset 16 of each 80-byte emitter, hence offsets 16, 96, 176 and
    // 256.
    const uint8_t keys[4] = {g.m_emitters[16], g.m_emitters[80 + 16], g.m_emitters[160 + 16], g.m_emitters[240 + 16]};
    EXPECT_EQ(keys[0], 1u);
    EXPECT_EQ(keys[1], 1u);
    EXPECT_EQ(keys[2], 3u);
    EXPECT_EQ(keys[3], 3u);
    // Each of the two clouds owns one emitter with key 1 and one with key 3. Sorting all four
    // gives 1, 1, 3, 3, so the first two are rank 0 in their clouds and the last two rank 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.m_emitterRank[i], i < 2 ? 0u : 1u) << i;
    // The two emitters with key 1 must come from different clouds. Which cloud goes first is
    // deliberately not checked.
    EXPECT_NE(g.m_emitterCloud[0], g.m_emitterCloud[1]);
    EXPECT_EQ(g.m_planeTypes[0], 0u);  // 9 is no plane type
    EXPECT_EQ(g.m_planeDrags[0], 0.25f);

    // The count is one more than the highest bone index in use, so bone 4 needs transforms 0 to 4.
    EXPECT_EQ(g.m_neededTransforms, 5u);  // cloud bone 4
    EXPECT_EQ(g.m_geometryFlags, MODEL_GEOMETRY_FLAG_ROOT_BONE | MODEL_GEOMETRY_FLAG_EFFECTS |
                                     MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM |
                                     MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM |
                                     MODEL_GEOMETRY_FLAG_CLASS_1000);
}

// Compares chunk sizes to show that a level equal to the one before it costs no index bytes, then
// checks that the loader points such a level at the shared list.
TEST(MdlGeom, LevelsStoreTheirIndexesOnlyWhenTheyDiffer) {
    MdlExpGeometry d = MdlExpSampleGeometry();
    const size_t withThree = MdlWriteGeometryChunk(d).size();
    d.geosets[0].indexes[2].clear();  // 300, 300, 300
    const size_t withOne = MdlWriteGeometryChunk(d).size();
    // The third list held 120 indexes of two bytes, so leaving it out saves 240 bytes.
    EXPECT_EQ(withThree - withOne, 120u * 2);  // 420 indexes against 300
    Loaded l(d);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.g.m_geoHdrs[0].indexes[2], l.g.m_geoHdrs[0].indexes[0]);
    // The shared level also reports the full 300 indexes, not the zero length of the cleared list.
    EXPECT_EQ(l.g.m_geoHdrs[0].indexCount[2], 300u);
}

// A cloud on bone -1 uses no numbered bone, yet one transform is still needed for the root. A
// record with no sections needs none.
TEST(MdlGeom, RootCloudAloneNeedsOneTransform) {
    MdlExpGeometry d;
    // The cloud needs a material to refer to, and that material needs its layer, or the load would
    // fail before reaching the checks.
    d.materials = {MdlExpMaterial{}};
    d.layers = {MdlExpLayer{}};
    d.clouds = {MdlExpCloud{}};
    d.emitters = {MdlExpEmitter{}};
    Loaded l(d);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.g.m_neededTransforms, 1u);
    EXPECT_EQ(l.g.m_geometryFlags, MODEL_GEOMETRY_FLAG_ROOT_BONE | MODEL_GEOMETRY_FLAG_EFFECTS);
    MdlExpGeometry none;
    Loaded empty(none);
    ASSERT_EQ(empty.code, 0u);
    EXPECT_EQ(empty.g.m_neededTransforms, 0u);
    EXPECT_EQ(empty.g.m_geometryFlags, 0u);
}

TEST(MdlGeom, EmptyCloudBlockClearsItsCounts) {
    std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpGeometry{});
    // Only the header claims clouds, emitters and planes; the chunk carries no data for them. The
    // load accepts this and resets all three counts, so later loops over them do nothing.
    Put32(&chunk, 56, 3);  // clouds
    Put32(&chunk, 60, 5);  // emitters
    Put32(&chunk, 64, 2);  // planes
    Loaded l(chunk);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.g.m_cloudCount, 0u);
    EXPECT_EQ(l.g.m_emitterCount, 0u);
    EXPECT_EQ(l.g.m_planeCount, 0u);
    // The effects flag has to follow the cleared count, not the 3 found in the header.
    EXPECT_EQ(l.g.m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS, 0u);
}

TEST(MdlGeom, StreakCountWithoutSystemsIsDropped) {
    std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpGeometry{});
    // The streak count is a single header byte. Streaks without systems are ignored, whereas
    // systems without streaks fail with MDL_LOAD_STREAKS.
    chunk[50] = 4;
    Loaded l(chunk);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.g.m_streakCount, 0u);
}

// Each case breaks one rule of the sample and names the section's code.
TEST(MdlGeom, BadDataFailsWithTheSectionCode) {
    using Edit = std::function<void(MdlExpGeometry *)>;
    struct Case {
        const char *what;
        Edit edit;
        uint32_t code;
    } cases[] = {
        {"light id 0", [](MdlExpGeometry *g) { g->lightAnims[0].lightId = 0; }, MDL_LOAD_LIGHTS},
        {"light id past lights", [](MdlExpGeometry *g) { g->lightAnims[0].lightId = 3; }, MDL_LOAD_LIGHTS},
        {"light track of one key",
         [](MdlExpGeometry *g) {
             // Time and value lists both get one entry, so their lengths agree and the only broken
             // rule is the minimum of two keys.
             g->lightAnims[0].times[2] = {1.0f};
             g->lightAnims[0].values[2] = {1.0f};
         },
         MDL_LOAD_LIGHTS},
        {"light keys not increasing", [](MdlExpGeometry *g) { g->lightAnims[0].times[0] = {0, 1, 1}; },
         MDL_LOAD_LIGHTS},
        {"light keys equal as ticks",
         [](MdlExpGeometry *g) { g->lightAnims[0].colourTimes = {1.0f, 1.000001f}; }, MDL_LOAD_LIGHTS},
        {"light key out of the tick range",
         [](MdlExpGeometry *g) { g->lightAnims[0].colourTimes = {0.0f, 1e30f}; }, MDL_LOAD_LIGHTS},
        {"layer counts short", [](MdlExpGeometry *g) { g->materials[1].layerCount = 1; }, MDL_LOAD_MATERIALS},
        {"layer counts over", [](MdlExpGeometry *g) { g->materials[1].layerCount = 3; }, MDL_LOAD_MATERIALS},
        {"texture slot past the names", [](MdlExpGeometry *g) { g->layers[0].slot = 2; }, MDL_LOAD_MATERIALS},
        {"pixel shader 8", [](MdlExpGeometry *g) { g->materials[0].pixelShader = 8; }, MDL_LOAD_MATERIALS},
        {"pixel shader 3", [](MdlExpGeometry *g) { g->materials[0].pixelShader = 3; }, MDL_LOAD_MATERIALS},
        {"pixel shader 255", [](MdlExpGeometry *g) { g->materials[1].pixelShader = 255; }, MDL_LOAD_MATERIALS},
        {"coordinate source -4", [](MdlExpGeometry *g) { g->layers[0].source = -4; }, MDL_LOAD_MATERIALS},
        {"generated coordinates with a hash", [](MdlExpGeometry *g) { g->layers[1].hash = 5; },
         MDL_LOAD_MATERIALS},
        {"AMAT index past the names", [](MdlExpGeometry *g) { g->binaryMaterials[0].amat = 1; },
         MDL_LOAD_MATERIALS},
        {"binary constants not adding up", [](MdlExpGeometry *g) { g->binaryMaterials[0].constCount = 1; },
         MDL_LOAD_MATERIALS},
        {"binary layer slot past the names", [](MdlExpGeometry *g) { g->binaryLayers[0].slot = 9; },
         MDL_LOAD_MATERIALS},
        {"cloth material", [](MdlExpGeometry *g) { g->cloths[0].mtl = 3; }, MDL_LOAD_CLOTHS},
        {"lightning material", [](MdlExpGeometry *g) { g->lightnings[0].mtl = 3; }, MDL_LOAD_LIGHTNINGS},
        {"lightning without targets", [](MdlExpGeometry *g) { g->lightnings[0].targets = 0; },
         MDL_LOAD_LIGHTNINGS},
        {"geoset material", [](MdlExpGeometry *g) { g->geosets[0].mtl = 3; }, MDL_LOAD_GEOSETS},
        {"geoset bone beyond a graphics model", [](MdlExpGeometry *g) { g->geosets[0].boneRefs[0] = 0x10000; },
         MDL_LOAD_GEOSETS},
        {"mesh index past its vertices", [](MdlExpGeometry *g) { g->meshes[0].indexes[2] = 3; },
         MDL_LOAD_GEOSETS},
        {"lead mesh without indexes", [](MdlExpGeometry *g) { g->leadMeshes[0].indexes.clear(); },
         MDL_LOAD_GEOSETS},
        {"streak system material", [](MdlExpGeometry *g) { g->streakSystems[1].mtl = 3; }, MDL_LOAD_STREAKS},
        {"streak system bone -2", [](MdlExpGeometry *g) { g->streakSystems[0].bone = -2; }, MDL_LOAD_STREAKS},
        {"streak system index", [](MdlExpGeometry *g) { g->streaks[2] = 2; }, MDL_LOAD_STREAKS},
        {"streak systems without streaks", [](MdlExpGeometry *g) { g->streaks.clear(); }, MDL_LOAD_STREAKS},
        {"visibility kind 6", [](MdlExpGeometry *g) { g->visLists[0][2] = 6; }, MDL_LOAD_VIS_LISTS},
        {"visibility geoset past the geosets", [](MdlExpGeometry *g) { g->visLists[0][1] = 1; },
         MDL_LOAD_VIS_LISTS},
        {"visibility cloud past the clouds", [](MdlExpGeometry *g) { g->visLists[0][3] = 2; },
         MDL_LOAD_VIS_LISTS},
        {"visibility light past the lights", [](MdlExpGeometry *g) { g->visLists[1][3] = 2; },
         MDL_LOAD_VIS_LISTS},
        {"cloud material", [](MdlExpGeometry *g) { g->clouds[1].mtl = 3; }, MDL_LOAD_CLOUDS},
        {"emitter counts short", [](MdlExpGeometry *g) { g->clouds[1].emitterCount = 1; }, MDL_LOAD_CLOUDS},
        {"emitter counts over", [](MdlExpGeometry *g) { g->clouds[1].emitterCount = 3; }, MDL_LOAD_CLOUDS},
        {"plane counts not adding up", [](MdlExpGeometry *g) { g->clouds[1].planeCount = 1; },
         MDL_LOAD_CLOUDS},
        {"cloud bone -3", [](MdlExpGeometry *g) { g->clouds[0].bone = -3; }, MDL_LOAD_CLOUDS},
    };
    for (const Case &c : cases) {
        // Every case starts from a new copy of the sample, so edits never add up and the code can
        // be traced to one change.
        MdlExpGeometry d = MdlExpSampleGeometry();
        c.edit(&d);
        Loaded l(d);
        EXPECT_EQ(l.code, c.code) << c.what;
        EXPECT_EQ(l.g.m_geoCount, 0u) << c.what;  // a failed load leaves the record empty
        EXPECT_TRUE(l.g.m_meshGeosets.empty()) << c.what;
        // The names were loaded before the chunk and are not part of what a failed load clears.
        EXPECT_EQ(l.g.m_baseTexNames.count, 2u) << c.what;
    }
}

TEST(MdlGeom, HeaderLimits) {
    struct Case {
        size_t at;
        uint32_t value, bytes, code;
    } cases[] = {
        {24, 255, 1, MDL_LOAD_MATERIALS}, {28, 128, 1, MDL_LOAD_MATERIALS}, {32, 8, 4, MDL_LOAD_MATERIALS},
        {68, 255, 4, MDL_LOAD_GEOSETS},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpSampleGeometry());
        // Copies the low bytes of the value, which for one-byte fields relies on a little-endian
        // host.
        std::memcpy(chunk.data() + c.at, &c.value, c.bytes);
        EXPECT_EQ(Loaded(chunk).code, c.code) << c.at;
    }
    std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpGeometry{});
    // One byte less than the smallest valid chunk is too short, and one byte more is reported as
    // left over.
    EXPECT_EQ(Loaded(std::vector<uint8_t>(chunk.begin(), chunk.end() - 1)).code, MDL_LOAD_SHORT);
    chunk.push_back(0);
    EXPECT_EQ(Loaded(chunk).code, MDL_LOAD_TRAILING);
    // The cloth section head alone does not fit.
    chunk.pop_back();
    // With the flag set the loader expects a cloth section, and four zero bytes are fewer than its
    // head needs.
    Put32(&chunk, 8, MDL_GEOM_SECTION_CLOTHS);
    chunk.insert(chunk.end(), {0, 0, 0, 0});
    EXPECT_EQ(Loaded(chunk).code, MDL_LOAD_CLOTHS);
    // Lightnings flagged without systems.
    Put32(&chunk, 8, MDL_GEOM_SECTION_LIGHTNINGS);
    EXPECT_EQ(Loaded(chunk).code, MDL_LOAD_LIGHTNINGS);
}

TEST(MdlGeom, EveryTruncationFails) {
    const std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpSampleGeometry());
    // Stops one short of the full size, since the complete chunk is valid. Length 0 is included.
    for (size_t n = 0; n < chunk.size(); ++n) {
        Loaded l(std::vector<uint8_t>(chunk.begin(), chunk.begin() + std::ptrdiff_t(n)));
        ASSERT_NE(l.code, 0u) << n;
    }
}

TEST(MdlGeom, RaisedCountsAndSizesFail) {
    const std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpSampleGeometry());
    // Every count and size of the header, by its width.
    const struct {
        size_t at;
        uint32_t bytes;
    } fields[] = {{24, 1}, {25, 1}, {26, 2}, {28, 1}, {29, 1}, {30, 2}, {48, 1}, {49, 1}, {50, 1}, {52, 4},
                  {56, 4}, {60, 4}, {64, 4}, {68, 4}, {72, 4}, {76, 2}, {78, 2}, {80, 2}, {82, 2}};
    for (const auto &f : fields) {
        // The steps range from one extra record to amounts that overflow narrow fields or make
        // huge byte sizes, so both the bounds checks and the size arithmetic are exercised.
        for (uint32_t raise : {1u, 0x7fu, 0xffffu, 0x7fffffffu}) {
            std::vector<uint8_t> c = chunk;
            if (MdlTestRaiseCount(&c, f.at, f.bytes, raise)) {  // not wrapped to no records
                // Any failure will do, because a wrong count shifts everything read after it and
                // the section that notices can vary.
                EXPECT_NE(Loaded(c).code, 0u) << f.at << " + " << raise;
            }
        }
    }
}

TEST(MdlGeom, RandomDamageNeverEscapes) {
    const std::vector<uint8_t> chunk = MdlWriteGeometryChunk(MdlExpSampleGeometry());
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 rng(62);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> c = chunk;
        const int hits = 1 + int(rng() % 4);
        // Hits land behind the 84-byte header. The header is damaged only in every third round,
        // which lets the other rounds reach the section checks.
        for (int i = 0; i < hits; ++i)
            c[84 + rng() % (c.size() - 84)] = uint8_t(rng());
        if (round % 3 == 0)
            c[rng() % 84] = uint8_t(rng());
        Loaded l(c);
        // Damage may leave a chunk valid, so success is allowed. What matters is that loading and
        // destroying the record stay within bounds.
        if (l.code) {
            EXPECT_EQ(l.g.m_geoCount, 0u);
        }
    }
    // Pure noise of 84 to 483 bytes, long enough to hold a header. No result is expected beyond
    // returning normally.
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> c(84 + rng() % 400);
        for (uint8_t &b : c)
            b = uint8_t(rng());
        Loaded l(c);
        (void)l;
    }
}

TEST(MdlGeom, MaterialConversions) {
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x1 | 0x2), 0u);      // both blend bits cancel, then no blend
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x1 | 0x800), 0x11u);  // 0x800 is 0x10
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x1 | 0x800 | 0x1000), 0u);  // 0x10 and 0x40 cancel, then no 0x78
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x4), 0u);           // 0x8 without 0x1 or 0x2
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x2 | 0x8000), 0x20000u);  // 0x2 alone has no blend; 0x20000 stays
    // 0x4 becomes 0x8, which belongs to 0x78, so this time 0x2 has a blend and is kept.
    EXPECT_EQ(MdlMtlConvertLayerFlags(0x2 | 0x4 | 0x8000), 0x2u | 0x8u | 0x20000u);
    EXPECT_EQ(MdlMtlModeCode(0x80 | 7), 5u);
    EXPECT_EQ(MdlMtlModeCode(10), 15u);
    // Mode 10 is the last one with a code of its own; from 11 on the result falls back to 0.
    EXPECT_EQ(MdlMtlModeCode(11), 0u);
    EXPECT_EQ(MdlMtlTexOp(12), 6u);
    EXPECT_EQ(MdlMtlTexOp(13), 0u);
    // 6 is MODEL_NUM_TEX_BLITIDS and stands for no slot. It results from a clear flag, a zero byte
    // or a byte out of range.
    EXPECT_EQ(MdlMtlBlitSlot(0, 3, 0), 6u);
    EXPECT_EQ(MdlMtlBlitSlot(1, 0, 0), 6u);
    // Bit 0x20 is carried over unchanged and only the number below it is lowered by one, from 3 to
    // 2.
    EXPECT_EQ(MdlMtlBlitSlot(1, 0x20 | 3, 0), 0x20u | 2u);
    EXPECT_EQ(MdlMtlBlitSlot(1, 5, 0), 6u);
    // Byte 5 gives slot 4 only when the texture slot has bit 0x80; without it the same byte means
    // none.
    EXPECT_EQ(MdlMtlBlitSlot(1, 5, 0x80), 4u);
    EXPECT_EQ(MdlMtlBlitSlot(1, 9, 0), 6u);
}

}  // namespace
