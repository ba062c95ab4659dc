/*
 * Shows two vendor pages: one sells guild services, the other donates faction points to the
 * guild's alliance. The service page lists the services its tab description offers, mirrors the
 * selected one in a detail row, and holds the service being bought until the answer arrives. The
 * faction page derives its texts and visibility from the guild and stat clients in one refresh,
 * and a confirm panel inside it asks for the typed character name before donating. Panels and rows
 * talk to their pages by notifications and take orders as frame messages, which the procs at the
 * end hand to the classes. On both pages an outstanding request blocks a second one until it is
 * answered.
 */
#include "ui/game/vendors/vnguild.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "chat/ctapi.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "comm/commcli.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

static_assert(VN_GUILD_FACTION_NAME_CHARS == VN_NAME_CHARS, "the typed name is compared whole");

// What a row shows for one service: price, text ids and the index into the shared icon list. A
// text id of 0 falls back to the placeholder text, and an icon of -1 hides the image.
struct ServiceRowData {
    uint32_t gold, name, desc;
    int32_t icon;
};
// Indexed by the service id, which is also the bit in the offered and owned masks and the value
// sent with a purchase, so entries must not be reordered. The icon is stored per entry because it
// does not follow the index: service 12 uses icon 13, while 13 and 14 use 11 and 12.
constexpr ServiceRowData SERVICES[GUILD_SERVICES] = {
    {1000, 0, 0, -1},         {10000, 986, 987, 0},    {100000, 988, 989, 1},    {50000, 990, 991, 2},
    {100000, 992, 993, 3},    {100000, 994, 995, 4},   {25000, 996, 997, 5},     {50000, 998, 999, 6},
    {100000, 1000, 1001, 7},  {10000, 1002, 1003, 8},  {25000, 1004, 1005, 9},   {10000, 1006, 1007, 10},
    {10000, 79112, 79113, 13}, {10000, 79114, 79115, 11}, {10000, 79116, 79117, 12},
};
constexpr uint32_t ICONS = 14;
// Cells of 64 in a sheet of 256 give four by four, room for 16 images, of which 14 are used
// (indexes 0 to 13).
constexpr uint32_t ICON_SIZE = 64, ICON_SHEET = 256;

constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_LIST = 0x20000;
constexpr uint32_t STYLE_LIST_PAGE = 0x18000;
constexpr uint32_t STYLE_DETAIL = VN_GUILD_ROW_STYLE_DETAIL | 0x100;
constexpr uint32_t STYLE_ROW_NAME = 0x20000;
constexpr uint32_t STYLE_ROW_OWNED = 0xa0100;
constexpr uint32_t STYLE_ROW_GOLD = 0x20100;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr int32_t TEXT_STYLE_DETAIL_NAME = 7, TEXT_STYLE_OWNED = 4;
// DETAIL_H is used both by the detail row when it measures itself and by the service page when it
// reserves the space; the two have to stay equal.
constexpr float ROW_MIN_H = 24, ROW_PAD = 4, DETAIL_H = 150, BUTTON_MIN_W = 100, GAP = 4;
constexpr uint32_t TIP_ANCHOR_FRAME = 8, TIP_ANCHOR_TIP = 1;

const char16_t *ServiceName(uint32_t service) {
    const uint32_t id = VnGuildServiceNameId(service);
    return TextEncodeId(id ? id : VN_GUILD_SERVICE_TEXT_NONE);
}

// Shared by the service rows. Each row takes it when created and gives it back when destroyed, so
// the two calls must stay paired.
UiSharedImageList s_icons{};

// ------------------------------------------------------------ service row
class CVnGuildServiceRow : public CUiCtlInstance {
public:
    // The message holds the address of the creation record. The service page builds that record on
    // its stack, so its values are read here and the pointer is not kept. The icon list is taken
    // before SetService runs, since that call already picks an image from it.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const auto *create = reinterpret_cast<const VnGuildServiceRowCreate *>(*static_cast<const uintptr_t *>(msg));
        UiSharedImageListTake(&s_icons, {ICON_SIZE, ICON_SIZE}, {ICON_SHEET, ICON_SHEET}, VnGuildServiceIconFileId(),
                              ICONS);
        FrameCreate(id, FRAME_STYLE_HIDDEN, VN_GUILD_ROW_CHILD_ICON, CtlImageListProc, 0, u"ImgIcon");
        if (const FrameId name = FrameCreate(id, STYLE_ROW_NAME, VN_GUILD_ROW_CHILD_NAME, CtlTextProc, 0, u"TxtName")) {
            // GUILD_SERVICES, one past the last id, stands for "no service" and matches the
            // starting value of m_service.
            FrameSetUserData(name, int32_t(GUILD_SERVICES));
            if (Detail())
                FrameSetTextStyle(name, TEXT_STYLE_DETAIL_NAME);
        }
        if (const FrameId owned = FrameCreate(id, STYLE_ROW_OWNED | FRAME_STYLE_HIDDEN, VN_GUILD_ROW_CHILD_OWNED,
                                              CtlTextProc, 0, u"TxtOwned")) {
            CtlTextSetCodedText(owned, TextEncodeId(VN_GUILD_SERVICE_TEXT_OWNED));
            FrameSetTextStyle(owned, TEXT_STYLE_OWNED);
        }
        FrameCreate(id, STYLE_ROW_GOLD | FRAME_STYLE_HIDDEN, VN_GUILD_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // A detail row gets a description and a list row gets a highlight, never both. The other
        // methods find out by asking for the child and skip it when it is absent.
        if (Detail())
            FrameCreate(id, STYLE_TEXT, VN_GUILD_ROW_CHILD_DESC, CtlTextMlProc, 0, u"TxtDesc");
        else
            FrameCreate(id, 0, VN_GUILD_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, u"Selection");
        if (create) {
            // Set before SetService, which ends in ShowCost and so shows the right one of price
            // and owned text at once. With GUILD_SERVICES as the service SetService returns early,
            // and the row stays empty with its price hidden.
            m_owned = create->owned != 0;
            SetService(create->service);
        }
        Color(false);
    }

