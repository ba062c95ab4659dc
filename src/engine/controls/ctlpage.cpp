/*
 * Runs a tabbed control in which a page is a child frame with a non-negative code and its tab is a
 * sibling button holding the bitwise complement of that code, so each is found from the other
 * without a table. Messages enter through CtlPageProc, and the wrappers at the end pack a request
 * and return its answer. Adding or selecting a page invalidates the layout, Layout then places
 * tabs and pages, and Measure reads the placed tabs back to count rows. The selected code lives in
 * the instance and class slots in the children's user data; the rest is recomputed by walking the
 * children.
 */
#include "engine/controls/ctlpage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"

namespace {

constexpr uint32_t PAGE_STYLES = FRAME_STYLE_SIZE_SIZES_PARENT;
constexpr uint32_t TAB_STYLES = CTLBTN_STYLE_CLICK_ON_PRESS | FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
// Serves as "no limit" both for the width offered to a tab being measured and for the cap on tab
// widths.
constexpr float UNBOUNDED = 1e30f;

struct CtlPage {
    FrameId frameId;
    // A page code, not an index. It is -1 until the first page is added, which cannot clash with a
    // page because page codes are never negative.
    int32_t selected = -1;
};

// The children with negative codes, in child order.
std::vector<FrameId> Tabs(FrameId frameId) {
    std::vector<FrameId> tabs;
    for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(frameId, FRAME_RELATION_NEXT_CHILD, c)) {
        if (IsBtnCode(FrameGetChildCode(c)))
            tabs.push_back(c);
    }
    return tabs;
}

// The counterpart of Tabs: the remaining children in child order, including pages that are
// currently not shown.
std::vector<FrameId> Pages(FrameId frameId) {
    std::vector<FrameId> pages;
    for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(frameId, FRAME_RELATION_NEXT_CHILD, c)) {
        if (!IsBtnCode(FrameGetChildCode(c)))
            pages.push_back(c);
    }
    return pages;
}

// Counts tabs by walking the children, so a tab hidden by FrameShow still counts. The answer can
// therefore change as soon as a new tab is created.
bool RowHidden(FrameId frameId) {
    return FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && Tabs(frameId).size() <= 1;
}

// Sends the question to the frame itself, with the hidden state as the message value. The struct
// starts zeroed, and CtlPageProc supplies the default answer.
CtlPageMetrics AskMetrics(FrameId frameId, bool hidden) {
    CtlPageMetrics metrics{};
    FrameSendMsg(frameId, CTL_PAGE_MSG_TAB_METRICS, FrameMsgFromValue(hidden ? 1 : 0), &metrics);
    return metrics;
}

// Switches pages by hiding the old page and lowering its tab, then showing the new page and
// raising its tab. Choosing the page already selected returns early, so it causes neither a redraw
// nor a notification. The page must exist, while a missing tab is tolerated.
void Select(FrameId frameId, CtlPage *page, int32_t code, bool notify) {
    ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(code)");
    if (page->selected == code)
        return;
    const FrameId next = FrameGetChild(frameId, code);
    ASSERTMSG(next, "itemFrame");
    if (page->selected >= 0) {
        if (const FrameId old = FrameGetChild(frameId, page->selected))
            FrameShow(old, 0);
        if (const FrameId oldTab = FrameGetChild(frameId, ~page->selected)) {
            CtlSendMsg71Arg(oldTab, 0);
            FrameSetLayer(oldTab, -1);
        }
    }
    FrameShow(next, 1);
    if (const FrameId tab = FrameGetChild(frameId, ~code)) {
        CtlSendMsg71Arg(tab, 1);
        FrameSetLayer(tab, 1);  // above the other tabs
    }
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    // Only with these styles does the measured size depend on which page is selected; otherwise
    // Measure takes the maximum over all pages.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT | CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
        FrameInvalidateSize(frameId);
    // Stored before the activation and the notification, so that code run by either already sees
    // the new selection. The instance is not touched after this, and the frame is tested again
    // before notifying in case it went away meanwhile.
    page->selected = code;
    FrameActivate(next);
    if (notify && FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTL_PAGE_NOTIFY_SELECTED, code, 0);
}

