/*
 * Shows skills sorted into titled groups inside a scrolling view, with menus for sorting and
 * viewing, a caption and, unless a style forbids it, a card for the selected skill. The current
 * sort method picks a strategy function that turns a skill into a group key; AddEntry files an
 * entry under the key's code and creates the group when it is the first of its kind. Entries live
 * in the group frames, not in the list's own record, so Regroup has to collect them before filing
 * them under a new strategy. Notifications climb from a group through the view to the list and on
 * to its parent. A choice in the sort or view menu is written to a preference, and the list
 * follows when the preference message arrives.
 */
#include "ui/game/controls/gmctlsklist.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliattrib.h"
#include "const/constattrib.h"
#include "const/consthero.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/controls/gmctlsklistgroup.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// ------------------------------------------------------------ grouping

constexpr uint32_t ATTRIB_NONE = CHAR_ATTRIBS;
constexpr uint32_t TITLE_NONE = TITLES;
// One past the last attribute, so it cannot clash with an attribute's own code, and the titles
// start one further on.
constexpr uint32_t ATTRIBUTE_GROUP_NEITHER = CHAR_ATTRIBS;  // 51; titles follow from 52
constexpr uint32_t ATTRIBUTE_GROUP_TITLE_BASE = CHAR_ATTRIBS + 1;
constexpr uint32_t CHAPTER_GROUPS = CHAPTERS;
// The two cost bases keep codes apart: energy 5 becomes 0x20005 and 5 strikes 0x10005. As the code
// is also the sort code, groups without a cost come first, then adrenaline, then energy.
constexpr uint32_t COST_ENERGY = 0x20000;
constexpr uint32_t COST_ADRENALINE = 0x10000;
constexpr uint32_t ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t SKILL_TYPE_STANCE = 6;
constexpr uint32_t SKILL_TYPE_ALT_ORDER = 16;
constexpr uint32_t SKILL_TYPE_BY_PROFESSION = 22;
// A bit index into the skill's flags, not a mask.
constexpr uint32_t SKILL_TYPE_BIT_DETAIL = 23;

constexpr uint32_t TEXT_NO_ATTRIBUTE = 886;
constexpr uint32_t TEXT_CORE_SKILLS = 888;
constexpr uint32_t TEXT_NO_COST = 892;
constexpr uint32_t TEXT_COST_ADRENALINE = 58915;
constexpr uint32_t TEXT_COST_ENERGY = 58916;
constexpr uint32_t TEXT_RECHARGE_NONE = 58917;
constexpr uint32_t TEXT_RECHARGE_NEVER = 58918;
constexpr uint32_t TEXT_RECHARGE = 58919;
constexpr uint32_t TEXT_ACTIVATION_NONE = 58920;
constexpr uint32_t TEXT_ACTIVATION = 58921;
constexpr uint32_t TEXT_ELITE = 59869;
constexpr uint32_t TEXT_NOT_ELITE = 59870;
constexpr uint32_t TEXT_PROFESSION_NONE = 57818;
constexpr uint32_t TEXT_PROFESSION_PRIMARY = 57820;
constexpr uint32_t TEXT_PROFESSION_SECONDARY = 57822;
constexpr uint32_t TEXT_PROFESSION_OTHER = 57819;
constexpr uint32_t TEXT_PROFESSION_NAMED = 57821;

// Parameters go to TextEncode as kind and value pairs, closed by TEXT_PARAM_NONE.
const char16_t *Number(uint32_t textId, uint32_t value) {
    return TextEncode(textId, TEXT_PARAM_NUM1, value, TEXT_PARAM_NONE);
}

// Puts one already encoded text inside another, as with a profession's name inside its group
// title.
const char16_t *Nested(uint32_t textId, const char16_t *coded) {
    return TextEncode(textId, TEXT_PARAM_CODED1, coded, TEXT_PARAM_NONE);
}

// Strategies share one contract: fill code and sortCode, and build the title only when wantTitle
// is set. Here attributes sort first, titles second and skills with neither last, while order
// inside each of the three comes from the title text.
void GroupAttribute(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const ConstSkill &s = ConstSkillGet(skill);
    const bool hasAttribute = s.attribute != ATTRIB_NONE, hasTitle = s.title != TITLE_NONE;
    if (hasAttribute && hasTitle) {
        // A skill with both trips the assertion; the branch still fills a key that sorts behind
        // the other groups. It leaves title alone, so the caller has to pass a key whose title is
        // already null.
        ASSERTMSG(false, "!(skill has an attribute and a title)");
        key->code = ATTRIBUTE_GROUP_NEITHER;
        key->sortCode = 255;
    } else if (hasAttribute) {
        key->code = s.attribute;
        key->sortCode = 0;
        key->title = wantTitle ? GmSkillGetAttributeText(skill) : nullptr;
    } else if (hasTitle) {
        key->code = s.title + ATTRIBUTE_GROUP_TITLE_BASE;
        key->sortCode = 1;
        key->title = wantTitle ? TextEncodeId(ConstTitleGetClientData(s.title).nameId) : nullptr;
    } else {
        key->code = ATTRIBUTE_GROUP_NEITHER;
        key->sortCode = 2;
        key->title = wantTitle ? TextEncodeId(TEXT_NO_ATTRIBUTE) : nullptr;
    }
}

