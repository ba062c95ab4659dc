// The terrain element's bloat: stripped data (packed header, compressed
// heights, bit-packed lists, no intensities) to the bloated form the import
// reads, appended to the caller's buffer. Each step reads one sub-chunk in
// the stored order and appends its bloated form.
#include "engine/map/terrain/trndata.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>
#include <cstring>

namespace {

// What the steps hand on to one another. TerrainBloatData zeroes it and sets mapRect; the header
// step fills dims (columns, then rows) and elevation, the heights step heightsOffset. An offset is
// kept, not a pointer, because the buffer may move as it grows.
struct BloatContext {
    MapRect mapRect;
    uint32_t dims[2];
    float elevation;
    uint32_t heightsOffset;  // of the bloated heights in the buffer
};

using BloatProc = bool (*)(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer,
                           BloatContext *context);

// Joins single bytes, lowest first, so p may have any alignment. Each byte is widened before its
// shift, since p[3] << 24 on a promoted int could reach the sign bit.
uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AddU32(TArray<uint8_t> *buffer, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    buffer->AddRange(bytes, 4);
}

void AddF32(TArray<uint8_t> *buffer, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    AddU32(buffer, bits);
}

// Compares lengths instead of forming cursor + bytes, which could lie past the end; 64 bits keep
// large counts from being cut. Needs cursor <= end, or the difference turns into a huge number.
bool Remains(const uint8_t *cursor, const uint8_t *end, uint64_t bytes) {
    return uint64_t(end - cursor) >= bytes;
}

uint64_t CellCount(const BloatContext *context) {
    return uint64_t(context->dims[0]) * context->dims[1];
}

// Copies `bytes` stripped bytes into a bloated sub-chunk of the same tag.
bool CopyChunk(uint32_t tag, uint64_t bytes, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer) {
    // A stripped sub-chunk is a tag without a length, so the payload has to be measured against
    // the end here.
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr) || !Remains(*cursor, end, bytes))
        return false;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, uint32_t(bytes), nullptr, buffer);
    buffer->AddRange(*cursor, uint32_t(bytes));
    *cursor += bytes;
    return true;
}

// Five bytes become eight: the version, one byte in stripped data, is a 32-bit word in bloated
// data.
bool BloatPreamble(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *) {
    if (!Remains(*cursor, end, 5))
        return false;
    const uint32_t magic = ReadU32(*cursor);
    const uint8_t version = (*cursor)[4];
    if (magic != TERRAIN_DATA_MAGIC || version != TERRAIN_DATA_VERSION)
        return false;
    *cursor += 5;
    AddU32(buffer, magic);
    AddU32(buffer, version);
    return true;
}

// Checks mark, spacing and size before it appends anything. The bytes 88 60 1F 1F make the word
// 0x1F1F6088: radius 8, mark 10, spacing 96, and (31 + 1) * 32 = 1024 rows and columns.
bool BloatHeader(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *context) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, TRN_TAG_HEADER, nullptr) ||
        !Remains(*cursor, end, TRN_STRIPPED_HEADER_BYTES))
        return false;
    const uint8_t *p = *cursor;
    const uint32_t packed = ReadU32(p);
    if ((packed & TRN_HEADER_MARK_MASK) != TRN_HEADER_MARK || ((packed >> 8) & 0xFF) != XY_DIST)
        return false;
    // 255 in either count field means 8192 cells, not 0.
    const uint32_t dims[2] = {((packed >> 24) + 1) * CHUNK_SIZE, (((packed >> 16) & 0xFF) + 1) * CHUNK_SIZE};
    // Exact float comparison works here: even 8192 * 96 = 786432 is a whole number that a float
    // stores without rounding.
    if (float(dims[0] * XY_DIST) != context->mapRect.x1 - context->mapRect.x0 ||
        float(dims[1] * XY_DIST) != context->mapRect.y1 - context->mapRect.y0) {
        LogMsgA(2, "Terrain: stored size %u x %u does not match the map rectangle (%g, %g, %g, %g).", dims[0],
                dims[1], double(context->mapRect.x0), double(context->mapRect.y0), double(context->mapRect.x1),
                double(context->mapRect.y1));
        return false;
    }
    // The import refuses anything larger; stop before decoding it.
    if (dims[0] > TERRAIN_MAX_DIMS || dims[1] > TERRAIN_MAX_DIMS || uint64_t(dims[0]) * dims[1] > TRN_MAX_CELLS) {
        LogMsgA(2, "Terrain: stored size %u x %u is too large.", dims[0], dims[1]);
        return false;
    }
    const uint32_t radius = packed & 0x3F;
    const float elevation = TrnBloatElevation(p[4]);
    uint32_t offset;
    // The length goes in as 0 and MsChunkWriteEnd settles it through the offset. The payload is 4
    // + 4 + 4 + 4 + 2 + 4 + 4 = 26 bytes, the least ImportHeader accepts.
    MsChunkWrite(MAP_STAGE_BLOAT, TRN_TAG_HEADER, 0, &offset, buffer);
    AddU32(buffer, dims[0]);
    AddU32(buffer, dims[1]);
    AddF32(buffer, float(radius) * TRN_CHUNK_UNITS);
    AddF32(buffer, elevation);
    buffer->AddRange(p + 5, 2);
    AddF32(buffer, TrnBloatLightLevel(p[7]));
    AddF32(buffer, TrnBloatLightLevel(p[8]));
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);
    context->dims[0] = dims[0];
    context->dims[1] = dims[1];
    context->elevation = elevation;
    *cursor += TRN_STRIPPED_HEADER_BYTES;
    // Room for the grids (f32 heights, then tile ids, variation map and
    // intensities) and the rest of the data copied, so the buffer grows once.
    const uint64_t n = uint64_t(dims[0]) * dims[1];
    // For 64 x 32 cells the grids take 8192 + 2048 + 512 + 2048 = 12800 bytes. The size limits
    // above keep this part under 105 million, so it fits 32 bits.
    buffer->ReserveExtra(uint32_t(4 * n + n + n / 4 + n + uint64_t(end - *cursor) + 64));
    return true;
}

