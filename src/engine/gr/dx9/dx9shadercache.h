// The context's shader cache: a store of material shader programs, each
// distinct one kept once under a small id, and the vertex shaders bound for
// draws (a stored vertex program, or a generated one per key), each made
// once with the list of constants it reads.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <cstdint>
#include <vector>

struct ShaderCache;

// A program blob as material data carries it (offsets relative to each
// field): chunk id, size, token count, tokens, constant count, constant
// words (first register | count << 16), names. Checked by the reader of the
// data before it reaches the cache.
struct ShaderBlob {
    uint32_t tokenCount;
    const uint32_t *tokens;
    uint32_t constantCount;
    const uint32_t *constants;
    const char *const *names;
};
// Reads a blob whose fields lie in [blob, end); false when one does not,
// when a name is not terminated inside, or when a register count is 0.
bool ShaderBlobRead(const uint8_t *blob, const uint8_t *end, ShaderBlob *out, std::vector<const char *> *names);

ShaderCache *ShaderCacheCreate(IDxDevice *device);
void ShaderCacheDestroy(ShaderCache *cache);
uint32_t ShaderCacheRegister(ShaderCache *cache, const ShaderBlob &blob);
void ShaderCacheRelease(ShaderCache *cache, uint32_t id);
// Null when the device refused the program (tried once).
IDxPixelShader *ShaderCacheGetPixelShader(ShaderCache *cache, uint32_t id, const std::vector<uint32_t> **constants);
// vertexShaderId: a stored vertex program, or 0xFFFFFFFF to generate one
// for the key. Null when the device refused every attempt.
IDxVertexShader *ShaderCacheGetVertexShader(ShaderCache *cache, const std::vector<uint32_t> **constants,
                                            uint32_t vertexShaderId, uint32_t key, uint32_t fvf,
                                            uint32_t texGenCount, const uint32_t *texGen, uint32_t paletteSize);
// Stored programs alive (tests).
uint32_t ShaderCacheLiveCount(const ShaderCache *cache);

// Draw flags that choose the generated vertex shader.
inline constexpr uint32_t DX_DRAW_NO_FOG = 0x100;
inline constexpr uint32_t DX_DRAW_VARIANT = 0x800;  // variant bit 3 (key bit 11)

// The key of a draw's generated vertex shader: no fog when the context's
// fog is off or the draw asks for none, else haze or fog; the pass's
// variant word (bit 3 also from the draw flags); the light counts (at most 8
// of each).
uint32_t DxShaderVertexKey(const struct DxContext *context, uint32_t drawFlags, uint32_t variant, uint32_t dirLights,
                           uint32_t pointLights);
// Binds the vertex shader of a shader's pass for a draw. Answers the
// shader's constant list, null when the device refused every attempt.
const std::vector<uint32_t> *DxShaderCacheBindVertex(struct DxContext *context, class DxShader *shader, uint32_t pass,
                                                     uint32_t fvf, uint32_t drawFlags, uint32_t dirLights,
                                                     uint32_t pointLights);
