/*
 * Runs the deck builder dialog and the panels inside it: the skill list with its bar, the
 * descriptive view of the bar, and the attribute panel. A roster selection reaches DeckEdit, which
 * passes the agent to the children by message and then broadcasts it. The panels keep little more
 * than that agent id and read skills, professions and attributes again from the client stores when
 * a broadcast says they changed. The choice between list and descriptive view lives in a
 * preference flag: clicks write the flag, and the builder switches when the preference message
 * comes back. Each procedure handles creation first, since its instance does not exist before
 * that.
 */
#include "ui/game/skills/gmdeck.h"

#include <algorithm>

#include "account/cli/acctclictx.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "comm/commcli.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlsmall.h"
#include "ui/controls/uictltextshy.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistentry.h"
#include "ui/game/gmcontext.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/templates/templatesskilllist.h"
#include "ui/game/attributes/attrib.h"

namespace {

using P = FrameMarginsParams;

// One bit per profession, with bit 0 for profession 0; a count of 4 would give 0xF.
constexpr uint32_t ALL_PROFESSIONS = (1u << CHAR_PROFESSIONS) - 1;
// The count used when a new seed arrives on its own, without the other sealed settings.
constexpr uint32_t SEALED_NEW_COUNT = 20;
// From this deck size on, the profession filter applies even when all professions were asked for.
constexpr uint32_t SEALED_DECK_LIMIT = 1001;
// Either this mission flag or the mission type below makes GmDeckListedSkill swap skills for their
// linked ones.
constexpr uint32_t MISSION_FLAG_VARIANTS = 0x40000;
constexpr uint32_t MISSION_TYPE_VARIANTS = 4;
// A skill with either flag is left out of a hero's list.
constexpr uint32_t HERO_EXCLUDED_FLAGS = SKILLFLAG_RESTRICTED_MAP | SKILLFLAG_RESTRICTED;
constexpr uint32_t BAR_STYLES = SKILL_BAR_STYLE_ONE_ROW | SKILL_SLOT_STYLE_ALWAYS_TIP | 0x100;
constexpr uint32_t LIST_STYLES = 0x1100;
constexpr uint32_t LIST_PREF_TYPE = 1;
constexpr uint32_t NOTE_STYLE = 0x24100;
constexpr uint32_t TOGGLE_STYLE = 0x18000;
constexpr uint32_t ART_STYLE = 0x300;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_FONT_FLAGS = 16;
constexpr uint32_t ATTRIB_LIST_STYLE = 0x1300;
constexpr uint32_t ATTRIB_HEADER_STYLE = 0x300;
constexpr uint32_t DESCRIBE_IMAGE_STYLE = 0x300;
constexpr uint32_t DESCRIBE_COLOR = 0xFFB0B0B0;
// Ids from 0x10000000 up are broadcasts. The procedures below take them on a branch of their own
// and return 1 for them instead of passing them to FrameDefProc.
constexpr uint32_t MSG_PROFESSION_BITS = 0x1000004D;
constexpr uint32_t MSG_PROFESSIONS = 0x1000004E;
constexpr uint32_t MSG_SKILLS_CHANGED = 0x10000030;
constexpr uint32_t MSG_DESCRIPTIONS_CHANGED = 0x10000065;
constexpr uint32_t MSG_ATTRIB_POINTS = 0x1000002E;
constexpr uint32_t MSG_ATTRIB_POINTS_TOTAL = 0x1000002F;
constexpr uint32_t PREF_SKILL_DESCRIPTIONS = 50;
constexpr float SPACE_ROSTER = 3, SPACE_LABEL = 10, SPACE_LIST = 5, SPACE_ATTRIB = 6;
constexpr float SPACE_BAR = 2, SPACE_TOGGLE = 4;

// Packs a plain number into the message pointer itself. The receiving side must take it back with
// CtlMsgArg and must not dereference it.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Reads the i-th 32-bit word of a message, or 0 when there is no message. The length is not
// checked, so the caller must know that the message has that many words.
uint32_t Word(const void *msg, uint32_t i) {
    return msg ? static_cast<const uint32_t *>(msg)[i] : 0;
}

// Before the first map the current mission is none of the table's.
bool MissionKnown() {
    return MissionCliGetMissionId() < MISSIONS;
}

// The table check comes first, so the chapter is not asked for while the mission id is out of
// range.
bool Chapter5() {
    return MissionKnown() && MissionCliIsChapter5Mission();
}

// Map 0 counts as an outpost. Changing the secondary profession, dragging skills and removing them
// from the bar all depend on this.
bool InOutpost() {
    return MissionCliGetMap() == 0;
}

// Agent 0 stands for no agent, so it must not match even if the controlled id is 0 as well.
bool IsController(uint32_t agent) {
    return agent && agent == CharCliAgentGetControlled();
}

bool IsHero(uint32_t agent) {
    return agent && CharCliHeroGetOnAgent(agent) != HERO_UNUSED;
}

// An unknown profession gives text id 0 instead of a lookup with a number out of range.
uint32_t ProfessionName(uint32_t profession) {
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionNameId(profession) : 0;
}

// The agent's coded name; "None" without one.
const char16_t *AgentName(uint32_t agent) {
    const char16_t *name = agent ? CharCliAgentGetName(agent) : nullptr;
    // An empty name is treated like a missing one.
    return name && name[0] ? name : TextEncodeId(GM_DECK_TEXT_NONE);
}

// The deck builder word of an agent: 0 for the controlled character, i + 1
// for the hero at position i of the hero enumeration; false for any other.
bool WordIndex(uint32_t agent, uint32_t *index) {
    if (IsController(agent)) {
        *index = 0;
        return true;
    }
    uint32_t cursor = 0;
    // Word 0 belongs to the controlled character, so the loop stops one short of the array size
    // and i + 1 stays a valid index. The second hero enumerated gets word 2.
    for (uint32_t i = 0; i + 1 < GM_DECK_BUILDER_WORDS; ++i) {
        const CharCliHeroActive *hero = CharCliHeroEnum(&cursor);
        if (!hero)
            break;
        if (hero->agent == agent) {
            *index = i + 1;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- builder

struct Build {
    FrameId frame;
    uint32_t agent;
    // A seed of 0 means no sealed deck, and the controlled character's owned skills are listed
    // instead.
    GmDeckSealed sealed;
};

FrameId BuildChild(const Build *b, int32_t code) {
    return FrameGetChild(b->frame, code);
}

// Remembers the list's selected skill in the game context, in the word that belongs to the current
// agent. It does nothing without a context or a list, or for an agent that has no word.
void SaveSelection(const Build *b) {
    uint32_t index = 0;
    GmContext *context = GmContextGet();
    const FrameId list = BuildChild(b, GM_DECK_BUILD_CHILD_LIST);
    if (!context || !list || !WordIndex(b->agent, &index))
        return;
    context->deckBuilderWords[index] = GmCtlSkillListGetSelection(list).skillId;
}

// Selects the skill last saved for this agent, provided the list holds it now.
void RestoreSelection(const Build *b) {
    uint32_t index = 0;
    const GmContext *context = GmContextGet();
    const FrameId list = BuildChild(b, GM_DECK_BUILD_CHILD_LIST);
    if (!context || !list || !WordIndex(b->agent, &index))
        return;
    const uint32_t skill = context->deckBuilderWords[index];
    // The word outlives this dialog, so it is checked again here: 0 means nothing was saved, and
    // an id past the skill table is ignored.
    if (!skill || skill >= SKILLS)
        return;
    // Asking for the copy count first avoids selecting a skill that is no longer listed, for
    // instance after the agent's professions changed.
    uint32_t copies = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, Value(skill), &copies);
    if (copies)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, Value(skill), nullptr);
}

// Shows the children that belong to the view named by the preference flag and hides the others. It
// reads which notes exist, so it must run after the empty note was made or destroyed.
void ApplyViewMode(const Build *b) {
    const bool listView = PrefGetFlag(GM_DECK_PREF_LIST_VIEW) != 0;
    const FrameId empty = BuildChild(b, GM_DECK_BUILD_CHILD_EMPTY);
    FrameShow(BuildChild(b, GM_DECK_BUILD_CHILD_DESCRIBE), !listView);
    FrameShow(BuildChild(b, GM_DECK_BUILD_CHILD_BAR), listView);
    // The empty note takes the place of the list, so the two are never shown together here.
    FrameShow(BuildChild(b, GM_DECK_BUILD_CHILD_LIST), listView && !empty);
    if (empty)
        FrameShow(empty, listView);
    if (const FrameId locked = BuildChild(b, GM_DECK_BUILD_CHILD_LOCKED))
        FrameShow(locked, listView);
    const FrameId toggle = BuildChild(b, GM_DECK_BUILD_CHILD_TOGGLE);
    // The toggle stays visible in both views, and its checked state follows the flag rather than
    // the click.
    FrameShow(toggle, 1);
    FrameSendMsg(toggle, CTLBTN_MSG_SET_CHECKED, Value(listView ? 1 : 0), nullptr);
    // BuildLayout arranges different children in each view, so switching needs a new layout pass.
    FrameInvalidateLayout(b->frame);
}

// Adds one entry for the skill, swapped for its linked one where the mission calls for that.
// Collected lists and single broadcast skills both come through here, so they are swapped alike.
void AddSkill(FrameId list, uint32_t skill) {
    const GmSkillListEntry entry{GmDeckListedSkill(skill), 0};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
}

// Builds the list anew from the current agent and sealed settings. The order matters: entries
// first, then the empty note that depends on them, then the view mode that depends on the note,
// and the selection last, because it needs the entries in place.
void Refill(Build *b) {
    const FrameId id = b->frame;
    const FrameId list = BuildChild(b, GM_DECK_BUILD_CHILD_LIST);
    if (!list)
        return;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    std::vector<uint32_t> skills;
    // Agent 0 never reaches the collector; the list just stays empty and gets its note.
    if (b->agent && GmDeckCollectSkills(b->agent, b->sealed, &skills))
        for (const uint32_t skill : skills)
            AddSkill(list, skill);
    uint32_t empty = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    const FrameId note = BuildChild(b, GM_DECK_BUILD_CHILD_EMPTY);
    // The note is made or destroyed only when the list turns from filled to empty or back, so its
    // existence tells the rest of the builder whether the list is empty.
    if (empty && !note) {
        const FrameId made = FrameCreate(id, NOTE_STYLE, GM_DECK_BUILD_CHILD_EMPTY, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(TextEncodeId(GM_DECK_TEXT_EMPTY)), nullptr);
        FrameSetLayer(made, 1);
    } else if (!empty && note) {
        FrameDestroy(note);
    }
    ApplyViewMode(b);
    RestoreSelection(b);
}

// Moves the whole builder to another agent: view, bar, list, caption and entries.
void BuildEdit(Build *b, uint32_t agent) {
    // Must come before the agent changes, since the word to save into is worked out from the old
    // agent.
    SaveSelection(b);
    b->agent = agent;
    FrameSendMsg(BuildChild(b, GM_DECK_BUILD_CHILD_DESCRIBE), GM_DECK_DESCRIBE_MSG_AGENT, Value(agent), nullptr);
    FrameSendMsg(BuildChild(b, GM_DECK_BUILD_CHILD_BAR), SKILL_BAR_MSG_AGENT, Value(agent), nullptr);
    const FrameId list = BuildChild(b, GM_DECK_BUILD_CHILD_LIST);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_AGENT, Value(agent), nullptr);
    const char16_t *name = agent ? CharCliAgentGetName(agent) : nullptr;
    // With a name the caption embeds it as coded text; without one it embeds the id of the "None"
    // text.
    const char16_t *header =
        name ? TextEncode(GM_DECK_TEXT_LIST_HEADER, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE)
             : TextEncode(GM_DECK_TEXT_LIST_HEADER, TEXT_PARAM_ID1, GM_DECK_TEXT_NONE, TEXT_PARAM_NONE);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CAPTION, header, nullptr);
    Refill(b);
}

