/*
 * Checks environment presets, their blending and per-sound occlusion against values worked out by
 * hand. Init files are written as UTF-16 text, and the order of their sections gives the preset
 * index. Most tests call the functions directly, with a recording device or a fake map; the last
 * one goes through playing scripts and the fixture's own device. Presets and the map query are
 * global, so the fixture clears them after each test.
 */
#include "engine/sound/sndenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {

class SndEnv : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        Start();
    }
    void TearDown() override {
        // Loading appends, so presets left behind would shift the indices the next test expects.
        SndEnvFreePresets();
        SndEnvSetMapQuery(nullptr);
        SndTest::TearDown();
    }
    // An init file from section texts ("Key=value" lines).
    std::u16string EnvFile(const std::vector<std::u16string> &sections) {
        std::u16string text;
        // The section number is a single character, so this serves up to ten sections.
        int n = 0;
        for (const std::u16string &body : sections)
            text += u"[env" + std::u16string(1, char16_t(u'0' + n++)) + u"]\r\n" + body;
        // FF FE is the UTF-16 little-endian byte order mark, hence the low byte first below.
        SndBytes bytes = {0xFF, 0xFE};
        for (char16_t ch : text) {
            bytes.push_back(uint8_t(ch));
            bytes.push_back(uint8_t(ch >> 8));
        }
        return Put(175300, bytes);
    }
};

TEST_F(SndEnv, PresetsLoadWithDefaultsAndMultiValueKeys) {
    EXPECT_FALSE(SndLoadEnvironments(nullptr));
    EXPECT_FALSE(SndLoadEnvironments(u"no such file.ini"));
    EXPECT_TRUE(Logged(u"Sound: Failed to load eax init file"));
    // ReverbPan carries three values under one key, read by index 0 to 2. The second section is
    // empty and must equal the defaults throughout.
    std::u16string path = EnvFile({u"RoomEffect=-2000\r\nDecayTime=2.5\r\nReverbPan=0.5,-0.5,0.25\r\n", u""});
    ASSERT_TRUE(SndLoadEnvironments(path.c_str()));
    ASSERT_EQ(SndEnvPresetCount(), 2u);
    const SndEnvironment &a = SndEnvPreset(0);
    EXPECT_EQ(a.roomEffect, -2000);
    EXPECT_FLOAT_EQ(a.decayTime, 2.5f);
    EXPECT_FLOAT_EQ(a.reverbPan[0], 0.5f);
    EXPECT_FLOAT_EQ(a.reverbPan[1], -0.5f);
    EXPECT_FLOAT_EQ(a.reverbPan[2], 0.25f);
    EXPECT_EQ(a.reflections, -2602);
    EXPECT_EQ(memcmp(&SndEnvPreset(1), &SndEnvDefault(), sizeof(SndEnvironment)), 0);
}

TEST_F(SndEnv, BlendNormalisesTheWeightsAndClamps) {
    std::u16string path = EnvFile({u"RoomEffect=-1000\r\nDecayTime=1.0\r\n", u"RoomEffect=-3000\r\nDecayTime=3.0\r\n",
                                   u"Reverb=9000\r\nEchoTime=0.01\r\n"});
    ASSERT_TRUE(SndLoadEnvironments(path.c_str()));
    // room and decay hold the weighted means. A lone preset gets the whole share whatever its
    // volume, hence -3000 at volume -5000.
    struct Case {
        std::vector<uint32_t> presets;
        std::vector<int32_t> volumes;
        int32_t room;
        float decay;
    } cases[] = {
        // Two presets at full volume: their mean, not their clamped sum.
        {{0, 0}, {0, 0}, -1000, 1.0f},
        {{0, 1}, {0, 0}, -2000, 2.0f},
        // -2000 (10^-1): one part in eleven of the second preset.
        {{0, 1}, {0, -2000}, -1000 - 2000 / 11, 1.0f + 2.0f / 11.0f},
        {{1}, {-5000}, -3000, 3.0f},
    };
    for (const Case &c : cases) {
        // The uneven case shows why a tolerance of 2 is needed: shares of 8181 and 636 above
        // -10000 give -1183, against the -1181 in the table.
        SndEnvironment e = SndEnvBlend(c.presets.data(), c.volumes.data(), uint32_t(c.presets.size()));
        // Integer values truncate each preset's share.
        EXPECT_NEAR(e.roomEffect, c.room, 2) << c.presets.size();
        EXPECT_NEAR(e.decayTime, c.decay, 1e-4f);
    }
    // Values out of range in a preset are clamped after blending.
    uint32_t third = 2;
    int32_t full = 0;
    // Loading keeps 9000 and 0.01 as written; the blend brings them to the limits 2000 and 0.075.
    SndEnvironment e = SndEnvBlend(&third, &full, 1);
    EXPECT_EQ(e.reverb, 2000);
    EXPECT_FLOAT_EQ(e.echoTime, 0.075f);
}

