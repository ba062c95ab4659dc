/*
 * Exercises the sound cache through the public play calls, using the SndTest fixture to supply
 * sound files, the device and the passing of time. The tests watch entry counts, CreateSound calls
 * and log lines to see when data is shared, evicted, retried or left undecoded.
 */
#include "engine/sound/sndint.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {
class SndCache : public SndTest {};

TEST_F(SndCache, LimitFollowsMemory) {
    struct Case {
        uint32_t mb;
        // The pairs 271/272 and 399/400 sit on both sides of the two thresholds.
        uint32_t limit;
    } cases[] = {{256, 16u << 20}, {271, 16u << 20}, {272, 32u << 20}, {399, 32u << 20}, {400, 64u << 20}};
    for (const Case &c : cases) {
        SndCacheSetLimitFromMemory(c.mb);
        EXPECT_EQ(SndCacheGetLimit(), c.limit) << c.mb;
    }
}

TEST_F(SndCache, EntriesAreSharedByFlagsAndNoOverlapWaits) {
    std::u16string file = PutSound(1, 1, 1000);
    Start();
    HSound a = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound b = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    SndVec3 pos = {1, 0, 0};
    HSound c = SndPlay3d(file.c_str(), SND_TYPE_EFFECT, &pos, 0);
    Settle();
    // a and b share an entry; the 3D play of the same file has its own, with its own device
    // buffer.
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    EXPECT_EQ(dev.Count("CreateSound"), 2u);
    EXPECT_EQ(SndGetStat(3), 4000u);
    HSound d = SndPlay(file.c_str(), SND_TYPE_EFFECT | SND_FLAG_NO_OVERLAP);
    Settle();
    EXPECT_FALSE(SndIsPlaying(d));
    for (HSound h : {a, b, c, d})
        SndClose(h);
    // NO_OVERLAP refuses a play while the entry has sounds, so time must pass until the earlier
    // ones are gone.
    Frames(12, 100);
    HSound e = SndPlay(file.c_str(), SND_TYPE_EFFECT | SND_FLAG_NO_OVERLAP);
    Settle();
    EXPECT_TRUE(SndIsPlaying(e));
    EXPECT_EQ(dev.Count("CreateSound"), 2u);  // from the cached data
    SndClose(e);
}

TEST_F(SndCache, EvictsTheLongestIdleEntryOnly) {
    Start();
    SndCacheSetLimitFromMemory(0);  // 16 MiB
    std::u16string big1 = PutSound(1, 1, 3000, 1000000);  // 6 MB each
    std::u16string big2 = PutSound(2, 1, 3000, 1000000);
    std::u16string big3 = PutSound(3, 1, 3000, 1000000);
    HSound h1 = SndPlay(big1.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound h2 = SndPlay(big2.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound h3 = SndPlay(big3.c_str(), SND_TYPE_EFFECT);
    Settle();
    Frame(10);
    // Three buffers of 6,000,000 bytes exceed the limit of 16,777,216, yet none is idle, so none
    // may go.
    EXPECT_EQ(SndCacheEntryCount(), 3u);  // all in use
    // Stopping h2 first makes its entry the longest idle. Evicting one entry leaves 12,000,000
    // bytes, which is under the limit, so the other idle entry survives.
    SndStop(h2, 0);
    SndStop(h1, 0);
    Frame(10);
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    EXPECT_LT(SndGetStat(3), 16u << 20);
    for (HSound h : {h1, h2, h3})
        SndClose(h);
}

TEST_F(SndCache, AMissingFileIsTriedAgainLater) {
    Start();
    char16_t path[3];
    BuildArchiveFilePath(77, path);
    HSound h = SndPlay(path, SND_TYPE_EFFECT);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    // File 77 is 0x4d, which is how the log names it.
    EXPECT_TRUE(Logged(u"Sound '0x00004d' not found"));
    SndClose(h);
    PutSound(77, 1, 1000);
    h = SndPlay(path, SND_TYPE_EFFECT);
    Settle();
    EXPECT_TRUE(SndIsPlaying(h));
    SndClose(h);
}

TEST_F(SndCache, AQuietTypeIsNotDecodedUntilItIsAudible) {
    std::u16string file = PutSound(1, 1, 1000);
    Start();
    // Below the 0.01 threshold in Load, and the sound is neither looping, music nor dialog.
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.005f);
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(dev.Count("CreateSound"), 0u);
    SndClose(h);
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.8f);
    // The entry kept no data, file or sounds, so this play opens the file again and decodes it.
    h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_TRUE(SndIsPlaying(h));
    SndClose(h);
}
}  // namespace
