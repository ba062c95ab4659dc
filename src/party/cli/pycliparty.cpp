/*
 * Keeps the client's picture of the parties and connects it to the server and the interface.
 * Handlers for server messages change the Party records in the shared PartyCliContext, then
 * broadcast a notice to the frames and often refresh the agent view. Commands mostly check the own
 * party and the leader flag and send a request, leaving the records to change when the server's
 * messages arrive. Queries read the same records, with party id 0 meaning the own party. A party
 * can also be filled out of sight between a build start and a build commit. Member order is
 * derived data, rebuilt on demand when a party is marked dirty.
 */
#include "party/cli/pycliparty.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"
#include "agentview/avapi.h"
#include "party/cli/pyclimsg.h"

using PartyClient::Party;

namespace {

// Accepts null, as delete does; the party table has empty slots and there is often no party being
// built.
void DeleteParty(Party *party) {
    delete party;
}

void *PartyCliContextCreate() {
    return new PartyCliContext{};
}

// The context owns the parties in the table and the one being built. m_partyClient is left out
// because it points to a party in the table, and deleting it too would free that party twice.
void PartyCliContextDestroy(void *value) {
    auto *context = static_cast<PartyCliContext *>(value);
    for (uint32_t i = 0; i < context->parties.Count(); ++i)
        DeleteParty(context->parties[i]);
    DeleteParty(context->m_partyBuilding);
    delete context;
}

// Both registrations run as a side effect of initializing this constant during static
// initialization. The sum just joins the two calls in one initializer and is not read.
[[maybe_unused]] const uint32_t s_registered = PropRegisterCreateProc(PROP_SLOT_PARTY, PartyCliContextCreate) +
                                               PropRegisterDestroyProc(PROP_SLOT_PARTY, PartyCliContextDestroy);

PartyCliContext *Ctx() {
    return PartyCliContextGet();
}

// Id 0 stands for the own party and gives null while there is none. Other ids index the table,
// where both an id past the end and an empty slot give null, so callers have one case to test for
// an unknown party.
Party *Find(uint32_t partyId) {
    PartyCliContext *context = Ctx();
    if (!partyId)
        return context->m_partyClient;
    return partyId < context->parties.Count() ? context->parties[partyId] : nullptr;
}

// Makes room in the party table for the id. The table is indexed by party
// id, so an id no party message can carry is refused (false).
bool GrowParties(PartyCliContext *context, uint32_t partyId) {
    // The bound also keeps partyId + 1 below from wrapping and limits how large one id can make
    // the table.
    if (partyId > PARTY_CLI_PARTY_ID_MAX)
        return false;
    if (partyId < context->parties.Count())
        return true;
    uint32_t old = context->parties.Count();
    context->parties.SetCount(partyId + 1);
    // A null slot means that no party has this id, which Find and the cleanup loops rely on. With
    // 3 slots and id 7, the count becomes 8 and slots 3 to 7 are set to null.
    for (uint32_t i = old; i <= partyId; ++i)
        context->parties[i] = nullptr;
    return true;
}

// The party of a server message that may name the party being built.
Party *FindBuildingFirst(uint32_t partyId, bool *building) {
    PartyCliContext *context = Ctx();
    *building = context->m_partyBuilding && context->m_partyBuilding->partyId == partyId;
    // While a party is being built its id may also belong to a party in the table, and the built
    // one wins, so additions stay hidden until the commit. The flag tells the caller to skip its
    // broadcasts.
    return *building ? context->m_partyBuilding : Find(partyId);
}

// The id that frames get to see: 0 for the own party, the real id otherwise. This mirrors Find, so
// a frame can pass the value straight back to the queries.
uint32_t Shown(const Party *party) {
    return party == Ctx()->m_partyClient ? 0 : party->partyId;
}

void Broadcast(uint32_t msgId, const void *data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// The payload is two pointer-sized values, unlike the 32-bit pairs of BroadcastPair, so a listener
// must read the layout that belongs to the message. The entry points into one of the party's
// arrays and may not outlive the next change to it.
void BroadcastEntry(uint32_t msgId, const Party *party, const void *entry) {
    const uintptr_t data[2] = {Shown(party), reinterpret_cast<uintptr_t>(entry)};
    Broadcast(msgId, data);
}

void BroadcastPair(uint32_t msgId, uint32_t a, uint32_t b) {
    const uint32_t data[2] = {a, b};
    Broadcast(msgId, data);
}

void Dropped(const void *record, const char *why) {
    LogMsgA(2, "Party message %u dropped: %s", PartyMsgU32(record, 0), why);
}

int32_t FindPlayerIndex(const Party *party, uint32_t playerId) {
    for (uint32_t i = 0; i < party->players.Count(); ++i)
        if (party->players[i].playerId == playerId)
            return int32_t(i);
    return -1;
}

// Derives the flat member list and its two lookup indexes from the party's arrays. Code that adds
// or removes players, heroes, henchmen or team agents must set dirty, or the queries go on
// returning the old order.
void Rebuild(Party *party) {
    if (!party->dirty)
        return;
    party->memberOrder.Clear();
    party->agentIndex.Clear();
    party->playerIndex.Clear();
    // The position is taken before the add, so it equals the index of the new member in
    // memberOrder. FindMember uses it for that lookup.
    auto addMember = [party](uint32_t kind, uint32_t id) {
        uint32_t position = party->memberOrder.Count();
        party->memberOrder.Add({position, kind, id});
        (kind == PARTY_MEMBER_PLAYER ? party->playerIndex : party->agentIndex).Add({id, position});
    };
    // Each player is followed by the heroes he owns, then come henchmen and team agents. Players
    // 10 and 11, hero 100 owned by 10 and henchman 200 give the order 10, 100, 11, 200. A hero
    // whose owner is not among the players gets no position.
    for (uint32_t p = 0; p < party->players.Count(); ++p) {
        uint32_t playerId = party->players[p].playerId;
        addMember(PARTY_MEMBER_PLAYER, playerId);
        for (uint32_t h = 0; h < party->heroes.Count(); ++h)
            if (party->heroes[h].ownerPlayerId == playerId)
                addMember(PARTY_MEMBER_AGENT, party->heroes[h].agentId);
    }
    for (uint32_t h = 0; h < party->henchmen.Count(); ++h)
        addMember(PARTY_MEMBER_AGENT, party->henchmen[h].agentId);
    for (uint32_t t = 0; t < party->teamAgents.Count(); ++t)
        addMember(PARTY_MEMBER_AGENT, party->teamAgents[t]);
    auto byId = [](const PartyIndexEntry &a, const PartyIndexEntry &b) { return a.id < b.id; };
    // FindMember searches both indexes by bisection, so they must be sorted by id. In the example
    // above agentIndex becomes {100, 1}, {200, 3} and playerIndex {10, 0}, {11, 2}.
    std::sort(party->agentIndex.Ptr(), party->agentIndex.Term(), byId);
    std::sort(party->playerIndex.Ptr(), party->playerIndex.Term(), byId);
    party->dirty = 0;
}

// Player ids and agent ids are separate number ranges that may overlap, hence the flag that picks
// the index. The result points into memberOrder and holds only until the party's next rebuild.
const PartyMember *FindMember(uint32_t partyId, uint32_t id, bool player) {
    Party *party = Find(partyId);
    if (!party)
        return nullptr;
    Rebuild(party);
    const TArray<PartyIndexEntry> &index = player ? party->playerIndex : party->agentIndex;
    const PartyIndexEntry *hit = std::lower_bound(index.Ptr(), index.Term(), PartyIndexEntry{id, 0},
                                                  [](const PartyIndexEntry &a, const PartyIndexEntry &b) {
                                                      return a.id < b.id;
                                                  });
    // lower_bound gives the first entry not below the id, which can be the end or a larger id;
    // both mean that there is no such member.
    if (hit == index.Term() || hit->id != id)
        return nullptr;
    return &party->memberOrder[hit->position];
}

TArray<uint32_t> &InviteList(PartyCliContext *context, uint32_t list) {
    return list == PARTY_INVITE_IN ? context->invitesIn : context->invitesOut;
}

// Keeps the two records of an invitation in step: the id in the context's list and the inviteList
// mark on the party. Does nothing for a party that is in neither list.
void Unlink(PartyCliContext *context, Party *party) {
    if (party->inviteList == PARTY_INVITE_NONE)
        return;
    TArray<uint32_t> &list = InviteList(context, party->inviteList);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == party->partyId) {
            list.Delete(i);
            break;
        }
    }
    party->inviteList = PARTY_INVITE_NONE;
}

