/*
 * Checks whether a skill or equipment template fits an agent, applies it through the character and
 * item client calls, and reads an agent's build back into template form. The two check functions
 * collect error flags, which the caller can pass on to get a coded explanation. The two apply
 * functions run the matching check again themselves, so a caller need not have done so. No state
 * is kept here: map, professions, attributes and worn items are read afresh from the client
 * modules on each call. Template data is bounded by the template array sizes before its entries
 * are used.
 */
#include "ui/game/templates/templatesapply.h"

#include <algorithm>

#include "account/cli/acctclitemplate.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constitempvp.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/items/gmitem.h"

namespace {

constexpr uint32_t PVP_CREATE_FLAG = 255;

bool InPlace() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Templates number "none" 0; the character client says 11.
uint32_t TemplateProfession(uint32_t profession) {
    // An agent without a profession reports 11, which becomes 0 and so compares equal to a
    // template whose primary is 0.
    return profession < CHAR_PROFESSIONS ? profession : 0;
}

// Lets the checks report through optional pointers; the apply functions pass none.
void SetOut(uint32_t *out, uint32_t value) {
    if (out)
        *out = value;
}

// A template's profession word; codes carry 0..10, anything else is not one.
const char16_t *ProfessionName(uint32_t profession) {
    return TextEncodeId(ConstCharGetProfessionNameId(profession < CHAR_PROFESSIONS ? profession : 0));
}

// The profession of an armour entry's piece, or of its upgrades from the
// last to the first; each one other than "none" is reported.
template <typename F>
void EntryProfessions(const AccountTemplatePiece &piece, F &&seen) {
    // A piece index decides alone: the upgrades are then not looked at, even when the index is
    // outside the table and nothing is reported.
    if (piece.pvpItemIndex) {
        if (piece.pvpItemIndex < ITEM_PVP_ITEM_COUNT)
            seen(ConstItemPvpGet(piece.pvpItemIndex).profession);
        return;
    }
    // Counts down without letting the unsigned index pass below 0: with unlockCount 2 it visits 1,
    // then 0. A caller that keeps the last profession reported therefore ends up with the one from
    // the lowest index.
    for (uint32_t u = std::min(piece.unlockCount, ACCOUNT_TEMPLATE_UNLOCKS); u-- > 0;) {
        if (piece.unlock[u] < ITEM_PVP_UNLOCK_COUNT)
            seen(ConstItemPvpGetUnlock(piece.unlock[u]).profession);
    }
}

}  // namespace

bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill &data, uint32_t *errorFlags) {
    SetOut(errorFlags, 0);
    // Observing ends the check at once, so a profession mismatch is not reported beside the place
    // error.
    if (MissionCliIsObserver()) {
        SetOut(errorFlags, TEMPLATE_APPLY_ERROR_PLACE);
        return false;
    }
    // From here on the failures are gathered rather than returned one by one, so the caller can
    // see several reasons at once.
    uint32_t flags = 0;
    if (!InPlace())
        flags |= TEMPLATE_APPLY_ERROR_PLACE;
    // The agent's value is brought to template numbering first, since the template holds 0 where
    // the agent says 11.
    if (TemplateProfession(CharCliAgentGetProfessionPrimary(agent)) != data.profPrimary)
        flags |= TEMPLATE_APPLY_ERROR_PROFESSION;
    // Heroes take any secondary profession; the player only one it has unlocked.
    if (AccountTemplateSkillUsesSecondary(data) && agent == CharCliAgentGetControlled() &&
        (data.profSecondary >= 32 || !(CharCliAgentGetProfessionSecondaryBits(agent) & (1u << data.profSecondary))))
        flags |= TEMPLATE_APPLY_ERROR_SECONDARY;
    // Example for the secondary test above: bits 0xA contain 1 << 3, so secondary 3 passes, while
    // bits 0x2 give the secondary error. Values of 32 and more are rejected before the shift,
    // which would be undefined for them.
    SetOut(errorFlags, flags);
    return flags == 0;
}

bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip &data, uint32_t *errorFlags,
                                uint32_t *profession) {
    SetOut(errorFlags, 0);
    if (MissionCliIsObserver()) {
        SetOut(errorFlags, TEMPLATE_APPLY_ERROR_PLACE);
        return false;
    }
    // This refusal leaves the flags at 0 and does not write *profession, so callers must go by the
    // return value and not by the flags.
    if (agent == CharCliAgentGetControlled() && !CharCliControlledHasPlayerFlag11())
        return false;
    uint32_t flags = 0;
    uint32_t templateProfession = CHAR_PROFESSION_NONE;
    if (!InPlace())
        flags |= TEMPLATE_APPLY_ERROR_PLACE;
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    // Both bounds are needed: count comes from the template data and could exceed the fixed piece
    // array.
    for (uint32_t i = 0; i < data.count && i < ACCOUNT_TEMPLATE_PIECES; ++i) {
        const AccountTemplatePiece &piece = data.piece[i];
        // The slot is limited before it is used as a shift count. Entries for slots outside the
        // armour mask, such as weapons, never cause a profession error.
        if (piece.slot > 8 || !GmItemEquipMaskHasArmor(1u << piece.slot))
            continue;
        // Later reports overwrite templateProfession but the error flag stays set. Armour of
        // profession 2 followed by armour of 1, on a character of 1, answers profession 1 together
        // with the error.
        EntryProfessions(piece, [&](uint32_t p) {
            if (p == CHAR_PROFESSION_NONE)
                return;
            templateProfession = p;
            if (p != primary)
                flags |= TEMPLATE_APPLY_ERROR_PROFESSION;
        });
    }
    SetOut(errorFlags, flags);
    SetOut(profession, templateProfession);
    return flags == 0;
}

void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill &data) {
    // The agent is tested first because the check requires a non-zero one. Attribute state is a
    // further condition that the check itself does not report.
    if (!agent || !TemplatesSkillsCanApply(agent, data) || !CharCliAttribHasState(agent)) {
        LogMsgA(2, "Skill template not applied: agent %u cannot take it", agent);
        return;
    }
    // The secondary is changed only when the template really uses it; otherwise the agent keeps
    // its present one.
    if (AccountTemplateSkillUsesSecondary(data))
        CharCliAgentSetProfessionSecondary(agent, data.profSecondary);
    CharCliAttribSetAll(agent, std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS), data.attrib, data.attribValue);
    // A non-zero answer means the bar was refused. It is only logged; the secondary and attributes
    // handed on before it are not taken back.
    if (uint32_t refused = CharCliSkillbarSetAll(agent, ACCOUNT_TEMPLATE_SKILLS, data.skill))
        LogMsgA(2, "Skill template's bar not sent to agent %u (%u)", agent, refused);
}

uint32_t TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip &data) {
    if (!agent || !TemplatesEquipmentCanApply(agent, data)) {
        LogMsgA(2, "Equipment template not applied: agent %u cannot take it", agent);
        return 0;
    }
    const uint32_t inventory = GmItemGetAgentInventory(agent);
    if (!inventory) {
        LogMsgA(2, "Equipment template not applied: agent %u has no inventory", agent);
        return 0;
    }
    const bool controlled = agent == CharCliAgentGetControlled();
    // Entries are handled one by one, and a skipped entry does not stop those after it.
    for (uint32_t i = 0; i < data.count && i < ACCOUNT_TEMPLATE_PIECES; ++i) {
        const AccountTemplatePiece &piece = data.piece[i];
        uint32_t visible = 0;
        const uint32_t item = ItemCliInventoryGetEquipSlot(inventory, piece.slot, &visible);
        const ItemCliData *itemData = item ? ItemCliGetItemData(item) : nullptr;
        // The player's own (non-PvP) equipment is never replaced.
        if (itemData && !(itemData->flags & ITEM_FLAG_PVP))
            continue;
        // Index 0 means the entry names no piece. For the controlled character the worn PvP piece
        // supplies the index, and with an empty slot the entry is dropped. For other agents
        // neither step applies, so 0 is passed on as it is.
        uint32_t index = piece.pvpItemIndex;
        // Upgrades only: renew them on the PvP piece already worn.
        if (!index && itemData && controlled)
            index = ItemCliItemGetPvpItemIndex(item);
        if (!index && controlled)
            continue;
        ItemCliPvpItemCreate(inventory, index, std::min(piece.unlockCount, ACCOUNT_TEMPLATE_UNLOCKS), piece.unlock,
                             piece.color, piece.slot, PVP_CREATE_FLAG);
    }
    // Answered even when all entries were skipped, so a non-zero result means the template was
    // accepted, not that a piece was created.
    return inventory;
}

