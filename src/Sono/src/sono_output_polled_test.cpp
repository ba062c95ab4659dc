/*
 * Tests the choice of output type and the outputs that need no sound device. The fixture cases
 * create a system, pick or build an output, and then drive it by update calls under a clock the
 * test sets, or check the file it leaves behind. The no-sound case also waits for the mixer thread
 * after each update, so its results do not depend on thread timing. The last cases cover emulated
 * voices and a system without the software mixer.
 */
#include "Sono/src/sono_output_polled.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Sono/src/sono_channel_emulated.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_output_emulated.h"
#include "Sono/src/sono_output_wavwriter.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class OutputChoiceTest : public SonoTest {};

TEST(OutputChoice, OperatingSystemVersionPicksTheOutputType) {
    // 5 lies just below the boundary, 6 on it, and 10 shows that later versions stay with the
    // newer output.
    const struct {
        int32_t major;
        int32_t type;
    } cases[] = {{5, SONO_OUTPUT_DSOUND}, {6, SONO_OUTPUT_WASAPI}, {10, SONO_OUTPUT_WASAPI}};
    for (const auto &c : cases)
        EXPECT_EQ(SonoDefaultOutputTypeFor(c.major), c.type) << c.major;
    EXPECT_EQ(SonoGetDefaultOutputType(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(OutputChoiceTest, DevicelessDescriptionsAndTheObjectsTheFactoryMakes) {
    const struct {
        const OutputDescription *d;
        int32_t type;
        int32_t pulls;
        const char *driver;
    } cases[] = {{SonoOutputNoSoundGetDescription(), 2, 1, "NoSound Driver"},
                 {SonoOutputWavWriterGetDescription(), 5, 0, "sonooutput.wav"}};
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->SetUpPlugins(), SONO_RESULT_OK);
    for (const auto &c : cases) {
        EXPECT_EQ(c.d->outputType, c.type);
        EXPECT_EQ(c.d->mixerPulls, c.pulls);
        EXPECT_EQ(c.d->version, 0x00010100u);
        SonoOutput *output = nullptr;
        ASSERT_EQ(s->pluginFactory->CreateOutput(c.d, &output), SONO_RESULT_OK);
        // The class of the object follows from mixerPulls: 1 for no-sound gives a polled output, 0
        // for the wave writer gives the plain one.
        EXPECT_EQ(dynamic_cast<SonoOutputPolled *>(output) != nullptr, c.pulls == 1) << c.type;
        int32_t count = 0;
        EXPECT_EQ(output->description.CountDrivers(&output->state, &count), SONO_RESULT_OK);
        EXPECT_EQ(count, 1);
        // Room for five characters and the terminator, so the names come back as "NoSou" and
        // "sonoo".
        char name[6] = {};
        output->description.DriverName(&output->state, 0, name, sizeof(name));
        EXPECT_EQ(std::string(name), std::string(c.driver).substr(0, 5));  // bounded by the buffer
        // The hook adds its bits to what is already there: 0x01 with 0xFC gives 0xFD.
        uint32_t caps = 0x1;
        output->description.DriverCaps(&output->state, 0, &caps);
        EXPECT_EQ(caps, 0xFDu);
        output->Release();
    }
}

// The real-time no-sound output: the mixer thread (woken by each update here)
// mixes every block the clock says the ring has played.
TEST_F(OutputChoiceTest, NoSoundMixerThreadFollowsTheClock) {
    SonoSystem *s = Object(Create());
    // The output type has to be set before Init, which opens and starts the chosen output.
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_NOSOUND), SONO_RESULT_OK);
    ASSERT_EQ(s->Init(4, SONO_INIT_MIXER_SIGNALLED, nullptr), SONO_RESULT_OK);
    auto *polled = dynamic_cast<SonoOutputPolled *>(s->output);
    ASSERT_NE(polled, nullptr);
    ASSERT_TRUE(polled->polled.signalled);
    // 43 ms at 48 kHz: 2064 samples played, so blocks 0 and 1 are done.
    SetMicroseconds(1000000 + 43000);
    // Waiting on passDone lets the woken thread finish its pass before the clock is read again.
    // The limit of four rounds ends the loop even if the mixer makes no progress.
    for (int i = 0; i < 4 && s->mixerClock < 2048; ++i) {
        ASSERT_EQ(s->Update(), SONO_RESULT_OK);
        ASSERT_EQ(SonoSemaphoreWait(polled->polled.passDone), SONO_RESULT_OK);
    }
    // Two blocks of 1024 samples; the 16 samples played beyond 2048 belong to block 2, which is
    // not finished yet.
    EXPECT_EQ(s->mixerClock, 2048u);
    EXPECT_EQ(polled->polled.blockCursor, 2);
}

