/*
 * Holds the constant description of every preference, in one table per kind: enumerations, flags,
 * strings, values and windows. A preference number is the row index in its table, while the id in
 * the row is a separate number. The getters turn a row index into its description, the PrefNext
 * functions walk the rows of one location, and the PrefFind functions turn an id back into a row
 * index. Nothing here changes after start-up; the current settings are kept elsewhere. Moving a
 * row renumbers the preference, so constants and callers that use row numbers must move with it.
 */
#include "pref/prconst.h"

#include "base/os/exe/errdump/ederror.h"
#include "pref/prmapping.h"

namespace {
constexpr uint32_t ACCT = PREF_LOCATION_ACCT;
constexpr uint32_t CHAR = PREF_LOCATION_CHAR;
constexpr uint32_t LOCAL = PREF_LOCATION_LOCAL;
// The largest uint32_t, so as a maximum it excludes no value.
constexpr uint32_t ANY = 0xFFFFFFFF;

// Each list maps a choice index to a value. Its length must equal the count in the rows that use
// it, because the pointer in the row carries no size.
const int32_t s_values3[] = {0, 1, 2};
const int32_t s_values4[] = {0, 1, 2, 3};
const int32_t s_values5[] = {0, 1, 2, 3, 4};
// Index and value differ by one here: choice 0 is -1 and choice 3 is 2. The local file stores the
// index, so reordering a list would change the meaning of files already saved.
const int32_t s_valuesUiScale[] = {-1, 0, 1, 2};

// Columns are name, number of choices, choice list, id, location, default step and default. With
// PREF_DEF_DEVICE the default is an index into the six settings of PrefGetDeviceDefaults;
// otherwise it is a value, not a choice index. UiScale's 0 therefore means choice 1. The name is
// the key in the local file, so renaming a row loses the setting saved under the old name.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, s_values3, 7, LOCAL, PREF_DEF_NONE, 0},
    {u"MultiSample", 5, s_values5, 3, LOCAL, PREF_DEF_LOCAL, 0},
    {u"Reflections", 4, s_values4, 0, LOCAL, PREF_DEF_DEVICE, 2},
    {u"ShaderQuality", 4, s_values4, 6, LOCAL, PREF_DEF_LOCAL, 3},
    {u"ShadowQuality", 5, s_values5, 2, LOCAL, PREF_DEF_DEVICE, 3},
    {u"TerrainQuality", 5, s_values5, 1, LOCAL, PREF_DEF_DEVICE, 4},
    {u"UiScale", 4, s_valuesUiScale, 5, LOCAL, PREF_DEF_LOCAL, 0},
    {u"FpsLimit", 4, s_values4, 8, LOCAL, PREF_DEF_LOCAL, 0},
};

// Account and character flags have no name, since names serve as keys of the local file only.
#define FA(id, def) {nullptr, id, ACCT, PREF_DEF_ACCT, def}
// Without a default step a flag starts at 0 and is left alone by PrefResetServerLocations: flag 17
// keeps a 1 through a reset, flag 0 does not.
#define FAN(id) {nullptr, id, ACCT, PREF_DEF_NONE, 0}
#define FC(id, def) {nullptr, id, CHAR, PREF_DEF_CHAR, def}
// Local flags need a name, under which they are written to the file.
#define FL(name, id, def) {name, id, LOCAL, PREF_DEF_LOCAL, def}
#define FLN(name, id) {name, id, LOCAL, PREF_DEF_NONE, 0}

