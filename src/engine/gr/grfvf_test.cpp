/*
 * Checks vertex sizes, packing, format conversion, texture transforms and plane distances against
 * small hand-worked cases. One test runs each registered fast converter beside the general one and
 * compares the output bytes. Several tests fill the destination with a marker pattern first, so
 * that zeros written on purpose can be told from bytes left alone.
 */
#include "engine/gr/grfvf.h"

#include "engine/gr/grmatrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The zero flags do not matter to vertex conversion, which reads the matrix entries directly.
GrMatrix Translate(float x, float y, float z) {
    return GrMatrix{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, 0};
}

TEST(GrFvfTest, SizesBuildAndPacking) {
    const struct {
        uint32_t fvf, size;
    } sizes[] = {{0x1, 12}, {0x7, 28}, {0x8, 4}, {0x45, 36}, {0x135, 56}, {0xf07, 60}, {0x200, 8}, {0xff7f, 132}};
    // For 0xff7f the sum is 32 + 36 + 32 + 32 = 132, with each field present.
    for (auto c : sizes)
        EXPECT_EQ(GrFvfGetVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    // 0x501 holds sets 0 and 2; the count follows the highest one, so it is 3 and not 2.
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x501), 3u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x7), 0u);

    const struct {
        bool normals;
        uint32_t sets, groups, fvf, size;
    } builds[] = {{false, 2, 1, 0x301, 28}, {true, 1, 3, 0x107, 36}, {true, 0, 0, 0x5, 24}};
    for (auto b : builds) {
        uint32_t fvf, size;
        GrFvfBuild(b.normals, b.sets, b.groups, &fvf, &size);
        EXPECT_EQ(fvf, b.fvf);
        EXPECT_EQ(size, b.size);
    }

    const struct {
        float v[3];
        uint32_t word;
    } packs[] = {{{0, 0, 1}, 0x8080FF}, {{1, 0, 0}, 0xFF8080}, {{0, -1, 0}, 0x800080}, {{-1, -1, -1}, 0}};
    for (auto p : packs)
        EXPECT_EQ(GrFvfPackVector(p.v), p.word);
}

TEST(GrFvfTest, SameFormatIsACopyEvenWithGroups) {
    const uint32_t src[2][8] = {{1, 2, 3, 7, 4, 5, 6, 0}, {9, 9, 9, 1, 8, 8, 8, 0}};  // 0x7 words, group 7 and 1
    uint32_t dst[2][7] = {};
    // Null transforms are accepted because equal formats take the copy branch. One vertex is 28
    // bytes, so the eighth word of the row is not read.
    ConvertFvf(dst, 0, 0x7, src, 0x7, 1, nullptr, 0);
    EXPECT_EQ(0, std::memcmp(dst, src, 28));
}

TEST(GrFvfTest, GroupSourceTransformsByItsGroupMatrix) {
    struct V {
        float p[3];
        uint32_t g;
        float n[3];
    } src[2] = {{{1, 1, 1}, 0, {0, 0, 1}}, {{1, 1, 1}, 1, {1, 0, 0}}};
    GrMatrix xf[2] = {Translate(10, 0, 0), GrMatrix{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 5}}, GR_MATRIX_ROTATED}};
    float dst[2][6];
    ConvertFvf(dst, 0, 0x5, src, 0x7, 2, xf, 0);  // transformation switches on by itself
    // Vertex 0 moves by 10 in x. Vertex 1 turns (x, y) into (-y, x) and gains 5 in z, while its
    // normal (1, 0, 0) turns into (0, 1, 0) without the offset.
    const float want[2][6] = {{11, 1, 1, 0, 0, 1}, {-1, 1, 6, 0, 1, 0}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(dst[i][k], want[i][k]) << i << "," << k;
    // The general path agrees with the fast one.
    float general[2][6];
    GrFvfConvertGeneral(general, 0x5, src, 0x7, 2, xf, true);
    EXPECT_EQ(0, std::memcmp(general, dst, sizeof(dst)));
    EXPECT_DEATH(ConvertFvf(dst, 0, 0x7, src, 0x7, 1, xf, 1), "GR_FVF_GROUP");
}

TEST(GrFvfTest, TangentFramePackedOrZeroed) {
    const float src[12] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, -1, 0};  // 0x35: P N T B
    uint32_t dst[9];
    // This pair has no registered converter, so the general loop builds the frame.
    ConvertFvf(dst, 0, 0x45, src, 0x35, 1, nullptr, 0);
    float n[3];
    std::memcpy(n, &dst[3], 12);
    EXPECT_EQ(n[2], 1.0f);
    EXPECT_EQ(dst[6], 0x8080FFu);
    EXPECT_EQ(dst[7], 0xFF8080u);
    EXPECT_EQ(dst[8], 0x800080u);
    std::memset(dst, 0xAB, sizeof(dst));
    // The source has a normal but no tangent or bitangent, so the frame must come out as zeros
    // over the 0xAB fill.
    ConvertFvf(dst, 0, 0x45, src, 0x5, 1, nullptr, 0);
    EXPECT_EQ(dst[6] | dst[7] | dst[8], 0u);
}

