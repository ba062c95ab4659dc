// The sound manager: the one entry through which the client plays sound.
// Volumes are linear 0..1 here and attenuations in hundredths of a decibel
// inside (-10000 silent .. 0 full). Every call comes from the main thread.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/sound/snddevice.h"

HANDLE_DECLARE(HSound);

inline constexpr uint32_t SND_NUM_TYPES = 5;
inline constexpr uint32_t SND_TYPE_BACKGROUND = 0;
inline constexpr uint32_t SND_TYPE_EFFECT = 1;
inline constexpr uint32_t SND_TYPE_UI = 2;
inline constexpr uint32_t SND_TYPE_MUSIC = 3;
inline constexpr uint32_t SND_TYPE_DIALOG = 4;

inline constexpr uint32_t SND_FLAG_TYPE_MASK = 0x0000000F;
inline constexpr uint32_t SND_FLAG_LOOPING = 0x00000010;
inline constexpr uint32_t SND_FLAG_NO_OVERLAP = 0x00000020;
inline constexpr uint32_t SND_FLAG_NO_HANDLE = 0x00000040;
inline constexpr uint32_t SND_FLAG_VOLUME = 0x00000080;
inline constexpr uint32_t SND_FLAG_PAN = 0x00000100;
inline constexpr uint32_t SND_FLAG_FREQUENCY = 0x00000200;
inline constexpr uint32_t SND_FLAG_3D = 0x00000400;
inline constexpr uint32_t SND_FLAG_MOVABLE = 0x00000800;
inline constexpr uint32_t SND_FLAG_DISTANCE_SCALE = 0x00001000;
inline constexpr uint32_t SND_FLAG_PRIORITY = 0x00002000;
inline constexpr uint32_t SND_FLAG_TIMED = 0x00004000;
inline constexpr uint32_t SND_FLAG_UNINTERRUPTIBLE = 0x00008000;
inline constexpr uint32_t SND_FLAG_FILTER = 0x00010000;
inline constexpr uint32_t SND_FLAG_CATEGORY = 0x00040000;
inline constexpr uint32_t SND_FLAG_VOLUME_ENVELOPE = 0x00080000;
inline constexpr uint32_t SND_FLAG_FREQUENCY_ENVELOPE = 0x00100000;
inline constexpr uint32_t SND_FLAG_PAN_ENVELOPE = 0x00200000;
inline constexpr uint32_t SND_FLAG_NO_DYNAMIC_MUSIC = 0x10000000;
inline constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;
inline constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
inline constexpr uint32_t SND_FLAG_HANDLELESS = 0x80000000;
inline constexpr uint32_t SND_FLAG_ENVELOPES =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;

inline constexpr uint32_t SND_PLAY_NOT_ALLOWED = 0xF0001F80;
inline constexpr uint32_t SND_PLAY3D_NOT_ALLOWED = 0xF0000380;

inline constexpr float SND_MIN_VOLUME = 0.0f;
inline constexpr float SND_MAX_VOLUME = 1.0f;
inline constexpr int32_t SND_ATTEN_SILENT = -10000;

// Device settings.
inline constexpr uint32_t SND_DEVICE_AUTO = 0;
inline constexpr uint32_t SND_DEVICE_LIBRARY = 1;
inline constexpr uint32_t SND_DEVICE_DSOUND = 2;
inline constexpr uint32_t SND_DEVICE_MUTE = 3;
inline constexpr uint32_t SND_DEVICE_NONE = 4;

// Start-up option variables the sound-library device reads at Init.
inline constexpr uint32_t SND_VAR_ASIO = 0x30027BEA;
inline constexpr uint32_t SND_VAR_WINMM = 0x30311CD0;
inline constexpr uint32_t SND_VAR_FASTBUF = 0x636FFF0F;

// Music variable keys.
inline constexpr uint32_t SND_VAR_MUSIC_MODE = 0x4DD95B92;
inline constexpr uint32_t SND_VAR_MUSIC_PARAM = 0x9735747C;
inline constexpr uint32_t SND_VAR_MUSIC_MAP = 0x9F0460BA;

