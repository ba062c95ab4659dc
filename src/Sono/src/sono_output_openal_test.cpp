// The OpenAL output against a scripted OpenAL (devices, versions, extensions
// and every buffer queued are ours to set and read), and once against the
// real runtime on its null device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_channel_openal.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_openal_eax.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_openal.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/dsptest.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// ---- the scripted runtime ----
struct FakeDevice {
    // The name is the key: the device list shows it and the scripted alcOpenDevice looks a device
    // up by an exact match on it.
    std::string name;
    std::string own;  // what the device calls itself; empty: its name
    // Reported through alcGetIntegerv, so a test can present a device as too old without changing
    // anything else about it.
    int major = 1, minor = 1;
    // When false the device still stands in the list but opening it gives null, which is how a
    // test stages an entry that is listed and yet cannot be used.
    bool opens = true;
};

// Everything the scripted entry points read or record. Tests change fields between calls to play
// the part of the hardware, then inspect the queues, sample copies and call log to see what the
// output did.
struct FakeAl {
    std::vector<FakeDevice> devices;
    std::string list;  // zero-separated, closed by an empty name
    std::vector<std::string> extensions;
    // Compared with a count that only grows, because deleting sources gives nothing back here. A
    // test that opens the output several times under a tight limit has to set the sources count to
    // 0 itself.
    int maxSources = 1000;
    // Sources and buffers draw from this one counter, so an id stands for one object only, and
    // starting at 1 keeps 0 free.
    ALuint nextId = 1;
    int sources = 0;
    // Buffer ids waiting on each source, oldest first. Unqueueing takes from the front and
    // queueing adds at the back, so back() is the block handed over last.
    std::map<ALuint, std::vector<ALuint>> queues;
    std::map<ALuint, std::vector<int16_t>> bufferData;
    // Time does not pass by itself in this runtime: a test writes here how many blocks a source
    // has finished, and unqueueing counts the number down again.
    std::map<ALuint, ALint> processed;
    std::vector<std::string> calls;  // playing calls, in order
    std::vector<std::pair<ALenum, std::vector<float>>> placed;  // float source settings, in order
    ALenum error = AL_NO_ERROR;
};
// Table entries are plain function pointers, made from lambdas that capture nothing, so they reach
// the test's state through this pointer. It has to be set before the first entry is called and
// stay set until the output is closed.
FakeAl *s_al = nullptr;

// A device handle is the address of an element of the devices vector. Replacing that vector ends
// the life of every handle, so SetDevices belongs between a close and the next open.
FakeDevice *DeviceOf(ALCdevice *d) {
    return reinterpret_cast<FakeDevice *>(d);
}

OpenAlEntryTable FakeTable() {
    OpenAlEntryTable t{};
    // A null device asks for the whole list and a real one for its own name; the enum is ignored.
    // The own name may differ from the listed one, which lets two list entries turn out to be the
    // same device.
    t.alcGetString = [](ALCdevice *d, ALCenum) -> const ALCchar * {
        if (!d)
            return s_al->list.c_str();
        FakeDevice *f = DeviceOf(d);
        return f->own.empty() ? f->name.c_str() : f->own.c_str();
    };
    t.alcOpenDevice = [](const ALCchar *name) -> ALCdevice * {
        for (FakeDevice &d : s_al->devices)
            if (d.name == name && d.opens)
                return reinterpret_cast<ALCdevice *>(&d);
        return nullptr;
    };
    // The context is the device pointer under another type, so it is non-null whenever a device
    // was opened and needs no storage or cleanup.
    t.alcCreateContext = [](ALCdevice *d, const ALCint *) { return reinterpret_cast<ALCcontext *>(d); };
    t.alcGetError = [](ALCdevice *) -> ALCenum { return ALC_NO_ERROR; };
    t.alcMakeContextCurrent = [](ALCcontext *) -> ALCboolean { return ALC_TRUE; };
    t.alcDestroyContext = [](ALCcontext *) {};
    t.alcCloseDevice = [](ALCdevice *) -> ALCboolean { return ALC_TRUE; };
    // Any query other than the major version is answered with the minor one, and a single integer
    // is written whatever size was passed.
    t.alcGetIntegerv = [](ALCdevice *d, ALCenum what, ALCsizei, ALCint *out) {
        *out = what == ALC_MAJOR_VERSION ? DeviceOf(d)->major : DeviceOf(d)->minor;
    };
    t.alIsExtensionPresent = [](const ALchar *name) -> ALboolean {
        for (const std::string &e : s_al->extensions)
            if (e == name)
                return AL_TRUE;
        return AL_FALSE;
    };
    // No extension function can be found through this entry. The EAX level therefore stays at none
    // even when an EAX extension is listed; OpenAlEaxTest swaps this entry to change that.
    t.alGetProcAddress = [](const ALchar *) -> void * { return nullptr; };
    // Masking to 16 bits and adding 1 gives a value from 1 to 65536. The result is thus never 0,
    // and the same name gives the same value throughout a run.
    t.alGetEnumValue = [](const ALchar *name) -> ALenum { return ALenum(std::hash<std::string>()(name) & 0xffff) + 1; };
    // Reading the error also clears it, as in OpenAL, so one failure is seen by one check only.
    t.alGetError = []() -> ALenum {
        const ALenum e = s_al->error;
        s_al->error = AL_NO_ERROR;
        return e;
    };
    t.alSpeedOfSound = [](ALfloat) {};
    // One id is written per call, whatever count was asked for. At the limit the id is left
    // untouched and only the error tells of the failure, so a caller has to read alGetError to
    // notice it.
    t.alGenSources = [](ALsizei, ALuint *out) {
        if (s_al->sources >= s_al->maxSources) {
            s_al->error = AL_OUT_OF_MEMORY;
            return;
        }
        s_al->sources++;
        *out = s_al->nextId++;
    };
    t.alGenBuffers = [](ALsizei, ALuint *out) { *out = s_al->nextId++; };
    t.alDeleteSources = [](ALsizei, const ALuint *) {};
    t.alDeleteBuffers = [](ALsizei, const ALuint *) {};
    // The size is in bytes and the samples are 16-bit, hence the halving. The copy is taken at
    // once, so a caller that reuses its mix memory for the next block does not alter what the test
    // compares later.
    t.alBufferData = [](ALuint id, ALenum, const ALvoid *data, ALsizei size, ALsizei) {
        const auto *p = static_cast<const int16_t *>(data);
        s_al->bufferData[id].assign(p, p + size / 2);
    };
    t.alSourceQueueBuffers = [](ALuint s, ALsizei n, const ALuint *ids) {
        for (ALsizei i = 0; i < n; ++i)
            s_al->queues[s].push_back(ids[i]);
    };
    // Expects at least n blocks on the source, since front() on an empty vector is undefined.
    // Tests keep to this by never setting a processed count above the number of blocks queued.
    t.alSourceUnqueueBuffers = [](ALuint s, ALsizei n, ALuint *ids) {
        for (ALsizei i = 0; i < n; ++i) {
            ids[i] = s_al->queues[s].front();
            s_al->queues[s].erase(s_al->queues[s].begin());
            s_al->processed[s]--;
        }
    };
    // Anything but the processed count is answered with AL_PLAYING, so a source's state never
    // shows that it ran out. A dry stream can be told only from the number of processed blocks.
    t.alGetSourcei = [](ALuint s, ALenum what, ALint *out) {
        *out = what == AL_BUFFERS_PROCESSED ? s_al->processed[s] : AL_PLAYING;
    };
    t.alSourcePlay = [](ALuint s) { s_al->calls.push_back("play " + std::to_string(s)); };
    // The log keeps how many sources were started together, not which ones. "playv 1" is one call
    // for one source; several sources started one at a time would show as several entries.
    t.alSourcePlayv = [](ALsizei n, const ALuint *) { s_al->calls.push_back("playv " + std::to_string(n)); };
    t.alSourcePausev = [](ALsizei n, const ALuint *) { s_al->calls.push_back("pausev " + std::to_string(n)); };
    t.alSourceStop = [](ALuint s) { s_al->calls.push_back("stop " + std::to_string(s)); };
    // Scalar and vector settings go into one list without the source id, so a test can check the
    // exact order in which position, velocity and distances were set. Settings made through
    // alSource3f are not recorded.
    t.alSourcef = [](ALuint, ALenum what, ALfloat v) { s_al->placed.push_back({what, {v}}); };
    // Setting AL_BUFFER empties the queue whatever value is given; the processed count stays as
    // the test left it.
    t.alSourcei = [](ALuint s, ALenum what, ALint) {
        if (what == AL_BUFFER)
            s_al->queues[s].clear();
    };
    t.alSource3f = [](ALuint, ALenum, ALfloat, ALfloat, ALfloat) {};
    // Reads three floats for any property, so it suits only settings that are vectors, such as
    // position and velocity.
    t.alSourcefv = [](ALuint, ALenum what, const ALfloat *v) { s_al->placed.push_back({what, {v[0], v[1], v[2]}}); };
    t.alListenerfv = [](ALenum, const ALfloat *) {};
    t.alDopplerFactor = [](ALfloat) {};
    return t;
}

