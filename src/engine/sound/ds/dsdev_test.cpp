/*
 * Runs the DirectSound device against a pretend driver held in memory, so each test can choose the
 * card's voices, quirks and EAX sets and then read back what the device sent. The device calls
 * FakeCreate through the library table and gets the current FakeDs, which makes and keeps the
 * FakeBuffers; the tests cast the device's opaque sound pointers back to those. Card settings must
 * be in place before Init, where the device probes them. The device outlives a single test, so the
 * fixture resets it on both sides of each one.
 */
#include "engine/sound/ds/dsdev.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {

struct FakeDs;

// Lives as a member of its FakeBuffer, so Release frees nothing. Calls are judged by the size of
// the structure sent, as its contents are not kept.
struct FakeProps final : IKsPropertySet {
    std::vector<DsGuid> supported;
    bool refuse = false;
    struct Sent {
        DsGuid set;
        uint32_t bytes;
    };
    std::vector<Sent> sent;
    uint32_t Release() override { return 0; }
    // Succeeds for unknown sets too; the answer is in the support bits, which stay 0 unless the
    // set is listed.
    HRESULT QuerySupport(const DsGuid &set, uint32_t, uint32_t *support) override {
        *support = 0;
        for (const DsGuid &g : supported)
            if (DsGuidEqual(g, set))
                *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return DS_OK;
    }
    HRESULT Set(const DsGuid &set, uint32_t, const void *, uint32_t, const void *, uint32_t bytes) override {
        // Recorded before the refusal, so a refused call still shows up in sent.
        sent.push_back({set, bytes});
        return refuse ? DSERR_GENERIC : DS_OK;
    }
};

struct FakeListener final : IDirectSound3DListener {
    // Counts down the commits that will throw: with 2, the first two fail and the third returns
    // DS_OK.
    int throwsLeft = 0;
    int commits = 0;
    uint32_t Release() override { return 0; }
    HRESULT SetDistanceFactor(float, uint32_t) override { return DS_OK; }
    HRESULT SetRolloffFactor(float, uint32_t) override { return DS_OK; }
    HRESULT SetPosition(float, float, float, uint32_t) override { return DS_OK; }
    HRESULT SetOrientation(float, float, float, float, float, float, uint32_t) override { return DS_OK; }
    HRESULT CommitDeferredSettings() override {
        // Counted before the throw, so commits holds attempts and not successes.
        ++commits;
        if (throwsLeft > 0) {
            --throwsLeft;
            throw std::runtime_error("driver fault");
        }
        return DS_OK;
    }
};

