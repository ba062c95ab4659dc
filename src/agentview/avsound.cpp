/*
 * Turns agent events into positional sounds: at most one per event, or two when an impact also
 * sets off the crowd. Each event is first reduced to a file name, taken either from the constant
 * tables or, through AvPickModelSound, from the list a model holds under a hashed key, and Play
 * then starts it. Sounds that take script variables are started with a handle, given their values
 * and released. Calls share the impact lookup, the crowd window and one scratch list, so
 * AvSoundInitialize has to run before impacts can find their table files.
 */
#include "agentview/avsound.h"

#include <array>
#include <bit>
#include <unordered_map>

#include "agentview/avtrigger.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrand.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"

namespace {

// A zero first word marks an empty table entry; HasFile looks at that word alone.
constexpr AvSoundFile NO_FILE = {{0, 0}};

// Rows by class 1-7, columns by target bit 0x1 .. 0x200.
constexpr AvSoundFile s_impactTable[7][AV_IMPACT_TARGET_BITS] = {
    {{{0x39C6, 0x0101}}, {{0x56E4, 0x0101}}, {{0x39CD, 0x0101}}, {{0x39D3, 0x0101}}, {{0xAF5D, 0x0102}},
     {{0x6080, 0x0101}}, {{0x39DE, 0x0101}}, {{0x39DF, 0x0101}}, {{0xAF63, 0x0102}}, {{0x39DE, 0x0101}}},
    {{{0x33E5, 0x0101}}, {{0xB6EE, 0x0101}}, {{0x33FB, 0x0101}}, {{0x3406, 0x0101}}, {{0xAF69, 0x0102}},
     {{0xB6EE, 0x0101}}, {{0x3411, 0x0101}}, {{0x34B9, 0x0101}}, {{0xAF6D, 0x0102}}, {{0x3411, 0x0101}}},
    {{{0x366E, 0x0101}}, {{0x3679, 0x0101}}, {{0x3684, 0x0101}}, {{0x3689, 0x0101}}, {{0xAF73, 0x0102}},
     {{0xB6EF, 0x0101}}, {{0x369F, 0x0101}}, {{0x36AA, 0x0101}}, {{0xAF74, 0x0102}}, {{0x369F, 0x0101}}},
    {{{0xAF85, 0x0102}}, {{0xAF90, 0x0102}}, {{0xAF9B, 0x0102}}, {{0xAFA6, 0x0102}}, {{0xAFA7, 0x0102}},
     {{0xAFB2, 0x0102}}, {{0xAFBD, 0x0102}}, {{0xAFC3, 0x0102}}, {{0xAFCE, 0x0102}}, {{0xAFBD, 0x0102}}},
    {{{0x26F3, 0x0103}}, {{0x26FE, 0x0103}}, {{0x2709, 0x0103}}, {{0x2714, 0x0103}}, {{0x2715, 0x0103}},
     {{0x2720, 0x0103}}, {{0x272B, 0x0103}}, {{0x2736, 0x0103}}, {{0x2741, 0x0103}}, {{0x272B, 0x0103}}},
    {{{0x274C, 0x0103}}, {{0x2757, 0x0103}}, {{0x2762, 0x0103}}, {{0x276D, 0x0103}}, {{0x276E, 0x0103}},
     {{0x2779, 0x0103}}, {{0x2784, 0x0103}}, {{0x278F, 0x0103}}, {{0x279A, 0x0103}}, {{0x2784, 0x0103}}},
    {{{0x3C14, 0x0101}}, {{0x36C0, 0x0101}}, {{0x36C9, 0x0101}}, {{0x388F, 0x0101}}, {{0xAFD3, 0x0102}},
     {{0xB6F0, 0x0101}}, {{0x36EC, 0x0101}}, {{0x36F7, 0x0101}}, {{0xAFD7, 0x0102}}, {{0x36EC, 0x0101}}},
};

// Only classes 2 to 5 and 7 have a crowd file. Impacts of the other classes still add to the count
// but cannot start the crowd themselves.
constexpr AvSoundFile s_crowdTable[AV_IMPACT_CLASSES] = {
    NO_FILE, NO_FILE, {{0x3667, 0x0101}}, {{0x3668, 0x0101}}, {{0xAF7A, 0x0102}}, {{0x26E8, 0x0103}}, NO_FILE,
    {{0x89D2, 0x0100}}, NO_FILE, NO_FILE, NO_FILE, NO_FILE, NO_FILE, NO_FILE, NO_FILE,
};

// Serves the classes that have no row in s_impactTable: 8 to 14 have one file each, whatever the
// material. Classes 0 to 7 are empty here.
constexpr AvSoundFile s_defaultTable[AV_IMPACT_CLASSES] = {
    NO_FILE,           NO_FILE,           NO_FILE,           NO_FILE,           NO_FILE,
    NO_FILE,           NO_FILE,           NO_FILE,           {{0xB6F1, 0x0101}}, {{0xA6E1, 0x0101}},
    {{0xB6F2, 0x0101}}, {{0xA6D9, 0x0101}}, {{0xB6F4, 0x0101}}, {{0xA6DD, 0x0101}}, {{0xB6F3, 0x0101}},
};

// Model keys by target bit number, first choice and then second. Rows 6 and 9 hold the same pair,
// just as columns 0x40 and 0x200 of s_impactTable hold the same files.
constexpr uint32_t s_impactKeys[AV_IMPACT_TARGET_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D},
};

