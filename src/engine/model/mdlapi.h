// Model instances as other subsystems see them: typed handles on placed
// copies of a model file, sharing the file's records with every other
// instance of it.
#pragma once

#include "base/rtl/rtlhandle.h"

#include <cstdint>

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);

// Creation flags.
inline constexpr uint32_t MODEL_CREATE_NO_BLIT_SOURCES = 0x1;
inline constexpr uint32_t MODEL_CREATE_NO_IMPOSTOR = 0x2;
inline constexpr uint32_t MODEL_CREATE_NO_SOUNDS = 0x4;
inline constexpr uint32_t MODEL_CREATE_QUIET_EVENT_SOUNDS = 0x8;
inline constexpr uint32_t MODEL_CREATE_FORCE_LOD0 = 0x10;
inline constexpr uint32_t MODEL_CREATE_NO_FADE_IN = 0x20;
inline constexpr uint32_t MODEL_CREATE_IMPOSTOR_FLAG = 0x40;
inline constexpr uint32_t MODEL_CREATE_TEXTURE_FLAG = 0x80;
inline constexpr uint32_t MODEL_CREATE_MTL_FLAG_800 = 0x100;

inline constexpr uint32_t MODEL_PRELOAD_MAX = 32;
// The first effect table of the archive.
inline constexpr uint32_t MODEL_EFFECT_FILE_ID = 206255;

// A missing or broken file still gives a handle (drawn as a placeholder).
HModel ModelCreate(const char16_t *fileName, const float position[3]);
// blitTexs: null, or six textures any of which may be null; the instance
// keeps its own handles.
HModel ModelCreateEx(const char16_t *fileName, const float position[3], uint32_t flags, const HGrTexture *blitTexs);
// Release is HandleClose on the handle.

// Start-up sets 1; with 0 the last instance's destruction flushes the
// unused file records and the caches.
void ModelSetKeepUnusedFiles(uint32_t keep);
// Releases preloads, unused file records, the texture and material caches.
void ModelShutdown();

// Starts reading a model file ahead of use; true once a create will find it
// loaded (or when there is nothing to wait for).
bool ModelPreload(const char16_t *fileName);

// Once per frame: the model clock (elapsed ticks, 1/100000 s), the preload
// service, material expiry and the periodic sweep of unused file records.
void ModelTick(uint32_t elapsedTicks);

uint32_t ModelHasGeometry(HModel model);
HGrModel ModelGetGrModel(HModel model);
void ModelEffectAdd(HModel model, uint32_t id);
void ModelEffectRemove(HModel model, uint32_t id);
void ModelSetEffectParam(HModel model, uint32_t index, const uint32_t value[4]);
uint32_t ModelSetDisplayMode(HModel model, uint32_t mode);
void ModelSetBlitTexture(HModel model, uint32_t blitTexId, HGrTexture texture);
bool ModelIsMaterialReady(HModel model);

// Effect tables: the archive file id (0 none) and a path-keyed file (null none).
void ModelEffectsLoad(uint32_t fileId, const char16_t *path);
void ModelSetMaterialVariant(uint32_t variant);
uint32_t ModelGetMaterialVariant();
void ModelSetCaptureMode(bool capture);
