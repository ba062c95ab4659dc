// The DirectSound output, its hardware voices and EAX over a fake sound card
// whose caps, buffers and property sets the tests set and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_waveformat.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_channel_dsound.h"
#include "Sono/win32/src/sono_output_dsound.h"

namespace {

// Tests the DirectSound output from its unit conversions up to whole systems playing sounds, with
// fake COM objects in place of the sound card. The fakes take their answers from one Card and log
// what they are asked into it, through s_card. kRuntime stands in for the library loader and hands
// out Create and Enumerate, so the output reaches the fakes by its normal way of loading.
// DSoundTest calls the output's description directly, while DSoundSystemTest initialises a second
// system on top of it and goes through the public calls. Both end by checking that the count of
// living fakes is back at zero.
struct FakeBuffer;

struct Card {
    DSoundCaps caps{96, 0, 4000, 96000, 16, 32, 16};
    bool hasCreate8 = true;
    int32_t cooperative = DS_OK;
    int32_t setFormat = DS_OK;
    uint32_t speakerConfig = 6;
    // These results answer for all buffers at once, the mix buffer included, so a test puts them
    // back to DS_OK before steps that should succeed.
    int32_t lockResult = DS_OK;
    int32_t playResult = DS_OK;
    int32_t unlockResult = DS_OK;
    int drivers = 2;
    std::vector<DSoundBufferDesc> created;  // every secondary buffer asked for
    std::vector<SonoWaveFormatEx> formats;
    std::vector<std::string> calls;
    // Value 3 means get and set, 1 means get alone; an id that is not in the map reads as 0.
    std::map<uint32_t, uint32_t> support;  // property id to support bits, any set
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sets;
    // Grows in step with sets, so entry i of both belongs to the same call; clear the two together
    // or the indices drift apart.
    std::vector<DSoundGuid> setGuids;
    uint32_t status = 1;
    uint32_t play = 0, write = 0;
    std::vector<DSound3dBufferParams> params3d;
    std::vector<DSoundListenerParams> listener;
    // Goes up wherever a fake is made and down in its Release, so a leak leaves it too high and a
    // double release too low.
    int live = 0;
    int commits = 0;
};
// The fakes carry no card pointer, so this must be set before the first one is made and stay set
// until the last one is released.
Card *s_card = nullptr;

class FakeSet : public IKsPropertySet {
public:
    // Reads back as all zeros at full length, whatever was set before. The channel reverb test
    // relies on this: a zero slot identifier matches none of the slots.
    int32_t Get(const DSoundGuid &, uint32_t, void *, uint32_t, void *data, uint32_t bytes, uint32_t *out) override {
        std::memset(data, 0, bytes);
        *out = bytes;
        return DS_OK;
    }
    // Copies the bytes, so a test can look at the record after the caller's own buffer is gone.
    int32_t Set(const DSoundGuid &set, uint32_t id, void *, uint32_t, const void *data, uint32_t bytes) override {
        const auto *p = static_cast<const uint8_t *>(data);
        s_card->sets.push_back({id, std::vector<uint8_t>(p, p + bytes)});
        s_card->setGuids.push_back(set);
        return DS_OK;
    }
    // Ignores the property set and looks at the id alone, so one entry answers for that id in all
    // the EAX sets that are probed.
    int32_t QuerySupport(const DSoundGuid &, uint32_t id, uint32_t *out) override {
        auto it = s_card->support.find(id);
        *out = it == s_card->support.end() ? 0 : it->second;
        return DS_OK;
    }
    void Release() override {
        s_card->live--;
        delete this;
    }
};

class Fake3d : public IDirectSound3DBuffer {
public:
    int32_t GetAllParameters(DSound3dBufferParams *out) override {
        *out = DSound3dBufferParams{};
        out->size = 64;
        return DS_OK;
    }
    int32_t SetAllParameters(const DSound3dBufferParams *p, uint32_t apply) override {
        s_card->params3d.push_back(*p);
        // Tests read this text to tell settings that wait for a commit from those that take effect
        // at once.
        s_card->calls.push_back(apply == DS3D_DEFERRED ? "3d deferred" : "3d now");
        return DS_OK;
    }
    int32_t SetMinDistance(float, uint32_t) override { return DS_OK; }
    int32_t SetMaxDistance(float, uint32_t) override { return DS_OK; }
    int32_t SetMode(uint32_t, uint32_t) override { return DS_OK; }
    int32_t QueryPropertySet(IKsPropertySet **out) override {
        s_card->live++;
        *out = new FakeSet();
        return DS_OK;
    }
    void Release() override {
        s_card->live--;
        delete this;
    }
};

class FakeListener : public IDirectSound3DListener {
public:
    int32_t SetAllParameters(const DSoundListenerParams *p, uint32_t) override {
        s_card->listener.push_back(*p);
        return DS_OK;
    }
    int32_t CommitDeferredSettings() override {
        s_card->commits++;
        return DS_OK;
    }
    void Release() override {
        s_card->live--;
        delete this;
    }
};

struct FakeBuffer : public IDirectSoundBuffer {
    // Filled with 0x55 rather than zero, so bytes that nobody wrote do not look like a cleared
    // buffer.
    explicit FakeBuffer(uint32_t bytes) : data(bytes, 0x55) {}
    // Cursors are in bytes and shared by all buffers; they move only when a test sets them.
    int32_t GetCurrentPosition(uint32_t *play, uint32_t *write) override {
        *play = s_card->play;
        *write = s_card->write;
        return DS_OK;
    }
    int32_t SetCurrentPosition(uint32_t) override { return DS_OK; }
    // One piece, no wrap and no range check: offset plus length must stay within data. On an error
    // the outputs keep their old values, so cleared pointers seen by a test come from the output's
    // own code.
    int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                 uint32_t) override {
        if (s_card->lockResult != DS_OK)
            return s_card->lockResult;
        *p1 = data.data() + offset;
        *l1 = length;
        *p2 = nullptr;
        *l2 = 0;
        return DS_OK;
    }
    int32_t Unlock(void *, uint32_t, void *, uint32_t) override { return s_card->unlockResult; }
    int32_t Play(uint32_t, uint32_t, uint32_t flags) override {
        s_card->calls.push_back("play " + std::to_string(flags));
        return s_card->playResult;
    }
    int32_t Stop() override {
        s_card->calls.push_back("stop");
        return DS_OK;
    }
    int32_t Restore() override {
        s_card->calls.push_back("restore");
        // Restoring also clears the lock error, so a lost buffer can be locked and played again
        // without help from the test.
        s_card->lockResult = DS_OK;
        return DS_OK;
    }
    int32_t SetVolume(int32_t v) override {
        s_card->calls.push_back("volume " + std::to_string(v));
        return DS_OK;
    }
    int32_t SetPan(int32_t v) override {
        s_card->calls.push_back("pan " + std::to_string(v));
        return DS_OK;
    }
    int32_t SetFrequency(uint32_t hz) override {
        s_card->calls.push_back("frequency " + std::to_string(hz));
        return DS_OK;
    }
    int32_t GetStatus(uint32_t *out) override { return *out = s_card->status, DS_OK; }
    int32_t SetFormat(const SonoWaveFormatEx *) override { return s_card->setFormat; }
    int32_t AcquireResources(uint32_t) override { return DS_OK; }
    int32_t Query3dBuffer(IDirectSound3DBuffer **out) override {
        s_card->live++;
        *out = new Fake3d();
        return DS_OK;
    }
    int32_t QueryListener(IDirectSound3DListener **out) override {
        s_card->live++;
        *out = new FakeListener();
        return DS_OK;
    }
    void Release() override {
        s_card->live--;
        delete this;
    }
    std::vector<uint8_t> data;
};

class FakeDevice : public IDirectSound {
public:
    int32_t GetCaps(DSoundCaps *caps) override { return *caps = s_card->caps, DS_OK; }
    int32_t SetCooperativeLevel(void *, uint32_t) override { return s_card->cooperative; }
    // Logs secondary buffers alone, so created.back() is the last sound or mix buffer even when a
    // primary buffer is made too.
    int32_t CreateSoundBuffer(const DSoundBufferDesc *desc, IDirectSoundBuffer **out) override {
        if (!(desc->flags & DSBCAPS_PRIMARY)) {
            s_card->created.push_back(*desc);
            // The stored description keeps just a pointer to its format, which may not outlive
            // this call, hence the separate copy. A primary description carries no format, so this
            // must stay inside the check.
            s_card->formats.push_back(*desc->format);
        }
        s_card->live++;
        *out = new FakeBuffer(desc->bufferBytes);
        return DS_OK;
    }
    // A duplicate gets the size but not the contents, and is not logged in created. Compare sound
    // data on the sample's own buffer, not on a voice's.
    int32_t DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **out) override {
        s_card->live++;
        *out = new FakeBuffer(uint32_t(static_cast<FakeBuffer *>(original)->data.size()));
        return DS_OK;
    }
    int32_t GetSpeakerConfig(uint32_t *out) override { return *out = s_card->speakerConfig, DS_OK; }
    void Release() override {
        s_card->live--;
        delete this;
    }
};

