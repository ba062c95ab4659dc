// The bottom layer of a map window: the map picture itself. The world layer
// draws the current world through a map view; the instance layer draws the
// instance's own DXT1 picture cut into 256 x 256 tiles, faded to black
// beyond the instance's rectangle.
#pragma once
#include <cstdint>

#include "engine/gr/grmodel.h"
#include "ui/game/map/maplayer.h"
#include "ui/game/map/mapview.h"

inline constexpr uint32_t MAP_INSTANCE_TILE_TEXELS = 256;
inline constexpr float MAP_INSTANCE_EDGE_BORDER = 32.0f;
// Half the explored-refresh square around the followed position, map units.
inline constexpr float MAP_LAYER_EXPLORED_REACH = 52.083332f;

// Fills tile (column, row) (TILE_BLOCKS x TILE_BLOCKS DXT1 blocks of 8
// bytes) from a DXT1 picture of blocksAcross x blocksDown blocks; blocks
// beyond the picture are zero, which decodes to black.
void MapInstanceCopyTile(const uint8_t *picture, uint32_t blocksAcross, uint32_t blocksDown, uint32_t column,
                         uint32_t row, uint8_t *tile);

class CMapLayerWorld : public CMapLayer {
public:
    explicit CMapLayerWorld(CMapCamera *camera);
    ~CMapLayerWorld() override;

    void Update(float elapsedSeconds) override;
    void OnNotify(uint32_t code, const void *data) override;
    void Render() override;
    void RenderOverlay() override;

    CMapView mapView;

private:
    void SetQuestMarkers(uint32_t quest, const float markerWorld[2]);
};

class CMapLayerInstance : public CMapLayer {
public:
    // Reads the current mission's instance picture.
    explicit CMapLayerInstance(CMapCamera *camera);
    // The picture given as an archive path (null: none).
    CMapLayerInstance(CMapCamera *camera, const char16_t *picturePath);
    ~CMapLayerInstance() override;

    void Update(float elapsedSeconds) override;
    void Render() override;
    void UpdateEdge();

    HGrModel edgeModel = nullptr;
    float cover[4] = {};
    HGrModel tilesModel = nullptr;
    uint32_t tiles[2] = {};

private:
    void Build(const char16_t *picturePath);
};
