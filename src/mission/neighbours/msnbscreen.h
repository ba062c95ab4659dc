// Stand-in of the UI shell: it answers the map load (recording
// "MapLoad <file id> <mission> <map kind>") while it exists.
#pragma once
#include <cstdint>

class MsnNbScreen {
public:
    MsnNbScreen();
    ~MsnNbScreen();
    MsnNbScreen(const MsnNbScreen &) = delete;
    MsnNbScreen &operator=(const MsnNbScreen &) = delete;
    // Whether map loads succeed.
    static void SetMapLoads(bool succeed);

private:
    uint32_t m_frame = 0;
    bool m_ownsRoot = false;
};
