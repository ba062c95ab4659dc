/*
 * Turns skill data into coded texts and answers a few questions about using skills. A description
 * is built from the inside out: three scaled numbers go into the body, and the body is joined with
 * a type line and a title or attribute line. Type texts come from tables picked by skill type or
 * attack flags and then by the elite, half-range and touch flags. The rest works out a skill's
 * power level, whether a map allows it and which target a key press uses. The code keeps no state
 * of its own but reads the current mission, the preferences and the controlled agent, so the same
 * skill can give different results over time.
 */
#include "ui/game/skills/gmskhelpers.h"

#include <cmath>
#include <iterator>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclititle.h"
#include "const/constattrib.h"
#include "const/consthero.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchat.h"

namespace {

constexpr uint32_t TEXT_RANGE = 859;
constexpr uint32_t TEXT_SOURCE_ATTRIBUTE = 878;
constexpr uint32_t TEXT_SOURCE_TITLE = 97702;
constexpr uint32_t TEXT_WITH_TYPE = 876;
constexpr uint32_t TEXT_WITHOUT_TYPE = 877;
constexpr const char16_t *MARK_OPEN = u"<c=#8fff8f>";
constexpr const char16_t *MARK_CLOSE = u"</c>";

// The number of titles doubles as the value for no title, since valid ids lie below it.
// ATTRIB_NONE works the same way.
constexpr uint32_t TITLE_NONE = TITLES;
constexpr uint32_t ATTRIB_NONE = CHAR_ATTRIBS;
// Skills of this type show no attribute line even when they have an attribute; a title is still
// shown.
constexpr uint32_t SKILL_TYPE_NO_SOURCE = 8;
constexpr uint32_t SKILL_TYPE_GLOBAL = 22;
constexpr uint32_t SKILL_TYPE_CHAPTER5 = 29;
constexpr uint32_t TITLE_GLOBAL = 40;
// Caps the level a title can give, and ends the range shown for title skills. Other skills are
// shown up to LEVEL_TOP_ATTRIBUTE.
constexpr uint32_t LEVEL_TOP = 15;
constexpr uint32_t LEVEL_TOP_ATTRIBUTE = 12;
constexpr uint32_t MISSION_TYPE_LEVEL_RULED = 1;
constexpr uint32_t MISSION_DECK_RULE_FULL = 20;
// Both ends are included. Missions in this span skip the sealed deck check but not the rules
// tested before it.
constexpr uint32_t MISSION_ANY_SKILL_FIRST = 721;
constexpr uint32_t MISSION_ANY_SKILL_LAST = 725;

constexpr uint32_t T = SKILLFLAG_TOUCH;
constexpr uint32_t E = SKILLFLAG_ELITE;
constexpr uint32_t H = SKILLFLAG_HALF_RANGE;
// Marks a row whose touch and half range may each be set, but not both.
constexpr uint32_t NOT_BOTH = 0x100;

// Text ids by the modifier flags; 0 in a half-range or touch column falls
// back to the plain ones.
struct TypeText {
    uint32_t key;  // skill type, or attackCompat flags for attack skills
    uint32_t plain, elite, half, eliteHalf, touch, eliteTouch;
    // T, E and H bits here name flags the row has no text for, and PickText asserts on them.
    // NOT_BOTH shares the field, so its bit must differ from theirs.
    uint32_t mustBeClear;
};

// Types 17, 18 and 22 need no row because GmSkillGetTypeTextId answers them before it looks here.
// Example: type 4 with elite and touch gives 64889, while type 6 with touch alone falls back to
// 950 because its touch column is 0.
const TypeText s_typeText[] = {
    {1, 34036, 0, 0, 0, 0, 0, E | H | T},
    {2, 931, 0, 0, 0, 0, 0, E | H | T},
    {3, 956, 957, 0, 0, 0, 0, H | T},
    {4, 948, 949, 64890, 71977, 64891, 64889, NOT_BOTH},
    {5, 946, 947, 64887, 71976, 64888, 64886, NOT_BOTH},
    {6, 950, 951, 0, 0, 0, 0, H},
    {7, 936, 937, 82819, 82818, 64885, 64884, NOT_BOTH},
    {8, 940, 941, 0, 0, 0, 0, H | T},
    {9, 32224, 32225, 0, 0, 0, 0, H | T},
    {10, 960, 961, 71979, 71978, 64895, 64894, NOT_BOTH},
    {11, 32222, 32223, 0, 0, 0, 0, H | T},
    {12, 952, 953, 0, 0, 0, 0, H | T},
    {13, 52243, 0, 0, 0, 0, 0, E | H | T},
    {15, 944, 945, 0, 0, 0, 0, H | T},
    {16, 942, 943, 0, 0, 0, 0, H | T},
    {19, 923, 924, 0, 0, 0, 0, H | T},
    {20, 938, 939, 0, 0, 0, 0, H | T},
    {21, 958, 959, 0, 0, 0, 0, H | T},
    {23, 32219, 0, 0, 0, 0, 0, E | H | T},
    {24, 32220, 32221, 0, 0, 0, 0, H | T},
    {25, 954, 955, 0, 0, 0, 0, H | T},
    {26, 38863, 39729, 0, 0, 0, 0, H | T},
    {27, 36382, 36383, 0, 0, 0, 0, H | T},
    {28, 18450, 18451, 0, 0, 0, 0, H | T},
    {29, 51773, 0, 0, 0, 0, 0, E | H | T},
};
// Used instead of the type 6 row above when the skill carries SKILLFLAG_TYPE_ALT.
const TypeText s_typeTextAlt6 = {6, 92313, 92312, 0, 0, 0, 0, H};

// Attack skills that provide no combo state, by attackCompat flags.
const TypeText s_attackText[] = {
    {1, 913, 914, 0, 0, 0, 0, H | T},
    {2, 915, 916, 64883, 71973, 0, 0, T},
    {16, 917, 918, 0, 0, 0, 0, H | T},
    {32, 36630, 36631, 0, 0, 0, 0, H | T},
    {64, 36632, 36633, 0, 0, 71975, 71974, H},
    {70, 40705, 40706, 0, 0, 0, 0, H | T},
    {128, 921, 922, 0, 0, 0, 0, H | T},
    {185, 919, 920, 0, 0, 0, 0, H | T},
    {255, 911, 912, 0, 0, 0, 0, H | T},
};
// Attack skills with attackCompat 8, by the combo state 1..3 they provide.
const TypeText s_attackComboText[] = {
    {1, 927, 928, 0, 0, 0, 0, H | T},
    {2, 929, 930, 0, 0, 0, 0, H | T},
    {3, 925, 926, 0, 0, 0, 0, H | T},
};
// With attackCompat 185 the combo state makes no difference, so states 1 to 3 share this row.
const TypeText s_attackComboAny = {185, 919, 920, 0, 0, 0, 0, H | T};

// Indexed by the quarters left over, less one: 0 is a quarter, 1 a half and 2 three quarters.
const char16_t FRACTION_WCHAR_LUT[] = {u'\u00bc', u'\u00bd', u'\u00be'};

// Chooses the column for the flags, with elite deciding between the two of each pair. Example: the
// attack row with key 2, given half range and elite, yields 71973.
uint32_t PickText(const TypeText &row, uint32_t flags) {
    if (row.mustBeClear & NOT_BOTH)
        ASSERTMSG((flags & (H | T)) != (H | T), "!(flags & SKILLFLAG_HALF_RANGE) || !(flags & SKILLFLAG_TOUCH)");
    // A flag trips these asserts only if it is both set on the skill and forbidden by the row.
    ASSERTMSG(!(flags & row.mustBeClear & E), "!(flags & SKILLFLAG_ELITE)");
    ASSERTMSG(!(flags & row.mustBeClear & H), "!(flags & SKILLFLAG_HALF_RANGE)");
    ASSERTMSG(!(flags & row.mustBeClear & T), "!(flags & SKILLFLAG_TOUCH)");
    const bool elite = flags & E;
    // Only the non-elite column is tested for 0, so a row that fills touch must fill eliteTouch as
    // well. The same holds for half and eliteHalf.
    if ((flags & T) && row.touch)
        return elite ? row.eliteTouch : row.touch;
    if ((flags & H) && row.half)
        return elite ? row.eliteHalf : row.half;
    return elite ? row.elite : row.plain;
}

// Returns the first row with exactly this key, or null if there is none.
const TypeText *FindRow(const TypeText *rows, size_t count, uint32_t key) {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].key == key)
            return &rows[i];
    }
    return nullptr;
}

