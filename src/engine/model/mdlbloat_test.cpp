/*
 * Runs MdlBloat end to end: writer helpers assemble a chunk file in memory, the call expands it
 * into numbered streams of a test archive, and the tests read those streams back. Input chunks
 * 3000 and 3001 reappear as 4000 and 4001 in stream 2, which the first test feeds to the real
 * loaders to compare the fields with the values written. The other cases cover the checksum, log
 * messages, repeated runs, the two-call state and damaged input. The fixture owns the archive and
 * the log queue, so both must be open before a test expands anything.
 */
#include "engine/model/mdlbloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlexpskel.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

// The failure message prints this id with six hex digits, as 0x004321, so the expected text in the
// short-chunk test depends on it.
constexpr uint32_t FILE_ID = 0x4321;

// googletest builds a new fixture object for each test, so streams and log lines of one test are
// not carried into the next through these members.
class MdlBloatTest : public testing::Test {
protected:
    void SetUp() override {
        files.Open("ksmdlb");
        log = LogQueueCreate(0);
    }
    // Undoes SetUp in reverse order: the log queue goes first, the archive last.
    void TearDown() override {
        LogQueueDestroy(log);
        files.Close();
    }
    // Copies the payload of one chunk out of a RIFF file held in memory. A file that cannot be
    // opened and a chunk that is absent both give an empty result, which the tests use as their
    // check for absence.
    static MdlBytes Chunk(const MdlBytes &file, uint32_t id) {
        HRiff r = RiffOpen(0, uint32_t(file.size()), file.data());
        if (!r)
            return {};
        // Starts at zero so that a failed lock, with a null pointer, makes the copy below an empty
        // range.
        uint32_t n = 0;
        const auto *p = static_cast<const uint8_t *>(RiffChunkLock(r, id, &n));
        // The bytes are copied before the unlock and the close, so the result does not depend on
        // the handle.
        MdlBytes out(p, p + n);
        if (p)
            RiffChunkUnlock(r, id);
        HandleClose(HandleToRec(r));
        return out;
    }
    CRtlTestArchive files;
    HLogQueue log = nullptr;
};

// Writer -> expansion -> loader: a model with every section the writer
// knows comes back as it was given.
MdlBytes Repeat(std::initializer_list<uint8_t> bytes) {
    // The list is copied once and in order: twelve listed bytes give a buffer of twelve.
    return MdlBytes(bytes);
}

// Appends to the end of the buffer, so successive calls lay a record down field by field.
void Put32(MdlBytes *b, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        MdlwU32(b, w);
}

void PutF(MdlBytes *b, std::initializer_list<float> values) {
    for (float f : values)
        MdlwF32(b, f);
}

