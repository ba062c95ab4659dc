// A world map of the test's own: a mission table of blank records put in
// place of the built-in one (for the object's life), world images of known
// colours written into the default archive (open a CRtlTestArchive first),
// and the character client's explored grid.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "const/constmission.h"

class CharTestWire;
#include "engine/gr/img/imgfmt.h"

class CMapTestWorld {
public:
    // Every record blank: world 8, no position, no rectangles, type 0, no
    // flags, successor MISSIONS.
    CMapTestWorld();
    ~CMapTestWorld();
    CMapTestWorld(const CMapTestWorld &) = delete;
    CMapTestWorld &operator=(const CMapTestWorld &) = delete;

    ConstMission &Mission(uint32_t id) { return m_missions[id]; }
    // The n-th mission of a world's list (worlds below 6).
    static uint32_t WorldMission(uint32_t world, uint32_t n);

    // A solid-colour image (DDS) of a format the image library writes:
    // ARGB8888, XRGB8888 or DXT3.
    static void WriteImage(uint32_t fileId, uint32_t argb, uint32_t width, uint32_t height,
                           GrFormat format = GR_FORMAT_ARGB8888);
    static void WriteBytes(uint32_t fileId, const std::vector<uint8_t> &bytes);
    static uint32_t ChunkFileId(uint32_t world, uint32_t x, uint32_t y);
    static uint32_t ParchmentFileId(uint32_t world, uint32_t x, uint32_t y);
    static uint32_t SatelliteFileId(uint32_t world, uint32_t x, uint32_t y);
    // Every chunk of the world (size x size texels, argb), every parchment
    // tile and every satellite tile (DXT3, the tile edge the view derives).
    static void WriteWorld(uint32_t world, uint32_t chunkArgb, uint32_t parchmentArgb, uint32_t satelliteArgb,
                           uint32_t chunkSize = 16, uint32_t parchmentSize = 16);
    // The shading ramp: 16 x 1 texels, texel i of grey and alpha i * 17.
    static void WriteRamp();
    // The satellite tile edge in texels: (chunkCX x 512 / 8) / satelliteCX.
    static uint32_t SatelliteSize(uint32_t world);

    // The explored grid: width x height cells (width a multiple of 32), the
    // listed cells explored.
    static void SetExplored(uint32_t width, uint32_t height,
                            std::initializer_list<std::pair<uint32_t, uint32_t>> cells = {});
    static void SetExploredAll(uint32_t width, uint32_t height);
    static void Explore(uint32_t x, uint32_t y);
    // The same grid as the game server sends it: the run-length-coded image
    // (bands of 16 rows; height a multiple of 16) in messages 139 and 138,
    // pieces of at most pieceWords words.
    static std::vector<uint8_t> EncodeExplored(uint32_t width, uint32_t height,
                                               const std::vector<std::pair<uint32_t, uint32_t>> &cells);
    static void SendExplored(CharTestWire *wire, uint32_t width, uint32_t height,
                             const std::vector<std::pair<uint32_t, uint32_t>> &cells, uint32_t pieceWords = 64);
    // Message 140: the cells around (x, y) explored; UI notification 0x1000008e.
    static void SendExplore(CharTestWire *wire, uint32_t x, uint32_t y);

private:
    std::vector<ConstMission> m_missions;
};
