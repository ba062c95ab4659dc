// A composite of two parts meeting along a seam, drawn on the OpenGL
// back-end beside the same two part files drawn as separate instances. The
// left part is skinned to the still root, the right one to a moving bone, so
// that drawn apart they open a crack along the shared edge. Merged, the seam
// vertices take both bones and the crack closes: no background pixel along
// the seam at any tested pose, and away from the quads that touch the seam
// the same pixels as the separate instances. The tests pose the moving bone
// themselves to find the seam.
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/gr/grgeo.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/model/testsupport/mdlposeref.h"

namespace {

// The world's x and y are pixels (y up): column c at x = c, row r (from the
// top) at y = H - r.
constexpr uint32_t W = 64, H = 64;
constexpr uint32_t TEX = 32;
constexpr float DEPTH = 200, Z = 50;
constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t STILL = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 | MODEL_CREATE_NO_FADE_IN;

// Two strips of 3 x 4 quads of 8 x 8 pixels, meeting at x = 31.5; the
// moving bone turns and slides about the middle of the seam.
constexpr float LEFT = 7.5f, BOTTOM = 15.5f, PART_W = 24, PART_H = 32, CELL = 8;
constexpr uint32_t COLUMNS = 3, ROWS = 4;
constexpr float SEAM_X = LEFT + PART_W;

struct Point {
    float x, y;
};

// ---------------------------------------------------------------------------
// The moving bone's pose, from the keys: linear positions, normalised
// linear quaternion blends, rows with the translation in the fourth column.

MdlCompBones MovingBone() {
    MdlCompBones b;
    b.bones = 2;
    b.moving = 1;
    b.pivot[0] = SEAM_X;
    b.pivot[1] = BOTTOM + PART_H / 2;
    b.pivot[2] = Z;
    b.posTimes = {0, 50000, 100000};
    b.positions = {0, 0, 0, 7, 0, 0, 4, -3, 0};
    b.rotTimes = {0, 50000, 100000};
    b.rotations = MdlRefZRotations({0, 0.2f, -0.25f});
    return b;
}

struct Pose {
    float rows[3][4];
    Point Apply(Point p) const {
        return {rows[0][0] * p.x + rows[0][1] * p.y + rows[0][2] * Z + rows[0][3],
                rows[1][0] * p.x + rows[1][1] * p.y + rows[1][2] * Z + rows[1][3]};
    }
};

Pose PoseAt(const MdlCompBones &b, int32_t t) {
    uint32_t i;
    float f;
    MdlRefKeySearch(b.posTimes, t, &i, &f);
    float p[3];
    for (int c = 0; c < 3; ++c)
        p[c] = b.pivot[c] + b.positions[3 * i + c] + f * (b.positions[3 * (i + 1) + c] - b.positions[3 * i + c]);
    float q[4];
    MdlRefQuatKey(b.rotTimes, b.rotations, t, q);
    Pose pose;
    MdlRefQuatRows(q, p, pose.rows);
    // The walk then translates by -pivot.
    for (auto &row : pose.rows)
        row[3] -= row[0] * b.pivot[0] + row[1] * b.pivot[1] + row[2] * b.pivot[2];
    return pose;
}

// ---------------------------------------------------------------------------
// Regions of the frame.

float Cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

float SegmentDistance(Point a, Point b, Point p, float *along = nullptr) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float raw = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    const float t = std::clamp(raw, 0.0f, 1.0f);
    if (along)
        *along = raw;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Inside the convex quadrilateral, or within `margin` of its edges.
bool InOrNear(const std::vector<Point> &q, Point p, float margin) {
    int sign = 0;
    bool inside = true;
    for (size_t e = 0; e < q.size(); ++e) {
        const Point a = q[e], b = q[(e + 1) % q.size()];
        if (SegmentDistance(a, b, p) < margin)
            return true;
        const int s = Cross(a, b, p) > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        inside = inside && s == sign;
    }
    return inside;
}

Point PixelCentre(uint32_t i) {
    return {float(i % W), float(H - i / W)};
}

std::string Describe(const char *what, uint32_t i, uint32_t got, uint32_t want) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s at pixel (%u, %u): got %08X, want %08X", what, i % W, i / W, got, want);
    return text;
}

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

