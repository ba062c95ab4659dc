// The decoded character summary: what character select shows of a character
// (appearance, visible parts, campaign, level, professions, last location)
// before any game server is reached. The byte record itself and its older
// versions belong to the mission client.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t NET_CHARACTER_SUMMARY_MAX = 64;
inline constexpr uint32_t CHAR_SUMMARY_PART_CHUNK = 21;
// The location code of a summary that remembers no location.
inline constexpr uint32_t CHAR_SUMMARY_LOCATION_NONE = 0x6E657762;
inline constexpr uint32_t CHAR_SUMMARY_APPEARANCE_BYTES = 8;
// Missions with this client flag are never remembered as the last location.
inline constexpr uint32_t CHAR_SUMMARY_MISSION_FLAG_TRANSIENT = 0x400;

struct CharSummaryPart {
    uint32_t compositeId;
    uint32_t color;
    uint32_t third;
};

struct CharSummary {
    uint32_t appearance = 0;
    uint32_t chapter = 1;
    uint32_t guildHallId[4] = {};
    TArray<CharSummaryPart> parts{CHAR_SUMMARY_PART_CHUNK};
    uint32_t level = 0;
    uint32_t map = 0;
    uint32_t locationCode = CHAR_SUMMARY_LOCATION_NONE;
    uint32_t isPvp = 0;
    uint32_t profSecondary = 0;
    // Parts of kinds 17 and 19 are shown only when set.
    uint32_t showParts = 0;
};

// Back to the construction values, parts emptied.
void CharSummaryInit(CharSummary *summary);
// Decodes a stored summary: 8 bytes carry the appearance word alone, one zero
// byte an empty appearance, anything else the mission client's record. On
// failure every field but the parts is back at its construction value and the
// result is false. needsConversion (may be null) is set when the record was of
// an older version and should be written again.
bool CharSummaryRead(CharSummary *summary, uint32_t bytes, const void *data, uint32_t *needsConversion);
// Appends the current-version record.
void CharSummaryWrite(const CharSummary &summary, std::vector<uint8_t> *out);
// False with all outputs 0 past the last part; third may be null.
bool CharSummaryGetPart(const CharSummary &summary, uint32_t index, uint32_t *compositeId, uint32_t *color,
                        uint32_t *third);
uint32_t CharSummaryGetProfession(const CharSummary &summary);
bool CharSummaryHasGuildHall(const CharSummary &summary);

// The live state of the current character, compared with and stored into a
// summary. guildHallId may be null when storeLocation is 0; the part arrays
// may be null when partCount is 0.
struct CharSummaryState {
    uint32_t isPvp;
    uint32_t storeLocation;
    uint32_t map;
    uint32_t locationCode;
    const uint32_t *guildHallId;
    uint32_t appearance;
    uint32_t chapter;
    uint32_t partCount;
    const uint32_t *partIds;
    const uint32_t *partColors;
    const uint32_t *partThirds;
    uint32_t level;
    uint32_t profSecondary;
    uint32_t showParts;
};
// True when anything the summary keeps changed (it is then stored).
bool CharSummaryUpdate(CharSummary *summary, const CharSummaryState &state);
