/*
 * Builds a skill's tooltip from a name, the stat icons that apply and a description, and keeps the
 * description current while the tip is open. Creation copies the caller's parameters into a record
 * held in the frame's parameter word. Broadcasts that can change the text are checked against that
 * record, and a match builds the description again through GmTipSkillGetText. Measure and Layout
 * use the same minimum icon width, overlap and gap, so a change to one needs the same change in
 * the other.
 */
#include "ui/game/skills/gmtipskill.h"

#include <algorithm>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclititle.h"
#include "const/constskill.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictltip.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_STAT = 0x300;
// The name takes its width off the left of the row and each icon takes its width off the right, so
// the pieces end up side by side.
constexpr uint32_t MARGINS_NAME = P::LEFT | P::TOP | P::CONSUME_H;
constexpr uint32_t MARGINS_STAT = P::RIGHT | P::TOP | P::CONSUME_H;
constexpr uint32_t MARGINS_DESC = P::LEFT | P::TOP;
constexpr float STAT_MIN_WIDTH = 35;
// The description may reach this far up into the icons' height.
constexpr float STAT_OVERLAP = 4;
constexpr float DESC_GAP = 5;
constexpr float NAME_GAP = 2;
constexpr float NARROW_WIDTH = 200;
constexpr uint32_t SKILL_FLAG_EXTRA_STAT = 0x1;

// Stat icons in placing order, from the right edge leftwards.
constexpr int32_t STAT_ORDER[] = {GM_SKILL_STAT_RECHARGE, GM_SKILL_STAT_ACTIVATION, GM_SKILL_STAT_ADRENALINE,
                                  GM_SKILL_STAT_ENERGY,   GM_SKILL_STAT_EXTRA,      GM_SKILL_STAT_SACRIFICE,
                                  GM_SKILL_STAT_UPKEEP};

// Owned by the frame: made in Create, deleted on the destroy message. It holds a copy of the
// parameters because later broadcasts need them again.
struct TipRecord {
    FrameId frameId;
    TipSkillMsgCreate create;
};

// Null when the frame has no parameter word, or before creation and after destruction, when that
// word is 0.
TipRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<TipRecord *>(*hdr->param) : nullptr;
}

bool HasStat(const ConstSkill &data, uint32_t type) {
    switch (type) {
    case GM_SKILL_STAT_ADRENALINE:
        return data.adrenaline != 0;
    case GM_SKILL_STAT_ENERGY:
        // energyCost is an index into the energy table, so the cost is looked up and not compared
        // directly.
        return *ConstSkillGetEnergyTable(data.energyCost) != 0;
    case GM_SKILL_STAT_SACRIFICE:
        return data.healthSacrifice != 0;
    case GM_SKILL_STAT_EXTRA:
        return data.extraStat && (data.flags & SKILL_FLAG_EXTRA_STAT);
    case GM_SKILL_STAT_RECHARGE:
        // No recharge can be stored as 0 or as the special value; neither gets an icon.
        return data.recharge != 0 && data.recharge != GM_SKILL_RECHARGE_NONE;
    case GM_SKILL_STAT_ACTIVATION:
        return data.activation != 0;
    case GM_SKILL_STAT_UPKEEP:
        return data.duration0 == GM_SKILL_UPKEEP_ENERGY;
    default:
        return false;
    }
}

// The name of the first key the remap table routes to the hint's action, or
// the action's own name when no key is bound to it.
const char16_t *HintKeyName() {
    // Indexed by key, each entry holding the action that key triggers. The search runs upwards, so
    // with keys 50 and 60 both bound to the action the hint names key 50.
    uint32_t table[CONST_KEY_KEYBOARD] = {};
    FrameKeyGetRemapTable(CONST_KEY_KEYBOARD, table);
    for (uint32_t key = 0; key < CONST_KEY_KEYBOARD; ++key) {
        if (table[key] == GM_TIP_SKILL_HINT_KEY)
            return ConstKeyGetName(key);
    }
    return ConstKeyGetName(GM_TIP_SKILL_HINT_KEY);
}

void SetDescription(FrameId id, const TipSkillMsgCreate &create) {
    CtlTextMlSetCodedText(FrameGetChild(id, GM_TIP_SKILL_CHILD_DESC), GmTipSkillGetText(create));
    // The new text may wrap to another height, so the tip has to be measured again.
    FrameInvalidateSize(id);
}

