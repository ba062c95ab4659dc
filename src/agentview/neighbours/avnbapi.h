// Stand-in for the game constants' music table the mission music entry
// reads, until the constants carry it.
#pragma once
#include <cstdint>

struct ConstMusicEntry {
    int32_t mode;
    int32_t parameter;
};
// Entries 0-22; the values are placeholders of ours (mode = index, parameter
// = index x 10).
ConstMusicEntry ConstMusicGet(uint32_t index);
