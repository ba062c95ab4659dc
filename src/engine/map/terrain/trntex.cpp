// The terrain's texturing state: lighting and shininess parameters, display
// mode, overlay, the tile textures with their atlas and the work buffers of
// the texture task. Every lighting or display change re-lights or
// re-textures the built chunks of the window.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Per-texture argument of the tile and colour layers the terrain builds
// itself; one value for every terrain, chosen by the texture quality.
uint32_t s_layerArg = TRN_LAYER_ARG_LOW;

constexpr float DEFAULT_LIGHT_DIR[3] = {0.7660444f, 0.0f, 0.6427876f};
constexpr uint32_t HIGHLIGHT_ARGB = 0x00000000;

void CheckTerrain(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

void Relight(CTerrain *terrain) {
    TrnUpdateRefreshRect(terrain, terrain->update.window, 2);
}

// Chunks built with the old setting must not mix with new ones: settle the
// queued work, change, re-texture and settle again.
template <typename Change>
void ChangeAndRebuild(CTerrain *terrain, Change change) {
    TrnUpdateFinish(terrain);
    change();
    TrnUpdateRefreshRect(terrain, terrain->update.window, 1);
    TrnUpdateFinish(terrain);
}

void CloseTexture(HGrTexture *texture) {
    if (*texture) {
        GrTextureClose(*texture);
        *texture = nullptr;
    }
}

// A constant register holds four floats; infinities would reach the
// programs as undefined values.
float Finite(float value) {
    if (std::isfinite(value))
        return value;
    return std::signbit(value) ? -FLT_MAX : FLT_MAX;
}

void SetConstant(const char *name, float x, float y, float z, float w) {
    const float value[4] = {Finite(x), Finite(y), Finite(z), Finite(w)};
    GrDeviceSetShaderConstant(nullptr, GrMatConstRegister(name), value);
}

}  // namespace

uint32_t TrnTexGetLayerArg() {
    return s_layerArg;
}

