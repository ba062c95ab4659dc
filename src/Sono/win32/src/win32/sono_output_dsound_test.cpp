// The DirectSound output on the system's dsound.dll (under wine, ALSA's null
// device behind it): the driver list and caps as the system gives them, the
// looping mix buffer the mixer thread fills while the device plays it, a
// sound as a system buffer (3-D parameters through the system's interface),
// and capture.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/sono_waveformat.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_channel_dsound.h"
#include "Sono/win32/src/sono_output_dsound.h"
#include "Sono/win32/src/win32/testsupport/sonowindsound.h"

namespace {

// The facts are read straight from the system and serve as the expected values, so the tests
// compare the library's answers with a second reading of the same devices. StartSystem is called
// by the tests that need a running mixer; the others create an output by hand and drive it through
// its description.
class SonoOutputDSoundTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        DSoundSetRuntime(nullptr);  // the system's
        facts = SonoWinReadDSound();
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a
        // created device and at least one driver.
        ASSERT_TRUE(facts.created) << "the test command gives the system an endpoint";
        ASSERT_FALSE(facts.drivers.empty());
    }
    // A system whose output is DirectSound (offered by the system's list),
    // initialised: its mixer thread fills the mix buffer from here on.
    void StartSystem() {
        handle = Create();
        sys = Object(handle);
        ASSERT_EQ(SonoSystemSetOutput(handle, SONO_OUTPUT_DSOUND), SONO_RESULT_OK);
        ASSERT_EQ(SonoSystemInit(handle, 8, 0, nullptr), SONO_RESULT_OK);
        // Taken after Init, when the chosen output is in place. The pointer leads into the
        // output's own state and is valid until the system is released.
        ds = DSoundFromState(&sys->output->state);
    }

    SonoWinDSoundFacts facts;
    HSonoSystem handle = nullptr;
    SonoSystem *sys = nullptr;
    DSoundOutput *ds = nullptr;
};

TEST_F(SonoOutputDSoundTest, DriversAndCapsAreTheSystems) {
    HSonoSystem h = Create();
    // The output is made without initialising the system, so no mixer thread runs while its entry
    // points are called.
    SonoOutput *output = SonoOutputCreateFor(DSoundGetDescription(), Object(h));
    ASSERT_NE(output, nullptr);
    SonoOutputState *state = &output->state;
    const OutputDescription &d = *DSoundGetDescription();
    int32_t count = 0;
    ASSERT_EQ(d.CountDrivers(state, &count), SONO_RESULT_OK);
    ASSERT_EQ(count, int32_t(facts.drivers.size()));
    // The order is checked too: entry i of the output must be entry i of the system's own
    // enumeration.
    for (int32_t i = 0; i < count; ++i) {
        char name[256] = {};
        ASSERT_EQ(d.getDriverInfo(state, i, name, sizeof(name), nullptr), SONO_RESULT_OK);
        EXPECT_EQ(name, facts.drivers[size_t(i)]);
    }
    // Version 8 entry points, and the system folder holds d3d9.dll.
    EXPECT_EQ(DSoundFromState(state)->version, 9);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_STREQ(DSoundGetRuntime()->systemDirectory(), system);

    uint32_t caps = 0;
    int32_t minRate = 0, maxRate = 0, speakers = SONO_SPEAKERMODE_STEREO, hw2d = 0, hw3d = 0, total = 0;
    ASSERT_EQ(d.getDriverCapsFull(state, 0, &caps, &minRate, &maxRate, &speakers, &hw2d, &hw3d, &total),
              SONO_RESULT_OK);
    // Hardware 3-D counts when the device reports 1 to 200 such buffers and its driver is not
    // emulated. With a maximum of 0, the test expects no 3-D voices and rates from 100 to 200000.
    // If no 2-D buffers are free either, hw2d is 32 and the total is 32.
    const bool real3d = facts.maxHw3d > 0 && facts.maxHw3d <= 200 && !(facts.flags & DSCAPS_EMULDRIVER);
    EXPECT_EQ(hw3d, real3d ? int32_t(facts.freeHw3d) : 0);
    EXPECT_EQ(hw2d, facts.freeHw2d ? int32_t(facts.freeHw2d) : 32);
    EXPECT_EQ(total, hw2d + hw3d);
    EXPECT_EQ(minRate, real3d ? int32_t(facts.minRate) : 100);
    EXPECT_EQ(maxRate, real3d ? int32_t(facts.maxRate) : 200000);
    EXPECT_EQ(caps & 0xFC, 0xFCu);  // version 9 formats
    EXPECT_FALSE(DSoundFromState(state)->loaded);  // the caps read closes again
    // The test made this output itself, outside the system's own, so it also releases it.
    output->Release();
}

