/*
 * Runs the page on which windows are shown, hidden and put back in place, with its list of check
 * boxes. Creating the page broadcasts a query; from the answer it copies each window's current
 * preferences and puts a hidden handle per window into the frame the answer names. Clicks write to
 * the preferences, and UI_MSG_PREF_WINDOW brings changes back to refresh buttons and boxes. The
 * page's record hangs on the frame's parameter from create to destroy, while the list keeps no
 * state beyond its child codes.
 */
#include "ui/dialog/dlgcustomize.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlplace.h"
#include "ui/game/view/gmview.h"

namespace {

constexpr uint32_t TEXT_RESTORE = 41930;
constexpr uint32_t TEXT_UNDO = 41982;
constexpr uint32_t TEXT_HELP = 758;
constexpr uint32_t TEXT_HELP2 = 760;
constexpr uint32_t TEXT_HEADER = 38704;
constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_HELP = 0x100;
constexpr uint32_t STYLE_LIST = 0x20000;
constexpr uint32_t STYLE_HANDLE = FRAME_STYLE_HIDDEN;
constexpr uint32_t STYLE_SHOW_BOX = 0x8300;
constexpr uint32_t WINDOW_GROWTH = 9;
constexpr float MIN_BUTTON_WIDTH = 140;

struct CustomizeWindow {
    uint32_t code;
    uint32_t pref;
    PrefWindow saved;  // as the page found it
};

// Handle i is the child firstHandleCode + i of handleParent, in the order of windows, so that
// order must not change once the handles exist. The handles live in a frame the page does not own
// and do not go away with it.
struct DlgCustomize {
    int32_t firstHandleCode = -1;
    TArray<CustomizeWindow> windows{WINDOW_GROWTH};
    FrameId frameId = 0;
    FrameId handleParent = 0;
};

// Valid between create and destroy; a message that needs the record outside that span trips the
// assertion.
DlgCustomize *Record(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && *hdr->param, "*hdr.param");
    return reinterpret_cast<DlgCustomize *>(*hdr->param);
}

bool HasWindow(const DlgCustomize *page, uint32_t pref) {
    for (uint32_t i = 0; i < page->windows.Count(); ++i)
        if (page->windows[i].pref == pref)
            return true;
    return false;
}

// The two flags are independent: a window that was already off its default when the page opened,
// and has not been touched since, enables Restore but not Undo.
void UpdateButtons(const DlgCustomize *page) {
    bool moved = false, changed = false;
    for (uint32_t i = 0; i < page->windows.Count(); ++i) {
        const CustomizeWindow &w = page->windows[i];
        moved = moved || !PrefIsWindowDefault(w.pref);
        PrefWindow now;
        PrefGetWindow(w.pref, &now);
        changed = changed || !PrefWindowEqual(now, w.saved);
    }
    FrameEnable(FrameGetChild(page->frameId, DLG_CUSTOMIZE_CHILD_RESTORE), moved);
    FrameEnable(FrameGetChild(page->frameId, DLG_CUSTOMIZE_CHILD_UNDO), changed);
}

