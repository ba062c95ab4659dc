/*
 * Runs the page on which the player hands over a number of matching items for one chosen reward,
 * or takes a reward for nothing when no trophy is named. Creation reads the wanted count and
 * definition, builds the child frames and gathers the matching carried stacks into a sorted list,
 * which later bag broadcasts edit. Counting that list sets the enough flag, the line for what is
 * missing and the state of the collect button. The button's state in turn gates the sending of one
 * vendor command, after which the issued flag blocks another until the answer arrives by
 * broadcast.
 */
#include "ui/game/vendors/vncollect.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t STYLE_TROPHY = 0x100;
constexpr uint32_t STYLE_COUNT = 0x28100;
constexpr uint32_t STYLE_MISSING = 0x18100;
constexpr uint32_t STYLE_REQUEST = 0x100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_DETAIL = VN_ITEM_STYLE_DETAIL | VN_ITEM_STYLE_FORM | 0x100;
constexpr uint32_t STYLE_LIST = 0x20100;
// The page starts with no reward chosen: no first-row selection.
constexpr uint32_t STYLE_LIST_PAGE = CTL_FRAMELIST_STYLE_SELECTION_MOVES | 0x100;
constexpr uint32_t STYLE_ROW = VN_ITEM_STYLE_FORM;
constexpr uint32_t TROPHY_IMAGE_FLAGS = 2;
constexpr uint32_t NAME_PLAIN = 0;

// Gives null both for item 0 and for an id the item client does not validate, so the caller has
// one test to make.
const ItemCliData *ItemData(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
}

// An id that no longer validates counts as 0. Such a stack adds nothing in Remaining and is passed
// over by VnCollectChooseStacks.
uint32_t Quantity(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? ItemCliGetItemQuantity(itemId) : 0;
}

class CVnCollectPage;
// Live pages by frame id, entered in OnCreate and erased in OnDestroy. It does not own the pages;
// VnCollectGetFlags uses it to tell a collector page from another frame before touching the
// object.
std::map<FrameId, CVnCollectPage *> s_pages;

