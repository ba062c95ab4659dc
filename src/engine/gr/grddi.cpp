/*
 * Gives the padded size of each fixed-size driver request, plus an empty callback and a driver
 * entry that refuses every buffer.
 */
#include "engine/gr/grddi.h"

namespace {

// Indexed by DDI_CMD value, so the order must follow those constants. A byte per entry suffices
// because the largest record here is 60 bytes.
const uint8_t s_cmdSizes[DDI_CMDS] = {
    sizeof(DdiCmdClear), 0, sizeof(DdiCommand), sizeof(DdiCmdCopyTarget),
    sizeof(DdiCmdSetCursor), sizeof(DdiCommand), sizeof(DdiCmdDisableCaps), 0,
    sizeof(DdiCmdGetWindow), sizeof(DdiCmdSetFog), sizeof(DdiCmdSetHaze), sizeof(DdiCmdWindow),
    sizeof(DdiCmdCreateDevice), sizeof(DdiCommand), sizeof(DdiCmdPerfHud), sizeof(DdiCmdEndFrame),
    sizeof(DdiCmdReadBack), sizeof(DdiCmdUpdateState), sizeof(DdiCmdSetRenderTarget), 0,
    sizeof(DdiCmdSetViewport), sizeof(DdiCmdDrawBatch), sizeof(DdiCmdSetTextureSet), sizeof(DdiCmdDraw),
    sizeof(DdiCmdDraw), sizeof(DdiCmdSetShader), sizeof(DdiCmdEnumAdapters), sizeof(DdiCmdEnumModes),
    sizeof(DdiCmdFree), sizeof(DdiCmdSetLight), sizeof(DdiCmdPerfGraph), 0,
    sizeof(DdiCmdValidateMaterial), 0, sizeof(DdiCmdTextureUpdate),
};

}  // namespace

size_t DdiCmdSize(uint32_t type) {
    // Rounding keeps 0 at 0, so variable types still answer 0, while 12 becomes 16.
    return type < DDI_CMDS ? DdiAlign(s_cmdSizes[type]) : 0;
}

void DdiDoNothing() {}

uint32_t DdiNullProc(uint32_t, size_t, const void *) {
    return DDI_ERR_NOT_SUPPORTED;
}
