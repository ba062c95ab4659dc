/*
 * Keeps the tournament schedule, the player's teams and the matches waiting for a round, and works
 * out the one countdown notice to show. Server messages change the building table, and queries
 * read the current one. Outside a batch both are the same table; between messages 373 and 374 they
 * differ, so readers see the old schedule until the swap. Teams and waiting matches are not
 * doubled and change at once. Matches arrive first and are collected until message 383 names the
 * round that takes them.
 */
#include "mission/cli/msclitourn.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"

namespace {

constexpr uint32_t NAME_SLOT = 64;
constexpr uint32_t TAG_SLOT = 6;
// Tournament ids index the tables; more would let one message grow them
// without bound.
constexpr uint32_t TOURNAMENT_ID_LIMIT = 0x10000;
const uint32_t s_kindTexts[] = {73504, 73499, 73500, 73501, 73497};
constexpr uint32_t KIND_TEXT_OTHER = 73496;

// The two indexes differ from message 373 until message 374 or a clear makes them equal again.
bool IsBatching(const MissionCliTables *t) {
    return t->tournamentBuilding != t->tournamentCurrent;
}

MissionTournamentTable &Building(MissionCliTables *t) {
    return t->tournamentTables[t->tournamentBuilding];
}

MissionTournamentTable &Current(MissionCliTables *t) {
    return t->tournamentTables[t->tournamentCurrent];
}

// Gives null both for an id past the end and for an empty slot, so callers need no separate range
// check.
MissionCliTournament *Find(MissionTournamentTable &table, uint32_t id) {
    return id < table.byId.size() ? table.byId[id].get() : nullptr;
}

// Destroys the tournaments with their rounds and matches, so pointers handed out earlier by the
// query functions dangle afterwards.
void Empty(MissionTournamentTable &table) {
    table.byId.clear();
    table.count = 0;
}

// Stays silent during a batch, since readers cannot see the changes yet. Message 374 sends one
// broadcast for the whole batch.
void Announce(MissionCliTables *t) {
    if (!IsBatching(t))
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_TABLE, nullptr, nullptr);
}

