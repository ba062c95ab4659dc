/*
 * Runs a button with a pop-up list, and the two-state toggle that can serve as that button. The
 * menu keeps no open flag: it is open while its list child exists, so opening creates the list and
 * closing destroys it. Entries therefore last for one opening, and the owner adds them again each
 * time it is told that the list has opened. A mark in the button's user data keeps the press that
 * closed the list from reopening it before the next update. The toggle holds its own flags and
 * value and asks its skin to draw them in layers.
 */
#include "ui/controls/uictldropmenu.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictlsmall.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"

namespace {

inline constexpr uint32_t BUTTON_STYLES = FRAME_STYLE_FILL_PARENT;
inline constexpr uint32_t LIST_STYLES = 0x4028;  // pop-up, ephemeral, as wide as its widest item
inline constexpr uint32_t LIST_ANCHORS = 18;     // left and top
inline constexpr float TOGGLE_MAX_SIDE = 24;

// The message points to a slot that holds the param, hence the extra read.
uintptr_t CreateParam(const void *msg) {
    return *static_cast<const uintptr_t *>(msg);
}

FrameId Button(FrameId menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON);
}

// The value travels in the message pointer itself, so the receiver must convert it and not follow
// it.
void SendValue(FrameId frameId, uint32_t msgId, uintptr_t value) {
    FrameSendMsg(frameId, msgId, reinterpret_cast<const void *>(value), nullptr);
}

void OpenList(FrameId menu) {
    ASSERTMSG(!FrameGetChild(menu, CTL_LIST_ENTRIES), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const FrameId list = FrameCreate(menu, LIST_STYLES, CTL_LIST_ENTRIES, CtlFrameListProc, 0, nullptr);
    FramePushClass(list, UiCtlTipProc, 0);
    const FramePosition anchor{LIST_ANCHORS, 0, 0, 0, 0};
    FrameSetPosition(list, &anchor);
    // Sent last, once the list exists, so that the parent can add entries in answer; AddEntry
    // asserts that there is a list.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
}

// Does nothing when the list is already closed. Destroying the list brings a notice back to
// ListNotify, which resets the button, so callers need not do it.
void CloseList(FrameId menu) {
    if (const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES))
        FrameDestroy(list);
}

// One past the last item's code, or 0 for an empty list: after codes 0 and 1 comes 2. Separators
// use up codes too, which is one reason a choice is reported by the entry's data and not by its
// code.
int32_t NextCode(FrameId list) {
    FrameId last = 0;
    int32_t code = -1;
    CtlFrameListGetItem(list, CTL_FRAMELIST_LAST, 0, &last, &code);
    return last ? code + 1 : 0;
}

void AddEntry(FrameId menu, const UiCtlDropMenuEntryCreate *entry, bool enabled) {
    const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES);
    ASSERTMSG(list, "listFrame");
    ASSERTMSG(entry, "entry");
    const FrameId item =
        CtlFrameListAddItem(list, 0, NextCode(list), UiCtlDropMenuEntryProc, reinterpret_cast<uintptr_t>(entry));
    if (!item)
        return;
    // ListNotify reads this back when the entry is chosen, as the value the parent receives.
    FrameSetUserData(item, int32_t(entry->data));
    if (!enabled)
        FrameEnable(item, 0);
}

void AddSeparator(FrameId menu, FrameProc proc) {
    const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES);
    ASSERTMSG(list, "listFrame");
    CtlFrameListAddItem(list, 0, NextCode(list), proc ? proc : UiCtlBarProc, 0);
}

void ButtonNotify(FrameId menu, const FrameMsgNotify *notify) {
    // The toggle has already switched its own look when its notice arrives, so refusing to open
    // means sending it back to closed. Its codes run opposite to the menu's: 6 from the toggle
    // means closed, while 6 to the menu's parent means opened.
    const FrameId button = notify->childId;
    if (notify->notifyCode == UI_CTL_TOGGLE_NOTIFY_OPENED) {
        // The click that closed the list by taking the focus from it must
        // not open it again.
        if (FrameGetUserData(button) == 0 && !FrameGetChild(menu, CTL_LIST_ENTRIES))
            OpenList(menu);
        else
            SendValue(button, UI_CTL_TOGGLE_MSG_SET_OPEN, 0);
    } else if (notify->notifyCode == UI_CTL_TOGGLE_NOTIFY_CLOSED) {
        CloseList(menu);
    }
}

