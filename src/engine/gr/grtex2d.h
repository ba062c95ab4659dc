// Two-dimensional textures: creation, levels, modifications queued within a
// per-frame budget, texture files shared by name and loaded in the
// background, and texture sheets that pack many images into one texture.
#pragma once
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgsample.h"

#include <cstdint>

// Creation (interactive thread). Bits are a level-slot block; with
// GR_TEXTURE_TRANSFER_OWNERSHIP it is handed over.
HGrTexture GrTextureCreate(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
CIGrTextureView *IGrTextureCreate(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateEmpty(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool alpha);
HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, GrFormat format, bool highPriority);
void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, GrFormat format);
// Shared by (name, mip choice); a placeholder shows until the file is read.
HGrTexture GrTextureCreateFromFile(const char16_t *fileName, uint32_t flags);
// The same, shared by shareKey instead of the name (a case-folded key for a
// file opened by its name as given).
HGrTexture GrTextureCreateFromFileEx(const char16_t *fileName, const char16_t *shareKey, uint32_t flags);

uint32_t GrTextureSampleAlpha(HGrTexture texture, ImgUv position, uint32_t level);
// Level data of a texture (none, GR_FORMATS and placeholder dims while it
// has no pixels).
void GrTextureGetLevel(HGrTexture texture, uint32_t level, void **bits, GrFormat *format, Coord2u *dims);
// The size of the texture's top level once its data is known (a file
// texture after its file was read, also after its texels were dropped);
// false before, without reading anything.
bool GrTextureGetDims(HGrTexture texture, Coord2u *dims);
bool GrTextureWriteFile(HGrTexture texture, const char16_t *path);

// Modifications of GR_TEXTURE_ENABLE_MODIFICATION textures: done at once when
// both sides are ready and idle and the budget allows, queued otherwise.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hueAngle, float saturation,
                     float intensity);
void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, Rect2u sourceRect, uint32_t levelOffset,
                  uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, bool markChanged);
void GrTextureUnpack(HGrTexture texture, uint32_t direction);
void GrTextureLimitModifications(bool limited);
// Overwrites the top level of a GR_TEXTURE_ENABLE_MODIFICATION texture with
// texels of its own format and size at once (queued changes are run first),
// rebuilds the levels below and sends it to the device again. Its storage is
// kept: a texture rewritten every frame allocates nothing.
void GrTextureWriteTopLevel(HGrTexture texture, const void *texels);

// Per frame, from the device's end of frame: polls files, runs queues,
// resets the budget.
void GrTextureUpdateFrame();
// From the device's flush: sends the merged dirty rectangles.
void GrTextureFlushDirty();

// Figures for tests and diagnostics.
uint32_t GrTextureGetLiveCount();
uint32_t GrTextureGetQueuedCount();
uint32_t GrTextureGetPendingFileCount();
// Of those, the ones the archive lacks (waiting for a download).
uint32_t GrTextureGetAbsentFileCount();
uint32_t GrTextureGetBudgetUsed();

// Texture sheets.
struct CIGrTextureSheet;
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
CIGrTextureSheet *IGrTextureSheetCreate(Coord2u dims, GrFormat format, uint32_t flags);
void IGrTextureSheetRelease(CIGrTextureSheet *sheet);
void GrTextureSheetClose(HGrTextureSheet sheet);
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, Rect2u *rect);
CIGrTextureView *IGrTextureSheetAdd(CIGrTextureSheet *sheet, Coord2u dims, ImgBits bits, GrFormat format,
                                    Coord2u dataDims, uint32_t levels, Rect2u *rect);
bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
bool GrTextureSheetIsFull(HGrTextureSheet sheet);
CIGrTextureSheet *GrTextureSheetFromHandle(HGrTextureSheet sheet);
uint32_t IGrTextureSheetGetFreeTexels(CIGrTextureSheet *sheet);
// Gives a handed-out rectangle back (the release callback of its view).
void IGrTextureSheetFreeRect(void *record);
