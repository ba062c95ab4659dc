// Debug overlays: the polygon clip, hull faces from planes, path walls and
// flat strips from collision records, each overlay kind on an instance of a
// written model file with its collision stream, the caches in the geometry
// record, and the hull overlay drawn on the OpenGL back-end.
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/write/mdlcollwrite.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

using Points = std::vector<float>;

// The reference points into the geoset behind the handle, so it is good only while a handle keeps
// that geoset open. The handle must not be null: tests assert it first, or go through VertexCount,
// which checks.
const GrGeosetData &Data(HGrGeoset h) {
    return *IGrGeosetFromHandle(h)->m_data;
}

// Vertex i of a geoset as floats (position first).
std::vector<float> Vertex(HGrGeoset h, uint32_t i) {
    // Copies one whole vertex, so the stride must be a multiple of 4. In a hull geoset the
    // position lands at 0 to 2, the normal at 3 to 5 and the texture coordinates at 6 and 7.
    // Integer fields such as group or colour would come out as meaningless floats, so the group
    // tests read the raw bytes instead.
    const GrGeosetData &d = Data(h);
    std::vector<float> v(d.stride / 4);
    std::memcpy(v.data(), d.vertices.Ptr() + size_t(i) * d.stride, d.stride);
    return v;
}

// The cube from -1 to 1 as the hull builder takes it: a point is inside where n·p + d <= 0. The
// order matters to callers, since the non-unit normal test replaces plane 0 and counts on it being
// the side x <= 1.
std::vector<ModelCollisionPlane> CubePlanes() {
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    const MdlwPlaneGroup g = MdlwBoxPlanes(0, lo, hi);
    std::vector<ModelCollisionPlane> planes;
    // The writer keeps its planes as one flat run of floats, four to a plane: the normal, then d.
    for (size_t i = 0; i < g.planes.size(); i += 4)
        planes.push_back({g.planes[i], g.planes[i + 1], g.planes[i + 2], g.planes[i + 3]});
    return planes;
}

// Matches part of a line, so a test can name the telling words without pinning the rest of the
// message.
bool HasLine(const std::vector<std::string> &lines, const std::string &part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != l.npos; });
}

// For tests that need no graphics device: every test starts with reset transforms and a log queue
// of its own. Tests count on Lines taking the lines out of the queue, so a second call shows just
// what was logged since the first.
class MdlOverlayPlainTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrTransformResetAll();
        log = LogQueueCreate(0);
    }
    void TearDown() override { LogQueueDestroy(log); }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }
    HLogQueue log = nullptr;
};

// The clip keeps the side where n·p + d >= 0, the opposite of what a hull plane encloses. Points
// are compared in order, so the place of each inserted crossing is tested too. In "half kept" the
// distance of (0,0) is -1 and that of (2,0) is 1, so the crossing lies halfway at (1,0) and takes
// the first corner's place; the edge from (2,2) back to (0,2) gives (1,2).
TEST(MdlOverlayClip, KeepsTheFrontSideAndInsertsCrossings) {
    const Points square = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    struct Case {
        const char *what;
        float n[3], d;
        Points want;
    } cases[] = {
        {"half kept", {1, 0, 0}, -1, {1, 0, 0, 2, 0, 0, 2, 2, 0, 1, 2, 0}},
        {"nothing behind", {1, 0, 0}, 5, square},
        {"all in the plane", {0, 0, 1}, 0, square},
        {"nothing in front", {1, 0, 0}, -5, {}},
        // Points on the plane are kept and start no crossing.
        {"corner to corner", {1, 1, 0}, -2, {2, 0, 0, 2, 2, 0, 0, 2, 0}},
        {"behind turned", {-1, 0, 0}, 1, {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 0}},
    };
    for (const Case &c : cases) {
        Points p = square;
        PolyClipByPlane(&p, c.n, c.d);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(p.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], c.want[i], 1e-6) << c.what << " at " << i;
    }
}

// Each face: four vertices on its plane with its normal, at corners ±1 of
// the other two axes, consecutive corners 2 apart.
TEST(MdlOverlayHull, CubeOfSixUnitPlanesGivesSixSquaresOfSideTwo) {
    const std::vector<ModelCollisionPlane> planes = CubePlanes();
    HGrGeoset h = ModelBuildHullGeoset(planes.data(), 6);
    ASSERT_TRUE(h);
    const GrGeosetData &d = Data(h);
    // The layout fixes the float positions used below: normal from v[3], texture coordinates from
    // v[6].
    EXPECT_EQ(d.vertexFvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1));
    // Six faces of four corners give 24 vertices, with no corner shared between faces, since each
    // face needs its own normal. Two triangles a face give 6 * 2 * 3 = 36 indexes.
    ASSERT_EQ(d.vertexCount, 24u);
    ASSERT_EQ(d.indices.Count(), 36u);
    for (uint32_t f = 0; f < 6; ++f) {
        const ModelCollisionPlane &p = planes[f];
        for (uint32_t k = 0; k < 4; ++k) {
            // Faces lie in the order of their planes, so face f owns vertices 4f to 4f + 3. The
            // remainder makes the last corner pair with the first, which closes the square.
            const std::vector<float> v = Vertex(h, 4 * f + k), w = Vertex(h, 4 * f + (k + 1) % 4);
            EXPECT_NEAR(p.nx * v[0] + p.ny * v[1] + p.nz * v[2] + p.d, 0, 1e-3) << "face " << f;
            // The normal must be the plane's own, bit for bit, whereas positions come out of
            // repeated clipping and are compared with a tolerance.
            EXPECT_EQ(v[3], p.nx);
            EXPECT_EQ(v[4], p.ny);
            EXPECT_EQ(v[5], p.nz);
            EXPECT_EQ(v[6], 0);
            EXPECT_EQ(v[7], 0);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(std::fabs(v[a]), 1, 1e-3) << "face " << f << " corner " << k;
            // The corner check alone would pass for four equal corners or a crossed order; sides
            // of length 2 all the way round rule out both.
            const float side = std::hypot(v[0] - w[0], v[1] - w[1], v[2] - w[2]);
            EXPECT_NEAR(side, 2, 1e-3) << "face " << f;
        }
        // A fan of two triangles over the face's own vertices.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(d.indices[6 * f + i] / 4, f);
    }
    HandleClose(HandleToRec(h));
}

