// The party client: the parties the game server describes (the own party,
// parties that invited it or that it invited, any other), each with its
// players, heroes, henchmen and team agents and one derived member order;
// the player's party state; and the party commands, checked and sent.
// Party id 0 always means the own party, and every notification about the
// own party names it 0 (except UI_MSG_PARTY_SET, which carries the id as
// received).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pyclisearch.h"

inline constexpr uint32_t PARTY_CLI_GUIDE_PENDING = 0x001;
inline constexpr uint32_t PARTY_CLI_CANCEL_PENDING = 0x002;
inline constexpr uint32_t PARTY_CLI_TRAVEL_PENDING = 0x004;
inline constexpr uint32_t PARTY_CLI_BUSY = 0x007;
inline constexpr uint32_t PARTY_CLI_NOTICE = 0x008;
inline constexpr uint32_t PARTY_CLI_MODE = 0x010;
inline constexpr uint32_t PARTY_CLI_REDIRECT = 0x020;
inline constexpr uint32_t PARTY_CLI_GUIDE_OPEN = 0x040;
inline constexpr uint32_t PARTY_CLI_LEADER = 0x080;
inline constexpr uint32_t PARTY_CLI_OBSERVE = 0x100;

inline constexpr uint32_t PARTY_NAME_CHARS = 20;
// Party ids travel as 16-bit fields.
inline constexpr uint32_t PARTY_CLI_PARTY_ID_MAX = 0xFFFF;

inline constexpr uint32_t UI_MSG_PARTY_SET = 0x10000112;
inline constexpr uint32_t UI_MSG_PARTY_MARKER = 0x10000113;
inline constexpr uint32_t UI_MSG_PARTY_MODE = 0x10000118;
inline constexpr uint32_t UI_MSG_PARTY_HENCHMAN_ADD = 0x10000119;
inline constexpr uint32_t UI_MSG_PARTY_HENCHMAN_REMOVE = 0x1000011a;
inline constexpr uint32_t UI_MSG_PARTY_HENCHMEN_CLEAR = 0x1000011b;
inline constexpr uint32_t UI_MSG_PARTY_HERO_ADD = 0x1000011c;
inline constexpr uint32_t UI_MSG_PARTY_HERO_REMOVE = 0x1000011d;
inline constexpr uint32_t UI_MSG_PARTY_INVITE_IN = 0x1000011e;
inline constexpr uint32_t UI_MSG_PARTY_INVITE_OUT = 0x1000011f;
inline constexpr uint32_t UI_MSG_PARTY_LEADER = 0x10000120;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_ADD = 0x10000121;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG1_ON = 0x10000122;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG4_OFF = 0x10000123;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG1_OFF = 0x10000124;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG4_ON = 0x10000125;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_REMOVE = 0x10000126;
inline constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2 = 0x10000127;
inline constexpr uint32_t UI_MSG_PARTY_OBSERVE = 0x10000129;
inline constexpr uint32_t UI_MSG_PARTY_INVITE_REMOVE = 0x1000012f;
inline constexpr uint32_t UI_MSG_PARTY_VALUE = 0x10000130;
inline constexpr uint32_t UI_MSG_PARTY_TEAM_AGENT_ADD = 0x10000139;
inline constexpr uint32_t UI_MSG_PARTY_TEAM_AGENT_REMOVE = 0x1000013a;

struct PartyPlayer {
    uint32_t playerId;
    uint32_t marker;
    uint32_t flags;
};

struct PartyHenchman {
    uint32_t agentId;
    char16_t name[PARTY_NAME_CHARS];
    uint32_t firstValue;
    uint32_t secondValue;
};

struct PartyHero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t heroValue;
    uint32_t zero[2];
    uint32_t lastValue;
};

enum : uint32_t { PARTY_MEMBER_PLAYER = 0, PARTY_MEMBER_AGENT = 1 };

struct PartyMember {
    uint32_t position;
    uint32_t kind;
    uint32_t id;
};

struct PartyIndexEntry {
    uint32_t id;
    uint32_t position;
};

// Which invitation list a party is in.
enum : uint32_t { PARTY_INVITE_NONE = 0, PARTY_INVITE_IN = 1, PARTY_INVITE_OUT = 2 };

namespace PartyClient {
struct Party {
    uint32_t partyId;
    TArray<PartyPlayer> players{21};
    TArray<PartyHenchman> henchmen{4};
    TArray<PartyHero> heroes{10};
    TArray<uint32_t> teamAgents{64};
    TArray<PartyMember> memberOrder{21};
    TArray<PartyIndexEntry> agentIndex{32};
    TArray<PartyIndexEntry> playerIndex{32};
    uint32_t value;
    uint32_t dirty;
    uint32_t inviteList;
};
}  // namespace PartyClient

