// Observable games the player may watch, published by the server as a
// whole, and the values the server sets by name to tune the client.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_MISSION_OBSERVE_LIST = 0x1000010d;
inline constexpr uint32_t MISSION_OBSERVE_REQUEST_MS = 15000;
inline constexpr uint32_t MISSION_OBSERVE_TEAMS = 2;
// Games waiting for publication beyond this are dropped: the server decides
// how many it sends.
inline constexpr uint32_t MISSION_OBSERVE_PENDING_LIMIT = 1024;
inline constexpr uint32_t MISSION_SETTING_NAME_CHARS = 128;

// A team of an observable game: the second byte of its group, bits 0 and 1
// of the first, the third to seventh bytes, the u16, the last byte; then
// its name.
struct MissionCliObserveTeam {
    uint32_t values[10];
    const char16_t *name;
};

struct MissionCliObservable {
    uint32_t key;
    uint32_t header[5];
    uint32_t teamCount;
    MissionCliObserveTeam teams[MISSION_OBSERVE_TEAMS];  // zeroed past the count
};

void MissionCliObserveRequestList();
uint32_t MissionCliObserveCount();
const MissionCliObservable *MissionCliObserveGetByIndex(uint32_t index);
const MissionCliObservable *MissionCliObserveFind(uint32_t gameKey);
// False (nothing sent) for a game that is not published.
bool MissionCliObserveGame(uint32_t gameKey);

// The value the server set by this name (message 396), else the default.
int32_t MissionCliGetNamedValue(const char *name, int32_t defaultValue);
// The same for the first integer table (394) and the text table (395);
// null when missing.
bool MissionCliGetNamedValueFirst(const char *name, uint32_t *value);
const char16_t *MissionCliGetNamedText(const char *name);
