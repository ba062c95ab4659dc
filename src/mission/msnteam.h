// The teams (parties) of the current game, with their account or guild
// information, by party id and by team token.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 0x1;
inline constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 0x2;
inline constexpr uint32_t TEAM_PARTY_FLAG_EMBLEM = 0x4;
inline constexpr uint32_t MISSION_TEAM_NAME_CHARS = 20;
inline constexpr uint32_t MISSION_GUILD_NAME_CHARS = 32;
inline constexpr uint32_t MISSION_GUILD_TAG_CHARS = 5;
inline constexpr uint32_t MISSION_TEAM_NO_VALUE = 7;

struct MissionCliAccountInfo {
    uint32_t values[2];
    char16_t name[MISSION_TEAM_NAME_CHARS + 1];
};

struct MissionCliGuildInfo {
    uint32_t values[2];
    uint32_t emblem[7];  // five bytes, a u16 and a byte: 28 bytes
    char16_t name[MISSION_GUILD_NAME_CHARS + 1];
    char16_t tag[MISSION_GUILD_TAG_CHARS + 1];
};

struct MissionCliTeam {
    uint32_t token;
    uint32_t partyId;
    uint32_t flags;
    uint32_t color;  // 0: none
    uint32_t value;
    char16_t name[MISSION_TEAM_NAME_CHARS + 1];
    std::unique_ptr<MissionCliAccountInfo> account;
    std::unique_ptr<MissionCliGuildInfo> guild;
};

bool MissionCliValidateTeam(uint32_t teamToken);
// The party id of the n-th team (from 0) with the token, or 0 (always 0 off
// game maps).
uint32_t MissionCliPartyFind(uint32_t teamToken, uint32_t n);
uint32_t MissionCliPartyGetTeamColor(uint32_t partyId);
uint32_t MissionCliPartyGetTeamValue(uint32_t partyId);
uint32_t MissionCliPartyGetValueA(uint32_t partyId);
uint32_t MissionCliPartyGetValueB(uint32_t partyId);
const uint32_t *MissionCliPartyGetGuildData(uint32_t partyId);
const char16_t *MissionCliPartyGetName(uint32_t partyId);
uint32_t MissionCliGetTeamCount();
void MissionCliGetTeamTokens(std::vector<uint32_t> *tokens);
// Any map: the team of a party id, or null.
const MissionCliTeam *MissionCliTeamGet(uint32_t partyId);
