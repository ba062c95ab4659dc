/*
 * Runs the store's product page and the bar of category tabs, which meet only through messages. A
 * click on a tab broadcasts the wanted category; the page changes when STORE_MSG_CATEGORY_SHOWN
 * reaches it, and then looks for the first featured item on offer. Showing an item swaps the roles
 * of the two views by setting slide targets and fades, and OnRender moves the column and views
 * toward those targets. An add-to-cart notice from a view starts a picture flying to the cart
 * button.
 */
#include "ui/store/storebrowse.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storedetails.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storemsg.h"
#include "ui/uiservices.h"

// SetMode searches from the front, so an id's place is its priority. Keep the count constant equal
// to the number of entries: a larger one would fill up with zeros, and 0 is a real id in this
// list.
const uint32_t s_storeFeatured0[STORE_FEATURED0_COUNT] = {17, 66, 14, 65, 7,  8,  9,  10, 11, 12, 64, 31, 32,
                                                          33, 34, 35, 36, 0, 1, 2, 3, 4,  5,  67, 63};
const uint32_t s_storeFeatured1[STORE_FEATURED1_COUNT] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                                          74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                                          60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

namespace {

constexpr int LOG_WARNING = 2;
// Negative because 0 is a store id.
constexpr int32_t NO_ITEM = -1;
constexpr float VIEW_SLIDE_SECONDS = 0.25f;
constexpr float COLUMN_SLIDE_SECONDS = 0.125f;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t VIEW_STYLES = 0x20300;
constexpr uint32_t FLYING_STYLES = 0x20;
constexpr int32_t FLYING_LAYER = 3;

// Column and views in the page, y up.
constexpr float COLUMN_TRAVEL = 330;
// With the travel of 330 the column's left edge runs from -340 at slide 0, where its right edge is
// at -50 and outside the page, to -10 at slide 1.
constexpr float COLUMN_OFFSET = 340;
constexpr float COLUMN_BOTTOM = 66;
constexpr float COLUMN_WIDTH = 290;
constexpr float VIEW_LEFT = COLUMN_WIDTH + 25;
constexpr float VIEW_TOP_GAP = 25;
constexpr float VIEW_SPARE_W = COLUMN_WIDTH + 50;
constexpr float VIEW_SPARE_H = 75 + 110;

// A listener writes the cart through the out pointer. The result is null when none answers, so
// callers have to check it.
StoreShopCart *GetCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

class CStoreBrowsePage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;