// The sections are raw bytes, so the counts and references inside them have to be kept consistent
// by hand. A changed record size or count must be followed in the header words before it and in
// the offsets the first test reads.
MdlwGeometry RichGeometry() {
    MdlwGeometry g;
    g.sectionFlags = 0x1;  // skinned
    g.lod1 = 0.5f;
    g.header24 = Repeat({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});  // one material of one layer
    g.materials = Repeat({0, 0, 0, 0, 0, 0, 0, 1, /* layer */ 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // One light takes 28 bytes: a type byte, three colour bytes and six floats. The loaded copy is
    // compared over the same 28 bytes.
    MdlwU8(&g.lights, 1);
    g.lights.insert(g.lights.end(), {10, 20, 30});
    PutF(&g.lights, {2, 5, 50, 0, 0, 1});
    g.lightAnims.count = 1;
    // Light 1 with two colour keys and two keys in the next channel. Times are written in seconds
    // and load as 1/100000 s, so 1.5 is expected back as 150000.
    Put32(&g.lightAnims.bytes, {1, 0, 2, 2, 0, 0});
    PutF(&g.lightAnims.bytes, {0.5f, 1.5f});
    g.lightAnims.bytes.insert(g.lightAnims.bytes.end(), {1, 2, 3, 4, 5, 6});
    PutF(&g.lightAnims.bytes, {0, 1, 0.25f, 0.75f});

    MdlwCloth cloth;
    // Four vertices forming two triangles, with all four locked. The expanded record is expected
    // to carry flag 0x2, with which BuildCloths adds no reduced level.
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    cloth.indexes = {0, 1, 2, 2, 1, 3};
    cloth.lockCount = 4;
    cloth.words = {1, 2, 3, 4};
    g.cloths.push_back(cloth);
    // A hanging 4 × 4 sheet: a reduced level with transitions.
    MdlwCloth sheet;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sheet.vertices.insert(sheet.vertices.end(), {float(x), float(-y), 0});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // Corner a of a cell gives two triangles over the shared diagonal: for a = 0 they are
            // 0, 1, 4 and 4, 1, 5. Nine cells make 54 indexes.
            const uint16_t a = uint16_t(y * 4 + x);
            sheet.indexes.insert(sheet.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 4),
                                                       uint16_t(a + 1), uint16_t(a + 5)});
        }
    // Four locks need four words. The other 12 of the 16 vertices stay free, which leaves the
    // expansion something to reduce.
    sheet.lockCount = 4;
    sheet.words = {1, 2, 3, 4};
    sheet.bending = 1;
    sheet.softLocks = {{9, 255}};
    g.cloths.push_back(sheet);

    Put32(&g.lightnings, {1, 1, 1});
    MdlBytes system(48, 0);
    // Bytes 40 and 44 are the numbers of sources and targets of this system, and one record of
    // each follows. Their fill values 7 and 8 let the test recognise the last byte of each record.
    system[40] = 1;
    system[44] = 1;
    MdlwBytes(&g.lightnings, system);
    MdlwBytes(&g.lightnings, MdlBytes(24, 7));
    MdlwBytes(&g.lightnings, MdlBytes(16, 8));

    // A bent 8 × 8 grid: tangents, two coordinate sets crossing whole
    // numbers both ways, two groups, seams.
    MdlwGeoset s;
    s.flags = 0x8 | 0x20;
    s.setCount = 2;
    const int n = 8;
    // The sets are stored one after another, not interleaved: 64 pairs of set 0, then 64 of set 1.
    // In set 0 the first coordinate runs from -1.2 to 1.39 and the second from 0.5 down to -1.53.
    for (int set = 0; set < 2; ++set)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                s.coords.insert(s.coords.end(), {x * 0.37f - 1.2f + set, y * -0.29f + 0.5f});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float z = 0.3f * std::sin(x * 0.7f) * std::cos(y * 0.5f);
            s.positions.insert(s.positions.end(), {float(x), float(y), z});
            // Where x + y is a multiple of 3 the normal points down. Only x and y survive packing
            // as numbers, so these vertices show that the sign of z is kept too.
            float nx = -0.2f * std::cos(x * 0.7f), ny = 0.15f * std::sin(y * 0.5f), nz = (x + y) % 3 ? 1.0f : -1.0f;
            // Unit length matters because z is recovered from x and y after packing.
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            s.normals.insert(s.normals.end(), {nx / len, ny / len, nz / len});
            s.tangents.insert(s.tangents.end(), {1, 0, 0});
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const uint16_t a = uint16_t(y * n + x);
            s.indexes.insert(s.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + n), uint16_t(a + n),
                                               uint16_t(a + 1), uint16_t(a + n + 1)});
        }
    // The group sizes add up to the 64 vertices. The words 1 and 2 split the three transform ids
    // below: group 0 refers to id 0, group 1 to ids 3 and 5.
    s.groupVertices = {40, 24};
    s.groupWords = {1, 2};
    s.transformIds = {0, 3, 5};
    // Seams are triples of numbers, so this is two of them.
    s.seams = {0, 11, 12, 7, 13, 14};
    g.geosets.push_back(s);

    Put32(&g.meshes, {1, 3, 3});
    g.meshes.insert(g.meshes.end(), {0, 0, 1, 0, 2, 0});
    PutF(&g.meshes, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    // The index order is the reverse of the plain mesh above and the word 77 is a marker, so a
    // mix-up of the two sections would show.
    Put32(&g.leadMeshes, {1, 77, 3, 3});
    g.leadMeshes.insert(g.leadMeshes.end(), {2, 0, 1, 0, 0, 0});
    PutF(&g.leadMeshes, {0, 0, 1, 1, 0, 1, 0, 1, 1});
    Put32(&g.streaks, {1, 1, 0, 0, 2, 0});  // counts; system {_, material 0, bone 2, _}
    MdlwBytes(&g.streaks, MdlBytes(84, 0));
    Put32(&g.visLists, {1, 2, 0, 0, 1, 0});  // one list: geoset 0, light 0
    // The first word is the byte size of what follows the header: one 88-byte cloud and one
    // 80-byte emitter, 168 in all.
    Put32(&g.clouds, {88 + 80, 1, 1, 0});
    MdlBytes cloud(88, 0);
    cloud[4] = 1;  // bone 1
    cloud[80] = 1;
    MdlwBytes(&g.clouds, cloud);
    MdlBytes emitter(80, 0);
    emitter[16] = 9;
    MdlwBytes(&g.clouds, emitter);
    return g;
}

