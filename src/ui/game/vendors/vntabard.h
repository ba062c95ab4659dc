// The guild tabard's three editor controls: the colour editor (background,
// emblem and pattern colours as a hue and a brightness each), the emblem
// picker and the pattern stepper. Each starts from a tabard record (or
// none), tells the page of every change the player makes, can be
// randomised with the program's own generator, and writes its part of a
// tabard record on request.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The tabard record: seven words.
inline constexpr uint32_t VN_TABARD_WORDS = 7;
enum : uint32_t {
    VN_TABARD_BACKGROUND = 0,
    VN_TABARD_PATTERN_COLOR = 1,
    VN_TABARD_EMBLEM_COLOR = 2,
    VN_TABARD_SHAPE = 3,
    VN_TABARD_VARIANT = 4,
    VN_TABARD_EMBLEM = 5,
    VN_TABARD_FLAGS = 6,
};
struct VnTabard {
    uint32_t word[VN_TABARD_WORDS];
    bool operator==(const VnTabard &) const = default;
};

// Messages of all three (create param: const VnTabard * or null).
inline constexpr uint32_t VN_TABARD_MSG_RANDOMIZE = 70;
inline constexpr uint32_t VN_TABARD_MSG_WRITE = 71;  // out VnTabard *
inline constexpr uint32_t VN_TABARD_MSG_TAKE = 72;   // const VnTabard *
inline constexpr int32_t VN_TABARD_NOTIFY_CHANGED = 6;

// ------------------------------------------------------------ colour editor
inline constexpr uint32_t VN_TABARD_HUES = 16;
inline constexpr uint32_t VN_TABARD_BRIGHTNESS_DEFAULT = 8;
inline constexpr int32_t VN_TABARD_COLOR_CHILD_BACKGROUND = 0;
inline constexpr int32_t VN_TABARD_COLOR_CHILD_EMBLEM = 1;
inline constexpr int32_t VN_TABARD_COLOR_CHILD_PATTERN = 2;
inline constexpr int32_t VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3;
inline constexpr int32_t VN_TABARD_COLOR_CHILD_PICK = 4;
// Parts, in the editor's order.
inline constexpr uint32_t VN_TABARD_PART_BACKGROUND = 0, VN_TABARD_PART_EMBLEM = 1, VN_TABARD_PART_PATTERN = 2;
struct VnTabardColorPart {
    uint32_t hue;
    uint32_t brightness;
    bool operator==(const VnTabardColorPart &) const = default;
};
// The colour value of a part and back.
uint32_t VnTabardColorValue(VnTabardColorPart part);
VnTabardColorPart VnTabardColorPartOf(uint32_t value);
int32_t VnGuildTabardColorProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------------------ emblem picker
inline constexpr int32_t VN_TABARD_EMBLEM_CHILD_EMBLEMS = 0;
inline constexpr float VN_TABARD_EMBLEM_CELL = 64;
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// One emblem: create param = the emblem index.
inline constexpr uint32_t VN_TABARD_CELL_MSG_SELECT = 70;  // value 0 or 1
int32_t VnGuildTabardEmblemCellProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The next emblem of a random draw: never the current one when more than
// one exists.
uint32_t VnTabardEmblemDraw(uint32_t drawn, uint32_t current, uint32_t count);

// ----------------------------------------------------------- pattern stepper
inline constexpr uint32_t VN_TABARD_SHAPES = 9;
inline constexpr uint32_t VN_TABARD_VARIANTS = 32;
inline constexpr int32_t VN_TABARD_PATTERN_CHILD_TEXT = 1;
inline constexpr int32_t VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2;
inline constexpr int32_t VN_TABARD_PATTERN_CHILD_LEFT = 3;
inline constexpr int32_t VN_TABARD_PATTERN_CHILD_RIGHT = 4;
inline constexpr int32_t VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5;
// One step of a button (child code) from {shape, variant}.
void VnTabardPatternStep(int32_t button, uint32_t *shape, uint32_t *variant);
int32_t VnGuldTabardPatternProc(const FrameMsgHdr *hdr, const void *msg, void *out);