bool InList(uint32_t list, uint32_t partyId) {
    Party *party = Find(partyId);
    return party && party->inviteList == list;
}

// Removes the player from the marked list, which runs from oldest to newest. wasLast reports
// whether he was the newest; it is not written when he is not found, so the caller must set it
// beforehand, and it may be null.
void ForgetMarked(PartyCliContext *context, uint32_t playerId, bool *wasLast) {
    TArray<uint32_t> &marked = context->markedPlayers;
    for (uint32_t i = 0; i < marked.Count(); ++i) {
        if (marked[i] == playerId) {
            if (wasLast)
                *wasLast = i + 1 == marked.Count();
            marked.Delete(i);
            return;
        }
    }
}

// The own party for commands; its absence is the caller's error.
Party *Own() {
    Party *own = Ctx()->m_partyClient;
    ASSERTMSG(own, "m_partyClient");
    return own;
}

bool Leader() {
    return (Ctx()->flags & PARTY_CLI_LEADER) != 0;
}

void Send1(uint32_t id) {
    const uintptr_t msg[] = {id};
    PartyCliSend(msg, 1);
}

void Send2(uint32_t id, uintptr_t value) {
    const uintptr_t msg[] = {id, value};
    PartyCliSend(msg, 2);
}

// Sends an invitation command if this client leads and the party is in the expected list. The list
// is not changed here: the entry goes when one of the messages 460 to 463 arrives.
void InviteCommand(uint32_t partyId, uint32_t list, uint32_t msgId) {
    Own();
    if (!Leader())
        return;
    if (!InList(list, partyId)) {
        LogMsgA(2, "Party command %u not sent: party %u is not in the invitation list", msgId, partyId);
        return;
    }
    Send2(msgId, partyId);
}