FrameId Text(FrameId parent, int32_t code, uint32_t color) {
    const FrameId text = FrameCreate(parent, 0, code, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
    return text;
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const auto *param = reinterpret_cast<const TipSkillMsgCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->m_skillId, "m_skillId");
    const FrameId id = hdr->frameId;
    // The caller's structure is only borrowed for this message, so the record takes a copy.
    auto *record = new TipRecord{id, *param};
    *hdr->param = reinterpret_cast<uintptr_t>(record);

    const ConstSkill &data = ConstSkillGet(param->m_skillId);
    // The stat type doubles as the child code. StatRow and Layout look icons up by type and skip
    // those that were not created.
    for (int32_t type : STAT_ORDER) {
        if (!HasStat(data, uint32_t(type)))
            continue;
        const GmCtlSkillStatCreate stat{param->m_skillId, uint32_t(type)};
        const FrameId child =
            FrameCreate(id, STYLE_STAT, type, GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&stat), nullptr);
        FrameSetMouseFlags(child, 0, ~0u);
    }
    CtlTextMlSetCodedText(Text(id, GM_TIP_SKILL_CHILD_NAME, GM_TIP_SKILL_NAME_COLOR), TextEncodeId(data.nameId));
    Text(id, GM_TIP_SKILL_CHILD_DESC, GM_TIP_SKILL_DESC_COLOR);
    SetDescription(id, record->create);

    // Attribute and title changes matter only for the agent's own level. The other power types
    // never register, so they are not rebuilt by them.
    if (param->m_powerType == GM_TIP_SKILL_POWER_AGENT) {
        FrameRegisterMsg(id, UI_MSG_ATTRIB_CHANGED);
        FrameRegisterMsg(id, UI_MSG_TITLE_CHANGED);
    }
    // Registered for every power type, as the concise setting is not tied to the agent.
    FrameRegisterMsg(id, UI_MSG_PREF_FLAG);
}

struct Row {
    float statsWidth;
    float statsHeight;  // the tallest icon less the overlap, not below 0
};

// Adds up the icon row without placing it. Icons 30 and 40 wide count as 35 + 40 = 75, and one 24
// high adds a row height of 20.
Row StatRow(FrameId id) {
    Row row{0, 0};
    for (int32_t type : STAT_ORDER) {
        const FrameId stat = FrameGetChild(id, type);
        if (!stat)
            continue;
        const FrameSize size = FrameGetPreferredSize(stat, 0, 0);
        row.statsWidth += std::max(size.w, STAT_MIN_WIDTH);
        row.statsHeight = std::max(row.statsHeight, size.h - STAT_OVERLAP);
    }
    return row;
}

void Layout(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    P name{};
    // Placed first, so the icons get the width the name leaves over. Each placement shrinks m,
    // which puts the first type in STAT_ORDER at the right edge and the next to its left.
    FrameMarginsPlace(FrameGetChild(id, GM_TIP_SKILL_CHILD_NAME), MARGINS_NAME, &m, &name);
    float rowHeight = name.h;
    for (int32_t type : STAT_ORDER) {
        const FrameId stat = FrameGetChild(id, type);
        if (!stat)
            continue;
        P p{};
        p.inputMask = P::INPUT_MIN_WIDTH;
        p.width = STAT_MIN_WIDTH;
        FrameMarginsPlace(stat, MARGINS_STAT, &m, &p);
        rowHeight = std::max(rowHeight, p.h - STAT_OVERLAP);
    }
    // Starts again from the full width, since m has been used up by the row. With y pointing up,
    // lowering the top edge makes room for the row: a height of 200 and a row of 20 leave 200 - 20
    // - 5 = 175. A tip too low for the row leaves 0, not a negative height.
    FrameRect rest{0, 0, size->width, std::max(size->height - rowHeight - DESC_GAP, 0.0f)};
    FrameMarginsPlace(FrameGetChild(id, GM_TIP_SKILL_CHILD_DESC), MARGINS_DESC, &rest, nullptr);
}

