// The compass's minimap and dial face. The minimap is one DXT1 texture of
// 128 x 128 texels (one texel per 96 world units) used as a torus: as the
// player moves, the 32-texel-aligned window around the dial is refilled by
// copying raw 8-byte DXT1 blocks from the world's chunk images (four held),
// the mission's own map image, or fallback blocks where there is no map.
// The face is a three-layer quad whose rose turns with the camera.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/gr/img/imgmem.h"
#include "ui/game/map/mappos.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);

inline constexpr uint32_t COMPASS_MAP_SIDE = 128;          // texels
inline constexpr uint32_t COMPASS_MAP_STEP = 32;           // window alignment, texels
inline constexpr uint32_t COMPASS_MAP_CHUNK_TEXELS = MAP_CHUNK_SIZE;  // chunk images are square
inline constexpr uint32_t COMPASS_MAP_CACHE = 4;
// A map has at most 4096 cells a side and a minimap texel covers one cell:
// an image declaring more is no minimap and is refused before it is decoded.
inline constexpr uint32_t COMPASS_MAP_IMAGE_MAX_SIDE = 4096;
inline constexpr uint32_t COMPASS_MAP_BLOCK_BYTES = 8;
inline constexpr float COMPASS_MAP_TEXEL_UNITS = 96.0f;
inline constexpr uint32_t COMPASS_MAP_FILE_FALLBACK = 256708;
inline constexpr uint32_t COMPASS_MAP_FILE_FACE[3] = {256709, 256710, 256711};
inline constexpr uint32_t COMPASS_MAP_NO_CHUNK = 0xFFFFFFFF;

// A DXT1 image: level 0 of bits, dims texels, 8 bytes per 4 x 4 block.
struct CompassDxt1Image {
    ImgBits bits = nullptr;
    uint32_t width = 0, height = 0;
};
// Loads an image; others than DXT1 are converted (logged). False when it does not load.
bool CompassLoadDxt1Image(const char16_t *path, CompassDxt1Image *out);
// The same from bytes in memory.
bool CompassDecodeDxt1Image(uint32_t bytes, const void *data, CompassDxt1Image *out);
void CompassFreeDxt1Image(CompassDxt1Image *image);

struct CompassChunkEntry {
    uint32_t x = COMPASS_MAP_NO_CHUNK, y = COMPASS_MAP_NO_CHUNK;
    CompassDxt1Image image;  // null bits: no file, or it did not load
    uint32_t stamp = 0;
};

class CCompassMap {
public:
    explicit CCompassMap(const float rect[4]);
    ~CCompassMap();
    CCompassMap(const CCompassMap &) = delete;
    CCompassMap &operator=(const CCompassMap &) = delete;

    void SetRect(const float rect[4]);
    void Paint(uint32_t frame);
    void Update(const float centre[2], const float rotation[2]);
    // True when the window was refilled (the texture made or rewritten).
    bool Scroll(const float centre[2]);
    // Texel rectangle (x0, y0, x1, y1), corners multiples of 4.
    void FillRect(const int32_t rect[4]);
    void FillFallback(const int32_t rect[4]);
    // World texel rect of one chunk to the map texel rect of the same size.
    void CopyChunkBlocks(uint32_t chunkX, uint32_t chunkY, const int32_t worldRect[4], const int32_t mapRect[4]);
    // The buffer's block of texel (x, y).
    uint8_t *BlockAt(int32_t x, int32_t y);

    uint8_t *buffer = nullptr;
    uint32_t side = COMPASS_MAP_SIDE;
    CompassChunkEntry cache[COMPASS_MAP_CACHE];
    uint32_t chunkDims[2] = {COMPASS_MAP_CHUNK_TEXELS, COMPASS_MAP_CHUNK_TEXELS};
    int32_t extent[4] = {};
    float worldRect[4] = {};  // x0, y0, x1, y1 of the current map
    int32_t window[4] = {};
    uint32_t updateCount = 0;
    uint32_t world = 0;
    uint8_t *fallback = nullptr;
    uint32_t fallbackDims[2] = {4, 4};
    HGrModel disc = nullptr;
    HGrTexture texture = nullptr;
    float rect[4] = {};
    CompassDxt1Image ownImage;
    uint32_t ownImageTried = 0;
    uint32_t chunkLoads = 0;  // chunk images read
};

class CCompassModel {
public:
    explicit CCompassModel(const float rect[4]);
    ~CCompassModel();
    CCompassModel(const CCompassModel &) = delete;
    CCompassModel &operator=(const CCompassModel &) = delete;

    void SetRect(const float rect[4]);
    void Paint(uint32_t frame);
    void Update(const float rotation[2]);

    HGrModel model = nullptr;
    float rect[4] = {};
};