// Like RichGeometry, this keeps counts and offsets consistent by hand. It also leaves gaps on
// purpose, such as a missing cylinder slot and a bone without keys.
MdlwSkeleton RichSkeleton() {
    MdlwSkeleton s;
    // Records for slots 0 and 2 only. The loader is expected to fill slot 1 from the first record,
    // hence radius 10 there.
    Put32(&s.cylinders, {0});
    PutF(&s.cylinders, {10, 50, 0});
    Put32(&s.cylinders, {2});
    PutF(&s.cylinders, {3, 4, -1});
    s.actionPoints.count = 1;
    Put32(&s.actionPoints.bytes, {0x55, 0, 0, 0, 1, 0});
    MdlwBone bone;
    bone.record[12] = 0;
    bone.posTimes = {0, 100, 250};
    bone.posValues = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    bone.rotTimes = {0, 400, 800};
    const float h = std::sqrt(0.5f);
    // Components are stored with w last: no rotation, a quarter turn about x, and a unit
    // quaternion whose w is negative. The last one may come back with all signs turned.
    bone.rotations = {0, 0, 0, 1, h, 0, 0, h, 0.5f, -0.5f, 0.5f, -0.5f};
    bone.scaleTimes = {10, 20};
    bone.scaleValues = {1, 1, 1, 2, 2, 2};
    s.bones.push_back(bone);
    MdlwBone still;
    still.record[12] = 1;
    s.bones.push_back(still);
    s.timeTicks = {0, 300, 600};
    s.timeCodes = {4, 5, 6};
    // The fourth and fifth values are a half-open range into the shared time lists. Sequence 100
    // takes entries 0 and 1, and sequence 200 takes entry 2, whose code is 6.
    s.sequences.push_back({100, 0, 1000, 0, 2, 0.5f, 30});
    s.sequences.push_back({200, 1000, 2000, 2, 3, 0, 0});
    s.transformLists.count = 1;
    Put32(&s.transformLists.bytes, {0, 100, 1, 2, 1, 2});
    // The events are out of order on purpose and name sequences by id. Ids 200 and 100 become
    // indexes 1 and 0, so the event at time 20 has to move to the front.
    s.sounds.push_back({50, 200, 0, 1});
    s.sounds.push_back({70, MDL_SOUND_NO_SEQUENCE_ID, 0, 0});
    s.sounds.push_back({20, 100, 0, 0, 2.5f, {1, -2, 3}});
    Put32(&s.soundFiles, {1, 0, 9});
    s.colourTracks.count = 1;
    // Key 5, two keys, times 0 and 10, then one four-byte colour for each key. The float, byte and
    // vector tracks below use the same head.
    Put32(&s.colourTracks.bytes, {5, 2, 0, 10});
    s.colourTracks.bytes.insert(s.colourTracks.bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    MdlwTexAnim tex;
    tex.head[16] = 0x77;
    tex.transTimes = {0, 40};
    tex.transValues = {0, 0, 0, 0.5f, 0, 0};
    s.texAnims.push_back(tex);
    s.floatTracks.count = 1;
    Put32(&s.floatTracks.bytes, {6, 2, 0, 5});
    PutF(&s.floatTracks.bytes, {1, 2});
    s.byteTracks.count = 1;
    Put32(&s.byteTracks.bytes, {7, 2, 0, 5});
    s.byteTracks.bytes.insert(s.byteTracks.bytes.end(), {1, 0});
    s.vectorTracks.count = 1;
    Put32(&s.vectorTracks.bytes, {8, 2, 0, 5});
    PutF(&s.vectorTracks.bytes, {1, 2, 3, 4, 5, 6, 7, 8});
    s.cloudScaleTracks.count = 1;
    Put32(&s.cloudScaleTracks.bytes, {9, 2, 0, 5});
    PutF(&s.cloudScaleTracks.bytes, {1, 3});
    s.visTracks.count = 1;
    Put32(&s.visTracks.bytes, {3, 2, 1, 0, 50});
    s.eventTimes = {10, 20};
    s.eventTypes = {0, 1};
    s.eventIndexes = {0, 4};
    return s;
}

// Float k of a record at any alignment.
float F(const uint8_t *p, uint32_t k = 0) {
    return MdlReadF32(p + 4 * k);
}

// Sends the rich model through writer, expansion and loaders, then compares section by section. A
// load result of 0 means success. ASSERT guards the counts, so that a wrong one ends the test
// before the arrays behind it are read.
TEST_F(MdlBloatTest, WrittenModelExpandsAndLoadsAsGiven) {
    const MdlwGeometry gIn = RichGeometry();
    const MdlwSkeleton sIn = RichSkeleton();
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(gIn)}, {3001, MdlwSkeletonChunk(sIn)}});
    ASSERT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr)) << MdlTestLogLines(log).size();
    MdlBytes expanded = MdlTestReadStream(FILE_ID, 2);

    CModelGeometry g;
    MdlTestGeometryNames(&g);
    ASSERT_EQ(MdlTestLoadGeometry(&g, Chunk(expanded, 4000)), 0u);
    ASSERT_EQ(g.m_lightCount, 1u);
    EXPECT_EQ(MdlBytes(g.m_lights, g.m_lights + 28), gIn.lights);
    ASSERT_EQ(g.m_lightAnimCount, 1u);
    const MdlLightAnim &anim = g.m_lightAnims[0];
    EXPECT_EQ(anim.lightId, 1u);
    EXPECT_EQ(anim.times[0][1], 150000);
    EXPECT_EQ(anim.colours[5], 6);
    EXPECT_EQ(anim.times[1][1], 100000);
    EXPECT_EQ(anim.values[0][1], 0.75f);
    ASSERT_EQ(g.m_layeredMtls.mtlCount, 1u);
    EXPECT_EQ(g.m_layeredMtls.mtls[0].layerCount, 1u);
    ASSERT_EQ(g.m_clothCount, 2u);
    EXPECT_EQ(MdlRead16(g.m_clothHdrs[1] + 20), 16u);
    EXPECT_FALSE(g.m_clothHdrs[1][12] & 0x2);
    // Offset 20 of a cloth head holds the full vertex count and offset 40 that of the reduced
    // level, so the sheet must have lost some of its 16 vertices.
    EXPECT_LT(MdlRead16(g.m_clothHdrs[1] + 40), 16u);
    const uint8_t *cloth = g.m_clothHdrs[0];
    EXPECT_EQ(MdlRead16(cloth + 20), 4u);
    EXPECT_EQ(MdlRead32(cloth + 26), 4u);
    EXPECT_TRUE(cloth[12] & 0x2);
    // Float 10 of the positions is the y of vertex 3, the corner at (1, 1, 0).
    EXPECT_EQ(F(cloth + 46 + 4 * 2 + 4 * 4, 10), 1.0f);  // after group, transform and four words
    EXPECT_EQ(g.m_lightningSystemCount, 1u);
    EXPECT_EQ(g.m_lightningSources[23], 7);
    EXPECT_EQ(g.m_lightningTargets[15], 8);

    ASSERT_EQ(g.m_geoCount, 1u);
    const MdlwGeoset &sIn0 = gIn.geosets[0];
    const MdlGeoset &geo = g.m_geoHdrs[0];
    const uint32_t vertexCount = uint32_t(sIn0.positions.size() / 3);
    EXPECT_EQ(geo.flags, 1u);
    ASSERT_EQ(geo.vertexCount, vertexCount);
    ASSERT_EQ(geo.indexCount[0], sIn0.indexes.size());
    EXPECT_TRUE(std::equal(sIn0.indexes.begin(), sIn0.indexes.end(), geo.indexes[0]));
    // Level 1 must be smaller, and level 2 equals it. The lower levels draw from the vertex array
    // of level 0, so their indexes are checked against the full vertex count.
    EXPECT_LT(geo.indexCount[1], geo.indexCount[0]);
    EXPECT_EQ(geo.indexCount[2], geo.indexCount[1]);
    for (uint32_t i = 0; i < geo.indexCount[1]; ++i)
        ASSERT_LT(geo.indexes[1][i], vertexCount);
    const uint32_t fvf = geo.fvf;
    ASSERT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(2));
    ASSERT_EQ(geo.stride, GrFvfGetVertexSize(fvf));
    // The size of a vertex holding only the fields before the normal is the offset of the normal.
    // This relies on the fields lying in the order of their format bits.
    const uint32_t normalAt = GrFvfGetVertexSize(fvf & (GR_FVF_POSITION | GR_FVF_GROUP));
    const uint32_t tangentAt = GrFvfGetVertexSize(fvf & 0xf);
    // Packed normals keep x to 1/32767 and y to 1/16383; z follows from both.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t *vertex = geo.vertices + geo.stride * v;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(F(vertex, k), sIn0.positions[3 * v + k]) << v;
            EXPECT_NEAR(F(vertex + normalAt, k), sIn0.normals[3 * v + k], 1e-3) << v;
            EXPECT_NEAR(F(vertex + tangentAt, k), sIn0.tangents[3 * v + k], 1e-3) << v;
        }
        // The group index follows the three position floats. The first group has 40 vertices, so
        // vertex 39 reads 0 and vertex 40 reads 1.
        EXPECT_EQ(MdlRead32(vertex + 12), v < 40 ? 0u : 1u) << v;
        for (uint32_t set = 0; set < 2; ++set) {
            const uint8_t *uv = vertex + GrFvfGetTexCoordOffset(fvf, set);
            // The loaded vertex interleaves its sets while the source stores them one after
            // another, so set 1 of vertex v is found at pair 64 + v of the source.
            EXPECT_NEAR(F(uv, 0), sIn0.coords[2 * (set * vertexCount + v)], 2e-5) << v;
            EXPECT_NEAR(F(uv, 1), sIn0.coords[2 * (set * vertexCount + v) + 1], 2e-5) << v;
        }
    }
    EXPECT_EQ(std::vector<uint32_t>(geo.groups, geo.groups + geo.groupCount), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(geo.boneRefs, geo.boneRefs + geo.boneRefCount),
              (std::vector<uint32_t>{0, 3, 5}));
    EXPECT_EQ(std::vector<uint32_t>(geo.seams, geo.seams + 3 * geo.seamCount), sIn0.seams);
    // One more than the highest transform id used, which is 5.
    EXPECT_EQ(g.m_neededTransforms, 6u);

    ASSERT_EQ(g.m_meshCount, 1u);
    EXPECT_EQ(g.m_meshes[0].positions[3], 1.0f);
    ASSERT_EQ(g.m_leadMeshCount, 1u);
    EXPECT_EQ(g.m_leadMeshes[0].word, 77u);
    EXPECT_EQ(g.m_leadMeshes[0].indexes[0], 2u);
    EXPECT_EQ(g.m_streakSystemCount, 1u);
    EXPECT_EQ(g.m_streakCount, 1u);
    ASSERT_EQ(g.m_visListCount, 1u);
    EXPECT_EQ(g.m_visLists[0].count, 2u);
    EXPECT_EQ(g.m_visLists[0].entries[2], 1u);
    ASSERT_EQ(g.m_cloudCount, 1u);
    EXPECT_EQ(g.m_emitterCount, 1u);
    EXPECT_EQ(g.m_emitters[16], 9);

    CModelSkeleton s;
    MdlTestSkeletonNames(&s);
    ASSERT_EQ(MdlTestLoadSkeleton(&s, Chunk(expanded, 4001)), 0u);
    EXPECT_EQ(s.m_cylinders[0].top, 50.0f);
    EXPECT_EQ(s.m_cylinders[1].radius, 10.0f);  // no slot-1 record: the first one
    EXPECT_EQ(s.m_cylinders[2].bottom, -1.0f);
    ASSERT_EQ(s.m_actionPointCount, 1u);
    EXPECT_EQ(MdlRead32(s.m_actionPoints), 0x55u);
    ASSERT_EQ(s.m_geoAnimCount, 2u);
    EXPECT_EQ(s.m_bones[1].flags, 1u);
    const MdlwBone &bIn = sIn.bones[0];
    const uint8_t *track = s.m_bones[0].track;
    // The track begins with three 16-bit counts for position, rotation and scale keys. For each
    // channel the times come first and then the values, and p is stepped over them: 12 bytes for
    // three times, 36 for nine floats, 48 for three quaternions.
    ASSERT_EQ(MdlRead16(track), 3u);
    ASSERT_EQ(MdlRead16(track + 2), 3u);
    ASSERT_EQ(MdlRead16(track + 4), 2u);
    const uint8_t *p = track + 6;
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(MdlRead32(p + 4 * k), bIn.posTimes[k]);
    p += 12;
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(F(p, k), bIn.posValues[k]);
    p += 36;
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(MdlRead32(p + 4 * k), bIn.rotTimes[k]);
    p += 12;
    // One angle code is 2π/65535: a quaternion comes back within about 1e-4
    // per component, up to its sign.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint8_t *q = p + 16 * k;
        const float *want = &bIn.rotations[4 * k];
        // A quaternion and its negative are the same rotation. A negative dot product means the
        // signs came back turned, and the comparison turns them again.
        float dot = 0;
        for (uint32_t c = 0; c < 4; ++c)
            dot += F(q, c) * want[c];
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR((dot < 0 ? -1 : 1) * F(q, c), want[c], 2e-4) << k << " " << c;
    }
    p += 48;
    EXPECT_EQ(MdlRead32(p + 4), 20u);
    // Two scale times take 8 bytes, and float 3 after them is x of the second key.
    EXPECT_EQ(F(p + 8, 3), 2.0f);

    ASSERT_EQ(s.m_seqCount, 2u);
    EXPECT_EQ(s.m_sequences[0].id, 100u);
    EXPECT_EQ(s.m_sequences[0].loop, 30u);
    EXPECT_EQ(s.m_sequences[0].param, 0.5f);
    EXPECT_EQ(s.m_sequences[0].timeCount, 2u);
    EXPECT_EQ(s.m_sequences[1].times[0].code, 6u);
    EXPECT_EQ(s.m_sequences[1].start, 1000u);
    ASSERT_EQ(s.m_transformListCount, 1u);
    EXPECT_EQ(MdlRead32(s.m_transformLists[0] + 20), 2u);

    // Events by sequence index, then time; the one of no sequence last.
    ASSERT_EQ(s.m_soundEventCount, 3u);
    EXPECT_EQ(std::vector<uint32_t>(s.m_soundEventSeqs, s.m_soundEventSeqs + 3),
              (std::vector<uint32_t>{0, 1, MDL_SOUND_NO_SEQUENCE}));
    EXPECT_EQ(MdlRead32(s.m_soundEvents), 20u);
    EXPECT_EQ(MdlReadF32(s.m_soundEvents + 8), 2.5f);
    EXPECT_EQ(int16_t(MdlRead16(s.m_soundEvents + 14)), -2);
    // Sound event records are 18 bytes long, so offset 18 is the second record and offset 36 the
    // third.
    EXPECT_EQ(MdlRead32(s.m_soundEvents + 18), 50u);
    EXPECT_EQ(MdlRead32(s.m_soundEvents + 18 + 4), 1u);
    EXPECT_EQ(MdlRead32(s.m_soundEvents + 36), 0u);  // time of the event of no sequence
    ASSERT_EQ(s.m_soundFileCount, 1u);
    EXPECT_EQ(MdlRead32(s.m_soundFiles + 8), 9u);

    ASSERT_EQ(s.m_texAnimCount, 1u);
    EXPECT_EQ(s.m_texAnims[0].id, 0x77u);
    // The times start after a 4-byte head, so the second is at offset 8 and the values begin at
    // 12. Float 3 there is x of the second key.
    EXPECT_EQ(MdlRead32(s.m_texAnims[0].track + 4 + 4), 40u);
    EXPECT_EQ(F(s.m_texAnims[0].track + 12, 3), 0.5f);
    const struct {
        const MdlTrackList *loaded;
        const MdlwRecords *given;
    } tables[] = {{&s.m_colourTracks, &sIn.colourTracks}, {&s.m_cloudScaleTracks, &sIn.cloudScaleTracks},
                  {&s.m_floatTracks, &sIn.floatTracks},   {&s.m_byteTracks, &sIn.byteTracks},
                  {&s.m_vectorTracks, &sIn.vectorTracks}, {&s.m_visTracks, &sIn.visTracks}};
    for (const auto &t : tables) {
        ASSERT_EQ(t.loaded->size(), 1u);
        // The loaded table holds only start pointers, so the length is taken from the bytes given.
        // These tracks must come through byte for byte.
        EXPECT_EQ(MdlBytes((*t.loaded)[0], (*t.loaded)[0] + t.given->bytes.size()), t.given->bytes);
    }
    ASSERT_EQ(s.m_eventCount, 2u);
    EXPECT_EQ(s.m_eventTimes[1], 20);
    EXPECT_EQ(std::vector<uint32_t>(s.m_events, s.m_events + 4), (std::vector<uint32_t>{0, 0, 1, 4}));
}

