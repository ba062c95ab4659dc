/*
 * Picks the output device, keeps the sound options, turns play calls into instances and drives the
 * work of each frame. A play call goes through SndPlayEx to the cache, and later calls find the
 * instance again through the handle's object. SndUpdate sets the clock that other calls read, then
 * steps decoding, sounds, cache, listener, fades and device in a fixed order. The state is
 * file-level, and the null device stands in before SndInit and after SndShutdown.
 */
#include "engine/sound/sndmain.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"
#include "base/os/osmem.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtllog.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndthread.h"

namespace {
// One row of tuning per quality level, 0 to 4. The two listener fields and envelopePeriod are
// milliseconds between passes. moveThreshold is a squared distance and turnThreshold a cosine: the
// middle row stands for 24 units (24 * 24 = 576) and about 12 degrees.
struct QualityPreset {
    uint32_t maxStreams;
    uint32_t envelopePeriod;
    uint32_t listenerSoftware;
    uint32_t listenerHardware;
    uint32_t decodeSteps;
    float moveThreshold;
    float turnThreshold;
};
const QualityPreset s_presets[5] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.9703f},
    {8, 60, 150, 50, 6, 900.0f, 0.9744f},
    {10, 40, 100, 0, 8, 576.0f, 0.9781f},
    {12, 30, 50, 0, 10, 324.0f, 0.9816f},
    {14, 20, 25, 0, 12, 144.0f, 0.9848f},
};
const uint32_t s_voiceLevels[5] = {28, 36, 44, 60, 92};

struct Hook {
    SndHookProc fn;
    void *param;
};

const int32_t DEFAULT_VOLUME_ATTEN = -193;
const uint32_t VAR_STARTED = 0x30001F5E;
}  // namespace

static CSndDevice *s_device;
static CSndDevice *s_registered[3];
static uint32_t s_deviceSetting;
static void *s_window;
static bool s_hardware3d, s_eax, s_globalFocus, s_forceStereo;
static bool s_active = true;
static int s_quality = 2;
static QualityPreset s_preset = s_presets[2];
static uint32_t s_maxVoices = 32;
static int s_mixMode = 2;
static int32_t s_volume[SND_NUM_TYPES] = {DEFAULT_VOLUME_ATTEN, DEFAULT_VOLUME_ATTEN, DEFAULT_VOLUME_ATTEN,
                                          DEFAULT_VOLUME_ATTEN, DEFAULT_VOLUME_ATTEN};
static SndTypeRamp s_ramps[SND_NUM_TYPES] = {
    {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}};
static SndVec3 s_listenerPos;
static SndVec3 s_listenerFwd = {0, 1, 0};
// Due means the interval has passed or a push was asked for; set means a listener was supplied
// since the last push.
static bool s_listenerDue, s_listenerSet;
static uint32_t s_listenerPushMs;
static float s_maxDistFactorSq = 100.0f * 100.0f;
static float s_maxDistSq = 108000.0f * 108000.0f;
static uint32_t s_now, s_elapsed, s_prevUpdate, s_lastRampMs;
static bool s_updated;
static float s_headroom = 1.0f;
static std::unordered_map<uint32_t, int32_t> s_variables;
static std::unordered_map<uint32_t, Hook> s_hooks;
static int32_t s_musicMode, s_musicMap;
static SndDecodeProc s_decoder = SndDecodeWhole;

CSndDevice *SndDevice() {
    return s_device ? s_device : SndGetNullDevice();
}

CSndDevice *SndGetDevice() {
    return SndDevice();
}

bool SndIsNullDevice() {
    return SndDevice() == SndGetNullDevice();
}

void SndSetDecoder(SndDecodeProc proc) {
    s_decoder = proc;
}

SndDecodeProc SndGetDecoder() {
    return s_decoder;
}

void SndSetDeviceType(uint32_t setting) {
    s_deviceSetting = setting;
}

void SndRegisterDevice(uint32_t setting, CSndDevice *device) {
    ASSERT(setting == SND_DEVICE_LIBRARY || setting == SND_DEVICE_DSOUND);
    s_registered[setting] = device;
}

