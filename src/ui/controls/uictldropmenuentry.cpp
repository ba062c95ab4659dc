/*
 * Runs one row of a drop menu: creation builds an optional leading child and a text label, and
 * enable or hover changes recolour the label and tell the leading child whether the row is lit.
 * Size and measure messages share one layout routine, so the space the entry asks for and the
 * space it fills come from the same arithmetic. The entry stores no state of its own; the enabled
 * and hovered flags are read from the frame system when needed. A release of button 0 over an
 * enabled entry goes to the parent as the chosen notification.
 */
#include "ui/controls/uictldropmenuentry.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/uiservices.h"

namespace {

inline constexpr uint32_t LEAD_STYLES = 0x1300;
inline constexpr uint32_t LABEL_STYLES = 0xa0200;
inline constexpr uint32_t LABEL_FONT_FLAGS = 64;
inline constexpr float SIDE_MARGIN = 2;
inline constexpr float LEAD_GAP = 4;
inline constexpr uint32_t HIGHLIGHT_ART_SET = 0;

using P = FrameMarginsParams;

// The creation parameter is the first pointer-sized word of the create message, so msg must not be
// null.
uintptr_t CreateParam(const void *msg) {
    return *static_cast<const uintptr_t *>(msg);
}

void Refresh(FrameId id) {
    const bool enabled = FrameIsEnabled(id);
    const bool hovered = FrameIsMouseOver(id);
    // Disabled wins over hover: a disabled entry under the mouse keeps the disabled colour, and
    // its leading child is told 0.
    const uint32_t colour = !enabled ? UI_CTL_DROP_MENU_ENTRY_COLOR_DISABLED
                            : hovered ? UI_CTL_DROP_MENU_ENTRY_COLOR_HOVER
                                      : UI_CTL_DROP_MENU_ENTRY_COLOR;
    if (const FrameId label = FrameGetChild(id, UI_CTL_DROP_MENU_ENTRY_CHILD_LABEL))
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    if (const FrameId lead = FrameGetChild(id, UI_CTL_DROP_MENU_ENTRY_CHILD_LEAD))
        FrameSendMsg(lead, UI_CTL_DROP_MENU_ENTRY_LEAD_MSG_LIT,
                     reinterpret_cast<const void *>(uintptr_t(hovered && enabled)), nullptr);
    FrameInvalidate(id);
}

void Create(FrameId id, const UiCtlDropMenuEntryCreate *entry) {
    ASSERTMSG(entry, "msg.createParam");
    if (entry->leadProc)
        FrameCreate(id, LEAD_STYLES, UI_CTL_DROP_MENU_ENTRY_CHILD_LEAD, entry->leadProc, entry->leadParam, nullptr);
    const FrameId label = FrameCreate(id, LABEL_STYLES, UI_CTL_DROP_MENU_ENTRY_CHILD_LABEL, CtlTextProc, 0, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(uintptr_t(LABEL_FONT_FLAGS)),
                 nullptr);
    if (entry->label)
        CtlTextSetCodedText(label, entry->label);
    // Gives the label its first colour, before an enable or hover message has arrived.
    Refresh(id);
}

// Places the children in the width given (their preferred sizes); the
// size taken.
FrameSize Place(FrameId id, float width, float height, bool apply) {
    float x = SIDE_MARGIN;
    // Keeps the right edge from falling left of the margin: a width of 0 gives x = 2 and right =
    // 2, so the room left is 0, not negative.
    const float right = std::max(x, width - SIDE_MARGIN);
    float tallest = 0;
    if (const FrameId lead = FrameGetChild(id, UI_CTL_DROP_MENU_ENTRY_CHILD_LEAD)) {
        const FrameSize s = FrameGetPreferredSize(lead, right - x, height);
        if (apply)
            FrameSetRect(lead, {x, (height - s.h) / 2}, s);
        // With a lead 16 wide, x becomes 2 + 16 + 4 = 22; a label preferring 50 then makes the
        // returned width 22 + 50 + 2 = 74.
        x += s.w + LEAD_GAP;
        tallest = s.h;
    }
    if (const FrameId label = FrameGetChild(id, UI_CTL_DROP_MENU_ENTRY_CHILD_LABEL)) {
        const FrameSize s = FrameGetPreferredSize(label, std::max(0.0f, right - x), height);
        // The label gets all the remaining width and the full height, while the returned size
        // counts only its preferred width.
        if (apply)
            FrameSetRect(label, {x, 0}, {std::max(0.0f, right - x), height});
        x += s.w;
        tallest = std::max(tallest, s.h);
    }
    return {x + SIDE_MARGIN, tallest};
}

}  // namespace

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(id, reinterpret_cast<const UiCtlDropMenuEntryCreate *>(CreateParam(msg)));
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The default handling runs first, so the id is checked again before the children are
        // touched.
        if (FrameIsValid(id))
            Refresh(id);
        return result;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((paint->layers & 1u) && FrameIsMouseOver(id))
            UiArtSetHighlight(id, &paint->frame, 0, HIGHLIGHT_ART_SET, 1, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 2, 0, 2};
        return 0;
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0 && mouse->over != 0 && FrameIsEnabled(id))
            FrameNotifyParent(id, UI_CTL_DROP_MENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Place(id, size->width, size->height, true);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize s = Place(id, m->maxWidth, m->maxHeight, false);
        // A maxWidth of 0 or less sets no limit here; otherwise a wanted 74 against a maxWidth of
        // 60 reports 60. The height is not limited.
        m->size[0] = std::min(s.w, m->maxWidth > 0 ? m->maxWidth : s.w);
        m->size[1] = s.h;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
