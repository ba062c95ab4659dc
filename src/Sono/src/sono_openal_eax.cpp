/*
 * Drives the EAX reverb extensions of OpenAL, choosing the property set and record layout by the
 * output's eaxLevel. All property access goes through Call, which pairs one EAX get or set with an
 * error check. The listener side loads the reverb effect into a slot on first use and then sends
 * the environment record, while the source side writes defaults, channel reverb, slot sends and
 * speaker levels. The flags for loaded slots belong to the process, not to an output, and stay set
 * until OpenAlEaxReset.
 */
#include "Sono/src/sono_openal_eax.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The raw 16 bytes handed to the runtime, so its layout must stay free of padding and extra
// members.
struct Guid {
    uint8_t b[16];
};

// GUIDs in memory order (first three parts little-endian).
constexpr Guid Make(uint32_t a, uint16_t b, uint16_t c, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4,
                    uint8_t d5, uint8_t d6, uint8_t d7) {
    // Shifting out the bytes makes the result independent of the host's byte order: 0x57E13437
    // becomes 37 34 E1 57.
    return Guid{{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24), uint8_t(b), uint8_t(b >> 8),
                 uint8_t(c), uint8_t(c >> 8), d0, d1, d2, d3, d4, d5, d6, d7}};
}

constexpr Guid kEax5Context = Make(0x57E13437, 0xB932, 0x4AB2, 0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE);
constexpr Guid kEax5Source = Make(0x5EDF82F0, 0x24A7, 0x4F38, 0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1);
// The index is the slot number used by OpenAlEaxSendSlots and by the 0x8 << slot bits of the
// channel flags, so the order matters.
constexpr Guid kEax5Slots[4] = {
    Make(0x91F9590F, 0xC388, 0x407A, 0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC),
    Make(0x8F5F7ACA, 0x9608, 0x4965, 0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE),
    Make(0x3C0F5252, 0x9834, 0x46F0, 0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30),
    Make(0xE2EB0EAA, 0xE806, 0x45E7, 0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3),
};
constexpr Guid kEax4Source = Make(0x1B86B823, 0x22DF, 0x4EAE, 0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27);
constexpr Guid kEax4Slots[3] = {
    Make(0xC4D79F1E, 0xF1AC, 0x436B, 0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69),
    Make(0x1D433B88, 0xF0F6, 0x4637, 0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD),
    Make(0xEFFF08EA, 0xC7D8, 0x44AB, 0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64),
};
constexpr Guid kReverbEffect = Make(0x0CF95C8F, 0xA3CC, 0x4849, 0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF);
constexpr Guid kEax3Source = Make(0xA8FA6881, 0xB476, 0x11D3, 0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87);
constexpr Guid kEax3Listener = Make(0xA8FA6882, 0xB476, 0x11D3, 0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87);
constexpr Guid kEax2Source = Make(0x0306A6A7, 0xB224, 0x11D2, 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22);
constexpr Guid kEax2Listener = Make(0x0306A6A8, 0xB224, 0x11D2, 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22);

// Effect slots already holding the reverb effect: EAX 5 slots 0-3, EAX 4 slots 1-2.
std::atomic<bool> s_eax5Loaded[4];
// Entry 0 is cleared with the others but not consulted, because OpenAlEaxSetReverb loads nothing
// into EAX 4 slot 0.
std::atomic<bool> s_eax4Loaded[3];

OpenAlEaxCall SetOf(OpenAlOutput *o) {
    return reinterpret_cast<OpenAlEaxCall>(o->eaxSet);
}
OpenAlEaxCall GetOf(OpenAlOutput *o) {
    return reinterpret_cast<OpenAlEaxCall>(o->eaxGet);
}

// One EAX call; true when the runtime reports no error after it.
bool Call(OpenAlOutput *o, OpenAlEaxCall call, const Guid &set, ALuint property, ALuint source, void *value,
          ALuint size) {
    // A missing entry point counts as a failed call, so callers need not test the stored pointers
    // themselves.
    if (!call)
        return false;
    call(set.b, property, source, value, size);
    // alGetError returns and clears the recorded error, so the answer belongs to this call only if
    // none was pending before it.
    return o->entries.alGetError() == AL_NO_ERROR;
}

