/*
 * Runs the dialog that asks which of eight bar slots a newly learned skill should go in, and the
 * window procedure for each slot's icon. OnCreate builds the children from the create parameter,
 * and ReadSlots fills the icons from the controlled character's bar, then again on each bar change
 * for that character. A click on an icon goes through OnNotify to Choose, which records the slot
 * and enables the equip button. Each ending sends one answer: equip sends the slot and destroys
 * the frame, while cancel closes the frame and lets OnQueryClose send "none".
 */
#include "ui/game/skills/gmskplace.h"

#include <cstdio>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmtipskill.h"

namespace {

constexpr uint32_t TIP_ANCHOR_ICON = 12;
constexpr uint32_t TIP_ANCHOR_TIP = 3;
constexpr FramePoint TIP_OFFSET = {-4, -4};
constexpr int32_t SLOT_LAYER_HOVER = 1;
// Sent as uint32_t, so the value that travels is 0xFFFFFFFF, which no slot index from 0 to 7 can
// equal.
constexpr int32_t ANSWER_NONE = -1;

FrameId Text(FrameId parent, int32_t code, uint32_t textId, const char16_t *name) {
    return FrameCreate(parent, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)), name);
}

FrameId Button(FrameId parent, uint32_t style, int32_t code, uint32_t textId, const char16_t *name) {
    return FrameCreate(parent, style, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)), name);
}

