/*
 * Keeps at most one ghost per map flag in an array indexed by flag number. Placing a flag destroys
 * its old ghost and creates a new one on the ground. A callback empties the entry when a ghost
 * ends by itself, so the array does not keep a dead pointer.
 */
#include "agentview/avflag.h"

#include <vector>

#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"

namespace {

// An archive file id from the two 16-bit words of its file reference.
constexpr uint32_t s_FileRef(uint32_t lo, uint32_t hi) {
    // Equal to (lo - 0xFF) + (hi - 0x100) * 0xFF00. For 0xE6E1 and 0x0103 that is 58850 + 3 *
    // 65280 = 254690.
    return lo + hi * 0xFF00u - 0xFF00FFu;
}

constexpr uint32_t s_flagModels[AV_FLAGS] = {
    s_FileRef(0xE6E1, 0x0103), s_FileRef(0xE6E6, 0x0103), s_FileRef(0xE6E7, 0x0103), s_FileRef(0xE6E8, 0x0103),
    s_FileRef(0xE6E6, 0x0103), s_FileRef(0xE6E6, 0x0103), s_FileRef(0xE6E6, 0x0103), s_FileRef(0xE6E6, 0x0103),
};

constexpr float ALTITUDE_PROBE = 1.0f;

// Grows to the highest flag placed so far, so a flag number may lie beyond its end.
std::vector<AvGhost *> s_flagGhostArray;

void s_Clear(uint32_t flag) {
    if (flag < s_flagGhostArray.size() && s_flagGhostArray[flag]) {
        GhostDestroy(s_flagGhostArray[flag]);
        // Emptied so that a later place or remove does not destroy the same ghost twice.
        s_flagGhostArray[flag] = nullptr;
    }
}

// The ghost ended by itself: its entry no longer holds it.
void s_OnGhostEnded(AvGhost *ghost) {
    size_t index = 0;
    const size_t count = s_flagGhostArray.size();
    while (index < count && s_flagGhostArray[index] != ghost)
        ++index;
    ASSERTMSG(index != count, "index != count");
    s_flagGhostArray[index] = nullptr;
}

}  // namespace

uint32_t AvFlagGetModelFile(uint32_t flag) {
    ASSERTMSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    return s_flagModels[flag];
}

void AvFlagPlace(uint32_t flag, const MapPoint &point) {
    ASSERTMSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    s_Clear(flag);
    if (!ManagerIsInterfaceShown())
        return;
    if (s_flagGhostArray.size() < flag + 1)
        s_flagGhostArray.resize(flag + 1, nullptr);
    char16_t path[3];
    BuildArchiveFilePath(s_flagModels[flag], path);
    // Without a loaded map there is no ground to ask, and the flag stands at height 0.
    const float position[3] = {point.x, point.y, MapIsLoaded() ? MapGetAltitude(point, ALTITUDE_PROBE) : 0.0f};
    AvGhost *ghost = GhostCreateFromFile(path, 0, GHOST_FOREVER, position, GHOST_FLAG_NO_PRELOAD);
    ASSERTMSG(ghost, "s_flagGhostArray[flag]");
    s_flagGhostArray[flag] = ghost;
    // Set after the entry is stored, because s_OnGhostEnded asserts that it finds the ghost in the
    // array.
    GhostSetCallback(ghost, s_OnGhostEnded);
}

void AvFlagRemove(uint32_t flag) {
    s_Clear(flag);
}

void AvFlagShutdown() {
    // Drops the pointers without destroying anything.
    s_flagGhostArray.clear();
    s_flagGhostArray.shrink_to_fit();
}

AvGhost *AvFlagGetGhost(uint32_t flag) {
    return flag < s_flagGhostArray.size() ? s_flagGhostArray[flag] : nullptr;
}
