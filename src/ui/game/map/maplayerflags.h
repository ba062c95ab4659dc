// The map window's layer of hero flags: the party-wide flag and the flags of
// the first three heroes, each a 32-unit icon that switches to its second
// picture when the flag stands near a visible map marker.
#pragma once
#include <cstdint>

#include "ui/game/map/maplayer.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrGeoset);

inline constexpr uint32_t MAP_FLAG_SLOTS = 4;  // 0 the party-wide flag, 1..3 heroes
inline constexpr uint32_t MAP_FLAG_FILE_ICONS = 256682;
inline constexpr float MAP_FLAG_NEAR_MARKER_SQ = 147456.0f;  // (384 world units)^2

class CMapLayerHeroFlags : public CMapLayer {
public:
    struct Slot {
        HGrModel model;
        float x, y;  // world units; +inf when not flagged
    };

    explicit CMapLayerHeroFlags(CMapCamera *camera);
    ~CMapLayerHeroFlags() override;

    void OnNotify(uint32_t code, const void *data) override;
    void OnViewChanged() override;
    void Render() override;

    // Icon geoset of slot i, picture row r (1: near a marker).
    static HGrGeoset BuildIcon(uint32_t i, uint32_t r);
    void SetSlot(uint32_t i, const float point[2]);

    Slot slots[MAP_FLAG_SLOTS] = {};
    // Picture row each slot shows (0 normal, 1 near a marker).
    uint32_t rows[MAP_FLAG_SLOTS] = {};

private:
    void PlaceSlot(uint32_t i);
    bool NearMarker(const float point[2]) const;
};