void *SndSetWindow(void *window) {
    void *old = s_window;
    s_window = window;
    return old;
}

void *SndGetWindow() {
    return s_window;
}

void SndLoadCategories(const char16_t *path) {
    SndCategoriesLoad(path);
}

// Mode 2 means no hardware 3-D; with it, the mode is 0 from 28 2-D channels up and 1 below.
// SndReinit picks its device by the mode, so the option setters call this before it.
static void SndUpdateMixMode() {
    if (!s_hardware3d) {
        s_mixMode = 2;
        s_eax = false;
        SndEnvReset(SndDevice());
    } else {
        s_mixMode = SndDevice()->GetNum2dChannels() >= 28 ? 0 : 1;
    }
}

// Example at quality 2 on a device with 32 3-D channels: mode 0 gives min(32, 44) = 32, mode 1
// gives 28 and mode 2 gives 44. The mode has to be current before this runs.
static void SndUpdateVoiceBudget() {
    switch (s_mixMode) {
    case 0:
        s_maxVoices = std::min<uint32_t>(uint32_t(std::max(0, SndDevice()->GetNum3dChannels())),
                                         s_voiceLevels[s_quality]);
        break;
    case 1:
        s_maxVoices = s_voiceLevels[0];
        break;
    default:
        s_maxVoices = s_voiceLevels[s_quality];
        break;
    }
}

static void ResetListener() {
    SndSet3dSettings(1.0f, 0.3f, 100.0f, 1080.0f);
    SndVec3 pos = {0, 0, 0}, fwd = {0, 1, 0};
    s_listenerPos = pos;
    s_listenerFwd = fwd;
    s_listenerSet = true;
    s_listenerDue = true;
}

static void ReportDevice() {
    CSndDevice *d = SndDevice();
    SysInfoSetSoundDevice(d->GetDeviceName(), d->GetVendorName(), uint32_t(d->GetNum2dChannels()),
                          uint32_t(d->GetNum3dChannels()), uint32_t(d->GetEaxLevel()));
}

static CSndDevice *Registered(uint32_t setting) {
    return s_registered[setting];
}

