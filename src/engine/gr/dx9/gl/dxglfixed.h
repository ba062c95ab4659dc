// Fixed-function vertex processing on the GL back-end: untransformed
// vertices go through the world, view and projection transforms and, with
// lighting on, the material and up to eight lights; pre-transformed ones are
// placed as given. Each pixel stage gets its own texture coordinates: the
// set or generated vector its coordinate index names, through its texture
// transform. The vertex program is generated for the vertex format, the
// light set and the stages' coordinates, and cached by key.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

// The pixel stages the back-end runs.
inline constexpr uint32_t DXGL_STAGES = 4;

// What the vertex program gives the fog: nothing, the view depth or, with
// range fog, the distance from the eye, as dxFogDepth.
inline constexpr uint32_t DXGL_FOG_NONE = 0;
inline constexpr uint32_t DXGL_FOG_DEPTH = 1;
inline constexpr uint32_t DXGL_FOG_RANGE = 2;

struct DxGlStageCoords {
    uint32_t index;       // D3DTSS_TEXCOORDINDEX: the set, or a generated vector
    uint32_t flags;       // D3DTSS_TEXTURETRANSFORMFLAGS
    D3DMATRIX transform;  // D3DTS_TEXTURE0 + stage
};

struct DxGlFixedState {
    D3DMATRIX world, view, projection;
    D3DMATERIAL9 material;
    D3DLIGHT9 lights[DX_MAX_ACTIVE_LIGHTS];  // the enabled ones, in index order
    uint32_t lightCount;
    bool lighting;
    bool colorVertex;
    bool normalize;
    uint32_t diffuseSource, ambientSource, emissiveSource;  // D3DMCS_*
    uint32_t ambient;                                       // ARGB
    uint32_t stageCount;  // the stages before the first disabled one
    DxGlStageCoords stages[DXGL_STAGES];
    uint32_t fog;  // DXGL_FOG_*; untransformed vertices only
};

// What the vertex program's code depends on.
std::string DxGlFixedKey(uint32_t fvf, const DxGlFixedState &state);
// The vertex program: inputs 0 position, 1 diffuse, 3 normal, texture set
// 0 at 2 and set n at 3 + n; outputs color and dxTex<stage> for each stage,
// whose xy the stage samples at (divided by w when the stage projects).
std::string DxGlFixedSource(uint32_t fvf, const DxGlFixedState &state);
// Whether a stage's coordinates come out to be divided by their w.
bool DxGlFixedProjected(const DxGlStageCoords &stage);
// The program's transforms, material, lights and texture transforms; width
// and height are the viewport's (the target's for pre-transformed
// vertices), whose pixel centres lie on integers as the device's do.
void DxGlFixedUniforms(GLuint program, uint32_t fvf, const DxGlFixedState &state, float width, float height);
// Points the program's inputs at the bound array buffer, vertices of the
// format `stride` bytes apart. *enabled holds the vertex array object's
// arrays that are on (bit per location), kept by the caller across draws.
void DxGlFixedAttributes(uint32_t fvf, const DxGlFixedState &state, uint32_t stride, uint32_t *enabled);
// a x b, row vectors.
D3DMATRIX DxGlMatrixMultiply(const D3DMATRIX &a, const D3DMATRIX &b);
