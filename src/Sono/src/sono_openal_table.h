#pragma once
// The OpenAL entry points, filled at run time from the OpenAL runtime
// library: the library is never linked, every call goes through the table.

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>

// In this fixed order; users may address an entry by its position.
struct OpenAlEntryTable {
    LPALENABLE alEnable;
    LPALDISABLE alDisable;
    LPALISENABLED alIsEnabled;
    LPALGETBOOLEAN alGetBoolean;
    LPALGETINTEGER alGetInteger;
    LPALGETFLOAT alGetFloat;
    LPALGETDOUBLE alGetDouble;
    LPALGETBOOLEANV alGetBooleanv;
    LPALGETINTEGERV alGetIntegerv;
    LPALGETFLOATV alGetFloatv;
    LPALGETDOUBLEV alGetDoublev;
    LPALGETSTRING alGetString;
    LPALGETERROR alGetError;
    LPALISEXTENSIONPRESENT alIsExtensionPresent;
    LPALGETPROCADDRESS alGetProcAddress;
    LPALGETENUMVALUE alGetEnumValue;
    LPALLISTENERI alListeneri;
    LPALLISTENERF alListenerf;
    LPALLISTENER3F alListener3f;
    LPALLISTENERFV alListenerfv;
    LPALGETLISTENERI alGetListeneri;
    LPALGETLISTENERF alGetListenerf;
    LPALGETLISTENER3F alGetListener3f;
    LPALGETLISTENERFV alGetListenerfv;
    LPALGENSOURCES alGenSources;
    LPALDELETESOURCES alDeleteSources;
    LPALISSOURCE alIsSource;
    LPALSOURCEI alSourcei;
    LPALSOURCEF alSourcef;
    LPALSOURCE3F alSource3f;
    LPALSOURCEFV alSourcefv;
    LPALGETSOURCEI alGetSourcei;
    LPALGETSOURCEF alGetSourcef;
    LPALGETSOURCEFV alGetSourcefv;
    LPALSOURCEPLAYV alSourcePlayv;
    LPALSOURCEPAUSEV alSourcePausev;
    LPALSOURCESTOPV alSourceStopv;
    LPALSOURCEPLAY alSourcePlay;
    LPALSOURCEPAUSE alSourcePause;
    LPALSOURCESTOP alSourceStop;
    LPALGENBUFFERS alGenBuffers;
    LPALDELETEBUFFERS alDeleteBuffers;
    LPALISBUFFER alIsBuffer;
    LPALBUFFERDATA alBufferData;
    LPALGETBUFFERI alGetBufferi;
    LPALGETBUFFERF alGetBufferf;
    LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
    LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;
    LPALDISTANCEMODEL alDistanceModel;
    LPALDOPPLERFACTOR alDopplerFactor;
    LPALDOPPLERVELOCITY alDopplerVelocity;
    LPALCGETSTRING alcGetString;
    LPALCGETINTEGERV alcGetIntegerv;
    LPALCOPENDEVICE alcOpenDevice;
    LPALCCLOSEDEVICE alcCloseDevice;
    LPALCCREATECONTEXT alcCreateContext;
    LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
    LPALCPROCESSCONTEXT alcProcessContext;
    LPALCGETCURRENTCONTEXT alcGetCurrentContext;
    LPALCGETCONTEXTSDEVICE alcGetContextsDevice;
    LPALCSUSPENDCONTEXT alcSuspendContext;
    LPALCDESTROYCONTEXT alcDestroyContext;
    LPALCGETERROR alcGetError;
    LPALCISEXTENSIONPRESENT alcIsExtensionPresent;
    LPALCGETPROCADDRESS alcGetProcAddress;
    LPALCGETENUMVALUE alcGetEnumValue;
    LPALSPEEDOFSOUND alSpeedOfSound;
};

inline constexpr int32_t OPENAL_ENTRY_COUNT = 67;
static_assert(sizeof(OpenAlEntryTable) == OPENAL_ENTRY_COUNT * sizeof(void *));

// The runtime's file name on this platform.
inline constexpr const char *OPENAL_LIBRARY = "libopenal.so.1";

// Loads the library (null name: the platform's runtime) and fills every
// entry; all or nothing: the first missing export ends the load with false,
// leaving the library loaded until OpenAlUnload. False for a null table.
bool OpenAlLoad(const char *libraryName, OpenAlEntryTable *table);
// Frees the library when one is loaded.
void OpenAlUnload();
// The process-wide module handle; null when nothing is loaded.
void *OpenAlModule();
