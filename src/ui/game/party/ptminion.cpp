/*
 * Sorts the team agents of one party into two row lists by their class flags and hosts that roster
 * in a scrolling dialog that sizes itself to it. The roster's state hangs on its frame parameter
 * from create to destroy; creation fills the lists through the same Add that later serves the add
 * broadcast. A row's selection climbs through its list to the roster, which stores it and tells
 * its parent. Content changes leave a dirty mark; when the view reports a resize, the dialog reads
 * that mark, which also clears it, and refits if it was set.
 */
#include "ui/game/party/ptminion.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"

namespace {

constexpr uint32_t LIST_STYLES = 768;
constexpr uint32_t HEADER_STYLES = 0x2300;
constexpr uint32_t VIEW_STYLES = 0x20380;
constexpr uint32_t MOUSE_FLAGS = 0x11;
constexpr float TOP_GAP = 2;
constexpr float TOP_INSET = 8;
constexpr float ROW_OFFSET = 5;

// State of one roster frame, allocated on create and deleted on destroy through the frame
// parameter.
struct Roster {
    FrameId frame;
    // Matched exactly against the team id in add and remove messages: a roster made with 0 takes
    // messages that carry 0 and ignores one that carries 9.
    uint32_t teamId;
    uint32_t dirty;
    // A default value means nothing is selected. The parent receives the address of this field, so
    // the pointer is good for as long as the roster lives.
    PtSelection selection;
};

// Whatever is not list 1 maps to header 2, so callers must pass 1 or 2 (1 gives 4, 2 gives 5).
// Layout also walks code 0 and tests for it before calling this.
int32_t HeaderOf(int32_t list) {
    return list == PT_MINION_LIST_1 ? PT_MINION_HEADER_1 : PT_MINION_HEADER_2;
}
int32_t ListOfHeader(int32_t header) {
    return header == PT_MINION_HEADER_1 ? PT_MINION_LIST_1 : PT_MINION_LIST_2;
}

// The group of an agent's class flags, 0 when it is no minion here.
int32_t GroupOf(const Roster &r, uint32_t flags) {
    // Either group bit makes a minion; flags of 0x400 alone give 0.
    if (!(flags & (PT_MINION_FLAG_GROUP_1 | PT_MINION_FLAG_GROUP_2)))
        return 0;
    // Under the flagged-only style 0x100 is refused while 0x500 stays in the first group.
    if (FrameTestStyles(r.frame, PT_ROSTER_STYLE_FLAGGED_ONLY) && !(flags & PT_MINION_FLAG_LISTED))
        return 0;
    // The second group wins when both bits are set: 0x4100 goes to list 2.
    return (flags & PT_MINION_FLAG_GROUP_2) ? PT_MINION_LIST_2 : PT_MINION_LIST_1;
}

// Serves both the initial fill and the add broadcast, so the checks here hold for both ways in.
void Add(Roster &r, const PtRosterEntryMsg &m) {
    if (uint32_t(m.partyId) != r.teamId)
        return;
    const auto *agent = static_cast<const uint32_t *>(m.entry);
    if (!agent) {
        LogMsgA(2, "Minion roster: team-agent notification without its agent");
        return;
    }
    const int32_t group = GroupOf(r, PtMonsterClassFlags(*agent));
    if (!group)
        return;
    const FrameId list = FrameGetChild(r.frame, group);
    if (!list)
        return;
    // The agent id doubles as the item id, which keeps one row per agent. A repeat leaves before
    // the dirty mark and the layout are touched.
    if (CtlFrameListGetItemFrameId(list, int32_t(*agent))) {
        LogMsgA(2, "Minion roster: team agent %u listed twice", *agent);
        return;
    }
    // The row receives the address of the message as its create parameter. In Create that message
    // is a loop local, so the pointer is good only while this call runs.
    const FrameId row = CtlFrameListAddItem(list, FrameTestStyles(r.frame, PT_ROSTER_ROW_STYLE_MASK), int32_t(*agent),
                                            PtTeamAgentRowProc, reinterpret_cast<uintptr_t>(&m));
    // Enable reaches the rows that exist when it runs; a later row has to copy the roster's state
    // here.
    if (row)
        FrameEnable(row, FrameIsEnabled(r.frame));
    // Headers are created hidden, so the first agent of a group is what reveals its header.
    FrameShow(FrameGetChild(r.frame, HeaderOf(group)), 1);
    r.dirty = 1;
    FrameInvalidateLayout(r.frame);
}

void Remove(Roster &r, uint32_t teamId, uint32_t agentId) {
    if (teamId != r.teamId)
        return;
    // The list is found again from the agent's class flags, which must therefore still give the
    // group they gave when the agent was added.
    const int32_t group = GroupOf(r, PtMonsterClassFlags(agentId));
    const FrameId list = group ? FrameGetChild(r.frame, group) : 0;
    if (!list)
        return;
    if (CtlFrameListGetItemFrameId(list, int32_t(agentId))) {
        // Drops a selection that names the departing agent, so that a later selection query does
        // not return it. The parent is not notified.
        if (r.selection.selected && r.selection.id == agentId)
            r.selection = {};
        FrameSendMsg(list, 72, FrameMsgFromValue(int32_t(agentId)), nullptr);
    }
    // The header leaves with the last row of its group.
    if (CtlFrameListIsEmpty(list))
        FrameShow(FrameGetChild(r.frame, HeaderOf(group)), 0);
    r.dirty = 1;
    FrameInvalidateLayout(r.frame);
}

void Create(Roster &r) {
    const FrameId id = r.frame;
    // Stops before the lists and the registrations. The other handlers then find no child under
    // the list codes and skip them.
    if (FrameTestStyles(id, PT_MINION_STYLE_EMPTY))
        return;
    for (const int32_t list : {PT_MINION_LIST_1, PT_MINION_LIST_2}) {
        FrameCreate(id, LIST_STYLES, list, CtlFrameListProc, 0, nullptr);
        const FrameId header =
            FrameCreate(id, HEADER_STYLES | FRAME_STYLE_HIDDEN, HeaderOf(list), UiCtlGroupHeaderProc, 0, nullptr);
        if (header) {
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                         TextEncodeId(list == PT_MINION_LIST_1 ? PT_MINION_TEXT_GROUP_1 : PT_MINION_TEXT_GROUP_2),
                         nullptr);
        }
    }
    // Picks up the agents present before this frame existed; the broadcasts registered below bring
    // the later ones.
    for (uint32_t i = 0; i < PartyCliPartyGetTeamAgentCount(r.teamId); ++i) {
        const uint32_t *agent = PartyCliPartyGetTeamAgent(r.teamId, i);
        // One missing agent costs its own row, not the rest of the list.
        if (!agent) {
            LogMsgA(2, "Minion roster: team agent %u of party %u missing", i, r.teamId);
            continue;
        }
        const PtRosterEntryMsg m{r.teamId, agent};
        Add(r, m);
    }
    FrameRegisterMsg(id, UI_MSG_PARTY_TEAM_AGENT_ADD);
    FrameRegisterMsg(id, UI_MSG_PARTY_TEAM_AGENT_REMOVE);
}

