/*
 * Turns a CubeMap chunk into records of position, flags and cube texture, and picks the texture
 * for a point. CubeMapsImport checks the header, lets s_Entries walk the records and then requires
 * a proper end; a fault in that structure discards everything. An image that does not decode costs
 * only its own picture, because s_Decode puts a solid white cube in its place. The collection owns
 * its texture handles until CubeMapsDestroy closes them.
 */
#include "engine/map/cubemap/cubemaps.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexfile.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cstring>

namespace {

HGrTextureCube s_Solid(uint32_t argb) {
    return GrTextureCubeCreateSolid(&argb, 0);
}

HGrTextureCube s_Decode(uint32_t bytes, const uint8_t *data) {
    ImgCubeBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    if (GrImageDecodeCube(bytes, data, &bits, &format, &dims, &levels)) {
        // Sides a cube texture cannot have (under 4 texels, not powers of two)
        // are as broken as undecodable data.
        if (GrTextureCheckDimsError(dims) || !levels) {
            // The decoded bits still belong to this function here; on the path below,
            // GR_TEXTURE_TRANSFER_OWNERSHIP hands them to the texture.
            GrImageFree(bits);
            LogMsgA(1, "CubeMap sample cube texture has invalid dimensions %ux%u.", dims.x, dims.y);
            return s_Solid(CUBE_MAPS_BROKEN_COLOUR);
        }
        if (HGrTextureCube t = GrTextureCubeCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP))
            return t;
    }
    LogMsgA(1, "Failed to load cubeMap sample cube texture data.");
    return s_Solid(CUBE_MAPS_BROKEN_COLOUR);
}

// Moves the cursor past what it reads, so on success it stands where the chunk's end is checked.
// On failure the records added so far stay in cubeMaps, and the caller must destroy them.
bool s_Entries(CCubeMaps *cubeMaps, const uint8_t **cursor, const uint8_t *end) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 0, nullptr) || end - *cursor < 2)
        return false;
    const uint16_t count = MsLoad<uint16_t>(*cursor);
    *cursor += 2;
    cubeMaps->records.Reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (end - *cursor < CUBE_MAPS_ENTRY_HEAD)
            return false;
        const uint8_t *head = *cursor;
        const uint32_t imageBytes = MsLoad<uint32_t>(head);
        // The record starts zeroed, so if the image length check below fails, CubeMapsDestroy
        // finds a null texture in it and not a stray value.
        CubeMapRecord &r = cubeMaps->records[cubeMaps->records.Add(CubeMapRecord{})];
        r.x = MsLoad<float>(head + 4);
        r.y = MsLoad<float>(head + 8);
        r.z = MsLoad<float>(head + 12);
        r.flags = MsLoad<uint32_t>(head + 16);
        *cursor += CUBE_MAPS_ENTRY_HEAD;
        // Comparing with the bytes left, instead of adding imageBytes to the cursor, keeps a huge
        // length from overflowing the pointer.
        if (uint64_t(end - *cursor) < imageBytes)
            return false;
        r.texture = s_Decode(imageBytes, *cursor);
        *cursor += imageBytes;
    }
    return true;
}

}  // namespace

CCubeMaps *CubeMapsCreate() {
    return new CCubeMaps;
}

CCubeMaps *CubeMapsImport(uint32_t bytes, const void *data, const char16_t *) {
    CCubeMaps *cubeMaps = CubeMapsCreate();
    const uint8_t *cursor = static_cast<const uint8_t *>(data), *end = cursor + bytes;
    const MapImportContext context{MAP_STAGE_STRIP};
    if (data && MsReadHeader(&cursor, end, CUBE_MAPS_MAGIC, CUBE_MAPS_VERSION) && s_Entries(cubeMaps, &cursor, end) && MapImportEnd(&context, &cursor, end))
        return cubeMaps;
    CubeMapsDestroy(cubeMaps);
    return nullptr;
}

void CubeMapsDestroy(CCubeMaps *cubeMaps) {
    if (!cubeMaps)
        return;
    for (uint32_t i = 0; i < cubeMaps->records.Count(); ++i)
        HandleCloseSafe(HandleToRec(cubeMaps->records[i].texture));
    HandleCloseSafe(HandleToRec(cubeMaps->defaultTexture));
    delete cubeMaps;
}

HGrTextureCube CubeMapsFindNearest(CCubeMaps *cubeMaps, float x, float y, float z) {
    ASSERTMSG(cubeMaps, "cubeMaps");
    const CubeMapRecord *best = nullptr;
    float bestDistance = 0;
    for (uint32_t i = 0; i < cubeMaps->records.Count(); ++i) {
        const CubeMapRecord &r = cubeMaps->records[i];
        // Squared distances sort in the same order as true ones, so no square root is needed.
        const float dx = r.x - x, dy = r.y - y, dz = r.z - z, d = dx * dx + dy * dy + dz * dz;
        if (!best || d < bestDistance) {
            best = &r;
            bestDistance = d;
        }
    }
    if (best)
        return best->texture;
    // Kept in the collection, so later lookups return the same handle and CubeMapsDestroy closes
    // it.
    if (!cubeMaps->defaultTexture)
        cubeMaps->defaultTexture = s_Solid(CUBE_MAPS_DEFAULT_COLOUR);
    return cubeMaps->defaultTexture;
}

HGrTextureCube CubeMapsGetCharacterCube(CCubeMaps *cubeMaps, uint32_t kind) {
    if (!cubeMaps || kind != MAP_CUBE_MAP_CHARACTER || !cubeMaps->records.Count() ||
        !(cubeMaps->records[0].flags & CUBE_MAPS_FLAG_CHARACTER))
        return nullptr;
    // The caller must close this duplicate; the record keeps its own handle, which CubeMapsDestroy
    // closes separately.
    return HandleFromRec<HGrTextureCube>(HandleDuplicate(HandleToRec(cubeMaps->records[0].texture)));
}
