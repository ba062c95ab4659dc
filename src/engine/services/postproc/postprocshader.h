// The pixel programs of the post-processing passes, written as ps_2_0
// bytecode, and the embedded material images that carry them (one
// technique, one pass, a generated vertex program, clamped linear samplers).
#pragma once
#include <cstdint>
#include <vector>

enum PostProcProgram : uint32_t {
    POSTPROC_PROGRAM_COPY,
    POSTPROC_PROGRAM_DOWNSAMPLE,
    POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION,
    POSTPROC_PROGRAM_BLUR_H,
    POSTPROC_PROGRAM_BLUR_V,
    POSTPROC_PROGRAM_SATURATION,
    POSTPROC_PROGRAM_BLOOM,
    POSTPROC_PROGRAM_BLOOM_ADD,
    POSTPROC_PROGRAM_TINT,
    POSTPROC_PROGRAM_TINT_SATURATION,
    POSTPROC_PROGRAM_DISTORT,
    // The composites reading the unsaturated scene, with the saturation
    // pass merged into them.
    POSTPROC_PROGRAM_BLOOM_SATURATION,
    POSTPROC_PROGRAM_BLOOM_ADD_SATURATION,
    POSTPROC_PROGRAM_TINT_SATURATION_TWICE,
    POSTPROC_PROGRAM_DISTORT_SATURATION,
    // The tint composites of a frame without bloom: no glow is read.
    POSTPROC_PROGRAM_TINT_NO_GLOW,
    POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW,
    POSTPROC_PROGRAM_TINT_SATURATION_TWICE_NO_GLOW,
    POSTPROC_PROGRAMS,
};

// Named constants of the passes, in registration order.
inline constexpr uint32_t POSTPROC_CONSTANTS = 9;
extern const char *const g_postProcConstantNames[POSTPROC_CONSTANTS];
enum PostProcConstant : uint32_t {
    POSTPROC_CONST_BLOOM_AMOUNT,
    POSTPROC_CONST_BLUR_PARAMS,
    POSTPROC_CONST_DISTORT_AFT,
    POSTPROC_CONST_SATURATION,
    POSTPROC_CONST_SCREEN_DIMS_INV,
    POSTPROC_CONST_TINT_COLOR,
    POSTPROC_CONST_TINT_COLOR_COMP,
    POSTPROC_CONST_TRANSFER_AMOUNT,
    // (1 - s) c and s c of the saturation s and contrast c: the saturation
    // as one affine step (set with POSTPROC_CONST_SATURATION).
    POSTPROC_CONST_SATURATION_SCALE,
};

// Textures a program samples: 1, or 2 for the composites with a glow (scene, glow).
uint32_t PostProcProgramTextureCount(uint32_t program);
// Whether the program reads its first texture only at texel centres (a
// source of the destination's size, undistorted): it samples the nearest
// texel, which is the same value as a filtered read there at far less cost
// on a software renderer.
bool PostProcProgramReadsTexelCentres(uint32_t program);
std::vector<uint32_t> PostProcProgramTokens(uint32_t program);
// The material image ("AMAT") of the program's pass.
std::vector<uint8_t> PostProcMaterialImage(uint32_t program);