TEST_F(MdlOverlayPlainTest, PlanesThatEncloseNothingGiveNoGeoset) {
    const ModelCollisionPlane apart[2] = {{1, 0, 0, 1}, {-1, 0, 0, 1}};  // x <= -1 and x >= 1
    // An empty result is a null handle and no log line: planes that share no space are an ordinary
    // outcome, not broken data. A count of 0 is treated the same way.
    EXPECT_FALSE(ModelBuildHullGeoset(apart, 2));
    EXPECT_FALSE(ModelBuildHullGeoset(apart, 0));
    EXPECT_TRUE(Lines().empty());
}

// A plane whose normal is not of unit length loses its face (logged); its
// half-space still bounds the other faces.
TEST_F(MdlOverlayPlainTest, NonUnitNormalLeavesOutItsFaceWithALogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ModelCollisionPlane bad;
        uint32_t vertices;
    } cases[] = {
        {{2, 0, 0, -2}, 20},       // x <= 1, twice its length
        {{nan, 0, 0, -1}, 20},     // bounds nothing: the other faces reach out along x
        {{0.5f, 0, 0, -0.5f}, 20},  // x <= 1 again
    };
    for (const Case &c : cases) {
        std::vector<ModelCollisionPlane> planes = CubePlanes();
        // Plane 0 is the side x <= 1, so the largest x of the remaining faces tells whether the
        // bad plane still bounds them.
        planes[0] = c.bad;
        HGrGeoset h = ModelBuildHullGeoset(planes.data(), 6);
        ASSERT_TRUE(h);
        // Five faces of four corners are left: 5 * 4 = 20.
        EXPECT_EQ(Data(h).vertexCount, c.vertices);
        float reach = -1e9f;
        for (uint32_t i = 0; i < Data(h).vertexCount; ++i)
            reach = std::max(reach, Vertex(h, i)[0]);
        // With {2, 0, 0, -2} the bound 2x - 2 <= 0 is still x <= 1, so the other faces stop at 1.
        // A NaN plane cuts nothing, and they keep the full reach of 1e5. Floats near 1e5 are about
        // 0.008 apart, so the tolerance of 1e-3 lets just that exact value pass.
        EXPECT_NEAR(reach, std::isnan(c.bad.nx) ? 1e5f : 1.0f, 1e-3);
        EXPECT_TRUE(HasLine(Lines(), "plane 0 is not of unit length"));
        HandleClose(HandleToRec(h));
    }
}

// Fills the reader's record, whose first and fourth fields stay 0 here. The writer's
// MdlwCollisionRecord has no such fields and starts with the flags, so the two kinds of
// initialiser can't be swapped.
ModelCollisionRecord Rec(uint8_t flags, uint8_t kind, float x, float y, float z) {
    return {0, flags, kind, 0, x, y, z};
}
// PT marks a point that stands alone, END the last record of a path. A record with neither flag
// starts a path or carries it on.
constexpr uint8_t PT = MODEL_FLAG_COLLISION_POINT, END = MODEL_FLAG_COLLISION_END;

// Null counts as 0 vertices, so a case can expect a missing wall in the same way as one of a given
// size.
uint32_t VertexCount(HGrGeoset h) {
    return h ? Data(h).vertexCount : 0;
}

// Walls: four vertices a segment; broken paths are left out with a log line
// and the walk goes on.
TEST_F(MdlOverlayPlainTest, PathsGiveWallsPerKindAndLeaveOutBrokenPaths) {
    // walls[0] takes kind 0 and walls[1] kind 1. Three points make two segments, hence 8 vertices.
    // In "past the last record" the path from record 2 never ends, so all of it is dropped while
    // the finished path before it stays. In "ends where it starts" record 0 is skipped and the
    // path from record 1 is still built.
    struct Case {
        const char *what;
        std::vector<ModelCollisionRecord> records;
        uint32_t walls[2];
        const char *logged;
    } cases[] = {
        {"three points, the last ending", {Rec(0, 0, 0, 0, 0), Rec(0, 0, 10, 0, 0), Rec(END, 0, 10, 10, 0)}, {8, 0}, ""},
        {"kind 1", {Rec(0, 1, 0, 0, 0), Rec(END, 1, 10, 0, 0)}, {0, 4}, ""},
        {"lone points", {Rec(PT, 0, 0, 0, 0), Rec(PT, 1, 5, 5, 5)}, {0, 0}, ""},
        {"two paths", {Rec(0, 0, 0, 0, 0), Rec(END, 0, 1, 0, 0), Rec(0, 1, 0, 0, 0), Rec(END, 1, 1, 0, 0)}, {4, 4}, ""},
        {"past the last record",
         {Rec(0, 0, 0, 0, 0), Rec(END, 0, 1, 0, 0), Rec(0, 1, 0, 0, 0), Rec(0, 1, 1, 0, 0), Rec(0, 1, 2, 0, 0)},
         {4, 0},
         "collision path from record 2 runs past the last record"},
        {"one record", {Rec(0, 0, 0, 0, 0)}, {0, 0}, "collision path from record 0 runs past"},
        {"ends where it starts",
         {Rec(END, 0, 0, 0, 0), Rec(0, 0, 0, 0, 0), Rec(END, 0, 1, 0, 0)},
         {4, 0},
         "collision record 0 ends a path"},
    };
    for (const Case &c : cases) {
        HGrGeoset walls[2] = {};
        ModelBuildPathGeosets(c.records.data(), uint32_t(c.records.size()), walls);
        EXPECT_EQ(VertexCount(walls[0]), c.walls[0]) << c.what;
        EXPECT_EQ(VertexCount(walls[1]), c.walls[1]) << c.what;
        // Read once a case and kept: this also empties the queue, so a line from one case can't
        // satisfy or spoil the next.
        const std::vector<std::string> lines = Lines();
        if (*c.logged)
            EXPECT_TRUE(HasLine(lines, c.logged)) << c.what;
        else
            EXPECT_TRUE(lines.empty()) << c.what;
        for (HGrGeoset h : walls) {
            if (!h)
                continue;
            EXPECT_EQ(Data(h).vertexFvf, GR_FVF_POSITION);
            // Two triangles for every four vertices: 8 vertices go with 12 indexes.
            EXPECT_EQ(Data(h).indices.Count(), Data(h).vertexCount / 4 * 6);
            HandleClose(HandleToRec(h));
        }
    }
}

