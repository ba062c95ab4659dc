/*
 * Every agent gets the same answer, whatever its id, after the question is recorded.
 */
#include "ui/game/neighbours/gmnbstatus.h"

#include "main/neighbours/nbrecord.h"

namespace {

constexpr uint32_t COLOR_NONE = 8;

}  // namespace

uint32_t AvCharGetColorIndex(uint32_t agentId) {
    NbRecord("AvCharGetColorIndex(%u)", agentId);
    return COLOR_NONE;
}
