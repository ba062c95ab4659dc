// Stand-ins, until the game view and the chat window land, of what the
// walker and the skill use ask of them: the ground point under a screen
// point (the view's ray through its camera into the map), the agent view's
// ground-click marker and whether the report key is held. Tests say what
// they answer; the marker is recorded with NbRecord.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

// The ground the ray through a screen point hits; false when it hits none.
bool GmNbScreenRayHit(const float screen[2], AgentPoint *hit);
void AvShowGroundClick(const AgentPoint &point);
bool GmIsKey148Down();

// Test control: the ground every ray hits (null: nothing is hit) and the
// report key.
void GmNbPickSetGround(const AgentPoint *ground);
void GmNbPickSetReportKey(bool down);