void GroupCampaign(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const uint32_t chapter = ConstSkillGet(skill).chapter;
    // Chapter 0 is a legal value: it stands for the core skills and takes its title from a
    // constant instead of the chapter table.
    ASSERTMSG(chapter < CHAPTER_GROUPS, "groupIndex < CHAPTER_GROUPING_CHAPTER_TERM");
    key->code = key->sortCode = chapter;
    if (wantTitle)
        key->title = TextEncodeId(chapter ? ConstChapterGetSkillGroupNameId(chapter) : TEXT_CORE_SKILLS);
}

// Energy wins when a skill has both costs, because adrenaline is looked at only when energy is 0.
void GroupCost(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const ConstSkill &s = ConstSkillGet(skill);
    const uint32_t energy = *ConstSkillGetEnergyTable(s.energyCost);
    if (energy) {
        key->code = energy + COST_ENERGY;
        key->title = wantTitle ? Number(TEXT_COST_ENERGY, energy) : nullptr;
    } else if (s.adrenaline) {
        // Rounds up to whole strikes: 100 gives (100 + 24) / 25 = 4, and 101 gives 5.
        const uint32_t strikes = (s.adrenaline + ADRENALINE_PER_STRIKE - 1) / ADRENALINE_PER_STRIKE;
        key->code = strikes + COST_ADRENALINE;
        key->title = wantTitle ? Number(TEXT_COST_ADRENALINE, strikes) : nullptr;
    } else {
        key->code = 0;
        key->title = wantTitle ? TextEncodeId(TEXT_NO_COST) : nullptr;
    }
    key->sortCode = key->code;
}

// Elite skills get code 0 and so sort above the rest.
void GroupElite(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const bool elite = (ConstSkillGet(skill).flags & SKILLFLAG_ELITE) != 0;
    key->code = key->sortCode = elite ? 0 : 1;
    if (wantTitle)
        key->title = TextEncodeId(elite ? TEXT_ELITE : TEXT_NOT_ELITE);
}

// The one strategy that uses the agent. Its sort code depends on the agent's professions, so
// groups built from it go stale when the agent or those professions change, and the list then has
// to regroup.
void GroupProfession(uint32_t skill, uint32_t agent, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const uint32_t profession = ConstSkillGet(skill).profession;
    key->code = profession;
    // No profession and an out-of-range one share sort code 0, which also keeps the name lookup
    // below from seeing such a value.
    if (!profession || profession >= CHAR_PROFESSIONS)
        key->sortCode = 0;
    else if (!agent)
        key->sortCode = 4;
    else if (profession == CharCliAgentGetProfessionPrimary(agent))
        key->sortCode = 1;
    else if (profession == CharCliAgentGetProfessionSecondary(agent))
        key->sortCode = 2;
    else
        key->sortCode = 3;
    if (!wantTitle)
        return;
    // Indexed by sort code 0 to 3. Code 4, used when there is no agent to compare with, lies past
    // the end and takes the title that names the profession.
    static constexpr uint32_t TITLES_BY_SORT_CODE[] = {TEXT_PROFESSION_NONE, TEXT_PROFESSION_PRIMARY,
                                                       TEXT_PROFESSION_SECONDARY, TEXT_PROFESSION_OTHER};
    key->title = key->sortCode < std::size(TITLES_BY_SORT_CODE)
                     ? TextEncodeId(TITLES_BY_SORT_CODE[key->sortCode])
                     : Nested(TEXT_PROFESSION_NAMED, TextEncodeId(ConstCharGetProfessionNameId(profession)));
}

void GroupRecharge(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const int32_t recharge = ConstSkillGet(skill).recharge;
    // The cast to unsigned makes a negative recharge sort behind every non-negative one.
    key->code = key->sortCode = uint32_t(recharge);
    if (!wantTitle)
        return;
    if (recharge == 0)
        key->title = Number(TEXT_RECHARGE_NONE, 0);
    else if (recharge == SKILL_RECHARGE_NEVER)
        key->title = Number(TEXT_RECHARGE_NEVER, 0);
    else
        key->title = Number(TEXT_RECHARGE, uint32_t(recharge));
}

void GroupType(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    // With the same sort code for every type, the groups are ordered by title alone.
    key->code = GmCtlSkillListTypeCode(skill);
    key->sortCode = 0;
    if (wantTitle)
        key->title = GmSkillGetTypeText(skill);
}

void GroupActivation(uint32_t skill, uint32_t, bool wantTitle, GmCtlSkillListGroupKey *key) {
    const float activation = GmSkillGetActivation(skill);
    // Whole milliseconds make a stable integer key: 0.75 seconds gives 750. Negative times are
    // raised to 0 and so share the group, and the title, of skills without an activation time.
    key->code = key->sortCode = uint32_t(std::lround(std::fmax(activation, 0.0f) * 1000.0f));
    if (wantTitle)
        key->title = activation > 0 ? Nested(TEXT_ACTIVATION, GmSkillFormatQuarters(activation))
                                    : TextEncodeId(TEXT_ACTIVATION_NONE);
}

