#include "ui/game/neighbours/gmnbpick.h"

#include "main/neighbours/nbrecord.h"

namespace {
bool s_hasGround;
AgentPoint s_ground;
}  // namespace

bool GmNbScreenRayHit(const float[2], AgentPoint *hit) {
    if (!s_hasGround)
        return false;
    *hit = s_ground;
    return true;
}

void AvShowGroundClick(const AgentPoint &point) {
    NbRecord("AvShowGroundClick(%g, %g, %u)", double(point.x), double(point.y), point.plane);
}

void GmNbPickSetGround(const AgentPoint *ground) {
    s_hasGround = ground != nullptr;
    if (ground)
        s_ground = *ground;
}