constexpr uint32_t s_modelSoundKeys[AV_MODEL_SOUND_KEYS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                            0x4FA575C2, 0x7F99CF5D, 0x3282286F};

// Gear bits in order of precedence; sets 0 and 1.
constexpr uint32_t s_gearBits[4] = {0x20, 0x2, 0x200, 0x40};
// The second index runs parallel to s_gearBits, so both lists must be reordered together. Set 1
// with bit 0x2 is column 1, file 0x868C.
constexpr AvSoundFile s_gearFiles[2][4] = {
    {{{0x86FA, 0x0103}}, {{0x8697, 0x0103}}, {{0x86D9, 0x0103}}, {{0x86B8, 0x0103}}},
    {{{0x86EF, 0x0103}}, {{0x868C, 0x0103}}, {{0x86CE, 0x0103}}, {{0x86AD, 0x0103}}},
};

constexpr AvSoundFile s_flightFile = {{0x9D39, 0x0104}};
constexpr AvSoundFile s_scriptedFile = {{0x3E45, 0x0104}};
// No effect sound is shipped yet.
constexpr AvSoundFile s_effectFiles[AV_SOUND_EFFECTS] = {NO_FILE};

// Footstep keys: the name hash of "step/<surface>/<profession>/<foot>",
// save the first and last four, which the shipped models already use.
constexpr uint32_t FootstepNameHash(uint32_t surface, uint32_t profession, uint32_t foot) {
    // The longest name, "step/12/10/1", takes 12 characters. No terminator is needed, since the
    // hash runs over n characters.
    char name[24] = {'s', 't', 'e', 'p', '/'};
    uint32_t n = 5;
    // Writes one or two digits without a leading zero, which covers values up to 99.
    auto put = [&](uint32_t v) {
        if (v >= 10)
            name[n++] = char('0' + v / 10);
        name[n++] = char('0' + v % 10);
    };
    put(surface);
    name[n++] = '/';
    put(profession);
    name[n++] = '/';
    put(foot);
    // This is 32-bit FNV-1a: XOR the byte first, then multiply, with the unsigned wrap-around as
    // part of the result. Any change here changes keys that model files must match.
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < n; ++i)
        h = (h ^ uint8_t(name[i])) * 16777619u;
    return h;
}