// Fixed results that tie the checksum down. Zero length is accepted with a null pointer, and two
// zero bytes still change the value from that of empty input.
TEST(MdlBloatChecksum, KnownVectors) {
    EXPECT_EQ(MdlDecompChecksum(0, nullptr), 0xa20b56f5u);
    EXPECT_EQ(MdlDecompChecksum(3, "abc"), 0x105abcf6u);
    const uint8_t zeros[2] = {0, 0};
    EXPECT_EQ(MdlDecompChecksum(2, zeros), 0x882d5bd4u);
}

// Without a 3001 chunk there must be no 4001. Stream 11 is written all the same, with the class
// flags as the middle word of its 12-byte chunk 4012.
TEST_F(MdlBloatTest, GeometryOnlyFileGivesChunk4000AndClassFlags) {
    MdlwGeometry g;
    g.classFlags = 0x1234;
    g.geosets.push_back(MdlwQuadGeoset());
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}});
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    MdlBytes expanded = MdlTestReadStream(FILE_ID, 2);
    ASSERT_FALSE(expanded.empty());
    EXPECT_EQ(expanded[4], 2);
    MdlBytes geom = Chunk(expanded, 4000);
    ASSERT_GE(geom.size(), 84u);
    EXPECT_EQ(MdlGetU32(geom.data()), 38u);
    EXPECT_EQ(MdlGetU32(geom.data() + 68), 1u);
    EXPECT_TRUE(Chunk(expanded, 4001).empty());
    MdlBytes collision = MdlTestReadStream(FILE_ID, 11);
    EXPECT_EQ(collision[4], 2);
    MdlBytes flags = Chunk(collision, 4012);
    ASSERT_EQ(flags.size(), 12u);
    EXPECT_EQ(MdlGetU32(flags.data()), 1u);
    EXPECT_EQ(MdlGetU32(flags.data() + 4), 0x1234u);
    EXPECT_EQ(MdlGetU32(flags.data() + 8), 0u);
    EXPECT_TRUE(Chunk(collision, 4004).empty());
}

