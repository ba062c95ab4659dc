#include "ui/game/compass/compassflag.h"

uint32_t CompassMarkerFindAt(const CompassMarkerLookup &, const float[2], float[2]) { return 0; }
uint32_t CompassMarkerFindNear(const CompassMarkerLookup &, const float[2]) { return 0; }
CCompassAiControl *CCompassAiControl::Create(float, HFrameImageList) { return nullptr; }
void CCompassAiControl::Destroy(CCompassAiControl *) {}
void CCompassAiControl::SetSize(float) {}
void CCompassAiControl::Paint(FrameId, const CompassFlagState &) {}
bool CCompassAiControl::HitTest(const float[2]) const { return false; }
uint32_t CCompassAiControl::ButtonAt(const float[2]) const { return COMPASS_FLAG_NONE; }
void CCompassAiControl::UpdateTooltip(FrameId) {}
bool CCompassAiControl::IsAvailable(uint32_t) { return false; }
uint32_t CCompassAiControl::ButtonImage(uint32_t, const CompassFlagState &) const { return 0; }
uint32_t CCompassAiControl::ClearImage() const { return 0; }
uint32_t CompassGetHeroAgent(uint32_t) { return 0; }
bool CompassGetFlagPoint(uint32_t, float[2]) { return false; }
bool CompassIsFlagPlaced(uint32_t) { return false; }
bool CompassAnyFlagPlaced(uint32_t) { return false; }
void CompassSendFlag(uint32_t, float, float, uint32_t) {}
void CompassClearFlags(uint32_t) {}
void CompassFlagOnKey(const CompassFlagHost &, uint32_t) {}
void CompassFlagClearAll(const CompassFlagHost &) {}
bool CompassPlaceFlagAtScreenPoint(const CompassFlagHost &, float, float) { return false; }
void CompassPlaceFlagAtPoint(const CompassFlagHost &, float, float) {}
void CompassFlagOnTimer(const CompassFlagHost &, int32_t) {}
void CompassFlagLeaveMode(const CompassFlagHost &) {}
void CompassFlagOnMouseMove(const CompassFlagHost &, const float[2]) {}
void CompassFlagOnMouseUp(const CompassFlagHost &, const float[2]) {}
void CompassFlagOnMouseLeave(const CompassFlagHost &) {}
void CompassFlagOnDragOver(const CompassFlagHost &, const float[2]) {}
void CompassFlagOnDrop(const CompassFlagHost &, const float[2], bool) {}
