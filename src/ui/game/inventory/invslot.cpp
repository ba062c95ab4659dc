/*
 * Runs one inventory slot as a frame: it shows an item icon over a background picture, starts
 * drags of that item and rates what is dragged over it. InvSlotProc receives the frame messages
 * and works on a heap-allocated Slot whose pointer sits in the frame's param. Changes of look go
 * through RefreshImage, which turns the slot state into style flags for the icon child. A drag
 * runs from StartDrag or StartTargeting on the source, through DragOver and Drop on the target,
 * back to EndDrag on the source. Moves and equips are only reported to the parent, while tool
 * drops send item commands or broadcasts directly.
 */
#include "ui/game/inventory/invslot.h"

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "const/constitem.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/uiservices.h"

namespace {

constexpr int32_t CHILD_IMAGE = 0;
constexpr uint32_t CHILD_STYLES = 0x300;
constexpr int32_t TIMER_HOVER = 1;
constexpr uint32_t PRESS_DOWN = 0x2;
constexpr uint32_t PRESS_DRAGGING = 0x4;
constexpr uint32_t TIP_SHOW_ALL = 255;
constexpr uint32_t KEY_SHIFT = 0x1;
// Queries of the slot's own state (after the owners' messages).
constexpr uint32_t MSG_GET_ITEM = 84;
// The query ids continue the class messages, which end at 83. The type behind the out pointer
// depends on the id: uint32_t for the item and the flags, HGrTexture for the overlay.
constexpr uint32_t MSG_GET_FLAGS = 85;
constexpr uint32_t MSG_GET_OVERLAY = 86;

// Image flags the slot state turns into (item image message 73).
constexpr uint32_t IMG_PLATE_OFF = 0x1;
constexpr uint32_t IMG_PLATE_BOTH_OFF = 0x3;
constexpr uint32_t IMG_HIDDEN_LOOK = 0x6;
constexpr uint32_t IMG_DRAG_FRAME = 0x2A;

// Salvage judgement.
constexpr uint32_t TOOL_KIND_PERFECT = 6;
constexpr uint32_t TOOL_KIND_EXPERT = 3;
constexpr uint32_t SALVAGE_NEVER = 0x10000000;
// Several salvage masks combine more than one bit and are tested for any overlap, so 0x1100
// matches an item with either 0x1000 or 0x100 set.
constexpr uint32_t SALVAGE_NOT_FULL = 0x1100;
constexpr uint32_t SALVAGE_ASK = 0x800000;
constexpr uint32_t SALVAGE_ALLOWED = 0x4110000;
constexpr uint32_t SALVAGE_UPGRADED = 0x420000;
constexpr uint32_t SALVAGE_REFUSED_TYPES[] = {3, 9, 18, 29, 31};

// Upgrade and dye judgement.
constexpr uint32_t UPGRADE_NEEDS_ROOM = 0x4000000;
constexpr uint32_t UPGRADE_HAS_ROOM = 0x8000000;
constexpr uint32_t DYE_REFUSED = 0x200;
constexpr uint32_t UPGRADE_STATE_A = 0x10000;
constexpr uint32_t UPGRADE_STATE_B = 0x100000;

// Sounds of tool drops (archive files).
constexpr uint32_t SOUND_TOOL = 91608;
constexpr uint32_t SOUND_UPGRADE = 91611;
constexpr uint32_t SOUND_UPGRADE_FALLBACK = 91612;

// One image list for the whole class, created on class init and closed on class shutdown. It may
// be null, so painting tests it first.
HFrameImageList s_backgrounds;

// State of one slot, owned by its frame: Create allocates it and FRAME_MSG_DESTROY deletes it.
struct Slot {
    uint32_t background = INV_SLOT_BACK_NONE;
    FramePoint press{};
    // A reference of the slot's own, held only during a targeting drag. ReleaseOverlay must close
    // it before the slot drops the pointer.
    HGrTexture overlay = nullptr;
    uint32_t equipMask = 0;
    FrameId frame = 0;
    uint32_t item = 0;
    uint32_t flags = 0;
    // PRESS_DOWN and PRESS_DRAGGING bits of the current mouse press. This is apart from
    // INV_SLOT_FLAG_DRAGGING in flags, which drives the look and tells whether a drag is still
    // open.
    uint32_t pressState = 0;
    bool dropHighlight = false;
    bool inUse = false;
    // Last item or bag that DragOver rated INV_ACCEPT_MOVE since the drag entered. The hover timer
    // reads it, because a timer message carries no drag data.
    uint32_t hovered = 0;
};

// The picture shows behind an empty slot, or always for the open-bag and
// always-shown kinds, unless the slot's item is away (dragged, offered) or
// hidden.
bool DrawsBackground(const Slot *s) {
    // The kind doubles as the picture index, so 20 and above must not reach the image list. Kind
    // 15 is inside that range but means no picture, hence its own test.
    if (s->background == INV_SLOT_BACK_NONE || s->background >= INV_SLOT_BACK_PICTURES)
        return false;
    if (s->inUse || (s->flags & (INV_SLOT_FLAG_DRAGGING | INV_SLOT_FLAG_HIDDEN)))
        return false;
    return !s->item || s->background == INV_SLOT_BACK_OPEN_BAG || s->background == INV_SLOT_BACK_ALWAYS;
}

// Gives null before Create has stored the Slot and after destroy has zeroed the param. InvSlotProc
// then leaves the message to the default handler.
Slot *Get(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<Slot *>(*hdr->param) : nullptr;
}

uint32_t Value(const void *msg) {
    return uint32_t(FrameMsgValue(msg));
}

void PlaySound(uint32_t file) {
    char16_t path[3];
    UiPlaySound(UiArtPath(file, path), 0);
}

// Builds the full style value from scratch each time, so a state that has ended drops out without
// being cleared one by one.
uint32_t ImageFlags(const Slot *s) {
    uint32_t f = 0;
    if (s->flags & INV_SLOT_FLAG_SET_A)
        f |= GM_CTL_ITEM_STYLE_MARKER_A;
    if (s->flags & INV_SLOT_FLAG_SET_B)
        f |= GM_CTL_ITEM_STYLE_MARKER_B;
    if (s->flags & INV_SLOT_FLAG_COUNT)
        f |= GM_CTL_ITEM_STYLE_COUNT;
    if (s->dropHighlight || (s->flags & INV_SLOT_FLAG_HIGHLIGHT))
        f |= GM_CTL_ITEM_STYLE_FRAME1;
    if ((s->flags & INV_SLOT_FLAG_DRAGGING) || s->inUse)
        f |= GM_CTL_ITEM_STYLE_PLATE2;
    if (s->flags & INV_SLOT_FLAG_WEAPON)
        f |= GM_CTL_ITEM_STYLE_TIP_ABOVE;
    // The first match wins: hidden, then the two kinds with a permanent picture, then an empty
    // slot with a picture. With kind 3 an empty slot yields IMG_PLATE_OFF and a filled one adds
    // nothing here; with kind 13 both yield IMG_PLATE_BOTH_OFF. A dragged item skips all of this
    // and keeps the plate style set above.
    if (!(s->flags & INV_SLOT_FLAG_DRAGGING)) {
        if (s->flags & INV_SLOT_FLAG_HIDDEN)
            f |= IMG_HIDDEN_LOOK;
        else if (s->background == INV_SLOT_BACK_OPEN_BAG || s->background == INV_SLOT_BACK_ALWAYS)
            f |= IMG_PLATE_BOTH_OFF;
        else if (!s->item && s->background != INV_SLOT_BACK_NONE)
            f |= IMG_PLATE_OFF;
    }
    return f;
}

// Both steps are needed: the slot paints the background itself and must be invalidated, while the
// icon child learns its look only from the style message. Call this after changing any field that
// ImageFlags or DrawsBackground reads.
void RefreshImage(const Slot *s) {
    FrameInvalidate(s->frame);
    if (const FrameId image = FrameGetChild(s->frame, CHILD_IMAGE))
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_STYLE, FrameMsgFromValue(int32_t(ImageFlags(s))), nullptr);
}

