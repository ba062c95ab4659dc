/*
 * Runs the collision queries on a model of two flat squares, and the stream readers on files put
 * together chunk by chunk. In the first half a test writes a geometry, creates an instance of it,
 * mostly away from the origin, and probes it in world space, so that an answer lacking the world
 * transform would show. In the second half bytes are stored as a stream, opened and read into
 * outputs that often hold something beforehand, which tells what a reader sets from what it leaves
 * alone. Up is -z, so the higher surface has the smaller z.
 */
#include "engine/model/testsupport/mdlupdtest.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/model/write/mdlcollwrite.h"

namespace {

// A square of two triangles at height h (z = -h), x from x0 to x1, y from
// -10 to 10.
MdlExpMesh Square(float x0, float x1, float h) {
    // The triangles share the diagonal from corner 0 to corner 2. In the order 0, 2, 1 the edges
    // (w, 20) and (w, 0) have a cross product of -20w along z, which is the upward side; swapping
    // two indexes would turn the triangle face down.
    MdlExpMesh m;
    m.positions = {x0, -10, -h, x1, -10, -h, x1, 10, -h, x0, 10, -h};
    m.indexes = {0, 2, 1, 0, 3, 2};  // facing up (-z): what a probe from above meets
    return m;
}

// Layer 1: the square over x -10..10 five units up; layer 2: a wider one
// twenty units up, nearer to anything coming from above.
MdlExpGeometry TwoLayers() {
    MdlExpGeometry g = MdlUpdQuad();
    g.meshes = {Square(-10, 10, 5), Square(-10, 30, 20)};
    return g;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The same sum as TriangleChecksum in mdlcollide.cpp, worked out separately: it starts at the
// number of vertices, then shifts by four bits and mixes in the coordinate bits for each vertex. A
// change to that formula has to be made here too.
uint32_t Checksum(const std::vector<float> &xyz) {
    uint32_t sum = uint32_t(xyz.size() / 3);
    for (size_t i = 0; i < xyz.size(); i += 3)
        sum = (sum << 4) ^ Bits(xyz[i + 2]) ^ Bits(xyz[i]) ^ Bits(xyz[i + 1]);
    return sum;
}

// The vertices are read as three floats each, which holds only for the position-only format, hence
// the check on fvf. The result is a copy and stays usable after the geoset is replaced.
std::vector<float> GeosetPositions(HGrGeoset geoset) {
    const CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
    uint32_t count = 0, fvf = 0;
    const void *vertices = nullptr;
    GrGeosetGetVertexData(IGrIdObjectGetId(geo), &count, &vertices, &fvf);
    EXPECT_EQ(fvf, GR_FVF_POSITION);
    const auto *f = static_cast<const float *>(vertices);
    return std::vector<float>(f, f + 3 * size_t(count));
}

class MdlCollideTest : public MdlUpdTest {
protected:
    void TearDown() override {
        for (HFile f : openFiles)
            FileClose(f);
        MdlUpdTest::TearDown();
    }
    HModel TwoLayerModel(uint32_t id, const float position[3]) {
        return Create(Write(id, TwoLayers(), {}), MODEL_CREATE_NO_FADE_IN | MODEL_CREATE_NO_SOUNDS, position);
    }
    // The bytes as the collision stream of a file id of their own, opened.
    HFile OpenStream(const MdlBytes &bytes) {
        // Ids count up from 0x7100, above the fixed ids in the tests, which end at 0x7031, so a
        // stream written here does not replace one of theirs. TearDown closes the file, so callers
        // must not.
        const uint32_t id = nextId++;
        MdlTestWriteStream(id, MDL_STREAM_COLLISION, bytes);
        HFile f = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, nullptr);
        EXPECT_NE(f, nullptr);
        openFiles.push_back(f);
        return f;
    }
    bool Logged(const std::string &text) {
        for (const std::string &line : MdlTestLogLines(log))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    uint32_t nextId = 0x7100;
    std::vector<HFile> openFiles;
};

TEST_F(MdlCollideTest, RayReportsTheFirstLayerItMeetsNotTheNearest) {
    // At x 100 layer 1 spans 90 to 110 at z -5, and layer 2 spans 90 to 130 at z -20. Straight
    // down from z -100 that makes 95 to layer 1 and 80 to layer 2.
    const float at[3] = {100, 0, 0};
    HModel h = TwoLayerModel(0x7001, at);
    const float down[3] = {0, 0, 1};
    struct Case {
        float x, y;
        uint32_t hit, layer;
        float dist;
    } cases[] = {
        // Both layers under the ray: layer 1 answers at its own distance
        // although layer 2 lies 15 units nearer.
        {105, 0, 1, 1, 95},
        {120, 0, 1, 2, 80},  // only layer 2 is there
        {0, 0, 0, 0, 1000},  // the model's own origin is not the world's
    };
    for (const Case &c : cases) {
        const float start[3] = {c.x, c.y, -100};
        float dist = 1000;
        uint32_t layer = 77;
        EXPECT_EQ(ModelIntersectCollision(h, start, down, 0, &dist, &layer), c.hit) << c.x;
        EXPECT_EQ(layer, c.layer) << c.x;
        EXPECT_NEAR(dist, c.dist, 1e-3f) << c.x;
    }
    // A distance too short to reach any layer is a miss and keeps the caller's.
    const float start[3] = {105, 0, -100};
    // The nearer layer lies at 80, so 50 reaches neither. ModelIntersectCollision puts the given
    // distance back before it tries each layer.
    float dist = 50;
    uint32_t layer = 77;
    EXPECT_EQ(ModelIntersectCollision(h, start, down, 0, &dist, &layer), 0u);
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(dist, 50.0f);
}

TEST_F(MdlCollideTest, HeightProbesOneLayerFromHighAbove) {
    const float at[3] = {100, 0, 7};
    HModel h = TwoLayerModel(0x7002, at);
    // Layer 1 ends at x 110. A probe at 111 passes one unit beside it: a radius of 0 misses, a
    // radius of 2 touches the edge.
    struct Case {
        float x;
        uint32_t layer;
        float radius;
        uint32_t hit;
        float height;
    } cases[] = {
        {100, 1, 0, 1, 7 - 5},
        {100, 2, 0, 1, 7 - 20},
        {100, 3, 0, 0, 0},  // a model with two layers has no layer 3
        {125, 1, 0, 0, 0},  // beside layer 1
        {125, 2, 0, 1, 7 - 20},
        {111, 1, 0, 0, 0},
        {111, 1, 2, 1, 7 - 5},  // the column's radius reaches the edge
    };
    for (const Case &c : cases) {
        // At z 1000 the point lies below both layers, yet they are met, because the probe starts
        // 12000 higher at -11000. The height is start plus distance, for layer 1 -11000 + 11002 =
        // 2. Floats of that size are about 0.001 apart, so the tolerance is 0.01.
        const float point[3] = {c.x, 0, 1000};
        // The height is written only on a hit, so this value has to survive a miss.
        float height = 12345;
        EXPECT_EQ(ModelGetCollisionHeight(h, point, c.layer, c.radius, &height), c.hit) << c.x << " " << c.layer;
        EXPECT_NEAR(height, c.hit ? c.height : 12345.0f, 1e-2f) << c.x << " " << c.layer;
    }
}

// The map's ray asks every layer and keeps the nearest hit.
TEST_F(MdlCollideTest, WalkableRayAnswersTheNearestLayer) {
    const float at[3] = {100, 0, 0};
    HModel h = TwoLayerModel(0x7005, at);
    const float down[3] = {0, 0, 1};
    // With 1000 given, layer 1 shortens the distance to 95 and layer 2 then to 80, so the last
    // layer to hit is the nearest. Listed the other way round, 95 would not beat 80 and the answer
    // would be the same surface.
    struct Case {
        float x, given;
        bool hit;
        uint32_t layer;
        float dist;
    } cases[] = {
        {105, 1000, true, 2, 80},   // layer 2 lies 15 units above layer 1
        {120, 1000, true, 2, 80},   // only layer 2 is there
        {105, 90, true, 2, 80},     // layer 1 is out of reach, layer 2 is not
        {105, 50, false, 0, 50},    // neither: the distance stays
        {0, 1000, false, 0, 1000},  // beside the model
    };
    for (const Case &c : cases) {
        const float start[3] = {c.x, 0, -100};
        float dist = c.given;
        uint32_t layer = 77;
        EXPECT_EQ(ModelIntersectLayers(h, start, down, 0.0f, &dist, &layer), c.hit) << c.x << " " << c.given;
        EXPECT_EQ(layer, c.layer) << c.x << " " << c.given;
        EXPECT_NEAR(dist, c.dist, 1e-3f) << c.x << " " << c.given;
    }
}

// Heights of one layer under a point, no higher than the limit: the probe
// starts at the limit when that is lower than 12000 above the point.
TEST_F(MdlCollideTest, LayerHeightIsTakenBelowTheLimit) {
    const float at[3] = {100, 0, 7};
    HModel h = TwoLayerModel(0x7006, at);  // layer 1 at z 2, layer 2 at z -13
    // Infinity is greater than the usual start and takes its place, and a start that is not finite
    // is refused. The comparison is false for NaN, so the usual start stays and layer 1 is found.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The usual start is 1000 - 12000 = -11000. Limits of -inf and -20000 lie above it and change
    // nothing, while -20 moves the start to 7 units over layer 2. A limit of 2 starts exactly on
    // layer 1 and still meets it; 3 starts below it and misses.
    struct Case {
        uint32_t layer;
        float limit;
        bool hit;
        float height;
    } cases[] = {
        {1, -inf, true, 2},  {1, -20000, true, 2}, {1, 2, true, 2},  {1, 1.5f, true, 2},
        {1, 3, false, 0},    {2, -20, true, -13},  {2, 0, false, 0}, {3, -inf, false, 0},
        {1, inf, false, 0},  {1, nan, true, 2},  // no limit to speak of
    };
    for (const Case &c : cases) {
        const float point[3] = {100, 0, 1000};
        float height = 12345;
        EXPECT_EQ(ModelGetLayerHeight(h, point, c.layer, c.limit, &height), c.hit) << c.layer << " " << c.limit;
        EXPECT_NEAR(height, c.hit ? c.height : 12345.0f, 1e-2f) << c.layer << " " << c.limit;
    }
}

TEST_F(MdlCollideTest, ProbeGeosetIsReplacedOnlyWhenTheTrianglesChange) {
    const float at[3] = {100, 50, 7};
    HModel h = TwoLayerModel(0x7003, at);
    // Both go back in on each call: the checksum is compared with that of the triangles just
    // collected, and the geoset is closed when another one, or none, takes its place.
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 9;

    // Under (5, -5) of the model lies the first triangle of layer 1, in
    // world space.
    const float point[3] = {105, 45, 0};
    // Corners 0, 2 and 1, in the order of the index list, with the position (100, 50, 7) added:
    // (-10, -10, -5) becomes (90, 40, 2).
    const std::vector<float> first = {90, 40, 2, 110, 60, 2, 110, 40, 2};
    EXPECT_EQ(ModelGetCollisionGeoset(h, point, 1, 0, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(GeosetPositions(geoset), first);
    EXPECT_EQ(checksum, Checksum(first));
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(geoset)), 3u);

    // Unchanged: 0, and the geoset stays.
    const HGrGeoset kept = geoset;
    EXPECT_EQ(ModelGetCollisionGeoset(h, point, 1, 0, &geoset, &checksum, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, kept);

    // The model moves: the same triangle elsewhere in the world.
    const float moved[3] = {100, 50, 8};
    // The same triangle is collected again, with z 3 in place of 2. The checksum notices because
    // it is taken after the transform to world space.
    ModelSetPositionOnly(h, moved);
    EXPECT_EQ(ModelGetCollisionGeoset(h, point, 1, 0, &geoset, &checksum, &changed), 1u);
    const std::vector<float> lower = {90, 40, 3, 110, 60, 3, 110, 40, 3};
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(GeosetPositions(geoset), lower);
    EXPECT_EQ(checksum, Checksum(lower));

    // A wide probe meets both triangles.
    EXPECT_EQ(ModelGetCollisionGeoset(h, point, 1, 30, &geoset, &checksum, &changed), 1u);
    // Two triangles of three vertices with three floats each make 18; the corners they share are
    // not merged.
    EXPECT_EQ(GeosetPositions(geoset).size(), 18u);

    // Beside every triangle: 1 with no geoset and checksum 0, every time.
    const float beside[3] = {300, 300, 0};
    // When no triangle is met the checksum is not compared, so the second call reports a change as
    // well, although there was no geoset left to close. Setting changed to 9 again shows that it
    // is written each time.
    for (int call = 0; call < 2; ++call) {
        changed = 9;
        EXPECT_EQ(ModelGetCollisionGeoset(h, beside, 1, 0, &geoset, &checksum, &changed), 1u) << call;
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(checksum, 0u);
    }
}

TEST_F(MdlCollideTest, LayersTheFileDoesNotHaveMeetNothing) {
    const float at[3] = {0, 0, 0}, point[3] = {0, 0, 0}, down[3] = {0, 0, 1};
    HModel twoLayers = TwoLayerModel(0x7004, at);
    HModel missing = Create(MdlTestArchivePath(0x7005));  // no such file: the placeholder
    MdlTestLogLines(log);
    for (HModel h : {twoLayers, missing}) {
        // Layer 3 is one past the last of the two-layer model. The placeholder has no layers, so 1
        // is already too high for it.
        const uint32_t layer = h == missing ? 1 : 3;
        HGrGeoset geoset = nullptr;
        uint32_t checksum = 0, changed = 0;
        // Gives the two-layer model a geoset, which the call for the layer it lacks then has to
        // close.
        ModelGetCollisionGeoset(h, point, 1, 0, &geoset, &checksum, &changed);
        EXPECT_EQ(geoset != nullptr, h == twoLayers);
        // For the placeholder the call above has already logged this message, and the throttle
        // could hold back the second one.
        LogThrottleReset();
        MdlTestLogLines(log);
        EXPECT_EQ(ModelGetCollisionGeoset(h, point, layer, 0, &geoset, &checksum, &changed), 1u);
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(geoset, nullptr);  // the earlier one closed
        EXPECT_EQ(checksum, 0u);
        EXPECT_TRUE(Logged("Model: collision layer " + std::to_string(layer) + " of "));
        float height = 5, dist = 1000;
        uint32_t hitLayer = 9;
        EXPECT_EQ(ModelGetCollisionHeight(h, point, layer, 0, &height), 0u);
        EXPECT_EQ(height, 5.0f);
        const float start[3] = {0, 0, -100};
        // This query takes no layer number and goes through the layers there are, so the two-layer
        // model is still hit.
        EXPECT_EQ(ModelIntersectCollision(h, start, down, 0, &dist, &hitLayer), h == twoLayers ? 1u : 0u);
    }
}

TEST_F(MdlCollideTest, ProbeGeosetKeepsItsSixteenBitIndexesWhole) {
    // One triangle listed over and over: the probe collects three vertices
    // per listing, and past 65535 the indexes would wrap.
    struct Case {
        // 21845 * 3 is 65535, exactly the limit, so nothing is cut or logged. One listing more
        // makes 65538 vertices, and the last triangle is dropped whole.
        uint32_t listings, vertices;
        bool logged;
    } cases[] = {{21845, 65535, false}, {21846, 65535, true}, {30000, 65535, true}};
    uint32_t id = 0x7010;
    for (const Case &c : cases) {
        MdlExpGeometry g = MdlUpdQuad();
        MdlExpMesh m;
        m.positions = {-10, -10, -5, 10, -10, -5, 0, 10, -5};
        for (uint32_t i = 0; i < c.listings; ++i)
            m.indexes.insert(m.indexes.end(), {0, 2, 1});
        g.meshes = {m};
        HModel h = Create(Write(id++, g, {}));
        MdlTestLogLines(log);
        // Without the reset, the message of one case could hold back that of the next.
        LogThrottleReset();
        HGrGeoset geoset = nullptr;
        uint32_t checksum = 0, changed = 0;
        const float point[3] = {0, 0, 0};
        EXPECT_EQ(ModelGetCollisionGeoset(h, point, 1, 0, &geoset, &checksum, &changed), 1u);
        ASSERT_NE(geoset, nullptr) << c.listings;
        const CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
        EXPECT_EQ(IGrGeosetGetVertexCount(geo), c.vertices) << c.listings;
        uint32_t indexCount = 0, used = 0;
        const uint16_t *indexes = nullptr;
        GrGeosetGetIndexData(IGrIdObjectGetId(geo), &indexCount, &indexes, &used);
        ASSERT_EQ(indexCount, c.vertices);
        // The indexes count up from 0, so the last one is 65534; a wrapped index would show here
        // as a small number.
        EXPECT_EQ(indexes[indexCount - 1], c.vertices - 1);
        EXPECT_EQ(Logged("collision probe met"), c.logged) << c.listings;
        HandleClose(HandleToRec(geoset));
        Close(h);
    }
}

// ---------------------------------------------------------------------------
// Opening the collision stream.

MdlBytes CompressedModel(uint32_t geomClassFlags) {
    MdlwGeometry g;
    g.classFlags = geomClassFlags;
    g.geosets.push_back(MdlwQuadGeoset());
    MdlwSkeleton s = MdlwSampleSkeleton();
    s.classFlags = 0x77;
    s.cylinders.clear();
    // One cylinder of 16 bytes in the skeleton's order: slot 1, radius 12, top 40, bottom -2. The
    // sample's own cylinders are cleared first, so that just this one is expected.
    MdlwU32(&s.cylinders, 1);
    for (float f : {12.0f, 40.0f, -2.0f})
        MdlwF32(&s.cylinders, f);
    // In the expanded stream, byte 1 of the third word comes back as the flags (2) and byte 2 as
    // the path kind (1).
    MdlBytes records;
    for (uint32_t w : {2u, 1u, 0x00010200u})  // version, count, bytes 0-3 {0, 2, 1, 0}
        MdlwU32(&records, w);
    for (float f : {1.0f, 2.0f, 3.0f})
        MdlwF32(&records, f);
    return MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}, {3001, MdlwSkeletonChunk(s)}, {3002, records}});
}