bool BloatHeights(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *context) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, TRN_TAG_HEIGHTS, nullptr))
        return false;
    // The length is fixed before the decoder runs, so the decoder must append four bytes a cell,
    // no more and no less. The offset is taken after tag and length and so names the first height.
    MsChunkWrite(MAP_STAGE_BLOAT, TRN_TAG_HEIGHTS, uint32_t(4 * CellCount(context)), nullptr, buffer);
    context->heightsOffset = buffer->Count();
    return TrnHeightDecode(context->dims, cursor, end, buffer);
}

bool BloatTileIds(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *context) {
    return CopyChunk(TRN_TAG_TILE_IDS, CellCount(context), cursor, end, buffer);
}

// {u8 count, 3-bit width, count values of that width} to {u8 count, bytes}.
bool BloatList(uint32_t tag, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr) || !Remains(*cursor, end, 1))
        return false;
    const uint32_t available = uint32_t(end - *cursor);
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, available);
    const uint32_t count = TrnBitReaderRead(&reader, 8);
    uint32_t bytes = 1;
    uint8_t values[256];
    // An empty list is its count byte alone; otherwise the width starts the second byte, so two
    // must be there.
    if (count) {
        if (!Remains(*cursor, end, 2))
            return false;
        const uint32_t width = TrnBitReaderRead(&reader, 3);
        if (!width) {
            LogMsgA(2, "Terrain: list of tag %u has values of width 0.", tag);
            return false;
        }
        // Count and width take 11 bits and + 7 rounds up to whole bytes: three values of width 2
        // make 17 bits, so 3 bytes. The longest list, 255 values of width 7, takes 225. The size
        // is tested before the values are read, so the reader stays within the data.
        bytes = (11 + width * count + 7) / 8;
        if (bytes > available)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            values[i] = uint8_t(TrnBitReaderRead(&reader, width));
    }
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 1 + count, nullptr, buffer);
    const uint8_t countByte = uint8_t(count);
    buffer->AddRange(&countByte, 1);
    buffer->AddRange(values, count);
    *cursor += bytes;
    return true;
}

bool BloatTileTypes(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *) {
    return BloatList(TRN_TAG_TILE_TYPES, cursor, end, buffer);
}

bool BloatTileSurfaces(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *) {
    return BloatList(TRN_TAG_TILE_SURFACES, cursor, end, buffer);
}

bool BloatVariants(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *context) {
    return CopyChunk(TRN_TAG_VARIANTS, CellCount(context) / 4, cursor, end, buffer);
}

// Reads nothing from the stripped data: intensities are rebuilt from the decoded heights and the
// light's elevation, so the header and heights steps must have run.
bool BloatIntensity(const uint8_t **, const uint8_t *, TArray<uint8_t> *buffer, BloatContext *context) {
    const uint32_t n = uint32_t(CellCount(context));
    // The heights sit at any byte offset of a buffer that grows below: copy
    // them out first.
    TArray<float> heights;
    heights.SetCountExact(n);
    memcpy(heights.Ptr(), buffer->Ptr() + context->heightsOffset, size_t(n) * 4);
    float lightDir[3];
    TrnBloatLightDir(context->elevation, lightDir);
    MsChunkWrite(MAP_STAGE_BLOAT, TRN_TAG_INTENSITY, n, nullptr, buffer);
    const uint32_t before = buffer->Count();
    TrnIntensityBuild(context->dims, lightDir, heights.Ptr(), buffer);
    ASSERT(buffer->Count() - before == n);
    return true;
}

