/*
 * Creates the root frame that fills its parent, and asks the frames for the UI state by broadcast.
 */
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "ui/uidefs.h"

FrameId UiCreateRootFrame() {
    FrameSetClearColor(0xFF101820);
    return FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, FrameDefProc, 0, u"Root");
}

uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_UI_STATE, nullptr, &state);
    return state;
}
