// The world map's view on the software GL.
// Opening: a map view created on a faction world of 8 x 6 chunks (a test
// world in place of the built-in world 2) with its satellite
// alpha, the first (synchronous) chunk pass over every chunk and frontiers
// from 60 control points (arg 1), beside reading and decoding the same
// world images alone with the image library in the same run (arg 0; goal:
// at most 1.5 times as slow).
// Panning: the frame system drawing a 1024 x 768 screen with the map window
// at the dialog's default placement (800 x 600), its camera panning across
// the same world, chunks loading in the background, fading in and being
// evicted (arg 1), beside the frame system drawing the empty root alone
// (arg 0; goal: at least 0.8 of its frame rate). A frame ends with one pixel read back so that the GL work
// finishes inside the timing.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/mapwindow.h"
#include "ui/game/map/mapview.h"
#include "ui/game/map/testsupport/maptestworld.h"

#include "benchframe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;
constexpr uint32_t FACTION_WORLD = 2;
constexpr uint32_t MISSION = 5;
constexpr uint32_t CHUNK_TEXELS = 256, PARCHMENT_TEXELS = 512;
constexpr uint32_t CONTROL_POINTS = 60;

// A DXT1 picture in the game's own texture format, shaded left to right so
// that its blocks differ.
void WriteAtex(const char16_t *path, uint32_t texels, uint32_t argb) {
    if (!path)
        return;
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {texels, texels}, 1, nullptr);
    auto *p = static_cast<uint32_t *>(pixels[0]);
    for (uint32_t y = 0; y < texels; ++y)
        for (uint32_t x = 0; x < texels; ++x)
            p[y * texels + x] = argb ^ ((x * 255 / texels) << 8 | (y * 255 / texels));
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT1, {texels, texels}, 1, nullptr);
    GrImageBlt(bits, nullptr, GR_FORMAT_DXT1, pixels, nullptr, GR_FORMAT_ARGB8888, {texels, texels}, 1, 0);
    ImgByteArray data;
    GrImageWrite(&data, u"image.atex", bits, nullptr, GR_FORMAT_DXT1, {texels, texels}, 1);
    GrImageFree(pixels);
    GrImageFree(bits);
    CMapTestWorld::WriteBytes(ExtractArchiveFileId(path, nullptr),
                              std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count()));
}

// The opened world: 8 x 6 chunks of 512 map units, 4 x 3 parchment tiles and
// one satellite tile, its tiles at file ids of the bench's own.
class CLargeWorld {
public:
    CLargeWorld() {
        const uint32_t counts[3] = {8 * 6, 4 * 3, 1};
        for (uint32_t s = 0, id = 700000; s < 3; ++s) {
            for (uint32_t t = 0; t < counts[s]; ++t, ++id) {
                m_paths[s].emplace_back(3, u'\0');
                BuildArchiveFilePath(id, m_paths[s].back().data());
            }
            for (const std::u16string &path : m_paths[s])
                m_files[s].push_back(path.c_str());
            m_override.files[s] = {counts[s], m_files[s].data()};
        }
        m_override.data = {0, 8, 6, 4, 3, 512, 1, 1, 0, 0, 4096, 3072};
        ConstWorldUseData(FACTION_WORLD, &m_override);
    }
    ~CLargeWorld() { ConstWorldUseData(FACTION_WORLD, nullptr); }
    CLargeWorld(const CLargeWorld &) = delete;
    CLargeWorld &operator=(const CLargeWorld &) = delete;

private:
    std::vector<std::u16string> m_paths[3];
    std::vector<const char16_t *> m_files[3];
    ConstWorldOverride m_override{};
};

// The world's images (chunk and parchment pictures in the game's texture
// format, satellite DXT3), the ramp and a black pattern; the explored grid
// with every third cell explored.
void WriteWorld(uint32_t world) {
    CMapTestWorld::WriteWorld(world, 0xFF2080E0, 0xFFE0C080, 0xFF406040);
    const ConstWorld &c = ConstWorldGetData(world);
    for (uint32_t y = 0; y < c.chunkCY; ++y)
        for (uint32_t x = 0; x < c.chunkCX; ++x)
            WriteAtex(ConstWorldMapGetChunkFile(world, {x, y}), CHUNK_TEXELS, 0xFF2080E0);
    for (uint32_t y = 0; y < c.parchmentCY; ++y)
        for (uint32_t x = 0; x < c.parchmentCX; ++x)
            WriteAtex(ConstWorldMapGetParchmentFile(world, {x, y}), PARCHMENT_TEXELS, 0xFFE0C080);
    CMapTestWorld::WriteImage(MAP_CHUNK_RAMP_FILE, 0x80808080, 16, 16);
    CMapTestWorld::WriteImage(MAP_VIEW_FILE_PATTERN, 0xFF000000, 16, 16);
    const ConstWorld &w = ConstWorldGetData(world);
    const uint32_t cellsX = w.chunkCX * 16, cellsY = w.chunkCY * 16;
    CMapTestWorld::SetExplored(cellsX, cellsY);
    for (uint32_t y = 0; y < cellsY; ++y)
        for (uint32_t x = 0; x < cellsX; ++x)
            if ((x + y) % 3 == 0)
                CMapTestWorld::Explore(x, y);
}