// A geometry chunk of four bytes is accepted and gives nothing. The longer malformed chunks fail
// with two log lines, yet stream 11 is still written in each case.
TEST_F(MdlBloatTest, ShortGeometryChunksAndBadVersionsAreReported) {
    const struct {
        uint32_t id;
        MdlBytes chunk;
        bool ok;
        uint32_t checksum;
    } cases[] = {
        {3000, MdlBytes(4, 7), true, 0},
        {3000, MdlBytes(20, 0), false, MdlDecompChecksum(20, MdlBytes(20, 0).data())},
        {3004, MdlwNameList({u"a.wav"}, 2), false, 0},
        {3002, {2, 0, 0, 0, 5, 0, 0, 0}, false, 0},  // five records announced, none there
        {3007, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},  // no entries
    };
    for (const auto &c : cases) {
        MdlBytes file = MdlwChunkFile(2, {{c.id, c.chunk}});
        // Empties the queue, so that the two lines counted below belong to this case alone.
        MdlTestLogLines(log);
        EXPECT_EQ(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr), c.ok) << c.id;
        auto lines = MdlTestLogLines(log);
        MdlBytes expanded = MdlTestReadStream(FILE_ID, 2);
        EXPECT_TRUE(Chunk(expanded, 4000).empty());
        EXPECT_TRUE(Chunk(expanded, 4006).empty());
        EXPECT_FALSE(MdlTestReadStream(FILE_ID, 11).empty());
        if (!c.ok) {
            ASSERT_EQ(lines.size(), 2u) << c.id;
            EXPECT_EQ(lines[0], "Model Decomp failed on '0x004321' chunk " + std::to_string(c.id) + " size " +
                                    std::to_string(c.chunk.size()) + " flags 0");
            // Zero in the table means that the checksum line is not compared for this case.
            if (c.checksum) {
                char text[32];
                snprintf(text, sizeof text, "checksum %x", c.checksum);
                EXPECT_EQ(lines[1], text);
            }
        }
    }
}

