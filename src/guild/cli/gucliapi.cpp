/*
 * Keeps the client's copy of guild data: known guilds, the player's own guild and rank, the
 * alliance, roster, invitations, history and locations. GuildCliRecv takes unpacked server
 * messages 281 to 311, reads them through Reader into the context in the PROP_SLOT_GUILD property,
 * and broadcasts interface messages about the changes. The query functions read that context and
 * hand out pointers into it, which hold until the entry is replaced or cleared. The request
 * functions check the player's rank where one is needed and send a message with a transaction id;
 * a local refusal is broadcast as the same result notice that message 309 produces. Order matters:
 * a guild must be described by 291 or 292 before messages that refer to it by id take effect, and
 * member changes and locations arrive in pieces that a closing message completes.
 */
#include "guild/cli/gucliapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"

using GuildClient::Guild;

namespace {

// The message of the day is posted to this channel as coded text: this string number with the
// author as first parameter and the text as second.
inline constexpr uint32_t GUILD_MOTD_STRING = 532;
inline constexpr uint32_t GUILD_MOTD_CHANNEL = 10;

// One change to a roster member, gathered from messages 300, 302, 303 and 304. A field means
// something just when its bit in changes is set; message 301 names the member and applies the
// whole.
struct GuildMemberUpdate {
    uint32_t changes;  // 1 shown name, 2 note, 4 values A and C, 8 rank
    char16_t shownName[GUILD_MEMBER_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t valueA;
    uint32_t rank;
    uint32_t valueC;
};

// Owns everything its raw pointers refer to: alliance entries, guilds, invites, members, events
// and the pending update are allocated here and must be deleted by the clear functions.
struct GuildCliContext {
    // The own guild's entry, kept apart from the list. It stands in for the alliance while the
    // list is empty, and the interface is told to drop it while a leader entry is listed.
    GuildAllianceEntry *ownEntry = nullptr;
    std::vector<GuildAllianceEntry *> alliance;  // list order, a leader entry first
    char16_t memberName[GUILD_MEMBER_NAME_CHARS] = {};
    // Set once message 287 has run the refresh procedure, so that a repeated 287 announces the
    // refresh without requesting it again. ClearAll resets it.
    uint32_t refreshSent = 0;
    uint32_t ownGuildId = 0;
    // The GUID that message 283 carries with the player's rank. It is a different value from the
    // guild's own GUID, which is stored in ownEntry.
    uint8_t ownGuid[GUILD_GUID_BYTES] = {};
    // Stored whatever the guild's level is; GuildCliGetHallMissionId applies the level condition.
    uint32_t hallMission = GUILD_NO_MISSION;
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t author[GUILD_MEMBER_NAME_CHARS] = {};
    uint32_t rank = 0;
    uint32_t rankValue = 0;
    // Locations.
    std::vector<GuildLocation> locations;
    // Locations per side. AddLocation checks the side before it is used as an index here.
    uint32_t sideCount[GUILD_LOCATION_SIDES] = {};
    uint32_t locationValue = 0;
    // 1 when no batch of locations is open. It starts as 1 so that the first location of a batch
    // clears the batch before it.
    uint32_t locationsComplete = 1;
    uint32_t locationTagValue = 0;
    // Events in order of arrival; an event's index field equals its position here.
    std::vector<GuildEvent *> history;
    // Guild table.
    uint32_t markedGuildId = 0;
    // Holding pointers keeps a Guild at its address when a higher id makes the vector grow.
    std::vector<Guild *> guilds;  // by guild id, null = unknown
    // Invitations; slot 0 stays empty.
    std::vector<GuildInvite *> invites{nullptr};
    // Live invites per kind, kept in step by AddInvite and InviteDelete so that counting needs no
    // walk.
    uint32_t inviteKindCount[GUILD_INVITE_KINDS] = {};
    // Ids of emptied slots, reused last in, first out before the vector grows.
    std::vector<uint32_t> inviteFreeIds;
    // Roster; slot 0 stays empty.
    std::vector<GuildMember *> members{nullptr};
    uint32_t memberCount = 0;
    // Members per rank. Each change of a member's rank has to move one count, or
    // GuildCliMemberCountHighRanks drifts.
    uint32_t rankCount[GUILD_RANKS] = {};
    std::vector<uint32_t> memberFreeIds;
    // Finds a member by the name the server sends, not by the shown name. It points at the same
    // objects as members, which owns them.
    std::unordered_map<std::u16string, GuildMember *> memberByName;
    // Null when no change is pending. There is one for the whole roster, since the pieces name no
    // member until message 301.
    GuildMemberUpdate *memberUpdate = nullptr;
};

// Null selects DefaultRefresh.
GuildRefreshProc s_refreshProc;

void DefaultRefresh() {
    GcApiGuildRefresh();
}

void *ContextCreate() {
    return new GuildCliContext;
}

void ClearAll(GuildCliContext *c, bool notify);

// Clears without the alliance notice, as the context is going away and listeners should not be
// sent to look at it.
void ContextDestroy(void *value) {
    auto *c = static_cast<GuildCliContext *>(value);
    ClearAll(c, false);
    delete c;
}

// Registers both procedures during static initialisation, before the slot is used. The sum has no
// meaning; it lets one initialiser make both calls.
[[maybe_unused]] const uint32_t s_registered = PropRegisterCreateProc(PROP_SLOT_GUILD, ContextCreate) +
                                               PropRegisterDestroyProc(PROP_SLOT_GUILD, ContextDestroy);

GuildCliContext *Ctx() {
    return static_cast<GuildCliContext *>(PropGetValue(PROP_SLOT_GUILD));
}

void Broadcast(uint32_t msgId, const void *data = nullptr) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// The receiver gets the address of a local array, so the words can be read during the broadcast
// but not kept by address.
void BroadcastWords(uint32_t msgId, uint32_t a, uint32_t b) {
    const uint32_t data[2] = {a, b};
    Broadcast(msgId, data);
}

// The receiver gets the address of a word that holds the pointer, not the pointer itself. Notices
// that carry a plain number pass the number's address directly instead.
void BroadcastPtr(uint32_t msgId, const void *p) {
    const uintptr_t data[1] = {reinterpret_cast<uintptr_t>(p)};
    Broadcast(msgId, data);
}

// Copies at most room - 1 characters and always ends the text, so room must be at least 1. A null
// source gives an empty text. With room 4, "Guild" becomes "Gui".
void CopyText(char16_t *dst, uint32_t room, const char16_t *src) {
    uint32_t n = 0;
    for (; src && n + 1 < room && src[n]; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

bool SameGuid(const uint8_t *a, const uint8_t *b) {
    return !memcmp(a, b, GUILD_GUID_BYTES);
}

// Reads an unpacked record field by field.
class Reader {
public:
    // The record is borrowed and must outlive the reader. No length is known here, so the calls
    // must follow the record's layout exactly.
    explicit Reader(const void *record) : m_p(static_cast<const uint8_t *>(record)) {}
    // Copies bytes rather than casting the pointer, so a field needs no alignment. Every number
    // takes four bytes in the unpacked record.
    uint32_t U32() {
        uint32_t v;
        memcpy(&v, m_p + m_off, 4);
        m_off += 4;
        return v;
    }
    void Guid(uint8_t *out) {
        memcpy(out, m_p + m_off, GUILD_GUID_BYTES);
        m_off += GUILD_GUID_BYTES;
    }
    // A wire string of wireChars characters kept in room characters.
    void Text(char16_t *out, uint32_t wireChars, uint32_t room) {
        uint32_t n = 0;
        for (; n < wireChars && n + 1 < room; ++n) {
            char16_t ch;
            memcpy(&ch, m_p + m_off + 2 * n, 2);
            if (!ch)
                break;
            out[n] = ch;
        }
        out[n] = 0;
        // Steps over the whole field, however early the text ended or was cut; otherwise every
        // later field would be read from the wrong place. A field of 6 characters takes 12 bytes
        // even if it holds "AB".
        m_off += 2 * wireChars;
    }
    void Cape(uint32_t *cape) {
        for (uint32_t i = 0; i < GUILD_CAPE_VALUES; ++i)
            cape[i] = U32();
    }

private:
    const uint8_t *m_p;
    uint32_t m_off = 0;
};

// Null for an id beyond the table as well as for an empty slot, so any id from a message can be
// asked for.
Guild *Known(uint32_t guildId) {
    GuildCliContext *c = Ctx();
    return guildId < c->guilds.size() ? c->guilds[guildId] : nullptr;
}

// Id 0 stands for the player's own guild in the public queries. Message handlers use Known
// instead, where 0 is not redirected.
Guild *Lookup(uint32_t guildId) {
    return Known(guildId ? guildId : Ctx()->ownGuildId);
}

// A linear search, needed because the table is ordered by guild id and message 282 carries just
// the GUID.
Guild *FindGuildByGuid(const uint8_t *guid) {
    for (Guild *g : Ctx()->guilds)
        if (g && SameGuid(g->guid, guid))
            return g;
    return nullptr;
}

// Alliance.

int32_t FindAllianceIndex(const uint8_t *guid) {
    GuildCliContext *c = Ctx();
    for (size_t i = 0; i < c->alliance.size(); ++i)
        if (SameGuid(c->alliance[i]->guid, guid))
            return int32_t(i);
    return -1;
}

// The entry leaves the list before the notice, so listeners that query the alliance already see it
// gone, and it is deleted last because the notice points at its guildId.
void AllianceRemoveAt(size_t index) {
    GuildCliContext *c = Ctx();
    GuildAllianceEntry *entry = c->alliance[index];
    c->alliance.erase(c->alliance.begin() + ptrdiff_t(index));
    Broadcast(UI_MSG_GUILD_ALLIANCE_REMOVE, &entry->guildId);
    // AllianceAdd hid the own entry when the leader came in, so it is announced again when the
    // leader goes.
    if (entry->allianceRank == GUILD_ALLIANCE_LEADER && c->ownEntry)
        BroadcastPtr(UI_MSG_GUILD_ALLIANCE_ADD, c->ownEntry);
    delete entry;
}

// Adds an entry, replacing one with the same GUID. The GUID decides, not the guild id, because
// GuildCliMapReset sets the ids to 0 while the entries stay.
void AllianceAdd(uint32_t guildId, const uint8_t *guid, uint32_t value, uint32_t allianceRank) {
    GuildCliContext *c = Ctx();
    int32_t old = FindAllianceIndex(guid);
    if (old >= 0)
        AllianceRemoveAt(size_t(old));
    auto *entry = new GuildAllianceEntry{guildId, value, allianceRank, {}};
    memcpy(entry->guid, guid, GUILD_GUID_BYTES);
    // The leader goes to the front, which GuildCliGetAllianceLeaderId and
    // GuildCliGetAllianceFaction rely on. The own entry, itself marked as leader, is withdrawn
    // from the interface so that it does not show two.
    if (allianceRank == GUILD_ALLIANCE_LEADER) {
        if (c->ownEntry)
            Broadcast(UI_MSG_GUILD_ALLIANCE_REMOVE, &c->ownEntry->guildId);
        c->alliance.insert(c->alliance.begin(), entry);
    } else {
        c->alliance.push_back(entry);
    }
    BroadcastPtr(UI_MSG_GUILD_ALLIANCE_ADD, entry);
}

// Empties the list without a notice and leaves ownEntry alone; the callers broadcast the clear.
void AllianceClearList() {
    GuildCliContext *c = Ctx();
    for (GuildAllianceEntry *e : c->alliance)
        delete e;
    c->alliance.clear();
}

// Invitations.

void InviteDelete(uint32_t id, bool notify) {
    GuildCliContext *c = Ctx();
    GuildInvite *invite = c->invites[id];
    c->invites[id] = nullptr;
    --c->inviteKindCount[invite->kind];
    c->inviteFreeIds.push_back(id);
    delete invite;
    if (notify)
        Broadcast(UI_MSG_GUILD_INVITE_REMOVE, &id);
}

// Deleting empties a slot but does not shrink the vector, so the index loop can go on while it
// removes invites.
void InviteDeleteKind(uint32_t kind, bool notify) {
    GuildCliContext *c = Ctx();
    for (uint32_t id = 1; id < c->invites.size(); ++id)
        if (c->invites[id] && c->invites[id]->kind == kind)
            InviteDelete(id, notify);
}

void InviteClear() {
    GuildCliContext *c = Ctx();
    for (GuildInvite *i : c->invites)
        delete i;
    // Slot 0 is put back as null, so the next invite again gets id 1 and 0 never names an invite.
    c->invites.assign(1, nullptr);
    c->inviteFreeIds.clear();
    memset(c->inviteKindCount, 0, sizeof(c->inviteKindCount));
}

// Roster.

void MemberRemove(GuildMember *member) {
    GuildCliContext *c = Ctx();
    uint32_t id = member->memberId;
    c->members[id] = nullptr;
    c->memberFreeIds.push_back(id);
    --c->memberCount;
    --c->rankCount[member->rank];
    c->memberByName.erase(member->name);
    delete member;
    Broadcast(UI_MSG_GUILD_MEMBER_REMOVE, &id);
}

// Sends no notice per member. A half-gathered update is dropped too, so that it cannot be applied
// to a member of the next roster.
void RosterClear() {
    GuildCliContext *c = Ctx();
    for (GuildMember *m : c->members)
        delete m;
    c->members.assign(1, nullptr);
    c->memberFreeIds.clear();
    c->memberByName.clear();
    c->memberCount = 0;
    memset(c->rankCount, 0, sizeof(c->rankCount));
    delete c->memberUpdate;
    c->memberUpdate = nullptr;
}

void HistoryClear() {
    GuildCliContext *c = Ctx();
    for (GuildEvent *e : c->history)
        delete e;
    c->history.clear();
}

void GuildTableClear() {
    GuildCliContext *c = Ctx();
    for (Guild *g : c->guilds)
        delete g;
    c->guilds.clear();
}

// Also drops the own entry, unlike AllianceClearList, so this is for leaving the guild rather than
// leaving an alliance.
void AllianceDeleteAll() {
    GuildCliContext *c = Ctx();
    AllianceClearList();
    delete c->ownEntry;
    c->ownEntry = nullptr;
    Broadcast(UI_MSG_GUILD_ALLIANCE_CLEAR);
}

// Resets the player's guild state, alliance, history, guild table, invites and roster. With notify
// false the alliance notice is left out; the other steps send none in either case.
void ClearAll(GuildCliContext *c, bool notify) {
    c->memberName[0] = 0;
    c->refreshSent = 0;
    c->ownGuildId = 0;
    c->rankValue = 0;
    c->rank = 0;
    c->hallMission = GUILD_NO_MISSION;
    c->motd[0] = 0;
    c->author[0] = 0;
    memset(c->ownGuid, 0, sizeof(c->ownGuid));
    for (GuildAllianceEntry *e : c->alliance)
        delete e;
    c->alliance.clear();
    delete c->ownEntry;
    c->ownEntry = nullptr;
    if (notify)
        Broadcast(UI_MSG_GUILD_ALLIANCE_CLEAR);
    HistoryClear();
    GuildTableClear();
    for (GuildInvite *i : c->invites)
        delete i;
    c->invites.assign(1, nullptr);
    c->inviteFreeIds.clear();
    memset(c->inviteKindCount, 0, sizeof(c->inviteKindCount));
    RosterClear();
}

void Dropped(uint32_t msgId, const char *why) {
    LogMsgA(2, "Guild message %u dropped: %s", msgId, why);
}

// The name is copied at this moment, so it has to be refreshed when the player joins or leaves a
// guild.
void RefreshMemberName() {
    CopyText(Ctx()->memberName, GUILD_MEMBER_NAME_CHARS, MissionCliGetCharacterName());
}

// Own guild left (284) or thrown out with everything (308).
void LeaveGuild(bool everything) {
    GuildCliContext *c = Ctx();
    c->ownGuildId = 0;
    memset(c->ownGuid, 0, sizeof(c->ownGuid));
    c->hallMission = GUILD_NO_MISSION;
    c->motd[0] = 0;
    c->author[0] = 0;
    c->rank = 0;
    AllianceDeleteAll();
    HistoryClear();
    RosterClear();
    if (everything) {
        c->rankValue = 0;
        InviteClear();
    } else {
        RefreshMemberName();
    }
    Broadcast(UI_MSG_GUILD_LEFT);
}

// Short (291) or full (292) description of a guild.
void StoreGuild(uint32_t msgId, Reader &r) {
    GuildCliContext *c = Ctx();
    uint32_t guildId = r.U32();
    uint8_t guid[GUILD_GUID_BYTES];
    r.Guid(guid);
    // Ids index the table directly: id 5 on an empty table makes six slots, with 0 to 4 left null.
    if (guildId >= c->guilds.size())
        c->guilds.resize(guildId + 1, nullptr);
    Guild *g = c->guilds[guildId];
    // A new GUID under an old id means another guild has taken the slot. The short description
    // does not carry these fields, so they are reset here rather than inherited from the former
    // guild.
    if (!g || !SameGuid(g->guid, guid)) {
        if (!g)
            g = c->guilds[guildId] = new Guild{};
        g->flags = 0;
        g->value296 = 0;
        g->value307 = 0;
        g->lastValue = GUILD_NO_LAST_VALUE;
    }
    memcpy(g->guid, guid, GUILD_GUID_BYTES);
    g->guildId = guildId;
    r.Text(g->name, GUILD_NAME_CHARS, GUILD_NAME_CHARS);
    r.Text(g->tag, 6, GUILD_TAG_CHARS);
    g->level = r.U32();
    // The two layouts differ after the level. The full one has an extra value before the cape and
    // three more after the faction amount, in the order 289, 307, 296.
    if (msgId == GUILD_MSG_RECV_INFO) {
        r.Cape(g->cape);
        g->faction = r.U32();
        g->factionAmount = r.U32();
        g->value289 = 0;
    } else {
        g->lastValue = r.U32();
        r.Cape(g->cape);
        g->faction = r.U32();
        g->factionAmount = r.U32();
        g->value289 = r.U32();
        g->value307 = r.U32();
        g->value296 = r.U32();
        // Assigned, not combined: a full description drops the earlier flags, and the marked,
        // fourth and alliance flags are worked out again below. A short description only adds to
        // them.
        g->flags = GUILD_FLAG_FULL;
    }
    // Bit 0 and bit 1 are independent, so 3 sets both flags.
    uint32_t flagByte = r.U32();
    if (flagByte & 1)
        g->flags |= GUILD_FLAG_4;
    if (flagByte & 2)
        g->flags |= GUILD_FLAG_MARKED;
    if (g->flags & GUILD_FLAG_MARKED)
        c->markedGuildId = guildId;
    // Ties alliance entries back to the table by GUID. After GuildCliMapReset their ids are 0, and
    // this is where an entry gets the guild's new id.
    GuildAllianceEntry *entry = nullptr;
    int32_t index = FindAllianceIndex(guid);
    if (index >= 0)
        entry = c->alliance[size_t(index)];
    else if (c->ownEntry && SameGuid(c->ownEntry->guid, guid))
        entry = c->ownEntry;
    if (entry) {
        entry->guildId = guildId;
        g->flags |= GUILD_FLAG_ALLIANCE;
    }
    // Machine words, because the second one is a pointer; the id is widened to match.
    const uintptr_t data[2] = {guildId, reinterpret_cast<uintptr_t>(g)};
    Broadcast(msgId == GUILD_MSG_RECV_INFO ? UI_MSG_GUILD_INFO : UI_MSG_GUILD_INFO_FULL, data);
}

// Creates the update zeroed on first use, so the pieces can come in any order before message 301.
GuildMemberUpdate *PendingUpdate() {
    GuildCliContext *c = Ctx();
    if (!c->memberUpdate)
        c->memberUpdate = new GuildMemberUpdate{};
    return c->memberUpdate;
}

// Builds the member in a local first, so that a record with a bad rank leaves the roster
// untouched.
void AddMember(Reader &r) {
    GuildCliContext *c = Ctx();
    GuildMember m{};
    r.Text(m.name, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
    r.Text(m.shownName, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
    r.Text(m.thirdName, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
    r.Text(m.note, GUILD_NOTE_CHARS, GUILD_NOTE_CHARS);
    // Reads a number that is not kept. The call must stay, or valueA and all after it would come
    // from the wrong field.
    r.U32();
    m.valueA = r.U32();
    m.valueB = r.U32();
    m.valueC = r.U32();
    m.rank = r.U32();
    // The rank indexes rankCount, so it is checked before anything is stored.
    if (m.rank >= GUILD_RANKS) {
        Dropped(GUILD_MSG_RECV_MEMBER_ADD, "rank out of range");
        return;
    }
    // A member without a shown name is shown under the name itself.
    if (!m.shownName[0])
        memcpy(m.shownName, m.name, sizeof(m.name));
    m.changeTime = TimeGetMs();
    // A name already in the roster is replaced. Removal must come before an id is chosen: if the
    // old member had id 7, 7 is now last in the free list and the new member gets it again.
    auto old = c->memberByName.find(m.name);
    if (old != c->memberByName.end())
        MemberRemove(old->second);
    if (c->memberFreeIds.empty()) {
        m.memberId = uint32_t(c->members.size());
        c->members.push_back(nullptr);
    } else {
        m.memberId = c->memberFreeIds.back();
        c->memberFreeIds.pop_back();
    }
    auto *member = new GuildMember(m);
    c->members[m.memberId] = member;
    c->memberByName[member->name] = member;
    ++c->memberCount;
    ++c->rankCount[member->rank];
    BroadcastPtr(UI_MSG_GUILD_MEMBER_ADD, member);
}

void ApplyUpdate(const char16_t *name) {
    GuildCliContext *c = Ctx();
    // Message 301 with no pieces before it has nothing to apply.
    if (!c->memberUpdate) {
        Dropped(GUILD_MSG_RECV_MEMBER_APPLY, "no member change pending");
        return;
    }
    auto it = c->memberByName.find(name);
    if (it == c->memberByName.end())
        return;  // stays pending
    GuildMember *m = it->second;
    GuildMemberUpdate *u = c->memberUpdate;
    // Saved before the update overwrites them, so the notice can carry the old time and value next
    // to the changed member.
    uint32_t prevTime = m->changeTime, prevC = m->valueC;
    if (u->changes & 1)
        memcpy(m->shownName, u->shownName, sizeof(m->shownName));
    if (u->changes & 2)
        memcpy(m->note, u->note, sizeof(m->note));
    if (u->changes & 4) {
        m->valueA = u->valueA;
        m->changeTime = TimeGetMs();
        m->valueC = u->valueC;
    }
    // Moves the member from one rank's count to the other's. The new rank was checked against
    // GUILD_RANKS when message 304 stored it.
    if (u->changes & 8) {
        --c->rankCount[m->rank];
        m->rank = u->rank;
        ++c->rankCount[m->rank];
    }
    const uintptr_t data[3] = {reinterpret_cast<uintptr_t>(m), prevTime, prevC};
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATE, data);
    delete u;
    c->memberUpdate = nullptr;
}

void AddLocation(Reader &r) {
    GuildCliContext *c = Ctx();
    GuildLocation loc{};
    loc.key = r.U32();
    loc.value = r.U32();
    loc.side = r.U32();
    loc.number = r.U32();
    r.Text(loc.guildName, GUILD_NAME_CHARS, GUILD_NAME_CHARS);
    r.Text(loc.guildTag, 6, GUILD_TAG_CHARS);
    r.Cape(loc.cape);
    // Checked before the old batch is cleared, so a bad record does not cost the player the list
    // already held.
    if (loc.side >= GUILD_LOCATION_SIDES) {
        Dropped(GUILD_MSG_RECV_LOCATION, "side out of range");
        return;
    }
    // The first location after a completed batch starts a new one. With messages 285, 285, 286,
    // 285, the last one clears the first two and the list holds one location.
    if (c->locationsComplete) {
        c->locations.clear();
        memset(c->sideCount, 0, sizeof(c->sideCount));
        c->locationsComplete = 0;
    }
    c->locations.push_back(loc);
    ++c->sideCount[loc.side];
}

void AddInvite(Reader &r) {
    GuildCliContext *c = Ctx();
    GuildInvite in{};
    r.Guid(in.guid);
    r.Text(in.guildName, GUILD_NAME_CHARS, GUILD_NAME_CHARS);
    r.Text(in.guildTag, 6, GUILD_TAG_CHARS);
    // The field is GUILD_MEMBER_NAME_CHARS wide in the record but is kept in GUILD_NAME_CHARS
    // characters, so the two sizes given to Text differ on purpose.
    r.Text(in.inviterName, GUILD_MEMBER_NAME_CHARS, GUILD_NAME_CHARS);
    in.firstValue = r.U32();
    in.secondValue = r.U32();
    in.kind = r.U32();
    if (in.kind >= GUILD_INVITE_KINDS) {
        Dropped(GUILD_MSG_RECV_INVITE_ADD, "kind out of range");
        return;
    }
    in.arrivalTime = TimeGetMs();
    // Reuses the id freed last, if there is one; otherwise the new id is the vector's size. Slot 0
    // is always taken, so the first invite gets id 1.
    if (c->inviteFreeIds.empty()) {
        in.inviteId = uint32_t(c->invites.size());
        c->invites.push_back(nullptr);
    } else {
        in.inviteId = c->inviteFreeIds.back();
        c->inviteFreeIds.pop_back();
    }
    auto *invite = new GuildInvite(in);
    c->invites[in.inviteId] = invite;
    ++c->inviteKindCount[in.kind];
    BroadcastPtr(UI_MSG_GUILD_INVITE_ADD, invite);
}

// Requests.

bool RankAllows(uint32_t needed, uint32_t transId) {
    uint32_t rank = Ctx()->rank;
    // The highest rank must match exactly; a lower requirement is met by that rank or any above
    // it.
    bool ok = needed == GUILD_RANKS - 1 ? rank == needed : rank >= needed;
    if (!ok)
        BroadcastWords(UI_MSG_GUILD_RESULT, transId, GUILD_RESULT_RANK);
    return ok;
}

// Texts longer than their wire field are cut to it.
struct FieldText {
    // room counts the closing zero and must not exceed GUILD_MOTD_CHARS, the size of the buffer.
    FieldText(const char16_t *text, uint32_t room) { CopyText(buffer, room, text); }
    // Points into this object, so the FieldText has to stay alive until the send call returns.
    uintptr_t Ptr() const { return reinterpret_cast<uintptr_t>(buffer); }
    char16_t buffer[GUILD_MOTD_CHARS];
};

// Sends the common shape of message id, transaction id and one text. The room defaults to a member
// name; the message of the day passes its own.
void SendName(uint32_t msgId, uint32_t transId, const char16_t *name, uint32_t room = GUILD_MEMBER_NAME_CHARS) {
    const FieldText text(name, room);
    const uintptr_t v[3] = {msgId, transId, text.Ptr()};
    GuildCliSend(v, 3);
}

// Answers are sent by the invite's GUID and kind, as the id is local to this client. An unknown
// id, 0 included, gives a local result and sends nothing.
void SendInviteAnswer(uint32_t msgId, uint32_t inviteId, uint32_t transId) {
    const GuildInvite *invite = GuildCliInviteGet(inviteId);
    if (!invite) {
        BroadcastWords(UI_MSG_GUILD_RESULT, transId, GUILD_RESULT_NO_INVITE);
        return;
    }
    const uintptr_t v[4] = {msgId, transId, reinterpret_cast<uintptr_t>(invite->guid), invite->kind};
    GuildCliSend(v, 4);
}

}  // namespace

// Queries.

uint32_t GuildCliGetPlayerGuildId() {
    return Ctx()->ownGuildId;
}

const uint8_t *GuildCliGetPlayerMemberInfo() {
    return Ctx()->ownGuid;
}

uint32_t GuildCliGetPlayerRank() {
    return Ctx()->rank;
}

// Null until a name has been stored, so callers can tell that from an empty text.
const char16_t *GuildCliGetPlayerName() {
    GuildCliContext *c = Ctx();
    return c->memberName[0] ? c->memberName : nullptr;
}

const char16_t *GuildCliGuildGetName(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->name : nullptr;
}

const char16_t *GuildCliGuildGetTag(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->tag : nullptr;
}

uint32_t GuildCliGuildGetLevel(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->level : 0;
}

// Null for an unknown guild and also for one below GUILD_CAPE_LEVEL, even though its cape values
// are stored.
const uint32_t *GuildCliGuildGetCape(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g && g->level >= GUILD_CAPE_LEVEL ? g->cape : nullptr;
}

void GuildCliGuildGetFaction(uint32_t guildId, uint32_t *faction, uint32_t *amount) {
    const Guild *g = Lookup(guildId);
    *faction = g ? g->faction : GUILD_NO_FACTION;
    *amount = g ? g->factionAmount : 0;
}

uint32_t GuildCliGuildGetValue289(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->value289 : 0;
}

uint32_t GuildCliGuildGetValue296(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->value296 : 0;
}

uint32_t GuildCliGuildGetValue307(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->value307 : 0;
}

// A guild known from a short description alone gives GUILD_NO_LAST_VALUE too, so that result does
// not mean the guild is unknown.
uint32_t GuildCliGuildGetLastValue(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g ? g->lastValue : GUILD_NO_LAST_VALUE;
}

bool GuildCliGuildInAlliance(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g && (g->flags & GUILD_FLAG_ALLIANCE);
}

bool GuildCliGuildHasFlag4(uint32_t guildId) {
    const Guild *g = Lookup(guildId);
    return g && (g->flags & GUILD_FLAG_4);
}

uint32_t GuildCliGetMarkedGuildId() {
    return Ctx()->markedGuildId;
}

// The level is looked up on each call, so a level change by message 297 takes effect without a new
// message 305.
uint32_t GuildCliGetHallMissionId() {
    return GuildCliGuildGetLevel(0) >= GUILD_HALL_LEVEL ? Ctx()->hallMission : GUILD_NO_MISSION;
}

const char16_t *GuildCliGetMotd() {
    return Ctx()->motd;
}

const char16_t *GuildCliGetMotdAuthor() {
    GuildCliContext *c = Ctx();
    // Without a message the author is withheld: the empty motd is returned instead, so the result
    // is never null.
    return c->motd[0] ? c->author : c->motd;
}

const char16_t *GuildCliGetText(uint32_t index) {
    const char16_t *text = nullptr;
    switch (index) {
    case GUILD_TEXT_MOTD:
        text = GuildCliGetMotd();
        break;
    case GUILD_TEXT_MOTD_AUTHOR:
        text = GuildCliGetMotdAuthor();
        break;
    case GUILD_TEXT_GUILD_NAME:
        text = GuildCliGetPlayerGuildId() ? GuildCliGuildGetName(0) : nullptr;
        break;
    default:
        return nullptr;
    }
    // Turns an empty text into null, unlike the separate queries, so callers have one test for
    // nothing to show.
    return text && text[0] ? text : nullptr;
}

uint32_t GuildCliGetRankValue() {
    return Ctx()->rankValue;
}

bool GuildCliGetRefreshSent() {
    return Ctx()->refreshSent != 0;
}

// A guild without a listed leader counts as its own leader, through ownEntry. The result is 0 when
// there is no guild, or after a map reset until the guild is described again.
uint32_t GuildCliGetAllianceLeaderId() {
    GuildCliContext *c = Ctx();
    if (!c->alliance.empty() && c->alliance.front()->allianceRank == GUILD_ALLIANCE_LEADER)
        return c->alliance.front()->guildId;
    return c->ownEntry ? c->ownEntry->guildId : 0;
}

void GuildCliGetAllianceFaction(uint32_t *faction, uint32_t *amount) {
    GuildCliContext *c = Ctx();
    *faction = GUILD_NO_FACTION;
    *amount = 0;
    // Without an alliance list the own guild stands alone and its figures are given as they are.
    if (c->alliance.empty()) {
        if (c->ownEntry)
            if (const Guild *g = Known(c->ownEntry->guildId)) {
                *faction = g->faction;
                *amount = g->factionAmount;
            }
        return;
    }
    if (const Guild *first = Known(c->alliance.front()->guildId))
        *faction = first->faction;
    // The first entry's faction is the alliance's. Amounts are added for known guilds of alliance
    // rank above 1 with that faction: for ranks 3, 2 and 1 with amounts 100, 50 and 30 in one
    // faction, the total is 150.
    for (const GuildAllianceEntry *e : c->alliance) {
        const Guild *g = Known(e->guildId);
        if (g && e->allianceRank > 1 && g->faction == *faction)
            *amount += g->factionAmount;
    }
}

// The test for a nonzero guild id is needed because after a map reset both ids are 0 and would
// compare equal.
bool GuildCliIsAllianceLeader() {
    GuildCliContext *c = Ctx();
    return c->ownGuildId && c->rank == GUILD_RANKS - 1 && GuildCliGetAllianceLeaderId() == c->ownGuildId;
}

namespace {
const GuildAllianceEntry *AllianceOf(uint32_t guildId) {
    GuildCliContext *c = Ctx();
    for (const GuildAllianceEntry *e : c->alliance)
        if (e->guildId == guildId)
            return e;
    if (c->ownEntry && c->ownEntry->guildId == guildId)
        return c->ownEntry;
    return nullptr;
}
}  // namespace

uint32_t GuildCliAllianceGetKind(uint32_t guildId) {
    const GuildAllianceEntry *e = AllianceOf(guildId);
    return e ? e->allianceRank : 0;
}

const uint8_t *GuildCliAllianceGetGuid(uint32_t guildId) {
    const GuildAllianceEntry *e = AllianceOf(guildId);
    return e ? e->guid : nullptr;
}

// Pass null to start. With an empty list the own entry is the one result; handed back in, it is
// not found in the list, so the walk ends there.
const GuildAllianceEntry *GuildCliAllianceGetNext(const GuildAllianceEntry *entry) {
    GuildCliContext *c = Ctx();
    if (!entry)
        return c->alliance.empty() ? c->ownEntry : c->alliance.front();
    auto it = std::find(c->alliance.begin(), c->alliance.end(), entry);
    if (it == c->alliance.end() || ++it == c->alliance.end())
        return nullptr;
    return *it;
}

// A binary search, which relies on the key order that message 286 establishes when it closes the
// batch. The pointer leads into the vector and must not be kept across a later message 285.
const GuildLocation *GuildCliLocationFind(uint32_t key) {
    GuildCliContext *c = Ctx();
    auto it = std::lower_bound(c->locations.begin(), c->locations.end(), key,
                               [](const GuildLocation &l, uint32_t k) { return l.key < k; });
    return it != c->locations.end() && it->key == key ? &*it : nullptr;
}

uint32_t GuildCliLocationGetValue() {
    return Ctx()->locationValue;
}

const GuildEvent *GuildCliEventGet(uint32_t index) {
    GuildCliContext *c = Ctx();
    return index < c->history.size() ? c->history[index] : nullptr;
}

const GuildInvite *GuildCliInviteGet(uint32_t inviteId) {
    GuildCliContext *c = Ctx();
    return inviteId < c->invites.size() ? c->invites[inviteId] : nullptr;
}

const uint8_t *GuildCliInviteGetGuid(uint32_t inviteId) {
    const GuildInvite *i = GuildCliInviteGet(inviteId);
    return i ? i->guid : nullptr;
}

// Start with a cursor of 0. It ends one past the invite returned: with ids 1 and 3 live, it is
// left at 2, then 4, then null follows. Because slots are not moved, the caller may drop the
// returned invite between calls.
const GuildInvite *GuildCliInviteGetNext(uint32_t *cursor) {
    GuildCliContext *c = Ctx();
    while (*cursor < c->invites.size()) {
        const GuildInvite *i = c->invites[(*cursor)++];
        if (i)
            return i;
    }
    return nullptr;
}

uint32_t GuildCliInviteGetCount(uint32_t kind) {
    return kind < GUILD_INVITE_KINDS ? Ctx()->inviteKindCount[kind] : 0;
}

const GuildMember *GuildCliMemberGet(uint32_t memberId) {
    GuildCliContext *c = Ctx();
    return memberId < c->members.size() ? c->members[memberId] : nullptr;
}

// Walks as GuildCliInviteGetNext does, in order of member id. Ids are reused, so this is not the
// order of joining.
const GuildMember *GuildCliMemberGetNext(uint32_t *cursor) {
    GuildCliContext *c = Ctx();
    while (*cursor < c->members.size()) {
        const GuildMember *m = c->members[(*cursor)++];
        if (m)
            return m;
    }
    return nullptr;
}

uint32_t GuildCliMemberCountHighRanks() {
    GuildCliContext *c = Ctx();
    return c->rankCount[3] + c->rankCount[4] + c->rankCount[5];
}

// Requests.

void GuildCliRequest187(const char16_t *name, uint32_t transId) {
    if (RankAllows(5, transId))
        SendName(187, transId, name);
}

void GuildCliRequest188(const char16_t *name, uint32_t transId) {
    if (RankAllows(5, transId))
        SendName(188, transId, name);
}

// Kind 0 asks for rank 5, the other kinds for rank 4.
void GuildCliInvite(const char16_t *name, uint32_t kind, uint32_t transId) {
    if (!RankAllows(kind == 0 ? 5 : 4, transId))
        return;
    const FieldText text(name, GUILD_NAME_CHARS);
    const uintptr_t v[4] = {189, transId, text.Ptr(), kind};
    GuildCliSend(v, 4);
}

void GuildCliInviteAccept(uint32_t inviteId, uint32_t transId) {
    SendInviteAnswer(190, inviteId, transId);
}

void GuildCliInviteDecline(uint32_t inviteId, uint32_t transId) {
    SendInviteAnswer(191, inviteId, transId);
}

void GuildCliRequest192(const char16_t *name, uint32_t transId) {
    if (RankAllows(4, transId))
        SendName(192, transId, name);
}

void GuildCliRequest193(uint32_t value, uint32_t transId) {
    if (!RankAllows(5, transId))
        return;
    // Only the low 16 bits are sent, so 0x12345 goes out as 0x2345.
    const uintptr_t v[3] = {193, transId, value & 0xFFFF};
    GuildCliSend(v, 3);
}

void GuildCliRequest194(const char16_t *name, uint32_t transId) {
    if (RankAllows(4, transId))
        SendName(194, transId, name);
}

void GuildCliRequest195(uint32_t transId) {
    const uintptr_t v[2] = {195, transId};
    GuildCliSend(v, 2);
}

// Does nothing, and broadcasts no result, when the own guild leads or has no alliance. That also
// covers a player without a guild, where both ids are 0.
void GuildCliAllianceRequest(uint32_t transId) {
    if (GuildCliGetAllianceLeaderId() == Ctx()->ownGuildId)
        return;
    const uintptr_t v[2] = {196, transId};
    GuildCliSend(v, 2);
}

void GuildCliRequest197(const char16_t *name, uint32_t transId) {
    if (RankAllows(4, transId))
        SendName(197, transId, name);
}

void GuildCliSetMotd(const char16_t *text, uint32_t transId) {
    if (RankAllows(4, transId))
        SendName(198, transId, text, GUILD_MOTD_CHARS);
}

namespace {
// Both public forms share this and differ in the kind word alone, 2 or 0. The kind comes before
// the text here, while message 189 has it after.
void Send199(uint32_t kind, const char16_t *name, uint32_t transId) {
    if (!RankAllows(4, transId))
        return;
    const FieldText text(name, GUILD_NAME_CHARS);
    const uintptr_t v[4] = {199, transId, kind, text.Ptr()};
    GuildCliSend(v, 4);
}
}  // namespace

void GuildCliRequest199A(const char16_t *name, uint32_t transId) {
    Send199(2, name, transId);
}

void GuildCliRequest199B(const char16_t *name, uint32_t transId) {
    Send199(0, name, transId);
}

// Travel and map entry.

void GuildCliClearPlayerGuild() {
    GuildCliContext *c = Ctx();
    c->ownGuildId = 0;
    c->rank = 0;
}

// Guild ids do not carry over to the next map, so the table is emptied and the alliance entries
// lose their ids. The entries and their GUIDs remain, and StoreGuild gives them new ids as guilds
// are described again.
void GuildCliMapReset() {
    GuildCliContext *c = Ctx();
    GuildCliClearPlayerGuild();
    for (GuildAllianceEntry *e : c->alliance)
        e->guildId = 0;
    if (c->ownEntry)
        c->ownEntry->guildId = 0;
    GuildTableClear();
}

void GuildCliReset() {
    ClearAll(Ctx(), true);
    Broadcast(UI_MSG_GUILD_LEFT);
}

// Null brings back the default refresh through the game server connection.
void GuildCliSetRefreshProc(GuildRefreshProc proc) {
    s_refreshProc = proc;
}

// Server messages.

int GuildCliRecv(const void *record, void *) {
    GuildCliContext *c = Ctx();
    Reader r(record);
    uint32_t msgId = r.U32();
    switch (msgId) {
    case 281: {
        uint32_t guildId = r.U32();
        uint8_t guid[GUILD_GUID_BYTES];
        r.Guid(guid);
        uint32_t allianceRank = r.U32();
        uint32_t value = r.U32();
        Guild *g = Known(guildId);
        if (!g) {
            LogMsgA(2, "Guild: %d Rank: %d", int(guildId), int(allianceRank));
            break;
        }
        // An entry of alliance rank 2 settles the open invitations of kind 0, so they are removed
        // and the interface is told of each.
        if (allianceRank == 2)
            InviteDeleteKind(0, true);
        AllianceAdd(guildId, guid, value, allianceRank);
        g->flags |= GUILD_FLAG_ALLIANCE;
        break;
    }
    case 282: {
        uint8_t guid[GUILD_GUID_BYTES];
        r.Guid(guid);
        if (Guild *g = FindGuildByGuid(guid))
            g->flags &= ~GUILD_FLAG_ALLIANCE;
        // The own entry is consulted as well, because the own guild need not be in the list when
        // it is the one removed.
        int32_t index = FindAllianceIndex(guid);
        GuildAllianceEntry *entry = index >= 0 ? c->alliance[size_t(index)] : nullptr;
        if (!entry && c->ownEntry && SameGuid(c->ownEntry->guid, guid))
            entry = c->ownEntry;
        if (!entry)
            break;
        // When the own guild is removed the whole alliance goes from view, and the own entry is
        // shown alone again. The entry may have been freed by the clear, so it is not read after
        // this test.
        if (c->ownGuildId && entry->guildId == c->ownGuildId) {
            AllianceClearList();
            Broadcast(UI_MSG_GUILD_ALLIANCE_CLEAR);
            if (c->ownEntry)
                BroadcastPtr(UI_MSG_GUILD_ALLIANCE_ADD, c->ownEntry);
        } else if (index >= 0) {
            AllianceRemoveAt(size_t(index));
        }
        break;
    }
    case 283: {
        uint32_t guildId = r.U32();
        uint8_t guid[GUILD_GUID_BYTES];
        r.Guid(guid);
        uint32_t rank = r.U32();
        Guild *g = Known(guildId);
        // The guild's name, tag, cape and GUID are taken from the table, so its description has to
        // come first.
        if (!g) {
            Dropped(msgId, "unknown guild");
            break;
        }
        if (rank >= GUILD_RANKS) {
            Dropped(msgId, "rank out of range");
            break;
        }
        c->ownGuildId = guildId;
        memcpy(c->ownGuid, guid, GUILD_GUID_BYTES);
        c->rank = rank;
        // No notice for these invitations; the joined notice follows.
        InviteDeleteKind(2, false);
        RefreshMemberName();
        delete c->ownEntry;
        // Marked as leader, since a guild on its own leads itself until the server lists an
        // alliance. The GUID is the guild's, while ownGuid above took the one from the message.
        c->ownEntry = new GuildAllianceEntry{guildId, 0, GUILD_ALLIANCE_LEADER, {}};
        memcpy(c->ownEntry->guid, g->guid, GUILD_GUID_BYTES);
        // Name and tag point into the guild table and the notice is a local, so listeners must
        // copy what they want to keep.
        GuildJoinedNotice notice{g->name, g->tag, {}};
        memcpy(notice.cape, g->cape, sizeof(notice.cape));
        Broadcast(UI_MSG_GUILD_JOINED, &notice);
        break;
    }
    case 284:
        LeaveGuild(false);
        break;
    case 285:
        AddLocation(r);
        break;
    case 286:
        c->locationTagValue = r.U32();
        c->locationValue = r.U32();
        c->locationsComplete = 1;
        // Closes the batch and sorts it by key for GuildCliLocationFind.
        std::sort(c->locations.begin(), c->locations.end(),
                  [](const GuildLocation &a, const GuildLocation &b) { return a.key < b.key; });
        Broadcast(UI_MSG_GUILD_LOCATIONS);
        break;
    case 287:
        // Requests the refresh once until the state is reset; the notice goes out each time.
        if (!c->refreshSent)
            (s_refreshProc ? s_refreshProc : DefaultRefresh)();
        c->refreshSent = 1;
        Broadcast(UI_MSG_GUILD_REFRESH);
        break;
    case 288: {
        uint32_t rank = r.U32();
        if (rank >= GUILD_RANKS) {
            Dropped(msgId, "rank out of range");
            break;
        }
        c->rank = rank;
        Broadcast(UI_MSG_GUILD_RANK, &c->rank);
        break;
    }
    case 289:
    case 296:
    case 307: {
        uint32_t guildId = r.U32();
        uint32_t value = r.U32();
        Guild *g = Known(guildId);
        if (!g) {
            Dropped(msgId, "unknown guild");
            break;
        }
        // The three messages share a layout and differ in the field written and the notice sent.
        // The value is stored for any known guild but announced just for the player's own.
        uint32_t notice = msgId == 289 ? UI_MSG_GUILD_VALUE289
                          : msgId == 296 ? UI_MSG_GUILD_VALUE296
                                         : UI_MSG_GUILD_VALUE307;
        (msgId == 289 ? g->value289 : msgId == 296 ? g->value296 : g->value307) = value;
        if (guildId == c->ownGuildId)
            Broadcast(notice, &value);
        break;
    }
    case 290: {
        auto *e = new GuildEvent{};
        e->value = r.U32();
        r.Text(e->text, GUILD_EVENT_CHARS, GUILD_EVENT_CHARS);
        // Taken before the push, so the first event gets index 0 and GuildCliEventGet finds it by
        // that number.
        e->index = uint32_t(c->history.size());
        c->history.push_back(e);
        BroadcastPtr(UI_MSG_GUILD_EVENT, e);
        break;
    }
    case 291:
    case 292:
        StoreGuild(msgId, r);
        break;
    case 293: {
        uint32_t guildId = r.U32();
        uint32_t faction = r.U32();
        uint32_t amount = r.U32();
        Guild *g = Known(guildId);
        if (!g) {
            Dropped(msgId, "unknown guild");
            break;
        }
        g->faction = faction;
        g->factionAmount = amount;
        if (guildId == c->ownGuildId)
            BroadcastWords(UI_MSG_GUILD_FACTION, faction, amount);
        break;
    }
    case 294:
        AddInvite(r);
        break;
    case 295: {
        uint8_t guid[GUILD_GUID_BYTES];
        r.Guid(guid);
        uint32_t kind = r.U32();
        // Removes the first invite with this kind and GUID and stops, so a duplicate would stay
        // until another message 295.
        for (uint32_t id = 1; id < c->invites.size(); ++id)
            if (c->invites[id] && c->invites[id]->kind == kind && SameGuid(c->invites[id]->guid, guid)) {
                InviteDelete(id, true);
                break;
            }
        break;
    }
    case 297: {
        uint32_t guildId = r.U32();
        uint32_t level = r.U32();
        Guild *g = Known(guildId);
        if (!g) {
            Dropped(msgId, "unknown guild");
            break;
        }
        g->level = level;
        BroadcastWords(UI_MSG_GUILD_LEVEL, guildId, level);
        break;
    }
    case 298:
        AddMember(r);
        break;
    case 299: {
        char16_t name[GUILD_MEMBER_NAME_CHARS];
        r.Text(name, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
        auto it = c->memberByName.find(name);
        // A name that is not in the roster is ignored without a log line.
        if (it != c->memberByName.end())
            MemberRemove(it->second);
        break;
    }
    case 300: {
        GuildMemberUpdate *u = PendingUpdate();
        r.Text(u->shownName, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
        u->changes |= 1;
        break;
    }
    case 301: {
        char16_t name[GUILD_MEMBER_NAME_CHARS];
        r.Text(name, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
        ApplyUpdate(name);
        break;
    }
    case 302: {
        GuildMemberUpdate *u = PendingUpdate();
        // Skips a number ahead of the note; without this the note would start at the wrong place.
        r.U32();
        r.Text(u->note, GUILD_NOTE_CHARS, GUILD_NOTE_CHARS);
        u->changes |= 2;
        break;
    }
    case 303: {
        GuildMemberUpdate *u = PendingUpdate();
        u->valueA = r.U32();
        u->valueC = r.U32();
        u->changes |= 4;
        break;
    }
    case 304: {
        uint32_t rank = r.U32();
        // Checked here because ApplyUpdate uses the rank as an index. A bad rank is dropped before
        // an update is created, so the other pieces still apply.
        if (rank >= GUILD_RANKS) {
            Dropped(msgId, "rank out of range");
            break;
        }
        GuildMemberUpdate *u = PendingUpdate();
        u->rank = rank;
        u->changes |= 8;
        break;
    }
    case 305:
        c->hallMission = r.U32();
        Broadcast(UI_MSG_GUILD_HALL, &c->hallMission);
        break;
    case 306: {
        r.Text(c->motd, GUILD_MOTD_CHARS, GUILD_MOTD_CHARS);
        r.Text(c->author, GUILD_MEMBER_NAME_CHARS, GUILD_MEMBER_NAME_CHARS);
        // Both become literal parameters, which cannot carry the words 1..9.
        if (uint32_t n = TextCleanLiteral(c->motd) + TextCleanLiteral(c->author))
            LogMsgA(2, "Guild message %u: %u control characters removed", msgId, n);
        // An empty message clears the stored text and is announced below, but puts no line in the
        // channel.
        if (c->motd[0]) {
            TArray<char16_t> coded(64);
            TextEncodeTo(&coded, GUILD_MOTD_STRING, TEXT_PARAM_STR1, c->author, uint32_t(TEXT_PARAM_STR1 + 1), c->motd,
                         TEXT_PARAM_NONE);
            CommPostCodedText(GUILD_MOTD_CHANNEL, coded.Ptr());
        }
        const uintptr_t data[2] = {reinterpret_cast<uintptr_t>(c->motd),
                                   reinterpret_cast<uintptr_t>(c->motd[0] ? c->author : u"")};
        Broadcast(UI_MSG_GUILD_MOTD, data);
        break;
    }
    case 308:
        LeaveGuild(true);
        break;
    case 309: {
        uint32_t transId = r.U32();
        uint32_t result = r.U32();
        BroadcastWords(UI_MSG_GUILD_RESULT, transId, result);
        break;
    }
    case 310: {
        // Keeps the highest value seen, and 0 starts over: 3 then 2 leaves 3, while 3, 0, 2 leaves
        // 2.
        uint32_t value = r.U32();
        if (!value)
            c->rankValue = 0;
        else
            c->rankValue = std::max(c->rankValue, value);
        break;
    }
    case 311:
        Broadcast(UI_MSG_GUILD_CHANGED);
        break;
    default:
        Dropped(msgId, "not a guild message");
        break;
    }
    return 1;
}