const char16_t *TemplatesGetApplyErrorText(uint32_t agent, uint32_t errorFlags, uint32_t profPrimary,
                                           uint32_t profSecondary) {
    // The profession error wins when both flags are set, so only one reason is ever shown.
    if (errorFlags & TEMPLATE_APPLY_ERROR_PROFESSION) {
        // The two names are encoded into separate arrays that live until the return, because the
        // final TextEncode call takes pointers to both.
        TArray<char16_t> mine, theirs, name;
        TextEncodeIdTo(&mine, ConstCharGetProfessionNameId(profPrimary < CHAR_PROFESSIONS ? profPrimary : 0));
        const uint32_t targetProfession = CharCliAgentGetProfessionPrimary(agent);
        TextEncodeIdTo(&theirs,
                       ConstCharGetProfessionNameId(targetProfession < CHAR_PROFESSIONS ? targetProfession : 0));
        const char16_t *agentName = CharCliAgentGetName(agent);
        return TextEncode(TEMPLATES_TEXT_ERROR_PROFESSION, TEXT_PARAM_CODED1, mine.Ptr(), TEXT_PARAM_CODED1 + 1,
                          theirs.Ptr(), TEXT_PARAM_CODED3, agentName ? agentName : u"", TEXT_PARAM_NONE);
    }
    if (errorFlags & TEMPLATE_APPLY_ERROR_SECONDARY) {
        // Matches the check, which raises this flag for the controlled character only.
        if (agent != CharCliAgentGetControlled() || !profSecondary)
            return nullptr;
        return TextEncode(TEMPLATES_TEXT_ERROR_SECONDARY, TEXT_PARAM_CODED1, ProfessionName(profSecondary),
                          TEXT_PARAM_NONE);
    }
    return nullptr;
}

const char16_t *TemplatesGetTypeText(uint32_t store, uint32_t type) {
    // Other stores and unknown types have no name. Within the range, each type other than skills
    // gets the equipment text.
    if (store != ACCOUNT_TEMPLATE_STORE_LOCAL || type >= ACCOUNT_TEMPLATE_TYPES)
        return nullptr;
    return TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_SKILL_TEMPLATE
                                                            : TEMPLATES_TEXT_EQUIP_TEMPLATE);
}

// Overwrites all of *data. Without attribute state the attribute list stays empty, but professions
// and skills are still collected.
void TemplatesSkillsCollect(uint32_t agent, AccountTemplateDataSkill *data) {
    *data = {};
    data->profPrimary = TemplateProfession(CharCliAgentGetProfessionPrimary(agent));
    data->profSecondary = TemplateProfession(CharCliAgentGetProfessionSecondary(agent));
    if (CharCliAttribHasState(agent)) {
        uint32_t cursor = 0;
        while (const CharCliAttribEntry *entry = CharCliAttribEnum(agent, &cursor)) {
            // Attributes without points take no room, so the limit below counts only those that
            // have some.
            if (!entry->baseValue)
                continue;
            // Tested only once another attribute with points turns up, so an agent that exactly
            // fills the template logs nothing.
            if (data->attribCount == ACCOUNT_TEMPLATE_ATTRIBS) {
                LogMsgA(2, "Agent %u has more attributes than a template holds; the rest are left out", agent);
                break;
            }
            data->attrib[data->attribCount] = entry->id;
            data->attribValue[data->attribCount] = std::min(entry->baseValue, CHAR_ATTRIB_LEVEL_MAX);
            ++data->attribCount;
        }
    }
    for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSkill(agent, slot, &skill, &copy);
        // The range test guards the lookup by skill number; an empty or out-of-range slot is
        // stored as 0.
        data->skill[slot] = skill && skill < SKILLS ? ConstSkillGetTemplateSkill(skill) : 0;
    }
    // Has to come last, because whether the secondary is used depends on the attributes and skills
    // just collected.
    AccountTemplateSkillTrimSecondary(data);
}
