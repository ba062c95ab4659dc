#include "engine/map/sound/soundapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/map/write/mapsoundwrite.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {

const MapRect kRect{-3072, -3072, 3072, 3072};

// The sound manager over the recording device; long sound files stored in
// the archive stand for the map's sounds.
class MapSoundTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        for (uint32_t i = 0; i < 6; ++i) {
            const std::u16string name = PutSound(100 + i, 1, 100000);
            deps.insert(deps.end(), name.begin(), name.end());
            deps.push_back(0);
        }
        deps.push_back(0);
        Start();
        // Fades run pass by pass under the test's clock.
        SndDecodeThreadStop();
    }
    void TearDown() override {
        MapSoundDestroy(sound);
        EXPECT_EQ(MapSoundNameCount(), 0u);
        SndTest::TearDown();
    }

    void Load(const MapwSoundChunk &chunk) {
        const MapwBytes bytes = MapwMapSoundChunk(chunk);
        sound = MapSoundCreate(kRect, uint32_t(bytes.size()), bytes.data(), deps.data());
        ASSERT_NE(sound, nullptr);
    }
    void Update(float x, float y) {
        MapSoundUpdate(sound, MathVec3{x, y, -50});
        Settle();
    }
    // Key and wanted volume of each voice, in the channel's order.
    static std::vector<std::pair<int32_t, float>> Voices(const MapSoundChannel &channel) {
        std::vector<std::pair<int32_t, float>> out;
        for (uint32_t i = 0; i < channel.voices.Count(); ++i)
            out.emplace_back(channel.voices[i].key, channel.voices[i].volume);
        return out;
    }
    static CSoundImp *Instance(HSound h) {
        auto *object = HandleGetObjectT<CSoundHandle>(h, HANDLE_KEY_SOUND);
        return object ? object->m_sound : nullptr;
    }
    // The volume the sound manager holds for a voice's sound.
    static int32_t Attenuation(const MapSoundVoice &voice) {
        CSoundImp *s = Instance(voice.sound);
        EXPECT_NE(s, nullptr);
        return s ? s->info.volume : 1;
    }

    std::u16string deps;
    CMapSound *sound = nullptr;
};

TEST_F(MapSoundTest, TwoSourcesAtFourFifthsShareChannelAEvenly) {
    MapwSoundChunk chunk;
    chunk.defaultA = 5;
    // Listener at (20, 20): squared distance 800 from both, (3600 - 800) / 3500 = 0.8.
    chunk.sources = {{0, MAP_SOUND_NO_NAME, 0, 0, 10, 60, 30}, {1, MAP_SOUND_NO_NAME, 40, 40, 10, 60, 30}};
    Load(chunk);
    Update(20, 20);
    // The sum 1.6 leaves no room for the default.
    ASSERT_EQ(sound->channelA.voices.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const MapSoundVoice &voice = sound->channelA.voices[i];
        EXPECT_NE(voice.key, MAP_SOUND_KEY_DEFAULT);
        EXPECT_FLOAT_EQ(voice.volume, 0.8f);
        EXPECT_EQ(Attenuation(voice), SndVolumeToAttenuation(0.5f));
        EXPECT_TRUE(SndIsPlaying(voice.sound));
    }
    EXPECT_EQ(dev.Count("Play"), 2u);
    EXPECT_EQ(sound->channelB.voices.Count(), 0u);
}

TEST_F(MapSoundTest, DefaultAFillsUpToFullVolume) {
    MapwSoundChunk chunk;
    chunk.defaultA = 5;
    // Listener at (70, 60): squared distance 8500, (12100 - 8500) / 12000 = 0.3.
    chunk.sources = {{0, MAP_SOUND_NO_NAME, 0, 0, 10, 110, 50}};
    Load(chunk);
    Update(70, 60);
    const auto voices = Voices(sound->channelA);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].first, MAP_SOUND_KEY_DEFAULT);
    EXPECT_FLOAT_EQ(voices[0].second, 0.7f);
    EXPECT_EQ(voices[1].first, 0);
    EXPECT_FLOAT_EQ(voices[1].second, 0.3f);
    // Below a total of 1 the volumes go out as they are.
    EXPECT_EQ(Attenuation(sound->channelA.voices[0]), SndVolumeToAttenuation(0.7f));
    EXPECT_EQ(Attenuation(sound->channelA.voices[1]), SndVolumeToAttenuation(0.3f));
    // Far from every source the default plays alone at full volume; the
    // source's sound is dropped.
    Update(2000, 0);
    EXPECT_EQ(Voices(sound->channelA), (std::vector<std::pair<int32_t, float>>{{MAP_SOUND_KEY_DEFAULT, 1.0f}}));
    EXPECT_EQ(dev.Count("Play"), 2u);  // the default's sound goes on
}