void Measure(FrameId id, const FrameMsgMeasure *m) {
    const FrameSize name = FrameGetPreferredSize(FrameGetChild(id, GM_TIP_SKILL_CHILD_NAME), 0, 0);
    const Row row = StatRow(id);
    const FrameId desc = FrameGetChild(id, GM_TIP_SKILL_CHILD_DESC);
    float width = name.w + NAME_GAP + row.statsWidth;
    // A short row may widen to suit the description, but not beyond what that asks for at 200. A
    // row of 152 with a description of 190 gives 190; with one of 120 it stays 152.
    if (width < NARROW_WIDTH)
        width = std::max(width, FrameGetPreferredSize(desc, NARROW_WIDTH, 0).w);
    const float top = std::max(name.h, row.statsHeight);
    m->size[0] = width;
    // Measured at the final width, because the width decides how many lines the text wraps to.
    m->size[1] = top + DESC_GAP + FrameGetPreferredSize(desc, width, 0).h;
}

// Tells whether the message changes this tip's description. True implies that a record exists,
// which the caller relies on.
bool OnBroadcast(const FrameMsgHdr *hdr, const void *msg) {
    TipRecord *record = Record(hdr);
    if (!record)
        return false;
    const TipSkillMsgCreate &create = record->create;
    const ConstSkill &data = ConstSkillGet(create.m_skillId);
    switch (hdr->msgId) {
    case UI_MSG_ATTRIB_CHANGED: {
        const auto *change = static_cast<const CharCliAttribChanged *>(msg);
        return change && change->agent == create.m_agentId && change->entry && change->entry->id == data.attribute;
    }
    case UI_MSG_TITLE_CHANGED:
        // The title id is carried in the message pointer itself, so it must not be dereferenced.
        return uint32_t(reinterpret_cast<uintptr_t>(msg)) == data.title;
    case UI_MSG_PREF_FLAG: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        return pref && pref[0] == GMSK_PREF_FLAG_CONCISE;
    }
    default:
        return false;
    }
}

}  // namespace

const char16_t *GmTipSkillGetText(const TipSkillMsgCreate &create) {
    const uint32_t skill = create.m_skillId;
    const char16_t *desc = nullptr;
    switch (create.m_powerType) {
    case GM_TIP_SKILL_POWER_AGENT:
        // The level is looked up on each call, so a rebuild after an attribute change shows the
        // new value.
        desc = GmSkillGetDescriptionAtLevel(skill, GmSkillGetPowerLevel(skill, create.m_agentId));
        break;
    case GM_TIP_SKILL_POWER_GENERAL:
        desc = GmSkillGetDescription(skill);
        break;
    case GM_TIP_SKILL_POWER_LEVEL:
        desc = GmSkillGetDescriptionAtLevel(skill, create.m_powerLevel);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_powerType'");
        return TextEncodeId(GMSK_TEXT_EMPTY);
    }
    const uint32_t flags = create.m_tipSkillFlags;
    // Without a hint flag the plain description is the whole text.
    if (!(flags & (FLAG_SHOW_DISABLE_AI_HINT | FLAG_SHOW_ENABLE_AI_HINT)))
        return desc;
    uint32_t hint = GM_TIP_SKILL_TEXT_ENABLE_HINT;
    if (flags & FLAG_SHOW_DISABLE_AI_HINT) {
        // The two hints exclude each other; a caller that sets both stops here.
        ASSERTMSG(!(flags & FLAG_SHOW_ENABLE_AI_HINT), "!(m_tipSkillFlags & FLAG_SHOW_ENABLE_AI_HINT)");
        hint = GM_TIP_SKILL_TEXT_DISABLE_HINT;
    }
    const char16_t *withBreak = TextConcatId(desc, GM_TIP_SKILL_TEXT_BREAK);
    // The result is the description, the separator, then the hint with the key's name filled in.
    return TextConcatCoded(withBreak, TextEncode(hint, TEXT_PARAM_CODED1, HintKeyName(), TEXT_PARAM_NONE));
}

int32_t GmTipSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        if (TipRecord *record = Record(hdr)) {
            delete record;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE:
        Layout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        // Runs before Measure, so the size worked out here is the one left in the message.
        const int32_t result = FrameDefProc(hdr, msg, out);
        Measure(id, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    case UI_MSG_ATTRIB_CHANGED:
    case UI_MSG_TITLE_CHANGED:
    case UI_MSG_PREF_FLAG:
        if (OnBroadcast(hdr, msg))
            SetDescription(id, Record(hdr)->create);
        break;
    default:
        break;
    }
    // Handled messages also go on to the default procedure, except for the base class query and
    // measuring, which have returned by now.
    return FrameDefProc(hdr, msg, out);
}
