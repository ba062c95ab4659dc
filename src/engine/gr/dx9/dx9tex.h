// Device textures of the graphics core's texture ids: created on first use
// in the best format the device takes, uploaded level by level through the
// core's blt callbacks, bound to samplers, kept within video memory by
// dropping far mip levels, updated by rectangle, and serving as render
// targets.
#pragma once
#include "engine/gr/dx9/dx9list.h"

#include <cstdint>

class IDxBaseTexture;
class IDxSurface;
class IDxTexture;
struct DxContext;

inline constexpr uint32_t DX_TEXTURE_SAMPLERS = 7;
inline constexpr uint32_t DX_TEXTURE_NO_FORMAT = 23;
inline constexpr uint32_t DX_TEXTURE_FORMATS = 23;

// Texture flags of the core.
inline constexpr uint32_t DX_TEXTURE_ONE_LEVEL_LESS = 0x8;
inline constexpr uint32_t DX_TEXTURE_NO_SKIP = 0x10;
inline constexpr uint32_t DX_TEXTURE_KEEP_LEVELS = 0x20;
inline constexpr uint32_t DX_TEXTURE_ALPHA_DXT1 = 0x80;
inline constexpr uint32_t DX_TEXTURE_PRELOAD = 0x200;
inline constexpr uint32_t DX_TEXTURE_TARGET = 0x10000;
inline constexpr uint32_t DX_TEXTURE_TRANSFER = 0x20000;

inline constexpr uint32_t DX_TEXTURE_TYPE_2D = 0;
inline constexpr uint32_t DX_TEXTURE_TYPE_CUBE = 2;

struct DxTexture {
    IDxBaseTexture *texture;  // null after a loss for render targets
    IDxTexture *staging;      // system-memory copy for read-back and default-pool updates
    DxContext *context;
    float nearest;            // smallest draw distance this frame
    uint32_t pool;            // 1 managed, 0 default (render targets)
    uint32_t width;
    uint32_t height;
    uint32_t flags;
    uint32_t format;          // GrFormat chosen, DX_TEXTURE_NO_FORMAT when none
    uint32_t bpp;
    uint32_t lastFrame;
    uint32_t levels;
    uint32_t skip;            // levels skipped (level of detail)
    uint32_t id;
    uint32_t type;
    uint32_t bytes;
    DxLink link;              // in the context's use order
};

// The device format of a GrFormat (0 when none) and its alpha flag.
uint32_t DxTextureDeviceFormat(uint32_t grFormat);
bool DxTextureFormatHasAlpha(uint32_t grFormat);
// Bits per pixel of a device format, for memory accounting.
uint32_t DxTextureFormatBits(uint32_t d3dFormat);

void DxTextureProbeFormats(DxContext *context);
DxTexture *DxTextureCreate(DxContext *context, uint32_t textureId);
void DxTextureBind(DxContext *context, uint32_t samplerCount, const uint32_t *ids, float distance);
void DxTextureUnbindAll(DxContext *context);
void DxTexturePreload(DxContext *context, const uint8_t *record);
void DxTextureUpdate(DxContext *context, const uint8_t *record);
void DxTextureFree(DxContext *context, uint32_t textureId);
// The level-0 surface of a texture (created when missing) for render-target
// use; with readBack a render target is copied into a staging surface, which
// is the surface given. Answers a DDI result code.
uint32_t DxTextureGetTarget(DxContext *context, uint32_t textureId, bool readBack, uint32_t *format, uint32_t *width,
                            uint32_t *height, IDxSurface **surface);
bool DxTextureGetSize(DxContext *context, uint32_t textureId, uint32_t *width, uint32_t *height);
void DxTextureRecreate(DxContext *context);
void DxTextureReleaseAll(DxContext *context, bool destroy);
void DxTextureSetGlobalSkip(DxContext *context, uint32_t skip);
void DxTextureManageMemory(DxContext *context, uint32_t otherBytes);
void DxTextureSetLod(DxTexture *texture, uint32_t skip);
// The texture object of an id, or null.
DxTexture *DxTextureFind(DxContext *context, uint32_t textureId);
