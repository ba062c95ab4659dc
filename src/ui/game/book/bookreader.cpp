/*
 * Runs the window that shows one book item. Open requests, item and preference messages and the
 * layout's notifications arrive in BkMainProc; BkMainOpenBook checks the item, writes the shared
 * s_context, then creates or reuses the child frame for the book's kind and tells it to read the
 * context again. The context lives from the window's create message to its destroy message, so the
 * queries that read it test for null first. Pages count from 1 with page 0 as the contents, while
 * page definitions, mask bits and page requests count from 0.
 */
#include "ui/game/book/bookreader.h"

#include "agentview/avapi.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "pref/prapi.h"
#include "ui/game/book/bookalbum.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookcipher.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/gmcli.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t TEXT_CONTENTS = 71972;
constexpr uint32_t SOUND_FLAGS = 4;
constexpr uint32_t PREF_NO_CLOSE_KEY = 69;
constexpr uint32_t CLOSE_KEY = 9;
constexpr uint32_t LAYOUT_STYLE = 0x200;
constexpr uint32_t NOTIFICATIONS[] = {UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED, UI_MSG_ITEM_BOOK_CLOSE,
                                      UI_MSG_ITEM_CHANGED, UI_MSG_PREF_FLAG_CHANGED};

// Indexed by bookType, so the order must follow the BK_KIND_ values. BookOf refuses types from
// BK_KINDS up, which keeps the index in range.
constexpr FrameProc s_bookProc[BK_KINDS] = {BkBookProc, BkCipherBookProc, BkAlbumBookProc, BkScrollBookProc};

BkContext *s_context;
BkSoundFunc s_sound = AvCharPlaySound;

class CBkMain : public CUiEngineCtl {
public:
    explicit CBkMain(FrameId frameId) : CUiEngineCtl(frameId) {}
};

// Needs a context with a book open. Page queries get that from their range test: pageCount stays 0
// until a book opens, so no page passes it.
const ConstItemBookDef &OpenRow() { return ConstItemGetBookDef(s_context->book); }

void PlaySound(uint32_t fileId) {
    // File 0 means no sound; a refresh of the open book passes it to stay silent.
    if (!fileId)
        return;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    s_sound(CharCliAgentGetControlled(), path, SOUND_FLAGS);
}

// Brings the key registration in line with the preference as it is now. It runs at creation and
// again whenever that flag is reported changed.
void SetCloseKey(FrameId frame) {
    if (PrefGetFlag(PREF_NO_CLOSE_KEY))
        FrameUnregisterKey(frame, CLOSE_KEY, 0);
    else
        FrameRegisterKey(frame, CLOSE_KEY, 0);
}

// The book of a server-named item, or ITEM_BOOKS (logged) when the item is
// unknown, lacks detail or is no book of the table.
uint32_t BookOf(uint32_t item) {
    // The order matters: 0 and unknown ids are sorted out before the item's detail is asked for.
    if (!item || !ItemCliValidate(item) || !ItemCliItemIsDetailHigh(item)) {
        LogMsg(2, u"Book: item %u is unknown or without detail", item);
        return ITEM_BOOKS;
    }
    const uint32_t book = ItemCliBookOfItem(item);
    // The number is bounded before it indexes the table. A row whose own book field is ITEM_BOOKS
    // is an unused entry, and the type bound protects the later lookup in s_bookProc.
    if (book >= ITEM_BOOKS || ConstItemGetBookDef(book).book == ITEM_BOOKS ||
        ConstItemGetBookDef(book).bookType >= BK_KINDS) {
        LogMsg(2, u"Book: item %u is no book (%u)", item, book);
        return ITEM_BOOKS;
    }
    return book;
}

// Page 0 is refused because callers subtract 1 and would wrap around. A negative notification
// parameter becomes a huge unsigned number and fails the upper bound.
bool PageInBook(uint32_t page, const char16_t *what) {
    if (page != PAGE_INDEX_TOC && s_context && page < s_context->bookDef.pageCount)
        return true;
    LogMsg(2, u"Book: %s of page %u refused", what, page);
    return false;
}