    void OnDestroy() override { UiSharedImageListGive(&s_icons); }

    // Only button 0 counts. The parent is told 8 when the message's flag is set and 7 otherwise;
    // the list passes item events on to the service page, which decides whether they ask for a
    // purchase.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button != 0)
            return;
        FrameNotifyParent(ThisFrame(), m->flag ? 8 : 7, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        if (const FrameId h = Child(VN_GUILD_ROW_CHILD_HIGHLIGHT))
            FrameSendMsg(h, GM_CTL_SELECTION_MSG_HOVER, FrameMsgFromValue(uint32_t(CtlMsgArg(msg) ? 1 : 0)), nullptr);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        // Callers give distances from the top, while the frame's origin is at the bottom. In a row
        // 50 high, a 20 high child at top 0 is placed at y = 30. Negative sizes, as in a very
        // narrow row, become 0.
        auto place = [h](FrameId c, float x, float top, float cw, float ch) {
            if (c)
                FrameSetRect(c, {x, h - top - ch}, {std::max(cw, 0.0f), std::max(ch, 0.0f)});
        };
        // In a list row the icon shrinks to the row's height: a row 40 high gets an icon of 40 by
        // 40. The detail row keeps the full 64.
        const float icon = Detail() ? float(ICON_SIZE) : std::min(h, float(ICON_SIZE));
        place(Child(VN_GUILD_ROW_CHILD_ICON), 0, 0, icon, icon);
        place(Child(VN_GUILD_ROW_CHILD_HIGHLIGHT), 0, 0, w, h);
        const FrameId name = Child(VN_GUILD_ROW_CHILD_NAME);
        const float nameH = name ? FrameGetPreferredSize(name, w, 0).h : 0;
        place(name, icon + GAP, 0, w - icon - GAP, nameH);
        // The owned text and the price share one rectangle under the name, which works because
        // ShowCost shows at most one of them.
        const float tail = std::max(nameH, 20.0f);
        place(Child(VN_GUILD_ROW_CHILD_OWNED), icon + GAP, nameH, w - icon - GAP, tail);
        place(Child(VN_GUILD_ROW_CHILD_GOLD), icon + GAP, nameH, w - icon - GAP, tail);
        // The description takes what the name and the line below it leave. With a name 18 high in
        // a detail row of 150 that is 150 - 18 - 20 = 112.
        if (const FrameId desc = Child(VN_GUILD_ROW_CHILD_DESC))
            place(desc, icon + GAP, nameH + tail, w - icon - GAP, h - nameH - tail);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        if (Detail()) {
            m->size[1] = DETAIL_H;
            return;
        }
        // A list row is as high as two name lines, at least 24, plus the padding: a name 18 high
        // gives 36 + 4 = 40, one 10 high gives 24 + 4 = 28.
        const FrameId name = Child(VN_GUILD_ROW_CHILD_NAME);
        const float line = name ? FrameGetPreferredSize(name, m->maxWidth, 0).h : 0;
        m->size[1] = std::max(2 * line, ROW_MIN_H) + ROW_PAD;
    }

    void OnGetInsets(FrameRect *insets) override {
        if (!Detail())
            *insets = {0, 2, 0, 2};
    }

