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

std::vector<std::vector<CIGrModel *>> s_rows;
std::vector<std::string> s_log;
uint32_t s_slotsPerSubmodel = 1;
uint32_t s_ambient = 0xFF202020;

void Note(std::string text) {
    s_log.push_back(std::move(text));
}

}  // namespace

void GrModelQueue(uint32_t deviceIndex, CIGrModel *model, float *categoryTriangles, uint32_t categoryMask,
                  uint32_t passFlags, std::vector<GrSubmodel *> *sortGroups) {
    (void)categoryTriangles;
    ++model->m_renderRefCount;
    if (s_rows.size() <= deviceIndex)
        s_rows.resize(deviceIndex + 1);
    s_rows[deviceIndex].push_back(model);
    if (!((categoryMask >> (model->m_category % 32)) & 1))
        return;
    ASSERT(model->m_frustum);
    uint32_t frustumId = model->m_frustum ? GrFrustumGetId(model->m_frustum) : DDI_INVALID_ID;
    bool lastPass = (passFlags & 0x2) != 0;
    for (GrSubmodel &sub : model->m_submodel) {
        if (!sub.visible || (sub.sortOrder == GR_SORTS - 1) != lastPass)
            continue;
        if (!(sub.depth >= 0))
            sub.depth = 0;
        sub.frustumId = int32_t(frustumId);
        sub.lightZone = model->m_lightZone;
        ASSERTMSG(sub.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        sortGroups[sub.sortOrder].push_back(&sub);
    }
}

void GrModelQueueRelease(uint32_t deviceIndex) {
    Note("GrModelQueueRelease " + std::to_string(deviceIndex));
    if (deviceIndex >= s_rows.size())
        return;
    for (CIGrModel *model : s_rows[deviceIndex]) {
        ASSERTMSG(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    s_rows[deviceIndex].clear();
}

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
    s_rows.clear();
    s_slotsPerSubmodel = 1;
    s_ambient = 0xFF202020;
}