// The numbers in the trailing comments are row indexes; the first number in a row is its id, so
// row 0 has id 72. PostProcess is spelled out because none of the macros covers a device default;
// its 1 is an index into the device settings. Extra rows would not compile, but a missing one
// would be filled with zeros and become a nameless account flag with id 0.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    FA(72, 0), FA(73, 0), FA(17, 0), FA(16, 0), FA(31, 0),                          // 0-4
    FA(35, 0), FA(18, 0), FA(19, 0), FA(20, 0), FA(21, 0),                          // 5-9
    FA(22, 0), FC(36, 1), FC(58, 1), FC(10, 1), FC(11, 1),                          // 10-14
    FC(12, 1), FC(13, 1), FAN(48), FA(76, 1), FL(u"LanguageAudioMatchText", 49, 1),  // 15-19
    FLN(u"AutoHideUi", 40), FA(9, 1), FA(5, 0), FA(3, 1), FA(47, 1),                // 20-24
    FAN(38), FAN(37), FAN(63), FAN(64), FAN(65),                                    // 25-29
    FAN(66), FAN(67), FAN(68), FAN(69), FAN(70),                                    // 30-34
    FAN(71), FA(30, 0), FA(79, 0), FA(53, 0), FA(54, 0),                            // 35-39
    FA(55, 0), FA(56, 0), FA(57, 0), FA(52, 0),                                     // 40-43
    {u"PostProcess", 1, LOCAL, PREF_DEF_DEVICE, 1},                                 // 44
    FL(u"EmailAddress", 15, 1), FL(u"Windowed", 2, 1), FA(4, 1), FC(6, 1), FC(7, 0),  // 45-49
    FA(77, 1), FA(43, 0), FA(42, 0), FA(50, 0), FL(u"SoundEax", 34, 0),             // 50-54
    FL(u"SoundGlobalFocus", 39, 0), FL(u"SoundHardware3d", 33, 0), FA(60, 1), FA(75, 1), FA(14, 1),  // 55-59
    FA(78, 0), FA(25, 1), FA(26, 1), FA(27, 1), FA(28, 1),                          // 60-64
    FL(u"VerticalSync", 29, 1), FA(8, 0), FL(u"WarnOnUrlLaunchGeneric", 61, 1),     // 65-67
    FL(u"WarnOnUrlLaunchWiki", 62, 1), FAN(41), FA(74, 1),                          // 68-70
    FL(u"MarketplaceDelistWarning", 80, 1), FL(u"MarketplaceOverdraftWarning", 81, 1),  // 71-72
    FL(u"SealedC0", 82, 1), FL(u"SealedC1", 83, 1), FL(u"SealedC2", 84, 1),         // 73-75
    FL(u"SealedC3", 85, 1), FL(u"SealedC4", 86, 1), FL(u"SoundOptimizeStereo", 87, 0),  // 76-78
    FA(88, 1), FLN(u"PortalAuth", 89), FLN(u"DisablePortal", 90),                   // 79-81
    FL(u"PlayerResolution", 91, 0), FL(u"WindowedFullscreen", 92, 0), FL(u"NoLod", 93, 0),  // 82-84
    FA(94, 0), FA(95, 0), FA(96, 0), FA(97, 0), FA(98, 0),                          // 85-89
    FA(99, 0), FA(100, 0), FAN(101),                                                // 90-92
};

// Without PREF_STRING_EXACT, texts that differ only in letter case count as equal, so a new
// spelling of Email is not stored.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, LOCAL},
    {u"SlotOrder", PREF_STRING_EXACT, nullptr, 1, ACCT},
    {u"SecurityCharacterName", PREF_STRING_EXACT, nullptr, 2, LOCAL},
};

constexpr uint32_t CHECKED = PREF_VALUE_CHECKED;
// Limits a value to the last two columns of its row, minimum and maximum: CameraFov with 50 and
// 100 turns 120 into 100 and 10 into 50.
constexpr PrefClampProc RANGE = PrefClampValue;

