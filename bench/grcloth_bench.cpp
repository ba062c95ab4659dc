// Cloth steps: a 32 x 32 sheet pinned along its top row, held by its
// horizontal and vertical neighbour constraints, falling under gravity with
// 8 relaxation passes a step, a sphere collider in its way.
#include "engine/gr/grcloth.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestmat.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times single simulation steps of one cloth sheet. The setup lays out a grid of vertices,
// triangles and distance constraints, adds the collider, and makes a model to pass to the step.
// The same cloth is stepped throughout and is not put back to its starting shape between
// iterations.
constexpr uint32_t SIDE = 32;

void BM_GrClothStep32x32(benchmark::State &state) {
    DdiRecReset();
    DdiRecSetLogging(false);
    GrTransformResetAll();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;
    std::vector<float> rest;
    for (uint32_t y = 0; y < SIDE; ++y) {
        for (uint32_t x = 0; x < SIDE; ++x) {
            // Five floats per vertex: a position in the y = 0 plane, reaching down to z = -3.1,
            // then the grid position divided by 32.
            vertices.insert(vertices.end(), {float(x) * 0.1f, 0, -float(y) * 0.1f, float(x) / SIDE, float(y) / SIDE});
            uint16_t i = uint16_t(y * SIDE + x);
            // Linking only to the right and lower neighbours lists each pair once, 2 * 31 * 32 =
            // 1984 in all. Each pair needs its rest length pushed at the same time, since the two
            // arrays are matched by position; 0.1 equals the grid spacing, so the sheet starts
            // unstretched.
            if (x + 1 < SIDE) {
                pairs.insert(pairs.end(), {i, uint16_t(i + 1)});
                rest.push_back(0.1f);
            }
            if (y + 1 < SIDE) {
                pairs.insert(pairs.end(), {i, uint16_t(i + SIDE)});
                rest.push_back(0.1f);
            }
            // Two triangles per cell; vertex 0 gives 0, 1, 32 and 1, 33, 32. The last row and
            // column start no cell.
            if (x + 1 < SIDE && y + 1 < SIDE)
                indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + SIDE), uint16_t(i + 1),
                                               uint16_t(i + SIDE + 1), uint16_t(i + SIDE)});
        }
    }
    std::vector<uint32_t> groups(SIDE, 0);
    HGrCloth cloth = GrClothCreate(1, SIDE * SIDE, vertices.data(), uint32_t(indices.size()), indices.data(), SIDE,
                                   groups.data(), 0, nullptr, 0, nullptr, GR_CLOTH_NORMALIZE);
    // The flat index list is read as pairs, so the count comes from the rest lengths and not from
    // the list's own size, which is twice as large.
    GrClothSetConstraints(cloth, 0, uint32_t(rest.size()), reinterpret_cast<const uint16_t(*)[2]>(pairs.data()),
                          rest.data());
    // The centre is 0.5 off the sheet's plane and the radius is 0.8, so the sphere already cuts
    // the starting sheet.
    const float centre[3] = {1.5f, 0.5f, -2}, axis[3] = {0, 0, 1};
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 0, centre, axis, 0.8f);
    HGrMaterial material = GrTestMaterialCreate({1, 0, 2, 0, 4}, 1, 1);
    HandleRec *geometry = HandleToRec(cloth);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    const float gravity[3] = {0, 0, -9.8f};
    for (auto _ : state)
        GrClothSimulate(cloth, 1.0f / 30, 8, model, 0, gravity, 0.2f);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    HandleClose(HandleToRec(model));
    HandleClose(HandleToRec(cloth));
    HandleClose(HandleToRec(material));
    GrDeviceDestroy(device);
    DdiRecReset();
}
BENCHMARK(BM_GrClothStep32x32);

}  // namespace
