// Ground cover around a moving viewer over a 256 × 256-cell map covered by
// one zone that grows every level: grass sprites at level 0 (pattern 4, five
// a cell) and quad models at levels 1-4 (a fifth of the slots).
// - BM_ZonesJump/D: the view update after a jump of more than 32 level-0
//   cells, which refills every level (density setting D = 1 or 2); cells and
//   props made per jump are reported.
// - BM_ZonesFlight/D: the view update of a steady flight of one level-0 cell
//   a frame (goal: share of a 16.7 ms frame at most 0.1).
// - BM_ZonesDraw/0: the level-0 ring drawn as its clusters on the OpenGL
//   back-end; /1: the same sprites as one model each (the reference).
#include "base/rtl/rtlhandle.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmerge.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float SIDE = 256 * 96.0f;
constexpr double FRAME_NS = 1e9 / 60;
constexpr uint32_t W = 640, H = 480;

uint64_t s_cells, s_props;

void CountingStore(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                   uint32_t mask) {
    ++s_cells;
    s_props += count;
    ZoneMapStoreCell(&static_cast<CZones *>(ctx)->map, level, x, y, props, count, mask);
}

// The zones, their terrain and the model files, with a GL device for the
// models to live on.
struct Fixture {
    CRtlTestArchive archive;
    HGrDevice device = nullptr;
    CTerrain *terrain = nullptr;
    CZones *zones = nullptr;

    explicit Fixture(uint32_t density) {
        archive.Open("kszonebench");
        device = GrTestGlDeviceCreate(W, H, true);
        ModelSetKeepUnusedFiles(0);
        MapVisInit();
        MapVisSetAllVisible();
        ZonesSetDensity(density);
        std::u16string names = u"grass";
        names.push_back(u'\0');
        for (uint32_t level = 1; level < ZONE_LEVEL_COUNT; ++level) {
            names += MdlTestPutModel(0x7400 + level, MdlTestModelFile(MdlTestQuadGeometry(), {}, {u"t0"}));
            names.push_back(u'\0');
        }
        const MapRect rect{0, 0, SIDE, SIDE};
        zones = ZonesCreate(rect, 0);
        terrain = TerrainCreateDefault(rect, 0);
        // Spacing picks the level: 5 → 0, 12 → 1, 25 → 2, 50 → 3, 100 → 4.
        const uint32_t fade[5] = {}, count[5] = {1, 1, 1, 1, 1}, flags[5] = {1, 1, 1, 1, 1};
        const float spacing[5] = {5, 12, 25, 50, 100}, zero[5] = {}, dens[5] = {1, 0.2f, 0.2f, 0.2f, 0.2f},
                    scale[5] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, thresholds[5] = {1, 1, 1, 1, 1};
        const uint8_t pattern[5] = {4, 4, 4, 4, 4};
        const ZoneDefDesc desc{1,     nullptr, 5,     fade,       spacing,      zero, dens,
                               scale, pattern, count, thresholds, names.data(), flags};
        ZoneDef *def = ZoneDefCreate(&zones->defs, desc);
        const char16_t *grass = u"grass";
        const ZoneTexSize size{32, 32};
        ZoneModelsSetTextures(&zones->models, 1, &grass, &size);
        const MathVec2 v[4] = {{0, 0}, {0, SIDE}, {SIDE, SIDE}, {SIDE, 0}};
        IZones::Zone *zone = def ? ZoneAdd(&zones->list, 1, 4, v, 0x33, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{})
                                 : nullptr;
        if (zone)
            ZoneInsertPartition(&zones->list, zone);
        ZonesFinishLoad(zones);
        ZonesSetTerrain(zones, terrain);
        zones->map.host.storeCell = CountingStore;
    }
    ~Fixture() {
        ZonesDestroy(zones);
        TerrainDestroy(terrain);
        MapVisShutdown();
        ModelShutdown();
        if (device)
            GrTestGlDeviceDestroy(device);
        archive.Close();
    }
    bool Ok() const { return device && zones->list.m_zones.Count() == 1; }
    void View(float x, float y) { ZonesUpdateView(zones, MathVec3{x, y, -300}, MathVec3{x, y + 600, 0}); }
};

