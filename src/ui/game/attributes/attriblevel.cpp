/*
 * Shows the rank of one attribute as a coloured number with a tooltip, on a panel base class. The
 * create parameter names the agent and attribute; the object keeps both, makes a text child and
 * fills it at once. Later change messages go to the frame procedure, which refreshes the number
 * only when agent and attribute both match.
 */
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliattrib.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/game/agents/gmtipcharattrib.h"

namespace {

constexpr uint32_t LABEL_STYLES = 0xa4000;
constexpr uint32_t LABEL_FORMAT = 0x40;
constexpr uint32_t TEXT_VALUE = 4;
constexpr uint32_t ANCHOR_FRAME = 10;
constexpr uint32_t ANCHOR_TIP = 5;

class CAttribLevel : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The parameter's address lies in the word behind msg. The list builds it as a local
        // variable, so the two numbers are copied out.
        const auto *create =
            reinterpret_cast<const AttribListItemCreateParam *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(create, "msg.createParam");
        m_agent = create->agent;
        m_attrib = create->attrib;
        const FrameId label = FrameCreate(ThisFrame(), LABEL_STYLES, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(LABEL_FORMAT)), nullptr);
        // Needs the label and both members, so it follows them.
        AttribLevelUpdate();
        const GmTipCharAttribCreate tip{m_agent, m_attrib};
        FrameSetTooltip(ThisFrame(), GM_TIP_CHAR_ATTRIB_STYLE_RANK, GmTipCharAttribProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(ThisFrame(), ANCHOR_FRAME, ANCHOR_TIP, {-79, 0});
        FrameRegisterMsg(ThisFrame(), UI_MSG_ATTRIB_CHANGED);
    }
    void OnGetInsets(FrameRect *insets) override { *insets = {0, 1, 0, 1}; }
    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(FrameGetChild(ThisFrame(), ATTRIB_LEVEL_CHILD_TEXT), {0, -1}, {size->width, size->height});
    }
    void AttribLevelUpdate() {
        // The entry is dereferenced right after this, so an agent without state is left alone and
        // the label keeps what it had.
        if (!CharCliAttribHasState(m_agent))
            return;
        const CharCliAttribEntry &e = *CharCliAttribGet(m_agent, m_attrib);
        const uint32_t v = e.value;  // the client keeps it at 0 or more
        const FrameId label = FrameGetChild(ThisFrame(), ATTRIB_LEVEL_CHILD_TEXT);
        CtlTextSetCodedText(label, TextEncode(TEXT_VALUE, TEXT_PARAM_NUM1, v, TEXT_PARAM_NONE));
        // Compares the base with the effective value: base 9 with value 11 takes the bonus colour,
        // and base 9 with value 8 the penalty colour.
        const uint32_t color = e.baseValue > v   ? ATTRIB_LEVEL_COLOR_PENALTY
                               : e.baseValue < v ? ATTRIB_LEVEL_COLOR_BONUS
                                                 : ATTRIB_LEVEL_COLOR_EQUAL;
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    uint32_t m_agent = 0;
    uint32_t m_attrib = 0;
};

}  // namespace

int32_t AttribLevelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlPanelProc;
        return 0;
    }
    if (hdr->msgId == UI_MSG_ATTRIB_CHANGED) {
        const auto *c = static_cast<const CharCliAttribChanged *>(msg);
        // The message may carry no entry, and the frame may have no object; either way it is
        // dropped.
        if (hdr->param && *hdr->param && c && c->entry) {
            auto *self = UiCtlInstancePtr<CAttribLevel>(hdr);
            if (c->agent == self->m_agent && c->entry->id == self->m_attrib)
                self->AttribLevelUpdate();
        }
        return 0;
    }
    return UiCtlInstanceProc<CAttribLevel>(hdr, msg, out);
}
