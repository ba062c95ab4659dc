// The view manager: every agent view by agent id, in creation order, and in
// a spatial partition; the per-frame update and render passes; and the
// module-wide state (focus, highlight filters, hidden interface, modes).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
class CAgentView;
struct MapRect;

inline constexpr uint32_t AV_MODE_CUTSCENE = 0x1;
inline constexpr uint32_t AV_MODE_OBSERVER = 0x4;
inline constexpr float AV_PARTITION_RANGE = 5000.0f;
inline constexpr uint32_t AV_PARTITION_CELL_TILES = 8;
inline constexpr uint32_t AV_PARTITION_VIS_LEVEL = 2;

void ManagerStartup();
// The same over a given rectangle in place of the current map's.
void ManagerStartupRect(const MapRect &rect);
void ManagerShutdown();
void ManagerAddView(CAgentView *view);
void ManagerDestroyView(CAgentView *view);
CAgentView *ManagerFindAgent(uint32_t agentId);
CAgentView *ManagerFindChar(uint32_t agentId);
CAgentView *ManagerFindGadget(uint32_t agentId);
CAgentView *ManagerFindItem(uint32_t agentId);
// One past the highest occupied agent id.
uint32_t ManagerGetTableCount();
void ManagerEnumAgents(uint32_t mask, TArray<uint32_t> *ids);
void ManagerEnumAgentsInRect(const MapRect &rect, uint32_t mask, TArray<uint32_t> *ids);
// Closed at the start of the next update pass, so render lists that still
// hold the model stay valid.
void ManagerReleaseModel(HModel model);

void ManagerUpdatePass(float seconds);
// Returns the number of models appended to out.
uint32_t ManagerRenderPass(float seconds, TArray<HGrModel> *out);

uint32_t ManagerGetFocusAgent();
// The old focus character view loses the focus, the new one gains it; the
// observer mode follows whether it is the player's own agent.
void ManagerSetFocusAgent(uint32_t agentId);
// The camera follows a map marker: no focus agent, observer mode, the focus
// point on the ground at the marker.
void ManagerSetFocusMarker(uint32_t markerId);
uint32_t ManagerGetFocusMarker();
const MathVec3 &ManagerGetFocusPoint();
void ManagerSetFocusPoint(const MathVec3 &point);

bool ManagerIsInterfaceShown();
int32_t ManagerGetInterfaceDepth();
void ManagerHideInterface();
void ManagerShowInterface();
uint32_t ManagerTestMode(uint32_t bits);
void ManagerSetMode(uint32_t bits);
void ManagerClearMode(uint32_t bits);
void ManagerAlertRaise();
void ManagerAlertDrop();
bool ManagerIsAlert();
bool ManagerIsObserverView();
// 0 when the mask was already the current one.
uint32_t ManagerSetFilterA(uint32_t mask);
uint32_t ManagerSetFilterB(uint32_t mask);
void ManagerApplyFilters(CAgentView *view);

// Picking: margins of the ray-over test for entering and for keeping flag 0x8.
inline constexpr float AV_RAY_OVER_ENTER = 0.025f;
inline constexpr float AV_RAY_OVER_STAY = 0.125f;
inline constexpr float AV_PICK_RANGE = 5000.0f;
inline constexpr float AV_PICK_MIN_RANGE = 500.0f;  // without a focus view
inline constexpr float AV_PICK_MODEL_MIN = 20.0f;
// The view under a screen point (the ray from the near to the far plane),
// keeping the ray-over marks up to date; none when nothing is hit.
CAgentView *ManagerPickRay(uint32_t mask, float screenX, float screenY);
// The same for a ray from origin through a second world point.
CAgentView *ManagerPickRayFrom(uint32_t mask, const MathVec3 &origin, const MathVec3 &through);
// Whether the ray passes near the view: within the cylinder's radius plus
// margin x the distance along the ray, up to maxDistance.
bool RayNearView(const CAgentView *view, const MathVec3 &origin, const MathVec3 &direction, float maxDistance,
                 float margin);
// The query number of the last render pass (views seen in it carry it).
int32_t ManagerGetRenderQuery();
