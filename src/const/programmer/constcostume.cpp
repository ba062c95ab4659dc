/*
 * Answers lookups of costume bodies and hats, feats and streak classes from constant tables filled
 * in at compile time. Callers count sets from 1; Body and Hat turn that into a table position,
 * while the Find functions go the other way and keep 0 for no match. Feat records are sorted by
 * key, so an enumeration finds the first by binary search and then walks on through the caller's
 * cursor. The tables never change, so the references and pointers handed out stay valid for the
 * whole run.
 */
#include "const/programmer/constcostume.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "const/programmer/constcolor.h"
#include "const/constids.h"

namespace {
// ---- Data: costumes, feats and streaks are placeholder sets, generated in
// one place each, until the game's data replaces them.
struct BodySet {
    uint32_t value;
    // Indexed by profession first, then by slot, so one profession's slots lie side by side.
    uint32_t keys[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};

struct HatSet {
    uint32_t value;
    uint32_t keys[CHAR_PROFESSIONS];
};

constexpr std::array<BodySet, COSTUME_BODY_COUNT> BuildBodies() {
    std::array<BodySet, COSTUME_BODY_COUNT> sets{};
    // s counts from 0 here, one less than the set number callers use. Set 3, profession 2, slot 1
    // gets 400000 + 200 + 8 + 1 = 400209. Keys stay distinct while p * 4 + slot is below 100.
    for (uint32_t s = 0; s < COSTUME_BODY_COUNT; ++s) {
        sets[s].value = 1000 + s;
        for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
            for (uint32_t slot = 0; slot < COSTUME_BODY_SLOTS; ++slot)
                sets[s].keys[p][slot] = 400000 + s * 100 + p * 4 + slot;
    }
    return sets;
}

constexpr std::array<HatSet, COSTUME_HAT_COUNT> BuildHats() {
    std::array<HatSet, COSTUME_HAT_COUNT> sets{};
    // Hat set 5 is s = 4, so its value is 2004 and its key for profession 3 is 500403.
    for (uint32_t s = 0; s < COSTUME_HAT_COUNT; ++s) {
        sets[s].value = 2000 + s;
        for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
            sets[s].keys[p] = 500000 + s * 100 + p;
    }
    return sets;
}

constexpr std::array<BodySet, COSTUME_BODY_COUNT> s_bodies = BuildBodies();
constexpr std::array<HatSet, COSTUME_HAT_COUNT> s_hats = BuildHats();

constexpr std::array<ConstFeat, CONST_FEATS> BuildFeats() {
    std::array<ConstFeat, CONST_FEATS> f{};
    for (uint32_t i = 0; i < CONST_FEATS; ++i)
        f[i] = {{i, 97000 + i, 0, 97050 + i}};  // the last word: the board's description text
    return f;
}

// Sorted by key: sixteen records per feat, the last key holding one more.
constexpr std::array<ConstFeatRecord, CONST_FEAT_RECORDS> BuildFeatRecords() {
    std::array<ConstFeatRecord, CONST_FEAT_RECORDS> r{};
    for (uint32_t i = 0; i < CONST_FEAT_RECORDS; ++i) {
        // Record 208 gives 208 / 16 = 13, which is no feat, so it is held at key 12; that key owns
        // records 192 to 208. Keys never fall as i grows, and the binary search in
        // ConstFeatEnumerate depends on that.
        uint32_t key = i / 16 < CONST_FEATS ? i / 16 : CONST_FEATS - 1;
        r[i] = {key, {i, 97100 + i, 0, 0}};
    }
    return r;
}

constexpr std::array<ConstFeat, CONST_FEATS> s_featData = BuildFeats();
constexpr std::array<ConstFeatRecord, CONST_FEAT_RECORDS> s_featRecords = BuildFeatRecords();

// The classes here go no higher than 6, so a result of ConstStreakGetClass is in range for
// ConstStreakGet.
constexpr uint32_t s_streakClass[CONST_STREAK_CLASSES] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr uint32_t s_streakValues[CONST_STREAK_CLASSES][2] = {
    {0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}, {8, 80}, {9, 90}, {10, 100}, {11, 110},
};

const BodySet &Body(uint32_t set) {
    // Set 0 wraps to 4294967295 in the unsigned subtraction, so this one comparison rejects it as
    // well as numbers past the last set.
    ASSERTMSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    return s_bodies[set - 1];
}

const HatSet &Hat(uint32_t set) {
    ASSERTMSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    return s_hats[set - 1];
}
}  // namespace

uint32_t ConstCostumeGetBodyValue(uint32_t set) {
    return Body(set).value;
}

uint32_t ConstCostumeGetBodyKey(uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERTMSG(slot < COSTUME_BODY_SLOTS, "slot < COSTUME_BODY_SLOTS");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return Body(set).keys[profession][slot];
}

// Undoes ConstCostumeGetBodyKey for slot 3 alone: with profession 2, key 400211 is found at s = 2
// and returns 3, while 400209 from slot 1 returns 0.
uint32_t ConstCostumeFindBody(uint32_t key, uint32_t profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    for (uint32_t s = 0; s < COSTUME_BODY_COUNT; ++s)
        if (s_bodies[s].keys[profession][3] == key)
            return s + 1;
    return 0;
}

uint32_t ConstCostumeGetHatValue(uint32_t set) {
    return Hat(set).value;
}

uint32_t ConstCostumeGetHatKey(uint32_t set, uint32_t profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return Hat(set).keys[profession];
}

// Returns the position plus 1, so that 0 stays free to mean no match.
uint32_t ConstCostumeFindHat(uint32_t key, uint32_t profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    for (uint32_t s = 0; s < COSTUME_HAT_COUNT; ++s)
        if (s_hats[s].keys[profession] == key)
            return s + 1;
    return 0;
}

const ConstFeat &ConstFeatGet(uint32_t index) {
    ASSERTMSG(index < CONST_FEATS, "index < arrsize(s_featData)");
    return s_featData[index];
}

// The caller passes the same key and cursor until null comes back. For key 2 the calls return
// records 32 to 47 and leave the cursor at 33 to 48; the next one sees key 3 at position 48 and
// returns null without moving the cursor.
const ConstFeatRecord *ConstFeatEnumerate(uint32_t key, uint32_t *cursor) {
    // Only 0 starts a search. A saved cursor is one past the record returned, so even after record
    // 0 it is 1 and the walk goes on.
    uint32_t pos = *cursor;
    if (!pos) {
        // Records before lo have a smaller key and those from hi on an equal or larger one, so lo
        // ends on the first record of the key, or where it would stand if absent. That can be
        // CONST_FEAT_RECORDS, hence the range test below before the key is read.
        uint32_t lo = 0, hi = CONST_FEAT_RECORDS;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (s_featRecords[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = lo;
    }
    if (pos >= CONST_FEAT_RECORDS || s_featRecords[pos].key != key)
        return nullptr;
    *cursor = pos + 1;
    return &s_featRecords[pos];
}

namespace {
// Weapon swings (0-7) are short and quick to fade; projectiles (8-11) draw
// longer trails.
constexpr ConstStreakRecord s_streakRecords[CONST_STREAK_CLASSES] = {
    {12, 0.25f, 0, {0, 0, 0}, 160},     {12, 0.25f, 0, {20, 0, 10}, 160},  {16, 0.3f, 0, {40, 10, 0}, 176},
    {16, 0.3f, 0, {60, 0, 0}, 176},     {20, 0.35f, 0, {80, 20, 10}, 192}, {20, 0.35f, 0, {0, 40, 20}, 192},
    {24, 0.4f, 0, {10, 0, 30}, 200},    {24, 0.4f, 0, {30, 30, 0}, 200},   {32, 0.5f, 0, {0, 0, 0}, 128},
    {32, 0.5f, 0, {50, 20, 20}, 128},   {48, 0.75f, 0, {70, 0, 40}, 144}, {32, 1.0f, 0, {90, 40, 0}, 200},
};
}  // namespace

const ConstStreakRecord &ConstStreakGet(uint32_t streakClass) {
    ASSERTMSG(streakClass < CONST_STREAK_CLASSES, "index < arrsize(s_streakClass)");
    return s_streakRecords[streakClass];
}

// All three outputs are written, so none may be null. The decoder fills a local array in the order
// hue angle, saturation, intensity.
void ConstStreakColorToAdjust(const uint8_t color[3], float *hueAngle, float *saturation, float *intensity) {
    float values[3];
    ConstColorDecodeTint(color[0], color[1], color[2], values);
    *hueAngle = values[0];
    *saturation = values[1];
    *intensity = values[2];
}

uint32_t ConstStreakGetClass(uint32_t index) {
    ASSERTMSG(index < CONST_STREAK_CLASSES, "index < arrsize(s_streakClass)");
    return s_streakClass[index];
}

// Both outputs are written on each path. Index 4 gives 4 and 40; index 12 gives 0 and 0, the same
// as index 0, so zeros alone do not show that the index was past the table.
void ConstStreakGetValues(uint32_t index, uint32_t *first, uint32_t *second) {
    // Without a bound check in the game's rules; an index past the table
    // gives zeros instead of reading beyond it.
    if (index >= CONST_STREAK_CLASSES) {
        *first = *second = 0;
        return;
    }
    *first = s_streakValues[index][0];
    *second = s_streakValues[index][1];
}
