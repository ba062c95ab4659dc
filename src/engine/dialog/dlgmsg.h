// Message box: a popup dialog with an optional icon, a scrolling mark-up
// text, up to four buttons in a row at the bottom right and an optional
// check box. A button click goes to the parent and closes the dialog.
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t DLG_MSG_STYLE_DEFAULT_CANCEL = 0x1000;  // f
inline constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
inline constexpr uint32_t DLG_MSG_STYLE_BTN_6_4 = 0x4000;         // c
inline constexpr uint32_t DLG_MSG_STYLE_BTN_5 = 0x8000;           // a
inline constexpr uint32_t DLG_MSG_STYLE_BTN_6 = 0x10000;          // b
inline constexpr uint32_t DLG_MSG_STYLE_ICON_2 = 0x20000;
inline constexpr uint32_t DLG_MSG_STYLE_ICON_1 = 0x40000;
inline constexpr uint32_t DLG_MSG_STYLE_ICON_0 = 0x80000;
inline constexpr uint32_t DLG_MSG_STYLE_STAY_OPEN = 0x100000;
inline constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

// Child codes.
inline constexpr int32_t DLG_MSG_CODE_ICON = 0;
inline constexpr int32_t DLG_MSG_CODE_TEXT = 1;
inline constexpr int32_t DLG_MSG_CODE_BTN_2 = 2;
inline constexpr int32_t DLG_MSG_CODE_CHECK = 3;
inline constexpr int32_t DLG_MSG_CODE_BTN_4 = 4;
inline constexpr int32_t DLG_MSG_CODE_BTN_5 = 5;
inline constexpr int32_t DLG_MSG_CODE_BTN_6 = 6;

inline constexpr int32_t DLG_MSG_NOTIFY_ANCHOR = 6;  // param1: the anchor id
inline constexpr int32_t DLG_MSG_NOTIFY_BTN_2 = 7;
inline constexpr int32_t DLG_MSG_NOTIFY_CHECK = 8;   // param1: 1 checked, 0 not
inline constexpr int32_t DLG_MSG_NOTIFY_BTN_4 = 9;
inline constexpr int32_t DLG_MSG_NOTIFY_BTN_5 = 10;
inline constexpr int32_t DLG_MSG_NOTIFY_BTN_6 = 11;

inline constexpr uint32_t DLG_MSG_MSG_SKINS = 70;  // out DlgMsgSkins, asked of skins
inline constexpr uint32_t DLG_MSG_MSG_IS_CHECKED = 71;
inline constexpr uint32_t DLG_MSG_MSG_SET_TEXT = 72;      // coded text
inline constexpr uint32_t DLG_MSG_MSG_SET_BTN_2 = 73;     // coded caption
inline constexpr uint32_t DLG_MSG_MSG_SET_CHECKED = 74;   // value
inline constexpr uint32_t DLG_MSG_MSG_SET_CHECK_TEXT = 75;
inline constexpr uint32_t DLG_MSG_MSG_SET_BTN_4 = 76;
inline constexpr uint32_t DLG_MSG_MSG_SET_BTN_5 = 77;
inline constexpr uint32_t DLG_MSG_MSG_SET_BTN_6 = 78;
inline constexpr uint32_t DLG_MSG_MSG_SET_IMAGE = 79;     // CtlImgRecord

struct DlgMsgSkins {
    FrameProc buttonProc;
    FrameProc textProc;
};

// Create parameter (may be null).
struct DlgMsgCreate {
    const char16_t *text;  // coded
};

int32_t DlgMsgProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The image list whose images 0-2 are the icons of every message box; it is
// closed when the current event context ends.
void DlgMsgSetImageList(HFrameImageList list);
