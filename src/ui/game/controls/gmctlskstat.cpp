/*
 * Shows one skill stat as a frame with two children, an icon from an image list shared by the
 * class and a coded text. Class init has to load that list before a stat is created, and class
 * shutdown closes it. Create reads skill and type from its parameter, fills both children once and
 * stores the same pair in the tooltip's record, from which the tip builds its text when asked. The
 * type number drives everything: it indexes LOOKS for icon and tip text and selects the value text
 * in a switch, so the two must agree. GmCtlSkillStatChoose stands apart from the frame and decides
 * which types suit a skill.
 */
#include "ui/game/controls/gmctlskstat.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "const/constskill.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_ICON = 0x300;
constexpr uint32_t STYLE_VALUE = 0x88300;
constexpr int32_t VALUE_TEXT_STYLE = 1;
// CONSUME_H takes each placed child's width off the remaining rectangle, so the next child placed
// at the right lands left of the previous one.
constexpr uint32_t MARGINS = P::RIGHT | P::CENTER | P::CONSUME_H;
constexpr uint32_t GAP_FLAGS = P::TOP;
constexpr float GAP = 4;

constexpr uint32_t TEXT_NEGATIVE = 5;
constexpr uint32_t TEXT_PERCENT = 858;
constexpr uint32_t ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t TWO_VALUE = 5;
constexpr uint32_t SKILL_FLAG_EXTRA_STAT = 0x1;

// The type is the index into the table of these, so its rows must stay in the order of the
// GM_SKILL_STAT_ constants: type 3, energy, reads icon 1 and tip text 907.
struct StatLook {
    uint32_t icon;
    uint32_t tipText;
};
// By stat type 0..9.
constexpr StatLook LOOKS[] = {
    {8, GMSK_TEXT_PLACEHOLDER}, {4, 905}, {5, 906}, {1, 907},  {7, 73188},
    {2, 910},                   {3, 908}, {0, 909}, {6, GMSK_TEXT_PLACEHOLDER}, {10, GMSK_TEXT_PLACEHOLDER},
};

// One handle serves all stat frames; it is null outside the span from class init to class
// shutdown.
HFrameImageList s_iconImageList;

struct StatRecord {
    FrameId frameId;
};

// The base must stay the first member: MakeTip gets a pointer to it and casts that back to the
// whole record.
struct StatTipFactory {
    UiTipFactory base;
    uint32_t skill;
    uint32_t type;
};

// Keeps only the two numbers and encodes on request, so the value follows the skill data at the
// time of the call.
class CStatTip : public CUiTipContent {
public:
    CStatTip(uint32_t skill, uint32_t type) : m_skill(skill), m_type(type) {}
    const CodedString *GetText() override {
        // The value is itself coded text and goes in as a nested parameter of the tip text.
        return TextEncode(GmCtlSkillStatTipTextId(m_type), TEXT_PARAM_CODED1,
                          GmCtlSkillStatValueText(m_skill, m_type), TEXT_PARAM_NONE);
    }
    int32_t OnMessage(const FrameMsgHdr *, const void *, void *) override { return 0; }
    void GetMessages(TArray<uint32_t> *) override {}

private:
    uint32_t m_skill;
    uint32_t m_type;
};

CUiTipContent *MakeTip(const UiTipFactory *record) {
    const auto *factory = reinterpret_cast<const StatTipFactory *>(record);
    return new CStatTip(factory->skill, factory->type);
}

