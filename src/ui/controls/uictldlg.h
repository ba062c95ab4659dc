// The game's window frame: a skin pushed onto a window (FramePushClass) with
// its flags as the class flags, drawing the frame art, title strip, title
// text and close button, answering the insets and the hit test of the resize
// zones, close button and caption, and closing the window on its close key.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_DLG_FLAG_CLOSE = 0x01;
inline constexpr uint32_t UI_CTL_DLG_FLAG_NO_CLOSE_KEY = 0x02;
inline constexpr uint32_t UI_CTL_DLG_FLAG_NO_PLACED_NOTICE = 0x04;
inline constexpr uint32_t UI_CTL_DLG_FLAG_RESIZE_H = 0x08;
inline constexpr uint32_t UI_CTL_DLG_FLAG_RESIZE_V = 0x10;
inline constexpr uint32_t UI_CTL_DLG_FLAG_THIN = 0x20;
inline constexpr uint32_t UI_CTL_DLG_FLAG_TITLE = 0x40;
inline constexpr uint32_t UI_CTL_DLG_FLAG_TINT = 0x80;

// Class message: u32 ARGB body colour (alpha 0: none).
inline constexpr uint32_t UI_CTL_DLG_MSG_SET_BODY_COLOR = 0x7fffffff;

// The preference that takes the close key away from every window.
inline constexpr uint32_t UI_CTL_DLG_PREF_NO_CLOSE_KEY = 69;
// The frame key code of the close key.
inline constexpr uint32_t UI_CTL_DLG_CLOSE_KEY = 9;

// Art (archive file ids).
inline constexpr uint32_t UI_CTL_DLG_ART_FRAME = 134710;
inline constexpr uint32_t UI_CTL_DLG_ART_BODY = 134712;
inline constexpr uint32_t UI_CTL_DLG_ART_BODY_RESIZE = 134711;
inline constexpr uint32_t UI_CTL_DLG_ART_BODY_RESIZE_H = 293020;
inline constexpr uint32_t UI_CTL_DLG_ART_BODY_RESIZE_V = 293021;
inline constexpr uint32_t UI_CTL_DLG_ART_BODY_COLORED = 158484;
inline constexpr uint32_t UI_CTL_DLG_ART_TITLE = 134731;
inline constexpr uint32_t UI_CTL_DLG_ART_CLOSE = 134733;

int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The engine's message box with the game's button and text-view skins.
int32_t UiCtlMsgDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The effective flags (a resizable window has a title bar) and the pieces
// the skin derives from them; tests and the tooltip skin use them.
uint32_t UiCtlDlgEffectiveFlags(uint32_t flags);
FrameRect UiCtlDlgInsets(uint32_t flags);
// The element at (x, y) of a w x h frame, or `current` when none.
int32_t UiCtlDlgHitTest(uint32_t flags, float x, float y, float w, float h, int32_t current);
uint32_t UiCtlDlgBodyArt(uint32_t flags, uint32_t bodyColor);
