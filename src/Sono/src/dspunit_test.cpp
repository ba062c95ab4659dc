/*
 * Checks the unit graph end to end: joining and cutting units, refusals, buffers by depth,
 * finished and silent state, parameters, and the sums that mixing gives. The fixture builds on a
 * shared graph fixture and adds a notification callback that records its last call. Tests wire a
 * few units together, run a pass over the root or call a unit directly, and compare the result
 * with values worked out by hand. Queued requests change nothing in the input and output lists
 * until a flush, which a query with its lock argument set performs first, so several tests look at
 * the graph on both sides of that query.
 */
#include "Sono/src/dspunit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Sono/src/dspgraph.h"
#include "Sono/src/testsupport/dsptest.h"

namespace {

using dsptest::Signal;

// Notify is a plain function with no pointer to the fixture, so what it receives has to land in
// static members, where only the latest notification is kept.
class UnitTest : public dsptest::GraphTest {
  protected:
    static void Notify(SonoSystem *, int code, void *a, void *b) {
        s_code = code;
        s_a = a;
        s_b = b;
    }
    // The statics outlive a single test, so they are cleared here; otherwise a cycle reported in
    // an earlier test could satisfy a later check. The value -1 stands for no notification.
    void SetUp() override {
        GraphTest::SetUp();
        s_code = -1;
        s_a = s_b = nullptr;
        graph.notify = Notify;
    }
    static int s_code;
    static void *s_a;
    static void *s_b;
};
int UnitTest::s_code;
void *UnitTest::s_a;
void *UnitTest::s_b;

// The count starts at -1, which no list can have, so a query that fails without writing shows up
// in the caller's comparison too. EXPECT is used because ASSERT cannot return from a function with
// a result.
int Inputs(DspUnit *u, bool lock) {
    int n = -1;
    EXPECT_EQ(DspUnitGetNumInputs(u, &n, lock), SONO_RESULT_OK);
    return n;
}

TEST_F(UnitTest, QueuedInputExistsFromTheNextFlush) {
    DspUnit *a = Mixer(), *b = Mixer();
    DspConnection *c = nullptr;
    ASSERT_EQ(DspUnitAddInput(a, b, &c), SONO_RESULT_OK);
    ASSERT_NE(c, nullptr);
    // The caller already holds the connection at this point although the edge is not yet in the
    // unit's inputs.
    EXPECT_EQ(a->numInputs, 0);
    EXPECT_EQ(Inputs(a, true), 1);  // the locking query flushes first
    DspUnit *in = nullptr;
    DspConnection *got = nullptr;
    ASSERT_EQ(DspUnitGetInput(a, 0, &in, &got, true), SONO_RESULT_OK);
    EXPECT_EQ(in, b);
    EXPECT_EQ(got, c);
    EXPECT_EQ(DspUnitGetInput(a, 1, &in, &got, true), SONO_RESULT_BAD_ARGUMENT);
    // Unit a feeds nothing, and a missing output is reported with a different code from the
    // missing input above, so callers cannot test for one code in both directions.
    EXPECT_EQ(DspUnitGetOutput(a, 0, &in, &got, true), SONO_RESULT_INTERNAL);
    ASSERT_EQ(DspUnitGetOutput(b, 0, &in, &got, true), SONO_RESULT_OK);
    EXPECT_EQ(in, a);
}

TEST_F(UnitTest, CycleIsRefusedNotifiedAndLeaksNothing) {
    DspUnit *a = Mixer(), *b = Mixer(), *c = Mixer();
    Connect(a, b);
    Connect(b, c);
    int freeBefore = 0;
    // The free list is a ring closed by the pool's own node, so the walk ends on meeting that node
    // again. It is counted after the two good connections, leaving the refused ones as the only
    // thing that could change it.
    for (DspPoolNode *n = graph.connectionPool.free.next; n != &graph.connectionPool.free; n = n->next)
        ++freeBefore;
    // Immediate and queued forms both refuse c -> a.
    EXPECT_EQ(DspUnitConnect(c, a, true, nullptr, nullptr, true), SONO_RESULT_DSP_CONNECTION_REFUSED);
    // The notification names the unit that asked for the input first and the refused input second,
    // in the order of the call.
    EXPECT_EQ(s_code, SONO_NOTIFY_DSP_CYCLE);
    EXPECT_EQ(s_a, c);
    EXPECT_EQ(s_b, a);
    // Cleared so that the next check proves a second notification from the queued path, not the
    // one just seen.
    s_code = -1;
    // A queued request succeeds even when it will form a cycle, because the check comes with the
    // flush. The caller learns of the refusal only through the notification and the unchanged
    // count.
    ASSERT_EQ(DspUnitAddInput(c, a, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(Inputs(c, true), 0);
    EXPECT_EQ(s_code, SONO_NOTIFY_DSP_CYCLE);
    EXPECT_EQ(a->numOutputs, 0);
    int freeAfter = 0;
    for (DspPoolNode *n = graph.connectionPool.free.next; n != &graph.connectionPool.free; n = n->next)
        ++freeAfter;
    // A refused request that kept its connection would leave this count lower than before.
    EXPECT_EQ(freeAfter, freeBefore);
    // A self-loop is a cycle too.
    EXPECT_EQ(DspUnitConnect(a, a, true, nullptr, nullptr, true), SONO_RESULT_DSP_CONNECTION_REFUSED);
}

TEST_F(UnitTest, CategoryRulesRefuseConnections) {
    DspUnit *card = Unit(dsptest::Description("card", DSP_CATEGORY_SOUNDCARD, 2));
    DspUnit *mix = Mixer();
    // The cycle check is switched off in these calls, so a refusal can come only from the other
    // connection rules.
    EXPECT_EQ(DspUnitConnect(mix, card, false, nullptr, nullptr, true), SONO_RESULT_DSP_CONNECTION_REFUSED);
    DspUnit *stream = Unit(dsptest::Description("stream", DSP_CATEGORY_STREAM));
    DspUnit *shared = Mixer();
    // The shared unit already feeds mix when the stream asks for it, and the stream's request is
    // refused.
    Connect(mix, shared);
    EXPECT_EQ(DspUnitConnect(stream, shared, false, nullptr, nullptr, true), SONO_RESULT_DSP_CONNECTION_REFUSED);
    EXPECT_EQ(DspUnitConnect(mix, nullptr, false, nullptr, nullptr, true), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(Mixer()->setInput(mix), SONO_RESULT_DSP_CONNECTION_REFUSED);
}

TEST_F(UnitTest, DescriptionIsCheckedByCategory) {
    DspUnit *u = Mixer();
    // Set by hand so that the flag check after the table can show it being cleared.
    u->flags |= DSP_FLAG_INSERTED;
    // Limits on the channel count depend on the category: 3 is too many for category 0 while 9
    // passes for category 5, and category 4 refuses 0 but takes 1.
    struct Case {
        int category, channels;
        SonoResult want;
    } cases[] = {{0, 2, SONO_RESULT_OK},  {0, 3, SONO_RESULT_TOO_MANY_CHANNELS}, {4, 0, SONO_RESULT_BAD_ARGUMENT},
                 {4, 1, SONO_RESULT_OK},  {5, 9, SONO_RESULT_OK},                {7, 2, SONO_RESULT_BAD_ARGUMENT},
                 {8, 0, SONO_RESULT_BAD_ARGUMENT}, {0, -1, SONO_RESULT_BAD_ARGUMENT}};
    for (const Case &c : cases) {
        DspDescription d = dsptest::Description("x", c.category, c.channels);
        // The qualified name bypasses virtual dispatch, so the base class check runs whatever
        // class the unit has.
        EXPECT_EQ(u->DspUnit::setDescription(&d), c.want) << c.category << "/" << c.channels;
    }
    EXPECT_EQ(u->flags & (DSP_FLAG_ACTIVE | DSP_FLAG_INSERTED), 0u);
    EXPECT_EQ(u->state.speakerMask, 0xFFFF);
    EXPECT_EQ(u->DspUnit::setDescription(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(UnitTest, DepthsGiveEachLevelItsBuffer) {
    DspUnit *root = Root(), *mid = Mixer(), *leaf = Mixer();
    Connect(root, mid);
    Connect(mid, leaf);
    EXPECT_EQ(mid->depth, 1);
    EXPECT_EQ(leaf->depth, 2);
    // A unit mixes into the buffer one level below its own depth: mid at depth 1 uses buffer 2,
    // which keeps it from overwriting the buffer its reader is mixing into.
    EXPECT_EQ(root->mixBuffer, graph.depthBuffers[1]);
    EXPECT_EQ(mid->mixBuffer, graph.depthBuffers[2]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mid->mixBuffer) % 16, 0u);
    // A second output gives the unit a private buffer and keeps its deepest position.
    DspUnit *side = Mixer();
    Connect(root, side);
    // Both routes to leaf are two edges long, so its depth stays 2. With two readers its result
    // must outlast work done by other units on the same level, hence the private buffer.
    Connect(side, leaf);
    EXPECT_NE(leaf->privateBuffer, nullptr);
    EXPECT_EQ(leaf->depth, 2);
    // Back to one reader, the leaf gives up its private buffer. Cutting the same edge again finds
    // nothing and says so.
    ASSERT_EQ(DspUnitDisconnectFrom(side, leaf, nullptr, true), SONO_RESULT_OK);
    EXPECT_EQ(leaf->privateBuffer, nullptr);
    EXPECT_EQ(DspUnitDisconnectFrom(side, leaf, nullptr, true), SONO_RESULT_DSP_NOT_CONNECTED);
}

TEST_F(UnitTest, SharedInputRunsOncePerPassForBothReaders) {
    DspUnit *root = Root(), *a = Mixer(), *b = Mixer();
    Signal sine{Signal::kSine, 0.5f, 64, 2};
    DspUnit *gen = Generator(&sine);
    Connect(root, a);
    Connect(root, b);
    Connect(a, gen);
    Connect(b, gen);
    std::vector<float> out = Mix(root, 256, 2);
    // The generator is reached through a and through b, but the second reader must get the stored
    // result. A second run would also move the generator on, and the branches would no longer add
    // up to twice the same sample.
    EXPECT_EQ(sine.reads, 1);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_NEAR(out[i * 2], 2 * sine.At(i), 1e-6f) << i;
}

TEST_F(UnitTest, EffectWithSharedOutputGivesProcessedDataToEveryReader) {
    DspUnit *root = Root(), *a = Mixer(), *b = Mixer();
    Signal dc{Signal::kDc, 0.25f, 0, 2};
    DspUnit *gen = Generator(&dc);
    DspDescription d = dsptest::Description("double");
    d.read = [](DspState *, float *in, float *out, uint32_t n, int inCh, int) -> SonoResult {
        for (size_t i = 0; i < size_t(n) * size_t(inCh); ++i)
            out[i] = in[i] * 2;
        return SONO_RESULT_OK;
    };
    DspUnit *fx = Unit(d);
    Connect(root, a);
    Connect(root, b);
    Connect(a, fx);
    Connect(b, fx);
    Connect(fx, gen);
    // Each branch should bring 0.25 * 2 = 0.5, giving 1.0 at the root. If the second reader got
    // the unprocessed input the sum would be 0.75, and if the effect ran again on its own output
    // it would be 1.5.
    std::vector<float> out = Mix(root, 128, 2);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 1.0f);  // 0.25 doubled, read by both branches
}

TEST_F(UnitTest, UnitWithoutInputsOrCallbackIsSilentZeros) {
    DspUnit *root = Root(), *empty = Mixer();
    Connect(root, empty);
    int ch = 0;
    float *r = ReadRoot(root, 64, 2, &ch);
    // The flags can be checked after the read because they stay set until the next pass resets
    // them.
    EXPECT_TRUE(empty->flags & DSP_FLAG_SILENT);
    EXPECT_TRUE(empty->flags & DSP_FLAG_EXECUTED);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(r[i], 0.0f);
}

TEST_F(UnitTest, FixedChannelEffectDownMixesItsInput) {
    // The fixture has already opened a graph with its own format, so it is closed and opened again
    // with six output channels.
    Close();
    DspGraphFormat f = DspGraphDefaultFormat();
    f.outputChannels = 6;
    f.speakerMode = 5;
    Open(f);
    DspUnit *root = Root();
    Signal six{Signal::kDc, 0.5f, 0, 6};
    DspUnit *gen = Generator(&six);
    DspDescription d = dsptest::Description("stereo fx", DSP_CATEGORY_EFFECT, 2);
    // The callback is given all six input channels and must write only two; it keeps the first two
    // of each frame and so does the downmix itself.
    d.read = [](DspState *, float *in, float *out, uint32_t n, int inCh, int outCh) -> SonoResult {
        EXPECT_EQ(inCh, 6);
        EXPECT_EQ(outCh, 2);
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < outCh; ++k)
                out[i * 2 + unsigned(k)] = in[i * unsigned(inCh) + unsigned(k)];
        return SONO_RESULT_OK;
    };
    DspUnit *fx = Unit(d);
    Connect(root, fx);
    DspConnection *c = nullptr;
    Connect(fx, gen, &c);
    DspConnectionSetMix(c, 0.5f);  // no pass-through at half volume
    int ch = 0;
    float *r = nullptr;
    // The first pass lets any fade towards the new volume run out, so the value checked in the
    // second is settled: 0.5 * 0.5 = 0.25.
    for (int pass = 0; pass < 2; ++pass)
        r = ReadRoot(fx, 128, 6, &ch);
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(fx->lastOutChannels, 2);
    EXPECT_NEAR(r[2 * 100], 0.25f, 1e-6f);  // 5.1 through default (identity) levels at 0.5
}

TEST_F(UnitTest, PassThroughEndsAPendingRamp) {
    DspUnit *root = Root(), *mid = Mixer();
    Signal dc{Signal::kDc, 0.5f, 0, 2};
    DspUnit *gen = Generator(&dc);
    Connect(root, mid);
    DspConnection *c = nullptr;
    Connect(mid, gen, &c);
    DspConnectionSetIdentity(c);
    // The connection is put by hand into the middle of a ramp: gain 0.3, rising by 0.01 for 20
    // more samples, while its target is identity.
    c->levelsBuilt = 1;
    c->current[0][0] = 0.3f;
    c->delta[0][0] = 0.01f;
    c->rampSamples = 20;
    int ch = 0;
    float *r = ReadRoot(mid, 64, 2, &ch);
    // A lone input at identity is handed on without mixing, so nothing would step the ramp. It has
    // to be closed at its target, and the first sample is 0.5 instead of the 0.15 that a gain of
    // 0.3 would give.
    EXPECT_EQ(c->rampSamples, 0);
    EXPECT_EQ(c->current[0][0], 1.0f);
    EXPECT_EQ(r[0], 0.5f);
}

TEST_F(UnitTest, RemoveSplicesNeighboursWithAFreshConnection) {
    DspUnit *root = Root(), *fx = Mixer(), *gen = Mixer();
    Connect(root, fx);
    Connect(fx, gen);
    DspConnection *c = nullptr;
    DspUnitGetInput(root, 0, nullptr, &c, false);
    // This volume belongs to the edge that is about to vanish. Finding 1.0 after the removal shows
    // that the joining edge did not inherit it.
    DspConnectionSetMix(c, 0.25f);
    ASSERT_EQ(DspUnitRemove(fx), SONO_RESULT_OK);
    EXPECT_EQ(fx->flags & DSP_FLAG_ACTIVE, 0u);
    EXPECT_EQ(fx->numInputs + fx->numOutputs, 0);
    DspUnit *in = nullptr;
    ASSERT_EQ(DspUnitGetInput(root, 0, &in, &c, true), SONO_RESULT_OK);
    EXPECT_EQ(in, gen);
    EXPECT_EQ(c->volume, 1.0f);
    EXPECT_EQ(c->levelsBuilt, 0);
    // Insert puts it back between them, queued or at once.
    ASSERT_EQ(DspUnitInsert(root, fx, 0, nullptr, true), SONO_RESULT_OK);
    // Inserting at index 0 splits the edge in the root's first input slot, so both halves are
    // checked: root to fx here, fx to gen after it.
    ASSERT_EQ(DspUnitGetInput(root, 0, &in, nullptr, true), SONO_RESULT_OK);
    EXPECT_EQ(in, fx);
    ASSERT_EQ(DspUnitGetInput(fx, 0, &in, nullptr, true), SONO_RESULT_OK);
    EXPECT_EQ(in, gen);
}

TEST_F(UnitTest, QueuedDisconnectsHoldTheUnitOutOfTheMix) {
    DspUnit *root = Root();
    Signal dc{Signal::kDc, 0.5f, 0, 2};
    DspUnit *gen = Generator(&dc);
    Connect(root, gen);
    ASSERT_EQ(DspUnitDisconnectFromQueued(root, gen), SONO_RESULT_OK);
    // The mark is set when the request is queued, while the edge itself stays until the flush, so
    // the root still counts one input.
    EXPECT_TRUE(gen->flags & DSP_FLAG_DISCONNECT_PENDING);
    EXPECT_EQ(root->numInputs, 1);
    int ch = 0;
    // This read bypasses the usual pass reset, so the executed marks are cleared by hand; a unit
    // still marked would only return its earlier result.
    DspUnitClearExecuted(root);
    float *result = nullptr;
    uint32_t n = 32;
    std::vector<float> buf(DspGraphBufferFloats(&graph));
    root->read(buf.data(), &result, &n, 2, &ch, 2);  // without a flush
    // The edge is still there, yet the pending mark alone keeps the generator from being read.
    EXPECT_EQ(dc.reads, 0);
    EXPECT_EQ(Inputs(root, true), 0);
    EXPECT_FALSE(gen->flags & DSP_FLAG_DISCONNECT_PENDING);
    Connect(root, gen);
    ASSERT_EQ(DspUnitDisconnectAllQueued(gen, true, true), SONO_RESULT_OK);
    EXPECT_TRUE(gen->flags & DSP_FLAG_DISCONNECT_PENDING);
    EXPECT_EQ(Inputs(root, true), 0);
    // With neither side selected there is nothing to cut, which counts as success.
    EXPECT_EQ(DspUnitDisconnectAllQueued(gen, false, false), SONO_RESULT_OK);
}

TEST_F(UnitTest, FinishedLatchWaitsForTheNextPass) {
    DspUnit *root = Root();
    Signal dc{Signal::kDc, 0.5f, 0, 2};
    DspUnit *gen = Generator(&dc);
    Connect(root, gen);
    // Without the immediate argument the request goes into the latch, so a pass already under way
    // would not see a unit change state midway.
    DspUnitSetFinished(gen, true, false);
    EXPECT_FALSE(gen->flags & DSP_FLAG_FINISHED);
    int ch = 0;
    // The pass reset turns the latch into the flag before the read.
    float *r = ReadRoot(root, 16, 2, &ch);
    EXPECT_TRUE(gen->flags & DSP_FLAG_FINISHED);
    EXPECT_EQ(r[0], 0.0f);
    // Clearing takes the same route through the latch, and the generator is heard again in the
    // very next pass.
    DspUnitSetFinished(gen, false, false);
    r = ReadRoot(root, 16, 2, &ch);
    EXPECT_EQ(r[0], 0.5f);
    DspUnitSetFinished(gen, true, true);
    EXPECT_TRUE(gen->flags & DSP_FLAG_FINISHED);
}

TEST_F(UnitTest, HistoryWrapsAtItsLength) {
    DspUnit *root = Root();
    Signal imp{Signal::kImpulse, 1.0f, 1000, 2};
    DspUnit *gen = Generator(&imp);
    Connect(root, gen);
    ASSERT_EQ(DspUnitSetHistory(gen, 1000), SONO_RESULT_OK);
    int ch = 0;
    ReadRoot(root, 1024, 2, &ch);
    float *h = nullptr;
    uint32_t pos = 0, len = 0;
    DspUnitGetHistory(gen, &h, &pos, &len);
    // 1024 frames go into 1000 slots, so the write position ends at 1024 - 1000 = 24. The buffer
    // is interleaved stereo, so h[2] is the left sample of slot 1, last written by frame 1001.
    EXPECT_EQ(pos, 24u);
    EXPECT_EQ(len, 1000u);
    EXPECT_EQ(h[0], 1.0f);  // frame 1000 overwrote frame 0, both pulses
    EXPECT_EQ(h[2], 0.0f);
    DspUnitFreeHistory(gen);
    EXPECT_EQ(gen->historyBuffer, nullptr);
}

TEST_F(UnitTest, ParametersAreRangeCheckedAndClamped) {
    static const DspParameterDesc kParams[2] = {{0.0f, 10.0f, 1.0f, "gain", "dB", "how loud"},
                                                {-1.0f, 1.0f, 0.0f, "pan", "", nullptr}};
    // Static because a lambda that converts to a plain function pointer cannot capture; it can
    // reach only variables with static storage.
    static float s_last;
    DspDescription d = dsptest::Description("params");
    d.numParameters = 2;
    d.paramDesc = kParams;
    d.setParameter = [](DspState *, int, float v) -> SonoResult {
        s_last = v;
        return SONO_RESULT_OK;
    };
    d.getParameter = [](DspState *, int, float *v, char *text) -> SonoResult {
        *v = 4.5f;
        std::strcpy(text, "four and a half dB");
        return SONO_RESULT_OK;
    };
    DspUnit *u = Unit(d);
    // One index on each side of the valid range 0 to 1.
    for (int bad : {-1, 2}) {
        EXPECT_EQ(DspUnitSetParameter(u, bad, 1), SONO_RESULT_BAD_ARGUMENT);
        EXPECT_EQ(DspUnitGetParameter(u, bad, nullptr, nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
        EXPECT_EQ(DspUnitGetParameterInfo(u, bad, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
                  SONO_RESULT_BAD_ARGUMENT);
    }
    // The callback sees the value after clamping to the description's range, so 99 arrives as 10.
    ASSERT_EQ(DspUnitSetParameter(u, 0, 99.0f), SONO_RESULT_OK);
    EXPECT_EQ(s_last, 10.0f);
    float v = 0;
    char text[40];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(DspUnitGetParameter(u, 0, &v, text, 40), SONO_RESULT_OK);
    EXPECT_EQ(v, 4.5f);
    EXPECT_EQ(std::string(text, 16), "four and a half ");
    char name[16], label[16], desc[5];
    float lo = 0, hi = 0;
    // Five bytes hold four characters and the terminator, so "how loud" is cut to "how ". The
    // second parameter has a null description and must give an empty string.
    ASSERT_EQ(DspUnitGetParameterInfo(u, 0, name, label, desc, 5, &lo, &hi), SONO_RESULT_OK);
    EXPECT_STREQ(name, "gain");
    EXPECT_STREQ(label, "dB");
    EXPECT_STREQ(desc, "how ");
    EXPECT_EQ(hi, 10.0f);
    ASSERT_EQ(DspUnitGetParameterInfo(u, 1, name, label, desc, 5, &lo, &hi), SONO_RESULT_OK);
    EXPECT_STREQ(desc, "");
    DspUnit *bare = Mixer();
    EXPECT_EQ(DspUnitSetParameter(bare, 0, 1), SONO_RESULT_UNSUPPORTED_OPERATION);
    EXPECT_EQ(DspUnitReset(bare), SONO_RESULT_UNSUPPORTED_OPERATION);
    EXPECT_EQ(DspUnitShowConfigDialog(bare, nullptr, true), SONO_RESULT_UNSUPPORTED_OPERATION);
}

TEST_F(UnitTest, DefaultsAreClamped) {
    DspUnit *u = Mixer();
    float f, v, p;
    int prio;
    DspUnitGetDefaults(u, &f, &v, &p, &prio);
    EXPECT_EQ(f, 44100.0f);
    EXPECT_EQ(prio, 128);
    // Volume, pan and priority lie outside their ranges and come back at the nearest limit: 1, -1
    // and 256. The frequency is kept as given.
    DspUnitSetDefaults(u, 22050.0f, 2.0f, -3.0f, 1000);
    DspUnitGetDefaults(u, &f, &v, &p, &prio);
    EXPECT_EQ(f, 22050.0f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(prio, 256);
    EXPECT_EQ(DspUnitGetUserData(u, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(DspUnitGetNumParameters(u, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// The mixer's arithmetic, computed here: three generators (a sine, an impulse
// train and DC) into one stereo mix, one of them through a half-volume
// connection and one mono source panned through default levels that fade in
// over the first 64 samples.
TEST_F(UnitTest, MixOfKnownSignalsIsDeterministic) {
    // Both settings of the vector switch must meet the same expected values, each on a freshly
    // opened graph so that the clock starts at 0.
    for (bool vector : {true, false}) {
        Close();
        Open(DspGraphDefaultFormat());
        SonoSetVectorPaths(vector);
        DspUnit *root = Root(), *bus = Mixer();
        Signal sine{Signal::kSine, 0.5f, 100.0, 2};
        Signal imp{Signal::kImpulse, 1.0f, 300.0, 2};
        Signal dc{Signal::kDc, 0.25f, 0, 1};
        Connect(root, bus);
        Connect(bus, Generator(&sine));
        DspConnection *half = nullptr;
        Connect(bus, Generator(&imp), &half);
        // The levels are fixed first, then the volume, and the ramp is ended last, so half volume
        // holds from frame 0 and only the mono source fades in.
        DspConnectionSetIdentity(half);
        half->levelsBuilt = 1;
        DspConnectionSetMix(half, 0.5f);
        DspConnectionEndRamp(half);
        Connect(bus, Generator(&dc));
        const float mono = std::sqrt(0.5f) * 0.25f;
        for (uint32_t block = 0; block < 4; ++block) {
            std::vector<float> out = Mix(root, 1024, 2);
            for (uint32_t i = 0; i < 1024; ++i) {
                // The frame number runs on across blocks, so a signal that restarted or skipped at
                // a block edge would fail. At frame 32 the ramp is 32 / 64 = 0.5, and at frame 300
                // the impulse adds 0.5.
                const uint64_t f = uint64_t(block) * 1024 + i;
                const float ramp = f < 64 ? float(f) / 64.0f : 1.0f;
                const float want = sine.At(f) + 0.5f * imp.At(f) + ramp * mono;
                ASSERT_NEAR(out[i * 2], want, 2e-6f) << "frame " << f << " vector " << vector;
                ASSERT_NEAR(out[i * 2 + 1], want, 2e-6f) << "frame " << f;
            }
        }
        EXPECT_EQ(graph.mixerClock, 4096u);
    }
}

}  // namespace