void ListNotify(FrameId menu, const FrameMsgNotify *notify) {
    if (notify->notifyCode == FRAME_NOTIFY_DESTROYING) {
        // Reached however the list came to be destroyed, by CloseList or by the frame system when
        // it loses the focus.
        const FrameId button = Button(menu);
        if (!button)
            return;
        // 1 marks a button whose list has just gone. A press that arrives before the next update
        // finds the mark and is refused in ButtonNotify; the update handler then puts it back to
        // 0, and the next press opens the list.
        FrameSetUserData(button, 1);
        FrameRegisterMsg(menu, FRAME_MSG_UPDATE);
        SendValue(button, UI_CTL_TOGGLE_MSG_SET_OPEN, 0);
    } else if (notify->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
        // The list wraps the entry's own notice and passes a pointer to it in param1.
        const auto *item = reinterpret_cast<const FrameMsgNotify *>(notify->param1);
        if (!item || item->notifyCode != UI_CTL_DROP_MENU_ENTRY_NOTIFY_CHOSEN)
            return;
        // Read before CloseList, which destroys the entry along with the list. The parent is told
        // last and so finds the menu already closed.
        const int32_t data = FrameGetUserData(item->childId);
        CloseList(menu);
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, data, 0);
    }
}

}  // namespace

bool UiCtlDropMenuMeasureOwner(FrameId menu, const void *measureMsg) {
    if (!menu)
        return false;
    const auto *m = static_cast<const FrameMsgMeasure *>(measureMsg);
    // This ends in the menu's own measure handler, which asks the button, so the owner becomes as
    // large as the button and an open list adds nothing.
    const FrameSize size = FrameGetPreferredSize(menu, m->maxWidth, m->maxHeight);
    m->size[0] = size.w;
    m->size[1] = size.h;
    return true;
}