const char16_t *Number(uint32_t value) {
    return TextEncode(GMSK_TEXT_NUMBER, TEXT_PARAM_NUM1, value, TEXT_PARAM_NONE);
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    // The frame's parameter slot has to be empty here, because it takes ownership of a new record
    // that only the destroy message deletes.
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    // The message points to a word that holds the pointer, hence the two steps; a frame created
    // with no parameter stops at the next assertion.
    const auto *param = reinterpret_cast<const GmCtlSkillStatCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    const FrameId id = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(new StatRecord{id});

    const FrameId icon = FrameCreate(id, STYLE_ICON, GM_SKILL_STAT_CHILD_ICON, CtlImageListProc, 0, nullptr);
    CtlImageListSetImage(icon, s_iconImageList, GmCtlSkillStatIcon(param->type));
    const FrameId value = FrameCreate(id, STYLE_VALUE, GM_SKILL_STAT_CHILD_VALUE, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(value, VALUE_TEXT_STYLE);
    CtlTextSetCodedText(value, GmCtlSkillStatValueText(param->skill, param->type));

    const StatTipFactory tip{{MakeTip}, param->skill, param->type};
    FrameSetTooltip(id, 0, UiTipFactoryProc, &tip, sizeof(tip));
}

// The icon is placed first and so gets the right end. In a frame 60 wide a 16 wide icon covers 44
// to 60, and the value then ends at 44.
void Layout(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlace(FrameGetChild(id, GM_SKILL_STAT_CHILD_ICON), MARGINS, &m, nullptr);
    FrameMarginsShrink(GAP, GAP_FLAGS, &m);
    FrameMarginsPlace(FrameGetChild(id, GM_SKILL_STAT_CHILD_VALUE), MARGINS, &m, nullptr);
}

// The children sit side by side, so widths add while the taller one sets the height: 16 x 16
// beside 10 x 12 measures 26 x 16.
void Measure(FrameId id, const FrameMsgMeasure *m) {
    const FrameSize icon = FrameGetPreferredSize(FrameGetChild(id, GM_SKILL_STAT_CHILD_ICON), 0, 0);
    const FrameSize value = FrameGetPreferredSize(FrameGetChild(id, GM_SKILL_STAT_CHILD_VALUE), 0, 0);
    m->size[0] = icon.w + value.w;
    m->size[1] = std::max(icon.h, value.h);
}

}  // namespace

// The skill's energyCost is an index into the energy table, not the amount itself.
uint32_t GmCtlSkillStatEnergy(uint32_t skill) {
    return *ConstSkillGetEnergyTable(ConstSkillGet(skill).energyCost);
}

