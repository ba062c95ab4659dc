/*
 * Records the clicked point with its plane and draws nothing.
 */
#include "ui/game/neighbours/gmnbpick.h"

#include "main/neighbours/nbrecord.h"

void AvShowGroundClick(const AgentPoint &point) {
    NbRecord("AvShowGroundClick(%g, %g, %u)", double(point.x), double(point.y), point.plane);
}