class MdlCombPixelTest : public MdlTestGlFixture {
protected:
    MdlCombPixelTest() : MdlTestGlFixture(W, H, DEPTH, "ksmdlcomb") {}

    // A pattern that differs from texel to texel, `seed` apart.
    std::u16string Texture(const char *name, uint32_t seed) {
        const std::string file = m_files.Dir() + "/" + name;
        const std::u16string path(file.begin(), file.end());
        const std::vector<uint32_t> texels = MdlTestWriteAtex(path, TEX, [seed](uint32_t x, uint32_t y) {
            return 0xFF000000 | ((x * 37 + 40 + seed) & 0xFF) << 16 | ((y * 53 + 29) & 0xFF) << 8 |
                   (((x + y) * 23 + seed) & 0xFF);
        });
        EXPECT_EQ(texels.size(), size_t(TEX) * TEX);
        return path;
    }
    HModel Keep(HModel h) {
        m_models.push_back(h);
        return h;
    }
    // Advances the models by `ticks` each and draws what their updates queued.
    std::vector<uint32_t> UpdateAndDraw(const std::vector<HModel> &models, uint32_t ticks) {
        TArray<HGrModel> list;
        for (HModel h : models)
            ModelUpdate(h, float(ticks) / 100000.0f, &list, 0);
        std::vector<uint32_t> pixels = MdlTestDrawList(m_device, W, H, BACKGROUND, list.Count(), list.Ptr());
        list.Free();
        return pixels;
    }
};

struct SeamCase {
    const char *name;
    bool equalCoords;  // the seam vertices of both parts have equal texture coordinates
    bool twoTextures;  // the right part samples another texture file
    uint32_t firstId;
    std::vector<uint32_t> geosetVertices;
};

// Parts of one material make one geoset of 2 x 20 vertices, less the five
// seam vertices welded when their coordinates agree. Another texture makes
// another material set: a geoset each, the seam shared across them.
const SeamCase SEAM_CASES[] = {
    {"equal texture coordinates", true, false, 0x3100, {35}},
    {"different texture coordinates", false, false, 0x3110, {40}},
    {"two materials", true, true, 0x3120, {20, 20}},
};

