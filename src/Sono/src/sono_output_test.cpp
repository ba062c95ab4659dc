#include "Sono/src/sono_output_software.h"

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

namespace {

// A stand-in mix graph: every render writes the frame count into the block.
struct FakeUnit {
    SonoDspState state;
    int32_t category;
    FakeUnit *input;
    bool active;
    int renders;
    int rendered;
    int16_t own[4096];
};

FakeUnit *Fake(SonoDspBase *unit) {
    return reinterpret_cast<FakeUnit *>(unit);
}

SonoDspBase *FakeConstruct(int32_t category, int32_t) {
    FakeUnit *unit = static_cast<FakeUnit *>(SONO_CALLOC(sizeof(FakeUnit)));
    if (unit)
        unit->category = category;
    return reinterpret_cast<SonoDspBase *>(unit);
}
void FakeDestroy(SonoDspBase *unit) {
    SONO_FREE(unit);
}
SonoResult FakeInit(SonoDspBase *, SonoSystem *, const SonoDspDescription *) {
    return SONO_RESULT_OK;
}
SonoDspState *FakeState(SonoDspBase *unit) {
    return &Fake(unit)->state;
}
bool s_answerWithOwnBuffer = false;
SonoResult FakeRender(SonoDspBase *unit, void *buffer, uint32_t length, int32_t channels, void **outBuffer) {
    FakeUnit *u = Fake(unit);
    u->renders++;
    int16_t *target = s_answerWithOwnBuffer ? u->own : static_cast<int16_t *>(buffer);
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        target[i] = static_cast<int16_t>(length);
    *outBuffer = target;
    return SONO_RESULT_OK;
}
void FakeMarkRendered(SonoDspBase *unit) {
    Fake(unit)->rendered++;
}
SonoResult FakeAddInput(SonoDspBase *target, SonoDspBase *input) {
    Fake(target)->input = Fake(input);
    return SONO_RESULT_OK;
}
SonoResult FakeSetActive(SonoDspBase *unit, bool active) {
    Fake(unit)->active = active;
    return SONO_RESULT_OK;
}
const SonoDspUnitKinds s_fakeKinds = {FakeConstruct, FakeDestroy,     FakeInit,     FakeState,
                                      FakeRender,    FakeMarkRendered, FakeAddInput, FakeSetActive};

class SonoMixTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        SonoSetDspUnitKinds(&s_fakeKinds);
        s_answerWithOwnBuffer = false;
    }
    void TearDown() override {
        SonoTest::TearDown();
        SonoSetDspUnitKinds(nullptr);
    }
};

TEST_F(SonoMixTest, InitBuildsTheGraphRootAndUpdatesMixABlock) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    FakeUnit *card = Fake(s->soundCardUnit);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->category, 5);
    EXPECT_TRUE(card->active);
    ASSERT_NE(card->input, nullptr);
    EXPECT_EQ(card->input->category, 6);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mixBuffer[0]) % 16, 0u);

    uint64_t globalClock = SonoGetGlobals()->mixClock;
    ASSERT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);  // the no-sound output mixes one block
    EXPECT_EQ(card->renders, 1);
    EXPECT_EQ(card->rendered, 1);
    EXPECT_EQ(s->mixerClock, 1024u);
    EXPECT_EQ(SonoGetGlobals()->mixClock - globalClock, (1024ull * 1000u << 32) / 48000u);
}

TEST_F(SonoMixTest, LongRequestsRenderInBlocksAndForeignBuffersAreCopied) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    s_answerWithOwnBuffer = true;
    static int16_t buffer[1500 * 2];
    ASSERT_EQ(SonoOutputMixerRead(&s->output->state, buffer, 1500), SONO_RESULT_OK);
    EXPECT_EQ(Fake(s->soundCardUnit)->renders, 2);
    EXPECT_EQ(buffer[0], 1024);
    EXPECT_EQ(buffer[1024 * 2 - 1], 1024);
    EXPECT_EQ(buffer[1024 * 2], 1500 - 1024);
    EXPECT_EQ(buffer[1500 * 2 - 1], 1500 - 1024);
    EXPECT_EQ(s->mixerClock, 1500u);
}

}  // namespace