// Counts the sends and copies the record, because the pointer refers to shared state that later
// updates overwrite. Other calls keep the behaviour of CMuteDevice.
class EnvDevice : public CMuteDevice {
public:
    void SetEnvironment(const SndEnvironment *env) override {
        ++sent;
        last = *env;
    }
    int sent = 0;
    SndEnvironment last{};
};

TEST_F(SndEnv, UpdateSendsOnlyChangesAndOnlyWithEffectsOn) {
    EnvDevice device;
    SndEnvReset(&device);
    EXPECT_EQ(device.sent, 1);
    EXPECT_EQ(device.last.roomEffect, -10000);
    EXPECT_EQ(device.last.roomEffectHF, 0);
    uint32_t preset = 0;
    int32_t volume = 0;
    // No presets: the reset state stays.
    SndEnvUpdate(&preset, &volume, 1, true, &device);
    EXPECT_EQ(device.sent, 1);
    std::u16string path = EnvFile({u"RoomEffect=-1500\r\n"});
    ASSERT_TRUE(SndLoadEnvironments(path.c_str()));
    SndEnvUpdate(&preset, &volume, 1, false, &device);
    EXPECT_EQ(device.sent, 1);
    EXPECT_EQ(SndEnvCurrent().roomEffect, -1500);
    // The call with effects off already made this blend current, so without a reset the next
    // update would find no change. The reset is send 2, the first update send 3, and the repeat
    // adds none.
    SndEnvReset(&device);
    SndEnvUpdate(&preset, &volume, 1, true, &device);
    SndEnvUpdate(&preset, &volume, 1, true, &device);
    EXPECT_EQ(device.sent, 3);
    EXPECT_EQ(device.last.roomEffect, -1500);
}

// The functions are static because SndMapQuery holds plain function pointers with no context
// argument. The settings persist between tests, so a test sets fraction and calls before relying
// on them.
struct MapStandIn {
    static inline bool loaded = true;
    static inline float fraction = 0.5f;
    static inline int calls = 0;
    static bool IsLoaded() { return loaded; }
    static bool Hit(const SndVec3 *, const SndVec3 *, uint32_t flags, float *f) {
        ++calls;
        EXPECT_EQ(flags, 28u);
        *f = fraction;
        return true;
    }
};

TEST_F(SndEnv, OcclusionTestsOnlyFarSoundsAtHighQuality) {
    SndMapQuery map = {MapStandIn::IsLoaded, MapStandIn::Hit};
    SndEnvSetMapQuery(&map);
    struct Case {
        float distance;
        uint32_t quality;
        float fraction;
        int calls;
        float target;
    } cases[] = {
        {200.0f, 3, 0.5f, 0, 1.0f},     // within 240 units of the raised listener
        {300.0f, 3, 0.5f, 1, 0.4f},     // occluded, close: about 0.4
        {6000.0f, 4, 0.5f, 1, 0.2f},    // far: 0.2
        {6000.0f, 4, 0.9f, 1, 1.0f},    // the hit is beyond three quarters
        {6000.0f, 2, 0.5f, 0, 1.0f},    // low quality never tests
    };
    for (const Case &c : cases) {
        MapStandIn::calls = 0;
        MapStandIn::fraction = c.fraction;
        SndSoundEnvRecord rec = SndSoundEnvDefault();
        SndOcclusion occ = SND_OCCLUSION_INIT;
        // The listener stands at height 120 because the segment starts 120 units below it, which
        // makes the distance along x the exact length. Time 10 is past nextTest 0, so a test is
        // due.
        SndOcclusionFrame frame{{0, 0, 120}, true, c.quality, 10.0f, 0.02f, 0, 0};
        SndVec3 at = {c.distance, 0, 0};
        SndEnvUpdateSound(&rec, &occ, &at, -500, &frame);
        EXPECT_EQ(MapStandIn::calls, c.calls) << c.distance;
        EXPECT_NEAR(occ.target, c.target, 0.01f) << c.distance;
        // A first test takes its target at once.
        EXPECT_EQ(rec.occlusion, SndVolumeToAttenuation(occ.target)) << c.distance;
        EXPECT_EQ(rec.room, -500);
    }
}