void SetFlags(Slot *s, uint32_t flags) {
    if (flags == s->flags)
        return;
    s->flags = flags;
    RefreshImage(s);
}

void SetItem(Slot *s, uint32_t item) {
    s->item = item;
    // A new item starts as not in use, so an owner that wants the mark must send
    // INV_SLOT_MSG_IN_USE after INV_SLOT_MSG_ITEM, not before.
    s->inUse = false;
    if (const FrameId image = FrameGetChild(s->frame, CHILD_IMAGE)) {
        const GmCtlItemImageSet set{0, item, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET, &set, nullptr);
    }
    if (item) {
        FrameSetSysCursor(s->frame, FRAME_CURSOR_HAND);
        const GmTipItemParam tip{item, TIP_SHOW_ALL};
        FrameSetTooltip(s->frame, 0, GmTipItemProc, &tip, sizeof(tip));
    } else {
        FrameClearCursor(s->frame);
        FrameClearTooltip(s->frame);
    }
    RefreshImage(s);
}

void ReleaseOverlay(Slot *s) {
    if (s->overlay) {
        HandleClose(HandleToRec(s->overlay));
        s->overlay = nullptr;
    }
}

// Null for id 0 and for ids the item client does not validate. Callers treat null as no item,
// which makes stale ids harmless to look up.
const ItemCliData *Data(uint32_t item) {
    return item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
}

