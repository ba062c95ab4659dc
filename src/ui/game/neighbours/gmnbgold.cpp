/*
 * Keeps an amount and its upper limit for each gold edit frame and tells the parent when either
 * changes. Typed text arrives as a child notification, is parsed and goes through SetAmount. A
 * change of the carried gold goes through SetMaximum, which may lower the amount in turn. The
 * state lives in a map from creation to destruction of the frame.
 */
#include "ui/game/neighbours/gmnbgold.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "main/neighbours/nbrecord.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t MINIMUM = 1;
constexpr int32_t CHILD_EDIT = 0;
constexpr uint32_t EDIT_STYLE = CTL_EDIT_STYLE_NUMERIC;
// Ten digits are enough for the largest 32-bit amount, 4294967295.
constexpr uint32_t EDIT_CHARS = 10;

struct GoldEdit {
    uint32_t amount;
    uint32_t maximum;
    bool follows;
};

std::map<FrameId, GoldEdit> s_edits;

// The pointer stays good while other frames come and go, since map entries do not move, but it
// dies with this frame's entry. An unknown frame gets a new zeroed entry.
GoldEdit *Get(FrameId frameId) {
    return &s_edits[frameId];
}

void ShowAmount(FrameId frameId, uint32_t amount) {
    // Zero is shown as an empty field.
    const std::string digits = amount ? std::to_string(amount) : std::string();
    const std::u16string text(digits.begin(), digits.end());
    CtlEditSetText(FrameGetChild(frameId, CHILD_EDIT), text.c_str());
}

// Limits the amount first, so the comparison and the notification use the limited value: with a
// maximum of 50 and an amount of 20, asking for 80 stores and reports 50. Asking for 90 next
// changes nothing and sends nothing. Typing passes show as false so that the text is not rewritten
// under the player.
void SetAmount(FrameId frameId, GoldEdit *edit, uint32_t amount, bool show) {
    amount = std::min(amount, edit->maximum);
    if (show)
        ShowAmount(frameId, amount);
    if (amount == edit->amount)
        return;
    edit->amount = amount;
    FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_AMOUNT, intptr_t(amount), 0);
}

void SetMaximum(FrameId frameId, GoldEdit *edit, uint32_t maximum) {
    if (maximum == edit->maximum)
        return;
    edit->maximum = maximum;
    FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, intptr_t(maximum), 0);
    // The parent may destroy the frame while handling the notification, which erases the entry
    // edit points to, so it must not be read again until this check passes.
    if (!FrameIsValid(frameId))
        return;
    if (maximum < MINIMUM) {
        FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM, 0, 0);
        return;
    }
    // When the maximum drops from 100 to 50 with an amount of 80, the parent hears of the maximum
    // 50 first, then of the amount 50.
    if (edit->amount > maximum)
        SetAmount(frameId, edit, maximum, true);
}

uint32_t StyleMaximum(uint32_t styles) {
    return (styles & GM_GOLD_EDIT_STYLE_CARRIED) ? ItemCliGetGold() : ItemCliGetGoldStorage();
}

// Reads leading digits and stops at the first other character, so empty text gives 0. The loop
// also stops once the value passes 32 bits: 4294967296 ends as 4294967295, and the 64-bit sum
// cannot overflow.
uint32_t Parse(const char16_t *text) {
    uint64_t value = 0;
    for (; *text >= u'0' && *text <= u'9' && value <= 0xFFFFFFFFu; ++text)
        value = value * 10 + uint32_t(*text - u'0');
    return uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

int32_t GmGoldEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const bool follows = (hdr->styles & GM_GOLD_EDIT_STYLE_CARRIED) != 0;
        // The entry is made before the child edit, so that a notification from the child would
        // find its limits in place.
        s_edits[id] = GoldEdit{0, StyleMaximum(hdr->styles), follows};
        // The mask keeps the three gold style bits, 0x1000, 0x2000 and 0x4000.
        NbRecord("GoldEdit create(0x%x)", hdr->styles & 0x7000);
        const FrameId edit = FrameCreate(id, EDIT_STYLE, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxCount(edit, EDIT_CHARS);
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        s_edits.erase(id);
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameSetRect(FrameGetChild(id, CHILD_EDIT), {0, 0}, {size->width, size->height});
        return 0;
    }
    case FRAME_MSG_FOCUS:
        if (FrameMsgValue(msg) == 1) {
            FrameSetFocus(FrameGetChild(id, CHILD_EDIT));
            return 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == CHILD_EDIT && n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            char16_t text[EDIT_CHARS + 1];
            CtlEditGetText(n->childId, text, EDIT_CHARS + 1);
            SetAmount(id, Get(id), Parse(text), false);
        }
        return 0;
    }
    case GM_GOLD_EDIT_MSG_FREEZE:
        NbRecord("GoldEdit msg 70");
        Get(id)->follows = false;
        return 0;
    case GM_GOLD_EDIT_MSG_GET_AMOUNT:
        if (out)
            *static_cast<uint32_t *>(out) = Get(id)->amount;
        return 0;
    case GM_GOLD_EDIT_MSG_SET_MAX: {
        GoldEdit *edit = Get(id);
        SetAmount(id, edit, std::max(edit->maximum, MINIMUM), true);
        return 0;
    }
    case UI_MSG_ITEM_GOLD:
        // After the freeze message, or without the carried style, changes of the carried gold are
        // ignored.
        if (Get(id)->follows)
            SetMaximum(id, Get(id), ItemCliGetGold());
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmNbGoldEditType(FrameId frameId, uint32_t amount) {
    SetAmount(frameId, Get(frameId), amount, true);
}

void GmNbGoldEditSetMaximum(FrameId frameId, uint32_t maximum) {
    SetMaximum(frameId, Get(frameId), maximum);
}

uint32_t GmNbGoldEditGetMaximum(FrameId frameId) {
    return Get(frameId)->maximum;
}
