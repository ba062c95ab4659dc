#include "composite/cpsint.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlfile.h"
#include "composite/testsupport/cpstestdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/gr/grtex2d.h"

#include <string>

namespace {

class CompositeCache : public CpsWorldTest {
protected:
    // The size and texels of a texture once its data is in.
    std::vector<uint32_t> Read(HGrTexture t, uint32_t dims[2]) {
        EXPECT_TRUE(CpsTestSettleTextures());
        return CpsTestReadTexture(t, dims);
    }
    uint32_t Armor(uint32_t sex = 0) const { return m_world.itemDyed.texture[sex][0]; }
};

}  // namespace

// A half-resolution request for F loads F + 1 and is kept under
// F | 0x80000000, apart from the full-resolution texture of F; each request
// hands out a handle of its own on the shared texture. A request of flags 3
// loads F itself and drops its top level.
TEST_F(CompositeCache, HalfAndFullRequestsAreCachedApart) {
    PutWorld();
    const uint32_t f = Armor();
    bool substitute = true;
    HGrTexture half = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_HALF, &substitute);
    EXPECT_FALSE(substitute);
    HGrTexture half2 = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_HALF, nullptr);
    HGrTexture full = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_SUBSTITUTE, &substitute);
    EXPECT_FALSE(substitute);
    EXPECT_NE(half, half2);
    EXPECT_EQ(GrTextureGetId(half), GrTextureGetId(half2));
    EXPECT_NE(GrTextureGetId(half), GrTextureGetId(full));

    uint32_t dims[2];
    std::vector<uint32_t> texels = Read(half, dims);
    EXPECT_EQ(dims[0], CPS_TEST_ARMOR_DIMS[0] / 2);
    EXPECT_EQ(dims[1], CPS_TEST_ARMOR_DIMS[1] / 2);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[3 * dims[0] + 9], CpsTestTexel(f + 1, 9, 3));
    texels = Read(full, dims);
    EXPECT_EQ(dims[0], CPS_TEST_ARMOR_DIMS[0]);
    EXPECT_EQ(texels[3 * dims[0] + 9], CpsTestTexel(f, 9, 3));
    for (HGrTexture t : {half, half2, full})
        GrTextureClose(t);

    // Flags 3 on another file: F with its top level dropped, under the half key.
    const uint32_t g = Armor(1);
    HGrTexture reduced = CompositeTextureCacheGet(g, COMPOSITE_REQUEST_HALF | COMPOSITE_REQUEST_SUBSTITUTE, nullptr);
    HGrTexture halfG = CompositeTextureCacheGet(g, COMPOSITE_REQUEST_HALF, nullptr);
    EXPECT_EQ(GrTextureGetId(reduced), GrTextureGetId(halfG));
    Read(reduced, dims);
    EXPECT_EQ(dims[0], CPS_TEST_ARMOR_DIMS[0] / 2);
    EXPECT_EQ(dims[1], CPS_TEST_ARMOR_DIMS[1] / 2);
    GrTextureClose(reduced);
    GrTextureClose(halfG);
}

// A full-resolution request while F is absent and F + 1 present gives the
// low file scaled up twice; once F arrives the next full request replaces
// it, and a half request never takes the stand-in's place.
TEST_F(CompositeCache, SubstituteIsReplacedOnceTheFullFileArrives) {
    CpsTestWorldOptions options;
    options.fullTextures = false;
    PutWorld(options);
    const uint32_t f = Armor();
    bool substitute = false;
    HGrTexture first = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_SUBSTITUTE, &substitute);
    EXPECT_TRUE(substitute);
    uint32_t dims[2];
    const std::vector<uint32_t> scaled = Read(first, dims);
    EXPECT_EQ(dims[0], CPS_TEST_ARMOR_DIMS[0]);
    EXPECT_EQ(dims[1], CPS_TEST_ARMOR_DIMS[1]);
    // Inside a block of the low file, away from its edges, the scaled picture
    // keeps the low file's colour.
    ASSERT_FALSE(scaled.empty());
    EXPECT_EQ(scaled[4 * dims[0] + 4], CpsTestTexel(f + 1, 2, 2));
    EXPECT_EQ(LogCount(u"missing"), 0u);

    // Still absent: the same stand-in.
    HGrTexture again = CompositeTextureCacheGet(f, 0, &substitute);
    EXPECT_TRUE(substitute);
    EXPECT_EQ(GrTextureGetId(again), GrTextureGetId(first));
    GrTextureClose(again);

    CpsTestPutTexture(f, CPS_TEST_ARMOR_DIMS[0], CPS_TEST_ARMOR_DIMS[1]);
    HGrTexture real = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_SUBSTITUTE, &substitute);
    EXPECT_FALSE(substitute);
    EXPECT_NE(GrTextureGetId(real), GrTextureGetId(first));
    EXPECT_EQ(Read(real, dims)[4 * dims[0] + 4], CpsTestTexel(f, 4, 4));
    HGrTexture cached = CompositeTextureCacheGet(f, 0, &substitute);
    EXPECT_FALSE(substitute);
    EXPECT_EQ(GrTextureGetId(cached), GrTextureGetId(real));
    for (HGrTexture t : {first, real, cached})
        GrTextureClose(t);
}