class CGmSkPlace : public CUiCtlInstance {
public:
    // The message holds a pointer to the create parameter, hence the double indirection. The skill
    // id is copied into m_skill and the ownership flag is used up here, so nothing reads the
    // parameter after this call.
    void OnCreate(const void *msg) override {
        const auto *param = reinterpret_cast<const GmSkPlaceCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (param && param->skill < SKILLS) {
            m_skill = param->skill;
        } else {
            // A missing parameter or an id at or beyond SKILLS leaves m_skill at 0. The dialog is
            // still built, and the card and marker are then given skill 0.
            LogMsgA(2, "Skill place: no skill or skill %u out of range", param ? param->skill : 0);
        }
        const bool owned = param && param->owned;
        // Index into the two-entry text tables, which put the owned wording first: owned gives 0,
        // not owned gives 1.
        const uint32_t form = owned ? 0 : 1;
        const uint32_t controlled = CharCliAgentGetControlled();

        FrameSetTextStyle(Text(id, GM_SK_PLACE_CHILD_TITLE, GM_SK_PLACE_TEXT_TITLE, u"TxtTitle"),
                          GM_SK_PLACE_TEXT_STYLE_TITLE);
        Text(id, GM_SK_PLACE_CHILD_LEARNED, GM_SK_PLACE_TEXT_LEARNED[form], u"TxtLearned");
        const FrameId card = FrameCreate(id, 0, GM_SK_PLACE_CHILD_CARD, GmCtlSkillCardProc, 0, u"SkillInfo");
        FramePushClass(card, UiCtlPanelProc, 0);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_AGENT, FrameMsgFromValue(controlled), nullptr);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SKILL, FrameMsgFromValue(m_skill), nullptr);
        Text(id, GM_SK_PLACE_CHILD_NO_ROOM, GM_SK_PLACE_TEXT_NO_ROOM[form], u"TxtNoRoom");
        if (owned)
            Text(id, GM_SK_PLACE_CHILD_LATER, GM_SK_PLACE_TEXT_LATER, u"TxtLater");
        const FrameId equip =
            Button(id, GM_SK_PLACE_EQUIP_STYLE, GM_SK_PLACE_CHILD_EQUIP, GM_SK_PLACE_TEXT_EQUIP[form], u"BtnEquip");
        // Stays off until Choose turns it on, so there is a slot to send by the time equip can be
        // pressed.
        FrameEnable(equip, 0);
        Button(id, 0, GM_SK_PLACE_CHILD_CANCEL, GM_SK_PLACE_TEXT_CANCEL[form], u"BtnCancel");
        const FrameId border = FrameCreate(id, 0, GM_SK_PLACE_CHILD_BORDER, UiCtlPanelProc, 0, u"IconBorder");
        FrameSetMouseFlags(border, 0, ~0u);
        const FrameId marker = FrameCreate(id, 0, GM_SK_PLACE_CHILD_MARKER, GmCtlSkillImageProc, 0, nullptr);
        FrameSendMsg(marker, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(m_skill), nullptr);
        // The marker has no position until a slot is chosen; Choose places it and then shows it.
        FrameShow(marker, 0);
        for (uint32_t i = 0; i < GM_SK_PLACE_SLOTS; ++i) {
            char16_t name[16];
            char narrow[16];
            const int n = std::snprintf(narrow, sizeof(narrow), "SkillIcon%u", i + 1);
            // Widens the ASCII name one character at a time. Running to c <= n copies the
            // terminator too; the longest name, "SkillIcon8", takes 11 of the 16 elements.
            for (int c = 0; c <= n; ++c)
                name[c] = char16_t(narrow[c]);
            FrameCreate(id, 0, GM_SK_PLACE_CHILD_SLOT_FIRST + int32_t(i), GmSkillSlotIconProc, 0, name);
        }
        // Has to follow the loop above, because ReadSlots finds the icons by their child codes.
        ReadSlots();
        FrameSetForm(id, owned ? GM_SK_PLACE_FORM_OWNED : GM_SK_PLACE_FORM_NOT_OWNED);
        FrameRegisterMsg(id, UI_MSG_SKILLBAR_CHANGED);
    }

    // Reached through FrameClose, whether from the cancel button or the window's own close. The
    // equip path must not come through here, or the server would get "none" after the chosen slot.
    void OnQueryClose(int32_t *) override { CharCliSkillPlaceSend67(uint32_t(ANSWER_NONE)); }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        // Slot icons hold codes 9 to 16, so subtracting the first code gives a slot from 0 to 7.
        // They report a plain frame click rather than a button click, which is why they are
        // handled before the button filter below.
        if (n->childCode >= GM_SK_PLACE_CHILD_SLOT_FIRST &&
            n->childCode < GM_SK_PLACE_CHILD_SLOT_FIRST + int32_t(GM_SK_PLACE_SLOTS)) {
            if (n->notifyCode == FRAME_NOTIFY_CLICK)
                Choose(n->childCode - GM_SK_PLACE_CHILD_SLOT_FIRST);
            return;
        }
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        if (n->childCode == GM_SK_PLACE_CHILD_EQUIP) {
            // The button is off until a slot is chosen; a click that came
            // anyway answers nothing yet.
            if (m_chosen < 0)
                return;
            CharCliSkillPlaceSend67(uint32_t(m_chosen));
            // Destroys instead of closing, since the answer has already gone out and OnQueryClose
            // would send a second one.
            FrameDestroy(id);
        } else if (n->childCode == GM_SK_PLACE_CHILD_CANCEL) {
            FrameClose(id);
        }
    }

    // The first word of the message is the agent whose bar changed. Changes for other agents are
    // ignored, as is any change while no character is controlled.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_SKILLBAR_CHANGED || !msg)
            return;
        const uint32_t controlled = CharCliAgentGetControlled();
        if (controlled && *static_cast<const uint32_t *>(msg) == controlled)
            ReadSlots();
    }