// Creates the children and fills them once with no agent. The real agent arrives later through
// GM_DECK_BUILD_MSG_AGENT, sent by the dialog.
void BuildCreate(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    Build *b = CtlInstanceCreate<Build>(hdr, Build{id, 0, GmDeckSealed{}});
    const bool chapter5 = Chapter5();
    const FrameId toggle = FrameCreate(id, TOGGLE_STYLE, GM_DECK_BUILD_CHILD_TOGGLE, UiCtlBtnProc, 0, nullptr);
    FrameSetLayer(toggle, 1);
    FrameCreate(id, 0, GM_DECK_BUILD_CHILD_DESCRIBE, GmDeckDescribeProc, 0, nullptr);
    FrameCreate(id, BAR_STYLES, GM_DECK_BUILD_CHILD_BAR, GmSkillBarProc, 0, nullptr);
    const FrameId list = FrameCreate(id, LIST_STYLES, GM_DECK_BUILD_CHILD_LIST, GmCtlSkillListProc, 0, nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, Value(LIST_PREF_TYPE), nullptr);
    // Outside sealed missions the settings keep their defaults, so stored sealed preferences have
    // no effect there.
    if (ConstSealedDeckIsSealedMission(MissionCliGetMissionId())) {
        b->sealed.seed = PrefGetValue(GM_DECK_PREF_SEALED_SEED);
        b->sealed.count = PrefGetValue(GM_DECK_PREF_SEALED_COUNT);
        for (uint32_t i = 0; i < 5; ++i)
            b->sealed.options[i] = PrefGetFlag(GM_DECK_PREF_SEALED_FLAG_FIRST + i);
    }
    if (b->sealed.seed)
        CommPostCodedText(GM_DECK_SEALED_CHANNEL, TextEncodeId(GM_DECK_TEXT_SEALED));
    // Away from an outpost a note is created as well; BuildLayout lays it over the skill bar.
    if (!InOutpost()) {
        const FrameId locked =
            FrameCreate(id, NOTE_STYLE, GM_DECK_BUILD_CHILD_LOCKED, UiCtlTextShyProc,
                        reinterpret_cast<uintptr_t>(
                            TextEncodeId(chapter5 ? GM_DECK_TEXT_LOCKED_CHAPTER5 : GM_DECK_TEXT_LOCKED)),
                        nullptr);
        FrameSetLayer(locked, 1);
        FrameSendMsg(locked, UI_CTL_TEXT_SHY_MSG_WATCH, Value(2), nullptr);
    }
    // With agent 0 this creates the empty note and applies the view mode, so the first layout
    // already finds the right children shown.
    Refill(b);
    for (const uint32_t msgId : {MSG_PROFESSIONS, UI_MSG_SKILL_COPY_ADDED, UI_MSG_SKILLBAR_CHANGED,
                                 UI_MSG_SKILLS_OWNED_CHANGED, UI_MSG_SKILL_COPY_REMOVED, UI_MSG_ACCOUNT_SKILL_UNLOCKED,
                                 UI_MSG_ACCOUNT_SKILLS_RESET, UI_MSG_PREF_FLAG, GM_DECK_MSG_SEALED_SEED,
                                 UI_MSG_SKILL_LIST_SEALED_FILTER})
        FrameRegisterMsg(id, msgId);
}