// Columns are name, flags, id, location, clamp procedure, mapping procedure, default step,
// default, minimum and maximum. Rows 3 to 6 are account rows with the local default step, which is
// why a reset of the server locations keeps them. TextureLod's 5 is an index into the device
// settings and not a value, so it may exceed the maximum of 2.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, ACCT, nullptr, PrefGetUiMapping, PREF_DEF_FIRST_PAIR, 0, 0, ANY},
    {u"ChatState", 0, 16, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"ChatTab", 0, 14, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr, PREF_DEF_LOCAL, 18, 0, ANY},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr, PREF_DEF_LOCAL, 7, 0, ANY},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr, PREF_DEF_LOCAL, 18, 0, ANY},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr, PREF_DEF_LOCAL, 7, 0, ANY},
    {u"FloaterScale", CHECKED, 21, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 50, 0, 100},
    {u"FullscreenGamma", 0, 15, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, 229376},
    {u"InventoryBag", CHECKED, 12, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 1, 0, 5},
    {u"Language", CHECKED, 0, LOCAL, PrefClampLanguage, nullptr, PREF_DEF_USER_LANG, 0, 0, ANY},
    {u"LanguageAudio", CHECKED, 20, LOCAL, PrefClampLanguageAudio, nullptr, PREF_DEF_USER_LANG, 0, 0, ANY},
    {u"LastDevice", CHECKED, 13, LOCAL, RANGE, nullptr, PREF_DEF_NONE, 0, 0, 65535},
    {u"Refresh", 0, 1, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"ScreenSizeX", 0, 2, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 1024, 640, ANY},
    {u"ScreenSizeY", 0, 3, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 768, 480, ANY},
    {u"SkillListFilterRarity", 0, 24, ACCT, nullptr, PrefGetUiMapping, PREF_DEF_FIRST_PAIR, 0, 0, ANY},
    {u"SkillListSortMethod", 0, 25, ACCT, nullptr, PrefGetUiMapping, PREF_DEF_FIRST_PAIR, 0, 0, ANY},
    {u"SkillListViewMode", 0, 26, ACCT, nullptr, PrefGetUiMapping, PREF_DEF_FIRST_PAIR, 0, 0, ANY},
    {u"SoundQuality", CHECKED, 17, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 2, 0, 4},
    {u"StorageBagPage", 0, 23, LOCAL, RANGE, nullptr, PREF_DEF_NONE, 0, 0, 7},
    {u"Territory", 0, 22, LOCAL, RANGE, nullptr, PREF_DEF_NONE, 0, 0, 6},
    {u"TextureLod", 0, 4, LOCAL, RANGE, nullptr, PREF_DEF_DEVICE, 5, 0, 2},
    {u"TexFilterMode", 0, 28, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"VolBackground", CHECKED, 9, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 0, 100},
    {u"VolDialog", CHECKED, 18, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 0, 100},
    {u"VolEffect", CHECKED, 10, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 0, 100},
    {u"VolMusic", CHECKED, 11, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 0, 100},
    {u"VolUi", CHECKED, 19, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 0, 100},
    {u"Vote", 0, 33, ACCT, RANGE, nullptr, PREF_DEF_NONE, 0, 0, ANY},
    {u"WindowPosX", 0, 5, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, 2147483647},
    {u"WindowPosY", 0, 6, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, 2147483647},
    {u"WindowSizeX", 0, 7, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 1024, 20, ANY},
    {u"WindowSizeY", 0, 8, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 768, 20, ANY},
    {u"SealedSeed", 0, 34, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"SealedCount", 0, 35, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 0, 0, ANY},
    {u"CameraFov", 0, 36, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 75, 50, 100},
    {u"CameraRotationSpeed", 0, 37, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 100, 25, 175},
    {u"ScreenBorderless", 0, 38, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 2, 0, ANY},
    {u"VolMaster", CHECKED, 39, LOCAL, RANGE, nullptr, PREF_DEF_LOCAL, 100, 0, ANY},
    {u"ClockMode", CHECKED, 40, ACCT, RANGE, nullptr, PREF_DEF_ACCT, 0, 0, 2},
};

// Window row -> id; every row is an account row except 70 (local) and 93
// (character); rows 0-50 are shown by default.
const uint16_t s_windowIds[PREF_WINDOWS] = {
    49, 50, 55, 44, 3,  58, 103, 0,  77, 78, 7,  82, 5,  48, 56, 76, 54, 53, 57, 59, 10,
    6,  60, 4,  45, 61, 29, 62,  11, 13, 12, 8,  63, 9,  1,  14, 15, 28, 18, 19, 20, 90,
    21, 22, 23, 47, 24, 25, 80,  26, 27, 68, 69, 70, 31, 17, 39, 81, 32, 33, 93, 89, 34,
    42, 35, 46, 36, 91, 51, 65,  66, 85, 30, 16, 84, 86, 87, 88, 79, 37, 64, 38, 92, 52,
    83, 71, 72, 73, 74, 75, 40,  67, 43, 94, 95, 96, 97, 98, 99, 100, 101, 102,
};

