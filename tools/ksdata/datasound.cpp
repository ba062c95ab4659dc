#include "ksdata/datasound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "agentview/avsound.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"
#include "engine/sound/sndscript.h"
#include "ksdata/datamp3.h"
#include "ksworld/demoworld.h"

namespace {

constexpr float TAU = 6.2831853f;

// Every category a sound names (the default one, the music's) and the ones
// the sound scripts pick; a category the file leaves out would play nothing.
const char16_t s_categories[] =
    u"[default]\r\nVolume=0\r\nEffects=0\r\nMinSounds=8\r\nMaxSounds=24\r\nSoundType=0\r\n"
    u"[music]\r\nVolume=0\r\nEffects=-10000\r\nMinSounds=2\r\nMaxSounds=2\r\nSoundType=3\r\n"
    u"[ui]\r\nVolume=0\r\nEffects=-10000\r\nMinSounds=4\r\nMaxSounds=8\r\nSoundType=2\r\n"
    u"[ambient]\r\nVolume=-300\r\nEffects=0\r\nMinSounds=2\r\nMaxSounds=6\r\nSoundType=0\r\n"
    u"[foot]\r\nVolume=-200\r\nEffects=0\r\nMinSounds=2\r\nMaxSounds=8\r\nSoundType=1\r\n"
    u"[skill]\r\nVolume=0\r\nEffects=0\r\nMinSounds=4\r\nMaxSounds=12\r\nSoundType=1\r\n"
    u"[voice]\r\nVolume=0\r\nEffects=-10000\r\nMinSounds=2\r\nMaxSounds=4\r\nSoundType=4\r\n";

// Room presets by index: open ground first (the maps' default), then a
// forest, a hall, a cave and under water.
const char16_t s_environments[] =
    u"[plain]\r\nRoomEffect=-1000\r\nRoomEffectHF=-3300\r\nDecayTime=1.49\r\nDecayHFRatio=0.54\r\n"
    u"Reflections=-2560\r\nReflectionsDelay=0.162\r\nReverb=-229\r\nReverbDelay=0.088\r\n"
    u"EnvironmentDiffusion=0.21\r\nReflectionsPan=0,0,0\r\nReverbPan=0,0,0\r\n"
    u"[forest]\r\nRoomEffect=-1000\r\nRoomEffectHF=-2500\r\nDecayTime=1.49\r\nDecayHFRatio=0.54\r\n"
    u"Reflections=-2560\r\nReflectionsDelay=0.162\r\nReverb=-613\r\nReverbDelay=0.088\r\n"
    u"EnvironmentDiffusion=0.79\r\n"
    u"[hall]\r\nRoomEffect=-1000\r\nRoomEffectHF=-500\r\nDecayTime=3.92\r\nDecayHFRatio=0.7\r\n"
    u"Reflections=-1230\r\nReflectionsDelay=0.02\r\nReverb=-2\r\nReverbDelay=0.029\r\n"
    u"EnvironmentDiffusion=1\r\n"
    u"[cave]\r\nRoomEffect=-1000\r\nRoomEffectHF=0\r\nDecayTime=2.91\r\nDecayHFRatio=1.3\r\n"
    u"Reflections=-602\r\nReflectionsDelay=0.015\r\nReverb=-302\r\nReverbDelay=0.022\r\n"
    u"EnvironmentDiffusion=1\r\n"
    u"[water]\r\nRoomEffect=-1000\r\nRoomEffectHF=-4000\r\nDecayTime=1.49\r\nDecayHFRatio=0.1\r\n"
    u"Reflections=-449\r\nReflectionsDelay=0.007\r\nReverb=1700\r\nReverbDelay=0.011\r\n"
    u"EnvironmentDiffusion=1\r\nModulationTime=1.18\r\nModulationDepth=0.348\r\n";

// Noise from a fixed seed per burst: the same bytes on every build.
float Noise(uint32_t *seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return float(int32_t(*seed >> 8) - (1 << 23)) / float(1 << 23);
}

std::vector<float> Silence(float seconds) {
    return std::vector<float>(size_t(seconds * DATA_SOUND_RATE), 0.0f);
}

// A plucked, decaying tone (with a touch of its octave) mixed in at `at`.
void Pluck(std::vector<float> *out, float at, float hz, float seconds, float level) {
    const auto first = size_t(at * DATA_SOUND_RATE);
    const auto n = size_t(seconds * DATA_SOUND_RATE);
    for (size_t i = 0; i < n && first + i < out->size(); ++i) {
        const float t = float(i) / DATA_SOUND_RATE;
        const float env = std::fmin(1.0f, t / 0.005f) * std::exp(-4.0f * t / seconds);
        (*out)[first + i] += level * env * (std::sin(TAU * hz * t) + 0.3f * std::sin(TAU * 2 * hz * t));
    }
}

// A burst of filtered noise: footsteps, clicks, whooshes.
void Burst(std::vector<float> *out, float at, float seconds, float level, float smooth) {
    const auto first = size_t(at * DATA_SOUND_RATE);
    const auto n = size_t(seconds * DATA_SOUND_RATE);
    float low = 0;
    uint32_t seed = 0x2545F491;
    for (size_t i = 0; i < n && first + i < out->size(); ++i) {
        const float t = float(i) / DATA_SOUND_RATE;
        low += (Noise(&seed) - low) * smooth;
        (*out)[first + i] += level * low * std::fmin(1.0f, t / 0.003f) * std::exp(-6.0f * t / seconds);
    }
}

// A tone gliding from one pitch to another.
void Sweep(std::vector<float> *out, float at, float from, float to, float seconds, float level) {
    const auto first = size_t(at * DATA_SOUND_RATE);
    const auto n = size_t(seconds * DATA_SOUND_RATE);
    float phase = 0;
    for (size_t i = 0; i < n && first + i < out->size(); ++i) {
        const float t = float(i) / DATA_SOUND_RATE;
        phase += TAU * (from + (to - from) * t / seconds) / DATA_SOUND_RATE;
        const float env = std::fmin(1.0f, t / 0.01f) * std::fmin(1.0f, (seconds - t) / 0.05f);
        (*out)[first + i] += level * env * std::sin(phase);
    }
}

// A pure decaying tone, the ring of struck metal.
void Ring(std::vector<float> *out, float at, float hz, float seconds, float level) {
    const auto first = size_t(at * DATA_SOUND_RATE);
    const auto n = size_t(seconds * DATA_SOUND_RATE);
    for (size_t i = 0; i < n && first + i < out->size(); ++i) {
        const float t = float(i) / DATA_SOUND_RATE;
        (*out)[first + i] += level * std::fmin(1.0f, t / 0.005f) * std::exp(-5.0f * t / seconds) *
                             std::sin(TAU * hz * t);
    }
}

std::vector<uint8_t> Encode(const std::vector<float> &mix) {
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, mix[i])) * 32000));
    return DataSoundEncode(pcm);
}

