/*
 * Keeps a live table of agents and the animation each one plays, one row per agent, in a dialog
 * that shows and hides itself. The monitor's procedure builds the headings, a bar and a scrolling
 * frame list, then turns each report into a new row or an update of the row it has. The agent
 * number serves as the row's child code, so it is the only link between a report, its row and the
 * later notice that the agent is gone. Rows fill their own four columns, and share one map that
 * remembers their heights.
 */
#include "ui/game/view/gmanimmonitor.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlsmall.h"

namespace {

constexpr uint32_t HEADER_STYLE = 0x80300;
constexpr uint32_t ITEM_STYLE = 0x300;
constexpr uint32_t VIEW_STYLE = 0x20300;
constexpr uint32_t CLASS_FLAG_BUILT = 0x20;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr int32_t FONT_FLAGS = 8;
constexpr const char16_t *HEADERS[GM_ANIM_HEADERS] = {u"Agent", u"Name", u"Sequence", u"Animation"};

// A null text is encoded as an empty one, so report fields may be null. The caller owns the
// string, and a c_str() taken from the temporary is good only until the end of that statement.
std::u16string Literal(const char16_t *text) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, text ? text : u"", 0u);
}

// An empty string creates the label with parameter 0 instead of a pointer. Otherwise the control
// gets a pointer into the caller's string, which is often a temporary that dies after the call.
FrameId Label(FrameId parent, uint32_t style, int32_t code, const std::u16string &coded, uint32_t argb) {
    const FrameId label = FrameCreate(parent, style, code, CtlTextProc,
                                      coded.empty() ? 0 : reinterpret_cast<uintptr_t>(coded.c_str()), nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(FONT_FLAGS), nullptr);
    return label;
}

// Gives 0 while the view does not exist, and the message handlers test for that before they touch
// the list.
FrameId Rows(FrameId monitor) {
    const FrameId view = FrameGetChild(monitor, GM_ANIM_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// Each row's tallest height seen: it never shrinks, so rows do not jump.
std::map<FrameId, float> s_tallest;

void RowTexts(FrameId row, const GmAnimReport &r) {
    CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_AGENT),
                        TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(r.agent), 0u));
    CtlTextMlSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_NAME), Literal(r.name).c_str());
    CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_SEQUENCE), Literal(r.sequence).c_str());
    CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_ANIMATION), Literal(r.animation).c_str());
}

}  // namespace