using Strategy = void (*)(uint32_t skill, uint32_t agent, bool wantTitle, GmCtlSkillListGroupKey *key);
// Indexed by sort method, so the order here has to match the method constants. The saved sort
// preference is such an index too, and reordering the table would change what it selects.
constexpr Strategy STRATEGIES[GM_CTL_SKILL_LIST_SORT_METHODS] = {
    GroupAttribute, GroupCampaign, GroupCost,     GroupElite,
    GroupProfession, GroupRecharge, GroupType, GroupActivation,
};

}  // namespace

// Packs what tells two type titles apart into one code: c in the top 4 bits, d in the 12 below,
// the type in bits 8 to 15 and b in the low byte. A type 5 skill with the defaults gives
// 0x4000050B. Only attacks, stances and the by-profession type replace a default, so skills of
// other types differ by the type byte alone.
uint32_t GmCtlSkillListTypeCode(uint32_t skill) {
    const ConstSkill &s = ConstSkillGet(skill);
    uint32_t t = s.type, c = 4, d = 0, b = 11;
    // Type 16 is filed as type 10, so both land in one group.
    if (t == SKILL_TYPE_ALT_ORDER)
        t = 10;
    else if (t == SKILL_TYPE_STANCE)
        d = (s.flags >> SKILL_TYPE_BIT_DETAIL) & 1;
    else if (t == SKILL_TYPE_ATTACK)
        d = s.attackCompat & 0xFFF, c = s.comboState & 0xF;
    else if (t == SKILL_TYPE_BY_PROFESSION)
        b = s.profession;
    return (c << 28) + (d << 16) + ((t & 0xFF) << 8) + (b & 0xFF);
}

// An unknown method returns false and leaves the key untouched. Otherwise the key is zeroed first,
// because a strategy may leave the title unset.
bool GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent, GmCtlSkillListGroupKey *key) {
    if (sortMethod >= GM_CTL_SKILL_LIST_SORT_METHODS)
        return false;
    *key = {0, 0, nullptr};
    STRATEGIES[sortMethod](skill, agent, true, key);
    return true;
}

// Answers 1 when p belongs after q and 0 otherwise, equal groups included; it is not a three-way
// comparison. Titles are fetched only to break a tie between sort codes.
int32_t GmCtlSkillListCompareGroups(FrameId p, FrameId q) {
    uint32_t codeP = 0, codeQ = 0;
    FrameSendMsg(p, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &codeP);
    FrameSendMsg(q, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &codeQ);
    if (codeP != codeQ)
        return codeP > codeQ ? 1 : 0;
    std::u16string titleP, titleQ;
    FrameSendMsg(p, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &titleP);
    FrameSendMsg(q, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &titleQ);
    return StrCmp(titleP.c_str(), titleQ.c_str()) > 0 ? 1 : 0;
}

namespace {

// ------------------------------------------------------------ the list

constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t VIEW_PAGE_STYLE = 0x8000;
constexpr uint32_t MENU_STYLE = 0x100;
constexpr uint32_t CAPTION_STYLE = 0x80100;
constexpr int32_t WHEEL_STEP = 64;
// A starting capacity for the collected entries, not a limit on them.
constexpr uint32_t REGROUP_RESERVE = 100;
constexpr float CARD_HEIGHT = 145;
constexpr float CARD_GAP = 3;
// Least height the view must keep; Layout hides the card rather than go below it.
constexpr float CARD_MIN_ROOM = 60;
constexpr float MENU_GAP = 2;
constexpr float CAPTION_TOP = 4;

constexpr uint32_t PLACE_MENUS = 0x98;
constexpr uint32_t PLACE_CAPTION = 0x14;
constexpr uint32_t PLACE_CARD = 0x121;
constexpr uint32_t PLACE_FILL = 0x60;

// Despite their prefix, these two are used as preference ids, passed to PrefGetValue.
constexpr uint32_t UI_MSG_SKILL_LIST_SEALED_PREF_SEED = 34;
constexpr uint32_t UI_MSG_SKILL_LIST_SEALED_PREF_COUNT = 35;
constexpr uint32_t SEALED_PREF_FLAGS[] = {73, 74, 75, 76, 77};

// State of one list frame, allocated in Create, reached through the frame's param and deleted on
// FRAME_MSG_DESTROY. It holds no filed entries and no group ids; those are looked up in the view
// when needed.
struct ListRecord {
    FrameId frameId = 0;
    uint32_t agent = 0;
    uint32_t listFlags = 0xFFFFFFFF;
    // Null until Create sets the first sort method. AddEntry and GroupCode call it without a
    // check, so no entry may be handled before that.
    Strategy strategy = nullptr;
    // Entries parked outside the groups; a refresh files them again.
    std::vector<GmSkillListEntry> pending;
    uint32_t prefType = GM_CTL_SKILL_LIST_PREF_TYPE_NONE;
    // This and viewMode start one past the last legal value, so the first call of each setter is
    // never taken for an unchanged one.
    uint32_t sortMethod = GM_CTL_SKILL_LIST_SORT_METHODS;
    uint32_t viewMode = GM_CTL_SKILL_LIST_VIEW_MODES;
};

// Null before creation and again after destruction, when the procedure passes messages on to the
// default handler.
ListRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<ListRecord *>(*hdr->param) : nullptr;
}

