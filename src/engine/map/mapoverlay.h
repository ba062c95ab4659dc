// The object behind an HMapOverlay and the steps the manager runs on it
// (inside the map library; the game uses the handle operations of mapapi.h).
#pragma once

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

#include <cstdint>
#include <vector>

struct CMapData;
struct MapOverlayManager;
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrMaterial);

inline constexpr uint32_t MAP_OVERLAY_CIRCULAR = 0x1;
inline constexpr uint32_t MAP_OVERLAY_REBUILD = 0x2;  // the ground patch must be built again
inline constexpr uint32_t MAP_OVERLAY_HIDDEN = 0x4;

struct MapOverlayLayer {
    HGrTexture texture = nullptr;
    uint32_t flags = 0;
    float params[MAP_OVERLAY_PARAMS] = {};
};

struct MapOverlay : CHandleObject {
    ~MapOverlay() override;

    uint8_t colour[4] = {};        // colour bytes of an ARGB word, alpha last
    float direction[2] = {0, 0};   // sine and cosine of the turn about the vertical
    uint32_t flags = 0;
    HGrGeoset geometry = nullptr;  // the ground patch
    std::vector<MapOverlayLayer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    MapPathPoint position{};
    float radius = 0;              // the disc's, or half the rectangle's diagonal
    MapRect shape{};               // relative to the position
    float texScale[2] = {};
    float scaleFactor = 1.0f;
    uint32_t checksum = 0;         // of a prop layer's patch
    MapOverlayManager *manager = nullptr;
    MapOverlay *next = nullptr, *prev = nullptr;
};

// Pulsing layers need a depth in (0, 1], a rate >= 0 and the same depth,
// phase and rate; zooming layers a depth in (0, 1] and a rate >= 0.
bool MapOverlayValidateParams(const MapOverlay *overlay);
void MapOverlayBuildMaterial(MapOverlay *overlay);
void MapOverlayBuildGeometry(MapOverlay *overlay, CMapData *map);
// Needs the model; the view of the frame must be current.
void MapOverlayAnimateLayer(MapOverlay *overlay, uint32_t index, double clock);