void SetDevices(FakeAl &al, const std::vector<FakeDevice> &devices) {
    al.devices = devices;
    al.list.clear();
    // Each name brings its own zero, and c_str() adds one more at the end, which serves as the
    // closing empty name. One device "Speakers" is read as "Speakers", zero, zero; no devices at
    // all leave just the single zero.
    for (const FakeDevice &d : devices) {
        al.list += d.name;
        al.list.push_back('\0');
    }
}

// An output object with its record, as the factory makes it (no system).
class OpenAlFakeTest : public ::testing::Test {
protected:
    // The state pointer and the table override come before the output is created, so that no entry
    // can be called while s_al is still null. Nothing is opened here; each test opens the output
    // with the format it needs.
    void SetUp() override {
        s_al = &al;
        table = FakeTable();
        OpenAlSetEntryOverride(&table);
        SetDevices(al, {{"Speakers", "", 1, 1, true}});
        output = SonoOutputCreate(OpenAlGetDescription(), nullptr);
        ASSERT_NE(output, nullptr);
        state = &output->state;
        d = OpenAlGetDescription();
    }
    // Undoes SetUp backwards: closing still calls the scripted entries, so the override and s_al
    // go last. Several tests have closed the output already, so Close has to accept a state that
    // is not open.
    void TearDown() override {
        d->Close(state);
        output->Release();
        OpenAlSetEntryOverride(nullptr);
        s_al = nullptr;
    }
    OpenAlOutput *Record() { return OpenAlOutputOf(state); }

    FakeAl al;
    OpenAlEntryTable table{};
    SonoOutput *output = nullptr;
    SonoOutputState *state = nullptr;
    const OutputDescription *d = nullptr;
};

TEST(OpenAlLoader, AllOrNothing) {
    // Loading and keeping the module are separate outcomes: a library that opens but lacks the
    // entry points fails to load and still stays held until OpenAlUnload.
    struct Case {
        const char *library;
        bool loads;
        bool moduleKept;
    };
    const Case cases[] = {
        {"libno-such-runtime.so.9", false, false},
        {"libasound.so.2", false, true},  // a library without the entry points
        {nullptr, true, true},
    };
    for (const Case &c : cases) {
        OpenAlEntryTable t{};
        // The fill makes every entry non-null beforehand. An entry the loader fails to write would
        // then count as filled below, instead of passing for null by luck.
        std::memset(static_cast<void *>(&t), 0xAB, sizeof(t));
        const bool loaded = OpenAlLoad(c.library, &t);
        // Only the last case, which names no library, depends on an installed runtime. By the time
        // this skip is reached, the two failing cases have been checked.
        if (!c.library && !loaded)
            GTEST_SKIP() << "no OpenAL runtime here";
        EXPECT_EQ(loaded, c.loads) << (c.library ? c.library : "runtime");
        EXPECT_EQ(OpenAlModule() != nullptr, c.moduleKept);
        // Views the table as a plain array of pointers. This holds only as long as
        // OpenAlEntryTable consists of OPENAL_ENTRY_COUNT function pointers and nothing else.
        const void *const *e = reinterpret_cast<const void *const *>(&t);
        if (c.moduleKept) {
            int filled = 0;
            while (filled < OPENAL_ENTRY_COUNT && e[filled])
                ++filled;
            EXPECT_EQ(filled, c.loads ? OPENAL_ENTRY_COUNT : 0);
            // A completely filled table leaves filled equal to the entry count, and e[filled]
            // would then read past its end.
            if (filled < OPENAL_ENTRY_COUNT) {
                EXPECT_EQ(e[filled], nullptr);  // the rest stays null, not stale
            }
        }
        OpenAlUnload();
        EXPECT_EQ(OpenAlModule(), nullptr);
        OpenAlUnload();  // nothing loaded: nothing happens
    }
    EXPECT_FALSE(OpenAlLoad(nullptr, nullptr));
}

// 100 frames of mono 16-bit sound at 22,050 Hz.
SonoWaveFormat MonoPcm16() {
    SonoWaveFormat wf{};
    wf.format = SONO_FORMAT_PCM16;
    wf.channels = 1;
    wf.lengthPcm = 100;
    wf.frequency = 22050;
    return wf;
}