// Reference counted like a COM object, but reaching zero does not delete it: FakeDs owns the
// memory, so a released buffer can still be inspected.
struct FakeBuffer final : IDirectSoundBuffer8 {
    FakeDs *ds;
    uint32_t refs = 1;
    uint32_t flags;
    std::vector<uint8_t> data;
    SndWaveFormat format{};
    // DirectSound volumes run from -10000 to 0, so the starting 1 cannot be mistaken for a value
    // the device has set.
    int32_t volume = 1, pan = 0;
    uint32_t frequency = 0, playFlags = 0;
    bool playing = false, lost = false;
    int restores = 0;
    FakeProps props;
    FakeBuffer(FakeDs *owner, uint32_t f, uint32_t bytes) : ds(owner), flags(f), data(bytes) {}
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override;
    HRESULT GetCaps(uint32_t *f, uint32_t *bytes) override {
        *f = flags;
        *bytes = uint32_t(data.size());
        return DS_OK;
    }
    HRESULT GetFormat(SndWaveFormat *f) override {
        *f = format;
        return DS_OK;
    }
    HRESULT SetFormat(const SndWaveFormat *f) override {
        format = *f;
        return DS_OK;
    }
    HRESULT Lock(uint32_t, uint32_t bytes, void **p1, uint32_t *b1, void **p2, uint32_t *b2, uint32_t) override {
        // A lost buffer refuses every lock until Restore clears the mark, which makes the device
        // restore and try again.
        if (lost)
            return DSERR_BUFFERLOST;
        *p1 = data.data();
        *b1 = bytes;
        *p2 = nullptr;
        *b2 = 0;
        return DS_OK;
    }
    HRESULT Unlock(void *, uint32_t, void *, uint32_t) override { return DS_OK; }
    HRESULT Restore() override {
        ++restores;
        lost = false;
        return DS_OK;
    }
    // Nothing in the fake clears playing again, so after one Play the buffer reports
    // DSBSTATUS_PLAYING for good.
    HRESULT Play(uint32_t, uint32_t, uint32_t f) override {
        playing = true;
        playFlags = f;
        return DS_OK;
    }
    HRESULT GetStatus(uint32_t *status) override {
        *status = playing ? DSBSTATUS_PLAYING : 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(uint32_t *play, uint32_t *write) override {
        *play = *write = 0;
        return DS_OK;
    }
    HRESULT SetVolume(int32_t v) override {
        volume = v;
        return DS_OK;
    }
    HRESULT SetPan(int32_t p) override {
        pan = p;
        return DS_OK;
    }
    HRESULT SetFrequency(uint32_t hz) override {
        frequency = hz;
        return DS_OK;
    }
    IDirectSound3DBuffer *Query3dBuffer() override { return nullptr; }
    IDirectSound3DListener *QueryListener() override;
    IKsPropertySet *QueryPropertySet() override { return &props; }
};

// A card with a number of hardware voices, EAX sets and quirks.
struct FakeDs final : IDirectSound8 {
    int hardwareVoices = 64;
    bool shortDescOnly = false;
    bool withListener = true;
    uint32_t speakerConfig = 0;
    // Hardware buffers not yet fully released: raised in CreateSoundBuffer, lowered when the last
    // reference goes. A leaked probe or copy shows here.
    int hardwareAlive = 0;
    FakeListener listener;
    std::vector<DsGuid> eaxSets;
    bool refuseEax = false;
    // Held by pointer so that the addresses given to the device stay valid when the vector grows.
    // Entries stay until the fake itself is destroyed.
    std::vector<std::unique_ptr<FakeBuffer>> buffers;
    std::vector<uint32_t> descSizes;

    uint32_t Release() override { return 0; }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC *d, IDirectSoundBuffer8 **out) override {
        descSizes.push_back(d->size);
        if (shortDescOnly && d->size != 20)
            return DSERR_GENERIC;
        // With 20 voices the 21st living hardware buffer is refused, which is how the device's
        // probing finds the card's limit.
        if ((d->flags & DSBCAPS_LOCHARDWARE) && hardwareAlive >= hardwareVoices)
            return DSERR_GENERIC;
        auto b = std::make_unique<FakeBuffer>(this, d->flags, d->bufferBytes);
        if (d->format)
            b->format = *d->format;
        // Copied at creation, so later changes to eaxSets or refuseEax do not reach existing
        // buffers; tests set them before Init.
        b->props.supported = eaxSets;
        b->props.refuse = refuseEax;
        hardwareAlive += (d->flags & DSBCAPS_LOCHARDWARE) != 0;
        *out = b.get();
        buffers.push_back(std::move(b));
        return DS_OK;
    }
    // Hands back the source itself with one more reference, so a duplicate has the master's flags.
    // A hardware copy of a software master must therefore have come through CreateSoundBuffer.
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8 *source, IDirectSoundBuffer8 **out) override {
        source->AddRef();
        *out = source;
        return DS_OK;
    }
    HRESULT GetSpeakerConfig(uint32_t *config) override {
        *config = speakerConfig;
        return DS_OK;
    }
    HRESULT SetSpeakerConfig(uint32_t) override { return DS_OK; }
    HRESULT SetCooperativeLevel(void *, uint32_t) override { return DS_OK; }
};

// Defined after FakeDs because it needs the complete type. The voice is given back at the last
// reference, so releasing a duplicate (2 to 1) leaves the count alone.
uint32_t FakeBuffer::Release() {
    if (--refs == 0 && (flags & DSBCAPS_LOCHARDWARE))
        --ds->hardwareAlive;
    return refs;
}

// As in DirectSound, the listener belongs to a primary buffer created with 3-D control; other
// buffers answer null.
IDirectSound3DListener *FakeBuffer::QueryListener() {
    return (flags & DSBCAPS_PRIMARYBUFFER) && (flags & DSBCAPS_CTRL3D) && ds->withListener ? &ds->listener : nullptr;
}