// Combo states 1 to 3 have texts only with attackCompat 8 or 185, and state 0 looks the flags up
// by themselves. Example: state 2 with attackCompat 8 and elite gives 930. All other combinations
// are logged and get the placeholder, so missing data does not stop the game.
uint32_t AttackTypeTextId(const ConstSkill &skill, uint32_t flags) {
    const uint32_t state = skill.comboState;
    const uint32_t compat = skill.attackCompat;
    const TypeText *row = nullptr;
    if (state >= 1 && state <= 3) {
        if (compat == 8)
            row = FindRow(s_attackComboText, std::size(s_attackComboText), state);
        else if (compat == 185)
            row = &s_attackComboAny;
    } else if (state == 0) {
        // The flags are compared as a whole number and not bit by bit: 70 has its own row, but 3
        // matches neither row 1 nor row 2.
        row = FindRow(s_attackText, std::size(s_attackText), compat);
    }
    if (row)
        return PickText(*row, flags);
    if (state)
        LogMsgA(2,
                "There is no string to describe an attack skill that provides combo state %u and has attackCompat "
                "flags of 0x%04x. (skill %u)",
                state, compat, skill.id);
    else
        LogMsgA(2, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
                compat, skill.id);
    return GMSK_TEXT_PLACEHOLDER;
}