void BM_ZonesJump(benchmark::State &state) {
    Fixture f(uint32_t(state.range(0)));
    if (!f.Ok()) {
        state.SkipWithError("no OpenGL or no zones here");
        return;
    }
    // Between two points 40 cells apart: every level's cell changes.
    const float a = SIDE / 2 - 20 * 96, b = SIDE / 2 + 20 * 96;
    bool far = false;
    f.View(a, a);
    s_cells = s_props = 0;
    for (auto _ : state) {
        far = !far;
        f.View(far ? b : a, far ? b : a);
    }
    state.counters["cells"] = double(s_cells) / double(state.iterations());
    state.counters["props"] = double(s_props) / double(state.iterations());
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * FRAME_NS / 1e9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZonesJump)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZonesFlight(benchmark::State &state) {
    Fixture f(uint32_t(state.range(0)));
    if (!f.Ok()) {
        state.SkipWithError("no OpenGL or no zones here");
        return;
    }
    // Back and forth along a row, one level-0 cell a frame.
    const float lo = SIDE / 4, hi = 3 * SIDE / 4;
    float x = lo, step = 96;
    f.View(x, SIDE / 2);
    s_cells = s_props = 0;
    for (auto _ : state) {
        if (x + step > hi || x + step < lo)
            step = -step;
        x += step;
        f.View(x, SIDE / 2);
    }
    state.counters["cells"] = double(s_cells) / double(state.iterations());
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * FRAME_NS / 1e9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZonesFlight)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each textured level-0 sprite of the visible blocks as a model of its own,
// placed and textured as the clusters place them, with the fallback
// cluster material.
std::vector<HGrModel> OneModelEach(CZones *zones) {
    std::vector<HGrModel> out;
    CZoneMap &map = zones->map;
    const uint32_t op = 7, arg = 18;
    HGrMaterial material = GrMaterialCreate(1, &map.atlas, &op, &arg, nullptr, nullptr, 0x10080, 10);
    const ZoneBox w = map.levels[0].window;
    for (int32_t y = w.y0; y < w.y1; ++y)
        for (int32_t x = w.x0; x < w.x1; ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp *props = ZoneMapReadCell(&map, 0, x, y, &count, &mask);
            for (uint32_t i = 0; i < count; ++i) {
                const ZoneProp &p = props[i];
                if (!p.texture || p.texture >= map.texTable.Count())
                    continue;
                const ZoneTexEntry &e = map.texTable.Ptr()[p.texture];
                const MathVec3 f = p.forward, u = p.up;
                const MathVec3 r = MathCross3(f, u);
                const float xr[4] = {-r.x, r.y, -r.z, p.position.x}, yr[4] = {-f.x, f.y, -f.z, p.position.y},
                            zr[4] = {-u.x, u.y, -u.z, p.position.z};
                HGrModel m = GrModelCreateInstanced(1, &e.geoset, material, &xr, &yr, &zr, &e.u, &e.v, 0);
                if (m)
                    out.push_back(m);
            }
        }
    if (material)
        GrMaterialClose(material);
    return out;
}

void BM_ZonesDraw(benchmark::State &state) {
    const bool each = state.range(0) != 0;
    Fixture f(1);
    if (!f.Ok()) {
        state.SkipWithError("no OpenGL or no zones here");
        return;
    }
    const float c = SIDE / 2;
    f.View(c, c);
    std::vector<HGrModel> models;
    if (each) {
        models = OneModelEach(f.zones);
    } else {
        const TArray<ZoneCluster *> &seen = f.zones->map.visibleClusters[0];
        for (uint32_t i = 0; i < seen.Count(); ++i)
            if (seen[i]->model)
                models.push_back(seen[i]->model);
    }
    // Looking down on the ring from above its centre.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, float(W) / float(H), GR_PERSPECTIVE_HORIZONTAL);
    const float eye[3] = {c, c - 1500, -3500}, target[3] = {c, c, 0}, up[3] = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    GrModelArraySetFrustum(uint32_t(models.size()), models.data());
    GrTestGlWaitForMaterials(models);
    uint32_t pixel = 0;
    for (auto _ : state)
        pixel = GrTestGlFrame(f.device, 1, 1, 0xFF000000, [&] {
            GrDeviceRenderModels(f.device, uint32_t(models.size()), models.data(), 0);
        })[0];
    benchmark::DoNotOptimize(pixel);
    state.counters["models"] = double(models.size());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (each)
        for (HGrModel m : models)
            HandleClose(HandleToRec(m));
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}
BENCHMARK(BM_ZonesDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