// Start, stop and the frame.
void SndSetDeviceType(uint32_t setting);
// The real devices register themselves (setting 1 or 2); until one has, a
// setting that needs it starts no device.
void SndRegisterDevice(uint32_t setting, CSndDevice *device);
void *SndSetWindow(void *window);
void SndLoadCategories(const char16_t *path);
void SndInit(uint32_t seed);
void SndReinit();
void SndShutdown();
uint32_t SndUpdate();
void SndSetListener(const SndVec3 *position, const SndVec3 *forward);
void SndRequestListenerUpdate();
void SndResetOptions();
// Shuts down and returns every setting to its start value.
void SndResetAll();

// Options.
void SndSetMasterVolume(float volume);
void SndSetTypeVolume(uint32_t type, float volume);
void SndFadeTypeVolume(uint32_t type, float scale, uint32_t ms);
void SndSetQuality(int quality);
void SndSetHardware3d(bool on);
void SndSetForceStereo(bool on);
void SndSetEaxEnabled(bool on);
void SndSetGlobalFocus(bool on);
void SndSetActive(bool active);
void SndSet3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale);

// Playing.
HSound SndPlay(const char16_t *file, uint32_t flags);
HSound SndPlay3d(const char16_t *file, uint32_t flags, const SndVec3 *position, float distanceScale);
HSound SndPlayEx(const char16_t *file, const SndPlayInfo *info);
void SndStop(HSound sound, uint32_t fadeMs);
void SndStopAll(uint32_t fadeMs);
bool SndIsPlaying(HSound sound);
void SndDetach(HSound sound);
void SndClose(HSound sound);
void SndSetVolume(HSound sound, float volume);
bool SndSetPosition(HSound sound, const SndVec3 *position);
float SndGetLevel(HSound sound);
void SndSetScriptVariable(HSound sound, uint32_t key, int32_t value);

// Variables and hooks.
int32_t SndSetVariable(uint32_t key, int32_t value);
int32_t SndGetVariable(uint32_t key);
void SndSetMusicMode(int32_t mode, int32_t parameter);
int32_t SndGetMusicMode();
void SndSetMusicMap(int32_t map);
using SndHookProc = void (*)(void *param);
void SndRegisterHook(SndHookProc fn, uint32_t key, void *param);
void SndUnregisterHook(uint32_t key);
void SndCallHook(uint32_t key);

// Queries.
CSndDevice *SndGetDevice();
bool SndIsNullDevice();
int SndGetQuality();
bool SndGetHardware3d();
bool SndGetEaxEnabled();
bool SndGetGlobalFocus();
bool SndGetForceStereo();
bool SndGetActive();
int SndGetMixMode();
uint32_t SndGetMaxVoices();
float SndGetTypeVolume(uint32_t type);
int32_t SndGetTypeAttenuation(uint32_t type);
uint32_t SndGetTimeMs();
float SndGetTimeSeconds();
uint32_t SndGetElapsedMs();
float SndGetElapsedSeconds();
int SndGetSpeakerMode();
bool SndHasEax();
// More than 15 hardware 3-D voices.
bool SndHasHardware3d();
// The outside music library is not supported on this platform.
bool SndDynamicMusicAvailable();
// What the sound options page asks of the output: the device's speaker
// configuration, environmental effects, more than 15 hardware 3-D voices,
// and the dynamic-music library's state (SND_DYNMUSIC_*, 0 without it).
int SndGetSpeakerConfig();
bool SndDeviceHasEax();
bool SndDeviceHas3dHardware();
int32_t SndGetDynamicMusicState();
SndVec3 SndGetListenerPosition();
float SndGetMaxDistanceSq();
uint32_t SndGetMaxStreams();
uint32_t SndGetEnvelopePeriod();
uint32_t SndGetDecodeSteps();
float SndGetMoveThreshold();
float SndGetVoiceHeadroom();
void *SndGetWindow();
// 0 non-streaming instances in the priority heap, 1 streaming instances,
// 2 scheduled script sounds, 3 cached bytes, 4 whole-file decodes alive.
uint32_t SndGetStat(uint32_t which);

// Conversions.
int32_t SndVolumeToAttenuation(float volume);
float SndAttenuationToVolume(int32_t attenuation);

// Sample data is turned into PCM by the installed decoder (the mp3 decoder
// once it lands); without one, sample files give no buffer.
using SndDecodeProc = bool (*)(const void *data, uint32_t bytes, SndWaveFormat *format,
                               std::vector<uint8_t> *pcm);
void SndSetDecoder(SndDecodeProc proc);