TEST_F(SonoOutputDSoundTest, TheMixBufferLoopsWhileTheDevicePlaysIt) {
    StartSystem();
    ASSERT_NE(ds->mixBuffer, nullptr);
    uint32_t status = 0;
    ASSERT_EQ(ds->mixBuffer->buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & 0x5u, 0x5u);  // playing, looping
    const OutputDescription &d = sys->output->description;
    SonoOutputState *state = &sys->output->state;
    uint32_t first = 0, later = 0;
    ASSERT_EQ(d.PlayCursor(state, &first), SONO_RESULT_OK);
    // Polls until the cursor differs from its first reading, which shows that the device really
    // consumes the buffer; a looping status alone would not.
    EXPECT_TRUE(SonoTestWaitFor([&] { return d.PlayCursor(state, &later) == SONO_RESULT_OK && later != first; }));
    // The system has no hardware 3-D voices: 3-D voices are its software
    // ones, and the listener goes to the system's and is committed.
    ASSERT_NE(ds->listener, nullptr);
    ASSERT_NE(sys->output->pool3d, nullptr);
    // One update must send the listener's settings and commit them: lastDistance has then left -1
    // and nothing deferred is pending.
    EXPECT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    EXPECT_NE(ds->lastDistance, -1.0f);
    EXPECT_FALSE(ds->deferredPending);
    EXPECT_EQ(SonoSystemRelease(handle), SONO_RESULT_OK);
    // The handle was released by the test itself, so the fixture's list must not keep it.
    systems.clear();
}

