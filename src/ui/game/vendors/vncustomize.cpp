#include "ui/game/vendors/vncustomize.h"

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20000;
constexpr uint32_t BUTTON_STYLE_OFF = 0x20002;
constexpr uint32_t HELP_STYLE = 0x40000;
constexpr uint32_t DETAIL_STYLE = 0x1001;
constexpr uint32_t ROW_GOLD_STYLE = 0x20000;
constexpr uint32_t ROW_CUSTOMIZED_STYLE = 0x28000;
constexpr int32_t ROW_CUSTOMIZED_TEXT_STYLE = 2;

constexpr const char16_t *FORM_PAGE = u"VnCustomize";
constexpr const char16_t *FORM_ROW = u"VnCustomize-Item";
constexpr const char16_t *FORM_ROW_DETAIL = u"VnCustomize-Item-Detail";

// ---------------------------------------------------------- customizer row

struct VnCustomizeRow : VnItem {
    VnCustomizeRow(FrameId frame, bool isDetail) : VnItem(frame), detail(isDetail) {}

    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        if (newItem)
            Look();
    }

    void Look() {
        const bool customized = itemId && VnCustomizeIsCustomized(itemId);
        const uint32_t color = customized ? VN_CUSTOMIZE_COLOR_CUSTOMIZED : VN_CUSTOMIZE_COLOR_NAME;
        FrameSendMsg(FrameGetChild(frame, VN_ITEM_CHILD_NAME), CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
        if (const FrameId mark = FrameGetChild(frame, VN_CUSTOMIZE_ROW_CHILD_CUSTOMIZED)) {
            if (customized)
                CtlTextSetCodedText(mark, TextEncodeId(VN_CUSTOMIZE_TEXT_CUSTOMIZED));
            FrameShow(mark, customized);
        }
        Allowed(true);
    }

    // Whether the shown item can be customized now: held, paid for, plain.
    void Allowed(bool force) {
        const bool valid = itemId && ItemCliValidate(itemId);
        const uint32_t now =
            valid && ItemCliGetGold() >= price && ItemCliItemIsPlainSingle(itemId) && !VnCustomizeIsCustomized(itemId);
        if (now == allowed && !force)
            return;
        allowed = now;
        if (detail)
            FrameNotifyParent(frame, VN_CUSTOMIZE_ROW_NOTIFY_ALLOWED, intptr_t(now), 0);
    }

    bool detail;
    uint32_t allowed = 0;
    uint32_t price = 0;
};

VnCustomizeRow *RowOf(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? static_cast<VnCustomizeRow *>(VnItemFromHdr(hdr)) : nullptr;
}

// ------------------------------------------------------------------- page