const DSoundGuid kDriverId = {{9, 8, 7, 6}};

// Serves both creation entry points, so the version the output settles on does not change which
// device it gets.
int32_t Create(const DSoundGuid *, IDirectSound **out) {
    s_card->live++;
    *out = new FakeDevice();
    return DS_OK;
}

// Ignores what the callback returns and goes on through all drivers, so the limit on the list has
// to come from the receiving side.
int32_t Enumerate(DSoundEnumCallbackFn callback, void *user) {
    callback(nullptr, "Primary Sound Driver", user);  // never listed
    for (int i = 0; i < s_card->drivers; ++i) {
        DSoundGuid id = kDriverId;
        // Byte 4 holds the index and keeps the identifiers apart, while the first four bytes stay
        // 9, 8, 7, 6 for each driver.
        id.bytes[4] = uint8_t(i);
        callback(&id, i == 0 ? "Speakers (Card)" : "A driver with a long name", user);
    }
    return DS_OK;
}

// The library handle is s_card itself, so the card must be set before anything loads: a null one
// would read as a missing library.
const DSoundRuntime kRuntime = {
    [](const char *module) -> void * { return std::strcmp(module, "dsound.dll") ? nullptr : s_card; },
    [](void *, const char *name) -> void * {
        if (!std::strcmp(name, "DirectSoundCreate8"))
            return s_card->hasCreate8 ? reinterpret_cast<void *>(Create) : nullptr;
        if (!std::strcmp(name, "DirectSoundCreate"))
            return reinterpret_cast<void *>(Create);
        if (!std::strcmp(name, "DirectSoundEnumerateA"))
            return reinterpret_cast<void *>(Enumerate);
        // Any other entry point is missing, the capture ones among them; the recording test at the
        // end depends on that.
        return nullptr;
    },
    [](void *) {},
    []() { return ""; },
    nullptr,
};

class DSoundTest : public SonoTest {
protected:
    // The card and the runtime go in before the output exists, and the EAX state is reset so that
    // nothing found by an earlier test carries over.
    void SetUp() override {
        SonoTest::SetUp();
        s_card = &card;
        DSoundSetRuntime(&kRuntime);
        DSoundEaxReset();
        // This Create takes no arguments and is the base fixture's; inside the class it hides the
        // function above that makes a FakeDevice.
        system = Object(Create());
        output = SonoOutputCreateFor(DSoundGetDescription(), system);
        ASSERT_NE(output, nullptr);
        state = &output->state;
        d = DSoundGetDescription();
    }
    // Close and Release come before the count, and s_card is cleared after it, because the fakes
    // write through s_card as they are released.
    void TearDown() override {
        d->Close(state);
        output->Release();
        EXPECT_EQ(card.live, 0);
        DSoundSetRuntime(nullptr);
        s_card = nullptr;
        SonoTest::TearDown();
    }
    // Rate, format and speaker mode are passed as the addresses of locals, so whatever Open
    // changes in them is dropped; tests read the outcome from Ds() instead.
    SonoResult Open(int32_t rate = 48000, uint32_t block = 1024, int32_t blocks = 4) {
        int32_t format = SONO_FORMAT_PCM16, speakers = SONO_SPEAKERMODE_STEREO;
        return d->Open(state, 0, 0, &rate, 2, &format, &speakers, block, blocks, nullptr);
    }
    // Samples are made at 44100 Hz, which the position checks count on. The caller owns the result
    // and must free it before the output closes; a failed creation is expected to give null.
    DSoundSample *Sample(uint32_t mode, int32_t format, int32_t channels, uint32_t length, SonoResult *result) {
        SonoWaveFormat info{};
        info.format = format;
        info.channels = channels;
        info.frequency = 44100;
        info.lengthPcm = length;
        void *made = nullptr;
        *result = DSoundCreateSample(state, mode, &info, &made);
        return static_cast<DSoundSample *>(made);
    }
    DSoundOutput *Ds() { return DSoundFromState(state); }

    Card card;
    SonoSystem *system = nullptr;
    SonoOutput *output = nullptr;
    SonoOutputState *state = nullptr;
    const OutputDescription *d = nullptr;
};