void Enable(Roster &r, bool enabled) {
    const FrameId id = r.frame;
    // Code 0 stands for the roster frame itself here, not for a child.
    for (const int32_t code : {0, PT_MINION_LIST_1, PT_MINION_LIST_2, PT_MINION_TOP}) {
        const FrameId child = code ? FrameGetChild(id, code) : id;
        if (!child)
            continue;
        if (enabled)
            FrameSetMouseFlags(child, MOUSE_FLAGS, 0);
        else
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
    for (const int32_t code : {PT_MINION_LIST_1, PT_MINION_LIST_2}) {
        const FrameId list = FrameGetChild(id, code);
        // Rows are children of the lists, so the loop above, which stops at the lists, does not
        // reach them.
        for (FrameId item = list ? FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, item))
            FrameEnable(item, enabled ? 1 : 0);
    }
    if (const FrameId top = FrameGetChild(id, PT_MINION_TOP))
        FrameEnable(top, enabled ? 1 : 0);
}

void OnNotify(Roster &r, const FrameMsgNotify &n) {
    if (n.childCode == PT_MINION_HEADER_1 || n.childCode == PT_MINION_HEADER_2) {
        if (n.notifyCode != UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            return;
        // A nonzero param1 means the header was opened. The header itself stays shown, so the list
        // can be opened again.
        FrameShow(FrameGetChild(r.frame, ListOfHeader(n.childCode)), n.param1 ? 1 : 0);
        FrameInvalidateLayout(r.frame);
        FrameNotifyParent(r.frame, int32_t(PT_VIEW_NOTIFY_RESIZED), 0, 0);
        r.dirty = 1;
        return;
    }
    if (n.childCode < 0 || n.childCode > PT_MINION_LIST_2 || n.notifyCode != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // The list wraps the row's own notification: param1 points to a second notify record, whose
    // param1 in turn points to the selection.
    const auto *item = reinterpret_cast<const FrameMsgNotify *>(n.param1);
    if (!item || item->notifyCode != PT_ROW_NOTIFY_SELECT)
        return;
    const auto *s = reinterpret_cast<const PtSelection *>(item->param1);
    if (!s)
        return;
    // A deselect counts only if it names the held selection. When 71 is chosen after 70, the late
    // deselect from 70 does not match and cannot wipe out 71.
    const bool names = r.selection.id == s->id && r.selection.memberType == s->memberType;
    if (!s->selected && !names)
        return;
    r.selection = s->selected ? *s : PtSelection{};
    FrameNotifyParent(r.frame, PT_MINION_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&r.selection), 0);
}

// Stacks from the top down: y starts at the full height and drops by each element's height, giving
// its lower edge. ROW_OFFSET is added to positions but not to y, so it does not build up. Without
// a top element, at height 300, a header of 20 lands at 285 and its list of 50 at 235.
void Layout(const Roster &r, const FrameMsgSize &size) {
    float y = size.height;
    if (const FrameId top = FrameGetChild(r.frame, PT_MINION_TOP)) {
        const float h = FrameGetPreferredSize(top, size.width - TOP_INSET, 0).h;
        y -= h;
        FrameSetRect(top, {0, y}, {size.width - TOP_INSET, h});
        y -= TOP_GAP;
    }
    // Code 0, if there is such a child, is placed first and has no header.
    for (const int32_t list : {0, PT_MINION_LIST_1, PT_MINION_LIST_2}) {
        const FrameId listFrame = FrameGetChild(r.frame, list);
        if (!listFrame)
            continue;
        if (list) {
            const FrameId header = FrameGetChild(r.frame, HeaderOf(list));
            if (header && FrameIsShown(header)) {
                const float h = FrameGetPreferredSize(header, size.width, 0).h;
                y -= h;
                FrameSetRect(header, {0, y + ROW_OFFSET}, {size.width, h});
            }
        }
        // A collapsed list takes no height, so the next header moves up under the closed one.
        const float h = FrameIsShown(listFrame) ? FrameGetPreferredSize(listFrame, size.width, 0).h : 0;
        y -= h;
        FrameSetRect(listFrame, {0, y + ROW_OFFSET}, {size.width, h});
    }
}

// Adds up the shown children, so collapsing a list or hiding a header makes the roster shorter.
float Measure(const Roster &r, float width) {
    float h = 0;
    if (const FrameId top = FrameGetChild(r.frame, PT_MINION_TOP))
        h += FrameGetPreferredSize(top, width, 0).h + TOP_GAP;
    for (const int32_t list : {PT_MINION_LIST_1, PT_MINION_LIST_2}) {
        for (const int32_t code : {HeaderOf(list), list}) {
            const FrameId child = FrameGetChild(r.frame, code);
            if (child && FrameIsShown(child))
                h += FrameGetPreferredSize(child, width, 0).h;
        }
    }
    return h;
}

}  // namespace