// Each surface takes 20 keys, each profession two of them, one per foot. Index 42 gives surface 42
// / 20 + 1 = 3, profession 2 / 2 + 1 = 2 and foot 0, so "step/3/2/0". AvPlayFootstep computes the
// index from the same layout, so the two must change together.
constexpr std::array<uint32_t, AV_FOOTSTEP_KEYS> MakeFootstepKeys() {
    std::array<uint32_t, AV_FOOTSTEP_KEYS> keys{};
    for (uint32_t i = 0; i < AV_FOOTSTEP_KEYS; ++i)
        keys[i] = FootstepNameHash(i / 20 + 1, (i % 20) / 2 + 1, i % 2);
    // Indices 0 to 3 are surface 1 with professions 1 and 2; 236 to 239 are surface 12 with
    // professions 9 and 10.
    keys[0] = 0xD5197425;
    keys[1] = 0xD51974AF;
    keys[2] = 0xD5197636;
    keys[3] = 0xD51976C0;
    keys[236] = 0x3634F2EC;
    keys[237] = 0x3634F376;
    keys[238] = 0x3634F70E;
    keys[239] = 0x3634F798;
    return keys;
}
constexpr std::array<uint32_t, AV_FOOTSTEP_KEYS> s_footstepKeys = MakeFootstepKeys();

// Compares each pair of keys at compile time. Two equal keys would make different footsteps draw
// from the same list of model sounds, so a clash stops the build.
constexpr bool FootstepKeysDistinct() {
    for (uint32_t i = 0; i < AV_FOOTSTEP_KEYS; ++i)
        for (uint32_t j = i + 1; j < AV_FOOTSTEP_KEYS; ++j)
            if (s_footstepKeys[i] == s_footstepKeys[j])
                return false;
    return true;
}
static_assert(FootstepKeysDistinct());

// A ring of impact counts. `slot` is the oldest slot, `start` the clock time at which it begins,
// and `total` stays equal to the sum of `counts`.
struct CrowdWindow {
    uint32_t counts[AV_CROWD_SLOTS];
    uint32_t slot;
    double start;
    uint32_t total;
};

// The values point into the constant s_impactTable, so pointers handed out earlier stay valid
// after the map is cleared.
std::unordered_map<uint32_t, const AvSoundFile *> s_impactHash;
CrowdWindow s_crowd;
// Scratch list of AvPickModelSound, empty between calls.
TArray<const char16_t *> s_reusableFileArray;

bool HasFile(const AvSoundFile &f) {
    return f.word[0] != 0;
}

// The archive name of the file; `out` holds three characters.
const char16_t *FileName(const AvSoundFile &f, char16_t out[3]) {
    out[0] = char16_t(f.word[0]);
    out[1] = char16_t(f.word[1]);
    out[2] = 0;
    // The result points into the caller's buffer, which must therefore outlive the use of the
    // name.
    return out;
}

uint32_t Flags(bool handle, bool controlled) {
    return (handle ? AV_SOUND_FLAGS : AV_SOUND_FLAGS_NO_HANDLE) | (controlled ? AV_SOUND_FLAG_PRIORITY : 0);
}

HSound Play(const char16_t *file, const float point[3], float distanceScale, bool handle, bool controlled) {
    const SndVec3 at = {point[0], point[1], point[2]};
    return SndPlay3d(file, Flags(handle, controlled), &at, distanceScale);
}

// For sounds that need nothing after their start: no handle is asked for and the result is
// dropped.
void PlayFile(const AvSoundFile &f, const float point[3], float distanceScale, bool controlled) {
    char16_t name[3];
    Play(FileName(f, name), point, distanceScale, false, controlled);
}

