// TEMPORARY: the dialogs of other account-screen files until they land.
#include "engine/frame/frapi.h"
#include "ui/account/actdefs.h"

// Passes each message straight to the default handling, so a frame made with this procedure
// creates no children and sends no notifications of its own.
int32_t ActDlgChooseAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t ActDlgAuthCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t ActDlgMatrixCardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
// Cell indices run from 0 to 80. {0, 80, 40} passes and {0, 81, 40} fails; a negative number
// converted to unsigned fails as well. Repeated cells are accepted.
bool ActDlgMatrixCardCellsValid(const uint32_t cells[3]) {
    return cells[0] < 81 && cells[1] < 81 && cells[2] < 81;
}
int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t ActDlgChangeEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t ActMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
