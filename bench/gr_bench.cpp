// Requests through the driver request stream into the recording driver:
// one frame of 10,000 small draw requests, encoded in the device's queue and
// decoded and checked by the driver; and the same frame written by the
// render pass from 10,000 models (sorted by state into batches).
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestmat.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Two benchmarks time how requests travel through a device's queue into the recording driver. The
// first builds the records by hand and the second lets GrDeviceRenderModels produce them from a
// set of models. Each creates its own device, reads the driver's request counter on both sides of
// the timed loop, and reports an error if the driver counted malformed records. The recorder is
// shared state, so each run resets it before creating its device and again after destroying it.
constexpr uint32_t DRAWS = 10000;

// Both arguments must name the same device, because some calls take the handle and others its id.
// The records have to follow the order used here: batch header, shader, then the draws that use
// it.
void EncodeFrame(HGrDevice device, uint32_t deviceIndex) {
    const uint32_t black = 0xFF000000;
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
    // An offset is kept rather than a pointer, so the header can be found again without relying on
    // the first address staying valid through the 10,001 allocations that follow it.
    size_t start = GrDeviceGetQueueBytes(device, 2);
    auto *batch = static_cast<DdiCmdDrawBatch *>(GrDeviceQueueAlloc(deviceIndex, 2, sizeof(DdiCmdDrawBatch)));
    batch->hdr.type = DDI_CMD_DRAW_BATCH;
    batch->ambient = 0xFF404040;
    auto *shader = static_cast<DdiCmdSetShader *>(GrDeviceQueueAlloc(deviceIndex, 2, sizeof(DdiCmdSetShader)));
    shader->hdr.type = DDI_CMD_SET_SHADER;
    shader->shaderId = 1;
    for (uint32_t i = 0; i < DRAWS; ++i) {
        auto *draw = static_cast<DdiCmdDraw *>(GrDeviceQueueAlloc(deviceIndex, 2, sizeof(DdiCmdDraw)));
        draw->hdr.type = DDI_CMD_DRAW_GEOSET;
        draw->modelId = i + 1;
        draw->setId = 1;
        draw->frustumId = 1;
        draw->color = 0xFFFFFFFF;
        draw->sequence = 1;
    }
    auto *header = static_cast<DdiCmdDrawBatch *>(GrDeviceQueueAt(deviceIndex, 2, start));
    // The size is known only after the last draw is queued, and must be filled in before the frame
    // ends. As the start was taken before the header was allocated, the count includes the header
    // itself, the shader record and every draw.
    header->batchBytes = uint32_t(GrDeviceGetQueueBytes(device, 2) - start);
    GrDeviceEndFrame(device);
}

void BM_GrStreamFrameOfDraws(benchmark::State &state) {
    DdiRecReset();
    DdiRecSetLogging(false);
    GrTransformResetAll();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    uint32_t deviceIndex = GrDeviceGetId(device);
    // Read after the device exists, so requests made while creating it stay out of the per-frame
    // figure.
    uint32_t before = DdiRecGetRequestCount();
    for (auto _ : state)
        EncodeFrame(device, deviceIndex);
    uint32_t requests = DdiRecGetRequestCount() - before;
    if (DdiRecGetMalformedCount())
        state.SkipWithError("the driver refused records");
    state.SetItemsProcessed(int64_t(requests));
    state.counters["requests_per_frame"] = double(requests) / double(state.iterations());
    GrDeviceDestroy(device);
    DdiRecReset();
}
BENCHMARK(BM_GrStreamFrameOfDraws)->Unit(benchmark::kMicrosecond);

void BM_GrRenderPassFrameOfModels(benchmark::State &state) {
    DdiRecReset();
    DdiRecSetLogging(false);
    GrTransformResetAll();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1024, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, triangle, 3, indices, 0);
    HGrMaterial material = GrTestMaterialCreate({1, 0, 1, 0, 12}, 1, 1);
    HandleRec *geometry = HandleToRec(geoset);
    std::vector<HGrModel> models(DRAWS);
    for (uint32_t i = 0; i < DRAWS; ++i) {
        // All models share one geoset and one material, so the differences the sort sees come from
        // the submodel fields overwritten below.
        models[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrModelSetFrustum(models[i]);
        // 16 shaders and 64 texture sets, scattered so the sort has work.
        GrSubmodel &sub = IGrModelFromHandle(models[i])->m_submodel[0];
        // Since 7 shares no factor with 16, any 16 models in a row use all 16 shaders: i = 0, 1, 2
        // gives 1, 8, 15. The texture sets run 1, 14, 27 and repeat after 64 models, so there are
        // 64 distinct shader and texture pairs.
        sub.shaderId = 1 + (i * 7) % 16;
        sub.textureSetId = 1 + (i * 13) % 64;
        sub.depth = float(i % 100);
    }
    const uint32_t black = 0xFF000000;
    uint32_t before = DdiRecGetRequestCount();
    for (auto _ : state) {
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(device, DRAWS, models.data(), 0);
        GrDeviceEndFrame(device);
    }
    uint32_t requests = DdiRecGetRequestCount() - before;
    if (DdiRecGetMalformedCount())
        state.SkipWithError("the driver refused records");
    state.SetItemsProcessed(int64_t(requests));
    state.counters["requests_per_frame"] = double(requests) / double(state.iterations());
    for (HGrModel m : models)
        HandleClose(HandleToRec(m));
    // This closes the geoset, whose record the models were built from, so it comes after the
    // models are closed.
    HandleClose(geometry);
    HandleClose(HandleToRec(material));
    GrFrustumRelease();
    GrDeviceDestroy(device);
    DdiRecReset();
}
BENCHMARK(BM_GrRenderPassFrameOfModels)->Unit(benchmark::kMicrosecond);

}  // namespace
