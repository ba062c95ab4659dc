// The ground under a screen point: the ray from the camera through the point
// (in the projection's -1..1 coordinates, as frame mouse messages give it)
// against the current map's walkable props and terrain.
#pragma once

#include "engine/agent/agmove.h"

// False when no map is loaded or the ray hits nothing.
bool GmPickGround(float x, float y, AgentPoint *hit);