// Pure conversions, with no card or output behind them.
TEST(DSoundMath, UnitsTheDeviceTakes) {
    struct {
        float volume;
        int32_t format;
        int32_t mb;
    } const volumes[] = {{0.0f, SONO_FORMAT_FLOAT, -8000}, {0.0f, SONO_FORMAT_PCM16, -10000},
                         {1.0f, SONO_FORMAT_PCM16, 0},     {0.5f, SONO_FORMAT_PCM16, -602}};
    // Volume is in hundredths of a decibel: 2000 x log10(0.5) = -602.06, cut to -602. Silence has
    // no logarithm and gets a floor, which is -8000 for float and -10000 for 16-bit.
    for (const auto &v : volumes)
        EXPECT_EQ(DSoundVolumeOf(v.volume, v.format), v.mb) << v.volume;
    EXPECT_EQ(DSoundPanOf(-1.0f), -10000);
    EXPECT_EQ(DSoundPanOf(0.0f), 0);
    EXPECT_EQ(DSoundPanOf(1.0f), 10000);
    // The same scale puts 0.99995 a fraction below 0, cut to 0, and 0.000001 at -12000, held at
    // the -10000 floor.
    EXPECT_EQ(DSoundConeVolumeOf(0.99995f), 0);
    EXPECT_EQ(DSoundConeVolumeOf(0.000001f), -10000);
    // 4 x 1024 at 48 kHz is 85 ms: the mix buffer grows to 512 ms.
    EXPECT_EQ(DSoundBlockCountFor(1024, 4, 48000), 24);
    // 30 blocks are already 640 ms and stay as they are. Above, 23 blocks would be 490 ms, just
    // under half a second, so 24 is the first count that reaches it.
    EXPECT_EQ(DSoundBlockCountFor(1024, 30, 48000), 30);
    const struct {
        uint32_t config;
        int32_t mode;
    } speakers[] = {{2, 1}, {3, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {1, 2}, {4, 2}, {99, -1}};
    // The unknown setting 99 gives back the -1 passed as the second argument.
    for (const auto &s : speakers)
        EXPECT_EQ(DSoundSpeakerModeOf(s.config, -1), s.mode) << s.config;
    DSoundGuid g{};
    ASSERT_TRUE(DSoundGuidFromText("{0306A6A8-B224-11D2-99E5-0000E8D8C722}", &g));
    EXPECT_EQ(g.bytes[0], 0xA8);  // the first part is little-endian
    // Bytes 8 to 15 are stored in the order they are written, unlike the first part.
    EXPECT_EQ(g.bytes[8], 0x99);
    // This text is one digit short in its last group.
    EXPECT_FALSE(DSoundGuidFromText("{0306A6A8-B224-11D2-99E5-0000E8D8C72}", &g));
}

// Forty drivers are offered and the list stops at 32, so indices 0 to 31 are valid and 32 is
// refused.
TEST_F(DSoundTest, DriversAreListedWithTerminatedNamesAndNoneWithoutAnIdentifier) {
    card.drivers = 40;
    int32_t count = 0;
    ASSERT_EQ(d->CountDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 32);
    char name[8];
    // A name left without its terminator would run on into these x characters and fail the
    // comparison.
    std::memset(name, 'x', sizeof(name));
    uint32_t id = 0;
    ASSERT_EQ(d->getDriverInfo(state, 0, name, sizeof(name), &id), SONO_RESULT_OK);
    EXPECT_STREQ(name, "Speaker");  // capacity - 1 characters and the terminator
    // The identifier's first four bytes 9, 8, 7, 6 read as a little-endian number.
    EXPECT_EQ(id, 0x06070809u);
    EXPECT_EQ(d->getDriverInfo(state, 32, name, sizeof(name), &id), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d->CountDrivers(state, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// A missing library is not an error when counting, which reports 0 drivers; opening does fail,
// with code 60.
TEST_F(DSoundTest, WithoutTheLibraryNothingOpens) {
    DSoundRuntime none = kRuntime;
    none.load = [](const char *) -> void * { return nullptr; };
    DSoundSetRuntime(&none);
    int32_t count = -1;
    ASSERT_EQ(d->CountDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Open(), 60);
}

TEST_F(DSoundTest, CapsFollowTheDriversHardware) {
    struct Case {
        uint32_t flags, free2d, max3d;
        uint32_t caps;
        int32_t minRate, hw2d, hw3d;
    } const cases[] = {
        {0, 16, 32, 0x1, 4000, 16, 16},
        {0, 0, 32, 0x1, 4000, 32, 16},                       // 0 free streaming buffers count as 32
        {0, 16, 201, 0x0, 100, 16, 0},                       // implausible 3-D count
        {DSCAPS_EMULDRIVER, 16, 32, 0x2, 100, 16, 0},        // emulated
    };
    // Each row sets all three inputs, so the order of the rows does not matter. Without the 0x1
    // bit the lowest rate drops from the card's 4000 to 100 and the 3-D voices go to 0, while the
    // 2-D count stays at 16.
    for (const Case &c : cases) {
        card.caps.flags = c.flags;
        card.caps.freeHwStreamingBuffers = c.free2d;
        card.caps.maxHw3dBuffers = c.max3d;
        uint32_t caps = 0;
        int32_t minRate = 0, maxRate = 0, mode = -1, hw2d = 0, hw3d = 0, total = 0;
        ASSERT_EQ(d->getDriverCapsFull(state, 0, &caps, &minRate, &maxRate, &mode, &hw2d, &hw3d, &total),
                  SONO_RESULT_OK);
        EXPECT_EQ(caps, c.caps) << c.max3d;
        EXPECT_EQ(minRate, c.minRate);
        EXPECT_EQ(hw2d, c.hw2d);
        EXPECT_EQ(hw3d, c.hw3d);
        EXPECT_EQ(total, c.hw2d + c.hw3d);
        // The card's speaker setting 6 is what gives this mode.
        EXPECT_EQ(mode, SONO_SPEAKERMODE_5POINT1);
        EXPECT_EQ(card.live, 0) << "the caps query closes what it opened";
    }
}

// One fault is cleared before the next is set, so each code can come only from its own step. The
// library must be let go as well as the device.
TEST_F(DSoundTest, OpenFailuresReportTheirCodeAndCloseEverything) {
    card.cooperative = -1;
    EXPECT_EQ(Open(), 55);
    EXPECT_EQ(card.live, 0);
    card.cooperative = DS_OK;
    card.setFormat = -1;
    EXPECT_EQ(Open(), 59);
    EXPECT_EQ(card.live, 0);
    EXPECT_FALSE(Ds()->loaded);
}

TEST_F(DSoundTest, MixBufferHoldsHalfASecondAndUsesTheWriteCursorWhenBlocksWereAdded) {
    ASSERT_EQ(Open(48000, 1024, 4), SONO_RESULT_OK);
    EXPECT_TRUE(Ds()->desktopWindow);
    EXPECT_EQ(Ds()->blockCount, 24);
    // 24 blocks in use minus the 4 asked for.
    EXPECT_EQ(static_cast<SonoOutputPolled *>(output)->extraBlocks, 20u);
    ASSERT_NE(output->pool2d, nullptr);
    EXPECT_EQ(output->pool2d->count, 16);
    ASSERT_NE(output->pool3d, nullptr);
    EXPECT_EQ(output->pool3d->count, 16);
    // The mix buffer without the system's mixer thread behind it.
    SonoResult r = SONO_RESULT_OK;
    // The test makes the mix buffer itself and lends it to the output, so the cursor and lock
    // calls have something to work on while no thread touches it.
    DSoundSample *mix = Sample(0x2002A, SONO_FORMAT_PCM16, 2, 24 * 1024, &r);
    ASSERT_EQ(r, SONO_RESULT_OK);
    Ds()->mixBuffer = mix;
    EXPECT_EQ(card.created.back().flags, 0x180A0u | DSBCAPS_CTRLPAN | DSBCAPS_LOCHARDWARE);
    // 24 blocks of 1024 frames, each frame 4 bytes in 16-bit stereo: 98304 bytes.
    EXPECT_EQ(card.created.back().bufferBytes, 24u * 1024 * 4);
    card.play = 400;
    card.write = 800;
    uint32_t cursor = 0;
    ASSERT_EQ(d->PlayCursor(state, &cursor), SONO_RESULT_OK);
    // 800 bytes / 4 = 200 frames, the write cursor; the play cursor would have given 100.
    EXPECT_EQ(cursor, 200u);
    // A lost buffer comes back and plays on; the block is skipped.
    card.lockResult = DSERR_BUFFERLOST;
    void *p1 = nullptr, *p2 = nullptr;
    // Starting at 1 shows that LockRange clears the lengths itself when it has nothing to hand
    // out.
    uint32_t l1 = 1, l2 = 1;
    EXPECT_EQ(d->LockRange(state, 0, 64, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(l1, 0u);
    // The fake's Restore is logged before this, so the last call proves that the buffer was
    // started again, looping.
    EXPECT_EQ(card.calls.back(), "play 1");
    card.lockResult = DSERR_INVALIDPARAM;
    EXPECT_EQ(d->LockRange(state, 0, 64, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    // Invalid parameters have their own result; an error code without a special case, such as -5,
    // becomes 57.
    card.lockResult = -5;
    EXPECT_EQ(d->LockRange(state, 0, 64, &p1, &p2, &l1, &l2), 57);
    // The borrowed buffer is freed and forgotten here, or Close in TearDown would meet it again.
    DSoundSampleFree(mix);
    Ds()->mixBuffer = nullptr;
    // With no mix buffer there is nothing to stop, and that is reported rather than ignored.
    EXPECT_EQ(d->Stop(state), SONO_RESULT_NOT_INITIALISED);
}

TEST_F(DSoundTest, StartPlaysTheMixBufferLoopingAndReportsADeviceThatRefuses) {
    ASSERT_EQ(Open(44100, 1024, 4), SONO_RESULT_OK);
    // Put back at the end of the test, since TearDown closes the output with its system in place.
    output->system = nullptr;  // no mixer thread behind the buffer here
    card.calls.clear();
    ASSERT_EQ(d->Start(state), SONO_RESULT_OK);
    ASSERT_NE(Ds()->mixBuffer, nullptr);
    // 22 x 1024 frames at 44100 Hz last 510 ms, while 21 blocks would last 487 ms.
    EXPECT_EQ(card.created.back().bufferBytes, 22u * 1024 * 4);  // 22 blocks reach 500 ms
    EXPECT_EQ(card.created.back().flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER), DSBCAPS_LOCHARDWARE);
    // Volume, rate and pan are sent before the play call, so the buffer does not sound with
    // settings left from elsewhere.
    EXPECT_EQ(card.calls, (std::vector<std::string>{"volume 0", "frequency 44100", "pan 0", "play 1"}));
    ASSERT_EQ(d->Stop(state), SONO_RESULT_OK);
    EXPECT_EQ(Ds()->mixBuffer, nullptr);
    card.playResult = -1;
    EXPECT_EQ(d->Start(state), 57);
    card.playResult = DS_OK;
    // Stop succeeds here, where without a mix buffer it would report NOT_INITIALISED: a refused
    // play leaves the buffer in place for the stop to free.
    EXPECT_EQ(d->Stop(state), SONO_RESULT_OK);
    output->system = system;
}

// Runs the output twice, first as version 3 with the older creation function and then as version
// 9, because the formats it takes depend on the version found when it opens.
TEST_F(DSoundTest, SampleFormatsByVersionAndMode) {
    card.hasCreate8 = false;  // version 3
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    struct Case {
        uint32_t mode;
        int32_t format, channels;
        SonoResult result;
    } const old[] = {
        {SONO_MODE_2D, SONO_FORMAT_PCM24, 2, 25},  {SONO_MODE_2D, SONO_FORMAT_PCM16, 6, 25},
        {SONO_MODE_3D, SONO_FORMAT_PCM16, 3, 25},  {SONO_MODE_2D, SONO_FORMAT_BLOCK64, 1, 49},
        {SONO_MODE_2D, 99, 1, 25},                 {SONO_MODE_2D, SONO_FORMAT_PCM16, 2, 0},
    };
    // Version 3 takes neither 24-bit data nor more than two channels. BLOCK64 fails with 49
    // instead of 25, and the last row alone makes a sample.
    for (const Case &c : old) {
        SonoResult r = SONO_RESULT_OK;
        DSoundSample *s = Sample(c.mode, c.format, c.channels, 100, &r);
        EXPECT_EQ(r, c.result) << c.format << " " << c.channels;
        if (s) {
            EXPECT_EQ(card.formats.back().tag, 1);
            // Ordinary samples leave their location open until they are played, unlike the mix
            // buffer, which asks for hardware at once.
            EXPECT_EQ(card.created.back().flags & DSBCAPS_LOCDEFER, DSBCAPS_LOCDEFER);
            DSoundSampleFree(s);
        }
    }
    // The version is settled on opening, so the output has to close before the runtime changes
    // under it.
    d->Close(state);
    // Version 9: six channels get the speaker mode's mask; 3-D still takes
    // only 8 or 16-bit mono or stereo.
    card.hasCreate8 = true;
    namespace fs = std::filesystem;
    // The clock value in the name keeps runs apart, so that create_directory makes a new directory
    // rather than finding an old one.
    const fs::path dir = fs::temp_directory_path() /
                         ("ks_dsound_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ASSERT_TRUE(fs::create_directory(dir));
    const std::string file = (dir / "d3d9.dll").string();
    // An empty file is enough: its presence in the system directory leads to version 9.
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Static because systemDirectory is a plain function pointer, and a lambda that captures a
    // local could not become one.
    static std::string s_dir;
    s_dir = dir.string();
    DSoundRuntime rt = kRuntime;
    rt.systemDirectory = []() { return s_dir.c_str(); };
    DSoundSetRuntime(&rt);
    system->speakerMode = SONO_SPEAKERMODE_5POINT1;
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    EXPECT_EQ(Ds()->version, 9);
    SonoResult r = SONO_RESULT_OK;
    DSoundSample *six = Sample(SONO_MODE_2D, SONO_FORMAT_PCM16, 6, 100, &r);
    ASSERT_EQ(r, SONO_RESULT_OK);
    EXPECT_EQ(card.formats.back().tag, 0xFFFE);
    // 0x3F has six bits set, one speaker for each of the six channels.
    EXPECT_EQ(card.formats.back().channelMask, 0x3Fu);
    EXPECT_TRUE(six->software);  // more than two channels stay off the hardware voices
    DSoundSampleFree(six);
    // The same 24-bit format that version 9 might take in 2-D is refused in 3-D.
    EXPECT_EQ(Sample(SONO_MODE_3D, SONO_FORMAT_PCM24, 1, 100, &r), nullptr);
    EXPECT_EQ(r, SONO_RESULT_UNSUPPORTED_FORMAT);
    // A buffer whose zero fill cannot be unlocked is given back: a failure.
    const int live = card.live;
    card.unlockResult = -1;
    EXPECT_EQ(Sample(SONO_MODE_2D, SONO_FORMAT_PCM16, 2, 100, &r), nullptr);
    EXPECT_EQ(r, 57);
    // Comparing with the count taken just before shows that the half-made buffer was released, not
    // merely hidden behind a null result.
    EXPECT_EQ(card.live, live);
    card.unlockResult = DS_OK;
    // Close runs under the runtime that opened the output; the fixture's own runtime then goes
    // back in for TearDown.
    d->Close(state);
    DSoundSetRuntime(&kRuntime);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST_F(DSoundTest, EaxLevelIsTheHighestTheProbeFinds) {
    struct Case {
        std::map<uint32_t, uint32_t> support;
        int32_t level;
        uint32_t caps;
    } const cases[] = {
        {{{1, 3}, {0x10001, 3}}, DSOUND_EAX_4, 0x401},
        {{{0, 3}, {1, 3}, {2, 3}, {5, 3}}, DSOUND_EAX_3, 0x201},  // EAX 3 needs its property 0 first
        {{{0, 1}}, DSOUND_EAX_NONE, 0x1},                          // get without set is no support
    };
    // Each row is probed twice, once by the caps query and once by opening, and both must agree
    // and release everything they made.
    for (const Case &c : cases) {
        card.support = c.support;
        uint32_t caps = 0;
        ASSERT_EQ(d->getDriverCapsFull(state, 0, &caps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  SONO_RESULT_OK);
        EXPECT_EQ(caps, c.caps);
        EXPECT_EQ(card.live, 0);
        ASSERT_EQ(Open(), SONO_RESULT_OK);
        EXPECT_EQ(Ds()->eaxLevel, c.level);
        d->Close(state);
        EXPECT_EQ(card.live, 0);
        // Set back by hand, so the level seen for the next row can come only from its own probe.
        Ds()->eaxLevel = DSOUND_EAX_NONE;
    }
}

// Follows one 3-D voice through its life: it takes a duplicate of the sample, plays, answers the
// setters, sends reverb, stops and returns to the pool. The sample is then locked, unlocked and
// released on its own.
TEST_F(DSoundTest, VoicesDuplicateSamplesAndMapTheirOperations) {
    card.support = {{1, 3}, {0x10001, 3}};  // EAX 4
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    SonoResult r = SONO_RESULT_OK;
    DSoundSample *sample = Sample(SONO_MODE_3D, SONO_FORMAT_PCM8, 1, 1000, &r);
    ASSERT_EQ(r, SONO_RESULT_OK);
    DSoundChannel &voice = Ds()->channels3d[0];
    voice.mode = SONO_MODE_3D | SONO_MODE_LOOP_NORMAL;
    voice.loopCount = -1;
    // Taken after the sample exists, so it counts the sample's own buffer, which must outlive the
    // voice's duplicate.
    const int before = card.live;
    ASSERT_EQ(voice.AllocateForSample(sample), SONO_RESULT_OK);
    EXPECT_EQ(card.live, before + 2);  // the duplicate and its 3-D interface
    EXPECT_NE(voice.buffer, sample->buffer);
    card.calls.clear();
    ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
    // 2 asks for hardware and 1 for looping, together 3. A one-shot voice sends "play 2", as the
    // system tests below show.
    EXPECT_EQ(card.calls.back(), "play 3");  // hardware location, looping
    // A 3-D voice is placed by its position, so a pan is refused instead of being silently
    // dropped.
    EXPECT_EQ(voice.SetPan(0.5f, 0), SONO_RESULT_UNSUPPORTED_FORMAT);
    ASSERT_EQ(voice.SetVolume(0.5f), SONO_RESULT_OK);
    EXPECT_EQ(card.calls.back(), "volume -602");
    // Resuming a voice never paused touches nothing.
    card.calls.clear();
    ASSERT_EQ(voice.SetPaused(false), SONO_RESULT_OK);
    EXPECT_TRUE(card.calls.empty());
    uint32_t position = 0;
    EXPECT_EQ(voice.GetPosition(&position, 8), SONO_RESULT_UNSUPPORTED_FORMAT);
    // 8-bit mono has one byte per sample: 441 samples at 44100 Hz are 10 ms.
    card.play = 441;
    ASSERT_EQ(voice.GetPosition(&position, SONO_TIMEUNIT_MS), SONO_RESULT_OK);
    EXPECT_EQ(position, 10u);
    // Per-source reverb: three instances are too many; none goes to slot 0.
    uint32_t words[DSOUND_SOURCE_WORDS] = {};
    // 0x38 sets bits 3, 4 and 5, which select reverb instances 0, 1 and 2.
    words[17] = 0x38;
    EXPECT_EQ(voice.SetReverbWords(words), SONO_RESULT_UNSUPPORTED_OPERATION);
    words[17] = 0x1;
    card.sets.clear();
    card.setGuids.clear();
    ASSERT_EQ(voice.SetReverbWords(words), SONO_RESULT_OK);
    // The active slots go first, as property 27 starting with a slot identifier, and the settings
    // record follows.
    ASSERT_EQ(card.sets.size(), 2u);
    EXPECT_EQ(card.sets[0].first, 27u);
    DSoundGuid first{};
    std::memcpy(&first, card.sets[0].second.data(), 16);
    EXPECT_TRUE(first == DSOUND_EAX4_SLOT[0]);
    // 72 bytes are 18 words, so words[17], the flags, is the last one sent.
    EXPECT_EQ(card.sets[1].second.size(), 72u);
    // Stopping gives back the duplicates, and the voice to its pool.
    voice.flags |= SONO_VOICE_IN_USE;
    // The voice was used without being claimed, so the in-use flag was set by hand; the stop must
    // clear it as it would for a claimed voice.
    ASSERT_EQ(voice.StopAndReset(true, true), SONO_RESULT_OK);
    EXPECT_EQ(card.live, before);
    EXPECT_EQ(voice.flags & SONO_VOICE_IN_USE, 0u);
    card.status = 0;
    SonoRealChannel *claimed = nullptr;
    int32_t got = 0;
    ASSERT_EQ(output->pool3d->Claim(&claimed, -1, 1, &got, false), SONO_RESULT_OK);
    // The freed voice is the pool's first one and is handed out again.
    EXPECT_EQ(claimed, &voice);
    // 8-bit data is made unsigned as it is unlocked.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(DSoundSampleLock(sample, 0, 4, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    static_cast<int8_t *>(p1)[0] = -128;
    static_cast<int8_t *>(p1)[1] = 0;
    ASSERT_EQ(DSoundSampleUnlock(sample, p1, p2, l1, l2), SONO_RESULT_OK);
    // Conversion adds 128, so -128 becomes 0 and silence, 0, becomes 128. Reading through p1 after
    // the unlock works here because the fake's memory stays where it is.
    EXPECT_EQ(static_cast<uint8_t *>(p1)[0], 0);
    EXPECT_EQ(static_cast<uint8_t *>(p1)[1], 128);
    card.unlockResult = -1;
    EXPECT_EQ(DSoundSampleUnlock(sample, p1, p2, l1, l2), 57);
    card.unlockResult = DS_OK;
    EXPECT_EQ(DSoundSampleRelease(sample), SONO_RESULT_OK);
    int32_t current = -1, peak = 0;
    d->getSoundRam(state, &current, &peak, nullptr);
    // Current use falls back to nothing on release, while the peak keeps at least the 1000 bytes
    // of the sample.
    EXPECT_EQ(current, 0);
    EXPECT_GE(peak, 1000);
}

TEST_F(DSoundTest, ChannelReverbGoesToAnEaxVoiceAndToTheLibraryOtherwise) {
    card.support = {{1, 3}, {0x10001, 3}};  // EAX 4
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    SonoResult r = SONO_RESULT_OK;
    DSoundSample *sample = Sample(SONO_MODE_3D, SONO_FORMAT_PCM16, 1, 100, &r);
    ASSERT_EQ(r, SONO_RESULT_OK);
    DSoundChannel &voice = Ds()->channels3d[0];
    voice.mode = SONO_MODE_3D;
    ASSERT_EQ(voice.AllocateForSample(sample), SONO_RESULT_OK);
    SonoChannel channel;
    // Built by hand and without a system, so the only reverb it can reach is the one behind its
    // voice.
    channel.Construct(0, nullptr);
    channel.voices[0] = &voice;
    SonoReverbChannelProperties properties{};
    // Bit 5 picks instance 2. Slot 0 stands for no instance, so instance n goes to slot n + 1,
    // here slot 3.
    properties.flags = 0x20;
    card.sets.clear();
    ASSERT_EQ(channel.SetReverbProperties(&properties), SONO_RESULT_OK);
    ASSERT_EQ(card.sets.size(), 2u);  // active slots, then the record
    DSoundGuid first{};
    std::memcpy(&first, card.sets[0].second.data(), 16);
    EXPECT_TRUE(first == DSOUND_EAX4_SLOT[3]);  // instance 2
    SonoReverbChannelProperties back{};
    ASSERT_EQ(channel.GetReverbProperties(&back), SONO_RESULT_OK);
    EXPECT_EQ(back.flags, 0x8u);  // the card reads back no slot: instance 0
    // A plain voice leaves the record to the library's reverb, which this
    // channel's missing system does not have.
    DSoundChannel &plain = Ds()->channels2d[0];
    channel.voices[0] = &plain;
    EXPECT_EQ(channel.SetReverbProperties(&properties), SONO_RESULT_NOT_INITIALISED);
    // The voice lets go of its duplicate before the sample is freed.
    voice.StopAndReset(true, true);
    DSoundSampleFree(sample);
}

TEST_F(DSoundTest, ListenerGoesDeferredAndIsCommittedOncePerUpdate) {
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    // The card's axes are left-handed, so this flag makes the output turn z around: 3 is sent as
    // -3.
    system->initFlags |= SONO_INIT_RIGHTHANDED;
    system->numListeners = 1;
    system->listeners[0].position = {1, 2, 3};
    system->listeners[0].forward = {0, 0, 1};
    system->listeners[0].up = {0, 1, 0};
    system->distanceFactor = 2.0f;
    ASSERT_EQ(d->Update(state), SONO_RESULT_OK);
    ASSERT_EQ(card.listener.size(), 1u);
    EXPECT_EQ(card.listener[0].position.z, -3.0f);
    // The factor is sent as its inverse, 1 / 2.0.
    EXPECT_EQ(card.listener[0].distanceFactor, 0.5f);
    EXPECT_EQ(card.commits, 1);
    // Nothing changed: nothing sent, nothing committed.
    system->listeners[0].moved = 0;
    // The change marks are cleared by hand, so the second update has no reason to send anything.
    system->listeners[0].turned = 0;
    ASSERT_EQ(d->Update(state), SONO_RESULT_OK);
    EXPECT_EQ(card.listener.size(), 1u);
    EXPECT_EQ(card.commits, 1);
}

// Checks how the 31 words of a listener reverb are cut down to the record the card takes, and what
// happens at a level that cannot take it.
TEST_F(DSoundTest, ListenerReverbByLevel) {
    // EAX 4: instance 1 loads the reverb effect into slot 2 once, then sets it.
    card.support = {{1, 3}, {0x10001, 3}};
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    ASSERT_EQ(Ds()->eaxLevel, DSOUND_EAX_4);
    uint32_t words[31] = {};
    // The first word picks the instance, and instance 1 goes to slot 2.
    words[0] = 1;
    words[1] = uint32_t(-5);
    words[30] = 0x1FF;
    card.sets.clear();
    card.setGuids.clear();
    ASSERT_EQ(d->reverbSet(state, words), SONO_RESULT_OK);
    ASSERT_EQ(card.sets.size(), 2u);
    EXPECT_EQ(card.sets[0].first, 0x10001u);
    EXPECT_EQ(card.sets[0].second.size(), 28u);
    EXPECT_TRUE(card.setGuids[0] == DSOUND_EAX4_SLOT[2]);
    // 28 words of 4 bytes. The record begins at words[1] and ends with the flags from words[30].
    EXPECT_EQ(card.sets[1].second.size(), 112u);
    uint32_t record[28];
    std::memcpy(record, card.sets[1].second.data(), sizeof(record));
    EXPECT_EQ(record[0], 0u);     // a negative environment becomes 0
    EXPECT_EQ(record[27], 0xFFu);  // flags cut to 8 bits
    card.sets.clear();
    ASSERT_EQ(d->reverbSet(state, words), SONO_RESULT_OK);
    // The slot remembers that its effect is loaded, so the second call sends the settings alone.
    EXPECT_EQ(card.sets.size(), 1u);  // loaded once
    EXPECT_EQ(d->reverbSet(state, nullptr), SONO_RESULT_BAD_ARGUMENT);
    d->Close(state);
    // EAX 3 without its room property cannot take listener reverb.
    card.support = {{0, 3}};
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    // Property 0 by itself is enough to be found as EAX 3, yet listener reverb needs another
    // property too.
    ASSERT_EQ(Ds()->eaxLevel, DSOUND_EAX_3);
    EXPECT_EQ(d->reverbSet(state, words), SONO_RESULT_UNSUPPORTED_OPERATION);
}

// A voice that can be heard waits for the common commit, so that its changes land together with
// the listener's; a paused one can be set at once.
TEST_F(DSoundTest, AudibleVoicesDeferTheir3dSettingsUntilTheUpdate) {
    ASSERT_EQ(Open(), SONO_RESULT_OK);
    SonoResult r = SONO_RESULT_OK;
    DSoundSample *sample = Sample(SONO_MODE_3D | SONO_MODE_UNIQUE, SONO_FORMAT_PCM16, 1, 100, &r);
    ASSERT_EQ(r, SONO_RESULT_OK);
    DSoundChannel &voice = Ds()->channels3d[0];
    voice.mode = SONO_MODE_3D;
    ASSERT_EQ(voice.AllocateForSample(sample), SONO_RESULT_OK);
    EXPECT_EQ(voice.buffer, sample->buffer);  // unique: the sample's own buffer
    system->numListeners = 1;
    // This first update sends the listener's starting values, so their commit is already in the
    // count taken next.
    ASSERT_EQ(d->Update(state), SONO_RESULT_OK);
    const int commits = card.commits;
    card.calls.clear();
    voice.flags = SONO_VOICE_PAUSED;
    ASSERT_EQ(voice.Set3dAttributes(), SONO_RESULT_OK);
    EXPECT_EQ(card.calls.back(), "3d now");
    EXPECT_FALSE(Ds()->deferredPending);
    voice.flags = 0;
    ASSERT_EQ(voice.Set3dAttributes(), SONO_RESULT_OK);
    EXPECT_EQ(card.calls.back(), "3d deferred");
    EXPECT_TRUE(Ds()->deferredPending);
    ASSERT_EQ(d->Update(state), SONO_RESULT_OK);
    // Exactly one more commit, caused by the waiting voice settings and not by the listener.
    EXPECT_EQ(card.commits, commits + 1);
    EXPECT_FALSE(Ds()->deferredPending);
    // The voice borrowed the sample's own buffer and must not release it; the sample frees it
    // next, and TearDown's count would show a double release.
    voice.StopAndReset(true, true);
    DSoundSampleFree(sample);
}

// A system whose output is this card: sounds asked for in hardware become
// the card's buffers and play on its voices.
class DSoundSystemTest : public DSoundTest {
protected:
    // Builds a second system with this output. The output is registered and chosen, and
    // min3dVoices set, before the init, which is where the voice pools are decided.
    void Start(int32_t min3dVoices = 0) {
        handle = Create();
        sys = Object(handle);
        ASSERT_EQ(sys->SetUpPlugins(), SONO_RESULT_OK);
        ASSERT_EQ(sys->pluginFactory->RegisterOutput(DSoundGetDescription(), nullptr, nullptr), SONO_RESULT_OK);
        sys->min3dVoices = min3dVoices;
        ASSERT_EQ(SonoSystemSetOutput(handle, SONO_OUTPUT_DSOUND), SONO_RESULT_OK);
        s_mixerThreads = 0;
        // Counts mixer threads by the name prefix they are created with. The hook is a plain
        // function pointer, which is why the counter is static, and it is removed right after the
        // init.
        SonoGetGlobals()->notify = [](void *, int32_t kind, const char *name, intptr_t) {
            if (kind == SONO_NOTIFY_THREAD_CREATED && name && !std::strncmp(name, "Sono mixer", 10))
                ++s_mixerThreads;
        };
        ASSERT_EQ(SonoSystemInit(handle, 4, 0, nullptr), SONO_RESULT_OK);
        SonoGetGlobals()->notify = nullptr;
        // The output's start and the system's both start the mix: one thread.
        EXPECT_EQ(s_mixerThreads, 1);
        ds = DSoundFromState(&sys->output->state);
    }
    static inline int s_mixerThreads = 0;
    // The system goes before the fixture counts what the card still holds.
    void TearDown() override {
        if (handle) {
            EXPECT_EQ(SonoSystemRelease(handle), SONO_RESULT_OK);
            // Taken out of the fixture's list, so that the list does not keep a handle that is
            // already released.
            systems.erase(std::find(systems.begin(), systems.end(), handle));
        }
        DSoundTest::TearDown();
    }
    // Placement new on SONO_CALLOC memory: give the sample back through its Release, not with
    // delete.
    static SonoSample *NewSample() {
        return new (SONO_CALLOC(sizeof(SonoSample))) SonoSample();
    }

    HSonoSystem handle = nullptr;
    SonoSystem *sys = nullptr;
    DSoundOutput *ds = nullptr;
};

// Follows one hardware sound through loading, playing and release, and checks the card's buffers,
// voices and sound memory at each stage.
TEST_F(DSoundSystemTest, AHardwareSoundIsACardBufferPlayedOnAHardwareVoice) {
    Start();
    // Counted after the start, so the system's own device and buffers are part of the baseline.
    const int liveBefore = card.live;
    const size_t buffersBefore = card.created.size();
    const std::vector<int16_t> pcm = SonoTestRampPcm();
    const uint32_t hardware2d = SONO_MODE_HARDWARE | SONO_MODE_2D | SONO_MODE_LOOP_OFF;
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoTestCreatePcmSound(handle, pcm, hardware2d, &sound), SONO_RESULT_OK);
    auto *sample = reinterpret_cast<SonoSample *>(sound);
    EXPECT_EQ(sample->mode & (SONO_MODE_HARDWARE | SONO_MODE_SOFTWARE), uint32_t(SONO_MODE_HARDWARE));
    EXPECT_EQ(sample->data.dataMemory, nullptr);  // no software copy
    auto *made = static_cast<DSoundSample *>(sample->outputSample);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(card.created.size(), buffersBefore + 1);
    EXPECT_EQ(card.created.back().bufferBytes, 2000u);
    const std::vector<uint8_t> &held = static_cast<FakeBuffer *>(made->buffer)->data;
    ASSERT_EQ(held.size(), 2000u);
    EXPECT_EQ(std::memcmp(held.data(), pcm.data(), 2000), 0);

    card.calls.clear();
    HSonoChannel handleOfChannel = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &handleOfChannel), SONO_RESULT_OK);
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(handleOfChannel, &channel), SONO_RESULT_OK);
    auto *voice = static_cast<DSoundChannel *>(channel->voices[0]);
    // The two comparisons show that the voice lies inside the 2-D array, between its first and one
    // past its last entry.
    ASSERT_GE(voice, ds->channels2d);
    ASSERT_LT(voice, ds->channels2d + ds->count2d);
    EXPECT_EQ(voice->sample, made);
    EXPECT_NE(voice->buffer, made->buffer);  // a duplicate of the sample's buffer
    EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), "play 2"), 1);  // hardware, once
    // The sample's buffer and the voice's duplicate; a 2-D voice adds no 3-D interface.
    EXPECT_EQ(card.live, liveBefore + 2);
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    EXPECT_EQ(channel->voices[0], voice);  // still playing there

    // Release stops the voice (its duplicate goes) and gives the buffer back.
    // Asked for without waiting: the loader makes the buffer the same way.
    HSonoSound later = nullptr;
    ASSERT_EQ(SonoTestCreatePcmSound(handle, pcm, hardware2d | SONO_MODE_NONBLOCKING, &later), SONO_RESULT_OK);
    auto *laterSample = reinterpret_cast<SonoSample *>(later);
    // The load runs in the background, so the sample may be looked at only once it has settled.
    ASSERT_EQ(SonoTestSettled(laterSample), SONO_OPENSTATE_READY);
    auto *laterMade = static_cast<DSoundSample *>(laterSample->outputSample);
    ASSERT_NE(laterMade, nullptr);
    EXPECT_EQ(std::memcmp(static_cast<FakeBuffer *>(laterMade->buffer)->data.data(), pcm.data(), 2000), 0);
    ASSERT_EQ(SonoSoundRelease(later), SONO_RESULT_OK);
    // Memory the caller keeps cannot be a card buffer.
    HSonoSound pointing = nullptr;
    EXPECT_EQ(SonoTestCreatePcmSound(handle, pcm, hardware2d | SONO_MODE_OPEN_MEMORY_POINT, &pointing),
              SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(pointing, nullptr);

    int32_t current = -1;
    const OutputDescription &out = sys->output->description;
    ASSERT_EQ(out.getSoundRam(&sys->output->state, &current, nullptr, nullptr), SONO_RESULT_OK);
    // Read after the second sound is gone, so the later difference is the 2000 bytes of the first
    // one alone.
    const int32_t withSound = current;
    // Released while still playing, so this also has to stop the voice and make the channel handle
    // invalid.
    ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    EXPECT_EQ(card.live, liveBefore);
    EXPECT_EQ(voice->buffer, nullptr);
    EXPECT_EQ(voice->flags & SONO_VOICE_IN_USE, 0u);
    EXPECT_NE(SonoChannel::Validate(handleOfChannel, &channel), SONO_RESULT_OK);
    ASSERT_EQ(out.getSoundRam(&sys->output->state, &current, nullptr, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(current, withSound - 2000);
}

// Makes samples directly, without loading sound data, to see whether each request ends on the
// card, in software memory, split into parts or refused.
TEST_F(DSoundSystemTest, SampleCreationPicksTheVoicesThatCanPlayIt) {
    Start(100);  // the card's 16 3-D voices are fewer than asked: no 3-D hardware pool
    ASSERT_NE(sys->output->pool2d, nullptr);
    ASSERT_EQ(sys->output->pool3d, nullptr);
    constexpr uint32_t HW = SONO_MODE_HARDWARE, SW = SONO_MODE_SOFTWARE;
    struct Case {
        const char *what;
        uint32_t mode, waveMode;
        int32_t format, channels;
        uint32_t length;
        SonoResult result;
        bool onCard;
        int32_t parts = 0;  // mono card buffers of a split sample
    } const cases[] = {
        {"2-D hardware", HW | SONO_MODE_2D, 0, SONO_FORMAT_PCM16, 2, 100, SONO_RESULT_OK, true},
        {"no 3-D voices: software", HW | SONO_MODE_3D, 0, SONO_FORMAT_PCM16, 1, 100, SONO_RESULT_OK, false},
        {"software asked", SW | SONO_MODE_2D, 0, SONO_FORMAT_PCM16, 1, 100, SONO_RESULT_OK, false},
        {"open: the wave format's", 0, SW, SONO_FORMAT_PCM16, 1, 100, SONO_RESULT_OK, false},
        {"open: hardware by default", 0, 0, SONO_FORMAT_PCM16, 1, 100, SONO_RESULT_OK, true},
        {"above the card's 8 per sample: split", HW, 0, SONO_FORMAT_PCM16, 9, 100, SONO_RESULT_OK, true, 9},
        {"above any sample's channels", HW, 0, SONO_FORMAT_PCM16, 17, 100, SONO_RESULT_TOO_MANY_CHANNELS, false},
        {"the card refuses the format", HW, 0, SONO_FORMAT_PCM24, 1, 100, SONO_RESULT_UNSUPPORTED_FORMAT, false},
        {"unknown length", HW, 0, SONO_FORMAT_PCM16, 1, SONO_SOUND_UNKNOWN_LENGTH, SONO_RESULT_OUT_OF_MEMORY, false},
    };
    // Every row must come back to this count, the failing ones included.
    const int liveBefore = card.live;
    for (const Case &c : cases) {
        SonoWaveFormat wave{};
        wave.format = c.format;
        wave.channels = c.channels;
        wave.frequency = 44100;
        wave.lengthPcm = c.length;
        wave.mode = c.waveMode;
        SonoSample *sample = NewSample();
        sample->system = sys;
        const size_t buffersBefore = card.created.size();
        EXPECT_EQ(SonoSystemCreateSample(sys, c.mode, &wave, sample), c.result) << c.what;
        // A split sample has no card buffer itself; its parts hold them.
        EXPECT_EQ(sample->outputSample != nullptr, c.onCard && !c.parts) << c.what;
        EXPECT_EQ(sample->partCount, c.parts) << c.what;
        if (c.result == SONO_RESULT_OK) {
            // Nine channels make nine buffers, an unsplit sample one and a software sample none.
            EXPECT_EQ(card.created.size() - buffersBefore, size_t(c.onCard ? std::max(c.parts, 1) : 0)) << c.what;
            EXPECT_EQ(sample->mode & (HW | SW), c.onCard ? HW : SW) << c.what;
            EXPECT_EQ(sample->data.dataMemory != nullptr, !c.onCard) << c.what;
            // A row that names neither 2-D nor 3-D ends up as 2-D, and a 3-D request stays 3-D
            // even when it falls back to software.
            EXPECT_EQ(sample->mode & (SONO_MODE_2D | SONO_MODE_3D),
                      uint32_t((c.mode & SONO_MODE_3D) ? SONO_MODE_3D : SONO_MODE_2D))
                << c.what;
        }
        if (sample->data.dataMemory)
            sample->data.system = sys;
        // Release has to work on samples whose creation failed too.
        EXPECT_EQ(sample->Release(true), SONO_RESULT_OK);
        EXPECT_EQ(card.live, liveBefore) << c.what;
    }
    SonoWaveFormat wave{};
    wave.format = SONO_FORMAT_PCM16;
    wave.channels = 1;
    EXPECT_EQ(SonoSystemCreateSample(sys, HW, &wave, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// The card's 3-D buffers hold one channel each: a stereo 3-D sound becomes
// two mono buffers, played together on two 3-D voices.
TEST_F(DSoundSystemTest, AHardwareSoundAboveTheCardsChannelsPerBufferIsSplitIntoMonoBuffers) {
    // Started without a minimum of 3-D voices, so the pool of 16 exists, unlike in the previous
    // test.
    Start();
    ASSERT_NE(sys->output->pool3d, nullptr);
    const int liveBefore = card.live;
    const size_t buffersBefore = card.created.size();
    // 12000 frames: more than the shared block holds, so the load goes by blocks.
    constexpr uint32_t kFrames = 12000;
    std::vector<int16_t> pcm(kFrames * 2);
    // Left counts up from 0 and right counts down from -1, so the channels share no value and a
    // swap or shift of even one frame shows.
    for (uint32_t i = 0; i < kFrames; ++i) {
        pcm[2 * i] = int16_t(i);
        pcm[2 * i + 1] = int16_t(-int32_t(i) - 1);
    }
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = kFrames * 4;
    info.channels = 2;
    info.defaultFrequency = 44100;
    info.format = SONO_FORMAT_PCM16;
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()),
                                    SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY | SONO_MODE_HARDWARE | SONO_MODE_3D,
                                    &info, &sound),
              SONO_RESULT_OK);
    auto *sample = reinterpret_cast<SonoSample *>(sound);
    EXPECT_EQ(sample->mode & (SONO_MODE_HARDWARE | SONO_MODE_SOFTWARE), uint32_t(SONO_MODE_HARDWARE));
    EXPECT_EQ(sample->outputSample, nullptr);
    EXPECT_EQ(sample->data.dataMemory, nullptr);
    ASSERT_EQ(sample->partCount, 2);
    ASSERT_EQ(card.created.size(), buffersBefore + 2);
    for (int32_t part = 0; part < 2; ++part) {
        // 12000 frames of one 16-bit channel are 24000 bytes, half of the stereo data.
        EXPECT_EQ(card.created[buffersBefore + part].bufferBytes, kFrames * 2);
        auto *made = static_cast<DSoundSample *>(sample->parts[part]->outputSample);
        ASSERT_NE(made, nullptr);
        const std::vector<uint8_t> &held = static_cast<FakeBuffer *>(made->buffer)->data;
        ASSERT_EQ(held.size(), kFrames * 2);
        std::vector<int16_t> channel(kFrames);
        std::memcpy(channel.data(), held.data(), held.size());
        for (uint32_t i = 0; i < kFrames; ++i)
            ASSERT_EQ(channel[i], pcm[2 * i + part]) << "part " << part << " frame " << i;
    }

    // Setters reach the parts too.
    ASSERT_EQ(sample->SetDefaults(22050.0f, 0.5f, 0.0f, 300), SONO_RESULT_OK);
    ASSERT_EQ(sample->Set3dMinMaxDistance(2.0f, 50.0f), SONO_RESULT_OK);
    for (SonoSample *part : {sample, sample->parts[0], sample->parts[1]}) {
        // The priority of 300 asked for is held at 256, in the parent as in the parts.
        EXPECT_EQ(part->defaultPriority, 256);
        EXPECT_EQ(part->defaultFrequency, 22050.0f);
        EXPECT_EQ(part->maxDistance, 50.0f);
    }
    // A failing setter leaves the parts alone.
    EXPECT_EQ(sample->Set3dMinMaxDistance(5.0f, 1.0f), SONO_RESULT_BAD_ARGUMENT);
    // A minimum of 5 above a maximum of 1 is refused before any part changes, so the earlier 2.0
    // stands.
    EXPECT_EQ(sample->parts[1]->minDistance, 2.0f);

    // Lock shows the parts interleaved; what is written there reaches them.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(SonoSoundLock(sound, 400, 16, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    ASSERT_EQ(l1, 16u);
    EXPECT_EQ(p2, nullptr);
    // A stereo frame takes 4 bytes, so byte 400 is frame 100, which is element 200 of the 16-bit
    // data.
    EXPECT_EQ(std::memcmp(p1, pcm.data() + 200, 16), 0);
    static_cast<int16_t *>(p1)[1] = 7777;  // frame 100, right
    ASSERT_EQ(SonoSoundUnlock(sound, p1, p2, l1, l2), SONO_RESULT_OK);
    const auto *right = static_cast<FakeBuffer *>(static_cast<DSoundSample *>(sample->parts[1]->outputSample)->buffer);
    int16_t written = 0;
    // In the mono part a frame takes 2 bytes, so frame 100 starts at byte 200.
    std::memcpy(&written, right->data.data() + 200, 2);
    EXPECT_EQ(written, 7777);
    // More than the shared block in one lock is refused, not written past it.
    EXPECT_EQ(SonoSoundLock(sound, 0, 20000, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundLock(sound, 0, 16, &p1, &p2, nullptr, &l2), SONO_RESULT_BAD_ARGUMENT);

    // Play takes one 3-D voice per part, each on its own part's buffer.
    card.calls.clear();
    HSonoChannel handleOfChannel = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &handleOfChannel), SONO_RESULT_OK);
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(handleOfChannel, &channel), SONO_RESULT_OK);
    ASSERT_EQ(channel->voiceCount, 2);
    DSoundChannel *played[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        played[i] = static_cast<DSoundChannel *>(channel->voices[i]);
        ASSERT_GE(played[i], ds->channels3d);
        ASSERT_LT(played[i], ds->channels3d + ds->count3d);
        EXPECT_EQ(played[i]->sample, sample->parts[i]->outputSample);
        // Voice i plays part i; the channel's voices must keep that order.
        EXPECT_EQ(played[i]->subChannel, i);
        EXPECT_NE(played[i]->flags & SONO_VOICE_IN_USE, 0u);
    }
    EXPECT_NE(played[0], played[1]);
    EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), "play 2"), 2);
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    bool playing = false;
    ASSERT_EQ(channel->IsPlaying(&playing), SONO_RESULT_OK);
    EXPECT_TRUE(playing);

    // With one 3-D voice free the sound plays on silently; once a second
    // comes free the update moves it onto both.
    for (int32_t i = 2; i < ds->count3d; ++i)
        ds->channels3d[i].flags |= SONO_VOICE_IN_USE;
    HSonoChannel second = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &second), SONO_RESULT_OK);
    SonoChannel *waiting = nullptr;
    ASSERT_EQ(SonoChannel::Validate(second, &waiting), SONO_RESULT_OK);
    bool isVirtual = false;
    ASSERT_EQ(waiting->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_TRUE(isVirtual);
    // While it waits the channel has a single silent voice, not one for each part.
    EXPECT_EQ(waiting->voiceCount, 1);
    // Stopping the first play frees its two voices, and the update then has enough for both parts
    // at once.
    ASSERT_EQ(SonoChannelStop(handleOfChannel), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    ASSERT_EQ(SonoChannel::Validate(second, &waiting), SONO_RESULT_OK);
    ASSERT_EQ(waiting->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_FALSE(isVirtual);
    ASSERT_EQ(waiting->voiceCount, 2);
    EXPECT_EQ(waiting->voices[0]->subChannel, 0);
    EXPECT_EQ(waiting->voices[1]->subChannel, 1);
    // These marks were set by hand with no channel behind them, so they are taken off by hand too.
    for (int32_t i = 2; i < ds->count3d; ++i)
        ds->channels3d[i].flags &= ~SONO_VOICE_IN_USE;

    // Release stops both voices and gives every buffer back.
    ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    EXPECT_EQ(card.live, liveBefore);
    for (DSoundChannel *voice : played) {
        EXPECT_EQ(voice->buffer, nullptr);
        EXPECT_EQ(voice->flags & SONO_VOICE_IN_USE, 0u);
    }
    // The load, the lock and the refused locks all went through the shared block; a count above 0
    // would mean that one of them kept its hold.
    EXPECT_EQ(sys->scratch.users, 0);
}

// A card taking one channel per 2-D buffer: a stereo sound's two voices sit
// left and right whatever the channel's pan; other counts follow the pan.
TEST_F(DSoundSystemTest, TheVoicesOfASplitStereoSoundSitLeftAndRight) {
    Start();
    // Replaces the limit in this output's description, so even a 2-D stereo sound has to be split.
    sys->output->description.getSampleMaxChannels = [](SonoOutputState *, uint32_t, int32_t,
                                                       int32_t *outMax) -> SonoResult {
        *outMax = 1;
        return SONO_RESULT_OK;
    };
    // Expected texts are built with the output's own conversion: -1 gives "pan -10000" and 1 gives
    // "pan 10000".
    const std::string left = "pan " + std::to_string(DSoundPanOf(-1.0f));
    const std::string right = "pan " + std::to_string(DSoundPanOf(1.0f));
    const std::string centre = "pan " + std::to_string(DSoundPanOf(0.0f));
    const std::string leftish = "pan " + std::to_string(DSoundPanOf(-0.5f));
    struct Case {
        int32_t channels;
        std::vector<std::string> atPlay, afterPan;  // pans sent, in voice order
    } const cases[] = {
        {2, {left, right}, {left, right}},
        {3, {centre, centre, centre}, {leftish, leftish, leftish}},
    };
    const int liveBefore = card.live;
    for (const Case &c : cases) {
        std::vector<int16_t> pcm(size_t(c.channels) * 64, 100);
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        // The length is in bytes: 2 channels x 64 frames x 2 bytes = 256.
        info.length = uint32_t(pcm.size() * 2);
        info.channels = c.channels;
        info.defaultFrequency = 44100;
        info.format = SONO_FORMAT_PCM16;
        HSonoSound sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()),
                                        SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY | SONO_MODE_HARDWARE | SONO_MODE_2D,
                                        &info, &sound),
                  SONO_RESULT_OK);
        ASSERT_EQ(reinterpret_cast<SonoSample *>(sound)->partCount, c.channels);
        // Picks the pan calls out of the log and empties it, so each use sees just what was sent
        // since the one before.
        auto pans = [&] {
            std::vector<std::string> sent;
            for (const std::string &call : card.calls)
                if (!call.compare(0, 4, "pan "))
                    sent.push_back(call);
            card.calls.clear();
            return sent;
        };
        card.calls.clear();
        HSonoChannel channel = 0;
        ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &channel), SONO_RESULT_OK);
        EXPECT_EQ(pans(), c.atPlay) << c.channels;
        ASSERT_EQ(SonoChannelSetPan(channel, -0.5f), SONO_RESULT_OK);
        // A pan of -0.5 leaves the stereo pair at the two sides, while the three voices of the
        // other sound all move to it.
        EXPECT_EQ(pans(), c.afterPan) << c.channels;
        ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
        EXPECT_EQ(card.live, liveBefore) << c.channels;
    }
}

