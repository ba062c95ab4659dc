/*
 * Checks light tracks, event sounds, sound variables and cloth steps on small models built in
 * memory and loaded through a test archive. The fixture swaps the model code's sound calls for
 * fakes that write to a log, and the tests compare that log and the model's own lists with worked
 * values. The log also decides whether a sound still plays, so a test ends a sound by clearing its
 * entry. Sound calls and wind are global state, which the fixture sets before each test and puts
 * back afterwards.
 */
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// What the model asked of the sound manager.
struct SoundLog {
    // One play call with its arguments and the handle it returned, by which later moves and
    // variables can be matched to it.
    struct Play {
        std::u16string file;
        uint32_t flags;
        SndVec3 at;
        float scale;
        HSound sound;
    };
    std::vector<Play> plays;
    // Move and variable calls are kept in call order, which the tests compare as well as the
    // values.
    std::vector<std::pair<HSound, SndVec3>> moves;
    std::vector<std::tuple<HSound, uint32_t, int32_t>> variables;
    // The answer FakeMove gives for each handle. Setting an entry to false makes the next refresh
    // drop that sound.
    std::map<HSound, bool> playing;
};
// The fakes are plain functions without an object, so they find the current test's log here. It is
// valid only between SetUp and TearDown.
SoundLog *s_log = nullptr;

// Returns a handle from the real manager because the model later closes it with the handle calls,
// which a made-up value would not survive.
HSound FakePlay(const char16_t *file, uint32_t flags, const SndVec3 *at, float scale) {
    // A handle of the manager that plays nothing (no device is started).
    HSound h = SndPlay3d(file, flags, at, scale);
    s_log->plays.push_back({file, flags, *at, scale, h});
    s_log->playing[h] = true;
    return h;
}
bool FakeMove(HSound sound, const SndVec3 *at) {
    // Logged before the answer, so the last move of an ended sound shows up too.
    s_log->moves.emplace_back(sound, *at);
    return s_log->playing[sound];
}
void FakeVariable(HSound sound, uint32_t id, int32_t value) {
    s_log->variables.emplace_back(sound, id, value);
}
// The order must match the members of ModelSoundCalls: play, set position, set variable.
const ModelSoundCalls s_fake = {FakePlay, FakeMove, FakeVariable};

// Fixture with a graphics device, a test archive, a log queue and the fake sound calls.
class MdlLightTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdllight");
        log = LogQueueCreate(0);
        LogThrottleReset();
        ModelSetKeepUnusedFiles(0);
        // The log is set before the fakes are installed, since they write through this pointer
        // without a check.
        s_log = &sounds;
        ModelSetSoundCalls(&s_fake);
        const float still[3] = {0, 0, 0};
        // Gravity alone acts on cloths unless a test sets a wind.
        ModelSetWind(still);
    }
    void TearDown() override {
        const float still[3] = {0, 0, 0};
        ModelSetWind(still);
        // The real calls return before the log pointer is cleared, so that no fake can run with a
        // null log.
        ModelSetSoundCalls(nullptr);
        s_log = nullptr;
        LogQueueDestroy(log);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // Writes a complete model file, stores it in the archive under the id and creates the model at
    // the fixed position. Callers give each model its own id.
    HModel Create(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s, uint32_t flags = 0,
                  const std::vector<std::u16string> &soundNames = {u"s0", u"s1"}) {
        const MdlBytes file =
            MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(soundNames)},
                                                {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})}});
        return ModelCreateEx(MdlTestPutModel(id, file).c_str(), at, flags, nullptr);
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    SoundLog sounds;
    // The expected sound positions build on this: an x offset of 5 gives 15.
    const float at[3] = {10, 20, 30};
};

// ---------------------------------------------------------------------------
// Lights.