// Brings the list up to date after a change in the stores. Owned copies concern the controlled
// character and account unlocks concern heroes, so the cases first check which kind of agent is
// being edited. Single additions and removals go straight to the list, while wider changes refill
// it.
void BuildBroadcast(Build *b, uint32_t msgId, const void *msg) {
    const FrameId list = BuildChild(b, GM_DECK_BUILD_CHILD_LIST);
    switch (msgId) {
    // A hero's skills are filtered by its professions, so a change there can add or drop many
    // entries.
    case MSG_PROFESSIONS:
        if (IsHero(b->agent) && Word(msg, 0) == b->agent)
            Refill(b);
        return;
    case UI_MSG_SKILL_COPY_ADDED:
        if (IsController(b->agent) && list)
            AddSkill(list, Word(msg, 0));
        return;
    case UI_MSG_ACCOUNT_SKILL_UNLOCKED:
        if (IsHero(b->agent) && list)
            AddSkill(list, Word(msg, 0));
        return;
    // In chapter 5 missions the list is made from the bar itself, so a bar change is a list
    // change.
    case UI_MSG_SKILLBAR_CHANGED:
        if (Chapter5() && Word(msg, 0) == b->agent)
            Refill(b);
        return;
    case UI_MSG_SKILLS_OWNED_CHANGED:
        if (IsController(b->agent))
            Refill(b);
        return;
    case UI_MSG_ACCOUNT_SKILLS_RESET:
        if (IsHero(b->agent))
            Refill(b);
        return;
    case UI_MSG_SKILL_COPY_REMOVED:
        if (IsController(b->agent) && list)
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, Value(Word(msg, 0)), nullptr);
        return;
    case GM_DECK_MSG_SEALED_SEED:
        // This message brings just a seed, so the count becomes 20 and the five options are
        // switched on. The all-professions setting is read from the old value before the
        // assignment and so survives.
        b->sealed = GmDeckSealed{Word(msg, 0), SEALED_NEW_COUNT, {1, 1, 1, 1, 1}, b->sealed.allProfessions};
        Refill(b);
        return;
    case UI_MSG_SKILL_LIST_SEALED_FILTER:
        // The filter message holds eight words: seed, count, the five options in words 2 to 6, and
        // all professions in word 7. Without a message the old settings stay, rather than being
        // overwritten with zeros.
        if (!msg)
            return;
        b->sealed.seed = Word(msg, 0);
        b->sealed.count = Word(msg, 1);
        for (uint32_t i = 0; i < 5; ++i)
            b->sealed.options[i] = Word(msg, 2 + i);
        b->sealed.allProfessions = Word(msg, 7);
        Refill(b);
        return;
    case UI_MSG_PREF_FLAG:
        // Other preference flags do not affect the view.
        if (Word(msg, 0) == GM_DECK_PREF_LIST_VIEW)
            ApplyViewMode(b);
        return;
    default:
        return;
    }
}

void BuildNotify(Build *b, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case GM_DECK_BUILD_CHILD_TOGGLE:
        // The click only flips the flag. The view changes when UI_MSG_PREF_FLAG reaches
        // BuildBroadcast, so a change of the flag from elsewhere takes the same path.
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            PrefSetFlag(GM_DECK_PREF_LIST_VIEW, !PrefGetFlag(GM_DECK_PREF_LIST_VIEW));
        return;
    case GM_DECK_BUILD_CHILD_LIST:
        // For both drag questions param1 holds the address that receives the answer, so a zero
        // there means nobody is waiting for one.
        if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE && n->param1) {
            // The entry asks for one float; the bar answers with its slot's width and height.
            FrameSize slot{0, 0};
            FrameSendMsg(BuildChild(b, GM_DECK_BUILD_CHILD_BAR), SKILL_BAR_MSG_GET_SLOT_SIZE, nullptr, &slot);
            // A width of 0 means no usable answer, and the asker's own value is left alone.
            if (slot.w > 0)
                *reinterpret_cast<float *>(n->param1) = slot.w;
        } else if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_DRAG_QUERY && n->param1) {
            *reinterpret_cast<uint32_t *>(n->param1) = InOutpost() ? 1 : 0;
        }
        return;
    default:
        return;
    }
}

// Places a child against the edges named in the flags and returns its height. Missing and hidden
// children take no room and leave the margins alone, so the ones placed after them close the gap.
float PlaceChild(FrameId child, uint32_t flags, FrameRect *m) {
    if (!child || !FrameIsShown(child))
        return 0;
    P params{};
    FrameMarginsPlace(child, flags, m, &params);
    return params.h;
}