bool HasCard(const ListRecord *list) {
    return !FrameTestStyles(list->frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
}

// The view's page is the frame list that holds the groups, each under its key code as child code.
FrameId Groups(const ListRecord *list) {
    return CtlViewGetPage(FrameGetChild(list->frameId, GM_CTL_SKILL_LIST_CHILD_VIEW));
}

// Gives 0 when no group has this code. Codes are unsigned and child codes signed, so a type code
// with its top bit set turns negative here and is cast back where it is read.
FrameId GroupOf(const ListRecord *list, uint32_t code) {
    return CtlFrameListGetItemFrameId(Groups(list), int32_t(code));
}

// Takes a snapshot, so callers can message the groups without depending on sibling links during
// the loop.
std::vector<FrameId> AllGroups(const ListRecord *list) {
    std::vector<FrameId> groups;
    const FrameId page = Groups(list);
    for (FrameId at = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, at))
        groups.push_back(at);
    return groups;
}

// Recomputes the key instead of storing it per entry. It finds the entry's group only while the
// strategy, and for professions the agent, still match those used when the entry was filed.
uint32_t GroupCode(const ListRecord *list, uint32_t skill) {
    GmCtlSkillListGroupKey key{0, 0, nullptr};
    list->strategy(skill, list->agent, false, &key);
    return key.code;
}

void ShowOnCard(const ListRecord *list, const GmSkillListEntry &entry) {
    if (!HasCard(list))
        return;
    const FrameId card = FrameGetChild(list->frameId, GM_CTL_SKILL_LIST_CHILD_CARD);
    FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SKILL, FrameMsgFromValue(entry.skillId), nullptr);
    // Passes on just the low three flag bits; an entry with flags 9 reaches the card as 1.
    FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_FLAGS, FrameMsgFromValue(entry.flags & 7), nullptr);
}

// Asks in two steps: the frame list for the selected group's code, then that group for its entry.
// Without a selected group the result stays {0, 0}, and callers read skill 0 as no selection.
GmSkillListEntry Selection(const ListRecord *list) {
    GmSkillListEntry entry{0, 0};
    int32_t code = 0;
    const FrameId groups = Groups(list);
    if (CtlFrameListGetSelection(groups, &code))
        FrameSendMsg(CtlFrameListGetItemFrameId(groups, code), GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr,
                     &entry);
    return entry;
}

void AddEntry(ListRecord *list, const GmSkillListEntry &entry) {
    GmCtlSkillListGroupKey key{0, 0, nullptr};
    // The first key is made without a title, since the title is needed only if the group does not
    // exist yet.
    list->strategy(entry.skillId, list->agent, false, &key);
    const FrameId groups = Groups(list);
    FrameId group = CtlFrameListGetItemFrameId(groups, int32_t(key.code));
    // Read before a group is added; afterwards the list would no longer count as empty.
    const bool wasEmpty = CtlFrameListIsEmpty(groups);
    if (!group) {
        list->strategy(entry.skillId, list->agent, true, &key);
        const uint32_t state =
            GmCtlSkillListContext().GetGroupState(list->agent, list->prefType, list->sortMethod, key.code);
        // Lives on the stack, so the group has to take what it needs while it is being created.
        const GmCtlSkillListGroupCreate create{key.sortCode, key.title, GmCtlSkillListEntryCompareNames};
        const uint32_t styles = HasCard(list) ? 0 : GM_CTL_SKILL_LIST_STYLE_NO_CARD;
        group = CtlFrameListAddItem(groups, styles, int32_t(key.code), GmCtlSkillListGroupProc,
                                    reinterpret_cast<uintptr_t>(&create));
        if (!group)
            return;
        // Agent, view mode and expansion are set before the first entry goes in, so the group is
        // fully set up when it receives it.
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_AGENT, FrameMsgFromValue(list->agent), nullptr);
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, FrameMsgFromValue(list->viewMode), nullptr);
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, FrameMsgFromValue(state), nullptr);
    }
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, &entry, nullptr);
    // The first group of an empty list is selected at once. Regroup relies on running after this
    // when it restores the earlier selection.
    if (wasEmpty && FrameIsValid(list->frameId))
        CtlFrameListSelectItem(groups, int32_t(key.code));
}

// Takes out one copy: a parked entry is preferred, and the search ends at the first match.
// Otherwise the group is found by the skill's current key, so this has to run under the strategy
// the entry was filed with.
void RemoveEntry(ListRecord *list, uint32_t skill) {
    for (auto it = list->pending.begin(); it != list->pending.end(); ++it)
        if (it->skillId == skill) {
            list->pending.erase(it);
            return;
        }
    const uint32_t code = GroupCode(list, skill);
    const FrameId group = GroupOf(list, code);
    ASSERTMSG(group, "groupFrameId");
    if (!group)
        return;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, FrameMsgFromValue(skill), nullptr);
    uint32_t empty = 0;
    // Asked after the removal, so the last entry's group reports empty. The frame list is then
    // given the group's code, not its frame id.
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
    if (empty)
        FrameSendMsg(Groups(list), 72, FrameMsgFromValue(code), nullptr);
}

// Every group receives the same vector and adds its own entries to it, so the result follows the
// order of the groups on the page.
std::vector<GmSkillListEntry> CollectEntries(const ListRecord *list) {
    std::vector<GmSkillListEntry> entries;
    entries.reserve(REGROUP_RESERVE);
    for (const FrameId group : AllGroups(list))
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
    return entries;
}

