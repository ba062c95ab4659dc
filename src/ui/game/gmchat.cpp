/*
 * Asks whether any OS key bound to action 148 is held, answering no while observing.
 */
#include "ui/game/gmchat.h"

#include <cstdint>

#include "engine/frame/frkey.h"
#include "mission/cli/mscliapi.h"

namespace {
constexpr uint32_t KEY_REPORT = 148;
}  // namespace

bool GmIsKey148Down() {
    if (MissionCliIsObserver())
        return false;
    // enumIndex keeps the search's place between calls.
    uint32_t enumIndex = 0, osKey = 0;
    while (FrameKeyFindOsKey(KEY_REPORT, &enumIndex, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}
