// The page album (book kind 2: a slot per page, three to a row, pages dragged
// out or dropped in) and the scroll (book kind 3: page 1's body on
// parchment).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Drag payload of a page taken out of a book.
struct BkPageDragData {
    uint32_t bookItem;
    uint32_t pageIndex;  // page - 1
};
inline constexpr float BK_ALBUM_SLOT_SIZE = 64;

int32_t BkAlbumBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkAlbumGridProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkAlbumSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkScrollBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkScrollPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