TEST_F(MdlLightTest, LightTracksOverrideOnlyWhatTheyKey) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    // The three colour parts differ, so a swapped or lost channel would show in the result.
    MdlExpLight light;
    light.colour[0] = 10;
    light.colour[1] = 20;
    light.colour[2] = 30;
    light.rangeStart = 5;
    light.rangeEnd = 100;
    g.lights = {light};
    // Keys only the intensity, from 1 to 3, so colour and range must come from the light's
    // definition.
    MdlExpLightAnim intensity;
    intensity.times[0] = {0, 1};
    intensity.values[0] = {1, 3};
    // Keys the colour and the range end but neither intensity nor range start. Here times[2] and
    // values[2] are the range end.
    MdlExpLightAnim colourAndEnd;
    colourAndEnd.colourTimes = {0, 1};
    colourAndEnd.colours = {0, 0, 0, 255, 255, 255};
    colourAndEnd.times[2] = {0, 1};
    colourAndEnd.values[2] = {0, 50};
    struct Case {
        MdlExpLightAnim anim;
        int32_t time;
        float colour[3];
        float intensity;
        float rangeEnd;
    };
    // Time 50000 is half way between the keys, so the intensity is 1 + 0.5 * 2 = 2, each colour
    // part 127.5 cut to 127, and the range end 25.
    const Case cases[] = {
        {intensity, 50000, {10, 20, 30}, 2, 100},      // colour and range kept
        {colourAndEnd, 0, {0, 0, 0}, 1, 100},          // range end 0: the range stays
        {colourAndEnd, 50000, {127, 127, 127}, 1, 25},  // bytes truncated
    };
    uint32_t id = 0x3000;
    for (const Case &c : cases) {
        g.lightAnims = {c.anim};
        HModel h = Create(++id, g, MdlExpSkeleton{});
        // ModelAnimateLights returns at once for a placeholder, so real geometry is needed before
        // the first light is read.
        ASSERT_EQ(ModelHasGeometry(h), 1u);
        CModel *m = Of(h);
        ModelAnimateLights(m, c.time);
        const CGrLight *l = GrLightGetObject(m->m_lights[0]);
        // The light holds colour times intensity, scaled to 1: a red of 10 at intensity 2 is 20 /
        // 255, about 0.078.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(l->m_color[k], c.colour[k] * c.intensity / 255.0f, 1e-5f) << id << " " << k;
        // No case keys the range start, so it stays at the 5 of the definition.
        EXPECT_EQ(l->m_near, 5.0f) << id;
        EXPECT_EQ(l->m_far, c.rangeEnd) << id;
        HandleClose(HandleToRec(h));
    }
}

// ---------------------------------------------------------------------------
// Sounds.

// Sequence 0 has events at 0, 100 and 200, sequence 1 one at 50.
MdlExpSkeleton SoundSkeleton() {
    MdlExpSkeleton s;
    s.sequences = {MdlExpSequence{}, MdlExpSequence{}};
    s.sequences[1].id = 2;
    // Builds one event. The distance scale is 2 throughout, and only the x offset varies.
    auto event = [](uint32_t seq, int32_t time, uint32_t name, int16_t x) {
        MdlExpSoundEvent e;
        e.seqIndex = seq;
        e.time = time;
        e.nameIndex = name;
        e.distanceScale = 2;
        e.offset[0] = x;
        return e;
    };
    // Listed by sequence and then by time, the order the search and the early stop in
    // ModelPlaySoundEvents rely on. Only the first event has an offset.
    s.soundEvents = {event(0, 0, 0, 5), event(0, 100, 1, 0), event(0, 200, 0, 0), event(1, 50, 1, 0)};
    return s;
}

TEST_F(MdlLightTest, SequenceEventsOfTheIntervalPlayAtTheModel) {
    HModel h = Create(0x3101, MdlTestQuadGeometry(), SoundSkeleton());
    CModel *m = Of(h);
    // Pointers into the model's own array are needed, as the sequence index is found from the
    // address.
    const MdlSequence *seq0 = &m->m_skel->m_sequences[0], *seq1 = &m->m_skel->m_sequences[1];
    struct Case {
        const MdlSequence *seq;
        int32_t from, to;
        std::vector<std::u16string> played;
    };
    const Case cases[] = {
        {seq0, 0, 100, {u"s0"}},            // the end is not in the interval
        {seq0, 100, 201, {u"s1", u"s0"}},
        {seq0, 900, 1000, {}},
        {seq0, 0, 450, {u"s0", u"s1", u"s0"}},  // a loop from 0: the event at 0 once
        {seq1, 0, 1000, {u"s1"}},
        {seq1, 51, 1000, {}},
    };
    for (const Case &c : cases) {
        // Only the log is emptied between cases; the model's records pile up.
        sounds.plays.clear();
        ModelPlaySoundEvents(m, c.seq, c.from, c.to);
        std::vector<std::u16string> names;
        for (const SoundLog::Play &p : sounds.plays)
            names.push_back(p.file);
        EXPECT_EQ(names, c.played) << c.from << " " << c.to;
    }
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_SOUNDS_3D);
    // The cases play 1, 2, 0, 3, 1 and 0 sounds, 7 in all. No refresh runs in between, so every
    // record is still there.
    EXPECT_EQ(m->m_soundEvents.size(), 7u);

    // Flags, place (the offset x turns with the model's right) and scale.
    sounds.plays.clear();
    // The interval from 0 to 1 holds just the event at time 0, the one with the x offset of 5.
    ModelPlaySoundEvents(m, seq0, 0, 1);
    ASSERT_EQ(sounds.plays.size(), 1u);
    EXPECT_EQ(sounds.plays[0].flags, 0x801u);
    EXPECT_EQ(sounds.plays[0].at.x, 15.0f);
    EXPECT_EQ(sounds.plays[0].at.y, 20.0f);
    EXPECT_EQ(sounds.plays[0].at.z, 30.0f);
    EXPECT_EQ(sounds.plays[0].scale, 2.0f);
    EXPECT_EQ(m->m_soundEvents.back().offset[0], 5.0f);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlLightTest, RelativeSoundPathsJoinTheFolderOfAModelOnDisk) {
    HModel h = Create(0x3151, MdlTestQuadGeometry(), SoundSkeleton(), 0, {u"s0", u"d:\\snd\\b.wav"});
    CModelSkeleton *skel = Of(h)->m_skel;
    ModelPlaySoundEvents(Of(h), &skel->m_sequences[0], 0, 101);  // an archive model: names as they are
    const std::u16string archiveName = skel->m_fileName;
    // A plain disk path gives no archive id, so its folder is used for relative names.
    skel->m_fileName = u"c:\\art\\unit\\u.mdl";
    ModelPlaySoundEvents(Of(h), &skel->m_sequences[0], 0, 101);
    skel->m_fileName = archiveName;  // the record cache knows it by this name
    std::vector<std::u16string> names;
    for (const SoundLog::Play &p : sounds.plays)
        names.push_back(p.file);
    // Two names from each call. Only "s0" gains the folder in the second one; the name with a
    // drive is left alone both times.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"s0", u"d:\\snd\\b.wav", u"c:\\art\\unit\\s0",
                                                   u"d:\\snd\\b.wav"}));
    HandleClose(HandleToRec(h));
}

