/*
 * Shows two kinds of book inside the reader through five frame procedures. The album owns a
 * background and a grid, the grid owns a frame list, and the list holds one slot per page; an open
 * message travels down that chain until each slot reads its own page state. A drag out starts in a
 * slot and a drop lands on the album, but neither changes the book here: the drag carries a
 * payload and the drop notifies the parent. The scroll owns a close button and one page frame that
 * paints the parchment and shows the text.
 */
#include "ui/game/book/bookalbum.h"

#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t SKIN_FLAGS = 0x41;
// The album accepts only drags of kind 5, whose data is an item id. Its own slots send kind 1, so
// a page dragged out and back over the album is refused.
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_PAGE = 1;
constexpr int32_t ACCEPT_DROP = 3;
constexpr uint32_t ALBUM_BACKGROUND = 332773;
constexpr uint32_t SLOT_FRAME = 332775;
constexpr uint32_t CURSOR_ACCEPT = 9075;
constexpr uint32_t CURSOR_REFUSE = 8957;
constexpr uint32_t CURSOR_REFUSE_TEXTURE = 89820;
constexpr uint32_t LIST_MSG_SET_LAYOUT = 82;
// A squared distance, compared without taking a root: a move of (3, 0) gives 9 and starts a drag,
// while (2, 2) gives 8 and does not.
constexpr float DRAG_DIST2 = 9;
constexpr float MISSING_OPACITY = 0.5f;
constexpr FrameSize ALBUM_SIZE{256, 256};
// Tied to the paint case of BkScrollPageProc, which shows 400/512 by 500/512 of the art; change
// both together.
constexpr FrameSize SCROLL_SIZE{400, 500};
constexpr FramePoint SCROLL_CLOSE_AT{391, 450};
constexpr uint32_t TIP_ITEM_TEXT = 255;

// Child codes are given to FrameCreate and looked up again with FrameGetChild. The tests reach the
// grid and its list through the literal values 1 and 0, so renumbering breaks them too.
constexpr int32_t ALBUM_CHILD_BACKGROUND = 0;
constexpr int32_t ALBUM_CHILD_GRID = 1;
constexpr int32_t GRID_CHILD_LIST = 0;
constexpr int32_t SLOT_CHILD_FRAME = 0;
constexpr int32_t SLOT_CHILD_PICTURE = 3;
constexpr int32_t SCROLL_CHILD_CLOSE = 0;
constexpr int32_t SCROLL_CHILD_PAGE = 1;
constexpr int32_t SCROLL_PAGE_CHILD_BODY = 1;
constexpr uint32_t SCROLL_BODY_STYLE = 0x20100;

class CBkAlbum : public CUiEngineCtl {
public:
    explicit CBkAlbum(FrameId frameId) : CUiEngineCtl(frameId) {}
};

// What a slot remembers between messages: the press position and flag turn a press followed by
// movement into a drag, and the page number selects the state to read.
class CBkAlbumSlot : public CUiEngineCtl {
public:
    explicit CBkAlbumSlot(FrameId frameId) : CUiEngineCtl(frameId) {}
    float pressX = 0;
    float pressY = 0;
    uint32_t pressed = 0;
    // Counted from 1; it stays 0 until BK_BOOK_MSG_OPEN arrives.
    uint32_t page = 0;
};

class CBkScrollPage : public CUiEngineCtl {
public:
    explicit CBkScrollPage(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Stays -1 until the first BK_BOOK_MSG_REDRAW names a page.
    int32_t page = -1;
};

// An image control showing part of a texture file.
FrameId CreateImage(FrameId parent, int32_t code, uint32_t fileId, FrameSize size, FrameTexPoint extent) {
    const FrameId image = FrameCreate(parent, CHILD_STYLE, code, CtlImgProc, 0, nullptr);
    if (!image)
        return 0;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 48);
    const uint32_t op = 7, arg = 18;
    // A texture that fails to load leads to a null material. The control still exists and is still
    // given its size and extent.
    const HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 0) : nullptr;
    // Both handles are closed here once they have been handed on: the texture after the material
    // is built from it, the material after the control has received it. Closing either one earlier
    // would pass on a dead handle.
    if (texture)
        GrTextureClose(texture);
    CtlImgSetImage(image, material, size, extent, {0, 0});
    if (material)
        GrMaterialClose(material);
    // The picture takes no mouse input itself, which leaves presses and drops to the frame that
    // owns it.
    FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    return image;
}

