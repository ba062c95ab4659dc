// The WASAPI output on Core Audio endpoints (under wine, ALSA's null device
// behind them): the endpoint lists with the default first, the identifier in
// an endpoint id, playing through the timer feed, and capture into the ring.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmdeviceapi.h>

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "Sono/src/sono.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_output_wasapi.h"
#include "Sono/win32/src/win32/sono_wasapi_id.h"

namespace {

// Pins the byte order of the parsed identifier. The first three groups of the text are stored low
// byte first, so a1b2c3d4 becomes d4 c3 b2 a1 and e5f6 becomes f6 e5, while the last eight bytes
// keep the order in which they are written.
TEST(SonoWasapiId, ReadsTheIdentifierAtItsFixedPlaces) {
    uint8_t id[16];
    WasapiParseDeviceGuid(u"{0.0.0.00000000}.{a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f90}", id);
    const uint8_t expected[16] = {0xd4, 0xc3, 0xb2, 0xa1, 0xf6, 0xe5, 0x18, 0x07,
                                  0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0x90};
    EXPECT_EQ(std::memcmp(id, expected, 16), 0);
    WasapiParseDeviceGuid(u"{0.0.0.00000000}.{a1b2", id);  // cut short: nothing read past the end
    // The array still holds the bytes of the first parse, so all zeros here shows that a text cut
    // short clears the result and doesn't leave old or half-read bytes behind.
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(id, zero, 16), 0);
}

class SonoOutputWasapiTest : public SonoTest {};

// What the platform says, read here directly: the render endpoints and the
// default one's id.
struct Endpoints {
    UINT render = 0;
    std::u16string defaultId;
};

// Goes straight to the platform so that the output's own lists are checked against an independent
// answer. A step that fails leaves its field at zero or empty, which is why the caller asserts the
// count before relying on it. Every interface is released before CoUninitialize.
Endpoints ReadEndpoints() {
    Endpoints e;
    CoInitialize(nullptr);
    IMMDeviceEnumerator *en = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void **>(&en)))) {
        IMMDeviceCollection *all = nullptr;
        if (SUCCEEDED(en->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &all))) {
            all->GetCount(&e.render);
            all->Release();
        }
        IMMDevice *d = nullptr;
        if (SUCCEEDED(en->GetDefaultAudioEndpoint(eRender, eConsole, &d))) {
            LPWSTR id = nullptr;
            if (SUCCEEDED(d->GetId(&id))) {
                // The id is copied into the string first, because GetId allocates it and the
                // caller has to free it with CoTaskMemFree. The cast holds since wchar_t is 16
                // bits on Windows.
                e.defaultId = reinterpret_cast<const char16_t *>(id);
                CoTaskMemFree(id);
            }
            d->Release();
        }
        en->Release();
    }
    CoUninitialize();
    return e;
}

// Calls the output's function table directly on its state, with the output selected but
// SonoSystemInit never called, so the lists have to work before initialisation.
TEST_F(SonoOutputWasapiTest, ListsEachRenderEndpointOnceWithTheDefaultFirst) {
    const Endpoints platform = ReadEndpoints();
    ASSERT_GT(platform.render, 0u) << "the test command gives the system an endpoint";
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    const OutputDescription &d = *WasapiGetDescription();
    SonoOutputState *state = &Object(h)->output->state;
    int32_t count = 0;
    ASSERT_EQ(d.CountDrivers(state, &count), SONO_RESULT_OK);
    // The default is listed first and not again among all endpoints.
    EXPECT_EQ(count, int32_t(platform.render));
    char first[256] = {};
    uint32_t firstId = 0;
    ASSERT_EQ(d.getDriverInfo(state, 0, first, sizeof(first), &firstId), SONO_RESULT_OK);
    EXPECT_NE(std::strstr(first, " ("), nullptr) << first;  // "description (interface)"
    uint8_t expected[16];
    WasapiParseDeviceGuid(platform.defaultId.c_str(), expected);
    uint32_t expectedWord = 0;
    // The reported id is the first four identifier bytes read as one word: d4 c3 b2 a1 in memory
    // gives 0xA1B2C3D4 on a little-endian machine.
    std::memcpy(&expectedWord, expected, 4);
    EXPECT_EQ(firstId, expectedWord);
    // Starts at 1 because index 0 is the default; meeting its name again would mean it was listed
    // twice.
    for (int32_t i = 1; i < count; ++i) {
        char name[256] = {};
        ASSERT_EQ(d.getDriverInfo(state, i, name, sizeof(name), nullptr), SONO_RESULT_OK);
        EXPECT_STRNE(name, first);
    }
    // Valid indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(d.getDriverInfo(state, count, first, sizeof(first), nullptr), SONO_RESULT_BAD_ARGUMENT);
    int32_t captures = 0;
    ASSERT_EQ(d.recordGetNumDrivers(state, &captures), SONO_RESULT_OK);
    EXPECT_GT(captures, 0);
    uint32_t caps = 0;
    int32_t minRate = 0, maxRate = 0, speakers = 0;
    ASSERT_EQ(d.getDriverCapsEx(state, 0, &caps, &minRate, &maxRate, &speakers), SONO_RESULT_OK);
    EXPECT_TRUE(caps == 0xF8 || caps == 0xFC) << caps;
    // A single rate is reported, as both ends of the range.
    EXPECT_EQ(minRate, maxRate);
    EXPECT_GT(minRate, 0);
}

