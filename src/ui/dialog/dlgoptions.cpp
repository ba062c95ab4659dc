/*
 * Runs the options window: on creation it builds the version line and the tabbed page control,
 * adds the pages from one table, selects a starting page and restores the stored placement. The
 * base class is CtlDefDlgProc, and messages not answered here go on to FrameDefProc. A page choice
 * comes back as a child notification, which updates the remembered page shared by all these
 * windows and broadcasts whether customisation is showing. Size messages lay the two children out
 * again, and the end of a move or resize saves the placement.
 */
#include "ui/dialog/dlgoptions.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmem.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/dialog/dlgcustomize.h"
#include "ui/dialog/dlgkey.h"
#include "ui/dialog/dlgoptgeneral.h"
#include "ui/dialog/dlgoptgraphics.h"
#include "ui/dialog/dlgoptsound.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t STYLE_PAGES = 0x20000;
// Equal in value to STYLE_PAGES but separate in use: this one goes to a single page as it is
// added, the other to the page control itself.
constexpr uint32_t STYLE_SCROLLED_PAGE = 0x20000;
constexpr uint32_t VERSION_FONT_FLAGS = 16;
// Anchored to the parent's left and top edges, as stored placements are.
constexpr uint32_t PLACEMENT_ANCHORS = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;

struct OptionsPage {
    uint32_t tabText;
    FrameProc proc;
    bool scrolled;
    bool gameOnly;
};

// Indexed by the DLG_OPTIONS_PAGE_ constants. The index is also the page's code in the control and
// the value kept in s_page, so the order here must match them.
constexpr OptionsPage PAGES[DLG_OPTIONS_PAGES] = {
    {38697, DlgOptGeneralProc, true, false},  {38700, DlgOptGraphicsProc, true, false},
    {38701, DlgOptSoundProc, true, false},    {38699, DlgKeyProc, false, true},
    {38698, DlgCustomizeProc, false, true},
};

// The page last chosen in a normal window; lasts while the program runs.
int32_t s_page = DLG_OPTIONS_PAGE_GENERAL;

uint32_t WindowPref(FrameId window) {
    return FrameTestStyles(window, DLG_OPTIONS_STYLE_PREGAME) ? DLG_OPTIONS_PREF_WINDOW_PREGAME
                                                              : DLG_OPTIONS_PREF_WINDOW;
}

void BroadcastCustomize(int32_t page) {
    const uint32_t active = page == DLG_OPTIONS_PAGE_CUSTOMIZE;
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_ACTIVE, &active, nullptr);
}

// A page barred before the game gets a null procedure but is still added, so codes stay equal to
// table indexes. A scrolled page is nested: the page is a view, the view holds a frame list, and
// the list's item 0 runs the page procedure.
void AddPage(FrameId pages, int32_t index, bool pregame) {
    const OptionsPage &p = PAGES[index];
    const FrameProc proc = pregame && p.gameOnly ? nullptr : p.proc;
    const char16_t *tab = TextEncodeId(p.tabText);
    if (proc && p.scrolled) {
        const CtlViewChild content{0, CtlFrameListProc, 0};
        const FrameId view = CtlPageAddPage(
            pages, {tab, STYLE_SCROLLED_PAGE, index, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content)});
        CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, proc, 0);
    } else {
        CtlPageAddPage(pages, {tab, 0, index, proc, 0});
    }
    if (!proc)
        FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, FrameMsgFromValue(index), nullptr);
}