FrameId AddText(FrameId page, uint32_t styles, int32_t code, uint32_t text) {
    return FrameCreate(page, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
}

void DlgCustomizeBuild(DlgCustomize *page) {
    const FrameId id = page->frameId;
    // Zeroed, so if nothing answers the query the count stays 0 and the page comes up without
    // windows or handles.
    GmViewHudCustomize answer{};
    FrameBroadcastMsg(UI_MSG_WINDOW_QUERY, nullptr, &answer);

    const FrameId restore = FrameCreate(id, STYLE_BUTTON, DLG_CUSTOMIZE_CHILD_RESTORE, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(restore, TextEncodeId(TEXT_RESTORE));
    const FrameId undo = FrameCreate(id, STYLE_BUTTON, DLG_CUSTOMIZE_CHILD_UNDO, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(undo, TextEncodeId(TEXT_UNDO));
    FrameEnable(undo, 0);
    AddText(id, STYLE_HELP, DLG_CUSTOMIZE_CHILD_HELP, TEXT_HELP);
    AddText(id, 0, DLG_CUSTOMIZE_CHILD_HELP2, TEXT_HELP2);
    FrameSetTextStyle(AddText(id, 0, DLG_CUSTOMIZE_CHILD_HEADER, TEXT_HEADER), HEADER_TEXT_STYLE);
    // The list gets a pointer to the local answer, so it may read it during its creation and must
    // not keep it.
    const CtlViewChild content{0, DlgCustomizeListProc, reinterpret_cast<uintptr_t>(&answer)};
    const FrameId view = FrameCreate(id, STYLE_LIST, DLG_CUSTOMIZE_CHILD_LIST, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&content), nullptr);
    FramePushClass(view, UiCtlPanelProc, 0);

    page->firstHandleCode = answer.codeTerm;
    page->handleParent = answer.frame;
    for (uint32_t i = 0; i < answer.count; ++i) {
        CustomizeWindow w{uint32_t(answer.codes[i]), answer.prefs[i], {}};
        // Taken before the page can change anything; Undo returns to this state and nothing
        // rewrites it later, so it still works after a Restore.
        PrefGetWindow(w.pref, &w.saved);
        page->windows.Add(w);
    }
    if (answer.frame && FrameIsValid(answer.frame)) {
        for (uint32_t i = 0; i < answer.count; ++i) {
            const UiCtlPlaceCreate param{answer.codes[i], answer.prefs[i]};
            // Handles share the parent with the windows, so their codes start at codeTerm: with 40
            // and three windows they are 40, 41 and 42.
            FrameCreate(answer.frame, STYLE_HANDLE, answer.codeTerm + int32_t(i), UiCtlPlaceProc,
                        reinterpret_cast<uintptr_t>(&param), nullptr);
        }
    }
    bool allDefault = true;
    // Same test as in UpdateButtons, but for Restore alone: the saved states are fresh, so Undo
    // stays off as created.
    for (uint32_t i = 0; i < page->windows.Count(); ++i)
        allDefault = allDefault && PrefIsWindowDefault(page->windows[i].pref);
    FrameEnable(restore, !allDefault);
    FrameRegisterMsg(id, UI_MSG_PREF_WINDOW);
}

// The handles' parent may be gone before the page, or be on its way out and taking its children
// with it; in both cases nothing is left to do here. A handle that no longer exists is skipped.
void DestroyHandles(const DlgCustomize *page) {
    if (!page->handleParent || !FrameIsValid(page->handleParent) || FrameIsDestroying(page->handleParent))
        return;
    for (uint32_t i = 0; i < page->windows.Count(); ++i)
        if (const FrameId handle = FrameGetChild(page->handleParent, page->firstHandleCode + int32_t(i)))
            FrameDestroy(handle);
}

void OnNotify(DlgCustomize *page, const FrameMsgNotify *n) {
    if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
        return;
    if (n->childCode == DLG_CUSTOMIZE_CHILD_UNDO) {
        for (uint32_t i = 0; i < page->windows.Count(); ++i)
            PrefSetWindow(page->windows[i].pref, page->windows[i].saved);
        FrameEnable(n->childId, 0);
    } else if (n->childCode == DLG_CUSTOMIZE_CHILD_RESTORE) {
        // Runs from the last window to the first. The test comes before the decrement takes
        // effect, so the unsigned index stops cleanly: 3 windows give 2, 1, 0, and no windows give
        // no pass.
        for (uint32_t i = page->windows.Count(); i-- > 0;)
            PrefResetWindow(page->windows[i].pref);
        FrameEnable(n->childId, 0);
    }
}

// Returns the edge for the next child below: a child 30 high placed at top 400 gets y 370, and 370
// is returned. A missing child takes no room.
float PlaceTop(FrameId child, float width, float top) {
    if (!child)
        return top;
    const float h = FrameGetPreferredSize(child, width, 0).h;
    FrameSetRect(child, {0, top - h}, {width, h});
    return top - h;
}

void Layout(FrameId id, const FrameMsgSize *size) {
    const float width = size->width;
    float top = size->height;
    for (int32_t code : {DLG_CUSTOMIZE_CHILD_HEADER, DLG_CUSTOMIZE_CHILD_HELP, DLG_CUSTOMIZE_CHILD_HELP2})
        top = PlaceTop(FrameGetChild(id, code), width, top);
    float bottom = 0;
    for (int32_t code : {DLG_CUSTOMIZE_CHILD_RESTORE, DLG_CUSTOMIZE_CHILD_UNDO}) {
        const FrameId button = FrameGetChild(id, code);
        const FrameSize want = FrameGetPreferredSize(button, 0, 0);
        // At least 140 wide but never more than half the page, so the two buttons cannot overlap.
        // With a width of 500 and a wanted 100, both are 140 and Undo starts at 360; with a width
        // of 240, both are 120.
        const float w = std::min(std::max(want.w, MIN_BUTTON_WIDTH), width / 2);
        const float x = code == DLG_CUSTOMIZE_CHILD_RESTORE ? 0 : width - w;
        FrameSetRect(button, {x, 0}, {w, want.h});
        bottom = std::max(bottom, want.h);
    }
    // The list takes what the texts and the taller button leave, and a page too low for them gives
    // it height 0 instead of a negative one.
    if (const FrameId list = FrameGetChild(id, DLG_CUSTOMIZE_CHILD_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(top - bottom, 0.0f)});
}

// ------------------------------------------------------------- window list

void ListCreate(FrameId list, const GmViewHudCustomize *query) {
    for (uint32_t i = 0; i < query->count; ++i) {
        if (query->forced[i])
            continue;
        const FrameId window =
            query->frame && FrameIsValid(query->frame) ? FrameGetChild(query->frame, query->codes[i]) : 0;
        if (!window)
            continue;
        // The preference id serves as the child code, so a click or a preference message leads
        // straight to its counterpart without a table. That requires the ids in the query to be
        // distinct.
        const auto code = int32_t(query->prefs[i]);
        ASSERTMSG(!FrameGetChild(list, code), "!FrameGetChild(frameId, childCode)");
        const FrameId box = FrameCreate(list, STYLE_SHOW_BOX, code, UiCtlBtnProc, 0, nullptr);
        if (FrameHasTitle(window))
            CtlBtnSetText(box, FrameGetTitle(window));
        CtlSendMsg71Arg(box, PrefGetWindowShown(query->prefs[i]) ? 1 : 0);
    }
    FrameRegisterMsg(list, UI_MSG_PREF_WINDOW);
}

// The next child is looked up from the current one after fn returns, so fn must not destroy the
// box it is given.
template <class Fn>
void ForEachBox(FrameId list, Fn fn) {
    for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c))
        fn(c);
}

}  // namespace

