// The ASIO output end to end on a registered driver: the test card library
// is registered by the system's own registration program, as a driver's
// installer does; the system lists its cards, opens one through the registry
// and the component-object calls, and mixes a tone into the buffers the
// card's own thread switches. Cards that fail at init, buffer creation, start,
// their clock or object creation leave nothing behind and the system opens
// another.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_asiolist.h"
#include "Sono/win32/src/win32/testsupport/asiocard/sonotestcard.h"

namespace {

constexpr int32_t kTonePeriod = 48;  // frames: 1 kHz at the card's rate
constexpr int32_t kToneFrames = 4800;
constexpr int16_t kToneAmplitude = 16384;

std::string s_library;
HMODULE s_card = nullptr;
SonoTestCardResetProc s_reset = nullptr;
SonoTestCardReadProc s_read = nullptr;
SonoTestCardSamplesProc s_samples = nullptr;

// The system's registration program on the card library: its exit code, or
// -1 when it could not run or did not end within a minute.
int RunRegistration(const char *options) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string line = std::string("\"") + system + "\\regsvr32.exe\" " + options + " \"" + s_library + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof(start);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return -1;
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

SonoTestCardRecord Record() {
    SonoTestCardRecord r = {};
    s_read(&r);
    return r;
}

std::vector<int32_t> Kept(int32_t channel) {
    std::vector<int32_t> out(static_cast<size_t>(SONO_TEST_CARD_KEPT));
    out.resize(size_t(s_samples(channel, 0, out.data(), SONO_TEST_CARD_KEPT)));
    return out;
}

// The first frame the tone reached; -1 before it did.
int32_t Onset(const std::vector<int32_t> &samples) {
    for (size_t k = 0; k < samples.size(); ++k)
        if (samples[k] != 0 && samples[k] != SONO_TEST_CARD_UNTOUCHED)
            return int32_t(k);
    return -1;
}

class SonoAsioCardTest : public SonoTest {
protected:
    template <typename Proc>
    static Proc Export(const char *name) {
        return reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(s_card, name)));
    }
    static void SetUpTestSuite() {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        s_library = path;
        s_library = s_library.substr(0, s_library.find_last_of('\\') + 1) + SONO_TEST_CARD_LIBRARY;
        // Held for the suite, so that what the cards saw outlives their objects.
        s_card = LoadLibraryA(s_library.c_str());
        if (!s_card || RunRegistration("/s") != 0)
            return;
        s_reset = Export<SonoTestCardResetProc>("SonoTestCardReset");
        s_read = Export<SonoTestCardReadProc>("SonoTestCardRead");
        s_samples = Export<SonoTestCardSamplesProc>("SonoTestCardSamples");
    }
    static void TearDownTestSuite() {
        if (s_card) {
            RunRegistration("/u /s");
            FreeLibrary(s_card);
        }
        s_card = nullptr;
        s_reset = nullptr;
    }
    void SetUp() override {
        SonoTest::SetUp();
        ASSERT_TRUE(s_reset && s_read && s_samples) << "the card library " << s_library << " did not register";
        AsioSetPlatform(nullptr);  // the system's registry
        s_reset();
    }
    void TearDown() override {
        for (HSonoSystem h : systems)
            EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        systems.clear();
        EXPECT_EQ(Record().live, 0) << "a card object was not released";
        SonoTest::TearDown();
    }

    // The system's driver index of each card, by the name the list gives.
    std::vector<int32_t> CardIndices(HSonoSystem h) {
        std::vector<int32_t> found(SONO_TEST_CARD_KINDS, -1);
        int32_t count = 0;
        EXPECT_EQ(SonoSystemGetNumDrivers(h, &count), SONO_RESULT_OK);
        for (int32_t i = 0; i < count; ++i) {
            char name[128] = {};
            EXPECT_EQ(SonoSystemGetDriverName(h, i, name, sizeof(name), nullptr), SONO_RESULT_OK);
            for (int32_t k = 0; k < SONO_TEST_CARD_KINDS; ++k)
                if (std::strcmp(name, kSonoTestCards[k].description) == 0)
                    found[size_t(k)] = i;
        }
        return found;
    }

    HSonoSystem CreateOnCard(SonoTestCardKind kind) {
        HSonoSystem h = Create();
        EXPECT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_ASIO), SONO_RESULT_OK);
        const std::vector<int32_t> cards = CardIndices(h);
        EXPECT_GE(cards[size_t(kind)], 0) << kSonoTestCards[kind].description << " is not listed";
        Object(h)->SetDriver(cards[size_t(kind)]);
        return h;
    }

    // Plays a tone through the card and checks what the card received.
    void PlayTone(SonoTestCardKind kind);

    // Waits, updating the system as a game's frame does, until the card has
    // switched `count` more buffers.
    bool SwitchesPass(HSonoSystem h, int32_t count) {
        const int32_t target = Record().switches + count;
        return SonoTestWaitFor([&] {
            SonoSystemUpdate(h);
            return Record().switches >= target;
        });
    }
};

