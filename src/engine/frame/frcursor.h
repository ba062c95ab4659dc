// The mouse cursor: six system cursors and per-frame cursors, shown by the
// device when it can (a hardware cursor) or drawn as a quad on top of the
// UI; and the drag frame that follows the mouse during drag and drop.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"

inline constexpr uint32_t FRAME_CURSORS = 6;
inline constexpr uint32_t FRAME_CURSOR_ARROW = 0;
inline constexpr uint32_t FRAME_CURSOR_HAND = 1;
inline constexpr uint32_t FRAME_CURSOR_SIZE_WE = 2;    // left and right borders
inline constexpr uint32_t FRAME_CURSOR_SIZE_NS = 3;    // top and bottom borders
inline constexpr uint32_t FRAME_CURSOR_SIZE_NESW = 4;  // top-right and bottom-left corners
inline constexpr uint32_t FRAME_CURSOR_SIZE_NWSE = 5;  // top-left and bottom-right corners

// Side of every cursor picture in pixels.
inline constexpr uint32_t FRAME_CURSOR_SIDE = 32;

// The pixel of the picture, from its top-left, that lies at the mouse.
struct FrameHotSpot {
    uint32_t x, y;
};

void FrameSetSysCursorArt(uint32_t cursor, const char16_t *filename, FrameHotSpot hotSpot);
void FrameSetSysCursor(FrameId frameId, uint32_t cursor);
// Shows the picture at once, whether or not the mouse is over the frame.
void FrameSetCursorArt(FrameId frameId, const char16_t *filename, FrameHotSpot hotSpot);
// Copies the texture over the frame's picture (the arrow when it had none).
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
void FrameSetCursorTextureFile(FrameId frameId, const char16_t *filename);
void FrameClearCursor(FrameId frameId);
// Raises (show non-zero) or lowers the show count; shown while it is >= 0.
void FrameShowCursor(int32_t show);
FrameId FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t createParam, FrameSize size,
                             FramePoint grabOffset);
void FrameCloseDragFrame();

// What a cursor shows: picture and hot spot; for the active cursor also the
// frame it came from (0: a system cursor) and how it is shown.
struct FrameCursorInfo {
    HGrTexture texture;
    FrameHotSpot hotSpot;
    FrameId frame;
    uint32_t systemCursor;  // the default system cursor index
    int32_t showCount;
    HGrModel softwareModel;  // null with a hardware cursor
};
void FrameGetActiveCursor(FrameCursorInfo *info);
// False (and a zeroed record) when the frame has no cursor of its own.
bool FrameGetCursor(FrameId frameId, FrameCursorInfo *info);
HGrTexture FrameGetSysCursorTexture(uint32_t cursor);
// Cursor files loaded and kept by name.
uint32_t FrameCursorCachedFiles();
FrameId FrameGetDragFrame();
