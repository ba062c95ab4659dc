/*
 * Converts between linear volume and attenuation, moves volume ramps over time and keeps the sound
 * categories with their limits. SndRampStart and SndRampSetMaster only mark a ramp active;
 * SndRampStep computes the attenuation and clears the mark once the ramp is over. Categories are
 * found by an id computed from their name and belong to one map, so pointers to them are valid
 * until SndCategoriesDestroyAll.
 */
#include "engine/sound/sndutility.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/profile.h"
#include "engine/sound/sndmain.h"

int32_t SndVolumeToAttenuation(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    if (volume < 0.01f)
        return SND_ATTEN_SILENT;
    int32_t result = int32_t(2000.0 * std::log10(double(volume)));
    ASSERT(result <= 0);
    return result;
}

float SndAttenuationToVolume(int32_t attenuation) {
    return float(std::pow(10.0, attenuation / 2000.0));
}

static float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void SndRampReset(SndTypeRamp *ramp) {
    *ramp = SndTypeRamp{1.0f, 1.0f, 1.0f, 0, 0, 0, 0};
}

void SndRampStart(SndTypeRamp *ramp, float target, uint32_t durationMs, uint32_t now) {
    ramp->startMs = now;
    ramp->endMs = now + durationMs;
    // The current attenuation already carries the master scale, and every step
    // multiplies by it again: start from the value without it.
    float current = SndAttenuationToVolume(ramp->attenuation);
    // A master of 0 cannot be divided out, so the ramp then starts at its target.
    ramp->startValue = ramp->master > 0.0f ? Clamp01(current / ramp->master) : target;
    ramp->target = target;
    ramp->active = 1;
}

void SndRampSetMaster(SndTypeRamp *ramp, float scale) {
    ramp->master = scale;
    ramp->active = 1;
}

// The signed differences keep the comparisons right when the millisecond counter wraps. Halfway
// from 1 to 0 with a master of 0.5, the volume is 0.5 * 0.5 = 0.25, or -1204. A ramp of zero
// length goes straight to its target.
void SndRampStep(SndTypeRamp *ramp, uint32_t now) {
    if (int32_t(now - ramp->endMs) <= 0 && int32_t(ramp->startMs - ramp->endMs) < 0) {
        uint32_t d = ramp->endMs - ramp->startMs;
        if (d < 1)
            d = 1;
        float v = ramp->startValue + (float(now - ramp->startMs) / float(d)) * (ramp->target - ramp->startValue);
        ramp->attenuation = SndVolumeToAttenuation(Clamp01(ramp->master * Clamp01(v)));
    } else {
        ramp->attenuation = SndVolumeToAttenuation(Clamp01(ramp->target * ramp->master));
        ramp->active = 0;
    }
}

// Categories. A std::map keeps them by id and in a stable order.
static std::map<uint32_t, CSndCategory *> s_categories;
static bool s_solo;
// No file given yet counts as missing, so sounds play before one is loaded.
static bool s_fileMissing = true;

