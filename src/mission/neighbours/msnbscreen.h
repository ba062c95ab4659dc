// Stand-in of the game screen: it answers the map load (recording
// "MapLoad <file id> <mission> <map kind>") and the camera's view while it
// exists.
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
    // The camera the screen reports.
    static void SetCamera(const float position[3], float fov, const float target[3]);

private:
    uint32_t m_frame = 0;
    bool m_ownsRoot = false;
};