// The equipment bag refuses what cannot be equipped.
bool EquipBagRefuses(uint32_t slotItem, uint32_t dragged) {
    return InvSlotIsEquipmentBag(slotItem) && !InvSlotItemEquippable(dragged);
}

bool IsMountedBag(uint32_t item) {
    const ItemCliData *d = Data(item);
    if (!d || d->type != ITEM_TYPE_BAG)
        return false;
    // ITEM_BAG_SLOTS serves as the "not mounted" value. If the query leaves bagSlot untouched, the
    // bag is not mounted.
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliItemGetContainedBag(item, &bagSlot, &count);
    return bagSlot != ITEM_BAG_SLOTS;
}

void StartDrag(Slot *s) {
    const GmCtlItemImageCreate image{IMG_DRAG_FRAME, 0, s->item, GM_CTL_ITEM_TYPE_ITEM};
    // The anchor is half the frame size, 39 / 2 = 19.5 and 48 / 2 = 24, so the icon is centred on
    // its anchor point.
    FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), {39, 48}, {19.5f, 24});
    const ItemCliData *d = Data(s->item);
    const uint32_t kind = d && d->type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM;
    // The flag and the press state are set before FrameDragBegin, so messages raised by the drag
    // already find the slot in its dragging state.
    SetFlags(s, s->flags | INV_SLOT_FLAG_DRAGGING);
    s->pressState |= PRESS_DRAGGING;
    FrameDragBegin(s->frame, 0, 0, kind, reinterpret_cast<const void *>(uintptr_t(s->item)), 0);
}

// Starts a tool drag without a mouse press: no drag frame is made, and the overlay serves as the
// cursor over accepting targets. An empty slot or a null payload is ignored.
void StartTargeting(Slot *s, const InvSlotTarget *t) {
    if (!t || !s->item)
        return;
    // An overlay still held means an earlier targeting has not gone through EndDrag. Overwriting
    // the handle would lose that reference.
    if (s->overlay) {
        LogMsgA(2, "Slot targeting refused: an overlay is already held");
        return;
    }
    // Duplicated so that the caller may close its own handle while the drag goes on.
    if (t->overlay)
        s->overlay = HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(t->overlay)));
    SetFlags(s, s->flags | INV_SLOT_FLAG_DRAGGING);
    s->pressState |= PRESS_DRAGGING;
    FrameDragBegin(s->frame, 0, FRAME_DRAG_STICKY, t->kind, reinterpret_cast<const void *>(uintptr_t(s->item)), 0);
}

// The common end of item drags and tool targeting, whether dropped or cancelled. The state is
// reset before the parent is notified, so a parent that queries the slot or starts a new targeting
// from the notification finds it idle.
void EndDrag(Slot *s) {
    SetFlags(s, s->flags & ~INV_SLOT_FLAG_DRAGGING);
    s->pressState = 0;
    ReleaseOverlay(s);
    FrameCloseDragFrame();
    if (s->item)
        FrameSetSysCursor(s->frame, FRAME_CURSOR_HAND);
    else
        FrameClearCursor(s->frame);
    FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_DRAG_END, 0, 0);
}

uint32_t Dragged(const FrameMsgDrag *drag) {
    return uint32_t(uintptr_t(drag->data));
}