// The title is tested before the profession, so a skill with TITLE_GLOBAL gets the title's text
// whatever its profession. Touch and half range play no part here.
uint32_t GlobalTypeTextId(const ConstSkill &skill, uint32_t flags) {
    const bool elite = flags & E;
    if (skill.title == TITLE_GLOBAL)
        return elite ? 73527 : 73526;
    if (skill.profession == 2)
        return elite ? 933 : 932;
    if (skill.profession == 8)
        return elite ? 935 : 934;
    LogMsgA(2,
            "There is no string to describe a global skill that is associated with profession %u and title %u. "
            "(skill %u)",
            uint32_t(skill.profession), uint32_t(skill.title), skill.id);
    return GMSK_TEXT_PLACEHOLDER;
}

bool IsConcisePreferred() {
    return PrefGetFlag(GMSK_PREF_FLAG_CONCISE) != 0;
}

const char16_t *Wrapped(const char16_t *coded) {
    // The opening mark is first made into a coded string by joining it to an empty one, because
    // TextConcatCoded takes coded text on both sides.
    const char16_t *open = TextConcatLiteral(u"", MARK_OPEN);
    return TextConcatLiteral(TextConcatCoded(open, coded), MARK_CLOSE);
}

// One of the description's numbers: a value, or a range over the levels.
const char16_t *NumberText(int32_t at0, int32_t at15, uint32_t lo, uint32_t hi) {
    // The scaled values may come out equal even when lo and hi differ; then one number is shown
    // instead of a range.
    const uint32_t a = uint32_t(ConstSkillScale(lo, at0, at15));
    const uint32_t b = uint32_t(ConstSkillScale(hi, at0, at15));
    const char16_t *text = a == b ? TextEncode(GMSK_TEXT_NUMBER, TEXT_PARAM_NUM1, a, TEXT_PARAM_NONE)
                                  : TextEncode(TEXT_RANGE, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_NONE);
    // The mark depends on whether the value grows at all, not on whether a range is shown. A
    // growing number therefore stays marked at a single level, and a fixed one is never marked.
    return at0 != at15 ? Wrapped(text) : text;
}