// Makes sure the slot holds the reverb effect. A locked slot cannot be loaded again, so it is
// accepted only if the reverb is already in it; an unlocked one is loaded here.
SonoResult LoadReverbEffect(OpenAlOutput *o, const Guid &slot, bool eax5) {
    int32_t locked = 0;
    if (!Call(o, GetOf(o), slot, 0x10004, 0, &locked, 4))
        return OPENAL_EAX_SLOT_BUSY;
    if (locked) {
        Guid effect{};
        if (!Call(o, GetOf(o), slot, 0x10002, 0, effect.b, 16))
            return OPENAL_EAX_SLOT_BUSY;
        return std::memcmp(effect.b, kReverbEffect.b, 16) == 0 ? SONO_RESULT_OK : OPENAL_EAX_SLOT_BUSY;
    }
    struct {
        Guid effect;
        int32_t lock, flags, occlusion;
        float volume, occlusionLfRatio;
    } load5{kReverbEffect, 0, 1, 3, 0.0f, 0.25f};
    struct {
        Guid effect;
        int32_t lock, flags, occlusion;
    } load4{kReverbEffect, 0, 1, 1};
    // The sizes are those of the two structures: 16 + 5 * 4 = 36 and 16 + 3 * 4 = 28.
    const bool ok = eax5 ? Call(o, SetOf(o), slot, 0x10001, 0, &load5, 36)
                         : Call(o, SetOf(o), slot, 0x10001, 0, &load4, 28);
    return ok ? SONO_RESULT_OK : OPENAL_EAX_SLOT_BUSY;
}

}  // namespace

// Turns a linear level into hundredths of a decibel: 1 gives 0 and 0.5 gives -602. The floor of
// 0.00001 keeps the logarithm finite, so silence and negative levels give -10000.
int32_t OpenAlEaxMb(float level) {
    return int32_t(std::log10(std::fmax(level, 0.00001f)) * 2000.0f);
}

SonoResult OpenAlEaxContextSetup(OpenAlOutput *o) {
    int32_t value[2] = {6, 2};
    return Call(o, SetOf(o), kEax5Context, 8, 0, value, 8) ? SONO_RESULT_OK : SONO_RESULT_INTERNAL;
}

// An unknown configuration returns the caller's own value, which lets OpenAlEaxSpeakerQuery leave
// the mode as it was.
int32_t OpenAlEaxSpeakerMode(int32_t config, int32_t otherwise) {
    switch (config) {
    case 0:
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 0;
    case 5:
        return 6;
    default:
        return otherwise;
    }
}

SonoResult OpenAlEaxSpeakerQuery(OpenAlOutput *o, int32_t *inOutMode) {
    // The entry points are looked up here instead of being read from the output's eaxSet and
    // eaxGet, so the query does not depend on those being filled in.
    auto set = reinterpret_cast<OpenAlEaxCall>(o->entries.alGetProcAddress("EAXSet"));
    auto get = reinterpret_cast<OpenAlEaxCall>(o->entries.alGetProcAddress("EAXGet"));
    int32_t value[2] = {6, 2};
    int32_t config = -1;
    // The order matters: both pointers are tested first, then the context property is set before
    // the configuration is read. On any failure the mode is not touched.
    if (!set || !get || !Call(o, set, kEax5Context, 8, 0, value, 8) || !Call(o, get, kEax5Context, 7, 0, &config, 4))
        return 57;
    *inOutMode = OpenAlEaxSpeakerMode(config, *inOutMode);
    return SONO_RESULT_OK;
}

// After this the next OpenAlEaxSetReverb asks the runtime about its slot again instead of relying
// on an earlier load. The output's reverbSlotsReady is separate and stays as it is.
void OpenAlEaxReset() {
    for (auto &f : s_eax5Loaded)
        f = false;
    for (auto &f : s_eax4Loaded)
        f = false;
}