// Replaces players, henchmen and heroes and keeps the target's id, team agents, value and
// invitation mark. The target stays the same object, so m_partyClient remains valid when the own
// party is refilled.
void CopyParty(Party *to, const Party *from) {
    to->players.Clear();
    to->players.AddArray(from->players);
    to->henchmen.Clear();
    to->henchmen.AddArray(from->henchmen);
    to->heroes.Clear();
    to->heroes.AddArray(from->heroes);
    to->dirty = 1;
}

}  // namespace

PartyCliContext *PartyCliContextGet() {
    auto *context = static_cast<PartyCliContext *>(PropGetValue(PROP_SLOT_PARTY));
    ASSERT(context);
    return context;
}

// ---- Queries ----

uint32_t PartyCliGetPlayerPartyId() {
    Party *own = Ctx()->m_partyClient;
    return own ? own->partyId : 0;
}

uint32_t PartyCliPartyGetPlayerCount(uint32_t party) {
    Party *p = Find(party);
    return p ? p->players.Count() : 0;
}

uint32_t PartyCliPartyGetHenchmanCount(uint32_t party) {
    Party *p = Find(party);
    return p ? p->henchmen.Count() : 0;
}

uint32_t PartyCliPartyGetHeroCount(uint32_t party) {
    Party *p = Find(party);
    return p ? p->heroes.Count() : 0;
}

uint32_t PartyCliPartyGetTeamAgentCount(uint32_t party) {
    Party *p = Find(party);
    return p ? p->teamAgents.Count() : 0;
}

// The pointer leads into the party's array, so use it before the next message or command can
// change that array. The same holds for the three getters that follow.
const PartyPlayer *PartyCliPartyGetPlayer(uint32_t party, uint32_t index) {
    Party *p = Find(party);
    return p && index < p->players.Count() ? &p->players[index] : nullptr;
}

const PartyHenchman *PartyCliPartyGetHenchman(uint32_t party, uint32_t index) {
    Party *p = Find(party);
    return p && index < p->henchmen.Count() ? &p->henchmen[index] : nullptr;
}

const PartyHero *PartyCliPartyGetHero(uint32_t party, uint32_t index) {
    Party *p = Find(party);
    return p && index < p->heroes.Count() ? &p->heroes[index] : nullptr;
}

const uint32_t *PartyCliPartyGetTeamAgent(uint32_t party, uint32_t index) {
    Party *p = Find(party);
    return p && index < p->teamAgents.Count() ? &p->teamAgents[index] : nullptr;
}

bool PartyCliPartyFindPlayer(uint32_t party, uint32_t playerId, uint32_t *index) {
    Party *p = Find(party);
    int32_t i = p ? FindPlayerIndex(p, playerId) : -1;
    // A player who is not found also yields index 0, so the return value must be checked before
    // the index is used.
    if (index)
        *index = i < 0 ? 0 : uint32_t(i);
    return i >= 0;
}

