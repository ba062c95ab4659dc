// The colour pick: a grid of colour swatches, one small button per colour
// of a list (item dye colours or guild colours), each a base swatch tinted
// to its colour. A swatch grows smoothly to full size while hovered,
// focused or chosen and shrinks back otherwise; the chosen one also shows
// an animated selection ring. A click chooses a swatch and notifies the
// parent.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Control messages: out u32 the chosen index; choose an index (a click on
// its swatch); rebuild the swatches from a GmCtlColorPickRebuild.
inline constexpr uint32_t GM_CTL_COLOR_PICK_MSG_GET_SELECTION = 70;
inline constexpr uint32_t GM_CTL_COLOR_PICK_MSG_SELECT = 71;
inline constexpr uint32_t GM_CTL_COLOR_PICK_MSG_REBUILD = 72;
// Notification to the parent: a swatch was clicked {index}.
inline constexpr int32_t GM_CTL_COLOR_PICK_NOTIFY_PICK = 6;
inline constexpr uint32_t GM_CTL_COLOR_PICK_NONE = 0xFFFFFFFF;

// The class art: four 32 x 32 images in a row: the cell's normal frame,
// (unused), its highlighted frame, the untinted swatch.
inline constexpr uint32_t GM_CTL_COLOR_PICK_ART = 175123;
inline constexpr uint32_t GM_CTL_COLOR_PICK_IMAGE_NORMAL = 0;
inline constexpr uint32_t GM_CTL_COLOR_PICK_IMAGE_LIT = 2;
inline constexpr uint32_t GM_CTL_COLOR_PICK_IMAGE_SWATCH = 3;
inline constexpr uint32_t GM_CTL_COLOR_PICK_IMAGE_SIDE = 32;

// Cell scales at rest and in full, and the spring's smoothing time.
inline constexpr float GM_CTL_COLOR_PICK_SCALE_REST = 0.85f;
inline constexpr float GM_CTL_COLOR_PICK_SCALE_FULL = 1.0f;
inline constexpr float GM_CTL_COLOR_PICK_SMOOTH_TIME = 0.075f;
// Cell content layers: the swatch under the frame image; the cell frame's
// own layer while lit, and the selection ring's.
inline constexpr uint32_t GM_CTL_COLOR_PICK_LAYER_SWATCH = 0;
inline constexpr uint32_t GM_CTL_COLOR_PICK_LAYER_FRAME = 1;
inline constexpr int32_t GM_CTL_COLOR_PICK_CELL_LAYER_LIT = 1;
inline constexpr int32_t GM_CTL_COLOR_PICK_RING_LAYER = 2;

// Create parameter (required). Colours are read during creation only.
struct GmCtlColorPickCreate {
    const uint32_t *colors;
    uint32_t guild;  // 1: guild colour words (colour * 16 + brightness); 0: item dye colours
    uint32_t extra;  // handed to cell 0; a cell with one shows no swatch
    uint32_t count;
    uint32_t rows;
    uint32_t selected;  // GM_CTL_COLOR_PICK_NONE: none
};
struct GmCtlColorPickRebuild {
    const uint32_t *colors;  // m_colorCount of them
    uint32_t selected;
};

int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The cell's layers: the cell procedure over a base without background or
// insets over the push button.
int32_t GmCtlColorPickCellBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCtlColorPickCellProc(const FrameMsgHdr *hdr, const void *msg, void *out);

uint32_t GmCtlColorPickGetSelection(FrameId frameId);

// The grid: ceil(count / rows) cells a row, square cells of the largest side
// that fits, row 0 at the top, hanging from the top-left corner (y up).
// False for an index past the count or an empty area.
struct GmCtlColorPickCellPlace {
    float x, y, side;
};
bool GmCtlColorPickPlaceCell(uint32_t count, uint32_t rows, float w, float h, uint32_t index,
                             GmCtlColorPickCellPlace *place);
// One step of the critically damped spring that moves a cell's scale.
void GmCtlColorPickSpringStep(float *current, float *velocity, float target, float seconds);
// A cell's current scale (tests and the pixel checks).
float GmCtlColorPickCellGetScale(FrameId cellId);