// Each slot has a fixed meaning and gaps are not closed up, so the returned count is no prefix
// length. A skill with adrenaline and sacrifice alone gives {1, 0, 0, 4} and returns 2; callers
// must test all four slots.
uint32_t GmCtlSkillStatChoose(uint32_t skill, uint32_t types[GM_SKILL_STAT_SLOTS]) {
    const ConstSkill &data = ConstSkillGet(skill);
    const uint32_t energyCost = GmCtlSkillStatEnergy(skill);
    std::fill(types, types + GM_SKILL_STAT_SLOTS, GM_SKILL_STAT_NONE);
    // Both costs would need slot 0, so a record that has both is rejected rather than one being
    // dropped silently.
    ASSERTMSG(!(energyCost && data.adrenaline), "!(energyCost && skillData.adrenaline)");
    if (energyCost)
        types[0] = GM_SKILL_STAT_ENERGY;
    else if (data.adrenaline)
        types[0] = GM_SKILL_STAT_ADRENALINE;
    if (data.activation != 0)
        types[1] = GM_SKILL_STAT_ACTIVATION;
    // Zero and the GM_SKILL_RECHARGE_NONE marker both mean that there is nothing to show.
    if (data.recharge != 0 && data.recharge != GM_SKILL_RECHARGE_NONE)
        types[2] = GM_SKILL_STAT_RECHARGE;
    // The whole word is compared, not one bit of it; other durations do not count as upkeep.
    const bool hasEnergyUpkeep = data.duration0 == GM_SKILL_UPKEEP_ENERGY;
    ASSERTMSG(!(hasEnergyUpkeep && data.healthSacrifice), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
    // The order sets the priority for the last slot: upkeep, then sacrifice, then the extra stat,
    // which needs both a nonzero value and its flag bit.
    if (hasEnergyUpkeep)
        types[3] = GM_SKILL_STAT_UPKEEP;
    else if (data.healthSacrifice)
        types[3] = GM_SKILL_STAT_SACRIFICE;
    else if (data.extraStat && (data.flags & SKILL_FLAG_EXTRA_STAT))
        types[3] = GM_SKILL_STAT_EXTRA;
    return uint32_t(std::count_if(types, types + GM_SKILL_STAT_SLOTS,
                                  [](uint32_t t) { return t != GM_SKILL_STAT_NONE; }));
}

const char16_t *GmCtlSkillStatValueText(uint32_t skill, uint32_t type) {
    const ConstSkill &data = ConstSkillGet(skill);
    switch (type) {
    case GM_SKILL_STAT_ADRENALINE:
        // Rounds up to whole strikes: 130 gives 154 / 25 = 6, 150 gives 174 / 25 = 6, and 0 stays
        // 0.
        return Number((data.adrenaline + ADRENALINE_PER_STRIKE - 1) / ADRENALINE_PER_STRIKE);
    case GM_SKILL_STAT_TWO:
        // This type shows a constant and takes nothing from the skill.
        return TextEncode(TEXT_PERCENT, TEXT_PARAM_CODED1, Number(TWO_VALUE), TEXT_PARAM_NONE);
    case GM_SKILL_STAT_ENERGY:
        return Number(GmCtlSkillStatEnergy(skill));
    case GM_SKILL_STAT_SACRIFICE:
        return TextEncode(TEXT_PERCENT, TEXT_PARAM_CODED1, Number(data.healthSacrifice), TEXT_PARAM_NONE);
    case GM_SKILL_STAT_ACTIVATION:
        return GmSkillFormatQuarters(data.activation);
    case GM_SKILL_STAT_RECHARGE:
        // The no-recharge marker is not filtered here; GmCtlSkillStatChoose leaves the slot empty
        // for it.
        return Number(uint32_t(data.recharge));
    case GM_SKILL_STAT_UPKEEP:
        // The amount is fixed at 1, whatever the skill holds.
        return TextEncode(TEXT_NEGATIVE, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NONE);
    case GM_SKILL_STAT_EXTRA:
        return Number(data.extraStat);
    default:
        // Reached by GM_SKILL_STAT_NONE, GM_SKILL_STAT_EIGHT and any unknown type.
        return TextEncodeId(GMSK_TEXT_PLACEHOLDER);
    }
}

uint32_t GmCtlSkillStatIcon(uint32_t type) {
    // A type of 10 or more falls back to the icon of row 0 instead of reading past the table.
    return type < std::size(LOOKS) ? LOOKS[type].icon : LOOKS[GM_SKILL_STAT_NONE].icon;
}

uint32_t GmCtlSkillStatTipTextId(uint32_t type) {
    return type < std::size(LOOKS) ? LOOKS[type].tipText : GMSK_TEXT_PLACEHOLDER;
}

int32_t GmCtlSkillStatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        char16_t art[3];
        BuildArchiveFilePath(GM_SKILL_STAT_ART, art);
        // Cells of 16 x 16 in a 128 x 32 art make 8 columns by 2 rows, room for 16, of which 11
        // are used; the highest index in LOOKS is 10.
        s_iconImageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {128, 32}, art,
                                               GM_SKILL_STAT_ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(s_iconImageList, "s_iconImageList");
        FrameImageListClose(s_iconImageList);
        // Clearing the handle lets a later class init pass its assertion.
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        // The slot can be empty if creation never got as far as the record. The case breaks rather
        // than returns, so the default procedure handles the destroy too.
        if (hdr->param && *hdr->param) {
            delete reinterpret_cast<StatRecord *>(*hdr->param);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE:
        Layout(id, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(id, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
