/*
 * Exercises unit and group creation, queued connections and the reverbs on real systems made by
 * the test environment. The first tests read results from the system's and units' fields after
 * each call. The reverb tests add a unit that records its parameters, and the last ones send a
 * short burst through a reverb, write the output to a wav file and measure how fast it decays. The
 * recording and burst callbacks report through file-wide variables, which have to be reset before
 * each use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspsfxreverb.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// Gives the tests a system with 8 channels that is already initialised. A test that needs another
// output creates its system itself, because the output is chosen before Init.
class SonoSystemDspTest : public SonoTest {
protected:
    SonoSystem *Started(uint32_t flags = 0) {
        HSonoSystem h = Create();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(SonoSystemInit(h, 8, flags, nullptr), SONO_RESULT_OK);
        return Object(h);
    }
};

TEST_F(SonoSystemDspTest, UnitsByDescriptionAndType) {
    SonoSystem *s = Started();
    // A pointer that is neither null nor a unit shows whether the call really clears it.
    DspUnit *unit = reinterpret_cast<DspUnit *>(1);
    EXPECT_EQ(s->CreateDsp(nullptr, &unit), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(unit, nullptr);  // the out is cleared before the check

    ASSERT_EQ(s->CreateDspByType(1, &unit), SONO_RESULT_OK);
    EXPECT_STREQ(unit->description.name, "Sono Mixer unit");
    // The mixer is built through CreateDsp, so it carries the effect category like a user's unit.
    EXPECT_EQ(unit->description.category, DSP_CATEGORY_EFFECT);
    unit->release(true);

    ASSERT_EQ(s->CreateDspByType(SONO_DSP_TYPE_SFXREVERB, &unit), SONO_RESULT_OK);
    EXPECT_STREQ(unit->description.name, "SFX Reverb");
    unit->release(true);

    EXPECT_EQ(s->CreateDspByType(12345, &unit), SONO_RESULT_PLUGIN_MISSING);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(s->CreateDspByType(1, nullptr), SONO_RESULT_BAD_ARGUMENT);

    // A user's description is made a plain effect whatever category it names.
    DspDescription d{};
    // Both the category and the type set here have to be replaced in the unit.
    std::strcpy(d.name, "mine");
    d.category = DSP_CATEGORY_SOUNDCARD;
    d.type = 77;
    ASSERT_EQ(s->CreateDsp(&d, &unit), SONO_RESULT_OK);
    EXPECT_EQ(unit->description.category, DSP_CATEGORY_EFFECT);
    EXPECT_EQ(unit->description.type, 0);
    unit->release(true);

    // With software mixing disabled both creation paths are refused, and the system has neither a
    // sound card unit nor a master group to hand out.
    SonoSystem *off = Started(SONO_INIT_SOFTWARE_DISABLE);
    EXPECT_EQ(off->CreateDsp(&d, &unit), SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(off->CreateDspByType(1, &unit), SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(off->GetDspHead(&unit), SONO_RESULT_INTERNAL);
    ChannelGroup *g = nullptr;
    EXPECT_EQ(off->CreateChannelGroup("a", &g), SONO_RESULT_NOT_INITIALISED);
}

TEST_F(SonoSystemDspTest, ChannelGroupsAndHeads) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ChannelGroup *g = nullptr;
    DspUnit *head = nullptr;
    // Before Init there is no master group and no head, and the two calls report that with
    // different errors.
    EXPECT_EQ(s->GetMasterChannelGroup(&g), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(s->GetDspHead(&head), SONO_RESULT_INTERNAL);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(s->GetMasterChannelGroup(nullptr), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(s->GetMasterChannelGroup(&g), SONO_RESULT_OK);
    EXPECT_EQ(g, s->masterChannelGroup);
    ASSERT_EQ(s->GetDspHead(&head), SONO_RESULT_OK);
    EXPECT_EQ(head, s->soundCardUnit);

    struct Case {
        const char *name;
        const char *unitName;
        bool music;
    };
    // The long name shows the cut: after "ChannelGroup:" only its first 18 letters, a to r, are
    // kept. The two spellings of music show that the music slot is taken by the lower-case name
    // only.
    const Case cases[] = {
        {nullptr, "ChannelGroup", false},
        {"music", "ChannelGroup:music", true},
        {"Music", "ChannelGroup:Music", false},
        {"abcdefghijklmnopqrstuvwxyz0123", "ChannelGroup:abcdefghijklmnopqr", false},
    };
    for (const Case &c : cases) {
        // The slot is emptied for each case, so a group from an earlier case cannot keep this one
        // from taking it.
        s->channelGroups.music = nullptr;
        ChannelGroup *group = nullptr;
        ASSERT_EQ(s->CreateChannelGroup(c.name, &group), SONO_RESULT_OK);
        ASSERT_NE(group->unit, nullptr);
        EXPECT_STREQ(group->unit->description.name, c.unitName);
        EXPECT_EQ(group->unit->description.version, 0x10100u);
        EXPECT_EQ(group->unit->defaultFrequency, float(s->sampleRate));
        EXPECT_TRUE(group->unit->flags & DSP_FLAG_ACTIVE);
        EXPECT_EQ(s->channelGroups.music == group, c.music) << c.unitName;
        if (c.name) {
            // The cut applies to the unit's name only; the group keeps its full name.
            EXPECT_STREQ(group->name, c.name);
        }
    }
    EXPECT_EQ(s->CreateChannelGroup("x", nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(SonoSystemDspTest, QueuedConnectionsWaitForTheFlush) {
    // An output that mixes only in the update, so no mixer thread flushes first.
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_NOSOUND_NRT), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    DspUnit *a = nullptr;
    DspUnit *b = nullptr;
    ASSERT_EQ(s->CreateDspByType(1, &a), SONO_RESULT_OK);
    ASSERT_EQ(s->CreateDspByType(1, &b), SONO_RESULT_OK);
    ASSERT_EQ(DspUnitAddInputQueued(a, b, true, nullptr, nullptr), SONO_RESULT_OK);
    // Starts at -1 so that the 0 expected next must have been written by the call.
    int inputs = -1;
    DspUnitGetNumInputs(a, &inputs, false);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(s->FlushConnectionRequests(true), SONO_RESULT_OK);
    DspUnitGetNumInputs(a, &inputs, false);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(s->FlushConnectionRequests(false), SONO_RESULT_OK);  // nothing queued
    // The units are taken out of the graph before they are released, so neither is freed while
    // still connected.
    DspUnitDisconnectAll(a, true, true, true);
    a->release(true);
    b->release(true);
}

// ---- Reverbs ----

std::vector<std::pair<int, float>> s_parameterCalls;

// Appends index and value in the order of the calls, so a test can check which parameters were
// sent and also in what order.
SonoResult RecordParameter(DspState *, int index, float value) {
    s_parameterCalls.emplace_back(index, value);
    return SONO_RESULT_OK;
}

class SonoSystemReverbTest : public SonoSystemDspTest {
protected:
    void SetUp() override {
        SonoSystemDspTest::SetUp();
        // The record is shared by the whole file, and calls left by an earlier test would
        // otherwise be counted in this one.
        s_parameterCalls.clear();
    }
    // A unit that records the parameters it is given, standing in for the reverb unit.
    DspUnit *RecordingUnit(SonoSystem *s) {
        // Static because the description, and the unit made from it, keep only a pointer to this
        // array, which must outlive the function.
        static DspParameterDesc params[15];
        for (DspParameterDesc &p : params) {
            // The range is far wider than the values the test sends, -500 to 1000, so the
            // recorder's own limits do not shape them.
            p.min = -100000.0f;
            p.max = 100000.0f;
        }
        DspDescription d{};
        std::strcpy(d.name, "recorder");
        d.numParameters = 15;
        d.paramDesc = params;
        d.setParameter = RecordParameter;
        DspUnit *unit = nullptr;
        EXPECT_EQ(s->CreateDsp(&d, &unit), SONO_RESULT_OK);
        return unit;
    }
    static int32_t AmbientRoom(SonoSystem *s) { return s->ambientReverb->instances[0].properties.room; }
};

// Covers when a unit comes into being. The default set is off and makes none; the same call with
// environment 3 makes one, connects it and activates it.
TEST_F(SonoSystemReverbTest, MainReverbMakesItsUnitOnlyWhenOnOrForced) {
    SonoSystem *s = Started();
    SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
    ASSERT_EQ(s->SetReverbProperties(&p, false), SONO_RESULT_OK);
    EXPECT_EQ(s->mainReverb->instances[0].unit, nullptr);

    p.environment = 3;
    p.decayTime = 50.0f;
    ASSERT_EQ(s->SetReverbProperties(&p, false), SONO_RESULT_OK);
    DspUnit *unit = s->mainReverb->instances[0].unit;
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->description.name, "SFX Reverb");
    EXPECT_TRUE(unit->flags & DSP_FLAG_ACTIVE);
    EXPECT_EQ(s->mainReverb->presence, 1.0f);
    SonoReverbProperties got{};
    ASSERT_EQ(s->mainReverb->GetProperties(&got), SONO_RESULT_OK);
    // The decay time of 50 is stored as 20, so reading it back gives the limited value rather than
    // the one passed in.
    EXPECT_EQ(got.decayTime, 20.0f);
    int inputs = 0;
    DspUnitGetNumInputs(s->channelGroupTarget, &inputs, true);
    EXPECT_EQ(inputs, 2);  // the master group and the reverb

    // The ambient reverb is made by force even when off, and then runs only
    // while world reverbs blend into it.
    p = SONO_REVERB_DEFAULT_PROPERTIES;
    // The ambient unit now exists but is idle, because no world reverb blends. After the switch is
    // turned on, setting the same properties again activates it, and no force is needed as the
    // unit is already there.
    ASSERT_EQ(s->SetReverbAmbientProperties(&p, true), SONO_RESULT_OK);
    ASSERT_NE(s->ambientReverb->instances[0].unit, nullptr);
    EXPECT_FALSE(s->ambientReverb->instances[0].unit->flags & DSP_FLAG_ACTIVE);
    s->SetReverbsActive(true);
    ASSERT_EQ(s->SetReverbAmbientProperties(&p, false), SONO_RESULT_OK);
    EXPECT_TRUE(s->ambientReverb->instances[0].unit->flags & DSP_FLAG_ACTIVE);
}

TEST_F(SonoSystemReverbTest, OnlyChangedPropertiesReachTheUnit) {
    SonoSystem *s = Started();
    SonoReverb *r = s->mainReverb;
    // The recorder is put straight into instance 1, so SetProperties talks to it and no real
    // reverb unit is made.
    r->instances[1].unit = RecordingUnit(s);
    SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
    p.instance = 1;
    ASSERT_EQ(r->SetProperties(&p), SONO_RESULT_OK);
    // The instance already holds the defaults, so setting them again sends nothing.
    EXPECT_TRUE(s_parameterCalls.empty());

    p.decayTime = 3.0f;
    p.room = -500;
    p.lfReference = 2000.0f;  // clamped to 1000
    ASSERT_EQ(r->SetProperties(&p), SONO_RESULT_OK);
    // Three fields were changed and three parameters arrive, in ascending index order. The last
    // carries the limited 1000, not the 2000 that was set.
    const std::vector<std::pair<int, float>> want = {{1, -500.0f}, {4, 3.0f}, {14, 1000.0f}};
    EXPECT_EQ(s_parameterCalls, want);
    s_parameterCalls.clear();
    // Repeating the same set must send nothing, even though 2000 differs from the stored 1000: the
    // comparison has to be made on limited values.
    ASSERT_EQ(r->SetProperties(&p), SONO_RESULT_OK);
    EXPECT_TRUE(s_parameterCalls.empty());
}

TEST_F(SonoSystemReverbTest, InstanceAndChannelChecks) {
    SonoSystem *s = Started();
    SonoReverb *r = s->mainReverb;
    SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
    // Valid instances run from 0 to 3, so 4 is the first one out of range.
    p.instance = 4;
    SonoReverbChannelProperties cp = SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES;
    float level = 0.0f;
    EXPECT_EQ(r->SetProperties(&p), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(r->GetProperties(&p), SONO_RESULT_REVERB_INSTANCE);
    // Force makes a unit for a set that is off, but it does not get past the instance check.
    EXPECT_EQ(s->SetReverbProperties(&p, true), SONO_RESULT_REVERB_INSTANCE);
    // The ambient reverb always uses instance 0, yet a bad instance in the caller's set is still
    // refused rather than quietly replaced.
    EXPECT_EQ(s->SetReverbAmbientProperties(&p, true), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(r->CreateInstanceUnit(4), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(r->ReleaseInstanceUnit(-1), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(r->SetChannelProperties(4, 0, &cp, nullptr), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(r->SetChannelLevel(1, 0, 0.5f), SONO_RESULT_REVERB_INSTANCE);  // no sends on instance 1 yet
    // The system has channels 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_EQ(r->SetChannelLevel(0, 8, 0.5f), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(r->GetChannelLevel(0, -1, &level), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(r->GetChannelLevel(0, 0, nullptr), SONO_RESULT_BAD_ARGUMENT);

    // Sends start at the defaults and keep what is set.
    SonoReverbChannelProperties got{};
    // Channel 7 is the last one, which also shows that the sends were set up for the whole range.
    ASSERT_EQ(r->GetChannelProperties(0, 7, &got, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(std::memcmp(&got, &SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES, sizeof(got)), 0);
    cp.values[0] = -300.0f;
    cp.flags |= SonoReverbInstanceBit(0);
    ASSERT_EQ(r->SetChannelProperties(0, 7, &cp, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(r->SetChannelLevel(0, 7, 0.25f), SONO_RESULT_OK);
    ASSERT_EQ(r->GetChannelProperties(0, 7, &got, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(got.values[0], -300.0f);
    EXPECT_EQ(got.flags, 15u | 0x8u);
    ASSERT_EQ(r->GetChannelLevel(0, 7, &level), SONO_RESULT_OK);
    EXPECT_EQ(level, 0.25f);
}

// Moves the listener through a blending reverb with radii 10 and 20, then adds a presence reverb
// at the same place, and finally releases the blending one.
TEST_F(SonoSystemReverbTest, WorldReverbsBlendIntoTheAmbientOne) {
    SonoSystem *s = Started();
    SonoReverb *blend = nullptr;
    ASSERT_EQ(SonoSystemCreateReverb3d(s, SONO_REVERB_MODE_BLEND, &blend), SONO_RESULT_OK);
    SonoReverbProperties room = SONO_REVERB_DEFAULT_PROPERTIES;
    room.room = -1000;
    ASSERT_EQ(blend->SetProperties(&room), SONO_RESULT_OK);
    const float centre[3] = {0, 0, 0};
    ASSERT_EQ(blend->Set3dAttributes(centre, 10.0f, 20.0f), SONO_RESULT_OK);
    // An outer radius smaller than the inner one is refused, and the radii 10 and 20 set before
    // stay in force for the cases below.
    EXPECT_EQ(blend->Set3dAttributes(centre, 10.0f, 5.0f), SONO_RESULT_BAD_ARGUMENT);
    SonoReverbProperties ambient = SONO_REVERB_DEFAULT_PROPERTIES;
    ambient.room = -1000;
    ambient.environment = 0;

    struct Case {
        float x;              // listener 0 along x
        int32_t storedEnv;    // stored ambient environment
        int32_t room;         // the ambient reverb's room afterwards
    };
    const Case cases[] = {
        {5.0f, -1, -1000},   // inside: weight 1
        {15.0f, -1, -1347},  // midway: half the -1000 set, half silence
        {30.0f, 0, -1000},   // beyond: the stored set alone keeps its level
        {30.0f, -1, -10000},
    };
    // At 15 the weight is 0.5 and the stored set is off, so silence fills the other half and the
    // room falls from -1000 to -1347. At 30 the weight is 0 and the stored set decides alone:
    // -1000 when it is on, -10000 when it is off.
    for (const Case &c : cases) {
        ambient.environment = c.storedEnv;
        ASSERT_EQ(s->StoreAmbientProperties(&ambient), SONO_RESULT_OK);
        s->listeners[0].position = {c.x, 0, 0};
        ASSERT_EQ(s->UpdateReverbs(), SONO_RESULT_OK);
        EXPECT_EQ(AmbientRoom(s), c.room) << c.x << " " << c.storedEnv;
        // The update forces the unit into being, so it exists even in the cases where the stored
        // set is off.
        EXPECT_NE(s->ambientReverb->instances[0].unit, nullptr);
    }

    // A reverb that is not active takes no part.
    blend->SetActive(false);
    // At the centre the reverb would have full weight and give -1000. Getting the stored -2000
    // shows that an inactive reverb is skipped.
    s->listeners[0].position = {0, 0, 0};
    ambient.environment = 0;
    ambient.room = -2000;
    s->StoreAmbientProperties(&ambient);
    ASSERT_EQ(s->UpdateReverbs(), SONO_RESULT_OK);
    EXPECT_EQ(AmbientRoom(s), -2000);

    // Mode 1 keeps a presence for the channels.
    SonoReverb *presence = nullptr;
    ASSERT_EQ(SonoSystemCreateReverb3d(s, SONO_REVERB_MODE_PRESENCE, &presence), SONO_RESULT_OK);
    presence->Set3dAttributes(centre, 10.0f, 20.0f);
    // The listener is moved along y this time, so the distance has to take in more than x.
    s->listeners[0].position = {0, 15.0f, 0};
    ASSERT_EQ(s->UpdateReverbs(), SONO_RESULT_OK);
    // Halfway between the radii the presence is 10 to the power -1.5, about 0.03, whereas the
    // blend weight at the same distance is 0.5. The two shares follow different curves.
    EXPECT_NEAR(presence->presence, std::pow(10.0f, -1.5f), 1e-5);
    EXPECT_EQ(s->CountReverbs(SONO_REVERB_MODE_PRESENCE), 1);
    EXPECT_EQ(s->CountReverbs(SONO_REVERB_MODE_BLEND), 1);

    // Releasing the last blending reverb stops the blend; the others stay listed.
    s->SetReverbsActive(true);
    ASSERT_EQ(blend->Release(true), SONO_RESULT_OK);
    bool active = true;
    ASSERT_EQ(s->GetReverbsActive(&active), SONO_RESULT_OK);
    EXPECT_FALSE(active);
    EXPECT_EQ(s->CountReverbs(SONO_REVERB_MODE_BLEND), 0);
    EXPECT_EQ(s->CountReverbs(SONO_REVERB_MODE_PRESENCE), 1);
    // Mode 0 is the one the main and ambient reverbs use and is not allowed for a world reverb.
    // The pointer is cleared although the call fails.
    EXPECT_EQ(SonoSystemCreateReverb3d(s, 0, &presence), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(presence, nullptr);
}

TEST_F(SonoSystemReverbTest, WallsBetweenListenerAndReverbLessenItsShare) {
    SonoSystem *s = Started();
    SonoGeometryManager *world = nullptr;
    ASSERT_EQ(SonoGeometryManagerCreate(1000, &world), SONO_RESULT_OK);
    SonoGeometry *g = nullptr;
    ASSERT_EQ(SonoGeometryCreate(world, 1, 4, &g), SONO_RESULT_OK);
    // The wall stands at x = 4 and reaches 10 units to each side in y and z, so it cuts the line
    // from the centre to a listener at x = 8 but not to one at x = 3.
    const SonoVector wall[4] = {{4, -10, -10}, {4, 10, -10}, {4, 10, 10}, {4, -10, 10}};
    // The two occlusion values differ on purpose. The reverb value of 0.5 leaves a presence of
    // 0.5, while using the direct value of 0.9 by mistake would leave 0.1.
    ASSERT_EQ(SonoGeometryAddPolygon(g, 0.9f, 0.5f, true, 4, wall, nullptr), SONO_RESULT_OK);

    const float centre[3] = {0, 0, 0};
    SonoReverb *presence = nullptr;
    SonoReverb *blend = nullptr;
    ASSERT_EQ(SonoSystemCreateReverb3d(s, SONO_REVERB_MODE_PRESENCE, &presence), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemCreateReverb3d(s, SONO_REVERB_MODE_BLEND, &blend), SONO_RESULT_OK);
    SonoReverbProperties room = SONO_REVERB_DEFAULT_PROPERTIES;
    room.room = -1000;
    blend->SetProperties(&room);
    for (SonoReverb *r : {presence, blend})
        r->Set3dAttributes(centre, 10.0f, 20.0f);

    struct Case {
        bool walls;
        float x;
        float presence;
        int32_t room;
    };
    // All listener places lie inside the inner radius, so any loss comes from the wall alone. The
    // stored ambient set is off by default, so the half taken from the blend is filled with
    // silence and the room becomes -1347, as it does midway between the radii.
    const Case cases[] = {
        {false, 8, 1.0f, -1000},
        {true, 8, 0.5f, -1347},  // the reverb occlusion halves presence and weight
        {true, 3, 1.0f, -1000},  // on the reverb's side of the wall
    };
    for (const Case &c : cases) {
        s->geometry = c.walls ? world : nullptr;
        s->listeners[0].position = {c.x, 0, 0};
        ASSERT_EQ(s->UpdateReverbs(), SONO_RESULT_OK);
        EXPECT_FLOAT_EQ(presence->presence, c.presence) << c.walls << " " << c.x;
        EXPECT_EQ(AmbientRoom(s), c.room) << c.walls << " " << c.x;
    }
    // The system lets go of the world before it is released, so no later update can reach freed
    // geometry.
    s->geometry = nullptr;
    SonoGeometryManagerRelease(world);
}

// ---- An impulse through the main reverb, heard in the written file ----

int s_reads = 0;
// The block in which ImpulseRead sends its burst. Together with the call counter it is set anew
// for each case, or the burst would come at the wrong block or not at all.
int s_burstBlock = 3;
bool s_impulseSent = false;

// A 1 ms burst in block s_burstBlock (counted from 1).
SonoResult ImpulseRead(DspState *, float *, float *out, uint32_t length, int, int outChannels) {
    // The buffer is cleared on each call, so the unit gives exact silence outside its burst and
    // nothing else feeds the reverb.
    for (uint32_t i = 0; i < length * uint32_t(outChannels); ++i)
        out[i] = 0.0f;
    // The counter rises on each call, so the burst is sent once. A block shorter than 48 samples
    // would send none, and the tests notice that through s_impulseSent.
    if (++s_reads == s_burstBlock && length >= 48) {
        for (uint32_t i = 0; i < 48 * uint32_t(outChannels); ++i)
            out[i] = 0.5f;
        s_impulseSent = true;
    }
    return SONO_RESULT_OK;
}

struct Decay {
    float peakDb;        // loudest 10 ms window
    float seconds60;     // time for 60 dB, extrapolated from the fall between -5 and -25 dB
};

// Energy in 10 ms windows of the 16-bit stereo data after the 68-byte header;
// with `highs` of each channel's sample-to-sample difference, which keeps
// mostly what lies above a few kHz.
Decay MeasureDecay(const std::string &path, bool highs = false) {
    // If the file cannot be opened the expectation fails and the measurement goes on with no
    // samples, which gives a peak of -1000 and a time of 0.
    FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::vector<int16_t> pcm;
    if (f) {
        std::fseek(f, 68, SEEK_SET);
        int16_t frame[512];
        size_t n = 0;
        while ((n = std::fread(frame, 2, 512, f)) > 0)
            pcm.insert(pcm.end(), frame, frame + n);
        std::fclose(f);
    }
    if (highs) {
        // Runs from the end so that pcm[i - 2], the same channel's previous sample, is still the
        // original when it is read. Halving keeps the largest possible difference within 16 bits.
        // The first frame has no predecessor and stays as it is.
        for (size_t i = pcm.size(); i-- > 2;)
            pcm[i] = int16_t((pcm[i] - pcm[i - 2]) / 2);
    }
    // 480 frames of two channels, 10 ms at 48 kHz. A shorter rest at the end is left out.
    const size_t window = 480 * 2;
    std::vector<float> db;
    for (size_t at = 0; at + window <= pcm.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(pcm[i]) * pcm[i];
        // The small addend keeps the logarithm finite: a silent window gives -90 dB.
        db.push_back(float(10.0 * std::log10(sum / double(window) + 1e-9)));
    }
    Decay d{-1000.0f, 0.0f};
    size_t peak = 0;
    for (size_t i = 0; i < db.size(); ++i)
        if (db[i] > d.peakDb) {
            d.peakDb = db[i];
            peak = i;
        }
    // Finds the first windows at least 5 and 25 dB below the peak. The 20 dB between them are a
    // third of 60, so 50 windows of 10 ms give 0.5 s times 3, or 1.5 s. If the sound never falls
    // by 25 dB the time stays 0, which fails the comparison with the expected decay.
    size_t a = peak, b = peak;
    while (a < db.size() && db[a] > d.peakDb - 5)
        ++a;
    while (b < db.size() && db[b] > d.peakDb - 25)
        ++b;
    if (b < db.size() && b > a)
        d.seconds60 = float(b - a) * 0.01f * 3.0f;
    return d;
}

TEST_F(SonoSystemReverbTest, AnImpulseDecaysAsThePropertiesSay) {
    struct Case {
        float decayTime;
        int32_t reverb;  // mB
        int burstBlock;
    };
    // Against the second case, the third changes only the reverb level, by -1000 mB or 10 dB, and
    // the fourth only the block of the burst. That lets the peaks be compared one to one after the
    // loop.
    const Case cases[] = {{0.5f, 0, 3}, {1.5f, 0, 3}, {1.5f, -1000, 3}, {1.5f, 0, 1}};
    std::vector<Decay> heard;
    for (const Case &c : cases) {
        const std::string path =
            testing::TempDir() + "sono_reverb_" + std::to_string(getpid()) + "_" + std::to_string(heard.size()) + ".wav";
        HSonoSystem h = Create();
        SonoSystem *s = Object(h);
        ASSERT_EQ(s->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(s->Init(4, 0, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
        // Any environment other than -1 counts as on, so the unit is made without force.
        p.environment = 0;
        p.room = 0;
        p.roomHF = 0;
        p.decayTime = c.decayTime;
        // Reflections are turned down by 100 dB, so the measured fall is that of the reverb level
        // alone.
        p.reflections = -10000;
        p.reverb = c.reverb;
        p.diffusion = 100;
        p.density = 100;
        // This has to come before the burst is connected, because it makes the unit that the burst
        // feeds.
        ASSERT_EQ(s->SetReverbProperties(&p, false), SONO_RESULT_OK);

        DspDescription d{};
        std::strcpy(d.name, "impulse");
        d.channels = 1;
        d.read = ImpulseRead;
        DspUnit *impulse = nullptr;
        ASSERT_EQ(s->CreateDsp(&d, &impulse), SONO_RESULT_OK);
        impulse->flags |= DSP_FLAG_ACTIVE;
        s_impulseSent = false;
        s_reads = 0;
        s_burstBlock = c.burstBlock;
        ASSERT_EQ(DspUnitAddInput(s->mainReverb->instances[0].unit, impulse, nullptr), SONO_RESULT_OK);
        // An update writes 1024 samples, so this runs for the decay time and 20 blocks more: 23 +
        // 20 for half a second, 70 + 20 for 1.5 s.
        const int blocks = int(c.decayTime * 48000.0f / 1024.0f) + 20;
        for (int i = 0; i < blocks; ++i)
            ASSERT_EQ(s->Update(), SONO_RESULT_OK);
        DspUnitDisconnectAll(impulse, true, true, true);
        impulse->release(true);
        // The file is measured only after Close, when the writer has finished with it.
        ASSERT_EQ(s->Close(false), SONO_RESULT_OK);
        heard.push_back(MeasureDecay(path));
        std::remove(path.c_str());
        EXPECT_TRUE(s_impulseSent);
        EXPECT_NEAR(heard.back().seconds60, c.decayTime, c.decayTime * 0.25f) << c.decayTime << " " << c.reverb;
    }
    // 10 dB less reverb level: about 10 dB less energy at the peak.
    EXPECT_NEAR(heard[1].peakDb - heard[2].peakDb, 10.0f, 2.0f);
    // Properties set before the first block fade in over it, from the unit's
    // silent start: a burst there is heard, softer, and decays the same.
    EXPECT_LT(heard[3].peakDb, heard[1].peakDb - 3.0f);
    // The lower bound makes sure that the early burst is softened and not lost.
    EXPECT_GT(heard[3].peakDb, heard[1].peakDb - 15.0f);
}

// The comb reverb on the output, fed a burst in the very first block: its
// settings take effect at once, so nothing of the burst is faded away.
TEST_F(SonoSystemReverbTest, CombReverbDecayFollowsRoomSizeDampAndWet) {
    // The last field is 0 for the damped case, which has no computed decay time and is judged only
    // against its undamped twin.
    struct Case {
        float roomSize, damp, wet;
        float seconds60;  // expected, 0 when only compared
    };
    // Undamped, the comb loops lose 20 log10(0.28 r + 0.7) dB per pass of
    // about 1378 samples on average: 0.56 s at room size 0, 1.14 s at 0.5
    // (the longest comb, which rings last, gives 1.34 s). Within 25 %.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.56f},
        {0.5f, 0.0f, 1.0f, 1.14f},
        {0.5f, 0.0f, 0.5f, 1.14f},
        {0.5f, 1.0f, 1.0f, 0.0f},
    };
    std::vector<Decay> heard, highs;
    for (const Case &c : cases) {
        const std::string path =
            testing::TempDir() + "sono_comb_" + std::to_string(getpid()) + "_" + std::to_string(heard.size()) + ".wav";
        HSonoSystem h = Create();
        SonoSystem *s = Object(h);
        ASSERT_EQ(s->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(s->Init(4, 0, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        DspUnit *reverb = nullptr;
        ASSERT_EQ(s->CreateDspByType(13, &reverb), SONO_RESULT_OK);
        // Type 13 goes through the search of the factory's list, and the name confirms that the
        // comb reverb was found.
        ASSERT_STREQ(reverb->description.name, "Sono Reverb");
        const float values[] = {c.roomSize, c.damp, c.wet, 0.0f, 1.0f, 0.0f};
        // Set before the first update, so the settings are in place when the burst arrives in
        // block 1.
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(DspUnitSetParameter(reverb, i, values[i]), SONO_RESULT_OK);
        reverb->flags |= DSP_FLAG_ACTIVE;

        DspDescription d{};
        std::strcpy(d.name, "impulse");
        d.channels = 1;
        d.read = ImpulseRead;
        DspUnit *impulse = nullptr;
        ASSERT_EQ(s->CreateDsp(&d, &impulse), SONO_RESULT_OK);
        impulse->flags |= DSP_FLAG_ACTIVE;
        s_impulseSent = false;
        s_reads = 0;
        s_burstBlock = 1;
        ASSERT_EQ(DspUnitAddInput(reverb, impulse, nullptr), SONO_RESULT_OK);
        // The reverb feeds the sound card unit directly, so neither a channel group nor the main
        // reverb takes part in what is measured.
        ASSERT_EQ(DspUnitAddInput(s->soundCardUnit, reverb, nullptr), SONO_RESULT_OK);
        // 90 updates of 1024 samples are 1.92 s, longer than the longest decay expected here.
        for (int i = 0; i < 90; ++i)
            ASSERT_EQ(s->Update(), SONO_RESULT_OK);
        // Both units are taken out of the graph before either is released, and both are gone
        // before the system closes.
        DspUnitDisconnectAll(reverb, true, true, true);
        DspUnitDisconnectAll(impulse, true, true, true);
        impulse->release(true);
        reverb->release(true);
        ASSERT_EQ(s->Close(false), SONO_RESULT_OK);
        heard.push_back(MeasureDecay(path));
        // The same file is measured a second time for its highs, so it can be removed only after
        // this.
        highs.push_back(MeasureDecay(path, true));
        std::remove(path.c_str());
        EXPECT_TRUE(s_impulseSent);
        if (c.seconds60 > 0.0f) {
            EXPECT_NEAR(heard.back().seconds60, c.seconds60, c.seconds60 * 0.25f) << c.roomSize << " " << c.wet;
        }
    }
    // Half the wet level: 6 dB less, with the same decay.
    EXPECT_NEAR(heard[1].peakDb - heard[2].peakDb, 6.02f, 0.5f);
    // Damping takes the highs out of the loop: they fall faster, while the
    // lows ring as long as undamped.
    EXPECT_LT(highs[3].seconds60, highs[1].seconds60 * 0.8f);
    // Both figures come from the full signal, where the lows set the decay, so damping may shift
    // it by no more than 0.1 s.
    EXPECT_NEAR(heard[3].seconds60, heard[1].seconds60, 0.1f);
}

}  // namespace
