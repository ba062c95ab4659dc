// The sex page of character creation on the software GL: both 256 x 512
// previews in their shared target and the two-card carousel drawn with them
// (arg 1), beside the chapter page's three-card carousel in the same run
// (arg 0; goal: at least 0.8 of its frame rate). The data here builds no
// character, so each preview is its picture alone, drawn again only when it
// changes. A
// frame is the render-begin broadcast the pages registered for, the
// carousel's own render, then one pixel read back so that the GL work
// finishes inside the timing. The card pictures are the data packer's.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/crsex.h"
#include "ui/uicardselect.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;

// The creation pages' card pictures and the carousel's art, as packed.
void WriteArt() {
    for (const auto list : {DataShellCardArtList, DataShellCreateCardArtList}) {
        uint32_t count = 0;
        const DataArt *art = list(&count);
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> bytes;
            if (DataShellDrawArt(art[i].fileId, &bytes))
                MdlTestWriteStream(art[i].fileId, 0, bytes);
        }
    }
}

// Arg 0: the chapter page; arg 1: the sex page with both previews.
void BM_CrSexFrame(benchmark::State &state) {
    const bool sex = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("kscrsexbench");
        PropContext *previous = PropContextGet();
        PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetContext(uint64_t(1) << 40, 1000);
        PrefInitialize();
        GrTextureLimitModifications(false);
        WriteArt();
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrameCreateRoot();
        const FrameId frame = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameSetRect(frame, {0, 0}, {float(W), float(H)});
        FrameLayoutUpdate();

        {
            CrContext context(0);
            context.SetRoleplay();
            const FrameId page = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, sex ? 8 : 3,
                                             sex ? CCrSexPage::Proc : CCrChapterPage::Proc,
                                             reinterpret_cast<uintptr_t>(&context), nullptr);
            FrameLayoutUpdate();
            const FrameId carousel = FrameGetChild(page, CR_PAGE_CHILD_CAROUSEL);
            const bool previews = sex && CrSexGetTarget(0) && CrSexGetTarget(1);
            if (sex && !previews)
                state.SkipWithError("no render targets on this device");

            uint32_t pixel = 0;
            auto frameOnce = [&] {
                const FrameMsgRenderBegin begin{DT};
                FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
                const FrameMsgRender render{{0, 0, float(W), float(H)}, DT};
                IFrameSend(FrameLookup(carousel), FRAME_MSG_RENDER, &render, nullptr);
                pixel = GrTestGlReadBack(device, 1, 1)[0];
            };
            // Warm-up: programs compile, pictures arrive, the cards fade in.
            for (int i = 0; i < 120; ++i) {
                frameOnce();
                ExeFileTaskDrain();
            }
            for (auto _ : state)
                frameOnce();
            benchmark::DoNotOptimize(pixel);
            state.counters["cards"] = double(CardSelectGetCardCount());
            state.counters["previews"] = previews ? 2.0 : 0.0;
            state.counters["draws"] = double(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2));
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            FrameDestroy(page);
        }
        FrameDestroyRoot();
        FrameIdFlush();
        PrefDestroy();
        ModelShutdown();
        ExeFileTaskDrain();
        PropContextSet(previous);
        PropContextDestroy(prop);
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_CrSexFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