// A skill without a group leaves the selection as it was. The card is filled from the selection
// read back, not from the skill asked for, so the two agree in that case as well.
void Select(ListRecord *list, uint32_t skill) {
    if (const FrameId group = GroupOf(list, GroupCode(list, skill)))
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT, FrameMsgFromValue(skill), nullptr);
    if (FrameIsValid(list->frameId))
        ShowOnCard(list, Selection(list));
}

// The selection and the entries are copied out first because both live in the groups about to be
// replaced. The selection is restored last, since AddEntry selects the first new group by itself.
// Parked entries are not touched.
void Regroup(ListRecord *list) {
    const GmSkillListEntry selected = Selection(list);
    const std::vector<GmSkillListEntry> entries = CollectEntries(list);
    FrameSendMsg(Groups(list), 70, nullptr, nullptr);
    for (const GmSkillListEntry &entry : entries)
        AddEntry(list, entry);
    if (selected.skillId)
        Select(list, selected.skillId);
}

// Gathers the filed entries (each must name a skill) and files the parked
// ones again, in order; nothing parks entries yet, so the groups stay.
void Refresh(ListRecord *list) {
    for (const GmSkillListEntry &entry : CollectEntries(list))
        ASSERTMSG(entry.skillId, "entry.skillId");
    // Swapping empties the pending list before anything is filed, so no entry can be both parked
    // and in a group.
    std::vector<GmSkillListEntry> parked;
    parked.swap(list->pending);
    for (const GmSkillListEntry &entry : parked)
        AddEntry(list, entry);
}

// Expansion is remembered per agent, preference type, sort method and group, so it has to be
// applied again whenever one of the first two changes.
void ApplyGroupStates(const ListRecord *list) {
    for (const FrameId group : AllGroups(list)) {
        const auto code = uint32_t(FrameGetChildCode(group));
        const uint32_t state = GmCtlSkillListContext().GetGroupState(list->agent, list->prefType, list->sortMethod, code);
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, FrameMsgFromValue(state), nullptr);
    }
}

// An unchanged method returns early, which keeps a repeated preference message from rebuilding the
// groups and losing the scroll of work done on them.
void SetSortMethod(ListRecord *list, uint32_t method) {
    ASSERTMSG(method < GM_CTL_SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    if (method >= GM_CTL_SKILL_LIST_SORT_METHODS || method == list->sortMethod)
        return;
    // Stored before Regroup runs, because AddEntry looks up each new group's expansion under this
    // method.
    list->sortMethod = method;
    FrameSendMsg(FrameGetChild(list->frameId, GM_CTL_SKILL_LIST_CHILD_MENU_SORT), GM_CTL_SKLIST_MENU_MSG_SORT,
                 FrameMsgFromValue(method), nullptr);
    const Strategy strategy = STRATEGIES[method];
    ASSERTMSG(strategy, "groupingStrategy");
    if (strategy != list->strategy) {
        list->strategy = strategy;
        Regroup(list);
    }
}

// The view mode has no part in the group key, so existing groups are told about it and nothing is
// filed again.
void SetViewMode(ListRecord *list, uint32_t mode) {
    ASSERTMSG(mode < GM_CTL_SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
    if (mode >= GM_CTL_SKILL_LIST_VIEW_MODES || mode == list->viewMode)
        return;
    list->viewMode = mode;
    FrameSendMsg(FrameGetChild(list->frameId, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW), GM_CTL_SKLIST_MENU_MSG_VIEW,
                 FrameMsgFromValue(mode), nullptr);
    for (const FrameId group : AllGroups(list))
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, FrameMsgFromValue(mode), nullptr);
}

void SetAgent(ListRecord *list, uint32_t agent) {
    if (agent == list->agent)
        return;
    // Set before Refresh, so that parked entries are filed for the new agent.
    list->agent = agent;
    Refresh(list);
    if (HasCard(list))
        FrameSendMsg(FrameGetChild(list->frameId, GM_CTL_SKILL_LIST_CHILD_CARD), GM_CTL_SKILL_CARD_MSG_AGENT,
                     FrameMsgFromValue(agent), nullptr);
    for (const FrameId group : AllGroups(list))
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_AGENT, FrameMsgFromValue(agent), nullptr);
    // The other strategies ignore the agent, so their keys stay valid and their groups can remain.
    if (list->sortMethod == GM_CTL_SKILL_LIST_SORT_PROFESSION)
        Regroup(list);
    // The expansion states belong to the agent, so groups that stayed need the new agent's.
    ApplyGroupStates(list);
}

