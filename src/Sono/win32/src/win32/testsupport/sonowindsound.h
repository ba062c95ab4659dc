#pragma once
// What the system's DirectSound says, read by its own calls, for the tests
// of the DirectSound output to compare with (dsound.h and the library's
// device interfaces share names, so the two are read in separate files).

#include <cstdint>
#include <string>
#include <vector>

struct SonoWinDSoundFacts {
    bool created = false;
    // Drivers with an identifier, in the system's order.
    std::vector<std::string> drivers;
    std::vector<std::string> captureDrivers;
    uint32_t flags = 0;
    uint32_t minRate = 0;
    uint32_t maxRate = 0;
    uint32_t freeHw2d = 0;
    uint32_t maxHw3d = 0;
    uint32_t freeHw3d = 0;
};

SonoWinDSoundFacts SonoWinReadDSound();
