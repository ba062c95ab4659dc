/*
 * Runs a drop-down control as a message procedure: a field showing the selected item and, while
 * open, a child list with a row for each item. Item texts arrive coded and are sent for decoding;
 * they become usable when the FRAME_MSG_TEXT answer with the matching parameter comes back, and
 * until then painting and measuring pass over them. The existence of the CTL_LIST child is the
 * whole open state, and its row numbers double as item indices. Notifying the parent can end in
 * the frame's destruction, which is what the FrameIsValid checks are for. The free functions at
 * the end wrap the messages.
 */
#include "engine/controls/ctldroplist.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

// Size of the typed-key buffer and, terminator included, of the item text compared with it.
constexpr uint32_t TYPE_AHEAD_MAX = 32;
constexpr int32_t TIMER_TYPE_AHEAD = 0;
constexpr float TYPE_AHEAD_SECONDS = 1.0f;
constexpr uint32_t LIST_STYLES = FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
constexpr float DROP_BUTTON_INSET = 16;
// Enough for every uint32_t count: Sort goes on with the smaller part, at most half of the range,
// so no more than log2 of the count ranges wait at once.
constexpr uint32_t SORT_STACK = 32;

// Request parameters of item decodes, shared by every drop list so that an
// answer never matches an item it was not asked for.
uint32_t s_decodeParam;

// text holds the coded string with its terminator and, once the answer is in, the decoded string
// right behind it. decodedStart is the index where the decoded part begins, -1 before that: behind
// a coded string of 5 characters it is 6.
struct Item {
    uint32_t decodeParam = 0;
    int32_t decodedStart = -1;
    uint32_t data = 0;
    TArray<char16_t> text{128};
    uint32_t selectable = 1;
};

// State of one drop list, reached through hdr->param. It owns the items it points to; selection is
// an index into them or -1. typeAhead has no terminator, only its first typeAheadCount characters
// are valid.
struct CtlDropList {
    TArray<Item *> items{8};
    char16_t typeAhead[TYPE_AHEAD_MAX] = {};
    uint32_t typeAheadCount = 0;
    float maxHeight = 2000;
    int32_t selection = -1;
    CtlDropListSortFunc sortFunc = nullptr;
};

// Null until the answer has arrived. The result points into the item's own array, so it must not
// be kept across a change of text.
const char16_t *Decoded(const Item *item) {
    if (item->decodedStart < 0 || uint32_t(item->decodedStart) >= item->text.Count())
        return nullptr;
    return item->text.Ptr() + item->decodedStart;
}

// Starts a decode under a fresh parameter, so an answer to an earlier request for the same item no
// longer matches. Both fields are set before the call, so the answer finds them ready however soon
// it comes.
void Decode(FrameId frameId, Item *item) {
    item->decodeParam = ++s_decodeParam;
    item->decodedStart = -1;
    FrameDecodeText(frameId, item->text.Ptr(), int32_t(item->decodeParam));
}

void AddItem(FrameId frameId, CtlDropList *drop, const char16_t *coded, uint32_t data, uint32_t selectable) {
    ASSERTMSG(coded, "text");
    auto *item = new (MEMALLOC(sizeof(Item))) Item;
    item->text.AddRange(coded, StrLen(coded) + 1);
    item->data = data;
    item->selectable = selectable;
    // The item joins the array before its decode starts, because FRAME_MSG_TEXT looks for the
    // receiver among drop->items.
    drop->items.Add(item);
    Decode(frameId, item);
}

// Undoes AddItem's placement new in steps: the text's storage, the destructor, then the block. The
// pointer array is only emptied; FRAME_MSG_DESTROY frees it afterwards.
void FreeItems(CtlDropList *drop) {
    for (uint32_t i = 0; i < drop->items.Count(); ++i) {
        Item *item = drop->items[i];
        item->text.Free();
        item->~Item();
        MemFree(item);
    }
    drop->items.Clear();
}

// The list child, or 0 while closed.
FrameId List(FrameId frameId) {
    return FrameGetChild(frameId, CTL_LIST);
}

