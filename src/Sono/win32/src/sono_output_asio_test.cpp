// The ASIO output over a driver of our own: what each buffer switch writes
// into the driver's channel buffers, by sample type and channel map, and what
// it records from the inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/win32/src/sono_output_asio.h"

namespace {

// Frames in one half of a driver buffer. GetBufferSize gives this one value as minimum, maximum
// and preferred size, so the output has no other size to choose.
constexpr int32_t kBlock = 8;
// Output channel n has type kOutTypes[n]; channel 4 lies past a 4-channel mix.
const int32_t kOutTypes[] = {0, 19, 4, 8, 3};
const int32_t kInTypes[] = {16, 2};

// A driver without a thread: Start and Stop just flip a flag, and the tests call AsioBufferSwitch
// themselves, so each block is processed at a known point.
class Card : public CAsioDriver {
public:
    bool Init(void *) override { return true; }
    void GetDriverName(char name[32]) override { std::snprintf(name, 32, "card"); }
    int32_t GetDriverVersion() override { return 1; }
    void GetErrorMessage(char text[124]) override { text[0] = 0; }
    int32_t Start() override { return started = true, 0; }
    int32_t Stop() override { return started = false, 0; }
    // The counts have to equal the lengths of kInTypes and kOutTypes, because GetChannelInfo
    // indexes those arrays without a check.
    int32_t GetChannels(int32_t *in, int32_t *out) override {
        *in = 2;
        *out = 5;
        return 0;
    }
    int32_t GetBufferSize(int32_t *a, int32_t *b, int32_t *c, int32_t *d) override {
        *a = *b = *c = kBlock;
        *d = 1;
        return 0;
    }
    int32_t GetSampleRate(double *rate) override {
        *rate = 48000.0;
        return 0;
    }
    int32_t GetSamplePosition(int64_t *s, int64_t *t) override {
        *s = *t = 0;
        return 0;
    }
    int32_t GetChannelInfo(AsioChannelInfo *info) override {
        info->type = info->isInput ? kInTypes[info->channel] : kOutTypes[info->channel];
        std::snprintf(info->name, sizeof(info->name), "%s %d", info->isInput ? "in" : "out", info->channel);
        return 0;
    }
    int32_t CreateBuffers(AsioBufferInfo *infos, int32_t count, int32_t, const AsioCallbacks *) override {
        // Each channel gets two halves of 64 bytes, enough for 8 frames of the widest type, a
        // double. The 0x7F fill marks bytes that nobody has written. Half b of entry i is memory[i
        // * 2 + b], so entry 1 owns vectors 2 and 3.
        memory.assign(size_t(count) * 2, std::vector<uint8_t>(kBlock * 8, 0x7F));
        for (int32_t i = 0; i < count; ++i)
            for (int b = 0; b < 2; ++b)
                infos[i].buffers[b] = memory[size_t(i) * 2 + size_t(b)].data();
        return 0;
    }
    int32_t DisposeBuffers() override { return 0; }
    // The comma operator counts the call and then returns 0 for success.
    int32_t OutputReady() override { return ++readyNotices, 0; }
    void Release() override { delete this; }