bool PartyCliPartyFindHenchman(uint32_t party, uint32_t agentId, uint32_t *index) {
    Party *p = Find(party);
    if (index)
        *index = 0;
    for (uint32_t i = 0; p && i < p->henchmen.Count(); ++i) {
        if (p->henchmen[i].agentId == agentId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Unlike the two searches before it, this one hands back the owning player's id and not an index.
bool PartyCliPartyFindHero(uint32_t party, uint32_t agentId, uint32_t *owner) {
    Party *p = Find(party);
    if (owner)
        *owner = 0;
    for (uint32_t i = 0; p && i < p->heroes.Count(); ++i) {
        if (p->heroes[i].agentId == agentId) {
            if (owner)
                *owner = p->heroes[i].ownerPlayerId;
            return true;
        }
    }
    return false;
}

uint32_t PartyCliPartyGetValue(uint32_t party) {
    Party *p = Find(party);
    return p ? p->value : 0;
}

const PartyMember *PartyCliPartyGetMember(uint32_t party, uint32_t index) {
    Party *p = Find(party);
    if (!p)
        return nullptr;
    // The order must be current before the bounds check, because a pending change can alter the
    // number of members.
    Rebuild(p);
    return index < p->memberOrder.Count() ? &p->memberOrder[index] : nullptr;
}

const PartyMember *PartyCliPartyGetMemberByAgent(uint32_t party, uint32_t agentId) {
    return FindMember(party, agentId, false);
}

const PartyMember *PartyCliPartyGetMemberByPlayer(uint32_t party, uint32_t playerId) {
    return FindMember(party, playerId, true);
}

// Tests bit 0x2 of the player's flags, the one that message 471 sets. An unknown party answers 1
// while a player missing from a known party answers 0, so the two cases differ.
uint32_t PartyCliPartyPlayerHasFlag2(uint32_t party, uint32_t playerId) {
    Party *p = Find(party);
    if (!p)
        return 1;
    int32_t i = FindPlayerIndex(p, playerId);
    return i < 0 ? 0 : (p->players[uint32_t(i)].flags >> 1) & 1;
}

// Appends to the caller's array without clearing it first.
void PartyCliGetInvitesIn(TArray<uint32_t> *out) {
    out->AddArray(Ctx()->invitesIn);
}

void PartyCliGetInvitesOut(TArray<uint32_t> *out) {
    out->AddArray(Ctx()->invitesOut);
}

// Looks through the parties in the outgoing list for the player; incoming invitations do not
// count.
bool PartyCliIsPlayerInvited(uint32_t playerId) {
    PartyCliContext *context = Ctx();
    for (uint32_t i = 0; i < context->invitesOut.Count(); ++i) {
        Party *p = Find(context->invitesOut[i]);
        if (p && FindPlayerIndex(p, playerId) >= 0)
            return true;
    }
    return false;
}

// Index 0 is the most recently marked player. With marked players 10, 11, 12, index 0 reads
// element 3 - 1 - 0 = 2 and gives 12. The bounds check comes first because the subtraction is
// unsigned and would wrap.
const PartyPlayer *PartyCliGetMarkedPlayer(uint32_t index) {
    PartyCliContext *context = Ctx();
    Party *own = context->m_partyClient;
    if (!own || index >= context->markedPlayers.Count())
        return nullptr;
    uint32_t playerId = context->markedPlayers[context->markedPlayers.Count() - 1 - index];
    int32_t i = FindPlayerIndex(own, playerId);
    return i < 0 ? nullptr : &own->players[uint32_t(i)];
}

bool PartyCliHasFlag10() {
    return (Ctx()->flags & PARTY_CLI_MODE) != 0;
}
bool PartyCliHasFlag40() {
    return (Ctx()->flags & PARTY_CLI_GUIDE_OPEN) != 0;
}
bool PartyCliHasFlag80() {
    return (Ctx()->flags & PARTY_CLI_LEADER) != 0;
}
bool PartyCliHasFlag100() {
    return (Ctx()->flags & PARTY_CLI_OBSERVE) != 0;
}

// ---- Commands ----

void PartyCliSetModeFlag(bool mode) {
    Own();
    if (mode)
        Ctx()->flags |= PARTY_CLI_MODE;
    else
        Ctx()->flags &= ~PARTY_CLI_MODE;
    Send2(163, mode ? 1 : 0);
}

void PartyCliInviteAccept(uint32_t party) {
    InviteCommand(party, PARTY_INVITE_IN, 164);
}

void PartyCliInviteCancel(uint32_t party) {
    InviteCommand(party, PARTY_INVITE_OUT, 165);
}

void PartyCliInviteDecline(uint32_t party) {
    InviteCommand(party, PARTY_INVITE_IN, 166);
}

void PartyCliInviteAgent(uint32_t agentId) {
    Own();
    if (Leader())
        Send2(167, agentId);
}

void PartyCliInvitePlayer(uint32_t playerId) {
    Own();
    if (Leader())
        Send2(168, playerId);
}

void PartyCliInviteName(const char16_t *name) {
    Own();
    if (!Leader())
        return;
    // A null name is sent as an empty string and a long one is cut to the field's size. The buffer
    // lives on this stack frame, so the pointer in the message is good only until the function
    // returns.
    char16_t cut[PARTY_NAME_CHARS];
    StrCopy(cut, name ? name : u"", PARTY_NAME_CHARS);
    Send2(169, reinterpret_cast<uintptr_t>(cut));
}

void PartyCliLeave() {
    Party *own = Own();
    // The own player counts as one, so a player alone sends nothing, while a player with one
    // henchman makes 2 and sends the request. Team agents are not counted.
    if (own->players.Count() + own->henchmen.Count() + own->heroes.Count() >= 2)
        Send1(170);
}

void PartyCliKickHenchman(uint32_t agentId) {
    Own();
    if (Leader())
        Send2(176, agentId);
}

void PartyCliKickPlayer(uint32_t playerId) {
    Own();
    if (Leader())
        Send2(177, playerId);
}

void PartyCliPlayerRequest(uint32_t value) {
    Own();
    // Message 183 carries this value in one byte, so higher bits are dropped: 0x105 is sent as 5.
    Send2(183, value & 0xFF);
}

// Changes a player's marker locally, without a message to the server, and broadcasts three values:
// the player to show, his marker, and the player whose marker was cleared.
void PartyCliSetPlayerMarker(uint32_t playerId, uint32_t marker) {
    PartyCliContext *context = Ctx();
    Party *own = context->m_partyClient;
    if (!own)
        return;
    int32_t i = FindPlayerIndex(own, playerId);
    if (i < 0)
        return;
    PartyPlayer &player = own->players[uint32_t(i)];
    uint32_t old = player.marker;
    player.marker = marker;
    bool wasLast = false;
    // Taking a marked player out first prevents a double entry, and a new nonzero marker then puts
    // him back as the newest.
    if (old)
        ForgetMarked(context, playerId, &wasLast);
    uint32_t data[3] = {0, 0, playerId};
    if (marker) {
        context->markedPlayers.Add(playerId);
        data[0] = playerId;
        data[1] = marker;
        data[2] = 0;
    } else if (wasLast && context->markedPlayers.Count()) {
        const PartyPlayer *recent = PartyCliGetMarkedPlayer(0);
        if (recent) {
            data[0] = recent->playerId;
            data[1] = recent->marker;
        }
    }
    Broadcast(UI_MSG_PARTY_MARKER, data);
}

// Adds an agent to a party's team list and creates the party if its nonzero id is not known yet.
// An agent already in the list causes neither a second entry nor a notice.
void PartyCliPartyAddTeamAgent(uint32_t partyId, uint32_t agentId) {
    PartyCliContext *context = Ctx();
    Party *party = Find(partyId);
    if (!party) {
        if (!partyId)
            return;  // no own party to add to
        // The id comes from the mission's team records.
        if (!GrowParties(context, partyId)) {
            LogMsgA(2, "Team agent %u not added: party id %u is out of range", agentId, partyId);
            return;
        }
        party = new Party{};
        party->partyId = partyId;
        context->parties[partyId] = party;
    }
    for (uint32_t i = 0; i < party->teamAgents.Count(); ++i)
        if (party->teamAgents[i] == agentId)
            return;
    party->teamAgents.Add(agentId);
    party->dirty = 1;
    BroadcastEntry(UI_MSG_PARTY_TEAM_AGENT_ADD, party, party->teamAgents.Top());
    AvPartyRefresh(agentId);
}

void PartyCliPartyRemoveTeamAgent(uint32_t partyId, uint32_t agentId) {
    Party *party = Find(partyId);
    if (!party)
        return;
    for (uint32_t i = 0; i < party->teamAgents.Count(); ++i) {
        if (party->teamAgents[i] == agentId) {
            party->teamAgents.Delete(i);
            party->dirty = 1;
            BroadcastPair(UI_MSG_PARTY_TEAM_AGENT_REMOVE, Shown(party), agentId);
            break;
        }
    }
    // Runs even if the party did not list the agent; only an unknown party returns earlier.
    AvPartyRefresh(agentId);
}

// Returns the context to its empty state without replacing it, so the context pointer stays valid.
// Party pointers and entries taken from queries do not.
void PartyCliReset() {
    PartyCliContext *context = Ctx();
    DeleteParty(context->m_partyBuilding);
    context->m_partyBuilding = nullptr;
    for (uint32_t i = 0; i < context->parties.Count(); ++i)
        DeleteParty(context->parties[i]);
    context->parties.Free();
    context->invitesIn.Free();
    context->invitesOut.Free();
    context->m_membershipLockRefCount = 0;
    context->flags = 0;
    context->travelState = 0;
    context->m_partyClient = nullptr;
    context->markedPlayers.Free();
    PartyCliSearchReset(&context->search);
    PartyCliGuideReset(&context->guide);
    context->serverValue = 0;
    context->contextFlags = 0;
}

// ---- Server messages ----
// Records: u32 id, then one u32 per integer field; the henchman name of 453
// is 20 characters in place.

int PartyCliRecvParty(const void *record, void *) {
    // Makes a known party the own one and sets or clears the leader flag. Like the other handlers
    // here it returns 1 even when it drops the message.
    PartyCliContext *context = Ctx();
    uint32_t partyId = PartyMsgU32(record, 4);
    uint32_t leader = PartyMsgU32(record, 8);
    Party *party = Find(partyId);
    if (!party) {
        Dropped(record, "unknown party");
        return 1;
    }
    // Markers belong to the own party, so a switch wipes them. This has to come before
    // m_partyClient is replaced below, while it still leads to the old party's players.
    if (party != context->m_partyClient) {
        for (uint32_t i = 0; context->m_partyClient && i < context->m_partyClient->players.Count(); ++i)
            context->m_partyClient->players[i].marker = 0;
        context->markedPlayers.Clear();
    }
    context->flags &= ~PARTY_CLI_BUSY;
    context->m_partyClient = party;
    if (leader)
        context->flags |= PARTY_CLI_LEADER;
    else
        context->flags &= ~PARTY_CLI_LEADER;
    // Sends the id as it came; Shown would give 0 here because the party has just become the own
    // one.
    BroadcastPair(UI_MSG_PARTY_SET, partyId, leader);
    if (leader)
        Broadcast(UI_MSG_PARTY_LEADER, nullptr);
    AvPartyRefreshAll();
    return 1;
}

int PartyCliRecvMode(const void *record, void *) {
    uint32_t mode = PartyMsgU32(record, 4);
    if (mode)
        Ctx()->flags |= PARTY_CLI_MODE;
    else
        Ctx()->flags &= ~PARTY_CLI_MODE;
    Broadcast(UI_MSG_PARTY_MODE, &mode);
    return 1;
}

int PartyCliRecvHenchmanAdd(const void *record, void *) {
    // This handler works for a visible party and for one being built. In the second case it stores
    // the henchman quietly, and the commit refreshes the view.
    bool building;
    Party *party = FindBuildingFirst(PartyMsgU32(record, 4), &building);
    if (!party)
        return 1;
    uint32_t agentId = PartyMsgU32(record, 8);
    for (uint32_t i = 0; i < party->henchmen.Count(); ++i)
        if (party->henchmen[i].agentId == agentId)
            return 1;
    PartyHenchman henchman{};
    henchman.agentId = agentId;
    memcpy(henchman.name, static_cast<const uint8_t *>(record) + 12, sizeof(henchman.name));
    // The field may fill the whole buffer, so the last character is overwritten to guarantee a
    // terminator.
    henchman.name[PARTY_NAME_CHARS - 1] = 0;
    // The name takes 2 bytes per character, so 20 characters put these values at 12 + 40 = 52 and
    // 56.
    henchman.firstValue = PartyMsgU32(record, 12 + 2 * PARTY_NAME_CHARS);
    henchman.secondValue = PartyMsgU32(record, 16 + 2 * PARTY_NAME_CHARS);
    party->dirty = 1;
    party->henchmen.Add(henchman);
    if (building)
        return 1;
    BroadcastEntry(UI_MSG_PARTY_HENCHMAN_ADD, party, party->henchmen.Top());
    AvPartyRefresh(agentId);
    return 1;
}

int PartyCliRecvHenchmanRemove(const void *record, void *) {
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party)
        return 1;
    uint32_t agentId = PartyMsgU32(record, 8);
    for (uint32_t i = 0; i < party->henchmen.Count(); ++i) {
        if (party->henchmen[i].agentId == agentId) {
            party->henchmen.Delete(i);
            party->dirty = 1;
            BroadcastPair(UI_MSG_PARTY_HENCHMAN_REMOVE, Shown(party), agentId);
            AvPartyRefresh(agentId);
            break;
        }
    }
    return 1;
}

int PartyCliRecvHenchmenClear(const void *record, void *) {
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party)
        return 1;
    party->henchmen.Clear();
    party->dirty = 1;
    // Broadcast takes an address, so the id needs a variable that lives through the call.
    uint32_t shown = Shown(party);
    Broadcast(UI_MSG_PARTY_HENCHMEN_CLEAR, &shown);
    AvPartyRefreshAll();
    return 1;
}

int PartyCliRecvHeroAdd(const void *record, void *) {
    bool building;
    Party *party = FindBuildingFirst(PartyMsgU32(record, 4), &building);
    if (!party)
        return 1;
    PartyHero hero{};
    hero.ownerPlayerId = PartyMsgU32(record, 8);
    hero.agentId = PartyMsgU32(record, 12);
    hero.heroValue = PartyMsgU32(record, 16);
    hero.lastValue = PartyMsgU32(record, 20);
    party->dirty = 1;
    party->heroes.Add(hero);
    if (building)
        return 1;
    BroadcastEntry(UI_MSG_PARTY_HERO_ADD, party, party->heroes.Top());
    AvPartyRefresh(hero.agentId);
    return 1;
}

int PartyCliRecvHeroRemove(const void *record, void *) {
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party)
        return 1;
    // The agent is the third field of message 457; the second, at offset 8, is not used.
    uint32_t agentId = PartyMsgU32(record, 12);
    for (uint32_t i = 0; i < party->heroes.Count(); ++i) {
        if (party->heroes[i].agentId == agentId) {
            // Copied because the notice is built after Delete, when the entry is no longer in
            // place.
            PartyHero hero = party->heroes[i];
            party->heroes.Delete(i);
            party->dirty = 1;
            // A hero with a zero heroValue is removed without a notice, though the agent view is
            // still refreshed.
            if (hero.heroValue) {
                const uint32_t data[4] = {Shown(party), agentId, hero.ownerPlayerId, hero.heroValue};
                Broadcast(UI_MSG_PARTY_HERO_REMOVE, data);
            }
            break;
        }
    }
    AvPartyRefresh(agentId);
    return 1;
}