// 60 locations spread over the 4096 x 3072 faction world, the west held by
// faction 0 and the east by faction 1.
void PlaceControlPoints(CMapTestWorld *testWorld) {
    for (uint32_t i = 0; i < CONTROL_POINTS; ++i) {
        ConstMission &m = testWorld->Mission(CMapTestWorld::WorldMission(FACTION_WORLD, i));
        m.world = FACTION_WORLD;
        m.mapX = int32_t(200 + (i % 10) * 400);
        m.mapY = int32_t(250 + (i / 10) * 500);
        m.mapDisplayState = (i % 10) < 5 ? 0 : 1;
    }
}

// The world's image files, as the view opens them.
std::vector<const char16_t *> WorldFiles(uint32_t world) {
    const ConstWorld &w = ConstWorldGetData(world);
    std::vector<const char16_t *> paths;
    for (uint32_t y = 0; y < w.chunkCY; ++y)
        for (uint32_t x = 0; x < w.chunkCX; ++x)
            paths.push_back(ConstWorldMapGetChunkFile(world, {x, y}));
    for (uint32_t y = 0; y < w.parchmentCY; ++y)
        for (uint32_t x = 0; x < w.parchmentCX; ++x)
            paths.push_back(ConstWorldMapGetParchmentFile(world, {x, y}));
    for (uint32_t y = 0; y < w.satelliteCY; ++y)
        for (uint32_t x = 0; x < w.satelliteCX; ++x)
            paths.push_back(ConstWorldMapGetSatelliteFile(world, {x, y}));
    std::vector<const char16_t *> files;
    for (const char16_t *path : paths)
        if (path && FileExistsPath(nullptr, path))
            files.push_back(path);
    return files;
}

void BM_MapViewOpen(benchmark::State &state) {
    const bool view = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("ksmapviewbench");
        CharCliTestWorld chars;
        CMapTestWorld testWorld;
        CLargeWorld largeWorld;
        WriteWorld(FACTION_WORLD);
        PlaceControlPoints(&testWorld);
        const std::vector<const char16_t *> files = WorldFiles(FACTION_WORLD);
        uint32_t models = 0;
        for (auto _ : state) {
            if (view) {
                CMapView mapView;
                MapViewCreate(&mapView, FACTION_WORLD, 0);
                const float rect[4] = {0, 0, 4096, 3072};
                MapViewSetVisibleRect(&mapView, rect);
                MapViewSetViewRect(&mapView, rect);
                models = mapView.frontierModels.Count();
                MapViewDestroy(&mapView);
                GrDeviceFlush(device);
            } else {
                // Read from the archive and decoded, as the view reads them.
                for (const char16_t *path : files) {
                    ImgBits bits = nullptr;
                    if (GrImageLoad(path, &bits, nullptr, nullptr, nullptr, nullptr))
                        GrImageFree(bits);
                }
            }
        }
        state.counters["images"] = double(files.size());
        state.counters["frontier_models"] = double(models);
        ExeFileTaskDrain();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_MapViewOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapViewPan(benchmark::State &state) {
    const bool withMap = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("ksmapviewpan");
        auto chars = std::make_unique<CharCliTestWorld>();
        CMapTestWorld testWorld;
        CLargeWorld largeWorld;
        WriteWorld(FACTION_WORLD);
        PlaceControlPoints(&testWorld);
        GmContextCreate();
        CMapTestCurrent map;
        map.Install({0, 0, 9600, 9600});
        // The player stands in a mission of the large world; the camera may
        // roam the whole world.
        ConstMission &m = testWorld.Mission(MISSION);
        m.world = FACTION_WORLD;
        m.mapRectAlt = {1800, 1300, 2300, 1700};
        MissionCliContext *mission = MissionCliContextGet();
        const uint32_t saved[2] = {mission->missionId, mission->map};
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_GAME;
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        FrameId window = 0;
        CMapWindow *mapWindow = nullptr;
        if (withMap) {
            // The dialog's default placement on the 1024 x 768 screen.
            window = FrameCreate(FrameGetRoot(), 0, 1, MapWindowProc, 0, u"MapWindow");
            FrameSetRect(window, {112, 84}, {800, 600});
            mapWindow = MapWindowGet(window);
        }
        FrameLayoutAll();
        FrameLayoutUpdate();

        const ConstWorld &w = ConstWorldGetData(FACTION_WORLD);
        const float worldW = float(w.width), worldH = float(w.height);
        float x = worldW / 2, dx = 8;
        uint32_t pixel = 0;
        auto frameOnce = [&] {
            if (mapWindow) {
                x += dx;
                if (x < 400 || x > worldW - 400)
                    dx = -dx;
                const float centre[2] = {x, worldH / 2 + std::sin(x / 300) * 600};
                mapWindow->camera->SetCentre(centre, true);
            }
            const FrameMsgUpdate update{DT, DT, 0};
            FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
            pixel = BenchFrameDraw(device, DT);
            ExeFileTaskDrain();
        };
        for (int i = 0; i < 60; ++i)
            frameOnce();
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (window)
            FrameDestroy(window);
        GrDeviceFlush(device);
        mission->missionId = saved[0];
        mission->map = saved[1];
        map.Remove();
        GmContextDestroy();
        chars.reset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_MapViewPan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
