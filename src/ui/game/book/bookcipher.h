// The cipher book: one page slot beside a 3-D model; a dropped page item is
// inserted as one of the pages it can be, and the inserted page can be taken
// out again. Child 0 of the book reader, created for book kind 1.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Book messages from the reader: 70 open, 71 refresh, 72 redraw. Notifies
// the reader 6 close, 8 {page} remove, 9 {page} insert.
int32_t BkCipherBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