enum : uint32_t { CUE_CLICK, CUE_OPEN, CUE_CLOSE, CUE_CHIME, CUE_ERROR, CUE_COIN, CUE_PAGE, CUE_FALL, CUE_RISE };

struct DataCue {
    uint32_t fileId;
    uint32_t kind;
};

// The interface's sounds by file id (the stage's own are packed with it).
const DataCue s_cues[] = {
    {91608, CUE_CLICK},   // an item used
    {91611, CUE_RISE},    // an upgrade applied
    {91612, CUE_CLICK},   // an upgrade's fallback
    {91625, CUE_CLOSE},   // an item unequipped
    {91632, CUE_CHIME},   // a dye applied
    {122702, CUE_OPEN},   // the compass's target burst
    {134899, CUE_OPEN},   // a trade offered
    {134907, CUE_CLOSE},  // a trade cancelled
    {134909, CUE_COIN},   // a trade completed
    {144759, CUE_COIN},   // a purchase, a skill learnt or an unlock
    {144760, CUE_CHIME},  // a collector's trade or a craft
    {144761, CUE_COIN},   // an item sold to a merchant
    {144762, CUE_CHIME},  // the stylist's change applied
    {144773, CUE_OPEN},   // a blurb or window shown
    {175322, CUE_PAGE},   // a dialogue's page
    {175332, CUE_CLICK},  // the body scale slid
    {175334, CUE_CHIME},  // a name accepted
    {230194, CUE_ERROR},  // a refused action
    {256703, CUE_CHIME},  // the compass's ping
    {256704, CUE_OPEN},   // the compass's flag
    {265625, CUE_FALL},   // the character died
    {265626, CUE_RISE},   // the character rose again
    {332785, CUE_PAGE},   // a book's slow turn
    {332789, CUE_PAGE},   // a book's turn
    {332791, CUE_PAGE},   // a book's many turns
};