void Create(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const FrameId id = hdr->frameId;
    // Ownership passes to the frame through its param; the destroy message deletes the record.
    auto *list = new ListRecord;
    list->frameId = id;
    *hdr->param = reinterpret_cast<uintptr_t>(list);

    // Passed by address from the stack, so the view has to use it while it is being created.
    const CtlViewChild page{VIEW_PAGE_STYLE, CtlFrameListSelectProc, 0};
    const FrameId view = FrameCreate(id, VIEW_STYLE, GM_CTL_SKILL_LIST_CHILD_VIEW, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&page), nullptr);
    CtlViewSetWheelStep(view, WHEEL_STEP);
    // Installed while the page is still empty, so every group added later is placed by it.
    CtlFrameListSetSortFunc(CtlViewGetPage(view), GmCtlSkillListCompareGroups);
    FramePushClass(view, UiCtlPanelProc, 0);

    // The filter menu exists only on a sealed-deck mission; Layout skips it when it is missing.
    if (ConstSealedDeckIsSealedMission(MissionCliGetMissionId())) {
        const FrameId filter =
            FrameCreate(id, MENU_STYLE, GM_CTL_SKILL_LIST_CHILD_MENU_FILTER, GmCtlSkListMenuProc, 0, nullptr);
        FrameSendMsg(filter, GM_CTL_SKLIST_MENU_MSG_FILTER, FrameMsgFromValue(0), nullptr);
    }
    FrameCreate(id, MENU_STYLE, GM_CTL_SKILL_LIST_CHILD_MENU_SORT, GmCtlSkListMenuProc, 0, nullptr);
    FrameCreate(id, MENU_STYLE, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW, GmCtlSkListMenuProc, 0, nullptr);
    if (HasCard(list))
        FrameCreate(id, 0, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkillCardProc, 0, nullptr);
    FrameCreate(id, CAPTION_STYLE, GM_CTL_SKILL_LIST_CHILD_CAPTION, UiCtlTextProc, 0, nullptr);

    // The preferences may come from the server: a value out of range falls
    // back to the first method or mode.
    const uint32_t method = PrefGetValue(GM_CTL_SKILL_LIST_PREF_SORT);
    const uint32_t mode = PrefGetValue(GM_CTL_SKILL_LIST_PREF_VIEW);
    // Has to follow the creation of the view and menus, because both setters send messages to
    // them. An empty list makes the Regroup inside harmless.
    SetSortMethod(list, method < GM_CTL_SKILL_LIST_SORT_METHODS ? method : 0);
    SetViewMode(list, mode < GM_CTL_SKILL_LIST_VIEW_MODES ? mode : 0);

    // Registered last, when the strategy and view mode that UiNotify's handlers depend on are in
    // place.
    FrameRegisterMsg(id, UI_MSG_ATTRIB_CHANGED);
    FrameRegisterMsg(id, UI_MSG_PROFESSIONS);
    FrameRegisterMsg(id, UI_MSG_PREF_FLAG);
    FrameRegisterMsg(id, UI_MSG_PREF_VALUE);
    FrameRegisterMsg(id, UI_MSG_SKILL_LIST_GROUP_STATE);
}

// Works on a rectangle of free space that each placement shrinks. The menus and the caption share
// the top strip; then the rectangle starts afresh below the tallest menu, and the card and view
// divide the rest.
void Layout(const ListRecord *list, const FrameMsgSize *size) {
    const float w = size->width, h = size->height;
    if (w <= 0 || h <= 0)
        return;
    const FrameId id = list->frameId;
    FrameRect margins{0, 0, w, h};
    float menuHeight = 0;
    for (const int32_t code : {GM_CTL_SKILL_LIST_CHILD_MENU_VIEW, GM_CTL_SKILL_LIST_CHILD_MENU_SORT,
                               GM_CTL_SKILL_LIST_CHILD_MENU_FILTER}) {
        const FrameId menu = FrameGetChild(id, code);
        if (!menu)
            continue;
        FrameMarginsParams params{};
        // Each menu takes its room from what the one before left, and params.h comes back with its
        // height.
        FrameMarginsPlace(menu, PLACE_MENUS, &margins, &params);
        menuHeight = std::fmax(menuHeight, params.h);
    }
    FrameMarginsShrink(CAPTION_TOP, FrameMarginsParams::TOP, &margins);
    FrameMarginsPlace(FrameGetChild(id, GM_CTL_SKILL_LIST_CHILD_CAPTION), PLACE_CAPTION, &margins, nullptr);

    margins = {0, 0, w, h};
    FrameMarginsShrink(menuHeight, FrameMarginsParams::TOP, &margins);
    FrameMarginsShrink(MENU_GAP, FrameMarginsParams::TOP, &margins);
    if (HasCard(list)) {
        const FrameId card = FrameGetChild(id, GM_CTL_SKILL_LIST_CHILD_CARD);
        const FrameRect before = margins;
        // An earlier layout may have hidden the card, so it is shown again before the room is
        // measured.
        FrameShow(card, 1);
        FrameMarginsParams params{FrameMarginsParams::INPUT_HEIGHT, 0, CARD_HEIGHT, 0, 0, 0, 0};
        FrameMarginsPlace(card, PLACE_CARD, &margins, &params);
        FrameMarginsShrink(CARD_GAP, FrameMarginsParams::BOTTOM, &margins);
        // With menus 20 high, a height of 300 leaves 278, and the card's 145 and the gap of 3
        // bring that to 130, so the card stays. A height of 200 leaves only 30, so the card is
        // hidden and the view gets the full 178.
        if (margins.y1 - margins.y0 < CARD_MIN_ROOM) {
            margins = before;
            FrameShow(card, 0);
        }
    }
    FrameMarginsPlace(FrameGetChild(id, GM_CTL_SKILL_LIST_CHILD_VIEW), PLACE_FILL, &margins, nullptr);
}