TEST_F(SonoAsioCardTest, ARegisteredCardPlaysAToneThroughItsBufferSwitches) {
    HSonoSystem listing = Create();
    ASSERT_EQ(SonoSystemSetOutput(listing, SONO_OUTPUT_ASIO), SONO_RESULT_OK);
    const std::vector<int32_t> cards = CardIndices(listing);
    for (int32_t k = 0; k < SONO_TEST_CARD_KINDS; ++k)
        EXPECT_GE(cards[size_t(k)], 0) << kSonoTestCards[k].description << " is not listed";
    // With and without time information in the switches (without, the host
    // asks the card for its sample position from the card's own thread).
    for (SonoTestCardKind kind : {SONO_TEST_CARD_GOOD, SONO_TEST_CARD_PLAIN}) {
        SCOPED_TRACE(kSonoTestCards[kind].description);
        s_reset();
        PlayTone(kind);
    }
}

void SonoAsioCardTest::PlayTone(SonoTestCardKind kind) {
    HSonoSystem h = CreateOnCard(kind);
    // Asked for 44.1 kHz 16-bit: the card's clock and the float mix win.
    Object(h)->sampleRate = 44100;
    int window = 0;
    ASSERT_EQ(SonoSystemInit(h, 8, 0, &window), SONO_RESULT_OK);
    int32_t rate = 0, format = 0, channels = 0;
    ASSERT_EQ(SonoSystemGetSoftwareFormat(Object(h), &rate, &format, &channels, nullptr, nullptr, nullptr),
              SONO_RESULT_OK);
    EXPECT_EQ(rate, SONO_TEST_CARD_RATE);
    EXPECT_EQ(format, SONO_FORMAT_FLOAT);
    ASSERT_EQ(channels, 2);
    SonoTestCardRecord seen = Record();
    EXPECT_STREQ(seen.calls, "init buffers start");
    EXPECT_EQ(seen.systemReference, reinterpret_cast<uintptr_t>(&window));
    EXPECT_EQ(seen.hostVersion, 2);
    EXPECT_EQ(seen.timeInfo, kind == SONO_TEST_CARD_GOOD);

    // A looping 1 kHz tone at the card's rate, so that no resampling blurs it.
    std::vector<int16_t> tone(kToneFrames);
    for (int32_t k = 0; k < kToneFrames; ++k)
        tone[size_t(k)] = int16_t(std::lround(kToneAmplitude * std::sin(2 * M_PI * (k + 0.5) / kTonePeriod)));
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = uint32_t(tone.size() * sizeof(int16_t));
    info.channels = 1;
    info.defaultFrequency = SONO_TEST_CARD_RATE;
    info.format = SONO_FORMAT_PCM16;
    HSonoSound sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(h, reinterpret_cast<const char *>(tone.data()),
                                    SONO_MODE_LOOP_NORMAL | SONO_MODE_2D | SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY,
                                    &info, &sound),
              SONO_RESULT_OK);
    // What the card keeps starts here, so that the tone is well inside it.
    s_reset();
    HSonoChannel channel = 0;
    ASSERT_EQ(SonoSystemPlaySound(h, -1, sound, false, &channel), SONO_RESULT_OK);
    constexpr int32_t kSettle = 1024, kLook = 20 * kTonePeriod;
    int32_t onset = -1;
    ASSERT_TRUE(SonoTestWaitFor([&] {
        SonoSystemUpdate(h);
        onset = Onset(Kept(0));
        return onset >= 0 && Record().framesKept >= onset + kSettle + kLook + kTonePeriod;
    })) << "the tone did not reach the card; switches: " << Record().switches;

    const std::vector<int32_t> left = Kept(0), right = Kept(1);
    // Every switch wrote the half the card handed over: nothing before the
    // tone was left untouched.
    for (int32_t k = 0; k < onset; ++k)
        ASSERT_EQ(left[size_t(k)], 0) << k;
    // A centred 1 kHz sine of the tone's level on both channels: two sign
    // changes per period, one period repeating the last.
    int32_t signChanges = 0;
    double peak = 0;
    const int32_t from = onset + kSettle;
    for (int32_t k = from; k < from + kLook; ++k) {
        ASSERT_EQ(left[size_t(k)], right[size_t(k)]) << k;
        EXPECT_NEAR(double(left[size_t(k) + kTonePeriod]), double(left[size_t(k)]), 65536.0) << k;
        signChanges += (left[size_t(k)] < 0) != (left[size_t(k) + 1] < 0);
        peak = std::max(peak, std::fabs(double(left[size_t(k)])));
    }
    EXPECT_EQ(signChanges, 2 * kLook / kTonePeriod);
    // The tone is at half scale; a centred mono sound loses at most 3 dB a side.
    EXPECT_GT(peak, 0.5 * 0.7 * 2147483648.0);
    EXPECT_LT(peak, 0.5 * 1.01 * 2147483648.0);
    // The card's outputs past the system's two channels get nothing.
    for (int32_t c = 2; c < SONO_TEST_CARD_OUTPUTS; ++c) {
        const std::vector<int32_t> other = Kept(c);
        ASSERT_FALSE(other.empty());
        EXPECT_EQ(other.back(), SONO_TEST_CARD_UNTOUCHED) << c;
    }

    ASSERT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    std::erase(systems, h);
    seen = Record();
    EXPECT_STREQ(seen.calls, "stop dispose release");
    EXPECT_EQ(seen.readySwitches, seen.switches);
    EXPECT_EQ(seen.positionAsks, kind == SONO_TEST_CARD_PLAIN ? seen.switches : 0);
    EXPECT_EQ(seen.live, 0);
}

