/*
 * Shows a two-bit field of the character's display flags as a state in a drop menu and asks for
 * other bits when the player picks another entry. The flags are read on creation and again from
 * each stats notice that touches the control's bits; Refresh turns them into a state, passes it to
 * the menu and rebuilds the tooltip. A pick only sends a request: the shown state stays as it was
 * until a notice brings the new flags. The option table drives both directions, flags to state and
 * state to flags.
 */
#include "ui/game/inventory/invvisibility.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uitip.h"

// Each row has a mask, four state and bits pairs in menu order, and a title text. The pairs cover
// the four values of the two masked bits without duplicates, so a valid index finds a state for
// whatever flags it is given.
const InvVisIndex INV_VIS_INDEXES[INV_VIS_CONTROLS] = {
    {0x3, {{0, 0x3}, {2, 0x1}, {5, 0x2}, {6, 0}}, 810},
    {0xC, {{0, 0xC}, {2, 0x4}, {4, 0x8}, {3, 0}}, 811},
    {0x30, {{1, 0x30}, {2, 0x10}, {4, 0x20}, {3, 0}}, 89052},
    {0xC0, {{1, 0xC0}, {2, 0x40}, {4, 0x80}, {3, 0}}, 89053},
};
// Indexed by state. State 7 is one past the end, so a reader must test for it first.
const uint32_t INV_VIS_STATE_TEXTS[INV_VIS_STATE_NONE] = {812, 89054, 813, 816, 814, 815, 817};

namespace {

constexpr uint32_t MENU_STYLES = 0x280;
constexpr uint32_t TIP_FRAME_ANCHOR = 10, TIP_TIP_ANCHOR = 5;

// An m_index equal to INV_VIS_CONTROLS marks a control created with a bad index: it has no menu,
// ignores notices and reports state 7.
class CInvVisibility : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The message points at the create param, and the param is the index itself rather than an
        // address.
        m_index = uint32_t(*static_cast<const uintptr_t *>(msg));
        if (m_index >= INV_VIS_CONTROLS) {
            LogMsgA(2, "Visibility control: index %u out of range", m_index);
            m_index = INV_VIS_CONTROLS;
            return;
        }
        // Static, because its address is handed on as the draw param and must stay valid after
        // this call returns.
        static const uint32_t s_none = INV_VIS_STATE_NONE;
        const UiCtlDropMenuCreate button{InvVisibilityDrawProc, reinterpret_cast<uintptr_t>(&s_none)};
        FrameCreate(id, MENU_STYLES, INV_VIS_CHILD_MENU, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&button),
                    nullptr);
        FrameRegisterMsg(id, UI_MSG_STATS_VIS);
        // Comes after the menu is created, since Refresh sends the state to that child.
        Refresh(CharCliGetEquipDisplayFlags());
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (m_index >= INV_VIS_CONTROLS || n->childCode != INV_VIS_CHILD_MENU)
            return;
        const InvVisIndex &vis = INV_VIS_INDEXES[m_index];
        if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            // The list is rebuilt at each opening; without the clear the four entries would pile
            // up.
            FrameSendMsg(n->childId, UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
            for (const InvVisOption &option : vis.options) {
                const UiCtlDropMenuEntryCreate entry{option.state, InvVisibilityDrawProc,
                                                     reinterpret_cast<uintptr_t>(&option.state),
                                                     TextEncodeId(INV_VIS_STATE_TEXTS[option.state])};
                FrameSendMsg(n->childId, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
            }
        } else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            const uint32_t state = uint32_t(n->param1);
            if (state == m_state)
                return;
            // Maps the state back to bits. For index 2, state 4 requests bits 0x20 under mask
            // 0x30; a state that is not among the options sends nothing.
            for (const InvVisOption &option : vis.options)
                if (option.state == state) {
                    CharCliSetEquipDisplayFlags(option.bits & vis.mask, vis.mask);
                    return;
                }
        }
    }
    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = INV_VIS_SIDE;
        measure->size[1] = INV_VIS_SIDE;
    }
    int32_t Message(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_STATS_VIS)
            return 0;
        const auto *words = static_cast<const uint32_t *>(msg);
        // The first word holds the bits the notice announces, the second the flags. A notice with
        // 0xC does not reach the control with mask 0x3, even if the second word differs in those
        // bits.
        if (words && m_index < INV_VIS_CONTROLS && (words[0] & INV_VIS_INDEXES[m_index].mask))
            Refresh(words[1]);
        return 1;
    }
    uint32_t State() const { return m_state; }

