/*
 * Reports the codes it is given as not handled and registers none.
 */
#include "ui/game/gmviewnotify.h"

bool GmViewNotifyWorld(FrameId, uint32_t, const void *, void *) {
    return false;
}

void GmViewNotifyWorldRegister(FrameId) {}