std::vector<uint8_t> Cue(uint32_t kind) {
    std::vector<float> mix;
    switch (kind) {
    case CUE_CLICK:
        mix = Silence(0.08f);
        Burst(&mix, 0, 0.05f, 0.5f, 0.6f);
        Pluck(&mix, 0, 1800, 0.05f, 0.15f);
        break;
    case CUE_OPEN:
        mix = Silence(0.3f);
        Sweep(&mix, 0, 400, 900, 0.22f, 0.25f);
        Pluck(&mix, 0.12f, 1320, 0.18f, 0.15f);
        break;
    case CUE_CLOSE:
        mix = Silence(0.3f);
        Sweep(&mix, 0, 900, 380, 0.22f, 0.25f);
        break;
    case CUE_CHIME:
        mix = Silence(0.6f);
        Pluck(&mix, 0, 1046.5f, 0.5f, 0.25f);
        Pluck(&mix, 0.08f, 1568.0f, 0.5f, 0.2f);
        break;
    case CUE_ERROR:
        mix = Silence(0.35f);
        Pluck(&mix, 0, 220, 0.15f, 0.35f);
        Pluck(&mix, 0.15f, 196, 0.18f, 0.35f);
        break;
    case CUE_COIN:
        mix = Silence(0.5f);
        for (int i = 0; i < 4; ++i)
            Pluck(&mix, 0.06f * float(i), i & 1 ? DATA_SOUND_COIN_HZ : 2093.0f, 0.25f, 0.18f);
        break;
    case CUE_PAGE:
        mix = Silence(0.3f);
        Burst(&mix, 0, 0.25f, 0.35f, 0.15f);
        break;
    case CUE_FALL:
        mix = Silence(1.2f);
        Sweep(&mix, 0, 330, 110, 1.1f, 0.3f);
        Pluck(&mix, 0, 82.4f, 1.0f, 0.25f);
        break;
    default:
        mix = Silence(1.2f);
        for (int i = 0; i < 4; ++i)
            Pluck(&mix, 0.15f * float(i), 392.0f * std::pow(1.2599f, float(i)), 0.8f, 0.2f);
        break;
    }
    return Encode(mix);
}

// A footstep by surface kind: a scuff of noise (brighter on harder
// ground), a thud of the heel where the ground gives, a knock on wood and a
// ring on metal; water splashes longer. The right foot falls a little
// lighter.
struct DataGround {
    float smooth;   // the scuff's brightness (0-1)
    float seconds;  // its length
    float thudHz;   // the heel's thud (0: none)
    float ringHz;   // a ring (0: none)
};
const DataGround s_grounds[DATA_SOUND_SURFACES] = {
    {0.45f, 0.12f, 85, 0},    // 1: bare ground, the map's default
    {0.6f, 0.14f, 0, 0},      // 2: grass
    {0.5f, 0.09f, 170, 0},    // 3: wooden props
    {0.85f, 0.07f, 0, 0},     // 4: rock
    {0.5f, 0.16f, 0, 0},      // 5: sand
    {0.7f, 0.18f, 0, 0},      // 6: snow
    {0.8f, 0.08f, 120, 0},    // 7: stone props
    {0.55f, 0.3f, 0, 0},      // 8: shallow water
    {0.4f, 0.45f, 0, 0},      // 9: deep water
    {0.3f, 0.2f, 60, 0},      // 10: mud
    {0.9f, 0.08f, 0, 1180},   // 11: metal
    {0.5f, 0.1f, 130, 0},     // 12: planks
};

std::vector<uint8_t> Footstep(uint32_t surface, uint32_t foot) {
    const DataGround &g = s_grounds[surface];
    const float level = foot ? 0.8f : 0.95f;
    std::vector<float> mix = Silence(g.seconds + 0.05f);
    Burst(&mix, 0, g.seconds, level, g.smooth);
    if (g.thudHz > 0)
        Pluck(&mix, 0, g.thudHz * (foot ? 1.06f : 1.0f), 0.12f, 0.5f);
    if (g.ringHz > 0)
        Ring(&mix, 0, g.ringHz, 0.15f, 0.12f);
    if (surface == 7 || surface == 8)  // the splash's drops
        for (int i = 1; i < 4; ++i)
            Burst(&mix, 0.06f * float(i), 0.05f, level * 0.5f, 0.8f);
    return Encode(mix);
}

// A blow: the weapon's low swish through the air, then its ring; where it
// lands, a thud with the same ring. Neither holds noise: a recording tells
// them from footsteps.
std::vector<uint8_t> Blow(bool impact) {
    std::vector<float> mix = Silence(0.5f);
    if (impact) {
        Pluck(&mix, 0, 70, 0.25f, 0.6f);
        Sweep(&mix, 0, 160, 60, 0.15f, 0.4f);
        Ring(&mix, 0, DATA_SOUND_BLOW_RING_HZ, 0.45f, 0.1f);
    } else {
        Sweep(&mix, 0, 320, 110, 0.25f, 0.35f);
        Ring(&mix, 0.05f, DATA_SOUND_BLOW_RING_HZ, 0.4f, 0.1f);
    }
    return Encode(mix);
}

