// Texture operations, layer flags and the stage planner that packs a
// material's texture layers into passes of at most a device's stage count.
#pragma once
#include "engine/gr/grddi.h"

#include <cstdint>

inline constexpr uint32_t GR_TEXOP_LOAD = 0;
inline constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
inline constexpr uint32_t GR_TEXOP_SELECT_CURRENT = 16;
inline constexpr uint32_t GR_TEXOPS = 24;

inline constexpr uint32_t GR_TEXFLAG_ADD_ARG = 0x1;
inline constexpr uint32_t GR_TEXFLAG_MODULATE_ARG = 0x2;
inline constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;
inline constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;
inline constexpr uint32_t GR_TEXFLAG_ARG_COLOR_CONSTANT = 0x8;
inline constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_CONSTANT = 0x10;
inline constexpr uint32_t GR_TEXFLAG_ARG_COLOR_DIFFUSE = 0x20;
inline constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_DIFFUSE = 0x40;
inline constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
inline constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
inline constexpr uint32_t GR_TEXFLAG_CLAMP_U = 0x80;
inline constexpr uint32_t GR_TEXFLAG_CLAMP_V = 0x100;
inline constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
inline constexpr uint32_t GR_TEXFLAG_PROJECTED = 0x1000;
inline constexpr uint32_t GR_TEXFLAG_ANISOTROPIC = 0x2000;
inline constexpr uint32_t GR_TEXFLAG_LOD_BIAS_UP = 0x4000;
inline constexpr uint32_t GR_TEXFLAG_LOD_BIAS_DOWN = 0x8000;
inline constexpr uint32_t GR_TEXFLAG_MIP_POINT = 0x10000;
inline constexpr uint32_t GR_TEXFLAG_MIP_LINEAR = 0x20000;
inline constexpr uint32_t GR_TEXFLAG_OPAQUE = 0x40000;
inline constexpr uint32_t GR_TEXFLAG_CARRY_PASS = 0x80000;
inline constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;
inline constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;
inline constexpr uint32_t GR_TEXFLAG_NEW_PASS = 0x400000;
inline constexpr uint32_t DDI_TEXFLAG_BUMP = 0x800000;
inline constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// Ops 0, 1 and 2 load: they do not combine with what is drawn before.
bool CheckLoadOp(uint32_t op);
// Ops that need the alpha channel to take the op as well.
bool GrTexOpRestricted(uint32_t op);
// The reversed op (arguments swapped), GR_TEXOPS when there is none.
uint32_t GrTexOpReversed(uint32_t op);

// Writes the stages of pass `pass` (colorOp, alphaOp, texFlags, layer and
// program; the other fields are the caller's). stageCount[p] holds the
// stages available to pass p on entry; passes before `pass` are planned again
// and must have the counts the earlier calls answered. On return
// stageCount[pass] is the number of stages written (the last one ends the
// pass) and *done tells whether the pass is the last. False when the layers
// ran out before `pass`.
bool GrStagePlan(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags, uint32_t pass,
                 uint32_t *stageCount, DdiStageDef *stages, uint32_t *done);
// The same for layers read from files: input the planner cannot place fails
// the plan (false) instead of ending the process.
bool GrStagePlanChecked(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags, uint32_t pass,
                        uint32_t *stageCount, DdiStageDef *stages, uint32_t *done);
