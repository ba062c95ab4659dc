#include "ui/game/compass/compassdraw.h"

CCompassCanvas::CCompassCanvas() = default;
CCompassCanvas::~CCompassCanvas() = default;
CCompassCanvas *CCompassCanvas::Create(FrameId, const float[4], HFrameImageList) { return new CCompassCanvas; }
void CCompassCanvas::Destroy(CCompassCanvas *canvas) { delete canvas; }
void CCompassCanvas::SetRect(const float[4]) {}
bool CCompassCanvas::HitTest(const float[2]) const { return false; }
void CCompassCanvas::OnMouseDown(const float[2]) {}
void CCompassCanvas::OnMouseMove(const float[2]) {}
void CCompassCanvas::OnMouseUp(const float[2]) {}
bool CCompassCanvas::OnNotify(uint32_t, const void *, const CompassMarkerLookup &) { return false; }
void CCompassCanvas::OnRemoteStroke(uint32_t, uint32_t, uint32_t, const int32_t *) {}
void CCompassCanvas::AddPointPing(float, float, uint32_t) {}
void CCompassCanvas::AddAgentPing(uint32_t) {}
void CCompassCanvas::SetPath(uint32_t, const float *) {}
void CCompassCanvas::OnFlagMoved(uint32_t, const AgentPoint &, const CompassMarkerLookup &) {}
void CCompassCanvas::Update(const float[2], const float[2]) {}
void CCompassCanvas::Paint() {}
bool CCompassCanvas::WorldToDial(const float[2], float, float[2]) const { return false; }
void CCompassCanvas::DialToWorld(const float[2], float[2]) const {}
CCompassStroke *CCompassCanvas::FindStroke(uint32_t, uint32_t) const { return nullptr; }
uint32_t CCompassCanvas::StrokeCount() const { return 0; }
void CompassSplineSegment(const CompassDialPoint &, const CompassDialPoint &, const CompassDialPoint &,
                          const CompassDialPoint &, CompassDialPoint[4]) {}
CompassDialPoint CompassClampToDisc(CompassDialPoint point, CompassDialPoint, float) { return point; }
