// Particle clouds: one step of 100,000 live particles (drag, gravity and a
// bouncing ground plane) per iteration at 60 steps a second, the emitters
// off so the population stays the same.
#include "base/rtl/rtlrand.h"
#include "engine/gr/grcloud.h"

#include <benchmark/benchmark.h>

namespace {

// Times updates of a cloud whose particles are written straight into its array. After the loop the
// particle count is checked, so a run that lost some is reported as an error and not as a faster
// result.
constexpr uint32_t PARTICLES = 100000;

void BM_CloudUpdate(benchmark::State &state) {
    const float force[3] = {0, 0, 0}, gravity[3] = {0, 0, -9.8f};
    HGrCloud cloud = GrCloudCreate(0, 0.5f, force, gravity, 0.2f, {1e6f, 1e6f}, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    const float ground[1][4] = {{0, 0, 1, 0}};
    const uint32_t bounce = GR_CLOUD_OBSTACLE_BOUNCE;
    const float damping = 0.3f;
    GrCloudSetObstacles(cloud, 1, ground, &bounce, &damping);
    CIGrCloud *c = IGrCloudFromHandle(cloud);
    // A fixed seed gives every run the same starting particles.
    RandSeed(1);
    // Maps 0 to 32767 onto 0 to 1, so particles start within 50 of the centre in x and y and at or
    // above the ground plane.
    auto unit = [] { return float(Rand()) / 32767.0f; };
    for (uint32_t i = 0; i < PARTICLES; ++i) {
        GrCloudParticle p{};
        p.position[0] = 100 * unit() - 50;
        p.position[1] = 100 * unit() - 50;
        p.position[2] = 20 * unit();
        p.velocity[0] = 4 * unit() - 2;
        p.velocity[1] = 4 * unit() - 2;
        p.velocity[2] = 8 * unit();
        p.acceleration[2] = gravity[2];
        p.inverseMass = 1;
        // At 1/60 a step this lasts about 60 million steps, which keeps particles from expiring
        // during the run.
        p.lifetime = 1e6f;
        c->m_particleArray.Add(p);
    }
    for (auto _ : state) {
        uint32_t alive = GrCloudUpdate(cloud, 1.0f / 60, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(alive);
    }
    if (c->m_particleArray.Count() != PARTICLES)
        state.SkipWithError("particles died");
    state.SetItemsProcessed(int64_t(state.iterations()) * PARTICLES);
    HandleClose(HandleToRec(cloud));
    RandSeed(1);
}
BENCHMARK(BM_CloudUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
