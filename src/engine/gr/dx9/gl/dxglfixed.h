// Fixed-function vertex processing on the GL back-end: untransformed
// vertices go through the world, view and projection transforms and, with
// lighting on, the material and up to eight lights, in a vertex program
// generated for the vertex format and the light set and cached by key.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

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
};

// What the vertex program's code depends on.
std::string DxGlFixedKey(uint32_t fvf, const DxGlFixedState &state);
// The vertex program: inputs 0 position, 1 diffuse, 2 first texture
// coordinates, 3 normal; outputs color and tex as the pixel stages read them.
std::string DxGlFixedSource(uint32_t fvf, const DxGlFixedState &state);
// The program's transforms, material and lights; width and height are the
// viewport's, whose pixel centres lie on integers as the device's do.
void DxGlFixedUniforms(GLuint program, const DxGlFixedState &state, float width, float height);
// a x b, row vectors.
D3DMATRIX DxGlMatrixMultiply(const D3DMATRIX &a, const D3DMATRIX &b);