// For changes that affect both the picture and the measured width, such as a newly decoded text.
void InvalidateAll(FrameId frameId) {
    FrameInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// A comparison with an item not decoded yet counts as in order.
bool MustFollow(const CtlDropList *drop, const Item *a, const Item *b) {
    const char16_t *ta = Decoded(a);
    const char16_t *tb = Decoded(b);
    if (!ta || !tb)
        return false;
    // A nonzero answer means that a belongs after b.
    return drop->sortFunc(ta, a->data, tb, b->data) != 0;
}

// In-place quicksort: the middle element is the pivot, the larger part
// waits on a bounded stack while the smaller one is sorted first.
void Sort(CtlDropList *drop) {
    struct Range {
        uint32_t lo;
        uint32_t hi;  // one past
    };
    Range stack[SORT_STACK];
    uint32_t depth = 0;
    Item **items = drop->items.Ptr();
    Range r{0, drop->items.Count()};
    for (;;) {
        while (r.hi - r.lo >= 2) {
            // The pivot waits at lo while the scan gathers the items it must follow in lo + 1 to
            // store; the swap with store then puts it in its final place. With numbers sorted
            // upward, 2 3 1 becomes 3 2 1 with pivot 3, both others belong before it, and the swap
            // with index 2 gives 1 2 3.
            std::swap(items[r.lo], items[r.lo + (r.hi - r.lo) / 2]);
            uint32_t store = r.lo;
            for (uint32_t i = r.lo + 1; i < r.hi; ++i) {
                if (MustFollow(drop, items[r.lo], items[i]))
                    std::swap(items[++store], items[i]);
            }
            std::swap(items[r.lo], items[store]);
            Range left{r.lo, store};
            Range right{store + 1, r.hi};
            // From here left means the smaller part and right the larger, whatever their position.
            // Either can be empty, as when the pivot lands at an end; the inner loop then stops at
            // once.
            if (left.hi - left.lo > right.hi - right.lo)
                std::swap(left, right);
            ASSERT(depth < SORT_STACK);
            stack[depth++] = right;
            r = left;
        }
        if (!depth)
            return;
        r = stack[--depth];
    }
}

// Does nothing while the list is closed. The index travels as the message pointer itself, not as
// the address of a number.
void Highlight(FrameId frameId, int32_t index) {
    if (const FrameId list = List(frameId))
        FrameSendMsg(list, CTL_LIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(index)), nullptr);
}

// The skin starts zeroed and the control's own handler leaves it so; with no answer there is no
// listProc and every offset is 0.
CtlDropListSkin AskSkin(FrameId frameId) {
    CtlDropListSkin skin{};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SKIN, nullptr, &skin);
    return skin;
}

// Row under a point of the drop list's client area, -1 for none.
int32_t RowAt(FrameId frameId, const FrameMsgMouse *mouse) {
    const FrameId list = List(frameId);
    if (!list)
        return -1;
    // The mouse message is in the drop list's coordinates, the hit test works in those of the
    // list.
    return CtlListHitTest(list, FrameMapPoint(frameId, {mouse->x, mouse->y}, list)).row;
}

int32_t DefListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlListProc;
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // Only kind 0 is drawn here, as an opaque black ground; the rest falls to the default.
        if (req->kind != 0)
            break;
        CtlDrawSolidFor(hdr->frameId, req, req->rect, 0xff000000);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Pushed on the open list: the row under a pointer moving with no button
// held is highlighted.
int32_t HoverProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE && static_cast<const FrameMsgMouse *>(msg)->buttonState == 0) {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        const int32_t row = CtlListHitTest(hdr->frameId, {mouse->x, mouse->y}).row;
        FrameSendMsg(hdr->frameId, CTL_LIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(row)), nullptr);
        // If selecting the row ended the list, the default handling must not run for it.
        if (!FrameIsValid(hdr->frameId))
            return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Creates and fills the list without telling the parent; OpenByUser adds that. The caller must
