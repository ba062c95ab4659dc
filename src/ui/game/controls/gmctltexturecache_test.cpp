/*
 * Exercises the cache on a test device and archive: reference counts, use order, trimming,
 * conversion and the shared instance behind the skill image functions. The fixture compares the
 * number of live textures before and after each test, so a handle that is not closed or a record
 * that is not freed fails the test. For the same reason the tests close each handle they receive,
 * and they release each reference before a cache ends, since its destructor asserts that none is
 * left.
 */
#include "ui/game/controls/gmctltexturecache.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "ui/game/controls/gmctlskimage.h"

namespace {

class GmCtlTextureCacheTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_archive.Open("gmctltexcache");
        // The baseline is taken once the device and archive are ready, so textures that exist by
        // then do not count as leaks.
        m_textures = GrTextureGetLiveCount();
    }
    void TearDown() override {
        // Caches local to a test body are already destroyed at this point.
        EXPECT_EQ(GrTextureGetLiveCount(), m_textures);
        m_archive.Close();
        GrDeviceTest::TearDown();
    }
    static std::vector<uint32_t> Order(const CGmCtlTextureCache &cache) {
        std::vector<uint32_t> ids;
        cache.EnumUseOrder([&](uint32_t id) { ids.push_back(id); });
        return ids;
    }

    CRtlTestArchive m_archive;
    uint32_t m_textures = 0;
};

TEST_F(GmCtlTextureCacheTest, ReferencesAndUseOrder) {
    auto cache = std::make_unique<CGmCtlTextureCache>();
    cache->Preload(1);  // no reference
    cache->Acquire(2, nullptr);
    HGrTexture texture = nullptr;
    cache->Acquire(3, &texture);
    ASSERT_NE(texture, nullptr);
    // The handle is the caller's own duplicate; closing it leaves the cached texture and its
    // reference count as they were.
    GrTextureClose(texture);
    EXPECT_EQ(cache->GetCount(), 3u);
    EXPECT_EQ(cache->GetReferenceCount(1), 0);
    EXPECT_EQ(cache->GetReferenceCount(2), 1);
    EXPECT_EQ(Order(*cache), (std::vector<uint32_t>{1, 2, 3}));
    cache->Get(2, &texture);  // a use moves it to the recent end
    GrTextureClose(texture);
    EXPECT_EQ(Order(*cache), (std::vector<uint32_t>{1, 3, 2}));
    cache->Acquire(1, nullptr);  // a reference without a handle is no use
    EXPECT_EQ(Order(*cache), (std::vector<uint32_t>{1, 3, 2}));
    cache->Release(1);
    EXPECT_EQ(cache->GetReferenceCount(1), 0);
    EXPECT_EQ(cache->GetCount(), 3u);  // kept until a trim
    // The death checks run in a child process, so the cache here keeps its state for the lines
    // that follow.
    EXPECT_DEATH(cache->Release(1), "m_referenceCount");
    // Record 1 is still cached, but Get also demands a reference; the next check covers an id that
    // is not cached at all.
    EXPECT_DEATH(cache->Get(1, &texture), "m_referenceCount");
    EXPECT_DEATH(cache->Get(9, &texture), "texture");
    // Records 2 and 3 still hold one reference each, which would trip the destructor's assertion
    // at the reset.
    cache->Release(2);
    cache->Release(3);
    cache.reset();
}

