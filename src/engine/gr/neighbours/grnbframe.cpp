#include "engine/gr/neighbours/grnbframe.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/neighbours/grnb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

std::vector<std::string> s_log;
uint32_t s_slotsPerSubmodel = 1;
uint32_t s_ambient = 0xFF202020;

void Note(std::string text) {
    s_log.push_back(std::move(text));
}

}  // namespace

bool GrLightSelect(uint32_t deviceId, void *lightZone, const void *secondLights, const GrBound *bound,
                   uint32_t flags, uint32_t *lightMask, uint32_t *usedSlots, void *scratch) {
    (void)lightZone, (void)secondLights, (void)bound, (void)flags, (void)scratch;
    *lightMask = 0;
    uint32_t room = 32 - uint32_t(std::popcount(*usedSlots));
    // Short of room, only the batch's first submodel takes what is left.
    uint32_t take = room >= s_slotsPerSubmodel ? s_slotsPerSubmodel : *usedSlots ? 0 : room;
    for (uint32_t slot = 0; slot < 32 && take; ++slot) {
        if ((*usedSlots >> slot) & 1)
            continue;
        auto *cmd = static_cast<DdiCmdSetLight *>(GrDeviceQueueAlloc(deviceId, 2, sizeof(DdiCmdSetLight)));
        cmd->hdr.type = DDI_CMD_SET_LIGHT;
        cmd->slot = slot;
        cmd->words[0] = GR_LIGHT_DIRECTIONAL;
        const float white[3] = {1, 1, 1};
        std::memcpy(&cmd->words[1], white, sizeof(white));
        const float far = INFINITY;
        std::memcpy(&cmd->words[10], &far, 4);
        std::memcpy(&cmd->words[11], &far, 4);
        *usedSlots |= 1u << slot;
        *lightMask |= 1u << slot;
        --take;
    }
    return room >= s_slotsPerSubmodel;
}

uint32_t GrLightGetAmbient() {
    return s_ambient;
}

void GrLightEndPass() {
    Note("GrLightEndPass");
    GrLightReleaseAllSlots();
}

void GrLightEndFrame() {
    Note("GrLightEndFrame");
    GrLightFrameStatsFlush();
}

void GrFontEndFrame() {
    Note("GrFontEndFrame");
}

void GrRasterCacheTrim(bool all) {
    Note(std::string("GrRasterCacheTrim ") + (all ? "1" : "0"));
}

void GrNbLightSetSlotsPerSubmodel(uint32_t slots) {
    s_slotsPerSubmodel = slots;
}

void GrNbLightSetAmbient(uint32_t argb) {
    s_ambient = argb;
}

const std::vector<std::string> &GrNbFrameGetLog() {
    return s_log;
}

void GrNbFrameReset() {
    s_log.clear();
    GrModelQueueReset();
    s_slotsPerSubmodel = 1;
    s_ambient = 0xFF202020;
}
