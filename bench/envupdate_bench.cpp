// The per-frame environment update on a 25 x 25-chunk map with 500
// positioned environments (circles and polygons of 1,000 to 4,000 units,
// random groups) beside the same map with the global environment alone; the
// focus point walks a fixed path through the map, one step a frame. Runs on
// the recording device.
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapint.h"
#include "engine/map/testsupport/envbuild.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Times one EnvUpdate call per iteration against a Scene built before the loop. The Scene makes
// the device first, then the water, then the environment that takes the water, and works out all
// 256 focus points ahead, so the loop only indexes the path. Its destructor releases them in the
// reverse order.
constexpr float SIDE = 25 * 3072.0f;
constexpr uint32_t PATH_STEPS = 256;

struct Scene {
    HGrDevice device = nullptr;
    CEnvironment *env = nullptr;
    CMapWater *water = nullptr;
    std::vector<MathVec3> path;

    explicit Scene(uint32_t records) {
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        auto build = [records](CEnvironment *e) {
            e->envGlobal.wind = {0.5f, 0.1f, 0.3f, 200};
            e->envGlobal.fog.fogEnd = 8000;
            // The fixed seed repeats the same records on each run. Adding, removing or reordering
            // a draw changes the records that follow.
            std::mt19937 random(500);
            std::uniform_real_distribution<float> unit(0, 1);
            for (uint32_t i = 0; i < records; ++i) {
                // Braced initialisers are evaluated left to right, so x takes the first draw and y
                // the second.
                const MathVec2 c{unit(random) * SIDE, unit(random) * SIDE};
                const float radius = 1000 + 3000 * unit(random);
                const uint32_t flags = uint32_t(random()) & (ENV_GROUP_ALL & ~0x10u);
                EnvRecord *r;
                // Indices 3, 7, 11 and so on become polygons: 125 of 500 records, the other 375
                // being circles.
                if (i % 4 == 3) {
                    std::vector<MathVec2> outline;
                    for (int k = 0; k < 6; ++k) {
                        // The step is a third of pi, so the six corners form a regular hexagon
                        // with each corner at radius from c.
                        const float a = float(k) * 1.0471976f;
                        outline.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
                    }
                    r = EnvTestAddPolygon(e, outline, 300, flags);
                } else {
                    r = EnvTestAddCircle(e, c, radius * 0.5f, radius, flags);
                }
                // Runs from 2000 to 6900 and starts again at i = 50, so it stays below the global
                // 8000.
                r->fog.fogEnd = 2000 + 100 * float(i % 50);
                r->postProc.bloom = unit(random);
                r->light.sunIntensity = unit(random);
                r->wind.strength = 400 * unit(random);
            }
            return true;
        };
        water = WaterCreateDefault();
        env = EnvTestMake({0, 0, SIDE, SIDE}, build, nullptr, water);
        for (uint32_t i = 0; i < PATH_STEPS; ++i) {
            const float t = float(i) / PATH_STEPS;
            // One full sine cycle: step 0 is at 0.1 and 0.5 of SIDE, step 64 at 0.3 and 0.9. Step
            // 255 ends near 0.897 in x, so the wrap to step 0 jumps the focus back across the map
            // in a single frame.
            path.push_back({SIDE * (0.1f + 0.8f * t), SIDE * (0.5f + 0.4f * std::sin(6.2831853f * t)), -100});
        }
    }
    ~Scene() {
        EnvDestroy(env);
        WaterDestroy(water);
        GrDeviceDestroy(device);
        DdiRecReset();
    }
};

// Arg: the number of positioned environments (0 or 500).
void BM_EnvUpdate(benchmark::State &state) {
    Scene scene(uint32_t(state.range(0)));
    if (!scene.env) {
        state.SkipWithError("the environment did not load");
        return;
    }
    const MathVec3 view{0.6f, 0.8f, 0};
    uint32_t step = 0;
    for (auto _ : state) {
        EnvUpdate(scene.env, scene.water, 1.0f / 60, scene.path[step], view);
        step = (step + 1) % PATH_STEPS;
        benchmark::DoNotOptimize(scene.env->applied.fog.fogEnd);
    }
}
BENCHMARK(BM_EnvUpdate)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
