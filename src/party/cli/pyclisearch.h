// Party search: the parties advertising themselves in the current outpost,
// the player's own entry and the join requests between it and the others.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t PARTY_SEARCH_DESC_CHARS = 32;
inline constexpr uint32_t PARTY_SEARCH_NAME_CHARS = 20;

inline constexpr uint32_t UI_MSG_PARTY_SEARCH_ADD = 0x10000131;          // {entry}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_OWN = 0x10000132;          // {own search id}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_REMOVE = 0x10000133;       // {search id}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_UPDATE = 0x10000134;       // {entry, changes}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_IN = 0x10000135;   // {search id}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_END = 0x10000136;  // {search id}
inline constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_OUT = 0x10000137;  // {search id}

struct PartySearchEntry {
    uint32_t searchId;
    uint32_t type;
    uint32_t typeValue;
    uint32_t districtInstance;
    uint32_t districtLanguage;
    uint32_t partySize;
    uint32_t secondSize;
    char16_t description[PARTY_SEARCH_DESC_CHARS];
    char16_t name[PARTY_SEARCH_NAME_CHARS];
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t level;
    uint32_t extraValue;
};

// Bit n is bit n % 32 of word n / 32; trailing zero words are dropped.
struct PartySearchBits {
    std::vector<uint32_t> words;
};

struct PartySearchState {
    uint32_t ownId = 0;
    PartySearchBits requestsOut;
    PartySearchBits requestsIn;
    std::vector<std::unique_ptr<PartySearchEntry>> entries;  // by search id
};

const PartySearchEntry *PartyCliSearchGet(uint32_t searchId);
const PartySearchEntry *PartyCliSearchGetNext(uint32_t *cursor);
uint32_t PartyCliSearchGetOwnId();
bool PartyCliSearchHasRequestIn(uint32_t searchId);
bool PartyCliSearchHasRequestOut(uint32_t searchId);
void PartyCliSearchPost(uint32_t type, const char16_t *description, uint32_t searchId);
void PartyCliSearchWithdraw();
void PartyCliSearchRequestA(uint32_t searchId);
void PartyCliSearchRequestB(uint32_t searchId);
void PartyCliSearchSetType(uint32_t type);

// Every entry deleted; the own id and the request sets stay.
void PartyCliSearchReset(PartySearchState *state);

// Server messages 481-486 and 488.
int PartyCliRecvSearch(const void *record, void *param);