private:
    FrameId Slot(int32_t i) const { return FrameGetChild(ThisFrame(), GM_SK_PLACE_CHILD_SLOT_FIRST + i); }

    // Sends every slot its skill, including 0 for an empty one, so an icon whose skill has left
    // the bar loses its old image and tooltip. With no controlled character all eight slots are
    // emptied.
    void ReadSlots() {
        const uint32_t controlled = CharCliAgentGetControlled();
        for (uint32_t i = 0; i < GM_SK_PLACE_SLOTS; ++i) {
            uint32_t skill = 0, copy = 0;
            if (controlled)
                CharCliSkillbarGetSkill(controlled, i, &skill, &copy);
            FrameSendMsg(Slot(int32_t(i)), GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(skill), nullptr);
        }
    }

    // Moves the selection to another slot. m_chosen is written last because the old value is still
    // needed to unmark the previous icon: going from 2 to 5 marks 5, moves the marker, unmarks 2
    // and then stores 5.
    void Choose(int32_t slot) {
        if (slot == m_chosen)
            return;
        const FrameId id = ThisFrame();
        const FrameId icon = Slot(slot);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SELECTED, FrameMsgFromValue(1), nullptr);
        const FrameRect r = FrameGetFrameRect(icon), client = FrameGetClientRect(id);
        const FrameId marker = FrameGetChild(id, GM_SK_PLACE_CHILD_MARKER);
        // Frame rectangles share the dialog's parent space while the marker is placed relative to
        // the client area, so the client origin is subtracted. With y growing upwards, a slot at
        // x0 150, y1 170 and a client origin of 110, 105 put the marker at 40, 67, the same size
        // as the slot.
        FrameSetRect(marker, {r.x0 - client.x0, r.y1 - client.y0 + GM_SK_PLACE_MARKER_GAP},
                     {r.x1 - r.x0, r.y1 - r.y0});
        FrameShow(marker, 1);
        if (m_chosen >= 0)
            FrameSendMsg(Slot(m_chosen), GM_CTL_SKILL_IMAGE_MSG_SELECTED, FrameMsgFromValue(0), nullptr);
        FrameEnable(FrameGetChild(id, GM_SK_PLACE_CHILD_EQUIP), 1);
        m_chosen = slot;
    }

    // Chosen slot, 0 to 7, or -1 before the first choice.
    int32_t m_chosen = -1;
    uint32_t m_skill = 0;
};

}  // namespace

// Names the default dialog procedure as the base class and hands every other message to the
// CGmSkPlace instance.
int32_t GmSkillPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return UiCtlInstanceBroadcastProc<CGmSkPlace>(hdr, msg, out);
}

// Extends the skill image procedure. Apart from the base class query and the enlarged paint, each
// message is passed on unchanged after the extra work, so the base image still sees the skill and
// mouse messages.
int32_t GmSkillSlotIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = GmCtlSkillImageProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetTooltipPlacement(id, TIP_ANCHOR_ICON, TIP_ANCHOR_TIP, TIP_OFFSET);
        break;
    case FRAME_MSG_MOUSE_OVER:
        FrameSetLayer(id, FrameMsgValue(msg) ? SLOT_LAYER_HOVER : 0);
        // The painted size depends on the mouse state, so a change in either direction needs a
        // repaint.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_PAINT:
        if (FrameIsMouseOver(id) && msg) {
            // Works on a copy because the incoming message is const. Only the client rectangle
            // grows: a 40 wide icon gets 4 on each side and is drawn 48 wide.
            FrameMsgPaint grown = *static_cast<const FrameMsgPaint *>(msg);
            const float dx = grown.width * GM_SK_SLOT_ICON_HOVER_GROWTH;
            const float dy = grown.height * GM_SK_SLOT_ICON_HOVER_GROWTH;
            grown.client = {grown.client.x0 - dx, grown.client.y0 - dy, grown.client.x1 + dx, grown.client.y1 + dy};
            return FrameDefProc(hdr, &grown, out);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SKILL: {
        // The message pointer is itself the skill id, not the address of one; 0 means an empty
        // slot and removes the tooltip.
        const uint32_t skill = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (skill) {
            const TipSkillMsgCreate tip{skill, 0, GM_TIP_SKILL_POWER_AGENT, CharCliAgentGetControlled(), 0};
            FrameSetTooltip(id, 0, GmTipSkillProc, &tip, sizeof(tip));
        } else {
            FrameClearTooltip(id);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
