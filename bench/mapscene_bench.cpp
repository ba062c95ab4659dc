// Frames of the default map's world on the OpenGL back-end at 640 x 480: the
// sky with two layers and the upper dome, two cloud layers, water with its
// reflection pass and a running fireworks show, updated and gathered by the
// map's frame, beside the same frames drawing only the clear and the sky
// dome (arg 1).
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapint.h"
#include "engine/map/testsupport/envbuild.h"
#include "engine/map/testsupport/envcloudtest.h"
#include "engine/map/testsupport/envtest.h"
#include "engine/map/testsupport/mapdefaulttest.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t W = 640, H = 480;

// Two sky layers and two cloud layers: the global record and a circle
// around the camera's path, each overriding clouds and sky.
bool Build(CEnvironment *env, const char16_t *ramp, const char16_t *cloud, const char16_t *upper) {
    EnvSettings &g = env->envGlobal;
    g.clouds = {0.8f, 0.5f, 3000, 4, 0.5f, cloud};
    g.sky.skyValue0 = 0.5f;
    g.sky.skyValue2 = 0.5f;
    g.sky.layerTextures[0] = ramp;
    g.sky.layerTextures[1] = cloud;
    g.sky.layerTextures[2] = upper;
    g.sky.cloudScrollU = 0.2f;
    g.sky.cloudScrollV = 0.1f;
    g.sky.skyValue3 = 0.3f;
    g.sky.texture = cloud;
    g.sunAngle = 5.5f;
    g.light.sunIntensity = 1;
    g.light.ambientIntensity = 0.4f;
    g.fog.fogStart = 2000;
    g.fog.fogEnd = 20000;
    // Technique 4 asked for: bump, fresnel and the sun highlight.
    g.water.scalars[0] = 20;
    g.water.scalars[2] = 1;
    g.water.scalars[6] = 0.5f;
    g.water.scalars[7] = 1;
    g.water.scalars[8] = 0.2f;
    g.water.waterLevel = -50;
    EnvRecord *near = EnvTestAddCircle(env, MathVec2{3072, 3072}, 1000, 4000, ENV_GROUP_CLOUDS | ENV_GROUP_SKY);
    near->clouds = {0.6f, 0.5f, 5000, 8, 0.8f, cloud};
    near->sky.layerTextures[0] = cloud;
    near->sky.layerTextures[1] = ramp;
    return true;
}

void BM_MapScene(benchmark::State &state) {
    const bool skyOnly = state.range(0) != 0;
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetContext(1, 0);
    RandomSeed(1, 2);
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        PropContextSet(nullptr);
        PropContextDestroy(context);
        return;
    }
    {
        CEnvCloudTestFile ramp(0xFF4080C0), cloud(0x80FFFFFF), upper(0x60FFFFFF), spark(0xFFFFFFFF);
        MapVisInit();
        MapTestLoadDefault();
        CMapData *map = MapGetCurrent();
        MapRect rect{};
        MapGetRect(&rect);
        // The map's environment gives way to the rich one.
        EnvDestroy(map->environment);
        map->environment = EnvTestMake(
            rect, [&](CEnvironment *env) { return Build(env, ramp.Path(), cloud.Path(), upper.Path()); },
            map->terrain, map->water);
        EnvFireworksStart(map->environment, spark.Path(), spark.Path(), spark.Path(), spark.Path(), ramp.Path(),
                          nullptr, 0);
        MapPrefSet(1, 3);  // reflect everything

        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, float(W) / float(H), GR_PERSPECTIVE_HORIZONTAL);
        const MathVec3 up{0, 0, -1};
        float t = 0;
        uint32_t pixel = 0;
        auto frame = [&] {
            t += 1.0f / 60;
            const MathVec3 eye{2500 + 800 * std::cos(t * 0.3f), 2500 + 800 * std::sin(t * 0.3f), -300};
            const MathVec3 target{eye.x + 1000, eye.y + 600, -100};
            const float e[3] = {eye.x, eye.y, eye.z}, tg[3] = {target.x, target.y, target.z}, u[3] = {0, 0, -1};
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, e, tg, u);
            MathVec3 dir{};
            MapUpdate(1.0f / 60, eye, target, up, &dir);
            TArray<HGrModel> models;
            uint32_t clear = 0, colour = 0xFF000000;
            if (!skyOnly) {
                // The reflection is drawn into its target before the frame opens.
                MapRenderReflection(1.0f / 60, 0, nullptr);
                MapRenderScene(1.0f / 60, &models, nullptr, &clear, &colour);
            }
            pixel = GrTestGlFrame(device, 1, 1, colour, [&] {
                if (skyOnly) {
                    HGrModel dome = map->environment->sky.domeModels[0];
                    if (dome) {
                        GrModelArraySetFrustum(1, &dome);
                        GrDeviceRenderModels(device, 1, &dome, 0);
                    }
                    return;
                }
                GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
            })[0];
        };
        for (int i = 0; i < 3; ++i)
            frame();
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["technique"] = double(map->water->m_technique);
        MapTestUnload();
        MapVisShutdown();
    }
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTestGlDeviceDestroy(device);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_MapScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