const char16_t *SourceText(const ConstSkill &skill) {
    // A title takes precedence over the attribute, so a skill that has both names only its title.
    if (skill.title != TITLE_NONE)
        return TextEncode(TEXT_SOURCE_TITLE, TEXT_PARAM_CODED1,
                          TextEncodeId(ConstTitleGetClientData(skill.title).nameId), TEXT_PARAM_NONE);
    if (skill.attribute == ATTRIB_NONE || skill.type == SKILL_TYPE_NO_SOURCE)
        return TextEncodeId(GMSK_TEXT_EMPTY);
    return TextEncode(TEXT_SOURCE_ATTRIBUTE, TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameId(skill.attribute)),
                      TEXT_PARAM_NONE);
}

uint32_t TitlePowerLevel(const ConstSkill &skill, uint32_t agent) {
    // Heroes get no level from titles. For the rest only the controlled agent is accepted, since
    // the titles read below are the player's own.
    if (CharCliHeroGetByAgent(agent))
        return 0;
    ASSERTMSG(CharCliAgentGetControlled() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t index = 0;
    // CharCliTitleEnum moves index on by itself and ends the loop with a negative value. If the
    // skill's title is not among those listed, the level is 0.
    for (int32_t title; (title = CharCliTitleEnum(&index)) >= 0;) {
        if (uint32_t(title) != skill.title)
            continue;
        const CharCliTitle *record = CharCliTitleGet(uint32_t(title));
        // The title's third value picks its tier, and the seventh is the divisor for the level. A
        // missing record leaves the tier null and the divisor 0, which the test below catches
        // before the division.
        const CharCliTitleTier *tier = record ? CharCliTitleTierGet(record->values[2]) : nullptr;
        const uint32_t divisor = record ? record->values[6] : 0;
        // Both records come from the server: one that cannot give a level
        // gives none rather than end the game.
        if (!tier || (tier->tierFlags & 1) || !divisor) {
            LogMsgA(2, "Title %u gives skill %u no level: tier %u, divisor %u", skill.title, skill.id,
                    record ? record->values[2] : 0, divisor);
            return 0;
        }
        // Computed in 64 bits so that a large rank cannot overflow when multiplied, and rounded
        // down. Rank 4 with divisor 10 gives 120 / 10 = 12; rank 8 gives 24, which is capped at
        // 15.
        const uint64_t level = uint64_t(tier->tierRank) * 30 / divisor;
        return level < LEVEL_TOP ? uint32_t(level) : LEVEL_TOP;
    }
    return 0;
}

}  // namespace

// Skills without a title end at 12, including those that have no attribute either.
uint32_t GmSkillGetDescriptionTopLevel(uint32_t skill) {
    return ConstSkillGet(skill).title != TITLE_NONE ? LEVEL_TOP : LEVEL_TOP_ATTRIBUTE;
}

const char16_t *GmSkillGetDescriptionRange(uint32_t skillId, uint32_t lo, uint32_t hi, bool concise) {
    const ConstSkill &skill = ConstSkillGet(skillId);
    // The three numbers are always encoded and passed in this order. They fill the coded
    // parameters 1 to 3 of the description, which refers to them by position.
    const char16_t *first = NumberText(skill.valueA0, skill.valueA15, lo, hi);
    const char16_t *second = NumberText(skill.valueB0, skill.valueB15, lo, hi);
    const char16_t *third = NumberText(skill.duration0, skill.duration15, lo, hi);
    const char16_t *body = TextEncode(concise ? skill.conciseDescId : skill.descId, TEXT_PARAM_CODED1, first,
                                      TEXT_PARAM_CODED1 + 1, second, TEXT_PARAM_CODED3, third, TEXT_PARAM_NONE);
    const char16_t *source = SourceText(skill);
    // The long form is asked for, so the type line can name elite, and in concise texts also touch
    // and half range.
    const uint32_t type = GmSkillGetTypeTextId(skillId, true, concise);
    if (type == GMSK_TEXT_EMPTY)
        return TextEncode(TEXT_WITHOUT_TYPE, TEXT_PARAM_CODED1, body, TEXT_PARAM_CODED1 + 1, source, TEXT_PARAM_NONE);
    return TextEncode(TEXT_WITH_TYPE, TEXT_PARAM_CODED1, TextEncodeId(type), TEXT_PARAM_CODED1 + 1, body,
                      TEXT_PARAM_CODED3, source, TEXT_PARAM_NONE);
}

