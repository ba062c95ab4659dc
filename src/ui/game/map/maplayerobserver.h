// The map window's top layer while the player observes a match: every agent
// of interest as a small coloured square in seven groups chosen by the
// agent view's filter flags, a ring round the agent the camera follows, the
// hovered agent's name and a click that selects an agent.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlhandle.h"
#include "ui/game/map/maplayer.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrDynaset);

inline constexpr uint32_t MAP_OBSERVER_GROUPS = 7;
inline constexpr uint32_t MAP_OBSERVER_STYLE_DIM = 1;     // colour halved
inline constexpr uint32_t MAP_OBSERVER_STYLE_SECOND = 2;  // second picture column
inline constexpr uint32_t MAP_OBSERVER_FILE_AGENT = 50465;
inline constexpr uint32_t MAP_OBSERVER_FILE_RING = 50466;
inline constexpr float MAP_OBSERVER_HALF = 7.0f;  // half an agent square, on-screen units
// Agents beyond this many in one frame are not drawn (16-bit indices).
inline constexpr uint32_t MAP_OBSERVER_AGENT_LIMIT = 16383;

struct MapObserverGroup {
    uint32_t mask;  // AvEnumAgents filter
    uint32_t style;
};
extern const MapObserverGroup MAP_OBSERVER_GROUP_TABLE[MAP_OBSERVER_GROUPS];

class CMapLayerObserver : public CMapLayer {
public:
    struct Vertex {
        float x, y, z;
        uint32_t argb;
        float u, v;
    };

    explicit CMapLayerObserver(CMapCamera *camera);
    ~CMapLayerObserver() override;

    void Update(float elapsedSeconds) override;
    uint32_t OnMouseDown(const FrameMsgMouse &mouse) override;
    void OnMouseMove(const FrameMsgMouse &mouse) override;
    void OnNotify(uint32_t code, const void *data) override;
    void Render() override;

    // The agent under a normalised mouse position; 0 = none.
    uint32_t Pick(const float mouse[2]) const;

    TArray<uint32_t> agents{64};
    HGrDynaset quadSet = nullptr;
    TArray<uint32_t> scratch{64};
    float boundsMax[3] = {};
    float boundsMin[3] = {};
    HGrModel agentsModel = nullptr;
    TArray<MathVec2> positions{32};
    uint32_t focusAgent = 0;
    HGrModel ringModel = nullptr;
    uint32_t hovered = 0;
    uint32_t skipRecentre = 0;
    uint32_t groupCounts[MAP_OBSERVER_GROUPS] = {};
    // The ring was placed at the last update (its colour is not 0).
    uint32_t ringShown = 0;
};