    bool started = false;
    int readyNotices = 0;
    std::vector<std::vector<uint8_t>> memory;
};

// The card made last. It deletes itself in Release, so this pointer must not be used after that.
Card *s_card = nullptr;

const AsioPlatform kOneCard = {
    [](int32_t i, char *name, size_t cap) { return i == 0 && std::snprintf(name, cap, "Card") > 0; },
    [](const char *, const char *value, char *out, size_t cap) {
        // strcmp gives 0 on a match, so the value "clsid" yields the identifier and any other
        // value yields the name.
        return std::snprintf(out, cap, "%s",
                             std::strcmp(value, "clsid") ? "Test Card" : "{01020304-0506-0708-090A-0B0C0D0E0F10}") > 0;
    },
    [](int32_t i, char *name, size_t cap) {
        // The same identifier as the "clsid" value above, with its letters in lower case. Index 1
        // and up return false, which ends the list after one driver.
        return i == 0 && std::snprintf(name, cap, "{01020304-0506-0708-090a-0b0c0d0e0f10}") > 0;
    },
    [](const char *, char *path, size_t cap) { return std::snprintf(path, cap, "/card.so") > 0; },
    [](const char *) { return true; },
    [](const uint8_t *, CAsioDriver **out) -> int32_t {
        *out = s_card = new Card();
        return 0;
    },
};

// Mix channel c of frame k.
float MixValue(int32_t k, int32_t c) {
    // Sums of 1/8 and 1/128 steps are exact in a float, so the tests can compare with equality.
    // Frame 1 of channel 0 is 0.1328125, which is 4352 as a 16-bit sample; the largest value,
    // 0.5546875, stays below full scale.
    return float(c + 1) * 0.125f + float(k) * 0.0078125f;
}

// Length counts frames, and the stride of 4 has to match the 4 mix channels that SetUp passes to
// OpenBasic.
SonoResult FakeMix(SonoOutputState *, void *buffer, uint32_t length) {
    auto *f = static_cast<float *>(buffer);
    for (uint32_t k = 0; k < length; ++k)
        for (int32_t c = 0; c < 4; ++c)
            f[k * 4 + uint32_t(c)] = MixValue(int32_t(k), c);
    return SONO_RESULT_OK;
}

class AsioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform has to be in place before OpenBasic, which finds its driver through it.
        AsioSetPlatform(&kOneCard);
        output = SonoOutputCreate(AsioGetDescription(), nullptr);
        state = &output->state;
        state->readFromMixer = FakeMix;
        d = AsioGetDescription();
        // Asks for 44100 and format 2 on purpose: the card's own rate of 48000 and format 5 have
        // to come back through the same variables.
        int32_t rate = 44100, format = 2;
        ASSERT_EQ(d->OpenBasic(state, -1, 0, &rate, 4, &format, 1024, 4, nullptr), SONO_RESULT_OK);
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(format, 5);
        a = AsioOutputOf(state);
    }
    void TearDown() override {
        // Close needs the state inside output, so it comes before Release; the platform is put
        // back last.
        d->Close(state);
        output->Release();
        AsioSetPlatform(nullptr);
    }
    const uint8_t *Out(int32_t channel, int index) const {
        // Inputs come first in bufferInfos, so with 2 inputs output channel 0 is entry 2.
        return static_cast<const uint8_t *>(a->bufferInfos[a->inputs + channel].buffers[index]);
    }

    SonoOutput *output = nullptr;
    SonoOutputState *state = nullptr;
    const OutputDescription *d = nullptr;
    AsioOutput *a = nullptr;
};

