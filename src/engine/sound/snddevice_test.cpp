/*
 * Checks two devices that stand in for real output: the null device refuses requests, while the
 * mute device hands out buffers whose positions follow the frame clock. The mute tests start the
 * engine on that device first, then move time on through Frames.
 */
#include "engine/sound/snddevice.h"

#include "engine/sound/testsupport/sndtestenv.h"

namespace {
const SndWaveFormat kStereo44 = {1, 2, 44100, 176400, 4, 16, 0};

TEST(SndNullDevice, RefusesEverything) {
    CSndDevice *d = SndGetNullDevice();
    EXPECT_EQ(d->CreateSound(0, &kStereo44, 100, nullptr), nullptr);
    EXPECT_FALSE(d->Init());
    EXPECT_FALSE(d->IsPlaying(nullptr));
    EXPECT_STREQ(d->GetDeviceName(), "Unknown Device");
    EXPECT_STREQ(d->GetVendorName(), "Unknown Vendor");
}

class SndMuteDevice : public SndTest {};

TEST_F(SndMuteDevice, OneSecondPlaysForOneSecondAndLoopsWrap) {
    Start(SND_DEVICE_MUTE);
    CSndDevice *d = SndGetDevice();
    ASSERT_EQ(d, SndGetMuteDevice());
    // The format uses 176400 bytes per second, so each buffer lasts exactly 1000 ms.
    void *once = d->CreateSound(0, &kStereo44, 176400, nullptr);
    void *loop = d->CreateSound(SND_FLAG_LOOPING, &kStereo44, 176400, nullptr);
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    d->Play(&info, &kStereo44, once);
    d->Play(&info, &kStereo44, loop);
    Frames(9, 100);  // 900 ms
    EXPECT_TRUE(d->IsPlaying(once));
    Frames(2, 100);
    EXPECT_FALSE(d->IsPlaying(once));
    uint32_t pos = 0;
    // A finished one-shot rests on its last byte instead of wrapping to 0.
    ASSERT_TRUE(d->GetPlayPosition(once, &pos));
    EXPECT_EQ(pos, 176400u - 1);
    EXPECT_TRUE(d->IsPlaying(loop));
    // After 1100 ms the loop is 100 ms into its second pass: 176400 / 10 = 17640.
    ASSERT_TRUE(d->GetPlayPosition(loop, &pos));
    EXPECT_EQ(pos, 17640u);

    void *dup = d->DuplicateSound(loop);
    uint32_t dupPos = 0;
    d->GetPlayPosition(dup, &dupPos);
    EXPECT_EQ(dupPos, pos);
    d->ReleaseSound(dup);
    d->ReleaseSound(loop);
    d->ReleaseSound(once);
}

TEST_F(SndMuteDevice, LockHandsOutOnePart) {
    Start(SND_DEVICE_MUTE);
    CSndDevice *d = SndGetDevice();
    void *b = d->CreateSound(0, &kStereo44, 20000, nullptr);
    // p2 and n2 start with junk, so the checks below prove that Lock writes both even without a
    // second part.
    void *p1 = nullptr, *p2 = &p1;
    uint32_t n1 = 0, n2 = 7;
    ASSERT_TRUE(d->Lock(b, 0, 10000, &p1, &n1, &p2, &n2));
    EXPECT_NE(p1, nullptr);
    EXPECT_EQ(n1, 10000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    d->Unlock(b, p1, n1, p2, n2);
    d->ReleaseSound(b);
}
}  // namespace
