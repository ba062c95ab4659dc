// Floaters over agents. The overlap pass: 100 name tags and 100 speech
// bubbles over one crowd of 200 agents, read against one 60 Hz frame
// (16.7 ms; goal under 2 %), with the heap allocations per pass (goal none).
// The drawn frame on the software GL: the game view following its character
// with 200 name tags over the crowd around him (arg 1) beside the same view
// with the same names as plain text where the tags stood (arg 0: same text
// control, font, colour and layer, without plate, fading or stacking; goal:
// at least 0.8 of its frame rate).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "base/os/exe/exefileq.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapvis.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/agenttext/atmonolog.h"
#include "ui/game/agenttext/atname.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"

#include "benchalloc.h"
#include "benchframe.h"

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr float DT = 1.0f / 60;
// The crowd takes agent ids 100 to 299, which keeps it clear of PLAYER and of AGENT, the
// controlled character of the drawn benchmark.
constexpr uint32_t CROWD = 200, FIRST = 100;
constexpr uint32_t PLAYER = 3, AGENT = 7;

// A decoded text as the texts module delivers it.
void Deliver(FrameId frame, const char16_t *text) {
    const FrameMsgText m{0, text};
    IFrameSend(FrameLookup(frame), FRAME_MSG_TEXT, &m, nullptr);
}

// Both benchmarks build their tags here, so every tag carries the same text id, colour and style.
// The plain labels of the drawn benchmark read the style back as their layer, so a change here
// moves tags and labels together.
AvTagNotice Tag(uint32_t agent) {
    AvTagNotice tag{};
    tag.agentId = agent;
    tag.strong = tag.strongAgain = 1;
    tag.text = TextEncodeId(100);
    tag.style = -3;
    tag.colour = 0xFFFFFFFF;
    return tag;
}

