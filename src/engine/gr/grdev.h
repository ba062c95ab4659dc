// The graphics device: a driver interface, three request queues (frees,
// resources, state and drawing) flushed in that order, modes and metrics,
// the fog stack and the frame protocol. A null device handle means the
// default device (the first one created).
#pragma once
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grddi.h"

#include <cstddef>
#include <cstdint>

HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrMaterial);

inline constexpr uint32_t GR_QUEUES = 3;
inline constexpr uint32_t GR_DEBUGS = 6;

inline constexpr uint32_t GR_INTERFACE_PROBE = 0;
inline constexpr uint32_t GR_INTERFACE_D3D9 = 1;
inline constexpr uint32_t GR_INTERFACE_NULL = 2;

inline constexpr uint32_t GR_MODE_FULLSCREEN = 0;
inline constexpr uint32_t GR_MODE_HIDDEN = 1;
inline constexpr uint32_t GR_MODE_WINDOWED = 2;
inline constexpr uint32_t GR_MODES = 3;

inline constexpr uint32_t GR_METRIC_COLOR_BITS = 0;
inline constexpr uint32_t GR_METRIC_DIALOG_MODE = 2;
inline constexpr uint32_t GR_METRIC_MAX_FPS = 3;
inline constexpr uint32_t GR_METRIC_GAMMA = 4;
inline constexpr uint32_t GR_METRIC_ANTIALIAS = 5;
inline constexpr uint32_t GR_METRIC_WINDOW_X = 6;
inline constexpr uint32_t GR_METRIC_WINDOW_Y = 7;
inline constexpr uint32_t GR_METRIC_REFRESH_RATE = 8;
inline constexpr uint32_t GR_METRIC_SHADER_LEVEL = 9;
inline constexpr uint32_t GR_METRIC_WIDTH = 10;
inline constexpr uint32_t GR_METRIC_HEIGHT = 11;
inline constexpr uint32_t GR_METRIC_ANISOTROPIC = 12;
inline constexpr uint32_t GR_METRIC_TEXTURE_REDUCTION = 13;
inline constexpr uint32_t GR_METRIC_TRILINEAR = 14;
inline constexpr uint32_t GR_METRIC_VSYNC = 15;
inline constexpr uint32_t GR_METRIC_FRAMELESS = 16;
inline constexpr uint32_t GR_METRIC_DEVICE_ID = 17;
inline constexpr uint32_t GR_METRIC_VENDOR_ID = 18;
inline constexpr uint32_t GR_METRIC_CAPS = 19;
inline constexpr uint32_t GR_METRIC_COMPAT_LEVEL_A = 20;
inline constexpr uint32_t GR_METRIC_COMPAT_LEVEL_B = 21;
inline constexpr uint32_t GR_METRIC_DISPLAY_REFRESH = 22;
inline constexpr uint32_t GR_METRIC_TEXTURE_MAX_CX = 23;
inline constexpr uint32_t GR_METRIC_TEXTURE_MAX_CY = 24;
inline constexpr uint32_t GR_METRIC_VIDEO_MEMORY = 25;
inline constexpr uint32_t GR_METRICS = 26;

inline constexpr uint32_t GR_PENDING_CLIP_PLANES = 0x2;
inline constexpr uint32_t GR_PENDING_FOG = 0x40;
inline constexpr uint32_t GR_PENDING_TITLE = 0x10000;
inline constexpr uint32_t GR_PENDING_VIEWPORT = 0x40000;
inline constexpr uint32_t GR_PENDING_ALL = 0xFFF7FFFF;

// Creation, identity, enumeration.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice shareDevice);
void GrDeviceDestroy(HGrDevice device);
bool GrDeviceExists();
void GrDeviceSetDefault(HGrDevice device);
uint32_t GrDeviceGetDefaultId();
uint32_t GrDeviceGetId(HGrDevice device);
uint32_t GrDeviceGetInterface(HGrDevice device);
// The driver kind of the default device: its interface (3 without a device).
uint32_t GrDeviceGetDriverKind();
uint32_t GrDeviceProbeInterface();
bool GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t index, uint32_t nameChars, char16_t *name,
                         uint32_t *capsFlags, uint64_t *videoMemory);
bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t index, uint32_t *width,
                      uint32_t *height, uint32_t *colorBits, uint32_t *refreshRate);
// The entry of interface 1 (the recording driver until a hardware one
// exists); tests and the driver layer may replace it.
void GrDeviceSetDriverProc(DdiProcType proc);
// Time source of the frame-time graph in 100-ns units (tests inject one).
void GrDeviceSetClock(uint64_t (*clock)());
// Forgets the smoothed frame time shared by all devices.
void GrDeviceResetFrameTime();

// Queues.
void *GrDeviceQueueAlloc(uint32_t deviceIndex, uint32_t queue, size_t bytes);
bool GrDeviceFlushQueues(HGrDevice device);
// A record already reserved, by its byte offset in the queue (a draw batch
// header learns its byte count once its sub-requests are written).
void *GrDeviceQueueAt(uint32_t deviceIndex, uint32_t queue, size_t offset);
// Bytes waiting in a queue.
size_t GrDeviceGetQueueBytes(HGrDevice device, uint32_t queue);

// Frame protocol.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t *argb);
bool GrDeviceFlush(HGrDevice device);
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
void GrDeviceEndFrame(HGrDevice device);
void GrDeviceReset(HGrDevice device);
uint32_t GrDeviceGetResetCount(HGrDevice device);
bool GrDeviceInFrame(HGrDevice device);
bool GrDeviceInSubFrame(HGrDevice device);
void GrDeviceCopyTarget(HGrDevice device, HGrTexture texture);
void GrDeviceReadBack(HGrDevice device, uint32_t format, const uint32_t size[2], void *bits);
void GrDeviceReadBackCallback(void *bits, uint32_t format, const uint32_t *size, uint32_t sourcePitch,
                              uint32_t sourceFormat, const uint32_t *sourceSize, const void *sourceBits);
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]);
void *GrDeviceGetWindow(HGrDevice device);
void GrDeviceImeCommand(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b);
void GrDeviceSetTitle(HGrDevice device, const char16_t *title);
const char *GrDeviceGetTitle(HGrDevice device);
void GrDeviceDisableCaps(HGrDevice device, uint32_t bits);
// Makes the driver create the textures now.
void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture *textures);
void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);
bool GrDeviceValidate(HGrDevice device);
// False when the material is not valid or the driver cannot use its shader.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
// Queues the models' submodels of this pass as draw batches on queue 2
// (sent with the next flush). passFlags 0x1 keeps the nearest depths of the
// last pass; 0x2 draws only the last sort group.
inline constexpr uint32_t GR_PASS_KEEP_DEPTHS = 0x1;
inline constexpr uint32_t GR_PASS_LAST_GROUP = 0x2;
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel *models, uint32_t passFlags);

// Modes, metrics and pending state.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
uint32_t GrDeviceGetMode(HGrDevice device);
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
void GrDeviceSetMetricValue(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value, bool mark);
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetPendingState(HGrDevice device);
uint32_t GrDeviceQueryShaderLevel(uint32_t deviceIndex);
void GrDeviceSetFog(HGrDevice device, const uint32_t *color, float start, float end);
void GrDeviceSetHaze(HGrDevice device, float start, float end);
void GrDevicePushFog(HGrDevice device);
void GrDevicePopFog(HGrDevice device);
// {colour, fog start, fog end, haze end, haze start} of the top entry.
void GrDeviceGetFog(HGrDevice device, uint32_t *color, float fog[2], float haze[2]);
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
void GrDeviceSetViewport(HGrDevice device, const float rect[4]);
void GrDeviceSetShaderConstant(HGrDevice device, uint32_t reg, const float value[4]);

// The callback table handed to drivers.
const DdiCallbackTable *GrDeviceGetCallbacks();