// Turns corners into position and size: {10, 20, 110, 60} becomes position 10, 20 and size 100 by
// 40.
void PlaceAt(FrameId child, const FrameRect &r) {
    if (child)
        FrameSetRect(child, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
}

// Divides the panel between the children of the current view. The list view stacks upwards from
// the bottom: bar, toggle, then the list in what remains. The descriptive view has the toggle on
// top and the slot rows below it.
void BuildLayout(const Build *b, const FrameMsgSize *size) {
    FrameRect m = size->rect;
    const FrameId toggle = BuildChild(b, GM_DECK_BUILD_CHILD_TOGGLE);
    if (PrefGetFlag(GM_DECK_PREF_LIST_VIEW)) {
        // The bar is placed in a copy that covers just the lower half, so it is fitted to that
        // half while m still describes the whole panel. With m from 0 to 400, the copy runs from 0
        // to 200.
        FrameRect lower = m;
        lower.y1 = m.y0 + (m.y1 - m.y0) / 2;
        const FrameId bar = BuildChild(b, GM_DECK_BUILD_CHILD_BAR);
        P barParams{};
        FrameMarginsPlace(bar, P::BOTTOM | P::CENTER | P::CONSUME_V, &lower, &barParams);
        const FrameRect barRect{barParams.x, barParams.y, barParams.x + barParams.w, barParams.y + barParams.h};
        PlaceAt(BuildChild(b, GM_DECK_BUILD_CHILD_LOCKED), barRect);
        // What remains starts at the bar's upper edge: a bar from 0 to 60 leaves 60 to 400 for the
        // toggle and the list.
        m.y0 = barRect.y1;
        P toggleParams{};
        FrameMarginsPlace(toggle, P::BOTTOM | P::CENTER | P::CONSUME_V, &m, &toggleParams);
        FrameMarginsShrink(SPACE_BAR, P::BOTTOM, &m);
        PlaceChild(BuildChild(b, GM_DECK_BUILD_CHILD_LIST), P::FILL_H | P::FILL_V, &m);
        // The list was placed without a consume flag, so m is still the list's area and the note
        // covers exactly that.
        PlaceAt(BuildChild(b, GM_DECK_BUILD_CHILD_EMPTY), m);
        return;
    }
    PlaceChild(toggle, P::CENTER | P::TOP | P::CONSUME_V, &m);
    FrameMarginsShrink(SPACE_TOGGLE, P::TOP, &m);
    PlaceChild(BuildChild(b, GM_DECK_BUILD_CHILD_DESCRIBE), P::FILL_H | P::FILL_V, &m);
}

// ---------------------------------------------------------------- descriptive view

struct Describe {
    uint32_t agent;
};

// Fills icon and text of each slot from the agent's bar. Slot s uses child s for the image and
// child SKILL_BAR_SLOTS + s for the text, the numbering that GmDeckDescribeProc sets up on
// creation.
void DescribeRebuild(FrameId id, const Describe *d) {
    const bool chapter5 = Chapter5();
    for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        // Both start at 0, so a view without an agent shows empty slots.
        uint32_t skill = 0, copy = 0;
        if (d->agent)
            CharCliSkillbarGetSkill(d->agent, slot, &skill, &copy);
        const FrameId image = FrameGetChild(id, int32_t(slot));
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_AGENT, Value(d->agent), nullptr);
        // An id beyond the skill table is shown as an empty slot.
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(skill < SKILLS ? skill : 0), nullptr);
        const char16_t *body = nullptr;
        if (skill && skill < SKILLS) {
            // The attribute is looked up only when the agent has attribute state and the skill
            // names a valid attribute. Otherwise the level is 0.
            const CharCliAttribEntry *attrib = d->agent && CharCliAttribHasState(d->agent) &&
                                                       ConstSkillGet(skill).attribute < CHAR_ATTRIBS
                                                   ? CharCliAttribGet(d->agent, ConstSkillGet(skill).attribute)
                                                   : nullptr;
            const uint32_t level = attrib ? attrib->value : 0;
            // Without an agent there is no level to describe the skill at, so the general
            // description is used.
            const char16_t *description =
                d->agent ? GmSkillGetDescriptionAtLevel(skill, level) : GmSkillGetDescription(skill);
            const char16_t *name = TextEncodeId(ConstSkillGet(skill).nameId);
            // The slot text's template marks the name up as a label.
            body = TextEncode(GM_DECK_TEXT_SLOT, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                              description ? description : TextEncodeId(TEXT_BUILTIN_EMPTY), TEXT_PARAM_NONE);
        } else {
            body = TextEncodeId(chapter5 ? GM_DECK_TEXT_NO_SKILL_CHAPTER5 : GM_DECK_TEXT_NO_SKILL);
        }
        const FrameId text = FrameGetChild(id, int32_t(SKILL_BAR_SLOTS + slot));
        FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &DESCRIBE_COLOR, nullptr);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_CODED_TEXT, body, nullptr);
    }
}

// Rows of icon and text; the icon a square of three font heights plus 4.
float DescribeRows(FrameId id, float width, bool place, const FrameRect &area) {
    const float font = FrameGetFontHeight(id);
    // With a font height of 12 the icon is 40 and the text starts at 43, so a width of 300 leaves
    // 257 for the text.
    const float icon = 3 * font + 4;
    const float textX = icon + font / 4;
    // Frame y grows upwards, so the rows start at the upper edge and top moves down.
    float top = area.y1, total = 0;
    for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        const FrameId image = FrameGetChild(id, int32_t(slot));
        const FrameId text = FrameGetChild(id, int32_t(SKILL_BAR_SLOTS + slot));
        // A panel narrower than the icon gives width 0 instead of a negative one.
        const float textW = std::max(0.0f, width - textX);
        const float textH = FrameGetPreferredSize(text, textW, 0).h;
        const float row = std::max(icon, textH);
        // The measuring pass runs the same loop without moving anything, so the height asked for
        // and the rows placed later agree.
        if (place) {
            FrameSetRect(image, {area.x0, top - icon}, {icon, icon});
            FrameSetRect(text, {area.x0 + textX, top - textH}, {textW, textH});
        }
        // One font height separates two rows, and nothing is added before the first. Three rows of
        // 40 at font height 12 give 40 + 52 + 52 = 144.
        total += row + (slot ? font : 0);
        top -= row + font;
    }
    return total;
}

// ---------------------------------------------------------------- attribute panel

struct AttribPanel {
    uint32_t agent;
};

// Writes the available and total attribute points into the header, child 1. Without an agent, or
// before its attribute state exists, the header says "None".
void AttribHeader(FrameId id, const AttribPanel *panel) {
    const FrameId header = FrameGetChild(id, 1);
    const char16_t *text =
        panel->agent && CharCliAttribHasState(panel->agent)
            ? TextEncode(GM_DECK_TEXT_ATTRIB_POINTS, TEXT_PARAM_NUM1, CharCliAttribGetPointsAvail(panel->agent),
                         TEXT_PARAM_NUM1 + 1, CharCliAttribGetPointsTotal(panel->agent), TEXT_PARAM_NONE)
            : TextEncodeId(GM_DECK_TEXT_NONE);
    CtlTextSetCodedText(header, text);
}