// 16-bit indexes never wrap: the walls stop at 65,536 vertices, logged.
TEST_F(MdlOverlayPlainTest, WallsStopWhereIndexesWouldWrap) {
    std::vector<ModelCollisionRecord> records;
    // Records 0 to 16,385 would need 16,385 * 4 = 65,540 vertices, one segment more than 16-bit
    // indexes can reach.
    for (uint32_t i = 0; i <= 16385; ++i)
        records.push_back(Rec(i == 16385 ? END : 0, 0, float(i), 0, 0));  // 16,385 segments
    HGrGeoset walls[2] = {};
    ModelBuildPathGeosets(records.data(), uint32_t(records.size()), walls);
    ASSERT_TRUE(walls[0]);
    // 16,384 whole segments fit exactly, and the one after them is left out rather than cut short.
    EXPECT_EQ(Data(walls[0]).vertexCount, 65536u);
    // The last wall starts at vertex 65,532 and its second triangle ends on its fourth vertex, so
    // the final index is 65,535, the largest a 16-bit index holds.
    EXPECT_EQ(Data(walls[0]).indices[Data(walls[0]).indices.Count() - 1], 65535u);
    EXPECT_TRUE(HasLine(Lines(), "passes 65536 vertices"));
    HandleClose(HandleToRec(walls[0]));
}

TEST(MdlOverlayPaths, WallsSpanTheirKindsHeights) {
    // The z of each point differs, so the test shows that heights follow the point and not the
    // segment. A kind-0 wall runs from z - 100 to z + 100: 7 gives -93 and 107. The kind-3 wall,
    // which goes to the second geoset, runs from z - 25 up to z: 7 gives -18 and 7.
    const ModelCollisionRecord records[4] = {Rec(0, 0, 0, 0, 7), Rec(END, 0, 10, 0, 9), Rec(0, 3, 0, 0, 7),
                                             Rec(END, 3, 10, 0, 9)};
    HGrGeoset walls[2] = {};
    ModelBuildPathGeosets(records, 4, walls);
    ASSERT_TRUE(walls[0] && walls[1]);
    // This point low, this point high, next point high, next point low.
    const float want[2][4][3] = {{{0, 0, -93}, {0, 0, 107}, {10, 0, 109}, {10, 0, -91}},
                                 {{0, 0, -18}, {0, 0, 7}, {10, 0, 9}, {10, 0, -16}}};
    for (int w = 0; w < 2; ++w) {
        for (uint32_t k = 0; k < 4; ++k) {
            const std::vector<float> v = Vertex(walls[w], k);
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(v[a], want[w][k][a]) << "wall " << w << " vertex " << k;
        }
        // The two triangles share the diagonal from corner 0 to corner 2, so together they cover
        // the quad once.
        const std::vector<uint16_t> idx(Data(walls[w]).indices.Ptr(), Data(walls[w]).indices.Term());
        EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        HandleClose(HandleToRec(walls[w]));
    }
}

TEST(MdlOverlayPaths, FlatStripsAndPointSquares) {
    // A kind-0 segment along x, a kind-2 segment along y, a lone point.
    const ModelCollisionRecord records[5] = {Rec(0, 0, 0, 0, 5), Rec(END, 0, 10, 0, 5), Rec(0, 2, 0, 0, 6),
                                             Rec(END, 2, 0, 8, 6), Rec(PT, 0, 3, 4, 7)};
    HGrGeoset flat[3] = {};
    ModelBuildFlatPathGeosets(records, 5, flat);
    ASSERT_TRUE(flat[0] && flat[1] && flat[2]);
    // Sorts the corners so that just the covered area is tested, not the order in which the
    // builder writes them.
    auto corners = [](HGrGeoset h) {
        std::vector<std::vector<float>> c;
        for (uint32_t k = 0; k < Data(h).vertexCount; ++k) {
            std::vector<float> v = Vertex(h, k);
            c.push_back({v[0], v[1], v[2]});
        }
        std::sort(c.begin(), c.end());
        return c;
    };
    using C = std::vector<std::vector<float>>;
    // The kind-0 strip reaches 10 to each side of its segment. It runs along x, so y goes from -10
    // to 10.
    EXPECT_EQ(corners(flat[0]), (C{{0, -10, 5}, {0, 10, 5}, {10, -10, 5}, {10, 10, 5}}));
    // The kind-2 strip reaches 5 to each side and lands in the second geoset; it runs along y, so
    // x goes from -5 to 5.
    EXPECT_EQ(corners(flat[1]), (C{{-5, 0, 6}, {-5, 8, 6}, {5, 0, 6}, {5, 8, 6}}));
    // A lone point becomes a square reaching 20 each way: around (3, 4) that is x from -17 to 23
    // and y from -16 to 24.
    EXPECT_EQ(corners(flat[2]), (C{{-17, -16, 7}, {-17, 24, 7}, {23, -16, 7}, {23, 24, 7}}));
    for (HGrGeoset h : flat)
        HandleClose(HandleToRec(h));
}

// ---------------------------------------------------------------------------
// Overlays of instances.

constexpr uint32_t ID = 0x3A01;