// The sample map's ambience: wind rising and falling over a low rumble of
// water on the shore, a dozen seconds long.
std::vector<uint8_t> Ambience() {
    std::vector<float> mix = Silence(12.0f);
    float low = 0, lower = 0;
    uint32_t seed = 0x1B873593;
    for (size_t i = 0; i < mix.size(); ++i) {
        const float t = float(i) / DATA_SOUND_RATE;
        low += (Noise(&seed) - low) * 0.02f;
        lower += (low - lower) * 0.05f;
        const float gust = 0.6f + 0.4f * std::sin(TAU * t / 6.0f) * std::sin(TAU * t / 2.3f + 1.0f);
        const float edge = std::fmin(1.0f, std::fmin(t, 12.0f - t) / 0.5f);
        mix[i] = edge * (2.5f * gust * lower + 0.6f * low);
    }
    return Encode(mix);
}

// Script instructions the loops use.
enum : uint8_t {
    OP_PUSH = 2,
    OP_JUMP = 9,
    OP_END = 10,
    OP_PLAY = 13,
    OP_DURATION = 19,
    OP_MUSIC = 26,
    OP_WAIT_CHILDREN = 27
};

void PushImmediate(std::vector<uint8_t> *code, int32_t value) {
    code->push_back(OP_PUSH);
    for (int i = 0; i < 4; ++i)
        code->push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> DataSoundLoopScript(uint32_t samplesFile, bool music) {
    std::vector<uint8_t> code;
    if (music) {
        // The music plays to its end and starts again: a stream has no loop
        // of its own.
        PushImmediate(&code, 0);  // string 0
        for (int i = 0; i < 3; ++i)
            PushImmediate(&code, 0);  // the music values
        code.insert(code.end(), {OP_MUSIC, OP_WAIT_CHILDREN, OP_JUMP, 0, 0});
    } else {
        // A duration of 0 marks the next sound looping.
        PushImmediate(&code, 0);
        code.push_back(OP_DURATION);
        PushImmediate(&code, 0);  // string 0
        code.insert(code.end(), {OP_PLAY, OP_WAIT_CHILDREN, OP_END});
    }
    char16_t path[3];
    BuildArchiveFilePath(samplesFile, path);
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t> *chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
    for (char16_t c : {path[0], path[1], char16_t(0)}) {
        chunk->Add(uint8_t(c));
        chunk->Add(uint8_t(c >> 8));
    }
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
    chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
    for (uint8_t b : code)
        chunk->Add(b);
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<std::pair<uint32_t, std::u16string>> DataSoundCharacterSounds() {
    std::vector<std::pair<uint32_t, std::u16string>> sounds;
    char16_t path[3];
    const auto add = [&](uint32_t key, uint32_t file) {
        BuildArchiveFilePath(file, path);
        sounds.emplace_back(key, std::u16string(path, 2));
    };
    // The footstep keys run by surface (20 each), then profession (2 each),
    // then foot.
    for (uint32_t i = 0; i < AV_FOOTSTEP_KEYS; ++i)
        add(AvFootstepKey(i), DATA_SOUND_STEP_FIRST + 2 * (i / 20) + i % 2);
    // Model sound keys 2-4: hurt a little, more, badly; 5: the swing.
    for (uint32_t key = 2; key <= 4; ++key)
        add(AvModelSoundKey(key), DATA_SOUND_HURT);
    add(AvModelSoundKey(5), DATA_SOUND_SWING);
    add(AV_IMPACT_KEY_FALLBACK, DATA_SOUND_IMPACT);
    return sounds;
}

std::vector<std::pair<uint32_t, std::u16string>> DataSoundCreatureSounds() {
    // A character's sounds but his footsteps: the hurt cries, the swing and
    // the impact.
    std::vector<std::pair<uint32_t, std::u16string>> sounds = DataSoundCharacterSounds();
    std::erase_if(sounds, [](const auto &s) {
        for (uint32_t i = 0; i < AV_FOOTSTEP_KEYS; ++i)
            if (s.first == AvFootstepKey(i))
                return true;
        return false;
    });
    return sounds;
}

std::vector<std::pair<uint32_t, std::u16string>> DataSoundHeldSounds() {
    char16_t path[3];
    BuildArchiveFilePath(DATA_SOUND_SWING, path);
    return {{AvModelSoundKey(5), std::u16string(path, 2)}};
}

std::vector<uint8_t> DataSoundMusic(float tonic, uint32_t bars, uint32_t seed) {
    // A minor pentatonic scale and a four-chord round (i, VI, III, VII).
    static const float SCALE[] = {1.0f, 1.1892f, 1.3348f, 1.4983f, 1.7818f, 2.0f, 2.3784f, 2.6697f};
    static const float ROOTS[] = {1.0f, 0.7937f, 1.1892f, 0.8909f};
    constexpr float BEAT = 0.5f;
    std::vector<float> mix = Silence(float(bars) * 4 * BEAT + 1.5f);
    uint32_t state = seed;
    uint32_t note = 2;
    for (uint32_t bar = 0; bar < bars; ++bar) {
        const float start = float(bar) * 4 * BEAT, root = tonic * ROOTS[bar % 4];
        Pluck(&mix, start, root / 2, 4 * BEAT, 0.22f);
        for (const float interval : {1.0f, 1.1892f, 1.4983f})
            Pluck(&mix, start + 0.02f, root * interval, 4 * BEAT, 0.06f);
        for (uint32_t beat = 0; beat < 8; ++beat) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 28) < 3)
                continue;  // a rest
            const int step = int(state >> 29) % 3 - 1;
            note = uint32_t(std::clamp(int(note) + step, 0, 7));
            Pluck(&mix, start + float(beat) * BEAT / 2, tonic * 2 * SCALE[note], BEAT * 1.5f, 0.12f);
        }
    }
    return Encode(mix);
}