// A file of type 3 counts as success but leaves no streams and no state, even though it holds a
// valid chunk number.
TEST_F(MdlBloatTest, OtherFileTypesWriteNothing) {
    MdlBytes file = MdlwChunkFile(3, {{3000, MdlwGeometryChunk({})}});
    uint32_t state = 0;
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), &state));
    EXPECT_EQ(state, 0u);
    EXPECT_FALSE(FileExists(nullptr, FILE_ID, 2));
    EXPECT_FALSE(FileExists(nullptr, FILE_ID, 11));
}

TEST_F(MdlBloatTest, UnwritableStreamsReportFailure) {
    ArchiveSetDefault(nullptr);
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk({})}});
    uint32_t state = 0;
    EXPECT_FALSE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), &state));
    EXPECT_EQ(state, 0u);
    // The checks above are EXPECTs, which do not leave the test, so the default archive is put
    // back even when one fails.
    ArchiveSetDefault(files.Get());
}

// For type 2 one call does all the work and the state stays zero. For type 5 the first call writes
// stream 2 and leaves a nonzero state. A second call with that state writes chunk 4003 unchanged
// as stream 1 and sets the state back to zero.
TEST_F(MdlBloatTest, TwoCallProtocolKeepsTheStateOfImpostorFilesOnly) {
    MdlwGeometry g;
    g.geosets.push_back(MdlwQuadGeoset());
    MdlBytes model2 = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}});
    uint32_t state = 0;
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(model2.size()), model2.data(), &state));
    EXPECT_EQ(state, 0u);

    MdlBytes model5 = MdlwChunkFile(5, {{3000, MdlwGeometryChunk(g)}, {4003, {1, 2, 3}}});
    // A second id keeps the streams of the first model from satisfying the checks on this one.
    const uint32_t id = FILE_ID + 1;
    EXPECT_TRUE(MdlBloat(id, uint32_t(model5.size()), model5.data(), &state));
    EXPECT_NE(state, 0u);
    EXPECT_FALSE(MdlTestReadStream(id, 2).empty());
    EXPECT_TRUE(MdlTestReadStream(id, 1).empty());
    // The second call writes only the impostor streams.
    FileDelete(nullptr, id);
    EXPECT_TRUE(MdlBloat(id, uint32_t(model5.size()), model5.data(), &state));
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(MdlTestReadStream(id, 1), (MdlBytes{1, 2, 3}));
    EXPECT_FALSE(FileExists(nullptr, id, 12));
    EXPECT_FALSE(FileExists(nullptr, id, 2));
}