TEST_F(MdlLightTest, CreationFlagsMuteOrMarkEventSounds) {
    // The muted model expects an empty list, because the play call is never reached.
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {
        {0, {0x801}}, {MODEL_CREATE_QUIET_EVENT_SOUNDS, {0x2801}}, {MODEL_CREATE_NO_SOUNDS, {}}};
    uint32_t id = 0x3200;
    for (const auto &[flags, played] : cases) {
        HModel h = Create(++id, MdlTestQuadGeometry(), SoundSkeleton(), flags);
        sounds.plays.clear();
        ModelPlaySoundEvents(Of(h), &Of(h)->m_skel->m_sequences[0], 0, 1);
        std::vector<uint32_t> got;
        for (const SoundLog::Play &p : sounds.plays)
            got.push_back(p.flags);
        EXPECT_EQ(got, played) << flags;
        HandleClose(HandleToRec(h));
    }
}

TEST_F(MdlLightTest, SoundsMoveWithTheModelUntilTheyEnd) {
    HModel h = Create(0x3301, MdlTestQuadGeometry(), SoundSkeleton());
    CModel *m = Of(h);
    ModelPlaySoundEvents(m, &m->m_skel->m_sequences[0], 0, 201);
    ASSERT_EQ(m->m_soundEvents.size(), 3u);
    // Taken before the refresh, which changes the order of the records.
    const HSound first = m->m_soundEvents[0].sound, third = m->m_soundEvents[2].sound;
    // Ends the first sound only; the second and third go on.
    sounds.playing[first] = false;

    // Moves the model from x 10 to 110, so a move made with the old placement would be noticed.
    m->m_position[0] = 110;
    ModelRefreshSounds(m);
    // The first record is replaced by the last, which is then moved in turn.
    ASSERT_EQ(m->m_soundEvents.size(), 2u);
    EXPECT_EQ(m->m_soundEvents[0].sound, third);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_SOUNDS_3D);
    // One move each for the first, the third in its new slot, and the second. None is skipped or
    // moved twice.
    ASSERT_EQ(sounds.moves.size(), 3u);
    EXPECT_EQ(sounds.moves[0].second.x, 115.0f);  // the first, with its offset, before it was dropped
    EXPECT_EQ(sounds.moves[1].first, third);
    // The third sound has no offset, so it sits at the model's own x.
    EXPECT_EQ(sounds.moves[1].second.x, 110.0f);

    // With every sound ended, the refresh must empty the list down to the last record, which is
    // replaced by itself before it is removed.
    for (auto &[sound, on] : sounds.playing)
        on = false;
    ModelRefreshSounds(m);
    EXPECT_TRUE(m->m_soundEvents.empty());
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_SOUNDS_3D);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlLightTest, SoundVariablesAreSentOnceAndReachLaterSounds) {
    HModel h = Create(0x3401, MdlTestQuadGeometry(), SoundSkeleton());
    CModel *m = Of(h);
    ModelPlaySoundEvents(m, &m->m_skel->m_sequences[0], 0, 1);
    const HSound s = m->m_soundEvents[0].sound;
    ModelSetSoundVariable(h, 9, 1);
    ModelSetSoundVariable(h, 9, 1);  // same value: not sent again
    ModelSetSoundVariable(h, 3, 4);
    ModelSetSoundVariable(h, 9, 2);
    using V = std::tuple<HSound, uint32_t, int32_t>;
    // Four calls give three sends, in the order of the calls and not of the ids.
    EXPECT_EQ(sounds.variables, (std::vector<V>{{s, 9, 1}, {s, 3, 4}, {s, 9, 2}}));
    ASSERT_EQ(m->m_soundVariables.size(), 2u);
    // Id 3 was set after 9 but is stored before it, which keeps the list sorted.
    EXPECT_EQ(m->m_soundVariables[0].id, 3u);

    // A new sound gets every variable, in id order.
    sounds.variables.clear();
    // Sequence 1 has its event at 50, so this starts exactly one new sound. The first sound must
    // not be sent its variables again.
    ModelPlaySoundEvents(m, &m->m_skel->m_sequences[1], 0, 100);
    const HSound n = m->m_soundEvents.back().sound;
    EXPECT_EQ(sounds.variables, (std::vector<V>{{n, 3, 4}, {n, 9, 2}}));
    HandleClose(HandleToRec(h));
}

