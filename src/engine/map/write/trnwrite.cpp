// Terrain element writers for tests and benchmarks: the stripped form as a
// map's prepared data holds it and the bloated form the bloat makes of it.
#include "engine/map/write/trnwrite.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/write/trntestbits.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>
#include <cstring>

namespace {

// Serialises a TrnTestTerrain into either byte form of terrain data. Both writers first pass the
// input through CheckTerrain, then push tagged sub-chunks through one Writer, whose stage decides
// how they are framed. The two forms share one sub-chunk order, except that the bloated form puts
// the intensities before the shadows. Per-cell arrays arrive in row order and leave grouped by
// chunk, an empty array standing for zeros. The bloated shadows are made by encoding the stripped
// payload, reading it into a store and writing that store out.
constexpr uint32_t CHUNK_CELLS = CHUNK_SIZE * CHUNK_SIZE;
// A row of alternating bits codes as one byte a bit plus the leading 0.
constexpr uint32_t SHADOW_STREAM_LIMIT = TRN_SHADOW_ROWS * (TRN_SHADOW_ROW_BITS + 2);

struct Writer {
    TArray<uint8_t> bytes;
    // Has no default: a writer must set it before its first Begin(). The plain value methods
    // ignore it.
    uint32_t stage;

    // Keeps the low 8 bits only, which U16 and U32 rely on: U16(0x1234) emits 0x34, then 0x12,
    // whatever the byte order of the host.
    void U8(uint32_t v) {
        const uint8_t b = uint8_t(v);
        bytes.AddRange(&b, 1);
    }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    // Copies the bit pattern unchanged, so 0.0f and −0.0f give different bytes.
    void F32(float f) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
    void Raw(const void *data, size_t count) { bytes.AddRange(static_cast<const uint8_t *>(data), uint32_t(count)); }
    void Raw(const std::vector<uint8_t> &v) { Raw(v.data(), v.size()); }
    // Starts a sub-chunk; End() patches its length in the framed stages.
    uint32_t Begin(uint32_t tag) {
        uint32_t offset = 0;
        // The length goes in as 0 because the payload size is not known yet. In the bloated stage
        // the offset returned lies 4 bytes before the payload, as the intensity check in
        // TrnTestWriteBloated shows.
        MsChunkWrite(stage, tag, 0, &offset, &bytes);
        return offset;
    }
    void End(uint32_t offset) {
        if (stage != MAP_STAGE_STRIP)
            MsChunkWriteEnd(stage, offset, &bytes);
    }
    std::vector<uint8_t> Take() const { return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()); }
};

uint32_t CellCount(const TrnTestTerrain &t) {
    return t.dims[0] * t.dims[1];
}

// The regrouping functions below index their input without bounds checks, so both writers call
// this first. A 64 × 64 terrain needs 4096 heights, 4096 tile ids, 1024 variant bytes and 4 shadow
// bitmaps with 4 masks, or an empty array in place of each.
void CheckTerrain(const TrnTestTerrain &t) {
    ASSERT(t.dims[0] && t.dims[1] && t.dims[0] % CHUNK_SIZE == 0 && t.dims[1] % CHUNK_SIZE == 0);
    const uint32_t n = CellCount(t);
    ASSERT(t.heights.empty() || t.heights.size() == n);
    ASSERT(t.tileIds.empty() || t.tileIds.size() == n);
    ASSERT(t.variants.empty() || t.variants.size() == n / 4);
    // Both forms store the list length in 8 bits.
    ASSERT(t.tileTypes.size() < 256 && t.tileSurfaces.size() < 256);
    ASSERT(t.shadowBitmaps.size() == t.shadowMasks.size());
    ASSERT(t.shadowBitmaps.empty() || t.shadowBitmaps.size() == n / CHUNK_CELLS);
    // The stripped header ors the radius into the same word as TRN_HEADER_MARK and XY_DIST << 8;
    // below 64 it stays within the low six bits.
    ASSERT(t.radiusChunks < 64);
}

