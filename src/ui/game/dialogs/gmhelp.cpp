/*
 * Shows a help guide of web links, grouped by quests, professions, skills, missions and guilds,
 * with a search row that opens the wiki. The guide frame holds a view, the view holds the content
 * page, and the page holds two frame lists of entry groups. Page availability travels upward: a
 * link tells its group, the group counts, and the page shows or hides the group. Game changes
 * arrive as broadcasts that make a group rebuild its rows. Recent missions and skills live in one
 * shared record, which must be created before a group fills and outlast its refills.
 */
#include "ui/game/dialogs/gmhelp.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/services/url.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclitext.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/controls/uictlweblink.h"
#include "ui/uidefs.h"

namespace {

// ------------------------------------------------------------ the record

struct HelpGuideContext {
    // Both arrays are packed with the newest at index 0; entries at or past their count are
    // unused.
    GmHelpRecentMission missions[GM_HELP_RECENT_MISSIONS];
    uint32_t missionCount;
    uint32_t skills[GM_HELP_RECENT_SKILLS];
    uint32_t skillCount;
};

// Owned by the Create and Destroy functions below. The mission and skill groups read it in Refill
// without a check, so it must exist while they do.
HelpGuideContext *s_context;

// Moves the item at `at` (or a new one when at == count) to the front of a
// most-recent-first array, dropping the oldest when it is full.
template <class T>
void MoveToFront(T *items, uint32_t *count, uint32_t limit, uint32_t at, const T &item) {
    // With limit 3 and A, B, C stored, a new D comes with at 3: the count stays 3, last is 2, and
    // the result is D, A, B. Moving C (at 2) gives C, A, B. The item must not refer into the
    // array, since the shift overwrites slots before it is read.
    if (at == *count && *count < limit)
        ++*count;
    const uint32_t last = std::min(at, *count - 1);
    for (uint32_t i = last; i > 0; --i)
        items[i] = items[i - 1];
    items[0] = item;
}

// ------------------------------------------------------------- the texts

constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"
constexpr uint32_t TEXT_SEARCH = 70138;
constexpr uint32_t TEXT_MISSION_ENTRY = 70139;
constexpr uint32_t TEXT_PROFESSION_ENTRY = 70157;
constexpr uint32_t TEXT_LABEL_GENERAL = 69096;
constexpr uint32_t TEXT_LABEL_GROUPS = 70163;
// Indexed by group type, so the order has to follow the GM_HELP_GROUP values.
constexpr uint32_t GROUP_NAME_TEXT[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};

// Kind texts of a map entry by mission type: {game map, outpost}, 0 none.
struct MissionKindTexts {
    uint32_t onGameMap;
    uint32_t inOutpost;
};
// The row number is the mission type, so rows can't be reordered or dropped. A 0 makes AddMission
// log and fall back to TEXT_NONE, as for type 4 on a game map; type 20 there names TEXT_NONE
// itself and so logs nothing.
constexpr MissionKindTexts MISSION_KIND_TEXTS[] = {
    {70143, 70144},  // 0
    {70150, 70151},  // 1
    {70145, 0},      // 2
    {70146, 0},      // 3
    {0, 70147},      // 4
    {70148, 70149},  // 5
    {70148, 70149},  // 6
    {70148, 70149},  // 7
    {70148, 70149},  // 8
    {70148, 70149},  // 9
    {0, 70152},      // 10
    {70153, 70154},  // 11
    {70150, 70151},  // 12
    {0, 70155},      // 13
    {0, 0},          // 14
    {0, 70142},      // 15
    {70140, 70141},  // 16
    {0, 0},          // 17
    {71286, 0},      // 18
    {0, 77604},      // 19
    {TEXT_NONE, 0},  // 20
};

// One fixed link of the general group: its label and the id of the address it opens.
struct GeneralPage {
    uint32_t textId;
    uint32_t urlId;
};
constexpr GeneralPage GENERAL_PAGES[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

constexpr uint32_t SEARCH_CHARS = 256;
constexpr uint32_t SEARCH_TEXT_CHARS = 256;
constexpr uint32_t URL_ID_WIKI = 20;
constexpr uint32_t TEXT_PARAM_CODED2 = TEXT_PARAM_CODED1 + 1;

// ------------------------------------------------------------ the groups

constexpr uint32_t STYLE_GROUP_PART = 0x300;
constexpr uint32_t STYLE_ENTRY = 0x1000;
constexpr float GROUP_INDENT = 18;
constexpr uint32_t ENTRY_TEXT_CHARS = 256;

// The broadcasts a group refills on, and the types they refill.
struct GroupBroadcast {
    // For an ownAgentOnly row the message data must start with the agent id, which IsForMe reads
    // as a uint32_t.
    uint32_t msgId;
    uint32_t types;  // bit per type
    bool ownAgentOnly;
};
// Read twice: OnCreate registers a group for the rows that carry its type bit, and IsForMe uses
// the same rows to decide on a refill. A new row therefore needs no other change, but its message
// must reach the group's procedure.
constexpr GroupBroadcast GROUP_BROADCASTS[] = {
    {UI_MSG_QUEST_UPDATED, 1u << GM_HELP_GROUP_QUESTS, false},
    {UI_MSG_QUEST_REMOVED, 1u << GM_HELP_GROUP_QUESTS, false},
    {UI_MSG_KEYED_TEXT_ADDED, 1u << GM_HELP_GROUP_QUESTS, false},
    {UI_MSG_GUILD_ALLIANCE_ADD, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_ALLIANCE_REMOVE, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_ALLIANCE_CLEAR, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_JOINED, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_LEFT, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_REFRESH, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_INVITE_ADD, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_GUILD_INVITE_REMOVE, 1u << GM_HELP_GROUP_GUILDS, false},
    {UI_MSG_HELP_RECENT_MISSIONS, 1u << GM_HELP_GROUP_MISSIONS, false},
    {UI_MSG_HELP_RECENT_SKILLS, 1u << GM_HELP_GROUP_SKILLS, false},
    {UI_MSG_SKILLBAR_CHANGED, (1u << GM_HELP_GROUP_SKILLS) | (1u << GM_HELP_GROUP_PROFESSIONS), true},
    {UI_MSG_PROFESSIONS, 1u << GM_HELP_GROUP_PROFESSIONS, true},
};

// Bit n set: groups of type n are expanded. Shared by every group and kept
// while the procedure is in use, so a collapsed group stays collapsed when
// the guide opens again.
uint32_t s_groupTypeOpenBits;
// Tells an initialised class apart from one with every group collapsed, where the bits are 0 as
// well.
bool s_groupTypeOpenBitsMade;

// The buffer starts zeroed, so a link that writes nothing reads as an empty string.
std::u16string EntryText(FrameId link) {
    char16_t text[ENTRY_TEXT_CHARS] = {};
    UiCtlWebLinkText request{text, ENTRY_TEXT_CHARS};
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_GET_TEXT, &request, nullptr);
    return text;
}

// Gives 1 when a's text comes after b's and 0 otherwise, equal texts included. The order is by
// UTF-16 code unit, so it is case-sensitive and knows no locale.
int32_t SortByText(FrameId a, FrameId b) {
    return EntryText(a) > EntryText(b);
}

// Stays 0 when the link gives no answer, which counts as unavailable.
uint32_t PageIsAvailable(FrameId link) {
    uint32_t available = 0;
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    return available;
}

// One group: an optional header over an indented list of web links. Links without a page stay in
// the list but hidden, so they can appear later without a refill. The parent hears from the group
// only when its number of available pages leaves or reaches zero.
class CHelpEntryGroupFrame : public CUiCtlInstance {
public:
    // Out of range until OnCreate stores the real type; every shift and table lookup by type
    // relies on that check.
    uint32_t m_groupType = HELP_ENTRY_GROUP_TYPES;
    // Keeps growing across refills, so an entry's code is not handed out again during the group's
    // life and a new row can't be mistaken for a removed one.
    int32_t m_nextChildCode = 0;
    // Must equal the number of entries in the list whose page is available. Add, RemoveAll and the
    // availability notice each keep it in step through CountPage.
    uint32_t m_availablePageCount = 0;