// Builds the window rows from the id list, as the other fields follow from the row number alone.
struct WindowTable {
    PrefWindowInfo rows[PREF_WINDOWS];
    WindowTable() {
        for (uint32_t i = 0; i < PREF_WINDOWS; ++i) {
            // The exceptions are tied to row numbers, so inserting an id before row 70 or 93 would
            // give the wrong window the local or character location.
            uint32_t location = i == 70 ? LOCAL : i == 93 ? CHAR : ACCT;
            // The limit of 50 is inclusive: row 50 starts shown, row 51 hidden.
            rows[i] = {nullptr, s_windowIds[i], location, i <= 50 ? PREF_WINDOW_DEFAULT_SHOWN : 0u};
        }
    }
};
// Filled by a constructor, so static initializers in other source files may run before it and must
// not rely on its rows.
const WindowTable s_windowInfo;

// Works on any table whose rows have a location; the row count N is deduced from the array, so it
// cannot disagree with the table.
template <class T, uint32_t N>
bool NextOf(const T (&table)[N], uint32_t location, uint32_t *cursor) {
    // The search includes the row at the cursor, so a caller must step past a match before asking
    // again. For character flags, a start at 17 stops at 48.
    for (uint32_t i = *cursor; i < N; ++i) {
        if (table[i].location == location) {
            *cursor = i;
            return true;
        }
    }
    *cursor = N;
    // The cursor now equals the row count, so a further call fails again instead of starting over.
    return false;
}

// Linear search that returns the first match, which is the only one as long as ids are unique
// within a table.
template <class T, uint32_t N>
bool FindId(const T (&table)[N], uint32_t id, uint32_t *pref) {
    for (uint32_t i = 0; i < N; ++i) {
        if (table[i].id == id) {
            *pref = i;
            return true;
        }
    }
    // *pref is left as it was, so the caller must test the result before using it.
    return false;
}
}  // namespace

// The reference points into the static table and stays valid for the life of the program. The
// index must be below the row count, as in the four getters that follow.
const PrefEnumInfo &PrefGetEnumInfo(uint32_t pref) {
    ASSERTMSG(pref < PREF_ENUMS, "pref < arrsize(s_enumInfo)");
    return s_enumInfo[pref];
}

const PrefFlagInfo &PrefGetFlagInfo(uint32_t pref) {
    ASSERTMSG(pref < PREF_FLAGS, "pref < arrsize(s_flagInfo)");
    return s_flagInfo[pref];
}

const PrefStringInfo &PrefGetStringInfo(uint32_t pref) {
    ASSERTMSG(pref < PREF_STRINGS, "pref < arrsize(s_stringInfo)");
    return s_stringInfo[pref];
}

const PrefValueInfo &PrefGetValueInfo(uint32_t pref) {
    ASSERTMSG(pref < PREF_VALUES, "pref < arrsize(s_valueInfo)");
    return s_valueInfo[pref];
}

const PrefWindowInfo &PrefGetWindowInfo(uint32_t pref) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < arrsize(s_windowInfo)");
    return s_windowInfo.rows[pref];
}

// Start the cursor at 0 and add 1 after each match, as for the other PrefNext functions.
bool PrefNextEnum(uint32_t location, uint32_t *cursor) {
    return NextOf(s_enumInfo, location, cursor);
}
bool PrefNextFlag(uint32_t location, uint32_t *cursor) {
    return NextOf(s_flagInfo, location, cursor);
}
bool PrefNextString(uint32_t location, uint32_t *cursor) {
    return NextOf(s_stringInfo, location, cursor);
}
bool PrefNextValue(uint32_t location, uint32_t *cursor) {
    return NextOf(s_valueInfo, location, cursor);
}
// Finds just row 70 for the local location and just row 93 for the character.
bool PrefNextWindow(uint32_t location, uint32_t *cursor) {
    return NextOf(s_windowInfo.rows, location, cursor);
}

// The result is the row number that PrefGetFlag and PrefSetFlag take: id 72 gives row 0.
bool PrefFindFlagById(uint32_t id, uint32_t *pref) {
    return FindId(s_flagInfo, id, pref);
}
// Id and row can coincide, as 36 does for CameraFov, but id 0 gives row 10, so one must not stand
// in for the other.
bool PrefFindValueById(uint32_t id, uint32_t *pref) {
    return FindId(s_valueInfo, id, pref);
}
bool PrefFindWindowById(uint32_t id, uint32_t *pref) {
    return FindId(s_windowInfo.rows, id, pref);
}