void TrnTexInit(TrnTex *tex) {
    TrnTexEntriesInit(tex);
    // Only an interactive context gets textures, buffers and defaults; the
    // others (bloat runs) keep the empty record.
    if (!PropIsInteractive())
        return;
    const uint32_t argb = HIGHLIGHT_ARGB;
    tex->highlightTexture = GrTextureCreateSolid(&argb);
    TrnTexSetQuality(tex, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
    tex->ambient = TRN_DEFAULT_AMBIENT;
    tex->diffuse = TRN_DEFAULT_DIFFUSE;
    tex->sunAngle = TRN_DEFAULT_SUN_ANGLE;
    std::memcpy(tex->lightDir, DEFAULT_LIGHT_DIR, sizeof tex->lightDir);
    tex->lightBuffer = static_cast<uint8_t *>(MEMALLOCZ(TRN_LIGHT_BUFFER_BYTES));
}

void TrnTexDestroy(TrnTex *tex) {
    CloseTexture(&tex->m_overlayTexture);
    CloseTexture(&tex->highlightTexture);
    CloseTexture(&tex->shinyTexture);
    // A terrain destroyed in the middle of a texture task still holds its
    // pending images.
    TrnTexDropPendingImages(tex);
    if (tex->lightBuffer) {
        MemFree(tex->lightBuffer);
        tex->lightBuffer = nullptr;
    }
    TrnTexEntriesDestroy(tex);
    tex->tileColors.Free();
}

void TrnTexDropPendingImages(TrnTex *tex) {
    if (tex->m_lightMap) {
        ImgMemFree(tex->m_lightMap);
        tex->m_lightMap = nullptr;
    }
    if (tex->m_colorMap) {
        ImgMemFree(tex->m_colorMap);
        tex->m_colorMap = nullptr;
    }
}

void TrnTexSetAmbient(CTerrain *terrain, float ambient) {
    CheckTerrain(terrain);
    terrain->tex.ambient = ambient;
    Relight(terrain);
}

void TrnTexSetDiffuse(CTerrain *terrain, float diffuse) {
    CheckTerrain(terrain);
    terrain->tex.diffuse = diffuse;
    Relight(terrain);
}

void TrnTexSetSunAngle(CTerrain *terrain, float angle) {
    CheckTerrain(terrain);
    TrnTex &tex = terrain->tex;
    tex.sunAngle = angle;
    tex.lightDir[0] = std::cos(angle);
    tex.lightDir[1] = 0.0f;
    tex.lightDir[2] = std::sin(angle);
    Relight(terrain);
}

void TrnTexSetShadowColor565(CTerrain *terrain, uint16_t colour) {
    CheckTerrain(terrain);
    terrain->tex.shadowColor = uint32_t(colour) | uint32_t(colour) << 16;
    Relight(terrain);
}

uint16_t TrnTexShadowColorFrom(const uint8_t bgr[3]) {
    int32_t b = bgr[0], g = bgr[1], r = bgr[2];
    // Shadows stay dark: the brightest component is held to 15 %.
    const float m = float(std::max({r, g, b})) / 255.0f;
    if (m > 0.15f) {
        const float scale = 0.15f / m;
        r = int32_t(std::lround(float(r) * scale));
        g = int32_t(std::lround(float(g) * scale));
        b = int32_t(std::lround(float(b) * scale));
    }
    const uint32_t r5 = uint32_t(r * 31 + 128) / 255;
    const uint32_t g6 = uint32_t(g * 63 + 128) / 255;
    const uint32_t b5 = uint32_t(b * 31 + 128) / 255;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

void TrnTexSetShadowColor(CTerrain *terrain, const uint8_t bgr[3]) {
    CheckTerrain(terrain);
    const uint16_t colour = TrnTexShadowColorFrom(bgr);
    terrain->tex.shadowColor = uint32_t(colour) | uint32_t(colour) << 16;
    Relight(terrain);
}

void TrnTexSetMaterialVariant(CTerrain *terrain, uint32_t variant) {
    CheckTerrain(terrain);
    if (terrain->tex.materialVariant == variant)
        return;
    ChangeAndRebuild(terrain, [&] { terrain->tex.materialVariant = variant; });
}

void TrnTexSetDisplayMode(CTerrain *terrain, uint32_t mode) {
    CheckTerrain(terrain);
    // A mode above 4 is caught where a material is built.
    if (terrain->tex.m_displayMode == mode)
        return;
    ChangeAndRebuild(terrain, [&] { terrain->tex.m_displayMode = mode; });
}

void TrnTexSetOverlay(CTerrain *terrain, HGrTexture overlay) {
    CheckTerrain(terrain);
    TrnTex &tex = terrain->tex;
    HGrTexture kept = overlay ? GrTextureDuplicate(overlay) : nullptr;
    CloseTexture(&tex.m_overlayTexture);
    tex.m_overlayTexture = kept;
    TrnUpdateRefreshRect(terrain, terrain->update.window, 1);
}

void TrnTexSetQuality(TrnTex *tex, uint32_t quality) {
    tex->quality = quality;
    s_layerArg = quality < 3 ? TRN_LAYER_ARG_LOW : TRN_LAYER_ARG_HIGH;
}

void TrnTexSetShininess(CTerrain *terrain, const char16_t *textureFile, float strength, float scale,
                        float normalScale, float height) {
    CheckTerrain(terrain);
    TrnTex &tex = terrain->tex;
    CloseTexture(&tex.shinyTexture);
    tex.shinyStrength = strength;
    tex.shinyScale = scale;
    tex.normalScale = normalScale;
    tex.shinyHeight = height;
    if (textureFile && PropIsInteractive())
        tex.shinyTexture = GrTextureCreateFromFile(textureFile, 0);
    if (!GrDeviceExists())
        return;
    const float inverseScale = scale != 0.0f ? 1.0f / scale : 0.0f;
    SetConstant("trnShinyScale", inverseScale, inverseScale, inverseScale, inverseScale);
    SetConstant("trnShinyStrength", strength, strength, strength, strength);
    SetConstant("trnShinyHeight", -1.0f / (2.0f * height), 0, 0, 0);
    SetConstant("trnNScale", normalScale, 0, 0, 0);
    SetConstant("trnConst0", 1, 0, 0, 0);
    SetConstant("trnShinyStep", -0.472f, 17.857141f, -2, 3);
}

namespace {

// A tile texture file, read-write when it opens so (the entry may store the
// bloated form back), else read-only.
struct TileFile {
    const char16_t *name;
    HFile file;
    bool writable;
};

TileFile OpenTileFile(const char16_t *name) {
    TileFile tile{name, nullptr, false};
    tile.file = FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!tile.file)
        return tile;
    if (HFile readWrite = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr)) {
        FileClose(tile.file);
        tile.file = readWrite;
        tile.writable = true;
    }
    return tile;
}

void PlaceEntry(TrnTex *tex, TrnTexEntry *entry) {
    tex->entryHash.Add(entry);
    tex->atlas.entries.Add(entry);
    TrnAtlasAdd(&tex->atlas, entry);
}

}  // namespace

