/*
 * Resolves the OpenAL exports by name at run time and writes their addresses into a caller's
 * table. Loads and unloads share one module handle and one count behind a mutex: a load that opens
 * the library adds one, an unload takes one off, and the last one closes the handle. A load that
 * fails on a missing export is already counted, so it still needs its unload.
 */
#include "Sono/src/sono_openal_table.h"

#include <cstring>
#include <mutex>

#include "Sono/src/sono_os.h"

namespace {

// Must keep the member order of OpenAlEntryTable: name i fills pointer slot i, and a swapped pair
// would still compile.
const char *const kEntryNames[OPENAL_ENTRY_COUNT] = {
    "alEnable", "alDisable", "alIsEnabled", "alGetBoolean", "alGetInteger", "alGetFloat", "alGetDouble",
    "alGetBooleanv", "alGetIntegerv", "alGetFloatv", "alGetDoublev", "alGetString", "alGetError",
    "alIsExtensionPresent", "alGetProcAddress", "alGetEnumValue", "alListeneri", "alListenerf", "alListener3f",
    "alListenerfv", "alGetListeneri", "alGetListenerf", "alGetListener3f", "alGetListenerfv", "alGenSources",
    "alDeleteSources", "alIsSource", "alSourcei", "alSourcef", "alSource3f", "alSourcefv", "alGetSourcei",
    "alGetSourcef", "alGetSourcefv", "alSourcePlayv", "alSourcePausev", "alSourceStopv", "alSourcePlay",
    "alSourcePause", "alSourceStop", "alGenBuffers", "alDeleteBuffers", "alIsBuffer", "alBufferData",
    "alGetBufferi", "alGetBufferf", "alSourceQueueBuffers", "alSourceUnqueueBuffers", "alDistanceModel",
    "alDopplerFactor", "alDopplerVelocity", "alcGetString", "alcGetIntegerv", "alcOpenDevice", "alcCloseDevice",
    "alcCreateContext", "alcMakeContextCurrent", "alcProcessContext", "alcGetCurrentContext",
    "alcGetContextsDevice", "alcSuspendContext", "alcDestroyContext", "alcGetError", "alcIsExtensionPresent",
    "alcGetProcAddress", "alcGetEnumValue", "alSpeedOfSound",
};

// One handle for the process, counted per load so that one system's close
// does not pull the library from under another system still playing.
std::mutex s_moduleLock;
void *s_module = nullptr;
int32_t s_loads = 0;

}  // namespace

bool OpenAlLoad(const char *libraryName, OpenAlEntryTable *table) {
    if (!table)
        return false;
    void *module = nullptr;
    if (SonoLibraryOpen(libraryName ? libraryName : OPENAL_LIBRARY, &module) != SONO_RESULT_OK || !module)
        return false;
    {
        std::lock_guard<std::mutex> guard(s_moduleLock);
        // While a module is held, later loads use it even if they named another library.
        if (s_module)
            SonoLibraryClose(module);  // the loader keeps its own count
        else
            s_module = module;
        module = s_module;
        ++s_loads;
    }
    // Cleared first, so after a failed load the entries from the missing export on are null.
    std::memset(static_cast<void *>(table), 0, sizeof(*table));
    auto *entries = reinterpret_cast<uint8_t *>(table);
    for (int32_t i = 0; i < OPENAL_ENTRY_COUNT; ++i) {
        void *proc = nullptr;
        if (SonoLibraryGetProc(module, kEntryNames[i], &proc) != SONO_RESULT_OK || !proc)
            return false;
        std::memcpy(entries + size_t(i) * sizeof(void *), &proc, sizeof(void *));
    }
    return true;
}

void OpenAlUnload() {
    std::lock_guard<std::mutex> guard(s_moduleLock);
    // The null test comes first so that a surplus unload cannot push the count below zero. After
    // two loads, the first unload leaves the count at 1 and the library open.
    if (!s_module || --s_loads > 0)
        return;
    SonoLibraryClose(s_module);
    s_module = nullptr;
    s_loads = 0;
}

void *OpenAlModule() {
    std::lock_guard<std::mutex> guard(s_moduleLock);
    return s_module;
}
