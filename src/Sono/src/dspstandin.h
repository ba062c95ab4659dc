// Stand-ins for the library's foundations (result codes, memory) until the
// library's own headers exist. Private to the mixing core's sources.
#pragma once
#include <cstddef>
#include <cstdint>

using SonoResult = int32_t;

inline constexpr SonoResult SONO_RESULT_OK = 0;
inline constexpr SonoResult SONO_RESULT_DSP_CONNECTION_REFUSED = 14;
inline constexpr SonoResult SONO_RESULT_CONVERSION_UNSUPPORTED = 15;
inline constexpr SonoResult SONO_RESULT_DSP_NOT_CONNECTED = 16;
inline constexpr SonoResult SONO_RESULT_UNSUPPORTED_FORMAT = 25;
inline constexpr SonoResult SONO_RESULT_INTERNAL = 33;
inline constexpr SonoResult SONO_RESULT_BAD_HANDLE = 36;
inline constexpr SonoResult SONO_RESULT_BAD_ARGUMENT = 37;
inline constexpr SonoResult SONO_RESULT_OUT_OF_MEMORY = 42;
inline constexpr SonoResult SONO_RESULT_DSP_NOT_IDENTITY = 63;
inline constexpr SonoResult SONO_RESULT_NEEDS_SOFTWARE = 49;
inline constexpr SonoResult SONO_RESULT_TOO_MANY_CHANNELS = 75;
inline constexpr SonoResult SONO_RESULT_NOT_INITIALISED = 77;
inline constexpr SonoResult SONO_RESULT_UNSUPPORTED_OPERATION = 78;

// Zero-filled block; null when memory runs out.
void *SonoMemAlloc(size_t size, const char *file, int line, uint32_t flags);
void SonoMemFree(void *block, const char *file, int line, uint32_t flags);
