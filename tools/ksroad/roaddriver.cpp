#include "ksroad/roaddriver.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/os/exe/exemain.h"
#include "base/os/osinput.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "main/maincli.h"
#include "mission/cli/mscligame.h"
#include "ui/game/gmworld.h"
#include "ui/char/uicharselect.h"
#include "ui/uidefs.h"
#include "ui/uigame.h"
#include "ui/uipregame.h"
#include "ui/uiroot.h"
#include "ui/uiscreenshot.h"

namespace {
using Clock = std::chrono::steady_clock;

// Taken as the process starts, before main.
const Clock::time_point s_processStart = Clock::now();

enum RoadStep {
    ROAD_SELECT,        // waits for the character select page and its Play button
    ROAD_WORLD,         // Play pressed: waits for the loading screen, the map and the world
    ROAD_SETTLE,        // in the world: lets the loading screen fade and the camera come to rest
    ROAD_CAPTURE,       // the screenshot key is down: waits for the picture to be written
    ROAD_WALK,          // the forward key is held
    ROAD_SKILL,         // the first skill's key was pressed
    ROAD_MEASURE,       // counts frames standing in the world
    ROAD_DONE,
};

// The driver's frame: hears the map load the game server sends once the
// world's files are in the archive.
constexpr int32_t ROAD_FRAME_CODE = 0x52D;
constexpr uint32_t ROAD_PLAY_RETRY_MS = 3000;
constexpr uint32_t ROAD_SKILL_WAIT_MS = 2000;
constexpr uint32_t ROAD_SETTLE_MAX_EXTRA_MS = 60000;

struct RoadState {
    RoadOptions options;
    RoadStep step = ROAD_SELECT;
    bool started = false;
    FrameId frame = 0;
    uint32_t renders = 0;
    uint32_t stepStartMs = 0;
    uint32_t lastPlayMs = 0;
    uint32_t loadingMs = 0;
    uint32_t mapLoadMs = 0;
    uint32_t worldMs = 0;
    uint32_t firstWorldRender = 0;
    uint32_t measureRenders = 0;
};
RoadState s_road;

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s_processStart).count());
}

void Say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "Road: %s (%u ms)\n", text, NowMs());
    LogMsgA(1, "Road: %s", text);
}

void Enter(RoadStep step) {
    s_road.step = step;
    s_road.stepStartMs = NowMs();
}

void Finish(int code) {
    if (code)
        ExeSetExitCode(code);
    Enter(ROAD_DONE);
    EventQuit();
}

void Post(const SDL_Event &event) {
    if (OsInputPostMessage(event) < 0)
        Say("the input queue refused an event");
}

void Key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    Post(e);
}

// A left click at a window pixel.
void Click(int32_t x, int32_t y) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = x;
    move.motion.y = y;
    Post(move);
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Post(e);
    }
}

// The character select page's Play button: the interface's root frame (the
// frame system root's child 0), Game frame, pre-game frame, select page.
FrameId PlayButton() {
    FrameId frame = FrameGetChild(FrameGetRoot(), 0);
    frame = frame ? FrameGetChild(frame, UI_ROOT_CHILD_GAME) : 0;
    frame = frame ? FrameGetChild(frame, UI_GAME_CHILD_PREGAME) : 0;
    frame = frame ? FrameGetChild(frame, PREGAME_CHILD_SELECT) : 0;
    return frame ? FrameGetChild(frame, CHAR_SELECT_CHILD_PLAY) : 0;
}

// Clicks the middle of a shown, enabled frame; false when it cannot be.
bool ClickFrame(FrameId frame) {
    if (!frame || !FrameIsVisible(frame) || !FrameIsEnabled(frame))
        return false;
    const FrameRect rect = FrameGetFrameRect(frame);
    const FrameSize root = FrameGetRootSize();
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (!FrameRectIsValid(rect) || root.w <= 0 || root.h <= 0 || !width || !height)
        return false;
    // UI units run from the bottom-left; window pixels from the top-left.
    const float u = (rect.x0 + rect.x1) / 2 / root.w;
    const float v = (rect.y0 + rect.y1) / 2 / root.h;
    Click(int32_t(u * float(width)), int32_t((1 - v) * float(height)));
    return true;
}

int32_t RoadFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD && !s_road.mapLoadMs) {
        s_road.mapLoadMs = NowMs();
        Say("the game server sent the map load (the world's files are downloaded)");
    }
    return FrameDefProc(hdr, msg, out);
}

void OnRender(const EventInfo *, const void *) {
    ++s_road.renders;
}

void Begin() {
    s_road.started = true;
    EventRegister(EVENT_RENDER, OnRender, 0);
    s_road.frame = FrameCreate(FrameGetRoot(), 0, ROAD_FRAME_CODE, RoadFrameProc, 0, u"Road");
    FrameRegisterMsg(s_road.frame, UI_MSG_MISSION_MAP_LOAD);
    // A desktop tells the shown window its size and gives it the focus;
    // without a display nothing does, and the mouse could not be placed.
    SDL_Event size{};
    size.type = SDL_WINDOWEVENT;
    size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    size.window.data1 = int32_t(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH));
    size.window.data2 = int32_t(GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    Post(size);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Post(focus);
    Say("driving the client");
    Enter(ROAD_SELECT);
}

// Memory of the process from the kernel's status lines, in MB.
void SayMemory() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return;
    char line[256];
    unsigned long rss = 0, peak = 0;
    while (fgets(line, sizeof(line), f)) {
        sscanf(line, "VmRSS: %lu", &rss);
        sscanf(line, "VmHWM: %lu", &peak);
    }
    fclose(f);
    Say("memory in the world: %lu MB resident, %lu MB at the peak", rss / 1024, peak / 1024);
}

