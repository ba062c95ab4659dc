// Inside materials: the records behind material handles, texture sets,
// shaders of each kind and material programs, shared by the material files.
#pragma once
#include "engine/gr/grmaterial.h"

#include <cstdint>
#include <string>
#include <vector>

// Texture-set ids answer these after the textures' data changed.
class GrMaterialTextureSet : public GrIdObject {
public:
    ~GrMaterialTextureSet() override;
    std::vector<CIGrTextureView *> m_textures;  // one reference each
    std::vector<uint32_t> m_ids;
    uint32_t m_stamp = 0;
    uint32_t m_typeMask = 0;
    uint32_t m_allReady = 0;
    size_t m_hash = 0;
};

// Interns the set of views (each gets a reference when the set is new).
GrMaterialTextureSet *GrMaterialTextureSetIntern(const std::vector<CIGrTextureView *> &textures);

class GrMaterialShader : public GrIdObject {
public:
    ~GrMaterialShader() override;
    // capacity[pass] is the record room on entry and the records written on
    // success.
    virtual bool GetPass(uint32_t pass, uint32_t *capacity, DdiStageDef *records, uint32_t *isLast) = 0;
    virtual uint32_t GetTextureMask(uint32_t shaderLevel);
    virtual bool IsBinary() const;
    // Equality of everything but the id, for interning.
    virtual bool SameAs(const GrMaterialShader *other) const = 0;

    uint32_t m_driverFlags = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
    size_t m_hash = 0;
    bool m_interned = false;
};

// A shader equal to `shader` when one exists (the new one is destroyed),
// else `shader` with its id; one reference for the caller either way.
// *isNew tells which.
GrMaterialShader *GrMaterialShaderIntern(GrMaterialShader *shader, bool *isNew);

class CIGrMaterial : public CHandleObject {
public:
    ~CIGrMaterial() override;
    GrMaterialTextureSet *m_textureSet = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_resolved = 1;
    GrMaterialShader *m_shader = nullptr;
    uint32_t m_sortOrder = GR_SORT_DEFAULT;
    uint32_t m_valid = 1;
    bool m_fileKind = false;
    bool m_interned = false;
};

// Interns a record built by a creator; answers the record to use with one
// reference for the caller (the given one is released when a match exists).
CIGrMaterial *GrMaterialIntern(CIGrMaterial *material);
HGrMaterial GrMaterialHandleCreate(CIGrMaterial *material);
// The flags that change the shader of an array-built material.
uint32_t GrMaterialDriverFlags(uint32_t flags, uint32_t sortOrder);
// The shader flags of a file or data material's own flags.
uint32_t GrMaterialFileDriverFlags(uint32_t flags);
inline constexpr uint32_t GR_MATERIAL_SHADER_FLAG_MASK = 0x3381B9FE;
inline constexpr uint32_t GR_MATERIAL_FILE_INVALID_FLAGS = 0x718418;

// A new record (not interned) holding the caller's references to set and shader.
CIGrMaterial *GrMaterialNewRecord(GrMaterialTextureSet *set, GrMaterialShader *shader, uint32_t flags,
                                  uint32_t sortOrder, bool fileKind);
// Puts a resolved file material on another shader (one reference handed
// over), keeping the intern table keyed right.
void GrMaterialSwapShader(CIGrMaterial *material, GrMaterialShader *shader);
// Interned array-built material from a shader (not yet interned itself).
CIGrMaterial *GrMaterialAssemble(GrMaterialTextureSet *set, GrMaterialShader *shader, uint32_t flags,
                                 uint32_t sortOrder);

// File materials (grmatfile.cpp).
void GrMaterialResolve(CIGrMaterial *material);

// Views of texture handles; asserts texturePtr and answers false on one that
// does not resolve.
bool GrMaterialResolveTextures(uint32_t count, const HGrTexture *textures, std::vector<CIGrTextureView *> *views);

// The fallback pass: diffuse colour, one stage.
void GrMaterialWriteFallback(uint32_t pass, uint32_t *capacity, DdiStageDef *records);

// Sets args, texture arrays and transforms of layer-planned records (layer
// and file shaders share this).
struct GrLayerArrays {
    const int32_t *texArray;
    const int32_t *texTransform;
    const int32_t *textureSlot;  // null: slot = layer
    uint32_t count;
};
void GrMaterialFinishLayerRecords(uint32_t recordCount, DdiStageDef *records, const GrLayerArrays &arrays);