// have checked that no list is open. The skin is asked first, and the frame may be gone after
// that.
void Open(FrameId frameId, uint32_t styles, CtlDropList *drop) {
    ASSERTMSG(!List(frameId), "!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListSkin skin = AskSkin(frameId);
    if (!FrameIsValid(frameId))
        return;
    const FrameId list =
        FrameCreate(frameId, LIST_STYLES, CTL_LIST, skin.listProc ? skin.listProc : DefListProc, 0, nullptr);
    if (!FrameIsValid(list))
        return;
    // Pushed on top of the skin's listProc or the default one, so hovering works with both.
    FramePushClass(list, HoverProc, 0);
    // Rows are added in item order, headings included. Choosable and Highlight rely on row and
    // item index being the same number.
    for (uint32_t i = 0; i < drop->items.Count() && FrameIsValid(list); ++i) {
        const Item *item = drop->items[i];
        CtlListItem cell{};
        cell.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        cell.flags = ((styles & CTL_DROPLIST_STYLE_SINGLE_LINE) ? CTL_LIST_FLAG_SINGLE_LINE : 0) |
                     (item->selectable ? 0 : CTL_LIST_FLAG_UNSELECTABLE);
        // The row gets the coded text, which ends at the first terminator; the decoded copy behind
        // it stays out of sight.
        cell.text = const_cast<char16_t *>(item->text.Ptr());
        CtlListAddRow(list, &cell);
    }
    if (drop->selection >= 0 && FrameIsValid(list))
        Highlight(frameId, drop->selection);
}

// Does nothing when already closed. Destroying the list raises FRAME_NOTIFY_DESTROYING, from which
// the parent gets CTL_DROPLIST_NOTIFY_CLOSED and may destroy this frame too, so a caller that goes
// on must ask FrameIsValid first.
void Close(FrameId frameId, uint32_t styles) {
    if (const FrameId list = List(frameId)) {
        FrameDestroy(list);
        if (FrameIsValid(frameId) && (styles & CTL_DROPLIST_STYLE_TYPE_AHEAD))
            FrameUnregisterCharInput(frameId);
    }
}

// The user opened the list: the parent hears of it.
void OpenByUser(FrameId frameId, uint32_t styles, CtlDropList *drop) {
    Open(frameId, styles, drop);
    if (FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
}

// The user chose an item: on a change the parent hears of it.
void Choose(FrameId frameId, CtlDropList *drop, int32_t index) {
    if (index == drop->selection)
        return;
    // Stored before the notification, so a parent that asks for the selection in its handler gets
    // the new one.
    drop->selection = index;
    FrameInvalidate(frameId);
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
}

// Headings are rows of the list but not choices.
bool Choosable(const CtlDropList *drop, int32_t row) {
    return row >= 0 && uint32_t(row) < drop->items.Count() && drop->items[uint32_t(row)]->selectable;
}

// Gives the open list its rectangle. It runs only from FRAME_MSG_SIZE, so code that needs the list
// placed anew asks for a layout.
void Place(FrameId frameId, const FrameMsgSize *size, const CtlDropList *drop) {
    const FrameId list = List(frameId);
    if (!list)
        return;
    const CtlDropListSkin skin = AskSkin(frameId);
    if (!FrameIsValid(list))
        return;
    const FrameRect &r = size->rect;
    const float width = r.x1 - r.x0;
    const float h = FrameGetPreferredSize(list, width, drop->maxHeight).h;
    // The list is tried on the y0 side of the field first. If its origin then has a negative y in
    // the root frame, say -50, it would leave the screen area there and goes to the y1 side
    // instead.
    FramePoint at{r.x0 + skin.dx, r.y0 - h + skin.dyBelow};
    if (FrameMapPoint(frameId, at, FrameGetRoot()).y < 0)
        at = {r.x0 + skin.dx, r.y1 + skin.dyAbove};
    // The width gives back the shift by dx, so the right edge ends at x1 + widthAdded: a field
    // from 0 to 100 with dx 4 and nothing added gets a list from 4 to 100.
    FrameSetRect(list, at, {width - skin.dx + skin.widthAdded, h});
}

bool IsTypeAheadKey(uint32_t key) {
    return key == CTL_KEY_SPACE || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= 'a' && key <= 'z');
}

// First item whose text begins with the typed characters, -1 for none. With two characters typed,
// a text of one is too short to match; a text not decoded yet comes back empty and is ruled out
// the same way.
int32_t FindTyped(FrameId frameId, const CtlDropList *drop) {
    for (uint32_t i = 0; i < drop->items.Count(); ++i) {
        char16_t text[TYPE_AHEAD_MAX];
        CtlDropListText request{i, TYPE_AHEAD_MAX, text};
        FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_TEXT, &request, nullptr);
        if (StrLen(text) >= drop->typeAheadCount && !StrCmpI(text, drop->typeAhead, drop->typeAheadCount))
            return int32_t(i);
    }
    return -1;
}