TEST_F(SonoOutputWasapiTest, TheTimerFeedWritesBlocksTheEndpointPlays) {
    // The automatic choice must resolve to WASAPI as soon as it is set, before initialisation, and
    // then play just as the explicit choice does.
    for (int32_t wanted : {SONO_OUTPUT_AUTO, SONO_OUTPUT_WASAPI}) {
        HSonoSystem h = Create();
        SonoSystem *s = Object(h);
        ASSERT_EQ(SonoSystemSetOutput(h, wanted), SONO_RESULT_OK);
        int32_t type = -1;
        s->GetOutput(&type);
        EXPECT_EQ(type, SONO_OUTPUT_WASAPI);
        ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
        SonoOutputState *state = &s->output->state;
        const OutputDescription &d = *WasapiGetDescription();
        void *client = nullptr;
        ASSERT_EQ(d.NativeHandle(state, &client), SONO_RESULT_OK);
        EXPECT_NE(client, nullptr);
        // The endpoint's clock moves only while blocks reach it.
        uint32_t first = 0, later = 0;
        ASSERT_EQ(d.PlayCursor(state, &first), SONO_RESULT_OK);
        // Polls until the cursor differs from the first reading, as the blocks arrive in their own
        // time.
        EXPECT_TRUE(SonoTestWaitFor([&] { return d.PlayCursor(state, &later) == SONO_RESULT_OK && later != first; }));
        EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
        EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        // The system was released by hand just above, so the fixture's list is emptied before the
        // next pass creates another.
        systems.clear();
    }
}

TEST_F(SonoOutputWasapiTest, RecordingFillsTheRingFromTheCaptureEndpoint) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WasapiGetDescription();
    int32_t count = 0;
    ASSERT_EQ(d.recordGetNumDrivers(state, &count), SONO_RESULT_OK);
    ASSERT_GT(count, 0);
    // A sound of zero length is refused, and so is a driver index equal to the count on the next
    // line.
    EXPECT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 1, 44100.0f, 0), 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d.recordStart(state, count, NewSound(SONO_FORMAT_PCM16, 1, 44100.0f, 100), 0), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 1, 44100.0f, 1000), 0), SONO_RESULT_OK);
    s->output->recording = true;  // as the system marks a start that succeeded; the timer drains only then
    const uint32_t ring = s->output->recordRingLength;
    EXPECT_GT(ring, 0u);
    uint32_t cursor = 0;
    EXPECT_TRUE(SonoTestWaitFor([&] { return d.recordGetPosition(state, &cursor) == SONO_RESULT_OK && cursor > 0; }));
    // The cursor is a place within the ring, not a running total, so it stays below the ring's
    // length.
    EXPECT_LT(cursor, ring);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // The lock works in bytes while the ring length counts samples; mono PCM16 takes two bytes for
    // each.
    const uint32_t ringBytes = ring * 2;
    // Ten bytes starting six before the end wrap round: with a ring of 1000 samples, 2000 bytes,
    // the lock starts at 1994, gives 6 bytes up to the end and 4 from the start.
    ASSERT_EQ(d.recordLock(state, ringBytes - 6, 10, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 6u);
    EXPECT_EQ(l2, 4u);
    // An offset equal to the ring's size is refused, not wrapped to zero.
    EXPECT_EQ(d.recordLock(state, ringBytes, 2, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);
    // Stopping ends the recording state, so a position can no longer be asked for.
    EXPECT_EQ(d.recordGetPosition(state, &cursor), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(d.Close(state), SONO_RESULT_OK);
}

}  // namespace