TEST_F(SndEnv, OcclusionMovesAtHalfPerSecondAndFollowsTheLevelRamp) {
    SndMapQuery map = {MapStandIn::IsLoaded, MapStandIn::Hit};
    SndEnvSetMapQuery(&map);
    MapStandIn::fraction = 0.5f;
    SndSoundEnvRecord rec = SndSoundEnvDefault();
    SndOcclusion occ = SND_OCCLUSION_INIT;
    SndVec3 at = {6000, 0, 0};
    SndOcclusionFrame frame{{0, 0, 120}, true, 3, 10.0f, 0.1f, 0, 0};
    SndEnvUpdateSound(&rec, &occ, &at, 0, &frame);  // first test: 0.2 at once
    // The map still reports a hit, but at fraction 1.0 it lies past the 0.75 limit and counts as
    // clear.
    MapStandIn::fraction = 1.0f;
    frame.nowSeconds = 13.0f;  // past the next test: clear line now
    SndEnvUpdateSound(&rec, &occ, &at, 0, &frame);
    EXPECT_FLOAT_EQ(occ.target, 1.0f);
    EXPECT_NEAR(rec.occlusion, SndVolumeToAttenuation(0.25f), 2);  // 0.2 + 0.5 x 0.1
    // Environment effects off: no room sends, and the level ramp caps the
    // occlusion.
    frame.effectsOn = false;
    // The clock has not moved since the last test, so no new one is due. The factor climbs to
    // about 0.3, and -3000 is still lower than that.
    frame.levelAttenuation = -3000;
    SndEnvUpdateSound(&rec, &occ, &at, 0, &frame);
    EXPECT_EQ(rec.room, -10000);
    EXPECT_EQ(rec.occlusion, -3000);
    // Three tests a frame at most (new sounds excepted).
    frame = SndOcclusionFrame{{0, 0, 120}, true, 3, 20.0f, 0.1f, 0, 3};
    MapStandIn::calls = 0;
    // Due since 5.0 but not new, so the spent budget blocks the test and nextTest stays. The fresh
    // sound below has nextTest 0, which lets it pass.
    SndOcclusion tested = {1.0f, 5.0f};
    SndEnvUpdateSound(&rec, &tested, &at, 0, &frame);
    EXPECT_EQ(MapStandIn::calls, 0);
    EXPECT_EQ(tested.nextTest, 5.0f);
    SndOcclusion fresh = SND_OCCLUSION_INIT;
    SndEnvUpdateSound(&rec, &fresh, &at, 0, &frame);
    EXPECT_EQ(MapStandIn::calls, 1);
}

}  // namespace

namespace {
// Scripts that choose a preset and then wait, so that they stay playing.
TEST_F(SndEnv, ScriptChoicesReachTheDeviceWithTheListener) {
    std::u16string path = EnvFile({u"RoomEffect=-3000\r\n", u"RoomEffect=-500\r\n"});
    ASSERT_TRUE(SndLoadEnvironments(path.c_str()));
    // room is compared only when sent is true. Two choices at equal volume give the mean: (-3000 -
    // 500) / 2 = -1750.
    struct Case {
        std::vector<int32_t> choices;
        bool effectsOn;
        bool sent;
        int32_t room;
    } cases[] = {
        {{1}, true, true, -500},
        {{0, 1}, true, true, -1750},
        // A preset the init file lacks adds nothing.
        {{7}, true, false, 0},
        {{7, 0}, true, true, -3000},
        {{1}, false, false, 0},
    };
    uint32_t id = 40;  // a file name per script: the cache keeps code by name
    for (const Case &c : cases) {
        // Off first, so that an enabled case following another enabled one still goes through a
        // switch. Clearing the calls afterwards keeps anything sent by the switch out of the
        // check.
        SndSetEaxEnabled(false);
        SndSetEaxEnabled(c.effectsOn);
        dev.calls.clear();
        std::vector<HSound> sounds;
        for (int32_t choice : c.choices) {
            SndBytes file = CSndScriptAsm().Push(choice).Op(29).Push(5000).Op(11).File();
            sounds.push_back(SndPlay(Put(id++, file).c_str(), SND_TYPE_EFFECT));
        }
        Frame();
        // Requested after a frame in which the scripts can make their choice; the next frame gives
        // the request time to be handled.
        SndRequestListenerUpdate();
        Frame();
        const CSndRecordDevice::Call *sent = dev.Last("SetEnvironment");
        ASSERT_EQ(sent != nullptr, c.sent) << c.choices.size();
        if (c.sent) {
            EXPECT_EQ(sent->value, c.room);
        }
        // A sound left playing could add its choice to the next case.
        for (HSound h : sounds)
            SndStop(h, 0);
        for (HSound h : sounds)
            SndClose(h);
    }
}
}  // namespace
