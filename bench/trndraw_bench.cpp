// Frames per second of a 17 × 17-chunk terrain (rough ground, four tile
// textures) on the OpenGL back-end at 640 × 480, seen obliquely from above
// its middle: the chunks' own materials
// (tile blend and light map through the material blocks, near chunks at
// full detail) beside the same geosets drawn with a one-layer material
// (arg 1) in the same run.
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/testsupport/trnlodtest.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/write/trnwrite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds a terrain in memory, lets its streaming finish, and then times drawing of a fixed list of
// models from a fixed camera. The data goes from test heights and tile ids through the stripped
// and bloated forms into TerrainCreate, and update passes run until the chunks are installed. Both
// variants share this set-up, and the argument only picks which handles are drawn. The property
// context must be current before the device is made, and both outlive everything in the inner
// scope.
constexpr uint32_t W = 640, H = 480;
constexpr uint32_t CHUNKS = 17;

void BM_TrnDraw(benchmark::State &state) {
    const bool oneLayer = state.range(0) != 0;
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetContext(1, 0);
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        PropContextSet(nullptr);
        PropContextDestroy(context);
        return;
    }
    {
        const uint32_t white = 0xFFFFFFFF, grey = 0xFF5A5A5A;
        HGrLight sun = GrLightCreate(int32_t(GR_LIGHT_DIRECTIONAL), &white, 1.0f);
        const float down[3] = {0.3f, 0.2f, 1.0f};
        GrLightSetDirection(sun, down, false);
        GrLightSetAmbient(sun, &grey, 1.0f);

        // Rough ground under four tiles of solid colours in bands of 20
        // cells (so cells blend two or three of them).
        const float side = CHUNKS * TRN_CHUNK_UNITS;
        // The callback turns world positions into grid indices at 96 units a cell, with rows
        // counted from the far y edge: y = side gives row 0. Rounding keeps float error from
        // landing on the neighbouring index.
        TrnTestTerrain data = TrnTestTerrainFor(0, 0, side, side, [&](float x, float y) {
            return TrnTestLodRoughHeight(uint32_t(std::lround(x / 96)), uint32_t(std::lround((side - y) / 96)), 3);
        });
        const uint32_t n = data.dims[0];
        data.tileIds.resize(size_t(n) * data.dims[1]);
        // The sum of the two band numbers picks the tile, so neighbouring squares differ: cell
        // (25, 45) gives (1 + 2) % 4 = 3.
        for (uint32_t y = 0; y < data.dims[1]; ++y)
            for (uint32_t x = 0; x < n; ++x)
                data.tileIds[size_t(y) * n + x] = uint8_t((x / 20 + y / 20) % 4);
        data.tileTypes = {0, 1, 2, 3};
        data.tileSurfaces = {0, 0, 0, 0};
        const std::vector<uint8_t> stripped = TrnTestWriteStripped(data);
        const MapRect rect{0, 0, side, side};
        TrnBloatContext bloatContext{rect, 0};
        TArray<uint8_t> bloated;
        TerrainBloatData(&bloatContext, uint32_t(stripped.size()), stripped.data(), nullptr, &bloated);
        TrnTestTileDir dir;
        const uint32_t colours[4] = {0xFF808040, 0xFF406020, 0xFFA08060, 0xFF605050};
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < 4; ++i)
            names.push_back(dir.WriteTile("tile" + std::to_string(i) + ".divu", TrnTestTileSolid(colours[i], i > 0),
                                          false));
        const std::u16string deps = TrnTestNameList(names);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        CTerrain *t = TerrainCreate(rect, 0, bloated.Count(), bloated.Ptr(), deps.c_str(), &progress);
        // The visibility state, models and materials do not exist yet, so only the light, device
        // and context have to be undone here.
        if (!t) {
            state.SkipWithError("terrain did not import");
            HandleClose(HandleToRec(sun));
            GrTestGlDeviceDestroy(device);
            PropContextSet(nullptr);
            PropContextDestroy(context);
            return;
        }
        MapVisInit();
        MapVisSetAllVisible();
        // Integer division gives 8, and 8 chunks either side of the middle one make the full 17.
        // The next line divides as float, because the centre lies at 8.5 chunks.
        t->update.radius = CHUNKS / 2;
        const float mid = float(CHUNKS) / 2 * TRN_CHUNK_UNITS;
        // Up is negative z here, so the eye is 9000 units above the zero plane and 6000 to one
        // side of the middle.
        const MathVec3 eye{t->worldRect.x0 + mid, t->worldRect.y1 - mid + 6000, -9000};
        TerrainUpdate(t, eye, MathVec3{0, -1, 0}, 1);
        // Each pass may finish only part of the work, so it repeats until no task is left and the
        // install list is empty. The cap keeps a task that never completes from hanging the
        // benchmark.
        for (int i = 0; i < 100000 && (t->tasks.total || t->update.installList.Count()); ++i)
            TrnUpdatePass(t, 0);
        MapVisSetAllVisible();
        TArray<HGrModel> models;
        TerrainGetModels(t, 0, &models);

        // The same geosets under one layer of a solid texture.
        std::vector<HGrModel> copies;
        const uint32_t argb = 0xFF808080;
        HGrTexture solid = GrTextureCreateSolid(&argb);
        const uint32_t op = 0, arg = 0x62;
        HGrMaterial plain = GrMaterialCreate(1, &solid, &op, &arg, nullptr, nullptr, 0, 1);
        // The material is replaced on copies, which leaves the terrain's own models as they were
        // for the arg 0 run. The copies are made in both runs, so the set-up is the same.
        for (uint32_t i = 0; i < models.Count(); ++i) {
            copies.push_back(GrModelCopy(models[i]));
            GrModelSetMaterial(copies.back(), plain);
        }
        std::vector<HGrModel> drawn = oneLayer ? copies : std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());

        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 80000, float(W) / float(H), GR_PERSPECTIVE_HORIZONTAL);
        // The target is 12000 units back along y at z = 0, so the view line passes over the middle
        // of the terrain at half the eye's height.
        const float e[3] = {eye.x, eye.y, eye.z}, tg[3] = {eye.x, eye.y - 12000, 0}, u[3] = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, e, tg, u);
        uint32_t pixel = 0;
        // One frame: the frustum is set on the models first, then they are rendered inside the
        // test frame. A pixel of the result is kept so that DoNotOptimize has something to hold on
        // to.
        auto frame = [&] {
            GrModelArraySetFrustum(uint32_t(drawn.size()), drawn.data());
            pixel = GrTestGlFrame(device, 1, 1, 0xFF000000, [&] {
                GrDeviceRenderModels(device, uint32_t(drawn.size()), drawn.data(), 0);
            })[0];
        };
        for (int i = 0; i < 3; ++i)
            frame();  // programs compiled, textures uploaded
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        // The rate is iterations over elapsed time: 200 frames in 2 s read as 100. With
        // UseRealTime below this is wall time, so waiting on the driver counts too.
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["models"] = double(drawn.size());

        // Only the copies are closed by handle; the entries of models are left to the terrain. The
        // copies go before the material and texture they use.
        for (HGrModel m : copies)
            HandleClose(HandleToRec(m));
        GrMaterialClose(plain);
        GrTextureClose(solid);
        MapVisShutdown();
        TerrainDestroy(t);
        HandleClose(HandleToRec(sun));
    }
    // The inner scope has ended, so its arrays and the tile directory object are already destroyed
    // when the device goes.
    GrTestGlDeviceDestroy(device);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_TrnDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