    void OnCreate(const void *msg) override {
        // The creation data points at the value given when the frame was made; AddGroup passes the
        // group type there.
        m_groupType = uint32_t(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(m_groupType < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
        const FrameId id = ThisFrame();
        // Taken from the shared bits, so a rebuilt guide opens with the groups folded as they were
        // left.
        const bool open = (s_groupTypeOpenBits >> m_groupType) & 1;
        if (FrameTestStyles(id, GM_HELP_GROUP_STYLE_HEADER)) {
            const char16_t *codedName = TextEncodeId(GROUP_NAME_TEXT[m_groupType]);
            const FrameId header = FrameCreate(id, STYLE_GROUP_PART, GM_HELP_GROUP_CHILD_HEADER,
                                               UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(codedName),
                                               u"Header");
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(open), nullptr);
            ASSERTMSG(codedName, "codedName");
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, codedName, nullptr);
        }
        const FrameId list =
            FrameCreate(id, STYLE_GROUP_PART, GM_HELP_GROUP_CHILD_LIST, CtlFrameListProc, 0, u"Entries");
        FrameShow(list, open);
        // Set before Refill so that the first rows are covered too. The other types get no sort
        // function, since their fill order carries meaning, such as newest first.
        if (m_groupType == GM_HELP_GROUP_QUESTS || m_groupType == GM_HELP_GROUP_GUILDS)
            CtlFrameListSetSortFunc(list, SortByText);
        Refill();
        for (const GroupBroadcast &b : GROUP_BROADCASTS)
            if (b.types & (1u << m_groupType))
                FrameRegisterMsg(id, b.msgId);
    }

