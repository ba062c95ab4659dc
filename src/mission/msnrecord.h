// The versioned character summary record that character selection receives,
// its converters from versions 3-5 and the version 6 writer.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t MISSION_RECORD_VERSION = 6;
inline constexpr uint32_t MISSION_RECORD_ENTRIES = 5;
inline constexpr uint32_t MISSION_RECORD_HEADER_BYTES = 37;
inline constexpr uint32_t MISSION_RECORD_WORDS = 28;

// The unpacked form (112 bytes): [0] the word at 8; [1] a; [2..5] the words
// at 12..24; [6] n; [7..11], [12..16], [17..21] the entries' fields; [22] b;
// [23] the u16 at 2; [24] the u32 at 4; [25] c; [26] d; [27] e.
struct MissionCliRecord {
    uint32_t words[MISSION_RECORD_WORDS];
};

void MissionCliRecordPack(const MissionCliRecord &record, std::vector<uint8_t> *out);
// False (and a zeroed record) for a record that cannot be read.
bool MissionCliRecordUnpack(uint32_t bytes, const void *data, MissionCliRecord *out, uint32_t *error);
