// The feat board window and its pages.
#include "ui/game/feat/featboard.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/gmcli.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_LITERAL = 8;
// Indexed by list type, as is HEADING_TEXTS; the lookup functions check the range before they
// read.
constexpr uint32_t TAB_TEXTS[FEAT_LIST_TYPES] = {31715, 31843, 58890};
constexpr uint32_t HEADING_TEXTS[FEAT_LIST_TYPES] = {32232, 32233, 58891};
constexpr uint32_t DESCRIPTION_STYLES = 0x300, PAGES_STYLES = 0x300, PAGE_STYLES = 0x20000;
constexpr uint32_t HEADING_STYLES = 0x24300, LIST_STYLES = 0x4300;

// The board's description, refresh and list filling.
class CFeatBoard : public CUiCtlInstance {
public:
    // Creates the description and one tab per list type. Each tab is a view around a FeatPageProc
    // frame, and the type serves both as that frame's create parameter and as the page code by
    // which Fill finds it again.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, DESCRIPTION_STYLES, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const FrameId pages = FrameCreate(id, PAGES_STYLES, FEAT_BOARD_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        for (uint32_t type = 0; type < FEAT_LIST_TYPES; ++type) {
            const CtlViewChild content{0, FeatPageProc, type};
            CtlPageAddPage(pages, {TextEncodeId(FeatTypeGetText(type)), PAGE_STYLES, int32_t(type), UiCtlViewProc,
                                   reinterpret_cast<uintptr_t>(&content)});
        }
        // The game view passes the open notification on; the lists come by broadcast.
        FrameRegisterMsg(id, UI_MSG_FEAT_LIST);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // Another tab means another list type, so its list is requested at once instead of at the
        // next timer tick.
        if (n->childCode == FEAT_BOARD_CHILD_PAGES && n->notifyCode == CTL_PAGE_NOTIFY_SELECTED)
            Refresh();
    }
    void OnTimer(const FrameMsgTimer *t) override {
        if (t->code == FEAT_TIMER_REFRESH)
            Refresh();
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect margins{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(id, FEAT_BOARD_CHILD_DESCRIPTION), 0x130, &margins);
        FrameMarginsShrink(FrameGetFontHeight(id), 0x10, &margins);
        // The description and the gap are already taken off, which can leave less than nothing in
        // a small window; a remainder of -10 is passed as 0.
        FrameMarginsPlaceSized(FrameGetChild(id, FEAT_BOARD_CHILD_PAGES), 0x60, &margins,
                               std::max(margins.x1 - margins.x0, 0.0f), std::max(margins.y1 - margins.y0, 0.0f));
    }

    // Switches the window to a board: title, description, then a request for the list. A board
    // number past the table changes nothing, so the previous board stays shown.
    void Open(uint32_t agent, uint32_t board) {
        if (board >= CONST_FEATS) {
            LogMsgA(2, "Feat board: board %u is past the table of %u; ignored", board, CONST_FEATS);
            return;
        }
        const FrameId id = ThisFrame();
        // Set before Refresh, which requests the list for this board; Fill also compares incoming
        // lists with it.
        m_board = board;
        const ConstFeatData &row = ConstFeatGetData(board);
        // Without a valid agent or a name for it the title stays as it was.
        if (agent && AgentIsValid(agent))
            if (const char16_t *name = CharCliAgentGetName(agent)) {
                TArray<char16_t> title;
                FrameSetTitle(id, TextEncodeTo(&title, TEXT_LITERAL, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE));
            }
        CtlTextMlSetCodedText(FrameGetChild(id, FEAT_BOARD_CHILD_DESCRIPTION),
                              TextEncodeId(ConstFeatGetDescriptionId(row)));
        Refresh();
    }
    // Only asks for the selected tab's list; the entries come separately with UI_MSG_FEAT_LIST and
    // are put in by Fill. Opening a board, changing the tab and the timer all lead here.
    void Refresh() {
        const FrameId id = ThisFrame();
        // Stops the pending timer first, so that a tab change in the middle of an interval starts
        // a full new one. With no usable board the function then returns and no timer is left
        // running.
        FrameKillTimer(id, FEAT_TIMER_REFRESH);
        if (m_board >= CONST_FEATS)
            return;
        // Stays 0, the first list type, if the page control writes no answer.
        int32_t type = 0;
        FrameSendMsg(FrameGetChild(id, FEAT_BOARD_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &type);
        MissionCliFeatRequest(m_board, uint32_t(type));
        // The tick calls Refresh again, so the requests repeat for as long as a board is set.
        FrameSetTimer(id, FEAT_TIMER_REFRESH, FEAT_REFRESH_SECONDS);
    }
    void Fill(uint32_t board, uint32_t type) {
        // Drops a list for a board the window no longer shows. The type need not be the selected
        // tab's: a list that arrives after a tab change still fills its own page.
        if (board != m_board)
            return;
        // A type past the table gives 0 here, so it ends in the same log branch as a page that
        // cannot be found.
        const FrameId view =
            type < FEAT_LIST_TYPES ? CtlPageGetPageFrame(FrameGetChild(ThisFrame(), FEAT_BOARD_CHILD_PAGES), int32_t(type))
                                   : 0;
        // The tab's frame is the view; the messages below are for the FeatPageProc frame inside
        // it.
        const FrameId page = view ? CtlViewGetPage(view) : 0;
        if (!page) {
            LogMsgA(2, "Feat board: a list of type %u, which has no page", type);
            return;
        }
        // Each list replaces the previous one; without the clear, every refresh would add the same
        // entries again.
        FrameSendMsg(page, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
        // No count is given, so entries are fetched by index until null comes back: a list of
        // three takes four calls.
        for (uint32_t i = 0;; ++i) {
            const FeatEntry *entry = MissionCliFeatGetEntry(board, type, i);
            if (!entry)
                break;
            FrameSendMsg(page, FEAT_PAGE_MSG_ADD, entry, nullptr);
        }
    }

    uint32_t m_board = FEAT_BOARD_NONE;
};

// One tab's content, a heading above a list of entries. It keeps no data of its own, so
// FeatPageProc can add and clear items by frame id alone.
class CFeatPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The create parameter is the type number itself here, not a pointer to a record.
        const auto type = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        const FrameId heading = FrameCreate(id, HEADING_STYLES, FEAT_PAGE_CHILD_HEADING, UiCtlTextProc, 0, nullptr);
        CtlTextSetCodedText(heading, TextEncodeId(FeatTypeGetHeading(type)));
        FrameCreate(id, LIST_STYLES, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect margins{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), FEAT_PAGE_CHILD_HEADING), 0x130, &margins);
        FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), FEAT_PAGE_CHILD_LIST), 0x130, &margins);
    }
    // The two children are stacked, so the wider one sets the width and the heights add up: a
    // heading of 200 x 20 over a list of 180 x 300 gives 200 x 320.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float w = 0, h = 0;
        for (int32_t code : {FEAT_PAGE_CHILD_HEADING, FEAT_PAGE_CHILD_LIST}) {
            const FrameSize s = FrameGetPreferredSize(FrameGetChild(ThisFrame(), code), m->maxWidth, m->maxHeight);
            w = std::max(w, s.w);
            h += s.h;
        }
        m->size[0] = w;
        m->size[1] = h;
    }
};

}  // namespace

