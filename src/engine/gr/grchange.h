// Change tracking for callers that keep their last frame: every change a
// draw would show (a model's state, geometry, a texture's contents) counts
// once, and a caller compares the count with the one after its last frame.
#pragma once
#include <cstdint>

#include "engine/gr/grdev.h"

// Counted by the setters themselves; a value set again is no change.
void GrNoteChange();
// What a frame draws is the same as last time when the change stamp and
// the caller's own draw list are.
uint32_t GrDeviceGetChangeStamp();
// Draws, clears and render-target changes asked of any device so far: a
// caller learns whether a step of its own drew anything.
uint32_t GrDeviceGetDrawCount();
// Files still loading or texture updates waiting their turn: they go on
// only while frames end, so a caller keeping its last frame draws on.
bool GrDeviceHasPendingWork();
// Texture updates queued for the next frames' budgets.
bool GrTextureHasQueuedWork();