void DragOver(Slot *s, const FrameMsgDrag *drag) {
    int32_t result = 0;
    // The data of a record drag is a pointer to a record, not an item id, so it must not go
    // through Dragged and InvSlotJudge.
    if (drag->kind == INV_DRAG_RECORD)
        result = s->item ? 0 : INV_ACCEPT_MOVE;
    else
        result = InvSlotJudge(s->item, s->flags, s->equipMask, drag->kind, Dragged(drag));
    if ((drag->kind == INV_DRAG_ITEM || drag->kind == INV_DRAG_BAG) && result == INV_ACCEPT_MOVE)
        s->hovered = Dragged(drag);
    if (drag->acceptOut)
        *drag->acceptOut = result;
    const bool highlight = result != 0;
    // Refreshes only when the highlight changes, since this message can repeat while the pointer
    // moves over the slot.
    if (highlight != s->dropHighlight) {
        s->dropHighlight = highlight;
        RefreshImage(s);
    }
}

// Sums up the target's flags for the upgrade broadcast. Flags 0x10000 give 1, 0x110000 give 3 and
// 0x4110000 give 2; without 0x10000, or with no item data, the result is 0.
uint32_t UpgradeState(uint32_t target) {
    const ItemCliData *d = Data(target);
    const uint32_t flags = d ? d->flags : 0;
    if (!(flags & UPGRADE_STATE_A))
        return 0;
    if (!(flags & UPGRADE_STATE_B))
        return 1;
    return (flags & UPGRADE_NEEDS_ROOM) ? 2 : 3;
}

void Drop(Slot *s, const FrameMsgDrag *drag) {
    const uint32_t dragged = Dragged(drag);
    const uint32_t shift = (drag->modifiers & KEY_SHIFT) ? 1 : 0;
    switch (drag->kind) {
    case INV_DRAG_RECORD:
        FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_RECORD, reinterpret_cast<intptr_t>(drag->data), 0);
        break;
    case INV_DRAG_ITEM:
        // Equipping takes precedence over moving: a slot that takes items and whose mask also
        // matches reports INV_SLOT_NOTIFY_EQUIP. A slot that allows neither reports nothing.
        if (InvSlotJudge(s->item, s->flags, s->equipMask, drag->kind, dragged) == INV_ACCEPT_EQUIP) {
            FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_EQUIP, dragged, 0);
        } else if (s->flags & INV_SLOT_FLAG_ITEMS) {
            // The payload lives on the stack, so the parent must read it during the notification
            // and not keep the pointer.
            const InvSlotDrop d{dragged, shift};
            FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_DROP, reinterpret_cast<intptr_t>(&d), 0);
        }
        break;
    case INV_DRAG_BAG: {
        const InvSlotDrop d{dragged, shift};
        FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_DROP, reinterpret_cast<intptr_t>(&d), 0);
        break;
    }
    case INV_DRAG_UPGRADE: {
        if (!s->item || s->item == dragged)
            break;
        const ItemCliData *target = Data(s->item);
        // The same test that makes UpgradeState return 1, so the fallback sound goes with state 1.
        const bool fallback =
            target && (target->flags & UPGRADE_STATE_A) && !(target->flags & UPGRADE_STATE_B);
        PlaySound(fallback ? SOUND_UPGRADE_FALLBACK : SOUND_UPGRADE);
        const uint32_t msg[3] = {UpgradeState(s->item), s->item, dragged};
        FrameBroadcastMsg(INV_UI_MSG_UPGRADE, msg, nullptr);
        break;
    }
    case INV_DRAG_DYE:
        // An item with no equip slots is dyed at once. An equippable one is only announced, and
        // the dye command is left to whoever handles the broadcast.
        if (InvSlotItemEquipMask(s->item) == 0) {
            const uint32_t dyes[1] = {dragged};
            ItemCliItemDye(s->item, 1, dyes);
            PlaySound(SOUND_TOOL);
        } else {
            const uint32_t msg[2] = {dragged, s->item};
            FrameBroadcastMsg(INV_UI_MSG_DYE, msg, nullptr);
        }
        break;
    case INV_DRAG_IDENTIFY:
        ItemCliItemApplyToItem(dragged, s->item);
        PlaySound(SOUND_TOOL);
        break;
    case INV_DRAG_SALVAGE: {
        const uint32_t msg[2] = {s->item, dragged};
        // Listeners get the item and kit pair before the command goes out, while the slot still
        // holds the item.
        FrameBroadcastMsg(INV_UI_MSG_SALVAGE_KIT, msg, nullptr);
        ItemCliItemApplyToInventoryItem(dragged, ItemCliItemGetInventoryId(s->item), s->item);
        PlaySound(SOUND_TOOL);
        break;
    }
    default:
        break;
    }
    // Runs for all drag kinds, including those the switch ignores, so the target does not stay lit
    // after a drop.
    if (s->dropHighlight) {
        s->dropHighlight = false;
        RefreshImage(s);
    }
}

