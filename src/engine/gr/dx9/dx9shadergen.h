// The vertex-shader generator: vs_1_1 programs that do what the fixed
// vertex pipeline would do for one draw (transform, one-bone skinning,
// lighting, fog or haze, texture coordinates), with the list of built-in
// constants and the registers they landed in.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gr/dx9/dx9fvf.h"

// ShaderKeyFlags: the key word of a generated shader.
inline constexpr uint32_t VS_KEY_DIR_LIGHT_MASK = 0x7;        // dirLightCount
inline constexpr uint32_t VS_KEY_POINT_LIGHT_SHIFT = 3;       // pointLightCount, bits 3-5
inline constexpr uint32_t VS_KEY_POINT_LIGHT_MASK = 0x38;
inline constexpr uint32_t VS_KEY_HAZE_SHIFT = 6;              // hazeMode, bits 6-7
inline constexpr uint32_t VS_KEY_HAZE_MASK = 0xC0;
inline constexpr uint32_t VS_KEY_DIFFUSE = 0x100;
inline constexpr uint32_t VS_KEY_DUAL_LIGHTING = 0x200;
inline constexpr uint32_t VS_KEY_EYE_FACTOR = 0x400;
inline constexpr uint32_t VS_KEY_HALF_LAMBERT = 0x800;
inline constexpr uint32_t VS_KEY_HALF_COLOR = 0x1000;
// A draw may carry eight lights of a type, one more than the count bits
// hold: the eighth sets its own bit, so 8 never reads as 0.
inline constexpr uint32_t VS_KEY_DIR_LIGHT_EIGHT = 0x2000;
inline constexpr uint32_t VS_KEY_POINT_LIGHT_EIGHT = 0x4000;
inline constexpr uint32_t VS_KEY_LIGHTS_MAX = 8;
// Key bits of the light counts (each limited to VS_KEY_LIGHTS_MAX).
inline uint32_t VsKeyFromLightCounts(uint32_t dirCount, uint32_t pointCount) {
    dirCount = dirCount < VS_KEY_LIGHTS_MAX ? dirCount : VS_KEY_LIGHTS_MAX;
    pointCount = pointCount < VS_KEY_LIGHTS_MAX ? pointCount : VS_KEY_LIGHTS_MAX;
    return (dirCount & VS_KEY_DIR_LIGHT_MASK) | (dirCount == VS_KEY_LIGHTS_MAX ? VS_KEY_DIR_LIGHT_EIGHT : 0) |
           ((pointCount << VS_KEY_POINT_LIGHT_SHIFT) & VS_KEY_POINT_LIGHT_MASK) |
           (pointCount == VS_KEY_LIGHTS_MAX ? VS_KEY_POINT_LIGHT_EIGHT : 0);
}
inline uint32_t VsKeyDirLightCount(uint32_t key) {
    return (key & VS_KEY_DIR_LIGHT_EIGHT) ? VS_KEY_LIGHTS_MAX : key & VS_KEY_DIR_LIGHT_MASK;
}
inline uint32_t VsKeyPointLightCount(uint32_t key) {
    return (key & VS_KEY_POINT_LIGHT_EIGHT) ? VS_KEY_LIGHTS_MAX
                                            : (key & VS_KEY_POINT_LIGHT_MASK) >> VS_KEY_POINT_LIGHT_SHIFT;
}
inline constexpr uint32_t VS_HAZE_FOG = 0;
inline constexpr uint32_t VS_HAZE_HAZE = 1;
inline constexpr uint32_t VS_HAZE_NONE = 2;

// texGen words.
inline constexpr uint32_t TEXGEN_NONE = 0xFFFFFFFF;
inline constexpr uint32_t TEXGEN_COORD_MASK = 0xF;
inline constexpr uint32_t TEXGEN_SPACE_SHIFT = 4;
inline constexpr uint32_t TEXGEN_SPACE = 0xF0;
inline constexpr uint32_t TEXGEN_OUT_XYZW = 0x100;
inline constexpr uint32_t TEXGEN_OUT_XYZ = 0x200;
inline constexpr uint32_t TEXGEN_SCALE_BIAS = 0x400;
inline constexpr uint32_t TEXGEN_REFLECT = 0x2000;
inline constexpr uint32_t TEXGEN_MATRIX_2D = 0x8000;
inline constexpr uint32_t TEXGEN_MATRIX_3D = 0x10000;
inline constexpr uint32_t TEXGEN_TO_COLOR = 0x20000;
inline constexpr uint32_t TEXGEN_COLOR_SWIZZLE = 0x40000;
inline constexpr uint32_t TEXGEN_SOURCE_EYE = 8;
inline constexpr uint32_t TEXGEN_SOURCE_HALF_ANGLE = 9;
inline constexpr uint32_t TEXGEN_SOURCE_LIGHT = 10;
inline constexpr uint32_t TEXGEN_SOURCE_NORMAL = 11;
inline constexpr uint32_t TEXGEN_SOURCE_POSITION = 12;
inline constexpr uint32_t TEXGEN_SOURCE_DEPTH = 13;
inline constexpr uint32_t VS_TEXGEN_MAX = 7;

// Built-in constant ids (VsConstId) the generator places.
enum VsConstId : uint32_t {
    VS_CONST_VIEW = 1,
    VS_CONST_VIEW_PROJ = 2,
    VS_CONST_WORLD = 3,
    VS_CONST_WORLD_VIEW = 4,
    VS_CONST_WORLD_VIEW_PROJ = 5,
    VS_CONST_LIGHT_AMBIENT = 6,
    VS_CONST_LIGHT_DIR_DIFFUSE0 = 7,
    VS_CONST_LIGHT_DIR_DIR0 = 15,
    VS_CONST_LIGHT_PT_DIFFUSE0 = 23,
    VS_CONST_LIGHT_PT_POS0 = 31,
    VS_CONST_TEX_TRANS0 = 39,
    VS_CONST_CAMERA_POSITION = 47,
    VS_CONST_HAZE_HEIGHT = 51,
    VS_CONST_HAZE_PARAMS = 52,
    VS_CONST_BONES = 53,
    VS_CONST_BUILTIN_COUNT = 54,
};
inline constexpr uint32_t SHADER_MAX_VS_CONST = 53;
inline constexpr uint32_t CONST_FLOAT_OFFSET = 512;

// Writes the program into tokens and the {constant id, first register |
// register count << 16} pairs into constants (both emptied first). False
// when the key cannot be generated: an unknown fog mode or coordinate
// source, a depth source the position was not kept for, or more constants
// or temporaries than the format has room for; the arrays are then not
// a program.
bool VsGenerate(std::vector<uint32_t> *tokens, std::vector<uint32_t> *constants, uint32_t key, uint32_t fvf,
                uint32_t texGenCount, const uint32_t *texGen, uint32_t paletteSize);
