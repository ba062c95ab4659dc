// What the parts of the sound manager share among themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndutility.h"

struct CSoundImp;
struct CSndCacheImp;

// The object behind an HSound.
class CSoundHandle : public CHandleObject {
public:
    ~CSoundHandle() override;
    // Null while no instance stands behind the handle, as when the null device is active; the
    // calls in sndmain then do nothing or return a zero value.
    CSoundImp *m_sound = nullptr;
};

struct CSoundImp {
    SndPlayInfo info;
    CSoundHandle *handle;
    // May be null; SndStop asks for a fade only when it is set.
    void *buffer;
    HSndScriptContext context;
    CSndCacheImp *entry;
    uint32_t startMs;
    uint32_t envelopeMs;
    uint32_t updateMs;
    bool isVirtual;
    bool inHeap;
    bool inCheck;
    bool inLoop3d;
    bool inEnvelope;
    bool scheduled;
    uint32_t nextRunMs;
    uint32_t key;
    SndSoundEnvironment env;
    CSndCategory *category;
    // Hundredths of a decibel. SndStop hands it to SndDecodeFadeOut along with the buffer.
    int32_t attenuation;
    float sortDist;  // allocation pass
};

// Instances (sndsound).
CSoundImp *SndSoundCreate(CSndCacheImp *entry, CSoundHandle *handle, const SndPlayInfo *info, uint32_t flags);
bool SndSoundStart(CSoundImp *s);
int SndSoundStartStreaming(CSoundImp *s);
void SndSoundStartScript(CSoundImp *s);
void SndSoundDestroy(CSoundImp *s);
void SndSoundDetach(CSoundImp *s);
void SndSoundSetVolume(CSoundImp *s, float volume);
void SndSoundSetPosition(CSoundImp *s, const SndVec3 *pos);
float SndSoundGetLevel(CSoundImp *s);
void SndSoundReapplyType(CSoundImp *s, uint32_t type);
int32_t SndInfoAttenuation(const SndPlayInfo *info);
uint32_t SndPriorityClass(uint32_t flags);
bool SndSoundAudible(const SndPlayInfo *info, float *d2);
// SndUpdate calls this after it collects decodes and before SndCacheUpdate and
// SndSoundsSchedulePass.
void SndSoundsCheckStep();
// Runs only in the updates that push the listener, right after SndSoundsEnvironmentUpdate.
void SndSoundsAllocate();
void SndSoundsEnvelopePass();
void SndSoundsReapplyType(uint32_t type);
void SndSoundsRecomputeAll();
void SndSoundsStopAll();
void SndSoundsFadeOutAll(uint32_t fadeMs);
void SndSoundsReinit();
void SndSoundsSchedulePass();
// Blends the environments of the first four scripts that chose one.
void SndSoundsEnvironmentUpdate();
// Set against the voice limit in SndUpdate to work out the free share of voices.
uint32_t SndSoundsHeapCount();
uint32_t SndSoundsStreamingCount();
uint32_t SndSoundsScheduledCount();
// Asserted by SndShutdown once sounds, music and cache are down.
bool SndSoundsCheckEmpty();
// The instance's envelope step (sndenvelope).
void SndSoundEnvelopeStep(CSoundImp *s, uint32_t stepMs);

// Cache (sndcache).
struct CSndCacheImp {
    uint32_t key;
    std::vector<CSoundImp *> m_sounds;
    HFile file;
    bool loadable;
    bool inLru;
    bool inPending;
    SndWaveFormat format;
    uint32_t flags;
    void *master;
    uint32_t m_cacheBytes;
    HSndScriptCode code;
    uint32_t m_bufferSize;
    CSndMeter *meter;
    float level;
    std::u16string name;
};
// Takes the flags apart from the info because SndPlayEx may have changed its own copy; info->flags
// still holds what the caller asked. The handle is null for a sound played with
// SND_FLAG_NO_HANDLE.
HSound SndCachePlay(const char16_t *name, CSoundHandle *handle, uint32_t flags, const SndPlayInfo *info);
void SndCacheSetLimitFromMemory(uint32_t totalPhysMb);
uint32_t SndCacheGetLimit();
uint32_t SndCacheGetBytes();
void SndCacheUpdate();
void SndCacheEvict();
void SndCacheReapplyType(uint32_t type);
// SndReinit calls this between stopping the decode thread and shutting the old device down;
// SndShutdown uses SndCacheShutdown there instead.
void SndCacheDropDeviceData();
void SndCacheShutdown();
void *SndCachePlayableBuffer(CSndCacheImp *e);
void SndCacheAttach(CSndCacheImp *e, CSoundImp *s);
void SndCacheDetach(CSndCacheImp *e, CSoundImp *s);
void SndCacheAdvanceMeter(CSndCacheImp *e, uint32_t ms);
uint32_t SndCacheEntryCount();
uint32_t SndCachePendingCount();

// Manager internals (sndmain).
CSndDevice *SndDevice();
SndDecodeProc SndGetDecoder();