TEST(GrFvfTest, TextureSetsMatchByBitAndCountZeroWritesNothing) {
    const float src[5] = {1, 2, 3, 0.25f, 0.75f};  // 0x101
    float dst[6];
    std::memset(dst, 0xAB, sizeof(dst));
    ConvertFvf(dst, 0, 0x201, src, 0x101, 1, nullptr, 0);
    EXPECT_EQ(dst[3], 0.0f);
    EXPECT_EQ(dst[4], 0.0f);
    uint32_t marker;
    std::memcpy(&marker, &dst[5], 4);
    // A 0x201 vertex takes 20 bytes, so the sixth word lies past it and must keep the marker.
    EXPECT_EQ(marker, 0xABABABABu);
    std::memset(dst, 0xAB, sizeof(dst));
    ConvertFvf(dst, 1, 0x5, src, 0x101, 0, nullptr, 0);
    std::memcpy(&marker, &dst[0], 4);
    EXPECT_EQ(marker, 0xABABABABu);
    // destIndex offsets by whole destination vertices.
    ConvertFvf(dst, 1, 0x1, src, 0x101, 1, nullptr, 0);
    // A 0x1 vertex is 12 bytes, so index 1 starts at the fourth float.
    EXPECT_EQ(dst[3], 1.0f);
}

TEST(GrFvfTest, EveryFastPathMatchesTheGeneralConverter) {
    // The two matrices differ clearly, so a vertex placed by the wrong group shows up in the
    // comparison.
    GrMatrix xf[2] = {GrMatrix{{{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}}, GR_MATRIX_ROTATED | GR_MATRIX_SCALED},
                      Translate(-4, 5, 6)};
    ASSERT_EQ(GrFvfGetConverterCount(), 44u);
    for (uint32_t i = 0; i < GrFvfGetConverterCount(); ++i) {
        uint32_t d, s, x;
        GrFvfGetConverterKey(i, &d, &s, &x);
        ASSERT_TRUE(GrFvfHasFastPath(d, s, x));
        const uint32_t n = 5, ss = GrFvfGetVertexSize(s), ds = GrFvfGetVertexSize(d);
        std::vector<uint8_t> src(n * ss);
        for (uint32_t k = 0; k < src.size() / 4; ++k) {
            float f = float(k % 13) * 0.125f - 0.75f;
            std::memcpy(&src[k * 4], &f, 4);
        }
        // The group word is overwritten with 0 or 1, because the float pattern in it could index
        // past the two matrices.
        if (s & GR_FVF_GROUP)
            for (uint32_t v = 0; v < n; ++v) {
                uint32_t g = v & 1;
                std::memcpy(&src[v * ss + 12], &g, 4);
            }
        // The different fill bytes make a byte that neither converter writes show up as a
        // mismatch.
        std::vector<uint8_t> fast(n * ds, 0xCD), general(n * ds, 0xEF);
        ConvertFvf(fast.data(), 0, d, src.data(), s, n, xf, x);
        // The last argument repeats ConvertFvf's own rule: transform on request, or when the
        // source group is dropped.
        GrFvfConvertGeneral(general.data(), d, src.data(), s, n, xf, x != 0 || ((s & 2) && !(d & 2)));
        EXPECT_EQ(fast, general) << std::hex << d << " <- " << s << " xf " << x;
    }
}

TEST(GrFvfTest, TextureTransformsByFlags) {
    struct V {
        float p[3];
        float uv[2][2];
    } v[2] = {{{0, 0, 0}, {{1, 2}, {3, 4}}}, {{0, 0, 0}, {{5, 6}, {7, 8}}}};
    const struct {
        GrMatrix m;
        float u, v;  // vertex 1, set 1
    } cases[] = {
        {GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}, 7, 8},
        {GrMatrix{{{9, 9, 0, 1}, {9, 9, 0, 2}, {0, 0, 1, 0}}, 0}, 8, 10},  // translation only
        {GrMatrix{{{2, 9, 0, 1}, {9, 3, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE}, 15, 24},
        {GrMatrix{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATED}, -8, 7},
    };
    // The 9s sit in entries that the flags say to ignore, so reading one would change the result.
    // Scale gives 2 x 7 + 1 = 15 and 3 x 8 = 24.
    for (const auto &c : cases) {
        V w[2];
        std::memcpy(w, v, sizeof(v));
        GrFvfTransformTexCoords(w, 1, 0x301, 1, 1, &c.m);
        EXPECT_EQ(w[1].uv[1][0], c.u);
        EXPECT_EQ(w[1].uv[1][1], c.v);
        EXPECT_EQ(w[0].uv[1][0], 3);  // before first: untouched
        EXPECT_EQ(w[1].uv[0][0], 5);  // other set: untouched
    }
    // 0x301 has sets 0 and 1, so set 2 trips the assert.
    EXPECT_DEATH(GrFvfTransformTexCoords(v, 0, 0x301, 2, 1, &cases[0].m), "texCoord < GR_FVF_TEXCOORD_COUNT");
}

TEST(GrFvfTest, DistancesUseTheGroupPlane) {
    struct V {
        float p[3];
        uint32_t g;
    } v[2] = {{{1, 2, 3}, 0}, {{1, 2, 3}, 1}};
    const float planes[2][4] = {{1, 0, 0, 0}, {0, 0, 1, -1}};
    float d[2];
    // Both vertices share a position, so the group alone separates the results: x = 1 on plane 0,
    // and z - 1 = 2 on plane 1.
    DdiFvfComputeDistances(d, v, 0x3, 2, planes);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 2);
    // Format 0x1 hides the stored group, so the first plane passed is used, here planes[1].
    DdiFvfComputeDistances(d, v[1].p, 0x1, 1, &planes[1]);
    EXPECT_EQ(d[0], 2);
}

}  // namespace