// The library's create function takes no context argument, so the current fake has to be reachable
// through a global.
FakeDs *s_fake;
HRESULT FakeCreate(IDirectSound8 **out) {
    *out = s_fake;
    return DS_OK;
}
// Without enumeration, device id and driver info, Init must still succeed; the reporting test
// supplies them.
const DsLibrary s_fakeLibrary = {FakeCreate, nullptr, nullptr, nullptr};

class DsDev : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        // The reset also drops the library, so it has to come before DsDevSetLibrary.
        DsDevReset();
        fake = std::make_unique<FakeDs>();
        s_fake = fake.get();
        DsDevSetLibrary(&s_fakeLibrary);
        // The fake ignores the window handle, so any non-null pointer serves; null makes Init
        // fail.
        SndSetWindow(this);
        SndRegisterDevice(SND_DEVICE_DSOUND, DsDevGetInstance());
    }
    // The fake is a member and dies after TearDown, so buffers the device releases during these
    // steps still exist.
    void TearDown() override {
        SndTest::TearDown();
        DsDevReset();
        s_fake = nullptr;
    }
    CSndDevice *Device() { return DsDevGetInstance(); }
    // The void pointer holds an IDirectSoundBuffer8 pointer, so it must go back to that type
    // before the downcast to FakeBuffer.
    FakeBuffer *Fake(void *b) { return static_cast<FakeBuffer *>(static_cast<IDirectSoundBuffer8 *>(b)); }
    std::unique_ptr<FakeDs> fake;
    // Mono 16-bit PCM: 2 bytes a frame at 22050 Hz gives 44100 bytes a second.
    const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
};

TEST_F(DsDev, InitReadsTheCardAndFailsWithoutLibraryOrWindow) {
    DsDevSetLibrary(nullptr);
    EXPECT_FALSE(Device()->Init());
    // The library is put back first, so the next failure can come from the missing window alone.
    DsDevSetLibrary(&s_fakeLibrary);
    SndSetWindow(nullptr);
    EXPECT_FALSE(Device()->Init());
    SndSetWindow(this);

    // The last case expects mode 0 straight after mode 4, so a mode left over from the previous
    // Init would be noticed.
    struct Case {
        uint32_t config;
        int mode;
    } cases[] = {{3, 1}, {5, 2}, {6, 3}, {0x0107, 4}, {4, 0}};
    fake->hardwareVoices = 20;
    for (const Case &c : cases) {
        fake->speakerConfig = c.config;
        ASSERT_TRUE(Device()->Init());
        EXPECT_EQ(Device()->GetSpeakerMode(), c.mode) << c.config;
        Device()->Shutdown();
    }
    // The probes count up to the card's voices and release them all.
    ASSERT_TRUE(Device()->Init());
    EXPECT_EQ(Device()->GetNum3dChannels(), 20);
    EXPECT_EQ(Device()->GetNum2dChannels(), 20);
    EXPECT_EQ(fake->hardwareAlive, 1);  // the EAX carrier
    // The full description is the short 20 bytes plus a 16-byte GUID.
    EXPECT_EQ(DsDevGetDescSize(), 36u);
    Device()->Shutdown();
    EXPECT_EQ(fake->hardwareAlive, 0);

    // A driver that takes only the short description keeps getting it.
    fake->shortDescOnly = true;
    ASSERT_TRUE(Device()->Init());
    EXPECT_EQ(DsDevGetDescSize(), 20u);
    // Drops the sizes tried during Init; the comparison below then shows that CreateSound asked
    // once, with 20, and did not try 36 again.
    fake->descSizes.clear();
    void *b = Device()->CreateSound(0, &format, 64, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fake->descSizes, std::vector<uint32_t>{20});
    Device()->ReleaseSound(b);
}

