#include "ui/game/inventory/invaux.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invslot.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t BAG_STYLES_CONTINUOUS = 0x7000, BAG_STYLES_PLAIN = 0x2000;
constexpr int32_t MAX_W = 665, MAX_H = 765;
constexpr uint32_t ACCEPT_ALL_STYLES = 0x20000;
constexpr uint32_t BUTTON_SKIN_PARAM = 2;
constexpr uint32_t LIST_MSG_SET_LAYOUT = 82;
constexpr uint32_t UI_MSG_ITEM_PREF_BAGS = 0x100000e6;

bool Continuous() {
    return PrefGetFlag(INV_AGGREGATE_PREF_CONTINUOUS) != 0;
}

// ---------------------------------------------------------- all-bags list

std::vector<float> Heights(const CtlFrameListItems *items, float width) {
    std::vector<float> heights(items->count);
    for (uint32_t i = 0; i < items->count; ++i)
        heights[i] = FrameGetPreferredSize(items->frames[i], width, 0).h;
    return heights;
}

void ListLayout(const CtlFrameListItems *items, const FrameMsgSize *size) {
    const std::vector<float> heights = Heights(items, size->width);
    std::vector<float> tops(items->count), spans(items->count);
    InvAggregateStack(heights.data(), items->count, Continuous(), tops.data(), spans.data());
    for (uint32_t i = 0; i < items->count; ++i)
        FrameSetRect(items->frames[i], {0, tops[i]}, {size->width, tops[i] + spans[i]});
}

void ListMeasure(const CtlFrameListItems *items, const FrameMsgMeasure *measure) {
    const std::vector<float> heights = Heights(items, measure->maxWidth);
    measure->size[0] = measure->maxWidth;
    measure->size[1] = InvAggregateMeasure(heights.data(), items->count, Continuous());
}

class CInvAggregate : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLES, INV_AGGREGATE_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        if (const FrameId list = view ? CtlViewGetPage(view) : 0) {
            FrameSendMsg(list, LIST_MSG_SET_LAYOUT, reinterpret_cast<const void *>(&ListLayout), nullptr);
            CtlFrameListSetMeasureFunc(list, ListMeasure);
        }
        FrameSetDefaultSize(id, int32_t(INV_AGGREGATE_DEFAULT_W), int32_t(INV_AGGREGATE_DEFAULT_H));
        FrameSetMaxSize(id, MAX_W, MAX_H);
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        for (const uint32_t msgId : {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED,
                                     UI_MSG_ITEM_PREF_BAGS, UI_MSG_PREF_FLAG})
            FrameRegisterMsg(id, msgId);
        Rebuild();
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // A bag view's size change reaches the window through the list.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1 &&
            reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == INV_BAG_NOTIFY_RESIZED)
            Rebuild();
    }
    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId view = FrameGetChild(ThisFrame(), INV_AGGREGATE_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {size->width, size->height});
    }
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_OVER:
            return 1;  // a target that accepts nothing itself
        case UI_MSG_PREF_FLAG: {
            const auto *w = static_cast<const uint32_t *>(msg);
            if (w && w[0] == INV_AGGREGATE_PREF_CONTINUOUS)
                Rebuild();
            return 1;
        }
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAGS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
        case UI_MSG_ITEM_PREF_BAGS:
            Rebuild();
            return 1;
        default:
            return 0;
        }
    }

    FrameId List() const {
        const FrameId view = FrameGetChild(ThisFrame(), INV_AGGREGATE_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

private:
    void Rebuild() {
        const FrameId list = List();
        if (!list)
            return;
        FrameDestroyChildren(list);
        const uint32_t styles = Continuous() ? BAG_STYLES_CONTINUOUS : BAG_STYLES_PLAIN;
        for (uint32_t slot = 0; slot < INV_AGGREGATE_BAGS; ++slot)
            if (ItemCliGetBagId(slot))
                CtlFrameListAddItem(list, styles, int32_t(slot), InvBagProc, slot);
        FrameInvalidateLayout(list);
    }
};

// ---------------------------------------------------------- auxiliary bag

class CInvAuxiliary : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        m_left = ItemCliGetBagItemCount(INV_AUX_BAG_SLOT);
        ItemCliBagGetItems(INV_AUX_BAG_SLOT, &m_items);
        for (uint32_t p = 0; p < m_items.size(); ++p) {
            const FrameId slot = InvSlotCreate(id, int32_t(p + 1), 0);
            FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(INV_SLOT_FLAG_COUNT)), nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_ITEM, FrameMsgFromValue(int32_t(m_items[p])), nullptr);
        }
        const FrameId button = FrameCreate(id, ACCEPT_ALL_STYLES, INV_AUX_CHILD_ACCEPT_ALL, UiCtlBtnProc,
                                           reinterpret_cast<uintptr_t>(TextEncodeId(INV_AUX_TEXT_ACCEPT_ALL)),
                                           u"AcceptAll");
        if (button)
            FramePushClass(button, UiCtlBtnProc, BUTTON_SKIN_PARAM);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
        FrameSetForm(id, INV_AUX_FORM);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == INV_AUX_CHILD_ACCEPT_ALL && n->notifyCode == CTLBTN_NOTIFY_CLICK && m_left)
            ItemCliBag6Command(INV_AUX_BAG_SLOT);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        for (uint32_t p = 0; p < m_items.size(); ++p) {
            if (const FrameId slot = FrameGetChild(id, int32_t(p + 1))) {
                const FramePoint at = InvAuxSlotOrigin(p);
                FrameSetRect(slot, at, {at.x + INV_BAG_SLOT_W, at.y + INV_BAG_SLOT_H});
            }
        }
        if (const FrameId button = FrameGetChild(id, INV_AUX_CHILD_ACCEPT_ALL)) {
            FrameRect m{0, 0, size->width, size->height};
            FrameMarginsPlace(button, P::BOTTOM | P::CENTER, &m, nullptr);
        }
    }
    int32_t Message(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_ITEM_BAG_ITEM_REMOVED)
            return 0;
        const auto *w = static_cast<const uint32_t *>(msg);
        if (!w || w[2] != INV_AUX_BAG_SLOT || !w[1])
            return 1;
        const FrameId id = ThisFrame();
        for (uint32_t p = 0; p < m_items.size(); ++p) {
            if (m_items[p] != w[1])
                continue;
            m_items[p] = 0;
            FrameSendMsg(FrameGetChild(id, int32_t(p + 1)), INV_SLOT_MSG_ITEM, FrameMsgFromValue(0), nullptr);
            if (m_left)
                --m_left;
        }
        if (!m_left)
            FrameDestroy(id);
        return 1;
    }
    uint32_t Left() const { return m_left; }

