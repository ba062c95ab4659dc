/*
 * Lists the player's game accounts and reports the one picked to the parent. The dialog procedure
 * builds the frames and routes messages, while each account is an item frame whose label holds the
 * name, so sorting, the button's state and the final choice fetch it with item message 72. A
 * selection notification from the list leads to Refresh, which asks CanChoose whether the choose
 * button may be used. A choice sets a flag in the dialog's object that stays set, which keeps the
 * button disabled from then on; cancelling does not depend on it.
 */
#include "ui/account/actdlgaccount.h"
#include "ui/account/actgcapi.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclititle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/uidefs.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_INTRO = 88097;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_CHOOSE = 173;
constexpr uint32_t STYLE_INTRO = 0x100;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr uint32_t STYLE_LIST = 0x18000;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_NAME = 0x20300;
constexpr uint32_t NAME_FONT_FLAGS = 64;
constexpr uint32_t URL_ACCOUNT_SITE = 10;
constexpr float BUTTON_WIDTH = 100;
constexpr float ITEM_HEIGHT = 32;
// Set by Choose and not cleared again while the dialog lives.
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 0x2;
// Either of these bits makes CanChoose refuse; the issued flag is one of them.
constexpr uint32_t FLAGS_CHOICE = 0x3;
constexpr uint32_t NAME_GROWTH = 128;

class CChooseAccount : public CUiEngineCtl {
public:
    explicit CChooseAccount(FrameId frameId) : CUiEngineCtl(frameId) {}
    uint32_t m_flags = 0;
    // The parent gets a pointer into this array with notification 6, so the name must live in the
    // object and not on Choose's stack. The pointer ends with the dialog.
    TArray<char16_t> m_name{NAME_GROWTH};
};

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

// The list is the page inside the view, so selection calls need this frame and not the view's.
FrameId List(FrameId dlg) {
    return CtlViewGetPage(Child(dlg, ACT_ACCOUNT_CODE_LIST));
}

// 1 when the first item's name (item message 72) sorts after the second's,
// compared over the shorter length, as the account-name lists sort.
int32_t SortByName(FrameId a, FrameId b) {
    TArray<char16_t> nameA{32}, nameB{32};
    FrameSendMsg(a, 72, nullptr, &nameA);
    FrameSendMsg(b, 72, nullptr, &nameB);
    const uint32_t countA = nameA.Count() ? StrLen(nameA.Ptr()) : 0;
    const uint32_t countB = nameB.Count() ? StrLen(nameB.Ptr()) : 0;
    const uint32_t shorter = countA < countB ? countA : countB;
    // An empty name on either side leaves nothing to compare, and the pair counts as equal.
    if (!shorter)
        return 0;
    // For "mira" and "ann" the first three characters are compared, "mir" sorts after "ann" and
    // the result is 1. "ann" and "annabel" agree over three characters and give 0.
    return StrCmp(nameA.Ptr(), nameB.Ptr(), shorter) > 0 ? 1 : 0;
}

// The selected item's name; false with none selected.
bool ReadSelection(FrameId dlg, TArray<char16_t> *name) {
    const FrameId list = List(dlg);
    int32_t code = 0;
    if (!list || !CtlFrameListGetSelection(list, &code))
        return false;
    // The selection is known by its item code; the name has to be asked from the frame behind that
    // code.
    const FrameId item = CtlFrameListGetItemFrameId(list, code);
    ASSERTMSG(item, "nameFrame");
    FrameSendMsg(item, 72, nullptr, name);
    return true;
}

// The choose button needs three things: no choice issued yet, a selected item, and a name other
// than the account in use.
bool CanChoose(FrameId dlg, const CChooseAccount *obj) {
    if (obj->m_flags & FLAGS_CHOICE)
        return false;
    TArray<char16_t> selected{NAME_GROWTH};
    if (!ReadSelection(dlg, &selected))
        return false;
    const CharCliAcctName *current = CharCliAccountNameDataGet();
    // No record, a null name and an empty name all mean there is no account in use to exclude, so
    // any selection will do.
    if (!current || !current->name || !current->name[0])
        return true;
    return StrCmp(selected.Ptr(), current->name) != 0;
}

void Refresh(FrameId dlg, const CChooseAccount *obj) {
    FrameEnable(Child(dlg, ACT_ACCOUNT_CODE_CHOOSE), CanChoose(dlg, obj));
}