// The cursor the source shows while its drag hovers over a target.
void DragCursor(Slot *s, const FrameMsgDrag *drag) {
    const bool accepted = drag->accept > 0;
    switch (drag->kind) {
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG:
        FrameSetSysCursor(s->frame, accepted ? FRAME_CURSOR_HAND : FRAME_CURSOR_ARROW);
        break;
    case INV_DRAG_UPGRADE:
    case INV_DRAG_DYE:
    case INV_DRAG_IDENTIFY:
    case INV_DRAG_TOOL21:
    case INV_DRAG_SALVAGE:
        // The overlay belongs to the source slot, which is why the source sets the cursor.
        // Targeting started without an overlay falls back to the hand.
        if (accepted && s->overlay)
            FrameSetCursorTexture(s->frame, s->overlay);
        else
            FrameSetSysCursor(s->frame, accepted ? FRAME_CURSOR_HAND : FRAME_CURSOR_ARROW);
        break;
    default:
        break;
    }
}

void OnRemoved(Slot *s, const void *msg) {
    const auto *w = static_cast<const uint32_t *>(msg);
    // The second word is the removed item's id. Only a slot that is dragging that very item
    // reacts; the item field itself is left for the owner to change.
    if (!w || !s->item || w[1] != s->item || !(s->flags & INV_SLOT_FLAG_DRAGGING))
        return;
    FrameDragCancel();
    // The cancel may already have delivered FRAME_MSG_DRAG_END and run EndDrag. Testing the flag
    // again keeps the parent from getting a second drag-end notification.
    if (s->flags & INV_SLOT_FLAG_DRAGGING)
        EndDrag(s);
}

void Create(const FrameMsgHdr *hdr) {
    Slot *s = new Slot;
    s->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(s);
    const GmCtlItemImageCreate image{IMG_PLATE_OFF, 0, 0, GM_CTL_ITEM_TYPE_ITEM};
    const FrameId img = FrameCreate(s->frame, CHILD_STYLES, CHILD_IMAGE, GmCtlItemImageProc,
                                    reinterpret_cast<uintptr_t>(&image), u"ImgItem");
    // The icon child gives up its mouse flags, leaving presses, hovering and drops to the slot
    // beneath it.
    if (img)
        FrameSetMouseFlags(img, 0, ~0u);
    FrameSetMouseFlags(s->frame, FRAME_MOUSE_DROP_TARGET | FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
    FrameRegisterMsg(s->frame, UI_MSG_ITEM_BAG_ITEM_REMOVED);
    FrameRegisterMsg(s->frame, INV_UI_MSG_ICON_REBUILT);
    // Replaces the icon's initial style: a fresh slot has kind 15 and no flags, so ImageFlags
    // returns 0 and not IMG_PLATE_OFF.
    RefreshImage(s);
}

void Layout(const Slot *s, const FrameMsgSize *size) {
    if (const FrameId img = FrameGetChild(s->frame, CHILD_IMAGE))
        FrameSetRect(img, {0, 0}, {size->width, size->height});
}

}  // namespace

