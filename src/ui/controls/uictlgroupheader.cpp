/*
 * Builds a collapsible group header from an expand button and a text button, with the expand
 * button's checked state as the only record here of whether the group is open. A click on the name
 * is turned into a click on the expand button, whose notice then goes to the parent as the open
 * notification, so both ways of opening share one path. The message procedure forwards the
 * program's queries and changes to the children and hands other messages to the instance class.
 */
#include "ui/controls/uictlgroupheader.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "ui/controls/uictlbtnexpand.h"

namespace {

bool IsChecked(FrameId button) {
    // Starts at 0, so a button that writes no answer counts as unchecked.
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

inline constexpr uint32_t NAME_STYLES = 0xa0000;
inline constexpr uint32_t NAME_COLOR = 0xffffeab8;
inline constexpr uint32_t NAME_HOVER_COLOR = 0xfffff5df;
inline constexpr uint32_t NAME_FONT_FLAGS = 16;
inline constexpr int32_t NAME_TEXT_STYLE = 8;

// The children are looked up by their codes at each use instead of being stored, and callers that
// need the button test for a missing one.
FrameId Check(FrameId header) {
    return FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_CHECK);
}

FrameId Name(FrameId header) {
    return FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME);
}

}  // namespace

void CUiCtlGroupHeader::OnCreate(const void *msg) {
    const FrameId id = m_frameId;
    // The first word of the create message is the pointer to the coded name; it may be null, and
    // then no text is set.
    const auto *coded = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
    const FrameId check =
        FrameCreate(id, 0, UI_CTL_GROUP_HEADER_CHILD_CHECK, UiCtlBtnExpandProc, 0, u"CheckOpen");
    const FrameId name = FrameCreate(id, NAME_STYLES, UI_CTL_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc,
                                     reinterpret_cast<uintptr_t>(coded), u"TxtName");
    if (name) {
        if (coded)
            CtlTextBtnSetCodedText(name, coded);
        FrameSendMsg(name, CTLTEXTBTN_MSG_SET_COLOR, &NAME_COLOR, nullptr);
        FrameSendMsg(name, CTLTEXTBTN_MSG_SET_HOVER_COLOR, &NAME_HOVER_COLOR, nullptr);
        CtlTextBtnSetFontFlags(name, NAME_FONT_FLAGS);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        if (FrameTestStyles(id, UI_CTL_GROUP_HEADER_STYLE_NAME_NO_MOUSE))
            FrameSetMouseFlags(name, 0, ~0u);
    }
    // Comes after both children are created, because the form places them by the names CheckOpen
    // and TxtName.
    FrameSetForm(id, UI_CTL_GROUP_HEADER_FORM);
    // A fixed header hides the arrow and disables the name, but UI_CTL_GROUP_HEADER_MSG_SET_OPEN
    // looks at neither, so the program can still open the group.
    if (FrameTestStyles(id, UI_CTL_GROUP_HEADER_STYLE_FIXED)) {
        if (check)
            FrameShow(check, 0);
        if (name)
            FrameEnable(name, 0);
    }
}

void CUiCtlGroupHeader::OnNotify(const FrameMsgNotify *msg) {
    if (msg->childCode == UI_CTL_GROUP_HEADER_CHILD_CHECK) {
        // The parent gets 1 for opened and 0 for closed; other notices from the expand button are
        // dropped.
        if (msg->notifyCode == CTLBTN_NOTIFY_CHECKED)
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1, 0);
        else if (msg->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    } else if (msg->childCode == UI_CTL_GROUP_HEADER_CHILD_NAME) {
        if (msg->notifyCode == FRAME_NOTIFY_CLICK && msg->param1 == 0) {
            // A fixed header's name is disabled, so only the player's click
            // on an open-able header gets here.
            if (const FrameId check = Check(m_frameId); check && FrameIsEnabled(check) && FrameIsShown(check))
                FrameSendMsg(check, CTLBTN_MSG_CLICK, nullptr, nullptr);
        } else if (msg->notifyCode == CTLTEXTBTN_NOTIFY_TEXT) {
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_NAME, msg->param1, 0);
        }
    }
}

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case UI_CTL_GROUP_HEADER_MSG_IS_OPEN: {
        ASSERTMSG(out, "isOpen");
        // A header without its expand button reports closed.
        const FrameId check = Check(id);
        *static_cast<int32_t *>(out) = check && IsChecked(check);
        return 0;
    }
    case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
        const auto *name = static_cast<const UiCtlGroupHeaderName *>(msg);
        // The caller owns the buffer and must give a capacity of at least one character.
        ASSERTMSG(name && name->text && name->capacity, "decodedName");
        CtlTextBtnGetText(Name(id), name->text, name->capacity);
        return 0;
    }
    // The message pointer carries the new state itself, not an address, and is passed on
    // unchanged.
    case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
        if (const FrameId check = Check(id))
            FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, msg, nullptr);
        return 0;
    case UI_CTL_GROUP_HEADER_MSG_SET_NAME:
        ASSERTMSG(msg, "codedName");
        CtlTextBtnSetCodedText(Name(id), static_cast<const char16_t *>(msg));
        return 0;
    default:
        break;
    }
    // Creation and child notices have no case above; they reach OnCreate and OnNotify through the
    // instance procedure.
    return UiCtlInstanceProc<CUiCtlGroupHeader>(hdr, msg, out);
}