TEST_F(DsDev, VolumePanAndLostBuffers) {
    ASSERT_TRUE(Device()->Init());
    uint8_t pcm[64] = {1, 2, 3};
    void *b = Device()->CreateSound(SND_FLAG_PAN, &format, sizeof(pcm), pcm);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Fake(b)->data[2], 3);
    EXPECT_TRUE(Fake(b)->flags & DSBCAPS_CTRLPAN);
    // Pan is scaled by 10000: 0.3333 becomes 3333 and -1 becomes -10000, DirectSound's full left.
    struct Case {
        float pan;
        int32_t expected;
    } pans[] = {{-1.0f, -10000}, {0.3333f, 3333}, {0.0f, 0}};
    for (const Case &c : pans) {
        Device()->SetPan(b, c.pan);
        EXPECT_EQ(Fake(b)->pan, c.expected);
    }
    // Below DirectSound's lowest volume, so it is clamped to -10000; -300 passes unchanged.
    Device()->SetVolume(b, -20000);
    EXPECT_EQ(Fake(b)->volume, -10000);
    Device()->SetVolume(b, -300);
    EXPECT_EQ(Fake(b)->volume, -300);

    // The first lock fails with DSERR_BUFFERLOST, the device restores the buffer and the second
    // attempt succeeds, hence exactly one restore.
    Fake(b)->lost = true;
    void *p1, *p2;
    uint32_t b1, b2;
    EXPECT_TRUE(Device()->Lock(b, 0, 16, &p1, &b1, &p2, &b2));
    EXPECT_EQ(Fake(b)->restores, 1);

    SndPlayInfo info;
    SndPlayInfoClear(&info);
    info.flags = SND_FLAG_LOOPING | SND_FLAG_PAN;
    info.pan = -0.5f;
    info.attenuation = -100;
    Device()->Play(&info, &format, b);
    EXPECT_EQ(Fake(b)->playFlags, DSBPLAY_LOOPING);
    EXPECT_EQ(Fake(b)->pan, -5000);
    EXPECT_TRUE(Device()->IsPlaying(b));
    Device()->StopLooping(b);
    // The fake changes playFlags in Play alone, so 0 shows that StopLooping played the buffer
    // again without the looping flag.
    EXPECT_EQ(Fake(b)->playFlags, 0u);
    Device()->ReleaseSound(b);
}

// Through the manager: the mixing mode follows the card's 2-D voices.
TEST_F(DsDev, DuplicatesFollowTheMixingModeAndTheHardwareBudget) {
    struct Case {
        int voices;
        int budget;
        uint32_t flags;
        bool made;
        bool hardware;
    } cases[] = {
        {64, 256, 0, true, true},                 // mode 0: hardware copies
        {64, 0, 0, false, false},                 // mode 0, budget used: nothing plays
        {20, 256, 0, true, false},                // mode 1, 2-D: software duplicate
        {20, 256, SND_FLAG_3D, true, true},       // mode 1, 3-D: hardware copy
        {20, 0, SND_FLAG_3D, true, false},        // mode 1, budget used: software
    };
    for (const Case &c : cases) {
        fake->hardwareVoices = c.voices;
        Device()->SetMaxHardwareBuffers(c.budget);
        SndSetDeviceType(SND_DEVICE_DSOUND);
        SndSetHardware3d(true);
        SndInit(1);
        ASSERT_EQ(SndGetDevice(), Device());
        // 28 2-D voices are enough for mode 0: 64 gives mode 0 and 20 gives mode 1.
        ASSERT_EQ(SndGetMixMode(), c.voices >= 28 ? 0 : 1);
        void *master = Device()->CreateSound(c.flags, &format, 64, nullptr);
        ASSERT_NE(master, nullptr);
        void *copy = Device()->DuplicateSound(master);
        EXPECT_EQ(copy != nullptr, c.made) << c.voices << " " << c.budget;
        if (copy) {
            EXPECT_EQ((Fake(copy)->flags & DSBCAPS_LOCHARDWARE) != 0, c.hardware) << c.voices << " " << c.budget;
            // The master is a software buffer and is not counted, so one hardware copy gives
            // exactly 1.
            EXPECT_EQ(Device()->GetHardwareBufferCount(), c.hardware ? 1 : 0);
            Device()->ReleaseSound(copy);
            EXPECT_EQ(Device()->GetHardwareBufferCount(), 0);
        }
        Device()->ReleaseSound(master);
        SndResetAll();
        // The next pass starts from a reset sound system and needs the device and window again
        // before SndInit.
        SndRegisterDevice(SND_DEVICE_DSOUND, DsDevGetInstance());
        SndSetWindow(this);
    }
}

