// The tile atlas: one DXT3 texture holding every high tile of the terrain in
// 256 × 256 slots (slot 0 a blank grey tile), which the full-detail chunks
// sample three times per pixel. The entries keep only their slot's position
// and their low tile once placed.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/trnint.h"

#include <cstring>

namespace {

constexpr uint32_t ATLAS_TEXTURE_FLAGS =
    GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_HIGH_PRIORITY;
constexpr uint32_t BLANK_TEXTURE_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t TILE_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE;
constexpr uint16_t BLANK_COLOR = 0x8410;
constexpr uint32_t ENTRY_GROWTH = 64;
constexpr float QUADRANT_INSET = 8.5f;  // texels kept clear of a quadrant's edges
constexpr float QUADRANT_MARGINS = 17.0f;

// The grey, fully transparent tile of slot 0.
ImgBits MakeBlankTile() {
    uint8_t block[16] = {};
    block[8] = block[10] = uint8_t(BLANK_COLOR);
    block[9] = block[11] = uint8_t(BLANK_COLOR >> 8);
    return TrnTexAllocFilled(Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, block);
}

Coord2u SlotTexel(const TrnTexAtlas &atlas) {
    return Coord2u{atlas.m_advTilePos.x * HTILE_TEXEL_CX, atlas.m_advTilePos.y * HTILE_TEXEL_CY};
}

}  // namespace

void TrnAtlasAdvance(TrnTexAtlas *atlas) {
    ASSERTMSG(atlas->m_advTilePos.x < atlas->m_tileDims[0], "m_advTilePos.x < m_tileDims.x");
    ASSERTMSG(atlas->m_advTilePos.y < atlas->m_tileDims[1], "m_advTilePos.y < m_tileDims.y");
    atlas->m_advTilePos.u += atlas->slotSize[0];
    if (++atlas->m_advTilePos.x == atlas->m_tileDims[0]) {
        atlas->m_advTilePos.x = 0;
        atlas->m_advTilePos.u = 0;
        ++atlas->m_advTilePos.y;
        atlas->m_advTilePos.v += atlas->slotSize[1];
    }
}

void TrnAtlasReset(TrnTexAtlas *atlas, uint32_t count) {
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    if (atlas->texture) {
        GrTextureClose(atlas->texture);
        atlas->texture = nullptr;
    }
    atlas->m_advTilePos = {};
    // Slot 0 and the tiles, rounded up to a power of two, as square as it
    // goes with the longer side across.
    uint32_t k = 0;
    while ((1u << k) < count + 1)
        ++k;
    atlas->m_tileDims[0] = 1u << (k - k / 2);
    atlas->m_tileDims[1] = 1u << (k / 2);
    const Coord2u dims{atlas->m_tileDims[0] * HTILE_TEXEL_CX, atlas->m_tileDims[1] * HTILE_TEXEL_CY};
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, TRN_ATLAS_LEVELS, ATLAS_TEXTURE_FLAGS);
    for (int axis = 0; axis < 2; ++axis) {
        atlas->slotSize[axis] = 1.0f / float(atlas->m_tileDims[axis]);
        atlas->texelSize[axis] = 1.0f / float(axis ? dims.y : dims.x);
        atlas->quadrantSpan[axis] = atlas->slotSize[axis] / 2 - QUADRANT_MARGINS * atlas->texelSize[axis];
    }
    for (uint32_t q = 0; q < 4; ++q) {
        atlas->quadrantOffset[q][0] = float(q & 1) * atlas->slotSize[0] / 2 + QUADRANT_INSET * atlas->texelSize[0];
        atlas->quadrantOffset[q][1] = float(q >> 1) * atlas->slotSize[1] / 2 + QUADRANT_INSET * atlas->texelSize[1];
    }

    ImgBits blank = MakeBlankTile();
    HGrTexture temporary =
        GrTextureCreate(blank, GR_FORMAT_DXT3, Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, BLANK_TEXTURE_FLAGS);
    GrImageFree(blank);
    GrTextureBlt(atlas->texture, SlotTexel(*atlas), temporary, Rect2u{0, 0, HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 0, 0);
    GrTextureClose(temporary);
    atlas->blankPosition[0] = atlas->m_advTilePos.u + atlas->slotSize[0] / 2;
    atlas->blankPosition[1] = atlas->m_advTilePos.v + atlas->slotSize[1] / 2;
    TrnAtlasAdvance(atlas);
}

void TrnAtlasAdd(TrnTexAtlas *atlas, TrnTexEntry *entry) {
    ASSERT(atlas->texture);
    ASSERT(entry && entry->highTile);
    entry->atlasU = atlas->m_advTilePos.u;
    entry->atlasV = atlas->m_advTilePos.v;
    // The high tile passes to the texture; only the low tile stays in memory.
    HGrTexture tile = GrTextureCreate(entry->highTile, GR_FORMAT_DXT3, Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY},
                                      HTILE_LEVELS, TILE_TEXTURE_FLAGS);
    entry->highTile = nullptr;
    GrTextureCopy(atlas->texture, SlotTexel(*atlas), tile, 0);
    GrTextureClose(tile);
    TrnAtlasAdvance(atlas);
}

void TrnTexEntriesInit(TrnTex *tex) {
    tex->atlas.entries.Free();
    tex->atlas.entries.Reserve(ENTRY_GROWTH);
}

void TrnTexEntriesDestroy(TrnTex *tex) {
    TrnTexAtlas &atlas = tex->atlas;
    for (uint32_t i = 0; i < atlas.entries.Count(); ++i)
        TrnTexEntryDestroy(atlas.entries[i]);
    atlas.entries.Free();
    // Entries only the hash still knows (none after a complete set-up).
    while (TrnTexEntry *entry = tex->entryHash.Head())
        TrnTexEntryDestroy(entry);
    if (atlas.texture) {
        GrTextureClose(atlas.texture);
        atlas.texture = nullptr;
    }
    atlas.m_tileDims[0] = atlas.m_tileDims[1] = 0;
    atlas.m_advTilePos = {};
}