TEST_F(OutputChoiceTest, WavWriterWritesABlockPerUpdateIntoTheNamedFile) {
    // The process id keeps test runs that go on at the same time from writing to one file.
    const std::string path = testing::TempDir() + "sono_writer_" + std::to_string(getpid()) + ".wav";
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
    // The extra driver data of Init is the file name for this output.
    ASSERT_EQ(s->Init(4, 0, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
    void *handle = nullptr;
    // The native handle is the open file, so a non-null value shows that Init has already started
    // the writer.
    ASSERT_EQ(s->output->description.NativeHandle(&s->output->state, &handle), SONO_RESULT_OK);
    EXPECT_NE(handle, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s->Update(), SONO_RESULT_OK);
    // Closing comes before the file is read, because the header gets its final sizes when the
    // writer stops.
    ASSERT_EQ(s->Close(false), SONO_RESULT_OK);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t header[68] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof(header), f), sizeof(header));
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    std::remove(path.c_str());
    // 4 x 1024 x 2 x 2 is 16384 bytes, which makes the whole file 16452 with its 68-byte header.
    const uint32_t data = 4u * 1024u * 2u * 2u;  // 3 updates and the one close runs, 16-bit stereo
    EXPECT_EQ(size, long(68 + data));
    // The data size is stored low byte first at offset 64. 16384 is 0x4000, so byte 65 holds 0x40
    // and the three bytes read here are enough.
    EXPECT_EQ(header[64] | header[65] << 8 | header[66] << 16, int(data));
}

TEST_F(OutputChoiceTest, EmulatedOutputHandsOutSilentVoices) {
    SonoOutputEmulated *orphan = SonoOutputEmulatedCreate(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Init(2, nullptr), SONO_RESULT_NOT_INITIALISED);
    orphan->Release();

    SonoSystem *s = Object(Create());
    SonoOutputEmulated *none = SonoOutputEmulatedCreate(s);
    // Asking for no voices succeeds without making a pool.
    EXPECT_EQ(none->Init(0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(none->voicePool, nullptr);
    none->Release();

    ASSERT_EQ(s->Init(3, 0, nullptr), SONO_RESULT_OK);
    auto *emulated = static_cast<SonoOutputEmulated *>(s->emulatedOutput);
    ASSERT_EQ(emulated->voiceCount, 3);
    SonoRealChannel *voice = nullptr;
    ASSERT_EQ(emulated->GetFreeVoice(SONO_MODE_3D, &voice, 1, false), SONO_RESULT_OK);
    bool isVirtual = false;
    // An emulated voice reports itself as virtual, yet it still has a head unit, so callers can
    // treat it like a voice that sounds.
    EXPECT_EQ(voice->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_TRUE(isVirtual);
    DspUnit *head = nullptr;
    EXPECT_EQ(voice->GetHeadUnit(&head), SONO_RESULT_OK);
    EXPECT_NE(head, nullptr);
}

TEST_F(OutputChoiceTest, UnitsNeedTheDspGraph) {
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->Init(2, SONO_INIT_SOFTWARE_DISABLE, nullptr), SONO_RESULT_OK);
    DspDescription d{};
    d.category = DSP_CATEGORY_EFFECT;
    DspUnit *unit = nullptr;
    // The description is acceptable; the refusal comes from the init flag that leaves out the
    // software mixer. A null system is told apart as a bad argument.
    EXPECT_EQ(SonoSystemCreateUnit(s, &d, &unit, true), SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(SonoSystemCreateUnit(nullptr, &d, &unit, true), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
