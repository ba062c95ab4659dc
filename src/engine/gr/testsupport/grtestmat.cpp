/*
 * Builds a material from a shader without passes and an empty texture set. Shader, texture set and
 * material record are each interned in turn, and the handle is made from the interned record.
 */
#include "engine/gr/testsupport/grtestmat.h"

#include "engine/gr/grmatint.h"

namespace {

// Draws as the fallback pass (diffuse colour).
class FixedShader : public GrMaterialShader {
public:
    bool GetPass(uint32_t, uint32_t *, DdiStageDef *, uint32_t *) override { return false; }
    // The driver flags count here but not in the hash: shaders differing only in them share a
    // hash, such as 32 for both ranges at 1, and are told apart by this comparison.
    bool SameAs(const GrMaterialShader *other) const override {
        auto *o = dynamic_cast<const FixedShader *>(other);
        return o && o->m_driverFlags == m_driverFlags && o->m_texArrayRange == m_texArrayRange &&
               o->m_texTransformRange == m_texTransformRange;
    }
};

}  // namespace

HGrMaterial GrTestMaterialCreate(const GrMaterialDrawInfo &info, uint32_t texTransformRange, uint32_t texArrayRange) {
    auto *shader = new FixedShader;
    shader->m_driverFlags = info.shaderFlags;
    shader->m_texArrayRange = texArrayRange;
    shader->m_texTransformRange = texTransformRange;
    shader->m_hash = texArrayRange * 31 + texTransformRange;
    bool isNew = false;
    // The material uses the returned pointer, which may be an equal shader interned earlier.
    GrMaterialShader *interned = GrMaterialShaderIntern(shader, &isNew);
    GrMaterialTextureSet *set = GrMaterialTextureSetIntern({});
    return GrMaterialHandleCreate(
        GrMaterialIntern(GrMaterialNewRecord(set, interned, info.materialFlags, info.sortOrder, false)));
}

