/*
 * Runs a name button and its drop menu through two frame procedures, one for the button and one
 * for the menu's entries. Each keeps a heap record in its frame's param slot, made on create and
 * deleted on destroy. A press opens or closes the menu; a held drag moves the highlight by hit
 * testing; a release after a drag, or a click on an entry, sends the action's index to the
 * button's parent. Base handling or the parent's reaction may destroy the button, so its validity
 * is checked before further work on it.
 */
#include "ui/game/agents/gmcharaction.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"
#include "ui/uiservices.h"

namespace {

// Indexed by action, in the order of the bits in the create mask. The ids do not ascend (action 0
// is 443, action 1 is 439), so they cannot be computed from the index.
constexpr uint32_t TEXTS[GM_CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
constexpr uint32_t BUTTON_STYLES = 0x38000;
constexpr uint32_t MENU_STYLES = 0x4028;
constexpr uint32_t ITEM_TEXT_STYLES = 0x20280;
constexpr uint32_t ITEM_TEXT_LAYOUT = 0x10;
// A bit in the layer mask: ItemColour invalidates it and the entry's paint case tests it, so both
// have to use the same value.
constexpr uint32_t HIGHLIGHT_LAYER = 0x20;
constexpr uint32_t HIGHLIGHT_CONTENT_LAYER = 5;
constexpr uint32_t BTN_MSG_SET_CHECKED = 71;
// Squared, to compare without a root: 16 stands for 4 units.
constexpr float DRAG_DISTANCE_SQ = 16;

struct CharActionButton {
    uint32_t highlighted = GM_CHAR_ACTION_NONE;
    FrameId frame = 0;
    // Kept as given; bits above the six actions are ignored when the menu is opened and built.
    uint32_t actions = 0;
    float pressX = 0;
    float pressY = 0;
    // Set once the pointer has gone far enough and cleared by the next press. Until then moves
    // near the press point still update the highlight.
    bool dragged = false;
    char16_t name[GM_CHAR_ACTION_NAME_CHARS] = {};
};

// Record of one entry. The highlight flag has two sources: the pointer over the entry, and the
// message the button sends during a drag.
struct CharActionItem {
    FrameId frame = 0;
    uint32_t index = 0;
    bool highlighted = false;
};

// The param slot holds the record's address. It is cleared on destroy, so a later message gets
// null here.
template <class T>
T *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// Asked of the button alone: its record (out pointer).
constexpr uint32_t MSG_GET_RECORD = 0x7ffffffe;

// The class is checked before asking, because the message id has this meaning for the button's
// procedure alone. The record still belongs to the frame.
template <class T>
T *RecordOf(FrameId frame, FrameProc proc) {
    if (!frame || !FrameHasClass(frame, proc))
        return nullptr;
    T *found = nullptr;
    FrameSendMsg(frame, MSG_GET_RECORD, nullptr, &found);
    return found;
}

// The range check lets callers pass GM_CHAR_ACTION_NONE as old or new index without testing for
// it. An action left out of the mask has no entry and is skipped too.
void SetHighlight(FrameId menu, uint32_t index, bool on) {
    if (index >= GM_CHAR_ACTIONS)
        return;
    if (const FrameId item = CtlFrameListGetItemFrameId(menu, int32_t(index)))
        FrameSendMsg(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, FrameMsgFromValue(on ? 1 : 0), nullptr);
}

void BuildMenu(CharActionButton *button) {
    const FrameId menu =
        FrameCreate(button->frame, MENU_STYLES, GM_CHAR_ACTION_CHILD_MENU, CtlFrameListProc, 0, nullptr);
    if (!menu)
        return;
    FramePushClass(menu, UiCtlTipProc, 0);
    // The action index doubles as the item's code, so hit tests and notices yield actions, not
    // positions. Mask 0x05 gives two entries with codes 0 and 2.
    for (uint32_t index = 0; index < GM_CHAR_ACTIONS; ++index) {
        if (!(button->actions & (1u << index)))
            continue;
        // This lives on the stack and points into the button's record; the entry reads it only
        // while it is being created.
        const GmCharActionItemCreate create{index, button->name};
        CtlFrameListAddItem(menu, 0, int32_t(index), GmCharActionItemProc, reinterpret_cast<uintptr_t>(&create));
    }
}

// Call after each change of the flag: the label's colour is sent at once, while the highlight art
// follows when the invalidated layer is painted.
void ItemColour(const CharActionItem *item) {
    if (const FrameId text = FrameGetChild(item->frame, 0)) {
        const uint32_t argb = item->highlighted ? GM_CHAR_ACTION_ITEM_COLOR_HIGHLIGHT : GM_CHAR_ACTION_ITEM_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    }
    FrameInvalidateLayers(item->frame, HIGHLIGHT_LAYER);
}

// The button's part of the work. The first switch handles the record's lifetime and lookup; the
// second needs a record. Only the result for MSG_GET_RECORD reaches the sender, as
// GmCharActionProc otherwise returns the base's result.
int32_t ButtonOwn(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    CharActionButton *button = Record<CharActionButton>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto *record = new CharActionButton;
        record->frame = id;
        // The message points to a word that holds the create param. With a null param the record
        // keeps no actions and an empty name.
        if (const auto *create = reinterpret_cast<const GmCharActionCreate *>(*static_cast<const uintptr_t *>(msg))) {
            record->actions = create->actions;
            // The limit counts the terminator, so a name of 25 characters is kept as its first 19.
            StrCopy(record->name, create->name ? create->name : u"", GM_CHAR_ACTION_NAME_CHARS);
        }
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete button;
        *hdr->param = 0;
        return 0;
    case MSG_GET_RECORD:
        *static_cast<CharActionButton **>(out) = button;
        return 1;
    default:
        break;
    }
    if (!button)
        return 0;
    const FrameId menu = FrameGetChild(id, GM_CHAR_ACTION_CHILD_MENU);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button != 0)
            break;
        // A press toggles. Destroying the menu brings a notice back to this button, and the
        // child-notify case then resets the check state and the highlight.
        if (menu) {
            FrameDestroy(menu);
        } else if (button->actions & GM_CHAR_ACTION_MASK) {
            BuildMenu(button);
            button->highlighted = GM_CHAR_ACTION_NONE;
            // BuildMenu does not place the menu; the size case does, so a new layout has to be
            // requested.
            FrameInvalidateLayout(id);
        }
        // Recorded for a closing press too. Clearing the flag keeps an earlier drag from counting
        // towards this press.
        button->pressX = mouse->x;
        button->pressY = mouse->y;
        button->dragged = false;
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (!(mouse->buttonState & 1) || !menu)
            break;
        const float dx = mouse->x - button->pressX;
        const float dy = mouse->y - button->pressY;
        // From the press point, 3 units give 9 < 16 and are ignored, while 4 units give 16 and
        // start the drag. Once started, distance no longer matters.
        if (!button->dragged && dx * dx + dy * dy < DRAG_DISTANCE_SQ)
            break;
        const uint32_t hit = GmCharActionHitItem(id, {mouse->x, mouse->y});
        // Entries are repainted only when the hit changes. Either index may be
        // GM_CHAR_ACTION_NONE, which SetHighlight ignores.
        if (hit != button->highlighted) {
            SetHighlight(menu, button->highlighted, false);
            SetHighlight(menu, hit, true);
            button->highlighted = hit;
        }
        button->dragged = true;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // A release without a drag does nothing, so a plain click leaves the menu open for a
        // second click on an entry.
        if (mouse->button != 0 || !button->dragged || !menu)
            break;
        if (const uint32_t hit = GmCharActionHitItem(id, {mouse->x, mouse->y}); hit != GM_CHAR_ACTION_NONE)
            FrameNotifyParent(id, GM_CHAR_ACTION_NOTIFY_CHOSEN, intptr_t(hit), 0);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode != GM_CHAR_ACTION_CHILD_MENU)
            break;
        // Runs however the menu is closed, so the button does not stay checked and no highlight is
        // left over.
        if (n->notifyCode == FRAME_NOTIFY_DESTROYING) {
            FrameSendMsg(id, BTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
            button->highlighted = GM_CHAR_ACTION_NONE;
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The list passes on the entry's own notice through param1; its childCode is the item
            // code, that is, the action. The unsigned cast rejects negative codes as well.
            const auto *entry = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (entry->notifyCode != FRAME_NOTIFY_EX || uint32_t(entry->childCode) >= GM_CHAR_ACTIONS)
                break;
            const intptr_t index = entry->childCode;
            FrameNotifyParent(id, GM_CHAR_ACTION_NOTIFY_CHOSEN, index, 0);
            // The parent may have destroyed the button, or the menu may have gone, while handling
            // the notice. Hence the validity check and the fresh lookup instead of the handle
            // taken earlier.
            if (FrameIsValid(id))
                if (const FrameId open = FrameGetChild(id, GM_CHAR_ACTION_CHILD_MENU))
                    FrameDestroy(open);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        if (menu) {
            // Y grows upwards, so a menu 60 high spans -60 to 0 in the button's coordinates and
            // hangs from its lower edge.
            const FrameSize size = FrameGetPreferredSize(menu, 0, 0);
            FrameSetRect(menu, {0, -size.h}, size);
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

uint32_t GmCharActionGetText(uint32_t index) {
    return index < GM_CHAR_ACTIONS ? TEXTS[index] : 0;
}

int32_t GmCharActionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = 0;
        *base->styles |= BUTTON_STYLES;
        // Without a create param there is nothing to offer, so the button starts disabled.
        if (!base->createParam)
            *base->styles |= FRAME_STYLE_DISABLED;
        return 0;
    }
    // Answered before the base class, since the sender needs ButtonOwn's own result and out value.
    if (hdr->msgId == MSG_GET_RECORD)
        return ButtonOwn(hdr, msg, out);
    // The base runs first and may destroy the frame, after which the record must not be touched.
    // FRAME_MSG_DESTROY is let through regardless, or the record would never be deleted.
    const int32_t result = FrameDefProc(hdr, msg, out);
    if (hdr->msgId != FRAME_MSG_DESTROY && !FrameIsValid(hdr->frameId))
        return result;
    ButtonOwn(hdr, msg, out);
    return result;
}

int32_t GmCharActionItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    CharActionItem *item = Record<CharActionItem>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *create =
            reinterpret_cast<const GmCharActionItemCreate *>(*static_cast<const uintptr_t *>(msg));
        // The index is used on TEXTS below, so it has to be in range.
        ASSERTMSG(create && create->index < GM_CHAR_ACTIONS, "create && create->index < GM_CHAR_ACTIONS");
        auto *record = new CharActionItem;
        record->frame = id;
        record->index = create->index;
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        const char16_t *text =
            TextEncode(TEXTS[create->index], TEXT_PARAM_STR1, create->name ? create->name : u"", TEXT_PARAM_NONE);
        const FrameId label =
            FrameCreate(id, ITEM_TEXT_STYLES, 0, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(ITEM_TEXT_LAYOUT), nullptr);
        // Gives the label its normal colour from the start, before any highlight message arrives.
        ItemColour(record);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete item;
        *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (item && (paint->layers & HIGHLIGHT_LAYER))
            UiArtSetHighlight(id, &paint->frame, HIGHLIGHT_CONTENT_LAYER, 0, item->highlighted ? 1 : 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {1, 0, 1, 2};
        return 1;
    case FRAME_MSG_MOUSE_OVER:
    // Both messages carry a flag, but the hover message goes on to the default handling while the
    // button's private one ends here.
    case GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT:
        if (item) {
            item->highlighted = FrameMsgValue(msg) != 0;
            ItemColour(item);
        }
        if (hdr->msgId == GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT)
            return 0;
        break;
    case FRAME_MSG_MOUSE_UP:
        // The entry does not name its action; the button takes it from the item code that comes
        // with the forwarded notice.
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            FrameNotifyParent(id, FRAME_NOTIFY_EX, 0, 0);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        if (const FrameId label = FrameGetChild(id, 0)) {
            const FrameSize size = FrameGetPreferredSize(label, measure->maxWidth, measure->maxHeight);
            measure->size[0] = size.w;
            measure->size[1] = size.h;
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmCharActionHitItem(FrameId button, FramePoint point) {
    const FrameId menu = FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU);
    if (!menu)
        return GM_CHAR_ACTION_NONE;
    // The entries' rectangles are in root coordinates.
    const FramePoint at = FrameMapPoint(button, point, 0);
    FrameId item = 0;
    int32_t code = 0;
    CtlFrameListGetItem(menu, CTL_FRAMELIST_FIRST, 0, &item, &code);
    // The list hands back item 0 when no entry follows, which ends the walk.
    while (item) {
        const FrameRect r = CtlFrameListGetItemRect(menu, code);
        // Lower edges belong to the entry and upper edges do not, so a point on an edge shared by
        // two entries hits just one of them.
        if (at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1)
            return uint32_t(code) < GM_CHAR_ACTIONS ? uint32_t(code) : GM_CHAR_ACTION_NONE;
        CtlFrameListGetItem(menu, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
    return GM_CHAR_ACTION_NONE;
}

// Points into the button's record, so it is good only while the button lives; null for a frame of
// another class.
const char16_t *GmCharActionGetName(FrameId button) {
    const auto *record = RecordOf<CharActionButton>(button, GmCharActionProc);
    return record ? record->name : nullptr;
}

uint32_t GmCharActionGetHighlighted(FrameId button) {
    const auto *record = RecordOf<CharActionButton>(button, GmCharActionProc);
    return record ? record->highlighted : GM_CHAR_ACTION_NONE;
}