// Places a child in a w by h area starting at (0, 0). The flags decide whether it is stretched
// over the area or centred in it, and a zero child is skipped, so callers can pass the result of
// FrameGetChild unchecked.
void PlaceFill(FrameId child, float w, float h, uint32_t flags) {
    FrameRect r{0, 0, w, h};
    if (child)
        FrameMarginsPlace(child, flags, &r, nullptr);
}

// The message is const, but its size member points at two floats of the sender, and the answer is
// written through that pointer. Callers run FrameDefProc first so that this value is the one that
// remains.
void SetMeasure(const void *msg, FrameSize size) {
    float *s = static_cast<const FrameMsgMeasure *>(msg)->size;
    s[0] = size.w;
    s[1] = size.h;
}

// A missing child measures 0 by 0, so a parent can size itself before its children exist.
FrameSize Preferred(FrameId child) { return child ? FrameGetPreferredSize(child, 10000, 10000) : FrameSize{0, 0}; }

// Zero when no book is open. Slots are numbered from 1 up to, but not including, this count, so a
// count of 8 gives seven slots.
uint32_t PageCount() {
    const BkContext *c = BkContextGet();
    return c ? c->bookDef.pageCount : 0;
}

// Frame coordinates grow upward, so y starts at the full height and a row's height is subtracted
// before its first slot is placed. Seven slots of 64 in a height of 192 give rows at y 128, 64 and
// 0; the fourth slot (i = 3) lands at (0, 64).
void BkAlbumGridLayout(const CtlFrameListItems *items, const FrameMsgSize *size) {
    if (!items->count)
        return;
    // The first slot's size stands for the whole list, which holds because BkAlbumSlotProc
    // measures to one constant size.
    const FrameSize item = Preferred(items->frames[0]);
    float x = 0, y = size->height;
    for (uint32_t i = 0; i < items->count; ++i) {
        if (i % 3 == 0) {
            x = 0;
            y -= item.h;
        }
        FrameSetRect(items->frames[i], {x, y}, item);
        x += item.w;
    }
}

// The rows come from the book's page count, not from the number of items, and are rounded up:
// seven pages give (7 + 2) / 3 = 3 rows, so 192 by 192 with slots of 64. An empty list has no item
// size and measures 0 by 0.
void BkAlbumGridMeasure(const CtlFrameListItems *items, const FrameMsgMeasure *measure) {
    const FrameSize item = items->count ? Preferred(items->frames[0]) : FrameSize{0, 0};
    // The test keeps the unsigned subtraction from wrapping to a huge number when the count is 0.
    const uint32_t pages = PageCount() > 1 ? PageCount() - 1 : 0;
    measure->size[0] = 3 * item.w;
    measure->size[1] = float((pages + 2) / 3) * item.h;
}

// Also fills the drag frame, which runs the same picture procedure as the slot. Without a page
// definition nothing is sent and the picture keeps what it had.
void BkAlbumSlotSetArt(FrameId picture, const BkPageState &state) {
    const ConstItemPageDef *def = state.itemPageDef;
    if (!picture || !def)
        return;
    // The first value makes the receiver read the file as a plain texture, which applies to pages
    // without the model flag; the last one greys out a page the book lacks.
    const BkPageArtMsg art{!(def->flags & BK_PAGE_FLAG_MODEL), def->fileId, BK_PAGE_ART_LAYOUT_ICON, !state.present};
    FrameSendMsg(picture, BK_PAGE_ART_MSG_SET, &art, nullptr);
}