FrameId AddPage(FrameId frameId, CtlPage *page, const CtlPageItem *item) {
    ASSERTMSG(item, "item");
    ASSERTMSG(!IsBtnCode(item->code), "!IsBtnCode(item.code)");
    // Must be read before the page and tab are created, since afterwards the frame always has
    // children.
    const bool first = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0) == 0;
    const FrameId pageFrame =
        FrameCreate(frameId, item->styles | PAGE_STYLES, item->code, item->proc, item->createParam, nullptr);
    // A new page stays hidden until Select shows it, which happens below for the first page.
    FrameShow(pageFrame, 0);
    const FrameId tab =
        FrameCreate(frameId, TAB_STYLES, ~item->code, CtlBtnProc, reinterpret_cast<uintptr_t>(item->text), nullptr);
    FrameSetLayer(tab, -1);
    // Asked after the tab exists so that it is counted. With the hide style, the first page gives
    // one tab and a hidden row, and the second gives two tabs and a visible row.
    const bool hidden = RowHidden(frameId);
    const CtlPageMetrics metrics = AskMetrics(frameId, hidden);
    // Each remembers the slot of its pushed class, so that a change of the
    // row's state can swap it.
    FrameSetUserData(tab, int32_t(FramePushClass(tab, metrics.tabClass, 0)));
    FrameSetUserData(pageFrame, int32_t(FramePushClass(pageFrame, metrics.pageClass, 0)));
    if (first) {
        Select(frameId, page, item->code, false);
        if (hidden)
            FrameShow(tab, 0);
    } else if (FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB)) {
        // The row is visible once a second page exists, so the older children get the classes for
        // that state through their remembered slots, and the first tab, hidden when it was added,
        // is shown. The new pair is skipped because it was just given these classes.
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_NEXT_CHILD, c)) {
            const bool isTab = IsBtnCode(FrameGetChildCode(c));
            if (c != tab && c != pageFrame)
                FrameSetClass(c, uint32_t(FrameGetUserData(c)), isTab ? metrics.tabClass : metrics.pageClass, 0);
            if (isTab)
                FrameShow(c, 1);
        }
    }
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    return pageFrame;
}

float TabWidth(FrameId tab, float height) {
    return FrameGetPreferredSize(tab, UNBOUNDED, height).w;
}

// The largest width a tab of one row may keep so that the row fits.
float RowCap(const std::vector<float> &widths, float gap, float available) {
    float cap = UNBOUNDED;
    if (widths.empty())
        return cap;
    // Lowers the cap to the next largest width until the row fits or the widths still below the
    // cap are all under an equal share. With widths 100 and 40, no gap and 100 available, the cap
    // becomes 100, then 40 is below the share of 50 and 50 is returned: the tabs take 50 and 40.
    for (;;) {
        float total = 0;
        for (float w : widths)
            total += std::min(w, cap) + gap;
        if (total <= available)
            return cap;
        float largest = 0;
        for (float w : widths) {
            if (w < cap)
                largest = std::max(largest, w);
        }
        const float share = available / float(widths.size());
        if (largest < share)
            return share;
        cap = largest;
    }
}