const char16_t *GmSkillGetDescription(uint32_t skill) {
    return GmSkillGetDescriptionRange(skill, 0, GmSkillGetDescriptionTopLevel(skill), IsConcisePreferred());
}

// With both ends of the range equal, each number in the text becomes a single value.
const char16_t *GmSkillGetDescriptionAtLevel(uint32_t skill, uint32_t level) {
    return GmSkillGetDescriptionRange(skill, level, level, IsConcisePreferred());
}

// Gives the text id of the type line, GMSK_TEXT_EMPTY for types that show none, or the placeholder
// when no table covers the skill. The short form drops the elite, touch and half-range flags, so
// it always ends at the plain column.
uint32_t GmSkillGetTypeTextId(uint32_t skillId, bool longForm, bool concise) {
    const ConstSkill &skill = ConstSkillGet(skillId);
    uint32_t flags = longForm ? skill.flags : skill.flags & ~(T | E | H);
    // Touch and half range are named in concise texts only; elite is kept in both.
    if (!concise)
        flags &= ~(T | H);
    // Type 29 loses its line only during a chapter 5 mission. The mission id is checked first, so
    // the chapter is not asked for when there is no valid mission.
    if (skill.type == 17 || skill.type == 18 ||
        (skill.type == SKILL_TYPE_CHAPTER5 && MissionCliGetMissionId() < MISSIONS && MissionCliIsChapter5Mission()))
        return GMSK_TEXT_EMPTY;
    if (skill.type == SKILL_TYPE_ATTACK)
        return AttackTypeTextId(skill, flags);
    if (skill.type == SKILL_TYPE_GLOBAL)
        return GlobalTypeTextId(skill, flags);
    // Tests the skill's own flags, not the reduced copy, so the choice of row is the same for the
    // long and the short form.
    if (skill.type == 6 && (skill.flags & SKILLFLAG_TYPE_ALT))
        return PickText(s_typeTextAlt6, flags);
    if (const TypeText *row = FindRow(s_typeText, std::size(s_typeText), skill.type))
        return PickText(*row, flags);
    LogMsgA(2, "There is no string to describe skill %u's type.", skillId);
    return GMSK_TEXT_PLACEHOLDER;
}

const char16_t *GmSkillGetTypeText(uint32_t skill) {
    return TextEncodeId(GmSkillGetTypeTextId(skill, false, IsConcisePreferred()));
}

const char16_t *GmSkillGetAttributeText(uint32_t skill) {
    const uint32_t attribute = ConstSkillGet(skill).attribute;
    return TextEncodeId(attribute == ATTRIB_NONE ? GMSK_TEXT_EMPTY : ConstAttribGetNameId(attribute));
}

