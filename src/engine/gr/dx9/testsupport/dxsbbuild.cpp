/*
 * Serves one shared record through three shader callbacks and builds one-pass techniques.
 * DxSbCoreInstall resets the record, so a test fills it through DxSbCoreGet after installing; the
 * callbacks read it at each call.
 */
#include "engine/gr/dx9/testsupport/dxsbbuild.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grmatfile.h"

namespace {

DxSbCore s_core;

// flags, count and coords are set even when the result is null. The pointers lead into the
// record's vectors and go stale when those are resized.
const void *CoreGetChunk(uint32_t, uint32_t chunkId, uint32_t *flags, uint32_t *count, const int32_t **coords) {
    *flags = s_core.flags;
    *count = uint32_t(s_core.coords.size());
    *coords = s_core.coords.data();
    return chunkId == GR_MATFILE_CHUNK_DX9S && !s_core.block.empty() ? s_core.block.data() : nullptr;
}

bool CoreIsFile(uint32_t) {
    return s_core.isFile;
}

bool CoreGetPass(uint32_t, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages, uint32_t *shaderFlags,
                 uint32_t *isLast) {
    // Refusing every pass but 0 matches isLast, which is set for pass 0.
    if (pass)
        return false;
    stages[0] = DdiStageDef{0, 1, 24, 0, -1, 0x7FFFFFFF, -1, -1, -1};
    stageCount[0] = 1;
    *shaderFlags = 0x4;
    *isLast = 1;
    return true;
}

}  // namespace

DxSbCore &DxSbCoreGet() {
    return s_core;
}

void DxSbCoreInstall(DdiCallbackTable *table) {
    s_core = DxSbCore{};
    table->shaderGetFileChunk = CoreGetChunk;
    table->shaderIsFile = CoreIsFile;
    table->shaderGetPass = CoreGetPass;
}

DxSbTechnique DxSbOnePass(const char *name, uint16_t psMin, uint32_t pixelProgram) {
    DxSbTechnique t;
    t.name = name;
    t.psMin = psMin;
    t.vsMin = 0x101;
    DxSbPass pass;
    pass.pixelProgram = pixelProgram;
    t.passes.push_back(pass);
    return t;
}