// The test quad with the given number of one-triangle meshes and default lights added. The overlay
// tests depend on how many there are, not on what they hold.
MdlExpGeometry QuadWith(uint32_t meshes, uint32_t lights) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    for (uint32_t i = 0; i < meshes; ++i)
        g.meshes.push_back(MdlExpMesh{0, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    g.lights.resize(lights);
    return g;
}

// Leaves out the chunk of an empty list but writes the class flags regardless, so a stream without
// records or planes is still a real stream and Create writes it.
MdlBytes Stream(const std::vector<MdlwCollisionRecord> &records, const std::vector<MdlwPlaneGroup> &groups) {
    return MdlwCollisionStream(MdlwClassFlagsChunk(0, 0), records.empty() ? MdlBytes{} : MdlwCollisionRecordsChunk(records),
                               {}, groups.empty() ? MdlBytes{} : MdlwPlaneGroupsChunk(groups));
}

// The cube of side 2 about the origin as a plane group; the kind chooses the colour of its hull.
MdlwPlaneGroup Cube(uint32_t kind) {
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    return MdlwBoxPlanes(kind, lo, hi);
}

// Two kind-0 segments with a right-angled turn. Having no other kind, it fills just the first of
// the path geosets.
const std::vector<MdlwCollisionRecord> s_path = {{0, 0, 0, 0, 0}, {0, 0, 10, 0, 0}, {END, 0, 10, 10, 0}};

// For overlays on real instances: each test writes its model files to a test archive and opens
// them on a test device. Instances go into the models list, which TearDown closes.
class MdlOverlayTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlovl");
        log = LogQueueCreate(0);
        LogThrottleReset();
        // Set again for every test because one of them turns keeping on. With 0, a record does not
        // outlive its last instance.
        ModelSetKeepUnusedFiles(0);
    }
    // The order runs from users to what they use: instances first, then the model system, and the
    // archive and the device last.
    void TearDown() override {
        for (HModel h : models)
            HandleClose(HandleToRec(h));
        LogQueueDestroy(log);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // The model file (and its collision stream unless empty), then an instance.
    CModel *Create(const MdlExpGeometry &g, const MdlExpSkeleton &s, const MdlBytes &collision,
                   uint32_t id = ID) {
        const std::u16string path = MdlTestPutModel(id, File(g, s));
        // An empty stream means no file at all, which is how a test asks for a model whose
        // collision stream is missing.
        if (!collision.empty())
            MdlTestWriteStream(id, 11, collision);
        const float at[3] = {0, 0, 0};
        models.push_back(ModelCreateEx(path.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr));
        // The pointer is lent: the handle in the list owns the instance, so the pointer is good
        // until that handle is closed. A test with two models must give them different ids, or the
        // second file would take the place of the first.
        return MODEL_FROM_HANDLE(models.back());
    }
    static MdlBytes File(const MdlExpGeometry &g, const MdlExpSkeleton &s) {
        return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                   {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                   {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                   {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({u"s0"})}});
    }
    // Null when the instance has no overlay. Setting a kind can replace the overlay, so fetch it
    // again after each ModelSetOverlay.
    static CIGrModel *Overlay(CModel *m) {
        return m->m_grEffectModel ? IGrModelFromHandle(m->m_grEffectModel) : nullptr;
    }
    // Gives 0 when there is no overlay, so tests can compare counts without a check for null.
    static size_t Submodels(CModel *m) { return Overlay(m) ? Overlay(m)->m_submodel.size() : 0; }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    std::vector<HModel> models;
};

TEST_F(MdlOverlayTest, HullsAreColouredByTheirGroupsAndTagged) {
    const float lo[3] = {2, 2, 2}, hi[3] = {3, 4, 5};
    CModel *m = Create(QuadWith(0, 0), MdlExpSkeleton{}, Stream({}, {Cube(0), MdlwBoxPlanes(1, lo, hi), Cube(3)}));
    // Cleared first, so that finding the flag set below proves ModelSetOverlay set it.
    m->m_flags &= ~MODEL_FLAG_DIRTY;
    EXPECT_TRUE(ModelSetOverlay(m, 1));
    // One submodel for each plane group, in stream order, which is why the colours can be checked
    // by index.
    ASSERT_EQ(Submodels(m), 3u);
    const CIGrModel *o = Overlay(m);
    // Colours are alpha, red, green, blue from the top byte down, and hulls share the alpha 0x60,
    // about 38 percent. Kind 1 is green and kind 3 yellow.
    EXPECT_EQ(o->m_submodel[0].color, 0x60CF6060u);  // kind 0: flags 12
    EXPECT_EQ(o->m_submodel[1].color, 0x6000FF00u);  // kind 1: flags 0xD
    EXPECT_EQ(o->m_submodel[2].color, 0x60FFFF00u);  // kind 3: flags 0x4
    for (const GrSubmodel &s : o->m_submodel)
        EXPECT_EQ(s.material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('I')));
    // The tag joins the model's id to a fixed top part: 0x3A01 gives 0xD0003A01.
    EXPECT_EQ(o->m_tag, ID | 0xD0000000u);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_EQ(m->m_geom->m_hullCount, 3);
    EXPECT_EQ(m->m_overlayKind, 1u);
}