SonoResult OpenAlEaxSetReverb(OpenAlOutput *o, const uint32_t words[31]) {
    if (!words)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t level = o->eaxLevel;
    // A level outside the EAX 5 to EAX 2 range is no error; there is simply nothing to send.
    if (level < OPENAL_EAX5 || level > OPENAL_EAX2)
        return SONO_RESULT_OK;
    if (!o->reverbSlotsReady) {
        // The mixed stream carries the library's own reverb: no hardware reverb on it.
        const Guid &set = level == OPENAL_EAX5 ? kEax5Source
                          : level == OPENAL_EAX4 ? kEax4Source
                          : level == OPENAL_EAX3 ? kEax3Source
                                                 : kEax2Source;
        const ALuint property = level == OPENAL_EAX2 ? 4 : 7;
        // The ready flag is set only after every source has accepted the value, so a failure
        // midway makes the next call start over.
        for (int32_t i = o->firstOutputSource; i < o->sourceCount; ++i) {
            int32_t room = -10000;
            if (!Call(o, SetOf(o), set, property, o->sources[i].source, &room, 4))
                return SONO_RESULT_INTERNAL;
        }
        o->reverbSlotsReady = true;
    }
    const int32_t instance = int32_t(words[0]);
    const Guid *slot = nullptr;
    if (level == OPENAL_EAX5) {
        // Instances other than 1 to 3 share slot 0.
        const int32_t s = instance >= 1 && instance <= 3 ? instance : 0;
        slot = &kEax5Slots[s];
        if (!s_eax5Loaded[s].load()) {
            const SonoResult r = LoadReverbEffect(o, *slot, true);
            if (r != SONO_RESULT_OK)
                return r;
            // Recorded only after success, so a busy slot is tried again on the next call.
            s_eax5Loaded[s] = true;
        }
    } else if (level == OPENAL_EAX4) {
        const int32_t s = instance == 1 || instance == 2 ? instance : 0;
        slot = &kEax4Slots[s];
        if (s != 0 && !s_eax4Loaded[s].load()) {
            const SonoResult r = LoadReverbEffect(o, *slot, false);
            if (r != SONO_RESULT_OK)
                return r;
            s_eax4Loaded[s] = true;
        }
    }
    // A negative environment, such as 0xFFFFFFFF, is sent as 0.
    const uint32_t environment = int32_t(words[1]) < 0 ? 0u : words[1];
    bool ok = false;
    if (level == OPENAL_EAX2) {
        // For each field of the EAX 2 record, the index of the word it comes from; -1 marks the
        // place of the corrected environment. With the flags that makes 14 words, or 56 bytes.
        static const int kPick[] = {4, 5, 27, 7, 8, 10, 11, 15, 16, -1, 2, 3, 24};
        uint32_t record[14];
        for (int i = 0; i < 13; ++i)
            record[i] = kPick[i] < 0 ? environment : words[kPick[i]];
        record[13] = words[30] & 0xFF;
        ok = Call(o, SetOf(o), kEax2Listener, 1, 0, record, 56);
    } else {
        uint32_t record[28];
        record[0] = environment;
        // The other levels share one layout: the environment, words 2 to 27 unchanged, then the
        // low byte of word 30, giving 28 words or 112 bytes. Words 28 and 29 are not sent.
        std::memcpy(&record[1], &words[2], 26 * 4);
        record[27] = words[30] & 0xFF;
        // No slot has been chosen only at EAX 3, which uses a listener set instead.
        ok = Call(o, SetOf(o), slot ? *slot : kEax3Listener, 1, 0, record, 112);
    }
    return ok ? SONO_RESULT_OK : 57;
}

