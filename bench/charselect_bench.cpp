// Character select on the software GL: the pre-game stage (the scenery models
// the data packer writes, under the stage's key light, light zone, fog, haze,
// bloom and wind, the orbiting camera in the select mode) with 8 stage models of
// the composite test world standing in the slots, one of them selected, and
// the 8 portrait cards (arg 1), beside the same scene without characters in
// the same run (arg 0; goal: at least half the frame rate). A frame is
// PregameFrame, the selector's portraits, PregameStageDraw and the carousel
// in front, then one pixel read back so that the GL work finishes inside the
// timing.
#include "base/os/exe/exefileq.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/cpsapi.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/services/postproc/postproc.h"
#include "ksdata/datastage.h"
#include "ui/char/charsummary.h"
#include "ui/char/testsupport/uicharstagetest.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharselector.h"
#include "ui/char/uicharstage.h"
#include "ui/uicardselect.h"
#include "ui/uipregamestage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr uint32_t CHARACTERS = 8;
constexpr uint32_t SELECT_CAMERA_MODE = 1;
constexpr float DT = 1.0f / 60;

// The scenery as the data packer writes it into the client's archive.
void WriteStage() {
    std::vector<DataFile> files;
    DataStageSceneryFiles(&files);
    for (const DataFile &f : files)
        MdlTestWriteStream(f.fileId, f.stream, f.bytes);
}

// Lets the composites build and their textures arrive.
void Settle() {
    for (int pass = 0; pass < 100 && !(CompositeIsIdle() && CpsTestSettleTextures()); ++pass) {
        CompositeUpdateAll();
        ExeFileTaskDrain();
    }
}

// Arg 0: the stage alone; arg 1: with the characters and their cards.
void BM_CharSelectFrame(benchmark::State &state) {
    const bool characters = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("kscharselectbench");
        // The stage models' idles draw from the context's random generator;
        // the archive is opened and closed outside it.
        PropContext *previous = PropContextGet();
        PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetContext(uint64_t(1) << 40, 1000);
        GrTextureLimitModifications(false);
        ModelSetKeepUnusedFiles(0);
        const CpsTestWorld world = CpsTestPutWorld();
        CompositeDataLoad(world.dataFileId);
        WriteStage();
        PostProcReset();
        PostProcInit();
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrameCreateRoot();
        const FrameId frame = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameSetRect(frame, {0, 0}, {float(W), float(H)});
        FrameLayoutUpdate();

        PregameStage stage;
        PregameStageInit(&stage, frame);
        PregameStageCreate(&stage);
        PregameStageSetAtmosphere();

        std::vector<CharStageModel *> slots;
        PregameStageCast cast;
        if (characters) {
            for (uint32_t i = 0; i < CHARACTERS; ++i) {
                CharStageModel *m = CharStageModelCreate();
                m->IncRef();
                // Both sexes and several body sizes, as an account's characters differ.
                CharStageTestDress(m, CharStageTestAppearance(i % 2, int32_t(i % 5) - 2));
                slots.push_back(m);
            }
            Settle();
            cast.slots = slots.data();
            cast.slotCount = CHARACTERS;
            cast.selected = slots[0];
            PregamePlaceMarker(&stage, cast.selected);
        }
        PregameSetCameraMode(&stage, SELECT_CAMERA_MODE, cast);

        // ---- Portrait cards ----
        // The selector's carousel fills the screen in front of the stage:
        // a card per character, each showing its portrait, rendered into
        // one of the selector's targets on render-begin (the frame system's
        // order: render-begin for the registered frames, then the stage, then
        // the carousel's own render).
        std::vector<CharSelectEntry> entries(slots.size());
        FrameId selector = 0, carousel = 0;
        if (characters) {
            selector = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, CHAR_SELECT_CHILD_SELECTOR, UiCharSelectorProc, 0,
                                   nullptr);
            FrameLayoutUpdate();
            carousel = FrameGetChild(selector, CHAR_SELECTOR_CHILD_CAROUSEL);
            for (uint32_t i = 0; i < slots.size(); ++i) {
                CharSelectEntry &e = entries[i];
                e.slotIndex = int32_t(i);
                const char16_t name[] = {u'C', u'a', u's', u't', char16_t(u'A' + i), 0};
                StrCopy(e.info.name, name, GC_NAME_CHARS);
                CharSummary summary;
                summary.appearance = CharStageTestAppearance(i % 2, int32_t(i % 5) - 2);
                summary.map = i;  // backdrops of several regions
                std::vector<uint8_t> bytes;
                CharSummaryWrite(summary, &bytes);
                std::memcpy(e.info.summary, bytes.data(), bytes.size());
                e.info.summaryBytes = uint32_t(bytes.size());
                const CharSelectSlotParam slot{&e, slots[i]};
                FrameSendMsg(selector, CHAR_SELECTOR_MSG_ADD, &slot, nullptr);
            }
            FrameSendMsg(selector, CHAR_SELECTOR_MSG_SELECT, entries[0].info.name, nullptr);
            FrameLayoutUpdate();
        }
        const uint32_t cards = CardSelectGetCardCount();

        uint32_t pixel = 0;
        auto frameOnce = [&] {
            const FrameMsgRenderBegin begin{DT};
            PregameFrame(&stage, DT, cast);
            if (selector)
                FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);  // registered by both
            PregameStageDraw(&stage, DT, cast);
            if (carousel) {
                const FrameMsgRender render{{0, 0, float(W), float(H)}, DT};
                IFrameSend(FrameLookup(carousel), FRAME_MSG_RENDER, &render, nullptr);
            }
            pixel = GrTestGlReadBack(device, 1, 1)[0];
        };
        // Warm-up: programs compile, targets and textures fill, and the
        // camera glides to its rest in the select mode (three seconds).
        for (int i = 0; i < 180; ++i) {
            frameOnce();
            if (i < 5)
                Settle();
        }
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["characters"] = double(slots.size());
        state.counters["cards"] = double(cards);
        // The selected character measures once its body is built: it is on the stage.
        float heights[2] = {}, height = 0;
        if (cast.selected)
            CharStageModelMeasure(cast.selected, heights, &height);
        state.counters["height"] = double(height);
        // What the last frame drew.
        state.counters["draws"] = double(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2));
        state.counters["triangles"] = double(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 2));
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

        if (selector)
            FrameDestroy(selector);
        for (CharStageModel *m : slots)
            m->DecRef();
        PregameStageDestroy(&stage);
        FrameDestroyRoot();
        FrameIdFlush();
        PostProcShutdown();
        CompositeTextureCacheClear();
        CompositeDataFree();
        ModelShutdown();
        CpsTestSettleTextures();
        ExeFileTaskDrain();
        PropContextSet(previous);
        PropContextDestroy(prop);
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_CharSelectFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
