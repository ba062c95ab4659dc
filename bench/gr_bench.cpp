// Requests through the driver request stream into the recording driver:
// one frame of 10,000 small draw requests, encoded in the device's queue and
// decoded and checked by the driver.
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t DRAWS = 10000;

void EncodeFrame(HGrDevice device, uint32_t deviceIndex) {
    const uint32_t black = 0xFF000000;
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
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
    header->batchBytes = uint32_t(GrDeviceGetQueueBytes(device, 2) - start);
    GrDeviceEndFrame(device);
}

void BM_GrStreamFrameOfDraws(benchmark::State &state) {
    DdiRecReset();
    DdiRecSetLogging(false);
    GrTransformResetAll();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    uint32_t deviceIndex = GrDeviceGetId(device);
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

}  // namespace