// Counts one impact at the trigger clock and answers the total in the window.
uint32_t CrowdCount(double now) {
    CrowdWindow &w = s_crowd;
    // Twice the window length, 1.5 * 4 * 2 = 12 seconds. After such a gap the counted slots have
    // all expired, so the window restarts at `now` instead of stepping forward.
    const double span = double(AV_CROWD_SLOT_SECONDS) * AV_CROWD_SLOTS * 2;
    uint32_t n = 0;
    // A clock set back (the views restarted) starts a new window too.
    if (now < w.start || now - w.start >= span) {
        w = CrowdWindow{{}, 0, now, 0};
    } else {
        // The number of slots between the oldest one and now. As a float 1 / 1.5 is rounded
        // slightly up, so exactly 3.0 seconds gives 2 and does not fall short to 1.
        n = uint32_t((now - w.start) * double(1.0f / AV_CROWD_SLOT_SECONDS));
        // Drops the oldest slot until now falls within the four. With a start of 0 and ten impacts
        // in slot 0, a clock of 6.0 gives n = 4: the ten leave the total, start becomes 1.5, slot
        // 1 is the oldest and n is 3.
        while (n >= AV_CROWD_SLOTS) {
            w.start += AV_CROWD_SLOT_SECONDS;
            w.total -= w.counts[w.slot];
            w.counts[w.slot] = 0;
            w.slot = (w.slot + 1) % AV_CROWD_SLOTS;
            --n;
        }
    }
    // In that example the new impact lands in slot (1 + 3) % 4 = 0, the one just emptied.
    ++w.counts[(w.slot + n) % AV_CROWD_SLOTS];
    return ++w.total;
}

}  // namespace

void AvSoundInitialize() {
    s_impactHash.clear();
    // Class 7 with bit 0x100 gets the key 0x70100. The highest bit, 0x200, stays below the class
    // part, so keys cannot collide.
    for (uint32_t c = 1; c <= 7; ++c)
        for (uint32_t m = 0; m < AV_IMPACT_TARGET_BITS; ++m)
            s_impactHash.emplace(c << 16 | 1u << m, &s_impactTable[c - 1][m]);
    s_crowd = CrowdWindow{};
}

void AvSoundShutdown() {
    s_impactHash.clear();
    // Clearing alone may keep the bucket array, so the map is also asked to shrink it.
    s_impactHash.rehash(0);
    s_reusableFileArray.Free();
}

const char16_t *AvPickModelSound(HModel model, uint32_t key) {
    // The list is shared by all calls, so each has to leave it empty; the Clear before the return
    // does that.
    ASSERTMSG(!s_reusableFileArray.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, key, &s_reusableFileArray);
    const uint32_t count = s_reusableFileArray.Count();
    const char16_t *file = nullptr;
    if (count == 1)
        file = s_reusableFileArray[0];
    else if (count > 1)
        file = s_reusableFileArray[RandomUnsigned() % count];
    s_reusableFileArray.Clear();
    return file;
}

void AvPlaySoundAt(const char16_t *file, const float point[3], bool controlled) {
    Play(file, point, 0, false, controlled);
}