// Wall time, processor time and allocations are taken around AtAvoidUpdate alone. Creating the
// crowd, the warm-up passes and the layout stay outside the measured loop.
void BM_AtAvoidPass(benchmark::State &state) {
    CharCliTestWorld world;
    FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, u"Body");
    const FrameId view = FrameCreate(0, 0, 6, FrameDefProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {float(W), float(H)});
    FrameLayoutUpdate();
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    AtInitialize();
    // One crowd: agents a few units apart, all at depth 100 in front.
    for (uint32_t i = 0; i < CROWD; ++i) {
        const uint32_t agent = FIRST + i;
        world.Enter(agent, CHAR_CLASS_PLAYER_BASE + 2);
        CAgentView *v = ManagerFindAgent(agent);
        // Twenty agents to a row, ten rows. For i = 45 the column is 5 and the row 2, giving x = 5
        // * 1.5 - 15 = -7.5 and y = 2 * 2 - 10 = -6. The row relies on the integer division
        // happening before the cast.
        v->m_position[0] = float(i % 20) * 1.5f - 15;
        v->m_position[1] = float(i / 20) * 2.0f - 10;
        v->m_position[2] = 98;
        v->m_cylinder[1][1] = 0;
        // Odd agents get a bubble and even ones a name, 100 of each. A row holds an even number of
        // agents, so the two kinds alternate along it and form columns down the crowd.
        const int32_t code = AtChildCode(i % 2 ? AT_CODE_MONOLOG : AT_CODE_NAME, agent);
        if (i % 2) {
            const AtMonologCreate record{agent, TextEncodeId(100), 60000, 0};
            // The record is handed over as the address of a local that ends with this block, so
            // the frame procedure may use that pointer only while the frame is being created.
            const FrameId bubble = FrameCreate(view, 0, code, AtMonologProc, reinterpret_cast<uintptr_t>(&record),
                                               nullptr);
            Deliver(FrameGetChild(bubble, AT_MONOLOG_CHILD_TEXT), u"Anyone selling runes here?");
        } else {
            const AvTagNotice tag = Tag(agent);
            const FrameId name = FrameCreate(view, 0x100, code, AtNameProc, reinterpret_cast<uintptr_t>(&tag), nullptr);
            Deliver(FrameGetChild(name, AT_NAME_CHILD_NAME), u"Merchant Prince");
        }
    }
    // As every frame does: the pass places, the layout applies.
    t_allocs = 0;
    t_counting = true;
    // Ten passes come first so that allocations made while things settle land in warmup_allocs and
    // not in the measured figure. Counting is switched off around FrameLayoutUpdate because the
    // layout's allocations are not the pass's own.
    for (int i = 0; i < 10; ++i) {
        AtAvoidUpdate();
        t_counting = false;
        FrameLayoutUpdate();
        t_counting = true;
    }
    t_counting = false;
    // Saved before the counter is cleared for the measured passes, which share it.
    const uint64_t warmupAllocs = t_allocs;

    uint64_t passes = 0;
    t_allocs = 0;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    // No layout runs in this loop, unlike in the warm-up, so the times cover the pass without the
    // cost of applying its result.
    for (auto _ : state) {
        t_counting = true;
        AtAvoidUpdate();
        t_counting = false;
        ++passes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double ms = seconds * 1000 / double(passes ? passes : 1);
    const double cpuMs = cpuSeconds * 1000 / double(passes ? passes : 1);
    // Each agent is looked up under both codes though it was given a floater under one of them;
    // the lookup that finds nothing is skipped.
    uint32_t shown = 0;
    for (uint32_t i = 0; i < CROWD; ++i)
        for (uint32_t range : {AT_CODE_NAME, AT_CODE_MONOLOG})
            if (const FrameId f = FrameGetChild(view, AtChildCode(range, FIRST + i)))
                shown += FrameIsShown(f) ? 1 : 0;
    state.counters["registered"] = double(AtAvoidCount());
    state.counters["shown"] = double(shown);
    // A pass of 0.3 ms against a frame of 16.67 ms gives 1.8, just inside the 2 % goal.
    state.counters["frame_share_pct"] = ms / FRAME_MS * 100;
    state.counters["cpu_frame_share_pct"] = cpuMs / FRAME_MS * 100;
    state.counters["allocs_per_pass"] = double(t_allocs) / double(passes ? passes : 1);
    state.counters["warmup_allocs"] = double(warmupAllocs);
    AtShutdown();
    FrameDestroy(view);
    GrTransformResetAll();
}
BENCHMARK(BM_AtAvoidPass);