SonoResult OpenAlEaxSourceDefaults(OpenAlOutput *o, const ALuint *sources, int32_t count) {
    if (!o)
        return SONO_RESULT_NOT_INITIALISED;
    // The records mix integers and floats in 4-byte words, and this lets one array hold both with
    // their bits unchanged.
    union Word {
        int32_t i;
        float f;
    };
    auto I = [](int32_t v) { Word w; w.i = v; return w; };
    auto F = [](float v) { Word w; w.f = v; return w; };
    const int32_t level = o->eaxLevel;
    for (int32_t n = 0; n < count; ++n) {
        const ALuint source = sources[n];
        bool ok = true;
        if (level == OPENAL_EAX5) {
            // Pairs of speaker id and level, with every speaker at -10000, the value OpenAlEaxMb
            // gives for silence.
            int32_t speakers[16] = {1, -10000, 2, -10000, 3, -10000, 4, -10000,
                                    5, -10000, 7, -10000, 8, -10000, 9, -10000};
            // The first send goes to slot 0 and the others stay zero, the same choice
            // OpenAlEaxSendSlots makes when no slot is named.
            Guid sends[4] = {kEax5Slots[0], {}, {}, {}};
            Word values[19] = {I(0), I(0), I(0), I(0), I(0), F(0.0f), I(0), F(0.25f), F(1.5f), F(1.0f),
                               I(0), F(1.0f), I(0), F(1.0f), F(0.0f), F(0.0f), F(0.0f), I(23), F(1.0f)};
            // The byte counts follow from the arrays: 16 * 4 = 64, 4 * 16 = 64 and 19 * 4 = 76. A
            // failed call skips the ones after it.
            ok = Call(o, SetOf(o), kEax5Source, 29, source, speakers, 64) &&
                 Call(o, SetOf(o), kEax5Source, 27, source, sends, 64) &&
                 Call(o, SetOf(o), kEax5Source, 1, source, values, 76);
        } else if (level == OPENAL_EAX4) {
            Guid sends[2] = {kEax4Slots[0], {}};
            Word values[18] = {I(0), I(0), I(0), I(0), I(0), F(0.0f), I(0), F(0.25f), F(1.5f),
                               F(1.0f), I(0), F(1.0f), I(0), F(1.0f), F(0.0f), F(0.0f), F(0.0f), I(7)};
            ok = Call(o, SetOf(o), kEax4Source, 27, source, sends, 32) &&
                 Call(o, SetOf(o), kEax4Source, 1, source, values, 72);
        } else if (level == OPENAL_EAX3) {
            Word values[18] = {I(0), I(0), I(0), I(0), I(0), F(0.0f), I(0), F(0.25f), F(1.5f),
                               F(1.0f), I(0), F(1.0f), I(0), F(0.0f), F(0.0f), F(0.0f), F(1.0f), I(7)};
            ok = Call(o, SetOf(o), kEax3Source, 1, source, values, 72);
        } else if (level == OPENAL_EAX2) {
            Word values[13] = {I(0), I(0), I(0),     I(0), F(0.0f), I(0), F(0.0f),
                               I(0), F(0.25f), F(0.5f), I(0), F(1.0f), I(7)};
            ok = Call(o, SetOf(o), kEax2Source, 1, source, values, 52);
        }
        // Stops at the first source that fails; the ones before it keep their new defaults.
        if (!ok)
            return 57;
    }
    return SONO_RESULT_OK;
}

// Turns the slot bits, starting at 0x8, into slot numbers: 0x28 gives slots 0 and 2. A source can
// feed two slots at most, so a third bit is an error, and outCount is then left unset.
SonoResult OpenAlEaxSendSlots(int32_t level, uint32_t flags, int32_t outSlots[2], int32_t *outCount) {
    const int32_t slots = level == OPENAL_EAX5 ? 4 : 3;
    int32_t found = 0;
    for (int32_t s = 0; s < slots; ++s) {
        if (!(flags & (0x8u << s)))
            continue;
        if (found == 2)
            return OPENAL_EAX_TOO_MANY_SENDS;
        outSlots[found++] = s;
    }
    // Without any slot bit the source goes to slot 0, so success always yields at least one slot.
    if (found == 0)
        outSlots[found++] = 0;
    *outCount = found;
    return SONO_RESULT_OK;
}

namespace {

// Shared by the setter and the getter so that both answer alike when there is no EAX.
SonoResult NoEax(uint32_t mode) {
    return (mode & 0x8) ? 47 : OPENAL_EAX_TOO_MANY_SENDS;
}

// Bits 0x1, 0x2 and 0x4 of a source's flags come from the record.
bool SourceFlags(OpenAlOutput *o, ALuint source, int32_t *flags) {
    return Call(o, GetOf(o), kEax5Source, 22, source, flags, 4);
}

}  // namespace

