// A grid of 300 skill icons (20 x 15, 48 units each) on the software GL,
// each with a running recharge sweep, drawn from a warm icon cache (arg 1),
// beside 300 plain textured quads of the same icons in the same run (arg 0;
// goal: at least 0.5 of their frame rate). A frame is one tick (the sweeps
// advance and rewrite their fans), the content update, the render cache's
// draw and one pixel read back so that the GL work finishes inside the
// timing. The art is the data packer's.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/testsupport/constskilltable.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/game/controls/gmctlskimage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;
constexpr uint32_t COLUMNS = 20, ROWS = 15, ICONS = 30;
constexpr float SIDE = 48, STEP = 50;
constexpr uint32_t FIRST_SKILL = 100, FIRST_ICON_FILE = 0x9100;

void WriteArt() {
    uint32_t count = 0;
    const DataArt *art = DataShellGameSkillArtList(&count);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> bytes;
        if (DataShellDrawArt(art[i].fileId, &bytes))
            MdlTestWriteStream(art[i].fileId, 0, bytes);
    }
    for (uint32_t i = 0; i < ICONS; ++i) {
        DataImage icon = DataImageCreate(64, 64, 0xFF000000 | (i * 0x070B0D));
        DataImageFillRect(&icon, 8, 8, 48, 48, 0xFF000000 | (i * 0x0D0B07));
        std::vector<uint8_t> bytes;
        DataArtBuild(icon, &bytes);
        MdlTestWriteStream(FIRST_ICON_FILE + i, 0, bytes);
    }
}

// The reference: one textured quad of an icon file.
int32_t PlainIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & (1u << 5))) {
        char16_t path[3];
        BuildArchiveFilePath(FIRST_ICON_FILE + uint32_t(FrameGetUserData(hdr->frameId)), path);
        const FrameRect r = static_cast<const FrameMsgPaint *>(msg)->client;
        FrameContentAddArt(hdr->frameId, &r, path, {64, 64}, {4, 4}, {56, 56}, 7, 0, 5, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

void BM_SkillImageFrame(benchmark::State &state) {
    const bool skills = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("ksgmskimagebench");
        PropContext *previous = PropContextGet();
        PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetContext(uint64_t(1) << 40, 1000);
        PrefInitialize();
        GrTextureLimitModifications(false);
        WriteArt();
        CTestSkillTable table;
        for (uint32_t i = 0; i < ICONS; ++i)
            table.Add(FIRST_SKILL + i, 1).iconFileId = FIRST_ICON_FILE + i;
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        FrameCreateRoot();
        GmCtlSkillImageCacheAcquire();  // as the Game frame holds it
        std::vector<FrameId> frames;
        for (uint32_t i = 0; i < COLUMNS * ROWS; ++i) {
            const FrameId f = FrameCreate(0, 0, int32_t(i), skills ? GmCtlSkillImageProc : PlainIconProc, 0, nullptr);
            FrameSetRect(f, {12 + float(i % COLUMNS) * STEP, 10 + float(i / COLUMNS) * STEP}, {SIDE, SIDE});
            FrameSetUserData(f, int32_t(i % ICONS));
            if (skills) {
                FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_SKILL,
                             reinterpret_cast<const void *>(uintptr_t(FIRST_SKILL + i % ICONS)), nullptr);
                // Long recharges: the sweeps run through the whole measurement.
                const GmCtlSkillImageRecharge r{1000.0f + float(i), 1500.0f};
                FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &r, nullptr);
            }
            frames.push_back(f);
        }
        uint32_t pixel = 0;
        auto frameOnce = [&] {
            const FrameMsgTick tick{DT, DT};
            FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
            FrameLayoutUpdate();
            FrameContentUpdate(DT);
            FrCacheRender(DT);
            GrDeviceEndFrame(device);
            pixel = GrTestGlReadBack(device, 1, 1)[0];
        };
        // Warm-up: programs compile, the icons arrive and the cache is warm.
        for (int i = 0; i < 120; ++i) {
            frameOnce();
            ExeFileTaskDrain();
        }
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["icons"] = double(frames.size());
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        for (FrameId f : frames)
            FrameDestroy(f);
        FrameDestroyRoot();
        FrameIdFlush();
        GmCtlSkillImageCacheRelease();
        FrameContentReset();
        FrCacheSetDevice(nullptr);
        PrefDestroy();
        ModelShutdown();
        ExeFileTaskDrain();
        PropContextSet(previous);
        PropContextDestroy(prop);
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_SkillImageFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