void OnNotify(FrameId frame, const FrameMsgNotify &n) {
    if (n.childCode != BK_MAIN_CHILD_BOOK || !s_context)
        return;
    const uint32_t item = s_context->itemId;
    switch (n.notifyCode) {
    case BK_NOTIFY_CLOSE:
        FrameClose(frame);
        break;
    case BK_NOTIFY_ACTION:
        ItemCliBookAction(item);
        break;
    case BK_NOTIFY_REMOVE: {
        const auto page = uint32_t(n.param1);
        // The request counts pages from 0, so removing page 1 sends 0.
        if (PageInBook(page, u"removal"))
            ItemCliBookRemovePage(item, page - 1, ITEM_BAG_SLOT_ANY, 0xFFFFFFFF);
        break;
    }
    case BK_NOTIFY_INSERT: {
        const auto page = uint32_t(n.param1);
        if (!PageInBook(page, u"insertion"))
            break;
        // A page the player does not carry gives item 0, and then nothing is sent.
        if (const uint32_t pageItem = BkPageFindItem(page))
            ItemCliBookInsertPage(item, pageItem, page - 1);
        break;
    }
    default:
        break;
    }
}

void SendToBook(FrameId frame, uint32_t msgId) {
    if (const FrameId book = FrameGetChild(frame, BK_MAIN_CHILD_BOOK))
        FrameSendMsg(book, msgId, nullptr, nullptr);
}

// Returns true for a message it knows, even when there was nothing to do, and BkMainProc then
// skips the default handling. The codes match those in NOTIFICATIONS.
bool OnUiMsg(FrameId frame, uint32_t msgId, const void *msg) {
    const auto *w = static_cast<const uint32_t *>(msg);
    switch (msgId) {
    case UI_MSG_ITEM_BAG_ITEM_ADDED:
        SendToBook(frame, BK_BOOK_MSG_REDRAW);
        return true;
    case UI_MSG_ITEM_BAG_ITEM_REMOVED:
        // The removal message has the item in its second word, the change message in its first.
        // Losing the open book closes the reader; losing another item only redraws, since it may
        // have been a page that could be inserted.
        if (w && s_context && s_context->itemId && w[1] == s_context->itemId)
            FrameClose(frame);
        else
            SendToBook(frame, BK_BOOK_MSG_REDRAW);
        return true;
    case UI_MSG_ITEM_BOOK_CLOSE:
        PlaySound(w ? w[0] : 0);
        FrameClose(frame);
        return true;
    case UI_MSG_ITEM_CHANGED:
        // Passing open as false matters here: with true, a change to the open item would count as
        // a second open and close the reader.
        if (w && s_context && s_context->itemId && w[0] == s_context->itemId)
            BkMainOpenBook(frame, w[0], false, 0);
        return true;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (w && w[0] == PREF_NO_CLOSE_KEY)
            SetCloseKey(frame);
        return true;
    default:
        return false;
    }
}

}  // namespace

void BkContextCreate() {
    if (s_context) {
        LogMsg(2, u"Book: context exists");
        return;
    }
    s_context = new BkContext{};
    // Zero is a book number of the table, so the zeroed context needs ITEM_BOOKS to say that none
    // is open.
    s_context->book = ITEM_BOOKS;
    s_context->bookDef.bookType = ITEM_BOOK_KIND_NONE;
}

void BkContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

BkContext *BkContextGet() { return s_context; }

// Leaves out the contents page, so it is one less than bookDef.pageCount while a book is open.
uint32_t BkGetPageDefCount() {
    if (!s_context || s_context->book >= ITEM_BOOKS)
        return 0;
    const ConstItemBookDef &row = OpenRow();
    return uint32_t(row.pageTerm - row.pageStart);
}