TEST_F(SonoAsioCardTest, ACardThatFailsLeavesNothingAndTheSystemOpensAnother) {
    struct Case {
        SonoTestCardKind kind;
        SonoResult result;
        const char *calls;  // what the failing card saw
    };
    const Case cases[] = {
        {SONO_TEST_CARD_NO_INIT, SONO_RESULT_OUTPUT_INIT_FAILED, "init"},
        {SONO_TEST_CARD_NO_BUFFERS, 56, "init buffers"},
        // The system undoes its init: the card is stopped, its buffers go.
        {SONO_TEST_CARD_NO_START, 57, "init buffers start stop dispose release"},
        // A mix at 0 Hz would take every sound's pitch to infinity.
        {SONO_TEST_CARD_NO_CLOCK, SONO_RESULT_OUTPUT_INIT_FAILED, "init"},
        {SONO_TEST_CARD_REMOVED, SONO_RESULT_OUTPUT_INIT_FAILED, "refused"},
        {SONO_TEST_CARD_BOASTING, SONO_RESULT_OUTPUT_INIT_FAILED, "init"},
        {SONO_TEST_CARD_HUGE_BLOCK, SONO_RESULT_OUTPUT_INIT_FAILED, "init"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kSonoTestCards[c.kind].description);
        s_reset();
        HSonoSystem h = CreateOnCard(c.kind);
        EXPECT_EQ(SonoSystemInit(h, 8, 0, nullptr), c.result);
        EXPECT_STREQ(Record().calls, c.calls);
        // The same system on the good card: the failed one is let go first.
        Object(h)->SetDriver(CardIndices(h)[SONO_TEST_CARD_GOOD]);
        s_reset();
        ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
        EXPECT_TRUE(SwitchesPass(h, 4));
        EXPECT_EQ(Record().live, 1);
        ASSERT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        systems.clear();
        EXPECT_EQ(Record().live, 0);
    }
}

}  // namespace
