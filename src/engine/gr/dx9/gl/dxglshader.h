// Shaders on the GL back-end: bytecode validated and translated to GLSL
// at creation, programs linked per pairing and cached, vertex inputs fed
// from the vertex format or declaration.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <epoxy/gl.h>

#include <functional>
#include <string>

// Compiles one stage; false with the driver's log when it does not compile
// (the shader is made either way, for the caller to keep or delete).
bool DxGlCompileShader(GLenum type, const std::string &source, GLuint *shader, std::string *log);

DxHresult DxGlCreateVertexShader(const uint32_t *tokens, size_t count, IDxVertexShader **shader);
DxHresult DxGlCreatePixelShader(const uint32_t *tokens, size_t count, IDxPixelShader **shader);
// The vertex shader linked with the pixel shader, or with the fixed stages'
// fragment source when there is none; 0 when it does not link. A pixel
// shader's program has its fog step only when `fogged` (a program apart).
// The fixed stages' program is found by a short key of their state, so
// their source is only written for a program not linked yet.
GLuint DxGlShaderProgram(IDxVertexShader *vs, IDxPixelShader *ps, bool fogged, const std::string &fixedKey,
                         const std::function<std::string()> &fixedFragment);
// Points the declared inputs at the bound array buffer: the elements of a
// declaration (ended by D3DDECL_END) when given, else the vertex format.
// Only the arrays whose use changes are switched (enabled: by location).
void DxGlShaderAttributes(IDxVertexShader *vs, uint32_t fvf, const D3DVERTEXELEMENT9 *elements, uint32_t stride,
                          uint32_t *enabled);
// Constants (256 vertex, 32 pixel registers) and the viewport size; each
// program keeps what it was last given, and only what changed goes up.
void DxGlShaderUniforms(GLuint program, const float *vsConstants, const float *psConstants, float width,
                        float height);
// Every program linked is announced here: what was known of its name is
// forgotten, and its samplers (samplerN, dxSN) read texture unit N.
void DxGlProgramLinked(GLuint program);
// Where the program keeps its texture factor (looked up once).
GLint DxGlProgramTFactor(GLuint program);
// How many times constants went up since the process started (each call
// that changed a program's constants counts once).
uint64_t DxGlShaderUniformUploads();