// Row order (rows of dims.x entries) to one block of 32 × 32 a chunk.
template <class T>
std::vector<T> ToChunkOrder(const uint32_t dims[2], const std::vector<T> &rows) {
    std::vector<T> out(size_t(dims[0]) * dims[1], T{});
    if (rows.empty())
        return out;
    // The output index simply counts up while the source index jumps. With 64 cells a row, cell x
    // = 0, y = 1 of the second chunk is read from 1 · 64 + 32 = 96 and lands at 1024 + 32 = 1056.
    size_t k = 0;
    for (uint32_t cy = 0; cy < dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t y = 0; y < CHUNK_SIZE; ++y)
                for (uint32_t x = 0; x < CHUNK_SIZE; ++x)
                    out[k++] = rows[size_t(cy * CHUNK_SIZE + y) * dims[0] + cx * CHUNK_SIZE + x];
    return out;
}

// Rows of dims.x / 4 bytes to 32 rows of 8 bytes a chunk.
std::vector<uint8_t> VariantsChunkOrder(const TrnTestTerrain &t) {
    // One byte covers four cells of a row. A terrain 64 cells wide has 16 bytes a row, and its
    // second chunk starts at source byte 8 and output byte 256.
    const uint32_t rowBytes = t.dims[0] / 4;
    std::vector<uint8_t> out(CellCount(t) / 4, 0);
    if (t.variants.empty())
        return out;
    size_t k = 0;
    for (uint32_t cy = 0; cy < t.dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < t.dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t y = 0; y < CHUNK_SIZE; ++y)
                for (uint32_t b = 0; b < CHUNK_SIZE / 4; ++b)
                    out[k++] = t.variants[size_t(cy * CHUNK_SIZE + y) * rowBytes + cx * CHUNK_SIZE / 4 + b];
    return out;
}

// {8-bit count, 3-bit width, values}, most significant bit first, padded to
// the byte; the width is the least that holds every value.
std::vector<uint8_t> PackList(const std::vector<uint8_t> &values) {
    TrnTestBits bits;
    // An empty list ends right after this count and has no width field.
    bits.Put(values.size(), 8);
    if (values.empty())
        return bits.bytes;
    // Starts at 1 so that a list of zeros still spends a bit on each value. {0, 5, 3} needs width
    // 3, which makes 8 + 3 + 9 = 20 bits, padded to 3 bytes.
    uint32_t width = 1;
    for (uint8_t v : values) {
        // Values below 0x80 keep the width at 7 or less, the most its 3-bit field can hold.
        ASSERT(v < 0x80);
        while (v >> width)
            ++width;
    }
    bits.Put(width, 3);
    for (uint8_t v : values)
        bits.Put(v, width);
    return bits.bytes;
}

// The shadow sub-chunk payload: per chunk a byte count, the run-length
// stream and the cell mask.
std::vector<uint8_t> ShadowPayload(const TrnTestTerrain &t) {
    std::vector<uint8_t> out;
    // One buffer of the largest size serves every chunk; only the first `bytes` bytes of it are
    // valid after each encode.
    std::vector<uint8_t> stream(SHADOW_STREAM_LIMIT);
    for (size_t i = 0; i < t.shadowBitmaps.size(); ++i) {
        ASSERT(t.shadowBitmaps[i].size() == TRN_SHADOW_BITMAP_BYTES);
        ASSERT(t.shadowMasks[i].size() == TRN_SHADOW_MASK_BYTES);
        uint32_t bytes = 0;
        const uint32_t done = TrnShadowEncode(t.shadowBitmaps[i].data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES,
                                              TRN_SHADOW_ROWS, SHADOW_STREAM_LIMIT, stream.data(), &bytes);
        ASSERT(done == 1);
        // The byte count is 32 bits, lowest byte first, and covers the stream alone, not the mask
        // after it.
        for (uint32_t s = 0; s < 32; s += 8)
            out.push_back(uint8_t(bytes >> s));
        out.insert(out.end(), stream.begin(), stream.begin() + bytes);
        out.insert(out.end(), t.shadowMasks[i].begin(), t.shadowMasks[i].end());
    }
    return out;
}