// Optional in stripped data, but written in both cases, because ImportShadows fails without the
// sub-chunk.
bool BloatShadows(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *context) {
    const uint32_t gridDims[2] = {context->dims[0] / CHUNK_SIZE, context->dims[1] / CHUNK_SIZE};
    TrnShadowStore store;
    TrnShadowStoreInit(&store, gridDims);
    bool ok = true;
    // Without shadow data the byte holds some other tag; the store stays empty.
    if (MsChunkRead(MAP_STAGE_STRIP, cursor, end, TRN_TAG_SHADOWS, nullptr)) {
        ok = TrnMapReadShadows(&store, *cursor, uint32_t(end - *cursor));
        if (ok) {
            // A stripped list carries no length: the store tells what it read.
            uint64_t consumed = 0;
            // The sum of the record sizes puts the cursor on the next tag, which the shininess or
            // end step reads.
            for (uint32_t i = 0; i < store.records.Count(); ++i)
                consumed += 4 + uint64_t(store.records[i].byteCount) + TRN_SHADOW_MASK_BYTES;
            ASSERT(Remains(*cursor, end, consumed));
            *cursor += consumed;
        }
    }
    if (ok) {
        uint32_t offset;
        MsChunkWrite(MAP_STAGE_BLOAT, TRN_TAG_SHADOWS, 0, &offset, buffer);
        ok = TrnMapWriteShadows(&store, buffer);
        MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);
    }
    TrnShadowStoreFree(&store);
    return ok;
}

// Shares its tag with the variation map and is told apart by its place alone. When the tag is
// missing the cursor goes back, so BloatEnd sees the same byte; a tag with fewer than 17 bytes
// after it is a failure.
bool BloatShiny(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *) {
    const uint8_t *saved = *cursor;
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, TRN_TAG_SHINY, nullptr)) {
        *cursor = saved;
        return true;
    }
    if (!Remains(*cursor, end, TRN_SHINY_BYTES))
        return false;
    MsChunkWrite(MAP_STAGE_BLOAT, TRN_TAG_SHINY, TRN_SHINY_BYTES, nullptr, buffer);
    buffer->AddRange(*cursor, TRN_SHINY_BYTES);
    *cursor += TRN_SHINY_BYTES;
    return true;
}

bool BloatEnd(const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer, BloatContext *) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, MS_CHUNK_TAG_END, nullptr))
        return false;
    MsChunkWrite(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return true;
}

struct BloatStep {
    BloatProc proc;
    float cost;
    const char *name;
};

// The order is the format: a stripped sub-chunk is found by its place at the cursor, and the
// import reads the bloated ones in this same order.
const BloatStep s_bloatSteps[] = {
    {BloatPreamble, 0.04f, "preamble"},
    {BloatHeader, 0.1f, "header"},
    {BloatHeights, 0.1f, "heights"},
    {BloatTileIds, 0.1f, "tile ids"},
    {BloatTileTypes, 0.1f, "tile types"},
    {BloatTileSurfaces, 0.1f, "tile surfaces"},
    {BloatVariants, 0.1f, "variation map"},
    {BloatIntensity, 0.1f, "intensities"},
    {BloatShadows, 0.1f, "shadows"},
    {BloatShiny, 0.04f, "shininess"},
    {BloatEnd, 0.04f, "end"},
};

}  // namespace

// 254 steps are a quarter turn, the largest elevation the import accepts; 255 gives about 1.577,
// which it refuses.
float TrnBloatElevation(uint8_t steps) {
    return float(double(steps) * 282.74334716796875 / 45720.0);
}

float TrnBloatLightLevel(uint8_t steps) {
    return float(double(steps) * 2.0 / 255.0);
}

// A unit vector without a y part: elevation 0 gives (1, 0, 0), a quarter turn nearly (0, 0, 1).
void TrnBloatLightDir(float elevation, float lightDir[3]) {
    lightDir[0] = std::cos(elevation);
    lightDir[1] = 0.0f;
    lightDir[2] = std::sin(elevation);
}

bool TerrainBloatData(const TrnBloatContext *bloatContext, uint32_t stripLength, const void *stripData,
                      MsProgress *progress, TArray<uint8_t> *buffer) {
    ASSERT(bloatContext);
    ASSERTMSG(!stripLength || stripData, "!stripDataLength || stripData");
    ASSERTMSG(buffer, "buffer");
    BloatContext context{};
    context.mapRect = bloatContext->mapRect;
    const uint8_t *cursor = static_cast<const uint8_t *>(stripData);
    const uint8_t *end = cursor + stripLength;
    const uint32_t startCount = buffer->Count();
    for (const BloatStep &step : s_bloatSteps) {
        // The cursor test makes null data fail at the preamble instead of being read.
        if (!MsProgressRun(progress, step.cost,
                           [&] { return cursor && step.proc(&cursor, end, buffer, &context); })) {
            LogMsgA(2, "Terrain: Failed to bloat data (%s).", step.name);
            // Cuts off what the steps appended, whichever of them failed; the caller's earlier
            // bytes stay.
            buffer->Reduce(startCount);
            return false;
        }
    }
    return true;
}
