// Geometry expansion: compressed geometry chunk (3000) to the expanded chunk
// (4000). The header widens from 48 to 84 bytes, most sections are copied,
// geosets are decoded and interleaved with two reduced detail levels, and
// cloths are expanded.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/model/mdlcodec.h"

inline constexpr uint32_t MDL_GEOM_HEAD_BYTES = 48;
inline constexpr uint32_t MDL_GEOM_EXPANDED_HEAD_BYTES = 84;
inline constexpr uint32_t MDL_GEOSET_PACKED_HEAD_BYTES = 32;
inline constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535;

// Section flags of the geometry header (offset 8).
inline constexpr uint32_t MDL_GEOM_SKINNED = 0x1;
inline constexpr uint32_t MDL_GEOM_LIGHTS = 0x2;
inline constexpr uint32_t MDL_GEOM_CLOUDS = 0x4;
inline constexpr uint32_t MDL_GEOM_GEOSETS = 0x8;
inline constexpr uint32_t MDL_GEOM_POSITION_MESHES = 0x10;
inline constexpr uint32_t MDL_GEOM_CLOTHS = 0x20;
inline constexpr uint32_t MDL_GEOM_LIGHT_ANIMS = 0x40;
inline constexpr uint32_t MDL_GEOM_LIGHTNINGS = 0x80;
inline constexpr uint32_t MDL_GEOM_VIS_LISTS = 0x100;
inline constexpr uint32_t MDL_GEOM_STREAKS = 0x200;
inline constexpr uint32_t MDL_GEOM_LEAD_MESHES = 0x400;

// Compressed geoset flags.
inline constexpr uint32_t MDL_GEOSET_NO_LOD1 = 0x2;
inline constexpr uint32_t MDL_GEOSET_NO_LOD2 = 0x4;
inline constexpr uint32_t MDL_GEOSET_TANGENTS = 0x8;
inline constexpr uint32_t MDL_GEOSET_BITANGENTS = 0x10;
inline constexpr uint32_t MDL_GEOSET_NOT_LOD2 = 0x20;

// A chunk under 5 bytes succeeds with out left empty (no chunk 4000).
// *classFlags is 0 until the header has been read.
bool MdlExpandGeometry(const uint8_t *chunk, const uint8_t *end, TArray<uint8_t> *out, uint32_t *classFlags);
bool MdlExpandGeoset(MdlCursor *in, TArray<uint8_t> *out, bool skinned, float lod1Factor, float lod2Factor);
