// The page-flip book: book kind 0 of the reader. The reader creates it as
// its child 0 (style 0x200) once the book context holds the open book, then
// sends 70 to open a new book, 71 when the open item changed (page mask or
// texts) and 72 when the player's bags changed. It notifies its parent 6
// close, 7 book action, 8 {page} remove, 9 {page} insert.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t BK_BOOK_MSG_OPEN = 70;
inline constexpr uint32_t BK_BOOK_MSG_REFRESH = 71;
inline constexpr uint32_t BK_BOOK_MSG_REDRAW = 72;

int32_t BkBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