const char16_t *GmSkillFormatQuarters(float value) {
    ASSERTMSG(value >= 0, "value >= 0");
    // Rounds to the nearest quarter: 2.5 becomes 10 quarters, shown as 2 and a half. A small
    // positive value such as 0.1 would round to 0, so it is raised to one quarter and does not
    // vanish.
    uint32_t quarters = uint32_t(std::lround(value * 4));
    if (value > 0 && !quarters)
        quarters = 1;
    // Below one whole no digit is shown, so 0.75 is just the fraction sign. A value of 0 gives the
    // empty text and not a 0.
    const char16_t *whole = quarters < 4
                                ? TextEncodeId(GMSK_TEXT_EMPTY)
                                : TextEncode(GMSK_TEXT_NUMBER, TEXT_PARAM_NUM1, quarters / 4, TEXT_PARAM_NONE);
    if (!(quarters % 4))
        return whole;
    const uint32_t fractionIndex = quarters % 4 - 1;
    ASSERTMSG(fractionIndex < std::size(FRACTION_WCHAR_LUT), "fractionIndex < arrsize(FRACTION_WCHAR_LUT)");
    const char16_t fraction[2] = {FRACTION_WCHAR_LUT[fractionIndex], 0};
    return TextConcatLiteral(whole, fraction);
}

// Title skills take their level from the player's title, others from the agent's attribute. No
// attribute, or no attribute state for the agent, gives 0.
uint32_t GmSkillGetPowerLevel(uint32_t skillId, uint32_t agent) {
    ASSERTMSG(skillId, "skillId");
    ASSERTMSG(agent, "agentId");
    const ConstSkill &skill = ConstSkillGet(skillId);
    if (skill.title != TITLE_NONE)
        return TitlePowerLevel(skill, agent);
    if (skill.attribute == ATTRIB_NONE || !CharCliAttribHasState(agent))
        return 0;
    // The stored value is read as signed, so a negative one gives level 0 and not a huge unsigned
    // number.
    const int32_t value = int32_t(CharCliAttribGet(agent, skill.attribute)->value);
    return value < 0 ? 0 : uint32_t(value);
}

float GmSkillGetActivation(uint32_t skill) {
    return ConstSkillGet(skill).activation;
}

// Tests the rules from general to special and stops at the first that decides. An empty slot,
// skill 0, is allowed everywhere, and so is every skill while there is no valid mission.
bool GmSkillIsAllowedOnMap(uint32_t skillId) {
    if (!skillId)
        return true;
    const ConstSkill *skill = &ConstSkillGet(skillId);
    const uint32_t mission = MissionCliGetMissionId();
    if (mission >= MISSIONS)
        return true;
    const ConstMission &map = ConstMissionGetClientData(mission);
    const uint32_t restricted = SKILLFLAG_RESTRICTED | SKILLFLAG_RESTRICTED_MAP;
    // Either restriction flag on the skill is enough, but only on a map that enforces restricted
    // skills.
    if ((skill->flags & restricted) && (map.flags & MISSION_FLAG_RESTRICTED_SKILLS))
        return false;
    const bool elite = skill->flags & SKILLFLAG_ELITE;
    // On maps of this type elites are allowed only if the map's top level is 20.
    if (elite && map.type == MISSION_TYPE_LEVEL_RULED && map.maxLevel != MISSION_DECK_RULE_FULL)
        return false;
    if (mission >= MISSION_ANY_SKILL_FIRST && mission <= MISSION_ANY_SKILL_LAST)
        return true;
    const uint32_t seed = PrefGetValue(GMSK_PREF_SEALED_SEED);
    // The deck rule needs both a sealed mission and a seed; a seed of 0 means there is no deck to
    // check.
    if (!ConstSealedDeckIsSealedMission(mission) || !seed)
        return true;
    // A variant counts as the skill it is linked to, so id and profession below come from that
    // one. The elite flag was read before the switch and stays that of the variant.
    if ((skill->flags & SKILLFLAG_VARIANT) && skill->linkedSkill < SKILLS)
        skill = &ConstSkillGet(skill->linkedSkill);
    const uint32_t controlled = CharCliAgentGetControlled();
    // An elite must belong to the controlled character's primary profession, and without a
    // controlled character it is refused.
    if (elite && (!controlled || skill->profession != CharCliAgentGetProfessionPrimary(controlled)))
        return false;
    // The skill may be in the deck of its own profession or in the one for profession 0.
    return ConstSealedDeckContains(skill->id, seed, skill->profession, elite) ||
           ConstSealedDeckContains(skill->id, seed, 0, elite);
}