// True when the key was consumed.
bool Key(FrameId frameId, uint32_t styles, CtlDropList *drop, uint32_t key) {
    const bool open = List(frameId) != 0;
    const int32_t count = int32_t(drop->items.Count());
    // Starts as the current selection, so a path that leaves it alone, such as an empty list or a
    // search without a match, still consumes the key but notifies nobody.
    int32_t next = drop->selection;
    switch (key) {
    case CTL_KEY_ESCAPE:
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        if (!open)
            return false;
        Close(frameId, styles);
        return true;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        // On a closed list this key only opens it; the selection moves from the next press on.
        if (!open) {
            OpenByUser(frameId, styles, drop);
            return true;
        }
        // The ends do not wrap: of three items, 2 stays 2. With nothing selected this direction
        // starts at 0, the other one at 2.
        if (count)
            next = drop->selection < 0 ? 0 : std::min(drop->selection + 1, count - 1);
        break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        if (!open)
            return false;
        if (count)
            next = drop->selection < 0 ? count - 1 : std::max(drop->selection - 1, 0);
        break;
    default: {
        if (!open || !(styles & CTL_DROPLIST_STYLE_TYPE_AHEAD) || !IsTypeAheadKey(key))
            return false;
        // Keys add up until the timer clears them, so b and then e searches for be. When the
        // buffer is full a further key is dropped, but the search and the timer still run.
        if (drop->typeAheadCount < TYPE_AHEAD_MAX)
            drop->typeAhead[drop->typeAheadCount++] = key == CTL_KEY_SPACE ? u' ' : char16_t(key);
        const int32_t found = FindTyped(frameId, drop);
        if (found >= 0)
            next = found;
        // Set after each typed key, whether or not an item matched; when it fires the next key
        // starts a new search text.
        FrameSetTimer(frameId, TIMER_TYPE_AHEAD, TYPE_AHEAD_SECONDS);
        break;
    }
    }
    if (next != drop->selection) {
        Choose(frameId, drop, next);
        if (FrameIsValid(frameId))
            Highlight(frameId, next);
    }
    return true;
}

// The button is a square as high as the field, at its right end: a rectangle 200 wide and 20 high
// has it from 180 to 200. Its colour depends on whether the list exists, so opening and closing
// must invalidate the frame.
void DrawLook(FrameId frameId, const FrameMsgDrawRect *req) {
    const FrameRect &r = req->rect;
    const float side = r.y1 - r.y0;
    const FrameRect button{r.x1 - side, r.y0, r.x1, r.y1};
    const FrameRect field{r.x0, r.y0, r.x1 - side, r.y1};
    const uint32_t buttonArgb = List(frameId) ? 0xff8080ff : 0xff404040;
    const uint32_t fieldArgb = 0xff202020;
    CtlDrawSolid(frameId, field, fieldArgb, uint32_t(req->layer), nullptr);
    CtlDrawSolid(frameId, button, buttonArgb, uint32_t(req->layer), nullptr);
}

// Takes the widest decoded text of all items, not just the selected one, so choosing another item
// does not change the size. The width is at least one font height, which is what an empty or still
// undecoded list gets.
void Measure(FrameId frameId, const CtlDropList *drop, const FrameMsgMeasure *m) {
    const float font = FrameGetFontHeight(frameId);
    float width = font;
    const FrameRect rect{0, 0, m->maxWidth, m->maxHeight};
    for (uint32_t i = 0; i < drop->items.Count(); ++i) {
        if (const char16_t *text = Decoded(drop->items[i]))
            width = std::max(width, FrameMeasureText(frameId, text, UINT32_MAX, &rect, 0, FRAME_TEXT_STYLE_DEFAULT,
                                                     0, nullptr).w);
    }
    m->size[0] = width;
    m->size[1] = font;
}

// -1 stands for the last item: of three items it gives 2. On an empty list 0 - 1 wraps to the
// largest uint32_t, which fails the assertion, as other negative indices do.
uint32_t ItemIndex(const CtlDropList *drop, int32_t index) {
    const uint32_t i = index == -1 ? drop->items.Count() - 1 : uint32_t(index);
    ASSERTMSG(i < drop->items.Count(), "msg->index < prop->items.Count()");
    return i;
}

}  // namespace

