#include "Sono/src/sono_output_software.h"

#include <gtest/gtest.h>

#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoOutputTest : public SonoTest {};

TEST_F(SonoOutputTest, MixerEntryRefusesEmptyRequests) {
    HSonoSystem h = Create();
    // Without the software mixer there is no graph to render.
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE | SONO_INIT_SOFTWARE_DISABLE, nullptr),
              SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    SonoOutput *output = s->output;
    int16_t buffer[64] = {};
    uint64_t clock = s->mixerClock;
    uint64_t globalClock = SonoGetGlobals()->mixClock;
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(&output->state, nullptr, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(nullptr, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->mixerClock, clock);
    EXPECT_EQ(SonoGetGlobals()->mixClock, globalClock);
}

TEST_F(SonoOutputTest, SoftwareVoicesServeBothPools) {
    SonoSoftwareOutput *orphan = SonoSoftwareOutputCreate(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->CreateSoftwareVoices(4), SONO_RESULT_NOT_INITIALISED);
    orphan->Release();

    // Software voices mix into the graph of an initialised system.
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->Init(2, 0, nullptr), SONO_RESULT_OK);
    SonoSoftwareOutput *output = SonoSoftwareOutputCreate(s);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->CreateSoftwareVoices(0), SONO_RESULT_OK);
    EXPECT_EQ(output->pool2d, nullptr);
    SonoRealChannel *voice = nullptr;
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &voice, 1, false), SONO_RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, nullptr, 1, false), SONO_RESULT_BAD_ARGUMENT);

    ASSERT_EQ(output->CreateSoftwareVoices(2), SONO_RESULT_OK);
    EXPECT_EQ(output->pool2d, output->pool3d);
    SonoRealChannel *a = nullptr;
    SonoRealChannel *b = nullptr;
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_3D, &a, 1, false), SONO_RESULT_OK);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &b, 1, false), SONO_RESULT_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->system, s);
    EXPECT_EQ(a->output, output);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &voice, 1, false), SONO_RESULT_NO_FREE_CHANNEL);
    output->Release();
}

}  // namespace

namespace {

TEST_F(SonoOutputTest, InitBuildsTheGraphRootAndUpdatesMixABlock) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    ASSERT_NE(s->soundCardUnit, nullptr);
    EXPECT_EQ(s->soundCardUnit->description.category, DSP_CATEGORY_SOUNDCARD);
    EXPECT_STREQ(s->soundCardUnit->description.name, "Sono SoundCard Unit");
    DspUnit *input = nullptr;
    DspConnection *connection = nullptr;
    DspGraphFlushRequests(&s->graph, true);  // the connection is queued until the next mix
    ASSERT_EQ(DspUnitGetInput(s->soundCardUnit, 0, &input, &connection, true), SONO_RESULT_OK);
    EXPECT_EQ(input, s->channelGroupTarget);
    EXPECT_STREQ(input->description.name, "Sono ChannelGroup Target Unit");
    ASSERT_NE(s->mixBuffer[0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mixBuffer[0]) % 16, 0u);

    uint64_t globalClock = SonoGetGlobals()->mixClock;
    ASSERT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);  // the no-sound output mixes one block
    EXPECT_EQ(s->mixerClock, 1024u);
    EXPECT_EQ(SonoGetGlobals()->mixClock - globalClock, (1024ull * 1000u << 32) / 48000u);
}

TEST_F(SonoOutputTest, LongRequestsRenderInBlocksOfSilence) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    static int16_t buffer[1500 * 2];
    for (int16_t &v : buffer)
        v = 99;
    ASSERT_EQ(SonoOutputMixerRead(&s->output->state, buffer, 1500), SONO_RESULT_OK);
    for (int i = 0; i < 1500 * 2; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(s->mixerClock, 1500u);
    EXPECT_EQ(s->graph.mixerClock, 1500u);
}

}  // namespace
