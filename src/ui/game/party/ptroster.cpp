/*
 * Shows a party as a stack of row lists inside one frame and keeps it current from the party
 * notifications. Create builds the child lists that the styles and the map call for, fills them
 * from the party client and registers for later changes. From then on PtRosterProc passes those
 * notices to Notice and the rows' own requests to ChildNotice, and both work through the same add,
 * remove and selection helpers. These share one Roster record per frame, whose counts follow the
 * player, henchman and invitation rows and whose single selection is shared between the lists. A
 * leaving member has to give up the selection before its row is destroyed.
 */
#include "ui/game/party/ptroster.h"

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/party/ptrowinvite.h"
#include "ui/game/party/ptrowplayer.h"

namespace {

constexpr uint32_t LIST_STYLES = 0x300;
constexpr uint32_t HEADER_STYLES = 0x2300;
constexpr uint32_t NAME_STYLES = 0x2300;
constexpr uint32_t TEXT_ALLIES = 56559;
constexpr uint32_t TEXT_PETS = 51862;
constexpr uint32_t MOUSE_FLAGS = 17;
// In a flagged-only roster a team agent without this bit gets no row, pet or not.
constexpr uint32_t CLASS_FLAG_LISTED = 0x400;
// Two bits, 0x100 and 0x4000; either one keeps an agent that is no pet out of the allies.
constexpr uint32_t CLASS_FLAGS_UNLISTED = 0x4100;
// The list codes run from 0 to 5, so this bounds both the loop in Enable and the check in
// ChildNotice. Header and name codes lie above it.
constexpr int32_t LISTS = 6;

// State of one roster frame, created in Create and released on FRAME_MSG_DESTROY.
struct Roster {
    FrameId frame;
    uint32_t partyId;
    // Set to 1 by whatever may alter the rows or their height, and cleared when
    // PT_ROSTER_MSG_CHANGED reads it.
    uint32_t changed;
    // All zero when nothing is selected. RaiseSelection hands out its address, so it has to stay
    // in the instance.
    PtSelection selection;
    // Rows per member type, indexed by MEMBER_TYPE_*. Team agents have no entry here, because
    // AddTeamAgent never counts.
    uint32_t count[MEMBER_TYPES];
    // Moves together with count, and its steps from 0 to 1 and back to 0 are what the parent hears
    // of.
    uint32_t totalCount;
};

// Registered in Create only for rosters that show members; an incoming-only roster does not listen
// to them.
constexpr uint32_t MEMBER_NOTICES[] = {
    UI_MSG_PARTY_HENCHMAN_ADD,   UI_MSG_PARTY_HENCHMAN_REMOVE,   UI_MSG_PARTY_HENCHMEN_CLEAR,
    UI_MSG_PARTY_PLAYER_ADD,     UI_MSG_PARTY_PLAYER_REMOVE,     UI_MSG_PARTY_TEAM_AGENT_ADD,
    UI_MSG_PARTY_TEAM_AGENT_REMOVE,
};

bool IsIncomingOnly(const Roster &r) {
    return FrameTestStyles(r.frame, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
}

// Gives 0 for a list this roster was not built with, such as the invitation lists away from map 0,
// so callers test the result.
FrameId List(const Roster &r, int32_t code) {
    return FrameGetChild(r.frame, code);
}

// Only pets and allies have a header. RemoveRow relies on -1 to skip the others.
int32_t HeaderOf(int32_t list) {
    return list == PT_ROSTER_LIST_PETS ? PT_ROSTER_HEADER_PETS
           : list == PT_ROSTER_LIST_ALLIES ? PT_ROSTER_HEADER_ALLIES
                                            : -1;
}

void Relayout(Roster &r) {
    r.changed = 1;
}

// The parent is told on the step from 0 to 1 only: three members joining an empty roster raise one
// notification. The type indexes count unchecked, so pass a MEMBER_TYPE_* constant.
void CountAdd(Roster &r, uint32_t type) {
    ++r.count[type];
    if (r.totalCount++ == 0)
        FrameNotifyParent(r.frame, PT_ROSTER_NOTIFY_COUNT, 1, 0);
}

// Server data decides the counts: an underflow is logged and the count left.
bool CountDrop(Roster &r, uint32_t type, uint32_t n) {
    // Both counters are tested before either is changed, so a refused drop leaves them as they
    // were.
    if (r.count[type] < n || r.totalCount < n) {
        LogMsgA(2, "Party roster: count of member type %u below %u (total %u)", type, n, r.totalCount);
        return false;
    }
    r.count[type] -= n;
    r.totalCount -= n;
    // Without the test of n, clearing the henchmen of a roster that is already empty would report
    // zero again.
    if (n && r.totalCount == 0)
        FrameNotifyParent(r.frame, PT_ROSTER_NOTIFY_COUNT, 0, 0);
    return true;
}

// Rows that join while the roster is disabled must start disabled too, since Enable reaches only
// the rows present when it runs.
void EnableLike(const Roster &r, FrameId row) {
    FrameEnable(row, FrameIsEnabled(r.frame));
}

// Returns 0 when the list does not exist, the code is taken or no frame was made. Callers count a
// member only on a non-zero result, which keeps counts and rows in step.
FrameId AddRow(Roster &r, int32_t list, uint32_t styles, int32_t code, FrameProc proc, uintptr_t param) {
    const FrameId listFrame = List(r, list);
    if (!listFrame)
        return 0;
    // RowFor, HasRow and RemoveRow find a row by its code alone, so a code may occur once per
    // list.
    if (CtlFrameListGetItemFrameId(listFrame, code)) {
        LogMsgA(2, "Party roster: a second row for member %d in list %d refused", code, list);
        return 0;
    }
    const FrameId row = CtlFrameListAddItem(listFrame, styles, code, proc, param);
    if (row)
        EnableLike(r, row);
    r.changed = 1;
    return row;
}

// ------------------------------------------------------------- selection
FrameId RowFor(const Roster &r, const PtSelection &s) {
    int32_t list = -1;
    // For most types the id is the row's code; a hero has no row of its own in these lists.
    uint32_t code = s.id;
    switch (s.memberType) {
    case MEMBER_TYPE_HENCHMAN:
        list = PT_ROSTER_LIST_HENCHMEN;
        break;
    case MEMBER_TYPE_HERO:
        list = PT_ROSTER_LIST_PLAYERS;
        // A hero's id carries the owning player in its upper 16 bits: 0x00030028 leads to the row
        // of player 3, which passes the record on to the hero's row.
        code = s.id >> 16;
        break;
    case MEMBER_TYPE_INVITE_IN:
        list = PT_ROSTER_LIST_INVITES_IN;
        break;
    case MEMBER_TYPE_INVITE_OUT:
        list = PT_ROSTER_LIST_INVITES_OUT;
        break;
    case MEMBER_TYPE_PLAYER:
        list = PT_ROSTER_LIST_PLAYERS;
        break;
    default:
        LogMsgA(2, "Party roster: selection of unknown member type %u", s.memberType);
        return 0;
    }
    const FrameId listFrame = List(r, list);
    return listFrame ? CtlFrameListGetItemFrameId(listFrame, int32_t(code)) : 0;
}

// Has to accept the same types as the switch in RowFor, which logs and finds no row for others.
bool KnownType(uint32_t type) {
    return type == MEMBER_TYPE_HENCHMAN || type == MEMBER_TYPE_HERO || type == MEMBER_TYPE_INVITE_IN ||
           type == MEMBER_TYPE_INVITE_OUT || type == MEMBER_TYPE_PLAYER;
}

// A selection whose row cannot be found is simply not sent; the roster's record stands regardless.
void TellRow(const Roster &r, const PtSelection &s) {
    if (const FrameId row = RowFor(r, s))
        FrameSendMsg(row, PT_ROW_MSG_SELECT, &s, nullptr);
}

// The parent gets the address of the live record, not a copy, so what it points to changes with
// the next selection.
void RaiseSelection(Roster &r) {
    FrameNotifyParent(r.frame, PT_ROSTER_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&r.selection), 0);
}

// The old row is told off first, then the record changes and the new row is told on, and last the
// parent hears once. Selecting the current member again runs through the same steps.
void SelectionChange(Roster &r, const PtSelection &request) {
    const bool isCurrent = r.selection.memberType == request.memberType && r.selection.id == request.id;
    // A late deselect from a row that has already lost the selection must not clear its successor.
    if (!request.selected && !isCurrent)
        return;
    if (r.selection.selected) {
        // Built from the old record before that is overwritten; its middle field 0 means not
        // selected.
        const PtSelection off{r.selection.memberType, 0, r.selection.id};
        TellRow(r, off);
    }
    if (request.selected) {
        r.selection = {request.memberType, 1, request.id};
        TellRow(r, r.selection);
    } else {
        r.selection = {};
    }
    RaiseSelection(r);
}

// The selected member went away: an incoming invitation hands the selection
// to its neighbour, anything else clears it.
void SelectionLost(Roster &r) {
    // Needs the leaving row still in its list, because the neighbours are looked up relative to
    // its code.
    if (r.selection.memberType == MEMBER_TYPE_INVITE_IN) {
        const FrameId listFrame = List(r, PT_ROSTER_LIST_INVITES_IN);
        const int32_t code = int32_t(r.selection.id);
        // The successor is tried before the predecessor: of 7, 8, 9, losing 8 selects 9, and
        // losing 9 then selects 7.
        for (int32_t relation : {CTL_FRAMELIST_AFTER, CTL_FRAMELIST_BEFORE}) {
            FrameId other = 0;
            int32_t otherCode = 0;
            if (listFrame && CtlFrameListGetItemFrameId(listFrame, code))
                CtlFrameListGetItem(listFrame, relation, code, &other, &otherCode);
            if (other) {
                // SelectionChange also tells the leaving row and raises the notification, so
                // returning here keeps it to one.
                SelectionChange(r, {MEMBER_TYPE_INVITE_IN, 1, uint32_t(otherCode)});
                return;
            }
        }
    }
    // No row is told, as the one concerned is about to be destroyed.
    r.selection = {};
    RaiseSelection(r);
}

bool Selected(const Roster &r, uint32_t type, uint32_t id) {
    return r.selection.selected && r.selection.memberType == type && r.selection.id == id;
}

// ----------------------------------------------------------- member rows
void RemoveRow(Roster &r, int32_t list, int32_t code) {
    // Handles the row and its header only; counts and selection are the caller's business.
    const FrameId listFrame = List(r, list);
    const FrameId row = listFrame ? CtlFrameListGetItemFrameId(listFrame, code) : 0;
    if (!row)
        return;
    FrameDestroy(row);
    r.changed = 1;
    const int32_t header = HeaderOf(list);
    // Tested after the destroy, since before it the last row would still be in the list.
    if (header >= 0 && CtlFrameListIsEmpty(listFrame))
        FrameShow(FrameGetChild(r.frame, header), 0);
}

bool HasRow(const Roster &r, int32_t list, int32_t code) {
    const FrameId listFrame = List(r, list);
    return listFrame && CtlFrameListGetItemFrameId(listFrame, code);
}

void AddPlayer(Roster &r, const PtRosterEntryMsg &m) {
    const auto *player = static_cast<const PartyPlayer *>(m.entry);
    if (!player) {
        LogMsgA(2, "Party roster: player notification without its entry");
        return;
    }
    // The row gets the address of the caller's record, which in Create is a loop local, so its
    // proc may use it only while being created. The mask passes row styles on and drops roster
    // ones: 0x14000 becomes 0x4000.
    if (AddRow(r, PT_ROSTER_LIST_PLAYERS, FrameTestStyles(r.frame, PT_ROSTER_ROW_STYLE_MASK),
               int32_t(player->playerId), PtPlayerRowProc, reinterpret_cast<uintptr_t>(&m)))
        CountAdd(r, MEMBER_TYPE_PLAYER);
    // Sets the flag even when AddRow refused the member.
    Relayout(r);
}

// Works as AddPlayer does, with the agent id as the row code.
void AddHenchman(Roster &r, const PtRosterEntryMsg &m) {
    const auto *henchman = static_cast<const PartyHenchman *>(m.entry);
    if (!henchman) {
        LogMsgA(2, "Party roster: henchman notification without its entry");
        return;
    }
    if (AddRow(r, PT_ROSTER_LIST_HENCHMEN, FrameTestStyles(r.frame, PT_ROSTER_ROW_STYLE_MASK),
               int32_t(henchman->agentId), PtHenchmanRowProc, reinterpret_cast<uintptr_t>(&m)))
        CountAdd(r, MEMBER_TYPE_HENCHMAN);
    Relayout(r);
}

// Files an agent under pets if it has a pet record, otherwise under allies unless its class flags
// exclude it. These rows are neither counted nor selectable through the roster's member types.
void AddTeamAgent(Roster &r, const PtRosterEntryMsg &m) {
    const auto *agent = static_cast<const uint32_t *>(m.entry);
    if (!agent) {
        LogMsgA(2, "Party roster: team-agent notification without its agent");
        return;
    }
    const uint32_t flags = PtMonsterClassFlags(*agent);
    // Comes before the pet lookup, so flagged-only rosters drop unflagged pets as well. An agent
    // of no monster class has flags 0 and fails here too.
    if (FrameTestStyles(r.frame, PT_ROSTER_STYLE_FLAGGED_ONLY) && !(flags & CLASS_FLAG_LISTED))
        return;
    CharCliPet pet{};
    int32_t list = PT_ROSTER_LIST_PETS;
    if (!CharCliPetGet(*agent, &pet)) {
        // Asked only of agents without a pet record; a pet with 0x100 is still listed.
        if (flags & CLASS_FLAGS_UNLISTED)
            return;
        list = PT_ROSTER_LIST_ALLIES;
    }
    if (!AddRow(r, list, FrameTestStyles(r.frame, PT_ROSTER_ROW_STYLE_MASK), int32_t(*agent), PtTeamAgentRowProc,
                reinterpret_cast<uintptr_t>(&m)))
        return;
    // Headers are created hidden and hide again when RemoveRow empties the list, so each added row
    // shows its header.
    FrameShow(FrameGetChild(r.frame, HeaderOf(list)), 1);
    Relayout(r);
}

// The notice does not say which list holds the agent, so both are searched; an agent that was
// filtered out has no row and changes nothing.
void RemoveTeamAgent(Roster &r, uint32_t agentId) {
    const int32_t code = int32_t(agentId);
    if (HasRow(r, PT_ROSTER_LIST_ALLIES, code))
        RemoveRow(r, PT_ROSTER_LIST_ALLIES, code);
    else if (HasRow(r, PT_ROSTER_LIST_PETS, code))
        RemoveRow(r, PT_ROSTER_LIST_PETS, code);
    else
        return;
    Relayout(r);
}

// Shared way out for players, henchmen and invitations. The order matters: SelectionLost needs the
// row as its anchor, so it runs before RemoveRow.
void RemoveCounted(Roster &r, int32_t list, uint32_t type, uint32_t id) {
    // A member without a row was never counted, so leaving the counts alone here keeps them right.
    if (!HasRow(r, list, int32_t(id)))
        return;
    if (Selected(r, type, id))
        SelectionLost(r);
    RemoveRow(r, list, int32_t(id));
    CountDrop(r, type, 1);
    Relayout(r);
}

void ClearHenchmen(Roster &r) {
    const FrameId listFrame = List(r, PT_ROSTER_LIST_HENCHMEN);
    if (!listFrame)
        return;
    // The type alone decides, since every henchman goes, whichever one was selected.
    if (r.selection.memberType == MEMBER_TYPE_HENCHMAN) {
        r.selection = {};
        RaiseSelection(r);
    }
    FrameDestroyChildren(listFrame);
    // Dropping the full count can fail only if the total is below it. The type's count is then
    // zeroed on its own, as no henchman row remains.
    if (!CountDrop(r, MEMBER_TYPE_HENCHMAN, r.count[MEMBER_TYPE_HENCHMAN]))
        r.count[MEMBER_TYPE_HENCHMAN] = 0;
    Relayout(r);
}

// ------------------------------------------------------------ invitations
void AddInvite(Roster &r, bool incoming, uint32_t partyId) {
    if (!partyId) {
        LogMsgA(2, "Party roster: invitation of party 0 ignored");
        return;
    }
    const int32_t list = incoming ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT;
    const uint32_t type = incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    // The party id serves as both row code and create parameter, which is why party 0 is turned
    // away above.
    if (!AddRow(r, list, incoming ? PT_ROSTER_ROW_STYLES_INVITE_IN : 0, int32_t(partyId), PtPartyEntryProc,
                partyId))
        return;
    CountAdd(r, type);
    // Read after CountAdd, so 1 means this is the first pending invitation. It is selected at
    // once, while later ones leave the selection where it is.
    if (incoming && r.count[type] == 1)
        SelectionChange(r, {type, 1, partyId});
    Relayout(r);
}

// Kinds 0 and 2 end an incoming invitation, 1 and 3 an outgoing one, and other kinds are ignored.
// An invitation that is not listed falls out in RemoveCounted.
void InviteEnded(Roster &r, uint32_t partyId, uint32_t kind) {
    bool incoming;
    if (kind == 0 || kind == 2)
        incoming = true;
    else if (kind == 1 || kind == 3)
        incoming = false;
    else
        return;
    RemoveCounted(r, incoming ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT,
                  incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT, partyId);
}

// ------------------------------------------------------------------ create
void CreateList(Roster &r, int32_t code) {
    FrameCreate(r.frame, LIST_STYLES, code, CtlFrameListProc, 0, nullptr);
}

void CreateHeader(Roster &r, int32_t code, uint32_t text) {
    const FrameId header =
        FrameCreate(r.frame, HEADER_STYLES | FRAME_STYLE_HIDDEN, code, UiCtlGroupHeaderProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
    // The header starts out open though hidden, matching its list, which is created shown.
    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
}

void FillInvites(Roster &r, bool incoming) {
    TArray<uint32_t> parties{8};
    if (incoming)
        PartyCliGetInvitesIn(&parties);
    else
        PartyCliGetInvitesOut(&parties);
    for (uint32_t i = 0; i < parties.Count(); ++i)
        AddInvite(r, incoming, parties[i]);
    // Moves the selection one on from the first invitation: with 7, 8 and 9 pending, AddInvite
    // selected 7 and this selects 8. With a single one nothing follows it and it stays selected.
    if (incoming && r.selection.selected) {
        FrameId next = 0;
        int32_t nextCode = 0;
        CtlFrameListGetItem(List(r, PT_ROSTER_LIST_INVITES_IN), CTL_FRAMELIST_AFTER, int32_t(r.selection.id), &next,
                            &nextCode);
        if (next)
            SelectionChange(r, {MEMBER_TYPE_INVITE_IN, 1, uint32_t(nextCode)});
    }
}

// Lists come before their contents, because AddRow refuses a member whose list does not exist.
void Create(const FrameMsgHdr *hdr, const void *msg) {
    Roster *r = CtlInstanceCreate<Roster>(hdr);
    r->frame = hdr->frameId;
    // The message points to the create parameter, so it is read through once; without a message
    // the party is 0.
    r->partyId = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
    const bool incomingOnly = IsIncomingOnly(*r);
    if (!incomingOnly) {
        CreateList(*r, PT_ROSTER_LIST_PLAYERS);
        CreateList(*r, PT_ROSTER_LIST_HENCHMEN);
        CreateHeader(*r, PT_ROSTER_HEADER_PETS, TEXT_PETS);
        CreateList(*r, PT_ROSTER_LIST_PETS);
        CreateHeader(*r, PT_ROSTER_HEADER_ALLIES, TEXT_ALLIES);
        CreateList(*r, PT_ROSTER_LIST_ALLIES);
    }
    if (hdr->styles & PT_ROSTER_STYLE_NAME) {
        const FrameId name = FrameCreate(r->frame, NAME_STYLES, PT_ROSTER_PARTY_NAME, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetCodedText(name, PtPartyGetName(r->partyId));
        if (hdr->styles & PT_ROSTER_STYLE_DIM)
            FrameSetOpacity(name, 0.7f);
    }
    // Away from map 0 neither invitation list exists nor are its notices registered, and Notice
    // repeats the test.
    if (MissionCliGetMap() == 0) {
        CreateList(*r, incomingOnly ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT);
        FillInvites(*r, incomingOnly);
        // A roster follows one direction of invitations, while the removal notice is shared and
        // sorted by kind in InviteEnded.
        FrameRegisterMsg(r->frame, incomingOnly ? UI_MSG_PARTY_INVITE_IN : UI_MSG_PARTY_INVITE_OUT);
        FrameRegisterMsg(r->frame, UI_MSG_PARTY_INVITE_REMOVE);
    }
    if (incomingOnly)
        return;

    const uint32_t party = r->partyId;
    for (uint32_t i = 0; i < PartyCliPartyGetPlayerCount(party); ++i) {
        // The same record shape as a broadcast, so filling and later joining run through one path.
        const PtRosterEntryMsg m{party, PartyCliPartyGetPlayer(party, i)};
        AddPlayer(*r, m);
    }
    for (uint32_t i = 0; i < PartyCliPartyGetHenchmanCount(party); ++i) {
        const PtRosterEntryMsg m{party, PartyCliPartyGetHenchman(party, i)};
        AddHenchman(*r, m);
    }
    for (uint32_t i = 0; i < PartyCliPartyGetTeamAgentCount(party); ++i) {
        const PtRosterEntryMsg m{party, PartyCliPartyGetTeamAgent(party, i)};
        AddTeamAgent(*r, m);
    }
    for (uint32_t notice : MEMBER_NOTICES)
        FrameRegisterMsg(r->frame, notice);
}

// ------------------------------------------------------------- messages
void Notice(Roster &r, uint32_t msgId, const void *msg) {
    if (!msg)
        return;
    const auto *words = static_cast<const uint32_t *>(msg);
    // Invitations are handled first, because their first word is the other party and must not be
    // compared with the roster's.
    switch (msgId) {
    case UI_MSG_PARTY_INVITE_IN:
    case UI_MSG_PARTY_INVITE_OUT:
        if (MissionCliGetMap() == 0)
            AddInvite(r, msgId == UI_MSG_PARTY_INVITE_IN, words[0]);
        return;
    case UI_MSG_PARTY_INVITE_REMOVE:
        if (MissionCliGetMap() == 0)
            InviteEnded(r, words[0], words[1]);
        return;
    default:
        break;
    }
    // Member notifications carry the party first; the entry records are
    // pointer-sized pairs, the others pairs of words.
    const auto *entry = static_cast<const PtRosterEntryMsg *>(msg);
    switch (msgId) {
    case UI_MSG_PARTY_PLAYER_ADD:
        // The ids are compared as they are, so a roster opened with 0 takes the notices that carry
        // 0.
        if (entry->partyId == r.partyId)
            AddPlayer(r, *entry);
        return;
    case UI_MSG_PARTY_HENCHMAN_ADD:
        if (entry->partyId == r.partyId)
            AddHenchman(r, *entry);
        return;
    case UI_MSG_PARTY_TEAM_AGENT_ADD:
        if (entry->partyId == r.partyId)
            AddTeamAgent(r, *entry);
        return;
    default:
        break;
    }
    // What is left are two-word notices: the party, then the player or agent id. The henchmen
    // clear uses the party only.
    if (words[0] != r.partyId)
        return;
    switch (msgId) {
    case UI_MSG_PARTY_PLAYER_REMOVE:
        RemoveCounted(r, PT_ROSTER_LIST_PLAYERS, MEMBER_TYPE_PLAYER, words[1]);
        return;
    case UI_MSG_PARTY_HENCHMAN_REMOVE:
        RemoveCounted(r, PT_ROSTER_LIST_HENCHMEN, MEMBER_TYPE_HENCHMAN, words[1]);
        return;
    case UI_MSG_PARTY_HENCHMEN_CLEAR:
        ClearHenchmen(r);
        return;
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
        RemoveTeamAgent(r, words[1]);
        return;
    default:
        return;
    }
}

// Moves a row one way, from allies to pets, and does nothing when the agent is already a pet or
// has no row, so a repeated notice is harmless.
void Refile(Roster &r, uint32_t agentId) {
    const int32_t code = int32_t(agentId);
    if (HasRow(r, PT_ROSTER_LIST_PETS, code) || !HasRow(r, PT_ROSTER_LIST_ALLIES, code))
        return;
    // Removed before adding, or an agent filed under allies once more would be refused as a
    // duplicate. The destroyed row may be the one whose notification led here, so nothing of that
    // notification is read afterwards.
    RemoveRow(r, PT_ROSTER_LIST_ALLIES, code);
    const PtRosterEntryMsg m{r.partyId, &agentId};
    AddTeamAgent(r, m);
    Relayout(r);
}

// Takes two kinds of sender: the group headers, which open or close their list, and the lists,
// which relay what a row raised.
void ChildNotice(Roster &r, const FrameMsgNotify &n) {
    if (n.childCode == PT_ROSTER_HEADER_PETS || n.childCode == PT_ROSTER_HEADER_ALLIES) {
        if (n.notifyCode != UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            return;
        const int32_t list = n.childCode == PT_ROSTER_HEADER_PETS ? PT_ROSTER_LIST_PETS : PT_ROSTER_LIST_ALLIES;
        // The header itself stays shown, so a closed group can be opened again.
        FrameShow(List(r, list), n.param1 ? 1 : 0);
        Relayout(r);
        return;
    }
    // Only the list codes 0 to 5 pass, and only with a relayed notification attached.
    if (n.childCode < 0 || n.childCode >= LISTS || n.notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n.param1)
        return;
    // Unwrapped twice: the list's param1 points to the row's notification, and that one's param1
    // holds the request or the agent id.
    const auto *row = reinterpret_cast<const FrameMsgNotify *>(n.param1);
    if (row->notifyCode == PT_ROW_NOTIFY_SELECT && row->param1) {
        const PtSelection &request = *reinterpret_cast<const PtSelection *>(row->param1);
        // Unknown types stop here, before they could become the current selection.
        if (KnownType(request.memberType))
            SelectionChange(r, request);
        else
            LogMsgA(2, "Party roster: selection request of unknown member type %u", request.memberType);
    }
    else if (row->notifyCode == PT_ROW_NOTIFY_REFILE && n.childCode == PT_ROSTER_LIST_ALLIES)
        Refile(r, uint32_t(row->param1));
}

// Missing and hidden children count alike, so Layout and Measure give neither any room.
bool ShownChild(const Roster &r, int32_t code, FrameId *child) {
    *child = FrameGetChild(r.frame, code);
    return *child && FrameIsShown(*child);
}

// From top to bottom, each header directly before its list. The order is independent of the child
// codes.
constexpr int32_t STACK_ORDER[] = {PT_ROSTER_LIST_PLAYERS,   PT_ROSTER_LIST_HENCHMEN, PT_ROSTER_LIST_INVITES_IN,
                                   PT_ROSTER_HEADER_PETS,    PT_ROSTER_LIST_PETS,     PT_ROSTER_HEADER_ALLIES,
                                   PT_ROSTER_LIST_ALLIES,    PT_ROSTER_LIST_INVITES_OUT};

// Stacks downwards from the top edge, with y as the lower edge of what is placed so far. At height
// 400 a name of 20 takes 380 to 400, and after the gap of 2 a list of 60 takes 318 to 378. Nothing
// stops y from going below 0.
void Layout(const Roster &r, const FrameMsgSize &size) {
    float y = size.height;
    FrameId child = 0;
    if (ShownChild(r, PT_ROSTER_PARTY_NAME, &child)) {
        const float h = FrameGetPreferredSize(child, size.width - 8, 0).h;
        y -= h;
        FrameSetRect(child, {0, y}, {size.width - 8, h});
        y -= 2;
    }
    for (int32_t code : STACK_ORDER) {
        if (!ShownChild(r, code, &child))
            continue;
        const float h = FrameGetPreferredSize(child, size.width, 0).h;
        FrameSetRect(child, {0, y - h}, {size.width, h});
        y -= h;
    }
}

// Must add up what Layout uses, including the 8 off the name's width and the gap of 2: a name of
// 20 with lists of 60 and 30 gives 112.
void Measure(const Roster &r, const FrameMsgMeasure &m) {
    float h = 0;
    FrameId child = 0;
    if (ShownChild(r, PT_ROSTER_PARTY_NAME, &child))
        h += FrameGetPreferredSize(child, m.maxWidth - 8, 0).h + 2;
    for (int32_t code : STACK_ORDER)
        if (ShownChild(r, code, &child))
            h += FrameGetPreferredSize(child, m.maxWidth, 0).h;
    m.size[0] = m.maxWidth;
    m.size[1] = h;
}

// Carries the state to the lists' mouse flags, every row present and the name; rows added later
// take it from EnableLike.
void Enable(const Roster &r, bool enable) {
    FrameSetMouseFlags(r.frame, enable ? MOUSE_FLAGS : 0, enable ? 0 : 0xFFFFFFFF);
    for (int32_t list = 0; list < LISTS; ++list) {
        const FrameId listFrame = List(r, list);
        if (!listFrame)
            continue;
        FrameSetMouseFlags(listFrame, enable ? MOUSE_FLAGS : 0, enable ? 0 : 0xFFFFFFFF);
        for (FrameId row = FrameGetRelation(listFrame, FRAME_RELATION_FIRST_CHILD, 0); row;
             row = FrameGetRelation(listFrame, FRAME_RELATION_NEXT_CHILD, row))
            FrameEnable(row, enable ? 1 : 0);
    }
    if (const FrameId name = FrameGetChild(r.frame, PT_ROSTER_PARTY_NAME))
        FrameEnable(name, enable ? 1 : 0);
}

}  // namespace

// Create and destroy come before the instance lookup, because the record does not exist yet in the
// one case and is given up in the other.
int32_t PtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<Roster>(hdr);
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    Roster *r = CtlInstanceFind<Roster>(hdr);
    // Messages outside the record's lifetime get default handling only.
    if (!r)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case PT_ROSTER_MSG_SELECTION:
        if (!out) {
            LogMsgA(2, "Party roster: selection asked without a record");
            return 0;
        }
        *static_cast<PtSelection *>(out) = r->selection;
        return 0;
    case PT_ROSTER_MSG_CHANGED:
        if (out)
            *static_cast<uint32_t *>(out) = r->changed;
        // Cleared even when the caller passed no place for the answer.
        r->changed = 0;
        return 0;
    case FRAME_MSG_ENABLE:
        // Breaks instead of returning, so the frame's default handling of the enable still
        // follows.
        Enable(*r, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            ChildNotice(*r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(*r, *static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (msg)
            Measure(*r, *static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case UI_MSG_PARTY_INVITE_IN:
    case UI_MSG_PARTY_INVITE_OUT:
    case UI_MSG_PARTY_INVITE_REMOVE:
    case UI_MSG_PARTY_HENCHMAN_ADD:
    case UI_MSG_PARTY_HENCHMAN_REMOVE:
    case UI_MSG_PARTY_HENCHMEN_CLEAR:
    case UI_MSG_PARTY_PLAYER_ADD:
    case UI_MSG_PARTY_PLAYER_REMOVE:
    case UI_MSG_PARTY_TEAM_AGENT_ADD:
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
        Notice(*r, hdr->msgId, msg);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns 0 both for an agent with no flags set and for one of no monster class; only the second
// leaves a log line.
uint32_t PtMonsterClassFlags(uint32_t agentId) {
    // The agent comes with a server notification: one of no monster class is
    // logged, not fatal.
    const CCharCliChar *c = CharCliCharGet(agentId);
    // The base bits have to be checked first, since the record looked up below is taken for a
    // monster's.
    if (!c || (c->classWord & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE) {
        LogMsgA(2, "Party roster: agent %u has no monster class", agentId);
        return 0;
    }
    return CharCliClassGetData(c->classWord)[CHAR_DATA_FLAGS];
}
