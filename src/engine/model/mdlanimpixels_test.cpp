// Animated models drawn on the OpenGL back-end, driven only through the
// model clock and ModelUpdate: a quad skinned to two bones posed at several
// sequence times and halfway through a transition, a scrolling texture
// transform, a visibility track hiding a geoset and the fade-in of a model
// whose materials have just become ready. The tests work out the expected
// frames themselves: their own key search, quaternion blend and matrix rows
// pose the bones, and the coverage of the posed triangles gives the pixels.
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/model/testsupport/mdlposeref.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// The world's x and y are pixels (y up); pixel centres sit at whole
// coordinates: column c at x = c, row r (from the top) at y = H - r.
constexpr uint32_t W = 64, H = 64;
constexpr uint32_t TEX = 32;
constexpr float DEPTH = 200, Z = 50;
constexpr uint32_t BACKGROUND = 0xFF000000;
// No impostor, full detail; NO_FADE_IN unless the test is about the fade.
constexpr uint32_t STILL = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 | MODEL_CREATE_NO_FADE_IN;
// Layer word 0x6: the texel times the constant colour, which is the
// submodel colour (effect parameter 3 by default) with the applied opacity.
constexpr uint32_t SUBMODEL_COLOUR = 0xFF66667F;

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

uint32_t Modulated(uint32_t texel, float alpha = 1.0f) {
    uint32_t p = 0xFF000000;
    for (int shift : {0, 8, 16})
        p |= uint32_t(float(Channel(texel, shift)) * float(Channel(SUBMODEL_COLOUR, shift)) / 255.0f * alpha + 0.5f)
             << shift;
    return p;
}

// ---------------------------------------------------------------------------
// The posing arithmetic, written out from the rules rather than taken from
// the model system.


// ---------------------------------------------------------------------------
// Expected frames.

struct Point {
    float x, y;
};

float Cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

float SegmentDistance(Point a, Point b, Point p) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A frame with the given convex quadrilaterals filled with `colour`; pixels
// whose centre lies within a pixel of an edge are not checked.
struct Frame {
    std::vector<uint32_t> want = std::vector<uint32_t>(W * H, BACKGROUND);
    std::vector<bool> checked = std::vector<bool>(W * H, true);

    void Fill(const Point (&q)[4], const std::function<uint32_t(uint32_t, uint32_t)> &shade) {
        for (uint32_t row = 0; row < H; ++row)
            for (uint32_t col = 0; col < W; ++col) {
                const Point p{float(col), float(H - row)};
                bool near = false;
                int sign = 0;
                bool inside = true;
                for (int e = 0; e < 4; ++e) {
                    const Point a = q[e], b = q[(e + 1) % 4];
                    near = near || SegmentDistance(a, b, p) < 1.0f;
                    const int s = Cross(a, b, p) > 0 ? 1 : -1;
                    if (sign == 0)
                        sign = s;
                    inside = inside && s == sign;
                }
                if (near)
                    checked[row * W + col] = false;
                else if (inside)
                    want[row * W + col] = shade(col, row);
            }
    }
};

// The first checked pixel off by more than the tolerance, or "".
std::string Compare(const std::vector<uint32_t> &got, const Frame &frame, int tolerance) {
    for (size_t i = 0; i < frame.want.size(); ++i)
        for (int shift : {0, 8, 16})
            if (frame.checked[i] &&
                std::abs(int(Channel(got[i], shift)) - int(Channel(frame.want[i], shift))) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%zu, %zu): got %08X, want %08X", i % W, i / W, got[i],
                              frame.want[i]);
                return text;
            }
    return "";
}

// ---------------------------------------------------------------------------
// Model files.