int PartyCliRecvInvite(const void *record, void *) {
    PartyCliContext *context = Ctx();
    uint32_t id = PartyMsgU32(record, 0);
    Party *party = Find(PartyMsgU32(record, 4));
    // A party has a single inviteList mark, so it can be in one list at a time. A second
    // invitation is dropped until the first has been removed.
    if (!party || party->inviteList != PARTY_INVITE_NONE) {
        Dropped(record, party ? "party already in an invitation list" : "unknown party");
        return 1;
    }
    party->inviteList = id == 459 ? PARTY_INVITE_IN : PARTY_INVITE_OUT;
    // Stores the party's own id and not the one in the record, since Unlink later searches the
    // list for partyId.
    InviteList(context, party->inviteList).Add(party->partyId);
    uint32_t shown = Shown(party);
    Broadcast(id == 459 ? UI_MSG_PARTY_INVITE_IN : UI_MSG_PARTY_INVITE_OUT, &shown);
    return 1;
}

int PartyCliRecvInviteRemove(const void *record, void *) {
    static const struct {
        uint32_t list, reason;
    } s_forms[4] = {{PARTY_INVITE_OUT, 1}, {PARTY_INVITE_IN, 0}, {PARTY_INVITE_IN, 2}, {PARTY_INVITE_OUT, 3}};
    uint32_t id = PartyMsgU32(record, 0);
    const auto &form = s_forms[id - 460];
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party || party->inviteList != form.list) {
        Dropped(record, party ? "party not in that invitation list" : "unknown party");
        return 1;
    }
    Unlink(Ctx(), party);
    BroadcastPair(UI_MSG_PARTY_INVITE_REMOVE, Shown(party), form.reason);
    return 1;
}