// With neither F nor F + 1 there, the request is logged and the texture
// fills in when the file arrives.
TEST_F(CompositeCache, MissingFileIsLoggedAndStreamsInLater) {
    CpsTestWorldOptions options;
    options.fullTextures = false;
    options.lowTextures = false;
    PutWorld(options);
    const uint32_t f = Armor();
    bool substitute = true;
    HGrTexture t = CompositeTextureCacheGet(f, COMPOSITE_REQUEST_SUBSTITUTE, &substitute);
    EXPECT_FALSE(substitute);
    const std::string line = "Composite texture file " + std::to_string(f) + " missing.";
    EXPECT_EQ(LogCount(std::u16string(line.begin(), line.end())), 1u);
    uint32_t dims[2];
    EXPECT_FALSE(CpsTestSettleTextures());
    EXPECT_TRUE(CpsTestReadTexture(t, dims).empty());
    CpsTestPutTexture(f, CPS_TEST_ARMOR_DIMS[0], CPS_TEST_ARMOR_DIMS[1]);
    const std::vector<uint32_t> texels = Read(t, dims);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[0], CpsTestTexel(f, 0, 0));
    GrTextureClose(t);

    // A half-resolution file that does not decode stands in for nothing.
    const uint32_t g = Armor(1);
    CpsTestPutFile(g + 1, CpsBytes(64, 0x5A));
    t = CompositeTextureCacheGet(g, COMPOSITE_REQUEST_SUBSTITUTE, &substitute);
    EXPECT_FALSE(substitute);
    const std::string bad = "Composite texture file " + std::to_string(g + 1) + " could not be read.";
    EXPECT_EQ(LogCount(std::u16string(bad.begin(), bad.end())), 1u);
    GrTextureClose(t);
}

// The monster cache keeps the first skin of a class and hands out handles of
// its own; clearing empties both caches.
TEST_F(CompositeCache, MonsterSkinsAndClear) {
    PutWorld();
    EXPECT_EQ(CompositeMonsterCacheFind(7), nullptr);
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    HGrTexture a = GrTextureCreateSolid(&red);
    HGrTexture b = GrTextureCreateSolid(&blue);
    CompositeMonsterCacheAdd(7, a);
    CompositeMonsterCacheAdd(7, b);
    GrTextureClose(a);
    GrTextureClose(b);
    HGrTexture found = CompositeMonsterCacheFind(7);
    ASSERT_NE(found, nullptr);
    uint32_t dims[2];
    EXPECT_EQ(CpsTestReadTexture(found, dims)[0], red);
    GrTextureClose(found);
    EXPECT_EQ(CompositeMonsterCacheFind(8), nullptr);

    HGrTexture part = CompositeTextureCacheGet(Armor(), COMPOSITE_REQUEST_HALF, nullptr);
    const uint32_t id = GrTextureGetId(part);
    GrTextureClose(part);
    CompositeTextureCacheClear();
    EXPECT_EQ(CompositeMonsterCacheFind(7), nullptr);
    EXPECT_TRUE(CpsTestSettleTextures());
    EXPECT_EQ(GrTextureGetLiveCount(), 0u);
    part = CompositeTextureCacheGet(Armor(), COMPOSITE_REQUEST_HALF, nullptr);
    EXPECT_NE(GrTextureGetId(part), id);
    GrTextureClose(part);
}