// Places the tabs along the top edge and gives every page the same area below them, so switching
// pages needs no different rectangle. With a hidden row the pages take the whole frame and the
// tabs are left unplaced.
void Layout(FrameId frameId, const FrameMsgSize *size) {
    const float w = size->width;
    const float h = size->height;
    const bool hidden = RowHidden(frameId);
    const CtlPageMetrics m = AskMetrics(frameId, hidden);
    // Asking for metrics sends a message, and the frame may be gone when it returns.
    if (!FrameIsValid(frameId))
        return;
    const std::vector<FrameId> pages = Pages(frameId);
    if (hidden) {
        for (FrameId p : pages)
            FrameSetRect(p, {0, 0}, {w, h});
        return;
    }
    std::vector<FrameId> shown;
    std::vector<float> widths;
    for (FrameId tab : Tabs(frameId)) {
        if (FrameIsShown(tab)) {
            shown.push_back(tab);
            widths.push_back(TabWidth(tab, m.tabHeight));
        }
    }
    const bool multiRow = FrameTestStyles(frameId, CTL_PAGE_STYLE_MULTI_ROW);
    const float cap = multiRow ? UNBOUNDED : RowCap(widths, m.tabGap, std::max(0.0f, w - m.leftMargin));
    float x = m.leftMargin;
    // Vertical positions grow upwards, so the first row sits at the top and each further row
    // lowers y. With a height of 300 and tabs 20 high, the rows start at 280 and 260.
    float y = h - m.tabHeight;
    for (size_t i = 0; i < shown.size(); ++i) {
        // The minimum width wins over the cap, so a row of very narrow tabs can still run past the
        // frame's width.
        const float width = std::max(std::min(widths[i], cap), m.minTabWidth);
        // A tab wider than a whole row stays at the start of its own row.
        if (multiRow && x > m.leftMargin && x + width + m.tabGap > w) {
            x = m.leftMargin;
            y -= m.tabHeight;
        }
        FrameSetRect(shown[i], {x, y}, {width, m.tabHeight});
        x += width + m.tabGap;
    }
    for (FrameId p : pages) {
        // After the loop y is the bottom of the lowest row. With y at 260 and a page gap of 4, the
        // pages are 256 high; the clamp keeps a short frame from giving a negative height.
        FrameSetRect(p, {0, 0}, {w, std::max(0.0f, y - m.pageGap)});
        // The number of rows is known only after placement, so the size is invalidated to let
        // Measure count them.
        if (multiRow)
            FrameInvalidateSize(frameId);
    }
}

// Starts from the largest width and height over all pages, so the size stays put when the
// selection changes. The fit styles replace one or both dimensions with those of the selected
// page.
void Measure(FrameId frameId, const CtlPage *page, const FrameMsgMeasure *msg) {
    FrameSize result{0, 0};
    for (FrameId p : Pages(frameId)) {
        const FrameSize s = FrameGetPreferredSize(p, msg->maxWidth, msg->maxHeight);
        result.w = std::max(result.w, s.w);
        result.h = std::max(result.h, s.h);
    }
    const FrameId selected = page->selected >= 0 ? FrameGetChild(frameId, page->selected) : 0;
    if (selected) {
        const FrameSize s = FrameGetPreferredSize(selected, msg->maxWidth, msg->maxHeight);
        if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT))
            result.h = s.h;
        if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
            result.w = s.w;
    }
    const bool hidden = RowHidden(frameId);
    const CtlPageMetrics m = AskMetrics(frameId, hidden);
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_MULTI_ROW)) {
        int32_t lowest = 0, highest = 0;
        float tallest = 0;
        bool any = false;
        for (FrameId tab : Tabs(frameId)) {
            // These rectangles come from the last Layout. The spread of their lower edges divided
            // by the tallest tab gives the rows beyond the first: edges at 280 and 260 with
            // 20-high tabs give one extra row. The first row is added separately below.
            const FrameRect r = FrameGetFrameRect(tab);
            const auto y = int32_t(r.y0);
            lowest = any ? std::min(lowest, y) : y;
            highest = any ? std::max(highest, y) : y;
            tallest = std::max(tallest, r.y1 - r.y0);
            any = true;
        }
        if (any && int32_t(tallest) > 0)
            result.h += float((highest - lowest) / int32_t(tallest)) * m.tabHeight;
    }
    if (!hidden)
        result.h += m.tabHeight;
    msg->size[0] = result.w;
    msg->size[1] = result.h;
}

// Unlike Select, this requires the tab to exist, since its callers act on the tab itself.
FrameId TabOf(FrameId frameId, int32_t pageCode) {
    ASSERTMSG(!IsBtnCode(pageCode), "!IsBtnCode(pageCode)");
    const FrameId tab = FrameGetChild(frameId, ~pageCode);
    ASSERTMSG(tab, "btnFrame");
    return tab;
}

}  // namespace