// Both detail levels are requested on an uneven 6 × 6 grid, so the reduction has real choices to
// make. Anything left over from the first run, or an order that varies, would show as a difference
// in the second.
TEST_F(MdlBloatTest, OneFileAlwaysExpandsToTheSameBytes) {
    MdlwGeometry g;
    g.lod1 = 0.5f;
    g.lod2 = 2.0f;
    MdlwGeoset grid;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            grid.positions.insert(grid.positions.end(), {float(x), float(y), float((x * y) % 3) * 0.1f});
            grid.normals.insert(grid.normals.end(), {0, 0, 1});
            grid.coords.insert(grid.coords.end(), {x / 5.0f, y / 5.0f});
        }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            uint16_t a = uint16_t(y * 6 + x);
            grid.indexes.insert(grid.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 6), uint16_t(a + 6),
                                                     uint16_t(a + 1), uint16_t(a + 7)});
        }
    grid.setCount = 1;
    grid.groupVertices = {36};
    g.geosets.push_back(grid);
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}, {3001, MdlwSkeletonChunk(MdlwSampleSkeleton())}});
    ASSERT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    MdlBytes first2 = MdlTestReadStream(FILE_ID, 2), first11 = MdlTestReadStream(FILE_ID, 11);
    ASSERT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    EXPECT_EQ(MdlTestReadStream(FILE_ID, 2), first2);
    EXPECT_EQ(MdlTestReadStream(FILE_ID, 11), first11);
    EXPECT_FALSE(Chunk(first2, 4001).empty());
    EXPECT_EQ(Chunk(first11, 4007).size(), 8u + 16u);
}

