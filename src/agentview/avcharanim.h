// Character animation data: which sequence of a character's model plays each
// character animation for each class of held weapon. The answer is worked out
// once per model file, shared by every view of that file, and kept for a
// minute after the last view lets it go so that characters coming back soon
// do not rebuild it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);

// ---- Character animations.
inline constexpr uint32_t CHAR_ANIMATIONS = 63;
// m_animation before anything has played, and "no movement animation".
inline constexpr uint32_t CHAR_ANIM_NONE = CHAR_ANIMATIONS;

// Base keys that are not sequence keys: no key, and the markers of
// animations whose sequence the caller names (scripted, emote, skill).
inline constexpr uint32_t CHAR_ANIM_KEY_NONE = 0xFFFFFFFF;      // -1
inline constexpr uint32_t CHAR_ANIM_KEY_SCRIPTED = 0xFFFFFFFE;  // -2
inline constexpr uint32_t CHAR_ANIM_KEY_EMOTE = 0xFFFFFFFD;     // -3
inline constexpr uint32_t CHAR_ANIM_KEY_SKILL = 0xFFFFFFFC;     // -4

// Row option: the first attempt looks only in the held class's own column.
inline constexpr uint32_t CHAR_ANIM_OPTION_OWN_CLASS = 0x1;

struct CharAnimRow {
    uint32_t key[2];    // base keys; CHAR_ANIM_KEY_* for none or a marker
    uint32_t priority;
    uint32_t options;   // CHAR_ANIM_OPTION_*
    uint32_t setBits;   // animation state bits set while it plays
    uint32_t keptBits;  // set too, but not cleared by the next animation
    uint32_t keepMask;  // bits the animation does not clear
    uint32_t startFlags;
};
extern const CharAnimRow g_charAnimTable[CHAR_ANIMATIONS];

// ---- Weapon classes: the column of the animation table.
inline constexpr uint32_t AV_WEAPON_CLASSES = 12;
inline constexpr uint32_t AV_WEAPON_SEARCH = 8;

struct AvWeaponClass {
    char letter;
    uint8_t search[AV_WEAPON_SEARCH];  // the class itself first
};
extern const AvWeaponClass g_avWeaponClasses[AV_WEAPON_CLASSES];

// The sequence id that joins an animation key and a weapon letter.
uint32_t AnimSequenceId(uint32_t key, char letter);

// ---- The per-model-file object.
// Lookup cache entries: not looked up yet, and looked up but missing.
inline constexpr uint16_t ANIM_CACHE_UNKNOWN = 0;
inline constexpr uint16_t ANIM_CACHE_MISSING = 0xFFFF;
inline constexpr uint32_t ANIM_CACHE_ENTRIES = AV_WEAPON_CLASSES * CHAR_ANIMATIONS;
// Rows beyond this are not kept (a cache entry holds row + 1 in 16 bits).
inline constexpr uint32_t ANIM_MAX_ROWS = 0xFFFE;

// Objects unused for this long are destroyed, looked for at most this often.
inline constexpr uint32_t ANIM_EXPIRE_MS = 60000;
inline constexpr uint32_t ANIM_SCAN_MS = 15000;

struct CharAnimSeqRow {
    uint32_t id;
    uint32_t first;  // index of its first sequence in the model
    uint32_t count;  // consecutive sequences with the id
};

class CCharAnimData;

// The object of the model's file, built on first use; holds one reference
// for the caller. `idleVariants` collects the idle variant ids as well.
// Null only for a null model.
CCharAnimData *AnimDataAcquire(HModel model, bool idleVariants);
// Drops the caller's reference; the last user's release starts the minute.
void AnimDataRelease(CCharAnimData *data);
// The sequence of the animation for the weapon class: false (id SEQ_NONE,
// index 0) when the model has none.
bool AnimLookup(CCharAnimData *data, uint32_t weaponClass, uint32_t animation, uint32_t *sequenceId,
                int32_t *sequenceIndex);
// The first sequence of a skill's key for the class, two more classes of its
// search order, then class 0.
bool AnimFindSkillSequence(const CCharAnimData *data, uint32_t weaponClass, uint32_t key, int32_t *sequenceIndex);
// One idle variant id at random; SEQ_NONE when the model has none.
uint32_t AnimRandomIdleVariant(const CCharAnimData *data);
bool AnimHasActionPoint(const CCharAnimData *data, uint32_t id);
// Frees every object; all views must have released theirs.
void AnimDataShutdown();

// Objects held by the cache, and those among them no view uses.
uint32_t AnimDataCount();
uint32_t AnimDataUnusedCount();
// Read-only views of an object, for tests and diagnostics.
uint32_t AnimDataGetRefCount(const CCharAnimData *data);
const CharAnimSeqRow *AnimDataGetRows(const CCharAnimData *data, uint32_t *count);
uint16_t AnimDataGetCacheEntry(const CCharAnimData *data, uint32_t weaponClass, uint32_t animation);