// A quad geoset with corners in counter-clockwise order from the bottom
// left, texture coordinates spanning the texture once (v = 0 at the top)
// and, when `groups` is given, each corner's vertex group (the vertices are
// stored group after group).
MdlExpGeoset Quad(const Point (&c)[4], const std::vector<uint8_t> &groups = {}) {
    MdlExpGeoset s;
    s.mdlFvf = groups.empty() ? 0x1 | 0x10 : 0x1 | 0x2 | 0x10;
    s.vertexCount = 4;
    const uint32_t gr = MdlFvfToGrFvf(s.mdlFvf), stride = GrFvfGetVertexSize(gr);
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    uint16_t at[4] = {0, 1, 2, 3};  // storage place of each corner
    if (!groups.empty()) {
        uint16_t next = 0;
        for (uint8_t g = 0; g < 2; ++g)
            for (uint16_t i = 0; i < 4; ++i)
                if (groups[i] == g)
                    at[i] = next++;
    }
    s.vertices.assign(size_t(stride) * 4, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t *p = s.vertices.data() + size_t(at[i]) * stride;
        const float pos[3] = {c[i].x, c[i].y, Z};
        std::memcpy(p, pos, 12);
        if (!groups.empty())
            p[12] = groups[i];
        std::memcpy(p + GrFvfGetTexCoordOffset(gr, 0), uv[i], 8);
    }
    // Both windings: the quad shows whichever way the device culls.
    for (uint16_t corner : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
        s.indexes[0].push_back(at[corner]);
    if (!groups.empty()) {
        s.groups = {1, 1};
        s.boneRefs = {0, 1};
    }
    return s;
}

MdlExpGeometry OneMaterial(uint32_t layerFlags, uint32_t transformHash = 0) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    MdlExpLayer layer;
    layer.flags = uint16_t(layerFlags);
    layer.hash = transformHash;
    g.layers.push_back(layer);
    return g;
}

// Two bones: bone 0 still at the origin, bone 1 its child about the middle
// of the quad, with position and rotation keys over two sequences: id 1 on
// [0, 100000) and id 2 on [200000, 300000).
struct TwoBones {
    std::vector<int32_t> posTimes = {0, 40000, 100000, 200000, 300000};
    std::vector<float> positions = {0, 0, 0, 4, 6, 0, -3, 2, 0, 2, -5, 0, 0, 0, 0};
    std::vector<int32_t> rotTimes = {0, 50000, 100000, 200000, 300000};
    std::vector<float> rotations = MdlRefZRotations({0, 0.5f, -0.3f, -0.4f, 0.3f});
    float pivot[3] = {32, 32, Z};

    MdlExpSkeleton Skeleton() const {
        MdlExpSkeleton s;
        s.bones.resize(2);
        MdlExpBone &b = s.bones[1];
        std::copy(pivot, pivot + 3, b.pivot);
        b.posTimes = posTimes;
        b.positions = positions;
        b.rotTimes = rotTimes;
        b.rotations = rotations;
        s.boneWord = 2;  // pop both bones' levels after the walk
        s.sequences.resize(2);
        s.sequences[0].id = 1;
        s.sequences[1].id = 2;
        s.sequences[1].start = 200000;
        s.sequences[1].end = 300000;
        return s;
    }
    // Bone 1's rows at sequence time t1, blended with its pose at t2 by r.
    void Rows(int32_t t1, int32_t t2, float r, float rows[3][4]) const {
        float p1[3], p2[3], q1[4], q2[4], q[4], p[3];
        MdlRefVec3Key(posTimes, positions, t1, p1);
        MdlRefVec3Key(posTimes, positions, t2, p2);
        MdlRefQuatKey(rotTimes, rotations, t1, q1);
        MdlRefQuatKey(rotTimes, rotations, t2, q2);
        if (r == 0) {
            std::copy(q1, q1 + 4, q);
            for (int c = 0; c < 3; ++c)
                p[c] = pivot[c] + p1[c];
        } else {
            MdlRefQuatBlend(q1, q2, r, q);
            for (int c = 0; c < 3; ++c)
                p[c] = pivot[c] + (1 - r) * p1[c] + r * p2[c];
        }
        MdlRefQuatRows(q, p, rows);
        // Then the walk translates by -pivot.
        for (int row = 0; row < 3; ++row)
            rows[row][3] -= rows[row][0] * pivot[0] + rows[row][1] * pivot[1] + rows[row][2] * pivot[2];
    }
};

// TEX x TEX pixels from column 16 and row 16: the edges lie half a pixel
// off the pixel centres, which fall on texel centres.
const Point SQUARE[4] = {{15.5f, 16.5f}, {47.5f, 16.5f}, {47.5f, 48.5f}, {15.5f, 48.5f}};
// The skinned quad is the square: the left pair of corners on bone 0, the
// right pair on bone 1.
const Point (&SKINNED)[4] = SQUARE;
const std::vector<uint8_t> SKINNED_GROUPS = {0, 1, 1, 0};

