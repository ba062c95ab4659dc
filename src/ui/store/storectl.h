// Small controls shared by the store pages: the shaped button of the
// category tabs and navigation bar, the framed panel behind pages, the
// picture that flies from a product to the cart, the requirement line of
// the account forms and the filter that keeps '<' and '>' out of entries.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Shaped button: styles choose one of five art shapes (tested in this
// order); 0x1000 and 0x10000 put the square art at the left.
inline constexpr uint32_t STORE_BTN_STYLE_TAB = 0x1000;     // list 0
inline constexpr uint32_t STORE_BTN_STYLE_WIDE = 0x10000;   // list 4
inline constexpr uint32_t STORE_BTN_STYLE_CART = 0x4000;    // list 2
inline constexpr uint32_t STORE_BTN_STYLE_BACK = 0x2000;    // list 1
inline constexpr uint32_t STORE_BTN_STYLE_CHECK = 0x8000;   // list 3
inline constexpr uint32_t STORE_BTN_LISTS = 5;

// Messages of the shaped button.
inline constexpr uint32_t STORE_BTN_MSG_CLICK = 70;
inline constexpr uint32_t STORE_BTN_MSG_HIGHLIGHT = 71;  // u32 on/off
inline constexpr uint32_t STORE_BTN_MSG_SELECT = 72;     // u32 value

// Images of each shaped-button list.
enum : uint32_t {
    STORE_BTN_IMAGE_NORMAL = 0,
    STORE_BTN_IMAGE_HOVER = 1,
    STORE_BTN_IMAGE_SELECTED = 2,
    STORE_BTN_IMAGE_GLOW = 3,
};

// The art list of a button's styles, and the image it shows.
uint32_t StoreShapedButtonList(uint32_t styles);
uint32_t StoreShapedButtonImage(uint32_t styles, bool enabled, bool mouseOver, bool selected);

// StoreShapedButton: create parameter the coded caption.
int32_t StoreShapedButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Panel frame: style bit 1 picks the second art.
inline constexpr uint32_t STORE_PANEL_STYLE_ALT = 0x1;
// StorePanelFrame: paint and insets only.
int32_t StorePanelFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Create record of the flying picture; endSize[1] is both end width and
// end height.
struct StoreFlyingArtCreate {
    uint32_t fileId;
    float startPos[2];
    float startSize[2];
    float endPos[2];
    float endSize[2];
};
// StoreFlyingArt: create parameter const StoreFlyingArtCreate *; it flies
// on the render clock and fades itself out at the end.
int32_t StoreFlyingArtProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// StoreRequirementLine: create parameter the text id; message 70 {u32 unmet}.
inline constexpr uint32_t STORE_REQ_MSG_SET_UNMET = 70;
inline constexpr uint32_t STORE_REQ_CHILD_IMAGE = 0;
inline constexpr uint32_t STORE_REQ_CHILD_TEXT = 1;
int32_t StoreRequirementLineProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// StoreCharFilter: pushed as a class onto text entries; needs no state.
int32_t StoreCharFilterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