TEST_F(MdlOverlayTest, MissingStreamLeavesTheCollisionKindsEmptyAndIsNotRetried) {
    CModel *m = Create(QuadWith(0, 0), MdlExpSkeleton{}, {});
    // True means the kind is known, not that there is anything to show; the null overlay below
    // goes with it.
    EXPECT_TRUE(ModelSetOverlay(m, 1));
    EXPECT_FALSE(m->m_grEffectModel);
    // A count of -1 records that the stream was tried and failed, which sets it apart from a model
    // not yet tried.
    EXPECT_EQ(m->m_geom->m_hullCount, -1);
    EXPECT_TRUE(HasLine(Lines(), "could not be opened"));
    // A good stream is now in place, yet the second call must neither use it nor log again: the
    // stored -1 stops a new attempt.
    MdlTestWriteStream(ID, 11, Stream({}, {Cube(0)}));
    EXPECT_TRUE(ModelSetOverlay(m, 1));
    EXPECT_FALSE(m->m_grEffectModel);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MdlOverlayTest, FlatPathsAreBuiltOnceAndReused) {
    std::vector<MdlwCollisionRecord> records = s_path;
    // The lone point gives the third flat geoset something to hold, while the second stays null.
    records.push_back({PT, 0, 50, 50, 0});
    CModel *m = Create(QuadWith(0, 0), MdlExpSkeleton{}, Stream(records, {}));
    ASSERT_TRUE(ModelSetOverlay(m, 4));
    ASSERT_EQ(Submodels(m), 2u);  // no kind-1 strips
    const CModelGeometry *g = m->m_geom;
    // Kept to compare after the second call: equal handles show that the cached geosets were
    // reused, not rebuilt.
    const HGrGeoset strips = g->m_flatPathGeosets[0], squares = g->m_flatPathGeosets[2];
    EXPECT_FALSE(g->m_flatPathGeosets[1]);
    EXPECT_EQ(Overlay(m)->m_submodel[0].geoset, IGrGeosetFromHandle(strips));
    EXPECT_EQ(Overlay(m)->m_submodel[0].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('A')));
    EXPECT_EQ(Overlay(m)->m_submodel[1].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('C')));
    // The stream is not read again: a stream without records changes nothing.
    MdlTestWriteStream(ID, 11, Stream({}, {Cube(0)}));
    ASSERT_TRUE(ModelSetOverlay(m, 4));
    EXPECT_EQ(g->m_flatPathGeosets[0], strips);
    EXPECT_EQ(g->m_flatPathGeosets[2], squares);
    ASSERT_EQ(Submodels(m), 2u);
    EXPECT_EQ(Overlay(m)->m_submodel[0].geoset, IGrGeosetFromHandle(strips));
}

TEST_F(MdlOverlayTest, MeshesWallsAndHullsTogether) {
    CModel *m = Create(QuadWith(2, 0), MdlExpSkeleton{}, Stream(s_path, {Cube(4)}));
    ASSERT_TRUE(ModelSetOverlay(m, 2));
    // Meshes come first and walls after them, followed by hulls for kind 3; the index checks rely
    // on this order.
    ASSERT_EQ(Submodels(m), 3u);  // two meshes, kind-0 walls
    const CIGrModel *o = Overlay(m);
    EXPECT_EQ(o->m_submodel[0].geoset, IGrGeosetFromHandle(m->m_geom->m_meshGeosets[0]));
    EXPECT_EQ(o->m_submodel[1].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('H')));
    EXPECT_EQ(o->m_submodel[2].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('F')));
    EXPECT_EQ(o->m_submodel[2].geoset, IGrGeosetFromHandle(m->m_geom->m_pathGeosets[0]));

    ASSERT_TRUE(ModelSetOverlay(m, 3));
    ASSERT_EQ(Submodels(m), 4u);
    o = Overlay(m);
    // Meshes and walls stay plain white. Just the hull takes a colour from its group.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o->m_submodel[i].color, 0xFFFFFFFFu);
    EXPECT_EQ(o->m_submodel[3].color, 0x6000FFFFu);  // kind 4: flags 0x8, cyan
    EXPECT_EQ(o->m_submodel[3].geoset, IGrGeosetFromHandle(m->m_geom->m_hullGeosets[0]));
}

TEST_F(MdlOverlayTest, LightMarkerOnlyWithLights) {
    CModel *dark = Create(QuadWith(0, 0), MdlExpSkeleton{}, {});
    EXPECT_TRUE(ModelSetOverlay(dark, 9));
    EXPECT_FALSE(dark->m_grEffectModel);
    // A second id keeps the first model's file as it was and shows that the tag follows each
    // model's own id.
    CModel *lit = Create(QuadWith(0, 1), MdlExpSkeleton{}, {}, ID + 1);
    EXPECT_TRUE(ModelSetOverlay(lit, 9));
    EXPECT_EQ(Submodels(lit), 1u);
    EXPECT_EQ(Overlay(lit)->m_tag, (ID + 1) | 0xD0000000u);
}

TEST_F(MdlOverlayTest, CylindersAlwaysAndSoundEventsWhenThereAreSome) {
    MdlExpSkeleton s;
    s.cylinders = {{0, 20, 80, -2}, {1, 10, -40, 0}};
    CModel *m = Create(QuadWith(0, 0), s, {});
    // Kind 7 shows cylinder 0 and kind 8 cylinder 1, so the checks below choose their expected
    // numbers by kind.
    for (uint32_t kind : {7u, 8u}) {
        ASSERT_TRUE(ModelSetOverlay(m, kind));
        ASSERT_EQ(Submodels(m), 1u) << kind;
        // Cylinder 0 spans -80..0 (its bottom below 0 counts as 0), cylinder
        // 1 with a negative top 0..40.
        const GrGeosetData &d = *Overlay(m)->m_submodel[0].geoset->m_data;
        // The vertices' bounds stand for the cylinder: lowest and highest z, and the largest
        // distance from the z axis as its radius. The start values lie far outside, so any vertex
        // replaces them.
        float lo = 1e9f, hi = -1e9f, r = 0;
        for (uint32_t i = 0; i < d.vertexCount; ++i) {
            float p[3];
            std::memcpy(p, d.vertices.Ptr() + size_t(i) * d.stride, sizeof(p));
            lo = std::min(lo, p[2]);
            hi = std::max(hi, p[2]);
            r = std::max(r, std::hypot(p[0], p[1]));
        }
        EXPECT_FLOAT_EQ(lo, kind == 7 ? -80.0f : 0.0f);
        EXPECT_FLOAT_EQ(hi, kind == 7 ? 0.0f : 40.0f);
        EXPECT_NEAR(r, kind == 7 ? 20.0f : 10.0f, 1e-3);
    }
    // With no sound events kind 10 is still accepted, but it leaves no overlay: the cylinder set
    // just before must be gone.
    EXPECT_TRUE(ModelSetOverlay(m, 10));
    EXPECT_FALSE(m->m_grEffectModel);

    MdlExpSkeleton withSounds;
    withSounds.soundEvents = {MdlExpSoundEvent{}, MdlExpSoundEvent{}};
    withSounds.soundEvents[1].offset[2] = 30;
    CModel *n = Create(QuadWith(0, 0), withSounds, {}, ID + 1);
    ASSERT_TRUE(ModelSetOverlay(n, 10));
    EXPECT_EQ(Submodels(n), 4u);  // a box and a column each
}

