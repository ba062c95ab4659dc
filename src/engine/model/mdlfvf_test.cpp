/*
 * Checks the format conversion, the built formats and their sizes, the interleaved layout, the
 * texture-coordinate tolerance and the triangle area. Expected sizes and offsets are mostly
 * written out as numbers, so a change of vertex layout in the graphics format shows up here as
 * well.
 */
#include "engine/model/mdlfvf.h"

#include "engine/gr/grfvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

TEST(MdlFvf, ToGrFvfMovesTextureAndTangentBits) {
    struct Case {
        uint32_t mdl, gr;
    } cases[] = {
        {0x3007, 0x0037},  // position, group, normal, tangent, bitangent
        {0x0035, 0x0305},  // position, normal, sets 0 and 1
        {0x0ff8, 0xff08},  // diffuse, all sets
        {0xc000, 0x0000},  // unknown high bits dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(MdlFvfToGrFvf(c.mdl), c.gr) << std::hex << c.mdl;
}

TEST(MdlFvf, BuildAddsGroupBitForSeveralGroups) {
    uint32_t fvf = 0, size = 0;
    // Position 12, normal 12 and two texture sets of 8 make 40; the group index asked for by three
    // groups below adds 4.
    EXPECT_EQ(MdlFvfBuild(true, false, false, false, 2, 1, &fvf, &size), 40u);
    EXPECT_EQ(fvf, 0x0035u);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(MdlFvfBuild(true, false, false, false, 2, 3, &fvf, &size), 44u);
    EXPECT_EQ(fvf, 0x0037u);
    // The group bit comes from the flag alone here, since groupCount is 0. The size is 12 + 4 + 12
    // + 12.
    EXPECT_EQ(MdlFvfBuild(false, true, true, true, 0, 0, &fvf, &size), 40u);
    EXPECT_EQ(fvf, 0x3003u);
}

TEST(MdlFvf, InterleavePlacesEveryStreamAtItsOffset) {
    uint32_t mdlFvf = 0, stride = 0;
    MdlFvfBuild(true, true, true, true, 2, 2, &mdlFvf, &stride);
    uint32_t grFvf = MdlFvfToGrFvf(mdlFvf);
    const uint32_t n = 6;
    std::vector<float> pos(3 * n), nrm(3 * n), tan(3 * n), bit(3 * n), t0(2 * n), t1(2 * n);
    for (uint32_t i = 0; i < 3 * n; ++i) {
        // Each stream has its own range of values, so a value read back tells which stream and
        // element it came from.
        pos[i] = float(i);
        nrm[i] = 100.0f + float(i);
        tan[i] = 200.0f + float(i);
        bit[i] = 300.0f + float(i);
    }
    for (uint32_t i = 0; i < 2 * n; ++i) {
        t0[i] = 400.0f + float(i);
        t1[i] = 500.0f + float(i);
    }
    const float *tex[2] = {t0.data(), t1.data()};
    uint32_t groups[2] = {3, 5};  // the second is cut to the vertices left
    std::vector<uint8_t> buf(size_t(stride) * n, 0xcc);
    MdlFvfInterleave(buf.data(), grFvf, stride, n, pos.data(), nrm.data(), tan.data(), bit.data(), tex, 2, groups);
    for (uint32_t v = 0; v < n; ++v) {
        const uint8_t *p = buf.data() + size_t(v) * stride;
        float f[3];
        uint32_t g;
        // The offsets follow from the sizes before them: group at 12, normal at 16, tangent at 28,
        // bitangent at 40, texture sets at 52 and 60.
        std::memcpy(f, p, 12);
        EXPECT_EQ(f[0], pos[3 * v]);
        std::memcpy(&g, p + 12, 4);
        EXPECT_EQ(g, v < 3 ? 0u : 1u);
        std::memcpy(f, p + 16, 12);
        EXPECT_EQ(f[2], nrm[3 * v + 2]);
        std::memcpy(f, p + 28, 12);
        EXPECT_EQ(f[1], tan[3 * v + 1]);
        std::memcpy(f, p + 40, 12);
        EXPECT_EQ(f[0], bit[3 * v]);
        std::memcpy(f, p + GrFvfGetTexCoordOffset(grFvf, 1), 8);
        EXPECT_EQ(f[1], t1[2 * v + 1]);
        std::memcpy(f, p + GrFvfGetTexCoordOffset(grFvf, 0), 8);
        EXPECT_EQ(f[0], t0[2 * v]);
    }
}

TEST(MdlFvf, TexCoordsEqualWithinOneTwoFiftySixth) {
    const uint32_t grFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    const uint32_t size = GrFvfGetVertexSize(grFvf);
    ASSERT_EQ(size, 28u);
    // Slots count floats after the start of the vertex: 0 to 2 are the position, 3 and 4 the first
    // set, 5 and 6 the second. The value 0.504 is 0.004 away from 0.5, just over the limit of
    // 0.00390625.
    struct Case {
        float b;
        uint32_t slot;
        uint32_t equal;
    } cases[] = {
        {0.50390625f, 3, 1},  // exactly 1/256 apart
        {0.504f, 3, 0},
        {0.504f, 6, 0},  // second set's v
        {std::numeric_limits<float>::quiet_NaN(), 4, 0},
    };
    for (const Case &c : cases) {
        float a[7] = {9, 9, 9, 0.5f, 0.5f, 0.5f, 0.5f};
        float b[7] = {-9, -9, -9, 0.5f, 0.5f, 0.5f, 0.5f};  // positions ignored
        b[c.slot] = c.b;
        EXPECT_EQ(MdlFvfTexCoordsEqual(grFvf, size, a, b), c.equal) << c.b << " at " << c.slot;
    }
}

TEST(MdlFvf, TriangleArea) {
    float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 3, 0};
    EXPECT_FLOAT_EQ(MathTriangleArea(a, b, c), 6.0f);
    // Two equal corners make both edges the same, so the cross product vanishes exactly.
    EXPECT_EQ(MathTriangleArea(a, b, b), 0.0f);
}