// What the bloat writes for the shadows: the store read back and written.
std::vector<uint8_t> BloatedShadowPayload(const TrnTestTerrain &t) {
    const uint32_t gridDims[2] = {t.dims[0] / CHUNK_SIZE, t.dims[1] / CHUNK_SIZE};
    TrnShadowStore store;
    TrnShadowStoreInit(&store, gridDims);
    // Without bitmaps the store stays as initialised and is still written out, so the payload is
    // that of an empty store.
    if (!t.shadowBitmaps.empty()) {
        const std::vector<uint8_t> stripped = ShadowPayload(t);
        const bool read = TrnMapReadShadows(&store, stripped.data(), uint32_t(stripped.size()));
        ASSERT(read);
    }
    TArray<uint8_t> out;
    const bool written = TrnMapWriteShadows(&store, &out);
    ASSERT(written);
    TrnShadowStoreFree(&store);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<float> HeightsOrFlat(const TrnTestTerrain &t) {
    return t.heights.empty() ? std::vector<float>(CellCount(t), 0.0f) : t.heights;
}

}  // namespace

TrnTestTerrain TrnTestTerrainFor(float x0, float y0, float x1, float y1,
                                 const std::function<float(float x, float y)> &height) {
    // A side must be a whole number of chunks: 6144 by 3072 units gives 64 × 32 cells.
    const float chunk = float(CHUNK_SIZE * XY_DIST);
    ASSERT(x1 > x0 && y1 > y0);
    ASSERT(std::fmod(x1 - x0, chunk) == 0.0f && std::fmod(y1 - y0, chunk) == 0.0f);
    TrnTestTerrain t;
    t.dims[0] = uint32_t((x1 - x0) / float(XY_DIST));
    t.dims[1] = uint32_t((y1 - y0) / float(XY_DIST));
    // With no function the heights stay empty, which both writers take as flat 0. Otherwise row 0
    // lies on the north edge y1 and later rows go south by XY_DIST.
    if (height) {
        t.heights.resize(size_t(t.dims[0]) * t.dims[1]);
        for (uint32_t j = 0; j < t.dims[1]; ++j)
            for (uint32_t i = 0; i < t.dims[0]; ++i)
                t.heights[size_t(j) * t.dims[0] + i] = height(x0 + float(XY_DIST * i), y1 - float(XY_DIST * j));
    }
    return t;
}

std::vector<uint8_t> TrnTestWriteStripped(const TrnTestTerrain &t) {
    CheckTerrain(t);
    Writer w;
    w.stage = MAP_STAGE_STRIP;
    w.U32(TERRAIN_DATA_MAGIC);
    // The version takes one byte here but four in the bloated form.
    w.U8(TERRAIN_DATA_VERSION);

    w.Begin(TRN_TAG_HEADER);
    // The chunk counts are stored less one, y from bit 16 and x in the top byte: 64 × 32 cells
    // give 0 and 1 there.
    w.U32(t.radiusChunks | TRN_HEADER_MARK | XY_DIST << 8 | (t.dims[1] / CHUNK_SIZE - 1) << 16 |
          (t.dims[0] / CHUNK_SIZE - 1) << 24);
    w.U8(t.elevation);
    w.U16(t.shadowColor);
    w.U8(t.ambient);
    w.U8(t.diffuse);

    w.Begin(TRN_TAG_HEIGHTS);
    const std::vector<float> heights = HeightsOrFlat(t);
    // Heights go in row order, unlike the tile ids below, because the encoder does its own chunk
    // grouping.
    w.Raw(TrnTestEncodeHeights(t.dims, heights.data()));

    w.Begin(TRN_TAG_TILE_IDS);
    w.Raw(ToChunkOrder(t.dims, t.tileIds));
    w.Begin(TRN_TAG_TILE_TYPES);
    w.Raw(PackList(t.tileTypes));
    w.Begin(TRN_TAG_TILE_SURFACES);
    w.Raw(PackList(t.tileSurfaces));
    w.Begin(TRN_TAG_VARIANTS);
    w.Raw(VariantsChunkOrder(t));

    // Without shadows the byte holds another tag and the store stays empty.
    if (t.shadowBitmaps.empty()) {
        w.U8(0);
    } else {
        w.Begin(TRN_TAG_SHADOWS);
        w.Raw(ShadowPayload(t));
    }
    if (t.shiny) {
        w.Begin(TRN_TAG_SHINY);
        w.U8(0);
        for (float f : t.shinyValues)
            w.F32(f);
    }
    w.Begin(MS_CHUNK_TAG_END);
    return w.Take();
}