// Handles a group's own notification, whose child code is the group's key code. Drag codes are
// translated into the list's codes for the parent, while their parameters pass through unchanged.
void GroupNotify(ListRecord *list, const FrameMsgNotify *n) {
    const auto code = uint32_t(n->childCode);
    switch (n->notifyCode) {
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED: {
        // A zero entry tells both the card and the parent that nothing is selected. The parent
        // gets its address and must not keep it, as it lives on this stack.
        const GmSkillListEntry none{0, 0};
        ShowOnCard(list, none);
        FrameNotifyParent(list->frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&none), 0);
        break;
    }
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE:
        FrameNotifyParent(list->frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, n->param1, n->param2);
        break;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY:
        FrameNotifyParent(list->frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_QUERY, n->param1, n->param2);
        break;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE:
        // Changes only the remembered state. The group opens or closes when
        // UI_MSG_SKILL_LIST_GROUP_STATE arrives in UiNotify.
        GmCtlSkillListContext().ToggleGroupState(list->agent, list->prefType, list->sortMethod, code);
        break;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_REPOSITION:
        FrameSendMsg(Groups(list), 81, FrameMsgFromValue(code), nullptr);
        break;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION: {
        const auto *entry = reinterpret_cast<const GmSkillListEntry *>(n->param1);
        ASSERTMSG(entry && entry->skillId, "selection.skillId");
        if (!entry)
            break;
        // The pointer belongs to the sender, so a copy keeps the values steady while the card and
        // the parent act on them. The parent may use it only during the call.
        const GmSkillListEntry copy = *entry;
        ShowOnCard(list, copy);
        FrameNotifyParent(list->frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&copy), 0);
        break;
    }
    default:
        break;
    }
}

// The message is eight words: two preference values, five flags in words 2 to 6, and the chosen
// filter in word 7. Adding a flag would run into word 7, so the array and that index have to
// change together.
void BroadcastSealedFilter(uint32_t value) {
    uint32_t words[8] = {PrefGetValue(UI_MSG_SKILL_LIST_SEALED_PREF_SEED),
                         PrefGetValue(UI_MSG_SKILL_LIST_SEALED_PREF_COUNT)};
    for (uint32_t i = 0; i < std::size(SEALED_PREF_FLAGS); ++i)
        words[2 + i] = PrefGetFlag(SEALED_PREF_FLAGS[i]);
    words[7] = value;
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_SEALED_FILTER, words, nullptr);
}

void ChildNotify(ListRecord *list, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case GM_CTL_SKILL_LIST_CHILD_VIEW:
        // The frame list wraps a group's notification in its own: param1 points at the inner one.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1)
            GroupNotify(list, reinterpret_cast<const FrameMsgNotify *>(n->param1));
        break;
    case GM_CTL_SKILL_LIST_CHILD_MENU_FILTER:
        if (n->notifyCode == GM_CTL_SKLIST_MENU_NOTIFY_VIEW)
            BroadcastSealedFilter(uint32_t(n->param1));
        break;
    // Only the preference is written here; the list sorts again when UI_MSG_PREF_VALUE reaches
    // UiNotify. The view menu below works the same way.
    case GM_CTL_SKILL_LIST_CHILD_MENU_SORT:
        if (n->notifyCode == GM_CTL_SKLIST_MENU_NOTIFY_SORT)
            PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, uint32_t(n->param1));
        break;
    case GM_CTL_SKILL_LIST_CHILD_MENU_VIEW:
        if (n->notifyCode == GM_CTL_SKLIST_MENU_NOTIFY_VIEW)
            PrefSetValue(GM_CTL_SKILL_LIST_PREF_VIEW, uint32_t(n->param1));
        break;
    case GM_CTL_SKILL_LIST_CHILD_CARD:
        // The card's drag codes go to the parent unchanged, unlike those of a group, which are
        // translated first.
        if (n->notifyCode == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE || n->notifyCode == GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY)
            FrameNotifyParent(list->frameId, n->notifyCode, n->param1, n->param2);
        break;
    default:
        break;
    }
}