TEST_F(MdlCollideTest, MissingStreamIsExpandedOnceFromTheCompressedFile) {
    const uint32_t id = 0x7020;
    MdlTestWriteStream(id, MDL_STREAM_COMPRESSED, CompressedModel(0x1234));
    // ModelOpenCollisionFile expands only after it has failed to open the collision stream, so the
    // stream must not be there yet.
    ASSERT_TRUE(MdlTestReadStream(id, MDL_STREAM_COLLISION).empty());
    const std::u16string name = MdlTestArchivePath(id);

    uint32_t error = 99;
    HFile f = ModelOpenCollisionFile(name.c_str(), &error);
    ASSERT_NE(f, nullptr);
    openFiles.push_back(f);
    uint32_t skelFlags = 0, geomFlags = 0;
    TArray<ModelCollisionRecord> records;
    TArray<ModelCollisionCylinder> cylinders;
    ModelReadCollisionFile(f, &skelFlags, &geomFlags, &records, &cylinders);
    EXPECT_EQ(geomFlags, 0x1234u);
    EXPECT_EQ(skelFlags, 0x77u);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records[0].flags, 2u);
    EXPECT_EQ(records[0].pathKind, 1u);
    EXPECT_EQ(records[0].z, 3.0f);
    ASSERT_EQ(cylinders.Count(), 1u);
    EXPECT_EQ(cylinders[0].word, 1u);
    EXPECT_EQ(cylinders[0].radius, 12.0f);
    EXPECT_EQ(cylinders[0].top, 40.0f);
    EXPECT_EQ(cylinders[0].bottom, -2.0f);
    EXPECT_FALSE(MdlTestReadStream(id, MDL_STREAM_COLLISION).empty());

    // Once there, the stream is read as it is, not expanded again.
    MdlTestWriteStream(id, MDL_STREAM_COMPRESSED, CompressedModel(0x9999));
    HFile again = ModelOpenCollisionFile(name.c_str(), nullptr);
    ASSERT_NE(again, nullptr);
    openFiles.push_back(again);
    // A second expansion would bring the 0x9999 just written; 0x1234 comes from the stream made
    // the first time.
    ModelReadCollisionFile(again, nullptr, &geomFlags, nullptr, nullptr);
    EXPECT_EQ(geomFlags, 0x1234u);
    // The first attempt to open the missing stream failed, but a line is logged only when no file
    // is obtained in the end.
    EXPECT_TRUE(MdlTestLogLines(log).empty());
}

