/*
 * Answers questions about characters from constant tables: a getter asserts its index, then reads
 * one entry. The appearance functions go further. They translate between a choice within one
 * chapter and a combined index that covers the chapters together, with ChapterEntry giving the
 * forward direction and ConstCharAppearanceToChapter searching the same lists for the way back.
 * The weekly rotations pick a list entry from the number of whole weeks since a fixed minute.
 * Nothing here is written after start-up, so calls may come in any order.
 */
#include "const/programmer/constchar.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtltime.h"

namespace {
// ---- Data. String ids are placeholders until the game's text data
// replaces them; the chapters, choice counts, ranges and mappings are the
// game's.
struct ProfessionText {
    uint32_t nameId;
    uint32_t abbrevId;
    uint32_t textId;
    uint32_t listId;
};

// Rows are in profession order because the id is used directly as the index; profession 3 reads
// 92003, 92023, 92043 and 92063.
constexpr ProfessionText s_profText[CHAR_PROFESSIONS] = {
    {92000, 92020, 92040, 92060}, {92001, 92021, 92041, 92061}, {92002, 92022, 92042, 92062},
    {92003, 92023, 92043, 92063}, {92004, 92024, 92044, 92064}, {92005, 92025, 92045, 92065},
    {92006, 92026, 92046, 92066}, {92007, 92027, 92047, 92067}, {92008, 92028, 92048, 92068},
    {92009, 92029, 92049, 92069}, {92010, 92030, 92050, 92070},
};
// This numbering differs from the chapter argument of the appearance functions. Professions 7 and
// 8 give 2 here but have their choices under chapter 1 in s_choiceCount, and 9 and 10 give 3 but
// sit under chapter 2. Passing a value from this table as an appearance chapter would read the
// wrong block or fail the assertion.
constexpr uint32_t s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

constexpr uint32_t s_charCondition[CHAR_CONDITIONS] = {92100, 92101, 92102, 92103, 92104,
                                                       92105, 92106, 92107, 92108};
// Column 0 is the name and column 1 the longer-lived partner read by ConstCharGetDamageTextId;
// damage type 2 holds 92112 and 92132.
constexpr uint32_t s_charDamage[CHAR_DAMAGE_TYPES][2] = {
    {92110, 92130}, {92111, 92131}, {92112, 92132}, {92113, 92133}, {92114, 92134}, {92115, 92135}, {92116, 92136},
    {92117, 92137}, {92118, 92138}, {92119, 92139}, {92120, 92140}, {92121, 92141}, {92122, 92142}, {92123, 92143},
};
constexpr uint32_t s_charFaction[CHAR_FACTIONS] = {92150, 92151, 92152, 92153};
constexpr uint32_t s_charKind[CHAR_KINDS] = {92160, 92161, 92162, 92163, 92164, 92165,
                                             92166, 92167, 92168, 92169, 92170, 92171};
constexpr uint32_t s_charKindSlaying[CHAR_KINDS] = {92180, 92181, 92182, 92183, 92184, 92185,
                                                    92186, 92187, 92188, 92189, 92190, 92191};
// Entry 0 fills the place of CHAR_MISSION_MEDAL_NONE so that the medal value can index the table
// without an offset.
constexpr uint32_t s_charMissionMedal[CHAR_MISSION_MEDALS] = {CONST_TEXT_NONE, 92200, 92201, 92202};

// The first index is the sex and the second is profession - 1, since profession 0 has no column.
// Inserting a column for it would shift every result.
constexpr uint8_t s_rangeBySex[2][10] = {
    {26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
    {29, 29, 26, 32, 29, 28, 10, 10, 13, 11},
};
constexpr uint8_t s_rangeA[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
constexpr uint8_t s_rangeB[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};

// One row serves a part and profession for one sex or both. The position in a chapter list is the
// chapter's choice and the value there is the combined index. Chapter 0 needs no list because its
// choices are their own combined indexes. List lengths must agree with s_choiceCount, from which
// the callers take their bounds.
struct AppearanceMap {
    uint8_t part;
    uint8_t profession;
    uint8_t sex;  // 2 = both
    uint8_t count1;
    // Slots after the listed values are zero, and 0 is also a real combined index, so reading
    // beyond the list's length would give a believable but wrong answer.
    uint8_t chapter1[16];
    uint8_t count2;
    uint8_t chapter2[16];
};

// clang-format off
// [part slot 0-3 for parts 0, 1, 2, 7][chapter][sex][profession - 1]
constexpr uint8_t s_choiceCount[4][3][2][10] = {
    {
        {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
        {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
    },
    {
        {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
        {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
        {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
    },
    {
        {{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
        {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
        {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
    },
    {
        {{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
        {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
    },
};

// Combined indexes of the chapter-1 and chapter-2 choices of professions 1-6;
// sex 2 stands for both.
constexpr AppearanceMap s_appearanceMap[] = {
    {1, 1, 2, 8, {5, 2, 0, 6, 3, 1, 4, 7}, 16, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {1, 2, 2, 8, {7, 8, 4, 0, 2, 3, 9, 10}, 16, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},
    {1, 3, 2, 5, {5, 6, 3, 7, 1}, 16, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {1, 4, 2, 11, {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9}, 16, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}},
    {1, 5, 2, 8, {8, 7, 9, 10, 5, 11, 12, 13}, 16, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    {1, 6, 2, 10, {10, 0, 4, 2, 11, 12, 1, 13, 6, 5}, 16, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    {2, 1, 0, 9, {9, 10, 11, 12, 13, 14, 15, 16, 17}, 9, {18, 0, 19, 20, 21, 22, 23, 24, 25}},
    {2, 1, 1, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 9, {20, 21, 22, 23, 24, 25, 26, 27, 28}},
    {2, 2, 0, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 9, {18, 19, 20, 21, 22, 23, 24, 25, 26}},
    {2, 2, 1, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 9, {20, 21, 22, 23, 24, 25, 26, 27, 28}},
    {2, 3, 0, 8, {0, 12, 13, 14, 15, 16, 17, 18}, 10, {0, 19, 20, 21, 22, 23, 24, 25, 26, 27}},
    {2, 3, 1, 10, {10, 11, 12, 13, 14, 15, 4, 16, 17, 18}, 8, {19, 20, 21, 4, 22, 23, 24, 25}},
    {2, 4, 0, 8, {9, 10, 11, 12, 13, 14, 15, 16}, 10, {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},
    {2, 4, 1, 10, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 11, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
    {2, 5, 0, 8, {8, 9, 10, 11, 12, 13, 14, 15}, 9, {16, 17, 18, 19, 20, 21, 22, 23, 24}},
    {2, 5, 1, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 9, {20, 21, 22, 23, 24, 25, 26, 27, 28}},
    {2, 6, 0, 9, {9, 10, 11, 12, 13, 14, 15, 16, 17}, 9, {18, 19, 20, 21, 22, 23, 24, 25, 26}},
    {2, 6, 1, 10, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 9, {19, 20, 21, 22, 23, 24, 25, 26, 27}},
    {7, 1, 2, 7, {8, 9, 10, 11, 12, 0, 13}, 8, {14, 15, 16, 17, 18, 19, 20, 21}},
    {7, 2, 2, 7, {7, 8, 9, 10, 11, 0, 12}, 8, {13, 14, 15, 16, 17, 18, 19, 20}},
    {7, 3, 2, 6, {7, 8, 9, 10, 11, 0}, 8, {12, 13, 14, 15, 16, 17, 18, 19}},
    {7, 4, 2, 6, {7, 8, 9, 10, 11, 0}, 8, {12, 13, 14, 15, 16, 17, 18, 19}},
    {7, 5, 2, 6, {6, 7, 8, 9, 10, 0}, 8, {11, 12, 13, 14, 15, 16, 17, 6}},
    {7, 6, 2, 6, {9, 10, 11, 12, 13, 0}, 8, {14, 15, 16, 17, 18, 19, 20, 21}},
};
// clang-format on

constexpr uint32_t s_rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
// Six entries repeat after six weeks and the nine of s_rotationA after nine, so the same pair
// comes round again after eighteen weeks.
constexpr uint32_t s_rotationB[] = {28, 9, 14, 92, 6, 30};
// The minute at which both lists stand at entry 0. It is 900 minutes past a multiple of
// MINUTES_PER_WEEK, so the change falls 15 hours after such a multiple; rounding this value would
// move the moment of change.
constexpr uint32_t ROTATION_BASE_MINUTES = 222660;
// 7 days of 24 hours of 60 minutes.
constexpr uint32_t MINUTES_PER_WEEK = 10080;

// ---- Rules.
void CheckProfession(uint32_t profession) {
    // Profession 0 passes here because the text and chapter tables have a row for it; the
    // appearance functions refuse it with their own checks.
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// Packs the part numbers that have choices into the rows of s_choiceCount, so part 7 uses row 3.
// The -1 for other parts must be tested before it is used as an index.
int PartRow(uint32_t appearance) {
    switch (appearance) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 7: return 3;
        default: return -1;
    }
}

// Scans for the first row that fits and returns a pointer into the constant table, so there is
// nothing to free. A row with sex 2 fits either sex: part 7, profession 4 finds the same row for
// both, while part 2, profession 4 has one row for each.
const AppearanceMap *FindMap(uint32_t appearance, uint32_t profession, uint32_t sex) {
    for (const AppearanceMap &map : s_appearanceMap) {
        if (map.part == appearance && map.profession == profession && (map.sex == 2 || map.sex == sex))
            return &map;
    }
    // Null is a normal result, as for professions 7 to 10, which have no rows; ChapterEntry then
    // keeps the index unchanged.
    return nullptr;
}

// The chapter's list of combined indexes: an identity run or a mapping row.
uint32_t ChapterEntry(uint32_t appearance, uint32_t chapter, uint32_t profession, uint32_t sex, uint32_t index) {
    // Chapter 0 skips the search, since its choices are the identity run even where a mapping row
    // exists.
    const AppearanceMap *map = chapter ? FindMap(appearance, profession, sex) : nullptr;
    if (!map)
        return index;
    // The chapter must already be known to be below 3, as anything but 1 reads the second list.
    // For part 1, profession 2, choice 2 gives 4 in chapter 1 and 13 in chapter 2.
    return chapter == 1 ? map->chapter1[index] : map->chapter2[index];
}

uint32_t Rotation(uint32_t minutes, const uint32_t *list, uint32_t count) {
    // The subtraction is unsigned, so minutes must not be below ROTATION_BASE_MINUTES, or it wraps
    // to a huge week number. Division drops the part of the week already gone and the remainder
    // restarts the list: ten weeks after the base, a list of nine yields entry 1.
    return list[((minutes - ROTATION_BASE_MINUTES) / MINUTES_PER_WEEK) % count];
}
}  // namespace

uint32_t ConstCharGetProfessionNameId(uint32_t profession) {
    CheckProfession(profession);
    return s_profText[profession].nameId;
}

uint32_t ConstCharGetProfessionAbbrevId(uint32_t profession) {
    CheckProfession(profession);
    return s_profText[profession].abbrevId;
}

uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    CheckProfession(profession);
    return s_profChapter[profession];
}

uint32_t ConstCharGetProfessionTextId(uint32_t profession) {
    CheckProfession(profession);
    return s_profText[profession].textId;
}

uint32_t ConstCharGetConditionNameId(uint32_t condition) {
    ASSERTMSG(condition < CHAR_CONDITIONS, "condition < arrsize(s_charCondition)");
    return s_charCondition[condition];
}

uint32_t ConstCharGetDamageNameId(uint32_t damage) {
    ASSERTMSG(damage < CHAR_DAMAGE_TYPES, "damage < arrsize(s_charDamage)");
    return s_charDamage[damage][0];
}

uint32_t ConstCharGetDamageTextId(uint32_t damage) {
    ASSERTMSG(damage < CHAR_DAMAGE_TYPES, "damage < arrsize(s_charDamage)");
    return s_charDamage[damage][1];
}

uint32_t ConstCharGetFactionNameId(uint32_t faction) {
    ASSERTMSG(faction < CHAR_FACTIONS, "faction < arrsize(s_charFaction)");
    return s_charFaction[faction];
}

uint32_t ConstCharGetKindNameId(uint32_t kind) {
    ASSERTMSG(kind < CHAR_KINDS, "kind < arrsize(s_charKind)");
    return s_charKind[kind];
}

uint32_t ConstCharGetKindSlayingId(uint32_t kind) {
    ASSERTMSG(kind < CHAR_KINDS, "kind < arrsize(s_charKindSlaying)");
    return s_charKindSlaying[kind];
}

uint32_t ConstCharGetMissionMedalNameId(uint32_t missionMedal) {
    // Medal 0 has a table entry, so the range check alone would let it through and return
    // CONST_TEXT_NONE.
    ASSERTMSG(missionMedal != CHAR_MISSION_MEDAL_NONE, "missionMedal != CHAR_MISSION_MEDAL_NONE");
    ASSERTMSG(missionMedal < CHAR_MISSION_MEDALS, "missionMedal < arrsize(s_charMissionMedal)");
    return s_charMissionMedal[missionMedal];
}

// Looks up the count by part row, chapter, sex and profession - 1: part 7, chapter 2, profession
// 9, sex 0 reads row 3 and gives 8. A valid call can also give 0 when the profession has no
// choices in that chapter, such as profession 7 in chapter 0.
uint32_t ConstCharGetAppearanceChoiceCount(uint32_t appearance, uint32_t chapter, uint32_t profession, uint32_t sex) {
    ASSERTMSG(appearance < CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES");
    ASSERTMSG(chapter < CHAR_APPEARANCE_CHAPTERS, "chapter < 3");
    ASSERTMSG(profession, "profession");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex <= 1, "sex <= 1");
    int row = PartRow(appearance);
    // The row test comes first so that -1 never reaches the array.
    return row < 0 ? 0 : s_choiceCount[row][chapter][sex][profession - 1];
}

uint32_t ConstCharGetAppearanceRangeBySex(uint32_t profession, uint32_t sex) {
    ASSERTMSG(profession && profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex <= 1, "sex <= 1");
    return s_rangeBySex[sex][profession - 1];
}

uint32_t ConstCharGetAppearanceRangeA(uint32_t profession) {
    ASSERTMSG(profession && profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return s_rangeA[profession - 1];
}

uint32_t ConstCharGetAppearanceRangeB(uint32_t profession) {
    ASSERTMSG(profession && profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return s_rangeB[profession - 1];
}

uint32_t ConstCharAppearanceFromChapter(uint32_t appearance, uint32_t index, uint32_t chapter, uint32_t profession,
                                        uint32_t sex) {
    ASSERTMSG(appearance == 1 || appearance == 2 || appearance == 7, "appearance");
    // This bound also keeps ChapterEntry inside the filled part of its list. Where the count is 0,
    // no index is acceptable and the call fails.
    ASSERTMSG(index < ConstCharGetAppearanceChoiceCount(appearance, chapter, profession, sex),
              "index < ConstCharGetAppearanceChoiceCount(appearance, chapter, profession, sex)");
    return ChapterEntry(appearance, chapter, profession, sex, index);
}

// Inverts ConstCharAppearanceFromChapter by trying chapters in rising order, so an index shared by
// several chapters goes to the lowest. For part 1, profession 1, combined 5 gives chapter 0, index
// 5, although choice 0 of chapter 1 also maps to 5; combined 20 gives chapter 2, index 12.
bool ConstCharAppearanceToChapter(uint32_t appearance, uint32_t combined, uint32_t profession, uint32_t *group,
                                  uint32_t *index, uint32_t sex) {
    ASSERTMSG(appearance == 1 || appearance == 2 || appearance == 7, "appearance");
    // The largest index in the tables is 31. Larger values are searched for as 0, so they succeed
    // with the answer for 0 instead of returning false.
    if (combined >= 32)
        combined = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
        uint32_t count = ConstCharGetAppearanceChoiceCount(appearance, chapter, profession, sex);
        for (uint32_t i = 0; i < count; ++i) {
            if (ChapterEntry(appearance, chapter, profession, sex, i) == combined) {
                *group = chapter;
                *index = i;
                return true;
            }
        }
    }
    *group = 0;
    *index = 0;
    // Group 0 with index 0 is also a genuine match, so callers can tell failure apart only by the
    // return value.
    return false;
}

uint32_t ConstCharGetMercenaryHeroId(uint32_t id) {
    ASSERTMSG(id < CHAR_MERCENARY_SLOTS, "id < 8");
    // Slots 0 to 7 take the consecutive hero ids 28 to 35.
    return 28 + id;
}

bool ConstCharIsNonTeamToken(uint32_t token) {
    return token == 0x6E6F6E63 || token == 0x6E6F6E6E;
}

uint32_t ConstCharGetWeeklyRotationAAt(uint32_t minutes) {
    return Rotation(minutes, s_rotationA, arrsize(s_rotationA));
}

uint32_t ConstCharGetWeeklyRotationBAt(uint32_t minutes) {
    return Rotation(minutes, s_rotationB, arrsize(s_rotationB));
}

// Each call reads the clock for itself. Code that needs A and B for the same week should take the
// time once and use the two At functions, since a week may turn between two calls.
uint32_t ConstCharGetWeeklyRotationA() {
    return ConstCharGetWeeklyRotationAAt(TimeGetMinutes());
}

uint32_t ConstCharGetWeeklyRotationB() {
    return ConstCharGetWeeklyRotationBAt(TimeGetMinutes());
}