    // Selection shows in the highlight and in the name's color. The detail row has no highlight
    // child, so there only the color would change.
    void Color(bool selected) {
        if (const FrameId h = Child(VN_GUILD_ROW_CHILD_HIGHLIGHT))
            FrameSendMsg(h, GM_CTL_SELECTION_MSG_SELECTED, FrameMsgFromValue(uint32_t(selected ? 1 : 0)), nullptr);
        const uint32_t color = selected ? COLOR_SELECTED : COLOR_NORMAL;
        if (const FrameId name = Child(VN_GUILD_ROW_CHILD_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    void SetOwned(bool owned) {
        m_owned = owned;
        ShowCost();
    }

    // Fills the name, icon, description and price of a service. A repeated service returns at
    // once. The owned state is left as it was, so a caller that switches services has to send that
    // state too.
    void SetService(uint32_t service) {
        if (service == m_service)
            return;
        m_service = service;
        if (const FrameId name = Child(VN_GUILD_ROW_CHILD_NAME)) {
            FrameSetUserData(name, int32_t(service));
            CtlTextSetCodedText(name, ServiceName(service));
        }
        if (const FrameId icon = Child(VN_GUILD_ROW_CHILD_ICON)) {
            const int32_t index = VnGuildServiceIcon(service);
            // Service 0 has no icon, and an id outside the table yields -1 as well. The old image
            // stays in the frame then, so the frame must be hidden.
            if (index >= 0)
                CtlImageListSetImage(icon, s_icons.list, uint32_t(index));
            FrameShow(icon, index >= 0 ? 1 : 0);
        }
        if (const FrameId desc = Child(VN_GUILD_ROW_CHILD_DESC)) {
            const uint32_t id = VnGuildServiceDescId(service);
            CtlTextMlSetCodedText(desc, TextEncodeId(id ? id : VN_GUILD_SERVICE_TEXT_NONE));
        }
        ShowCost();
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    bool Detail() const { return FrameTestStyles(ThisFrame(), VN_GUILD_ROW_STYLE_DETAIL) != 0; }

    // Without a known service both children are hidden; otherwise the owned text or the price
    // shows. The amount is sent even while hidden and is 0 for an unknown service.
    void ShowCost() {
        const bool known = m_service < GUILD_SERVICES;
        if (const FrameId owned = Child(VN_GUILD_ROW_CHILD_OWNED))
            FrameShow(owned, known && m_owned ? 1 : 0);
        if (const FrameId gold = Child(VN_GUILD_ROW_CHILD_GOLD)) {
            FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(VnGuildServiceCost(m_service)), nullptr);
            FrameShow(gold, known && !m_owned ? 1 : 0);
        }
    }

    uint32_t m_service = GUILD_SERVICES;
    bool m_owned = false;
};

// ------------------------------------------------------------ service page
class CVnGuildServicePage : public CUiCtlInstance {
public:
    // The tab description carries two bit masks: word 0 says which services are offered, word 1
    // which ones the guild already has. The owned mask is kept, because later purchases add to it;
    // the offered one is needed only to build the list.
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
        const FrameId id = ThisFrame();
        const uint32_t offered = uint32_t(desc.word[0]);
        m_owned = uint32_t(desc.word[1]);
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, VN_GUILD_SERVICE_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"))
            CtlTextSetCodedText(help, TextEncodeId(VN_GUILD_SERVICE_TEXT_HELP));
        if (const FrameId buy = FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_GUILD_SERVICE_CHILD_BUY,
                                            UiCtlBtnProc, TextEncodeIdParam(VN_GUILD_SERVICE_TEXT_BUY), u"BtnBuy"))
            FrameSetTooltipPlacement(buy, TIP_ANCHOR_FRAME, TIP_ANCHOR_TIP, {0, 0});
        FrameCreate(id, STYLE_BUTTON, VN_GUILD_SERVICE_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        const CtlViewChild page{STYLE_LIST_PAGE, CtlFrameListSelectProc, 0};
        if (const FrameId list = FrameCreate(id, STYLE_LIST, VN_GUILD_SERVICE_CHILD_LIST, UiCtlViewProc,
                                             reinterpret_cast<uintptr_t>(&page), u"ListServices")) {
            FramePushClass(list, UiCtlPanelProc, 0);
            for (uint32_t s = 0; s < GUILD_SERVICES; ++s) {
                // Bit s stands for service s: a mask of 0x1002 gives rows for services 1 and 12.
                if (!(offered & (1u << s)))
                    continue;
                const VnGuildServiceRowCreate row{s, (m_owned >> s) & 1};
                // The service id doubles as the item code. Selection reads it back as an id, and
                // the answer to a purchase finds its row by it.
                CtlFrameListAddItem(list, 0, int32_t(s), VnGuildServiceRowProc, reinterpret_cast<uintptr_t>(&row));
            }
        }
        // The detail row starts without a service and stays blank until something in the list is
        // selected.
        const VnGuildServiceRowCreate none{GUILD_SERVICES, 0};
        FrameCreate(id, STYLE_DETAIL, VN_GUILD_SERVICE_CHILD_DETAIL, VnGuildServiceRowProc,
                    reinterpret_cast<uintptr_t>(&none), u"Detail");
        VnTransactionRegister(id);
        // A change of gold can make the selected service affordable or too dear, so the page
        // listens for it and checks the button again.
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        Detail();
        UpdateButton();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_GUILD_SERVICE_CHILD_BUY:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Buy();
            return;
        case VN_GUILD_SERVICE_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_GUILD_SERVICE_CHILD_LIST:
            // Acting on a row buys just as the button does. Buy tests the button's enabled state
            // itself, so this path cannot get round the price or the pending request.
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
                if (VnRowAsksAction(n))
                    Buy();
            } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED) {
                UpdateButton();
                Detail();
            }
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float width = size->width, height = size->height;
        const VnPagePlacer place{height};
        const FrameId help = Child(VN_GUILD_SERVICE_CHILD_HELP);
        const float helpH = help ? FrameGetPreferredSize(help, width, 0).h : 0;
        place(help, 0, 0, width, helpH);
        const FrameSize buttons = VnPagePlaceButtons(place, Child(VN_GUILD_SERVICE_CHILD_BUY),
                                                     Child(VN_GUILD_SERVICE_CHILD_EXIT), width, BUTTON_MIN_W);
        const float bh = buttons.h;
        // Buttons are at the bottom, the detail row above them, and the list gets what is left.
        // With a height of 500, buttons of 30 and a help text of 40, the detail row starts at 316
        // and the list runs from 44 for 268, ending one gap above it.
        const float detailTop = height - bh - GAP - DETAIL_H;
        place(Child(VN_GUILD_SERVICE_CHILD_DETAIL), 0, detailTop, width, DETAIL_H);
        place(Child(VN_GUILD_SERVICE_CHILD_LIST), 0, helpH + GAP, width, detailTop - GAP - helpH - GAP);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId == UI_MSG_ITEM_GOLD) {
            UpdateButton();
            return;
        }
        uint32_t error = 0;
        // The service page has no flag word of its own: m_pending says whether a purchase is out.
        // The flag is built for this one call and dropped afterwards, so the cases below have to
        // reset m_pending themselves.
        uint32_t flags = m_pending < GUILD_SERVICES ? 1u : 0u;
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_GUILD_ADD_SERVICE, &flags, 1, &error)) {
        case VN_ANSWER_FAILED:
            // Cleared before UpdateButton, which keeps the button disabled as long as a purchase
            // is pending.
            m_pending = GUILD_SERVICES;
            UpdateButton();
            VnTransactionShowError(ThisFrame(), VN_GUILD_SERVICE_CHILD_ERROR, CHAR_TRANSACTION_GUILD_ADD_SERVICE,
                                   error);
            return;
        case VN_ANSWER_DONE: {
            // Copied first, since m_pending is reset below while the id is still needed for the
            // comparison with the selection.
            const uint32_t service = m_pending;
            // The list row changes from price to owned text. A missing row is only logged; the
            // purchase is still announced and recorded.
            if (const FrameId row = CtlFrameListGetItemFrameId(Page(), int32_t(service)))
                FrameSendMsg(row, VN_GUILD_ROW_MSG_OWNED, FrameMsgFromValue(1), nullptr);
            else
                LogMsgA(2, "Guild hall page: bought service %u has no row", service);
            CommPostCodedText(VN_GUILD_CHAT_CHANNEL,
                              TextEncode(VN_GUILD_SERVICE_TEXT_BOUGHT, TEXT_PARAM_CODED1, ServiceName(service),
                                         TEXT_PARAM_NONE));
            // The owned bit is set before Detail and UpdateButton, which both read it. With the
            // old mask the service just bought would be offered for sale again.
            m_owned |= 1u << service;
            m_pending = GUILD_SERVICES;
            // The player may have selected another service while waiting; the detail row then
            // shows that one and needs no change.
            if (Selection() == service)
                Detail();
            UpdateButton();
            return;
        }
        default:
            return;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId Page() const { return CtlViewGetPage(Child(VN_GUILD_SERVICE_CHILD_LIST)); }
    bool Owned(uint32_t service) const { return service < GUILD_SERVICES && ((m_owned >> service) & 1); }

    // Folds every case without a usable choice (no list page, nothing selected, a code outside the
    // table) into GUILD_SERVICES, so callers have one value to test.
    uint32_t Selection() const {
        int32_t code = 0;
        const FrameId page = Page();
        return page && CtlFrameListGetSelection(page, &code) && code >= 0 && code < int32_t(GUILD_SERVICES)
                   ? uint32_t(code)
                   : GUILD_SERVICES;
    }

    void Detail() {
        const uint32_t s = Selection();
        // Without a selection the detail row keeps the service it showed last.
        if (s == GUILD_SERVICES)
            return;
        const FrameId detail = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
        if (!detail)
            return;
        // Both messages are needed: the first changes the service but not the owned state, which
        // would otherwise stay that of the previous selection.
        FrameSendMsg(detail, VN_GUILD_ROW_MSG_SERVICE, FrameMsgFromValue(s), nullptr);
        FrameSendMsg(detail, VN_GUILD_ROW_MSG_OWNED, FrameMsgFromValue(Owned(s) ? 1 : 0), nullptr);
    }

    // Enables the button when a service is selected, not owned and affordable, and no purchase is
    // pending. If ownership or gold is the obstacle, a tooltip says so.
    void UpdateButton() {
        const FrameId buy = Child(VN_GUILD_SERVICE_CHILD_BUY);
        if (!buy)
            return;
        const uint32_t s = Selection();
        bool enable = false;
        // The old tooltip goes first, so a reason that no longer holds does not stay on a button
        // that is enabled or waiting.
        FrameClearTooltip(buy);
        if (m_pending == GUILD_SERVICES && s != GUILD_SERVICES) {
            // Both amounts are unsigned; the difference for the tooltip is taken only in the
            // branch where gold is below cost. A service of 10000 with 7500 in hand reports 2500
            // missing.
            const uint32_t cost = VnGuildServiceCost(s), gold = ItemCliGetGold();
            std::u16string tip;
            if (Owned(s))
                tip = TextEncode(VN_GUILD_SERVICE_TEXT_TIP_OWNED, TEXT_PARAM_CODED1, ServiceName(s), TEXT_PARAM_NONE);
            else if (gold < cost)
                tip = TextEncode(VN_GUILD_SERVICE_TEXT_TIP_SHORT, TEXT_PARAM_CODED1, ServiceName(s),
                                 uint32_t(TEXT_PARAM_CODED1 + 1), ItemCliFormatGold(cost - gold, true),
                                 TEXT_PARAM_NONE);
            else
                enable = true;
            // The tooltip data is sized in bytes and includes the terminator: a text of 10
            // characters passes 22 bytes.
            if (!tip.empty())
                FrameSetTooltip(buy, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
        }
        FrameEnable(buy, enable ? 1 : 0);
    }

    void Buy() {
        const FrameId buy = Child(VN_GUILD_SERVICE_CHILD_BUY);
        const uint32_t s = Selection();
        // The enabled state of the button carries the gold check, which is not repeated here. The
        // other tests keep a second request from starting and an owned service from being bought
        // again.
        if (!buy || !FrameIsEnabled(buy) || m_pending != GUILD_SERVICES || s == GUILD_SERVICES || Owned(s))
            return;
        // Marked pending before the send, so the button is already disabled when the command goes
        // out. If it is not sent no answer will come, and the mark has to be taken back or the
        // page would stay blocked.
        m_pending = s;
        UpdateButton();
        if (const CharCmdResult r = CharCliGuildServiceSend59(s, VnGuildServiceCost(s), 0, nullptr);
            r != CHAR_CMD_SENT) {
            LogMsgA(2, "Guild hall page: purchase not sent (%u)", uint32_t(r));
            m_pending = GUILD_SERVICES;
            UpdateButton();
        }
    }

    // One bit per service, bit 0 for service 0. It starts as the tab's mask and gains a bit with
    // each purchase that is confirmed.
    uint32_t m_owned = 0;
    uint32_t m_pending = GUILD_SERVICES;
};

// ----------------------------------------------------------------- factions
constexpr uint32_t FACTION_WORDS[2][12] = {
    {1, 2, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 4, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};
// Columns of FACTION_WORDS: stat ids first, then text ids. The two rows mirror each other in the
// stats: faction 0 has 1 as its own and 3 as the other, faction 1 has 3 and 1.
enum : uint32_t {
    W_STAT_OWN = 0,
    W_STAT_OTHER = 2,
    W_HEADING = 3,
    W_ALLIANCE_FULL = 4,
    W_LEANS_OTHER = 5,
    W_ALLIANCE_LOW = 6,
    W_ALLIANCE_OTHER = 7,
    W_ALLIANCE_HALF = 8,
    W_NO_GUILD = 9,
    W_PROMPT = 10,
    W_LINE = 11,
};
constexpr uint32_t STYLE_FACTION_HEADING = 0x8300;
constexpr uint32_t STYLE_FACTION_TEXT = 0x300;
constexpr uint32_t STYLE_FACTION_BUTTON = 0x20300;
constexpr uint32_t STYLE_EDIT = 0x92e400;
constexpr int32_t TEXT_STYLE_HEADING = 3, TEXT_STYLE_PROMPT = 8;
// FLAG_MATCH copies the confirm panel's answer, and FLAG_ISSUED marks a donation that is out.
// Donating needs the first set and the second clear.
constexpr uint32_t FLAG_MATCH = 0x1, FLAG_ISSUED = 0x2;

// Gives an empty string, not null, when there is no leader or no name, because the text builders
// look at the first character without a null check.
const char16_t *LeaderGuildName() {
    const uint32_t leader = GuildCliGetAllianceLeaderId();
    const char16_t *name = leader ? GuildCliGuildGetName(leader) : nullptr;
    return name ? name : u"";
}

// The panel in which the player types the character name to confirm a donation. It does not store
// the name: it asks its parent page each time it compares, so the page keeps the one copy.
class CVnGuildFactionConfirm : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // Here the creation word is the faction id itself, not an address as for the service rows.
        m_faction = uint32_t(*static_cast<const uintptr_t *>(msg));
        const uint32_t *words = VnGuildFactionTable(m_faction);
        if (const FrameId prompt =
                FrameCreate(id, STYLE_FACTION_TEXT, VN_GUILD_CONFIRM_CHILD_PROMPT, CtlTextMlProc, 0, u"TxtPrompt")) {
            FrameSetTextStyle(prompt, TEXT_STYLE_PROMPT);
            if (words)
                CtlTextMlSetCodedText(prompt, TextEncodeId(words[W_PROMPT]));
        }
        FrameCreate(id, STYLE_FACTION_TEXT, VN_GUILD_CONFIRM_CHILD_LINE, CtlTextMlProc, 0, u"TxtLine");
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, VN_GUILD_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, u"EdName")) {
            // The edit counts its terminator: room for 20 characters.
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_COUNT, FrameMsgFromValue(VN_GUILD_FACTION_NAME_CHARS + 1),
                         nullptr);
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_HINT, TextEncodeId(VN_GUILD_FACTION_TEXT_HINT), nullptr);
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != VN_GUILD_CONFIRM_CHILD_EDIT)
            return;
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            Evaluate();
        else if (n->notifyCode == CTL_EDIT_NOTIFY_ENTER && m_match)
            FrameNotifyParent(ThisFrame(), VN_GUILD_CONFIRM_NOTIFY_ENTER, 0, 0);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        float top = 0;
        for (const int32_t code : {VN_GUILD_CONFIRM_CHILD_PROMPT, VN_GUILD_CONFIRM_CHILD_LINE, VN_GUILD_CONFIRM_CHILD_EDIT}) {
            const FrameId c = FrameGetChild(ThisFrame(), code);
            if (!c)
                continue;
            // The minimum of 20 and the gap must be the same as in OnMeasure, or the edit at the
            // end would not fit the height the panel asked for.
            const float ch = std::max(FrameGetPreferredSize(c, w, 0).h, 20.0f);
            FrameSetRect(c, {0, h - top - ch}, {w, ch});
            top += ch + GAP;
        }
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        float total = 0;
        for (const int32_t code : {VN_GUILD_CONFIRM_CHILD_PROMPT, VN_GUILD_CONFIRM_CHILD_LINE, VN_GUILD_CONFIRM_CHILD_EDIT})
            if (const FrameId c = FrameGetChild(ThisFrame(), code))
                total += std::max(FrameGetPreferredSize(c, m->maxWidth, 0).h, 20.0f) + GAP;
        m->size[0] = m->maxWidth;
        m->size[1] = total;
    }

    // The name is used here only to build the displayed line. The comparison that follows asks the
    // page for it, so the page must have its copy filled in before it sends this message.
    void SetName(const char16_t *name) {
        const uint32_t *words = VnGuildFactionTable(m_faction);
        if (!name || !words)
            return;
        if (const FrameId line = FrameGetChild(ThisFrame(), VN_GUILD_CONFIRM_CHILD_LINE))
            CtlTextMlSetCodedText(line, VnGuildFactionLine(words[W_LINE], name, LeaderGuildName()));
        Evaluate();
    }

    bool Match() const { return m_match; }

