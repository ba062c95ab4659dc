// The chat window's edit-box class (keys to the chat frame, the text in the
// chat frame's colour, the tip beside the box) and its channel filters.
#include "base/os/exe/errdump/ederror.h"
#include "chat/ctapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/chat/gmchat.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t TIP_STYLE = 0x120;
constexpr float TIP_MAX_WIDTH = 400;
constexpr float TIP_MAX_HEIGHT = 400;
constexpr uint32_t FILTERS = 6;

// One checkbox: its channel and the caption's text id for players and for observers.
struct ChatFilter {
    uint32_t commType;
    uint32_t text;
    uint32_t observerText;
};
// A row's index is also the button's child code and its column from the left, so reordering rows
// moves the buttons. Only channel 11 has a different caption for observers, 719 instead of 720.
constexpr ChatFilter CHAT_FILTERS[FILTERS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// Beside the edit, towards the centre of the screen.
void PlaceTip(FrameId edit) {
    const FrameId tip = FrameGetChild(edit, GM_CHAT_EDIT_CHILD_TIP);
    if (!tip)
        return;
    const FrameRect rect = FrameGetFrameRect(edit);
    const FrameSize root = FrameGetRootSize();
    const FrameSize size = FrameGetPreferredSize(tip, TIP_MAX_WIDTH, TIP_MAX_HEIGHT);
    // The tip is a child of the edit, so its position counts from the edit's own corner. With a
    // root 1000 wide and an edit from x 100 to 300, the centre 200 lies left of 500 and the tip
    // starts at x 200, the edit's right edge. On the other half it starts at minus its own width
    // and so ends at the left edge.
    const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    const bool right = (rect.x0 + rect.x1) * 0.5f < root.w * 0.5f;
    const bool above = (rect.y0 + rect.y1) * 0.5f < root.h * 0.5f;  // y grows upwards
    FrameSetRect(tip, {right ? width : -size.w, above ? height : -size.h}, size);
}

// The old tip goes first, because the new one takes the same child code. Zero and
// GM_CHAT_TEXT_NO_TIP both just remove it.
void SetTip(FrameId edit, uint32_t textId) {
    if (const FrameId old = FrameGetChild(edit, GM_CHAT_EDIT_CHILD_TIP))
        FrameDestroy(old);
    if (!textId || textId == GM_CHAT_TEXT_NO_TIP)
        return;
    FrameCreate(edit, TIP_STYLE, GM_CHAT_EDIT_CHILD_TIP, UiTipProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)),
                nullptr);
    // Placed at once, since otherwise the position is set only when the edit changes size.
    PlaceTip(edit);
}

}  // namespace

int32_t GmChatEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        // The parent sees the key before the edit does. Its handler may destroy this frame, hence
        // the check before the default procedure touches it.
        FrameNotifyParent(id, GM_CHAT_EDIT_NOTIFY_KEY, reinterpret_cast<intptr_t>(msg), 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_SIZE:
        PlaceTip(id);
        break;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const auto *t = static_cast<const FrameTextMsg *>(msg);
        uint32_t colour = UI_CTL_COLOR_ITEM;
        // The parent answers by writing through the pointer during the call; if it writes nothing,
        // the item colour set above stands.
        FrameNotifyParent(id, GM_CHAT_EDIT_NOTIFY_COLOUR, reinterpret_cast<intptr_t>(&colour), 0);
        if (!FrameIsValid(id))
            return 0;
        // Tested after the parent's answer, so the disabled colour wins over the channel's.
        if (!FrameIsEnabled(id))
            colour = UI_CTL_COLOR_DISABLED;
        FrameContentAddText(id, t->text, t->length, &t->rect, t->layoutFlags, FRAME_TEXT_STYLE_DEFAULT, t->fontFlags,
                            colour, t->params, static_cast<TArray<HGrModel> *>(t->modelArray), UI_CTL_TEXT_LAYER);
        return 0;
    }
    case GM_CHAT_EDIT_MSG_REFRESH:
        FrameInvalidate(id);
        return 0;
    case GM_CHAT_EDIT_MSG_TIP:
        SetTip(id, uint32_t(FrameMsgValue(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// A row of checkboxes over the channel flags. The flags mean "hidden" while a check means "shown",
// so the value is inverted both when a button is created and when it is clicked.
int32_t GmChatFiltersProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Read once: the captions stay as chosen at creation.
        const bool observing = MissionCliIsObserver();
        for (uint32_t i = FILTERS; i-- > 0;) {
            const ChatFilter &filter = CHAT_FILTERS[i];
            const char16_t *caption = TextEncodeId(observing ? filter.observerText : filter.text);
            const FrameId button = FrameCreate(id, CTLBTN_STYLE_CHECKBOX, int32_t(i), UiCtlBtnProc,
                                               reinterpret_cast<uintptr_t>(caption), nullptr);
            if (button)
                FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED,
                             FrameMsgFromValue(ChatLogIsChannelHidden(filter.commType) ? 0 : 1), nullptr);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // Equal columns: a width of 600 gives 100 each, and button 2 starts at x 200.
        const float width = size->width / float(FILTERS);
        for (uint32_t i = 0; i < FILTERS; ++i)
            if (const FrameId button = FrameGetChild(id, int32_t(i)))
                FrameSetRect(button, {width * float(i), 0}, {width, size->height});
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *note = static_cast<const FrameMsgNotify *>(msg);
        if (note->notifyCode != CTLBTN_NOTIFY_CHECKED && note->notifyCode != CTLBTN_NOTIFY_UNCHECKED)
            break;
        // The child code is signed and indexes the table below; the negative test has to come
        // before the cast.
        if (note->childCode < 0 || uint32_t(note->childCode) >= FILTERS)
            break;
        // PREF_FLAGS stands for a channel without a flag of its own, so each channel in
        // CHAT_FILTERS needs one.
        const uint32_t pref = ChatLogChannelPref(CHAT_FILTERS[note->childCode].commType);
        ASSERTMSG(pref != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
        PrefSetFlag(pref, note->notifyCode == CTLBTN_NOTIFY_CHECKED ? 0 : 1);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