// dst needs room for chars + 1, because the terminator is written after the last copied character.
// A 40-character name copied with a limit of 32 keeps its first 32 characters and ends at dst[32].
void CopyName(char16_t *dst, uint32_t chars, const char16_t *src) {
    uint32_t n = 0;
    for (; src[n] && n < chars; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

// Removes the first team of the tournament whose value matches (0 any).
bool RemoveTeam(MissionCliTables *t, uint32_t tournamentId, uint32_t value) {
    for (auto it = t->tournamentTeams.begin(); it != t->tournamentTeams.end(); ++it) {
        if (it->tournamentId == tournamentId && (!value || it->value == value)) {
            // The erase invalidates the iterator, so the loop must end here. The function sends
            // the party message and refreshes the notice itself; a caller has that left to do only
            // when it returns false.
            t->tournamentTeams.erase(it);
            FrameBroadcastMsg(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
            MissionCliTournamentUpdateNotice();
            return true;
        }
    }
    return false;
}

// With several teams in one tournament the earliest in the list wins. The pointer goes into the
// vector and is good only until the team list changes.
const MissionCliTournamentTeam *FirstTeam(MissionCliTables *t, uint32_t tournamentId) {
    for (const MissionCliTournamentTeam &team : t->tournamentTeams) {
        if (team.tournamentId == tournamentId)
            return &team;
    }
    return nullptr;
}

// The reads follow the order of the fields in the message, so moving one line shifts the meaning
// of all later fields. The rounds start empty.
std::unique_ptr<MissionCliTournament> ReadTournament(MissionRecordReader &r) {
    auto t = std::make_unique<MissionCliTournament>();
    t->id = r.U32();
    t->family = r.U32();
    t->nameTextId = r.U32();
    t->value3 = r.U32();
    uint32_t age = r.U32();
    t->values[0] = r.U32();
    t->values[1] = r.U32();
    t->secondsToNext = r.U32();
    for (uint32_t &b : t->bytes)
        b = r.U32();
    for (uint32_t &s : t->shorts)
        s = r.U32();
    t->value9 = r.U32();
    t->pair[1] = r.U32();
    t->pair[0] = r.U32();
    t->value10 = r.U32();
    t->state = r.U32();
    // Turns an age into a fixed time, so the countdown needs no further messages. An age of 10
    // read at second 1000 gives 990; with secondsToNext 3600 the event is due at 4590.
    t->startSeconds = TimeGetSeconds() - age;
    return t;
}

// Leaves number at zero; it is set when message 383 puts the match into a round.
std::unique_ptr<MissionCliTournamentMatch> ReadMatch(MissionRecordReader &r) {
    auto m = std::make_unique<MissionCliTournamentMatch>();
    m->first = r.U32();
    CopyName(m->name, MISSION_TOURNAMENT_NAME_CHARS, r.Text(NAME_SLOT));
    CopyName(m->tag, MISSION_TOURNAMENT_TAG_CHARS, r.Text(TAG_SLOT));
    uint32_t value = r.U32();
    // 0xFFFF and anything above it become -1.
    m->value = value >= 0xFFFF ? -1 : int32_t(value);
    for (uint32_t &b : m->bytesA)
        b = r.U32();
    m->shortsA[1] = r.U32();
    m->shortsA[0] = r.U32();
    for (uint32_t &b : m->bytesB)
        b = r.U32();
    m->shortsB[1] = r.U32();
    m->shortsB[0] = r.U32();
    for (uint32_t &w : m->words)
        w = r.U32();
    m->last = r.U32();
    return m;
}

// Changes naming a tournament the table does not hold are the server's
// fault: logged and dropped.
void Drop(uint32_t id, uint32_t tournamentId) {
    LogMsgA(2, "Mission message %u dropped: tournament %u does not exist", id, tournamentId);
}

// The id is the slot index, so the vector grows to id + 1 and unused slots stay null: id 7 in an
// empty table makes 8 slots with a count of 1. Replacing a held tournament leaves the count alone.
// The caller checks the id against TOURNAMENT_ID_LIMIT first, which bounds the growth.
void Put(MissionCliTables *t, std::unique_ptr<MissionCliTournament> added) {
    MissionTournamentTable &table = Building(t);
    uint32_t id = added->id;
    if (id >= table.byId.size())
        table.byId.resize(id + 1);
    if (!table.byId[id])
        ++table.count;
    table.byId[id] = std::move(added);
}

// Call only after Find has returned a tournament for this id; neither the index nor the count is
// checked here.
void Remove(MissionTournamentTable &table, uint32_t id) {
    table.byId[id].reset();
    --table.count;
}

// Kinds 0 to 4 have their own text; 5 and above share KIND_TEXT_OTHER.
uint32_t KindText(uint32_t kind) {
    return kind < std::size(s_kindTexts) ? s_kindTexts[kind] : KIND_TEXT_OTHER;
}

}  // namespace

// Also abandons an open batch, since both indexes go back to 0. It sends no interface messages.
void MissionCliTournamentClear(MissionCliTables *t) {
    for (MissionTournamentTable &table : t->tournamentTables)
        Empty(table);
    t->tournamentCurrent = t->tournamentBuilding = 0;
    t->tournamentTeams.clear();
    t->pendingMatches.clear();
    t->tournamentNotice = false;
}

void MissionCliTournamentOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    switch (id) {
    case 373:
        if (IsBatching(t)) {
            LogMsgA(2, "Mission message 373 dropped: a batch is open");
            return;
        }
        // Picks the other of the two tables: 0 becomes 1 and 1 becomes 0.
        t->tournamentBuilding = 1 - t->tournamentCurrent;
        Empty(Building(t));
        // There is one team list for both tables, so the old teams vanish now and not at message
        // 374. The batch fills the list again with message 379.
        t->tournamentTeams.clear();
        return;
    case 374:
        if (!IsBatching(t)) {
            LogMsgA(2, "Mission message 374 dropped: no batch is open");
            return;
        }
        // The old table must be emptied before the index moves; afterwards Current would be the
        // new table.
        Empty(Current(t));
        t->tournamentCurrent = t->tournamentBuilding;
        FrameBroadcastMsg(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_TABLE, nullptr, nullptr);
        MissionCliTournamentUpdateNotice();
        return;
    case 375:
    case 378: {
        std::unique_ptr<MissionCliTournament> added = ReadTournament(r);
        if (added->id >= TOURNAMENT_ID_LIMIT) {
            LogMsgA(2, "Mission message %u dropped: tournament %u out of range", id, added->id);
            return;
        }
        // Message 375 adds or replaces, while 378 needs the tournament to exist. Either way the
        // new object has no rounds, so those of the replaced one are lost.
        if (id == 378) {
            if (!Find(Building(t), added->id)) {
                Drop(id, added->id);
                return;
            }
            // Lowers the count by one, and Put finds the slot empty and raises it again, so the
            // total stays the same.
            Remove(Building(t), added->id);
        }
        Put(t, std::move(added));
        Announce(t);
        MissionCliTournamentUpdateNotice();
        return;
    }
    case 376:
    case 377: {
        uint32_t tid = r.U32();
        MissionCliTournament *tour = Find(Building(t), tid);
        if (!tour) {
            Drop(id, tid);
            return;
        }
        // 377 keeps the tournament but drops its rounds and a team of the player; 376 removes the
        // tournament too.
        if (id == 377)
            tour->rounds.clear();
        RemoveTeam(t, tid, 0);
        if (id == 376)
            Remove(Building(t), tid);
        Announce(t);
        if (id == 377)
            MissionCliTournamentUpdateNotice();
        return;
    }
    case 379:
    case 381: {
        MissionCliTournamentTeam team{};
        team.tournamentId = r.U32();
        team.value = r.U32();
        team.status = r.U32();
        CopyName(team.name, MISSION_TOURNAMENT_NAME_CHARS, r.Text(NAME_SLOT));
        // 379 appends without looking for an existing entry. 381 overwrites the first entry of the
        // same tournament, value included; with no such entry nothing is stored, yet the messages
        // below still go out.
        if (id == 379) {
            t->tournamentTeams.push_back(team);
        } else {
            for (MissionCliTournamentTeam &existing : t->tournamentTeams) {
                if (existing.tournamentId == team.tournamentId) {
                    existing = team;
                    break;
                }
            }
        }
        FrameBroadcastMsg(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
        MissionCliTournamentUpdateNotice();
        return;
    }
    case 380: {
        uint32_t tid = r.U32();
        // The tournament id is read in its own statement because the order in which call arguments
        // are evaluated is not fixed. RemoveTeam reports a removal itself, so this branch covers
        // just the miss and the party message goes out once either way.
        if (!RemoveTeam(t, tid, r.U32())) {
            FrameBroadcastMsg(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
            MissionCliTournamentUpdateNotice();
        }
        return;
    }
    case 382:
        if (t->pendingMatches.size() >= MISSION_TOURN_PENDING_LIMIT) {
            LogMsgA(2, "Mission message 382 dropped: %u matches wait for their round", MISSION_TOURN_PENDING_LIMIT);
            return;
        }
        t->pendingMatches.push_back(ReadMatch(r));
        return;
    case 383: {
        // Declarators in one declaration are initialised from left to right, so these reads keep
        // the message's order.
        uint32_t tid = r.U32(), round = r.U32(), value = r.U32();
        MissionCliTournament *tour = Find(Building(t), tid);
        if (!tour) {
            // The waiting matches were meant for this missing tournament; kept, they would end up
            // in the next round that is filled.
            t->pendingMatches.clear();
            return;
        }
        if (round >= tour->rounds.size())
            tour->rounds.resize(round + 1);
        if (!tour->rounds[round])
            tour->rounds[round] = std::make_unique<MissionCliTournamentRound>();
        MissionCliTournamentRound &rd = *tour->rounds[round];
        // A fill counts like a request, so MissionCliTournamentRequestRound holds back for two
        // seconds after it.
        rd.requestMs = TimeGetMs();
        rd.value = value;
        rd.matches.clear();
        uint32_t number = 0;
        for (auto &m : t->pendingMatches) {
            // Numbers run from 1 in order of arrival. The moves leave null pointers in the waiting
            // list, so it has to be cleared after the loop.
            m->number = ++number;
            rd.matches.push_back(std::move(m));
        }
        t->pendingMatches.clear();
        // Goes out even during a batch, when the queries still read the old table.
        MissionCliRoundMsg msg = {tid, round};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_ROUND, &msg, nullptr);
        return;
    }
    default:
        return;
    }
}

const MissionCliTournament *MissionCliTournamentGet(uint32_t id) {
    return Find(Current(MissionCliTablesGet()), id);
}

// Start with *index at 0 and pass it back unchanged. With ids 3 and 5 held, the calls return 3
// (index now 4), then 5 (index now 6), then null. Results come in rising id order.
const MissionCliTournament *MissionCliTournamentNext(uint32_t *index) {
    MissionTournamentTable &table = Current(MissionCliTablesGet());
    for (; *index < table.byId.size(); ++*index) {
        if (table.byId[*index])
            return table.byId[(*index)++].get();
    }
    return nullptr;
}

uint32_t MissionCliTournamentCount() {
    return Current(MissionCliTablesGet()).count;
}

// 0 means no team, so a team whose value is 0 looks the same to the caller.
uint32_t MissionCliTournamentTeamValue(uint32_t tournamentId) {
    const MissionCliTournamentTeam *team = FirstTeam(MissionCliTablesGet(), tournamentId);
    return team ? team->value : 0;
}

// Null covers a missing tournament, a round past the end and a slot that was skipped when the list
// grew.
static const MissionCliTournamentRound *FindRound(uint32_t tournamentId, uint32_t round) {
    const MissionCliTournament *t = MissionCliTournamentGet(tournamentId);
    return t && round < t->rounds.size() ? t->rounds[round].get() : nullptr;
}

const MissionCliTournamentMatch *MissionCliTournamentGetMatch(uint32_t tournamentId, uint32_t round,
                                                              uint32_t match) {
    const MissionCliTournamentRound *rd = FindRound(tournamentId, round);
    return rd && match < rd->matches.size() ? rd->matches[match].get() : nullptr;
}

uint32_t MissionCliTournamentGetMatchCount(uint32_t tournamentId, uint32_t round) {
    const MissionCliTournamentRound *rd = FindRound(tournamentId, round);
    return rd ? uint32_t(rd->matches.size()) : 0;
}

uint32_t MissionCliTournamentRequestRound(uint32_t tournamentId, uint32_t round) {
    MissionCliTournament *t = Find(Current(MissionCliTablesGet()), tournamentId);
    if (!t)
        return 0;
    uint32_t now = TimeGetMs();
    MissionCliTournamentRound *rd = round < t->rounds.size() ? t->rounds[round].get() : nullptr;
    // The unsigned difference stays right when the millisecond counter wraps. A round filled at
    // 5000 and asked for at 6000 returns 1000 and sends nothing.
    if (rd && rd->requestMs && now - rd->requestMs < MISSION_ROUND_REPEAT_MS)
        return now - rd->requestMs;
    // The round's last value goes along with the request unless the last request or fill is 60001
    // ms old or more; then 0 is sent, as for a round not held.
    uint32_t value = 0;
    if (rd && now - rd->requestMs < MISSION_ROUND_STALE_MS)
        value = rd->value;
    // An empty round is stored even before the answer arrives, so that requestMs has a place and
    // repeated calls are held back.
    if (!rd) {
        if (round >= t->rounds.size())
            t->rounds.resize(round + 1);
        t->rounds[round] = std::make_unique<MissionCliTournamentRound>();
        rd = t->rounds[round].get();
    }
    // 0 stands for never requested in the check above, so a counter that reads exactly 0 is stored
    // as 1.
    rd->requestMs = now ? now : 1;
    uintptr_t msg[] = {158, tournamentId, round, value};
    MissionCliMsgSend(msg, 4);
    return 0;
}

// Chooses, among the tournaments the player has a team in, the one whose next event comes soonest
// and broadcasts it. Runs after changes to tournaments or teams, and reads the current table.
void MissionCliTournamentUpdateNotice() {
    MissionCliTables *t = MissionCliTablesGet();
    // During a batch the team list already belongs to the new schedule while the current table is
    // the old one, so they cannot be judged together. Message 374 calls again after the swap.
    if (IsBatching(t) || !Current(t).count || MissionCliGetMissionId() >= MISSIONS)
        return;
    uint32_t type = MissionCliGetMissionType();
    if (type != 4 && type != 15)
        return;
    uint32_t now = TimeGetSeconds();
    TArray<char16_t> text, kindText;
    uint32_t best = UINT32_MAX, bestKind = 0, bestId = 0;
    bool found = false;
    for (const auto &tour : Current(t).byId) {
        if (!tour)
            continue;
        const MissionCliTournamentTeam *team = FirstTeam(t, tour->id);
        if (!team)
            continue;
        // Family 1 needs mission type 4 and family 0 needs type 15; other families pass in both.
        if ((tour->family == 1 && type != 4) || (tour->family == 0 && type != 15))
            continue;
        // The signed difference lets a past event come out negative and count as 0. An event due
        // at 4590 has 590 seconds left at 4000, and 0 at 4600.
        int32_t left = int32_t(tour->startSeconds + tour->secondsToNext - now);
        uint32_t remaining = left > 0 ? uint32_t(left) : 0;
        // On a tie the lower id stays, as the scan goes up by id. The test for 32 must come before
        // the shift, which is undefined from 32 on. Status 6 has its bit set in the mask and
        // passes; 5 does not.
        if (remaining >= best || team->status >= 32 || !((MISSION_TOURNAMENT_NOTICE_STATUSES >> team->status) & 1))
            continue;
        TextEncodeIdTo(&kindText, KindText(tour->bytes[3]));
        TArray<char16_t> name;
        TextEncodeIdTo(&name, tour->nameTextId);
        uint32_t numberA = tour->bytes[2], numberB = tour->bytes[4];
        uint32_t kind;
        switch (tour->state) {
        case 2: {
            uint32_t textId;
            if (team->status == 1) {
                textId = 63053;
                kind = 4;
            } else if (PartyCliTestTravel()) {
                textId = 59885;
                // Kind 6 needs both party checks to hold; otherwise it is 4.
                kind = PartyCliHasTravelState() && PartyCliHasFlag80() ? 6 : 4;
            } else {
                textId = 61782;
                kind = 5;
            }
            TextEncodeTo(&text, textId, TEXT_PARAM_NUM1, numberA, uint32_t(TEXT_PARAM_NUM1 + 1), numberB,
                         TEXT_PARAM_CODED1, name.Ptr(), uint32_t(TEXT_PARAM_STR1 + 1), team->name,
                         uint32_t(TEXT_PARAM_CODED1 + 2), kindText.Ptr(), TEXT_PARAM_NONE);
            break;
        }
        case 3:
            kind = 4;
            TextEncodeTo(&text, 59901, TEXT_PARAM_CODED1, name.Ptr(), uint32_t(TEXT_PARAM_CODED1 + 1), kindText.Ptr(),
                         TEXT_PARAM_NUM1, numberA, uint32_t(TEXT_PARAM_NUM1 + 1), numberB, TEXT_PARAM_NONE);
            break;
        case 1:
            kind = 4;
            TextEncodeTo(&text, 59884, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NONE);
            break;
        default:
            // Skips before best is set, so a tournament in another state cannot hide a later one
            // with more time left.
            continue;
        }
        best = remaining;
        bestKind = kind;
        bestId = tour->id;
        found = true;
    }
    if (found) {
        // text is a local array, so the pointer in the notice is good only until this function
        // returns.
        MissionCliTournamentNotice notice = {text.Ptr(), bestKind, bestId, best};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        t->tournamentNotice = true;
    } else if (t->tournamentNotice) {
        // tournamentNotice remembers that a notice is out, so the all-zero one is sent once and
        // not on each later call.
        MissionCliTournamentNotice notice = {};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        t->tournamentNotice = false;
    }
}
