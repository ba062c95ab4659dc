// Frames of 10,000 models from the graphics core through the render queue,
// the sort, the render pass and the draw batches of the device layer: into
// the recording back-end (models per second), and the same scene on the
// OpenGL back-end (llvmpipe when headless) at 1280x720 (frames per second).
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/record/dxrec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grgeobuild.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Draws one fixed scene through whichever back-end the given system factory creates. Scene sets up
// the device, light, shared box, materials and models; Frame submits them all, and Finish waits
// for the result. Both benchmarks draw a frame before timing, then ask Ready and skip the run if
// no device came up. Scene changes process-wide state such as the factory, driver procedure and
// transforms, so only one should exist at a time.
constexpr uint32_t MODELS = 10000;
constexpr uint32_t WIDTH = 1280;
constexpr uint32_t HEIGHT = 720;

// 10,000 small boxes over the view in a 125 x 80 grid, each with one of 16
// materials: opaque, lit and blended ones in their sort groups.
class Scene {
public:
    // The factory and driver procedure are installed before the device is created, so that it
    // comes up on the chosen back-end. The frame size is set before any drawing.
    explicit Scene(DxSystemFactory factory) {
        DxResetForTests();
        DxSetSystemFactory(factory);
        DxSetConfiguredVideoMemory(256ull << 20);
        GrLightSystemReset();
        GrTransformResetAll();
        GrDeviceSetDriverProc(DdiProc);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
        // The view rectangle matches the frame size, so one world unit covers one pixel. The depth
        // of 1000 leaves room for the farthest box, which ends at z = 498.
        const float rect[4] = {0, 0, float(WIDTH), float(HEIGHT)};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const uint32_t light = 0xFF808080, ambient = 0xFF202020;
        const float dir[3] = {0.3f, -0.4f, 0.866f};
        m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, &light, 1.0f);
        GrLightSetAmbient(m_light, &ambient, 1.0f);
        GrLightSetDirection(m_light, dir, false);

