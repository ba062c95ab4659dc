// Loading expanded model chunks into the shared records: a skinned
// 20,000-triangle geometry (with both reduced levels stored) over 60 bones,
// and a 60-bone skeleton with 30 position and rotation keys a bone and eight
// sequences, written by the test writer. Reports the chunk bytes loaded per
// second.
#include "engine/model/mdlgeom.h"
#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_MdlLoadChunks(benchmark::State &state) {
    const std::vector<uint8_t> geometry = MdlWriteGeometryChunk(MdlExpGridGeometry(20000, 60));
    const std::vector<uint8_t> skeleton = MdlWriteSkeletonChunk(MdlExpAnimatedSkeleton(60, 30));
    for (auto _ : state) {
        CModelGeometry g;
        CModelSkeleton s;
        MdlTestGeometryNames(&g);
        MdlTestSkeletonNames(&s);
        if (MdlLoadGeometryChunk(&g, geometry.data(), geometry.data() + geometry.size()) ||
            MdlLoadSkeletonChunk(&s, skeleton.data(), skeleton.data() + skeleton.size())) {
            state.SkipWithError("chunk refused");
            break;
        }
        benchmark::DoNotOptimize(g.m_geoHdrs.data());
        benchmark::DoNotOptimize(s.m_bones.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(geometry.size() + skeleton.size()));
    state.counters["chunk_bytes"] = double(geometry.size() + skeleton.size());
}
BENCHMARK(BM_MdlLoadChunks)->Unit(benchmark::kMicrosecond);

}  // namespace