    void OnNotify(const FrameMsgNotify *msg) override {
        if (msg->childCode == GM_HELP_GROUP_CHILD_HEADER && msg->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            // The choice is stored by type rather than by frame, which lets it outlive this group.
            const bool open = msg->param1 != 0;
            FrameShow(List(), open);
            if (open)
                s_groupTypeOpenBits |= 1u << m_groupType;
            else
                s_groupTypeOpenBits &= ~(1u << m_groupType);
            // Folding changes both the placement inside the group and the height it reports, so
            // both are marked stale.
            FrameInvalidateLayout(ThisFrame());
            FrameInvalidateSize(ThisFrame());
            return;
        }
        if (msg->childCode != GM_HELP_GROUP_CHILD_LIST || msg->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The list wraps a notice from one of its items: param1 holds a pointer to the link's own
        // notice, whose childCode is the code Add gave it.
        const auto *entry = reinterpret_cast<const FrameMsgNotify *>(msg->param1);
        if (entry->notifyCode == UI_CTL_WEB_LINK_NOTIFY_AVAILABLE) {
            // The count moves by one for each notice, so it stays right only if a link reports
            // changes and does not repeat its current state.
            const bool available = entry->param1 != 0;
            CountPage(available);
            CtlFrameListShowItem(List(), entry->childCode, available);
        } else if (entry->notifyCode == UI_CTL_WEB_LINK_NOTIFY_TEXT) {
            // A link's text can change after the row was placed, which may leave a sorted list out
            // of order.
            CtlFrameListSort(List());
        }
    }

    void OnLayout(const FrameMsgSize *msg) override {
        // Coordinates grow upward, so the header is taken off the top and the list gets what
        // remains. At height 200 with a 20 high header, the header sits at 180 and the list fills
        // 0 to 180.
        float top = msg->height;
        if (const FrameId header = FrameGetChild(ThisFrame(), GM_HELP_GROUP_CHILD_HEADER)) {
            const FrameSize size = FrameGetPreferredSize(header, msg->width, msg->height);
            top -= size.h;
            FrameSetRect(header, {0, top}, {size.w, size.h});
        }
        const float width = std::max(0.0f, msg->width - GROUP_INDENT);
        FrameSetRect(List(), {GROUP_INDENT, 0}, {width, std::max(0.0f, top)});
    }

    void OnMeasure(const FrameMsgMeasure *msg) override {
        float w = 0, h = 0;
        if (const FrameId header = FrameGetChild(ThisFrame(), GM_HELP_GROUP_CHILD_HEADER)) {
            const FrameSize size = FrameGetPreferredSize(header, msg->maxWidth, msg->maxHeight);
            w = size.w;
            h = size.h;
        }
        // A collapsed list adds nothing, so the group shrinks to its header.
        if (FrameIsShown(List())) {
            // The indent comes off the width on offer and is added back to the result, matching
            // OnLayout: 218 offers the list 200, and a list 150 wide makes the group 168.
            const FrameSize size = FrameGetPreferredSize(List(), std::max(0.0f, msg->maxWidth - GROUP_INDENT), 0);
            w = std::max(w, size.w + GROUP_INDENT);
            h += size.h;
        }
        msg->size[0] = w;
        msg->size[1] = h;
    }

    // Rebuilds the rows from nothing instead of patching them. Emptying comes first because the
    // fill functions just append; the parent may see the page count fall to zero and rise again on
    // the way.
    void Refill() {
        RemoveAll();
        switch (m_groupType) {
        case GM_HELP_GROUP_QUESTS:
            FillQuests();
            break;
        case GM_HELP_GROUP_GUILDS:
            FillGuilds();
            break;
        case GM_HELP_GROUP_MISSIONS:
            for (uint32_t i = 0; i < s_context->missionCount; ++i)
                AddMission(s_context->missions[i].missionId, s_context->missions[i].missionMap);
            break;
        case GM_HELP_GROUP_SKILLS:
            FillSkills();
            break;
        case GM_HELP_GROUP_PROFESSIONS:
            FillProfessions();
            break;
        // OnCreate has bounded the type, so what arrives here is the general group with its fixed
        // pages.
        default:
            for (const GeneralPage &page : GENERAL_PAGES)
                Add(UI_CTL_WEB_LINK_MSG_SET_URL, FrameMsgFromValue(int32_t(page.urlId)), TextEncodeId(page.textId));
            break;
        }
    }

    bool IsForMe(uint32_t msgId, const void *msg) const {
        for (const GroupBroadcast &b : GROUP_BROADCASTS) {
            if (b.msgId != msgId || !(b.types & (1u << m_groupType)))
                continue;
            if (!b.ownAgentOnly)
                return true;
            // A message without data or with agent 0 is refused. Without the zero test, 0 would
            // match when no agent is controlled and the group would refill for nothing.
            const uint32_t agent = msg ? *static_cast<const uint32_t *>(msg) : 0;
            return agent && agent == CharCliAgentGetControlled();
        }
        return false;
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, GM_HELP_GROUP_CHILD_LIST); }