// Fills the state in full on each path; fields that do not apply stay zero or null. The text
// pointers are those the item client returned, not copies.
void BkPageGetState(uint32_t page, BkPageState *state) {
    *state = {};
    state->page = page;
    if (!s_context)
        return;
    if (page == PAGE_INDEX_TOC || page >= s_context->bookDef.pageCount) {
        if (page != PAGE_INDEX_TOC) {
            LogMsg(2, u"Book: page %u outside the book", page);
            state->page = PAGE_INDEX_TOC;
        }
        // The contents page has no mask bit. It counts as present as soon as a book has been
        // opened, because pageCount is then at least 1.
        state->present = s_context->bookDef.pageCount != 0;
        return;
    }
    state->itemPageDef = OpenRow().pageStart + (page - 1);
    state->pageItem = BkPageFindItem(page);
    // Bit n - 1 stands for page n: with mask 0b01, page 2 shifts to 0 and is absent.
    state->present = (s_context->bookDef.pageMask >> (page - 1)) & 1;
    const char16_t *texts[4];
    ItemCliBookPageText(s_context->itemId, page - 1, texts);
    // The client keeps absent texts as empty strings: show them as absent,
    // and so any text the server sent that is no coded text.
    for (const char16_t *&t : texts) {
        if (t && *t && !TextValidateCoded(t)) {
            LogMsg(2, u"Book: a text of page %u is malformed", page);
            t = nullptr;
        }
        if (t && !*t)
            t = nullptr;
    }
    state->title = texts[0];
    state->missingTitle = texts[1];
    state->body = texts[2];
    state->hint = texts[3];
}

uint32_t BkPageFindItem(uint32_t page) {
    if (page == PAGE_INDEX_TOC || !s_context || page >= s_context->bookDef.pageCount)
        return 0;
    const uint32_t key = OpenRow().pageStart[page - 1].itemKey;
    if (key == ITEM_PAGE_NO_ITEM || !ItemCliHasPlayerInventory())
        return 0;
    return ItemCliFindCarriedByDef(key, 0);
}

// Compares item definitions rather than item ids, so any item of the page's definition matches. If
// two pages shared a key, the first would win.
int32_t BkItemGetPage(uint32_t item) {
    uint32_t key = 0;
    if (!s_context || s_context->book >= ITEM_BOOKS || !item || !ItemCliValidate(item) ||
        !ItemCliItemGetItemDef(item, &key))
        return -1;
    const ConstItemBookDef &row = OpenRow();
    for (const ConstItemPageDef *p = row.pageStart; p < row.pageTerm; ++p)
        if (p->itemKey == key)
            return int32_t(p - row.pageStart) + 1;
    return -1;
}

// The missing title is used only for an absent page that has one; otherwise the normal title is
// returned, which may be null.
const char16_t *BkPageGetTitle(const BkPageState &state) {
    if (state.page == PAGE_INDEX_TOC)
        return TextEncodeId(TEXT_CONTENTS);
    if (!state.present && state.missingTitle)
        return state.missingTitle;
    return state.title;
}

std::u16string BkGetBookName() {
    std::u16string name;
    if (s_context && s_context->itemId && ItemCliValidate(s_context->itemId))
        ItemCliItemGetNameAndDesc(s_context->itemId, 0, 1, 0, &name, nullptr);
    return name;
}

void BkMainSetSoundFunc(BkSoundFunc func) { s_sound = func ? func : AvCharPlaySound; }