// Picks the tooltip in order: the title of a present page or the item name of a missing one, then
// the item's own tip if there is no usable text, and no tooltip if there is no item either.
void SlotSetTip(FrameId slot, const BkPageState &state) {
    std::u16string text;
    if (state.present) {
        if (const char16_t *title = BkPageGetTitle(state))
            text = title;
    } else if (state.pageItem) {
        ItemCliItemGetNameAndDesc(state.pageItem, 0, 1, 0, &text, nullptr);
    }
    // Text that fails validation counts as empty and so falls through to the item tip below.
    if (!text.empty() && !TextValidateCoded(text.c_str()))
        text.clear();
    if (!text.empty()) {
        // The length is in bytes and includes the terminating zero: a title of four characters
        // passes (4 + 1) * 2 = 10.
        FrameSetTooltip(slot, 0, UiTipProc, text.c_str(), uint32_t((text.size() + 1) * sizeof(char16_t)));
    } else if (state.pageItem) {
        const uint32_t param[2] = {state.pageItem, TIP_ITEM_TEXT};
        FrameSetTooltip(slot, 0, GmTipItemProc, param, sizeof(param));
    } else {
        FrameClearTooltip(slot);
    }
}

void SlotShow(FrameId slot, CBkAlbumSlot *s) {
    BkPageState state{};
    BkPageGetState(s->page, &state);
    if (const FrameId picture = FrameGetChild(slot, SLOT_CHILD_PICTURE)) {
        BkAlbumSlotSetArt(picture, state);
        // Half opacity comes on top of the greyed art, so a missing page is marked twice.
        FrameSetOpacity(picture, state.present ? 1.0f : MISSING_OPACITY);
    }
    SlotSetTip(slot, state);
}

// Reads the state afresh on each call, because the page can leave the book between the press and
// the movement that follows.
bool SlotDraggable(const CBkAlbumSlot *s) {
    BkPageState state{};
    BkPageGetState(s->page, &state);
    return state.present && state.itemPageDef && (state.itemPageDef->flags & BK_PAGE_FLAG_REMOVABLE);
}

// Without a book context or a page definition no drag starts.
void SlotBeginDrag(FrameId slot, CBkAlbumSlot *s) {
    BkPageState state{};
    BkPageGetState(s->page, &state);
    const BkContext *c = BkContextGet();
    if (!c || !state.itemPageDef)
        return;
    // The hot spot (32, 32) is the middle of the 64 by 64 picture. If the drag frame cannot be
    // made, the drag still begins, only without a picture.
    if (const FrameId drag = FrameCreateDragFrame(0, BkPageArtProc, 0, {BK_ALBUM_SLOT_SIZE, BK_ALBUM_SLOT_SIZE},
                                                  {BK_ALBUM_SLOT_SIZE / 2, BK_ALBUM_SLOT_SIZE / 2}))
        BkAlbumSlotSetArt(drag, state);
    // The payload counts pages from 0 while slots count from 1, so page 2 travels as index 1.
    const BkPageDragData payload{c->itemId, s->page - 1};
    FrameDragBegin(slot, 0, 0, DRAG_PAGE, &payload, sizeof(payload));
}

// Runs on the slot the drag came from, after the frame under the pointer has had its say through
// the accept value: above zero shows the accepting cursor, zero or less the refusing one with its
// extra texture.
void DragCursor(FrameId slot, const FrameMsgDrag *drag) {
    char16_t path[3];
    if (drag->accept > 0) {
        FrameSetCursorArt(slot, UiArtPath(CURSOR_ACCEPT, path), {0, 0});
    } else {
        FrameSetCursorArt(slot, UiArtPath(CURSOR_REFUSE, path), {0, 0});
        FrameSetCursorTextureFile(slot, UiArtPath(CURSOR_REFUSE_TEXTURE, path));
    }
}