    // Notifies the parent just on the steps 0 to 1 and 1 to 0. Going from 1 to 2 pages changes
    // nothing about whether the group should be shown.
    void CountPage(bool gained) {
        if (gained) {
            if (++m_availablePageCount == 1)
                FrameNotifyParent(m_frameId, GM_HELP_GROUP_NOTIFY_PAGES, 1, 0);
            return;
        }
        // The counter is unsigned, so a loss without an earlier gain would wrap to a huge number.
        ASSERTMSG(m_availablePageCount > 0, "m_availablePageCount > 0");
        if (--m_availablePageCount == 0)
            FrameNotifyParent(m_frameId, GM_HELP_GROUP_NOTIFY_PAGES, 0, 0);
    }

    // The order matters: the target is set first because availability depends on it, then the page
    // is counted and the row shown or hidden. The text goes last, replacing the link's own; null
    // or empty coded text leaves that in place.
    void Add(uint32_t linkMsg, const void *value, const char16_t *codedText) {
        const int32_t code = m_nextChildCode++;
        const FrameId link = CtlFrameListAddItem(List(), STYLE_ENTRY, code, UiCtlWebLinkProc, 0);
        FrameSendMsg(link, linkMsg, value, nullptr);
        const bool available = PageIsAvailable(link);
        if (available)
            CountPage(true);
        CtlFrameListShowItem(List(), code, available);
        if (codedText && codedText[0])
            FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, codedText, nullptr);
    }

    void RemoveAll() {
        const FrameId list = List();
        // Handles are collected before anything is destroyed, since the walk asks each entry for
        // its next sibling and a destroyed one could not answer.
        std::vector<FrameId> entries;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            entries.push_back(at);
        for (FrameId entry : entries) {
            // Asked while the entry still exists, so each counted page is given back. The
            // assertion at the end catches a count that drifted from the rows.
            if (PageIsAvailable(entry))
                CountPage(false);
            FrameDestroy(entry);
        }
        ASSERTMSG(!m_availablePageCount, "!m_availablePageCount");
    }

    void AddMission(uint32_t missionId, uint32_t missionMap) {
        // 1 stands for the game map and 0 for the outpost, as the choice of column below shows.
        ASSERTMSG(missionMap <= 1, "No valid case for switch variable 'missionMap'");
        const uint32_t type = ConstMissionGetClientData(missionId).type;
        uint32_t kindText = 0;
        // A type past the table's end leaves kindText at 0 and takes the same fallback as an empty
        // cell.
        if (type < std::size(MISSION_KIND_TEXTS))
            kindText = missionMap ? MISSION_KIND_TEXTS[type].onGameMap : MISSION_KIND_TEXTS[type].inOutpost;
        if (!kindText) {
            LogMsgA(2,
                    "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
                    "missionId %u and missionMap (%u)",
                    missionId, missionMap);
            kindText = TEXT_NONE;
        }
        // The two coded parts are kept in separate arrays, which must live until TextEncode has
        // nested both in the entry text.
        TArray<char16_t> name, kind;
        TextEncodeIdTo(&name, ConstMissionGetClientData(missionId).nameId);
        TextEncodeIdTo(&kind, kindText);
        const char16_t *text =
            TextEncode(TEXT_MISSION_ENTRY, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2, kind.Ptr(),
                       TEXT_PARAM_NONE);
        // Add passes on a pointer to this local, so it is valid only until AddMission returns.
        const UiCtlWebLinkMap map{missionId, missionMap};
        Add(UI_CTL_WEB_LINK_MSG_SET_MAP, &map, text);
    }

    // The id indexes the skill data unchecked here. Both sources bound it by SKILLS beforehand:
    // GmHelpGuideNoteSkill for the record and BarSkills for the bar.
    void AddSkill(uint32_t skill) {
        Add(UI_CTL_WEB_LINK_MSG_SET_SKILL, FrameMsgFromValue(int32_t(skill)),
            TextEncodeId(ConstSkillGet(skill).nameId));
    }