// Makes the selection final. The caller must ensure that an item is selected and that no choice
// was issued before, as both are asserted.
void Choose(FrameId dlg, CChooseAccount *obj) {
    ASSERTMSG(!(obj->m_flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    obj->m_name.Clear();
    const bool selected = ReadSelection(dlg, &obj->m_name);
    ASSERTMSG(selected, "selected");
    // The flag goes up before Refresh, so that CanChoose already refuses and the button is
    // disabled. The parent is told last, when the name and the dialog's state are complete.
    obj->m_flags |= FLAG_TRANSACTION_ISSUED;
    Refresh(dlg, obj);
    FrameNotifyParent(dlg, 6, reinterpret_cast<intptr_t>(obj->m_name.Ptr()), 0);
}

void Create(const FrameMsgHdr *hdr) {
    CChooseAccount *obj = UiCtlInstanceCreate<CChooseAccount>(hdr);
    const FrameId id = hdr->frameId;
    const FrameId intro = FrameCreate(id, STYLE_INTRO, ACT_ACCOUNT_CODE_TEXT, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetCodedText(intro, TextEncodeId(TEXT_INTRO));
    const FrameId choose = FrameCreate(id, STYLE_BUTTON, ACT_ACCOUNT_CODE_CHOOSE, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(choose, TextEncodeId(TEXT_CHOOSE));
    const FrameId cancel = FrameCreate(id, STYLE_BUTTON, ACT_ACCOUNT_CODE_CANCEL, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
    const CtlViewChild page{STYLE_LIST, CtlFrameListSelectProc, 0};
    const FrameId view =
        FrameCreate(id, STYLE_VIEW, ACT_ACCOUNT_CODE_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    FramePushClass(view, UiCtlPanelProc, 0);
    const FrameId list = CtlViewGetPage(view);

    GcGameAccountList accounts{nullptr, 0};
    GcApiGetGameAccountList(&accounts);
    // The item code is the account's index in the received list, so codes stay unique whatever the
    // sorting does. A null entry only leaves a gap: of three entries with the second null, codes 0
    // and 2 are added.
    for (uint32_t i = 0; i < accounts.count; ++i) {
        if (accounts.items[i])
            CtlFrameListAddItem(list, 0, int32_t(i), ActAccountItemProc, reinterpret_cast<uintptr_t>(accounts.items[i]));
    }
    CtlFrameListSetSortFunc(list, SortByName);
    FrameId first = 0;
    int32_t firstCode = 0;
    // Asked for after the sort function is set, so the item selected at the start is the first by
    // name and not simply entry 0 of the received list.
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
    if (first)
        CtlFrameListSelectItem(list, firstCode);
    UiCtlInstanceCreated(obj);
    if (first)
        Refresh(id, obj);
    else
        FrameEnable(choose, 0);
}

void Notify(FrameId dlg, CChooseAccount *obj, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_ACCOUNT_CODE_TEXT:
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK && n->param1 == 1)
            UiLaunchUrlId(URL_ACCOUNT_SITE);
        break;
    case ACT_ACCOUNT_CODE_LIST:
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The item's own notification arrives wrapped in the list's, with param1 pointing to
            // it. Code 8 is what the item sends for a press with flag bit 0 set.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            // A double choice on an item presses the choose button.
            if (item && item->notifyCode == 8)
                FrameSendMsg(Child(dlg, ACT_ACCOUNT_CODE_CHOOSE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            Refresh(dlg, obj);
        }
        break;
    case ACT_ACCOUNT_CODE_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(dlg, 7, 0, 0);
        break;
    case ACT_ACCOUNT_CODE_CHOOSE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            Choose(dlg, obj);
        break;
    default:
        break;
    }
}

void Layout(FrameId dlg, float width, float height) {
    const float f = FrameGetFontHeight(dlg);
    FrameRect m{0, 0, width, height};
    FrameMarginsPlace(Child(dlg, ACT_ACCOUNT_CODE_TEXT), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    FrameMarginsShrink(f, P::TOP, &m);
    // The buttons take their width from a copy, so the list below keeps the full width of m.
    // Choose is placed first and gets the corner, cancel stands to its left.
    FrameRect row = m;
    P button{P::INPUT_MIN_WIDTH, BUTTON_WIDTH, 0, 0, 0, 0, 0};
    FrameMarginsPlace(Child(dlg, ACT_ACCOUNT_CODE_CHOOSE), P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, &button);
    FrameMarginsPlace(Child(dlg, ACT_ACCOUNT_CODE_CANCEL), P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, &button);
    const FrameSize buttons =
        FrameGetPreferredSize(Child(dlg, ACT_ACCOUNT_CODE_CHOOSE), m.x1 - m.x0, m.y1 - m.y0);
    // Placing the buttons took nothing from m, so their height is cut off its bottom here;
    // otherwise the list would run underneath them.
    FrameMarginsShrink(buttons.h, P::BOTTOM, &m);
    FrameMarginsPlace(Child(dlg, ACT_ACCOUNT_CODE_LIST), P::FILL_H | P::FILL_V, &m, nullptr);
}

// ------------------------------------------------------------------ items

void ItemSelect(FrameId item, bool selected) {
    const uint32_t colour = selected ? ACT_ACCOUNT_COLOR_SELECTED : ACT_ACCOUNT_COLOR_NAME;
    FrameSendMsg(Child(item, ACT_ACCOUNT_ITEM_NAME), CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    // The colour above is passed by address, but this message carries the selected state as a
    // value in the pointer argument itself.
    FrameSendMsg(Child(item, ACT_ACCOUNT_ITEM_HIGHLIGHT), 71, reinterpret_cast<const void *>(uintptr_t(selected)),
                 nullptr);
}

}  // namespace

// One row of the list. Messages 70 and 71 clear and set its selected look and 72 hands out its
// name. A press is only reported upward, so the item never changes its own selection.
int32_t ActAccountItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CUiEngineCtl *obj = UiCtlInstanceCreate<CUiEngineCtl>(hdr);
        // The create parameter is the name pointer itself. The text goes into the label and the
        // pointer is not kept, so later reads come from the label.
        const auto *name = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
        const FrameId highlight = FrameCreate(id, 0, ACT_ACCOUNT_ITEM_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // Highlight and label both fill the whole item, so the highlight gets a lower layer than
        // the name.
        FrameSetLayer(highlight, -1);
        const FrameId label = FrameCreate(id, STYLE_NAME, ACT_ACCOUNT_ITEM_NAME, CtlTextProc, 0, nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(uintptr_t(NAME_FONT_FLAGS)),
                     nullptr);
        CtlTextSetText(label, name ? name : u"");
        ItemSelect(id, false);
        UiCtlInstanceCreated(obj);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CUiEngineCtl>(hdr, msg, out);
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *press = static_cast<const FrameMsgMouse *>(msg);
        FrameNotifyParent(id, (press->flag & 1) ? 8 : 7, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_OVER:
        FrameSendMsg(Child(id, ACT_ACCOUNT_ITEM_HIGHLIGHT), 70, msg, nullptr);
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        for (int32_t code : {ACT_ACCOUNT_ITEM_HIGHLIGHT, ACT_ACCOUNT_ITEM_NAME}) {
            FrameRect rect{0, 0, size->width, size->height};
            FrameMarginsPlace(Child(id, code), P::FILL_H | P::FILL_V, &rect, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The default handling runs first because its size is then replaced: all the width on
        // offer and a fixed height of 32.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        m->size[1] = ITEM_HEIGHT;
        return result;
    }
    case 70:
        ItemSelect(id, false);
        return 0;
    case 71:
        ItemSelect(id, true);
        return 0;
    case 72: {
        auto *name = static_cast<TArray<char16_t> *>(out);
        ASSERTMSG(name, "name");
        TArray<char16_t> shown{32};
        CtlTextGetDecodedText(Child(id, ACT_ACCOUNT_ITEM_NAME), &shown);
        name->Clear();
        name->AddRange(shown.Ptr(), shown.Count());
        // Callers use the result as a terminated string, so a null is added unless the text
        // already ends in one. An empty label gives a count of 1, "ann" a count of 4.
        if (!name->Count() || *name->Top())
            name->Add(0);
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

int32_t ActDlgChooseAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CChooseAccount>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        Notify(id, Ptr<CChooseAccount>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Layout(id, size->width, size->height);
        return 0;
    }
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}
