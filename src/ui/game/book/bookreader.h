// The book reader: the game view's window (child 10) that shows one book item
// in the layout of its book kind, and the process-wide book context every
// layout reads. The layout is the reader's child 0; the reader sends it
// BK_BOOK_MSG_OPEN/REFRESH/REDRAW and takes its notifications below.
#pragma once
#include <cstdint>
#include <string>

#include "const/constitembook.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t PAGE_INDEX_TOC = 0;
inline constexpr uint32_t BK_KIND_FLIP = 0;
inline constexpr uint32_t BK_KIND_CIPHER = 1;
inline constexpr uint32_t BK_KIND_ALBUM = 2;
inline constexpr uint32_t BK_KIND_SCROLL = 3;
inline constexpr uint32_t BK_KINDS = 4;
// Book flag: the left page offers the book-action button.
inline constexpr uint32_t BK_BOOK_FLAG_ACTION = 2;
// Page definition flags.
inline constexpr uint32_t BK_PAGE_FLAG_MODEL = 1;      // fileId names a model (its UI texture is the art)
inline constexpr uint32_t BK_PAGE_FLAG_ICON = 2;       // 64 x 64 icon layout, else 240 x 330
inline constexpr uint32_t BK_PAGE_FLAG_REMOVABLE = 4;  // may be taken out of the book

// Message 70 of the reader: open this item (a second open of the open item
// closes the reader).
inline constexpr uint32_t BK_MAIN_MSG_OPEN = 70;
struct BkMainOpenMsg {
    uint32_t itemId;
    uint32_t soundFileId;
};

// Notifications (frame message 46) of the layout to the reader; 8 and 9
// carry {u32 page} (1-based page number).
inline constexpr uint32_t BK_NOTIFY_CLOSE = 6;
inline constexpr uint32_t BK_NOTIFY_ACTION = 7;
inline constexpr uint32_t BK_NOTIFY_REMOVE = 8;
inline constexpr uint32_t BK_NOTIFY_INSERT = 9;

// The reader's game-view child code and the layout's child code.
inline constexpr int32_t BK_MAIN_CHILD_CODE = 10;
inline constexpr int32_t BK_MAIN_CHILD_BOOK = 0;

struct BkBookDef {
    uint32_t flags;
    uint32_t coverFileId;
    uint32_t descriptionId;
    uint32_t bookType;
    uint32_t pageCount;  // page definitions + 1: page 0 is the contents
    uint32_t pageMask;   // bit n - 1 set: page n present (only bits of the book's pages)
};

struct BkContext {
    uint32_t itemId;
    uint32_t book;  // ITEM_BOOKS while none is open
    BkBookDef bookDef;
};

struct BkPageState {
    uint32_t page;
    uint32_t pageItem;  // carried item that is this page, 0 when none
    uint32_t present;
    const char16_t *title;
    const char16_t *missingTitle;
    const char16_t *body;
    const char16_t *hint;
    const ConstItemPageDef *itemPageDef;  // null for page 0
};

void BkContextCreate();
void BkContextDestroy();
// Null while no reader exists.
BkContext *BkContextGet();
uint32_t BkGetPageDefCount();
// A page outside the open book gives page 0's state with a log line.
void BkPageGetState(uint32_t page, BkPageState *state);
uint32_t BkPageFindItem(uint32_t page);
// 1-based page of the open book that the item is, -1 when none.
int32_t BkItemGetPage(uint32_t item);
const char16_t *BkPageGetTitle(const BkPageState &state);
std::u16string BkGetBookName();

// How the reader plays a sound on the controlled agent (tests record it).
using BkSoundFunc = void (*)(uint32_t agentId, const char16_t *file, uint32_t flags);
void BkMainSetSoundFunc(BkSoundFunc func);

int32_t BkMainProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// False (logged) when the item is unknown, not a book, or its page mask
// names more pages than the book has.
bool BkMainOpenBook(FrameId frame, uint32_t item, bool open, uint32_t soundFileId);