TEST_F(GmCtlTextureCacheTest, TrimFreesUnreferencedRecordsFromTheLeastRecentlyUsedEnd) {
    struct Case {
        uint32_t referencedEvery;  // every n-th record referenced, 0 none
        uint32_t left;
    };
    // 150 records of which 60 are referenced: the 50 oldest unreferenced go.
    // All referenced: none goes.
    const Case cases[] = {{0, 100}, {1, 150}};
    for (const Case &c : cases) {
        CGmCtlTextureCache cache;
        for (uint32_t id = 1; id <= 150; ++id)
            cache.Acquire(id, nullptr);
        // With 0 every record is released again; with 1, id % 1 is 0 for each id, so all 150 stay
        // referenced.
        for (uint32_t id = 1; id <= 150; ++id)
            if (!c.referencedEvery || id % c.referencedEvery)
                cache.Release(id);
        cache.Trim(100);
        EXPECT_EQ(cache.GetCount(), c.left);
        // Drops what the trim left referenced, so that the cache can be destroyed at the end of
        // the round.
        for (uint32_t id = 1; id <= 150; ++id)
            if (cache.GetReferenceCount(id) > 0)
                cache.Release(id);
    }
    CGmCtlTextureCache cache;
    // Sixty referenced records spread over the oldest 120.
    for (uint32_t id = 1; id <= 150; ++id)
        cache.Acquire(id, nullptr);
    std::vector<uint32_t> held;
    for (uint32_t id = 1; id <= 150; ++id) {
        // Takes the even ids 2 to 120, which makes 60; the odd ids and the even ones from 122 on
        // are released.
        if (id % 2 == 0 && held.size() < 60)
            held.push_back(id);
        else
            cache.Release(id);
    }
    // The walk starts at id 1, skips the held even ids and frees 1, 3, 5 and so on; the 50th odd
    // id is 99, which brings the count from 150 to 100 and ends it.
    cache.Trim(100);
    EXPECT_EQ(cache.GetCount(), 100u);
    // The unreferenced odd ids up to 99 went (50 of them); 101 and up stay.
    for (uint32_t id = 1; id <= 150; ++id) {
        const bool referenced = id % 2 == 0 && id <= 120;
        const bool freed = !referenced && id < 100;
        // Below 100 the unreferenced ids are just the odd ones; -1 means that the record is gone,
        // 0 that it is cached without a reference.
        EXPECT_EQ(cache.GetReferenceCount(id), freed ? -1 : referenced ? 1 : 0) << id;
    }
    for (uint32_t id : held)
        cache.Release(id);
}

TEST_F(GmCtlTextureCacheTest, AConversionFormatCopiesEveryIconIntoIt) {
    CGmCtlTextureCache cache;
    const GmCtlTextureFormat format{GR_FORMAT_DXT1, 64, 64};
    // Has to come before the first Acquire, because only loading applies the format.
    cache.SetConversionFormat(&format);
    HGrTexture texture = nullptr;
    cache.Acquire(7, &texture);
    Coord2u dims{};
    ASSERT_TRUE(GrTextureGetDims(texture, &dims));
    // The size is that of the conversion format, whatever the archive texture measured.
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    GrTextureClose(texture);
    cache.Release(7);
    cache.SetConversionFormat(nullptr);
    EXPECT_FALSE(cache.HasConversionFormat());
}

TEST_F(GmCtlTextureCacheTest, TheSharedCacheLivesWhileSomeoneHoldsIt) {
    // Relies on no other holder being left when the test begins.
    EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);
    GmCtlSkillImageCacheAcquire();
    GmCtlSkillImageCacheAcquire();
    CGmCtlTextureCache *cache = GmCtlSkillImageGetCache();
    ASSERT_NE(cache, nullptr);
    const uint32_t ids[3] = {5, 6, 7};
    GmCtlSkillImageCachePreload(3, ids);
    EXPECT_EQ(cache->GetCount(), 3u);
    // Preloading took no references, so the trim is free to go all the way down to the limit.
    GmCtlSkillImageCacheTrim(1);
    EXPECT_EQ(cache->GetCount(), 1u);
    // The first of two releases must keep the same instance; the second destroys it, and one more
    // is an assertion failure.
    GmCtlSkillImageCacheRelease();
    EXPECT_EQ(GmCtlSkillImageGetCache(), cache);
    GmCtlSkillImageCacheRelease();
    EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);
    EXPECT_DEATH(GmCtlSkillImageCacheRelease(), "s_iconTextureCacheReferenceCount");
}

}  // namespace