// Of 40 devices, 1 does not open, 3 is too old and 4 repeats dev0, which leaves 37 for 32 places.
// From index 2 on, entry i is device i + 3: index 2 is dev5 and index 31 is dev34.
TEST_F(OpenAlFakeTest, EnumerationKeepsTheFirst32UsableDevices) {
    std::vector<FakeDevice> devices;
    for (int i = 0; i < 40; ++i)
        devices.push_back({"dev" + std::to_string(i), "", 1, 1, true});
    devices[1].opens = false;        // passed over
    // Guards against comparing the minor number alone: 2.0 has a smaller minor than 1.1 but must
    // still be accepted.
    devices[2].major = 2;            // 2.0 is newer than 1.1: kept
    devices[2].minor = 0;
    devices[3].minor = 0;            // 1.0: too old
    // The list calls this one dev4, so the repeat can be found only by asking the opened device
    // for its own name.
    devices[4].own = "dev0";         // the same device again
    SetDevices(al, devices);
    int32_t count = 0;
    ASSERT_EQ(d->CountDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 32);
    // Four letters and the closing zero: "dev0" fits exactly, while "dev34" has to lose its last
    // digit, which tests truncation at the same time.
    char name[5];
    const struct {
        int32_t index;
        const char *name;
    } expected[] = {{0, "dev0"}, {1, "dev2"}, {2, "dev5"}, {31, "dev3"}};
    for (const auto &e : expected) {
        ASSERT_EQ(d->DriverName(state, e.index, name, sizeof(name)), SONO_RESULT_OK);
        EXPECT_STREQ(name, e.index == 31 ? "dev3" : e.name) << e.index;
    }
    // dev34 is the 32nd usable device; its name is cut and terminated.
    ASSERT_EQ(d->DriverName(state, 31, name, sizeof(name)), SONO_RESULT_OK);
    EXPECT_STREQ(name, "dev3");
    // With 32 devices kept, the valid indexes run from 0 to 31, so an index equal to the count is
    // already out of range.
    EXPECT_EQ(d->DriverName(state, 32, name, sizeof(name)), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d->CountDrivers(state, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// What the capability query promises and what opening creates must agree. Both are asked under the
// same extension, and the source count after opening has to equal the number reported before.
TEST_F(OpenAlFakeTest, CapsAndInitShareOneBudgetPerEaxLevel) {
    struct Case {
        const char *extension;
        uint32_t capsBit;
        int32_t budget;
    };
    const Case cases[] = {{"", 0, 8}, {"EAX2.0", 0x100, 32}, {"EAX3.0", 0x200, 64}, {"EAX4.0", 0x400, 64}};
    for (const Case &c : cases) {
        al.extensions = {c.extension};
        // Sources made in earlier rounds are still counted by the fake, so each round starts the
        // count afresh.
        al.sources = 0;
        uint32_t caps = 0;
        int32_t minRate = 0, maxRate = 0, mode = -1, hw2d = 0, hw3d = 0, total = 0;
        ASSERT_EQ(d->getDriverCapsFull(state, 0, &caps, &minRate, &maxRate, &mode, &hw2d, &hw3d, &total),
                  SONO_RESULT_OK);
        EXPECT_EQ(caps, 0x1u | 0x10u | c.capsBit) << c.extension;
        EXPECT_EQ(minRate, 44100);
        EXPECT_EQ(hw3d, c.budget);
        // Deliberately not what the output delivers: rate and format are passed by address and
        // come back as 44,100 Hz and 16-bit.
        int32_t rate = 48000, format = SONO_FORMAT_FLOAT;
        ASSERT_EQ(d->OpenBasic(state, 0, 0, &rate, 2, &format, 256, 4, nullptr), SONO_RESULT_OK);
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(format, SONO_FORMAT_PCM16);
        EXPECT_EQ(Record()->sourceCount, c.budget) << c.extension;
        // Stereo takes two sources out of the budget for the stream and the rest become voices, so
        // a budget of 8 leaves 6.
        EXPECT_EQ(Record()->hardwareChannelCount, c.budget - 2);
        EXPECT_EQ(Record()->eaxLevel, OPENAL_EAX_NONE);  // no EAXGet/EAXSet entry points
        d->Close(state);
    }
}

// Runs one success and two failures through the same record, closing after each, so a failed open
// must leave a state that can be closed and opened again.
TEST_F(OpenAlFakeTest, InitFailuresCloseWhatWasBuilt) {
    struct Case {
        int32_t channels;
        int maxSources;
        SonoResult result;
    };
    const Case cases[] = {
        {6, 1000, SONO_RESULT_OK},   // 5.1 has a stream format
        {3, 1000, 57},               // three channels have none
        {2, 1, 60},                  // fewer sources than stream channels
    };
    for (const Case &c : cases) {
        al.sources = 0;
        al.maxSources = c.maxSources;
        int32_t rate = 44100, format = SONO_FORMAT_PCM16;
        EXPECT_EQ(d->OpenBasic(state, 0, 0, &rate, c.channels, &format, 256, 4, nullptr), c.result) << c.channels;
        // The null checks apply to the case that fails while sources are being made, with the
        // device already open. For result 57 only the code is checked before the close.
        if (c.result != SONO_RESULT_OK && c.result != 57) {
            EXPECT_EQ(Record()->sources, nullptr);
            EXPECT_EQ(Record()->device, nullptr);
        }
        d->Close(state);
    }
    // With an empty list there is no device to open, and the result is the same code as for too
    // few sources.
    SetDevices(al, {});
    int32_t rate = 44100, format = SONO_FORMAT_PCM16;
    EXPECT_EQ(d->OpenBasic(state, 0, 0, &rate, 2, &format, 256, 4, nullptr), 60);
}

// With 64 stereo frames a block is 64 * 2 * 2 = 256 bytes, and four blocks make a buffer of 1024
// bytes or 256 frames. Locking counts in bytes while the cursors count in frames.
TEST_F(OpenAlFakeTest, StreamRequeuesWrittenBlocksAndRestartsWhenDry) {
    int32_t rate = 44100, format = SONO_FORMAT_PCM16;
    ASSERT_EQ(d->OpenBasic(state, 0, 0, &rate, 2, &format, 64, 4, nullptr), SONO_RESULT_OK);
    OpenAlOutput *o = Record();
    const ALuint stream = o->sources[o->firstOutputSource].source;
    // Without starting the timer: queue the four blocks as start does.
    for (int b = 0; b < 4; ++b)
        al.queues[stream].push_back(o->sources[o->firstOutputSource].buffers[b]);

    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Offset 256 and length 512 cover the second and third blocks. The range ends before byte
    // 1024, so nothing wraps and the second pointer stays null.
    ASSERT_EQ(d->LockRange(state, 256, 512, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(p1, o->mixBuffer + 256);
    EXPECT_EQ(p2, nullptr);
    auto *samples = static_cast<int16_t *>(p1);
    for (int i = 0; i < 256; ++i)
        samples[i] = int16_t(i * 10);
    // Two finished blocks make room for the two just written. Unlocking takes them off the front,
    // fills them and queues them at the back, so the queue length is four again afterwards.
    al.processed[stream] = 2;
    ASSERT_EQ(d->UnlockRange(state, p1, p2, l1, l2), SONO_RESULT_OK);
    // The cursor moves by the blocks requeued, 2 * 64 from 0 to 128. It does not follow the locked
    // range, whose end lies at frame 192.
    EXPECT_EQ(o->writeCursor, 128);
    ASSERT_EQ(al.queues[stream].size(), 4u);
    const std::vector<int16_t> &last = al.bufferData[al.queues[stream].back()];
    ASSERT_EQ(last.size(), 128u);
    // Each block holds 128 samples, so the second one starts at sample 128 with the value 1280 and
    // ends at sample 255 with 2550.
    EXPECT_EQ(last[0], 1280);  // the second block written
    EXPECT_EQ(last[127], 2550);

    struct Step {
        ALint processed;
        uint32_t cursor;
        bool restarts;
    };
    // The play cursor is the write cursor plus the processed frames, modulo 256. One block gives
    // 128 + 64 = 192. Four give 128 + 256 = 384, which wraps to 128, and since all four queued
    // blocks are finished the source has to be started again.
    const Step steps[] = {{1, (64 + 128) % 256, false}, {4, 128, true}};
    for (const Step &s : steps) {
        al.processed[stream] = s.processed;
        al.calls.clear();
        uint32_t cursor = 0;
        ASSERT_EQ(d->PlayCursor(state, &cursor), SONO_RESULT_OK);
        EXPECT_EQ(cursor, s.cursor);
        EXPECT_EQ(!al.calls.empty(), s.restarts);
    }
    EXPECT_EQ(d->LockRange(state, 1024, 4, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d->PlayCursor(state, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// Covers the three places a guard can be: inside the record for mono 16-bit, in memory of its own
// for stereo, and absent for the byte-counted format. The fourth case gets no data memory, yet its
// length is still worked out as 200 bytes.
TEST_F(OpenAlFakeTest, SamplesKeepTheirGuardInlineOrApart) {
    struct Case {
        int32_t format;
        int32_t channels;
        uint32_t mode;
        uint32_t lengthBytes;  // for the byte-counted format
        bool inlineGuard;
        bool separateGuard;
        bool data;
        uint32_t expectBytes;
    };
    const Case cases[] = {
        {SONO_FORMAT_PCM16, 1, 0, 0, true, false, true, 200},
        {SONO_FORMAT_PCM16, 2, 0, 0, false, true, true, 400},
        {7, 1, 0, 720, false, false, true, 720},
        {SONO_FORMAT_PCM16, 1, 0x10000000u, 0, true, false, false, 200},
    };
    for (const Case &c : cases) {
        SonoWaveFormat wf{};
        wf.format = c.format;
        wf.channels = c.channels;
        wf.lengthPcm = 100;
        wf.lengthBytes = c.lengthBytes;
        wf.frequency = 22050;
        void *made = nullptr;
        ASSERT_EQ(d->createSample(state, c.mode, &wf, &made), SONO_RESULT_OK) << c.format;
        auto *sample = static_cast<SoftwareSample *>(made);
        EXPECT_EQ(sample->lengthBytes, c.expectBytes);
        EXPECT_EQ(sample->guardSave == sample->guardInline, c.inlineGuard);
        // A null guardSave also differs from guardInline, so the pointer itself is tested first to
        // tell a separate guard from none.
        EXPECT_EQ(sample->guardSave && sample->guardSave != sample->guardInline, c.separateGuard);
        EXPECT_EQ(sample->data != nullptr, c.data);
        if (sample->data) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(sample->data) % 16, 0u);
        }
        sample->system = this;  // stands for the owning system
        EXPECT_EQ(OpenAlSampleRelease(sample, true), SONO_RESULT_OK);
    }
    SonoWaveFormat bad{};
    bad.format = 99;
    void *made = nullptr;
    // Only failure is required for an unknown format; which code comes back is left open. A null
    // result pointer, by contrast, must give the bad-argument code.
    EXPECT_NE(d->createSample(state, 0, &bad, &made), SONO_RESULT_OK);
    EXPECT_EQ(d->createSample(state, 0, &bad, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(OpenAlFakeTest, TheSoundLayerReachesItsSamplesThroughTheSampleOperations) {
    const SonoOutputSampleOps *ops = d->sampleOps;
    ASSERT_NE(ops, nullptr);
    EXPECT_TRUE(ops->softwareData);  // the voices mix it as software voices do
    SonoWaveFormat wf = MonoPcm16();
    void *made = nullptr;
    ASSERT_EQ(d->createSample(state, SONO_MODE_HARDWARE, &wf, &made), SONO_RESULT_OK);
    auto *sample = static_cast<OpenAlSample *>(made);
    sample->system = this;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Offset and length are bytes: 10 and 20 address samples 5 to 14 of the 16-bit data.
    ASSERT_EQ(ops->lock(made, 10, 20, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(p1, sample->data + 10);
    EXPECT_EQ(l1, 20u);
    static_cast<int16_t *>(p1)[0] = 1234;
    ASSERT_EQ(ops->unlock(made, p1, p2, l1, l2), SONO_RESULT_OK);
    EXPECT_EQ(reinterpret_cast<int16_t *>(sample->data + 10)[0], 1234);
    // The sample has 100 frames of 2 bytes, so byte 200 is the first one past the end and cannot
    // start a lock.
    EXPECT_EQ(ops->lock(made, 200, 20, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ops->release(made), SONO_RESULT_OK);  // the record goes too
}

// The sample is marked as loading and busy before the releasing thread exists, so that thread
// cannot slip through before the marks are seen. The marks are then taken away one at a time.
TEST_F(OpenAlFakeTest, ReleaseWaitsForTheLoaderToLetGoOfTheSample) {
    SonoWaveFormat wf = MonoPcm16();
    void *made = nullptr;
    ASSERT_EQ(d->createSample(state, 0, &wf, &made), SONO_RESULT_OK);
    auto *sample = static_cast<OpenAlSample *>(made);
    sample->system = this;
    // The loader still writes into the data: loading and busy.
    sample->openState = SONO_OPENSTATE_LOADING;
    sample->busy = SONO_SAMPLE_BUSY;
    std::atomic<bool> loaderDone{false}, released{false};
    // Starts as an error, so the final check passes only if the release really returned success.
    // The value is read after join(), which makes the plain variable sound to share.
    SonoResult result = SONO_RESULT_INTERNAL;
    std::thread releaser([&] {
        result = OpenAlSampleRelease(sample, true);
        released = true;
    });
    // This thread is the loader: whenever the release started, it cannot
    // have ended while the sample is busy.
    reinterpret_cast<int16_t *>(sample->data)[99] = 1;  // its last write
    loaderDone = true;
    // Only the loading mark goes here. Busy is still set, so a release that watched the open state
    // alone would finish now and free the data too early.
    __atomic_store_n(&sample->openState, SONO_OPENSTATE_READY, __ATOMIC_RELEASE);
    EXPECT_FALSE(released.load());
    // Clearing busy comes last, with release ordering, so a thread that sees it cleared with a
    // matching acquire also sees the sample data written before it.
    __atomic_store_n(&sample->busy, 0u, __ATOMIC_RELEASE);
    releaser.join();
    EXPECT_EQ(result, SONO_RESULT_OK);
    EXPECT_TRUE(loaderDone.load());
}

// A hardware voice in a graph of its own: what it queues on its source is
// what its chain mixed from the sample.
class OpenAlVoiceTest : public dsptest::GraphTest {
protected:
    // Graph, root unit and sample all run at 44,100 Hz, so no pitch change takes place and the
    // tests can compare queued samples for equality. The output must be open before the voice is
    // bound, because opening creates the sources the voice will take.
    void SetUp() override {
        s_al = &al;
        table = FakeTable();
        OpenAlSetEntryOverride(&table);
        SetDevices(al, {{"Speakers", "", 1, 1, true}});
        DspGraphFormat f = DspGraphDefaultFormat();
        f.blockLength = 64;
        f.outputRate = 44100;
        f.resampleMethod = 1;
        Open(f);
        root = Root();
        root->defaultFrequency = 44100.0f;
        output = SonoOutputCreate(OpenAlGetDescription(), nullptr);
        state = &output->state;
        int32_t rate = 44100, format = SONO_FORMAT_PCM16;
        ASSERT_EQ(OpenAlGetDescription()->OpenBasic(state, 0, 0, &rate, 2, &format, 64, 4, nullptr),
                  SONO_RESULT_OK);
        ASSERT_EQ(voice.Init(0, nullptr, nullptr, root), SONO_RESULT_OK);
        ASSERT_EQ(voice.Bind(OpenAlOutputOf(state)), SONO_RESULT_OK);
        ASSERT_EQ(SoftwareSampleCreate(&sample, SONO_FORMAT_PCM16, 1, 1000, 44100.0f), SONO_RESULT_OK);
        auto *v = reinterpret_cast<int16_t *>(sample.data);
        // 37 and 200 share no factor, so 200 successive samples all differ before the pattern
        // repeats. Values run from -10000 to 9900, and a block taken from the wrong place is
        // noticed at once.
        for (uint32_t i = 0; i < 1000; ++i)
            v[i] = int16_t((int(i * 37 % 200) - 100) * 100);
    }
    // The voice stops first because it holds sources of the output and reads the sample. The graph
    // goes last, since the voice was set up with its root unit.
    void TearDown() override {
        voice.Stop(false, false, true);
        voice.Close();
        sample.system = this;
        SoftwareSampleRelease(&sample);
        OpenAlGetDescription()->Close(state);
        output->Release();
        OpenAlSetEntryOverride(nullptr);
        s_al = nullptr;
        Close();
    }
    int16_t Value(uint32_t i) const { return reinterpret_cast<const int16_t *>(sample.data)[i]; }

    FakeAl al;
    OpenAlEntryTable table{};
    DspUnit *root = nullptr;
    SonoOutput *output = nullptr;
    SonoOutputState *state = nullptr;
    OpenAlChannel voice;
    SoftwareSample sample{};
};

// Start alone plays nothing; the first Refill fills all four buffers and only then starts the
// sources. Later refills replace finished blocks without another play call.
TEST_F(OpenAlVoiceTest, RefillQueuesTheMixedSampleAndStartsAllSourcesAtOnce) {
    ASSERT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_OK);
    DspGraphFlushRequests(&graph, true);
    ASSERT_EQ(voice.sourceCount, 1);  // a mono sound takes one source
    ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
    EXPECT_TRUE(al.calls.empty());  // nothing plays before the first refill
    ASSERT_EQ(voice.Refill(), SONO_RESULT_OK);
    const ALuint source = voice.sources[0]->source;
    ASSERT_EQ(al.queues[source].size(), 4u);
    ASSERT_EQ(al.calls, std::vector<std::string>{"playv 1"});
    for (uint32_t b = 0; b < 4; ++b) {
        const std::vector<int16_t> &sent = al.bufferData[al.queues[source][b]];
        ASSERT_EQ(sent.size(), 64u);
        // Blocks continue one another without a gap: block 3 ends with sample 3 * 64 + 63 = 255,
        // so the next refill has to begin at sample 256.
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(sent[i], Value(b * 64 + i)) << b << " " << i;
    }
    // One block played: one block refilled, into the buffer taken back.
    const ALuint first = al.queues[source][0];
    // One finished block makes the oldest buffer free. It is filled with the samples that follow
    // and goes to the back of the same queue.
    al.processed[source] = 1;
    al.calls.clear();
    ASSERT_EQ(voice.Refill(), SONO_RESULT_OK);
    ASSERT_EQ(al.queues[source].size(), 4u);
    EXPECT_EQ(al.queues[source].back(), first);
    EXPECT_EQ(al.bufferData[first][0], Value(256));
    EXPECT_TRUE(al.calls.empty());
    // Paused: skipped; resumed with every source at once.
    ASSERT_EQ(voice.SetPaused(true), SONO_RESULT_OK);
    al.processed[source] = 2;
    ASSERT_EQ(voice.Refill(), SONO_RESULT_OK);
    // Had the refill touched the paused source, unqueueing would have counted this number down. An
    // unchanged 2 shows that nothing was taken back.
    EXPECT_EQ(al.processed[source], 2);
    ASSERT_EQ(voice.SetPaused(false), SONO_RESULT_OK);
    EXPECT_EQ(al.calls, (std::vector<std::string>{"pausev 1", "playv 1"}));
    // Stopping gives the source back.
    ASSERT_EQ(voice.Stop(false, false, true), SONO_RESULT_OK);
    EXPECT_EQ(voice.sourceCount, 0);
    EXPECT_FALSE(OpenAlOutputOf(state)->sources[0].inUse);
}

TEST_F(OpenAlVoiceTest, NoFreeSourceIsAFailure) {
    // Marks only the voices' slots, which come before the stream's. With all of them taken the
    // allocation must fail rather than borrow a source from the mix stream.
    for (int32_t i = 0; i < OpenAlOutputOf(state)->hardwareChannelCount; ++i)
        OpenAlOutputOf(state)->sources[i].inUse = true;
    EXPECT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_NO_FREE_CHANNEL);
    // Puts the slots back as opening left them, before the fixture closes the output.
    for (int32_t i = 0; i < OpenAlOutputOf(state)->hardwareChannelCount; ++i)
        OpenAlOutputOf(state)->sources[i].inUse = false;
}

TEST_F(OpenAlVoiceTest, PlacesA3dSourceWithItsVelocityAndDistances) {
    ASSERT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_OK);
    SonoChannel channel;
    channel.Construct(0, nullptr);
    channel.position3d[2] = 5.0f;
    channel.velocity3d[0] = 2.0f;
    channel.velocity3d[2] = 3.0f;
    channel.minDistance = 4.0f;
    channel.maxDistance = 40.0f;
    voice.parent = &channel;
    voice.mode = SONO_MODE_3D;
    // Allocation may set source properties of its own, so the log is emptied to hold only what
    // Set3dAttributes does.
    al.placed.clear();
    ASSERT_EQ(voice.Set3dAttributes(), SONO_RESULT_OK);
    // Left-handed coordinates: z turns round for OpenAL.
    const std::vector<std::pair<ALenum, std::vector<float>>> expected = {
        {AL_POSITION, {0.0f, 0.0f, -5.0f}},
        {AL_VELOCITY, {2.0f, 0.0f, -3.0f}},
        {AL_REFERENCE_DISTANCE, {4.0f}},
        {AL_MAX_DISTANCE, {40.0f}},
    };
    EXPECT_EQ(al.placed, expected);
    // The library's own rolloff: unit distance towards the sound, 1..1.
    voice.mode = SONO_MODE_3D | SONO_MODE_3D_LINEAR_ROLLOFF;
    al.placed.clear();
    ASSERT_EQ(voice.Set3dAttributes(), SONO_RESULT_OK);
    ASSERT_GE(al.placed.size(), 4u);
    const auto &last = al.placed;
    // The last four entries are position, velocity, reference distance and maximum distance, so
    // size - 4 is the position. The vector (0, 0, 5) is cut to length 1 and its z turned round,
    // giving -1. The real distance then no longer changes OpenAL's own attenuation.
    EXPECT_EQ(last[last.size() - 4].second, (std::vector<float>{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(last[last.size() - 2].second[0], 1.0f);
    EXPECT_EQ(last[last.size() - 1].second[0], 1.0f);
    al.placed.clear();
    ASSERT_EQ(voice.Set3dMinMaxDistance(), SONO_RESULT_OK);
    EXPECT_EQ(al.placed.size(), 2u);
    voice.mode = SONO_MODE_2D;
    EXPECT_EQ(voice.Set3dMinMaxDistance(), SONO_RESULT_BAD_ARGUMENT);
    // The channel is a local variable, so the voice must let go of it before the fixture stops the
    // voice in TearDown.
    voice.parent = nullptr;
}

TEST_F(OpenAlVoiceTest, PanIsRefusedForA3dSound) {
    ASSERT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_OK);
    EXPECT_EQ(voice.SetPan(0.5f, 0), SONO_RESULT_OK);
    voice.mode |= SONO_MODE_3D;
    EXPECT_EQ(voice.SetPan(0.5f, 0), SONO_RESULT_BAD_ARGUMENT);
}

// The real runtime on its null device, driven by a system.
class OpenAlRuntimeTest : public SonoTest {};

TEST_F(OpenAlRuntimeTest, MixesIntoTheNullDevice) {
    // Has to be set before the library is loaded, because the runtime picks its driver from the
    // environment. The null driver makes the test independent of a sound card.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // Static so that the lambda below can forward to it without capturing anything, which would
    // stop it from turning into a function pointer.
    static OpenAlEntryTable s_real{};
    if (!OpenAlLoad(nullptr, &s_real)) {
        OpenAlUnload();
        GTEST_SKIP() << "no OpenAL runtime here";
    }
    // The runtime's table, counting the stream blocks the output hands over.
    static std::atomic<int> s_blocks{0};
    s_blocks = 0;
    OpenAlEntryTable counted = s_real;
    counted.alSourceQueueBuffers = [](ALuint source, ALsizei n, const ALuint *ids) {
        s_blocks.fetch_add(n);
        s_real.alSourceQueueBuffers(source, n, ids);
    };
    OpenAlSetEntryOverride(&counted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_OPENAL), SONO_RESULT_OK);
    int32_t drivers = 0;
    EXPECT_EQ(SonoSystemGetNumDrivers(h, &drivers), SONO_RESULT_OK);
    EXPECT_GE(drivers, 1);
    if (drivers >= 1) {
        ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
        EXPECT_EQ(s->sampleRate, 44100);
        // Past the blocks start queues: the timer requeued mixed blocks.
        const int wanted = int(2 * s->dspBufferLength / s->dspBlockLength);
        // A limit in time turns a stream that stands still into a failed check instead of a test
        // that hangs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s_blocks.load() < wanted && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_GE(s_blocks.load(), wanted);
        EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
    }
    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    systems.clear();
    // The system is gone by now, so nothing calls through the table any more; the override and
    // then the library can be dropped in that order.
    OpenAlSetEntryOverride(nullptr);
    OpenAlUnload();
}

TEST_F(OpenAlRuntimeTest, AHardwareSoundIsTheOutputsSampleAndPlaysOnItsVoice) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    static OpenAlEntryTable s_real{};
    if (!OpenAlLoad(nullptr, &s_real)) {
        OpenAlUnload();
        GTEST_SKIP() << "no OpenAL runtime here";
    }
    OpenAlSetEntryOverride(&s_real);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_OPENAL), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    OpenAlOutput *al = OpenAlOutputOf(&s->output->state);
    ASSERT_GT(al->hardwareChannelCount, 0);
    // A tenth of a second at 44,100 Hz. The sound is played looping, so it cannot reach its end
    // while the voice is still being checked.
    std::vector<int16_t> pcm(4410);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t((i % 100) * 300 - 15000);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    // The length is given in bytes, two for each sample, so 4410 samples make 8820.
    info.length = uint32_t(pcm.size() * 2);
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.format = SONO_FORMAT_PCM16;
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(h, reinterpret_cast<const char *>(pcm.data()),
                                    SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY | SONO_MODE_HARDWARE |
                                        SONO_MODE_2D | SONO_MODE_LOOP_NORMAL,
                                    &info, &sound),
              SONO_RESULT_OK);
    auto *sample = reinterpret_cast<SonoSample *>(sound);
    EXPECT_EQ(sample->mode & (SONO_MODE_HARDWARE | SONO_MODE_SOFTWARE), uint32_t(SONO_MODE_HARDWARE));
    ASSERT_NE(sample->outputSample, nullptr);
    ASSERT_EQ(sample->MixData(), sample->outputSample);  // the output's record, read as software voices read
    EXPECT_EQ(sample->data.dataMemory, nullptr);
    EXPECT_EQ(std::memcmp(sample->MixData()->data, pcm.data(), pcm.size() * 2), 0);

    HSonoChannel c = 0;
    ASSERT_EQ(SonoSystemPlaySound(h, -1, sound, false, &c), SONO_RESULT_OK);
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
    auto *voice = static_cast<OpenAlChannel *>(channel->voices[0]);
    // The cast above checks nothing. That the pointer lies inside the output's own voice array is
    // what proves the sound was given a hardware voice and not a software one.
    ASSERT_GE(voice, al->channels);
    ASSERT_LT(voice, al->channels + al->hardwareChannelCount);
    EXPECT_EQ(voice->sourceCount, 1);  // a mono sound takes one source
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
    ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    // The voice can still be read after the sound is released, because it belongs to the output's
    // array, which lasts until the system is released.
    EXPECT_EQ(voice->sourceCount, 0);  // the source went back with the voice

    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    systems.clear();
    OpenAlSetEntryOverride(nullptr);
    OpenAlUnload();
}

// The runtime's loopback device in place of its null device: the test
// renders the output itself and compares it with the stream blocks the
// library handed over.
namespace loopback {

using OpenDevice = ALCdevice *(*)(const ALCchar *);
using Render = void (*)(ALCdevice *, ALCvoid *, ALCsizei);
constexpr ALCint kChannels = 0x1990, kType = 0x1991, kStereo = 0x1501, kShort = 0x1402, kFrequency = 0x1007;

OpenAlEntryTable s_real{};
OpenDevice s_open = nullptr;
Render s_render = nullptr;
// Written by the scripted open and read by the test when it renders, so it always names the device
// opened last.
std::atomic<ALCdevice *> s_device{nullptr};
std::mutex s_lock;
std::vector<int16_t> s_sent;  // the stream's blocks, in queue order, stereo
std::condition_variable s_sentMore;  // told under s_lock when s_sent grows
// 441 Hz at 44,100 frames a second repeats after exactly 100 frames, which lets the test compare
// each sample with the one a full period later.
constexpr float kStep = 2.0f * float(M_PI) * 441.0f / 44100.0f;

// The frame counter moves on after all channels of a frame are written, so left and right are
// equal. Reducing it modulo 100 keeps the argument of the sine small and each period the same; the
// peak of 0.5 falls on frame 25.
SonoResult Tone(DspState *, float *, float *out, uint32_t length, int, int channels) {
    static uint32_t s_frame = 0;  // one unit, read by the mixer thread only
    for (uint32_t i = 0; i < length; ++i, ++s_frame)
        for (int k = 0; k < channels; ++k)
            out[i * uint32_t(channels) + uint32_t(k)] = 0.5f * std::sin(kStep * float(s_frame % 100));
    return SONO_RESULT_OK;
}

}  // namespace loopback

// A loopback device advances only when it is asked to render, so this test sets the pace. It
// records what the output sends, renders the same stretch through OpenAL and compares the two by
// correlation.
TEST_F(OpenAlRuntimeTest, LoopbackRendersWhatTheLibrarySent) {
    using namespace loopback;
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (!OpenAlLoad(nullptr, &s_real)) {
        OpenAlUnload();
        GTEST_SKIP() << "no OpenAL runtime here";
    }
    if (!s_real.alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        OpenAlUnload();
        GTEST_SKIP() << "the runtime renders no loopback";
    }
    // These two functions are not part of the entry table and have to be looked up by name through
    // the extension mechanism.
    s_open = reinterpret_cast<OpenDevice>(s_real.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s_render = reinterpret_cast<Render>(s_real.alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ASSERT_NE(s_open, nullptr);
    ASSERT_NE(s_render, nullptr);
    // The recording outlives a test run, so blocks kept from an earlier repetition must go before
    // new ones are added.
    s_sent.clear();
    OpenAlEntryTable table = s_real;
    table.alcOpenDevice = [](const ALCchar *) -> ALCdevice * {
        s_device = s_open(nullptr);
        return s_device.load();
    };
    // A loopback context needs its output format spelled out as pairs of key and value closed by
    // 0. Stereo 16-bit at 44,100 Hz equals the stream's own format, so the rendered frames can be
    // set against the sent ones directly.
    table.alcCreateContext = [](ALCdevice *device, const ALCint *) -> ALCcontext * {
        const ALCint attributes[] = {kChannels, kStereo, kType, kShort, kFrequency, 44100, 0};
        return s_real.alcCreateContext(device, attributes);
    };
    // Blocks in stereo 16-bit are recorded before they are passed on to the runtime. The lock is
    // held only while copying and not during the real call.
    table.alBufferData = [](ALuint id, ALenum format, const ALvoid *data, ALsizei size, ALsizei rate) {
        if (format == AL_FORMAT_STEREO16) {
            std::lock_guard<std::mutex> hold(s_lock);
            const auto *v = static_cast<const int16_t *>(data);
            s_sent.insert(s_sent.end(), v, v + size / 2);
            s_sentMore.notify_all();
        }
        s_real.alBufferData(id, format, data, size, rate);
    };
    OpenAlSetEntryOverride(&table);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_OPENAL), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(s->sampleRate, 44100);
    DspDescription tone = dsptest::Description("tone", DSP_CATEGORY_EFFECT, 2);
    tone.read = Tone;
    DspUnit *unit = nullptr;
    ASSERT_EQ(s->CreateDsp(&tone, &unit), SONO_RESULT_OK);
    unit->flags |= DSP_FLAG_ACTIVE;
    // Feeding the tone into the sound card unit puts it into the mix that the output streams, so
    // no sound or channel is needed.
    ASSERT_EQ(DspUnitAddInput(s->soundCardUnit, unit, nullptr), SONO_RESULT_OK);

    // Render behind what was sent, so the stream never runs dry, until
    // enough of the tone came through.
    const uint32_t block = s->dspBlockLength;
    const size_t wanted = 44100 / 2;
    std::vector<int16_t> rendered;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rendered.size() / 2 < wanted + 8 * block && std::chrono::steady_clock::now() < end) {
        {
            std::unique_lock<std::mutex> hold(s_lock);
            // Asks for three blocks beyond what has been rendered. After this round takes one
            // block, at least two sent ones are still ahead, which keeps the source from running
            // dry and restarting in the middle of the comparison.
            const size_t ahead = rendered.size() / 2 + 3 * size_t(block);
            if (!s_sentMore.wait_until(hold, end, [&] { return s_sent.size() / 2 >= ahead; }))
                break;
        }
        std::vector<int16_t> part(size_t(block) * 2);
        // The lock is released by now. Holding it while rendering would keep the output's thread
        // waiting in the recording hook, and that thread is what supplies the next blocks.
        s_render(s_device.load(), part.data(), ALCsizei(block));
        rendered.insert(rendered.end(), part.begin(), part.end());
    }
    ASSERT_GE(rendered.size() / 2, wanted);
    std::vector<int16_t> sent;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        // Copied under the lock because the output keeps sending while the comparison runs, and an
        // insertion may move the vector's memory.
        sent = s_sent;
    }
    // What was sent is the mix: the tone (period 100 frames, peak half of
    // full scale) on both sides, once the first silent blocks went by.
    const size_t from = 4 * size_t(block), count = wanted - from;
    ASSERT_GE(sent.size() / 2, from + count + 64);
    int32_t peak = 0, drift = 0;
    // Stops 100 frames early because each sample is compared with its successor one period on.
    // Those two, and left against right, may differ by 1 for rounding.
    for (size_t i = from; i < from + count - 100; ++i) {
        peak = std::max(peak, int32_t(std::abs(sent[2 * i])));
        drift = std::max(drift, std::abs(int32_t(sent[2 * i]) - sent[2 * (i + 100)]));
        drift = std::max(drift, std::abs(int32_t(sent[2 * i]) - sent[2 * i + 1]));
    }
    // Half of the 16-bit full scale, 0.5 * 32767, is about 16383; the margin of 8 leaves room for
    // rounding.
    EXPECT_NEAR(peak, 16383, 8);
    EXPECT_LE(drift, 1);
    // What OpenAL played is what was sent, from the stream's first block on,
    // up to its panning gain and a small delay: the best lag correlates to
    // 0.99 at least, left and right alike.
    double best = 0.0, gain = 0.0;
    // Correlation is divided by the energy of both signals, so the gain does not affect it and is
    // measured separately as a ratio. Lags stay below the period of 100 frames, so the tone cannot
    // match a second time one period later.
    for (size_t lag = 0; lag < 64; ++lag) {
        double sr = 0, ss = 0, rr = 0;
        for (size_t i = from; i < from + count; ++i) {
            const double a = sent[2 * (i - lag)], b = rendered[2 * i];
            sr += a * b;
            ss += a * a;
            rr += b * b;
        }
        // Silence on either side would lead to a division by zero, so such a lag is passed over.
        // Starting best at 0 also rules out an inverted match.
        if (ss > 0 && rr > 0 && sr / std::sqrt(ss * rr) > best) {
            best = sr / std::sqrt(ss * rr);
            gain = std::sqrt(rr / ss);
        }
    }
    EXPECT_GT(best, 0.99);
    EXPECT_GT(gain, 0.5);
    EXPECT_LT(gain, 1.5);
    int64_t leftRight = 0;
    for (size_t i = from; i < from + count; ++i)
        leftRight = std::max<int64_t>(leftRight, std::abs(int64_t(rendered[2 * i]) - rendered[2 * i + 1]));
    EXPECT_LT(leftRight, 64);  // the same tone on both sides stays the same

    unit->release(true);  // takes it out of the graph first
    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    systems.clear();
    OpenAlSetEntryOverride(nullptr);
    OpenAlUnload();
}

}  // namespace

namespace {

// ---- EAX through scripted entry points ----
struct EaxCall {
    // Tells a write from a read in the common log, so a test can check their order as well as
    // their contents. Reads are logged with an empty value.
    bool set;
    uint8_t setFirst;  // first byte of the property set
    ALuint property;
    ALuint source;
    ALuint size;
    std::vector<uint8_t> value;
};
std::vector<EaxCall> s_eaxCalls;
int32_t s_slotLocked = 0;
uint8_t s_slotEffect[16] = {};
int32_t s_speakerConfig = 3;

// What a source was last set to, by property: read back by a get.
std::map<std::pair<ALuint, ALuint>, std::vector<uint8_t>> s_eaxStored;

// The value is copied during the call, since the caller may pass a temporary. Calls with source 0
// address no source and are logged but not stored for reading back.
ALenum EaxSet(const uint8_t *set, ALuint property, ALuint source, ALvoid *value, ALuint size) {
    const auto *v = static_cast<const uint8_t *>(value);
    s_eaxCalls.push_back({true, set[0], property, source, size, std::vector<uint8_t>(v, v + size)});
    if (source)
        s_eaxStored[{property, source}] = s_eaxCalls.back().value;
    return AL_NO_ERROR;
}

// Answers by property number alone and does not look at the set. A property that was never stored
// leaves the caller's memory as it was, and a stored one is cut to the smaller of the two sizes.
ALenum EaxGet(const uint8_t *set, ALuint property, ALuint source, ALvoid *value, ALuint size) {
    s_eaxCalls.push_back({false, set[0], property, source, size, {}});
    if (property == 0x10004)
        std::memcpy(value, &s_slotLocked, 4);
    else if (property == 0x10002)
        std::memcpy(value, s_slotEffect, 16);
    else if (property == 7)
        std::memcpy(value, &s_speakerConfig, 4);
    else if (auto it = s_eaxStored.find({property, source}); it != s_eaxStored.end())
        std::memcpy(value, it->second.data(), std::min<size_t>(size, it->second.size()));
    return AL_NO_ERROR;
}

class OpenAlEaxTest : public OpenAlFakeTest {
protected:
    // The base fixture has created the output but not opened it, so replacing the lookup here is
    // early enough: the tests open afterwards. The table is handed over again so that the change
    // takes effect.
    void SetUp() override {
        OpenAlFakeTest::SetUp();
        table.alGetProcAddress = [](const ALchar *name) -> void * {
            if (!std::strcmp(name, "EAXSet"))
                return reinterpret_cast<void *>(EaxSet);
            if (!std::strcmp(name, "EAXGet"))
                return reinterpret_cast<void *>(EaxGet);
            return nullptr;
        };
        OpenAlSetEntryOverride(&table);
        s_eaxCalls.clear();
        s_eaxStored.clear();
        s_slotLocked = 0;
        std::memset(s_slotEffect, 0, sizeof(s_slotEffect));
    }
    void Open(const char *extension) {
        al.extensions = {extension};
        int32_t rate = 44100, format = SONO_FORMAT_PCM16;
        ASSERT_EQ(d->OpenBasic(state, 0, 0, &rate, 2, &format, 64, 4, nullptr), SONO_RESULT_OK);
        // Opening may send EAX calls of its own; dropping them lets each test count exactly what
        // its own call sends.
        s_eaxCalls.clear();
    }
};

TEST_F(OpenAlEaxTest, ReverbLoadsItsEffectSlotOnceAndKeepsTheStreamDry) {
    Open("EAX5.0");
    ASSERT_EQ(Record()->eaxLevel, OPENAL_EAX5);
    uint32_t words[31] = {};
    words[0] = 2;  // instance 2: effect slot 2
    words[1] = uint32_t(-1);
    words[2] = 0x11111111;
    words[27] = 0x22222222;
    words[30] = 0x1FF;
    // Five calls are expected: one for each of the two stream sources, a read of the slot's lock,
    // the effect load and the properties. A second identical call sends the properties alone.
    ASSERT_EQ(d->reverbSet(state, words), SONO_RESULT_OK);
    // Two stream sources without hardware reverb, the effect loaded, the properties.
    ASSERT_EQ(s_eaxCalls.size(), 2u + 2u + 1u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s_eaxCalls[size_t(i)].property, 7u);
        int32_t room = 0;
        std::memcpy(&room, s_eaxCalls[size_t(i)].value.data(), 4);
        EXPECT_EQ(room, -10000);
    }
    EXPECT_EQ(s_eaxCalls[2].property, 0x10004u);
    EXPECT_EQ(s_eaxCalls[3].property, 0x10001u);
    EXPECT_EQ(s_eaxCalls[3].size, 36u);
    EXPECT_EQ(s_eaxCalls[3].setFirst, 0x52);  // slot 2's set
    const EaxCall &props = s_eaxCalls[4];
    // 112 bytes are 28 words. The instance number is not sent, so words[1] becomes record[0] and
    // words[27] becomes record[26]. The last word comes from words[30] cut to its low eight bits,
    // 0x1FF to 0xFF.
    EXPECT_EQ(props.size, 112u);
    uint32_t record[28];
    std::memcpy(record, props.value.data(), sizeof(record));
    EXPECT_EQ(record[0], 0u);  // a negative environment becomes 0
    EXPECT_EQ(record[1], 0x11111111u);
    EXPECT_EQ(record[26], 0x22222222u);
    EXPECT_EQ(record[27], 0xFFu);
    s_eaxCalls.clear();
    ASSERT_EQ(d->reverbSet(state, words), SONO_RESULT_OK);
    EXPECT_EQ(s_eaxCalls.size(), 1u);  // loaded once, stream set once
    EXPECT_EQ(d->reverbSet(state, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(OpenAlEaxTest, ASlotHoldingAnotherEffectIsRefused) {
    Open("EAX4.0");
    // A locked slot cannot be given a new effect, so what matters is what it already holds. Here
    // that differs from the reverb, and the call has to report the slot as busy; an unlocked slot
    // would be loaded instead.
    s_slotLocked = 1;
    s_slotEffect[0] = 0x42;
    uint32_t words[31] = {};
    words[0] = 1;
    EXPECT_EQ(d->reverbSet(state, words), OPENAL_EAX_SLOT_BUSY);
}

TEST_F(OpenAlEaxTest, SpeakerQueryReadsTheLayout) {
    struct Case {
        int32_t config;
        int32_t mode;
    };
    const Case cases[] = {{0, 2}, {2, 3}, {3, 5}, {4, 0}, {5, 6}, {9, -1}};
    al.extensions = {"EAX5.0"};
    for (const Case &c : cases) {
        s_speakerConfig = c.config;
        int32_t mode = -1;
        uint32_t caps = 0;
        // Results the caller does not want may be passed as null. The query works without opening
        // the output first.
        ASSERT_EQ(d->getDriverCapsFull(state, 0, &caps, nullptr, nullptr, &mode, nullptr, nullptr, nullptr),
                  SONO_RESULT_OK);
        // Layout 9 is not one the output knows, and the mode is then -1, the value it had before
        // the call.
        EXPECT_EQ(mode, c.mode) << c.config;
        EXPECT_EQ(caps & 0x800u, 0x800u);
    }
}

TEST_F(OpenAlEaxTest, SourceDefaultsByLevel) {
    struct Case {
        const char *extension;
        std::vector<std::pair<ALuint, ALuint>> calls;  // property, size
    };
    const Case cases[] = {
        {"EAX5.0", {{29, 64}, {27, 64}, {1, 76}}},
        {"EAX4.0", {{27, 32}, {1, 72}}},
        {"EAX3.0", {{1, 72}}},
        {"EAX2.0", {{1, 52}}},
    };
    for (const Case &c : cases) {
        Open(c.extension);
        const ALuint source = Record()->sources[0].source;
        ASSERT_EQ(OpenAlEaxSourceDefaults(Record(), &source, 1), SONO_RESULT_OK);
        ASSERT_EQ(s_eaxCalls.size(), c.calls.size()) << c.extension;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(s_eaxCalls[i].property, c.calls[i].first) << c.extension;
            EXPECT_EQ(s_eaxCalls[i].size, c.calls[i].second) << c.extension;
            EXPECT_EQ(s_eaxCalls[i].source, source);
        }
        const EaxCall &last = s_eaxCalls.back();
        int32_t tail = 0;
        // The record's last four bytes are read as raw bits, since their meaning depends on the
        // level: a flags word of 7, or for EAX 5 a float. That float is what makes its record 76
        // bytes instead of 72.
        std::memcpy(&tail, last.value.data() + last.size - 4, 4);
        if (c.calls.size() == 3) {
            float one = 0;
            std::memcpy(&one, &tail, 4);
            EXPECT_EQ(one, 1.0f);
        } else {
            EXPECT_EQ(tail, 7) << c.extension;  // the flags word
        }
        d->Close(state);
    }
}

// Bits 0x8, 0x10, 0x20 and 0x40 pick instances 0 to 3. A source feeds two of them at most, and
// naming none means instance 0.
TEST_F(OpenAlEaxTest, ChannelReverbGoesToTheSlotsOfItsInstances) {
    struct Case {
        const char *extension;
        uint32_t flags;
        SonoResult result;
        ALuint sendBytes, recordBytes;
        uint32_t readBack;  // instance bits read back
    };
    const Case cases[] = {
        {"EAX5.0", 0x8 | 0x40 | 0x1, SONO_RESULT_OK, 64, 76, 0x8 | 0x40},
        {"EAX5.0", 0x10 | 0x20 | 0x40, OPENAL_EAX_TOO_MANY_SENDS, 0, 0, 0},
        {"EAX4.0", 0x20, SONO_RESULT_OK, 32, 72, 0x20},
        {"EAX4.0", 0, SONO_RESULT_OK, 32, 72, 0x8},
    };
    for (const Case &c : cases) {
        Open(c.extension);
        s_eaxStored.clear();
        const ALuint ids[2] = {Record()->sources[0].source, Record()->sources[1].source};
        uint32_t words[18] = {};
        words[0] = 0x1234;
        words[17] = c.flags;
        EXPECT_EQ(OpenAlEaxSetChannelReverb(Record(), ids, 2, SONO_MODE_3D, words), c.result) << c.flags;
        if (c.result == SONO_RESULT_OK) {
            // Sends then record on every source.
            std::vector<EaxCall> sets;
            for (const EaxCall &e : s_eaxCalls)
                if (e.set && (e.property == 27 || e.property == 1))
                    sets.push_back(e);
            ASSERT_EQ(sets.size(), 4u) << c.extension;
            EXPECT_EQ(sets[0].size, c.sendBytes);
            EXPECT_EQ(sets[1].size, c.recordBytes);
            EXPECT_EQ(sets[3].source, ids[1]);
            uint32_t back[18] = {};
            ASSERT_EQ(OpenAlEaxGetChannelReverb(Record(), ids, 2, SONO_MODE_3D, back), SONO_RESULT_OK);
            EXPECT_EQ(back[0], 0x1234u);
            // The low three bits survive the round trip beside the instance bits: 0x8 | 0x40 | 0x1
            // comes back as 0x49, while flags of 0 come back as 0x8.
            EXPECT_EQ(back[17], c.readBack | (c.flags & 7u)) << c.flags;
        }
        d->Close(state);
    }
    // Without EAX nothing is sent: 47 for a 2-D channel, 78 for a 3-D one.
    Open("none");
    uint32_t words[18] = {};
    const ALuint id = 1;
    EXPECT_EQ(OpenAlEaxSetChannelReverb(Record(), &id, 1, SONO_MODE_2D, words), 47);
    EXPECT_EQ(OpenAlEaxGetChannelReverb(Record(), &id, 1, SONO_MODE_3D, words), 78);
    EXPECT_EQ(OpenAlEaxSetChannelReverb(Record(), &id, 1, SONO_MODE_3D, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(s_eaxCalls.empty());
}

TEST_F(OpenAlEaxTest, Eax5SpeakerLevelsReachOnlyTheSourcesGiven) {
    Open("EAX5.0");
    const ALuint ids[3] = {Record()->sources[0].source, Record()->sources[1].source, Record()->sources[2].source};
    const float levels[2] = {1.0f, 0.5f};
    // Three sources but only two levels: the third source has no level and must get no call, which
    // is why two writes are expected.
    ASSERT_EQ(OpenAlEaxSpeakerLevels(Record(), ids, 3, 3, levels, 2, 1.0f), SONO_RESULT_OK);
    std::vector<EaxCall> pairs;
    for (const EaxCall &e : s_eaxCalls)
        if (e.set && e.property == 29)
            pairs.push_back(e);
    ASSERT_EQ(pairs.size(), 2u);
    int32_t pair[2];
    std::memcpy(pair, pairs[1].value.data(), 8);
    EXPECT_EQ(pair[0], 9);  // speaker 3, low frequency
    // Levels are hundredths of a decibel: 2000 * log10(0.5) is -602.06, cut to -602.
    EXPECT_EQ(pair[1], -602);
    EXPECT_EQ(pairs[1].source, ids[1]);
    EXPECT_EQ(OpenAlEaxSpeakerLevels(Record(), ids, 3, 11, levels, 2, 1.0f), SONO_RESULT_BAD_ARGUMENT);
    // The mix: eight pairs in the device's speaker order, the 3-D mark set.
    s_eaxCalls.clear();
    const float mix[8] = {1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(OpenAlEaxSpeakerMix(Record(), ids, 1, mix, 0.5f), SONO_RESULT_OK);
    ASSERT_EQ(s_eaxCalls.size(), 3u);  // read flags, set flags, set levels
    int32_t flags = 0;
    std::memcpy(&flags, s_eaxCalls[1].value.data(), 4);
    EXPECT_EQ(flags & 0x20, 0x20);
    int32_t record[16];
    std::memcpy(record, s_eaxCalls[2].value.data(), 64);
    // The eight pairs hold speaker and level in turn, so pair n starts at record[2 * n]. The input
    // has front right before centre and the device wants centre first: mix[2] lands in record[3]
    // and mix[1] in record[5]. The last argument does not scale front right, or 0.25 would give
    // -1204.
    EXPECT_EQ(record[2], 2);       // centre second
    EXPECT_EQ(record[3], -10000);  // at level 0
    EXPECT_EQ(record[5], -602);    // front right third
}

TEST(OpenAlEax, SendsAndLevels) {
    struct Send {
        int32_t level;
        uint32_t flags;
        SonoResult result;
        int32_t count;
        int32_t first, second;
    };
    const Send sends[] = {
        {OPENAL_EAX5, 0x8 | 0x40, SONO_RESULT_OK, 2, 0, 3},
        {OPENAL_EAX5, 0x10 | 0x20 | 0x40, OPENAL_EAX_TOO_MANY_SENDS, 0, 0, 0},
        {OPENAL_EAX4, 0x20, SONO_RESULT_OK, 1, 2, -1},
        {OPENAL_EAX4, 0x40, SONO_RESULT_OK, 1, 0, -1},  // EAX 4 has no fourth slot
        {OPENAL_EAX5, 0, SONO_RESULT_OK, 1, 0, -1},
    };
    for (const Send &s : sends) {
        // Starts at -1 so that an entry the function did not fill can be told from slot 0.
        int32_t slots[2] = {-1, -1};
        int32_t count = 0;
        EXPECT_EQ(OpenAlEaxSendSlots(s.level, s.flags, slots, &count), s.result) << s.flags;
        if (s.result == SONO_RESULT_OK) {
            EXPECT_EQ(count, s.count);
            EXPECT_EQ(slots[0], s.first);
            EXPECT_EQ(slots[1], s.second);
        }
    }
    EXPECT_EQ(OpenAlEaxMb(1.0f), 0);
    EXPECT_EQ(OpenAlEaxMb(0.5f), -602);
    // The logarithm of 0 has no finite value, so silence is given the lowest level, -10000.
    EXPECT_EQ(OpenAlEaxMb(0.0f), -10000);
}

}  // namespace