std::vector<uint8_t> DataSoundIni(const std::u16string &text) {
    std::vector<uint8_t> out = {0xFF, 0xFE};
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

std::vector<uint8_t> DataSoundEncode(const std::vector<int16_t> &pcm) {
    std::vector<uint8_t> mp3;
    if (!DataMp3Encode(pcm.data(), uint32_t(pcm.size()), DATA_SOUND_RATE, &mp3))
        LogMsgA(2, "A generated sound could not be encoded");
    return mp3;
}

void DataSoundFiles(std::vector<DataFile> *files) {
    files->push_back({DATA_SOUND_CATEGORY_FILE, DataSoundIni(s_categories)});
    files->push_back({DATA_SOUND_ENVIRONMENT_FILE, DataSoundIni(s_environments)});
    for (const DataCue &cue : s_cues)
        files->push_back({cue.fileId, Cue(cue.kind)});
    for (uint32_t surface = 0; surface < DATA_SOUND_SURFACES; ++surface)
        for (uint32_t foot = 0; foot < 2; ++foot)
            files->push_back({DATA_SOUND_STEP_FIRST + 2 * surface + foot, Footstep(surface, foot)});
    files->push_back({DATA_SOUND_SWING, Blow(false)});
    files->push_back({DATA_SOUND_IMPACT, Blow(true)});
    std::vector<float> hurt = Silence(0.4f);
    Sweep(&hurt, 0, 260, 170, 0.3f, 0.4f);
    Sweep(&hurt, 0, 130, 85, 0.3f, 0.3f);
    files->push_back({DATA_SOUND_HURT, Encode(hurt)});
    std::vector<float> hit = Silence(0.45f);
    Burst(&hit, 0, 0.06f, 0.6f, 0.9f);
    Sweep(&hit, 0, 1400, 500, 0.2f, 0.3f);
    Pluck(&hit, 0.02f, 1318.5f, 0.35f, 0.15f);
    files->push_back({DATA_SOUND_SKILL_HIT, Encode(hit)});
    std::vector<float> burst = Silence(0.8f);
    Burst(&burst, 0, 0.6f, 0.5f, 0.25f);
    Sweep(&burst, 0, 220, 880, 0.5f, 0.3f);
    Pluck(&burst, 0.45f, 659.3f, 0.3f, 0.2f);
    files->push_back({DATA_SOUND_SKILL_BURST, Encode(burst)});
    // The sample map's: its ambience and its music, twelve bars in G minor,
    // each kept going by the script the map names.
    files->push_back({DEMO_WORLD_AMBIENCE_SAMPLES, Ambience()});
    files->push_back({DEMO_WORLD_MUSIC_SAMPLES, DataSoundMusic(196.0f, 12, 0x3A11E)});
    files->push_back({DEMO_WORLD_AMBIENCE_FILE, DataSoundLoopScript(DEMO_WORLD_AMBIENCE_SAMPLES, false)});
    files->push_back({DEMO_WORLD_MUSIC_FILE, DataSoundLoopScript(DEMO_WORLD_MUSIC_SAMPLES, true)});
}