// ---------------------------------------------------------------- dialog

struct Deck {
    FrameId frame;
    // 0 while no agent is chosen. DeckEdit compares against it to skip work when the agent stays
    // the same.
    uint32_t agent;
};

FrameId DeckChild(const Deck *d, int32_t code) {
    return FrameGetChild(d->frame, code);
}

// Fills the secondary profession list for the current agent and selects the present one. Each item
// carries its profession number as data, which DeckNotify reads back when the user picks it.
void RebuildProfessions(const Deck *d) {
    const FrameId list = DeckChild(d, GM_DECK_CHILD_PROFESSION);
    if (!list)
        return;
    FrameSendMsg(list, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    std::vector<uint32_t> professions;
    const uint32_t agent = d->agent;
    const bool hero = IsHero(agent);
    // When the choices are refused the list stays empty, and the count check at the end then
    // disables it.
    if (agent && GmDeckProfessionChoices(agent, &professions)) {
        const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
        const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
        const CharCliHeroData *data = hero ? CharCliHeroDataGet(CharCliHeroGetOnAgent(agent)) : nullptr;
        int32_t selected = -1;
        for (const uint32_t p : professions) {
            // A real profession is shown as a pair with the primary. Profession 0 shows the
            // primary alone, or "None" when that is 0 too.
            const char16_t *text = p ? TextEncode(GM_DECK_TEXT_PROFESSIONS, TEXT_PARAM_ID1, ProfessionName(primary),
                                                  TEXT_PARAM_ID1 + 1, ProfessionName(p), TEXT_PARAM_NONE)
                                     : TextEncodeId(primary ? ProfessionName(primary) : GM_DECK_TEXT_NONE);
            if (hero) {
                // Missing hero data counts as locked.
                const uint32_t suffix = data && data->option ? GM_DECK_TEXT_HERO_OPEN : GM_DECK_TEXT_HERO_LOCKED;
                text = TextEncode(TEXT_BUILTIN_STR1_STR2, TEXT_PARAM_CODED1, text, TEXT_PARAM_CODED1 + 1,
                                  TextEncodeId(suffix), TEXT_PARAM_NONE);
            }
            CtlDropListAddItem(list, text, p);
            // The item was just added at the end, so its index is the count minus one.
            if (p == secondary)
                selected = int32_t(CtlDropListGetCount(list)) - 1;
        }
        if (selected >= 0)
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, Value(uint32_t(selected)), nullptr);
    }
    // With a single item there is nothing to choose, and away from an outpost the profession
    // cannot be changed.
    FrameEnable(list, InOutpost() && CtlDropListGetCount(list) > 1);
}

// Switches the dialog to another agent and tells the children about it, then the rest of the
// interface.
void DeckEdit(Deck *d, uint32_t agent) {
    // A repeated selection stops here. That also covers creation, where the roster's own
    // notification may already have set the agent that DeckCreate passes in.
    if (agent == d->agent)
        return;
    // Stored before the calls below, because RebuildProfessions reads the agent from d.
    d->agent = agent;
    const bool chapter5 = Chapter5();
    // Message 70 is the attribute panel's own agent message, handled in GmDeckAttribPanelProc; the
    // two numbers must match.
    if (const FrameId panel = DeckChild(d, GM_DECK_CHILD_ATTRIBUTES))
        FrameSendMsg(panel, 70, Value(agent), nullptr);
    FrameSendMsg(DeckChild(d, GM_DECK_CHILD_BUILDER), GM_DECK_BUILD_MSG_AGENT, Value(agent), nullptr);
    if (const FrameId templates = DeckChild(d, GM_DECK_CHILD_TEMPLATES))
        FrameSendMsg(templates, TEMPLATE_SKILL_LIST_MSG_AGENT, Value(agent), nullptr);
    RebuildProfessions(d);
    const char16_t *title = TextEncodeId(chapter5 ? GM_DECK_TEXT_TITLE_CHAPTER5 : GM_DECK_TEXT_TITLE);
    const FrameId roster = DeckChild(d, GM_DECK_CHILD_ROSTER);
    // The agent's name joins the title only while the roster is shown, so chapter 5 missions keep
    // the plain title.
    if (agent && roster && FrameIsShown(roster))
        title = TextEncode(GM_DECK_TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, title, TEXT_PARAM_CODED1 + 1,
                           AgentName(agent), TEXT_PARAM_NONE);
    FrameSetTitle(d->frame, title);
    // Sent last, when the dialog's children already show the new agent. Agent 0 in this message is
    // also what closing the dialog sends.
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT, &agent, nullptr);
}

// Builds the dialog, picks the starting agent through the roster and registers for broadcasts. The
// wanted agent may be 0, which leaves the choice to the roster.
void DeckCreate(const FrameMsgHdr *hdr, uint32_t wanted) {
    const FrameId id = hdr->frameId;
    Deck *d = CtlInstanceCreate<Deck>(hdr, Deck{id, 0});
    const bool chapter5 = Chapter5();
    FrameCreate(id, 0, GM_DECK_CHILD_ATTRIBUTES, GmDeckAttribPanelProc, 0, nullptr);
    FrameCreate(id, 0, GM_DECK_CHILD_PROFESSION, UiCtlDropListProc, 0, nullptr);
    FrameCreate(id, ART_STYLE, GM_DECK_CHILD_ART, UiCtlBarProc, 0, nullptr);
    const FrameId label = FrameCreate(id, 0, GM_DECK_CHILD_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(GM_DECK_TEXT_LABEL)), nullptr);
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &LABEL_COLOR, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, Value(LABEL_FONT_FLAGS), nullptr);
    const FrameId roster = FrameCreate(id, 0, GM_DECK_CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
    FrameCreate(id, 0, GM_DECK_CHILD_BUILDER, GmDeckBuildProc, 0, nullptr);
    const FrameId templates = FrameCreate(id, 0, GM_DECK_CHILD_TEMPLATES, TemplateSkillListProc, 0, nullptr);
    FrameSendMsg(templates, TEMPLATE_SKILL_LIST_MSG_CREATE, nullptr, nullptr);
    // In chapter 5 missions only the builder remains visible. The others are still created, so
    // later messages find them, and DeckLayout gives hidden children no room.
    if (chapter5)
        for (const int32_t code : {GM_DECK_CHILD_ATTRIBUTES, GM_DECK_CHILD_PROFESSION, GM_DECK_CHILD_ART,
                                   GM_DECK_CHILD_LABEL, GM_DECK_CHILD_ROSTER, GM_DECK_CHILD_TEMPLATES})
            FrameShow(DeckChild(d, code), 0);
    if (wanted)
        FrameSendMsg(roster, GM_POSSE_MSG_SELECT, Value(wanted), nullptr);
    uint32_t agent = 0;
    // The roster's answer is used rather than the wanted agent, so the dialog and the roster agree
    // even when the roster did not take the request.
    FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTION, nullptr, &agent);
    DeckEdit(d, agent);
    // Once the attribute panel has been on screen its hint flag is cleared.
    if (FrameIsShown(DeckChild(d, GM_DECK_CHILD_ATTRIBUTES)))
        PrefSetFlag(GM_DECK_PREF_ATTRIB_HINT, 0);
    for (const uint32_t msgId : {MSG_PROFESSION_BITS, MSG_PROFESSIONS, UI_MSG_DECK_BUILDER_QUERY})
        FrameRegisterMsg(id, msgId);
}

