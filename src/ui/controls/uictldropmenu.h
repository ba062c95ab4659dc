// A drop menu: a button that opens a pop-up list of entries under itself;
// choosing an entry closes the list and tells the menu's parent which. The
// toggle button draws itself through its skin in a normal, open or value
// state; it serves as the menu's button and as a tool toggle.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictlinstance.h"

// Create param of the menu.
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

inline constexpr int32_t UI_CTL_DROP_MENU_CHILD_BUTTON = 0;
inline constexpr int32_t CTL_LIST_ENTRIES = 1;

inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_ADD = 70;           // UiCtlDropMenuEntryCreate *
inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_ADD_DISABLED = 71;  // UiCtlDropMenuEntryCreate *
inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 72; // FrameProc or null
inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73;    // out FrameId
inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_CLEAR = 74;
inline constexpr uint32_t UI_CTL_DROP_MENU_MSG_SET_VALUE = 75;     // to the button as its 71

// To the parent: 6 when the list opens or is emptied, 7 with the chosen
// entry's data.
inline constexpr int32_t UI_CTL_DROP_MENU_NOTIFY_OPENED = 6;
inline constexpr int32_t UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 7;

int32_t UiCtlDropMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// For a frame that is only its drop menu: answers a measure message with
// the menu's preferred size; false (nothing written) without a menu.
bool UiCtlDropMenuMeasureOwner(FrameId menu, const void *measureMsg);

// ------------------------------------------------------------ toggle button

inline constexpr uint32_t UI_CTL_TOGGLE_MSG_HOVER_LOOK = 70;  // bool
inline constexpr uint32_t UI_CTL_TOGGLE_MSG_SET_VALUE = 71;   // u32; 0 when changed, else the value
inline constexpr uint32_t UI_CTL_TOGGLE_MSG_SET_OPEN = 72;    // bool
inline constexpr int32_t UI_CTL_TOGGLE_NOTIFY_CLOSED = 6;
inline constexpr int32_t UI_CTL_TOGGLE_NOTIFY_OPENED = 7;
// Without mouse input: a value display.
inline constexpr uint32_t UI_CTL_TOGGLE_STYLE_NO_INPUT = 0x1000;
// Skin parts asked for with FrameDrawRect: the box open or closed, the
// value open or closed, the hover look.
inline constexpr int32_t UI_CTL_TOGGLE_PART_BOX_OPEN = 1;
inline constexpr int32_t UI_CTL_TOGGLE_PART_BOX = 2;
inline constexpr int32_t UI_CTL_TOGGLE_PART_HOVER = 3;
inline constexpr int32_t UI_CTL_TOGGLE_PART_VALUE_OPEN = 4;
inline constexpr int32_t UI_CTL_TOGGLE_PART_VALUE = 5;

class CUiCtlToggle : public CUiCtlInstance {
public:
    void OnRebuildContent(const FrameMsgPaint *msg) override;
    void OnCreate(const void *msg) override;
    void OnMouseDown(const FrameMsgMouse *msg) override;
    void OnMouseOver(const void *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    static constexpr uint32_t FLAG_HOVERED = 0x1;
    static constexpr uint32_t FLAG_OPEN = 0x2;
    uint32_t m_flags = 0;
    uint32_t m_value = 0;
};

// Create param: a pointer to the first value (u32) or null.
int32_t UiCtlToggleProc(const FrameMsgHdr *hdr, const void *msg, void *out);