    void FillQuests() {
        uint32_t index = 0;
        // The index is the enumeration's cursor and -1 ends it, so skipping a quest with continue
        // still moves on.
        for (int32_t quest; (quest = CharCliQuestEnum(&index)) != -1;) {
            // Quest ids come from the server; the wiki knows only so many.
            if (uint32_t(quest) >= UI_CTL_WEB_LINK_CHALLENGES)
                continue;
            CharQuestInfo info{};
            CharCliQuestGetInfo(uint32_t(quest), &info);
            // The name is the server's coded text: a malformed one keeps the
            // link's own text.
            const bool named = info.name && TextValidateCoded(info.name);
            // A missing or empty name is normal and passes quietly; text that is present but fails
            // validation is logged.
            if (info.name && info.name[0] && !named)
                LogMsgA(2, "Help guide: quest %d has a malformed name", quest);
            Add(UI_CTL_WEB_LINK_MSG_SET_QUEST, FrameMsgFromValue(quest), named ? info.name : nullptr);
        }
        // Used purely as a test for at least one keyed text. With none, the current mission gets
        // no row in the quest group.
        uint32_t textIndex = 0;
        if (CharCliKeyedTextEnum(&textIndex) == -1)
            return;
        const uint32_t missionId = MissionCliGetMissionId();
        const uint32_t missionMap = MissionCliGetMap();
        // Checked here because AddMission asserts on a map kind above 1 and looks the mission up
        // by id.
        if (missionId < MISSIONS && missionMap <= 1)
            AddMission(missionId, missionMap);
    }

    void FillGuilds() {
        std::vector<std::u16string> names;
        // Drops null, empty and repeated names, so a guild found both in the alliance list and
        // among the invites gets one row.
        auto note = [&names](const char16_t *name) {
            if (name && name[0] && std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
        };
        for (const GuildAllianceEntry *e = GuildCliAllianceGetNext(nullptr); e; e = GuildCliAllianceGetNext(e))
            if (e->guildId)
                note(GuildCliGuildGetName(e->guildId));
        uint32_t cursor = 0;
        while (const GuildInvite *invite = GuildCliInviteGetNext(&cursor)) {
            char16_t name[GUILD_NAME_CHARS];
            // The whole fixed field is copied and its last character forced to 0, so the name ends
            // within the buffer even if the field came in full.
            std::copy(invite->guildName, invite->guildName + GUILD_NAME_CHARS, name);
            name[GUILD_NAME_CHARS - 1] = 0;
            note(name);
        }
        for (const std::u16string &name : names) {
            // The link needs the name exactly as it is to find the page, while the shown text
            // needs the cleaned form. Cleaning works in place, hence the copy.
            std::u16string literal = name;
            TextCleanLiteral(literal.data());
            Add(UI_CTL_WEB_LINK_MSG_SET_GUILD, name.c_str(),
                TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, literal.c_str(), TEXT_PARAM_NONE));
        }
    }

    // Fills every slot. With agent 0, or for an id outside SKILLS, the slot becomes 0, which
    // callers treat as empty.
    static void BarSkills(uint32_t agent, uint32_t bar[SKILL_BAR_SLOTS]) {
        for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            uint32_t skill = 0, copy = 0;
            if (agent)
                CharCliSkillbarGetSkill(agent, slot, &skill, &copy);
            bar[slot] = skill < SKILLS ? skill : 0;
        }
    }

    void FillSkills() {
        uint32_t bar[SKILL_BAR_SLOTS];
        BarSkills(CharCliAgentGetControlled(), bar);
        uint32_t listed = 0;
        // The cap counts rows added, not records looked at. With a cap of 2, records 5, 6, 7, 8
        // and skill 6 on the bar, the rows are 5 and 7.
        for (uint32_t i = 0; i < s_context->skillCount && listed < GM_HELP_LISTED_SKILLS; ++i) {
            const uint32_t skill = s_context->skills[i];
            // Skills on the bar are already listed by the professions group.
            if (std::find(bar, bar + SKILL_BAR_SLOTS, skill) != bar + SKILL_BAR_SLOTS)
                continue;
            AddSkill(skill);
            ++listed;
        }
    }

    void FillProfessions() {
        const uint32_t agent = CharCliAgentGetControlled();
        if (agent) {
            for (uint32_t profession :
                 {CharCliAgentGetProfessionPrimary(agent), CharCliAgentGetProfessionSecondary(agent)}) {
                // Both 0 and values from CHAR_PROFESSION_NONE up mean there is nothing to link,
                // for instance when no secondary profession is set.
                if (!profession || profession >= CHAR_PROFESSION_NONE)
                    continue;
                TArray<char16_t> name;
                TextEncodeIdTo(&name, ConstCharGetProfessionNameId(profession));
                Add(UI_CTL_WEB_LINK_MSG_SET_PROFESSION, FrameMsgFromValue(int32_t(profession)),
                    TextEncode(TEXT_PROFESSION_ENTRY, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NONE));
            }
        }
        // Without a controlled agent BarSkills returns zeros, so the loop adds nothing and the
        // group ends up empty.
        uint32_t bar[SKILL_BAR_SLOTS];
        BarSkills(agent, bar);
        for (uint32_t skill : bar)
            if (skill)
                AddSkill(skill);
    }
};