// Counts the impact, perhaps starts the crowd, then reduces the targets to one material and plays
// its file. Classes 1 to 7 use their table row and 8 to 14 their default file. Class 0 tries three
// keys on the model and then borrows the row of class 3.
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled) {
    // The class indexes two tables below, so it is checked first. A class ignored here is not
    // counted for the crowd either.
    if (impactClass >= AV_IMPACT_CLASSES) {
        LogMsgA(2, "Agent sounds: impact class %u ignored", impactClass);
        return;
    }
    // Counted before the materials are looked at, so an impact dropped for want of one still adds
    // to the crowd.
    const uint32_t total = CrowdCount(TriggerGetClock());
    if (total > AV_CROWD_THRESHOLD && HasFile(s_crowdTable[impactClass]) && RandomUnsigned() % 6 == 0)
        PlayFile(s_crowdTable[impactClass], point, distanceScale, controlled);

    // The material bits come from model data: an empty set is dropped.
    targets &= (1u << AV_IMPACT_TARGET_BITS) - 1;
    if (!targets) {
        LogMsgA(2, "Agent sounds: impact of class %u without a struck material", impactClass);
        return;
    }
    // Removes r of the lowest set bits, with r from 0 to c - 1, so that any of the materials can
    // end up lowest. For 0x109 c is 3; r = 1 leaves 0x108 and the choice falls on 0x8, number 3.
    if (const uint32_t c = uint32_t(std::popcount(targets)); c > 1) {
        for (uint32_t r = RandomUnsigned() % c; r; --r)
            targets &= targets - 1;
    }
    const uint32_t bit = targets & (0u - targets);
    const uint32_t m = uint32_t(std::countr_zero(bit));

    char16_t name[3];
    const char16_t *file = nullptr;
    if (impactClass) {
        if (const AvSoundFile *f = AvImpactFile(impactClass, bit))
            file = FileName(*f, name);
        else if (HasFile(s_defaultTable[impactClass]))
            file = FileName(s_defaultTable[impactClass], name);
    } else {
        if (model) {
            file = AvPickModelSound(model, s_impactKeys[m][0]);
            if (!file)
                file = AvPickModelSound(model, s_impactKeys[m][1]);
            if (!file)
                file = AvPickModelSound(model, AV_IMPACT_KEY_FALLBACK);
        }
        if (!file) {
            if (const AvSoundFile *f = AvImpactFile(3, bit))
                file = FileName(*f, name);
            else if (HasFile(s_defaultTable[0]))
                file = FileName(s_defaultTable[0], name);
        }
    }
    if (!file)
        return;
    // The handle is needed for the script variables; detaching and closing come last because they
    // give it up.
    HSound sound = Play(file, point, distanceScale, true, controlled);
    if (flagA)
        SndSetScriptVariable(sound, AV_SNDVAR_IMPACT_HEAVY, 1);
    if (flagB)
        SndSetScriptVariable(sound, AV_SNDVAR_IMPACT_FATAL, 1);
    SndDetach(sound);
    SndClose(sound);
}

void AvPlayGearSound(uint32_t set, uint32_t gearFlags, const float point[3], bool controlled) {
    const int quality = SndGetQuality();
    // Quality 1 leaves only the controlled agent's gear audible. The check on `set` also keeps the
    // index below inside s_gearFiles.
    if (quality <= 0 || (!controlled && quality < 2) || set > 1)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        if (gearFlags & s_gearBits[i]) {
            PlayFile(s_gearFiles[set][i], point, 0, controlled);
            return;
        }
    }
}

void AvPlayFlightSound(float seconds, const float from[3], const float to[3], bool controlled) {
    float at[3];
    // The sound sits nine tenths of the way to the target: from 0 to 100 it is placed at 90.
    for (int i = 0; i < 3; ++i)
        at[i] = from[i] + (to[i] - from[i]) * 0.9f;
    char16_t name[3];
    HSound sound = Play(FileName(s_flightFile, name), at, 0, true, controlled);
    // Truncated, at least 100 ms; a flight beyond the int range is clamped.
    const float ms = (seconds - 0.22f) * 1000.0f;
    // 2147483520 is the largest float below 2^31, so the cast cannot overflow. A flight of 0.25
    // seconds gives about 30 ms and is raised to 100.
    const int32_t value = ms >= 2147483520.0f ? INT32_MAX : ms > 100.0f ? int32_t(ms) : 100;
    SndSetScriptVariable(sound, AV_SNDVAR_FLIGHT_MS, value);
    SndDetach(sound);
    SndClose(sound);
}

void AvPlayEffectSound(uint32_t effect, const float point[3], bool controlled) {
    ASSERTMSG(effect < AV_SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    if (HasFile(s_effectFiles[effect]))
        PlayFile(s_effectFiles[effect], point, 0, controlled);
}

void AvPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t surfaceKind, const float point[3],
                    bool controlled) {
    // The surface kind comes from map data: a kind of 0 is dropped.
    if (!surfaceKind) {
        LogMsgA(2, "Agent sounds: footstep without a surface kind");
        return;
    }
    if (!model)
        return;
    // Profession 0 uses the keys of profession 2, which also keeps the subtraction below from
    // wrapping.
    if (!profession)
        profession = 2;
    // Computed in 64 bits so that a huge surface kind cannot wrap back into the table. Surface 3,
    // profession 2, foot 1 gives 40 + 2 + 1 = 43; surface 13 starts at 240 and is silent.
    const uint64_t index = 20ull * (surfaceKind - 1) + 2ull * (profession - 1) + foot;
    if (index >= AV_FOOTSTEP_KEYS)
        return;
    if (const char16_t *file = AvPickModelSound(model, s_footstepKeys[index]))
        Play(file, point, 0, false, controlled);
}

