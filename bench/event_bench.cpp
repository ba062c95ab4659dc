// Event contexts on the real executive workers: posted-event throughput
// through one background context, and the pacing and CPU cost of a 60 Hz
// interactive context.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "base/os/exe/exeapi.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtexe.h"

namespace {

std::atomic<uint64_t> s_received;
std::atomic<bool> s_shutdown;
EventExecutive s_exe;

// The last context to end asks the executive to shut down: that is our sign
// the scheduler has let go of every context.
void NoteShutdown() {
    s_shutdown.store(true, std::memory_order_release);
    ExeRequestShutdown();
}

uint64_t MonoUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

uint64_t CpuUs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return uint64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 +
           uint64_t(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

void Start() {
    ExeInitialize();
    EventSetExecutive(nullptr);
    s_exe = EventGetExecutive();
    s_exe.requestShutdown = NoteShutdown;
    EventSetExecutive(&s_exe);
    EventSchedulerReset();
    s_shutdown.store(false);
    s_received.store(0);
}

// Ends every context and waits until the scheduler has destroyed them.
void Stop() {
    EventQuit();
    while (!s_shutdown.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EventSchedulerReset();
    EventSetExecutive(nullptr);
}

void OnMessage(const EventInfo *, const void *) {
    s_received.fetch_add(1, std::memory_order_release);
}

void OnCreateCounter(const EventInfo *, const void *) {
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
}

// Posts a batch of messages from this thread to a background context; a
// worker dispatches them to a handler that counts. Time runs until the last
// one was dispatched.
void BM_EventPostDispatch(benchmark::State &state) {
    const uint32_t batch = 10000;
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    Start();
    EventContext *context = EventContextCreateBackground(OnCreateCounter, 0, nullptr);
    if (!context) {
        state.SkipWithError("context not created");
        Stop();
        return;
    }
    uint64_t expected = 0;
    uint64_t postUs = 0;
    for (auto _ : state) {
        uint64_t t0 = MonoUs();
        for (uint32_t i = 0; i < batch; ++i)
            EventPost(context, 1, i, payload.data(), uint32_t(payload.size()));
        postUs += MonoUs() - t0;
        expected += batch;
        while (s_received.load(std::memory_order_acquire) < expected)
            std::this_thread::yield();
    }
    Stop();
    state.SetItemsProcessed(int64_t(expected));
    state.counters["post_ns_per_event"] = expected ? double(postUs) * 1000.0 / double(expected) : 0.0;
}
BENCHMARK(BM_EventPostDispatch)->Arg(0)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<uint64_t> s_tickUs;
std::atomic<uint32_t> s_ticks;

void OnTick(const EventInfo *, const void *) {
    uint32_t n = s_ticks.load(std::memory_order_relaxed);
    if (n < s_tickUs.size()) {
        s_tickUs[n] = MonoUs();
        s_ticks.store(n + 1, std::memory_order_release);
    }
}

void OnCreatePaced(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
}

// A 60 Hz interactive context left running for a few seconds of real time:
// tick lateness against the ideal schedule and the process CPU it costs.
void BM_EventPacing60Hz(benchmark::State &state) {
    const double seconds = 3.0;
    const double periodUs = 1e6 / 60.0;
    for (auto _ : state) {
        s_tickUs.assign(size_t(seconds * 60.0 * 4), 0);
        s_ticks.store(0);
        Start();
        // The executive with no context alive, for comparison.
        uint64_t idleWall0 = MonoUs();
        uint64_t idleCpu0 = CpuUs();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double idleCpu = double(CpuUs() - idleCpu0) / double(MonoUs() - idleWall0);
        EventSetTickRate(60);
        if (!EventContextCreate(OnCreatePaced, 0, nullptr, nullptr)) {
            state.SkipWithError("context not created");
            Stop();
            return;
        }
        // Let the create event and the first tick through before measuring.
        while (s_ticks.load(std::memory_order_acquire) < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        uint32_t first = s_ticks.load(std::memory_order_acquire);
        uint64_t wall0 = MonoUs();
        uint64_t cpu0 = CpuUs();
        std::this_thread::sleep_for(std::chrono::microseconds(uint64_t(seconds * 1e6)));
        uint64_t cpu1 = CpuUs();
        uint64_t wall1 = MonoUs();
        uint32_t last = s_ticks.load(std::memory_order_acquire);
        Stop();

        // Ticks from the first one seen at the start of the interval.
        uint32_t from = first - 1;
        uint32_t n = last - from;
        double sumLate = 0, worstLate = 0, sumStep = 0, worstStep = 0;
        for (uint32_t i = 1; i < n; ++i) {
            double ideal = double(s_tickUs[from]) + double(i) * periodUs;
            double late = double(s_tickUs[from + i]) - ideal;
            sumLate += late;
            worstLate = std::max(worstLate, late);
            double step = double(s_tickUs[from + i] - s_tickUs[from + i - 1]) - periodUs;
            sumStep += step;
            worstStep = std::max(worstStep, step);
        }
        double wall = double(wall1 - wall0);
        double intervals = n > 1 ? double(n - 1) : 1.0;
        state.counters["ticks_per_s"] = double(n - 1) / ((double(s_tickUs[last - 1]) - double(s_tickUs[from])) / 1e6);
        state.counters["late_mean_us"] = sumLate / intervals;
        state.counters["late_worst_us"] = worstLate;
        state.counters["step_late_mean_us"] = sumStep / intervals;
        state.counters["step_late_worst_us"] = worstStep;
        state.counters["cpu_per_wall"] = double(cpu1 - cpu0) / wall;
        state.counters["idle_cpu_per_wall"] = idleCpu;
    }
}
BENCHMARK(BM_EventPacing60Hz)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