int32_t CtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // These messages are answered before the instance is looked up, because they create it, free
    // it or do not need it.
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlPage>(hdr, id);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        if (auto *page = reinterpret_cast<CtlPage *>(*hdr->param))
            CtlInstanceFree(hdr, page);
        return FrameDefProc(hdr, msg, out);
    case CTL_PAGE_MSG_TAB_METRICS:
        ASSERTMSG(out, "metrics");
        *static_cast<CtlPageMetrics *>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
        return 0;
    default:
        break;
    }
    // Without an instance the message goes to the default handler, so everything below may use
    // page.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);

    CtlPage *page = CtlInstanceGet<CtlPage>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Lower notification codes, and notifications from frames that are not direct children,
        // get default handling only.
        if (n->notifyCode < FRAME_NOTIFY_EX || FrameGetParent(n->childId) != id)
            break;
        if (!IsBtnCode(n->childCode)) {
            // The record is a local and is passed by address, so the receiver must read it during
            // the notification and not keep the pointer.
            const CtlPageNotify record{n->childCode, n->notifyCode, n->param1};
            FrameNotifyParent(id, CTL_PAGE_NOTIFY_PAGE_NOTIFY, reinterpret_cast<intptr_t>(&record), 0);
        } else if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // A click on a tab is the one path that notifies the parent of a selection. The tab's
            // code is turned back into its page's code, for example -3 into 2.
            Select(id, page, ~n->childCode, true);
        }
        // The parent may have destroyed this frame while handling the notification, in which case
        // the default handler must not run for it.
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(id, static_cast<const FrameMsgSize *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MEASURE:
        Measure(id, page, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case CTL_PAGE_MSG_ADD_PAGE: {
        const FrameId pageFrame = AddPage(id, page, static_cast<const CtlPageItem *>(msg));
        if (out)
            *static_cast<FrameId *>(out) = pageFrame;
        return 0;
    }
    case CTL_PAGE_MSG_DISABLE_TAB:
    case CTL_PAGE_MSG_ENABLE_TAB:
        FrameEnable(TabOf(id, int32_t(CtlMsgArg(msg))), hdr->msgId == CTL_PAGE_MSG_ENABLE_TAB);
        return 0;
    case CTL_PAGE_MSG_GET_SELECTED:
        ASSERTMSG(out, "code");
        *static_cast<int32_t *>(out) = page->selected;
        return 0;
    case CTL_PAGE_MSG_GET_PAGE_FRAME: {
        ASSERTMSG(out, "itemFrame");
        const auto code = int32_t(CtlMsgArg(msg));
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        *static_cast<FrameId *>(out) = FrameGetChild(id, code);
        return 0;
    }
    case CTL_PAGE_MSG_GET_PAGE_CODE: {
        ASSERTMSG(out, "pageCode");
        const auto code = int32_t(CtlMsgArg(msg));
        // Pure arithmetic on the code: it does not check that such a tab exists.
        ASSERTMSG(IsBtnCode(code), "IsBtnCode(btnCode)");
        *static_cast<int32_t *>(out) = ~code;
        return 0;
    }
    case CTL_PAGE_MSG_IS_PAGE_ENABLED:
        ASSERTMSG(out, "isEnabled");
        *static_cast<int32_t *>(out) = FrameIsEnabled(TabOf(id, int32_t(CtlMsgArg(msg))));
        return 0;
    case CTL_PAGE_MSG_SELECT:
        // Selecting by message stays silent, so a parent that sets the page itself gets no
        // selection notification back.
        Select(id, page, int32_t(CtlMsgArg(msg)), false);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The result stays 0 if the message is not answered, as when the frame has no instance yet.
FrameId CtlPageAddPage(FrameId frameId, const CtlPageItem &item) {
    FrameId page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
    return page;
}

// The page code travels in the message pointer itself, not behind it, and is widened through
// intptr_t to match a pointer's size. The two functions below pass their codes the same way.
FrameId CtlPageGetPageFrame(FrameId frameId, int32_t pageCode) {
    FrameId page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<const void *>(intptr_t(pageCode)), &page);
    return page;
}

int32_t CtlPageGetPageCode(FrameId frameId, int32_t tabCode) {
    int32_t code = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, reinterpret_cast<const void *>(intptr_t(tabCode)), &code);
    return code;
}

int32_t CtlPageIsPageEnabled(FrameId frameId, int32_t pageCode) {
    int32_t enabled = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<const void *>(intptr_t(pageCode)),
                 &enabled);
    return enabled;
}