class CVnCustomize : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_CUSTOMIZE);
        m_price = uint32_t(desc.value);
        const FrameId id = ThisFrame();
        const FrameId help = FrameCreate(id, HELP_STYLE, VN_CUSTOMIZE_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
        CtlTextSetCodedText(help, TextEncodeId(VN_CUSTOMIZE_TEXT_HELP));
        const uint32_t none = 0;
        const FrameId detail = FrameCreate(id, DETAIL_STYLE, VN_CUSTOMIZE_CHILD_DETAIL, VnCustomizeRowProc,
                                           reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
        FrameShow(detail, 0);
        FrameEnable(FrameCreate(id, BUTTON_STYLE_OFF, VN_CUSTOMIZE_CHILD_CUSTOMIZE, UiCtlBtnProc,
                                TextEncodeIdParam(VN_CUSTOMIZE_TEXT_CUSTOMIZE), u"BtnCustomize"),
                    0);
        FrameCreate(id, BUTTON_STYLE, VN_CUSTOMIZE_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        const VnPlayerInventoryCreate picker{VN_CUSTOMIZE_BAG_SELECT_STYLE, VnCustomizeFilter, 0, VnCustomizeRowProc};
        FrameCreate(id, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&picker),
                    u"PlayerInventory");
        FrameSetForm(id, FORM_PAGE);
        VnTransactionRegister(id);
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        // The picker selected its first item before the detail row existed.
        if (m_pendingItem)
            Select(m_pendingItem);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_CUSTOMIZE_CHILD_INVENTORY:
            if (n->notifyCode == VN_INV_NOTIFY_SELECTED) {
                const uint32_t item = n->param1 ? *reinterpret_cast<const uint32_t *>(n->param1) : 0;
                if (!Child(VN_CUSTOMIZE_CHILD_DETAIL))
                    m_pendingItem = item;
                else
                    Select(item);
            } else if (n->notifyCode == VN_INV_NOTIFY_ACTIVATE && n->param1 && uint32_t(n->param1) == m_selected &&
                       FrameIsEnabled(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE))) {
                Customize();
            }
            break;
        case VN_CUSTOMIZE_CHILD_DETAIL:
            if (n->notifyCode == VN_CUSTOMIZE_ROW_NOTIFY_ALLOWED) {
                m_allowed = n->param1 != 0;
                RefreshButton();
            }
            break;
        case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
            if (n->notifyCode == VN_NOTIFY_PRESSED)
                Customize();
            break;
        case VN_CUSTOMIZE_CHILD_EXIT:
            if (n->notifyCode == VN_NOTIFY_PRESSED)
                VnPageClose(ThisFrame());
            break;
        default:
            break;
        }
    }

    bool Message(uint32_t msgId, const void *msg, void *, int32_t *result) {
        if (msgId != VN_MSG_TRANSACTION_FAILED && msgId != VN_MSG_TRANSACTION_DONE)
            return false;
        uint32_t error = 0;
        const VnAnswer answer = VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_CUSTOMIZE, &m_flags,
                                                        VN_CUSTOMIZE_PAGE_FLAG_ISSUED, &error);
        if (answer == VN_ANSWER_FAILED)
            VnTransactionShowError(ThisFrame(), VN_CUSTOMIZE_CHILD_MSGBOX, CHAR_TRANSACTION_CUSTOMIZE, error);
        else if (answer == VN_ANSWER_DONE)
            VnPlaySound(VN_SOUND_CUSTOMIZE);
        if (answer != VN_ANSWER_NONE)
            RefreshButton();
        *result = 1;
        return true;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void RefreshButton() {
        const bool issued = (m_flags & VN_CUSTOMIZE_PAGE_FLAG_ISSUED) != 0;
        FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), int32_t(m_allowed && m_selected && !issued));
    }

    void Select(uint32_t item) {
        const FrameId detail = Child(VN_CUSTOMIZE_CHILD_DETAIL);
        if (item && ItemCliValidate(item)) {
            m_selected = item;
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            CtlSendMsgValue(detail, VN_CUSTOMIZE_ROW_MSG_PRICE, m_price);
            FrameShow(detail, 1);
            RefreshButton();
            return;
        }
        CtlSendMsg72(detail);
        FrameShow(detail, 0);
        m_selected = 0;
        m_allowed = false;
        FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), 0);
    }

    void Customize() {
        if (!m_selected || (m_flags & VN_CUSTOMIZE_PAGE_FLAG_ISSUED)) {
            LogMsgA(2, "Customizer: nothing to customize");
            return;
        }
        const uint32_t item = m_selected;
        const CharCmdVendor vendor{CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, &item, nullptr, 0, 0, nullptr, 0, nullptr};
        const CharCmdResult sent = CharCliVendorTransact(vendor);
        if (sent != CHAR_CMD_SENT) {
            LogMsgA(2, "Customizer: customization of item %u not sent (%u)", item, uint32_t(sent));
            return;
        }
        VnTransactionIssue(&m_flags, VN_CUSTOMIZE_PAGE_FLAG_ISSUED, Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    }

    uint32_t m_price = 0;
    uint32_t m_flags = 0;
    uint32_t m_selected = 0;
    uint32_t m_pendingItem = 0;
    bool m_allowed = false;
};

}  // namespace

bool VnCustomizeIsCustomized(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && ItemCliItemIsDetailHigh(itemId) && ItemCliItemHasExtraLine(itemId);
}

uint32_t VnCustomizeFilter(uint32_t itemId, uint32_t) {
    if (!itemId || !ItemCliValidate(itemId))
        return 1;
    if (!(ItemCliGetItemData(itemId)->flags & VN_CUSTOMIZE_ITEM_FLAG_CUSTOMIZABLE))
        return 1;
    return VnCustomizeIsCustomized(itemId) || ItemCliItemIsPlainSingle(itemId) ? 0 : 1;
}

int32_t VnCustomizeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnCustomize>(hdr, msg, out);
}

int32_t VnCustomizeRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;
        auto *row = new VnCustomizeRow(id, detail);
        VnItemAttach(hdr, row);
        if (detail) {
            FrameCreate(id, ROW_GOLD_STYLE, VN_CUSTOMIZE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        } else {
            const FrameId mark = FrameCreate(id, ROW_CUSTOMIZED_STYLE, VN_CUSTOMIZE_ROW_CHILD_CUSTOMIZED, CtlTextProc,
                                             0, u"TxtCustomized");
            FrameSetTextStyle(mark, ROW_CUSTOMIZED_TEXT_STYLE);
            FrameShow(mark, 0);
        }
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        VnItemCreateChildren(row, hdr, msg);
        FrameSetForm(id, detail ? FORM_ROW_DETAIL : FORM_ROW);
        return FrameDefProc(hdr, msg, out);
    }
    VnCustomizeRow *row = RowOf(hdr);
    if (!row)
        return VnItemProc(hdr, msg, out);
    switch (hdr->msgId) {
    case VN_CUSTOMIZE_ROW_MSG_PRICE:
        row->price = uint32_t(CtlMsgArg(msg));
        if (const FrameId gold = FrameGetChild(id, VN_CUSTOMIZE_ROW_CHILD_GOLD))
            CtlSendMsgValue(gold, GM_GOLD_MSG_AMOUNT, row->price);
        row->Allowed(true);
        return 1;
    case UI_MSG_ITEM_GOLD:
        row->Allowed(false);
        return 1;
    case VN_ITEM_MSG_ITEM_CHANGED: {
        // The row's own refresh: a customized item turns grey.
        const int32_t result = VnItemProc(hdr, msg, out);
        if (msg && row->itemId && *static_cast<const uint32_t *>(msg) == row->itemId)
            row->Look();
        return result;
    }
    default:
        break;
    }
    return VnItemProc(hdr, msg, out);
}