int32_t InvSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The class messages and the create message come first because they must work without a Slot.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        char16_t path[3];
        s_backgrounds = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {13, 16}, {64, 128},
                                             UiArtPath(INV_SLOT_ART_BACK, path), INV_SLOT_BACK_PICTURES);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        if (s_backgrounds)
            FrameImageListClose(s_backgrounds);
        s_backgrounds = nullptr;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Create(hdr);
        return FrameDefProc(hdr, msg, out);
    }
    Slot *s = Get(hdr);
    if (!s)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The overlay has to go before the delete, since Slot has no destructor to close it.
        // Zeroing the param makes later messages take the null path.
        ReleaseOverlay(s);
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(s, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint && (paint->layers & 1u) && s_backgrounds && DrawsBackground(s))
            FrameContentAddImage(s->frame, &paint->client, s_backgrounds, s->background, 0, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!m || m->button != 0)
            break;
        // A double press returns without setting PRESS_DOWN, so its release is not reported as
        // another click. On an empty slot it counts as a plain press.
        if (m->flag && s->item) {
            FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_DOUBLE, intptr_t(m->x), intptr_t(m->y));
            return 0;
        }
        s->press = {m->x, m->y};
        s->pressState |= PRESS_DOWN;
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!m || !(s->pressState & PRESS_DOWN) || (s->pressState & PRESS_DRAGGING))
            break;
        const float dx = m->x - s->press.x, dy = m->y - s->press.y;
        // Compares squared distances to avoid a root. A move of (2, 2) gives 8 and stays a click,
        // while (3, 0) gives 9 and starts the drag. Empty and fixed slots never start one.
        if (dx * dx + dy * dy < INV_SLOT_DRAG_DIST2 || !s->item || (s->flags & INV_SLOT_FLAG_FIXED))
            break;
        StartDrag(s);
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!m || m->button != 0)
            break;
        // The release's over flag says whether the pointer is still over
        // this slot.
        const bool click = (s->pressState & PRESS_DOWN) && !(s->pressState & PRESS_DRAGGING) && m->over != 0;
        s->pressState &= ~PRESS_DOWN;
        // During a drag PRESS_DRAGGING must survive the release, because sticky targeting goes on
        // after the button is up. EndDrag clears it later.
        if (!(s->flags & INV_SLOT_FLAG_DRAGGING))
            s->pressState = 0;
        if (click) {
            // The click is reported in the parent's coordinates, unlike the double press, which
            // passes the point as received.
            const FramePoint p = FrameMapPoint(s->frame, {m->x, m->y}, FrameGetParent(s->frame));
            FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_CLICK, intptr_t(p.x), intptr_t(p.y));
        }
        return 0;
    }
    case FRAME_MSG_DRAG_END:
        EndDrag(s);
        return 0;
    case FRAME_MSG_DRAG_MOVE:
        if (msg)
            DragCursor(s, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    case FRAME_MSG_DROP_TARGET:
        // A nonzero value means a drag has entered the slot and arms the hover timer; zero means
        // it has left. Clearing hovered keeps the item of an earlier drag from counting.
        if (FrameMsgValue(msg)) {
            s->hovered = 0;
            FrameSetTimer(s->frame, TIMER_HOVER, INV_SLOT_HOVER_SECONDS);
        } else {
            FrameKillTimer(s->frame, TIMER_HOVER);
            if (s->dropHighlight) {
                s->dropHighlight = false;
                RefreshImage(s);
            }
        }
        return 0;
    case FRAME_MSG_TIMER: {
        const auto *t = static_cast<const FrameMsgTimer *>(msg);
        if (!t || t->code != TIMER_HOVER)
            break;
        // Killed on its first tick, so one stay over the slot reports at most one hover.
        FrameKillTimer(s->frame, TIMER_HOVER);
        // The equipment bag reports a hover only for an equippable item. Tool drags leave hovered
        // at 0, which is not equippable, so they do not trigger it either.
        if (InvSlotIsEquipmentBag(s->item) && !InvSlotItemEquippable(s->hovered))
            return 0;
        FrameNotifyParent(s->frame, INV_SLOT_NOTIFY_HOVER, s->item, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_OVER:
        if (msg)
            DragOver(s, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    case FRAME_MSG_DROP:
        if (msg)
            Drop(s, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    case INV_SLOT_MSG_TARGET:
        StartTargeting(s, static_cast<const InvSlotTarget *>(msg));
        return 0;
    case INV_SLOT_MSG_BACKGROUND:
        s->background = Value(msg);
        RefreshImage(s);
        return 0;
    case INV_SLOT_MSG_EQUIP_MASK:
        s->equipMask = Value(msg);
        return 0;
    case INV_SLOT_MSG_FLAGS:
        // INV_SLOT_FLAG_DRAGGING belongs to the slot, so the owner's bit is masked out and the
        // current one kept. Sending 0x4 during a drag stores 0x1004.
        SetFlags(s, (Value(msg) & ~INV_SLOT_FLAG_DRAGGING) | (s->flags & INV_SLOT_FLAG_DRAGGING));
        return 0;
    case INV_SLOT_MSG_KEY:
        if (const FrameId image = FrameGetChild(s->frame, CHILD_IMAGE))
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_KEY, msg, nullptr);
        return 0;
    case INV_SLOT_MSG_ITEM:
        SetItem(s, Value(msg));
        return 0;
    case INV_SLOT_MSG_IN_USE:
        s->inUse = Value(msg) != 0;
        RefreshImage(s);
        return 0;
    case MSG_GET_ITEM:
        if (out)
            *static_cast<uint32_t *>(out) = s->item;
        return 0;
    case MSG_GET_FLAGS:
        if (out)
            *static_cast<uint32_t *>(out) = s->flags;
        return 0;
    case MSG_GET_OVERLAY:
        if (out)
            *static_cast<HGrTexture *>(out) = s->overlay;
        return 0;
    case UI_MSG_ITEM_BAG_ITEM_REMOVED:
        OnRemoved(s, msg);
        return 0;
    case INV_UI_MSG_ICON_REBUILT:
        // The zero test keeps empty slots from repainting on a notice with id 0.
        if (msg && *static_cast<const uint32_t *>(msg) == s->item && s->item)
            FrameInvalidate(s->frame);
        return 0;
    default:
        break;
    }
    // Cases that break, such as destroy, size and paint, also get the default handling. The Slot
    // may already be deleted here and must not be touched.
    return FrameDefProc(hdr, msg, out);
}

FrameId InvSlotCreate(FrameId parent, int32_t code, uint32_t styles) {
    // Zero selects the default styles, so a caller cannot ask for a slot with no styles at all.
    return FrameCreate(parent, styles ? styles : CHILD_STYLES, code, InvSlotProc, 0, nullptr);
}

uint32_t InvSlotGetItem(FrameId slot) {
    uint32_t item = 0;
    // The class test matters because message numbers are private to a class: another frame could
    // read 84 as something else. A wrong or null frame yields 0.
    if (slot && FrameHasClass(slot, InvSlotProc))
        FrameSendMsg(slot, MSG_GET_ITEM, nullptr, &item);
    return item;
}

uint32_t InvSlotGetFlags(FrameId slot) {
    uint32_t flags = 0;
    if (slot && FrameHasClass(slot, InvSlotProc))
        FrameSendMsg(slot, MSG_GET_FLAGS, nullptr, &flags);
    return flags;
}

// The handle is closed when the targeting ends, so duplicate it to keep it longer.
HGrTexture InvSlotGetOverlay(FrameId slot) {
    HGrTexture overlay = nullptr;
    if (slot && FrameHasClass(slot, InvSlotProc))
        FrameSendMsg(slot, MSG_GET_OVERLAY, nullptr, &overlay);
    return overlay;
}

bool InvSlotItemEquippable(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliItemIsDetailHigh(item) && ItemCliItemIsEquippable(item);
}

// Zero can mean that the item fits no equipment slot or that its details are not there yet.
// Callers cannot tell the two apart from the result.
uint32_t InvSlotItemEquipMask(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliItemIsDetailHigh(item) ? ItemCliItemGetEquipSlotMask(item) : 0;
}

bool InvSlotIsEquipmentBag(uint32_t item) {
    // The test for zero keeps an empty slot from ever matching.
    return item && ItemCliGetBagItemId(ITEM_BAG_SLOT_BASIC_LAST) == item;
}

int32_t InvSlotJudgeSalvage(uint32_t kit, uint32_t item) {
    const ItemCliData *d = Data(item);
    if (!d || !Data(kit) || !ItemCliItemIsDetailHigh(kit) || !ItemCliItemIsDetailHigh(item))
        return 0;
    const uint32_t t = ItemCliItemGetModifier606(kit);
    const uint32_t flags = d->flags;
    if (flags & SALVAGE_NEVER)
        return 0;
    for (uint32_t type : SALVAGE_REFUSED_TYPES)
        if (d->type == type)
            return 0;
    if (d->type == ITEM_TYPE_COMPONENT && ItemCliItemGetTargetType(item) != ITEM_TARGET_TYPE_NONE)
        return 0;
    // False for a perfect kit, for an item without a formula and for either SALVAGE_NOT_FULL bit.
    // The item then needs an SALVAGE_ALLOWED bit and no SALVAGE_ASK to pass the next test.
    const bool full = ItemCliItemGetFormula(item) != ITEM_FORMULAS && t != TOOL_KIND_PERFECT &&
                      !(flags & SALVAGE_NOT_FULL);
    if (!full && ((flags & SALVAGE_ASK) || !(flags & SALVAGE_ALLOWED)))
        return 0;
    // An ordinary kit on a full item with flags 0 gives B, and with 0x10000 gives A. An expert kit
    // that gets this far gives B. A perfect kit gives A with 0x10000 but was already refused with
    // flags 0.
    if (t != TOOL_KIND_EXPERT && (!full || (flags & (SALVAGE_ALLOWED | SALVAGE_UPGRADED))))
        return INV_ACCEPT_SALVAGE_A;
    return INV_ACCEPT_SALVAGE_B;
}

int32_t InvSlotJudge(uint32_t slotItem, uint32_t flags, uint32_t equipMask, uint32_t kind, uint32_t dragged) {
    // The fallback for most refusals below: over a mounted bag the answer is 8 and not 0, so the
    // slot still lights up although the drag itself does not fit.
    int32_t result = IsMountedBag(slotItem) ? INV_ACCEPT_MOUNTED_BAG : 0;
    const ItemCliData *d = Data(dragged);
    switch (kind) {
    case INV_DRAG_RECORD:
        return slotItem ? result : INV_ACCEPT_MOVE;
    case INV_DRAG_ITEM:
        if (!d)
            return result;
        // A dragged mask of 0x2 against a slot mask of 0x6 shares a bit and gives
        // INV_ACCEPT_EQUIP. This comes before the move test, so a slot that allows both prefers
        // equipping.
        if (InvSlotItemEquippable(dragged) && (InvSlotItemEquipMask(dragged) & equipMask) &&
            !(flags & INV_SLOT_FLAG_FIXED))
            return INV_ACCEPT_EQUIP;
        // INV_SLOT_FLAG_NO_EQUIPPED blocks an equipped item only over an occupied slot; an empty
        // one still takes it. The equipment bag answers a plain 0 for an item that cannot be
        // equipped, skipping the mounted-bag fallback.
        if ((flags & INV_SLOT_FLAG_ITEMS) && dragged != slotItem &&
            !(slotItem && (flags & INV_SLOT_FLAG_NO_EQUIPPED) &&
              ItemCliItemGetEquippedSlot(dragged) != ITEM_EQUIP_SLOTS))
            return EquipBagRefuses(slotItem, dragged) ? 0 : INV_ACCEPT_MOVE;
        return result;
    case INV_DRAG_BAG: {
        if (!d || dragged == slotItem)
            return result;
        const bool mounted = IsMountedBag(dragged);
        // Each flag admits one state of the dragged bag, so a slot with both set (0x3) takes any
        // bag other than its own.
        if (((flags & INV_SLOT_FLAG_BAG_LOOSE) && !mounted) || ((flags & INV_SLOT_FLAG_BAG_MOUNTED) && mounted))
            return EquipBagRefuses(slotItem, dragged) ? 0 : INV_ACCEPT_MOVE;
        return result;
    }
    case INV_DRAG_UPGRADE: {
        const ItemCliData *target = Data(slotItem);
        if (!target || !d || slotItem == dragged || !ItemCliItemIsDetailHigh(slotItem) ||
            !ItemCliItemIsDetailHigh(dragged) || !ItemCliUpgradeCanApply(slotItem, dragged))
            return result;
        if ((d->flags & UPGRADE_NEEDS_ROOM) && !(target->flags & UPGRADE_HAS_ROOM))
            return result;
        return INV_ACCEPT_UPGRADE;
    }
    case INV_DRAG_DYE: {
        const ItemCliData *target = Data(slotItem);
        if (!target || (target->flags & DYE_REFUSED) || target->type == 10)
            return result;
        const uint32_t inventory = ItemCliItemGetInventoryId(slotItem);
        // Only items in an inventory of the currently controlled agent can be dyed.
        if (!inventory || GmItemGetInventoryAgent(inventory) != CharCliAgentGetControlled())
            return result;
        return INV_ACCEPT_DYE;
    }
    case INV_DRAG_IDENTIFY:
        return slotItem && slotItem != dragged ? INV_ACCEPT_IDENTIFY : result;
    case INV_DRAG_SALVAGE:
        if (!slotItem || slotItem == dragged)
            return result;
        if (const int32_t r = InvSlotJudgeSalvage(dragged, slotItem))
            return r;
        return result;
    default:
        // Other kinds, such as INV_DRAG_TOOL21, get 8 over a mounted bag and 0 elsewhere; Drop
        // takes no action for them.
        return result;
    }
}
