/*
 * Sorts the visible submodels of a model into the caller's draw groups for one device and
 * remembers the model until that device is released. GrModelQueue brings the bounds up to date,
 * culls against the model's own frustum and stores pointers into the model's submodel list, so
 * that list must not be resized while the groups are in use. GrModelQueueRelease lowers the counts
 * that queuing raised.
 */
#include "engine/gr/grmodelqueue.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t PASS_LAST_GROUP = 0x2;

// Models queued per device since its last release.
std::vector<std::vector<CIGrModel *>> s_rows;

// Triangles and vertices of a submodel's geometry.
void CountGeometry(const GrSubmodel &sub, uint32_t *triangles, uint32_t *vertices) {
    *triangles = *vertices = 0;
    if (sub.dynaset) {
        *vertices = sub.dynaset->GetVertexCount();
        // Without indices, three vertices make a triangle: 12 vertices and no indices give 4.
        const uint32_t indices = sub.dynaset->GetIndexCount();
        *triangles = (indices ? indices : *vertices) / 3;
    } else if (sub.geoset && sub.geoset->m_data) {
        *triangles = sub.geoset->m_data->indices.Count() / 3;
        *vertices = sub.geoset->m_data->usedVertexCount;
    }
}

}  // namespace

void GrModelQueue(uint32_t deviceIndex, CIGrModel *model, float *categoryTriangles, uint32_t categoryMask,
                  uint32_t passFlags, std::vector<GrSubmodel *> *sortGroups) {
    // Counted and recorded before the early returns, so release finds one row entry for each
    // increment, even for a model the mask rejects.
    ++model->m_renderRefCount;
    if (s_rows.size() <= deviceIndex)
        s_rows.resize(size_t(deviceIndex) + 1);
    s_rows[deviceIndex].push_back(model);
    if (!((categoryMask >> (model->m_category % 32)) & 1))
        return;
    // Models with dynasets recombine even when the dirty flag is clear, since the culling below
    // needs the present bounds of the sets.
    if (model->m_combiner.m_combinedDirty || !model->m_combiner.m_dynasetToBound.empty())
        IGrModelRecombine(model);
    ASSERTMSG(model->m_frustum, "m_frustum");
    if (!model->m_frustum)
        return;
    const int32_t frustumId = int32_t(GrFrustumGetId(model->m_frustum));
    const uint32_t shaderLevel = GrDeviceQueryShaderLevel(deviceIndex);
    const bool lastGroupPass = (passFlags & PASS_LAST_GROUP) != 0;
    uint32_t queued = 0;
    for (GrSubmodel &sub : model->m_submodel) {
        if (!sub.visible || !sub.material || !IGrMaterialIsReady(sub.material))
            continue;
        float depth = 0;
        if (!GrBoundCullFrustum(&sub.bound, model->m_frustum, &depth))
            continue;
        sub.depth = depth >= 0 ? depth : 0;  // a NaN fails the test too
        // Submodels of the last sort group pass only with the flag set, the others only without
        // it, so covering both takes two calls.
        if ((sub.sortOrder == GR_SORTS - 1) != lastGroupPass)
            continue;
        uint32_t triangles = 0, vertices = 0;
        CountGeometry(sub, &triangles, &vertices);
        if (!triangles)
            continue;
        ASSERTMSG(vertices, "vertexCount");
        sub.frustumId = frustumId;
        sub.lightZone = model->m_lightZone;
        ASSERTMSG(sub.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        sortGroups[sub.sortOrder].push_back(&sub);
        ++queued;
        GrMaterialReportTextureUse(sub.material, deviceIndex, shaderLevel, sub.depth);
        // Wraps into the caller's array, so category 10 would add to entry 1.
        categoryTriangles[model->m_category % GR_MODEL_CATEGORIES] += float(triangles);
        GrPerfAdd(GR_COUNTER_TRIANGLES, triangles);
        GrPerfAdd(GR_COUNTER_VERTICES, vertices);
    }
    GrPerfAdd(GR_COUNTER_SUBMODELS, uint32_t(model->m_submodel.size()));
    GrPerfAdd(GR_COUNTER_SUBMODELS_QUEUED, queued);
    GrPerfAdd(GR_COUNTER_TRANSFORMS,
              uint32_t(model->m_textureTransforms.size() + model->m_combiner.m_worldToCombined.size()));
}

void GrModelQueueRelease(uint32_t deviceIndex) {
    if (deviceIndex >= s_rows.size())
        return;
    for (CIGrModel *model : s_rows[deviceIndex]) {
        ASSERTMSG(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    s_rows[deviceIndex].clear();
}

// Drops the rows without following their pointers, so the render counts of queued models stay as
// they are.
void GrModelQueueReset() {
    s_rows.clear();
}