TEST_F(AsioOutputTest, SwitchConvertsTheMixPerChannelType) {
    ASSERT_EQ(a->channelNameCount, 5);
    EXPECT_STREQ(a->channelNames[2], "out 2");
    ASSERT_EQ(d->Start(state), SONO_RESULT_OK);
    EXPECT_TRUE(s_card->started);
    // Index 1 picks the second half of the double buffer, so the checks below read Out(channel,
    // 1).
    AsioBufferSwitch(1, 1);
    for (int32_t k = 0; k < kBlock; ++k) {
        int16_t i16;
        std::memcpy(&i16, Out(0, 1) + k * 2, 2);
        EXPECT_EQ(i16, int16_t(MixValue(k, 0) * 32768.0f)) << k;
        float f32;
        std::memcpy(&f32, Out(1, 1) + k * 4, 4);
        EXPECT_EQ(f32, MixValue(k, 1));
        double f64;
        std::memcpy(&f64, Out(2, 1) + k * 8, 8);
        EXPECT_EQ(f64, double(MixValue(k, 2)));
        uint32_t container;
        std::memcpy(&container, Out(3, 1) + k * 4, 4);
        EXPECT_EQ(container, 0u);  // containers of fewer bits get silence
        EXPECT_EQ(Out(4, 1)[k], 0x7F);  // past the mix's channels: untouched
    }
    EXPECT_EQ(Out(0, 0)[0], 0x7F);  // the other half of the double buffer waits
    EXPECT_EQ(s_card->readyNotices, 2);  // asked once at open, told once per switch

    a->channelMap[1] = ASIO_MAP_NONE;
    // Output 0 now takes mix channel 2, whose first frame is 0.375, or 12288 in 16 bits. Output 1,
    // mapped to no channel, must get zeros rather than keep its old bytes.
    a->channelMap[0] = 2;
    AsioBufferSwitch(0, 1);
    int16_t first;
    std::memcpy(&first, Out(0, 0), 2);
    EXPECT_EQ(first, int16_t(MixValue(0, 2) * 32768.0f));
    for (int32_t k = 0; k < kBlock * 4; ++k)
        ASSERT_EQ(Out(1, 0)[k], 0) << k;
    ASSERT_EQ(d->Stop(state), SONO_RESULT_OK);
    EXPECT_FALSE(s_card->started);
}

TEST_F(AsioOutputTest, RecordingTakesTheSoundsChannelsAndStopsWhenFull) {
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    auto *sound = new (memory) SonoSound();
    sound->channels = 1;
    sound->length = 100;
    EXPECT_EQ(d->recordStart(state, 0, nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(d->recordStart(state, 0, sound, 0), SONO_RESULT_OK);
    // Set by hand, since the test calls the description's recordStart directly; the buffer switch
    // clears it once the ring is full.
    output->recording = true;
    // Input 0 (16-bit) counts up; input 1 must not reach a mono ring.
    for (int index = 0; index < 2; ++index) {
        auto *in0 = static_cast<int16_t *>(a->bufferInfos[0].buffers[index]);
        for (int32_t k = 0; k < kBlock; ++k)
            in0[k] = int16_t((index * kBlock + k) * 256);
    }
    AsioBufferSwitch(0, 1);
    EXPECT_TRUE(output->recording);
    AsioBufferSwitch(1, 1);
    EXPECT_FALSE(output->recording);  // two blocks fill the ring
    uint32_t cursor = 0;
    ASSERT_EQ(d->recordGetPosition(state, &cursor), SONO_RESULT_OK);
    EXPECT_EQ(cursor, uint32_t(2 * kBlock));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(d->recordLock(state, 0, 2 * kBlock * 4, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    const auto *ring = static_cast<const float *>(p1);
    // Sample k was stored as k * 256, so the last one, 3840, reads back as 0.1171875.
    for (int32_t k = 0; k < 2 * kBlock; ++k)
        EXPECT_FLOAT_EQ(ring[k], float(k * 256) / 32768.0f) << k;
    // Sixteen mono floats take 64 bytes, so a lock that starts at byte 64 lies past the ring's
    // end.
    EXPECT_EQ(d->recordLock(state, 2 * kBlock * 4, 4, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    // The output must let go of the sound before its memory is destroyed, as TearDown still closes
    // the output afterwards.
    output->recordSound = nullptr;
    sound->~SonoSound();
    SONO_FREE(memory);
}

TEST(AsioMessages, AnswerTheSelectorsTheHostKnows) {
    struct Case {
        int32_t selector, value, answer;
    };
    // Selector 1 asks whether the selector given in value is supported; the others are sent as
    // themselves. Selector 4 is thus answered 0 both ways.
    const Case cases[] = {{1, 2, 1}, {1, 4, 0}, {1, 9, 1}, {1, 10, 0}, {2, 0, 2}, {3, 0, 1}, {4, 0, 0}, {7, 0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(AsioMessage(c.selector, c.value, nullptr, nullptr), c.answer) << c.selector << "/" << c.value;
}

}  // namespace
