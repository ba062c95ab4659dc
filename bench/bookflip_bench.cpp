// A page-flip book of 18 pages on the software GL: arg 1 turns its pages
// continuously (a new turn starts as soon as the last one settles, forward
// to the end, then back), arg 0 is the same book standing open. Arg 1
// measures the open book in the same run and reports its own frame rate
// over that one as "ratio" (goal: at least 0.8), with the turns it made.
// A frame is one tick of the smoothed clock and one drawn frame ending in a
// pixel read back, so that the GL work finishes inside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constitembook.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/booksheet.h"

#include "benchframe.h"

namespace {

constexpr uint32_t W = 640, H = 480;
constexpr float DT = 1.0f / 60;
constexpr uint32_t BOOK = 8, ITEM = 500;  // 18 pages
constexpr int WARM_FRAMES = 30, OPEN_FRAMES = 600;

void Quiet(uint32_t) {}

class BookBenchEnv : public CtlTest {
public:
    void TestBody() override {}
    void Up(HGrDevice device) {
        SetUp();
        FrCacheSetDevice(device);
        world = std::make_unique<CharCliTestWorld>();
        BkBookSetSoundProc(Quiet);
        ItemCliOnBasic(ItemCliBasic{ITEM, 1000, uint8_t(ITEM_TYPE_BOOK), 0, 0, 0, 0, 0, 0});
        const uint32_t mods[] = {(647u << 20) | BOOK, (648u << 20) | 0x3FFFF};
        ItemCliOnDetail(ITEM, 0, 1, TextEncodeId(9500), mods, 2);
        BkContextCreate();
        const ConstItemBookDef &row = ConstItemGetBookDef(BOOK);
        BkContext *c = BkContextGet();
        c->itemId = ITEM;
        c->book = BOOK;
        c->bookDef = {row.flags, row.coverFileId, row.descriptionId, row.bookType,
                      uint32_t(row.pageTerm - row.pageStart) + 1, 0x3FFFF};
        book = Make(BkBookProc, 0x200, {64, 15, 64 + BK_BOOK_WIDTH, 15 + BK_BOOK_HEIGHT});
        Send(book, BK_BOOK_MSG_OPEN, nullptr);
        BkBookGoToPage(BkBookGet(book), 1, true);
    }
    void Down() {
        FrameDestroy(book);
        BkArtFree();
        BkContextDestroy();
        BkBookSetSoundProc(nullptr);
        world.reset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
        TearDown();
    }
    // One frame; a turning book starts its next turn once idle.
    uint32_t Frame(HGrDevice device, bool turning) {
        BkBook *b = BkBookGet(book);
        if (turning && b->position == b->target && b->m_pageFront == b->m_pageTarget) {
            if (b->m_pageFront + 1 == b->m_pageCount)
                forward = false;
            else if (b->m_pageFront <= 1)
                forward = true;
            BkBookGoToPage(b, forward ? b->m_pageFront + 1 : b->m_pageFront - 1, false);
            ++turns;
        }
        const FrameMsgTick tick{DT, DT};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        return BenchFrameDraw(device, DT);
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId book = 0;
    bool forward = true;
    uint32_t turns = 0;
};

double OpenBookFps(HGrDevice device) {
    BookBenchEnv env;
    env.Up(device);
    uint32_t pixel = 0;
    for (int i = 0; i < WARM_FRAMES; ++i)
        pixel = env.Frame(device, false);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < OPEN_FRAMES; ++i)
        pixel = env.Frame(device, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(pixel);
    env.Down();
    return OPEN_FRAMES / took.count();
}

void BM_BookFlip(benchmark::State &state) {
    const bool turning = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    const double openFps = turning ? OpenBookFps(device) : 0;
    {
        BookBenchEnv env;
        env.Up(device);
        uint32_t pixel = 0;
        for (int i = 0; i < WARM_FRAMES; ++i)
            pixel = env.Frame(device, turning);
        env.turns = 0;
        for (auto _ : state)
            pixel = env.Frame(device, turning);
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (turning) {
            state.counters["open_fps"] = openFps;
            state.counters["ratio"] =
                benchmark::Counter(double(state.iterations()) / openFps, benchmark::Counter::kIsRate);
            state.counters["turns"] = double(env.turns);
        }
        GrDeviceFlush(device);
        env.Down();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_BookFlip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