TEST_F(DsDev, SecondListenerFaultMarksTheDeviceFailed) {
    ASSERT_TRUE(Device()->Init());
    // The first fault is logged and forgiven, the second marks the device failed. After
    // ClearFailed the third update reaches the driver again, giving 3 commits in all.
    fake->listener.throwsLeft = 2;
    SndVec3 pos = {1, 2, 3}, fwd = {0, 1, 0};
    Device()->UpdateListener(&pos, &fwd);
    EXPECT_FALSE(Device()->HasFailed());
    EXPECT_TRUE(Logged(u"DirectSound initialization exception caught"));
    Device()->UpdateListener(&pos, &fwd);
    EXPECT_TRUE(Device()->HasFailed());
    EXPECT_TRUE(Logged(u"Unhandled exception in CommitDeferredSettings()"));
    Device()->ClearFailed();
    Device()->UpdateListener(&pos, &fwd);
    EXPECT_EQ(fake->listener.commits, 3);
}

TEST_F(DsDev, EaxLevelChoosesTheStructures) {
    // The sets the card must support, besides those of EAX 2 and 3, to be rated level 4.
    const DsGuid eax4[] = {
        {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}},
        {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
        {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
        {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
        {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}},
        {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}},
    };
    // Level is what the card and the maximum allow, use is which structures are sent: level 4
    // still sends the EAX 3 ones (112 and 72 bytes). A maximum of 1 gives level 0, so nothing is
    // sent.
    struct Case {
        bool card4;
        int maxLevel;
        int level;
        int use;
        uint32_t listenerBytes;
        uint32_t bufferBytes;
    } cases[] = {
        {true, 5, 4, 3, 112, 72},
        {false, 5, 3, 3, 112, 72},
        {false, 2, 2, 2, 56, 52},
        {false, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        fake->eaxSets = {DS_EAX2_LISTENER, DS_EAX2_BUFFER, DS_EAX3_LISTENER, DS_EAX3_BUFFER};
        if (c.card4)
            fake->eaxSets.insert(fake->eaxSets.end(), std::begin(eax4), std::end(eax4));
        Device()->SetMaxEaxLevel(c.maxLevel);
        ASSERT_TRUE(Device()->Init());
        EXPECT_EQ(Device()->GetEaxLevel(), c.level);
        EXPECT_EQ(DsDevGetEaxUseLevel(), c.use);
        // The carrier is the last buffer Init creates, so it must be picked up before any
        // CreateSound adds another.
        FakeBuffer *carrier = fake->buffers.back().get();
        SndEnvironment env = SndEnvDefault();
        Device()->SetEnvironment(&env);
        if (c.use) {
            ASSERT_FALSE(carrier->props.sent.empty());
            EXPECT_EQ(carrier->props.sent.back().bytes, c.listenerBytes);
        } else {
            EXPECT_TRUE(carrier->props.sent.empty());
        }
        // Only hardware 3-D buffers take per-sound values.
        SndSoundEnvironment occl = {-2000, 0};
        void *soft = Device()->CreateSound(SND_FLAG_3D, &format, 64, nullptr);
        Device()->SetSoundEnvironment(soft, &occl);
        EXPECT_TRUE(Fake(soft)->props.sent.empty());
        // Made directly on the fake, because CreateSound gives a software master; the test
        // therefore releases it itself.
        DSBUFFERDESC d = {36, DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, 64, &format, {}};
        IDirectSoundBuffer8 *hard = nullptr;
        ASSERT_EQ(fake->CreateSoundBuffer(&d, &hard), DS_OK);
        Device()->SetSoundEnvironment(hard, &occl);
        if (c.use) {
            ASSERT_EQ(Fake(hard)->props.sent.size(), 1u);
            EXPECT_EQ(Fake(hard)->props.sent[0].bytes, c.bufferBytes);
        } else {
            EXPECT_TRUE(Fake(hard)->props.sent.empty());
        }
        hard->Release();
        Device()->ReleaseSound(soft);
        Device()->Shutdown();
    }
    // A refused listener setting turns EAX off.
    fake->refuseEax = true;
    Device()->SetMaxEaxLevel(5);
    ASSERT_TRUE(Device()->Init());
    EXPECT_EQ(DsDevGetEaxUseLevel(), 3);
    SndEnvironment env = SndEnvDefault();
    Device()->SetEnvironment(&env);
    EXPECT_EQ(DsDevGetEaxUseLevel(), 0);
    Device()->Shutdown();
}

// Two devices and the primary driver; the second is the default one.
const DsGuid s_otherId = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
const DsGuid s_defaultId = {9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 1}};
DsDriverInfo s_driverInfo;
HRESULT FakeEnumerate(DsEnumCallback callback, void *context) {
    // The primary driver has a null id and is left out of the report's device count, which is 2.
    callback(nullptr, "Primary Sound Driver", "", context);
    callback(&s_otherId, "Other Card", "other.sys", context);
    callback(&s_defaultId, "Fake Card 5000", "fake.sys", context);
    return DS_OK;
}
HRESULT FakeGetDeviceId(const DsGuid *in, DsGuid *out) {
    if (!DsGuidEqual(*in, DSDEVID_DefaultPlayback))
        return DSERR_GENERIC;
    *out = s_defaultId;
    return DS_OK;
}
bool FakeDriverInfo(const char *path, DsDriverInfo *info) {
    // Matches only if the device puts "drivers/" before the module name it got from the
    // enumeration.
    if (std::string(path) != "drivers/fake.sys")
        return false;
    *info = s_driverInfo;
    return true;
}
const DsLibrary s_reportingLibrary = {FakeCreate, FakeEnumerate, FakeGetDeviceId, FakeDriverInfo};