void DlgOptionsCreate(FrameId window) {
    const bool pregame = FrameTestStyles(window, DLG_OPTIONS_STYLE_PREGAME);
    const char16_t *version = TextEncode(DLG_OPTIONS_TEXT_VERSION, TEXT_PARAM_NUM1, ProgramGetBuildId(),
                                         TEXT_PARAM_STR1 + 1, ProgramGetShortName(), TEXT_PARAM_NONE);
    const FrameId line = FrameCreate(window, 0, DLG_OPTIONS_CHILD_VERSION, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(version), nullptr);
    FrameSendMsg(line, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(VERSION_FONT_FLAGS), nullptr);
    const FrameId pages = FrameCreate(window, STYLE_PAGES, DLG_OPTIONS_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
    for (int32_t index = 0; index < DLG_OPTIONS_PAGES; ++index)
        AddPage(pages, index, pregame);

    // The customise style overrides the remembered page. Otherwise, if that page is disabled, say
    // key bindings (3) remembered and a pre-game window opened, nothing is selected or broadcast
    // here and s_page keeps its value.
    if (FrameTestStyles(window, DLG_OPTIONS_STYLE_CUSTOMIZE)) {
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(DLG_OPTIONS_PAGE_CUSTOMIZE), nullptr);
        BroadcastCustomize(DLG_OPTIONS_PAGE_CUSTOMIZE);
    } else if (CtlPageIsPageEnabled(pages, s_page)) {
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(s_page), nullptr);
        BroadcastCustomize(s_page);
    }

    PrefWindow stored;
    PrefGetWindow(WindowPref(window), &stored);
    // The shown bit is masked off, so 12 passes with or without it. Any other flags leave the
    // window's position alone.
    if ((stored.flags & ~PREF_WINDOW_SHOWN) == DLG_OPTIONS_PLACEMENT_FLAGS) {
        // coord2 and coord4 trade places: the record runs left, top, right, bottom, while the
        // position takes left, bottom, right, top.
        const FramePosition position{PLACEMENT_ANCHORS, stored.coord1, stored.coord4, stored.coord3,
                                     stored.coord2};
        FrameSetPosition(window, &position);
    }
}

// Stored as {flags, left, distance from the parent's top to the top edge,
// right, distance from the parent's top to the bottom edge}.
void DlgOptionsSavePlacement(FrameId window) {
    FramePoint pos{};
    FrameSize size{}, parent{};
    FrameGetPlacement(window, &pos, &size, &parent, nullptr);
    const uint32_t pref = WindowPref(window);
    // Frame y grows upwards, the stored distances downwards. With a parent 1000 high, y 300 and
    // height 500, the top is stored as 200 and the bottom as 700.
    PrefWindow record{DLG_OPTIONS_PLACEMENT_FLAGS, pos.x, parent.h - (pos.y + size.h), pos.x + size.w,
                      parent.h - pos.y};
    // The whole record is replaced, so the shown bit has to be carried over.
    if (PrefGetWindowShown(pref))
        record.flags |= PREF_WINDOW_SHOWN;
    PrefSetWindow(pref, record);
}

void Layout(FrameId window, const FrameMsgSize *size) {
    const FrameId line = FrameGetChild(window, DLG_OPTIONS_CHILD_VERSION);
    const FrameId pages = FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES);
    float top = size->height;
    if (line) {
        const float h = FrameGetPreferredSize(line, size->width, 0).h;
        top -= h;
        FrameSetRect(line, {0, top}, {size->width, h});
    }
    // The pages fill what the version line leaves: height 600 and a line of 20 give 580. A line
    // taller than the window gives them zero, not a negative height.
    if (pages)
        FrameSetRect(pages, {0, 0}, {size->width, top > 0 ? top : 0});
}

}  // namespace

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        DlgOptionsCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == DLG_OPTIONS_CHILD_PAGES && n->notifyCode == CTL_PAGE_NOTIFY_SELECTED) {
            const auto page = int32_t(n->param1);
            // A window opened for customising must not change where the next normal window opens.
            if (!FrameTestStyles(hdr->frameId, DLG_OPTIONS_STYLE_CUSTOMIZE))
                s_page = page;
            BroadcastCustomize(page);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END:
        DlgOptionsSavePlacement(hdr->frameId);
        // Breaks instead of returning, so the default procedure also gets the message.
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t DlgOptionsGetRememberedPage() {
    return s_page;
}

void DlgOptionsResetRememberedPage() {
    s_page = DLG_OPTIONS_PAGE_GENERAL;
}

// Undoes the nesting made by AddPage, going from page to view to list item 0.
FrameId DlgOptionsGetPageFrame(FrameId window, int32_t page) {
    ASSERTMSG(page >= 0 && page < DLG_OPTIONS_PAGES, "page < DLG_OPTIONS_PAGES");
    const FrameId pages = FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES);
    const FrameId frame = pages ? CtlPageGetPageFrame(pages, page) : 0;
    if (!frame || !PAGES[page].scrolled || !FrameHasClass(frame, UiCtlViewProc))
        return frame;
    return CtlFrameListGetItemFrameId(CtlViewGetPage(frame), 0);
}
