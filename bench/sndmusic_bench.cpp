// The decode thread's CPU use while music plays: the sound manager runs on
// the software device with the real-time no-sound output, plays a 44.1 kHz
// stereo 128 kbit/s music file through the music path and, for a fixed
// stretch of real time once the music sounds, reads the decode thread's CPU
// clock. The figure is that CPU time as a percentage of one core over the
// stretch (the stream's real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "engine/sound/mp3/testsupport/mp3testenc.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/sonodev.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kChannels = 2;
// The stream buffer holds about four seconds ahead of the play cursor, so the
// music outlasts the fill plus the stretch.
constexpr float kMusicSeconds = 14.0f;
constexpr double kStretchSeconds = 5.0;
constexpr uint32_t kMusicFileId = 40;
constexpr int32_t kOutputNoSound = 2;  // mixes on its own thread in real time
constexpr auto kFrame = std::chrono::milliseconds(16);

using Clock = std::chrono::steady_clock;

const std::vector<uint8_t> &Encoded() {
    static std::vector<uint8_t> s_mp3 =
        Mp3TestEncode(Mp3TestSignal(kRate, kChannels, kMusicSeconds, 1), kRate, kChannels, "-b 128 -m j");
    return s_mp3;
}

// One client frame.
void Frame() {
    std::this_thread::sleep_for(kFrame);
    SndUpdate();
}

void BM_SndMusicDecodeThreadCpu(benchmark::State &state) {
    const std::vector<uint8_t> &mp3 = Encoded();
    if (mp3.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    char pattern[] = "/tmp/kssndbenchXXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string dir = pattern;
    char16_t path[600];
    OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
    HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ArchiveSetDefault(archive);
    HFile f = FileOpenById(kMusicFileId, FILE_OPEN_WRITE, nullptr);
    FileWrite(f, mp3.data(), uint32_t(mp3.size()));
    FileClose(f);
    char16_t music[3];
    BuildArchiveFilePath(kMusicFileId, music);

    int window = 0;
    void *oldWindow = SndSetWindow(&window);
    SonoDeviceSetOutput(kOutputNoSound, nullptr);
    SndSetDeviceType(SND_DEVICE_LIBRARY);
    SndInit(1234);
    SndUpdate();

    double cpuSeconds = 0, wallSeconds = 0;
    bool failed = false;
    for (auto _ : state) {
        SndPlayInfo info;
        SndPlayInfoClear(&info);
        info.flags = SND_TYPE_MUSIC | SND_FLAG_NO_DYNAMIC_MUSIC;
        HMusic h = SndMusicPlay(music, &info);
        // The music sounds once its buffer is filled (state 2).
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (SndMusicCurrentState() != 2 && Clock::now() < giveUp)
            Frame();
        uint64_t cpu0 = 0, cpu1 = 0;
        if (SndMusicCurrentState() != 2 || !SndDecodeThreadCpuTime(&cpu0)) {
            failed = true;
            SndMusicClose(h);
            break;
        }
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::duration<double>(kStretchSeconds))
            Frame();
        SndDecodeThreadCpuTime(&cpu1);
        const Clock::time_point end = Clock::now();
        // The music must have sounded the whole stretch.
        failed |= SndMusicCurrentState() != 2;
        cpuSeconds += double(cpu1 - cpu0) * 1e-9;
        wallSeconds += std::chrono::duration<double>(end - start).count();
        SndMusicClose(h);
        SndMusicDestroyAll();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (failed)
            break;
    }

    SndShutdown();
    SonoDeviceSetOutput(0, nullptr);
    SndSetWindow(oldWindow);
    ArchiveSetDefault(nullptr);
    ArchiveClose(archive);
    ExeFileTaskDrain();
    std::filesystem::remove_all(dir);
    if (failed) {
        state.SkipWithError("the music did not play through the stretch");
        return;
    }
    state.counters["decode_cpu_pct"] = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
    state.counters["decode_cpu_ms"] = cpuSeconds * 1e3;
    state.counters["stream_s"] = wallSeconds;
}
BENCHMARK(BM_SndMusicDecodeThreadCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