    void SetMode(int32_t mode);
    void ShowItem(int32_t id);
    void Reset();
    // The values follow the field order of StoreBrowseView, so the two have to change together.
    StoreBrowseView View() const {
        return {m_visibleView,
                m_mode,
                m_shownItem,
                m_columnSlide.target,
                m_columnSlide.current,
                {m_slide[0].target, m_slide[1].target},
                {m_slide[0].current, m_slide[1].current}};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

    // Starting at the second view makes the first ShowItem bring in the first one.
    uint32_t m_visibleView = STORE_BROWSE_CHILD_VIEW2;
    // Differs from modes 0, 1 and 2, so the first SetMode in OnCreate is not dropped as no change.
    int32_t m_mode = -1;
    // One slide per view: at 0 it stands a page width to the right, at 1 in its resting place.
    SmoothDamp m_slide[2] = {{VIEW_SLIDE_SECONDS, 0, 0, 0}, {VIEW_SLIDE_SECONDS, 0, 0, 0}};
    int32_t m_shownItem = NO_ITEM;
    SmoothDamp m_columnSlide{COLUMN_SLIDE_SECONDS, 0, 0, 0};
};

void CStoreBrowsePage::OnCreate(const void *) {
    FrameCreate(m_frameId, 0, STORE_BROWSE_CHILD_LIST, StoreItemListProc, 0, nullptr);
    for (int32_t code : {STORE_BROWSE_CHILD_VIEW1, STORE_BROWSE_CHILD_VIEW2}) {
        // Local to this pass of the loop, so its address is good only during the FrameCreate call.
        const CtlViewChild page{0, StoreDetailsProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, VIEW_STYLES, code, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        FramePushClass(view, StorePanelFrameProc, 0);
        FrameSetOpacity(view, 0);
    }
    uint32_t mode = STORE_BROWSE_MODE_NONE;
    FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, nullptr, &mode);
    // Comes after the children are made, because it may call ShowItem, which fades both views and
    // messages one. Mode NONE stays if nobody answered the broadcast.
    SetMode(int32_t(mode));
    for (uint32_t id : {uint32_t(FRAME_MSG_RENDER_BEGIN), uint32_t(STORE_MSG_SELECT_PRODUCT),
                        uint32_t(STORE_MSG_CATEGORY_SHOWN)})
        FrameRegisterMsg(m_frameId, id);
}

void CStoreBrowsePage::SetMode(int32_t mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The column slides out, but the shown item and its view stay as they are.
    if (mode != 0 && mode != 1) {
        m_columnSlide.target = 0;
        return;
    }
    const StoreShopCart *cart = GetCart();
    const uint32_t *featured = mode == 0 ? s_storeFeatured0 : s_storeFeatured1;
    const uint32_t count = mode == 0 ? STORE_FEATURED0_COUNT : STORE_FEATURED1_COUNT;
    // In mode 0, if 17 is not offered and 66 is, 66 is shown and the search ends. Without a cart
    // the loop does not run and the column goes out, as when nothing is offered.
    for (uint32_t i = 0; cart && i < count; ++i) {
        if (cart->IsOffered(featured[i])) {
            m_columnSlide.target = 1;
            ShowItem(int32_t(featured[i]));
            return;
        }
    }
    m_columnSlide.target = 0;
}

void CStoreBrowsePage::ShowItem(int32_t id) {
    if (id == m_shownItem)
        return;
    // Stored before the broadcast below, for which this page is itself registered: the same id
    // coming back stops at the check above.
    m_shownItem = id;
    // The views take turns. At first the second counts as visible, so toFirst is true, the targets
    // become 1 and 0, and the first view comes in; the next different id reverses this.
    const bool toFirst = m_visibleView == STORE_BROWSE_CHILD_VIEW2;
    m_slide[0].target = toFirst ? 1.0f : 0.0f;
    m_slide[1].target = toFirst ? 0.0f : 1.0f;
    const FrameId in = Child(toFirst ? STORE_BROWSE_CHILD_VIEW1 : STORE_BROWSE_CHILD_VIEW2);
    const FrameId out = Child(toFirst ? STORE_BROWSE_CHILD_VIEW2 : STORE_BROWSE_CHILD_VIEW1);
    // Both fades start from the present opacity, so a swap in the middle of a fade does not jump.
    FrameFade(out, FrameGetOpacity(out), 0, FADE_SECONDS, 0);
    FrameFade(in, FrameGetOpacity(in), 1, FADE_SECONDS, 0);
    m_visibleView = toFirst ? STORE_BROWSE_CHILD_VIEW1 : STORE_BROWSE_CHILD_VIEW2;
    if (id == NO_ITEM)
        return;
    // Only the incoming view gets the new id; the outgoing one keeps its item while it slides
    // away.
    FrameSendMsg(in, STORE_DETAILS_MSG_SHOW, reinterpret_cast<const void *>(intptr_t(id)), nullptr);
    FrameBroadcastMsg(STORE_MSG_SELECT_PRODUCT, reinterpret_cast<const void *>(uintptr_t(uint32_t(id))), nullptr);
}

void CStoreBrowsePage::Reset() {
    // Forgetting the mode lets the same category count as a change later and be searched again,
    // though ShowItem still returns early if the search ends at the item already shown.
    if (m_mode != STORE_BROWSE_MODE_NONE) {
        m_columnSlide.target = 0;
        m_mode = STORE_BROWSE_MODE_NONE;
    }
    FrameBroadcastMsg(STORE_MSG_STORE_RESET, nullptr, nullptr);
}

void CStoreBrowsePage::OnRender(const FrameMsgRenderBegin *msg) {
    const float dt = msg->seconds;
    // The slides advance first, so the rectangles below use this frame's positions.
    MathSmoothDamp(&m_columnSlide, dt);
    MathSmoothDamp(&m_slide[0], dt);
    MathSmoothDamp(&m_slide[1], dt);
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(m_frameId, &pos, &size, nullptr, nullptr);
    const float w = size.w, h = size.h;
    FrameSetRect(Child(STORE_BROWSE_CHILD_LIST), {m_columnSlide.current * COLUMN_TRAVEL - COLUMN_OFFSET, COLUMN_BOTTOM},
                 {COLUMN_WIDTH, std::max(0.0f, h - COLUMN_BOTTOM)});
    // On a page 1000 wide a view's left edge is at 1315 for slide 0, at 815 for 0.5 and at 315 for
    // 1.
    for (uint32_t i = 0; i < 2; ++i) {
        const FrameId view = Child(STORE_BROWSE_CHILD_VIEW1 + int32_t(i));
        const FrameSize pref =
            FrameGetPreferredSize(view, std::max(0.0f, w - VIEW_SPARE_W), std::max(0.0f, h - VIEW_SPARE_H));
        // With y up, subtracting the view's height hangs it from the top: on a page 700 high, a
        // view 400 high gets its bottom at 275 and its top at 675, 25 below the edge.
        FrameSetRect(view, {(1 - m_slide[i].current) * w + VIEW_LEFT, h - pref.h - VIEW_TOP_GAP}, pref);
    }
}

void CStoreBrowsePage::OnNotify(const FrameMsgNotify *n) {
    if (n->notifyCode != 6 || (n->childCode != STORE_BROWSE_CHILD_VIEW1 && n->childCode != STORE_BROWSE_CHILD_VIEW2))
        return;
    const auto *added = reinterpret_cast<const StoreDetailsAdded *>(n->param1);
    if (!added) {
        LogMsgA(LOG_WARNING, "Store: an add-to-cart notice without its picture record");
        return;
    }
    // The record is in the details page's coordinates.
    const FrameId view = Child(n->childCode);
    const FrameId page = CtlViewGetPage(view);
    // A view without a page has its own coordinates used instead.
    const FramePoint start = FrameMapPoint(page ? page : view, FramePoint{added->x, added->y}, m_frameId);
    float rect[4] = {};  // left, bottom, right, top of the cart button
    // The parent fills rect through the address in the notice, so it has to do so before the call
    // returns; the sizes below are read from it.
    FrameNotifyParent(m_frameId, 6, 0, reinterpret_cast<intptr_t>(rect));
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // The target is the middle of the button's bottom edge. For a rect of 100, 20, 180, 50 the
    // width is 80, the height 30 and the target 140, 20.
    const StoreFlyingArtCreate fly{added->fileId,
                                   {start.x, start.y},
                                   {added->width, added->height},
                                   {rect[2] - width / 2, rect[1]},
                                   {width, height}};
    const FrameId flying = FrameCreate(m_frameId, FLYING_STYLES, STORE_BROWSE_CHILD_FLYING, StoreFlyingArtProc,
                                       reinterpret_cast<uintptr_t>(&fly), nullptr);
    FrameSetLayer(flying, FLYING_LAYER);
}

// ---------------------------------------------------------- category tabs

constexpr uint32_t TABS = 2;
struct TabInfo {
    uint32_t styles;
    uint32_t mode;
    uint32_t textId;
};
// The index is the tab's child code, not its category mode: child 0 asks for mode 1 and child 1
// for mode 0.
constexpr TabInfo s_tabs[TABS] = {{0x10300, 1, 32944}, {0x1300, 0, 32943}};
constexpr float TAB_GAP = 50;
constexpr uint32_t ART_TAB_BAR = 200548;

class CStoreCategoryTabs : public CUiCtlInstance {
public:
    void OnRebuildContent(const FrameMsgPaint *msg) override {
        if (!(msg->layers & 1))
            return;
        char16_t path[3];
        // The art is 64 high; the bar takes 66 rows of it.
        FrameContentAddArt(m_frameId, &msg->client, UiArtPath(ART_TAB_BAR, path), {256, 64}, {0, 0}, {256, 66}, 7, 0,
                           1, nullptr);
    }
    void OnCreate(const void *) override {
        for (uint32_t i = 0; i < TABS; ++i)
            FrameCreate(m_frameId, s_tabs[i].styles, int32_t(i), StoreShapedButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(s_tabs[i].textId)), nullptr);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // The range check also protects the s_tabs lookup below; the sign is tested before the
        // cast to unsigned.
        if (n->notifyCode != 6 || n->childCode < 0 || uint32_t(n->childCode) >= TABS)
            return;
        StorePlayClickSound();
        for (uint32_t i = 0; i < TABS; ++i) {
            // Every tab is told its state, 1 for the clicked one and 0 for the other, so a single
            // tab stays selected.
            const uint32_t selected = int32_t(i) == n->childCode ? 1 : 0;
            FrameSendMsg(FrameGetChild(m_frameId, int32_t(i)), STORE_BTN_MSG_SELECT, &selected, nullptr);
        }
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY,
                          reinterpret_cast<const void *>(uintptr_t(s_tabs[n->childCode].mode)), nullptr);
    }
    void OnLayout(const FrameMsgSize *msg) override {
        // Tabs are placed from the right edge inward, each after a gap of 50. In a bar 600 wide,
        // tabs of 100 and 120 start at 450 and 280, so child 0 is the rightmost.
        float right = msg->width;
        for (uint32_t i = 0; i < TABS; ++i) {
            const FrameId tab = FrameGetChild(m_frameId, int32_t(i));
            const float w = FrameGetPreferredSize(tab, std::max(0.0f, right - TAB_GAP), msg->height).w;
            right -= TAB_GAP + w;
            FrameSetRect(tab, {right, 0}, {w, msg->height});
        }
    }
};

}  // namespace