// ------------------------------------------------------- the content page

constexpr uint32_t STYLE_CONTENT_LIST = 0x300;
constexpr uint32_t STYLE_CONTENT_LABEL = 0x80300;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr float CONTENT_GAP = 12;
// The order in which the groups are added. The type remains the child code, so notices identify a
// group whatever its place here.
constexpr uint32_t GROUP_ORDER[] = {GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_PROFESSIONS, GM_HELP_GROUP_SKILLS,
                                    GM_HELP_GROUP_MISSIONS, GM_HELP_GROUP_GUILDS};

// The scrolled page: a label and list for the general links, then a gap, then a label and list for
// the game-related groups. It decides which groups are visible from what they report about their
// pages.
class CHelpGuideContent : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId general = FrameCreate(id, STYLE_CONTENT_LIST, GM_HELP_CONTENT_GENERAL, CtlFrameListProc, 0,
                                            u"General");
        const FrameId groups =
            FrameCreate(id, STYLE_CONTENT_LIST, GM_HELP_CONTENT_GROUPS, CtlFrameListProc, 0, u"Groups");
        Label(GM_HELP_CONTENT_LABEL_GENERAL, TEXT_LABEL_GENERAL);
        Label(GM_HELP_CONTENT_LABEL_GROUPS, TEXT_LABEL_GROUPS);
        // Added without the header style, so it can't be folded from a header of its own; the
        // page's label names it instead.
        AddGroup(general, 0, GM_HELP_GROUP_GENERAL);
        for (uint32_t type : GROUP_ORDER)
            AddGroup(groups, GM_HELP_GROUP_STYLE_HEADER, type);
    }

    void OnNotify(const FrameMsgNotify *msg) override {
        if ((msg->childCode != GM_HELP_CONTENT_GENERAL && msg->childCode != GM_HELP_CONTENT_GROUPS) ||
            msg->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // Unwrapped like a link's notice in the group: childId is the list that sent it, and the
        // inner childCode is the group type used as item code in AddGroup.
        const auto *group = reinterpret_cast<const FrameMsgNotify *>(msg->param1);
        if (group->notifyCode == GM_HELP_GROUP_NOTIFY_PAGES) {
            CtlFrameListShowItem(msg->childId, group->childCode, group->param1 != 0);
            FrameInvalidateSize(ThisFrame());
        }
    }

    void OnLayout(const FrameMsgSize *msg) override {
        float top = msg->height;
        // The -1 marks the gap between the sections. At height 300 with a 20 high label and an 80
        // high list, the label sits at 280, the list at 200, and the second section starts down
        // from 188.
        for (int32_t code : {GM_HELP_CONTENT_LABEL_GENERAL, GM_HELP_CONTENT_GENERAL, -1,
                             GM_HELP_CONTENT_LABEL_GROUPS, GM_HELP_CONTENT_GROUPS}) {
            if (code < 0) {
                top -= CONTENT_GAP;
                continue;
            }
            const FrameId child = FrameGetChild(ThisFrame(), code);
            const float h = FrameGetPreferredSize(child, msg->width, 0).h;
            top -= h;
            FrameSetRect(child, {0, top}, {msg->width, h});
        }
    }

    void OnMeasure(const FrameMsgMeasure *msg) override {
        // Starts at the gap OnLayout leaves between the sections; the children and the gap must
        // stay the same in both, or the page is cut off or padded.
        float w = 0, h = CONTENT_GAP;
        for (int32_t code : {GM_HELP_CONTENT_LABEL_GENERAL, GM_HELP_CONTENT_GENERAL, GM_HELP_CONTENT_LABEL_GROUPS,
                             GM_HELP_CONTENT_GROUPS}) {
            const FrameSize size = FrameGetPreferredSize(FrameGetChild(ThisFrame(), code), msg->maxWidth, 0);
            w = std::max(w, size.w);
            h += size.h;
        }
        msg->size[0] = w;
        msg->size[1] = h;
    }

private:
    void Label(int32_t code, uint32_t textId) {
        const FrameId label = FrameCreate(ThisFrame(), STYLE_CONTENT_LABEL, code, UiCtlTextProc,
                                          reinterpret_cast<uintptr_t>(TextEncodeId(textId)), nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    }

    static void AddGroup(FrameId list, uint32_t styles, uint32_t type) {
        const FrameId group = CtlFrameListAddItem(list, styles, int32_t(type), GmHelpEntryGroupProc, type);
        // The group has already filled itself while being created, so its state is asked for once
        // here. Later changes come through OnNotify.
        uint32_t hasPages = 0;
        FrameSendMsg(group, GM_HELP_GROUP_MSG_HAS_PAGES, nullptr, &hasPages);
        CtlFrameListShowItem(list, int32_t(type), hasPages != 0);
    }
};

// ------------------------------------------------------------- the guide

constexpr uint32_t STYLE_SEARCH = 0x20100;
constexpr uint32_t STYLE_EDIT = 0x100;
constexpr uint32_t STYLE_DIVIDER = 0x2100;
constexpr uint32_t STYLE_VIEW = 0x20100;
constexpr uint32_t SEARCH_CLASS_FLAGS = UI_CTL_BTN_FLAG_COMPACT;
constexpr float SEARCH_MIN_WIDTH = 100;
constexpr float SEARCH_GAP = 3;

// The outer frame: a search row along the bottom, a divider above it and the scrolling content in
// the space left over.
class CHelpGuide : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId search = FrameCreate(id, STYLE_SEARCH, GM_HELP_CHILD_SEARCH, UiCtlBtnProc, 0, u"Search");
        FrameSetClassFlags(search, UiCtlBtnProc, SEARCH_CLASS_FLAGS, 0);
        CtlBtnSetCodedText(search, TextEncodeId(TEXT_SEARCH));
        FrameCreate(id, STYLE_EDIT, GM_HELP_CHILD_EDIT, UiCtlEditProc, 0, u"SearchText");
        FrameCreate(id, STYLE_DIVIDER, GM_HELP_CHILD_DIVIDER, UiCtlBarProc, 0, u"Divider");
        // Passed by address from the stack, so the view has to take what it needs before its
        // creation returns.
        const CtlViewChild content{0, GmHelpGuideContentProc, 0};
        FrameCreate(id, STYLE_VIEW, GM_HELP_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
                    u"Content");
    }

    void OnNotify(const FrameMsgNotify *msg) override {
        if (msg->childCode == GM_HELP_CHILD_SEARCH && msg->notifyCode == CTLBTN_NOTIFY_CLICK)
            Search();
        else if (msg->childCode == GM_HELP_CHILD_EDIT && msg->notifyCode == CTL_EDIT_NOTIFY_ENTER)
            Search();
    }

    void OnLayout(const FrameMsgSize *msg) override {
        const FrameId id = ThisFrame();
        const FrameId search = FrameGetChild(id, GM_HELP_CHILD_SEARCH);
        const FrameSize button = FrameGetPreferredSize(search, msg->width, msg->height);
        // The button keeps to the right with at least SEARCH_MIN_WIDTH. At width 400 and a
        // preferred 80 it becomes 100 wide at x 300, and the edit gets 297 after the gap of 3.
        const float buttonW = std::max(button.w, SEARCH_MIN_WIDTH);
        FrameSetRect(search, {msg->width - buttonW, 0}, {buttonW, button.h});
        const FrameId edit = FrameGetChild(id, GM_HELP_CHILD_EDIT);
        const float editW = std::max(0.0f, msg->width - buttonW - SEARCH_GAP);
        const float editH = FrameGetPreferredSize(edit, editW, button.h).h;
        // Centred on the button's height, which sets the height of the whole row.
        FrameSetRect(edit, {0, (button.h - editH) / 2}, {editW, editH});
        const FrameId divider = FrameGetChild(id, GM_HELP_CHILD_DIVIDER);
        const float dividerH = FrameGetPreferredSize(divider, msg->width, msg->height).h;
        FrameSetRect(divider, {0, button.h}, {msg->width, dividerH});
        // Clamped because a very small window can be lower than the search row and divider
        // together.
        const float viewH = std::max(0.0f, msg->height - button.h - dividerH);
        FrameSetRect(FrameGetChild(id, GM_HELP_CHILD_VIEW), {0, button.h + dividerH}, {msg->width, viewH});
    }