// Cylinders and sound radii are file data: any float still gives a model.
TEST_F(MdlOverlayTest, NonFiniteCylindersAndRadiiStillGiveModels) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    MdlExpSkeleton s;
    s.cylinders = {{0, nan, inf, -inf}, {1, -inf, nan, nan}};
    s.soundEvents = {MdlExpSoundEvent{}};
    s.soundEvents[0].distanceScale = nan;
    CModel *m = Create(QuadWith(0, 0), s, {});
    // Makes sure the NaN came through writing and loading. Had the loader replaced it, the loop
    // below would prove nothing.
    ASSERT_TRUE(std::isnan(m->m_skel->m_cylinders[0].radius));
    ASSERT_EQ(m->m_skel->m_soundEventCount, 1u);
    for (uint32_t kind : {7u, 8u, 10u}) {
        ASSERT_TRUE(ModelSetOverlay(m, kind));
        EXPECT_TRUE(m->m_grEffectModel) << kind;
    }
}

TEST_F(MdlOverlayTest, UnknownKindsAndZeroRemoveTheOverlay) {
    CModel *m = Create(QuadWith(0, 0), MdlExpSkeleton{}, {});
    ASSERT_TRUE(ModelSetOverlay(m, 7));
    ASSERT_TRUE(m->m_grEffectModel);
    EXPECT_FALSE(ModelSetOverlay(m, 11));
    EXPECT_FALSE(m->m_grEffectModel);
    // Gives kind 0 an overlay to remove, since the unknown kind 11 has already removed the first
    // one.
    ASSERT_TRUE(ModelSetOverlay(m, 8));
    EXPECT_FALSE(ModelSetOverlay(m, 0));
    EXPECT_FALSE(m->m_grEffectModel);
    // A rebuild after the removal must not bring back an earlier kind.
    ModelRebuildOverlay(m);
    EXPECT_FALSE(m->m_grEffectModel);
}

// Normals and skinning groups: the model's geosets replaced, the bone
// transforms shared (flag 0x400) until another kind is set.
TEST_F(MdlOverlayTest, NormalsAndGroupsReplaceTheGeosets) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    s.mdlFvf = 0x1 | 0x4 | 0x10;  // position, normal, one texture set
    // Written again because the vertex layout has just changed; the size of the data must match
    // mdlFvf.
    s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
    // One skinning group of two transforms, with one bone reference for each.
    s.groups = {2};
    s.boneRefs = {0, 0};
    CModel *m = Create(g, MdlExpSkeleton{}, {});
    // A model that can't be used loads as a placeholder without this flag, and its geoset headers
    // would not be there to compare with.
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    const MdlGeoset &src = m->m_geom->m_geoHdrs[0];

    ASSERT_TRUE(ModelSetOverlay(m, 5));
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_OVERLAY_SLOTS);
    ASSERT_EQ(Submodels(m), 1u);
    HGrGeoset normals = m->m_geom->m_normalGeosets[0];
    ASSERT_TRUE(normals);
    EXPECT_EQ(Data(normals).vertexFvf, src.fvf);
    // Each source vertex gives a pair: the base at 2i and the tip at 2i + 1.
    ASSERT_EQ(Data(normals).vertexCount, 2 * src.vertexCount);
    for (uint32_t i = 0; i < src.vertexCount; ++i) {
        float p[3], n[3];
        std::memcpy(p, src.vertices + size_t(i) * src.stride, sizeof(p));
        // The normal follows the three position floats, hence byte 12.
        std::memcpy(n, src.vertices + size_t(i) * src.stride + 12, sizeof(n));
        const std::vector<float> a = Vertex(normals, 2 * i), b = Vertex(normals, 2 * i + 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a[k], p[k]);
            // The tip lies 4 normal lengths from the vertex.
            EXPECT_FLOAT_EQ(b[k], p[k] + 4 * n[k]);
        }
        // The triangle names its tip twice, so it has no area and its outline is the line of the
        // normal. Vertex 3, for example, gives the indexes 6, 7, 7.
        EXPECT_EQ(Data(normals).indices[3 * i], 2 * i);
        EXPECT_EQ(Data(normals).indices[3 * i + 1], 2 * i + 1);
        EXPECT_EQ(Data(normals).indices[3 * i + 2], 2 * i + 1);
    }
    EXPECT_EQ(Overlay(m)->m_submodel[0].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('D')));

    ASSERT_TRUE(ModelSetOverlay(m, 6));
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_OVERLAY_SLOTS);
    HGrGeoset groups = m->m_geom->m_groupGeosets[0];
    ASSERT_TRUE(groups);
    EXPECT_EQ(Data(groups).vertexFvf, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE);
    // The triangles stay as they were; the group overlay changes what each vertex carries, not how
    // they are joined.
    EXPECT_EQ(Data(groups).indices.Count(), src.indexCount[0]);
    EXPECT_EQ(Data(groups).groupTransformCount[0], 2u);
    uint32_t colour = 0;
    // The colour follows 12 bytes of position and 4 of group, so it starts at byte 16.
    std::memcpy(&colour, Data(groups).vertices.Ptr() + 16, 4);
    EXPECT_EQ(colour, 0xFFFF0000u);  // two transforms: red
    EXPECT_EQ(Overlay(m)->m_submodel[0].material, IGrMaterialFromHandle(ModelMtlBuiltinMaterial('E')));

    ASSERT_TRUE(ModelSetOverlay(m, 7));
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_OVERLAY_SLOTS);
}