SonoResult OpenAlEaxSetChannelReverb(OpenAlOutput *o, const ALuint *sources, int32_t count, uint32_t mode,
                                     const uint32_t words[18]) {
    if (!words)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!o)
        return SONO_RESULT_NOT_INITIALISED;
    const int32_t level = o->eaxLevel;
    if (level == OPENAL_EAX_NONE)
        return NoEax(mode);
    if (level == OPENAL_EAX5 || level == OPENAL_EAX4) {
        int32_t slots[2] = {0, 0}, used = 0;
        // Bits 0x8 to 0x40 for the four slots of EAX 5, 0x8 to 0x20 for the three of EAX 4; the
        // low property flags are kept out of the slot search.
        const uint32_t instanceBits = level == OPENAL_EAX5 ? 0x78u : 0x38u;
        const SonoResult r = OpenAlEaxSendSlots(level, words[17] & instanceBits, slots, &used);
        if (r != SONO_RESULT_OK)
            return r;
        // Unused sends stay zero. EAX 4 takes only the first two, hence 32 bytes instead of 64
        // below.
        Guid sends[4] = {};
        for (int32_t i = 0; i < used; ++i)
            sends[i] = level == OPENAL_EAX5 ? kEax5Slots[slots[i]] : kEax4Slots[slots[i]];
        uint32_t record[19];
        std::memcpy(record, words, 17 * 4);
        if (level == OPENAL_EAX5) {
            int32_t flags = 0;
            if (count > 0 && !SourceFlags(o, sources[0], &flags))
                return 57;
            // Only the low three flags belong to the caller. The rest, including the 0x20 mark set
            // with the speaker levels, is read back and kept: 0x25 with a request of 0x0A becomes
            // 0x22. The first source's flags are used for all of them.
            record[17] = (uint32_t(flags) & ~7u) | (words[17] & 7u);
            const float one = 1.0f;
            // EAX 5 has a 19th word without a counterpart in the caller's 18, so it gets 1.0, as
            // in OpenAlEaxSourceDefaults.
            std::memcpy(&record[18], &one, 4);
        } else {
            record[17] = words[17] & 7u;
        }
        const Guid &set = level == OPENAL_EAX5 ? kEax5Source : kEax4Source;
        for (int32_t i = 0; i < count; ++i) {
            if (!Call(o, SetOf(o), set, 27, sources[i], sends, level == OPENAL_EAX5 ? 64 : 32) ||
                !Call(o, SetOf(o), set, 1, sources[i], record, level == OPENAL_EAX5 ? 76 : 72))
                return 57;
        }
        return SONO_RESULT_OK;
    }
    if (level == OPENAL_EAX3) {
        uint32_t record[18];
        // Copied because Call takes a pointer to writable data while the caller's words are const.
        std::memcpy(record, words, sizeof(record));
        for (int32_t i = 0; i < count; ++i)
            if (!Call(o, SetOf(o), kEax3Source, 1, sources[i], record, 72))
                return 57;
        return SONO_RESULT_OK;
    }
    // The word that feeds each EAX 2 field; words 9, 10, 11, 13 and 14 have none and are dropped.
    // OpenAlEaxGetChannelReverb uses the same table in reverse, so both must change together.
    static const int kEax2[13] = {0, 1, 2, 3, 15, 4, 5, 6, 7, 8, 12, 16, 17};
    uint32_t record[13];
    for (int32_t i = 0; i < 13; ++i)
        record[i] = words[kEax2[i]];
    for (int32_t i = 0; i < count; ++i)
        if (!Call(o, SetOf(o), kEax2Source, 1, sources[i], record, 52))
            return 57;
    return SONO_RESULT_OK;
}

SonoResult OpenAlEaxGetChannelReverb(OpenAlOutput *o, const ALuint *sources, int32_t count, uint32_t mode,
                                     uint32_t words[18]) {
    if (!words)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!o)
        return SONO_RESULT_NOT_INITIALISED;
    const int32_t level = o->eaxLevel;
    if (level == OPENAL_EAX_NONE)
        return NoEax(mode);
    if (count < 1)
        return 57;
    // Only the first source is read, since the setter gives the same record to every source of the
    // channel.
    const ALuint source = sources[0];
    if (level == OPENAL_EAX5 || level == OPENAL_EAX4) {
        const bool five = level == OPENAL_EAX5;
        const Guid &set = five ? kEax5Source : kEax4Source;
        uint32_t record[19] = {};
        Guid sends[4] = {};
        if (!Call(o, GetOf(o), set, 1, source, record, five ? 76 : 72) ||
            !Call(o, GetOf(o), set, 27, source, sends, five ? 64 : 32))
            return 57;
        // Cleared only after both reads have succeeded, so a failure leaves the caller's words as
        // they were.
        std::memset(words, 0, 18 * 4);
        std::memcpy(words, record, 17 * 4);
        words[17] = record[17] & 7u;
        uint32_t bits = 0;
        const int32_t slots = five ? 4 : 3;
        // Matches the two sends against the known slots to rebuild the bits the setter takes:
        // slots 0 and 2 give 0x28.
        for (int32_t n = 0; n < 2; ++n)
            for (int32_t s = 0; s < slots; ++s)
                if (std::memcmp(sends[n].b, (five ? kEax5Slots[s] : kEax4Slots[s]).b, 16) == 0)
                    bits |= 0x8u << s;
        // When neither send matches a slot, slot 0 is reported, in line with the setter's default.
        words[17] |= bits ? bits : 0x8u;
        return SONO_RESULT_OK;
    }
    if (level == OPENAL_EAX3)
        return Call(o, GetOf(o), kEax3Source, 1, source, words, 72) ? SONO_RESULT_OK : 57;
    static const int kEax2[13] = {0, 1, 2, 3, 15, 4, 5, 6, 7, 8, 12, 16, 17};
    uint32_t record[13] = {};
    if (!Call(o, GetOf(o), kEax2Source, 1, source, record, 52))
        return 57;
    // Words without an EAX 2 field keep whatever the caller had in them.
    for (int32_t i = 0; i < 13; ++i)
        words[kEax2[i]] = record[i];
    return SONO_RESULT_OK;
}