// Both variants take the same road: tags are created, the camera settles, the crowd is moved into
// view and the tags settle. Only then does arg 0 swap its tags for labels, at the places the tags
// reached. Both run 180 frames before the timed ones.
void BM_AtDrawFrame(benchmark::State &state) {
    const bool tags = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        // This block ends the locals before the device is destroyed below it.
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        const std::u16string formPath = FrameTestFormPath("agenttextbench");
        DataFormWrite(formPath, forms);
        // Held by pointer so that the teardown can end it at a chosen point, after the view and
        // the game context but before the device leaves the frame cache.
        auto world = std::make_unique<CharCliTestWorld>();
        // Started with the client: the world's map frames need it.
        MapVisInit();
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        FrameLoadFormFile(formPath.c_str());
        FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
        FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, u"Body");
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        GmContextCreate();
        world->EnterControlled(AGENT, PLAYER);
        const FrameId view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {float(W), float(H)});
        // The crowd stands around the character, ahead and behind.
        for (uint32_t i = 0; i < CROWD; ++i) {
            const uint32_t agent = FIRST + i;
            world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 2, 0, 1000 + float(i % 20) * 40 - 400,
                         1000 + float(i / 20) * 60 - 300);
            const AvTagNotice tag = Tag(agent);
            FrameBroadcastMsg(AV_MSG_TAG_SHOW, &tag, nullptr);
            if (const FrameId name = FrameGetChild(view, AtChildCode(AT_CODE_NAME, agent)))
                Deliver(FrameGetChild(name, AT_NAME_CHILD_NAME), u"Merchant Prince");
        }
        FrameLayoutUpdate();

        uint32_t pixel = 0;
        // Each call advances the game by a fixed 1/60 s however long the drawing takes, so slow
        // and fast runs simulate the same steps.
        auto frameOnce = [&] {
            const FrameMsgUpdate update{DT, DT, 0};
            FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
            pixel = BenchFrameDraw(device, DT);
        };
        // One simulated second lets the camera settle before its eye and target are read below.
        // Draining after each frame finishes queued file tasks here, so they do not spill into the
        // timed loop, which does not drain.
        for (int i = 0; i < 60; ++i) {
            frameOnce();
            ExeFileTaskDrain();
        }
        // The crowd stands around where the camera looks, a little below it.
        const MathVec3 eye = GmViewGetState()->eye, target = GmViewGetState()->target;
        for (uint32_t i = 0; i < CROWD; ++i) {
            CAgentView *v = ManagerFindAgent(FIRST + i);
            // The centre lies half the eye-to-target distance beyond the target: with eye.x = 0
            // and target.x = 100 it is 150. The columns then spread from -300 to +270 around it,
            // and the rows from -150 to +120.
            v->m_position[0] = target.x + (target.x - eye.x) * 0.5f + float(i % 20) * 30 - 300;
            v->m_position[1] = target.y + (target.y - eye.y) * 0.5f + float(i / 20) * 30 - 150;
            v->m_position[2] = target.z;
            v->m_cylinder[1][1] = 80;
        }
        for (int i = 0; i < 60; ++i) {
            frameOnce();
            ExeFileTaskDrain();
        }
        // The reference: every shown tag's name as plain text at the tag's
        // place, the tags gone.
        uint32_t labels = 0;
        // With arg 1 the condition fails at once, so the tags stay and labels remains 0.
        for (uint32_t i = 0; !tags && i < CROWD; ++i) {
            const FrameId name = FrameGetChild(view, AtChildCode(AT_CODE_NAME, FIRST + i));
            if (!name)
                continue;
            // Visibility and position have to be read before the tag is destroyed. A hidden tag is
            // destroyed too but gets no label, so the labels match what was on screen.
            const bool wasShown = FrameIsShown(name);
            FramePosition at;
            FrameGetPosition(name, &at);
            FrameDestroy(name);
            if (!wasShown)
                continue;
            const FrameId text = FrameCreate(view, 0x300, 0, CtlTextMlProc, 0, nullptr);
            FrameSendMsg(text, CTLTEXTML_MSG_SET_CODED_TEXT, TextEncodeId(100), nullptr);
            const uint32_t colour = 0xFFFFFFFF;
            FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &colour, nullptr);
            FrameSetTextStyle(text, 0);
            FrameSetLayer(text, Tag(FIRST + i).style);
            FrameMoveTo(text, {at.x0, at.y0});
            Deliver(text, u"Merchant Prince");
            ++labels;
        }
        // Run for both variants, so new labels are laid out and drawn before timing and the two
        // have the same number of frames behind them.
        for (int i = 0; i < 60; ++i) {
            frameOnce();
            ExeFileTaskDrain();
        }
        // Counted ahead of the timed loop. For arg 0 both stay 0, since the swap destroyed each
        // tag it found.
        uint32_t shown = 0, made = 0;
        for (uint32_t i = 0; i < CROWD; ++i)
            if (const FrameId name = FrameGetChild(view, AtChildCode(AT_CODE_NAME, FIRST + i))) {
                ++made;
                shown += FrameIsShown(name) ? 1 : 0;
            }
        state.counters["tags"] = double(made);
        state.counters["labels"] = double(labels);
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["tags_shown"] = double(shown);
        // The rate divides the iterations by the measured time, which UseRealTime below makes wall
        // time: 300 frames in 5 s report 60.
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

        FrameDestroy(view);
        GmContextDestroy();
        MapVisShutdown();
        world.reset();
        FrameFormReset();
        // The frame cache was given this device during setup and has to let go of it before the
        // device is destroyed.
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
        // The path is narrowed one UTF-16 unit to one char, which keeps it intact only while it is
        // plain ASCII.
        std::remove(std::string(formPath.begin(), formPath.end()).c_str());
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_AtDrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