HSound AvPlayModelSound(HModel model, uint32_t keyIndex, const float point[3], bool controlled) {
    if (!model)
        return nullptr;
    if (keyIndex >= AV_MODEL_SOUND_KEYS) {
        LogMsgA(2, "Agent sounds: model sound key %u ignored", keyIndex);
        return nullptr;
    }
    const char16_t *file = AvPickModelSound(model, s_modelSoundKeys[keyIndex]);
    if (!file)
        return nullptr;
    HSound sound = Play(file, point, 0, true, controlled);
    SndDetach(sound);
    return sound;
}

void AvPlayScriptedSound(uint32_t a, uint32_t b, uint32_t c, const float point[3], bool controlled) {
    char16_t name[3];
    HSound sound = Play(FileName(s_scriptedFile, name), point, 0, true, controlled);
    SndSetScriptVariable(sound, AV_SNDVAR_SCRIPTED_A, int32_t(a));
    SndSetScriptVariable(sound, AV_SNDVAR_SCRIPTED_C, int32_t(c));
    // The script gets the position of the highest set bit, not the mask: 0x48 is passed as 6.
    SndSetScriptVariable(sound, AV_SNDVAR_SCRIPTED_B, int32_t(MathHighBitPos(b)));
    SndDetach(sound);
    SndClose(sound);
}

// Subtypes with a case of their own map to classes 8 to 14, which sound the same on any material;
// the rest share class 3, which has a file per material.
uint32_t AvWeaponImpactClass(uint32_t weaponSubType) {
    switch (weaponSubType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}

uint32_t AvFootstepKey(uint32_t index) {
    ASSERT(index < AV_FOOTSTEP_KEYS);
    return s_footstepKeys[index];
}

uint32_t AvModelSoundKey(uint32_t index) {
    ASSERT(index < AV_MODEL_SOUND_KEYS);
    return s_modelSoundKeys[index];
}

uint32_t AvImpactKey(uint32_t bitNumber, uint32_t which) {
    ASSERT(bitNumber < AV_IMPACT_TARGET_BITS && which < 2);
    return s_impactKeys[bitNumber][which];
}

// Expects a single target bit; a mask such as 0x3 matches no key. Classes 0 and 8 to 14 have no
// entries and give null.
const AvSoundFile *AvImpactFile(uint32_t impactClass, uint32_t targetBit) {
    auto it = s_impactHash.find(impactClass << 16 | targetBit);
    return it == s_impactHash.end() ? nullptr : it->second;
}

const AvSoundFile *AvImpactDefaultFile(uint32_t impactClass) {
    return impactClass < AV_IMPACT_CLASSES && HasFile(s_defaultTable[impactClass]) ? &s_defaultTable[impactClass]
                                                                                   : nullptr;
}

const AvSoundFile *AvImpactCrowdFile(uint32_t impactClass) {
    return impactClass < AV_IMPACT_CLASSES && HasFile(s_crowdTable[impactClass]) ? &s_crowdTable[impactClass]
                                                                                 : nullptr;
}

// `index` is the place in the precedence list of s_gearBits, not a gear bit.
const AvSoundFile *AvGearFile(uint32_t set, uint32_t index) {
    return set < 2 && index < 4 ? &s_gearFiles[set][index] : nullptr;
}

const AvSoundFile &AvFlightFile() {
    return s_flightFile;
}

const AvSoundFile &AvScriptedFile() {
    return s_scriptedFile;
}

// The total as of the last counted impact. Time alone does not lower it, because slots expire only
// inside CrowdCount.
uint32_t AvSoundCrowdTotal() {
    return s_crowd.total;
}