// Slot 19 of the property context.
struct PartyCliContext {
    uint32_t contextFlags;
    uint32_t flags;
    uint32_t serverValue;
    TArray<uint32_t> invitesIn{64};   // party ids, in list order
    TArray<uint32_t> invitesOut{64};
    uint32_t m_membershipLockRefCount;
    TArray<PartyClient::Party *> parties{64};
    PartyClient::Party *m_partyBuilding;
    PartyClient::Party *m_partyClient;
    uint32_t travelState;
    // Player ids of the own party's marked players, most recent last.
    TArray<uint32_t> markedPlayers{64};
    PartySearchState search;
    PartyGuideState guide;
};

PartyCliContext *PartyCliContextGet();

// Queries.
uint32_t PartyCliGetPlayerPartyId();
uint32_t PartyCliPartyGetPlayerCount(uint32_t party);
uint32_t PartyCliPartyGetHenchmanCount(uint32_t party);
uint32_t PartyCliPartyGetHeroCount(uint32_t party);
uint32_t PartyCliPartyGetTeamAgentCount(uint32_t party);
const PartyPlayer *PartyCliPartyGetPlayer(uint32_t party, uint32_t index);
const PartyHenchman *PartyCliPartyGetHenchman(uint32_t party, uint32_t index);
const PartyHero *PartyCliPartyGetHero(uint32_t party, uint32_t index);
const uint32_t *PartyCliPartyGetTeamAgent(uint32_t party, uint32_t index);
bool PartyCliPartyFindPlayer(uint32_t party, uint32_t playerId, uint32_t *index);
bool PartyCliPartyFindHenchman(uint32_t party, uint32_t agentId, uint32_t *index);
bool PartyCliPartyFindHero(uint32_t party, uint32_t agentId, uint32_t *owner);
uint32_t PartyCliPartyGetValue(uint32_t party);
const PartyMember *PartyCliPartyGetMember(uint32_t party, uint32_t index);
// The member of an agent or a player, found in the sorted indexes.
const PartyMember *PartyCliPartyGetMemberByAgent(uint32_t party, uint32_t agentId);
const PartyMember *PartyCliPartyGetMemberByPlayer(uint32_t party, uint32_t playerId);
// Bit 1 of the player's flags; 1 for an unknown party, 0 for a player not in it.
uint32_t PartyCliPartyPlayerHasFlag2(uint32_t party, uint32_t playerId);
void PartyCliGetInvitesIn(TArray<uint32_t> *out);
void PartyCliGetInvitesOut(TArray<uint32_t> *out);
bool PartyCliIsPlayerInvited(uint32_t playerId);
const PartyPlayer *PartyCliGetMarkedPlayer(uint32_t index);
bool PartyCliHasFlag10();
bool PartyCliHasFlag40();
bool PartyCliHasFlag80();
bool PartyCliHasFlag100();

// Commands.
void PartyCliSetModeFlag(bool mode);
void PartyCliInviteAccept(uint32_t party);
void PartyCliInviteCancel(uint32_t party);
void PartyCliInviteDecline(uint32_t party);
void PartyCliInviteAgent(uint32_t agentId);
void PartyCliInvitePlayer(uint32_t playerId);
void PartyCliInviteName(const char16_t *name);
void PartyCliLeave();
void PartyCliKickHenchman(uint32_t agentId);
void PartyCliKickPlayer(uint32_t playerId);
void PartyCliPlayerRequest(uint32_t value);
void PartyCliSetPlayerMarker(uint32_t playerId, uint32_t marker);
void PartyCliPartyAddTeamAgent(uint32_t party, uint32_t agentId);
void PartyCliPartyRemoveTeamAgent(uint32_t party, uint32_t agentId);
void PartyCliReset();

// Handlers of the server messages (records in slot layout).
int PartyCliRecvParty(const void *record, void *param);
int PartyCliRecvMode(const void *record, void *param);
int PartyCliRecvHenchmanAdd(const void *record, void *param);
int PartyCliRecvHenchmanRemove(const void *record, void *param);
int PartyCliRecvHenchmenClear(const void *record, void *param);
int PartyCliRecvHeroAdd(const void *record, void *param);
int PartyCliRecvHeroRemove(const void *record, void *param);
int PartyCliRecvInvite(const void *record, void *param);
int PartyCliRecvInviteRemove(const void *record, void *param);
int PartyCliRecvLeader(const void *record, void *param);
int PartyCliRecvPlayerAdd(const void *record, void *param);
int PartyCliRecvPlayerFlag(const void *record, void *param);
int PartyCliRecvPlayerRemove(const void *record, void *param);
int PartyCliRecvBuildStart(const void *record, void *param);
int PartyCliRecvBuildCommit(const void *record, void *param);
int PartyCliRecvObserve(const void *record, void *param);
int PartyCliRecvValue(const void *record, void *param);
