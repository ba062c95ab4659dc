#include "Sono/src/sono_output.h"

#include <gtest/gtest.h>

#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoOutputTest : public SonoTest {};

TEST_F(SonoOutputTest, MixerEntryRefusesEmptyRequests) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    SonoOutput *output = s->output;
    int16_t buffer[64] = {};
    uint64_t clock = s->mixerClock;
    uint64_t globalClock = SonoGetGlobals()->mixClock;
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(&output->state, nullptr, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(nullptr, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    // Without a mix graph there is nothing to render.
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->mixerClock, clock);
    EXPECT_EQ(SonoGetGlobals()->mixClock, globalClock);
}

TEST_F(SonoOutputTest, SoftwareVoicesServeBothPools) {
    SonoSoftwareOutput *orphan = SonoSoftwareOutputCreate(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->CreateSoftwareVoices(4), SONO_RESULT_NOT_INITIALISED);
    orphan->Release();

    SonoSystem *s = Object(Create());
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