private:
    void Search() {
        char16_t text[SEARCH_TEXT_CHARS] = {};
        CtlEditGetText(FrameGetChild(ThisFrame(), GM_HELP_CHILD_EDIT), text, SEARCH_TEXT_CHARS);
        char url[SEARCH_CHARS];
        // An empty search opens the wiki's own page instead of a search for nothing.
        if (text[0])
            UrlBuildWikiSearch(text, SEARCH_CHARS, url);
        else
            UrlGet(URL_ID_WIKI, SEARCH_CHARS, url);
        UiLaunchUrl(url);
    }
};

}  // namespace

// ------------------------------------------------------------- interfaces

void GmHelpGuideContextCreate() {
    // One record at a time: a second Create without a Destroy would lose the first.
    ASSERTMSG(!s_context, "!HelpGuide::s_context");
    s_context = new HelpGuideContext{};
}

// Empties the record but sends no broadcast, so a group that is open keeps its rows until its next
// refill.
void GmHelpGuideContextReset() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    *s_context = {};
}

void GmHelpGuideContextDestroy() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    delete s_context;
    // Clearing the pointer lets Create run again and makes the assertions catch later use.
    s_context = nullptr;
}

void GmHelpGuideNoteMission(uint32_t missionId, uint32_t missionMap) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    // Bounding both values here lets the groups use stored records without checking them again;
    // AddMission would assert on a kind above 1.
    if (missionId >= MISSIONS || missionMap > 1) {
        LogMsgA(2, "Help guide: map %u of kind %u ignored", missionId, missionMap);
        return;
    }
    HelpGuideContext *c = s_context;
    uint32_t at = 0;
    // A record is the pair of id and kind, so the same mission as outpost and as game map takes
    // two places.
    while (at < c->missionCount &&
           (c->missions[at].missionId != missionId || c->missions[at].missionMap != missionMap))
        ++at;
    // Already the newest, so the order stays and no refill is sent. The count test tells this
    // apart from an empty record, where at is 0 too.
    if (at == 0 && c->missionCount)
        return;
    MoveToFront(c->missions, &c->missionCount, GM_HELP_RECENT_MISSIONS, at, {missionId, missionMap});
    FrameBroadcastMsg(UI_MSG_HELP_RECENT_MISSIONS, nullptr, nullptr);
}

