// Map manifests: the archive files a map needs, sent by the server as
// delta-coded id lists and handed to the download module by manifest type;
// and the mission versions (archive file 5) with which the outposts fetch
// the files of newer missions in the background, one at a time.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t MANIFEST_TYPES = 4;  // also: no manifest download
inline constexpr uint32_t MANIFEST_PHASE_NONE = 2;
// The longest manifest: the count, the first id and 65534 widest steps.
inline constexpr uint32_t MANIFEST_MAX_BYTES = 2 + 4 + 0xFFFE * 5;
inline constexpr uint32_t MISSION_MASK_BYTES = 112;
inline constexpr uint32_t MISSION_VERSIONS_FILE_ID = 5;
inline constexpr uint32_t MISSION_VERSIONS_CHANGED = 0x2;
inline constexpr uint32_t MISSION_VERSIONS_LOADED = 0x4;
inline constexpr uint8_t MISSION_VERSIONS_FILE_TYPE = 4;
inline constexpr uint64_t MISSION_MASK_RESET_UNITS = 864000000000ull;  // 24 hours in 100 ns
inline constexpr uint32_t UI_MSG_MISSION_SKILL_FILES = 0x10000111;

struct MissionCliSkillFiles {
    uint32_t count;
    const uint32_t *fileIds;
};

// Decodes a manifest buffer: {u16 count, u32 first id, count - 1 steps}.
// False (and what was read) for a buffer too short for its count.
bool MissionCliManifestDecode(const uint8_t *data, uint32_t bytes, std::vector<uint32_t> *out);
// Encodes ascending ids the same way (the shortest step for each gap).
void MissionCliManifestEncode(const std::vector<uint32_t> &ids, std::vector<uint8_t> *out);

// The download module as the manifests use it; tests substitute their own.
struct MissionCliDownloadProcs {
    void (*requestFiles)(uint32_t count, const uint32_t *fileIds, uint32_t flags);
    void (*callWhenDone)(void (*proc)(), bool completed);
    void (*cancelCallback)(void (*proc)());
    void (*cancelAll)();
    bool (*isLoadingScreenActive)();
};
// Null restores the download module.
void MissionCliManifestSetDownloadProcs(const MissionCliDownloadProcs *procs);
// The download module's completion call of a manifest download.
void MissionCliManifestDone();

// Stops a running manifest download, then saves and unloads the versions.
void MissionCliManifestStop();
// Language changes of the options (0-10; larger values are ignored).
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
// The stored version of a mission and whether it is seen.
uint32_t MissionCliVersionGet(uint32_t missionId, bool *seen);
// Fills the skill icon set once per connection.
void MissionCliBuildSkillIconSet();
// Outpost entered: asks for the next queued mission's manifest.
void MissionCliVersionCheck();