static const uint8_t s_letterDigit[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

// Reads up to seven characters as a number with the first letter lowest: digits 1 and 2 give 1 +
// 23 * 2 = 47, so id 0x3000002F. Characters outside a-z add nothing, and some letters share a
// digit, so different names can get the same id. Seven letters still fit in 32 bits.
uint32_t SndCategoryNameToId(const char16_t *name) {
    uint8_t c[7] = {};
    for (int i = 0; i < 7 && name[i]; ++i)
        c[i] = name[i] < 0x80 ? uint8_t(name[i]) : uint8_t('?');
    uint32_t digit[7], radix[7];
    for (int i = 0; i < 7; ++i) {
        if (c[i] >= 'a' && c[i] <= 'z') {
            digit[i] = s_letterDigit[c[i] - 'a'];
            radix[i] = 23;
        } else {
            digit[i] = 0;
            radix[i] = 1;
        }
    }
    uint32_t v = digit[6];
    for (int i = 5; i >= 0; --i)
        v = digit[i] + radix[i] * v;
    return 0x30000000u + v;
}

CSndCategory *SndCategoryFindOrCreate(uint32_t id) {
    auto it = s_categories.find(id);
    if (it != s_categories.end())
        return it->second;
    auto *cat = new CSndCategory{};
    cat->id = id;
    if (s_fileMissing) {
        cat->minSounds = 4;
        cat->maxSounds = 12;
        cat->limit = 8;
    }
    s_categories[id] = cat;
    return cat;
}

CSndCategory *SndCategoryFind(uint32_t id) {
    auto it = s_categories.find(id);
    if (it != s_categories.end())
        return it->second;
    return SndCategoryFindOrCreate(SND_CATEGORY_DEFAULT);
}

void SndCategoryUpdateLimit(CSndCategory *cat, float headroom) {
    if ((s_solo && !cat->solo) || cat->mute) {
        cat->limit = 0;
        return;
    }
    // Headroom moves the limit between the two bounds: 4 and 12 at 0.5 give 8. A change of one is
    // ignored, so the limit does not flicker: 0.6 gives 9 and leaves 8 standing, 0.75 gives 10 and
    // replaces it.
    float span = float(int32_t(cat->maxSounds - cat->minSounds));
    int32_t c = int32_t(std::lround(float(cat->minSounds) + span * headroom));
    if (c < 0)
        c = 0;
    int32_t diff = c - int32_t(cat->limit);
    if (diff > 1 || diff < -1)
        cat->limit = uint32_t(c);
}

void SndCategoriesUpdateLimits(float headroom) {
    for (auto &[id, cat] : s_categories)
        SndCategoryUpdateLimit(cat, headroom);
}

void SndCategoriesDestroyAll() {
    for (auto &[id, cat] : s_categories)
        delete cat;
    s_categories.clear();
    s_solo = false;
}

void SndCategoriesLoad(const char16_t *path) {
    // Cleared first, so categories created below start from zeros and not the built-in limits;
    // each failure sets it again.
    s_fileMissing = false;
    if (!path || !path[0]) {
        s_fileMissing = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        LogMsg(2, u"Sound: Failed to load category init file %s", FileNameOrIdString(path).c_str());
        s_fileMissing = true;
        ProfileClose(profile);
        return;
    }
    std::vector<std::u16string> sections;
    HProfSectionEnum en = ProfileEnumSections(profile);
    while (const char16_t *name = ProfileNextSection(en))
        sections.emplace_back(name);
    ProfileClose(en);
    for (const std::u16string &section : sections) {
        const char16_t *s = section.c_str();
        if (section.size() >= 8) {
            LogMsg(2, u"Sound: Category name '%s' is longer than seven characters", s);
            continue;
        }
        CSndCategory *cat = SndCategoryFindOrCreate(SndCategoryNameToId(s));
        cat->volume = ProfileGetInt(profile, s, u"Volume", 0, 0);
        cat->effects = ProfileGetInt(profile, s, u"Effects", -10000, 0);
        cat->minSounds = uint32_t(ProfileGetInt(profile, s, u"MinSounds", 4, 0));
        cat->maxSounds = uint32_t(ProfileGetInt(profile, s, u"MaxSounds", 8, 0));
        cat->limit = cat->maxSounds;
        // A type out of range would index past the type tables later.
        uint32_t type = uint32_t(ProfileGetInt(profile, s, u"SoundType", 0, 0));
        cat->soundType = type < SND_NUM_TYPES ? type : 0;
        cat->mode3d = uint32_t(ProfileGetInt(profile, s, u"3DMode", 0, 0));
        cat->solo = uint32_t(ProfileGetInt(profile, s, u"Solo", 0, 0));
        // Sections read before this one keep their limit until the next SndCategoriesUpdateLimits.
        if (cat->solo)
            s_solo = true;
        cat->mute = uint32_t(ProfileGetInt(profile, s, u"Mute", 0, 0));
        std::memset(cat->name, 0, sizeof(cat->name));
        for (size_t i = 0; i < 7 && i < section.size(); ++i)
            cat->name[i] = section[i] < 0x80 ? char(section[i]) : '?';
        SndCategoryUpdateLimit(cat, SndGetVoiceHeadroom());
    }
    ProfileClose(profile);
}