private:
    uint32_t m_left = 0;
    std::vector<uint32_t> m_items;
};

// ---------------------------------------------------------- weapon sets

class CInvEquipSet : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FramePushClass(id, CtlDefDlgProc, 0);
        FrameSetTitle(id, TextEncodeId(INV_EQUIP_SET_TEXT_TITLE));
        FrameCreate(id, 0, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(INV_EQUIP_SET_TEXT_INTRO)), u"Text");
        static const char16_t *const NAMES[INV_EQUIP_SET_BOXES] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
        for (uint32_t i = 1; i <= INV_EQUIP_SET_BOXES; ++i) {
            const char16_t *text = TextEncode(INV_EQUIP_SET_TEXT_BOX, TEXT_PARAM_NUM1, i, TEXT_PARAM_NONE);
            const FrameId box = FrameCreate(id, INV_EQUIP_SET_STYLE_CHECK, int32_t(i), UiCtlBtnProc,
                                            reinterpret_cast<uintptr_t>(text), NAMES[i - 1]);
            FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED,
                         FrameMsgFromValue(PrefGetFlag(INV_EQUIP_SET_PREF_BASE + i) ? 1 : 0), nullptr);
        }
        FrameSetForm(id, INV_EQUIP_SET_FORM);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode < 1 || n->childCode > int32_t(INV_EQUIP_SET_BOXES))
            return;
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED)
            PrefSetFlag(INV_EQUIP_SET_PREF_BASE + uint32_t(n->childCode), 1);
        else if (n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            PrefSetFlag(INV_EQUIP_SET_PREF_BASE + uint32_t(n->childCode), 0);
    }
};

}  // namespace

float InvAggregateMeasure(const float *heights, uint32_t count, bool continuous) {
    float total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += heights[i] + (continuous ? 0 : INV_AGGREGATE_GAP);
    if (!continuous && count)
        total -= INV_AGGREGATE_GAP;
    return std::max(0.0f, total);
}

void InvAggregateStack(const float *heights, uint32_t count, bool continuous, float *tops, float *spans) {
    float y = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float h = continuous && heights[i] <= INV_AGGREGATE_EMPTY_MAX ? 0 : heights[i];
        tops[i] = y;
        spans[i] = h;
        y += h + (continuous ? 0 : INV_AGGREGATE_GAP);
    }
}

FramePoint InvAuxSlotOrigin(uint32_t position) {
    return {INV_BAG_PITCH_X * float(position % INV_AUX_COLUMNS), INV_BAG_PITCH_Y * float(position / INV_AUX_COLUMNS)};
}

uint32_t InvAuxiliaryItemsLeft(FrameId window) {
    uint32_t left = 0;
    if (window && FrameIsValid(window) && FrameHasClass(window, InvAuxiliaryProc))
        FrameSendMsg(window, FRAME_MSG_EX, nullptr, &left);
    return left;
}

int32_t InvAggregateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CInvAggregate>(hdr, msg, out);
}

int32_t InvAuxiliaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_EX && hdr->param && *hdr->param) {
        if (out)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CInvAuxiliary>(hdr)->Left();
        return 0;
    }
    return UiCtlInstanceOwnMsgProc<CInvAuxiliary>(hdr, msg, out);
}

int32_t InvEquipSetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CInvEquipSet>(hdr, msg, out);
}
