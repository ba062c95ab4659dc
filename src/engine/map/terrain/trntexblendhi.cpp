// Full-detail layer coordinates: each cell of a near chunk samples up to
// three windows of the tile atlas, the ground variant first and then the
// quadrant shapes of the higher tiles, blended per pixel by the material.
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexblend.h"

namespace {

constexpr uint32_t LAYER_SLOTS = 3;
constexpr uint32_t QUADRANT_SHIFT = 16;
constexpr uint32_t ROT_CODE = uint32_t(TRN_TILE_ROT) << QUADRANT_SHIFT;

void SetUv(TrnDetailedVertex *v, uint32_t layer, float u, float w) {
    v->layers[layer][0] = u;
    v->layers[layer][1] = w;
}

// An empty slot, or a tile without a texture: one texel of the transparent
// blank tile.
void WriteBlank(const TrnTexAtlas &atlas, uint32_t layer, TrnDetailedVertex v[4]) {
    const float cu = atlas.blankPosition[0], cv = atlas.blankPosition[1];
    const float du = atlas.texelSize[0], dv = atlas.texelSize[1];
    SetUv(&v[0], layer, cu, cv);
    SetUv(&v[1], layer, cu + du, cv);
    SetUv(&v[2], layer, cu, cv + dv);
    SetUv(&v[3], layer, cu + du, cv + dv);
}

void WriteLayer(const TrnTex *tex, uint32_t code, uint32_t layer, TrnDetailedVertex v[4]) {
    const TrnTexAtlas &atlas = tex->atlas;
    const TrnTexEntry *entry = code == TRN_LAYER_NONE ? nullptr : TrnBlendEntry(tex, code & 0xFFFF);
    if (!entry) {
        WriteBlank(atlas, layer, v);
        return;
    }
    const uint32_t q = (code >> QUADRANT_SHIFT) & 3;
    const float a = atlas.quadrantOffset[q][0] + entry->atlasU, b = atlas.quadrantOffset[q][1] + entry->atlasV;
    const float su = atlas.quadrantSpan[0], sv = atlas.quadrantSpan[1];
    if (code & ROT_CODE) {
        SetUv(&v[0], layer, a + su, b + sv);
        SetUv(&v[1], layer, a, b + sv);
        SetUv(&v[2], layer, a + su, b);
        SetUv(&v[3], layer, a, b);
    } else {
        SetUv(&v[0], layer, a, b);
        SetUv(&v[1], layer, a + su, b);
        SetUv(&v[2], layer, a, b + sv);
        SetUv(&v[3], layer, a + su, b + sv);
    }
}

}  // namespace

void TrnBlendHiLayers(TrnTex *tex, const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t code,
                      uint32_t variantOverride, TrnCellLayers *out) {
    TrnBlendGroups groups;
    TrnBlendGetGroups(terrain, cornerTiles, code, &groups);
    const uint32_t variant = TrnBlendNextVariant(tex, variantOverride);
    out->code[0] = groups.baseTile | variant << QUADRANT_SHIFT;
    out->code[1] = out->code[2] = TRN_LAYER_NONE;
    out->count = 1;
    // Groups whose entries do not fit in the two upper slots are not drawn,
    // the highest first (told when the codes were computed).
    const uint32_t drawn = TrnBlendHiGroupCount(groups);
    for (uint32_t g = 0; g < drawn; ++g) {
        for (const uint16_t quadrant : tileVar[groups.mask[g]]) {
            if (quadrant == TRN_TILE_NONE)
                continue;
            ASSERT(out->count < LAYER_SLOTS);
            out->code[out->count++] = groups.tile[g] | uint32_t(quadrant) << QUADRANT_SHIFT;
        }
    }
}

void TrnBlendHiCell(TrnTex *tex, const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t blendCode,
                    uint32_t variantOverride, TrnDetailedVertex vertices[4]) {
    TrnCellLayers layers;
    TrnBlendHiLayers(tex, terrain, cornerTiles, blendCode, variantOverride, &layers);
    for (uint32_t layer = 0; layer < LAYER_SLOTS; ++layer)
        WriteLayer(tex, layers.code[layer], layer, vertices);
}