// Between calls m_stacks stays sorted and free of duplicates, because the lookups are binary
// searches. The chosen reward is not stored here: the detail frame holds it and is asked each
// time.
class CVnCollectPage : public CUiCtlInstance {
public:
    // The order matters. ReadTrophy comes first because the count text shows m_countNeeded and
    // GatherStacks compares with m_trophyDef. Count comes last because it needs both the stacks
    // and the children it updates.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        s_pages[id] = this;
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_COLLECT);
        m_trophyItemId = VnTabDescTrophy(desc);
        ReadTrophy();
        VnTransactionRegister(id);
        // A page without a trophy has nothing to count, so it does not listen for bag and item
        // changes.
        if (m_trophyItemId)
            for (const uint32_t msgId :
                 {UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED, VN_ITEM_MSG_ITEM_CHANGED,
                  VN_ITEM_MSG_ICON_REBUILT})
                FrameRegisterMsg(id, msgId);
        MakeChildren(desc);
        GatherStacks();
        Count();
    }

    void OnDestroy() override { s_pages.erase(ThisFrame()); }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_COLLECT_CHILD_COLLECT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Issue();
            return;
        case VN_COLLECT_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_COLLECT_CHILD_LIST:
            ListNotify(n);
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height); }

    // The shared transaction code sees each message first and may clear the issued flag through
    // the pointer; the callback then brings the button up to date. What it does not take is of use
    // only to a page with a trophy and needs a payload, so a null message stops here.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (VnTransactionFinish(ThisFrame(), VN_COLLECT_CHILD_ERROR, CHAR_TRANSACTION_COLLECT, VN_SOUND_COLLECT, msgId,
                                msg, &m_flags, VN_COLLECT_FLAG_ISSUED, [this] { RefreshButton(); }))
            return;
        if (!m_trophyItemId || !msg)
            return;
        // Bag messages are read as inventory, item, bag slot, slot. The two item messages carry
        // the item id in their first word.
        const auto *words = static_cast<const uint32_t *>(msg);
        switch (msgId) {
        case UI_MSG_ITEM_BAG_ITEM_ADDED:
            if (Tracked(words))
                Added(words[1]);
            return;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            if (Tracked(words))
                Removed(words[1]);
            return;
        case VN_ITEM_MSG_ITEM_CHANGED:
            // Only a stack already in the list can change the sum here. The search depends on
            // m_stacks being sorted.
            if (std::binary_search(m_stacks.begin(), m_stacks.end(), words[0]))
                Count();
            return;
        case VN_ITEM_MSG_ICON_REBUILT:
            if (words[0] == m_trophyItemId)
                if (const FrameId image = Child(VN_COLLECT_CHILD_TROPHY))
                    FrameInvalidate(image);
            return;
        default:
            return;
        }
    }

    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // The count wanted and the definition items must share.
    void ReadTrophy() {
        // Without a trophy the wanted count stays 0, so Count finds nothing missing and sets the
        // enough flag. Only the choice of a reward then holds the button back.
        if (!m_trophyItemId)
            return;
        const ItemCliData *data = ItemData(m_trophyItemId);
        uint32_t def = 0;
        bool known = false;
        if (data) {
            // The trophy item's own quantity is the number wanted: a trophy item with quantity 10
            // asks for ten.
            m_countNeeded = ItemCliGetItemQuantity(m_trophyItemId);
            // Must be set before Definition is called, which reads this flag to decide which kind
            // of definition to fetch.
            if (data->flags & VN_COLLECT_ITEM_LOOT)
                m_flags |= VN_COLLECT_FLAG_LOOT;
            known = Definition(m_trophyItemId, &def);
        }
        if (!known) {
            // Nothing can match a trophy the client cannot read: the page
            // shows the request but never hands anything over.
            LogMsgA(2, "Collector page: trophy item %u unknown", m_trophyItemId);
            // A wanted count of 0 would read as enough and let the page give a reward, so at least
            // 1 is kept.
            m_countNeeded = std::max(m_countNeeded, 1u);
        }
        m_trophyDef = def;
    }

    bool Definition(uint32_t itemId, uint32_t *def) const {
        // The trophy and every candidate go through this one lookup, so both sides are the same
        // kind of definition. Comparing a loot definition with an item definition would match
        // unrelated items that happen to share a number.
        if (!itemId || !ItemCliValidate(itemId))
            return false;
        return (m_flags & VN_COLLECT_FLAG_LOOT) ? ItemCliItemGetLootDef(itemId, def)
                                               : ItemCliItemGetItemDef(itemId, def);
    }

    bool Matches(uint32_t itemId) const {
        uint32_t def = 0;
        // A trophy definition of 0 matches nothing, and neither does an item whose definition
        // cannot be read.
        return m_trophyDef && Definition(itemId, &def) && def == m_trophyDef;
    }

    // A bag notification {inventory, item, bag slot, slot} of a carried bag
    // of the player's own inventory.
    static bool Tracked(const uint32_t *words) {
        return ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId() &&
               ItemCliIsInventoryBagSlot(words[2]);
    }

    // The trophy image, the count and the missing line are made only when a trophy is wanted. The
    // other methods look children up by code and must cope with getting 0 for these.
    void MakeChildren(const VnTabDesc &desc) {
        const FrameId id = ThisFrame();
        const bool trophies = m_trophyItemId != 0;
        if (trophies) {
            const GmCtlItemImageCreate image{TROPHY_IMAGE_FLAGS, 0, m_trophyItemId, GM_CTL_ITEM_TYPE_ITEM};
            FrameCreate(id, STYLE_TROPHY, VN_COLLECT_CHILD_TROPHY, GmCtlItemImageProc,
                        reinterpret_cast<uintptr_t>(&image), u"ImgTrophy");
            if (const FrameId count = FrameCreate(id, STYLE_COUNT, VN_COLLECT_CHILD_COUNT, CtlTextProc, 0, u"TxtCount")) {
                FrameSetTextStyle(count, VN_COLLECT_STYLE_COUNT_TEXT);
                CtlTextSetCodedText(count,
                                    TextEncode(VN_COLLECT_TEXT_COUNT, TEXT_PARAM_NUM1, m_countNeeded, TEXT_PARAM_NONE));
            }
            // Starts hidden; the first Count, at the end of OnCreate, shows it when trophies are
            // missing.
            if (const FrameId missing =
                    FrameCreate(id, STYLE_MISSING | FRAME_STYLE_HIDDEN, VN_COLLECT_CHILD_MISSING, CtlTextProc, 0,
                                u"TxtMissing"))
                FrameSetTextStyle(missing, VN_COLLECT_STYLE_MISSING_TEXT);
        }
        if (const FrameId request = FrameCreate(id, STYLE_REQUEST, VN_COLLECT_CHILD_REQUEST, CtlTextMlProc, 0,
                                                u"TxtRequest")) {
            if (const char16_t *text = VnTabDescCollectText(desc))
                CtlTextMlSetCodedText(request, text);
        }
        // Starts disabled because no reward is chosen yet. RefreshButton turns it on later.
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_COLLECT_CHILD_COLLECT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(
                        TextEncodeId(trophies ? VN_COLLECT_TEXT_COLLECT : VN_COLLECT_TEXT_TAKE)),
                    u"BtnCollect");
        FrameCreate(id, STYLE_BUTTON, VN_COLLECT_CHILD_EXIT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(VN_TEXT_EXIT)), u"BtnExit");
        // Item id 0 leaves the detail frame without a reward until ListNotify sends it one.
        const uint32_t none = 0;
        FrameCreate(id, STYLE_DETAIL, VN_COLLECT_CHILD_DETAIL, VnItemProc, reinterpret_cast<uintptr_t>(&none),
                    u"Detail");
        const CtlViewChild page{STYLE_LIST_PAGE, CtlFrameListSelectProc, 0};
        const FrameId list =
            FrameCreate(id, STYLE_LIST, VN_COLLECT_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                        u"ListItems");
        if (!list)
            return;
        FramePushClass(list, UiCtlPanelProc, 0);
        const uint32_t count = VnTabDescItemCount(desc);
        const uint32_t *items = VnTabDescItems(desc);
        // A count without an array would be read through a null pointer, so the list is left empty
        // instead.
        if (count && !items) {
            LogMsgA(2, "Collector page: %u rewards without their list", count);
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = items[i];
            // The item id doubles as the row's signed code. It must therefore fit in an int32_t
            // and be unique in the list, so a reward named twice gets one row; 0 and unknown ids
            // get none.
            if (!item || item > INT32_MAX || !ItemCliValidate(item) ||
                CtlFrameListGetItemFrameId(CtlViewGetPage(list), int32_t(item))) {
                LogMsgA(2, "Collector page: reward %u skipped", item);
                continue;
            }
            const uint32_t record = item;
            CtlFrameListAddItem(list, STYLE_ROW, int32_t(item), VnItemProc, reinterpret_cast<uintptr_t>(&record));
        }
    }

    // The carried items (bags and equipment) that count as trophies.
    void GatherStacks() {
        m_stacks.clear();
        // With no readable definition, or before the player's inventory exists, the list stays
        // empty.
        if (!m_trophyDef || !ItemCliHasPlayerInventory())
            return;
        uint32_t ids[VN_COLLECT_INVENTORY_MAX];
        const uint32_t n = ItemCliInventoryGetItems(ItemCliGetPlayerInventoryId(), VN_COLLECT_INVENTORY_MAX, ids);
        for (uint32_t i = 0; i < n; ++i)
            if (Matches(ids[i]))
                m_stacks.push_back(ids[i]);
        // Sorting and then dropping duplicates sets up the order that Added, Removed and the item
        // change check search by.
        std::sort(m_stacks.begin(), m_stacks.end());
        m_stacks.erase(std::unique(m_stacks.begin(), m_stacks.end()), m_stacks.end());
    }

    void Added(uint32_t itemId) {
        if (!Matches(itemId))
            return;
        // The lower bound is both the duplicate check and the place to insert, so the list stays
        // sorted without another sort. Counting one stack twice would make the page believe too
        // much is carried.
        const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), itemId);
        if (at != m_stacks.end() && *at == itemId) {
            LogMsgA(2, "Collector page: trophy stack %u added twice", itemId);
            return;
        }
        m_stacks.insert(at, itemId);
        // One more stack cannot undo enough, so no recount is needed then. The stack is still
        // recorded, since VnCollectChooseStacks may prefer it if it is small.
        if (!(m_flags & VN_COLLECT_FLAG_ENOUGH))
            Count();
    }

    void Removed(uint32_t itemId) {
        // The stack is found by id alone, without reading its definition, so this works even if
        // the item client no longer knows the item.
        const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), itemId);
        if (at == m_stacks.end() || *at != itemId)
            return;
        m_stacks.erase(at);
        Count();
    }

    // Each stack takes off at most what is still open, so the unsigned value stops at 0 and cannot
    // wrap. With 10 wanted and stacks of 3, 8 and 5 it goes 10, 7, 0, 0.
    uint32_t Remaining() const {
        uint32_t remaining = m_countNeeded;
        for (const uint32_t stack : m_stacks)
            remaining -= std::min(Quantity(stack), remaining);
        return remaining;
    }

    // Brings the flag, the missing line and the button into step with m_stacks. It must run after
    // a change that can alter the sum, since the button reads the flag and not the stacks.
    void Count() {
        const uint32_t remaining = Remaining();
        if (remaining == 0)
            m_flags |= VN_COLLECT_FLAG_ENOUGH;
        else
            m_flags &= ~VN_COLLECT_FLAG_ENOUGH;
        if (const FrameId missing = Child(VN_COLLECT_CHILD_MISSING)) {
            const bool wasShown = FrameIsShown(missing) != 0;
            if (remaining > 0) {
                // The name is used only when the item's high detail is there; otherwise the string
                // is empty and a stock text takes its place. The local string also keeps the
                // characters alive while the text is encoded.
                const std::u16string name = ItemCliValidate(m_trophyItemId) &&
                                                    ItemCliItemIsDetailHigh(m_trophyItemId)
                                                ? ItemCliItemGetName(m_trophyItemId, NAME_PLAIN, 0)
                                                : std::u16string();
                CtlTextSetCodedText(missing, TextEncode(VN_COLLECT_TEXT_MISSING, TEXT_PARAM_NUM1, remaining,
                                                        TEXT_PARAM_CODED1,
                                                        name.empty() ? TextEncodeId(VN_TEXT_INVALID_AGENT)
                                                                     : name.c_str(),
                                                        TEXT_PARAM_NONE));
            }
            FrameShow(missing, remaining > 0 ? 1 : 0);
            // Arrange reserves room for this line only while it is shown, so a new layout is
            // needed when it appears or vanishes but not when only its number changes.
            if (wasShown != (remaining > 0))
                FrameInvalidateLayout(ThisFrame());
        }
        RefreshButton();
    }

    // The collect button: a reward chosen, enough trophies, nothing pending.
    void RefreshButton() {
        // Stays 0 when there is no detail frame or it has no item, and the button is then
        // disabled.
        uint32_t reward = 0;
        if (const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL))
            FrameSendMsg(detail, VN_ITEM_MSG_GET_INFO, nullptr, &reward);
        const bool can = reward && (m_flags & VN_COLLECT_FLAG_ENOUGH) && !(m_flags & VN_COLLECT_FLAG_ISSUED);
        if (const FrameId button = Child(VN_COLLECT_CHILD_COLLECT))
            FrameEnable(button, can ? 1 : 0);
    }

    void ListNotify(const FrameMsgNotify *n) {
        const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL);
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_ITEM:
            // A row can ask for the action directly, as on a double click. It ends in the same
            // Issue as the button and so meets the same checks.
            if (VnRowAsksAction(n))
                Issue();
            return;
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            // The detail frame must forget its item before RefreshButton runs, or the button would
            // still see the old reward.
            if (detail)
                FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            RefreshButton();
            return;
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            // param1 is the row's code, which is the reward's item id. The row is looked up and
            // asked for its item, so a code without a row leaves the detail as it was.
            const FrameId page = CtlViewGetPage(Child(VN_COLLECT_CHILD_LIST));
            const FrameId row = page ? CtlFrameListGetItemFrameId(page, int32_t(n->param1)) : 0;
            uint32_t item = 0;
            if (row)
                FrameSendMsg(row, VN_ITEM_MSG_GET_INFO, nullptr, &item);
            if (detail && item)
                FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            RefreshButton();
            return;
        }
        default:
            return;
        }
    }

    void Issue() {
        const FrameId button = Child(VN_COLLECT_CHILD_COLLECT);
        // The button's state stands for a chosen reward and enough trophies. It is checked here
        // because a double click on a row arrives without passing through the button.
        if (!button || !FrameIsEnabled(button) || (m_flags & VN_COLLECT_FLAG_ISSUED))
            return;
        uint32_t reward = 0;
        if (const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL))
            FrameSendMsg(detail, VN_ITEM_MSG_GET_INFO, nullptr, &reward);
        if (!reward)
            return;
        std::vector<VnCollectGive> give;
        // When nothing is wanted this block is skipped, and the command goes out with no items on
        // the giving side.
        if (m_countNeeded) {
            std::vector<uint32_t> quantities;
            // Quantities are read afresh at this moment, one for each entry of m_stacks in the
            // same order, as VnCollectChooseStacks pairs them by index.
            for (const uint32_t stack : m_stacks)
                quantities.push_back(Quantity(stack));
            if (!VnCollectChooseStacks(m_stacks, quantities, m_countNeeded, &give)) {
                LogMsgA(2, "Collector page: %u trophies wanted, fewer carried", m_countNeeded);
                return;
            }
            if (give.size() > VN_COLLECT_MAX_STACKS || give.size() > UINT8_MAX) {
                // One transaction carries at most 16 stacks a side.
                if (const FrameId old = Child(VN_COLLECT_CHILD_ERROR))
                    FrameDestroy(old);
                // An earlier box under this child code has been destroyed first, so the code
                // refers to a single box. Leaving without setting the issued flag keeps the button
                // usable.
                UiMsgBoxCreate(ThisFrame(), VN_COLLECT_CHILD_ERROR, TextEncodeId(VN_COLLECT_TEXT_TOO_MANY), 0, 0);
                return;
            }
        }
        std::vector<uint32_t> items;
        std::vector<uint8_t> amounts;
        for (const VnCollectGive &g : give) {
            items.push_back(g.itemId);
            amounts.push_back(uint8_t(std::min<uint32_t>(g.quantity, UINT8_MAX)));
        }
        // Empty vectors go in as null pointers. The player receives exactly one item, so the
        // reward is passed as a count of 1 and the address of the local.
        const CharCmdVendor vendor{CHAR_TRANSACTION_COLLECT,
                                   0,
                                   uint32_t(items.size()),
                                   items.empty() ? nullptr : items.data(),
                                   amounts.empty() ? nullptr : amounts.data(),
                                   0,
                                   1,
                                   &reward,
                                   0,
                                   nullptr};
        // If the command is not sent no answer will come, so the issued flag must stay clear or
        // the button would remain blocked.
        if (const CharCmdResult r = CharCliVendorTransact(vendor); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Collector page: collect not sent (%u)", uint32_t(r));
            return;
        }
        VnTransactionIssue(&m_flags, VN_COLLECT_FLAG_ISSUED, button);
    }

    // Works inward from both ends: buttons and missing line from the bottom, trophy and request
    // from the top, and the list gets what is left. Offsets given to place count down from the
    // page's top; the placer holds the height needed to turn them round.
    void Arrange(float width, float height) {
        auto pref = [](FrameId child, float maxW) {
            return child ? FrameGetPreferredSize(child, maxW, 0) : FrameSize{0, 0};
        };
        // y runs up from the bottom edge.
        const VnPagePlacer place{height};
        const FrameId collect = Child(VN_COLLECT_CHILD_COLLECT), exit = Child(VN_COLLECT_CHILD_EXIT);
        const FrameSize c = pref(collect, 0), e = pref(exit, 0);
        // Both buttons share the larger preferred width, at least 100, so they match whatever
        // their labels are.
        const float bw = std::max({c.w, e.w, VN_COLLECT_BUTTON_MIN_W});
        const float bh = std::max(c.h, e.h);
        float bottom = bh;  // height used from the bottom up
        place(collect, 0, height - bh, bw, bh);
        place(exit, width - bw, height - bh, bw, bh);
        if (const FrameId missing = Child(VN_COLLECT_CHILD_MISSING); missing && FrameIsShown(missing)) {
            const float h = pref(missing, width).h;
            // With buttons 20 high and a missing line of 12, the line starts 36 above the page's
            // bottom edge, and 36 is then the height in use.
            bottom += VN_COLLECT_GAP;
            place(missing, 0, height - bottom - h, width, h);
            bottom += h;
        }
        float top = 0;  // height used from the top down
        const FrameId request = Child(VN_COLLECT_CHILD_REQUEST);
        if (const FrameId trophy = Child(VN_COLLECT_CHILD_TROPHY)) {
            place(trophy, 0, 0, VN_COLLECT_TROPHY_W, VN_COLLECT_TROPHY_H);
            const FrameId count = Child(VN_COLLECT_CHILD_COUNT);
            const float countH = pref(count, VN_COLLECT_TROPHY_W).h;
            place(count, 0, VN_COLLECT_TROPHY_H, VN_COLLECT_TROPHY_W, countH);
            // The request begins 52 from the left, past the 48 wide trophy and a gap of 4. The
            // header is as high as the taller of the request and the trophy with its count.
            const float x = VN_COLLECT_TROPHY_W + VN_COLLECT_GAP;
            const float h = pref(request, width - x).h;
            place(request, x, 0, width - x, std::max(h, VN_COLLECT_TROPHY_H + countH));
            top = std::max(h, VN_COLLECT_TROPHY_H + countH);
        } else {
            const float h = pref(request, width).h;
            place(request, 0, 0, width, h);
            top = h;
        }
        top += VN_COLLECT_GAP;
        bottom += VN_COLLECT_GAP;
        float room = height - top - bottom;
        const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL);
        // The detail needs 104 plus a gap of 4 and must leave the list at least 90, so it shows
        // from 198 of room upwards. With 200 the list gets 92; with 197 the detail is hidden and
        // the list gets all 197.
        const bool showDetail = room - VN_COLLECT_DETAIL_H - VN_COLLECT_GAP >= VN_COLLECT_LIST_MIN_H;
        if (detail) {
            // The detail is hidden and not destroyed, because RefreshButton and Issue read the
            // chosen reward from it.
            FrameShow(detail, showDetail ? 1 : 0);
            if (showDetail) {
                place(detail, 0, height - bottom - VN_COLLECT_DETAIL_H, width, VN_COLLECT_DETAIL_H);
                room -= VN_COLLECT_DETAIL_H + VN_COLLECT_GAP;
            }
        }
        place(Child(VN_COLLECT_CHILD_LIST), 0, top, width, room);
    }

    uint32_t m_flags = 0;
    uint32_t m_countNeeded = 0;
    // 0 means that no item can match.
    uint32_t m_trophyDef = 0;
    // 0 means that the collector wants no trophies.
    uint32_t m_trophyItemId = 0;
    std::vector<uint32_t> m_stacks;  // sorted ascending
};

}  // namespace