int32_t DlgCustomizeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        auto *page = new (MEMALLOC(sizeof(DlgCustomize))) DlgCustomize();
        // The record is filled and stored before the build, so a message that reaches the page
        // while its children are being created already finds it.
        page->frameId = hdr->frameId;
        *hdr->param = reinterpret_cast<uintptr_t>(page);
        DlgCustomizeBuild(page);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            DlgCustomize *page = Record(hdr);
            // Announced while the handles still exist; they are destroyed right after.
            FrameBroadcastMsg(UI_MSG_CUSTOMIZE_END, nullptr, nullptr);
            DestroyHandles(page);
            // The record was built by placement new in raw memory, so its destructor is run by
            // hand to release the window array before the block is freed.
            page->~DlgCustomize();
            MemFree(page);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(Record(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        Layout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case UI_MSG_PREF_WINDOW: {
        const DlgCustomize *page = Record(hdr);
        // The message comes for any window preference, and one that is not on this page cannot
        // change the buttons.
        if (HasWindow(page, static_cast<const PrefWindowNotify *>(msg)->pref))
            UpdateButtons(page);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Serves as the content of the page's list view. It stores nothing: the child codes of the boxes
// are the preference ids, in both directions.
int32_t DlgCustomizeListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId list = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *query = reinterpret_cast<const GmViewHudCustomize *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(query, "data.createParam");
        ListCreate(list, query);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            PrefSetWindowShown(uint32_t(n->childCode), n->notifyCode == CTLBTN_NOTIFY_CHECKED);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        float top = size->height;
        ForEachBox(list, [&](FrameId box) { top = PlaceTop(box, size->width, top); });
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The default handler runs first because the size it may have written is replaced below.
        // The boxes form one column, so the widest sets the width and the heights add up: 120 by
        // 20 and 150 by 20 give 150 by 40.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        float w = 0, h = 0;
        ForEachBox(list, [&](FrameId box) {
            const FrameSize s = FrameGetPreferredSize(box, 0, 0);
            w = std::max(w, s.w);
            h += s.h;
        });
        m->size[0] = w;
        m->size[1] = h;
        return result;
    }
    case UI_MSG_PREF_WINDOW: {
        const auto *n = static_cast<const PrefWindowNotify *>(msg);
        // Follows changes made elsewhere, such as an Undo on the page. A preference without a box
        // is ignored.
        if (const FrameId box = FrameGetChild(list, int32_t(n->pref)))
            CtlSendMsg71Arg(box, n->window->flags & PREF_WINDOW_SHOWN);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
