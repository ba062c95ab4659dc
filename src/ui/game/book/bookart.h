// The book layouts' art manager (one material per art file of the open book
// kind) and their small controls: corner ornament, big and small buttons,
// text classes, a scroll view skinned with the book's art and the page-art
// image.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grmaterial.h"

// Art files of the manager.
inline constexpr uint32_t BK_ART_CIPHER_PANEL = 0;
inline constexpr uint32_t BK_ART_CIPHER_SPINE = 1;
inline constexpr uint32_t BK_ART_CIPHER_SLOT = 2;
inline constexpr uint32_t BK_ART_LEFT_PICTURE = 3;
inline constexpr uint32_t BK_ART_LEFT_PLAIN = 4;
inline constexpr uint32_t BK_ART_MISSING_PAGE = 5;
inline constexpr uint32_t BK_ART_RIGHT = 6;
inline constexpr uint32_t BK_ART_SCROLL = 7;
inline constexpr uint32_t BK_ART_FOLD_A = 8;
inline constexpr uint32_t BK_ART_FOLD_B = 9;
inline constexpr uint32_t BK_ART_CORNER = 10;
inline constexpr uint32_t ART_FILES = 11;

struct BkArtFile {
    uint32_t width;
    uint32_t height;
    uint32_t kinds;  // bit k: loaded for book kind k
    uint32_t fileId;
};
const BkArtFile &BkArtGetFile(uint32_t file);

void BkArtLoad(uint32_t bookKind);
void BkArtFree();
// A new handle the caller closes; null (logged) for a file outside the table
// or not loaded for the open kind.
HGrMaterial BkArtGetMaterial(uint32_t file);
FrameSize BkArtGetDims(uint32_t file);
void BkArtAddCorner(FrameId frame, bool mirrored, const FrameRect &rect);

// Text classes that fix a text style: label 13, caption 14, small label 12,
// body (mark-up, no mouse input) 12.
int32_t BkLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkCaptionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkSmallLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkBodyProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Scroll view whose scroll bars use BkScrollBarSkinProc.
int32_t BkViewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkScrollBarSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// 64 x 36 button; style BK_BIG_BUTTON_CLOSE picks the close image list,
// else the contents one.
inline constexpr uint32_t BK_BIG_BUTTON_CLOSE = 0x800000;
int32_t BkBigButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// 22 x 22 button: 81 {state} (3 follows the mouse, 0-2 fixed), 82 {row}.
inline constexpr uint32_t BK_SMALL_BUTTON_MSG_STATE = 81;
inline constexpr uint32_t BK_SMALL_BUTTON_MSG_ROW = 82;
inline constexpr uint32_t BK_SMALL_BUTTON_MSG_GET_IMAGE = 83;  // out i32
inline constexpr uint32_t BK_SMALL_STATE_MOUSE = 3;
inline constexpr uint32_t BK_SMALL_ROW_ADD = 2;
inline constexpr uint32_t BK_SMALL_ROW_PRESENT = 3;
inline constexpr uint32_t BK_SMALL_ROW_ADD2 = 4;
inline constexpr uint32_t BK_SMALL_ROW_NONE = 5;
int32_t BkSmallButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Image the small button draws now, -1 for none.
int32_t BkSmallButtonGetImage(FrameId button);

// Page picture: message 70 BkPageArtMsg.
inline constexpr uint32_t BK_PAGE_ART_MSG_SET = 70;
inline constexpr uint32_t BK_PAGE_ART_LAYOUT_ICON = 0;   // 64 x 64
inline constexpr uint32_t BK_PAGE_ART_LAYOUT_ILLUS = 1;  // 240 x 330
struct BkPageArtMsg {
    uint32_t fromTexture;  // else the UI texture of a model file
    uint32_t fileId;
    uint32_t layout;
    uint32_t grey;
};
int32_t BkPageArtProc(const FrameMsgHdr *hdr, const void *msg, void *out);
