// The game's look of the engine's standard controls: each skin names its
// engine control as the base class, draws the parts the control asks for
// with the game's art, answers the game's insets and metrics and picks the
// text colours. Game code creates controls with the skin procedure.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Button class flags: compact art; minimum widths 100 and 120.
inline constexpr uint32_t UI_CTL_BTN_FLAG_COMPACT = 0x1;
inline constexpr uint32_t UI_CTL_BTN_FLAG_MIN_100 = 0x2;
inline constexpr uint32_t UI_CTL_BTN_FLAG_MIN_120 = 0x4;
// Button style that asks for the skin's background and insets.
inline constexpr uint32_t UI_CTL_BTN_STYLE_SKINNED = 0x20000;

// Panel class flags.
inline constexpr uint32_t UI_CTL_PANEL_FLAG_OVERLAY = 0x01;
inline constexpr uint32_t UI_CTL_PANEL_FLAG_LIGHT = 0x02;
inline constexpr uint32_t UI_CTL_PANEL_FLAG_DARK = 0x04;
inline constexpr uint32_t UI_CTL_PANEL_FLAG_THIN = 0x08;
inline constexpr uint32_t UI_CTL_PANEL_FLAG_PLAIN = 0x10;
inline constexpr uint32_t UI_CTL_PANEL_FLAG_TRANSLUCENT = 0x20;

// Text colours of the control set.
inline constexpr uint32_t UI_CTL_COLOR_TEXT = 0xffffffff;
inline constexpr uint32_t UI_CTL_COLOR_DISABLED = 0xffa0a0a0;
inline constexpr uint32_t UI_CTL_COLOR_ITEM = 0xfff0f0f0;
inline constexpr uint32_t UI_CTL_COLOR_SELECTED = 0xffffeab8;

// The layer the skins draw text into.
inline constexpr uint32_t UI_CTL_TEXT_LAYER = 6;

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlScrollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlDropListPopupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Pushed onto or created as a plain frame (class flags above).
int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlAutoCompleteListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlTextSelectableProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Heading banners of the character screens.
int32_t UiCtlHeaderTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlPageBodyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlTabProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The button's background art for its state (0: none) and its check-mark
// image; tests and the flat button use them.
uint32_t UiCtlBtnBackgroundArt(uint32_t styles, uint32_t classFlags, bool enabled, bool checkedOrPushed);
uint32_t UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed);
// The panel's art for its class flags.
uint32_t UiCtlPanelArt(uint32_t classFlags);

// Shared pieces of the skins: nine-grid thirds of an art file, the whole
// art, and the hover glow.
void UiCtlDrawNineGrid(FrameId frameId, const FrameRect &rect, uint32_t art, uint32_t artW, uint32_t artH,
                       uint32_t layer, void **outModel = nullptr, uint32_t texOp = 7);
void UiCtlDrawArt(FrameId frameId, const FrameRect &rect, uint32_t art, uint32_t artW, uint32_t artH,
                  uint32_t layer, void **outModel = nullptr);
void UiCtlDrawHoverGlow(FrameId frameId, const FrameRect &rect, uint32_t layer);
// A text request drawn in the frame's own style with the colour given.
void UiCtlDrawText(FrameId frameId, const void *textMsg, uint32_t extraLayoutFlags, uint32_t extraFontFlags,
                   uint32_t argb);