void UiNotify(ListRecord *list, uint32_t msgId, const void *msg) {
    switch (msgId) {
    case UI_MSG_SKILL_LIST_GROUP_STATE: {
        const auto *s = static_cast<const UiMsgSkillListGroupState *>(msg);
        // Agent, preference type and sort method must all match, because a message meant for a
        // list with other settings can arrive here too.
        if (!s || s->agent != list->agent || s->prefType != list->prefType || s->sortMethod != list->sortMethod)
            break;
        if (const FrameId group = GroupOf(list, s->value))
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, FrameMsgFromValue(s->state), nullptr);
        break;
    }
    case UI_MSG_PREF_VALUE: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        if (!pref)
            break;
        // The message holds the preference id and then its value. A value out of range is ignored
        // and the current method kept, whereas Create falls back to 0.
        if (pref[0] == GM_CTL_SKILL_LIST_PREF_SORT && pref[1] < GM_CTL_SKILL_LIST_SORT_METHODS)
            SetSortMethod(list, pref[1]);
        else if (pref[0] == GM_CTL_SKILL_LIST_PREF_VIEW && pref[1] < GM_CTL_SKILL_LIST_VIEW_MODES)
            SetViewMode(list, pref[1]);
        else if (pref[0] == GM_CTL_SKILL_LIST_PREF_REFRESH && (list->listFlags & GM_CTL_SKILL_LIST_FLAG_REFRESH_ON_PREF_16))
            Refresh(list);
        break;
    }
    case UI_MSG_PROFESSIONS: {
        const auto *agent = static_cast<const uint32_t *>(msg);
        // New professions alter the sort codes and titles of the profession groups, which are
        // fixed when a group is created, so the groups are rebuilt.
        if (agent && *agent == list->agent && list->sortMethod == GM_CTL_SKILL_LIST_SORT_PROFESSION)
            Regroup(list);
        break;
    }
    case UI_MSG_PREF_FLAG: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        if (pref && pref[0] == GM_CTL_SKILL_LIST_PREF_FLAG_FILTER &&
            (list->listFlags & GM_CTL_SKILL_LIST_FLAG_REFRESH_ON_FILTER))
            Refresh(list);
        break;
    }
    case UI_MSG_ATTRIB_CHANGED: {
        const auto *change = static_cast<const CharCliAttribChanged *>(msg);
        // Matters only for the list's own agent, and only while the filter preference is on.
        if (change && change->agent == list->agent && PrefGetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_FILTER))
            Refresh(list);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Creation and destruction are handled first because the record does not exist before the one or
// after the other. On destruction the param is cleared, so the lookup below finds nothing and the
// default handler finishes the message.
int32_t GmCtlSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (ListRecord *list = Record(hdr)) {
            delete list;
            *hdr->param = 0;
        }
        break;
    default:
        break;
    }
    ListRecord *list = Record(hdr);
    if (!list)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(list, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        Layout(list, static_cast<const FrameMsgSize *>(msg));
        return 0;
    // Claims all the room offered. The message is const, but size points at the caller's storage,
    // which receives the answer.
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        // Parked entries have to go as well, or the next refresh would bring them back.
        list->pending.clear();
        FrameSendMsg(Groups(list), 70, nullptr, nullptr);
        return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD: {
        const auto *entry = static_cast<const GmSkillListEntry *>(msg);
        ASSERTMSG(entry && entry->skillId, "entry.skillId");
        if (entry && entry->skillId)
            AddEntry(list, *entry);
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        RemoveEntry(list, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *static_cast<uint32_t *>(out) = CtlFrameListIsEmpty(Groups(list)) && list->pending.empty() ? 1 : 0;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *static_cast<GmSkillListEntry *>(out) = Selection(list);
        return 0;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        ASSERTMSG(out, "copyCount");
        ASSERTMSG(list->strategy, "m_groupingStrategy");
        const uint32_t skill = uint32_t(FrameMsgValue(msg));
        // Stays 0 when the skill has no group; copies parked outside the groups are added below.
        uint32_t count = 0;
        if (const FrameId group = GroupOf(list, GroupCode(list, skill)))
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, FrameMsgFromValue(skill), &count);
        for (const GmSkillListEntry &entry : list->pending)
            count += entry.skillId == skill ? 1 : 0;
        *static_cast<uint32_t *>(out) = count;
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        Select(list, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_MSG_AGENT:
        SetAgent(list, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_MSG_LIST_FLAGS:
        // The record starts with all flags set, so sending any other value causes a refresh.
        if (uint32_t(FrameMsgValue(msg)) != list->listFlags) {
            list->listFlags = uint32_t(FrameMsgValue(msg));
            Refresh(list);
        }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_PREF_TYPE: {
        const uint32_t type = uint32_t(FrameMsgValue(msg));
        // The NONE value is itself legal, hence the inclusive bound.
        ASSERTMSG(type <= GM_CTL_SKILL_LIST_PREF_TYPE_NONE, "prefType <= GM_CTL_SKILL_LIST_PREF_TYPES");
        if (type <= GM_CTL_SKILL_LIST_PREF_TYPE_NONE && type != list->prefType) {
            list->prefType = type;
            ApplyGroupStates(list);
        }
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_CAPTION:
        CtlTextSetCodedText(FrameGetChild(hdr->frameId, GM_CTL_SKILL_LIST_CHILD_CAPTION),
                            static_cast<const char16_t *>(msg));
        return 0;
    // These break instead of returning, so the default handler sees them too.
    case UI_MSG_SKILL_LIST_GROUP_STATE:
    case UI_MSG_PREF_VALUE:
    case UI_MSG_PROFESSIONS:
    case UI_MSG_PREF_FLAG:
    case UI_MSG_ATTRIB_CHANGED:
        UiNotify(list, hdr->msgId, msg);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The preference type goes last, so the expansion states it applies are looked up under the new
// agent.
void GmCtlSkillListSetUp(FrameId list, uint32_t listFlags, uint32_t agent, uint32_t prefType) {
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_LIST_FLAGS, FrameMsgFromValue(int32_t(listFlags)), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, FrameMsgFromValue(int32_t(prefType)), nullptr);
}

// Without a list frame, the result is the same {0, 0} as for a list with nothing selected.
GmSkillListEntry GmCtlSkillListGetSelection(FrameId list) {
    GmSkillListEntry selection{0, 0};
    if (list)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}
