/*
 * Builds the team table from server messages and answers questions about it by party id or team
 * token. Message 435 creates a team; 434 and 436 then add account or guild data, and are dropped
 * unless the team exists with the matching flag. teamsByParty owns the teams and may have gaps,
 * while teams lists the same objects in order of arrival. Most lookups by party go through
 * GameFind, which asserts a game map; a party without a team gets a default answer.
 */
#include "mission/msnteam.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclitables.h"

namespace {

constexpr uint32_t NO_TEAM_TEXT = 3;
constexpr uint32_t GUILD_TEAM_TEXT = 2654;
constexpr uint32_t OTHER_TEAM_TEXT = 2656;

// dst needs room for chars + 1, as the terminator comes after up to chars characters. Longer text
// is cut.
void CopyName(char16_t *dst, uint32_t chars, const char16_t *src) {
    uint32_t n = 0;
    for (; src[n] && n < chars; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

// Null both for an id past the end and for a gap in the table.
MissionCliTeam *Find(uint32_t partyId) {
    MissionCliTables *t = MissionCliTablesGet();
    return partyId < t->teamsByParty.size() ? t->teamsByParty[partyId].get() : nullptr;
}

MissionCliTeam *GameFind(uint32_t partyId) {
    ASSERTMSG(MissionCliGetMap() == MISSION_MAP_GAME, "context->map == MISSION_MAP_GAME");
    return Find(partyId);
}

// Team messages the client cannot place are the server's fault: logged and
// dropped, the table unchanged.
void Drop(uint32_t id, uint32_t partyId, const char *why) {
    LogMsgA(2, "Mission message %u dropped: party %u %s", id, partyId, why);
}

// Holds the names that MissionCliPartyGetName composes. The next composed name on the same thread
// overwrites it, so a caller that keeps a name must copy it.
thread_local TArray<char16_t> s_name;

}  // namespace

void MissionCliTeamOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    uint32_t partyId = r.U32();
    // The party id comes first in all three messages, so the team can be looked up before the
    // switch.
    MissionCliTeam *team = Find(partyId);
    switch (id) {
    case 435: {
        if (team) {
            Drop(id, partyId, "already has a team");
            return;
        }
        auto added = std::make_unique<MissionCliTeam>();
        added->partyId = partyId;
        // The reader hands out fields in wire order, so these reads must not be rearranged.
        added->token = r.U32();
        added->flags = r.U32();
        added->color = r.U32();
        added->value = r.U32();
        CopyName(added->name, MISSION_TEAM_NAME_CHARS, r.Text(20));
        // Party 9 arriving after party 4 grows the table from 5 to 10 slots and leaves 5 to 8
        // null.
        if (partyId >= t->teamsByParty.size())
            t->teamsByParty.resize(partyId + 1);
        // The plain pointer is taken before the move empties added. It stays good when the table
        // grows, because only the owning pointers move, not the teams.
        t->teams.push_back(added.get());
        t->teamsByParty[partyId] = std::move(added);
        break;
    }
    case 434: {
        if (!team || !(team->flags & TEAM_PARTY_FLAG_ACCOUNT)) {
            Drop(id, partyId, team ? "is no account team" : "has no team");
            return;
        }
        // Made by the first message; a later one overwrites the same object.
        if (!team->account)
            team->account = std::make_unique<MissionCliAccountInfo>();
        team->account->values[0] = r.U32();
        team->account->values[1] = r.U32();
        CopyName(team->account->name, MISSION_TEAM_NAME_CHARS, r.Text(20));
        break;
    }
    case 436: {
        if (!team || !(team->flags & TEAM_PARTY_FLAG_GUILD)) {
            Drop(id, partyId, team ? "is no guild team" : "has no team");
            return;
        }
        if (!team->guild)
            team->guild = std::make_unique<MissionCliGuildInfo>();
        MissionCliGuildInfo &g = *team->guild;
        // The emblem comes before the two values on the wire, the reverse of their order in the
        // struct.
        for (uint32_t &v : g.emblem)
            v = r.U32();
        g.values[0] = r.U32();
        g.values[1] = r.U32();
        CopyName(g.name, MISSION_GUILD_NAME_CHARS, r.Text(32));
        // At most five characters of the tag are kept.
        CopyName(g.tag, MISSION_GUILD_TAG_CHARS, r.Text(6));
        break;
    }
    default:
        break;
    }
}

const MissionCliTeam *MissionCliTeamGet(uint32_t partyId) {
    return Find(partyId);
}

// Works on any map, as it does not go through GameFind.
bool MissionCliValidateTeam(uint32_t teamToken) {
    for (const MissionCliTeam *team : MissionCliTablesGet()->teams) {
        if (team->token == teamToken)
            return true;
    }
    return false;
}

// The character client asks for the display records the server sends on
// any map; only game maps have teams.
uint32_t MissionCliPartyFind(uint32_t teamToken, uint32_t n) {
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return 0;
    for (const MissionCliTeam *team : MissionCliTablesGet()->teams) {
        // n counts down only on teams with the token. With parties 4 and 9 sharing a token, n = 1
        // passes over 4 and returns 9.
        if (team->token == teamToken && n-- == 0)
            return team->partyId;
    }
    return 0;
}

uint32_t MissionCliPartyGetTeamColor(uint32_t partyId) {
    const MissionCliTeam *team = GameFind(partyId);
    return team ? team->color : 0;
}

uint32_t MissionCliPartyGetTeamValue(uint32_t partyId) {
    const MissionCliTeam *team = GameFind(partyId);
    // Needs its own default because 0 is a value that a team can have.
    return team ? team->value : MISSION_TEAM_NO_VALUE;
}

// The account flag is looked at first, so it decides for a team with both flags. Data that has not
// arrived yet reads as 0.
static uint32_t InfoValue(uint32_t partyId, uint32_t which) {
    const MissionCliTeam *team = GameFind(partyId);
    if (!team)
        return 0;
    if (team->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return team->account ? team->account->values[which] : 0;
    if (team->flags & TEAM_PARTY_FLAG_GUILD)
        return team->guild ? team->guild->values[which] : 0;
    return 0;
}

uint32_t MissionCliPartyGetValueA(uint32_t partyId) {
    return InfoValue(partyId, 0);
}

uint32_t MissionCliPartyGetValueB(uint32_t partyId) {
    return InfoValue(partyId, 1);
}

// Null until the guild data has arrived, even for a team with the emblem flag. The seven words
// belong to the team.
const uint32_t *MissionCliPartyGetGuildData(uint32_t partyId) {
    const MissionCliTeam *team = GameFind(partyId);
    if (!team || !(team->flags & TEAM_PARTY_FLAG_EMBLEM) || !team->guild)
        return nullptr;
    return team->guild->emblem;
}

const char16_t *MissionCliPartyGetName(uint32_t partyId) {
    const MissionCliTeam *team = GameFind(partyId);
    if (!team)
        return TextEncodeIdTo(&s_name, NO_TEAM_TEXT);
    // Points into the team itself, unlike the composed names below. A team whose account or guild
    // data has not come yet falls through to the last line and shows its own name.
    if ((team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->account)
        return team->account->name;
    if ((team->flags & TEAM_PARTY_FLAG_GUILD) && team->guild)
        return TextEncodeTo(&s_name, GUILD_TEAM_TEXT, TEXT_PARAM_STR1, team->guild->name, uint32_t(TEXT_PARAM_STR1 + 1),
                            team->guild->tag, TEXT_PARAM_NONE);
    return TextEncodeTo(&s_name, OTHER_TEAM_TEXT, TEXT_PARAM_STR1, team->name, TEXT_PARAM_NONE);
}

uint32_t MissionCliGetTeamCount() {
    ASSERTMSG(MissionCliGetMap() == MISSION_MAP_GAME, "context->map == MISSION_MAP_GAME");
    return uint32_t(MissionCliTablesGet()->teams.size());
}

// Appends without clearing, one token per team, so a token shared by two teams appears twice.
void MissionCliGetTeamTokens(std::vector<uint32_t> *tokens) {
    ASSERTMSG(MissionCliGetMap() == MISSION_MAP_GAME, "context->map == MISSION_MAP_GAME");
    for (const MissionCliTeam *team : MissionCliTablesGet()->teams)
        tokens->push_back(team->token);
}