uint32_t FeatTypeGetText(uint32_t type) {
    return type < FEAT_LIST_TYPES ? TAB_TEXTS[type] : TEXT_NONE;
}

uint32_t FeatTypeGetHeading(uint32_t type) {
    return type < FEAT_LIST_TYPES ? HEADING_TEXTS[type] : TEXT_NONE;
}

// Takes the two board messages itself once the frame has an instance; before that they go to
// UiCtlInstanceProc like the rest. Each record starts with two words, but in different order:
// agent and board for opening, board and type for a list.
int32_t FeatBoardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if ((hdr->msgId == UI_MSG_FEAT_BOARD_OPEN || hdr->msgId == UI_MSG_FEAT_LIST) && hdr->param && *hdr->param) {
        // Both messages read their words from the record, so one without it is logged and dropped.
        if (!msg) {
            LogMsgA(2, "Feat board: notification 0x%x without its record", hdr->msgId);
            return 0;
        }
        const auto *words = static_cast<const uint32_t *>(msg);
        auto *board = UiCtlInstancePtr<CFeatBoard>(hdr);
        if (hdr->msgId == UI_MSG_FEAT_BOARD_OPEN)
            board->Open(words[0], words[1]);
        else
            board->Fill(words[0], words[1]);
        return 0;
    }
    return UiCtlInstanceProc<CFeatBoard>(hdr, msg, out);
}

int32_t FeatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FEAT_PAGE_MSG_ADD:
        if (const auto *entry = static_cast<const FeatEntry *>(msg)) {
            CtlFrameListAddItem(FrameGetChild(hdr->frameId, FEAT_PAGE_CHILD_LIST), 0, int32_t(FeatEntryGetPlace(*entry)),
                                FeatEntryProc, reinterpret_cast<uintptr_t>(entry));
            // The page's height comes from its list, so adding or clearing items has to trigger a
            // new measurement.
            FrameInvalidateSize(hdr->frameId);
        }
        return 0;
    case FEAT_PAGE_MSG_CLEAR:
        FrameSendMsg(FrameGetChild(hdr->frameId, FEAT_PAGE_CHILD_LIST), 70, nullptr, nullptr);  // removes every item
        FrameInvalidateSize(hdr->frameId);
        return 0;
    default:
        return UiCtlInstanceProc<CFeatPage>(hdr, msg, out);
    }
}
