/*
 * Connects the sound system to an outside music library through eight function pointers. Loading
 * reads a folder from the registry, has the installed resolver look up each entry point and
 * initializes the library; success makes the state READY. Starting music then hands out a source
 * number, and later calls for format, data, volume or stop act only while that number is the
 * current one. What the library answers is checked or clamped before it is passed on.
 */
#include "engine/sound/dynmusic/dynmusic.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osreg.h"
#include "base/rtl/rtllog.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"

namespace {

struct Library {
    int (*initialize)();
    void (*destroy)();
    void *setLogging;
    int (*start)(const SndMusicState *state);
    void (*stop)();
    int (*getFormat)(SndWaveFormat *format);
    uint32_t (*getData)(void *dest, uint32_t bytes);
    int32_t (*getVolume)();
};

// The order is the index order of entries[] in SndDynMusicLoad, where each slot is cast to its own
// signature, so both must change together.
const char *const s_names[8] = {"DynMusicInitialize", "DynMusicDestroy",   "DynMusicSetLogging",
                                "DynMusicStart",      "DynMusicStop",      "DynMusicGetFormat",
                                "DynMusicGetData",    "DynMusicGetVolume"};

Library s_instance;
int32_t s_state;
uint32_t s_source;
uint32_t s_counter;
SndDynMusicResolver s_resolver;

// Emptying the table after destroy means a second clean-up has nothing left to call. UNUSABLE
// survives, so a failed load stays distinguishable from having no library; READY and PLAYING fall
// back to ABSENT.
void CleanUp() {
    if (s_instance.destroy)
        s_instance.destroy();
    s_instance = Library{};
    s_source = 0;
    s_state = s_state == SND_DYNMUSIC_UNUSABLE ? SND_DYNMUSIC_UNUSABLE : SND_DYNMUSIC_ABSENT;
}

// Zero needs its own test because s_source is also 0 when nothing plays.
bool Current(uint32_t source) {
    return source && source == s_source;
}

}  // namespace

void SndDynMusicSetResolver(SndDynMusicResolver resolver) {
    s_resolver = resolver;
}

void SndDynMusicLoad() {
    s_state = SND_DYNMUSIC_ABSENT;
    char16_t folder[513] = {};
    OsRegGetProgramString(u"DynMusic", u"MusicPath", folder, 512);
    if (!folder[0])
        return;
    s_state = SND_DYNMUSIC_UNUSABLE;
    std::string path;
    // Each UTF-16 unit outside ASCII becomes one '?'.
    for (const char16_t *p = folder; *p; ++p)
        path += *p < 0x80 ? char(*p) : '?';
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += "dm_Kestrune.dll";
    void *entries[8] = {};
    bool loaded = s_resolver != nullptr;
    // Stops at the first missing entry, leaving that slot and the later ones null.
    for (int i = 0; loaded && i < 8; ++i)
        loaded = s_resolver(path.c_str(), s_names[i], &entries[i]) && entries[i];
    // Whatever resolved is kept so that the clean-up can destroy it.
    s_instance.initialize = reinterpret_cast<int (*)()>(entries[0]);
    s_instance.destroy = reinterpret_cast<void (*)()>(entries[1]);
    s_instance.setLogging = entries[2];
    s_instance.start = reinterpret_cast<int (*)(const SndMusicState *)>(entries[3]);
    s_instance.stop = reinterpret_cast<void (*)()>(entries[4]);
    s_instance.getFormat = reinterpret_cast<int (*)(SndWaveFormat *)>(entries[5]);
    s_instance.getData = reinterpret_cast<uint32_t (*)(void *, uint32_t)>(entries[6]);
    s_instance.getVolume = reinterpret_cast<int32_t (*)()>(entries[7]);
    // Testing loaded first matters, since initialize may be null after a failed lookup.
    if (loaded && s_instance.initialize()) {
        s_state = SND_DYNMUSIC_READY;
        return;
    }
    CleanUp();
}

void SndDynMusicUnload() {
    CleanUp();
}

int32_t SndDynMusicGetState() {
    return s_state;
}

// The counter is not reset by stopping or unloading, so an old number does not match the next
// stream. A refused start leaves state and source as they were.
uint32_t SndDynMusicStart(const SndMusicState *state) {
    if (!s_instance.start || !s_instance.start(state))
        return 0;
    s_state = SND_DYNMUSIC_PLAYING;
    s_source = ++s_counter;
    return s_source;
}

bool SndDynMusicGetFormat(uint32_t source, SndWaveFormat *format) {
    if (!Current(source))
        return false;
    ASSERTMSG(s_instance.getFormat, "s_instance.getFormat");
    if (!s_instance.getFormat(format))
        return false;
    // The stream buffer is sized from the format: only what the mixer plays
    // is taken, never a rate that would make it gigabytes long.
    const SndWaveFormat &f = *format;
    // For 22050 Hz, 16-bit stereo the block is 2 * 16 / 8 = 4 and the byte rate 88200. The rate
    // limits come before the multiplication, which therefore cannot wrap.
    const bool pcm = f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
                     (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
                     f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSec >= SND_DYNMUSIC_MIN_RATE &&
                     f.samplesPerSec <= SND_DYNMUSIC_MAX_RATE && f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
    if (!pcm) {
        LogMsgA(2, "Dynamic music: format refused (tag %u, %u channels, %u Hz, %u bits, block %u, %u bytes/s)",
                f.formatTag, f.channels, f.samplesPerSec, f.bitsPerSample, f.blockAlign, f.avgBytesPerSec);
        return false;
    }
    return true;
}

uint32_t SndDynMusicGetData(uint32_t source, void *dest, uint32_t bytes) {
    if (!Current(source))
        return 0;
    ASSERTMSG(s_instance.getData, "s_instance.getData");
    uint32_t written = 0;
    // Asks again after a short answer until the request is full or the library returns 0. Capping
    // each count keeps bytes - written from wrapping.
    while (written < bytes) {
        uint32_t n = s_instance.getData(static_cast<uint8_t *>(dest) + written, bytes - written);
        if (!n)
            break;
        // A library answering more than it was asked for is not trusted.
        written += n < bytes - written ? n : bytes - written;
    }
    return written;
}

int32_t SndDynMusicGetVolume(uint32_t source) {
    if (!Current(source))
        return 0;
    ASSERTMSG(s_instance.getVolume, "s_instance.getVolume");
    // An offset past silence either way only overflows the attenuation sums.
    return std::clamp(s_instance.getVolume(), SND_ATTEN_SILENT, -SND_ATTEN_SILENT);
}

// A stale number is ignored, so it cannot end a newer stream. READY allows another start without
// reloading.
void SndDynMusicStop(uint32_t source) {
    if (!Current(source))
        return;
    ASSERTMSG(s_instance.stop, "s_instance.stop");
    s_instance.stop();
    s_source = 0;
    s_state = SND_DYNMUSIC_READY;
}
