// The world map screen on the software GL: a 1024 x 768 screen showing a
// world of 8 x 6 chunks (a test world in place of the built-in world 0)
// with 150 location tags, zooming out to the overview and back in without
// pause (arg 1), beside the frame system drawing the empty root alone
// (arg 0). Arg 1 also measures the empty root in the same run and reports
// its frame rate over that one as "ratio" (goal: at least 0.8). A frame ends
// with one pixel read back so that the GL work finishes inside the timing.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/maptag.h"
#include "ui/game/map/testsupport/maptestworld.h"
#include "ui/game/map/worldmap.h"

#include "benchframe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;
constexpr uint32_t WORLD = 0;
constexpr uint32_t MISSION = 5;
constexpr uint32_t TAGS = 150;
constexpr int WARM_FRAMES = 60, EMPTY_FRAMES = 240;

const char16_t *const NO_TILES[48] = {};
const ConstWorldOverride LARGE_WORLD = {{0, 8, 6, 1, 1, 512, 1, 1, 0, 0, 4096, 3072},
                                        {{48, NO_TILES}, {1, NO_TILES}, {1, NO_TILES}}};

void RunFrame(HGrDevice device, uint32_t *pixel) {
    const FrameMsgTick tick{DT, DT};
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    *pixel = BenchFrameDraw(device, DT);
    ExeFileTaskDrain();
}

double EmptyRootFps(HGrDevice device) {
    uint32_t pixel = 0;
    for (int i = 0; i < WARM_FRAMES; ++i)
        RunFrame(device, &pixel);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < EMPTY_FRAMES; ++i)
        RunFrame(device, &pixel);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(pixel);
    return EMPTY_FRAMES / took.count();
}

void BM_WorldMapZoom(benchmark::State &state) {
    const bool withMap = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("ksworldmapzoom");
        auto chars = std::make_unique<CharCliTestWorld>();
        CMapTestWorld testWorld;
        ConstWorldUseData(WORLD, &LARGE_WORLD);
        GmContextCreate();
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        // Tag pictures: close view list 11, overview lists 1 and 2.
        CMapTestWorld::WriteImage(LOCATION_IMAGE_LIST_TABLE[11].artFile, 0xFFC08040, 128, 64);
        CMapTestWorld::WriteImage(LOCATION_IMAGE_LIST_TABLE[1].artFile, 0xFF40C080, 128, 128);
        CMapTestWorld::WriteImage(LOCATION_IMAGE_LIST_TABLE[2].artFile, 0xFF4080C0, 128, 128);
        ConstMission &here = testWorld.Mission(MISSION);
        here.world = WORLD;
        here.mapRectAlt = {1800, 1300, 2300, 1700};
        // 150 towns spread over the world in a 15 x 10 grid.
        for (uint32_t i = 0; i < TAGS; ++i) {
            const uint32_t id = CMapTestWorld::WorldMission(WORLD, 10 + i);
            ConstMission &m = testWorld.Mission(id);
            m.world = WORLD;
            m.type = 1;
            m.mapX = int32_t(150 + (i % 15) * 260);
            m.mapY = int32_t(150 + (i / 15) * 280);
            m.nameId = 687;
            m.locationBit = MISSION_LOCATION_BIT_NONE;
            CharCliMissionBits4()->BitArraySetBit(id);
        }
        MissionCliContext *mission = MissionCliContextGet();
        const uint32_t saved[2] = {mission->missionId, mission->map};
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_GAME;
        WorldMapResetLastPosition();
        const double emptyFps = withMap ? EmptyRootFps(device) : 0;
        FrameId screen = 0;
        CWorldMap *worldMap = nullptr;
        if (withMap) {
            screen = FrameCreate(FrameGetRoot(), 0xa0, 133, WorldMapProc, WORLD, nullptr);
            FrameSetRect(screen, {0, 0}, {float(W), float(H)});
            worldMap = WorldMapGet(screen);
        }
        FrameLayoutAll();
        FrameLayoutUpdate();
        uint32_t pixel = 0;
        auto frameOnce = [&] {
            // Zoom in from the overview at the middle, out again once close.
            if (worldMap && worldMap->state == WORLD_MAP_STATE_OVERVIEW) {
                const FrameMsgMouse press{0, 0, 0.1f, -0.1f, 0, 1, 0};
                IFrameSend(FrameLookup(screen), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
            } else if (worldMap && worldMap->state == WORLD_MAP_STATE_CLOSE) {
                worldMap->ZoomOut();
            }
            RunFrame(device, &pixel);
        };
        for (int i = 0; i < WARM_FRAMES; ++i)
            frameOnce();
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (withMap) {
            state.counters["empty_fps"] = emptyFps;
            state.counters["ratio"] = benchmark::Counter(double(state.iterations()) / emptyFps,
                                                         benchmark::Counter::kIsRate);
        }
        if (screen)
            FrameDestroy(screen);
        GrDeviceFlush(device);
        mission->missionId = saved[0];
        mission->map = saved[1];
        GmContextDestroy();
        ConstWorldUseData(WORLD, nullptr);
        chars.reset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_WorldMapZoom)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