private:
    // Needs a valid m_index, as the table is read below without a check; both callers make sure of
    // it.
    void Refresh(uint32_t flags) {
        const FrameId id = ThisFrame();
        m_state = InvVisibilityStateOf(m_index, flags);
        FrameSendMsg(FrameGetChild(id, INV_VIS_CHILD_MENU), UI_CTL_DROP_MENU_MSG_SET_VALUE, FrameMsgFromValue(int32_t(m_state)),
                     nullptr);
        // State 7 has no name: an empty literal stands in.
        const bool named = m_state < INV_VIS_STATE_NONE;
        const char16_t *tip = TextEncode(INV_VIS_INDEXES[m_index].titleText, named ? TEXT_PARAM_CODED1 : TEXT_PARAM_STR1,
                                         named ? TextEncodeId(INV_VIS_STATE_TEXTS[m_state]) : u"", TEXT_PARAM_NONE);
        // The size is in bytes and includes the terminator: a tip of 10 characters gives 22.
        FrameSetTooltip(id, 0, UiTipProc, tip, uint32_t((StrLen(tip) + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(id, TIP_FRAME_ANCHOR, TIP_TIP_ANCHOR, {0, 0});
    }

    uint32_t m_index = INV_VIS_CONTROLS;
    uint32_t m_state = INV_VIS_STATE_NONE;
};

}  // namespace

uint32_t InvVisibilityStateOf(uint32_t index, uint32_t flags) {
    if (index >= INV_VIS_CONTROLS)
        return INV_VIS_STATE_NONE;
    const InvVisIndex &vis = INV_VIS_INDEXES[index];
    for (const InvVisOption &option : vis.options)
        if (option.bits == (flags & vis.mask))
            return option.state;
    return INV_VIS_STATE_NONE;
}

// The states group by their bits in the table: 3 and 6 are both bits clear, 4 and 5 the upper bit
// alone, 2 the lower bit alone. States 0 and 1, both bits set, share picture 0 with unknown
// states.
uint32_t InvVisibilityIconOf(uint32_t state) {
    switch (state) {
    case 2:
        return 2;
    case 3:
    case 6:
        return 6;
    case 4:
    case 5:
        return 4;
    default:
        return 0;
    }
}

uint32_t InvVisibilityGetState(FrameId control) {
    // Preset, so that a control that writes no answer reads as having no state.
    uint32_t state = INV_VIS_STATE_NONE;
    FrameSendMsg(control, INV_VIS_MSG_GET_STATE, nullptr, &state);
    return state;
}

int32_t InvVisibilityDrawProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The pictures come from the toggle's skin; the entry keeps the toggle's
    // behaviour.
    return UiCtlToggleProc(hdr, msg, out);
}

int32_t InvVisibilityProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Creation and destruction bypass the object and go straight to UiCtlInstanceProc; for other
    // messages the param slot must already hold an object.
    if (hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_DESTROY) {
        auto *self = UiCtlInstancePtr<CInvVisibility>(hdr);
        if (hdr->msgId == INV_VIS_MSG_GET_STATE) {
            if (out)
                *static_cast<uint32_t *>(out) = self->State();
            return 0;
        }
        if (self->Message(hdr->msgId, msg))
            return 0;
    }
    return UiCtlInstanceProc<CInvVisibility>(hdr, msg, out);
}