TEST_F(MdlCombPixelTest, SeamStaysClosedUnderTheMovingBoneAndTheRestMatchesTheSeparateParts) {
    const MdlCompBones bones = MovingBone();
    const std::u16string textures[2] = {Texture("left.atex", 0), Texture("right.atex", 101)};
    for (const SeamCase &c : SEAM_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<MdlCompPart> parts = MdlCompRow(2, LEFT, BOTTOM, Z, PART_W, PART_H, COLUMNS, ROWS);
        parts[0].bone = [](uint32_t, uint32_t) { return 0u; };
        parts[1].bone = [](uint32_t, uint32_t) { return 1u; };
        if (!c.equalCoords)
            parts[1].u0 += 0.125f;
        for (MdlCompPart &p : parts) {
            p.texture = textures[0];
            p.twoSided = true;
        }
        if (c.twoTextures)
            parts[1].texture = textures[1];
        const MdlExpSkeleton plain = MdlCompSkeleton(bones, false);
        const std::u16string skeleton = MdlTestPutModel(c.firstId, MdlCompSkeletonFile(MdlCompSkeleton(bones, true)));
        const std::u16string left = MdlTestPutModel(c.firstId + 1, MdlCompPartFile(parts[0], plain));
        const std::u16string right = MdlTestPutModel(c.firstId + 2, MdlCompPartFile(parts[1], plain));

        const float at[3] = {0, 0, 0};
        const HModel composite = Keep(ModelCreateFromSkeleton(skeleton.c_str(), at, STILL, nullptr));
        const char16_t *names[2] = {left.c_str(), right.c_str()};
        uint32_t results[2] = {0xDEAD, 0xDEAD};
        ModelSetCompositeParts(composite, 2, names, results);
        EXPECT_EQ(results[0], 0u);  // the parts' class flags
        EXPECT_EQ(results[1], 0u);
        const HModel apart[2] = {Keep(ModelCreateEx(left.c_str(), at, STILL, nullptr)),
                                 Keep(ModelCreateEx(right.c_str(), at, STILL, nullptr))};
        for (HModel h : {apart[0], apart[1], composite}) {
            ASSERT_EQ(ModelHasGeometry(h), 1u);
            MdlTestPrepareTextures(h);
        }
        const CModel *m = MODEL_FROM_HANDLE(composite);
        ASSERT_EQ(m->m_geom->m_geoCount, c.geosetVertices.size());
        for (uint32_t i = 0; i < m->m_geom->m_geoCount; ++i)
            EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetFromHandle(m->m_geom->m_geosets[i])), c.geosetVertices[i]);

        int32_t t = 0;
        // Inside the sequence and away from its loop (where the pose mixes
        // in the other end).
        for (uint32_t step : {20000u, 25000u, 25000u, 15000u}) {
            t += int32_t(step);
            SCOPED_TRACE("at " + std::to_string(t));
            const std::vector<uint32_t> merged = UpdateAndDraw({composite}, step);
            const std::vector<uint32_t> separate = UpdateAndDraw({apart[0], apart[1]}, step);
            ASSERT_EQ(m->m_play.time, uint32_t(t));
            ASSERT_EQ(MODEL_FROM_HANDLE(apart[1])->m_play.time, uint32_t(t));

            const Pose pose = PoseAt(bones, t);
            const float bottom = BOTTOM, top = BOTTOM + PART_H;
            // Each seam vertex takes both bones: halfway between its place
            // on the still root and on the moving bone.
            auto seam = [&](float y) {
                const Point moved = pose.Apply({SEAM_X, y});
                return Point{(SEAM_X + moved.x) / 2, (y + moved.y) / 2};
            };
            const Point seamBottom = seam(bottom), seamTop = seam(top);
            // The quads that touch the seam, merged and apart.
            const std::vector<std::vector<Point>> band = {
                {{SEAM_X - CELL, bottom}, seamBottom, seamTop, {SEAM_X - CELL, top}},
                {seamBottom, pose.Apply({SEAM_X + CELL, bottom}), pose.Apply({SEAM_X + CELL, top}), seamTop},
                {{SEAM_X - CELL, bottom}, {SEAM_X, bottom}, {SEAM_X, top}, {SEAM_X - CELL, top}},
                {pose.Apply({SEAM_X, bottom}), pose.Apply({SEAM_X + CELL, bottom}), pose.Apply({SEAM_X + CELL, top}),
                 pose.Apply({SEAM_X, top})},
            };

            uint32_t seamPixels = 0, crackPixels = 0, compared = 0, drawn = 0;
            std::string firstGap, firstDiff;
            for (uint32_t i = 0; i < W * H; ++i) {
                const Point p = PixelCentre(i);
                float along = 0;
                const float length = std::hypot(seamTop.x - seamBottom.x, seamTop.y - seamBottom.y);
                if (SegmentDistance(seamBottom, seamTop, p, &along) < 0.75f && along * length > 1.5f &&
                    (1 - along) * length > 1.5f) {
                    ++seamPixels;
                    if (merged[i] == BACKGROUND && firstGap.empty())
                        firstGap = "background on the seam at pixel (" + std::to_string(i % W) + ", " +
                                   std::to_string(i / W) + ")";
                    crackPixels += separate[i] == BACKGROUND;
                }
                if (std::any_of(band.begin(), band.end(), [&](const auto &q) { return InOrNear(q, p, 1.5f); }))
                    continue;
                ++compared;
                drawn += separate[i] != BACKGROUND;
                for (int shift : {0, 8, 16})
                    if (std::abs(int(Channel(merged[i], shift)) - int(Channel(separate[i], shift))) > 2 &&
                        firstDiff.empty())
                        firstDiff = Describe("differs from the parts drawn apart", i, merged[i], separate[i]);
            }
            EXPECT_GT(seamPixels, 20u);
            EXPECT_EQ(firstGap, "");
            // The pose opens a crack between the parts drawn apart, so the
            // check above can see one.
            EXPECT_GT(crackPixels, 0u);
            EXPECT_EQ(firstDiff, "");
            EXPECT_GT(compared, W * H / 2);
            EXPECT_GT(drawn, 500u);  // most of both strips lies outside the seam's quads
        }
    }
}

}  // namespace