// The clock is read first because the ramps start from s_now. Failure paths end in SndShutdown,
// which puts the null device in place, so later calls still have a device to talk to.
void SndInit(uint32_t seed) {
    s_now = ExeTimeGetMs();
    SndSetVariable(VAR_STARTED, 0);
    SndScriptSeed(seed ? seed : RandomUnsigned());
    MemStatus mem{};
    MemGetStatus(&mem);
    SndCacheSetLimitFromMemory(mem.totalPhysMb);
    for (SndTypeRamp &ramp : s_ramps)
        SndRampStart(&ramp, 1.0f, 0, s_now);
    CSndDevice *next = SndDevice();
    bool known = true;
    switch (s_deviceSetting) {
    // The mode is 2 until an option call turns hardware 3-D on, so the automatic choice is the
    // library device by default.
    case SND_DEVICE_AUTO:
        next = Registered(s_mixMode != 2 ? SND_DEVICE_DSOUND : SND_DEVICE_LIBRARY);
        break;
    case SND_DEVICE_LIBRARY:
    case SND_DEVICE_DSOUND:
        next = Registered(s_deviceSetting);
        break;
    case SND_DEVICE_MUTE:
        next = SndGetMuteDevice();
        break;
    case SND_DEVICE_NONE:
        s_device = SndGetNullDevice();
        return;
    default:
        known = false;
        break;
    }
    (void)known;
    if (!next) {
        // The device this setting asks for is not built in.
        LogMsgA(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    // Stored before Init so that SndShutdown, on failure, shuts down this device and not the
    // previous one.
    s_device = next;
    s_device->SetForceStereo(s_forceStereo);
    if (!s_device->Init()) {
        LogMsgA(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    // Has to follow Init, since the mode depends on the device's channel counts; the budget in
    // turn depends on the mode.
    SndUpdateMixMode();
    SndUpdateVoiceBudget();
    ResetListener();
    SndDecodeThreadStart();
    ReportDevice();
    SndSetVariable(SND_VAR_MUSIC_MODE, 0);
    SndSetVariable(SND_VAR_MUSIC_PARAM, 0);
    SndSetVariable(SND_VAR_MUSIC_MAP, 0);
}

// Also the way out of a failed start or a failed device. Sounds and music stop before the decode
// thread, and the cache goes before the device. Hooks, variables and categories are lost and have
// to be set up again; options and registered devices stay.
void SndShutdown() {
    s_hooks.clear();
    s_variables.clear();
    SndSoundsStopAll();
    SndMusicDestroyAll();
    CSndDevice *dev = SndDevice();
    // The decode thread reads the failed mark: it stops before the mark is cleared.
    SndDecodeThreadStop();
    dev->ClearFailed();
    SndCacheShutdown();
    ASSERT(SndSoundsCheckEmpty());
    dev->Shutdown();
    SndEnvFreePresets();
    SndCategoriesDestroyAll();
    s_device = SndGetNullDevice();
}

// Swaps the device under a running client. Unlike SndShutdown it keeps hooks, variables and
// categories, though music is destroyed. If the new device fails to start, the full shutdown
// follows.
void SndReinit() {
    if (SndIsNullDevice())
        return;
    CSndDevice *current = SndDevice();
    SndSoundsReinit();
    SndMusicDestroyAll();
    SndDecodeThreadStop();
    current->ClearFailed();
    SndCacheDropDeviceData();
    current->Shutdown();
    // A client started muted stays muted whatever options change.
    CSndDevice *next;
    // With the DirectSound setting the choice is fixed; otherwise the mix mode decides, so even
    // the library setting moves to DirectSound once hardware 3-D is on.
    if (current == SndGetMuteDevice())
        next = current;
    else
        next = Registered(s_deviceSetting == SND_DEVICE_DSOUND || s_mixMode != 2 ? SND_DEVICE_DSOUND
                                                                                  : SND_DEVICE_LIBRARY);
    if (!next) {
        LogMsgA(2, "Sound failed to re-initialize");
        SndShutdown();
        return;
    }
    s_device = next;
    next->SetForceStereo(s_forceStereo);
    if (!next->Init()) {
        LogMsgA(2, "Sound failed to re-initialize");
        SndShutdown();
        return;
    }
    SndDecodeThreadStart();
    SndUpdateVoiceBudget();
    ResetListener();
}

static void ReapplyType(uint32_t type) {
    SndSoundsReapplyType(type);
    SndMusicReapplyType(type);
}

// Decodes are collected first, so the steps after them can use the results in the same frame. The
// device updates near the end, so a failure found there shuts sound down after the other passes
// are done.
uint32_t SndUpdate() {
    s_now = ExeTimeGetMs();
    // The first call sets the time marks to now, so elapsed time begins at 0 and not at the whole
    // clock value.
    if (!s_updated) {
        s_prevUpdate = s_now;
        s_lastRampMs = s_now;
        s_listenerPushMs = s_now;
        s_updated = true;
    }
    // A stall of 5 seconds counts as 200 ms, which keeps time-based steps small. The unsigned
    // difference stays right when the clock wraps.
    s_elapsed = std::min<uint32_t>(s_now - s_prevUpdate, 200);

    SndDecodeCollect(s_now);
    SndSoundsCheckStep();
    SndCacheUpdate();
    SndSoundsSchedulePass();

    uint32_t since = s_now - s_listenerPushMs;
    // In mix mode 2 at quality 0 or 1, a request made before the interval is up is dropped and the
    // push waits for the full interval. In the other cases an early request stands.
    if (s_mixMode == 2) {
        if (since >= s_preset.listenerSoftware)
            s_listenerDue = true;
        else if (s_quality < 2)
            s_listenerDue = false;
    } else if (since >= s_preset.listenerHardware) {
        s_listenerDue = true;
    }
    CSndDevice *dev = SndDevice();
    // The library device gets the listener on each update, others only when it is due and set.
    // Environment and voice allocation follow the listener and so share its pace.
    if ((Registered(SND_DEVICE_LIBRARY) && dev == Registered(SND_DEVICE_LIBRARY)) ||
        (s_listenerDue && s_listenerSet)) {
        dev->UpdateListener(&s_listenerPos, &s_listenerFwd);
        SndSoundsEnvironmentUpdate();
        SndSoundsAllocate();
        s_listenerDue = s_listenerSet = false;
        s_listenerPushMs = s_now;
    }

    SndSoundsEnvelopePass();
    SndMusicUpdate();

    // Fades move in steps of the preset period, 40 ms at quality 2, and only types with an active
    // ramp are reapplied.
    if (s_now - s_lastRampMs >= s_preset.envelopePeriod) {
        s_lastRampMs = s_now;
        for (uint32_t t = 0; t < SND_NUM_TYPES; ++t) {
            if (s_ramps[t].active) {
                SndRampStep(&s_ramps[t], s_now);
                ReapplyType(t);
            }
        }
    }

    SndCacheEvict();

    // Despite its name this is the free share: 11 of 44 voices in use gives 0.75. With a limit of
    // 0 voices it is 0.
    float load = s_maxVoices ? 1.0f - float(SndSoundsHeapCount()) / float(s_maxVoices) : 0.0f;
    load = std::clamp(load, 0.0f, 1.0f);
    float secs = float(s_elapsed) / 1000.0f;
    // Differences up to 0.1 are ignored. Headroom rises by at most 0.03 a second but falls by up
    // to 0.5: at 1.0 with load 0.25 and 200 ms elapsed it drops by 0.2 * 0.5 to 0.9.
    if (load - s_headroom > 0.1f)
        s_headroom += secs * std::min(load - s_headroom, 0.03f);
    else if (s_headroom - load > 0.1f)
        s_headroom -= secs * std::min(s_headroom - load, 0.5f);
    s_headroom = std::clamp(s_headroom, 0.0f, 1.0f);

    SndCategoriesUpdateLimits(s_headroom);

    dev->Update();
    // From here on the null device is active, and SndPlayEx hands out handles with no instance
    // behind them.
    if (dev->HasFailed()) {
        LogMsgA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    s_prevUpdate = s_now;
    return s_now;
}

// A small change keeps the stored listener but still marks it as set, so the regular push goes on.
// At quality 2 a move of 25 units gives 625 > 576 and is taken; one of 24 is not. The vectors need
// unit length for the dot product to be a cosine.
void SndSetListener(const SndVec3 *position, const SndVec3 *forward) {
    s_listenerSet = true;
    float dx = position->x - s_listenerPos.x, dy = position->y - s_listenerPos.y,
          dz = position->z - s_listenerPos.z;
    float dot = forward->x * s_listenerFwd.x + forward->y * s_listenerFwd.y + forward->z * s_listenerFwd.z;
    if (dx * dx + dy * dy + dz * dz > s_preset.moveThreshold || std::fabs(dot) < s_preset.turnThreshold) {
        s_listenerPos = *position;
        s_listenerFwd = *forward;
    }
}

void SndRequestListenerUpdate() {
    s_listenerDue = true;
}

void SndResetOptions() {
    // Read before the flags are cleared, because the restart depends on their old values.
    bool reinit = s_hardware3d || s_forceStereo;
    s_globalFocus = false;
    s_hardware3d = false;
    s_eax = false;
    s_forceStereo = false;
    SndSetQuality(2);
    for (uint32_t t = 0; t < SND_NUM_TYPES; ++t)
        SndSetTypeVolume(t, 0.8f);
    SndUpdateMixMode();
    // Needed although SndSetQuality does the same: that call returns early when the quality is
    // already 2, and the mode may have changed since.
    SndUpdateVoiceBudget();
    if (reinit && !SndIsNullDevice())
        SndReinit();
}

// Goes into the ramps and not into s_volume, so SndGetTypeVolume keeps reporting the type's own
// setting.
void SndSetMasterVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    for (SndTypeRamp &ramp : s_ramps)
        SndRampSetMaster(&ramp, volume);
}

void SndSetTypeVolume(uint32_t type, float volume) {
    ASSERTMSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    int32_t atten = SndVolumeToAttenuation(std::clamp(volume, 0.0f, 1.0f));
    if (atten != s_volume[type]) {
        s_volume[type] = atten;
        ReapplyType(type);
    }
}

void SndFadeTypeVolume(uint32_t type, float scale, uint32_t ms) {
    ASSERT(type < SND_NUM_TYPES);
    ASSERT(scale >= 0.0f && scale <= 1.0f);
    SndRampStart(&s_ramps[type], scale, ms, SndGetTimeMs());
}

void SndSetQuality(int quality) {
    quality = std::clamp(quality, 0, 4);
    if (quality == s_quality)
        return;
    s_quality = quality;
    s_preset = s_presets[quality];
    SndUpdateVoiceBudget();
}

void SndSetHardware3d(bool on) {
    bool changed = on != s_hardware3d;
    s_hardware3d = on;
    SndUpdateMixMode();
    if (changed && !SndIsNullDevice())
        SndReinit();
}

// The device receives this setting just before Init, so a change restarts it.
void SndSetForceStereo(bool on) {
    bool changed = on != s_forceStereo;
    s_forceStereo = on;
    SndUpdateMixMode();
    if (changed && !SndIsNullDevice())
        SndReinit();
}

void SndSetEaxEnabled(bool on) {
    s_eax = on;
    if (!on)
        SndEnvReset(SndDevice());
}

void SndSetGlobalFocus(bool on) {
    s_globalFocus = on;
}

void SndSetActive(bool active) {
    s_active = active;
    SndSoundsRecomputeAll();
    SndMusicReapplyType(SND_TYPE_MUSIC);
}

void SndSet3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    s_listenerDue = true;
    s_maxDistFactorSq = maxFactor * maxFactor;
    // Factor times scale gives a distance, 100 * 1080 = 108000 with the values from ResetListener,
    // and it is kept squared so that comparing needs no root.
    s_maxDistSq = (maxFactor * defaultScale) * (maxFactor * defaultScale);
    SndDevice()->Set3dSettings(rolloff, minFactor, maxFactor, defaultScale);
}

HSound SndPlay(const char16_t *file, uint32_t flags) {
    ASSERTMSG(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    info.flags = flags;
    return SndPlayEx(file, &info);
}

HSound SndPlay3d(const char16_t *file, uint32_t flags, const SndVec3 *position, float distanceScale) {
    ASSERTMSG(!(flags & SND_PLAY3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    // 0x1400 is SND_FLAG_3D with SND_FLAG_DISTANCE_SCALE.
    info.flags = flags | 0x1400;
    info.distanceScale = distanceScale;
    info.position = *position;
    return SndPlayEx(file, &info);
}

// The handle exists apart from the sound: on the null device the caller still gets one, with no
// instance behind it. With SND_FLAG_NO_HANDLE the result is null even when a sound plays.
HSound SndPlayEx(const char16_t *file, const SndPlayInfo *info) {
    ASSERTMSG(file, "filename");
    uint32_t flags = info->flags;
    CSoundHandle *obj = nullptr;
    HSound handle = nullptr;
    if (flags & SND_FLAG_NO_HANDLE) {
        // A loop without a handle would leave the caller nothing to stop it with, short of
        // SndStopAll.
        ASSERT((flags & SND_FLAG_LOOPING) == 0);
        flags |= SND_FLAG_HANDLELESS;
    } else {
        obj = new CSoundHandle;
        handle = HandleFromRec<HSound>(HandleCreate(obj, "HSound", HANDLE_KEY_SOUND, nullptr, nullptr));
    }
    if (!SndIsNullDevice()) {
        if ((flags & SND_FLAG_DISTANCE_SCALE) && info->distanceScale == 0.0f)
            flags &= ~SND_FLAG_DISTANCE_SCALE;
        // Pan and 3-D exclude each other; pan wins.
        if ((flags & SND_FLAG_3D) && (flags & SND_FLAG_PAN))
            flags &= ~SND_FLAG_3D;
        SndCachePlay(file, obj, flags, info);
    }
    return handle;
}

static CSoundImp *Instance(HSound sound) {
    auto *obj = HandleGetObjectT<CSoundHandle>(sound, HANDLE_KEY_SOUND);
    return obj ? obj->m_sound : nullptr;
}

// The instance is destroyed at once, even with a fade. The script and the buffer get the fade time
// first, because they are reached through the instance.
void SndStop(HSound sound, uint32_t fadeMs) {
    ASSERTMSG(sound, "handle");
    CSoundImp *s = Instance(sound);
    if (!s)
        return;
    if (s->context)
        SndScriptStop(s->context, fadeMs);
    if (fadeMs && s->buffer)
        SndDecodeFadeOut(s->buffer, fadeMs, s->attenuation);
    SndSoundDestroy(s);
}

// The fades are asked for while the instances still exist, so that call comes before the stop.
void SndStopAll(uint32_t fadeMs) {
    SndSoundsFadeOutAll(fadeMs);
    SndMusicStopAll();
    SndSoundsStopAll();
    SndMusicDestroyAll();
}

bool SndIsPlaying(HSound sound) {
    return Instance(sound) != nullptr;
}

void SndDetach(HSound sound) {
    if (CSoundImp *s = Instance(sound))
        SndSoundDetach(s);
}

void SndClose(HSound sound) {
    HandleCloseSafe(HandleToRec(sound));
}

void SndSetVolume(HSound sound, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp *s = Instance(sound))
        SndSoundSetVolume(s, volume);
}

bool SndSetPosition(HSound sound, const SndVec3 *position) {
    CSoundImp *s = Instance(sound);
    if (!s)
        return false;
    SndSoundSetPosition(s, position);
    return true;
}

float SndGetLevel(HSound sound) {
    CSoundImp *s = Instance(sound);
    return s ? SndSoundGetLevel(s) : 0.0f;
}

void SndSetScriptVariable(HSound sound, uint32_t key, int32_t value) {
    CSoundImp *s = Instance(sound);
    if (s && s->context)
        SndScriptSetLocal(s->context, key, value);
}

int32_t SndSetVariable(uint32_t key, int32_t value) {
    s_variables[key] = value;
    if (key == SND_VAR_MUSIC_MODE) {
        s_musicMode = value;
        SndMusicSetMode(value);
    } else if (key == SND_VAR_MUSIC_MAP) {
        s_musicMap = value;
        SndMusicSetMap(value);
    }
    return value;
}

int32_t SndGetVariable(uint32_t key) {
    auto it = s_variables.find(key);
    return it == s_variables.end() ? 0 : it->second;
}

void SndSetMusicMode(int32_t mode, int32_t parameter) {
    s_musicMode = mode;
    SndSetVariable(SND_VAR_MUSIC_MODE, mode);
    SndSetVariable(SND_VAR_MUSIC_PARAM, parameter);
}

int32_t SndGetMusicMode() {
    return SndGetVariable(SND_VAR_MUSIC_MODE);
}

void SndSetMusicMap(int32_t map) {
    s_musicMap = map;
    SndSetVariable(SND_VAR_MUSIC_MAP, map);
}

// One hook per key; a second registration replaces the first. What param points to must stay valid
// until the hook is replaced, unregistered or dropped by SndShutdown.
void SndRegisterHook(SndHookProc fn, uint32_t key, void *param) {
    ASSERT(fn);
    s_hooks[key] = Hook{fn, param};
}

void SndUnregisterHook(uint32_t key) {
    s_hooks.erase(key);
}

void SndCallHook(uint32_t key) {
    auto it = s_hooks.find(key);
    if (it != s_hooks.end())
        it->second.fn(it->second.param);
}

int SndGetQuality() {
    return s_quality;
}
bool SndGetHardware3d() {
    return s_hardware3d;
}
bool SndGetEaxEnabled() {
    return s_eax;
}
bool SndGetGlobalFocus() {
    return s_globalFocus;
}
bool SndGetForceStereo() {
    return s_forceStereo;
}
bool SndGetActive() {
    return s_active;
}
int SndGetMixMode() {
    return s_mixMode;
}
uint32_t SndGetMaxVoices() {
    return s_maxVoices;
}

float SndGetTypeVolume(uint32_t type) {
    ASSERT(type < SND_NUM_TYPES);
    return std::clamp(SndAttenuationToVolume(s_volume[type]), 0.0f, 1.0f);
}

int32_t SndGetTypeAttenuation(uint32_t type) {
    ASSERT(type < SND_NUM_TYPES);
    // Adding decibels multiplies the gains: a fade at -600 on a volume of -193 gives -793.
    return s_ramps[type].attenuation + s_volume[type];
}

uint32_t SndGetTimeMs() {
    return s_now;
}
uint32_t SndGetElapsedMs() {
    return s_elapsed;
}
SndVec3 SndGetListenerPosition() {
    return s_listenerPos;
}
float SndGetMaxDistanceSq() {
    return s_maxDistSq;
}
uint32_t SndGetMaxStreams() {
    return s_preset.maxStreams;
}
uint32_t SndGetEnvelopePeriod() {
    return s_preset.envelopePeriod;
}
uint32_t SndGetDecodeSteps() {
    return s_preset.decodeSteps;
}
float SndGetMoveThreshold() {
    return s_preset.moveThreshold;
}
float SndGetVoiceHeadroom() {
    return s_headroom;
}

uint32_t SndGetStat(uint32_t which) {
    switch (which) {
    case 0:
        return SndSoundsHeapCount();
    case 1:
        return SndSoundsStreamingCount();
    case 2:
        return SndSoundsScheduledCount();
    case 3:
        return SndCacheGetBytes();
    default:
        return 0;
    }
}

// Goes beyond SndShutdown: options return to their start values, and devices have to register
// again before SndInit can find them. Clearing s_updated makes the next SndUpdate restart its time
// marks.
void SndResetAll() {
    SndShutdown();
    s_registered[1] = s_registered[2] = nullptr;
    s_deviceSetting = 0;
    s_window = nullptr;
    s_hardware3d = s_eax = s_globalFocus = s_forceStereo = false;
    s_active = true;
    s_quality = 2;
    s_preset = s_presets[2];
    s_maxVoices = 32;
    s_mixMode = 2;
    for (uint32_t t = 0; t < SND_NUM_TYPES; ++t) {
        s_volume[t] = DEFAULT_VOLUME_ATTEN;
        SndRampReset(&s_ramps[t]);
    }
    s_listenerPos = {0, 0, 0};
    s_listenerFwd = {0, 1, 0};
    s_listenerDue = s_listenerSet = false;
    s_updated = false;
    s_now = s_elapsed = s_prevUpdate = s_lastRampMs = s_listenerPushMs = 0;
    s_headroom = 1.0f;
    s_musicMode = s_musicMap = 0;
    SndMusicResetState();
    s_decoder = SndDecodeWhole;
    SndCategoriesLoad(nullptr);
}

float SndGetTimeSeconds() {
    return float(s_now) / 1000.0f;
}
// Never above 0.2, because SndUpdate caps the step at 200 ms.
float SndGetElapsedSeconds() {
    return float(s_elapsed) / 1000.0f;
}
int SndGetSpeakerMode() {
    return SndDevice()->GetSpeakerMode();
}
bool SndHasEax() {
    return SndDevice()->GetEaxLevel() != 0;
}
bool SndHasHardware3d() {
    return SndDevice()->GetNum3dChannels() > 15;
}
bool SndDynamicMusicAvailable() {
    return false;
}
int SndGetSpeakerConfig() {
    return SndGetSpeakerMode();
}
bool SndDeviceHasEax() {
    return SndHasEax();
}
bool SndDeviceHas3dHardware() {
    return SndHasHardware3d();
}
int32_t SndGetDynamicMusicState() {
    return SndDynMusicGetState();
}