// Handles the two children that report choices: the profession list and the roster.
void DeckNotify(Deck *d, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case GM_DECK_CHILD_PROFESSION: {
        if (n->notifyCode != CTL_DROPLIST_NOTIFY_SELECTED || !d->agent)
            return;
        const FrameId list = DeckChild(d, GM_DECK_CHILD_PROFESSION);
        const int32_t index = CtlDropListGetSelection(list);
        // A negative index means nothing is selected, and casting it would ask for an item that
        // does not exist.
        if (index < 0)
            return;
        const uint32_t profession = CtlDropListGetItemData(list, uint32_t(index));
        // RebuildProfessions selects the current secondary itself, and a user may pick it again;
        // neither should send a change request.
        if (profession != CharCliAgentGetProfessionSecondary(d->agent))
            CharCliAgentSetProfessionSecondary(d->agent, profession);
        return;
    }
    case GM_DECK_CHILD_ROSTER:
        // The roster passes the newly selected agent in param1.
        if (n->notifyCode == GM_POSSE_NOTIFY_SELECTION)
            DeckEdit(d, uint32_t(n->param1));
        return;
    default:
        return;
    }
}

// A hidden or missing child counts as 0, so it cannot make the row taller.
float RowHeight(FrameId child, float width) {
    return child && FrameIsShown(child) ? FrameGetPreferredSize(child, width, 0).h : 0;
}

// Cuts the client area from the top down: roster and art, the row of templates, label and
// profession list, the attribute panel, and the builder in all that is left. With everything else
// hidden, the builder gets the whole area.
void DeckLayout(const Deck *d, const FrameMsgSize *size) {
    // The client area: the frame's rectangle also holds the window's title
    // strip and borders, which the roster would cover.
    FrameRect m{0, 0, size->width, size->height};
    const float width = m.x1 - m.x0;
    const FrameId roster = DeckChild(d, GM_DECK_CHILD_ROSTER);
    const FrameId art = DeckChild(d, GM_DECK_CHILD_ART);
    // The gap below the roster is taken only if one of the two is visible.
    if (FrameIsShown(roster) || FrameIsShown(art)) {
        PlaceChild(roster, P::TOP | P::FILL_H | P::CONSUME_V, &m);
        FrameMarginsShrink(SPACE_ROSTER, P::TOP, &m);
        PlaceChild(art, P::TOP | P::FILL_H | P::CONSUME_V, &m);
    }
    const FrameId templates = DeckChild(d, GM_DECK_CHILD_TEMPLATES);
    const FrameId label = DeckChild(d, GM_DECK_CHILD_LABEL);
    const FrameId professions = DeckChild(d, GM_DECK_CHILD_PROFESSION);
    // The row is as tall as its tallest visible child; 0 skips the row altogether.
    const float row = std::max({RowHeight(templates, width), RowHeight(label, width), RowHeight(professions, width)});
    if (row > 0) {
        float x = m.x0 + 1;
        const float top = m.y1;
        // Sets one child at x, centred in the row, and moves x past it. With top 400, row 30 and a
        // child 20 high, its y is 400 - 30 + 5 = 375. A hidden child does not move x.
        auto place = [&](FrameId child, float w) {
            if (!child || !FrameIsShown(child))
                return;
            const float h = RowHeight(child, w);
            FrameSetRect(child, {x, top - row + (row - h) / 2}, {w, h});
            x += w;
        };
        place(templates, FrameGetPreferredSize(templates, width, row).w);
        x += SPACE_LABEL;
        place(label, FrameGetPreferredSize(label, width, row).w);
        x += SPACE_LIST;
        // The profession list takes the rest of the width, but never less than 0 when the first
        // two use it up.
        place(professions, std::max(0.0f, m.x1 - x));
        // Taken off only after placing, so the children above and the area below share the same
        // edge.
        FrameMarginsShrink(row, P::TOP, &m);
    }
    const FrameId attributes = DeckChild(d, GM_DECK_CHILD_ATTRIBUTES);
    if (FrameIsShown(attributes)) {
        PlaceChild(attributes, P::TOP | P::FILL_H | P::CONSUME_V, &m);
        FrameMarginsShrink(SPACE_ATTRIB, P::TOP, &m);
    }
    PlaceChild(DeckChild(d, GM_DECK_CHILD_BUILDER), P::FILL_H | P::FILL_V, &m);
}

}  // namespace

// Chooses the id under which a skill is listed. In missions with variants that is its linked
// skill; elsewhere it is the skill itself.
uint32_t GmDeckListedSkill(uint32_t skill) {
    // Ids also come straight from broadcast messages, so one past the table is returned unchanged
    // before it is used for a lookup.
    if (skill >= SKILLS)
        return skill;
    const bool variants = MissionKnown() && ((MissionCliGetMissionFlags() & MISSION_FLAG_VARIANTS) ||
                                             MissionCliGetMissionType() == MISSION_TYPE_VARIANTS);
    const ConstSkill &s = ConstSkillGet(skill);
    // A linked skill equal to SKILLS means there is none. A skill that already is a variant stays,
    // since following its link would lead away from the variant.
    if (variants && s.linkedSkill != SKILLS && !(s.flags & SKILLFLAG_VARIANT))
        return s.linkedSkill;
    return skill;
}