int PartyCliRecvLeader(const void *record, void *) {
    if (PartyMsgU32(record, 4))
        Ctx()->flags |= PARTY_CLI_LEADER;
    else
        Ctx()->flags &= ~PARTY_CLI_LEADER;
    Broadcast(UI_MSG_PARTY_LEADER, nullptr);
    return 1;
}

int PartyCliRecvPlayerAdd(const void *record, void *) {
    bool building;
    Party *party = FindBuildingFirst(PartyMsgU32(record, 4), &building);
    if (!party) {
        Dropped(record, "unknown party");
        return 1;
    }
    party->dirty = 1;
    // The mask keeps the low two bits of the sent value, so 7 is stored as 3. Bit 0x4 is set later
    // by message 467.
    party->players.Add({PartyMsgU32(record, 8), 0, PartyMsgU32(record, 12) & 0x3});
    if (!building)
        BroadcastEntry(UI_MSG_PARTY_PLAYER_ADD, party, party->players.Top());
    return 1;
}

// Handles the five messages that change one bit of a player's flags. Four of them imply the new
// state by their id, while 471 carries it in a third field. The flags are not part of the member
// order, so dirty stays as it is.
int PartyCliRecvPlayerFlag(const void *record, void *) {
    uint32_t id = PartyMsgU32(record, 0);
    Party *party = Find(PartyMsgU32(record, 4));
    int32_t i = party ? FindPlayerIndex(party, PartyMsgU32(record, 8)) : -1;
    if (i < 0) {
        Dropped(record, party ? "player not in the party" : "unknown party");
        return 1;
    }
    PartyPlayer &player = party->players[uint32_t(i)];
    uint32_t notice;
    switch (id) {
    case 466:
        player.flags &= ~0x4u;
        notice = UI_MSG_PARTY_PLAYER_FLAG4_OFF;
        break;
    case 467:
        player.flags |= 0x4;
        notice = UI_MSG_PARTY_PLAYER_FLAG4_ON;
        break;
    case 468:
        player.flags |= 0x1;
        notice = UI_MSG_PARTY_PLAYER_FLAG1_ON;
        break;
    case 469:
        player.flags &= ~0x1u;
        notice = UI_MSG_PARTY_PLAYER_FLAG1_OFF;
        break;
    default:  // 471
        player.flags = PartyMsgU32(record, 12) ? (player.flags | 0x2) : (player.flags & ~0x2u);
        notice = UI_MSG_PARTY_PLAYER_FLAG2;
        break;
    }
    BroadcastEntry(notice, party, &player);
    return 1;
}