void OnTick(const EventInfo *, const void *) {
    if (s_road.step == ROAD_DONE)
        return;
    if (!s_road.started) {
        Begin();
        return;
    }
    const uint32_t now = NowMs();
    const uint32_t inStep = now - s_road.stepStartMs;
    const uint32_t state = UiGetState();
    switch (s_road.step) {
    case ROAD_SELECT:
        if (state == UI_STATE_PREGAME_CHAR_SELECT &&
            (!s_road.lastPlayMs || now - s_road.lastPlayMs >= ROAD_PLAY_RETRY_MS)) {
            // The page fades in: the click is repeated until the play
            // request leaves (the wait box replaces the page's input).
            if (ClickFrame(PlayButton())) {
                if (!s_road.lastPlayMs)
                    Say("character select: Play pressed");
                s_road.lastPlayMs = now;
            }
        } else if (state == UI_STATE_LOADING || state == UI_STATE_GAME) {
            Enter(ROAD_WORLD);
            return;
        }
        break;
    case ROAD_WORLD:
        if (state == UI_STATE_LOADING && !s_road.loadingMs) {
            s_road.loadingMs = now;
            Say("the loading screen is up");
        }
        if (state == UI_STATE_GAME && GmWorldIsLoaded()) {
            if (!s_road.worldMs) {
                s_road.worldMs = now;
                s_road.firstWorldRender = s_road.renders;
            } else if (s_road.renders > s_road.firstWorldRender) {
                const uint32_t loading = s_road.loadingMs ? s_road.loadingMs : s_road.worldMs;
                const uint32_t download = s_road.mapLoadMs > loading ? s_road.mapLoadMs - loading : 0;
                Say("first frame of the world; from the loading screen %u ms, of which the download of the "
                    "sample world %u ms",
                    now - loading, download);
                Enter(ROAD_SETTLE);
            }
            return;
        }
        break;
    case ROAD_SETTLE:
        // The figures and their textures build over several frames: on a
        // loaded machine the settle time passes before they are in, so the
        // picture also waits for them (a minute at most).
        if (inStep >= s_road.options.settleMs &&
            ((CompositeIsIdle() && !GrTextureGetPendingFileCount() && !GrMaterialGetPendingFileCount()) ||
             inStep >= s_road.options.settleMs + ROAD_SETTLE_MAX_EXTRA_MS)) {
            if (inStep >= s_road.options.settleMs + ROAD_SETTLE_MAX_EXTRA_MS)
                Say("the world's figures and textures still loading after %u ms: screenshot anyway", inStep);
            Key(SDL_SCANCODE_PRINTSCREEN, true);
            Key(SDL_SCANCODE_PRINTSCREEN, false);
            Enter(ROAD_CAPTURE);
        }
        return;
    case ROAD_CAPTURE:
        // The key reaches the root through the input queue on a later tick;
        // the picture is written at the end of the frame after it.
        if (!UiScreenshotIsPending() && s_road.renders > s_road.firstWorldRender + 2 &&
            inStep >= 500) {
            Say("screenshot taken");
            Key(SDL_SCANCODE_W, true);
            Enter(ROAD_WALK);
        }
        break;
    case ROAD_WALK:
        if (inStep >= s_road.options.walkMs) {
            Key(SDL_SCANCODE_W, false);
            Say("walked forward for %u ms", inStep);
            // The attack needs a foe: the nearest is targeted first (C).
            Key(SDL_SCANCODE_C, true);
            Key(SDL_SCANCODE_C, false);
            Key(SDL_SCANCODE_1, true);
            Key(SDL_SCANCODE_1, false);
            Say("nearest foe targeted, first skill's key pressed");
            Enter(ROAD_SKILL);
        }
        return;
    case ROAD_SKILL:
        if (inStep >= ROAD_SKILL_WAIT_MS) {
            if (s_road.options.measureMs) {
                s_road.measureRenders = s_road.renders;
                Enter(ROAD_MEASURE);
                return;
            }
            SayMemory();
            Say("done, quitting");
            Finish(0);
        }
        return;
    case ROAD_MEASURE:
        if (inStep >= s_road.options.measureMs) {
            const uint32_t frames = s_road.renders - s_road.measureRenders;
            Say("%u frames in %u ms standing in the world at %ux%u: %.1f frames per second", frames, inStep,
                GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT),
                double(frames) * 1000.0 / double(inStep));
            SayMemory();
            Say("done, quitting");
            Finish(0);
        }
        return;
    case ROAD_DONE:
        return;
    }
    if (inStep > s_road.options.stepLimitMs) {
        static const char *const s_waits[] = {"the character select page", "the world"};
        Say("gave up waiting for %s after %u ms (interface state %u)",
            s_road.step < 2 ? s_waits[s_road.step] : "the screenshot", inStep, state);
        Finish(3);
    }
}

uint32_t EnvMs(const char *name, uint32_t fallback) {
    const char *value = getenv(name);
    if (!value || !value[0])
        return fallback;
    char *end = nullptr;
    const unsigned long parsed = strtoul(value, &end, 10);
    return end && !*end ? uint32_t(parsed) : fallback;
}
}  // namespace

RoadOptions RoadOptionsFromEnvironment() {
    RoadOptions options;
    options.walkMs = EnvMs("KS_ROAD_WALK_MS", options.walkMs);
    options.settleMs = EnvMs("KS_ROAD_SETTLE_MS", options.settleMs);
    options.measureMs = EnvMs("KS_ROAD_MEASURE_MS", options.measureMs);
    options.stepLimitMs = EnvMs("KS_ROAD_STEP_LIMIT_MS", options.stepLimitMs);
    return options;
}

void RoadDriverInstall(const RoadOptions &options) {
    s_road = RoadState{};
    s_road.options = options;
    ClientSetTickHook(OnTick);
}
