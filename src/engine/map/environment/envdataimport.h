// The Environment chunk: value tables, the global environment, positioned
// local environments, tags to fade to and optional outlines, read into a new
// environment object that EnvInit then finishes for the map.
#pragma once

#include "engine/map/environment/env.h"

#include <cstdint>

inline constexpr uint32_t ENV_DATA_MAGIC = 0x92991030;
inline constexpr uint32_t ENV_DATA_VERSION = 16;            // the low half of the version word
inline constexpr uint32_t ENV_DATA_VERSION_WIDE_SKY = 0x10000;  // and up: 16-byte sky records
inline constexpr uint32_t ENV_DATA_TABLES = 8;
inline constexpr uint32_t ENV_DATA_NO_NAME = 0xFFFF;
inline constexpr uint32_t ENV_DATA_GLOBAL = 0xFFFF;  // a tag's environment index for the global one

// Bytes of one record of each value table (tag 5: the narrow form).
inline constexpr uint32_t ENV_DATA_RECORD_BYTES[ENV_DATA_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};

// deps: the chunk's dependency names, each terminated, the list ended by an
// empty one (null: none). Null when the chunk does not read; nothing is left
// behind then.
CEnvironment *EnvImport(uint32_t bytes, const void *data, const char16_t *deps);
