/*
 * Holds the state bits of frames and reports their changes. The setters go through one function,
 * which computes the new bits and, if they differ, tells the render cache, the content, the mouse
 * and the keyboard code in that order. Showing and enabling also send the frame a message with the
 * caller's value. The queries read the bits of one frame or climb its parents. Apart from the
 * frames, one counter decides whether the user interface as a whole is shown.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frint.h"

namespace {
// Shows minus hides, so hides nest. The interface counts as shown from 0 upward.
int32_t s_uiShowCount;
}  // namespace

void FrameStateChange(Frame *frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t oldState = frame->state;
    // Clears first, then sets, then toggles. A bit passed in both set and clear ends up set, which
    // lets the setters below always name their bit in clear and add it to set when it should be
    // on.
    const uint32_t newState = (set | (oldState & ~clear)) ^ toggle;
    frame->state = newState;
    if (oldState == newState)
        return;
    // Render cache first, then content, keyboard and mouse.
    FrCacheStateChanged(frame, oldState, newState);
    // Copied while the frame is known to exist. A listener may destroy the frame, so the later
    // ones are called only if the id is still valid.
    const FrameId id = frame->msg.frameId;
    FrameContentStateChanged(frame, oldState, newState);
    if (FrameIsValid(id))
        FrameMouseStateChanged(frame, oldState, newState);
    if (FrameIsValid(id))
        FrameKeyStateChanged(frame, oldState, newState);
}

// Writes the bits directly, so a frame created hidden or disabled triggers no listener and no
// message.
void FrameStateApplyStyles(Frame *frame) {
    if (frame->styles & FRAME_STYLE_HIDDEN)
        frame->state |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        frame->state |= FRAME_STATE_DISABLED;
}

bool FrameIsVisibleRec(const Frame *frame) {
    // Begins with the frame itself, so one hidden ancestor is enough to make it invisible.
    for (const Frame *at = frame; at; at = FrameRelationGetParent(at)) {
        if (at->state & FRAME_STATE_INVISIBLE)
            return false;
    }
    return true;
}

void FrameStateReset() {
    s_uiShowCount = 0;
}

void FrameShow(FrameId frameId, int32_t show) {
    Frame *frame = FrameLookup(frameId);
    // Compares as booleans: any nonzero value means show. A frame already in the wanted state gets
    // no message, and past this test a toggle is sure to go the right way.
    if (bool(frame->state & FRAME_STATE_HIDDEN) == !show)
        return;
    FrameStateChange(frame, 0, 0, FRAME_STATE_HIDDEN);
    IFrameSend(frame, FRAME_MSG_SHOW, FrameMsgFromValue(show), nullptr);
}

void FrameEnable(FrameId frameId, int32_t enable) {
    Frame *frame = FrameLookup(frameId);
    if (bool(frame->state & FRAME_STATE_DISABLED) == !enable)
        return;
    FrameStateChange(frame, 0, 0, FRAME_STATE_DISABLED);
    IFrameSend(frame, FRAME_MSG_ENABLE, FrameMsgFromValue(enable), nullptr);
}

int32_t FrameIsShown(FrameId frameId) {
    return !(FrameLookup(frameId)->state & FRAME_STATE_HIDDEN);
}

int32_t FrameIsVisible(FrameId frameId) {
    return FrameIsVisibleRec(FrameLookup(frameId));
}

int32_t FrameIsEnabled(FrameId frameId) {
    return !(FrameLookup(frameId)->state & FRAME_STATE_DISABLED);
}

// Checks the frame and then its parents, unlike FrameIsEnabled, which looks at the frame alone. A
// popup's own bit is tested before the climb stops there, so a disabled popup still blocks its
// children.
int32_t FrameIsInputEnabled(FrameId frameId) {
    for (const Frame *at = FrameLookup(frameId); at; at = FrameRelationGetParent(at)) {
        if (at->state & FRAME_STATE_DISABLED)
            return 0;
        // A popup or overlay is enabled on its own.
        if (at->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return 1;
}

uint32_t FrameIsDestroying(FrameId frameId) {
    // Returns the bit itself and not 1, so callers should test for nonzero.
    return FrameLookup(frameId)->state & FRAME_STATE_DESTROYING;
}

uint32_t FrameHasFocus(FrameId frameId) {
    return FrameLookup(frameId)->state & FRAME_STATE_FOCUS;
}

uint32_t FrameIsMouseOver(FrameId frameId) {
    return FrameLookup(frameId)->state & FRAME_STATE_MOUSE_OVER;
}

void FrameSuppressRender(FrameId frameId, int32_t suppress) {
    FrameStateChange(FrameLookup(frameId), suppress ? FRAME_STATE_NO_RENDER : 0, FRAME_STATE_NO_RENDER, 0);
}

void FrameSetOwnOpacity(FrameId frameId, int32_t own) {
    FrameStateChange(FrameLookup(frameId), own ? FRAME_STATE_OWN_OPACITY : 0, FRAME_STATE_OWN_OPACITY, 0);
}

void FrameSetUiHideable(FrameId frameId, int32_t hideable) {
    FrameStateChange(FrameLookup(frameId), hideable ? FRAME_STATE_UI_HIDEABLE : 0, FRAME_STATE_UI_HIDEABLE, 0);
}

uint32_t FrameTestStyles(FrameId frameId, uint32_t mask) {
    return FrameLookup(frameId)->styles & mask;
}

uint32_t FrameGetState(FrameId frameId) {
    return FrameLookup(frameId)->state;
}

void FrameSetUserData(FrameId frameId, int32_t value) {
    FrameLookup(frameId)->userData = value;
}

int32_t FrameGetUserData(FrameId frameId) {
    return FrameLookup(frameId)->userData;
}

int32_t FrameShowUi(int32_t show) {
    const int32_t old = s_uiShowCount;
    s_uiShowCount += show ? 1 : -1;
    // Hideable frames vanish or come back at the next render.
    if ((old < 0) != (s_uiShowCount < 0)) {
        FrCacheReset();
    }
    return s_uiShowCount >= 0;
}

int32_t FrameIsUiShown() {
    return s_uiShowCount >= 0;
}