// Uses the skill in a bar slot and picks the target: none if the skill needs none, then the manual
// target, the character itself, and the automatic target. The first that fits is used. Returns 0
// without using anything if the slot is empty or no character is controlled yet.
uint32_t GmSkillUse(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    // A skill key can come before the server has named the controlled
    // character; there is nothing to use then.
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!agent || !controlled) {
        LogMsgA(2, "Skill slot %u not used: no controlled character yet", hotKey);
        return 0;
    }
    ASSERTMSG(controlled == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSkill(agent, hotKey, &skill, &copy);
    if (!skill)
        return 0;
    const uint32_t report = GmIsKey148Down() ? 1 : 0;
    const uint32_t kind = ConstSkillGet(skill).targetType;
    if (!kind)
        return CharCliSkillUse(agent, hotKey, 0, report);
    uint32_t manual = AvSelectGetManualTarget();
    // A selected agent may have left the map, and then counts as no selection.
    if (manual && !AvAgentExists(manual))
        manual = 0;
    if (manual && CharCliSkillCanTarget(kind, manual))
        return CharCliSkillUse(agent, hotKey, manual, report);
    // Comes before the automatic target, so a skill that can be used on oneself is not sent to
    // another agent unless the player selected one.
    if (CharCliSkillCanTarget(kind, agent))
        return CharCliSkillUse(agent, hotKey, agent, report);
    const uint32_t automatic = AvSelectGetAutoTarget();
    if (automatic && AvAgentExists(automatic) && CharCliSkillCanTarget(kind, automatic)) {
        const uint32_t result = CharCliSkillUse(agent, hotKey, automatic, report);
        // Makes the automatic target the manual one whatever the use returned, so the next key
        // press tries it first.
        AvSelectSetManualTarget(automatic);
        return result;
    }
    // Here manual is 0 or an agent the skill cannot target. The use is still passed on and its
    // result returned.
    return CharCliSkillUse(agent, hotKey, manual, report);
}

// One second plus 0.075 for each character: 40 characters stay for 4 seconds, an empty text for 1.
float GmTextGetDisplaySeconds(const char16_t *text) {
    ASSERTMSG(text, "text");
    return 1.0f + 0.075f * float(StrLen(text));
}

uint32_t GmItemTypeGetTextId(uint32_t itemType, uint32_t itemFlags) {
    constexpr uint32_t FLAG_ANY = 0x4000000, FLAG_A = 0x10000, FLAG_B = 0x100000, NONE = GMSK_TEXT_NONE;
    // The text with flag A (0: flag A does not count), else with flag B,
    // else without either.
    struct Row {
        uint32_t type, withA, withB, otherwise;
    };
    static const Row s_rows[] = {
        {0, 53717, 8629, 8629},   {4, 53717, 8629, 8629},   {7, 53717, 8629, 8629},   {13, 53717, 8629, 8629},
        {16, 53717, 8629, 8629},  {19, 53717, 8629, 8629},  {2, 8624, 8636, NONE},    {5, 8625, 8637, NONE},
        {15, 8626, 8638, NONE},   {26, 8627, 8639, NONE},   {27, 8628, 8640, NONE},   {32, 21694, 21697, NONE},
        {35, 39535, 39539, NONE}, {36, 39536, 39540, NONE}, {12, 0, 39659, NONE},     {22, 0, 39660, NONE},
        {24, 0, 39661, NONE},
    };
    // This flag overrides the item type, even one without a row in the table.
    if (itemFlags & FLAG_ANY)
        return 39906;
    for (const Row &row : s_rows) {
        if (row.type != itemType)
            continue;
        // Flag A wins when both are set: type 2 then gives 8624. Type 12 has no text for A, so A
        // with B gives 39659 and A alone gives NONE.
        if ((itemFlags & FLAG_A) && row.withA)
            return row.withA;
        return (itemFlags & FLAG_B) ? row.withB : row.otherwise;
    }
    return NONE;
}