bool VnCollectChooseStacks(const std::vector<uint32_t> &stacks, const std::vector<uint32_t> &quantities,
                           uint32_t needed, std::vector<VnCollectGive> *give) {
    give->clear();
    // Indices are sorted and not the stacks themselves, so each quantity stays paired with its
    // stack. Taking the shorter length keeps the indices valid for both vectors.
    std::vector<size_t> order(std::min(stacks.size(), quantities.size()));
    std::iota(order.begin(), order.end(), size_t(0));
    // The stable sort keeps equal stacks in the order given, so the result does not vary between
    // runs.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return quantities[a] < quantities[b]; });
    for (const size_t i : order) {
        if (!needed)
            break;
        // The last stack used may be split: 10 wanted from 3, 8 and 5 takes 3, then 5, then 2 of
        // the 8. Empty stacks are passed over and do not use up a place in the transaction.
        const uint32_t take = std::min(quantities[i], needed);
        if (!take)
            continue;
        give->push_back({stacks[i], take});
        needed -= take;
    }
    return needed == 0;
}

int32_t VnCollectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnCollectPage>(hdr, msg, out);
}

uint32_t VnCollectGetFlags(FrameId page) {
    const auto found = s_pages.find(page);
    return found == s_pages.end() ? 0 : found->second->Flags();
}