TEST_F(DsDev, FirstInitReportsTheDefaultDevice) {
    // Version data of 9000 bytes is over the 8192 limit, so name and vendor both become unknown. A
    // driver that is not English loses just the vendor.
    struct Case {
        uint32_t versionBytes;
        bool english;
        const char *name;
        const char *vendor;
    } cases[] = {
        {2048, true, "Fake Card 5000", "Fake Audio Inc"},
        {2048, false, "Fake Card 5000", "Unknown Vendor"},
        {9000, true, "Unknown Device", "Unknown Vendor"},
    };
    for (const Case &c : cases) {
        // The report is made once, so each case needs a reset to get a new one; the library has to
        // be set again after it.
        DsDevReset();
        DsDevSetLibrary(&s_reportingLibrary);
        s_driverInfo = DsDriverInfo{c.versionBytes, 0x00050001, 0x00020003, c.english, "Fake Audio Inc"};
        fake->eaxSets = {DS_EAX2_LISTENER, DS_EAX2_BUFFER};
        fake->hardwareVoices = 24;
        ASSERT_TRUE(Device()->Init());
        std::string report = DsDevGetReport();
        EXPECT_STREQ(Device()->GetDeviceName(), c.name);
        EXPECT_STREQ(Device()->GetVendorName(), c.vendor);
        EXPECT_EQ(report.find("Description  = Fake Card 5000\r\nModule       = fake.sys\r\n"
                              "Version (MS) = 0x00050001\r\nVersion (LS) = 0x00020003\r\n") != std::string::npos,
                  c.versionBytes <= 8192);
        EXPECT_EQ(report.find("Company      = Fake Audio Inc\r\n") != std::string::npos,
                  c.versionBytes <= 8192 && c.english);
        EXPECT_NE(report.find("3D channels  = 24\r\n2D channels  = 24\r\nEAX support  = EAX 2\r\n"
                              "Device count = 2\r\n"),
                  std::string::npos);
        Device()->Shutdown();
    }
    // Made once: a second Init leaves it as it was.
    std::string first = DsDevGetReport();
    // A rebuilt report would now say 30 channels instead of 24.
    fake->hardwareVoices = 30;
    ASSERT_TRUE(Device()->Init());
    EXPECT_EQ(DsDevGetReport(), first);
    Device()->Shutdown();
}

}  // namespace
