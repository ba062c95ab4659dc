// Lets a window's test see which archive sound files the window played
// through the real sound manager: it runs the manager on the mute device
// with no archive open, so every play of file N logs the miss line that
// SndTestPlayedLine(N) gives, in the order played.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"

class CSndTestPlays {
public:
    CSndTestPlays();
    ~CSndTestPlays();
    CSndTestPlays(const CSndTestPlays &) = delete;
    CSndTestPlays &operator=(const CSndTestPlays &) = delete;

    // The file ids played since the last call, in order.
    std::vector<uint32_t> Take();

private:
    HLogQueue m_log = nullptr;
};