TEST_F(MdlOverlayTest, GroupColoursFollowTheTransformCount) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    s.mdlFvf = 0x1 | 0x2 | 0x10;  // position, group, one texture set
    s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
    // Vertices 0-3 in groups 0, 1, 2, 3 of 1, 2, 3 and 4 transforms.
    const uint32_t stride = 12 + 4 + 8;
    // Puts the group number into the 4 bytes after the position, so that each vertex of the quad
    // belongs to a group of a different size.
    for (uint32_t i = 0; i < 4; ++i)
        std::memcpy(s.vertices.data() + i * stride + 12, &i, 4);
    s.groups = {1, 2, 3, 4};
    // One bone reference for each transform of each group: 1 + 2 + 3 + 4 = 10.
    s.boneRefs = std::vector<uint32_t>(10, 0);
    CModel *m = Create(g, MdlExpSkeleton{}, {});
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    ASSERT_TRUE(ModelSetOverlay(m, 6));
    HGrGeoset groups = m->m_geom->m_groupGeosets[0];
    ASSERT_TRUE(groups);
    // White, red, green and blue for one, two, three and four transforms.
    const uint32_t want[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t group = 0, colour = 0;
        // The overlay's vertices are 12 + 4 + 4 = 20 bytes, without the texture coordinates that
        // make the source's 24, so the source stride can't be used here.
        std::memcpy(&group, Data(groups).vertices.Ptr() + 20 * i + 12, 4);
        std::memcpy(&colour, Data(groups).vertices.Ptr() + 20 * i + 16, 4);
        EXPECT_EQ(group, i);
        EXPECT_EQ(colour, want[i]) << i;
    }
}

// Two vertices a normal would pass the 16-bit indexes: the geoset shows
// as itself, logged.
TEST_F(MdlOverlayTest, NormalsPastTheIndexRangeKeepTheGeoset) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    s.mdlFvf = 0x1 | 0x4 | 0x10;
    // The smallest count that fails: 32,769 * 2 = 65,538, while 32,768 vertices would fill the
    // 65,536 exactly. It must be set before the vertices are written.
    s.vertexCount = 32769;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
    s.indexes[0] = {0, 1, 32768};
    CModel *m = Create(g, MdlExpSkeleton{}, {});
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    ASSERT_TRUE(ModelSetOverlay(m, 5));
    ASSERT_EQ(Submodels(m), 1u);
    // No geoset is cached for the one that is too large; the overlay points at the model's own
    // geoset instead.
    EXPECT_FALSE(m->m_geom->m_normalGeosets[0]);
    EXPECT_EQ(Overlay(m)->m_submodel[0].geoset, IGrGeosetFromHandle(m->m_geom->m_geosets[0]));
    EXPECT_TRUE(HasLine(Lines(), "normals overlay"));
}

TEST_F(MdlOverlayTest, PlaceholderShowsNoNormalsButItsCylinder) {
    MdlExpSkeleton none;
    // A skeleton without sequences makes the model load as a placeholder, as the missing geometry
    // flag below confirms.
    none.sequences.clear();
    CModel *m = Create(QuadWith(0, 0), none, {});
    ASSERT_FALSE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    EXPECT_TRUE(ModelSetOverlay(m, 5));
    EXPECT_FALSE(m->m_grEffectModel);
    // The cylinder kind doesn't depend on the geometry, so it still gives an overlay.
    EXPECT_TRUE(ModelSetOverlay(m, 7));
    EXPECT_TRUE(m->m_grEffectModel);
}

// The instance build makes the overlay of a kind already stored.
TEST_F(MdlOverlayTest, InstanceBuildRebuildsTheStoredKind) {
    const std::u16string path = MdlTestPutModel(ID, File(QuadWith(0, 0), MdlExpSkeleton{}));
    MdlTestWriteStream(ID, 11, Stream({}, {Cube(0)}));
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    // Loaded by hand rather than through Create, so that the kind can be stored before the
    // instance is built. ModelSetOverlay would make the overlay itself and hide what the build
    // does.
    MdlLoadFile(path.c_str(), &g, &s, nullptr);
    const float at[3] = {0, 0, 0};
    CModel *m = ModelInstanceNew(g, s, at, 0);
    m->m_overlayKind = 1;
    ModelBuildInstance(m);
    EXPECT_TRUE(m->m_grModel);
    EXPECT_EQ(Submodels(m), 1u);
    // The instance has no handle until here. Putting one in the list lets TearDown close it like
    // the others.
    models.push_back(HModel(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr)));
}

// The cached overlay geometry goes with the record's sections.
TEST_F(MdlOverlayTest, EmptyingTheGeometryClosesTheOverlayGeometry) {
    ModelSetKeepUnusedFiles(1);  // the record outlives the instance
    CModel *m = Create(QuadWith(1, 0), MdlExpSkeleton{}, Stream(s_path, {Cube(0)}));
    // Between them these kinds fill every cache checked below: 3 the walls and hulls, 4 the flat
    // strips, 6 the groups and 5 the normals. Changing the kind leaves the earlier caches in
    // place.
    for (uint32_t kind : {3u, 4u, 6u, 5u})
        ASSERT_TRUE(ModelSetOverlay(m, kind));
    CModelGeometry *g = m->m_geom;
    std::vector<HGrGeoset> held = {g->m_hullGeosets[0], g->m_pathGeosets[0], g->m_flatPathGeosets[0],
                                   g->m_normalGeosets[0], g->m_groupGeosets[0]};
    for (HGrGeoset &h : held) {
        ASSERT_TRUE(h);
        // Each duplicate adds a reference, so the geosets outlast the emptying and their counts
        // can still be read.
        h = HGrGeoset(HandleDuplicate(HandleToRec(h)));
    }
    // The instance goes first, because the record must be unused before it is emptied; removing
    // the handle from the list stops TearDown from closing it again.
    HandleClose(HandleToRec(models.back()));
    models.pop_back();
    ASSERT_TRUE(ModelFileIsUnused(g));
    MdlGeometryEmpty(g);
    // Back to 0, not the -1 that a failed stream leaves.
    EXPECT_EQ(g->m_hullCount, 0);
    EXPECT_TRUE(g->m_hullGeosets.empty());
    EXPECT_FALSE(g->m_pathsBuilt || g->m_flatPathsBuilt);
    EXPECT_TRUE(g->m_normalGeosets.empty() && g->m_groupGeosets.empty());
    for (HGrGeoset h : held) {
        EXPECT_EQ(IGrGeosetFromHandle(h)->m_refCount.load(), 1);  // only the duplicate is left
        HandleClose(HandleToRec(h));
    }
}