// Gathers the skills an agent may choose from, using the first source that fits: the bar in
// chapter 5 missions, a sealed deck, the controlled character's owned skills, or the account's
// unlocked skills for a hero. The vector is cleared first, and false means that none of them
// applied.
bool GmDeckCollectSkills(uint32_t agent, const GmDeckSealed &sealed, std::vector<uint32_t> *skills) {
    skills->clear();
    if (Chapter5()) {
        // Goes from the last slot to the first. The test comes before the decrement, so the
        // unsigned counter ends after slot 0 without being used wrapped around.
        for (uint32_t slot = SKILL_BAR_SLOTS; slot-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillbarGetSkill(agent, slot, &skill, &copy);
            if (skill && skill < SKILLS)
                skills->push_back(skill);
        }
        return true;
    }
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    // Checked before the owned skills, because both cases match the controlled character and a
    // seed must win.
    if (IsController(agent) && sealed.seed) {
        TArray<uint32_t> deck{64};
        ConstSealedDeckBuild(&deck, sealed.seed, sealed.count, CHAR_PROFESSION_NONE, false);
        // All professions are allowed only while the deck has at most 1000 entries; at 1001 the
        // filter is back on.
        const bool restricted = !sealed.allProfessions || deck.Count() >= SEALED_DECK_LIMIT;
        for (uint32_t i = 0; i < deck.Count(); ++i) {
            const uint32_t skill = deck[i];
            if (skill >= SKILLS)
                continue;
            const ConstSkill &s = ConstSkillGet(skill);
            const bool elite = (s.flags & SKILLFLAG_ELITE) != 0;
            // Under the filter, skills of no profession and of the primary stay, and those of the
            // secondary stay unless they are elite.
            if (restricted && s.profession != 0 && s.profession != primary && (s.profession != secondary || elite))
                continue;
            skills->push_back(skill);
        }
        return true;
    }
    if (IsController(agent)) {
        uint32_t cursor = 0, skill = 0, copies = 0;
        // A skill owned three times is pushed three times, so the list receives one entry per
        // copy.
        while (CharCliSkillEnumOwned(&cursor, &skill, &copies))
            for (uint32_t c = 0; c < copies && skill < SKILLS; ++c)
                skills->push_back(skill);
        return true;
    }
    if (IsHero(agent)) {
        const AccountBits &unlocked = AccountCliSkillGetUnlockedBits();
        // Starts at 1 because skill 0 stands for an empty slot.
        for (uint32_t skill = 1; skill < SKILLS; ++skill) {
            if (!AccountBitsTest(unlocked, skill))
                continue;
            const ConstSkill &s = ConstSkillGet(skill);
            // Unlike the sealed deck, a hero's list keeps elite skills of the secondary
            // profession.
            if (s.profession != 0 && s.profession != primary && s.profession != secondary)
                continue;
            // TITLES in this field means the skill belongs to no title, so skills tied to one are
            // dropped here.
            if (s.title != TITLES || (s.flags & HERO_EXCLUDED_FLAGS))
                continue;
            skills->push_back(skill);
        }
        return true;
    }
    LogMsgA(2, "Deck builder: agent %u is neither the controlled character nor a hero", agent);
    return false;
}

// Lists the professions that may be chosen as secondary, in ascending order and always with the
// current one among them. On false the list is empty.
bool GmDeckProfessionChoices(uint32_t agent, std::vector<uint32_t> *professions) {
    professions->clear();
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    const bool hero = IsHero(agent);
    // A hero is offered all professions, while a character gets those its available bits name.
    const uint32_t available = hero ? ALL_PROFESSIONS : CharCliAgentGetProfessionSecondaryBits(agent);
    // Server data: a primary equal to the secondary, or a secondary that
    // cannot be chosen, leaves the list empty rather than guessing.
    if (primary == secondary || secondary >= CHAR_PROFESSIONS) {
        // A character with no professions yet, 0 and 0, ends up here too, since the two are equal.
        LogMsgA(2, "Deck builder: agent %u has professions %u/%u", agent, primary, secondary);
        return false;
    }
    // With primary 1, secondary 3 and bits 1, 2 and 4 set, the result is 2, 3 and 4: the primary
    // is skipped and the current one is kept although its bit is clear. Profession 0 appears only
    // when it is the current secondary.
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
        if (p == secondary || (p != 0 && p != primary && (available & (1u << p))))
            professions->push_back(p);
    return true;
}