// Works in two stages: the first switch takes the messages that create or end the instance or need
// none, the second runs only when an instance exists.
int32_t CtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    // The parameter points to terminated strings laid end to end and closed by an empty one, so
    // Red, 0, Blue, 0, 0 makes two items; null makes none. The first item becomes the selection
    // without a notification.
    case FRAME_MSG_CREATE: {
        auto *drop = CtlInstanceCreate<CtlDropList>(hdr);
        // The create parameter's items are ordinary choices with data 0.
        for (const auto *coded = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
             coded && *coded; coded += StrLen(coded) + 1)
            AddItem(id, drop, coded, 0, 1);
        if (drop->items.Count())
            drop->selection = 0;
        // Asks for the message on which the texts are decoded again below.
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        if (auto *drop = reinterpret_cast<CtlDropList *>(*hdr->param)) {
            FreeItems(drop);
            drop->items.Free();
            CtlInstanceFree(hdr, drop);
        }
        return FrameDefProc(hdr, msg, out);
    case CTL_DROPLIST_MSG_SKIN:
        return 0;  // skins answer
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);

    // Handlers below may rely on drop being set.
    CtlDropList *drop = CtlInstanceGet<CtlDropList>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        if (static_cast<const FrameMsgDrawRect *>(msg)->kind == 0) {
            DrawLook(id, static_cast<const FrameMsgDrawRect *>(msg));
            return 0;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // With no selection, or a text still on its way, the field stays without text; the answer
        // invalidates the frame and so brings another paint.
        const char16_t *text = drop->selection >= 0 ? Decoded(drop->items[uint32_t(drop->selection)]) : nullptr;
        // The text goes out as a message to this same frame, so a skin can draw it in its own way;
        // the CTL_DROPLIST_MSG_DRAW_TEXT case below is the default.
        if (text && (paint->layers & (1u << CTL_LAYER_TEXT))) {
            const FrameRect rect{0, 0, paint->width, paint->height};
            FrameSendTextMsg(id, CTL_DROPLIST_MSG_DRAW_TEXT, text, UINT32_MAX, &rect, 0, 0, 0, nullptr, nullptr);
        }
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, DROP_BUTTON_INSET, 0};
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (Key(id, hdr->styles, drop, static_cast<const FrameMsgKey *>(msg)->code))
            return 0;
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_FOCUS:
        // Losing the focus closes the list.
        if (FrameMsgValue(msg) == 0) {
            Close(id, hdr->styles);
            if (!FrameIsValid(id))
                return 0;
            FrameInvalidate(id);
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            if (List(id)) {
                Close(id, hdr->styles);
            } else {
                OpenByUser(id, hdr->styles, drop);
            }
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // Moves with the button held are handled here, those without a button in HoverProc.
        // Together with the press and release cases this allows press, drag and release as one
        // gesture.
        if ((static_cast<const FrameMsgMouse *>(msg)->buttonState & 1) && List(id)) {
            const int32_t row = RowAt(id, static_cast<const FrameMsgMouse *>(msg));
            Highlight(id, row);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0 && List(id)) {
            const int32_t row = RowAt(id, static_cast<const FrameMsgMouse *>(msg));
            // A release on a heading or outside the rows leaves the list open, so a plain click on
            // the field opens it and it stays. A release on the current selection closes it
            // without a selection notification.
            if (Choosable(drop, row)) {
                Choose(id, drop, row);
                if (FrameIsValid(id))
                    Close(id, hdr->styles);
            }
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Only the direct list child matters; notifications from other frames go to the default.
        if (n->childCode != CTL_LIST || FrameGetParent(n->childId) != id)
            break;
        // The button changes colour, and the layout request is what gets the new list its
        // rectangle from Place.
        if (n->notifyCode == FRAME_NOTIFY_CREATED) {
            FrameInvalidate(id);
            FrameInvalidateLayout(id);
        } else if (n->notifyCode == FRAME_NOTIFY_DESTROYING) {
            FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
            if (!FrameIsValid(id))
                return 0;
            FrameInvalidate(id);
            FrameInvalidateLayout(id);
        } else if (n->notifyCode == CTL_LIST_NOTIFY_LEFT_RELEASE || n->notifyCode == CTL_LIST_NOTIFY_RIGHT_RELEASE) {
            // param1 is the address of the row number. Unlike the release in FRAME_MSG_MOUSE_UP,
            // one reported by the list closes it even on a heading, just without a choice.
            const int32_t row = *reinterpret_cast<const int32_t *>(n->param1);
            if (Choosable(drop, row))
                Choose(id, drop, row);
            if (FrameIsValid(id))
                Close(id, hdr->styles);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_SHOW:
        if (FrameMsgValue(msg) == 0) {
            Close(id, hdr->styles);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_SIZE:
        Place(id, static_cast<const FrameMsgSize *>(msg), drop);
        break;
    case FRAME_MSG_MEASURE:
        Measure(id, drop, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        InvalidateAll(id);
        break;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        for (uint32_t i = 0; i < drop->items.Count(); ++i) {
            Item *item = drop->items[i];
            // An answer to an older request, or a second one, is ignored.
            if (item->decodeParam != uint32_t(text->param) || item->decodedStart >= 0)
                continue;
            // The count before appending is where the decoded part will start, right behind the
            // coded string and its terminator.
            item->decodedStart = int32_t(item->text.Count());
            item->text.AddRange(text->text, StrLen(text->text) + 1);
            // Answers come one at a time and undecoded items have no proper place yet, so the
            // order is worked out again with each answer.
            if (drop->sortFunc)
                Sort(drop);
            InvalidateAll(id);
            break;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_TYPE_AHEAD)
            drop->typeAheadCount = 0;
        break;
    case FRAME_MSG_LANGUAGE:
        for (uint32_t i = 0; i < drop->items.Count(); ++i) {
            Item *item = drop->items[i];
            // Cuts the array back to the coded string, which is what gets decoded again. An item
            // without an answer holds nothing else.
            if (item->decodedStart > 0)
                item->text.SetCount(uint32_t(item->decodedStart));
            Decode(id, item);
        }
        break;
    case CTL_DROPLIST_MSG_ADD:
    case CTL_DROPLIST_MSG_ADD_UNSELECTABLE: {
        const auto *add = static_cast<const CtlDropListAdd *>(msg);
        ASSERTMSG(add, "item");
        AddItem(id, drop, add->coded, add->data, hdr->msgId == CTL_DROPLIST_MSG_ADD ? 1 : 0);
        return 0;
    }
    case CTL_DROPLIST_MSG_REMOVE_ALL:
        // The list closes while the items still exist, because closing notifies the parent, which
        // may ask for them in its handler.
        Close(id, hdr->styles);
        if (!FrameIsValid(id))
            return 0;
        FreeItems(drop);
        drop->selection = -1;
        InvalidateAll(id);
        return 0;
    case CTL_DROPLIST_MSG_CLOSE:
        Close(id, hdr->styles);
        return 0;
    case CTL_DROPLIST_MSG_GET_COUNT:
        ASSERTMSG(msg, "count");
        *static_cast<uint32_t *>(const_cast<void *>(msg)) = drop->items.Count();
        return 0;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        ASSERTMSG(msg, "selection");
        *static_cast<int32_t *>(const_cast<void *>(msg)) = drop->selection;
        return 0;
    case CTL_DROPLIST_MSG_GET_TEXT: {
        const auto *req = static_cast<const CtlDropListText *>(msg);
        ASSERTMSG(req && req->buffer && req->maxChars, "buffer");
        const Item *item = drop->items[ItemIndex(drop, int32_t(req->index))];
        const char16_t *text = Decoded(item);
        uint32_t n = 0;
        // One place is kept for the terminator: with maxChars 4, Hello is cut to Hel. A text not
        // decoded yet gives an empty string.
        for (; text && text[n] && n + 1 < req->maxChars; ++n)
            req->buffer[n] = text[n];
        req->buffer[n] = 0;
        return 0;
    }
    case CTL_DROPLIST_MSG_GET_DATA: {
        auto *req = static_cast<CtlDropListData *>(const_cast<void *>(msg));
        ASSERTMSG(req, "data");
        // -1 does not mean the last item here, as it does where ItemIndex is used.
        ASSERTMSG(req->index >= 0 && uint32_t(req->index) < drop->items.Count(), "msg->index < prop->items.Count()");
        req->data = drop->items[uint32_t(req->index)]->data;
        return 0;
    }
    case CTL_DROPLIST_MSG_OPEN:
        if (!List(id)) {
            // No CTL_DROPLIST_NOTIFY_OPENED is sent, since the program asked for this and not the
            // user. With type-ahead the frame also takes character input, which Close gives back,
            // and the focus.
            Open(id, hdr->styles, drop);
            if (FrameIsValid(id) && (hdr->styles & CTL_DROPLIST_STYLE_TYPE_AHEAD)) {
                FrameRegisterCharInput(id, 1);
                FrameSetFocus(id);
            }
        }
        return 0;
    case CTL_DROPLIST_MSG_SET_MAX_HEIGHT:
        ASSERTMSG(msg, "maxHeight");
        drop->maxHeight = *static_cast<const float *>(msg);
        // The limit is used only in Place, so an open list takes it over at the next layout.
        FrameInvalidateLayout(id);
        return 0;
    case CTL_DROPLIST_MSG_SELECT: {
        // Selecting by message does not notify the parent, unlike Choose; an open list just moves
        // its highlight along.
        const int32_t index = int32_t(ItemIndex(drop, int32_t(CtlMsgArg(msg))));
        if (index != drop->selection) {
            drop->selection = index;
            FrameInvalidate(id);
            Highlight(id, index);
        }
        return 0;
    }
    case CTL_DROPLIST_MSG_SET_SORT: {
        // The function pointer is the message pointer itself. Null ends the sorting but leaves the
        // items in their present order.
        const auto func = reinterpret_cast<CtlDropListSortFunc>(const_cast<void *>(msg));
        if (func != drop->sortFunc) {
            drop->sortFunc = func;
            if (func) {
                Sort(drop);
                InvalidateAll(id);
            }
        }
        return 0;
    }
    case CTL_DROPLIST_MSG_SET_DATA: {
        const auto *req = static_cast<const CtlDropListData *>(msg);
        ASSERTMSG(req, "data");
        drop->items[ItemIndex(drop, req->index)]->data = req->data;
        return 0;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        FrameContentAddTextMsg(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// AddItem copies the coded text, so the caller's string need not outlive the call.
void CtlDropListAddItem(FrameId frameId, const char16_t *coded, uint32_t data) {
    const CtlDropListAdd add{coded, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD, &add, nullptr);
}

// Adds a heading: a row that is shown in the list but that a mouse release does not choose.
void CtlDropListAddUnselectableItem(FrameId frameId, const char16_t *coded, uint32_t data) {
    const CtlDropListAdd add{coded, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_UNSELECTABLE, &add, nullptr);
}

void CtlDropListClose(FrameId frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

// Stays 0 if the frame does not answer the message.
uint32_t CtlDropListGetCount(FrameId frameId) {
    uint32_t count = 0;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_COUNT, &count, nullptr);
    return count;
}

int32_t CtlDropListGetSelection(FrameId frameId) {
    int32_t selection = -1;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    return selection;
}

// maxChars counts the terminator and must not be 0; an index of UINT32_MAX arrives as -1 and means
// the last item.
void CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t maxChars, char16_t *buffer) {
    const CtlDropListText req{index, maxChars, buffer};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_TEXT, &req, nullptr);
}

uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    CtlDropListData req{int32_t(index), 0};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_DATA, &req, nullptr);
    return req.data;
}

void CtlDropListOpen(FrameId frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

void CtlDropListSetMaxHeight(FrameId frameId, float maxHeight) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &maxHeight, nullptr);
}

// An index of -1 sets the data of the last item.
void CtlDropListSetItemData(FrameId frameId, int32_t index, uint32_t data) {
    const CtlDropListData req{index, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_DATA, &req, nullptr);
}

// The parameter the next decode will carry, without using it up. It holds only until some drop
// list adds an item or decodes its texts again, as the counter is shared.
uint32_t CtlDropListGetNextDecodeParam() {
    return s_decodeParam + 1;
}

bool CtlDropListIsOpen(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameGetChild(frameId, CTL_LIST) != 0;
}