TEST_F(MapSoundTest, ChannelAVolumeFallsFromTheInnerToTheOuterRadius) {
    struct Case {
        uint32_t inner, middle, outer;
        float x;
        float volume;  // < 0: out of range
    } cases[] = {
        {10, 15, 20, 5, 1.0f},
        {10, 15, 20, 10, 1.0f},  // at the inner radius
        {10, 15, 20, 15, 175.0f / 300},
        {10, 15, 20, 20, 0.0f},  // at the outer radius the source still counts
        {10, 15, 20, 20.5f, -1},
        {10, 10, 10, 10, 1.0f},  // equal radii: full volume on the edge
        {10, 10, 10, 10.5f, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        MapwSoundChunk chunk;
        chunk.sources = {{0, MAP_SOUND_NO_NAME, 0, 0, c.inner, c.outer, c.middle}};
        Load(chunk);
        Update(c.x, 0);
        if (c.volume < 0) {
            EXPECT_EQ(sound->channelA.voices.Count(), 0u);
        } else {
            ASSERT_EQ(sound->channelA.voices.Count(), 1u);
            EXPECT_FLOAT_EQ(sound->channelA.voices[0].volume, c.volume);
            EXPECT_EQ(Attenuation(sound->channelA.voices[0]), SndVolumeToAttenuation(c.volume));
        }
        MapSoundDestroy(sound);
        sound = nullptr;
    }
}

TEST_F(MapSoundTest, ChannelBCrossFadesIntoDefaultB) {
    MapwSoundChunk chunk;
    chunk.defaultB = 5;
    chunk.sources = {{MAP_SOUND_NO_NAME, 0, 0, 0, 10, 40, 20}};
    Load(chunk);
    struct Step {
        float x;
        std::vector<std::pair<int32_t, float>> voices;
    } steps[] = {
        {5, {{0, 1.0f}}},
        {15, {{0, 175.0f / 300}}},
        // Between the middle and outer radius: the default at (900 - 400) / (1600 - 400).
        {30, {{MAP_SOUND_KEY_DEFAULT, 500.0f / 1200}}},
        {50, {{MAP_SOUND_KEY_DEFAULT, 1.0f}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.x);
        Update(s.x, 0);
        const auto voices = Voices(sound->channelB);
        ASSERT_EQ(voices.size(), s.voices.size());
        EXPECT_EQ(voices[0].first, s.voices[0].first);
        EXPECT_FLOAT_EQ(voices[0].second, s.voices[0].second);
        EXPECT_EQ(sound->channelA.voices.Count(), 0u);
    }
    // Channel B plays with flags 3.
    EXPECT_EQ(dev.Last("Play")->flags & SND_FLAG_TYPE_MASK, MAP_SOUND_FLAGS_B);
}

TEST_F(MapSoundTest, ChannelBPicksTheLowestZoneAndTheLaterOfEqualCandidates) {
    MapwSoundChunk chunk;
    chunk.sources = {
        {MAP_SOUND_NO_NAME, 0, 0, 0, 10, 100, 50},    // zone 1 at (0, 30)
        {MAP_SOUND_NO_NAME, 1, 0, 60, 10, 100, 50},   // zone 1, same distance: the later wins
        {MAP_SOUND_NO_NAME, 2, 0, 100, 10, 100, 80},  // zone 2 at distance 70
    };
    Load(chunk);
    Update(0, 30);
    ASSERT_EQ(sound->channelB.voices.Count(), 1u);
    EXPECT_EQ(sound->channelB.voices[0].key, 1);
    EXPECT_FLOAT_EQ(sound->channelB.voices[0].volume, (2500.0f - 900) / 2400);
}

TEST_F(MapSoundTest, AtMostFourVoicesPlayPerChannel) {
    MapwSoundChunk chunk;
    for (uint16_t i = 0; i < 5; ++i)
        chunk.sources.push_back({i, MAP_SOUND_NO_NAME, int32_t(i), 0, 100, 200, 150});
    Load(chunk);
    Update(0, 0);
    ASSERT_EQ(sound->channelA.voices.Count(), 4u);
    EXPECT_EQ(dev.Count("Play"), 4u);
    // Four at volume 1 share full volume.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Attenuation(sound->channelA.voices[i]), SndVolumeToAttenuation(0.25f));
}

// A dropped voice fades out over 1000 ms, a disabled channel over 500 ms;
// the device sees the volume half-way down at half the fade.
TEST_F(MapSoundTest, DroppedAndDisabledSoundsFadeOut) {
    MapwSoundChunk chunk;
    chunk.defaultB = 5;
    chunk.sources = {{0, MAP_SOUND_NO_NAME, 0, 0, 10, 40, 20}};
    Load(chunk);
    Update(0, 0);
    ASSERT_EQ(sound->channelA.voices.Count(), 1u);
    ASSERT_EQ(sound->channelB.voices.Count(), 1u);
    const HSound a = sound->channelA.voices[0].sound, b = sound->channelB.voices[0].sound;
    const CSoundImp *sa = Instance(a), *sb = Instance(b);
    ASSERT_TRUE(sa && sb);
    void *bufferA = sa->buffer, *bufferB = sb->buffer;
    const int32_t startA = sa->attenuation, startB = sb->attenuation;
    ASSERT_TRUE(bufferA && bufferB);

    const auto lastVolume = [&](void *buffer) {
        int32_t value = 1;
        for (const CSndRecordDevice::Call &call : dev.calls)
            if (call.op == "SetVolume" && call.buffer == buffer)
                value = call.value;
        return value;
    };

    // Out of the source's range: its channel-A voice goes.
    Update(100, 0);
    EXPECT_EQ(sound->channelA.voices.Count(), 0u);
    EXPECT_EQ(sound->channelB.voices.Count(), 1u);
    SndDecodeRunPass();
    clock->Advance(500);
    SndDecodeRunPass();
    EXPECT_EQ(lastVolume(bufferA), startA + SndVolumeToAttenuation(0.5f));

    // The cut-scene switch: channel B fades out over 500 ms, channel A goes on.
    Update(0, 0);
    ASSERT_EQ(sound->channelA.voices.Count(), 1u);
    const HSound again = sound->channelA.voices[0].sound;
    MapSoundEnable(sound, false, true);
    EXPECT_EQ(sound->channelB.voices.Count(), 0u);
    EXPECT_EQ(sound->channelB.enabled, 0u);
    SndDecodeRunPass();
    clock->Advance(250);
    SndDecodeRunPass();
    EXPECT_EQ(lastVolume(bufferB), startB + SndVolumeToAttenuation(0.5f));
    // A disabled channel takes nothing; channel A keeps its sound.
    Update(0, 0);
    EXPECT_EQ(sound->channelB.voices.Count(), 0u);
    ASSERT_EQ(sound->channelA.voices.Count(), 1u);
    EXPECT_EQ(sound->channelA.voices[0].sound, again);
    EXPECT_TRUE(SndIsPlaying(again));
    // Enabled again, the next update starts channel B anew.
    const size_t plays = dev.Count("Play");
    MapSoundEnable(sound, true, true);
    Update(0, 0);
    ASSERT_EQ(sound->channelB.voices.Count(), 1u);
    EXPECT_EQ(dev.Count("Play"), plays + 1);
}

TEST_F(MapSoundTest, ADefaultMapPlaysNothing) {
    sound = MapSoundCreateDefault(kRect, nullptr);
    Update(0, 0);
    EXPECT_EQ(sound->channelA.stamp, 1u);
    EXPECT_EQ(sound->channelA.voices.Count(), 0u);
    EXPECT_EQ(sound->channelB.voices.Count(), 0u);
    EXPECT_EQ(dev.Count("Play"), 0u);
}

}  // namespace