int32_t GmAnimRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId row = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Starts the height afresh for this frame id; the destroy case erases the entry again, so
        // the map holds no heights of dead rows.
        s_tallest[row] = 0;
        // The message data points at the create parameter, which is itself the report's address.
        // With a null report the row is still built, with empty columns.
        const auto *r = reinterpret_cast<const GmAnimReport *>(*static_cast<const uintptr_t *>(msg));
        Label(row, ITEM_STYLE, GM_ANIM_ROW_CHILD_AGENT, u"", WHITE);
        const FrameId name = FrameCreate(row, ITEM_STYLE, GM_ANIM_ROW_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(name, CTLTEXTML_MSG_SET_COLOR, &WHITE, nullptr);
        FrameSendMsg(name, CTLTEXTML_MSG_SET_FONT_FLAGS, FrameMsgFromValue(FONT_FLAGS), nullptr);
        Label(row, ITEM_STYLE, GM_ANIM_ROW_CHILD_SEQUENCE, u"", WHITE);
        Label(row, ITEM_STYLE, GM_ANIM_ROW_CHILD_ANIMATION, u"", WHITE);
        // Relies on the four column codes being consecutive.
        for (int32_t code = GM_ANIM_ROW_CHILD_AGENT; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code)
            FrameSetMouseFlags(FrameGetChild(row, code), 0, ~0u);
        if (r)
            RowTexts(row, *r);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        s_tallest.erase(row);
        return FrameDefProc(hdr, msg, out);
    case GM_ANIM_MSG_CHANGED:
        if (msg)
            RowTexts(row, *static_cast<const GmAnimReport *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // The column index doubles as the child code. Positions and widths are fractions of the
        // row: a share of 0.25 in a row 400 wide gives 100.
        for (int32_t c = 0; c < GM_ANIM_HEADERS; ++c) {
            const float w = GM_ANIM_COLUMN_W[c] * size->width;
            ASSERTMSG(w >= 0, "columnSize.x >= 0");
            FrameSetRect(FrameGetChild(row, c), {GM_ANIM_COLUMN_X[c] * size->width, 0}, {w, size->height});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        float tallest = 0;
        for (int32_t c = 0; c < GM_ANIM_HEADERS; ++c) {
            const float w = GM_ANIM_COLUMN_W[c] * m->maxWidth;
            ASSERTMSG(w >= 0, "maxColumnSize.x >= 0");
            // Each column is measured at its own share of the width, because a narrow column can
            // wrap its text and need more height.
            tallest = std::max(tallest, FrameGetPreferredSize(FrameGetChild(row, c), w, m->maxHeight).h);
        }
        float &seen = s_tallest[row];
        // With measured heights of 20, 40 and 20 in turn, the row reports 20, 40 and 40.
        tallest = seen = std::max(seen, tallest);
        m->size[0] = m->maxWidth;
        m->size[1] = tallest;
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

int32_t GmAnimMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId monitor = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetClassFlags(monitor, GmAnimMonitorProc, CLASS_FLAG_BUILT, 0);
        for (int32_t c = 0; c < GM_ANIM_HEADERS; ++c)
            Label(monitor, HEADER_STYLE, GM_ANIM_CHILD_HEADER_FIRST + c, Literal(HEADERS[c]), GM_ANIM_HEADER_COLOR);
        FrameCreate(monitor, ITEM_STYLE, GM_ANIM_CHILD_BAR, UiCtlBarProc, 0, nullptr);
        // This description is a local passed by address, so it is valid only while the create
        // message is handled.
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(monitor, VIEW_STYLE, GM_ANIM_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                        nullptr);
        FrameSetMouseFlags(view, 0, ~0u);
        FramePushClass(monitor, UiCtlDlgProc, GM_ANIM_SKIN_FLAGS);
        FrameSetTitle(monitor, Literal(u"Animation Monitor").c_str());
        FrameRegisterMsg(monitor, GM_ANIM_MSG_GONE);
        return FrameDefProc(hdr, msg, out);
    }
    // Closing only hides the monitor; its rows stay and go on taking reports.
    case FRAME_MSG_QUERY_CLOSE:
        FrameShow(monitor, 0);
        if (out)
            *static_cast<int32_t *>(out) = 1;
        return 0;
    case GM_ANIM_MSG_CHANGED: {
        const FrameId rows = Rows(monitor);
        if (!msg || !rows)
            return 0;
        const auto *r = static_cast<const GmAnimReport *>(msg);
        // The gone case must make the same cast, or it would not find the row.
        const auto code = int32_t(r->agent);
        if (const FrameId row = CtlFrameListGetItemFrameId(rows, code)) {
            FrameSendMsg(row, GM_ANIM_MSG_CHANGED, r, nullptr);
        } else {
            CtlFrameListAddItem(rows, ITEM_STYLE, code, GmAnimRowProc, reinterpret_cast<uintptr_t>(r));
            // Only a new agent brings the monitor up, so one the player closed stays hidden while
            // known agents merely change animation.
            FrameShow(monitor, 1);
        }
        return 0;
    }
    case GM_ANIM_MSG_GONE: {
        const FrameId rows = Rows(monitor);
        if (!msg || !rows)
            return 1;
        const auto code = int32_t(*static_cast<const uint32_t *>(msg));
        if (CtlFrameListGetItemFrameId(rows, code)) {
            FrameDestroy(CtlFrameListGetItemFrameId(rows, code));
            // Tested after the row is destroyed, so the last agent to go hides the monitor. An
            // unknown agent changes nothing.
            if (CtlFrameListIsEmpty(rows))
                FrameShow(monitor, 0);
        }
        return 1;
    }
    // Stacks from the top edge down, with y counted upward. For a height of 300, a heading font of
    // 20 and a bar of 4, the headings sit at 280, the bar at 276, and the view fills 0 to 276.
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        const FrameId first = FrameGetChild(monitor, GM_ANIM_CHILD_HEADER_FIRST);
        const float f = first ? FrameGetFontHeight(first) : 0;
        for (int32_t c = 0; c < GM_ANIM_HEADERS; ++c) {
            const FrameId header = FrameGetChild(monitor, GM_ANIM_CHILD_HEADER_FIRST + c);
            const FrameSize s = FrameGetPreferredSize(header, size->width, f);
            FrameSetRect(header, {GM_ANIM_COLUMN_X[c] * size->width, size->height - f}, s);
        }
        const FrameId bar = FrameGetChild(monitor, GM_ANIM_CHILD_BAR);
        // A missing bar counts as no height, which leaves its room to the view.
        const float barH = bar ? FrameGetPreferredSize(bar, size->width, size->height).h : 0;
        if (bar)
            FrameSetRect(bar, {0, size->height - f - barH}, {size->width, barH});
        if (const FrameId view = FrameGetChild(monitor, GM_ANIM_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {size->width, std::max(0.0f, size->height - f - barH)});
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}