int PartyCliRecvPlayerRemove(const void *record, void *) {
    PartyCliContext *context = Ctx();
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party)
        return 1;
    uint32_t playerId = PartyMsgU32(record, 8);
    int32_t i = FindPlayerIndex(party, playerId);
    if (i < 0) {
        Dropped(record, "player not in the party");
        return 1;
    }
    party->players.Delete(uint32_t(i));
    party->dirty = 1;
    // The marked list refers to players of the own party, so a removal elsewhere must not touch it
    // even if the id matches.
    if (party == context->m_partyClient)
        ForgetMarked(context, playerId, nullptr);
    BroadcastPair(UI_MSG_PARTY_PLAYER_REMOVE, Shown(party), playerId);
    // A player without an agent gives 0, and then there is nothing to refresh.
    if (uint32_t agent = CharCliPlayerGetAgent(playerId))
        AvPartyRefresh(agent);
    return 1;
}

// Starts a party that stays outside the table until message 473 commits it. Between the two,
// messages 453, 456 and 465 with its id add to it.
int PartyCliRecvBuildStart(const void *record, void *) {
    PartyCliContext *context = Ctx();
    if (context->m_partyBuilding) {
        Dropped(record, "a party is already being built; the earlier one is dropped");
        DeleteParty(context->m_partyBuilding);
    }
    context->m_partyBuilding = new Party{};
    context->m_partyBuilding->partyId = PartyMsgU32(record, 4);
    return 1;
}

