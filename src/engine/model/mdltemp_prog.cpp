// Temporary stand-ins for what the program materials use of the material
// sets and built-ins until those modules arrive: the material variant and
// the built-in program alone. Deleted when they do.
#include "engine/model/mdlint.h"

namespace {

uint32_t s_variant = 0;
HGrMaterialProgram s_program = nullptr;

}  // namespace

void ModelSetMaterialVariant(uint32_t variant) {
    s_variant = variant;
}

uint32_t ModelGetMaterialVariant() {
    return s_variant;
}

bool ModelMtlBuiltinsReady() {
    return s_program != nullptr;
}

void ModelMtlInitBuiltins() {
    const std::vector<uint8_t> &data = ModelMtlProgramData();
    s_program = GrMaterialProgramCreate(0, uint32_t(data.size()), data.data(), 12, MODEL_MTL_PROGRAM_CONSTANTS);
}

void ModelMtlCloseBuiltins() {
    if (s_program)
        GrMaterialProgramClose(s_program);
    s_program = nullptr;
}

HGrMaterialProgram ModelMtlBuiltinProgram() {
    return s_program;
}