// ---------------------------------------------------------------------------
// Cloths.

MdlExpGeometry ClothGeometry(uint8_t rigidness) {
    // A quad model with one cloth of a single triangle. The rigidness is left to the caller, so
    // both valid and refused values can be built.
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.hasCloths = true;
    MdlExpCloth cloth;
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    cloth.indexes = {0, 1, 2};
    cloth.lockCount = 3;
    cloth.vertexWords = {0, 0, 0};
    cloth.rigidness = rigidness;
    cloth.weight = 2;
    g.cloths = {cloth};
    return g;
}

TEST_F(MdlLightTest, ClothForceIsWindOverWeightPlusGravityTimesWeight) {
    struct Case {
        float wind[3], weight, force[3];
    };
    // Gravity adds 980 times the weight to z only. For wind 8 and weight 2 that is 4 + 1960 =
    // 1964; for wind 1 and weight 0.5 it is 2 + 490 = 492.
    const Case cases[] = {
        {{0, 0, 0}, 2, {0, 0, 1960}},
        {{4, -6, 8}, 2, {2, -3, 1964}},
        {{1, 1, 1}, 0.5f, {2, 2, 492}},
    };
    for (const Case &c : cases) {
        float force[3];
        ModelClothForce(c.wind, c.weight, force);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(force[k], c.force[k]) << c.weight << " " << k;
    }
}

TEST_F(MdlLightTest, ClothRigidnessOutsideOneToThirtyOneDrawsThePlaceholder) {
    // Both sides of each limit, plus the largest value a byte can hold.
    const std::pair<uint8_t, bool> cases[] = {{0, false}, {1, true}, {31, true}, {32, false}, {255, false}};
    uint32_t id = 0x3500;
    for (const auto &[rigidness, drawn] : cases) {
        HModel h = Create(++id, ClothGeometry(rigidness), MdlExpSkeleton{}, MODEL_CREATE_NO_SOUNDS);
        EXPECT_EQ(ModelHasGeometry(h), drawn ? 1u : 0u) << int(rigidness);
        bool logged = false;
        for (const std::string &line : MdlTestLogLines(log))
            logged |= line.find("model cannot be drawn") != std::string::npos;
        // The message must appear for each refused model and must be absent for each drawn one.
        EXPECT_EQ(logged, !drawn) << int(rigidness);
        if (drawn)
            ModelStepCloths(Of(h), 1000, true);  // a valid cloth steps
        HandleClose(HandleToRec(h));
        LogThrottleReset();
    }
}

TEST_F(MdlLightTest, ClothModeChangesOnlyWhenAllowed) {
    HModel h = Create(0x3601, ClothGeometry(8), MdlExpSkeleton{}, MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    CModel *m = Of(h);
    // Bit 0x2 asks for the reduced cloth mode while the mode flag is still clear, so a change is
    // due.
    m->m_stateFlags = (m->m_stateFlags & ~MODEL_STATE_LOD_MASK) | 0x2;  // detail level 1
    // The cloth is still stepped here, but without permission neither its mode nor the flag may
    // change.
    ModelStepCloths(m, 1000, false);
    EXPECT_FALSE(m->m_stateFlags & MODEL_STATE_CLOTH_MODE);
    ModelStepCloths(m, 1000, true);
    EXPECT_TRUE(m->m_stateFlags & MODEL_STATE_CLOTH_MODE);
    // Bit 0x1 lies outside the mask 0x6 that selects the reduced mode, so the next allowed step
    // must go back to the full one.
    m->m_stateFlags = (m->m_stateFlags & ~MODEL_STATE_LOD_MASK) | 0x1;
    ModelStepCloths(m, 1000, true);
    EXPECT_FALSE(m->m_stateFlags & MODEL_STATE_CLOTH_MODE);
    HandleClose(HandleToRec(h));
}

}  // namespace