Point Apply(const float rows[3][4], Point p) {
    return {rows[0][0] * p.x + rows[0][1] * p.y + rows[0][2] * Z + rows[0][3],
            rows[1][0] * p.x + rows[1][1] * p.y + rows[1][2] * Z + rows[1][3]};
}

class MdlAnimPixelTest : public MdlTestGlFixture {
protected:
    MdlAnimPixelTest() : MdlTestGlFixture(W, H, DEPTH, "ksmdlanim") {}
    std::u16string WriteModel(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s,
                              const std::u16string &texture) {
        return MdlTestPutModel(id, MdlTestModelFile(g, s, {texture}));
    }
    // An ATEX texture of `texel(x, y)` in the test folder; answers its
    // texels as the device gets them (the file holds the DXT1 coding).
    std::vector<uint32_t> WriteTexture(const char *name, uint32_t (*texel)(uint32_t, uint32_t),
                                       std::u16string *path) {
        const std::string file = m_files.Dir() + "/" + name;
        *path = std::u16string(file.begin(), file.end());
        return MdlTestWriteAtex(*path, TEX, texel);
    }
    std::u16string White() {
        std::u16string path;
        EXPECT_EQ(WriteTexture("white.atex", [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, &path).size(),
                  size_t(TEX) * TEX);
        return path;
    }
    // Creates the model with its textures read, so that its materials are
    // ready at the first update.
    HModel Create(const std::u16string &name, uint32_t flags = STILL) {
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateEx(name.c_str(), at, flags, nullptr);
        m_models.push_back(h);
        MdlTestPrepareTextures(h);
        return h;
    }
    // Advances the model by `ticks` and draws what its update queued.
    std::vector<uint32_t> UpdateAndDraw(HModel h, uint32_t ticks) {
        TArray<HGrModel> list;
        ModelUpdate(h, float(ticks) / 100000.0f, &list, 0);
        std::vector<uint32_t> pixels = Draw(list);
        list.Free();
        return pixels;
    }
    std::vector<uint32_t> Draw(TArray<HGrModel> &list) {
        return MdlTestDrawList(m_device, W, H, BACKGROUND, list.Count(), list.Ptr());
    }
    // Moves the model clock on by exactly `ticks`.
    static void Tick(uint32_t ticks) {
        const uint32_t before = ModelGetClock();
        ModelTick((float(ticks) + 0.5f) / 100000.0f);
        ASSERT_EQ(ModelGetClock() - before, ticks);
    }
};

Frame SkinnedFrame(const TwoBones &bones, int32_t t1, int32_t t2, float r) {
    float rows[3][4];
    bones.Rows(t1, t2, r, rows);
    const Point q[4] = {SKINNED[0], Apply(rows, SKINNED[1]), Apply(rows, SKINNED[2]), SKINNED[3]};
    Frame f;
    f.Fill(q, [](uint32_t, uint32_t) { return Modulated(0xFFFFFFFF); });
    return f;
}

// Times inside the first sequence and away from its loop seam (within
// 10000 ticks of either end the pose is mixed with the other side).
TEST_F(MdlAnimPixelTest, SkinnedQuadFollowsItsSecondBoneAtSeveralTimes) {
    const TwoBones bones;
    MdlExpGeometry g = OneMaterial(0x6);
    g.geosets.push_back(Quad(SKINNED, SKINNED_GROUPS));
    HModel h = Create(WriteModel(0x2101, g, bones.Skeleton(), White()));
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    const CModel *m = MODEL_FROM_HANDLE(h);
    int32_t t = 0;
    for (uint32_t step : {25000u, 30000u, 20000u, 10000u}) {
        t += int32_t(step);
        const std::vector<uint32_t> got = UpdateAndDraw(h, step);
        ASSERT_EQ(m->m_play.time, uint32_t(t));
        EXPECT_EQ(Compare(got, SkinnedFrame(bones, t, t, 0), 2), "") << "at " << t;
    }
}

// Sequence 2 starts at 40000 of sequence 1 with the 0.2-second transition
// (weight 1, ramp-out over the whole blend); 10000 ticks later the old pose
// weighs 0.5.
TEST_F(MdlAnimPixelTest, SkinnedQuadHalfwayThroughATransitionMixesBothPoses) {
    const TwoBones bones;
    MdlExpGeometry g = OneMaterial(0x6);
    g.geosets.push_back(Quad(SKINNED, SKINNED_GROUPS));
    HModel h = Create(WriteModel(0x2102, g, bones.Skeleton(), White()));
    const CModel *m = MODEL_FROM_HANDLE(h);
    UpdateAndDraw(h, 40000);
    ModelSetSequence(h, 2, 0);
    const std::vector<uint32_t> got = UpdateAndDraw(h, 10000);
    ASSERT_EQ(m->m_play.time, 210000u);
    ASSERT_EQ(m->m_prevPlay.time, 50000u);
    EXPECT_EQ(Compare(got, SkinnedFrame(bones, 210000, 50000, 0.5f), 2), "");
    // The mixed pose differs from either pose alone where the test looks.
    EXPECT_NE(Compare(got, SkinnedFrame(bones, 210000, 210000, 0), 2), "");
}

// A free-running texture transform scrolls u by one texture width per 100000
// ticks of the model clock: at a quarter the quad shows texel x + 8.
TEST_F(MdlAnimPixelTest, FreeRunningTextureTransformScrollsWithTheModelClock) {
    std::u16string texPath;
    const std::vector<uint32_t> image = WriteTexture(
        "pattern.atex",
        [](uint32_t x, uint32_t y) {
            return 0xFF000000 | ((x * 37 + 20) & 0xFF) << 16 | ((y * 53 + 9) & 0xFF) << 8 | (((x + y) * 23) & 0xFF);
        },
        &texPath);
    ASSERT_EQ(image.size(), size_t(TEX) * TEX);
    constexpr uint32_t SCROLL = 0x5C011;
    // Layer file bit 0x40: the coordinates go through the texture transform.
    MdlExpGeometry g = OneMaterial(0x6 | 0x40, SCROLL);
    const Point (&square)[4] = SQUARE;
    g.geosets.push_back(Quad(square));
    MdlExpSkeleton s;
    MdlExpTexAnim scroll;
    scroll.id = SCROLL;
    scroll.flags = 0x8000000;  // free-running
    scroll.base[0] = scroll.base[1] = 0.5f;  // undoes the centring
    scroll.transTimes = {0, 100000};
    scroll.translations = {0, 0, 0, 1, 0, 0};
    s.texAnims.push_back(scroll);
    HModel h = Create(WriteModel(0x2103, g, s, texPath));
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    // The back-end takes each coordinate's transform from the graphics
    // model's texture-transform slots: slot 0 must be there.
    uint32_t slotCount = 0;
    const GrMatrix *slots = nullptr;
    IGrModelGetTextureTransforms(IGrModelFromHandle(ModelGetGrModel(h)), &slotCount, &slots);
    ASSERT_GE(slotCount, 1u) << "the layer's texture transform slot 0 does not reach the draw";

    for (uint32_t quarter : {1u, 2u}) {
        // The clock is shared by every test: move it to the next time at
        // `quarter` quarters of the track. A step across the clock's wrap
        // lands elsewhere in the period; the next step then cannot wrap.
        const uint32_t target = quarter * 25000;
        for (int step = 0; step < 2 && ModelGetClock() % 100000 != target; ++step)
            Tick((target + 100000 - ModelGetClock() % 100000) % 100000);
        ASSERT_EQ(ModelGetClock() % 100000, target);
        Frame want;
        want.Fill(square, [&](uint32_t col, uint32_t row) {
            const uint32_t x = (col - 16 + quarter * 8) % TEX, y = row - 16;
            return Modulated(image[y * TEX + x]);
        });
        EXPECT_EQ(Compare(UpdateAndDraw(h, 0), want, 2), "") << quarter << " quarter(s)";
    }
}

// Track 0 (gated by bit 31, which no track clears) with initial state 1 and
// keys at 0 and 50000 is on in [0, 50000) and off after: geoset 1 shows, is
// hidden, and shows again once the loop comes round.
TEST_F(MdlAnimPixelTest, VisibilityTrackHidesAndShowsAGeoset) {
    MdlExpGeometry g = OneMaterial(0x6);
    const Point left[4] = {{7.5f, 23.5f}, {23.5f, 23.5f}, {23.5f, 39.5f}, {7.5f, 39.5f}};
    const Point right[4] = {{39.5f, 23.5f}, {55.5f, 23.5f}, {55.5f, 39.5f}, {39.5f, 39.5f}};
    g.geosets.push_back(Quad(left));
    g.geosets.push_back(Quad(right));
    g.visLists = {{0, 1}};  // geoset 1
    MdlExpSkeleton s;
    s.visTracks.push_back({31, 1, {0, 50000}});
    HModel h = Create(WriteModel(0x2104, g, s, White()));
    ASSERT_EQ(ModelHasGeometry(h), 1u);

    const auto white = [](uint32_t, uint32_t) { return Modulated(0xFFFFFFFF); };
    Frame both, leftOnly;
    both.Fill(left, white);
    both.Fill(right, white);
    leftOnly.Fill(left, white);
    leftOnly.Fill(right, [](uint32_t, uint32_t) { return BACKGROUND; });
    EXPECT_EQ(Compare(UpdateAndDraw(h, 25000), both, 2), "");
    EXPECT_EQ(Compare(UpdateAndDraw(h, 35000), leftOnly, 2), "");  // 60000
    EXPECT_EQ(Compare(UpdateAndDraw(h, 50000), both, 2), "");      // 110000: 10000
}

// A model whose materials are not ready at its first update fades in from
// the update that finds them ready, at clock C: drawn at opacity 127 at
// C + 20000 and in full from C + 40000. Below full opacity the submodels
// wear the translucent set: its pass for an unlit layer takes the texel's
// colour as it stands and multiplies its alpha by the submodel colour's,
// which carries the applied opacity, so the quad blends the plain texel over
// the background.
TEST_F(MdlAnimPixelTest, FadeInDrawsHalfOpacityHalfwayThenFull) {
    ASSERT_EQ(ModelGetCaptureCounter(), 0u);
    Tick(1000);  // a fade start of 0 would read as none
    MdlExpGeometry g = OneMaterial(0x6);
    const Point (&square)[4] = SQUARE;
    g.geosets.push_back(Quad(square));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateEx(WriteModel(0x2105, g, MdlExpSkeleton{}, White()).c_str(), at,
                             MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0, nullptr);
    m_models.push_back(h);
    CModel *m = MODEL_FROM_HANDLE(h);
    // Whether the archive's reader has the texture by the first update is
    // its thread's business: put the model in the state a first check that
    // finds the textures missing leaves, so that it fades in either way. C is
    // this clock, as no time passes before the textures are read.
    m->m_stateFlags |= MODEL_STATE_FADING_IN;
    TArray<HGrModel> list;
    ModelUpdate(h, 0, &list, 0);  // nothing drawn: not ready, or fading from 0
    EXPECT_EQ(std::count(list.Ptr(), list.Ptr() + list.Count(), m->m_grModel), 0);
    list.Clear();
    MdlTestPrepareTextures(h);
    ModelUpdate(h, 0, &list, 0);  // ready now: the fade starts at 0
    EXPECT_EQ(m->m_appliedOpacity, 0u);
    EXPECT_EQ(std::count(list.Ptr(), list.Ptr() + list.Count(), m->m_grModel), 0);
    list.Clear();

    Tick(20000);
    ModelUpdate(h, 0.2f, &list, 0);
    EXPECT_EQ(m->m_appliedOpacity, 127u);
    Frame half;
    half.Fill(square, [](uint32_t, uint32_t) {
        const uint32_t c = uint32_t(255.0f * 127.0f / 255.0f + 0.5f);
        return 0xFF000000 | c << 16 | c << 8 | c;
    });
    EXPECT_EQ(Compare(Draw(list), half, 3), "");
    list.Clear();

    Tick(20000);
    ModelUpdate(h, 0.2f, &list, 0);
    EXPECT_EQ(m->m_appliedOpacity, 255u);
    Frame full;
    full.Fill(square, [](uint32_t, uint32_t) { return Modulated(0xFFFFFFFF); });
    EXPECT_EQ(Compare(Draw(list), full, 2), "");
    list.Free();
}

}  // namespace