std::vector<uint8_t> TrnTestWriteBloated(const TrnTestTerrain &t) {
    CheckTerrain(t);
    const uint32_t n = CellCount(t);
    Writer w;
    w.stage = MAP_STAGE_BLOAT;
    w.U32(TERRAIN_DATA_MAGIC);
    w.U32(TERRAIN_DATA_VERSION);

    uint32_t at = w.Begin(TRN_TAG_HEADER);
    // The header and the light direction both use this one value, so the stored intensities agree
    // with the stored elevation.
    const float elevation = TrnBloatElevation(t.elevation);
    w.U32(t.dims[0]);
    w.U32(t.dims[1]);
    w.F32(float(t.radiusChunks) * TRN_CHUNK_UNITS);
    w.F32(elevation);
    w.U16(t.shadowColor);
    w.F32(TrnBloatLightLevel(t.ambient));
    w.F32(TrnBloatLightLevel(t.diffuse));
    w.End(at);

    // Already in chunk order, the order that both the heights sub-chunk and the intensity build
    // take.
    const std::vector<float> heights = ToChunkOrder(t.dims, HeightsOrFlat(t));
    at = w.Begin(TRN_TAG_HEIGHTS);
    for (float h : heights)
        w.F32(h + 0.0f);  // the decoder makes no negative zero
    w.End(at);

    at = w.Begin(TRN_TAG_TILE_IDS);
    w.Raw(ToChunkOrder(t.dims, t.tileIds));
    w.End(at);
    at = w.Begin(TRN_TAG_TILE_TYPES);
    w.U8(uint32_t(t.tileTypes.size()));
    w.Raw(t.tileTypes);
    w.End(at);
    at = w.Begin(TRN_TAG_TILE_SURFACES);
    w.U8(uint32_t(t.tileSurfaces.size()));
    w.Raw(t.tileSurfaces);
    w.End(at);
    at = w.Begin(TRN_TAG_VARIANTS);
    w.Raw(VariantsChunkOrder(t));
    w.End(at);

    at = w.Begin(TRN_TAG_INTENSITY);
    float lightDir[3];
    TrnBloatLightDir(elevation, lightDir);
    // Appends straight to the writer's bytes, so it has to run between Begin and End.
    TrnIntensityBuild(t.dims, lightDir, heights.data(), &w.bytes);
    w.End(at);
    // One intensity byte a cell: the payload is what follows the 4-byte length field at `at`.
    ASSERT(w.bytes.Count() - at - 4 == n);

    // Written even for a terrain without shadows, where the stripped form only puts a 0 byte.
    at = w.Begin(TRN_TAG_SHADOWS);
    w.Raw(BloatedShadowPayload(t));
    w.End(at);

    if (t.shiny) {
        at = w.Begin(TRN_TAG_SHINY);
        w.U8(0);
        for (float f : t.shinyValues)
            w.F32(f);
        w.End(at);
    }
    // Called directly with a null offset, since the end tag has no length to patch later.
    MsChunkWrite(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &w.bytes);
    return w.Take();
}
