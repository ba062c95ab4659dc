// The appearance pickers of character creation: one property each (face,
// hair style, hair colour or skin colour) on a grid of up to 16 doll cells,
// each showing the character with one choice of the property. Only the
// open picker shows its cells; a folded one keeps its label and a faint
// background.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

class CrContext;

inline constexpr uint32_t CR_PICK_MSG_OPEN = 70;      // non-zero opens, 0 folds
inline constexpr uint32_t CR_CELL_MSG_SELECT = 84;    // 0 or 1
inline constexpr uint32_t CR_CELL_MSG_FADE = 85;      // CrAppearanceFade

inline constexpr int32_t CR_PICK_CHILD_BACKGROUND = 0;
inline constexpr int32_t CR_PICK_CHILD_LABEL = 1;
inline constexpr int32_t CR_PICK_CHILD_SELECTION = 2;
inline constexpr int32_t CR_PICK_CHILD_FIRST_CELL = 3;
inline constexpr uint32_t CR_PICK_CELLS = 16;

inline constexpr uint32_t CR_PICK_COLUMNS = 4;
inline constexpr float CR_PICK_PITCH = 73;
inline constexpr float CR_PICK_WIDTH = 308;
inline constexpr float CR_PICK_EXTRA_HEIGHT = 27;
inline constexpr float CR_CELL_LEFT = 8;
inline constexpr float CR_CELL_TOP = 23;  // below the picker's top to the first row's top
inline constexpr float CR_CELL_SIZE = 68;
inline constexpr float CR_CELL_SIZE_RAISED = 78.2f;
inline constexpr float CR_CELL_OFFSET_RAISED = 5.1f;
inline constexpr float CR_SELECTION_SIZE = 85.1f;
inline constexpr float CR_SELECTION_SHIFT[2] = {8.1f, 7.1f};
inline constexpr float CR_PICK_FOLDED_OPACITY = 0.1f;
inline constexpr float CR_PICK_FADE_SECONDS = 0.5f;
// Cells are refilled one every this many seconds after another property changed.
inline constexpr float CR_PICK_FILL_SECONDS = 0.03125f;
inline constexpr uint32_t CR_CELL_SOUND = 175330;
inline constexpr uint32_t CR_PICK_BACKGROUND_ART = 164437;
inline constexpr uint32_t CR_LABEL_ART = 164439;
inline constexpr uint32_t CR_CELL_FRAME_ART = 164435;
// The keys every picker registers: down, left, right, up.
inline constexpr uint32_t CR_PICK_KEY_DOWN = 28;
inline constexpr uint32_t CR_PICK_KEY_LEFT = 29;
inline constexpr uint32_t CR_PICK_KEY_RIGHT = 30;
inline constexpr uint32_t CR_PICK_KEY_UP = 31;

struct CrAppearancePickerCreate {
    CrContext *context;
    uint32_t property;
    uint32_t preset;  // the doll's view preset
};

struct CrAppearanceCellCreate {
    CrContext *context;
    uint32_t property;
    uint32_t index;
};

struct CrAppearanceFade {
    float from;
    float to;
    float seconds;
};

int32_t CrAppearancePickerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// A cell: base class the doll frame.
int32_t CrAppearanceCellProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CrPickerBackgroundProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Pushed on labels: the label art under the text.
int32_t CrLabelArtProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The word a cell of the property shows for the choice index: the current
// word with the property replaced and every body-scale bit set.
uint32_t CrAppearanceCellWord(const CrContext &context, uint32_t property, uint32_t index);
// The choice the arrow key moves to from l among count choices.
uint32_t CrAppearanceKeyStep(uint32_t key, uint32_t l, uint32_t count);