private:
    // Compares the typed text with the name the page holds (first 20
    // characters) and tells the page when the answer changes.
    void Evaluate() {
        const char16_t *name = nullptr;
        // The address of the local pointer travels in the notification, and the page writes its
        // name pointer there. This relies on the notification being handled before the call
        // returns.
        FrameNotifyParent(ThisFrame(), VN_GUILD_CONFIRM_NOTIFY_NAME, reinterpret_cast<intptr_t>(&name), 0);
        char16_t typed[VN_GUILD_FACTION_NAME_CHARS + 1] = {};
        if (const FrameId edit = FrameGetChild(ThisFrame(), VN_GUILD_CONFIRM_CHILD_EDIT))
            CtlEditGetText(edit, typed, VN_GUILD_FACTION_NAME_CHARS + 1);
        // A missing or empty name matches nothing, so a character without a name cannot confirm by
        // leaving the edit empty.
        const bool match = name && *name && VnNameMatches(typed, name);
        if (const FrameId edit = FrameGetChild(ThisFrame(), VN_GUILD_CONFIRM_CHILD_EDIT))
            FrameSetUserData(edit, match ? 1 : 0);
        // Repeated results are not reported, which spares the page a full refresh for every key
        // typed.
        if (match == m_match)
            return;
        m_match = match;
        FrameNotifyParent(ThisFrame(), VN_GUILD_CONFIRM_NOTIFY_MATCH, match ? 1 : 0, 0);
    }

    uint32_t m_faction = VN_GUILD_ALLEGIANCE_NONE;
    bool m_match = false;
};