TEST_F(MdlBloatTest, DamagedFilesFailCleanly) {
    MdlwGeometry g;
    g.lod1 = 0.5f;
    g.geosets.push_back(MdlwQuadGeoset());
    MdlBytes geom = MdlwGeometryChunk(g), skel = MdlwSkeletonChunk(MdlwSampleSkeleton());
    // Every truncation of each chunk.
    for (const MdlBytes *chunk : {&geom, &skel}) {
        // A chunk cut to at most four bytes counts as empty and succeeds. Every longer cut, up to
        // one byte short, has to be refused.
        for (size_t n = 0; n < chunk->size(); ++n) {
            MdlBytes cut(chunk->begin(), chunk->begin() + ptrdiff_t(n));
            MdlBytes file = MdlwChunkFile(2, {{chunk == &geom ? 3000u : 3001u, cut}});
            bool ok = MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr);
            EXPECT_EQ(ok, n <= 4) << n;
        }
    }
    // Random bytes and raised counts.
    uint32_t x = 99;
    for (int round = 0; round < 300; ++round) {
        MdlBytes chunk = round % 2 ? geom : skel;
        for (int k = 0; k < 4; ++k) {
            // The fixed seed makes a failing round repeatable. The first step gives x =
            // 1873839200, so byte 7319684 modulo the chunk size becomes 251.
            x = x * 1103515245u + 12345u;
            chunk[(x >> 8) % chunk.size()] = uint8_t(x >> 20);
        }
        MdlBytes file = MdlwChunkFile(2, {{round % 2 ? 3000u : 3001u, chunk}});
        // The result is ignored because a changed byte may still leave a valid chunk. What counts
        // is that the call returns.
        MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr);
    }
    MdlTestLogLines(log);
}

}  // namespace
