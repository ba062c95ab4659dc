// The world map's view on the software GL.
// Opening: a map view created on the faction world with its satellite
// alpha, the first (synchronous) chunk pass over every chunk and frontiers
// from 60 control points (arg 1), beside reading and decoding the same
// world images alone with the image library in the same run (arg 0; goal:
// at most 1.5 times as slow).
// Panning: the frame system drawing an empty root with a map view on top
// that pans across the largest world at twice the zoom, chunks loading in
// the background, fading in and being evicted (arg 1), beside the frame
// system drawing the empty root alone (arg 0; goal: at least 0.8 of its
// frame rate). A frame ends with one pixel read back so that the GL work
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
#include "ui/game/map/mappos.h"
#include "ui/game/map/mapview.h"
#include "ui/game/map/testsupport/maptestworld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;
constexpr uint32_t FACTION_WORLD = 2, WIDE_WORLD = 0;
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

// 60 locations of the faction world, the west held by faction 0 and the
// east by faction 1.
void PlaceControlPoints(CMapTestWorld *testWorld) {
    for (uint32_t i = 0; i < CONTROL_POINTS; ++i) {
        ConstMission &m = testWorld->Mission(CMapTestWorld::WorldMission(FACTION_WORLD, i));
        m.world = FACTION_WORLD;
        m.mapX = int32_t(64 + (i % 10) * 96);
        m.mapY = int32_t(64 + (i / 10) * 160);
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
        WriteWorld(FACTION_WORLD);
        PlaceControlPoints(&testWorld);
        const std::vector<const char16_t *> files = WorldFiles(FACTION_WORLD);
        uint32_t models = 0;
        for (auto _ : state) {
            if (view) {
                CMapView mapView;
                MapViewCreate(&mapView, FACTION_WORLD, 0);
                const float rect[4] = {0, 0, 1024, 1024};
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
        WriteWorld(WIDE_WORLD);
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        FrameLayoutUpdate();

        // Half the screen in map units: the view shows 512 x 384 of the
        // 2048 x 1536 world and glides east and west across it.
        const ConstWorld &w = ConstWorldGetData(WIDE_WORLD);
        const float worldW = float(w.width), worldH = float(w.height);
        const float viewW = float(W) / 2, viewH = float(H) / 2;
        CMapView mapView;
        if (withMap) {
            MapViewCreate(&mapView, WIDE_WORLD, 0);
            MapViewSetTransparency(&mapView, 1);
        }
        float x = 0, dx = 6;
        uint32_t pixel = 0;
        auto frameOnce = [&] {
            const FrameMsgUpdate update{DT, DT, 0};
            FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
            FrameTimersAdvance(DT);
            FrameLayoutUpdate();
            const FrameMsgRenderBegin begin{DT};
            FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
            FrameContentUpdate(DT);
            FrCacheRender(DT);
            if (withMap) {
                x += dx;
                if (x < 0 || x + viewW > worldW)
                    dx = -dx;
                const float y = (worldH - viewH) / 2 + std::sin(x / 300) * 200;
                const float rect[4] = {x, y, x + viewW, y + viewH};
                MapViewSetVisibleRect(&mapView, rect);
                MapViewSetViewRect(&mapView, rect);
                MapViewTick(&mapView, DT);
                MapViewRender(&mapView);
            }
            FrameBroadcastSystemMsg(FRAME_MSG_RENDER_END, nullptr, nullptr);
            pixel = GrTestGlReadBack(device, 1, 1)[0];
            ExeFileTaskDrain();
        };
        for (int i = 0; i < 60; ++i)
            frameOnce();
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (withMap) {
            uint32_t loaded = 0;
            for (uint32_t cy = 0; cy < w.chunkCY; ++cy)
                for (uint32_t cx = 0; cx < w.chunkCX; ++cx) {
                    MapChunk *chunk = HashFindKey8(mapView.chunkCache.hash, cx, cy);
                    loaded += chunk && chunk->model ? 1 : 0;
                }
            state.counters["chunks_loaded"] = double(loaded);
            MapViewDestroy(&mapView);
        }
        GrDeviceFlush(device);
        chars.reset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_MapViewPan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