class CVnGuildFactionPage;
std::map<FrameId, CVnGuildFactionPage *> s_factionPages;

// The donation page of one faction. It keeps little state of its own: the word row, the flags and
// the name. Everything else is read again from the clients in Refresh, which can be called at any
// time once m_words is set.
class CVnGuildFactionPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
        const FrameId id = ThisFrame();
        const auto faction = uint32_t(desc.word[0]);
        m_words = VnGuildFactionTable(faction);
        // Returning here leaves the page without children and m_words null. Points and Refresh
        // index m_words unchecked, which is why OnBroadcast tests it before anything else.
        if (!m_words) {
            LogMsgA(2, "Guild faction page: faction %u unknown, nothing shown", faction);
            return;
        }
        m_faction = faction;
        if (const FrameId h = FrameCreate(id, STYLE_FACTION_HEADING, VN_GUILD_FACTION_CHILD_HEADING, CtlTextProc, 0,
                                          u"TxtHeading"))
            FrameSetTextStyle(h, TEXT_STYLE_HEADING);
        FrameCreate(id, STYLE_FACTION_TEXT, VN_GUILD_FACTION_CHILD_DESC, CtlTextMlProc, 0, u"TxtDesc");
        if (const FrameId panel = FrameCreate(id, STYLE_FACTION_TEXT, VN_GUILD_FACTION_CHILD_CONFIRM,
                                              VnGuildFactionConfirmProc, faction, u"Confirm"))
            FramePushClass(panel, UiCtlPanelProc, 4);
        FrameCreate(id, STYLE_FACTION_BUTTON | FRAME_STYLE_DISABLED, VN_GUILD_FACTION_CHILD_DONATE, UiCtlBtnProc,
                    TextEncodeIdParam(VN_GUILD_FACTION_TEXT_DONATE), u"BtnDonate");
        FrameCreate(id, STYLE_FACTION_BUTTON, VN_GUILD_FACTION_CHILD_EXIT, UiCtlBtnProc,
                    TextEncodeIdParam(VN_TEXT_EXIT), u"BtnExit");
        // These messages cover what Refresh depends on: points and leaning come from stats, the
        // rest from guild membership and the alliance's faction.
        for (const uint32_t m : {UI_MSG_STAT_CHANGED, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_FACTION})
            FrameRegisterMsg(id, m);
        VnTransactionRegister(id);
        // The character's own name, plain.
        if (const char16_t *name = CharCliPlayerGetCharName(MissionCliGetPlayerId())) {
            // At most 20 characters and the terminator are kept, the same length the edit in the
            // confirm panel accepts.
            ChatCopyPlainName(m_name, name, VN_GUILD_FACTION_NAME_CHARS + 1);
            // The name is the server's: it becomes a literal text parameter.
            TextCleanLiteral(m_name);
        } else
            LogMsgA(2, "Guild faction page: the character has no name");
        Refresh();
        if (const FrameId panel = Child(VN_GUILD_FACTION_CHILD_CONFIRM)) {
            // m_name is already filled, which the panel relies on: handling this message makes it
            // ask the page for the name at once.
            FrameSendMsg(panel, VN_GUILD_CONFIRM_MSG_NAME, m_name, nullptr);
            uint32_t match = 0;
            // The panel reports its match only when it changes, so the page asks for the starting
            // value once. The second Refresh then applies it to the button.
            FrameSendMsg(panel, VN_GUILD_CONFIRM_MSG_MATCH, nullptr, &match);
            m_flags = match ? (m_flags | FLAG_MATCH) : (m_flags & ~FLAG_MATCH);
        }
        Refresh();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_GUILD_FACTION_CHILD_CONFIRM:
            if (n->notifyCode == VN_GUILD_CONFIRM_NOTIFY_MATCH) {
                m_flags = n->param1 ? (m_flags | FLAG_MATCH) : (m_flags & ~FLAG_MATCH);
                Refresh();
            } else if (n->notifyCode == VN_GUILD_CONFIRM_NOTIFY_ENTER) {
                Donate();
            } else if (n->notifyCode == VN_GUILD_CONFIRM_NOTIFY_NAME && n->param1) {
                *reinterpret_cast<const char16_t **>(n->param1) = m_name;
            }
            return;
        case VN_GUILD_FACTION_CHILD_DONATE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Donate();
            return;
        case VN_GUILD_FACTION_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float width = size->width, height = size->height;
        const VnPagePlacer place{height};
        float top = 0;
        for (const int32_t code :
             {VN_GUILD_FACTION_CHILD_HEADING, VN_GUILD_FACTION_CHILD_DESC, VN_GUILD_FACTION_CHILD_CONFIRM}) {
            const FrameId c = Child(code);
            // Hidden children take no space, so the ones below move up. Refresh changes what is
            // shown and therefore requests a new layout.
            if (!c || !FrameIsShown(c))
                continue;
            const float h = FrameGetPreferredSize(c, width, 0).h;
            place(c, 0, top, width, h);
            top += h + GAP;
        }
        VnPagePlaceButtons(place, Child(VN_GUILD_FACTION_CHILD_DONATE), Child(VN_GUILD_FACTION_CHILD_EXIT), width,
                           BUTTON_MIN_W);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!m_words)
            return;
        uint32_t error = 0;
        // The issued bit lives in m_flags here and is passed by address, while the service page
        // builds a temporary flag from its pending id.
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, &m_flags, FLAG_ISSUED,
                                        &error)) {
        case VN_ANSWER_FAILED:
            Refresh();
            VnTransactionShowError(ThisFrame(), VN_GUILD_FACTION_CHILD_ERROR, CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
                                   error);
            return;
        case VN_ANSWER_DONE:
            Refresh();
            return;
        default:
            break;
        }
        if (msgId == UI_MSG_STAT_CHANGED) {
            const auto stat = uint32_t(CtlMsgArg(msg));
            // Only the two stats of this page matter. For either faction these are stats 1 and 3,
            // in opposite roles.
            if (stat == m_words[W_STAT_OWN] || stat == m_words[W_STAT_OTHER])
                Refresh();
        } else if (msgId == UI_MSG_GUILD_JOINED || msgId == UI_MSG_GUILD_LEFT || msgId == UI_MSG_GUILD_FACTION) {
            Refresh();
        }
    }

    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Negative values are raised to 0 before the conversion; -1 would otherwise turn into
    // 4294967295 and pass every threshold.
    uint32_t Points() const { return uint32_t(std::max(CharCliStatGet(m_words[W_STAT_OWN]), 0)); }

    // The faction starts as "none" and the amount as 0, which is what callers see if the client
    // fills in nothing. Callers that need only the faction pass null.
    uint32_t AllianceFaction(uint32_t *amount) const {
        uint32_t faction = VN_GUILD_ALLEGIANCE_NONE, a = 0;
        GuildCliGetAllianceFaction(&faction, &a);
        if (amount)
            *amount = a;
        return faction;
    }

    // Donating needs a guild, an alliance on this page's faction, and a character who leans to
    // that faction or to none. Points are checked separately, so the heading can show before there
    // are enough of them.
    bool Eligible() const {
        const uint32_t allegiance = CharCliStatCompare13();
        return GuildCliGetPlayerGuildId() != 0 &&
               (allegiance == VN_GUILD_ALLEGIANCE_NONE || allegiance == m_faction) &&
               AllianceFaction(nullptr) == m_faction;
    }

    // Recomputes the heading, description, confirm panel and button from the current client state.
    // It runs after creation, on a changed match, on answers and on the registered messages.
    void Refresh() {
        const bool eligible = Eligible();
        const bool canDonate = eligible && Points() >= VN_GUILD_FACTION_DONATION;
        uint32_t amount = 0;
        const uint32_t alliance = AllianceFaction(&amount);
        if (const FrameId h = Child(VN_GUILD_FACTION_CHILD_HEADING)) {
            CtlTextSetCodedText(h, TextEncode(m_words[W_HEADING], TEXT_PARAM_NUM1, VN_GUILD_FACTION_DONATION,
                                              uint32_t(TEXT_PARAM_NUM1 + 1), VN_GUILD_FACTION_DONATION,
                                              TEXT_PARAM_NONE));
            FrameShow(h, eligible ? 1 : 0);
        }
        const uint32_t allegiance = CharCliStatCompare13();
        // The first rule that fits wins. Leaning to the other faction comes before having no
        // guild, then comes an alliance on another faction, and only then do the points choose
        // between full, half and low. The larger threshold is tested first, since points that
        // reach it also reach the half.
        uint32_t word = W_NO_GUILD;
        if (allegiance != VN_GUILD_ALLEGIANCE_NONE && allegiance != m_faction)
            word = W_LEANS_OTHER;
        else if (GuildCliGetPlayerGuildId())
            word = alliance != m_faction                       ? W_ALLIANCE_OTHER
                   : Points() >= VN_GUILD_FACTION_DONATION     ? W_ALLIANCE_FULL
                   : Points() >= VN_GUILD_FACTION_HALF         ? W_ALLIANCE_HALF
                                                               : W_ALLIANCE_LOW;
        if (const FrameId d = Child(VN_GUILD_FACTION_CHILD_DESC))
            CtlTextMlSetCodedText(d, VnGuildFactionText(m_words[word], amount, Points(), m_name, LeaderGuildName()));
        if (const FrameId panel = Child(VN_GUILD_FACTION_CHILD_CONFIRM)) {
            FrameShow(panel, canDonate ? 1 : 0);
            // While a donation is out the panel stays visible but cannot be edited, so the match
            // cannot change under a pending request.
            FrameEnable(panel, (m_flags & FLAG_ISSUED) ? 0 : 1);
        }
        if (const FrameId donate = Child(VN_GUILD_FACTION_CHILD_DONATE)) {
            FrameShow(donate, canDonate ? 1 : 0);
            // Masking both bits and comparing with FLAG_MATCH tests "match set, issued clear" in
            // one step: 0x1 enables the button, while 0x0, 0x2 and 0x3 do not.
            FrameEnable(donate, canDonate && (m_flags & (FLAG_MATCH | FLAG_ISSUED)) == FLAG_MATCH ? 1 : 0);
        }
        FrameInvalidateLayout(ThisFrame());
    }

    // Reached from the button and from Enter in the confirm panel. The button's enabled state
    // already combines eligibility, points and match, so testing it covers both ways in.
    void Donate() {
        const FrameId donate = Child(VN_GUILD_FACTION_CHILD_DONATE);
        if (!donate || !FrameIsEnabled(donate) || (m_flags & FLAG_ISSUED))
            return;
        // The flag is set only after the command went out, so a failed send has nothing to undo
        // and the player can try again.
        if (const CharCmdResult r = CharCliGuildFactionSend60(0, m_faction, VN_GUILD_FACTION_DONATION);
            r != CHAR_CMD_SENT) {
            LogMsgA(2, "Guild faction page: donation not sent (%u)", uint32_t(r));
            return;
        }
        VnTransactionIssue(&m_flags, FLAG_ISSUED, donate);
        Refresh();
    }

    // Points into the constant table and is not owned. Null means the faction was unknown and the
    // page is empty.
    const uint32_t *m_words = nullptr;
    uint32_t m_faction = VN_GUILD_ALLEGIANCE_NONE;
    uint32_t m_flags = 0;
    char16_t m_name[VN_GUILD_FACTION_NAME_CHARS + 1] = {};
};

}  // namespace

