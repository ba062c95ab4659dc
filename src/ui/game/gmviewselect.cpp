/*
 * Answers false to its notifications and registers no codes.
 */
#include "ui/game/gmviewnotify.h"

bool GmViewSelectNotify(FrameId, uint32_t, const void *, void *) {
    return false;
}

void GmViewSelectRegister(FrameId) {}