int32_t PartyMinionRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    Roster *r = hdr->param ? reinterpret_cast<Roster *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param && !*hdr->param) {
            // The create parameter arrives as a pointer to a word holding the team id; a null
            // pointer gives 0.
            r = new Roster{frame, uint32_t(msg ? *static_cast<const uintptr_t *>(msg) : 0), 0, {}};
            *hdr->param = reinterpret_cast<uintptr_t>(r);
            // The state is already stored in the frame parameter, so a message that reaches this
            // frame while its children are being made finds it.
            Create(*r);
        }
        break;
    case FRAME_MSG_DESTROY:
        // Deleting null does nothing, and the cleared parameter makes later messages see no
        // roster.
        delete r;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_ENABLE:
        if (r)
            Enable(*r, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (r && msg)
            OnNotify(*r, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        if (r && msg)
            Layout(*r, *static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (r && msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            // Takes the whole width offered; only the height depends on the content.
            m->size[0] = m->maxWidth;
            m->size[1] = Measure(*r, m->maxWidth);
        }
        return 0;
    case PT_MINION_MSG_SELECTION:
        if (!out) {
            LogMsgA(2, "Minion roster: selection asked without an answer");
            return 0;
        }
        *static_cast<PtSelection *>(out) = r ? r->selection : PtSelection{};
        return 0;
    // Reading clears the mark, even when no answer is wanted, so a change is reported to one
    // reader once.
    case PT_MINION_MSG_DIRTY:
        if (out)
            *static_cast<uint32_t *>(out) = r ? r->dirty : 0;
        if (r)
            r->dirty = 0;
        return 0;
    case UI_MSG_PARTY_TEAM_AGENT_ADD:
        if (r && msg)
            Add(*r, *static_cast<const PtRosterEntryMsg *>(msg));
        return 0;
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
        if (r && msg) {
            // The remove message is two plain words, team id then agent id, unlike the add message
            // with its entry pointer.
            const auto *words = static_cast<const uint32_t *>(msg);
            Remove(*r, words[0], words[1]);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t PartyMinionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_CLOSE:
        // Passes the address for the answer up to the parent, which can then reply to the close
        // query.
        FrameNotifyParent(frame, 6, 0, reinterpret_cast<intptr_t>(out));
        return 0;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The page description is a local whose address goes to the view, so it has to be read
        // during the FrameCreate call. Its last 0 is the roster's team id, the own party.
        const CtlViewChild page{0, PartyMinionRosterProc, 0};
        FrameCreate(frame, VIEW_STYLES, PT_MINIONS_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    nullptr);
        PtRegisterPartyNotifications(frame);
        return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n && n->childCode == PT_MINIONS_CHILD_VIEW && uint32_t(n->notifyCode) == PT_VIEW_NOTIFY_RESIZED) {
            uint32_t dirty = 0;
            if (const FrameId page = CtlViewGetPage(n->childId))
                FrameSendMsg(page, PT_MINION_MSG_DIRTY, nullptr, &dirty);
            // A resize without new content does not fit the window again.
            if (dirty)
                PartyWindowFitContent(frame);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The first child found decides the size and ends the search; the view has code 0 and so
        // comes first.
        for (const int32_t code : {0, 1, 2}) {
            if (const FrameId child = FrameGetChild(frame, code)) {
                const FrameSize s = FrameGetPreferredSize(child, m->maxWidth, m->maxHeight);
                m->size[0] = s.w;
                m->size[1] = s.h;
                return 1;
            }
        }
        LogMsgA(2, "Minion roster: nothing to measure");
        return 0;
    }
    default:
        // Changes to the party refit the window as well, without asking the roster for its dirty
        // mark.
        if (PtIsPartyNotification(hdr->msgId)) {
            PartyWindowFitContent(frame);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
