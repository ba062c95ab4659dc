// The skill table's contents. Only skill 0 is fixed by the game's rules; the
// rows below are a small placeholder set that stands until the game's skill
// data replaces this file. Ids without a row are empty records.
#include <array>

#include "const/constskill.h"

namespace {
// One line of the placeholder table. The rows are filled by position, so a field added or moved
// here needs the same change in every row. Record fields without a column keep their EmptySkill
// value, apart from the icon and description ids, which Build derives.
struct SkillRow {
    uint32_t id;
    uint32_t chapter;
    uint32_t type;
    uint32_t flags;
    uint8_t profession;
    uint8_t attribute;
    uint8_t title;
    uint8_t category;
    // An index into the energy table, not points: the 12 of skill 5 costs 25.
    uint8_t energyCost;
    // A row sets energy or adrenaline, not both; the tests check this for the whole table.
    uint16_t adrenaline;
    // A pair names each other, as 13 and 14 do; SKILLFLAG_VARIANT on one side tells which is the
    // variant.
    uint32_t linkedSkill;
    int32_t valueA0, valueA15;
    int32_t duration0, duration15;
    int32_t recharge;
    float activation;
    uint32_t nameId;
};

// One past the last id, so the lookups' test against SKILLS reads it as no link.
constexpr uint32_t NO = SKILLS;
// Each row's icon: this file plus the skill's id.
constexpr uint32_t ICON_FIRST = 0x7B000;

// clang-format off
constexpr SkillRow s_rows[] = {
    // id  ch type flags                      prof attr title cat energy adr  linked  A0  A15 d0 d15 rech act  name
    {1,    0, 14, 0,                          1,  17,  48,   1,  5,     0,   NO,     5,  20, 0, 0,  4,   0.f, 90001},
    {2,    0, 10, 0,                          0,  51,  48,   1,  5,     0,   NO,     0,  0,  5, 20, 10,  1.f, 90002},
    {3,    0, 14, SKILLFLAG_ELITE,            1,  18,  48,   1,  0,     150, NO,     10, 40, 0, 0,  20,  0.f, 90003},
    {4,    0, 6,  SKILLFLAG_REPEATABLE,       2,  23,  48,   1,  10,    0,   NO,     1,  10, 0, 0,  5,   0.f, 90004},
    {5,    0, 6,  SKILLFLAG_ELITE,            2,  24,  48,   1,  12,    0,   NO,     0,  0,  3, 8,  30,  2.f, 90005},
    {6,    1, 10, SKILLFLAG_RESTRICTED,       3,  13,  48,   1,  5,     0,   NO,     0,  0,  0, 0,  8,   1.f, 90006},
    {7,    1, 10, SKILLFLAG_RESTRICTED,       4,  5,   48,   1,  10,    0,   NO,     0,  0,  0, 0,  8,   1.f, 90007},
    {8,    1, 10, SKILLFLAG_RESTRICTED,       5,  1,   48,   1,  5,     0,   NO,     0,  0,  0, 0,  8,   1.f, 90008},
    {9,    1, 10, SKILLFLAG_RESTRICTED,       6,  9,   48,   1,  5,     0,   NO,     0,  0,  0, 0,  8,   1.f, 90009},
    {10,   2, 22, 0,                          0,  51,  5,    1,  5,     0,   NO,     0,  0,  0, 0,  45,  0.f, 90010},
    {11,   2, 22, 0,                          0,  51,  6,    1,  5,     0,   NO,     0,  0,  0, 0,  45,  0.f, 90011},
    {12,   0, 3,  0,                          7,  29,  48,   0,  5,     0,   NO,     0,  0,  0, 0,  0,   0.f, 90012},
    {13,   2, 10, 0,                          8,  32,  48,   1,  5,     0,   14,     2,  12, 0, 0,  12,  0.f, 90013},
    {14,   2, 10, SKILLFLAG_VARIANT,          8,  32,  48,   1,  5,     0,   13,     3,  15, 0, 0,  12,  0.f, 90014},
    {411,  0, 10, 0,                          9,  37,  48,   1,  5,     0,   3068,   0,  0,  0, 0,  15,  1.f, 90411},
    {3068, 0, 10, SKILLFLAG_VARIANT,          9,  37,  48,   1,  5,     0,   411,    0,  0,  0, 0,  15,  1.f, 93068},
};
// clang-format on

constexpr ConstSkill EmptySkill(uint32_t id) {
    ConstSkill s{};
    s.id = id;
    s.attribute = uint8_t(CHAR_ATTRIBS);
    s.title = uint8_t(TITLES);
    // A zero left here would pass as a link to skill 0, and ConstSkillGetShownSkill would then
    // turn every such skill into the empty one.
    s.linkedSkill = SKILLS;
    s.extraStat = SKILL_NO_EXTRA_STAT;
    s.secondTime = 0.75f;
    for (uint32_t &e : s.effect)
        e = CONST_EFFECTS;
    s.nameId = s.conciseDescId = s.descId = CONST_TEXT_NONE;
    return s;
}

// Fills all ids first and then lays the rows over them, so gaps such as 15 to 410 still hold valid
// empty records with their own id. If two rows share an id, the later one replaces the earlier
// one's values. A row id of SKILLS or more fails to compile, because the table is evaluated as a
// constant.
constexpr std::array<ConstSkill, SKILLS> Build() {
    std::array<ConstSkill, SKILLS> table{};
    for (uint32_t i = 0; i < SKILLS; ++i)
        table[i] = EmptySkill(i);
    for (const SkillRow &r : s_rows) {
        ConstSkill &s = table[r.id];
        s.chapter = r.chapter;
        s.type = r.type;
        s.flags = r.flags;
        s.profession = r.profession;
        s.attribute = r.attribute;
        s.title = r.title;
        s.category = r.category;
        s.energyCost = r.energyCost;
        s.adrenaline = r.adrenaline;
        s.linkedSkill = r.linkedSkill;
        s.valueA0 = r.valueA0;
        s.valueA15 = r.valueA15;
        s.duration0 = r.duration0;
        s.duration15 = r.duration15;
        s.recharge = r.recharge;
        s.activation = r.activation;
        s.nameId = r.nameId;
        // Skill 411 gets 0x7B000 + 0x19B = 0x7B19B; ids without a row keep 0.
        s.iconFileId = ICON_FIRST + r.id;
        s.conciseDescId = r.nameId + 1;
        s.descId = r.nameId + 2;
    }
    return table;
}

// Built at compile time, so it can be read even while other static objects are being initialised.
constexpr std::array<ConstSkill, SKILLS> s_skill = Build();
}  // namespace

const ConstSkill *ConstSkillData() {
    return s_skill.data();
}