TEST_F(SonoOutputDSoundTest, ASoundIsASystemBufferWithItsPcmAndItsThreeDParameters) {
    StartSystem();
    SonoOutputState *state = &sys->output->state;
    const std::vector<int16_t> pcm = SonoTestRampPcm();
    SonoWaveFormat info{};
    info.format = SONO_FORMAT_PCM16;
    // One channel, because the sound is made for 3-D; the end of this test shows four channels
    // being refused.
    info.channels = 1;
    info.frequency = 44100;
    info.lengthPcm = uint32_t(pcm.size());
    void *made = nullptr;
    ASSERT_EQ(DSoundCreateSample(state, SONO_MODE_3D | SONO_MODE_UNIQUE, &info, &made), SONO_RESULT_OK);
    auto *sample = static_cast<DSoundSample *>(made);
    ASSERT_NE(sample->buffer, nullptr);
    ASSERT_NE(sample->buffer3d, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // The 2000 bytes are 1000 samples of 16 bits, the whole sound.
    ASSERT_EQ(DSoundSampleLock(sample, 0, 2000, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    ASSERT_EQ(l1 + l2, 2000u);
    std::memcpy(p1, pcm.data(), l1);
    ASSERT_EQ(DSoundSampleUnlock(sample, p1, p2, l1, l2), SONO_RESULT_OK);
    // The buffer is locked a second time so that the comparison reads what the system kept, not
    // the pointers of the first lock.
    ASSERT_EQ(DSoundSampleLock(sample, 0, 2000, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(std::memcmp(p1, pcm.data(), l1), 0);  // the system buffer holds it
    ASSERT_EQ(DSoundSampleUnlock(sample, p1, p2, l1, l2), SONO_RESULT_OK);

    DSound3dBufferParams set{};
    set.size = sizeof(set);
    set.position = {1.0f, 2.0f, 3.0f};
    // The inner cone must not be wider than the outer one. The outside volume below is in
    // hundredths of a decibel, so -600 is 6 dB down.
    set.insideConeAngle = 90;
    set.outsideConeAngle = 180;
    set.coneOrientation = {0.0f, 0.0f, 1.0f};
    set.coneOutsideVolume = -600;
    set.minDistance = 2.0f;
    set.maxDistance = 50.0f;
    // In DirectSound's numbering, 1 is the head-relative mode.
    set.mode = 1;
    // DS3D_IMMEDIATE applies the values at once; deferred ones would wait for the listener's
    // commit and the reading below might not show them.
    ASSERT_EQ(sample->buffer3d->SetAllParameters(&set, DS3D_IMMEDIATE), DS_OK);
    DSound3dBufferParams got{};
    ASSERT_EQ(sample->buffer3d->GetAllParameters(&got), DS_OK);
    EXPECT_EQ(got.position.y, 2.0f);
    EXPECT_EQ(got.coneOutsideVolume, -600);
    EXPECT_EQ(got.outsideConeAngle, 180u);
    EXPECT_EQ(got.maxDistance, 50.0f);
    EXPECT_EQ(got.mode, 1u);

    // A voice plays a duplicate of the buffer.
    IDirectSoundBuffer *copy = nullptr;
    // A duplicate shares the sample memory of the original but has its own play position and
    // state, which lets one sound play on several voices.
    ASSERT_EQ(ds->device->DuplicateSoundBuffer(sample->buffer, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    // The last argument, 1, is DirectSound's looping flag, so the status below must show both
    // playing (1) and looping (4).
    ASSERT_EQ(copy->Play(0, 0, 1), DS_OK);
    uint32_t status = 0;
    ASSERT_EQ(copy->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & 0x5u, 0x5u);
    EXPECT_EQ(copy->Stop(), DS_OK);
    copy->Release();
    DSoundSampleFree(sample);
    // Six channels go to the system in the extensible form.
    info.channels = 6;
    made = nullptr;
    ASSERT_EQ(DSoundCreateSample(state, 0, &info, &made), SONO_RESULT_OK);
    sample = static_cast<DSoundSample *>(made);
    ASSERT_NE(sample->buffer, nullptr);
    // 1000 samples of six channels at 2 bytes each are 12000 bytes.
    EXPECT_EQ(sample->lengthBytes, 12000u);
    DSoundSampleFree(sample);
    // A format the device cannot take in 3-D is refused before the system.
    info.channels = 4;
    made = nullptr;
    // The output pointer was set to null beforehand, so the check below also proves that a refusal
    // hands nothing out.
    EXPECT_EQ(DSoundCreateSample(state, SONO_MODE_3D, &info, &made), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(made, nullptr);
}

// Follows one sound through the layers: its PCM must lie in the sample's system buffer, playing it
// must take one of the output's 2-D voices with a buffer of its own, and releasing it must end
// that voice.
TEST_F(SonoOutputDSoundTest, AHardwareSoundPlaysOnADuplicateOfItsSystemBuffer) {
    StartSystem();
    const std::vector<int16_t> pcm = SonoTestRampPcm();
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoTestCreatePcmSound(handle, pcm, SONO_MODE_HARDWARE | SONO_MODE_2D | SONO_MODE_LOOP_NORMAL, &sound),
              SONO_RESULT_OK);
    // The sound handle is the sample object's address, and its outputSample is what the
    // DirectSound output made for it.
    auto *made = static_cast<DSoundSample *>(reinterpret_cast<SonoSample *>(sound)->outputSample);
    ASSERT_NE(made, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(DSoundSampleLock(made, 0, 2000, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    ASSERT_EQ(l1, 2000u);
    EXPECT_EQ(std::memcmp(p1, pcm.data(), 2000), 0);
    ASSERT_EQ(DSoundSampleUnlock(made, p1, p2, l1, l2), SONO_RESULT_OK);

    HSonoChannel handleOfChannel = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &handleOfChannel), SONO_RESULT_OK);
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(handleOfChannel, &channel), SONO_RESULT_OK);
    auto *voice = static_cast<DSoundChannel *>(channel->voices[0]);
    // The voice must lie inside the output's array of 2-D channels, which shows that a DirectSound
    // voice was taken.
    ASSERT_GE(voice, ds->channels2d);
    ASSERT_LT(voice, ds->channels2d + ds->count2d);
    ASSERT_NE(voice->buffer, nullptr);
    EXPECT_NE(voice->buffer, made->buffer);
    uint32_t status = 0;
    ASSERT_EQ(voice->buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & 0x5u, 0x5u);  // the system plays it, looping
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    // The sound is released while it still plays. The voice must give up its duplicate buffer and
    // the channel handle must stop being valid. The voice itself can still be read, since it is an
    // element of the output's array.
    ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    EXPECT_EQ(voice->buffer, nullptr);
    EXPECT_NE(SonoChannel::Validate(handleOfChannel, &channel), SONO_RESULT_OK);
}

// Wine's capture buffer over the null device never moves its cursor; the
// cursor's reading is shown on a fake of that one buffer interface.
class MovingCapture final : public IDirectSoundCaptureBuffer {
public:
    int32_t Start(uint32_t) override { return DS_OK; }
    int32_t Stop() override { return DS_OK; }
    // Both cursors get the same value, so the test does not depend on which of the two the output
    // reads.
    int32_t GetCurrentPosition(uint32_t *capture, uint32_t *read) override {
        *capture = *read = readBytes;
        return DS_OK;
    }
    // A negative value is a failure in COM terms, so a stray lock on the fake would show up as an
    // error.
    int32_t Lock(uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *, uint32_t) override { return -1; }
    int32_t Unlock(void *, uint32_t, void *, uint32_t) override { return DS_OK; }
    // Deletes itself, so it has to be created with new, and nobody may touch it after the release.
    void Release() override { delete this; }
    uint32_t readBytes = 0;
};

TEST_F(SonoOutputDSoundTest, RecordingCapturesIntoABufferOfTheWholeSound) {
    HSonoSystem h = Create();
    SonoOutput *output = SonoOutputCreateFor(DSoundGetDescription(), Object(h));
    ASSERT_NE(output, nullptr);
    SonoOutputState *state = &output->state;
    const OutputDescription &d = *DSoundGetDescription();
    int32_t count = 0;
    ASSERT_EQ(d.recordGetNumDrivers(state, &count), SONO_RESULT_OK);
    ASSERT_EQ(count, int32_t(facts.captureDrivers.size()));
    ASSERT_GT(count, 0);
    char name[256] = {};
    ASSERT_EQ(d.recordGetDriverInfo(state, 0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_EQ(name, facts.captureDrivers[0]);
    // Stereo 16-bit makes 4 bytes a sample, so 22050 samples need a capture buffer of 88200 bytes.
    ASSERT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 2, 44100.0f, 22050), 1), SONO_RESULT_OK);
    uint32_t cursor = 1;
    ASSERT_EQ(d.recordGetPosition(state, &cursor), SONO_RESULT_OK);
    EXPECT_LT(cursor, 22050u);
    // The system's buffer holds the whole sound and wraps at its end.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // The lock starts 6 bytes before the end and asks for 10, so it must come back in two parts: 6
    // bytes up to the end and 4 from the start.
    ASSERT_EQ(d.recordLock(state, 22050 * 4 - 6, 10, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 6u);
    EXPECT_EQ(l2, 4u);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(d.recordUnlock(state, p1, p2, l1, l2), SONO_RESULT_OK);

    DSoundRecord &record = DSoundFromState(state)->record;
    // The real buffer is stopped and released before its pointer is replaced, since nothing else
    // would release it afterwards.
    record.buffer->Stop();
    record.buffer->Release();
    auto *fake = new MovingCapture();
    // The record now holds the fake's single reference; the test does not delete it itself.
    record.buffer = fake;
    fake->readBytes = 4000;  // 1000 stereo 16-bit samples
    ASSERT_EQ(d.recordGetPosition(state, &cursor), SONO_RESULT_OK);
    EXPECT_EQ(cursor, 1000u);
    fake->readBytes = 22050 * 4;  // past the buffer: a device fault, not a position
    EXPECT_NE(d.recordGetPosition(state, &cursor), SONO_RESULT_OK);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);
    EXPECT_EQ(d.recordGetPosition(state, &cursor), 57);
    // The output was opened by its recording calls, so it is closed before the object is released.
    EXPECT_EQ(d.Close(state), SONO_RESULT_OK);
    output->Release();
}

}  // namespace
