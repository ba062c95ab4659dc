// Textures of the graphics core: texture data (2-D and cube) known to the
// driver by texture id, the views behind texture handles, and the entries
// the driver calls to describe and copy them.
#pragma once
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstdint>

HANDLE_DECLARE(HGrTextureCube);
HANDLE_DECLARE(HGrTextureSheet);

inline constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1;
inline constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;
inline constexpr uint32_t GR_TEXTURE_CURSOR = 0x4;
inline constexpr uint32_t GR_TEXTURE_DETAIL_BIAS = 0x8;
inline constexpr uint32_t GR_TEXTURE_FULL_DETAIL = 0x10;
inline constexpr uint32_t GR_TEXTURE_NO_MIP_LEVELS = 0x20;
inline constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;
inline constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;
inline constexpr uint32_t GR_TEXTURE_HIGH_PRIORITY = 0x200;
inline constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
inline constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000;

inline constexpr uint32_t DDI_TEXTURE_2D = 0;
inline constexpr uint32_t DDI_TEXTURE_CUBE = 2;

// The flags a texture keeps: ownership transfer dropped, single level for
// cursors and render targets, full detail for single levels, blit source for
// modifiable textures.
uint32_t GrTextureNormalizeFlags(uint32_t flags);

class CIGrTextureView;

// Texture data: one id of type 10. The slots are shared by 2-D and cube data.
class CIGrTextureData : public GrIdObject {
public:
    CIGrTextureData() : GrIdObject(DDI_ID_TEXTURE) {}
    virtual void AddOwner(CIGrTextureView *view, bool readOnly) = 0;
    virtual void ReleaseOwner(CIGrTextureView *view) = 0;
    // The driver holds its copy (slot 30).
    virtual void DiscardBits() = 0;
    virtual CIGrTextureData *Duplicate(uint32_t flags) = 0;
    // Finishes a pending load and pending modifications.
    virtual void Update() = 0;
    virtual void Describe(Coord2u *dims, uint32_t *levels, uint32_t *flags) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual GrFormat GetFormat() = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t IsReady() = 0;
    // 0 when the caller must take a duplicate before modifying.
    virtual uint32_t PrepareModify() = 0;
    virtual bool WriteImageFile(const char16_t *path) = 0;
};

using GrTextureViewCallback = void (*)(CIGrTextureView *view, void *context);

// The object behind an HGrTexture or HGrTextureCube handle.
class CIGrTextureView : public CHandleObject {
public:
    ~CIGrTextureView() override;
    CIGrTextureData *m_data = nullptr;
    GrTextureViewCallback m_callback = nullptr;
    void *m_callbackContext = nullptr;
};

// A new view owning data (asserted "data"), with no references yet.
CIGrTextureView *GrTextureViewCreate(CIGrTextureData *data, bool readOnly);
void GrTextureViewAddRef(CIGrTextureView *view);
void GrTextureViewRelease(CIGrTextureView *view);
void GrTextureViewPrepare(CIGrTextureView *view);
uint32_t GrTextureViewGetId(CIGrTextureView *view);
uint32_t GrTextureViewGetType(CIGrTextureView *view);
uint32_t GrTextureViewIsReady(CIGrTextureView *view);
// Copy on write: a view sharing its data takes a private duplicate.
void GrTextureViewMakePrivate(CIGrTextureView *view);
void GrTextureViewMakeExclusive(CIGrTextureView *view);
uint32_t GrTextureCopyCount();
void GrTextureViewSetCallback(CIGrTextureView *view, GrTextureViewCallback callback, void *context);

// Handles on views (type names "HGrTexture" / "HGrTextureCube", tag 'grtx').
HGrTexture GrTextureHandleCreate(CIGrTextureView *view);
HGrTextureCube GrTextureCubeHandleCreate(CIGrTextureView *view);
CIGrTextureView *GrTextureViewFromHandle(HGrTexture texture);
CIGrTextureView *GrTextureCubeViewFromHandle(HGrTextureCube texture);
// The data behind a handle, or null for a null handle.
CIGrTextureData *GrTextureDataFromHandle(HGrTexture texture);
void GrTextureClose(HGrTexture texture);
void GrTextureCubeClose(HGrTextureCube texture);
HGrTexture GrTextureDuplicate(HGrTexture texture);
uint32_t GrTextureGetId(HGrTexture texture);
// Counter that materials watch to re-read texture ids after copy on write.
uint32_t GrTextureGetDataGeneration();

// One-colour textures (ARGB colour, 4x4 with 3 levels sharing one block).
HGrTexture GrTextureCreateSolid(const uint32_t *argb);
HGrTexture GrTextureCreateSolidEx(const uint32_t *argb, uint32_t flags);
HGrTextureCube GrTextureCubeCreateSolid(const uint32_t *argb, uint32_t flags);
// The 4x4 block of one colour; answers its format (DXT1 or DXT5).
GrFormat GrSolidBlockEncode(uint32_t argb, uint8_t block[16]);

// Driver callback entries.
void DdiTextureUploaded(uint32_t textureId);
void DdiTextureGetInfo(uint32_t textureId, uint32_t dims[2], uint32_t *levels, uint32_t *flags);
bool DdiTextureGetFormat(uint32_t textureId, uint32_t index, uint32_t *format, uint32_t *bitsPerPixel);
uint32_t DdiTextureGetType(uint32_t textureId);
bool DdiTextureExists(uint32_t textureId);
void DdiTextureBlt(uint32_t textureId, void *dest, uint32_t destFormat, uint32_t destPitch, uint32_t level);
void DdiTextureBltRect(uint32_t textureId, void *const *destLevels, uint32_t destFormat, const uint32_t destPos[2],
                       const uint32_t destDims[2], const uint32_t *destPitches, const uint32_t sourceRect[4],
                       uint32_t levels);
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void *dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
// The texture data of a driver id, with the id-object checks.
CIGrTextureData *GrTextureDataFromId(uint32_t textureId);

// Builds levels provided..levels-1 of a block laid out for them: the
// format's box filter, or bicubic through ARGB8888 for formats without one
// (file data may come in any format).
void GrTextureBuildLevels(ImgBits bits, GrFormat format, Coord2u dims, uint32_t provided, uint32_t levels);

// The 4x4 DXT1 placeholder block shown while a texture has no pixels.
extern const uint8_t g_grTexturePlaceholder[8];