int PartyCliRecvBuildCommit(const void *record, void *) {
    PartyCliContext *context = Ctx();
    Party *built = context->m_partyBuilding;
    uint32_t partyId = PartyMsgU32(record, 4);
    if (!built || built->partyId != partyId) {
        Dropped(record, "no party of that id is being built");
        return 1;
    }
    // From here this function owns the built party, so each path below must either delete it or
    // put it into the table.
    context->m_partyBuilding = nullptr;
    // A known party, or the own one for id 0, takes over the contents and keeps its address, which
    // pointers such as m_partyClient depend on. The built object is then no longer needed.
    if (Party *existing = Find(partyId)) {
        CopyParty(existing, built);
        DeleteParty(built);
    } else if (!partyId) {
        Dropped(record, "no own party to fill");
        DeleteParty(built);
        return 1;
    } else {
        if (!GrowParties(context, partyId)) {
            Dropped(record, "party id out of range");
            DeleteParty(built);
            return 1;
        }
        built->dirty = 1;
        context->parties[partyId] = built;
    }
    // Additions made while building sent no notices, so one refresh of all agents makes up for
    // them.
    AvPartyRefreshAll();
    return 1;
}

// Sets the flag that PartyCliHasFlag100 reports; PartyCliReset clears it along with the others.
int PartyCliRecvObserve(const void *, void *) {
    Ctx()->flags |= PARTY_CLI_OBSERVE;
    Broadcast(UI_MSG_PARTY_OBSERVE, nullptr);
    return 1;
}

int PartyCliRecvValue(const void *record, void *) {
    Party *party = Find(PartyMsgU32(record, 4));
    if (!party)
        return 1;
    party->value = PartyMsgU32(record, 8);
    BroadcastPair(UI_MSG_PARTY_VALUE, Shown(party), party->value);
    return 1;
}
