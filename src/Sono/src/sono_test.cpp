/*
 * Checks the plain entry points of the library, above all how they judge the handles they are
 * given. System handles are tried as null, foreign and released pointers, while channel handles
 * are followed through play, stop and reuse by way of the counter they carry. Where a test needs a
 * playing channel or a sound still opening, it sets the channel's fields itself or installs a fake
 * sound layer. That layer is global, so the test using it has to take it out again.
 */
#include "Sono/src/sono.h"

#include <gtest/gtest.h>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoEntry : public SonoTest {};

TEST_F(SonoEntry, FifteenSystemsAtMostAndIndexesAreReused) {
    for (int i = 0; i < SONO_MAX_SYSTEMS; ++i) {
        ASSERT_NE(Create(), nullptr);
        // Indexes start at 1 and are handed out in order, so the system made in round i gets i +
        // 1.
        EXPECT_EQ(Object(systems.back())->index, i + 1);
    }
    // A pointer that is not null going in shows that a failed create writes null to it.
    HSonoSystem extra = reinterpret_cast<HSonoSystem>(1);
    EXPECT_EQ(SonoSystemCreate(&extra), SONO_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(extra, nullptr);
    for (HSonoSystem s : systems)
        EXPECT_EQ(SonoSystemUpdate(s), SONO_RESULT_NOT_INITIALISED);

    EXPECT_EQ(SonoSystemRelease(systems[2]), SONO_RESULT_OK);
    systems.erase(systems.begin() + 2);
    ASSERT_NE(Create(), nullptr);
    // systems[2] held index 3. Once it is released, 3 is the one free index, and the next create
    // must take it.
    EXPECT_EQ(Object(systems.back())->index, 3);
    EXPECT_EQ(SonoSystemCreate(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(SonoEntry, NullForeignAndStaleSystemsAreRefused) {
    int foreign = 0;
    HSonoSystem released = nullptr;
    ASSERT_EQ(SonoSystemCreate(&released), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemRelease(released), SONO_RESULT_OK);
    // Three ways for a handle to be wrong: no pointer, a pointer to something that is no system,
    // and a pointer to a system that has been released.
    HSonoSystem bad[] = {nullptr, reinterpret_cast<HSonoSystem>(&foreign), released};
    for (HSonoSystem s : bad) {
        int32_t n = 0;
        HSonoChannel channel = 0;
        EXPECT_EQ(SonoSystemRelease(s), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemInit(s, 8, 0, nullptr), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemUpdate(s), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemGetNumDrivers(s, &n), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemSetOutput(s, 4), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemSetSpeakerMode(s, 2), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemGetChannel(s, 0, &channel), SONO_RESULT_BAD_HANDLE);
        EXPECT_EQ(SonoSystemSet3dListener(s, 0, nullptr, nullptr, nullptr, nullptr), SONO_RESULT_BAD_HANDLE);
    }

    HSonoSystem s = Create();
    // With a valid system the fault lies in the other arguments, so the answer changes to a bad
    // argument.
    EXPECT_EQ(SonoSystemGetNumDrivers(s, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGetDriver(s, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGetChannel(s, 0, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemCreateSound(s, "x", 0, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemPlaySound(s, -1, nullptr, false, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundRelease(nullptr), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSoundLock(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSoundUnlock(nullptr, nullptr, nullptr, 0, 0), SONO_RESULT_BAD_HANDLE);
}

TEST_F(SonoEntry, ChannelHandlesFollowStopsAndReuse) {
    HSonoSystem s = Create();
    HSonoChannel handle = 0;
    // Before init the system has no channels.
    EXPECT_EQ(SonoSystemGetChannel(s, 0, &handle), SONO_RESULT_BAD_ARGUMENT);
    // The handle names an existing system, so the answer is that it is not initialised and not
    // that the handle is bad.
    EXPECT_EQ(SonoChannelStop(SonoChannelHandleMake(Object(s)->index, 0, 0)), SONO_RESULT_NOT_INITIALISED);
    ASSERT_EQ(SonoSystemInit(s, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);

    ASSERT_EQ(SonoSystemGetChannel(s, 2, &handle), SONO_RESULT_OK);
    // The system index sits from bit 28 up, the channel number from bit 16 and the counter in the
    // low 16 bits. For system 1 and channel 2 this is 0x10020000, with counter 0 because nothing
    // has played yet.
    EXPECT_EQ(handle, (static_cast<uint32_t>(Object(s)->index) << 28) | (2u << 16));
    EXPECT_EQ(SonoSystemGetChannel(s, 4, &handle), SONO_RESULT_BAD_ARGUMENT);

    SonoChannel *channel = &Object(s)->channels[2];
    // A local voice is enough to make the channel count as playing. The channel keeps just its
    // address, so the pointer has to be cleared before the test ends.
    SonoRealChannel voice;
    channel->voices[0] = &voice;
    channel->RenewHandle(true);  // as a play does
    HSonoChannel played = channel->currentHandle;
    // The first play moves the counter from 0 to 1.
    EXPECT_EQ(played & 0xFFFFu, 1u);
    EXPECT_EQ(SonoChannelSetVolume(played, 0.5f), SONO_RESULT_OK);
    EXPECT_EQ(channel->volume, 0.5f);

    EXPECT_EQ(SonoChannelStop(played), SONO_RESULT_OK);
    struct Case {
        HSonoChannel handle;
        SonoResult result;
    } afterStop[] = {
        {played, SONO_RESULT_BAD_HANDLE},
        {SonoChannelHandleMake(Object(s)->index, 4, 1), SONO_RESULT_BAD_HANDLE},  // past the channel count
        {SonoChannelHandleMake(Object(s)->index == 15 ? 14 : 15, 0, 1), SONO_RESULT_BAD_HANDLE},  // no system
    };
    for (const Case &c : afterStop) {
        // Both results start with values a failed call must overwrite: the position has to become
        // 0 and the playing state false even when the handle is refused.
        uint32_t position = 77;
        bool playing = true;
        EXPECT_EQ(SonoChannelSetPaused(c.handle, true), c.result) << std::hex << c.handle;
        EXPECT_EQ(SonoChannelGetPosition(c.handle, &position, 1), c.result);
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(SonoChannelIsPlaying(c.handle, &playing), c.result);
        EXPECT_FALSE(playing);
    }

    // Counter 0 reaches the record: it has no voice now, and its handle
    // no longer matches its play handle.
    HSonoChannel any = SonoChannelHandleMake(Object(s)->index, 2, 0);
    bool playing = true;
    EXPECT_EQ(SonoChannelSetPaused(any, true), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoChannelIsPlaying(any, &playing), SONO_RESULT_CHANNEL_REUSED);
    EXPECT_FALSE(playing);

    // Played again: the old handle now names a reused channel.
    channel->voices[0] = &voice;
    // The new play moves the counter on, so it no longer matches the 1 held in the old handle.
    channel->RenewHandle(true);
    EXPECT_EQ(SonoChannelSetPan(played, 0.0f), SONO_RESULT_CHANNEL_REUSED);
    EXPECT_EQ(SonoChannelSetPan(channel->currentHandle, -1.0f), SONO_RESULT_OK);
    // A handle with counter 0 is not compared with the current counter; it reaches whatever plays
    // on channel 2, as the pan of 1.0 shows.
    EXPECT_EQ(SonoChannelSetPan(SonoChannelHandleMake(Object(s)->index, 2, 0), 1.0f), SONO_RESULT_OK);
    EXPECT_EQ(channel->pan, 1.0f);
    EXPECT_EQ(SonoChannelIsPlaying(played, nullptr), SONO_RESULT_BAD_ARGUMENT);
    // The systems belong to the fixture and outlive this function, while the voice does not.
    channel->voices[0] = nullptr;
}

TEST_F(SonoEntry, HandleCounterWrapsPastZero) {
    SonoChannel channel;
    channel.Construct(5, nullptr);
    // Starting at 0xFFFE, the first renewal gives 0xFFFF. The next would give 0 in 16 bits, but 0
    // is the counter that fits any play, so it goes on to 1.
    channel.currentHandle = channel.playHandle = SonoChannelHandleMake(1, 5, 0xFFFE);
    channel.RenewHandle(true);
    EXPECT_EQ(channel.currentHandle & 0xFFFFu, 0xFFFFu);
    channel.RenewHandle(true);
    EXPECT_EQ(channel.currentHandle & 0xFFFFu, 1u);
    EXPECT_EQ(channel.playHandle, channel.currentHandle);
    // With false only the current handle moves on, to 2, while the play handle stays at 1. The
    // difference between the two marks a channel whose play is over.
    channel.RenewHandle(false);
    EXPECT_EQ(channel.currentHandle & 0xFFFFu, 2u);
    EXPECT_EQ(channel.playHandle & 0xFFFFu, 1u);
}

bool s_ready = false;
// The address of s_ready serves as a sound handle that is not null; none of these functions looks
// behind it.
SonoResult FakeCreate(void *, const char *, uint32_t, SonoCreateSoundInfo *, HSonoSound *out) {
    *out = reinterpret_cast<HSonoSound>(&s_ready);
    return SONO_RESULT_OK;
}
SonoResult FakePlay(void *, int32_t, HSonoSound, bool, HSonoChannel *) {
    return SONO_RESULT_OK;
}
SonoResult FakeRelease(HSonoSound) {
    return SONO_RESULT_OK;
}
bool FakeReady(HSonoSound) {
    return s_ready;
}
SonoResult FakeLock(HSonoSound, uint32_t, uint32_t, void **, void **, uint32_t *, uint32_t *) {
    return SONO_RESULT_OK;
}
SonoResult FakeUnlock(HSonoSound, void *, void *, uint32_t, uint32_t) {
    return SONO_RESULT_OK;
}
// The entries are matched to the layer's fields by position, so their order must follow the
// structure.
const SonoSoundLayer s_fakeLayer = {FakeCreate, FakePlay, FakeRelease, FakeReady, FakeLock, FakeUnlock};

TEST_F(SonoEntry, SoundStillOpeningCannotBeLocked) {
    SonoSetSoundLayer(&s_fakeLayer);
    HSonoSystem s = Create();
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(s, "x", SONO_MODE_NONBLOCKING, nullptr, &sound), SONO_RESULT_OK);
    // FakeLock and FakeUnlock succeed every time, so the refusals below can only come from the
    // entry points asking FakeReady first.
    s_ready = false;
    void *p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(SonoSoundLock(sound, 0, 4, &p, &p, &n, &n), SONO_RESULT_NOT_READY);
    EXPECT_EQ(SonoSoundUnlock(sound, p, p, 0, 0), SONO_RESULT_NOT_READY);
    s_ready = true;
    EXPECT_EQ(SonoSoundLock(sound, 0, 4, &p, &p, &n, &n), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    // Takes the fake layer out again, since it would otherwise stay installed for later tests.
    SonoSetSoundLayer(nullptr);
}

}  // namespace
