// The mission music table: what a server music cue (index 0-22) sets as the
// sound manager's music mode and parameter.
#pragma once
#include <cstdint>

inline constexpr uint32_t CONST_MUSIC_ENTRIES = 23;

struct ConstMusicEntry {
    int32_t mode;
    int32_t parameter;
};

// The entry of an index; an index past the table gives entry 0.
ConstMusicEntry ConstMusicGet(uint32_t index);