namespace {

// The first source's flags with the 3-D mark (0x20) by the channel's 3-D level.
bool MarkedFlags(OpenAlOutput *o, ALuint first, float level3d, int32_t *flags) {
    if (!SourceFlags(o, first, flags))
        return false;
    // Only the 0x20 bit changes; the other flags go back to the runtime as they were read.
    if (level3d >= 0.5f)
        *flags |= 0x20;
    else
        *flags &= ~0x20;
    return true;
}

}  // namespace

SonoResult OpenAlEaxSpeakerMix(OpenAlOutput *o, const ALuint *sources, int32_t count, const float levels[8],
                               float level3d) {
    if (!o)
        return SONO_RESULT_NOT_INITIALISED;
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    // Speaker levels per source are sent only at EAX 5; other levels succeed without doing
    // anything.
    if (o->eaxLevel != OPENAL_EAX5 || count < 1)
        return SONO_RESULT_OK;
    // (speaker id, level) in EAX order from front left, front right, centre,
    // low frequency, back left, back right, side left, side right.
    const int32_t record[16] = {1, OpenAlEaxMb(levels[0]), 2, OpenAlEaxMb(levels[2]), 3, OpenAlEaxMb(levels[1]),
                                4, OpenAlEaxMb(levels[7]), 5, OpenAlEaxMb(levels[5]), 7, OpenAlEaxMb(levels[4]),
                                8, OpenAlEaxMb(levels[6]), 9, OpenAlEaxMb(levels[3])};
    int32_t flags = 0;
    // Read once from the first source and then written to all of them, so the whole channel ends
    // up with the same flags.
    if (!MarkedFlags(o, sources[0], level3d, &flags))
        return 57;
    for (int32_t i = 0; i < count; ++i)
        if (!Call(o, SetOf(o), kEax5Source, 22, sources[i], &flags, 4) ||
            !Call(o, SetOf(o), kEax5Source, 29, sources[i], const_cast<int32_t *>(record), 64))
            return 57;
    return SONO_RESULT_OK;
}

SonoResult OpenAlEaxSpeakerLevels(OpenAlOutput *o, const ALuint *sources, int32_t count, int32_t speaker,
                                  const float *levels, int32_t levelCount, float level3d) {
    // Speaker number to EAX speaker id. Entries 0 to 7 follow the same order as the levels of
    // OpenAlEaxSpeakerMix, so the two must stay in step.
    static const int32_t kIds[11] = {1, 3, 2, 9, 7, 5, 8, 4, 1, 1, 6};
    if (!o)
        return SONO_RESULT_NOT_INITIALISED;
    if (speaker < 0 || speaker > 10 || (!levels && levelCount > 0))
        return SONO_RESULT_BAD_ARGUMENT;
    if (o->eaxLevel != OPENAL_EAX5 || count < 1)
        return SONO_RESULT_OK;
    int32_t flags = 0;
    if (!MarkedFlags(o, sources[0], level3d, &flags))
        return 57;
    // Each source has a level of its own, and surplus levels or sources are ignored.
    const int32_t n = levelCount < count ? levelCount : count;
    for (int32_t i = 0; i < n; ++i) {
        // A single pair of 8 bytes, where OpenAlEaxSpeakerMix sends all eight pairs in 64.
        int32_t pair[2] = {kIds[speaker], OpenAlEaxMb(levels[i])};
        if (!Call(o, SetOf(o), kEax5Source, 22, sources[i], &flags, 4) ||
            !Call(o, SetOf(o), kEax5Source, 29, sources[i], pair, 8))
            return 57;
    }
    return SONO_RESULT_OK;
}
