// Model instances beside the graphics models they stand for: creating and
// destroying 1,000 instances of one loaded model (a skinned 2,000-triangle
// grid over 20 bones) against creating and closing the same 1,000 graphics
// models directly with its geosets and materials; and frames per second
// drawing 300 static instances on the software GL at 1280 x 720 against the
// same graphics models submitted directly.
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 0x5151;
constexpr uint32_t CREATES = 1000;
constexpr uint32_t DRAWN = 300;
constexpr uint32_t W = 1280, H = 720;

// The archive with the model's expanded stream, and its path.
struct ModelFile {
    CRtlTestArchive archive;
    std::u16string path;
    ModelFile() {
        archive.Open("ksmdlbench");
        MdlExpGeometry g = MdlExpGridGeometry(2000, 20);
        for (MdlExpGeoset &s : g.geosets)
            s.mtl = 0;
        if (g.materials.empty()) {
            g.materials.push_back(MdlExpMaterial{});
            g.layers.push_back(MdlExpLayer{});
        }
        path = MdlTestPutModel(FILE_ID, MdlTestModelFile(g, MdlExpAnimatedSkeleton(20, 4), {u"t0", u"t1"}));
    }
};

// The graphics model an instance of the file is made of, made directly.
HGrModel DirectModel(const CModel *m) {
    const CModelGeometry *g = m->m_geom;
    std::vector<HandleRec *> geometry;
    std::vector<HGrMaterial> materials;
    for (uint32_t i = 0; i < g->m_geoCount; ++i) {
        geometry.push_back(HandleToRec(g->m_geosets[i]));
        materials.push_back(m->m_iOpaqueMtls->mtls[g->m_geoHdrs[i].mtlIndex]);
    }
    const std::vector<uint32_t> colours(geometry.size(), 0xFF66667F);
    return GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr, colours.data());
}

// Arg 0: ModelCreate and HandleClose; arg 1: GrModelCreate and HandleClose.
void BM_ModelCreateDestroy(benchmark::State &state) {
    const bool direct = state.range(0) != 0;
    GrDeviceSetDriverProc(nullptr);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ModelFile file;
    ModelSetKeepUnusedFiles(1);
    const float at[3] = {0, 0, 0};
    HModel keep = ModelCreate(file.path.c_str(), at);  // loaded once, outside the timing
    if (!ModelHasGeometry(keep))
        state.SkipWithError("model refused");
    const CModel *model = MODEL_FROM_HANDLE(keep);
    std::vector<HModel> instances(CREATES);
    std::vector<HGrModel> models(CREATES);
    for (auto _ : state) {
        if (direct) {
            for (HGrModel &m : models)
                m = DirectModel(model);
            for (HGrModel m : models)
                HandleClose(HandleToRec(m));
        } else {
            for (HModel &h : instances)
                h = ModelCreate(file.path.c_str(), at);
            for (HModel h : instances)
                HandleClose(HandleToRec(h));
        }
    }
    state.counters["creates_per_s"] =
        benchmark::Counter(double(state.iterations()) * CREATES, benchmark::Counter::kIsRate);
    HandleClose(HandleToRec(keep));
    ModelSetKeepUnusedFiles(0);
    ModelFileFlushUnused();
    GrFrustumRelease();
    GrDeviceDestroy(device);
}
BENCHMARK(BM_ModelCreateDestroy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: the instances' graphics models; arg 1: the same made directly.
void BM_ModelDrawStatic(benchmark::State &state) {
    const bool direct = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, false);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    GrTestGlPixelView(W, H, 10000);
    {
        ModelFile file;
        std::vector<HModel> instances;
        std::vector<HGrModel> models;
        for (uint32_t i = 0; i < DRAWN; ++i) {
            const float at[3] = {float(i % 20) * 64, float(i / 20) * 48, 100};
            instances.push_back(ModelCreate(file.path.c_str(), at));
            HGrModel gr = direct ? DirectModel(MODEL_FROM_HANDLE(instances.back())) : ModelGetGrModel(instances.back());
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            for (uint32_t slot = 0; slot < MODEL_FROM_HANDLE(instances.back())->m_geom->m_neededTransforms; ++slot)
                GrModelSetTransform(gr, slot);
            GrModelSetFrustum(gr);
            models.push_back(gr);
        }
        uint32_t pixel = 0;
        auto frame = [&] {
            pixel = GrTestGlFrame(device, 1, 1, 0xFF000000, [&] {
                GrDeviceRenderModels(device, uint32_t(models.size()), models.data(), 0);
            })[0];
        };
        for (int i = 0; i < 3; ++i)
            frame();
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (direct)
            for (HGrModel m : models)
                HandleClose(HandleToRec(m));
        for (HModel h : instances)
            HandleClose(HandleToRec(h));
        ModelFileFlushUnused();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_ModelDrawStatic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
