// Form files: INI-style layouts, one section per form with "DefSize" and one
// key per control (x, y, width, height, anchor letters, default width and
// height). Screens bind a frame to a form by name; its children then take
// their place and size from the controls named like them.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FRAME_FORM_BOTTOM = 0x1;
inline constexpr uint32_t FRAME_FORM_LEFT = 0x2;
inline constexpr uint32_t FRAME_FORM_RIGHT = 0x4;
inline constexpr uint32_t FRAME_FORM_TOP = 0x8;
inline constexpr uint32_t FRAME_FORM_SCREEN = 0x10;

// A control of a built-in form, keyed by child code.
struct FrameFormControl {
    int32_t childCode;
    int32_t x, y, width, height;
    uint32_t anchors;
    int32_t defaultWidth, defaultHeight;
};

void FrameLoadFormFile(const char16_t *path);
void FrameRegisterForm(FrameId frameId, const char16_t *formName, const int32_t defSize[2], uint32_t count,
                       const FrameFormControl *controls);
void FrameSetForm(FrameId frameId, const char16_t *formName);
// Forgets every form (tests; forms otherwise live for the program).
void FrameFormReset();