// The sound lasts 100 ms but loops, so it cannot end by itself while the channel waits for a
// voice.
TEST_F(DSoundSystemTest, AHardwareSoundWithoutAFreeVoiceGoesOnVirtually) {
    Start();
    std::vector<int16_t> pcm(4800, 1000);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = 9600;
    info.channels = 1;
    info.defaultFrequency = 48000;
    info.format = SONO_FORMAT_PCM16;
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()),
                                    SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY | SONO_MODE_HARDWARE |
                                        SONO_MODE_2D | SONO_MODE_LOOP_NORMAL,
                                    &info, &sound),
              SONO_RESULT_OK);
    // Every hardware 2-D voice is taken: the channel plays on silently.
    for (int32_t i = 0; i < ds->count2d; ++i)
        ds->channels2d[i].flags |= SONO_VOICE_IN_USE;
    HSonoChannel c = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &c), SONO_RESULT_OK);
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
    bool isVirtual = false;
    ASSERT_EQ(channel->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_TRUE(isVirtual);
    // A hardware voice comes free: the update moves the channel onto it,
    // never onto a software voice.
    ds->channels2d[3].flags &= ~SONO_VOICE_IN_USE;
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    ASSERT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
    // Voice 3 is the only one free in the pool, so finding the channel there shows that it moved
    // onto hardware.
    EXPECT_EQ(channel->voices[0], &ds->channels2d[3]);
    // Voice 3 is left out because it now belongs to the channel; clearing its flag would offer a
    // playing voice to others.
    for (int32_t i = 0; i < ds->count2d; ++i)
        if (i != 3)
            ds->channels2d[i].flags &= ~SONO_VOICE_IN_USE;
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Open is not called here: asking for the recording drivers has to load the library by itself, and
// the Close in TearDown lets it go.
TEST_F(DSoundTest, RecordingLoadsTheLibraryItself) {
    int32_t count = -1;
    ASSERT_EQ(d->recordGetNumDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 0);  // the fake runtime has no capture entry points
    EXPECT_TRUE(Ds()->loaded);
    char name[4];
    // The list is empty, so even index 0 is out of range, for the driver's name as for the start
    // below.
    EXPECT_EQ(d->recordGetDriverInfo(state, 0, name, sizeof(name), nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d->recordStart(state, 0, nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