// ---------------------------------------------------------------------------
// The hull overlay drawn.

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t BACKGROUND = 0xFF000000;

class MdlOverlayPixelTest : public MdlTestGlFixture {
protected:
    MdlOverlayPixelTest() : MdlTestGlFixture(W, H, 200, "ksmdlovlpix") {}
};

// Signed distance of q from the edge a -> b of a counter-clockwise polygon
// (positive inside).
float EdgeDistance(const float a[2], const float b[2], const float q[2]) {
    // The cross product of the edge with the way to q, divided by the edge's length. For a =
    // (0,0), b = (2,0) and q = (1,3) it is 2 * 3 / 2 = 3. The two ends must differ, or the length
    // is 0.
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    return (ex * (q[1] - a[1]) - ey * (q[0] - a[0])) / std::hypot(ex, ey);
}

// The convex hull of the points, counter-clockwise (monotone chain).
std::vector<std::array<float, 2>> ConvexHull(std::vector<std::array<float, 2>> p) {
    // The sort, by x and then y, is what lets each chain be built in one pass. There must be at
    // least one point, since the second loop starts from p.size() - 1.
    std::sort(p.begin(), p.end());
    std::vector<std::array<float, 2>> h(2 * p.size());
    size_t k = 0;
    auto cross = [](const std::array<float, 2> &o, const std::array<float, 2> &a, const std::array<float, 2> &b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    for (size_t i = 0; i < p.size(); ++i) {
        // Drops the last point while it makes a right turn or none. Equal and collinear points go
        // too, so the outline has real corners only and no edge of length 0.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back along the upper side, starting at the last point but one because the condition
    // lowers i before its first use. The limit t keeps this pass from removing points of the lower
    // chain.
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The second pass ends on the point the first began with, so the repeat is dropped.
    h.resize(k - 1);
    return h;
}

// A cube of side 2 turned to show three faces: the hull overlay of its six
// planes covers exactly its silhouette, the hexagon of its projected
// corners. Pixels within a pixel of the outline are not judged.
TEST_F(MdlOverlayPixelTest, HullOverlayCoversTheCubesSilhouette) {
    const std::u16string path = MdlTestPutModel(ID, MdlTestModelFile(QuadWith(0, 0), MdlExpSkeleton{}, {u"t0"}));
    MdlTestWriteStream(ID, 11, Stream({}, {Cube(0)}));
    const float at[3] = {0, 0, 0};
    m_models.push_back(ModelCreate(path.c_str(), at));
    CModel *m = MODEL_FROM_HANDLE(m_models.back());
    ASSERT_TRUE(ModelSetOverlay(m, 1));
    ASSERT_TRUE(m->m_grEffectModel);

    const float centre[3] = {32, 32, 100}, axis1[3] = {1, 0, 0}, axis2[3] = {0, 1, 0};
    // The push lets the test change the world transform and put it back. The scale works on the
    // cube first, then the turns, and the move last, so the centre stays at (32, 32). Corners lie
    // 11 * sqrt(3), about 19, from it, well within the 64 pixels.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.6f, axis1);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.7f, axis2);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 11);
    // Must come before the pop, so that the model and the corners below are placed by the same
    // transform.
    GrModelSetTransform(m->m_grEffectModel, 0);
    // Each bit of the corner's number chooses the sign on one axis: corner 5 is (1, -1, 1).
    float corners[8][3];
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            corners[i][a] = (i >> a) & 1 ? 1.0f : -1.0f;
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    std::vector<std::array<float, 2>> projected;
    for (const auto &c : corners)
        projected.push_back({c[0], c[1]});
    const std::vector<std::array<float, 2>> outline = ConvexHull(projected);
    // Six of the eight corners lie on the outline and the other two inside it. Seen straight on to
    // a face the outline would have four, and the test would be weaker.
    ASSERT_EQ(outline.size(), 6u);  // three faces in view

    HGrModel overlay = m->m_grEffectModel;
    const std::vector<uint32_t> frame = MdlTestDrawList(m_device, W, H, BACKGROUND, 1, &overlay);
    ASSERT_EQ(frame.size(), size_t(W) * H);
    uint32_t inside = 0, outside = 0;
    for (uint32_t row = 0; row < H; ++row)
        for (uint32_t col = 0; col < W; ++col) {
            // Pixel centres lie on whole coordinates, y up from the bottom.
            const float q[2] = {float(col), float(H) - float(row)};
            // The smallest distance over all edges is positive just when the pixel is inside every
            // edge; a single edge with the pixel on its outer side makes it negative.
            float nearest = std::numeric_limits<float>::max();
            for (size_t e = 0; e < outline.size(); ++e)
                nearest = std::min(nearest, EdgeDistance(outline[e].data(), outline[(e + 1) % outline.size()].data(), q));
            if (std::fabs(nearest) < 1.0f)
                continue;
            // Any change from the background counts as covered, so the check doesn't depend on the
            // exact blended colour.
            const bool covered = frame[row * W + col] != BACKGROUND;
            char where[48];
            std::snprintf(where, sizeof(where), "pixel (%u, %u)", col, row);
            EXPECT_EQ(covered, nearest > 0) << where;
            ++(nearest > 0 ? inside : outside);
        }
    // These floors make sure enough pixels were judged on both sides of the outline. A cube of
    // side 22 covers at most 22 * 22 * sqrt(3), about 838 pixels, of the 4,096, and those near the
    // edge are skipped.
    EXPECT_GT(inside, 500u);
    EXPECT_GT(outside, 1500u);
}

}  // namespace
