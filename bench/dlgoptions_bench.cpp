// Opening the options window in the game: the version line, the page
// control and all five pages built (the key page's list of actions and the
// graphics page's mode list, from a display of 84 modes, with them) and one
// layout pass, on the recording device; closing it is left out of the timing.
// The figure is read against one 60 Hz frame (16.7 ms), reported beside it.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/dlgoptions.h"
#include "ui/uidefs.h"
#include "ui/uilanguage.h"

#include "benchheadless.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr double FRAME_MS = 1000.0 / 60;

// The Game frame's answer: in the game, so every page is built.
int32_t StateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_GET_UI_STATE);
    if (hdr->msgId == UI_MSG_GET_UI_STATE) {
        *static_cast<uint32_t *>(out) = UI_STATE_GAME;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t CountFrames(FrameId frame) {
    uint32_t n = 1;
    for (FrameId c = FrameGetRelation(frame, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(frame, FRAME_RELATION_NEXT_CHILD, c))
        n += CountFrames(c);
    return n;
}

// A display's modes as a common monitor lists them: every size at 16 and 32
// bits and three rates (the page keeps the 32-bit ones from 800 x 600 up).
std::vector<DdiRecMode> DisplayModes() {
    const uint32_t sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                 {1280, 800},  {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                 {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};
    std::vector<DdiRecMode> modes;
    for (const auto &size : sizes)
        for (uint32_t bits : {16u, 32u})
            for (uint32_t rate : {60u, 75u, 144u})
                modes.push_back({size[0], size[1], bits, rate});
    return modes;
}

void BM_OptionsOpen(benchmark::State &state) {
    const std::vector<DdiRecMode> modes = DisplayModes();
    DdiRecReset();
    DdiRecSetModes(modes.data(), uint32_t(modes.size()));
    GrDeviceSetDriverProc(DdiRecProc);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 1000);
    PrefInitialize();
    GcApiTestSetAccountTerritory(0);
    UiLanguageReset();
    BenchHeadlessFrames(W, H);
    const FrameId game = FrameCreate(0, 0, 0, StateProc, 0, nullptr);
    FrameSetRect(game, {0, 0}, {float(W), float(H)});
    FrameLayoutUpdate();

    uint32_t children = 0;
    for (auto _ : state) {
        const FrameId window =
            FrameCreate(game, FRAME_STYLE_POPUP, DLG_OPTIONS_CHILD_VERSION, DlgOptionsProc, 0, u"Options");
        FramePushClass(window, UiCtlDlgProc, 0);
        FrameSetRect(window, {192, 144}, {640, 480});
        FrameLayoutUpdate();
        state.PauseTiming();
        children = CountFrames(window);
        FrameDestroy(window);
        FrameIdFlush();
        TextFlushBuffers();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = FRAME_MS;
    state.counters["window_frames"] = double(children);

    FrameDestroyRoot();
    FrameIdFlush();
    FrameFontResetAll();
    UiLanguageReset();
    PrefDestroy();
    ExeFileTaskDrain();
    PropContextSet(previous);
    PropContextDestroy(prop);
    GrDeviceDestroy(device);
    GrDeviceSetDriverProc(nullptr);
}
BENCHMARK(BM_OptionsOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