// Everything is checked before the context is written, so a refused item leaves the open book as
// it was.
bool BkMainOpenBook(FrameId frame, uint32_t item, bool open, uint32_t soundFileId) {
    if (!s_context)
        return false;
    const uint32_t book = BookOf(item);
    if (book != ITEM_BOOKS && open && item == s_context->itemId && s_context->book != ITEM_BOOKS) {
        FrameClose(frame);
        return true;
    }
    const ConstItemBookDef *row = book != ITEM_BOOKS ? &ConstItemGetBookDef(book) : nullptr;
    const uint32_t defs = row ? uint32_t(row->pageTerm - row->pageStart) : 0;
    uint32_t mask = row ? ItemCliBookPageMask(item) : 0;
    // Counts the set bits, not their positions. Mask 0b10011 names three pages and passes for a
    // four-page book; the stray bit is cut off below, leaving 0b0011.
    if (row && MathBitCount(mask) > defs) {
        LogMsg(2, u"Book: item %u names %u pages of %u", item, MathBitCount(mask), defs);
        row = nullptr;
    }
    if (!row) {
        // Nothing to show in a reader that shows no book yet.
        if (s_context->book == ITEM_BOOKS)
            FrameClose(frame);
        return false;
    }
    PlaySound(soundFileId);
    // Shifting a 32-bit value by 32 is undefined, so books of 32 or more pages take the full mask.
    mask &= defs >= 32 ? 0xFFFFFFFFu : (1u << defs) - 1;
    s_context->itemId = item;
    s_context->book = book;
    s_context->bookDef = {row->flags, row->coverFileId, row->descriptionId, row->bookType, defs + 1, mask};
    const FrameProc proc = s_bookProc[row->bookType];
    FrameId child = FrameGetChild(frame, BK_MAIN_CHILD_BOOK);
    // A layout frame of the right class is kept and only told to reload; another kind needs a new
    // frame under the same child code.
    if (child && !FrameHasClass(child, proc)) {
        FrameDestroy(child);
        child = 0;
    }
    if (!child)
        child = FrameCreate(frame, LAYOUT_STYLE, BK_MAIN_CHILD_BOOK, proc, 0, nullptr);
    // Sent after the context is complete, because the layout reads the book from there and the
    // message carries no data.
    if (child)
        FrameSendMsg(child, open ? BK_BOOK_MSG_OPEN : BK_BOOK_MSG_REFRESH, nullptr, nullptr);
    FrameInvalidateLayout(frame);
    return true;
}

int32_t BkMainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CBkMain *obj = UiCtlInstanceCreate<CBkMain>(hdr);
        BkContextCreate();
        for (const uint32_t code : NOTIFICATIONS)
            FrameRegisterMsg(id, code);
        SetCloseKey(id);
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        BkArtFree();
        BkContextDestroy();
        return UiCtlInstanceDestroy<CBkMain>(hdr, msg, out);
    default:
        break;
    }
    // The slot holds the control instance. While it is empty, before creation or after
    // destruction, messages get only the default handling.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case BK_MAIN_MSG_OPEN:
        if (const auto *m = static_cast<const BkMainOpenMsg *>(msg))
            BkMainOpenBook(id, m->itemId, true, m->soundFileId);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(id, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (static_cast<const FrameMsgKey *>(msg)->code == CLOSE_KEY) {
            FrameClose(id);
            return 0;
        }
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId book = FrameGetChild(id, BK_MAIN_CHILD_BOOK)) {
            FrameRect r{0, 0, size->width, size->height};
            FrameMarginsPlace(book, FrameMarginsParams::FILL_H | FrameMarginsParams::FILL_V, &r, nullptr);
        }
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        if (const FrameId book = FrameGetChild(id, BK_MAIN_CHILD_BOOK)) {
            // A maximum height of 0 or less is taken as no limit, and 10000 stands in for it.
            FrameRect r{0, 0, m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000};
            FrameSize used{0, 0};
            FrameMarginsMeasure(book, FrameMarginsParams::LEFT | FrameMarginsParams::BOTTOM, &r, &used, nullptr);
            // Overwrites what the default handling measured, so the window takes its size from the
            // layout.
            m->size[0] = used.w;
            m->size[1] = used.h;
        }
        return result;
    }
    default:
        if (hdr->msgId >= 0x10000000 && OnUiMsg(id, hdr->msgId, msg))
            return 0;
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
