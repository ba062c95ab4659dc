/*
 * Exercises a sound system object through construction, set-up, init, update and close. Each test
 * gets a handle from Create() and reaches the object behind it with Object(), so result codes of
 * methods and plain entry points can be checked against the object's own fields. Time moves
 * through SetMicroseconds, which lets a test step the clock by an exact amount before an update.
 * The global record supplies what no single system can show: the number of initialised systems,
 * the bytes in use and the elapsed clock. Order matters, because set-up calls must come before
 * init and are refused after it.
 */
#include "Sono/src/sono_systemi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Sono/src/sono_output_software.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoSystemTest : public SonoTest {};

TEST_F(SonoSystemTest, DefaultsAfterConstruction) {
    SonoSystem *s = Object(Create());
    int32_t rate = 0, format = 0, channels = 0, maxIn = 0, resample = 0, bits = 0;
    s->GetSoftwareFormat(&rate, &format, &channels, &maxIn, &resample, &bits);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, 2);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(maxIn, 6);
    EXPECT_EQ(resample, 1);
    EXPECT_EQ(bits, 16);
    uint32_t length = 0;
    int32_t blocks = 0;
    s->GetDspBufferSize(&length, &blocks);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(s->softwareChannels, 64);
    EXPECT_EQ(s->speakerMode, SONO_SPEAKERMODE_STEREO);
    EXPECT_EQ(s->numListeners, 1);
    EXPECT_EQ(s->pluginPositions[0], -1);
}