// The four lookups below accept any number. An id past the table costs 0 and has no texts, and its
// icon is -1 because 0 is a valid icon index.
uint32_t VnGuildServiceCost(uint32_t service) { return service < GUILD_SERVICES ? SERVICES[service].gold : 0; }
uint32_t VnGuildServiceNameId(uint32_t service) { return service < GUILD_SERVICES ? SERVICES[service].name : 0; }
uint32_t VnGuildServiceDescId(uint32_t service) { return service < GUILD_SERVICES ? SERVICES[service].desc : 0; }
int32_t VnGuildServiceIcon(uint32_t service) { return service < GUILD_SERVICES ? SERVICES[service].icon : -1; }

uint32_t VnGuildServiceIconFileId() {
    // The file is named by an encoded reference of two units and a closing zero, which is
    // converted to an id on each call. The stream number also comes back but is not needed here.
    static const char16_t REF[3] = {0xaf20, 0x0102, 0};
    uint32_t stream = 0;
    return ExtractArchiveFileId(REF, &stream);
}

// Empty literals are not valid parameters: a missing name is left out.
const char16_t *VnGuildFactionText(uint32_t textId, uint32_t amount, uint32_t points, const char16_t *name,
                                   const char16_t *leader) {
    // Numbered parameters use consecutive ids: the amount is the first, the points the second and
    // the required donation the third. Strings follow the same scheme, with the character name
    // first and the leader's guild second.
    const uint32_t n2 = uint32_t(TEXT_PARAM_NUM1 + 1), n3 = uint32_t(TEXT_PARAM_NUM1 + 2);
    const uint32_t s1 = *name ? uint32_t(TEXT_PARAM_STR1) : uint32_t(TEXT_PARAM_NONE);
    const uint32_t s2 = *leader ? uint32_t(TEXT_PARAM_STR1 + 1) : uint32_t(TEXT_PARAM_NONE);
    // TEXT_PARAM_NONE ends the argument list, so leaving out a string takes a separate call.
    // Without a character name the leader's name is left out as well, even if there is one.
    if (!*name)
        return TextEncode(textId, TEXT_PARAM_NUM1, amount, n2, points, n3, VN_GUILD_FACTION_DONATION, TEXT_PARAM_NONE);
    if (!*leader)
        return TextEncode(textId, TEXT_PARAM_NUM1, amount, n2, points, n3, VN_GUILD_FACTION_DONATION, s1, name,
                          TEXT_PARAM_NONE);
    return TextEncode(textId, TEXT_PARAM_NUM1, amount, n2, points, n3, VN_GUILD_FACTION_DONATION, s1, name, s2,
                      leader, TEXT_PARAM_NONE);
}