        GrTestMesh mesh = Box();
        m_geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                  mesh.indices.data(), 0);
        for (uint32_t i = 0; i < 16; ++i) {
            // Materials fall into four kinds of four each: remainder 3 is blended, 1 is lit, 0 and
            // 2 are plain opaque.
            const bool blended = i % 4 == 3, lit = i % 4 == 1;
            // Each material gets its own colour, with half alpha when blended: i = 1 gives
            // 0xFF0F0B07 and i = 3 gives 0x802D2115.
            const uint32_t argb = (blended ? 0x80000000 : 0xFF000000) | (i * 0x0F0B07 & 0xFFFFFF);
            const uint32_t op = blended ? 7 : 0;
            const uint32_t flags = lit ? GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE : 0;
            HGrTexture texture = GrTextureCreateSolid(&argb);
            m_materials.push_back(
                GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, blended ? 12 : 2 + i % 4));
            // Only the materials are kept for the life of the scene; the texture handle is given
            // up once its material is made.
            GrTextureClose(texture);
        }
        HandleRec *geometry = HandleToRec(m_geoset);
        for (uint32_t i = 0; i < MODELS; ++i) {
            // Neighbouring models differ in material, as the index runs 0, 7, 14, 5. Each material
            // ends up on 625 models.
            HGrModel model = GrModelCreate(1, &geometry, &m_materials[(i * 7) % 16], nullptr, nullptr);
            // The steps are 1280 / 125 and 720 / 80, both wider than the 8-unit box, so boxes do
            // not overlap on screen. Model 126 is in column 1, row 1, at (12.24, 11, 155).
            const float at[3] = {float(i % 125) * 10.24f + 2, float(i / 125) * 9.0f + 2, float(i % 97) * 5 + 10};
            // The push and pop bring the world matrix back to identity for the next model; without
            // them the offsets would add up. The model must take its transform between the two.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            GrModelSetTransform(model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetFrustum(model);
            m_models.push_back(model);
        }
    }
    // Models are closed before the materials and geoset they were built from. The driver procedure
    // and factory stay installed until the device has been destroyed.
    ~Scene() {
        for (HGrModel m : m_models)
            HandleClose(HandleToRec(m));
        for (HGrMaterial m : m_materials)
            HandleClose(HandleToRec(m));
        HandleClose(HandleToRec(m_geoset));
        HandleClose(HandleToRec(m_light));
        GrFrustumRelease();
        GrDeviceDestroy(m_device);
        GrDeviceSetDriverProc(nullptr);
        GrLightSystemReset();
        DxResetForTests();
        DxSetSystemFactory(nullptr);
    }
    // Submits the frame without waiting for it, so a timing that should cover the device's own
    // work must also call Finish.
    void Frame() {
        const uint32_t background = 0xFF000000;
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &background);
        GrDeviceRenderModels(m_device, MODELS, m_models.data(), 0);
        GrDeviceEndFrame(m_device);
    }
    // Waits for the device to finish what it was given (reads a pixel).
    void Finish() {
        uint32_t size[2] = {1, 1};
        uint32_t pixel = 0;
        GrDeviceReadBack(m_device, 0, size, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
    bool Ready() const {
        DxContext *context = DxGetContext(GrDeviceGetId(m_device));
        return context && context->device;
    }

private:
    // An 8x8x8 box of flat faces.
    static GrTestMesh Box() {
        GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_NORMAL);
        // Six faces with four corners each, 24 corners and 36 indices. Corners are added per face
        // because each face has its own normal.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                // The next two axes in cyclic order, so that u cross v points along the positive
                // axis; axis 1 gives u = 2 and v = 0.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                uint16_t corner[4];
                for (int k = 0; k < 4; ++k) {
                    GrTestVertex vert;
                    vert.pos[axis] = side ? 8.0f : 0.0f;
                    // Swapping the roles of u and v on the low side reverses the corner order.
                    // Both faces of an axis therefore wind the same way when seen from outside the
                    // box.
                    vert.pos[u] = order[k][side ? 0 : 1] ? 8.0f : 0.0f;
                    vert.pos[v] = order[k][side ? 1 : 0] ? 8.0f : 0.0f;
                    vert.normal[0] = vert.normal[1] = vert.normal[2] = 0;
                    vert.normal[axis] = side ? 1.0f : -1.0f;
                    corner[k] = mesh.Add(vert);
                }
                mesh.Triangle(corner[0], corner[1], corner[2]);
                mesh.Triangle(corner[0], corner[2], corner[3]);
            }
        return mesh;
    }

    // Raw handles owned by the scene and closed by hand in its destructor.
    HGrDevice m_device = nullptr;
    HGrLight m_light = nullptr;
    HGrGeoset m_geoset = nullptr;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrModel> m_models;
};

void BM_GrDrawModelsToRecord(benchmark::State &state) {
    DxRecReset();
    Scene scene(DxRecCreateSystem);
    scene.Frame();  // textures, shaders and buffers made once
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        // Clearing each time keeps the log from growing over the run and leaves just the last
        // frame in it for the check after the loop.
        DxRecClearLog();
        scene.Frame();
    }
    // Every model of the last frame reached the device as one draw.
    uint32_t draws = 0;
    // Searching backwards from position 0 can match only at the start of the line, so each line
    // adds 1 if it begins with the call's name and 0 otherwise.
    for (const std::string &line : DxRecGetLog())
        draws += line.rfind("DrawIndexedPrimitive", 0) == 0;
    if (draws != MODELS)
        state.SkipWithError("not every model was drawn");
    state.SetItemsProcessed(int64_t(state.iterations()) * MODELS);
    state.counters["models_per_s"] =
        benchmark::Counter(double(state.iterations()) * MODELS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GrDrawModelsToRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrDrawSceneOnGl(benchmark::State &state) {
    // A system is created and released only to find out whether OpenGL is available, so the
    // benchmark can be skipped before a scene is built on it.
    IDxSystem *probe = DxGlCreateSystem();
    if (!probe) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    probe->Release();
    Scene scene(DxGlCreateSystem);
    scene.Frame();
    // Waiting here keeps the first frame's outstanding work out of the first timed iteration.
    scene.Finish();
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        scene.Frame();
        // Reading a pixel back inside the loop makes each iteration include the drawing itself and
        // not just its submission.
        scene.Finish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GrDrawSceneOnGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