void GmHelpGuideNoteSkill(uint32_t skillId) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    if (skillId >= SKILLS) {
        LogMsgA(2, "Help guide: skill %u ignored", skillId);
        return;
    }
    HelpGuideContext *c = s_context;
    uint32_t at = 0;
    while (at < c->skillCount && c->skills[at] != skillId)
        ++at;
    // Same rule as for missions: repeating the newest skill causes no refill, while the first
    // skill in an empty record goes through.
    if (at == 0 && c->skillCount)
        return;
    MoveToFront(c->skills, &c->skillCount, GM_HELP_RECENT_SKILLS, at, skillId);
    FrameBroadcastMsg(UI_MSG_HELP_RECENT_SKILLS, nullptr, nullptr);
}

// Current values go in unchecked; GmHelpGuideNoteMission logs and drops those out of range.
void GmHelpGuideReactToMap() {
    GmHelpGuideNoteMission(MissionCliGetMissionId(), MissionCliGetMap());
}

// Hands out the live array, not a copy. The next noted mission shifts its contents, and Destroy
// ends its life.
uint32_t GmHelpGuideGetRecentMissions(const GmHelpRecentMission **missions) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    *missions = s_context->missions;
    return s_context->missionCount;
}

uint32_t GmHelpGuideGetRecentSkills(const uint32_t **skills) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    *skills = s_context->skills;
    return s_context->skillCount;
}

int32_t GmHelpGuideProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CHelpGuide>(hdr, msg, out);
}

int32_t GmHelpGuideContentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CHelpGuideContent>(hdr, msg, out);
}

// Handles the class messages and the refill broadcasts itself and leaves the rest to the shared
// instance procedure.
int32_t GmHelpEntryGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!s_groupTypeOpenBitsMade, "!sm_groupTypeOpenBits");
        // Sets one bit per type, so every group starts expanded; six types give 0x3F.
        s_groupTypeOpenBits = (1u << HELP_ENTRY_GROUP_TYPES) - 1;
        s_groupTypeOpenBitsMade = true;
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        s_groupTypeOpenBits = 0;
        s_groupTypeOpenBitsMade = false;
        return 0;
    case GM_HELP_GROUP_MSG_HAS_PAGES:
        ASSERTMSG(out, "pagesAreAvailable");
        *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CHelpEntryGroupFrame>(hdr)->m_availablePageCount != 0;
        return 0;
    default:
        break;
    }
    // A message can arrive while the frame has no group object, and IsForMe needs one to read its
    // type. Without an object the message goes on to the instance procedure.
    if (hdr->param && *hdr->param) {
        CHelpEntryGroupFrame *group = UiCtlInstancePtr<CHelpEntryGroupFrame>(hdr);
        if (group->IsForMe(hdr->msgId, msg)) {
            group->Refill();
            // A refill can change the number of visible rows, so the height measured earlier no
            // longer holds.
            FrameInvalidateSize(hdr->frameId);
            return 0;
        }
    }
    return UiCtlInstanceProc<CHelpEntryGroupFrame>(hdr, msg, out);
}
