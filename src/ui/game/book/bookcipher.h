// The cipher book: one page slot beside a 3-D model; a dropped page item is
// inserted as one of the pages it can be, and the inserted page can be taken
// out again. Child 0 of the book reader, created for book kind 1.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Book messages from the reader: 70 open, 71 refresh, 72 redraw. Notifies
// the reader 6 close, 8 {page} remove, 9 {page} insert.
int32_t BkCipherBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The slot panel (no page inserted), the text panel (a page inserted) and the
// slot the page item is dragged from.
int32_t BkCipherPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkCipherTextPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkCipherSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr int32_t BK_CIPHER_CHILD_CLOSE = 0;
inline constexpr int32_t BK_CIPHER_CHILD_MODEL = 1;
inline constexpr int32_t BK_CIPHER_CHILD_SLOT_PANEL = 2;
inline constexpr int32_t BK_CIPHER_CHILD_TEXT_PANEL = 3;
inline constexpr int32_t BK_CIPHER_CHILD_SPINE = 4;

inline constexpr int32_t BK_CIPHER_PAGE_CHILD_HINT = 0;
inline constexpr int32_t BK_CIPHER_PAGE_CHILD_SLOT = 2;
inline constexpr int32_t BK_CIPHER_PAGE_CHILD_LIST = 3;
inline constexpr int32_t BK_CIPHER_PAGE_CHILD_CAPTION = 4;
inline constexpr int32_t BK_CIPHER_PAGE_CHILD_INSTRUCTION = 5;
inline constexpr int32_t BK_CIPHER_TEXT_CHILD_REMOVE = 0;
inline constexpr int32_t BK_CIPHER_TEXT_CHILD_BODY = 2;
inline constexpr int32_t BK_CIPHER_TEXT_CHILD_TITLE = 4;

inline constexpr uint32_t BK_CIPHER_MODEL_FILE = 329762;
inline constexpr uint32_t BK_CIPHER_SEQUENCE = 0x30502BC2;
// A change the server has not confirmed after this long takes the page mask.
inline constexpr float BK_CIPHER_CONFIRM_SECONDS = 5;

// What the book shows, for tests: 1 while settled; the pending item (-1
// none), the shown page (0 none) and how far the panel is open.
struct BkCipherState {
    uint32_t settled;
    int32_t pendingItem;
    uint32_t shownPage;
    float open;
    float target;
};
inline constexpr uint32_t BK_CIPHER_MSG_GET_STATE = 0x7fffffff;  // out BkCipherState