int32_t UiCtlDropMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *create = reinterpret_cast<const UiCtlDropMenuCreate *>(CreateParam(msg));
        ASSERTMSG(create, "msg.createParam");
        FrameCreate(id, BUTTON_STYLES, UI_CTL_DROP_MENU_CHILD_BUTTON, create->buttonProc, create->buttonParam,
                    nullptr);
        break;
    }
    case FRAME_MSG_ENABLE: {
        const int32_t enabled = FrameMsgValue(msg);
        // A disabled menu must not keep a list from which entries can still be chosen.
        if (!enabled)
            CloseList(id);
        if (const FrameId button = Button(id))
            FrameEnable(button, enabled);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->childCode == UI_CTL_DROP_MENU_CHILD_BUTTON)
            ButtonNotify(id, notify);
        else if (notify->childCode == CTL_LIST_ENTRIES)
            ListNotify(id, notify);
        break;
    }
    // ListNotify registers for this message when a list goes. Unregistering here makes it a single
    // call per closing, with no work on later updates.
    case FRAME_MSG_UPDATE:
        if (const FrameId button = Button(id))
            FrameSetUserData(button, 0);
        FrameUnregisterMsg(id, FRAME_MSG_UPDATE);
        break;
    case FRAME_MSG_MEASURE:
        if (const FrameId button = Button(id)) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            const FrameSize size = FrameGetPreferredSize(button, m->maxWidth, m->maxHeight);
            m->size[0] = size.w;
            m->size[1] = size.h;
            return 0;
        }
        break;
    case UI_CTL_DROP_MENU_MSG_ADD:
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
        // Valid only while the list is open, since entries live in it.
        AddEntry(id, static_cast<const UiCtlDropMenuEntryCreate *>(msg), hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD);
        return 0;
    case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR:
        // The message pointer is itself the procedure; null selects the standard bar.
        AddSeparator(id, reinterpret_cast<FrameProc>(const_cast<void *>(msg)));
        return 0;
    case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
        ASSERTMSG(out, "buttonFrameId");
        *static_cast<FrameId *>(out) = Button(id);
        return 0;
    case UI_CTL_DROP_MENU_MSG_CLEAR:
        // The list stays open and the parent gets the same notice as on opening, so one handler
        // can fill it in both cases. A closed list needs no notice, as the next opening sends one.
        if (const FrameId list = FrameGetChild(id, CTL_LIST_ENTRIES)) {
            FrameSendMsg(list, 70, nullptr, nullptr);  // remove every item
            FrameNotifyParent(id, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
        }
        return 0;
    case UI_CTL_DROP_MENU_MSG_SET_VALUE:
        if (const FrameId button = Button(id))
            return FrameSendMsg(button, UI_CTL_TOGGLE_MSG_SET_VALUE, msg, out);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ toggle button

void CUiCtlToggle::OnCreate(const void *msg) {
    if (FrameTestStyles(m_frameId, UI_CTL_TOGGLE_STYLE_NO_INPUT))
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    // The value is copied during creation; a null param leaves it at 0.
    if (const auto *value = reinterpret_cast<const uint32_t *>(CreateParam(msg)))
        m_value = *value;
}

void CUiCtlToggle::OnRebuildContent(const FrameMsgPaint *msg) {
    // The frame may be gone after a draw request, so the id is kept in a local and tested before
    // members are read again.
    const FrameId id = m_frameId;
    const bool open = m_flags & FLAG_OPEN;
    if ((msg->layers & 0x1) && !FrameTestStyles(id, UI_CTL_TOGGLE_STYLE_NO_INPUT)) {
        FrameDrawRect(id, open ? UI_CTL_TOGGLE_PART_BOX_OPEN : UI_CTL_TOGGLE_PART_BOX, 0, &msg->frame, 0, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (msg->layers & 0x2) {
        FrameDrawRect(id, open ? UI_CTL_TOGGLE_PART_VALUE_OPEN : UI_CTL_TOGGLE_PART_VALUE, int32_t(m_value),
                      &msg->frame, 1, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    // Bits 0x1, 0x2 and 0x4 stand for layers 0, 1 and 2: box, value and hover look. The last is
    // left out while the toggle is open.
    if ((msg->layers & 0x4) && !open && ((m_flags & FLAG_HOVERED) || FrameIsMouseOver(id)))
        FrameDrawRect(id, UI_CTL_TOGGLE_PART_HOVER, 0, &msg->frame, 2, nullptr);
}

void CUiCtlToggle::OnMouseDown(const FrameMsgMouse *msg) {
    if (msg->button != 0 || !msg->over)
        return;
    // The state flips before the parent hears of it, so the parent can overrule it with
    // UI_CTL_TOGGLE_MSG_SET_OPEN during the notice.
    m_flags ^= FLAG_OPEN;
    FrameInvalidate(m_frameId);
    FrameNotifyParent(m_frameId, (m_flags & FLAG_OPEN) ? UI_CTL_TOGGLE_NOTIFY_OPENED : UI_CTL_TOGGLE_NOTIFY_CLOSED, 0,
                      0);
}

void CUiCtlToggle::OnMouseOver(const void *) {
    // The hover look follows the mouse through FrameIsMouseOver; the layer
    // is redrawn on every change.
    FrameInvalidateLayers(m_frameId, 0x4);
}

void CUiCtlToggle::OnMeasure(const FrameMsgMeasure *msg) {
    // The smallest of both limits and 24 gives the square: 100 x 40 yields 24, 20 x 40 yields 20.
    const float side = std::min({msg->maxWidth, msg->maxHeight, TOGGLE_MAX_SIDE});
    msg->size[0] = side;
    msg->size[1] = side;
}

namespace {

// Repaints only on a real change and sends no notice, so the menu can reset its button without
// setting off another round of opening and closing.
void SetFlag(CUiCtlToggle *toggle, uint32_t flag, bool on) {
    const uint32_t flags = on ? toggle->m_flags | flag : toggle->m_flags & ~flag;
    if (flags == toggle->m_flags)
        return;
    toggle->m_flags = flags;
    FrameInvalidate(toggle->m_frameId);
}

}  // namespace

int32_t UiCtlToggleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        // The control base: its lowest class draws the parts a skin above
        // leaves alone.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    }
    // These messages work on the instance, so they are handled here only once the param slot holds
    // one.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto *toggle = UiCtlInstancePtr<CUiCtlToggle>(hdr);
        switch (hdr->msgId) {
        case UI_CTL_TOGGLE_MSG_HOVER_LOOK:
            SetFlag(toggle, CUiCtlToggle::FLAG_HOVERED, FrameMsgValue(msg) != 0);
            return 0;
        case UI_CTL_TOGGLE_MSG_SET_VALUE: {
            const auto value = uint32_t(CtlMsgArg(msg));
            // Setting 3 over 3 returns 3 and repaints nothing; setting 4 over 3 returns 0.
            if (value == toggle->m_value)
                return int32_t(value);
            toggle->m_value = value;
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        case UI_CTL_TOGGLE_MSG_SET_OPEN:
            SetFlag(toggle, CUiCtlToggle::FLAG_OPEN, FrameMsgValue(msg) != 0);
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<CUiCtlToggle>(hdr, msg, out);
}
