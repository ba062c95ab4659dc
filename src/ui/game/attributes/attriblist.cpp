/*
 * Lists the attributes of one agent, a row for each, and keeps the set of rows in step with the
 * client. The list has no agent until a message gives it one; a new agent or a change of
 * professions fills it afresh, while other attribute messages add or remove a single row. Rows are
 * keyed by attribute number. Each row creates its buttons, level and name once, and the buttons
 * and level then refresh themselves, so the list deals just with which rows exist.
 */
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliattrib.h"
#include "base/rtl/rtllog.h"
#include "const/constattrib.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/game/agents/gmtipcharattrib.h"

namespace {

constexpr uint32_t VIEW_STYLES = 0x20280;
constexpr uint32_t NAME_STYLES = 0xa0000;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t NAME_FORMAT = 0x40;
constexpr uint32_t ANCHOR_FRAME = 10;
constexpr uint32_t ANCHOR_TIP = 3;
constexpr uint32_t FRAMELIST_MSG_REMOVE = 72;

class CAttribList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(id, VIEW_STYLES, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                        nullptr);
        // The panel look is pushed unless the creator asked for no border.
        if (!FrameTestStyles(id, ATTRIB_LIST_STYLE_NO_BORDER))
            FramePushClass(view, UiCtlPanelProc, 0);
        AttribListFill();
        for (const uint32_t msgId : {UI_MSG_ATTRIB_REMOVED, UI_MSG_ATTRIB_CHANGED, UI_MSG_PROFESSIONS})
            FrameRegisterMsg(id, msgId);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(ThisFrame(), ATTRIB_LIST_CHILD_VIEW), 0x20 | 0x40, &m, nullptr);
    }
    // The list has no size of its own and reports what its view prefers within the given limits.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize s =
            FrameGetPreferredSize(FrameGetChild(ThisFrame(), ATTRIB_LIST_CHILD_VIEW), m->maxWidth, m->maxHeight);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }

    FrameId Rows() const { return AttribListGetRows(ThisFrame()); }
    void AddRow(uint32_t attrib) {
        // This block lives only until AddRow returns, so the row's children must copy what they
        // need while they are being created.
        const AttribListItemCreateParam create{m_agent, attrib};
        CtlFrameListAddItem(Rows(), 0, int32_t(attrib), AttribListItemProc, reinterpret_cast<uintptr_t>(&create));
    }
    void AttribListFill() {
        const FrameId rows = Rows();
        if (!rows)
            return;
        // Sent before the checks below, so it also happens for agent 0 and for an agent without
        // state, after which no rows are added.
        CtlSendMsg70(rows);
        if (!m_agent)
            return;
        // A hero the server has not described yet has no attributes to show.
        if (!CharCliAttribHasState(m_agent)) {
            LogMsgA(2, "Attribute list: agent %u has no attributes", m_agent);
            return;
        }
        uint32_t cursor = 0;
        // The iterator moves the cursor on and returns null at the end; rows are added in its
        // order.
        while (const CharCliAttribEntry *e = CharCliAttribIterate(m_agent, &cursor))
            AddRow(e->id);
    }
    void Notice(uint32_t msgId, const void *msg) {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The first word is the agent in all three messages. With no agent set, nothing is
        // handled.
        if (!words || !m_agent || words[0] != m_agent)
            return;
        switch (msgId) {
        case UI_MSG_ATTRIB_REMOVED:
            FrameSendMsg(Rows(), FRAMELIST_MSG_REMOVE, FrameMsgFromValue(int32_t(words[1])), nullptr);
            break;
        case UI_MSG_ATTRIB_CHANGED: {
            const auto *c = static_cast<const CharCliAttribChanged *>(msg);
            // A change to an attribute that already has a row adds nothing here, as the row's own
            // frames follow the message. The range check matches the one the row asserts when it
            // is created.
            if (c->entry && c->entry->id < CHAR_ATTRIBS && !CtlFrameListGetItemFrameId(Rows(), int32_t(c->entry->id)))
                AddRow(c->entry->id);
            break;
        }
        case UI_MSG_PROFESSIONS:
            // The rows are filled again as a whole, not compared one by one.
            AttribListFill();
            break;
        default:
            break;
        }
    }

    // 0 means that no agent has been chosen.
    uint32_t m_agent = 0;
};

}  // namespace

FrameId AttribListGetRows(FrameId list) {
    const FrameId view = list ? FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

int32_t AttribListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CAttribList *self = hdr->param && *hdr->param ? UiCtlInstancePtr<CAttribList>(hdr) : nullptr;
    switch (hdr->msgId) {
    case ATTRIB_LIST_MSG_AGENT: {
        const auto agent = uint32_t(CtlMsgArg(msg));
        // Sending the same agent again leaves the rows alone and does not build them anew.
        if (self && agent != self->m_agent) {
            self->m_agent = agent;
            self->AttribListFill();
        }
        return 0;
    }
    case UI_MSG_ATTRIB_REMOVED:
    case UI_MSG_ATTRIB_CHANGED:
    case UI_MSG_PROFESSIONS:
        if (self)
            self->Notice(hdr->msgId, msg);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CAttribList>(hdr, msg, out);
}

int32_t AttribListItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // A row keeps no object. Its work is done at creation, and other messages take the default
    // path.
    if (hdr->msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, msg, out);
    const auto *create = reinterpret_cast<const AttribListItemCreateParam *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(create, "msg.createParam");
    ASSERTMSG(create->attrib < CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
    const FrameId id = hdr->frameId;
    const auto param = reinterpret_cast<uintptr_t>(create);
    // The three children get the same parameter address and each reads agent and attribute from it
    // in its own create handler.
    FrameCreate(id, 0, ATTRIB_ROW_CHILD_DEC, AttribBtnDecProc, param, u"BtnDec");
    FrameCreate(id, 0, ATTRIB_ROW_CHILD_INC, AttribBtnIncProc, param, u"BtnInc");
    FrameCreate(id, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, param, u"Level");
    const FrameId name = FrameCreate(id, NAME_STYLES, ATTRIB_ROW_CHILD_NAME, CtlTextProc, 0, u"Name");
    CtlTextSetCodedText(name, TextEncodeId(ConstAttribGetNameId(create->attrib)));
    FrameSetMouseFlags(name, 0x10, 0);
    FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &NAME_COLOR, nullptr);
    FrameSendMsg(name, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(NAME_FORMAT)), nullptr);
    const GmTipCharAttribCreate tip{create->agent, create->attrib};
    FrameSetTooltip(name, 0, GmTipCharAttribProc, &tip, sizeof tip);
    FrameSetTooltipPlacement(name, ANCHOR_FRAME, ANCHOR_TIP, {0, 0});
    // Placement of the children is left to the form, so this procedure has no size handling.
    FrameSetForm(id, ATTRIB_ROW_FORM);
    return FrameDefProc(hdr, msg, out);
}