TEST_F(MdlCollideTest, OpensArchiveStreamsAndOperatingSystemFilesOrLogsTheFailure) {
    const MdlBytes stream =
        MdlwCollisionStream(MdlwClassFlagsChunk(0x10, 0x20), {}, {}, MdlwPlaneGroupsChunk({MdlwPlaneGroup{3, {}}}));
    // A collision stream without a compressed file.
    MdlTestWriteStream(0x7030, MDL_STREAM_COLLISION, stream);
    // A model named by its path holds the chunks itself.
    const std::string path = files.Dir() + "/model.mdl";
    // The temporary stream object is destroyed at the end of this statement, which flushes and
    // closes the file before it is opened below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                                std::streamsize(stream.size()));
    const std::u16string osName(path.begin(), path.end());
    for (const std::u16string &name : {MdlTestArchivePath(0x7030), osName}) {
        uint32_t error = 99;
        HFile f = ModelOpenCollisionFile(name.c_str(), &error);
        ASSERT_NE(f, nullptr);
        openFiles.push_back(f);
        uint32_t skelFlags = 0;
        TArray<uint32_t> flags, counts;
        TArray<ModelCollisionPlane> planes;
        ModelReadCollisionFile(f, &skelFlags, nullptr, nullptr, nullptr);
        ModelReadCollisionGroups(f, &flags, &counts, &planes);
        EXPECT_EQ(skelFlags, 0x20u);
        ASSERT_EQ(flags.Count(), 1u);
        EXPECT_EQ(flags[0], 0x4u);
    }
    EXPECT_TRUE(MdlTestLogLines(log).empty());

    // Neither a stream nor a compressed file; a path that names nothing.
    const std::string missing = files.Dir() + "/none.mdl";
    // The first name carries an archive id and the second does not, so both ways of opening are
    // made to fail.
    for (const std::u16string &name : {MdlTestArchivePath(0x7031), std::u16string(missing.begin(), missing.end())}) {
        uint32_t error = 0;
        EXPECT_EQ(ModelOpenCollisionFile(name.c_str(), &error), nullptr);
        EXPECT_NE(error, 0u);
        const std::u16string printable = MdlPrintableName(name.c_str());
        const std::string expected = "Model: collision data for model file '" +
                                     std::string(printable.begin(), printable.end()) + "' could not be opened (" +
                                     std::to_string(error) + ")";
        EXPECT_TRUE(Logged(expected)) << expected;
    }
}

