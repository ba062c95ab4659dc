// Stand-ins, until the map's ray queries reach the game screen, of what the
// walker asks: the ground point under a screen point (the view's ray through
// its camera into the map) and the agent view's ground-click marker. Tests
// say what they answer; the marker is recorded with NbRecord.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

// The ground the ray through a screen point hits; false when it hits none.
bool GmNbScreenRayHit(const float screen[2], AgentPoint *hit);
void AvShowGroundClick(const AgentPoint &point);

// Test control: the ground every ray hits (null: nothing is hit).
void GmNbPickSetGround(const AgentPoint *ground);
