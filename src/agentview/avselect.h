// Selection: the manual and automatic targets, the hover agent and the
// ground cursor. The choices become view flags 0x80, 0x100 and 0x10, one
// notice tells the interface, and the targets survive hidden-interface
// periods and the short absence of a character's view. Beside them the
// entries the game screen uses to pick, cycle and focus agents.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

HANDLE_DECLARE(HMapOverlay);

inline constexpr uint32_t AV_MSG_TARGET_CHANGE = 0x10000020;  // AvTargetNotice
inline constexpr uint32_t AV_MSG_FOCUS_AGENT = 0x10000022;    // the agent id
inline constexpr uint32_t AV_MSG_FOCUS_MARKER = 0x1000006f;   // AvFocusMarkerNotice

inline constexpr uint32_t SELECT_ART = 3;
// Living characters of allegiance 3.
inline constexpr uint32_t SELECT_MASK_HOSTILE = 0x1F808;
// Living allegiance-6 characters, gadgets and the focus agent's or nobody's items.
inline constexpr uint32_t SELECT_MASK_NEARBY = 0x301FE80;
inline constexpr float SELECT_SWITCH_TIME = 0.2f;
inline constexpr float SELECT_SCORE_RANGE = 1250.0f;
inline constexpr float SELECT_NEARBY_RANGE = 200.0f;

struct AvTargetNotice {
    uint32_t target;
    uint32_t targetChanged;
    uint32_t autoTarget;
    uint32_t autoChanged;
    uint32_t manualTarget;
    uint32_t manualChanged;
};
struct AvFocusMarkerNotice {
    uint32_t markerId;
    uint32_t words[4];  // x, y, plane and the fourth word of the marker's position
};

// Module.
void SelectInitialize();
void SelectShutdown();
void SelectUpdate(float seconds);

// The one setter of both targets; every non-zero id must have a view.
void SelectSetTargets(uint32_t manualAgentId, uint32_t autoAgentId);
// Ignored while the interface is hidden.
void SelectSetHover(uint32_t agentId);
void SelectRefreshAgent(uint32_t agentId);
void SelectOnViewCreated(uint32_t agentId);
void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter);
// The first hide and the last show of the interface.
void SelectSaveAndClear();
void SelectRestore();
HMapOverlay SelectCreateRing(float radius, uint32_t art);
// What the automatic-target evaluation would choose now.
uint32_t SelectEvaluateAuto();

// Entries by agent id.
uint32_t AvSelectGetTarget();
uint32_t AvSelectGetManualTarget();
uint32_t AvSelectGetAutoTarget();
uint32_t AvSelectGetHover();
void AvSelectSetManualTarget(uint32_t agentId);
void AvSelectSetHover(uint32_t agentId);
void SelectSetAutoOptionA(uint32_t flag);
void SelectSetAutoOptionB(uint32_t flag);
void AvSelectSetTargetCursor(const MapPoint &point);
uint32_t AvTargetNearest(uint32_t mask);
uint32_t AvTargetNext(uint32_t mask);
uint32_t AvTargetPrevious(uint32_t mask);
uint32_t AvTargetRight(uint32_t mask);
uint32_t AvTargetLeft(uint32_t mask);
void AvTargetClear();
void AvSetFocusAgent(uint32_t agentId);
void AvSetFocusMarker(uint32_t markerId);
uint32_t AvGetFocusMarker();
// 0 when no agent is under the screen point.
uint32_t AvPickAgent(uint32_t mask, float screenX, float screenY);
