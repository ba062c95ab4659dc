// Cube textures: six square faces with a mip chain each, made from caller
// bits or read from DDS cube files in the background (shared by name), with
// a placeholder while missing or unusable.
#pragma once
#include "engine/gr/grtex.h"

#include <cstdint>

HGrTextureCube GrTextureCubeCreate(ImgCubeBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t *fileName, uint32_t flags);
// The same, shared by shareKey instead of the name.
HGrTextureCube GrTextureCubeCreateFromFileEx(const char16_t *fileName, const char16_t *shareKey, uint32_t flags);
// Once per frame from the device's end of frame.
void GrTextureCubeLoadPump();

uint32_t GrTextureCubeGetLiveCount();
uint32_t GrTextureCubeGetPendingCount();
