// The read-only definition tables of every preference: name (the key in the
// local profile), id (its bit in the account and character blocks),
// location, what its kind needs, and its default with the step that sets it.
#pragma once
#include <cstdint>

#include "pref/prapi.h"

struct PrefMappingPair;

using PrefClampProc = uint32_t (*)(uint32_t pref, uint32_t value);
using PrefMappingProc = void (*)(uint32_t pref, const PrefMappingPair **table, uint32_t *count);
using PrefStringFilterProc = const char16_t *(*)(const char16_t *text, uint32_t chars, char16_t *scratch);

// Which default step sets a preference, and how its default is found.
enum PrefDefault : uint8_t {
    PREF_DEF_NONE,        // no step sets it
    PREF_DEF_ACCT,        // the account step, the constant given
    PREF_DEF_CHAR,        // the character step, the constant given
    PREF_DEF_LOCAL,       // the local step, the constant given
    PREF_DEF_DEVICE,      // the local step, the device recommendation word given
    PREF_DEF_FIRST_PAIR,  // the account step, the first client value of the mapping
    PREF_DEF_USER_LANG,   // the local step, the user's default language
};

inline constexpr uint32_t PREF_STRING_EXACT = 0x1;
inline constexpr uint32_t PREF_VALUE_CHECKED = 0x1;
inline constexpr uint32_t PREF_WINDOW_DEFAULT_SHOWN = 0x1;

struct PrefEnumInfo {
    const char16_t *name;
    uint32_t count;
    const int32_t *values;
    uint32_t id;
    uint32_t location;
    PrefDefault defStep;
    int32_t defValue;
};

struct PrefFlagInfo {
    const char16_t *name;  // null for flags never kept locally
    uint32_t id;
    uint32_t location;
    PrefDefault defStep;
    uint32_t defValue;
};

struct PrefStringInfo {
    const char16_t *name;
    uint32_t flags;
    PrefStringFilterProc filter;
    uint32_t id;
    uint32_t location;
};

struct PrefValueInfo {
    const char16_t *name;
    uint32_t flags;
    uint32_t id;
    uint32_t location;
    PrefClampProc clampProc;
    PrefMappingProc getMappingProc;
    PrefDefault defStep;
    uint32_t defValue;
    uint32_t min;  // range of PrefClampValue
    uint32_t max;
};

struct PrefWindowInfo {
    const char16_t *name;
    uint32_t id;
    uint32_t location;
    uint32_t flags;
};

const PrefEnumInfo &PrefGetEnumInfo(uint32_t pref);
const PrefFlagInfo &PrefGetFlagInfo(uint32_t pref);
const PrefStringInfo &PrefGetStringInfo(uint32_t pref);
const PrefValueInfo &PrefGetValueInfo(uint32_t pref);
const PrefWindowInfo &PrefGetWindowInfo(uint32_t pref);

// The next row of a location at or after *cursor; the cursor is left at its
// index. False when none is left.
bool PrefNextEnum(uint32_t location, uint32_t *cursor);
bool PrefNextFlag(uint32_t location, uint32_t *cursor);
bool PrefNextString(uint32_t location, uint32_t *cursor);
bool PrefNextValue(uint32_t location, uint32_t *cursor);
bool PrefNextWindow(uint32_t location, uint32_t *cursor);

// Row index by id; false when no row has the id.
bool PrefFindFlagById(uint32_t id, uint32_t *pref);
bool PrefFindValueById(uint32_t id, uint32_t *pref);
bool PrefFindWindowById(uint32_t id, uint32_t *pref);