int32_t CStoreBrowsePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Null until the frame's parameter holds an instance; the page messages below then do nothing
    // and return 0.
    auto *page = hdr->param && *hdr->param ? UiCtlInstancePtr<CStoreBrowsePage>(hdr) : nullptr;
    // The category and product messages carry a number in the pointer itself. Other messages leave
    // this value unused.
    const auto value = int32_t(reinterpret_cast<intptr_t>(msg));
    switch (hdr->msgId) {
    case STORE_BROWSE_MSG_RESET:
        if (page)
            page->Reset();
        return 0;
    case STORE_MSG_CATEGORY_SHOWN:
        if (page)
            page->SetMode(value);
        return 0;
    case STORE_MSG_SELECT_PRODUCT:
        if (page)
            page->ShowItem(value);
        return 0;
    case STORE_BROWSE_MSG_GET_VIEW:
        // 1 is returned only after the record is written, which is what StoreBrowseGetView tests
        // for.
        if (!page || !out)
            return 0;
        *static_cast<StoreBrowseView *>(out) = page->View();
        return 1;
    default:
        return UiCtlInstanceProc<CStoreBrowsePage>(hdr, msg, out);
    }
}

bool StoreBrowseGetView(FrameId page, StoreBrowseView *view) {
    // The message number has its meaning only within this class, so a frame of another class must
    // not be sent it.
    if (!page || !FrameIsValid(page) || !FrameHasClass(page, CStoreBrowsePageProc))
        return false;
    return FrameSendMsg(page, STORE_BROWSE_MSG_GET_VIEW, nullptr, view) == 1;
}

int32_t CStoreCategoryTabsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CStoreCategoryTabs>(hdr, msg, out);
}
