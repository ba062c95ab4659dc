// The UI shell's side of a map load for the mission client's tests: while
// it exists it answers the map-load message and keeps each load as
// "MapLoad <file id> <mission> <map kind>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class MissionTestScreen {
public:
    MissionTestScreen();
    ~MissionTestScreen();
    MissionTestScreen(const MissionTestScreen &) = delete;
    MissionTestScreen &operator=(const MissionTestScreen &) = delete;
    // Whether map loads succeed (until the screen goes).
    static void SetMapLoads(bool succeed);
    // The loads answered since the screen was made.
    static std::vector<std::string> Loads();

private:
    uint32_t m_frame = 0;
    bool m_ownsRoot = false;
};

// printf-style formatting for the tests' expected lines.
std::string MissionTestFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