TEST_F(SonoSystemTest, PlainQueriesReadTheSystemAndRefuseNone) {
    SonoSystem *s = Object(Create());
    // The values go in through the object's methods and come back through the plain functions
    // below, which shows that both work on the same state.
    ASSERT_EQ(s->Set3dSettings(2.0f, 0.5f, 3.0f), SONO_RESULT_OK);
    const SonoVector at{1, 2, 3};
    // Listener 3 is accepted although the listener count is 1. The index is checked against a
    // fixed limit and not against the count, so 3 passes while 4 and -1 are refused below.
    ASSERT_EQ(s->Set3dListener(3, &at, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    int32_t rate = 0, bits = 0, listeners = 0, blocks = 0;
    uint32_t length = 0;
    float doppler = 0, distance = 0, rolloff = 0;
    SonoVector position{};
    EXPECT_EQ(SonoSystemGetSoftwareFormat(s, &rate, nullptr, nullptr, nullptr, nullptr, &bits), SONO_RESULT_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(SonoSystemGetDspBufferSize(s, &length, &blocks), SONO_RESULT_OK);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(SonoSystemGetListenerCount(s, &listeners), SONO_RESULT_OK);
    EXPECT_EQ(listeners, 1);
    // The count is this query's sole result, so a null pointer for it is an error. The format
    // query above takes null for each value the caller does not want.
    EXPECT_EQ(SonoSystemGetListenerCount(s, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGetListener(s, 3, &position, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(SonoSystemGetListener(s, 4, &position, nullptr, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGetListener(s, -1, nullptr, nullptr, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGet3dSettings(s, &doppler, &distance, &rolloff), SONO_RESULT_OK);
    EXPECT_EQ(doppler, 2.0f);
    EXPECT_EQ(distance, 0.5f);
    EXPECT_EQ(rolloff, 3.0f);

    // For these queries a null system counts as not initialised. Calls such as SonoSystemUpdate
    // answer a null handle with SONO_RESULT_BAD_HANDLE instead.
    EXPECT_EQ(SonoSystemGetSoftwareFormat(nullptr, &rate, nullptr, nullptr, nullptr, nullptr, nullptr),
              SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(SonoSystemGetDspBufferSize(nullptr, &length, &blocks), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(SonoSystemGetListenerCount(nullptr, &listeners), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(SonoSystemGetListener(nullptr, 0, &position, nullptr, nullptr, nullptr), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(SonoSystemGet3dSettings(nullptr, &doppler, nullptr, nullptr), SONO_RESULT_NOT_INITIALISED);
}

TEST_F(SonoSystemTest, SetUpCallsAreRefusedAfterInit) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    EXPECT_EQ(s->SetDspBufferSize(1024, 1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->SetDspBufferSize(0, 4), SONO_RESULT_BAD_ARGUMENT);
    // The stored length covers all blocks together: 1024 samples times 10 blocks gives 10240. A
    // single block or a length of 0 is refused above.
    EXPECT_EQ(s->SetDspBufferSize(1024, 10), SONO_RESULT_OK);
    EXPECT_EQ(s->dspBufferLength, 10240u);
    EXPECT_EQ(s->SetSoftwareChannels(-1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->SetSoftwareChannels(128), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemInit(h, 16, 0, nullptr), SONO_RESULT_OK);

    // From here on each set-up call has to fail because of init alone; the arguments themselves
    // are ordinary ones.
    uint32_t caps = 0;
    EXPECT_EQ(s->GetDriverCaps(0, &caps, nullptr, nullptr, nullptr), SONO_RESULT_ALREADY_INITIALISED);
    EXPECT_EQ(s->SetDspBufferSize(512, 4), SONO_RESULT_ALREADY_INITIALISED);
    EXPECT_EQ(s->SetSoftwareChannels(8), SONO_RESULT_ALREADY_INITIALISED);
    EXPECT_EQ(s->SetSpeakerMode(SONO_SPEAKERMODE_5POINT1), SONO_RESULT_ALREADY_INITIALISED);
    EXPECT_EQ(s->SetOutput(SONO_OUTPUT_NOSOUND_NRT), SONO_RESULT_ALREADY_INITIALISED);
    // The refused change to 5.1 must leave no trace, so the output still has the two channels of
    // the default stereo mode.
    EXPECT_EQ(s->outputChannels, 2);
    int32_t voices = 0;
    s->softwareOutput->pool2d->GetCount(&voices);
    // The pool size comes from SetSoftwareChannels(128), not from the 16 channels given to init
    // nor from the refused request for 8.
    EXPECT_EQ(voices, 128);
}

TEST_F(SonoSystemTest, OutputSelectionAndDrivers) {
    SonoSystem *s = Object(Create());
    // Which platform outputs are offered is each platform's (sono_output_list_test).
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_NOSOUND_NRT), SONO_RESULT_OK);
    // Choosing the type already in use must keep the existing output object, which comparing the
    // pointers proves; a rebuilt one could give the same result code.
    SonoOutput *first = s->output;
    EXPECT_EQ(s->SetOutput(SONO_OUTPUT_NOSOUND_NRT), SONO_RESULT_OK);
    EXPECT_EQ(s->output, first);

    int32_t count = 0;
    ASSERT_EQ(s->GetNumDrivers(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 1);
    char name[128] = {};
    EXPECT_EQ(s->GetDriverName(0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_STREQ(name, "NoSound Driver");
    // With one driver, index 0 is the last valid one, so 1 is already out of range.
    EXPECT_EQ(s->GetDriverName(1, name, sizeof(name), nullptr), SONO_RESULT_BAD_ARGUMENT);
    uint32_t caps = 0;
    // The start values of -1 differ from the expected 0, so a call that wrote nothing would be
    // caught.
    int32_t minRate = -1, maxRate = -1, mode = -1;
    EXPECT_EQ(s->GetDriverCaps(0, &caps, &minRate, &maxRate, &mode), SONO_RESULT_OK);
    EXPECT_EQ(caps, 0xFCu);
    EXPECT_EQ(minRate, 0);
    EXPECT_EQ(maxRate, 0);
    EXPECT_EQ(mode, SONO_SPEAKERMODE_STEREO);
    EXPECT_EQ(s->GetDriverCaps(-1, &caps, nullptr, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    int32_t n2d = -1, n3d = -1, total = -1;
    EXPECT_EQ(s->GetHardwareChannels(&n2d, &n3d, &total), SONO_RESULT_OK);
    EXPECT_EQ(total, 0);
    int32_t driver = -1;
    EXPECT_EQ(s->GetDriver(&driver), SONO_RESULT_OK);
    EXPECT_EQ(driver, 0);
}

TEST_F(SonoSystemTest, AutomaticOutputFallsBackToTheDevicelessOne) {
    HSonoSystem h = Create();
    // No SetOutput call comes first, so init has to choose an output by itself.
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    int32_t type = -1;
    Object(h)->GetOutput(&type);
    EXPECT_EQ(type, SONO_OUTPUT_NOSOUND_NRT);
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
}

TEST_F(SonoSystemTest, InitChecksChannelsAndCanRepeat) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    EXPECT_EQ(SonoSystemInit(h, 4096, 0, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemInit(h, -1, 0, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->output, nullptr);
    // Memory in use is what the fixture started with plus the system object alone, so the two
    // refused inits left no allocation behind.
    EXPECT_EQ(SonoGetGlobals()->memory->bytesInUse[0], bytesAtStart + static_cast<int32_t>(sizeof(SonoSystem)));

    // Zero channels is a valid request: no channel array and no emulated output are made, yet the
    // system counts as initialised.
    ASSERT_EQ(SonoSystemInit(h, 0, 0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(s->channels, nullptr);
    EXPECT_EQ(s->emulatedOutput, nullptr);
    EXPECT_EQ(SonoGetGlobals()->initialisedSystems, 1);

    // A second init closes the first set-up and builds a new one.
    ASSERT_EQ(SonoSystemInit(h, 32, 0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(SonoGetGlobals()->initialisedSystems, 1);
    EXPECT_EQ(s->channelCount, 32);
    EXPECT_TRUE(s->streamThread.IsRunning());
    int32_t voices = 0;
    s->emulatedPool->GetCount(&voices);
    // The emulated pool holds one voice for each of the 32 channels asked for.
    EXPECT_EQ(voices, 32);
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);

    // Close(false) ends the set-up but keeps the object, so the same handle can be initialised
    // again below. Until then an update is refused.
    EXPECT_EQ(s->Close(false), SONO_RESULT_OK);
    EXPECT_EQ(SonoGetGlobals()->initialisedSystems, 0);
    EXPECT_FALSE(s->streamThread.IsRunning());
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_NOT_INITIALISED);
    ASSERT_EQ(SonoSystemInit(h, 8, SONO_INIT_SOFTWARE_DISABLE, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(s->softwareOutput, nullptr);
    EXPECT_EQ(s->mixBuffer[0], nullptr);
}

TEST_F(SonoSystemTest, InitCloseCyclesGiveBackEveryByte) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    // Taken after Create, because the system object itself stays allocated through all the cycles.
    int32_t afterCreate = SonoGetGlobals()->memory->bytesInUse[0];
    // The plain set-up comes first and last, so it also runs after the two special ones and would
    // show anything they left in the object.
    const uint32_t flags[] = {0, SONO_INIT_STREAM_FROM_UPDATE, SONO_INIT_SOFTWARE_DISABLE, 0};
    for (uint32_t f : flags) {
        ASSERT_EQ(SonoSystemInit(h, 64, f, nullptr), SONO_RESULT_OK);
        ASSERT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
        ASSERT_EQ(s->Close(false), SONO_RESULT_OK);
        // The plug-in factory and its descriptions stay until release.
        s->pluginFactory->Release();
        // Pointer and flag are cleared together, so the next init does not find a factory that has
        // been released.
        s->pluginFactory = nullptr;
        s->pluginsSetUp = false;
        EXPECT_EQ(SonoGetGlobals()->memory->bytesInUse[0], afterCreate) << f;
    }
}

TEST_F(SonoSystemTest, CloseOfANeverInitialisedSystemLeavesTheCount) {
    HSonoSystem a = Create();
    HSonoSystem b = Create();
    ASSERT_EQ(SonoSystemInit(a, 4, 0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(Object(b)->Close(false), SONO_RESULT_OK);
    EXPECT_EQ(Object(b)->Close(true), SONO_RESULT_OK);
    // Only system a was counted. If closing b lowered the count, it would reach 0 while a is still
    // in use, and the library lock checked below belongs to that shared state.
    EXPECT_EQ(SonoGetGlobals()->initialisedSystems, 1);
    EXPECT_NE(SonoGetLibraryLock(), nullptr);
}

TEST_F(SonoSystemTest, UpdateWithoutSoftwareMixerCountsTime) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    // The clock is set before init so that the later step to 5250000 is exactly a quarter of a
    // second.
    SetMicroseconds(5000000);
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_SOFTWARE_DISABLE | SONO_INIT_STREAM_FROM_UPDATE, nullptr),
              SONO_RESULT_OK);
    uint32_t clockBefore = SonoGetGlobals()->elapsedClock;
    SonoVector position = {1, 2, 3};
    s->Set3dListener(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(s->listeners[0].moved, 1);
    SetMicroseconds(5250000);
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
    // 5250000 - 5000000 is 250000 microseconds, which is 250 milliseconds; at 48000 samples a
    // second the mixer clock moves by 12000.
    EXPECT_EQ(SonoGetGlobals()->elapsedClock - clockBefore, 250u);
    EXPECT_EQ(s->mixerClock, 48000u / 4);
    // The update uses up the moved mark that Set3dListener set.
    EXPECT_EQ(s->listeners[0].moved, 0);
}

int s_deviceNotices = 0;
void CountDeviceNotice(void *, int32_t kind, const char *, intptr_t) {
    // Other kinds of notice may arrive during init and update, so they are left out of the count.
    if (kind == SONO_NOTIFY_DEVICE_LIST_CHANGED)
        ++s_deviceNotices;
}
int32_t s_devices = 0;
int32_t FakeDevices() {
    return s_devices;
}

TEST_F(SonoSystemTest, DeviceListChangesAreNotifiedOnceASecond) {
    HSonoSystem h = Create();
    SonoOsSetDeviceCount(FakeDevices);
    // The device callback and the devices seen are kept outside the system, so they are reset here
    // and again at the end to keep other tests unaffected.
    SonoOsResetDevicesSeen();
    s_devices = 2;
    s_deviceNotices = 0;
    SonoGetGlobals()->notify = CountDeviceNotice;
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    // The first look at 2.1 s finds 2 devices. At 2.5 s only 0.4 s have passed, so the change to 3
    // goes unseen; at 3.2 s it is 1.1 s and the notice is sent.
    SetMicroseconds(2100000);
    SonoSystemUpdate(h);  // first look: no change
    s_devices = 3;
    SetMicroseconds(2500000);
    SonoSystemUpdate(h);  // within the second: not looked at
    EXPECT_EQ(s_deviceNotices, 0);
    SetMicroseconds(3200000);
    SonoSystemUpdate(h);
    EXPECT_EQ(s_deviceNotices, 1);
    SonoOsSetDeviceCount(nullptr);
    SonoOsResetDevicesSeen();
}

}  // namespace
