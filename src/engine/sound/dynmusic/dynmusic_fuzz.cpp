// Fuzz target over what the outside dynamic-music library hands the sound
// system: the input is its wave format, its volume, whether it starts, and
// the answers of its data calls (a count, true or not, and a fill byte).
// The music streams through a decode task into the device's buffer until
// the answers run out. Nothing may end the process.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/os/osreg.h"
#include "base/rtl/rtlhandle.h"
#include "engine/sound/dynmusic/dynmusic.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"
#include "fuzz/fuzzreader.h"
#include "fuzz/fuzzseed.h"

namespace {

// The rest of the input, read by the library's data calls.
CFuzzReader s_in(nullptr, 0);

struct Library {
    static int Initialize() { return 1; }
    static void Destroy() {}
    static void SetLogging() {}
    static int Start(const SndMusicState *) { return 1; }
    static void Stop() {}
    static SndWaveFormat format;
    static int32_t volume;
    static int GetFormat(SndWaveFormat *f) {
        *f = format;
        return 1;
    }
    // Writes what it may and answers the count it was given, true or not.
    static uint32_t GetData(void *dest, uint32_t bytes) {
        if (!s_in.More())
            return 0;
        const uint32_t told = s_in.U16();
        const uint8_t fill = s_in.U8();
        memset(dest, fill, told < bytes ? told : bytes);
        return told;
    }
    static int32_t GetVolume() { return volume; }
    static bool Resolve(const char *, const char *name, void **entry) {
        const struct {
            const char *name;
            void *fn;
        } table[] = {{"DynMusicInitialize", reinterpret_cast<void *>(Initialize)},
                     {"DynMusicDestroy", reinterpret_cast<void *>(Destroy)},
                     {"DynMusicSetLogging", reinterpret_cast<void *>(SetLogging)},
                     {"DynMusicStart", reinterpret_cast<void *>(Start)},
                     {"DynMusicStop", reinterpret_cast<void *>(Stop)},
                     {"DynMusicGetFormat", reinterpret_cast<void *>(GetFormat)},
                     {"DynMusicGetData", reinterpret_cast<void *>(GetData)},
                     {"DynMusicGetVolume", reinterpret_cast<void *>(GetVolume)}};
        *entry = nullptr;
        for (const auto &e : table)
            if (!strcmp(e.name, name))
                *entry = e.fn;
        return true;
    }
};
SndWaveFormat Library::format;
int32_t Library::volume;

// The registry names the library's folder, in a root of this process's own.
void SetUp() {
    static const bool s_done = [] {
        char pattern[] = "/tmp/ksdynfuzzXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        static const std::string s_root = pattern;
        setenv("KS_REGISTRY_ROOT", s_root.c_str(), 1);
        OsRegReset();
        HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\DynMusic", OS_REG_ALL_ACCESS);
        if (!key)
            abort();
        OsRegSetString(key, u"MusicPath", u"/opt/music");
        OsRegCloseKey(key);
        SndDynMusicSetResolver(Library::Resolve);
        std::atexit([] { std::filesystem::remove_all(s_root); });
        return true;
    }();
    (void)s_done;
}

FuzzInput Seed(const SndWaveFormat &f, int32_t volume, std::initializer_list<uint32_t> answers) {
    FuzzInput in(sizeof(f) + 4);
    memcpy(in.data(), &f, sizeof(f));
    memcpy(in.data() + sizeof(f), &volume, 4);
    for (uint32_t n : answers)
        in.insert(in.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n * 7)});
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Seed({1, 2, 22050, 88200, 4, 16, 0}, -300, {4000, 4000, 8000, 12, 0}));
    seeds->push_back(Seed({1, 1, 8000, 8000, 1, 8, 0}, 0, {60000, 65535, 1}));
    seeds->push_back(Seed({1, 2, 44100, 0xFFFFFFFFu, 4, 16, 0}, INT32_MIN, {100}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < sizeof(SndWaveFormat) + 4)
        return 0;
    SetUp();
    memcpy(&Library::format, data, sizeof(SndWaveFormat));
    memcpy(&Library::volume, data + sizeof(SndWaveFormat), 4);
    s_in = CFuzzReader(data + sizeof(SndWaveFormat) + 4, size - sizeof(SndWaveFormat) - 4);
    SndDynMusicLoad();
    SndMusicState state = {1, 2, 7, {0, 0, 0}};
    if (uint32_t source = SndDynMusicStart(&state)) {
        (void)SndDynMusicGetVolume(source);
        HDecodeTask task = SndDecodeStartDynamic(source);
        void *buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        bool polled = false;
        for (int i = 0; i < 8 && !polled; ++i) {
            SndDecodeRunPass();
            polled = SndDecodePoll(task, &buffer, &bytes, &format);
        }
        // A streaming task refills while its handle is open.
        for (int i = 0; buffer && i < 4; ++i)
            SndDecodeRunPass();
        if (buffer) {
            SndDevice()->ReleaseSound(buffer);
            HandleClose(HandleToRec(task));
        } else if (!polled) {
            HandleClose(HandleToRec(task));
        }
        SndDecodeRunPass();
        // Collection runs once a stream period: each run is a period on.
        static uint32_t s_nowMs;
        s_nowMs += SND_DECODE_STREAM_PERIOD_MS;
        SndDecodeCollect(s_nowMs);
        SndDynMusicStop(source);
    }
    SndDynMusicUnload();
    return 0;
}