// Builds the panel's line from the character name and the leader's guild; an empty leader drops
// the second parameter. The name must not be null.
const char16_t *VnGuildFactionLine(uint32_t textId, const char16_t *name, const char16_t *leader) {
    if (!*leader)
        return TextEncode(textId, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
    return TextEncode(textId, TEXT_PARAM_STR1, name, uint32_t(TEXT_PARAM_STR1 + 1), leader, TEXT_PARAM_NONE);
}

// Returns a row of static data that stays valid and must not be freed. A faction other than 0 or 1
// gives null, which callers have to test before they index it.
const uint32_t *VnGuildFactionTable(uint32_t faction) {
    return faction < 2 ? FACTION_WORDS[faction] : nullptr;
}

// Handles the row's own messages and leaves the rest, creation and destruction included, to the
// shared instance handler. Select and deselect differ only in the flag passed to Color.
int32_t VnGuildServiceRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_GUILD_ROW_MSG_DESELECT:
    case VN_GUILD_ROW_MSG_SELECT:
        UiCtlInstancePtr<CVnGuildServiceRow>(hdr)->Color(hdr->msgId == VN_GUILD_ROW_MSG_SELECT);
        return 0;
    case VN_GUILD_ROW_MSG_OWNED:
        UiCtlInstancePtr<CVnGuildServiceRow>(hdr)->SetOwned(CtlMsgArg(msg) != 0);
        return 0;
    case VN_GUILD_ROW_MSG_SERVICE:
        UiCtlInstancePtr<CVnGuildServiceRow>(hdr)->SetService(uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        return UiCtlInstanceProc<CVnGuildServiceRow>(hdr, msg, out);
    }
}

int32_t VnGuildAddServiceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnGuildServicePage>(hdr, msg, out);
}

int32_t VnGuildFactionConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_GUILD_CONFIRM_MSG_MATCH:
        // The answer goes back through the out pointer as 1 or 0; a sender that passes none gets
        // no answer.
        if (out)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CVnGuildFactionConfirm>(hdr)->Match() ? 1 : 0;
        return 0;
    case VN_GUILD_CONFIRM_MSG_NAME:
        // The message pointer is the text itself, and the panel uses it only during this call.
        UiCtlInstancePtr<CVnGuildFactionConfirm>(hdr)->SetName(static_cast<const char16_t *>(msg));
        return 0;
    default:
        return UiCtlInstanceProc<CVnGuildFactionConfirm>(hdr, msg, out);
    }
}

int32_t VnGuildAdjustFactionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnGuildFactionPage>(hdr, msg, out);
}