// The album takes a page item of its book that it lacks.
int32_t AlbumPageOf(const FrameMsgDrag *drag, bool needMissing) {
    // Returns the page number, or -1 for a drag of another kind, an item that is not a page of
    // this book, or, when needMissing is set, a page already present.
    if (!drag || drag->kind != DRAG_ITEM)
        return -1;
    // The data pointer is the item id itself stored as a pointer value; it must not be
    // dereferenced.
    const int32_t page = BkItemGetPage(uint32_t(uintptr_t(drag->data)));
    if (page < 0 || !needMissing)
        return page;
    BkPageState state{};
    BkPageGetState(uint32_t(page), &state);
    return state.present ? -1 : page;
}

}  // namespace

// Creation and destruction are handled in the first switch, before the instance check, because the
// instance is being made or taken down there. The second switch runs only while an instance
// exists.
int32_t BkAlbumBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_POPUP;
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_CREATE: {
        CBkAlbum *obj = UiCtlInstanceCreate<CBkAlbum>(hdr);
        // No row of the art table in bookart.cpp has the bit for kind 2, so this loads nothing but
        // does release the art of the book shown before. The album's own pictures come through
        // CreateImage.
        BkArtLoad(BK_KIND_ALBUM);
        CreateImage(id, ALBUM_CHILD_BACKGROUND, ALBUM_BACKGROUND, {256, 512}, {1, 0.5f});
        FrameCreate(id, CHILD_STYLE, ALBUM_CHILD_GRID, BkAlbumGridProc, 0, nullptr);
        FramePushClass(id, UiCtlDlgProc, SKIN_FLAGS);
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CBkAlbum>(hdr, msg, out);
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    // Opening, refreshing and redrawing all rebuild the grid; only opening also sets the title,
    // and an empty or invalid name leaves the old title in place.
    case BK_BOOK_MSG_OPEN:
    case BK_BOOK_MSG_REFRESH:
    case BK_BOOK_MSG_REDRAW:
        if (hdr->msgId == BK_BOOK_MSG_OPEN) {
            const std::u16string name = BkGetBookName();
            if (!name.empty() && TextValidateCoded(name.c_str()))
                FrameSetTitle(id, name.c_str());
        }
        // The grid handles just the open message, so the other two are passed on as that one.
        if (const FrameId grid = FrameGetChild(id, ALBUM_CHILD_GRID)) {
            FrameEnable(grid, 1);
            FrameSendMsg(grid, BK_BOOK_MSG_OPEN, nullptr, nullptr);
        }
        // The slot count may have changed, so the grid has to be measured and centred again.
        FrameInvalidateLayout(id);
        return 0;
    case FRAME_MSG_QUERY_CLOSE:
        // The skin's close button closes the whole reader.
        FrameNotifyParent(id, BK_NOTIFY_CLOSE, 0, 0);
        return 1;
    case FRAME_MSG_DROP: {
        // Here the page is reported even if the book already holds it; the test for a missing page
        // is made while dragging over. The parent receives the page number, not the item id.
        const int32_t page = AlbumPageOf(static_cast<const FrameMsgDrag *>(msg), false);
        if (page >= 0)
            FrameNotifyParent(id, BK_NOTIFY_INSERT, page, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        if (drag && drag->acceptOut)
            *drag->acceptOut = AlbumPageOf(drag, true) >= 0 ? ACCEPT_DROP : 0;
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceFill(FrameGetChild(id, ALBUM_CHILD_BACKGROUND), size->width, size->height, P::FILL_H | P::FILL_V);
        // The grid keeps its own size: 192 by 192 in an album of 256 by 256 leaves 32 on each
        // side.
        PlaceFill(FrameGetChild(id, ALBUM_CHILD_GRID), size->width, size->height, P::CENTER);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        SetMeasure(msg, ALBUM_SIZE);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Keeps no instance, so it needs no instance check; the list is found by its child code each time.
int32_t BkAlbumGridProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        if (const FrameId list = FrameCreate(id, CHILD_STYLE, GRID_CHILD_LIST, CtlFrameListProc, 0, nullptr)) {
            // The function's address is the message payload itself, not a pointer to a variable
            // holding it.
            FrameSendMsg(list, LIST_MSG_SET_LAYOUT, reinterpret_cast<const void *>(&BkAlbumGridLayout), nullptr);
            CtlFrameListSetMeasureFunc(list, BkAlbumGridMeasure);
        }
        return result;
    }
    case BK_BOOK_MSG_OPEN: {
        const FrameId list = FrameGetChild(id, GRID_CHILD_LIST);
        if (!list)
            return 0;
        // Slots are thrown away and made anew on each open, so a press remembered by an old slot
        // is lost and the number of slots follows the book.
        FrameDestroyChildren(list);
        // The page number serves both as the child code in the list and as the value the slot is
        // opened with.
        for (uint32_t page = 1; page < PageCount(); ++page)
            if (const FrameId slot = CtlFrameListAddItem(list, CHILD_STYLE, int32_t(page), BkAlbumSlotProc, 0))
                FrameSendMsg(slot, BK_BOOK_MSG_OPEN, FrameMsgFromValue(int32_t(page)), nullptr);
        FrameInvalidateLayout(id);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceFill(FrameGetChild(id, GRID_CHILD_LIST), size->width, size->height, P::FILL_H | P::FILL_V);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        SetMeasure(msg, Preferred(FrameGetChild(id, GRID_CHILD_LIST)));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Shows one page and turns a press with movement into a drag. The mouse cases break out to
// FrameDefProc after their own work, so default mouse handling still runs.
int32_t BkAlbumSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CBkAlbumSlot *obj = UiCtlInstanceCreate<CBkAlbumSlot>(hdr);
        CreateImage(id, SLOT_CHILD_FRAME, SLOT_FRAME, {64, 64}, {1, 1});
        if (const FrameId picture = FrameCreate(id, CHILD_STYLE, SLOT_CHILD_PICTURE, BkPageArtProc, 0, nullptr)) {
            // Layer 1 puts the picture above the slot's frame image.
            FrameSetLayer(picture, 1);
            FrameSetMouseFlags(picture, 0, 0xFFFFFFFF);
        }
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CBkAlbumSlot>(hdr, msg, out);
    default:
        break;
    }
    // The cases below use the instance, so messages that come before it is made or after it is
    // gone take the default path.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    CBkAlbumSlot *s = Ptr<CBkAlbumSlot>(hdr);
    switch (hdr->msgId) {
    case BK_BOOK_MSG_OPEN:
        s->page = uint32_t(FrameMsgValue(msg));
        SlotShow(id, s);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        // A press is remembered only for button 0 on a page that may leave the book, so movement
        // over other slots does nothing.
        if (m && m->button == 0 && SlotDraggable(s)) {
            s->pressX = m->x;
            s->pressY = m->y;
            s->pressed = 1;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        s->pressed = 0;
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!m || !s->pressed || !SlotDraggable(s))
            break;
        const float dx = m->x - s->pressX, dy = m->y - s->pressY;
        if (dx * dx + dy * dy >= DRAG_DIST2) {
            // Clearing the flag first lets one press start at most one drag, however far the
            // pointer moves on.
            s->pressed = 0;
            SlotBeginDrag(id, s);
        }
        break;
    }
    case FRAME_MSG_DRAG_MOVE:
        if (msg)
            DragCursor(id, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    // Undoes both things the drag set up: the frame made in SlotBeginDrag and the cursor set in
    // DragCursor.
    case FRAME_MSG_DRAG_END:
        FrameCloseDragFrame();
        FrameClearCursor(id);
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        PlaceFill(FrameGetChild(id, SLOT_CHILD_FRAME), size->width, size->height, P::FILL_H | P::FILL_V);
        PlaceFill(FrameGetChild(id, SLOT_CHILD_PICTURE), size->width, size->height, P::CENTER);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        SetMeasure(msg, {BK_ALBUM_SLOT_SIZE, BK_ALBUM_SLOT_SIZE});
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Wraps the page and its close button and keeps no instance. Opening and refreshing both become a
// redraw of page 1.
int32_t BkScrollBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        BkArtLoad(BK_KIND_SCROLL);
        FrameCreate(id, BK_BIG_BUTTON_CLOSE, SCROLL_CHILD_CLOSE, BkBigButtonProc, 0, nullptr);
        if (const FrameId page = FrameCreate(id, 0, SCROLL_CHILD_PAGE, BkScrollPageProc, 0, nullptr))
            FrameSetLayer(page, 1);
        return result;
    }
    case BK_BOOK_MSG_OPEN:
    case BK_BOOK_MSG_REFRESH:
        if (const FrameId page = FrameGetChild(id, SCROLL_CHILD_PAGE))
            FrameSendMsg(page, BK_BOOK_MSG_REDRAW, FrameMsgFromValue(1), nullptr);
        return 0;
    // Only the close button's own close notice is passed up to the reader; the rest goes to the
    // default handling.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == SCROLL_CHILD_CLOSE && n->notifyCode == BK_NOTIFY_CLOSE) {
            FrameNotifyParent(id, BK_NOTIFY_CLOSE, 0, 0);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId page = FrameGetChild(id, SCROLL_CHILD_PAGE))
            FrameSetRect(page, {0, 0}, {size->width, size->height});
        // y counts from the bottom, so 450 puts the button near the top of the 500 high scroll.
        if (const FrameId close = FrameGetChild(id, SCROLL_CHILD_CLOSE))
            FrameSetRect(close, SCROLL_CLOSE_AT, Preferred(close));
        break;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        SetMeasure(msg, SCROLL_SIZE);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkScrollPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CBkScrollPage *obj = UiCtlInstanceCreate<CBkScrollPage>(hdr);
        // This record lives on the stack, so the pointer passed to FrameCreate is valid only
        // during this case.
        const CtlViewChild body{0, BkBodyProc, 0};
        FrameCreate(id, SCROLL_BODY_STYLE, SCROLL_PAGE_CHILD_BODY, BkViewProc, reinterpret_cast<uintptr_t>(&body),
                    nullptr);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CBkScrollPage>(hdr, msg, out);
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    CBkScrollPage *s = Ptr<CBkScrollPage>(hdr);
    switch (hdr->msgId) {
    case BK_BOOK_MSG_REDRAW: {
        s->page = FrameMsgValue(msg);
        BkPageState state{};
        BkPageGetState(uint32_t(s->page), &state);
        if (const FrameId body = FrameGetChild(id, SCROLL_PAGE_CHILD_BODY)) {
            if (state.body)
                CtlTextMlSetCodedText(body, state.body);
            // A page without text hides the view; the old text stays in it, unseen, until the next
            // page with text replaces it.
            FrameShow(body, state.body ? 1 : 0);
        }
        FrameInvalidateLayout(id);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // Paints only in the pass for layer 0, the lowest bit of the mask.
        if (paint->layers & 1u) {
            if (const HGrMaterial art = BkArtGetMaterial(BK_ART_SCROLL)) {
                FrameContentAddMaterial(id, &paint->frame, art, {400.0f / 512, 500.0f / 512}, {0, 0}, 0, nullptr);
                // BkArtGetMaterial returns a duplicate handle, so each paint must close its own or
                // leak one per pass.
                GrMaterialClose(art);
            }
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // On a scroll of 400 by 500 the text area runs from (30, 80) to (370, 420). The view fills
        // its width and hangs from its top edge.
        FrameRect r{30, 80, size->width - 30, size->height - 80};
        if (const FrameId body = FrameGetChild(id, SCROLL_PAGE_CHILD_BODY))
            FrameMarginsPlace(body, P::TOP | P::FILL_H, &r, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
