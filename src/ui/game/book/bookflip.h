// The page-flip book: book kind 0 of the reader. The reader creates it as
// its child 0 (style 0x200) once the book context holds the open book, then
// sends 70 to open a new book, 71 when the open item changed (page mask or
// texts) and 72 when the player's bags changed. It notifies its parent 6
// close, 7 book action, 8 {page} remove, 9 {page} insert.
//
// Spread 0 is the table of contents, spread n page n. A turn moves a
// critically damped position between 512 (the turning page lies on the
// right) and 0 (on the left); longer jumps chain one turn per settling.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t BK_BOOK_MSG_OPEN = 70;
inline constexpr uint32_t BK_BOOK_MSG_REFRESH = 71;
inline constexpr uint32_t BK_BOOK_MSG_REDRAW = 72;

// Children of the book.
inline constexpr int32_t BK_BOOK_SHEET0 = 0;
inline constexpr int32_t BK_BOOK_SHEET1 = 1;
inline constexpr int32_t BK_BOOK_CLOSE = 2;
inline constexpr int32_t BK_BOOK_CONTENTS = 3;

inline constexpr uint32_t BK_SOUND_TURN = 332789;
inline constexpr uint32_t BK_SOUND_MANY = 332791;
inline constexpr uint32_t BK_SOUND_SLOW = 332785;
inline constexpr uint32_t BK_CURSOR_ART = 134684;

// Hit regions: 0-3 the corners (bottom-left, bottom-right, top-left,
// top-right), 4 the left page, 5 the right page, 6 none.
inline constexpr uint32_t PAGE_ELEMENTS = 6;
inline constexpr uint32_t BK_FLAG_SOUND_EACH_TURN = 1;

struct BkSheetTurn {
    uint32_t isBack;
    int32_t page;
};

struct BkBook {
    float smoothingTime = 0.15f;
    float position = 0;
    float target = 0;
    float velocity = 0;
    uint32_t flags = 0;
    uint32_t side = 2;
    uint32_t grab = PAGE_ELEMENTS;
    uint32_t pressTime = 0;
    int32_t flippingPage = -1;
    uint32_t m_pageCount = 0;
    uint32_t m_pageFront = 0xFFFFFFFF;
    uint32_t m_pageTarget = 0xFFFFFFFF;
    BkSheetTurn sheet[2] = {{1, -1}, {0, -1}};
};

// Where the book's sounds go (archive file ids); the default plays them as
// UI sounds. Null restores the default.
using BkBookSoundProc = void (*)(uint32_t fileId);
void BkBookSetSoundProc(BkBookSoundProc proc);

uint32_t BkBookHitTest(FramePoint point);
void BkBookFlipStep(BkBook *book, float seconds);
// False (logged) for a spread outside the book.
bool BkBookGoToPage(BkBook *book, uint32_t spread, bool immediate);
bool BkBookSkipToPage(BkBook *book, uint32_t spread);
// The first button's press, drag and release at a point in book units;
// now is the millisecond clock.
void BkBookPress(BkBook *book, FramePoint point, uint32_t now);
void BkBookDrag(BkBook *book, FramePoint point);
void BkBookRelease(BkBook *book, FramePoint point, uint32_t now);

int32_t BkBookProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The turn state of a book frame (null for another frame).
BkBook *BkBookGet(FrameId frame);