// Message handler of the dialog. Messages that need the instance are held back until creation has
// stored one.
int32_t GmDeckBuilderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The create parameter points at {agent} when a window asks for one.
        const auto *wanted = reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg));
        DeckCreate(hdr, wanted ? *wanted : 0);
        return FrameDefProc(hdr, msg, out);
    }
    if (hdr->msgId >= 0x10000000) {
        // Without an instance there is no agent to answer with or compare against.
        if (!hdr->param || !*hdr->param)
            return 1;
        Deck *d = CtlInstanceGet<Deck>(hdr);
        if (hdr->msgId == UI_MSG_DECK_BUILDER_QUERY) {
            // The answer is written only while an agent is set and the dialog is not closing, so
            // the asker must preset its variable to tell the cases apart.
            if (out && d->agent && !FrameIsDestroying(d->frame))
                *static_cast<uint32_t *>(out) = d->agent;
        } else if (Word(msg, 0) == d->agent) {
            // The profession messages start with the agent they concern; others leave the list
            // alone.
            RebuildProfessions(d);
        }
        return 1;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    Deck *d = CtlInstanceGet<Deck>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY: {
        // Listeners are told of agent 0 before the instance is freed, so they can drop the agent
        // they were following.
        const uint32_t closed = 0;
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT, &closed, nullptr);
        CtlInstanceFree(hdr, d);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        DeckNotify(d, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        // A skill dragged off a bar slot and let go over the dialog leaves
        // the bar, where the bar may be changed.
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        // A drag that began in the skill list carries the not-from-bar mark and gets no answer
        // here.
        if (drag && drag->kind == MOUSE_OP_DRAG_SKILL && drag->data && drag->acceptOut && InOutpost() &&
            static_cast<const GmSkillDrag *>(drag->data)->hotKey != GM_SKILL_DRAG_NOT_FROM_BAR)
            *drag->acceptOut = SKILL_SLOT_DROP_REMOVES;
        return 0;
    }
    case FRAME_MSG_SIZE:
        DeckLayout(d, static_cast<const FrameMsgSize *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Message handler of the builder panel: broadcasts go to BuildBroadcast, child notifications to
// BuildNotify, and the agent message to BuildEdit.
int32_t GmDeckBuildProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        BuildCreate(hdr);
        return FrameDefProc(hdr, msg, out);
    }
    if (hdr->msgId >= 0x10000000) {
        if (hdr->param && *hdr->param)
            BuildBroadcast(CtlInstanceGet<Build>(hdr), hdr->msgId, msg);
        return 1;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    Build *b = CtlInstanceGet<Build>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, b);
        break;
    case GM_DECK_BUILD_MSG_AGENT:
        BuildEdit(b, uint32_t(CtlMsgArg(msg)));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The list is about to go, which makes this the last moment to read its selection. It is
        // saved here so that the next opening can restore it.
        if (n->childCode == GM_DECK_BUILD_CHILD_LIST && n->notifyCode == FRAME_NOTIFY_DESTROYING)
            SaveSelection(b);
        BuildNotify(b, n);
        return 0;
    }
    case FRAME_MSG_SIZE:
        BuildLayout(b, static_cast<const FrameMsgSize *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Message handler of the descriptive view, which pairs an icon with a text for each bar slot and
// rebuilds all of them whenever something they show may have changed.
int32_t GmDeckDescribeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        CtlInstanceCreate<Describe>(hdr, Describe{0});
        for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            FrameCreate(id, DESCRIBE_IMAGE_STYLE, int32_t(slot), GmCtlSkillImageProc, 0, nullptr);
            FrameCreate(id, 0, int32_t(SKILL_BAR_SLOTS + slot), CtlTextMlProc, 0, nullptr);
        }
        for (const uint32_t msgId :
             {MSG_SKILLS_CHANGED, UI_MSG_SKILLBAR_CHANGED, MSG_DESCRIPTIONS_CHANGED, UI_MSG_PREF_FLAG})
            FrameRegisterMsg(id, msgId);
        // Runs after the loop above, as it writes into the children made there.
        DescribeRebuild(id, CtlInstanceGet<Describe>(hdr));
        return FrameDefProc(hdr, msg, out);
    }
    if (!hdr->param || !*hdr->param)
        return hdr->msgId >= 0x10000000 ? 1 : FrameDefProc(hdr, msg, out);
    Describe *d = CtlInstanceGet<Describe>(hdr);
    if (hdr->msgId >= 0x10000000) {
        // Each test lets other message kinds through and filters just its own: a bar change must
        // concern this agent, and a preference change must be the skill description flag.
        const bool mine = hdr->msgId != UI_MSG_SKILLBAR_CHANGED || Word(msg, 0) == d->agent;
        const bool pref = hdr->msgId != UI_MSG_PREF_FLAG || Word(msg, 0) == PREF_SKILL_DESCRIPTIONS;
        if (mine && pref)
            DescribeRebuild(id, d);
        return 1;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, d);
        break;
    case GM_DECK_DESCRIBE_MSG_AGENT:
        d->agent = uint32_t(CtlMsgArg(msg));
        DescribeRebuild(id, d);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Child codes from SKILL_BAR_SLOTS up are the slot texts. Clicking a link in one of them
        // leads to the list view.
        if (n->childCode >= int32_t(SKILL_BAR_SLOTS) && n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            PrefSetFlag(GM_DECK_PREF_LIST_VIEW, 1);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        DescribeRows(id, size->width, true, size->rect);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // Runs first, so that the sizes written below replace whatever it measured.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = measure->maxWidth;
        // Only the total height counts here, so the area can have its upper edge at 0.
        measure->size[1] = DescribeRows(id, measure->maxWidth, false, FrameRect{0, 0, measure->maxWidth, 0});
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Message handler of the attribute panel: child 1 is a header with the points, child 0 the
// attribute list that the header folds in and out.
int32_t GmDeckAttribPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        AttribPanel *panel = CtlInstanceCreate<AttribPanel>(hdr, AttribPanel{0});
        FramePushClass(id, UiCtlPanelProc, 0);
        const FrameId list = FrameCreate(id, ATTRIB_LIST_STYLE, 0, AttribListProc, 0, nullptr);
        FrameShow(list, PrefGetFlag(GM_DECK_PREF_ATTRIBUTES) != 0);
        FrameCreate(id, ATTRIB_HEADER_STYLE, 1, CtlTextProc, 0, nullptr);
        AttribHeader(id, panel);
        for (const uint32_t msgId : {MSG_ATTRIB_POINTS, MSG_ATTRIB_POINTS_TOTAL, UI_MSG_PREF_FLAG})
            FrameRegisterMsg(id, msgId);
        return FrameDefProc(hdr, msg, out);
    }
    if (!hdr->param || !*hdr->param)
        return hdr->msgId >= 0x10000000 ? 1 : FrameDefProc(hdr, msg, out);
    AttribPanel *panel = CtlInstanceGet<AttribPanel>(hdr);
    if (hdr->msgId >= 0x10000000) {
        if (hdr->msgId == UI_MSG_PREF_FLAG) {
            if (Word(msg, 0) == GM_DECK_PREF_ATTRIBUTES) {
                // Word 1 is the flag's new value.
                FrameShow(FrameGetChild(id, 0), Word(msg, 1) != 0);
                // Showing or hiding the list changes the panel's height, so the parent has to move
                // what lies below it.
                FrameInvalidateLayout(FrameGetParent(id));
            }
        } else if (Word(msg, 0) == panel->agent) {
            AttribHeader(id, panel);
        }
        return 1;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, panel);
        break;
    // The agent message sent by DeckEdit. The list gets the agent as well, and the header is
    // rewritten for it.
    case 70:
        panel->agent = uint32_t(CtlMsgArg(msg));
        FrameSendMsg(FrameGetChild(id, 0), ATTRIB_LIST_MSG_AGENT, Value(panel->agent), nullptr);
        AttribHeader(id, panel);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // A click on the header only flips the flag; the list follows in the preference branch
        // above.
        if (n->childCode == 1 && n->notifyCode == FRAME_NOTIFY_CLICK)
            PrefSetFlag(GM_DECK_PREF_ATTRIBUTES, !PrefGetFlag(GM_DECK_PREF_ATTRIBUTES));
        return 0;
    }
    case FRAME_MSG_SIZE: {
        FrameRect m = static_cast<const FrameMsgSize *>(msg)->rect;
        // The header consumes its height first, so the list starts right below it.
        PlaceChild(FrameGetChild(id, 1), P::TOP | P::FILL_H | P::CONSUME_V, &m);
        PlaceChild(FrameGetChild(id, 0), P::TOP | P::FILL_H | P::CONSUME_V, &m);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // Tall enough for the header and the shown list, so the builder
        // below starts after the list instead of under it.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        float h = 0;
        if (const FrameId header = FrameGetChild(id, 1); header && FrameIsShown(header))
            h += FrameGetPreferredSize(header, measure->maxWidth, 0).h;
        // The list scrolls and asks for no height of its own: its rows'.
        if (const FrameId list = FrameGetChild(id, 0); list && FrameIsShown(list))
            h += std::max(FrameGetPreferredSize(list, measure->maxWidth, 0).h,
                          FrameGetPreferredSize(AttribListGetRows(list), measure->maxWidth, 0).h);
        measure->size[0] = measure->maxWidth;
        // The default measurement acts as a minimum, so the panel can grow beyond it but not
        // shrink below.
        measure->size[1] = std::max(measure->size[1], h);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