bool TrnTexSetTextures(CTerrain *terrain, uint32_t count, const char16_t *names) {
    CheckTerrain(terrain);
    ASSERT(!count || names);
    TrnTex &tex = terrain->tex;
    // The atlas has one slot more than tiles, at most 64.
    if (count > MAP_TILE_MAX_COUNT) {
        LogMsgA(2, "Terrain: %u tile textures, more than the %u the tile atlas holds.", count, MAP_TILE_MAX_COUNT);
        return false;
    }
    // A second list starts over: the entries of the first gave their high
    // tiles to the old atlas.
    TrnTexEntriesDestroy(&tex);
    TrnTexEntriesInit(&tex);
    tex.tileColors.SetCount(0);
    // Textures are made only by an interactive context (bloat runs have none).
    if (!PropIsInteractive())
        return true;
    std::vector<TileFile> files;
    files.reserve(count);
    for (const char16_t *name = names; files.size() < count; name += StrLen(name) + 1)
        files.push_back(OpenTileFile(name));
    if (!count) {
        TrnAtlasReset(&tex.atlas, 1);
        TrnTexEntry *solid = TrnTexEntryCreateSolid();
        ASSERT(solid);
        PlaceEntry(&tex, solid);
        return true;
    }
    TrnAtlasReset(&tex.atlas, count);
    tex.tileColors.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        TrnTexEntry *entry = TrnTexEntryCreate(files[i].name, files[i].file, files[i].writable);
        ASSERT(entry);
        PlaceEntry(&tex, entry);
        tex.tileColors[i] = entry->averageColor;
    }
    for (const TileFile &tile : files)
        if (tile.file)
            FileClose(tile.file);
    return true;
}

const uint16_t *TrnTexGetTileColors(const CTerrain *terrain, uint32_t *count) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(count, "count");
    *count = terrain->tex.tileColors.Count();
    return terrain->tex.tileColors.Ptr();
}

HGrTexture TrnTexGetLightMap(const CTerrain *terrain, uint32_t x, uint32_t y, uint32_t *level) {
    CheckTerrain(terrain);
    ASSERTMSG(x < terrain->dims[0] && y < terrain->dims[1],
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const TrnChunk *chunk = TrnUpdateLiveChunk(terrain, x / CHUNK_SIZE, y / CHUNK_SIZE);
    if (level)
        *level = chunk ? uint32_t(chunk->textureLevel) : 0;
    return chunk && chunk->lightMap ? GrTextureDuplicate(chunk->lightMap) : nullptr;
}