// ---------------------------------------------------------------------------
// Reading the stream.

struct FileOutputs {
    // Starting values that the files here do not hold, and one element in each array. Flags that
    // were zeroed read 0, untouched ones 55 and 66, and records that were read follow the element
    // already there.
    uint32_t skelFlags = 55, geomFlags = 66;
    TArray<ModelCollisionRecord> records;
    TArray<ModelCollisionCylinder> cylinders;
    FileOutputs() {
        records.Add(ModelCollisionRecord{});
        cylinders.Add(ModelCollisionCylinder{});
    }
    void Read(HFile f) { ModelReadCollisionFile(f, &skelFlags, &geomFlags, &records, &cylinders); }
};

TEST_F(MdlCollideTest, FileReaderAppendsWhatFitsAndZeroesTheClassFlags) {
    const std::vector<MdlwCollisionRecord> recs = {{0x1, 0, 1, 2, 3}, {0x2, 4, 5, 6, 7}};
    const std::vector<MdlwCylinder> cyls = {{10, 50, 0, 0}, {3, 4, -1, 2}};
    // Version 1 and one word: 8 bytes where 12 are needed. The geometry's flags are present, but
    // neither value is taken.
    MdlBytes shortFlags;
    MdlwU32(&shortFlags, 1);
    MdlwU32(&shortFlags, 0x1234);
    // A count that does not fit rejects the whole chunk: 3 records counted with 2 present give
    // none. The product is taken in 64 bits, since 0x10000001 * 16 would wrap to 16 in 32 bits and
    // seem to fit.
    struct Case {
        const char *what;
        MdlBytes flags, records, cylinders;
        // The stream holds the geometry's flags before the skeleton's, so a chunk written with
        // (0x12, 0x34) reads back as skeleton 0x34 and geometry 0x12.
        uint32_t skel, geom, recordCount, cylinderCount;
    } cases[] = {
        {"all", MdlwClassFlagsChunk(0x12, 0x34), MdlwCollisionRecordsChunk(recs), MdlwCylindersChunk(cyls), 0x34,
         0x12, 2, 2},
        {"record count past the chunk", {}, MdlwCollisionRecordsChunk(recs, 2, 3), {}, 0, 0, 0, 0},
        {"record version 1", {}, MdlwCollisionRecordsChunk(recs, 1), {}, 0, 0, 0, 0},
        {"no cylinders counted", {}, {}, MdlwCylindersChunk(cyls, 1, 0), 0, 0, 0, 0},
        {"cylinder count past the chunk", {}, {}, MdlwCylindersChunk(cyls, 1, 0x10000001), 0, 0, 0, 0},
        {"cylinder version 2", {}, {}, MdlwCylindersChunk(cyls, 2), 0, 0, 0, 0},
        {"class flags of 8 bytes", shortFlags, {}, {}, 0, 0, 0, 0},
        {"class flags version 2", MdlwClassFlagsChunk(0x12, 0x34, 2), {}, {}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        FileOutputs out;
        out.Read(OpenStream(MdlwCollisionStream(c.flags, c.records, c.cylinders, {})));
        EXPECT_EQ(out.skelFlags, c.skel) << c.what;
        EXPECT_EQ(out.geomFlags, c.geom) << c.what;
        EXPECT_EQ(out.records.Count(), 1 + c.recordCount) << c.what;
        EXPECT_EQ(out.cylinders.Count(), 1 + c.cylinderCount) << c.what;
    }

    FileOutputs out;
    out.Read(OpenStream(MdlwCollisionStream({}, MdlwCollisionRecordsChunk(recs), MdlwCylindersChunk(cyls), {})));
    // Index 0 is the element put in beforehand, so index 2 is the second record of the file.
    ASSERT_EQ(out.records.Count(), 3u);
    EXPECT_EQ(out.records[2].flags, 0x2u);
    EXPECT_EQ(out.records[2].pathKind, 4u);
    EXPECT_EQ(out.records[2].x, 5.0f);
    EXPECT_EQ(out.records[2].z, 7.0f);
    ASSERT_EQ(out.cylinders.Count(), 3u);
    EXPECT_EQ(out.cylinders[2].radius, 3.0f);
    EXPECT_EQ(out.cylinders[2].top, 4.0f);
    EXPECT_EQ(out.cylinders[2].bottom, -1.0f);
    EXPECT_EQ(out.cylinders[2].word, 2u);

    // Nothing asked for: nothing read.
    ModelReadCollisionFile(OpenStream(MdlwCollisionStream(MdlwClassFlagsChunk(1, 2), {}, {}, {})), nullptr,
                           nullptr, nullptr, nullptr);
}

TEST_F(MdlCollideTest, ReadersLeaveTheOutputsOfAnotherFileTypeAlone) {
    const MdlBytes flags = MdlwClassFlagsChunk(0x12, 0x34);
    const MdlBytes recs = MdlwCollisionRecordsChunk({{0x1, 0, 1, 2, 3}});
    const MdlBytes groups = MdlwPlaneGroupsChunk({MdlwPlaneGroup{1, {0, 0, 1, -1}}});
    // The 5 is a file type other than the model's; the chunks inside are well formed. The class
    // flags are zeroed only once the stream has been opened as a chunk file, so 55 and 66 stay.
    for (HFile f : {OpenStream(MdlwCollisionStream(flags, recs, {}, groups, 5)), HFile(nullptr)}) {
        FileOutputs out;
        out.Read(f);
        EXPECT_EQ(out.skelFlags, 55u);
        EXPECT_EQ(out.geomFlags, 66u);
        EXPECT_EQ(out.records.Count(), 1u);
        TArray<uint32_t> kinds, counts;
        TArray<ModelCollisionPlane> planes;
        ModelReadCollisionGroups(f, &kinds, &counts, &planes);
        EXPECT_EQ(kinds.Count(), 0u);
        EXPECT_EQ(planes.Count(), 0u);
    }
}

TEST(MdlCollide, GroupKindsGiveTheirCollisionFlags) {
    // Kinds 0 to 4 have an entry in the table. 5 is the first without one and 0xFFFFFFFF the
    // largest possible; both give 0, which no known kind does.
    const uint32_t expected[][2] = {{0, 0xC}, {1, 0xD}, {2, 0xE}, {3, 0x4}, {4, 0x8}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const auto &e : expected)
        EXPECT_EQ(ModelCollisionGroupFlags(e[0]), e[1]) << e[0];
}

struct Groups {
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    std::vector<uint32_t> Flags() const { return std::vector<uint32_t>(flags.Ptr(), flags.Ptr() + flags.Count()); }
    std::vector<uint32_t> Counts() const {
        return std::vector<uint32_t>(counts.Ptr(), counts.Ptr() + counts.Count());
    }
};

// A chunk 4011 written word by word: {version, count, then the words given}.
MdlBytes GroupWords(uint32_t version, uint32_t count, std::initializer_list<uint32_t> words) {
    MdlBytes b;
    MdlwU32(&b, version);
    MdlwU32(&b, count);
    for (uint32_t w : words)
        MdlwU32(&b, w);
    return b;
}

TEST_F(MdlCollideTest, GroupReaderStopsAtTheFirstGroupItCannotTrust) {
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    const uint32_t one = 0x3F800000;  // 1.0f
    // A group is its kind, its plane count and four words per plane, so {2, 0, 4, 1, 0, 0, one,
    // one} is kind 2 without planes, then kind 4 with the plane (0, 0, 1, 1). Groups before a bad
    // one stay and nothing after it is read: the kind 1 behind kind 5 is not taken. 0x10000000
    // planes of 16 bytes would come to 0 bytes in 32 bits.
    struct Case {
        const char *what;
        MdlBytes chunk;
        std::vector<uint32_t> flags, counts;
        uint32_t planes;
    } cases[] = {
        {"kinds 3 and 1", MdlwPlaneGroupsChunk({MdlwBoxPlanes(3, lo, hi), MdlwBoxPlanes(1, lo, hi)}), {0x4, 0xD},
         {6, 6}, 12},
        {"a group without planes", GroupWords(1, 2, {2, 0, 4, 1, 0, 0, one, one}), {0xE, 0x8}, {0, 1}, 1},
        {"kind 5 ends the chunk", GroupWords(1, 3, {0, 1, 0, 0, one, 0, 5, 0, 1, 0}), {0xC}, {1}, 1},
        {"planes past the chunk", GroupWords(1, 2, {2, 1, 0, 0, one, 0, 1, 2, 0, 0, one, 0}), {0xE}, {1}, 1},
        {"a plane count that wraps in 32 bits", GroupWords(1, 1, {1, 0x10000000}), {}, {}, 0},
        {"more groups counted than there are", GroupWords(1, 5, {4, 1, 0, 0, one, 0, 3}), {0x8}, {1}, 1},
        {"version 2", GroupWords(2, 1, {1, 0}), {}, {}, 0},
        {"count 0", GroupWords(1, 0, {1, 0}), {}, {}, 0},
    };
    for (const Case &c : cases) {
        Groups g;
        ModelReadCollisionGroups(OpenStream(MdlwCollisionStream({}, {}, {}, c.chunk)), &g.flags, &g.counts,
                                 &g.planes);
        EXPECT_EQ(g.Flags(), c.flags) << c.what;
        EXPECT_EQ(g.Counts(), c.counts) << c.what;
        EXPECT_EQ(g.planes.Count(), c.planes) << c.what;
    }

    // The planes come through as written, group after group.
    Groups g;
    const float lo2[3] = {2, 3, 4}, hi2[3] = {5, 6, 7};
    ModelReadCollisionGroups(
        OpenStream(MdlwCollisionStream({}, {}, {}, MdlwPlaneGroupsChunk({MdlwBoxPlanes(0, lo, hi), MdlwBoxPlanes(4, lo2, hi2)}))),
        &g.flags, &g.counts, &g.planes);
    // A box has six planes, so the second one starts at index 6. Inside means normal times point
    // plus d is at most 0, so x <= 5 is stored as nx 1 and d -5.
    ASSERT_EQ(g.planes.Count(), 12u);
    const ModelCollisionPlane &last = g.planes[11];  // z >= 4: -z + 4 <= 0
    EXPECT_EQ(last.nz, -1.0f);
    EXPECT_EQ(last.d, 4.0f);
    EXPECT_EQ(g.planes[6].nx, 1.0f);
    EXPECT_EQ(g.planes[6].d, -5.0f);
}

// The map's reader: outline points, the geometry's class flags and the
// layer records in the order of the file; the solids as the group reader
// gives them.
TEST_F(MdlCollideTest, MapReaderGivesLayerRecordsInFileOrder) {
    const std::vector<MdlwCollisionRecord> recs = {{0x1, 3, 1, 2, 3}};
    // Written as radius, top, bottom, slot word. The map's records put the word first, as kind,
    // and carry the bottom as raw bits.
    const std::vector<MdlwCylinder> layers = {{10, 50, -1, 1}, {3, 4, 0, 0}};
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    const MdlBytes stream = MdlwCollisionStream(MdlwClassFlagsChunk(0x40, 0x7), MdlwCollisionRecordsChunk(recs),
                                                MdlwCylindersChunk(layers),
                                                MdlwPlaneGroupsChunk({MdlwBoxPlanes(4, lo, hi)}));
    HFile f = OpenStream(stream);
    TArray<ModelCollisionRecord> points;
    TArray<ModelLayerRecord> read;
    uint32_t flags = 99;
    ModelFileReadCollision(f, &points, &flags, &read);
    EXPECT_EQ(flags, 0x40u);  // the geometry's
    ASSERT_EQ(points.Count(), 1u);
    EXPECT_EQ(points[0].pathKind, 3u);
    EXPECT_EQ(points[0].z, 3.0f);
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read[0].kind, 1u);
    EXPECT_EQ(read[0].radius, 10.0f);
    EXPECT_EQ(read[0].height, 50.0f);
    EXPECT_EQ(read[0].word, 0xBF800000u);  // -1.0 as the file holds it
    EXPECT_EQ(read[1].kind, 0u);
    EXPECT_EQ(read[1].radius, 3.0f);
    // Outputs may be left out; a null file reads nothing.
    ModelFileReadCollision(f, nullptr, nullptr, &read);
    // The reader appends, so reading the same two layers again makes four.
    EXPECT_EQ(read.Count(), 4u);
    // A null file makes the reader return before it zeroes the flags, so 0x40 stays.
    ModelFileReadCollision(nullptr, &points, &flags, &read);
    EXPECT_EQ(points.Count(), 1u);
    EXPECT_EQ(flags, 0x40u);

    Groups solids;
    ModelGetSolids(f, &solids.flags, &solids.counts, &solids.planes);
    EXPECT_EQ(solids.Flags(), std::vector<uint32_t>{0x8});
    EXPECT_EQ(solids.Counts(), std::vector<uint32_t>{6});
    ASSERT_EQ(solids.planes.Count(), 6u);
    EXPECT_EQ(solids.planes[1].d, -1.0f);  // x >= -1
}

}  // namespace
