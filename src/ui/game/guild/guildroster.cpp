/*
 * Builds a guild roster page: members grouped under rank headings, each group with a header, an
 * optional hint and invite editor, and a list of rows. Member records flow downwards as frame
 * messages, from the page to the member list, which picks or creates the rank's category, and from
 * there to the category's rows; selection and activation travel back up as notifications that each
 * level translates for its parent. Categories keep total and online counts for their headers,
 * while the collapsed state lives in the shared guild context. GuildMemberCompare gives the row
 * order both for the initial fill and for later changes, and a timer re-sorts the rows as offline
 * times grow.
 */
#include "ui/game/guild/guildroster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlrows.h"
#include "ui/game/guild/guildmember.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/guild/guildinvite.h"
#include "ui/uitabard.h"

namespace {

constexpr uint32_t RANK_INVITED = 1;
constexpr uint32_t RANK_GUEST = 2;
constexpr uint32_t RANK_MEMBER = 3;
constexpr uint32_t RANK_OFFICER = 4;
constexpr uint32_t RANK_LEADER = 5;
// Lies past the keys 0 to 4 that GuildRankSortKey gives the known ranks, so a category of an
// unknown rank sorts to the end.
constexpr uint32_t SORT_KEY_OTHER = 5;
constexpr uint32_t CATEGORY_STYLES = 0x300;
constexpr uint32_t HEADER_STYLES = 0x300;
constexpr uint32_t LIST_STYLES = 0x200;
constexpr uint32_t EDITOR_STYLES = 0x300;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t TABARD_STYLES = 0x6000;
constexpr uint32_t HINT_FONT_FLAGS = 16;
// Left offset of hint, editor and list below a header. CategoryStack also takes it off their
// width, so a 300 wide category measures them at 284.
constexpr float INDENT = 16;
constexpr int32_t TIMER_TICK = 0;

// The invited category's header uses the first text, with the total alone; the second also takes
// the online count. GuildRankHeader must pass the numbers that the chosen text expects.
constexpr uint32_t TEXT_COUNT_TOTAL = 33692;
constexpr uint32_t TEXT_COUNT_ONLINE = 35880;
// The LOW texts are for players below officer rank, and the LEVEL text for officers whose guild is
// still below GUILD_HALL_LEVEL. WriteHintAndEditor makes the choice.
constexpr uint32_t TEXT_HINT_INVITED_LOW = 36693;
constexpr uint32_t TEXT_HINT_INVITED = 516;
constexpr uint32_t TEXT_HINT_GUEST_LOW = 36694;
constexpr uint32_t TEXT_HINT_GUEST_LEVEL = 36695;
constexpr uint32_t TEXT_HINT_GUEST = 515;

// OnCreate registers the roster page for these, and each has its case in
// CGuildRoster::OnBroadcast. A notice added here without a case there is received and dropped.
constexpr uint32_t ROSTER_NOTICES[] = {UI_MSG_GUILD_MEMBER_ADD, UI_MSG_GUILD_MEMBER_REMOVE, UI_MSG_GUILD_MEMBER_UPDATE,
                                       UI_MSG_GUILD_RANK, UI_MSG_GUILD_RECORD_FULL};

// Rank category messages.
constexpr uint32_t CAT_MSG_IS_EMPTY = 72;      // out u32
// The category frees nothing it is handed here: the record stays the sender's, and the row list
// files its own copy.
constexpr uint32_t CAT_MSG_ADD = 73;           // const GuildMember *
constexpr uint32_t CAT_MSG_ADD_QUIET = 74;     // const GuildMember *
constexpr uint32_t CAT_MSG_HEADER = 75;
constexpr uint32_t CAT_MSG_REMOVE = 76;        // member index, out u32 removed
constexpr uint32_t CAT_MSG_UPDATE = 77;        // const GuildMember *, out u32 found
// An answer of 0 means that nothing could be selected, so a member index of 0 cannot be told apart
// from an empty category.
constexpr uint32_t CAT_MSG_SELECT_FIRST = 78;  // out u32 member index
constexpr uint32_t CAT_MSG_TICK = 79;          // time

FrameProc s_tabardProc = UiTabardProc;

// True once the instance slot behind the header holds a pointer. The procedures below test this
// before they call into an instance directly, and answer 0 without touching `out` when it fails.
bool Live(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param;
}

// Packs a number into the message pointer itself. The receiver has to unpack it with FrameMsgValue
// and must not dereference it.
const void *Value(uint32_t v) {
    return FrameMsgFromValue(int32_t(v));
}

bool Observing() {
    return MissionCliIsObserver();
}

// Layouts as the categories and lists share them.
float FontHeight(FrameId frame) {
    // A limit of 1e6 in both directions keeps the measured height free of wrapping or clipping. A
    // frame that reports no height counts as 16, so the gaps derived from this do not collapse.
    const float h = FrameGetPreferredSize(frame, 1e6f, 1e6f).h;
    return h > 0 ? h : 16.0f;
}

int32_t GuildCategoryKeyCompare(FrameId a, FrameId b) {
    // Yields 1 when `a` belongs after `b` and 0 otherwise, never a negative number. An officer
    // category (key 1) against the leader's (key 0) gives 1; the reverse gives 0, as do equal
    // keys.
    return FrameGetUserData(a) > FrameGetUserData(b);
}

uint32_t KeepFlag() {
    // 1 asks the list to hold the invited and guest categories open even while empty, since
    // officers and leaders have hints and editors there. Observers get 0 whatever the rank.
    return !Observing() && GuildCliGetPlayerRank() >= RANK_OFFICER ? 1 : 0;
}

// ------------------------------------------------------------ member rows

// A rank's members in list order. Row frames exist only for the members in
// view (and for a row holding an open confirmation). The order is that of
// one moment, fixed for each ordering pass: the offline times it compares
// grow with the clock, so members are filed by the moment the list was last
// ordered, and each minute's tick orders the list again at its own time.
float s_rowHeight = 18;  // the rows' height as the last row measured tells it

class CGuildMemberRows : public CUiCtlRowsOf<GuildMember> {
public:
    // Handing over the address of s_rowHeight makes the lists of the separate rank categories
    // share one height.
    CGuildMemberRows() : CUiCtlRowsOf<GuildMember>(~0u, GUILD_MEMBER_NOTIFY_SELECT, 0, &s_rowHeight) {
        SetOrdered();
    }

    // Does not look for an existing entry itself; AddRow asks Has first.
    void Add(const GuildMember &member) { Insert(Copy(member), true); }

    // False when the member is not listed; `wasOnline` its status as listed.
    bool Remove(uint32_t memberId, bool *wasOnline) {
        // The removed record is copied out because the status has to be that of the listed member,
        // and the list no longer holds it after the removal.
        GuildMember removed{};
        bool shown = false;
        if (!CUiCtlRowsOf<GuildMember>::Remove(memberId, &removed, &shown))
            return false;
        *wasOnline = GuildCliMemberStatus(removed) != 0;
        return true;
    }

    // Takes the member's new record and moves it as little as its order
    // needs; false when the member is not listed.
    bool Update(const GuildMember &member, bool *wasOnline) {
        // The old status must be read before Modify overwrites the record, otherwise the category
        // could not tell whether the member went online or offline.
        const GuildMember *listed = Find(member.memberId);
        if (!listed)
            return false;
        *wasOnline = GuildCliMemberStatus(*listed) != 0;
        Modify(member.memberId, [&](GuildMember &m) { m = Copy(member); });
        // A member outside the view has no row frame, and then there is nothing to refresh. The
        // record is looked up again so that nothing depends on `listed` outliving the change.
        if (const FrameId row = RowOf(member.memberId))
            FrameSendMsg(row, GUILD_MEMBER_MSG_SET, Find(member.memberId), nullptr);
        return true;
    }

    void Tick(const void *msg) {
        // The new moment must be stored before sorting, because After() reads it. The rows are
        // told last, once their order is settled.
        m_orderMs = uint32_t(FrameMsgValue(msg));
        SortAgain();
        ForEachRow([msg](FrameId row, uint32_t) { FrameSendMsg(row, GUILD_MEMBER_MSG_TICK, msg, nullptr); });
    }

protected:
    uint32_t Key(const GuildMember &member) const override { return member.memberId; }
    bool After(const GuildMember &a, const GuildMember &b) const override {
        // Strict comparison: members that compare equal are not after one another, in either
        // direction.
        return GuildMemberCompare(a, b, m_orderMs) > 0;
    }
    FrameId MakeRow(const GuildMember &member) override {
        // The running code gives each newly made row a number of its own, even when the same
        // member's row is made again after scrolling. The record goes in by address, not as a
        // copy.
        return FrameCreate(ThisFrame(), 0, m_nextCode++, GuildMemberProc, reinterpret_cast<uintptr_t>(&member),
                           nullptr);
    }
    void SetRow(FrameId row, const GuildMember &member) override {
        FrameSendMsg(row, GUILD_MEMBER_MSG_SET, &member, nullptr);
    }
    // A row with its confirmation child open must not be dropped when it leaves the view, or the
    // open question would vanish with it.
    bool KeepsRow(FrameId row) const override { return FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM) != 0; }

private:
    // Forces a terminator into the last slot of both names, so that StrCmp in the ordering cannot
    // run past the arrays. A name that fills its array loses its last character.
    static GuildMember Copy(const GuildMember &member) {
        GuildMember copy = member;
        copy.shownName[GUILD_MEMBER_NAME_CHARS - 1] = 0;
        copy.name[GUILD_MEMBER_NAME_CHARS - 1] = 0;
        return copy;
    }

    uint32_t m_orderMs = TimeGetMs();  // the moment the order is that of
    int32_t m_nextCode = 0;
};

// ----------------------------------------------------------- rank category

class CGuildMemberCategory : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The rank arrives as the creation parameter and has to be stored first: the header, the
        // hint and the collapsed bit below depend on it.
        m_rank = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        const GuildContext *context = GuildContextGet();
        // One bit per rank, so rank 3 tests the value 8. The bound of 32 keeps the shift within
        // the width of the mask; higher ranks start open.
        const bool collapsed = context && m_rank < 32 && (context->rosterCollapsed & (1u << m_rank));
        GuildCategoryCreateHeader(id, false);
        FrameCreate(id, LIST_STYLES, GUILD_CATEGORY_CHILD_LIST, UiCtlRowsProc<CGuildMemberRows>, 0, nullptr);
        WriteHeader();
        WriteHintAndEditor();
        FrameSetMouseFlags(id, 0, ~0u);
        // Only these two categories have a hint and an editor that depend on the player's rank and
        // the guild's level, so the others need no notice of such changes.
        if (m_rank == RANK_INVITED || m_rank == RANK_GUEST) {
            FrameRegisterMsg(id, UI_MSG_GUILD_RANK);
            FrameRegisterMsg(id, UI_MSG_GUILD_LEVEL);
        }
        // Comes last because it hides children that must already exist.
        if (collapsed)
            ApplyCollapsed(true);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        if (n->childCode == GUILD_CATEGORY_CHILD_HEADER && n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            // A zero param1 means the header was closed. Without a guild context the change goes
            // into `scratch`: the children still fold, but the state is not remembered. A rank of
            // 32 or more passes bit 0, which leaves the mask as it was.
            GuildContext *context = GuildContextGet();
            uint32_t scratch = 0;
            GuildCategorySetCollapsed(id, n->param1 == 0, context ? &context->rosterCollapsed : &scratch,
                                      m_rank < 32 ? 1u << m_rank : 0);
            return;
        }
        if (n->childCode != GUILD_CATEGORY_CHILD_LIST)
            return;
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_SELECTED:
            FrameNotifyParent(id, GUILD_CATEGORY_NOTIFY_SELECT, n->param1, 0);
            break;
        // Losing the selection is reported as a selection of 0, which GuildCategoryList::OnNotify
        // treats as a request to clear.
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            FrameNotifyParent(id, GUILD_CATEGORY_NOTIFY_SELECT, 0, 0);
            break;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // An item notice carries the row's own notice by pointer in param1, so it has to be
            // unwrapped before its code can be tested.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (item && item->notifyCode == GUILD_MEMBER_NOTIFY_ACTIVATE)
                FrameNotifyParent(id, GUILD_CATEGORY_NOTIFY_ACTIVATE, item->childCode, 0);
            break;
        }
        default:
            break;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { GuildCategoryLayout(ThisFrame(), size); }
    void OnMeasure(const FrameMsgMeasure *m) override { GuildCategoryMeasure(ThisFrame(), m); }

    void OnBroadcast(uint32_t) {
        // A new player rank or guild level can add or remove the hint and editor. That changes the
        // height of the stack, hence the fresh layout.
        WriteHintAndEditor();
        FrameInvalidateLayout(ThisFrame());
    }

    int32_t OnClassMsg(uint32_t msgId, const void *msg, void *out) {
        CGuildMemberRows *rows = Rows();
        switch (msgId) {
        case GUILD_CATEGORY_MSG_CLEAR_SELECTION:
            if (rows)
                rows->Clear();
            return 0;
        case CAT_MSG_IS_EMPTY:
            // A category without a row list counts as empty, so the member list may discard it.
            if (out)
                *static_cast<uint32_t *>(out) = !rows || rows->Empty();
            return 0;
        case CAT_MSG_ADD:
        // The quiet form leaves the header stale. Whoever sends it must follow with
        // CAT_MSG_HEADER, as the page does once after its initial fill.
        case CAT_MSG_ADD_QUIET:
            AddRow(static_cast<const GuildMember *>(msg), msgId == CAT_MSG_ADD);
            return 0;
        case CAT_MSG_HEADER:
            WriteHeader();
            return 0;
        case CAT_MSG_REMOVE: {
            // The answer tells the member list whether to stop its search at this category.
            const bool removed = RemoveRow(uint32_t(FrameMsgValue(msg)));
            if (out)
                *static_cast<uint32_t *>(out) = removed;
            return 0;
        }
        case CAT_MSG_UPDATE: {
            const bool found = UpdateRow(static_cast<const GuildMember *>(msg));
            if (out)
                *static_cast<uint32_t *>(out) = found;
            return 0;
        }
        case CAT_MSG_SELECT_FIRST: {
            const GuildMember *first = rows ? rows->FirstShown() : nullptr;
            const uint32_t memberId = first ? first->memberId : 0;
            if (first)
                rows->Select(memberId);
            if (out)
                *static_cast<uint32_t *>(out) = memberId;
            return 0;
        }
        case GUILD_CATEGORY_MSG_GET_COUNTS:
            if (out) {
                static_cast<uint32_t *>(out)[0] = m_countTotal;
                static_cast<uint32_t *>(out)[1] = m_countOnline;
            }
            return 0;
        case CAT_MSG_TICK:
            if (rows)
                rows->Tick(msg);
            return 0;
        default:
            return 0;
        }
    }

    // Both counts follow the row list and feed the header, with online not above total. AddRow,
    // RemoveRow and UpdateRow are the places that change them.
    uint32_t m_countTotal = 0;
    uint32_t m_countOnline = 0;
    uint32_t m_rank = 0;

private:
    FrameId List() const { return FrameGetChild(ThisFrame(), GUILD_CATEGORY_CHILD_LIST); }
    // Can yield null, so callers test the result before using it.
    CGuildMemberRows *Rows() const { return UiCtlRowsGet<CGuildMemberRows>(List()); }

    void AddRow(const GuildMember *member, bool header) {
        CGuildMemberRows *rows = Rows();
        if (!member || !rows)
            return;
        // Must precede the counting: a member announced twice would otherwise raise the totals
        // twice while a later removal lowers them once.
        if (rows->Has(member->memberId)) {
            LogMsgA(2, "Guild roster: member %u listed twice", member->memberId);
            return;
        }
        rows->Add(*member);
        ++m_countTotal;
        if (GuildCliMemberStatus(*member))
            ++m_countOnline;
        if (header)
            WriteHeader();
    }

    bool RemoveRow(uint32_t memberIndex) {
        CGuildMemberRows *rows = Rows();
        bool shown = false;
        // `shown` receives the status the member was listed with. With 5 members and 2 online,
        // removing an online one leaves 4 and 1, and an offline one 4 and 2. The zero tests keep
        // the unsigned counts from wrapping.
        if (!rows || !rows->Remove(memberIndex, &shown))
            return false;
        if (shown && m_countOnline)
            --m_countOnline;
        if (m_countTotal)
            --m_countTotal;
        WriteHeader();
        return true;
    }

    bool UpdateRow(const GuildMember *member) {
        CGuildMemberRows *rows = Rows();
        bool shown = false;
        if (!member || !rows || !rows->Update(*member, &shown))
            return false;
        // Only a change of status moves the online count: 3 online becomes 2 when a member leaves
        // and 4 when one arrives, while a new name or offline time leaves it at 3. The total
        // stays, as the member remains in this category.
        const uint32_t status = GuildCliMemberStatus(*member);
        if (shown && !status && m_countOnline)
            --m_countOnline;
        else if (!shown && status)
            ++m_countOnline;
        if (m_countOnline > m_countTotal) {
            LogMsgA(2, "Guild roster: online count above total in rank %u", m_rank);
            m_countOnline = m_countTotal;
        }
        WriteHeader();
        return true;
    }

    void WriteHeader() {
        const FrameId header = FrameGetChild(ThisFrame(), GUILD_CATEGORY_CHILD_HEADER);
        if (!header)
            return;
        // The text is built from the counts at this moment, so they have to be updated before this
        // is called.
        const char16_t *coded = GuildRankHeader(m_rank, m_countOnline, m_countTotal);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, coded, nullptr);
    }

    // Works out which hint and editor belong here, then brings the child frames in line with that,
    // so it can be called repeatedly. In the guest category, a player of rank 4 in a guild below
    // GUILD_HALL_LEVEL gets TEXT_HINT_GUEST_LEVEL and no editor; once the level is reached, the
    // same player gets TEXT_HINT_GUEST and the editor. Observers get neither.
    void WriteHintAndEditor() {
        if (m_rank != RANK_INVITED && m_rank != RANK_GUEST)
            return;
        const FrameId id = ThisFrame();
        const uint32_t playerRank = GuildCliGetPlayerRank();
        const uint32_t level = GuildCliGuildGetLevel(GuildCliGetPlayerGuildId());
        uint32_t hint = 0;
        bool editor = false;
        if (!Observing()) {
            if (m_rank == RANK_INVITED) {
                hint = playerRank < RANK_OFFICER ? TEXT_HINT_INVITED_LOW : TEXT_HINT_INVITED;
                editor = playerRank > RANK_MEMBER;
            } else {
                hint = playerRank <= RANK_MEMBER      ? TEXT_HINT_GUEST_LOW
                       : level < GUILD_HALL_LEVEL ? TEXT_HINT_GUEST_LEVEL
                                                      : TEXT_HINT_GUEST;
                editor = playerRank >= RANK_OFFICER && level >= GUILD_HALL_LEVEL;
            }
        }
        FrameId hintFrame = FrameGetChild(id, GUILD_CATEGORY_CHILD_HINT);
        if (hint) {
            if (!hintFrame) {
                hintFrame = FrameCreate(id, 0, GUILD_CATEGORY_CHILD_HINT, CtlTextMlProc, 0, nullptr);
                FrameSendMsg(hintFrame, CTLTEXTML_MSG_SET_FONT_FLAGS, Value(HINT_FONT_FLAGS), nullptr);
                FrameSetMouseFlags(hintFrame, 0, ~0u);
                // A hint made while the category is folded must start hidden, or it would appear
                // beneath a closed header. The editor below needs the same.
                FrameShow(hintFrame, !Collapsed());
            }
            // Written for an existing frame too, because the hint can change from one text to
            // another without going away.
            CtlTextMlSetCodedText(hintFrame, TextEncodeId(hint));
        } else if (hintFrame) {
            FrameDestroy(hintFrame);
        }
        const FrameId editorFrame = FrameGetChild(id, GUILD_CATEGORY_CHILD_EDITOR);
        if (editor && !editorFrame) {
            // An editor already present is left alone, so a rank or level notice does not recreate
            // it. The parameter, 2 for invited and 1 for guests, is what sets the two editors
            // apart.
            const FrameId made = FrameCreate(id, EDITOR_STYLES, GUILD_CATEGORY_CHILD_EDITOR, GuildInviteEditProc,
                                             m_rank == RANK_INVITED ? 2 : 1, nullptr);
            FrameShow(made, !Collapsed());
        } else if (!editor && editorFrame) {
            FrameDestroy(editorFrame);
        }
    }

    bool Collapsed() const {
        // Without a guild context, or for a rank beyond the mask, the category counts as open.
        const GuildContext *context = GuildContextGet();
        return context && m_rank < 32 && (context->rosterCollapsed & (1u << m_rank));
    }

    // Brings header and children to the stored state. Unlike GuildCategorySetCollapsed it writes
    // nothing to the context mask and requests no layout.
    void ApplyCollapsed(bool collapsed) {
        const FrameId id = ThisFrame();
        if (const FrameId header = FrameGetChild(id, GUILD_CATEGORY_CHILD_HEADER))
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(!collapsed), nullptr);
        for (int32_t code : {GUILD_CATEGORY_CHILD_EDITOR, GUILD_CATEGORY_CHILD_LIST, GUILD_CATEGORY_CHILD_HINT})
            if (const FrameId c = FrameGetChild(id, code))
                FrameShow(c, !collapsed);
    }
};

// ------------------------------------------------------------- member list

class CGuildMemberList : public GuildCategoryList {
public:
    int32_t OnClassMsg(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case GUILD_MEMBER_LIST_MSG_ADD:
        case GUILD_MEMBER_LIST_MSG_ADD_QUIET:
            Add(static_cast<const GuildMember *>(msg), msgId == GUILD_MEMBER_LIST_MSG_ADD);
            return 0;
        case GUILD_MEMBER_LIST_MSG_HEADERS:
            // Catches up on the headers that quiet adds left alone, one write per category instead
            // of one per member.
            for (FrameId c = CategoryFirst(); c; c = CategoryNext(c))
                FrameSendMsg(c, CAT_MSG_HEADER, nullptr, nullptr);
            return 0;
        case GUILD_MEMBER_LIST_MSG_REMOVE:
            Remove(uint32_t(FrameMsgValue(msg)));
            return 0;
        case GUILD_MEMBER_LIST_MSG_UPDATE:
            Update(static_cast<const GuildMember *>(msg));
            return 0;
        case GUILD_MEMBER_LIST_MSG_CLEAR:
            // Deselecting first tells the parent that its member is gone while the categories
            // still exist. The loop asks for the first category anew each round, since the
            // previous one has been destroyed and cannot lead to a next.
            SelectionClear();
            while (const FrameId c = CategoryFirst())
                CategoryDestroy(uint32_t(FrameGetChildCode(c)));
            return 0;
        case GUILD_MEMBER_LIST_MSG_KEEP:
            Keep(FrameMsgValue(msg) != 0);
            return 0;
        case GUILD_MEMBER_LIST_MSG_SELECT_FIRST: {
            uint32_t selected = 0;
            // Stops at the first shown category that answers with a nonzero member, so empty or
            // hidden ones are passed over. `selected` stays 0 when none does.
            for (FrameId c = CategoryFirst(); c && !selected; c = CategoryNext(c))
                if (FrameIsShown(c))
                    FrameSendMsg(c, CAT_MSG_SELECT_FIRST, nullptr, &selected);
            if (out)
                *static_cast<uint32_t *>(out) = selected;
            return 0;
        }
        case GUILD_MEMBER_LIST_MSG_TICK: {
            // The clock is read once, so that the categories order and display their offline times
            // by the same moment.
            const uint32_t now = TimeGetMs();
            for (FrameId c = CategoryFirst(); c; c = CategoryNext(c))
                FrameSendMsg(c, CAT_MSG_TICK, Value(now), nullptr);
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    FrameId Category(uint32_t rank) {
        // Gives 0 only when the category is neither there nor can be created; callers test for
        // that. The rank serves as the category's code, which is how CategoryFind meets it again.
        if (const FrameId found = CategoryFind(rank))
            return found;
        return CategoryCreate(rank, GuildMemberCategoryProc, rank, GuildRankSortKey(rank));
    }

    void Add(const GuildMember *member, bool header) {
        if (!member) {
            LogMsgA(2, "Guild roster: member notice without a member");
            return;
        }
        if (const FrameId c = Category(member->rank))
            FrameSendMsg(c, header ? CAT_MSG_ADD : CAT_MSG_ADD_QUIET, member, nullptr);
    }

    bool Empty(FrameId category) const {
        // Starts at 1, so a category that gives no answer counts as empty.
        uint32_t empty = 1;
        FrameSendMsg(category, CAT_MSG_IS_EMPTY, nullptr, &empty);
        return empty != 0;
    }

    bool Kept(uint32_t rank) const {
        // Spares the invited and guest categories from removal while the keep flag is set. Other
        // ranks disappear with their last member.
        return (m_flags & GUILD_CATEGORY_LIST_KEEP) && (rank == RANK_INVITED || rank == RANK_GUEST);
    }

    void Remove(uint32_t memberIndex) {
        // The notice names the member but not the rank, so the categories are asked in turn until
        // one had it. The walk must end there: that category may just have been destroyed, and
        // could not be asked for its neighbour.
        for (FrameId c = CategoryFirst(); c; c = CategoryNext(c)) {
            uint32_t removed = 0;
            FrameSendMsg(c, CAT_MSG_REMOVE, Value(memberIndex), &removed);
            if (!removed)
                continue;
            if (m_selectedId == memberIndex)
                SelectionClear();
            const auto rank = uint32_t(FrameGetChildCode(c));
            if (Empty(c) && !Kept(rank))
                CategoryDestroy(rank);
            return;
        }
    }

    void Update(const GuildMember *member) {
        if (!member) {
            LogMsgA(2, "Guild roster: member change without a member");
            return;
        }
        uint32_t found = 0;
        // Asks the category of the member's new rank first. If a member goes from rank 3 to 4,
        // category 4 does not know them, so they are removed from category 3, which goes too if
        // now empty, and added under 4. A member listed nowhere is simply added.
        if (const FrameId c = CategoryFind(member->rank))
            FrameSendMsg(c, CAT_MSG_UPDATE, member, &found);
        if (found)
            return;
        Remove(member->memberId);
        Add(member, true);
    }

    void Keep(bool keep) {
        // The flag only prevents later removals. The loop makes the present state match: on, it
        // creates the two categories if absent; off, it drops them if they hold no one.
        m_flags = keep ? (m_flags | GUILD_CATEGORY_LIST_KEEP) : (m_flags & ~GUILD_CATEGORY_LIST_KEEP);
        for (uint32_t rank : {RANK_INVITED, RANK_GUEST}) {
            if (keep) {
                Category(rank);
            } else if (const FrameId c = CategoryFind(rank)) {
                if (Empty(c))
                    CategoryDestroy(rank);
            }
        }
    }
};

// -------------------------------------------------------------- roster page

class CGuildRoster : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId members = FrameCreate(id, 0, GUILD_ROSTER_CHILD_MEMBERS, GuildMemberListProc, 0, u"Members");
        const FrameId tabard = FrameCreate(id, TABARD_STYLES, GUILD_ROSTER_CHILD_TABARD, s_tabardProc, 0, u"Tabard");
        FrameSetLayer(tabard, -1);
        FrameSetForm(id, u"GuildRoster");
        // Filed in their final order, each row lands at its list's end
        // without a walk through the rows before it.
        std::vector<const GuildMember *> roster;
        uint32_t cursor = 0;
        while (const GuildMember *member = GuildCliMemberNext(&cursor))
            roster.push_back(member);
        // One moment for the whole sort. Reading the clock inside the comparison could change the
        // answer for a pair midway, and std::stable_sort needs a consistent order.
        const uint32_t now = TimeGetMs();
        std::stable_sort(roster.begin(), roster.end(), [now](const GuildMember *a, const GuildMember *b) {
            return GuildMemberCompare(*a, *b, now) < 0;
        });
        for (const GuildMember *member : roster)
            FrameSendMsg(members, GUILD_MEMBER_LIST_MSG_ADD_QUIET, member, nullptr);
        // The adds above were quiet, so the headers still lack their counts until this.
        FrameSendMsg(members, GUILD_MEMBER_LIST_MSG_HEADERS, nullptr, nullptr);
        FrameSendMsg(members, GUILD_MEMBER_LIST_MSG_KEEP, Value(KeepFlag()), nullptr);
        UpdateTabard();
        for (uint32_t msgId : ROSTER_NOTICES)
            FrameRegisterMsg(id, msgId);
        // FrameSetTimer takes seconds, hence the division. OnTimer sets the timer anew after each
        // tick; without that the offline times would stop advancing.
        FrameSetTimer(id, TIMER_TICK, GUILD_ROSTER_TICK_MS / 1000.0f);
    }

    void OnTimer(const FrameMsgTimer *t) override {
        if (t->code != TIMER_TICK)
            return;
        FrameSendMsg(Members(), GUILD_MEMBER_LIST_MSG_TICK, nullptr, nullptr);
        FrameSetTimer(ThisFrame(), TIMER_TICK, GUILD_ROSTER_TICK_MS / 1000.0f);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const FrameId members = Members();
        switch (msgId) {
        case UI_MSG_GUILD_RANK:
            FrameSendMsg(members, GUILD_MEMBER_LIST_MSG_KEEP, Value(KeepFlag()), nullptr);
            break;
        case UI_MSG_GUILD_RECORD_FULL: {
            const auto *words = static_cast<const uintptr_t *>(msg);
            // Notices about other guilds' records are ignored, since the tabard shows the player's
            // own.
            if (words && uint32_t(words[0]) == GuildCliGetPlayerGuildId())
                UpdateTabard();
            break;
        }
        case UI_MSG_GUILD_MEMBER_ADD:
        case UI_MSG_GUILD_MEMBER_UPDATE: {
            // Add and update notices point to a pointer to the member, whereas the remove notice
            // below points straight at the member's number. The two cannot share a cast.
            const auto *member = msg ? *static_cast<const GuildMember *const *>(msg) : nullptr;
            if (!member) {
                LogMsgA(2, "Guild roster: member notice 0x%x without data", msgId);
                break;
            }
            FrameSendMsg(members,
                         msgId == UI_MSG_GUILD_MEMBER_ADD ? GUILD_MEMBER_LIST_MSG_ADD : GUILD_MEMBER_LIST_MSG_UPDATE,
                         member, nullptr);
            break;
        }
        case UI_MSG_GUILD_MEMBER_REMOVE:
            if (msg)
                FrameSendMsg(members, GUILD_MEMBER_LIST_MSG_REMOVE, Value(*static_cast<const uint32_t *>(msg)),
                             nullptr);
            break;
        default:
            break;
        }
    }

private:
    FrameId Members() const { return FrameGetChild(ThisFrame(), GUILD_ROSTER_CHILD_MEMBERS); }

    void UpdateTabard() {
        const FrameId tabard = FrameGetChild(ThisFrame(), GUILD_ROSTER_CHILD_TABARD);
        if (!tabard)
            return;
        // Without a cape there is nothing to draw, so the tabard is hidden until a later record
        // brings one. The record passed along is a local and is valid only during the send.
        const uint32_t *cape = GuildCliGuildGetCape(0);
        if (cape) {
            const UiTabardRecord record{0, cape};
            FrameSendMsg(tabard, UI_TABARD_MSG_SET, &record, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
    }
};

}  // namespace

void GuildRosterUseTabardProc(FrameProc proc) {
    // Takes effect for roster pages created afterwards; an existing tabard frame keeps its
    // procedure. Null restores the standard one.
    s_tabardProc = proc ? proc : UiTabardProc;
}

// ------------------------------------------------------------ order of rows

uint32_t GuildRankSortKey(uint32_t rank) {
    // The display order is not the numeric one: leader, officer and member run downwards from 5 to
    // 3, but invited (1) then comes before guest (2).
    switch (rank) {
    case RANK_LEADER: return 0;
    case RANK_OFFICER: return 1;
    case RANK_MEMBER: return 2;
    case RANK_INVITED: return 3;
    case RANK_GUEST: return 4;
    default: return SORT_KEY_OTHER;
    }
}

uint32_t GuildRankText(uint32_t rank) {
    switch (rank) {
    case RANK_INVITED: return 35881;
    case RANK_GUEST: return 36692;
    case RANK_MEMBER: return 36696;
    case RANK_OFFICER: return 36699;
    case RANK_LEADER: return 36697;
    default: return GUILD_TEXT_NONE;
    }
}

const char16_t *GuildRankHeader(uint32_t rank, uint32_t online, uint32_t total) {
    const uint32_t text = GuildRankText(rank);
    // A single leader needs no count, and an empty category kept open for officers shows its bare
    // name rather than zeros.
    if (rank == RANK_LEADER || !total)
        return TextEncodeId(text);
    if (rank == RANK_INVITED)
        return TextEncode(TEXT_COUNT_TOTAL, TEXT_PARAM_CODED1, TextEncodeId(text), TEXT_PARAM_NUM1, total, 0u);
    // With 2 of 7 officers online, NUM1 is 2 and the number after it is 7. Swapping them would
    // still compile, as both are plain integers.
    return TextEncode(TEXT_COUNT_ONLINE, TEXT_PARAM_CODED1, TextEncodeId(text), TEXT_PARAM_NUM1, online,
                      TEXT_PARAM_NUM1 + 1, total, 0u);
}

// Adds the time since the record arrived to the offline minutes it reported. A record received at
// 10000 ms saying 2 minutes gives 65 + 120 = 185 seconds at 75000 ms. If it arrived 5000 ms after
// `nowMs`, the unsigned difference reads as -5000 when signed, and the result is just 120.
uint32_t GuildMemberOfflineSeconds(const GuildMember &member, uint32_t nowMs) {
    // A record received after `nowMs` (the roster orders by an earlier
    // moment) has waited no time yet.
    const uint32_t waited = nowMs - GuildCliMemberReceiptTime(member);
    return (int32_t(waited) < 0 ? 0 : waited / 1000) + GuildCliMemberMinutesOffline(member) * 60;
}

// Online members come first, by name. Offline members with a reported time follow, shortest
// absence first, and those reporting 0 minutes come last, by name. Callers must use one `nowMs`
// for a whole ordering pass, since the offline times depend on it.
int GuildMemberCompare(const GuildMember &a, const GuildMember &b, uint32_t nowMs) {
    const bool onA = GuildCliMemberStatus(a) != 0, onB = GuildCliMemberStatus(b) != 0;
    if (onA != onB)
        return onA ? -1 : 1;
    const auto byName = [&] { return StrCmp(a.shownName, b.shownName); };
    if (onA)
        return byName();
    const bool timeA = GuildCliMemberMinutesOffline(a) != 0, timeB = GuildCliMemberMinutesOffline(b) != 0;
    if (timeA != timeB)
        return timeA ? -1 : 1;
    if (!timeA)
        return byName();
    SimpleElapsedDesc da{}, db{};
    // Compares the simplified unit and count instead of raw seconds. Two members whose absences
    // reduce to the same unit and count are thus ordered by name, and do not swap places over a
    // few seconds' difference.
    TimeGetSimpleElapsedDesc(GuildMemberOfflineSeconds(a, nowMs), &da);
    TimeGetSimpleElapsedDesc(GuildMemberOfflineSeconds(b, nowMs), &db);
    if (da.timeUnit != db.timeUnit)
        return da.timeUnit > db.timeUnit ? 1 : -1;
    if (da.count != db.count)
        return da.count > db.count ? 1 : -1;
    return byName();
}

// ---------------------------------------------------------- category list

void GuildCategoryList::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    // The view builds its page from this description, and that page is the list holding the
    // categories. The description is a local, so it is valid only while FrameCreate runs.
    const CtlViewChild page{0, CtlFrameListSelectProc, 0};
    m_view = FrameCreate(id, VIEW_STYLES, GUILD_CATEGORY_LIST_CHILD_VIEW, UiCtlViewProc,
                         reinterpret_cast<uintptr_t>(&page), nullptr);
    if (m_view)
        FramePushClass(m_view, UiCtlPanelProc, 0);
    m_items = m_view ? CtlViewGetPage(m_view) : 0;
    // Set before the first category is added, so that none is placed without the rank order.
    if (m_items)
        CtlFrameListSetSortFunc(m_items, GuildCategoryKeyCompare);
}

void GuildCategoryList::OnNotify(const FrameMsgNotify *n) {
    if (n->childCode != GUILD_CATEGORY_LIST_CHILD_VIEW || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
        return;
    // The notice is nested: param1 points to the category's own notice, whose childCode is the
    // category's code and whose param1 is the member.
    const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
    const FrameId id = ThisFrame();
    if (item->notifyCode == GUILD_CATEGORY_NOTIFY_ACTIVATE) {
        FrameNotifyParent(id, GUILD_LIST_NOTIFY_ACTIVATE, item->param1, 0);
    } else if (item->notifyCode == GUILD_CATEGORY_NOTIFY_SELECT) {
        const auto selected = uint32_t(item->param1);
        if (!selected) {
            // Only the category that holds the selection may clear it; the
            // one losing it to another category reports 0 on the way.
            int32_t code = 0;
            // If category 3 holds the selection and category 4 reports 0, the codes differ and the
            // selection stays.
            if (m_items && CtlFrameListGetSelection(m_items, &code) && code == item->childCode)
                SelectionClear();
            return;
        }
        if (m_items)
            CtlFrameListSelectItem(m_items, item->childCode);
        // The parent hears of a member once; selecting the same one again stays silent.
        if (m_selectedId != selected) {
            m_selectedId = selected;
            FrameNotifyParent(id, GUILD_LIST_NOTIFY_SELECT, intptr_t(selected), 0);
        }
    }
}

void GuildCategoryList::OnLayout(const FrameMsgSize *size) {
    if (m_view)
        FrameSetRect(m_view, {0, 0}, {size->width, size->height});
}

void GuildCategoryList::OnMeasure(const FrameMsgMeasure *m) {
    // Claims the full space on offer, and the view scrolls within it.
    m->size[0] = m->maxWidth;
    m->size[1] = m->maxHeight;
}

FrameId GuildCategoryList::Items() const {
    return m_items;
}

FrameId GuildCategoryList::CategoryFind(uint32_t code) const {
    return m_items ? CtlFrameListGetItemFrameId(m_items, int32_t(code)) : 0;
}

FrameId GuildCategoryList::CategoryCreate(uint32_t code, FrameProc proc, uintptr_t createParam, uint32_t sortKey) {
    if (!m_items)
        return 0;
    const FrameId item = CtlFrameListAddItem(m_items, CATEGORY_STYLES, int32_t(code), proc, createParam);
    if (!item)
        return 0;
    // GuildCategoryKeyCompare reads this user data, which is not yet set while the item is being
    // added. The key therefore has to be stored before the message below names the item to the
    // list.
    FrameSetUserData(item, int32_t(sortKey));
    FrameSendMsg(m_items, 81, Value(code), nullptr);
    return item;
}

void GuildCategoryList::CategoryDestroy(uint32_t code) {
    // A code without a category is ignored, so callers need not check first.
    if (const FrameId item = CategoryFind(code))
        FrameDestroy(item);
}

FrameId GuildCategoryList::CategoryFirst() const {
    return m_items ? FrameGetRelation(m_items, FRAME_RELATION_FIRST_CHILD, 0) : 0;
}

FrameId GuildCategoryList::CategoryNext(FrameId category) const {
    return m_items ? FrameGetRelation(m_items, FRAME_RELATION_NEXT_CHILD, category) : 0;
}

void GuildCategoryList::SelectionClear() {
    // The id is zeroed before the list is cleared. Should a category's report of 0 come back
    // through OnNotify meanwhile, the nested call finds nothing selected and does not notify the
    // parent a second time.
    const uint32_t was = m_selectedId;
    m_selectedId = 0;
    if (m_items)
        CtlFrameListClearSelection(m_items);
    if (was)
        FrameNotifyParent(ThisFrame(), GUILD_LIST_NOTIFY_SELECT, 0, 0);
}

// ------------------------------------------------------ category pieces

FrameId GuildCategoryCreateHeader(FrameId category, bool collapsed) {
    // The header starts with the empty text id; its owner writes the real name later, as
    // WriteHeader does.
    const FrameId header = FrameCreate(category, HEADER_STYLES, GUILD_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                                       reinterpret_cast<uintptr_t>(TextEncodeId(GUILD_TEXT_NONE)), nullptr);
    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(!collapsed), nullptr);
    return header;
}

// Stores the state and folds the children. With mask 8 and bit 16, collapsing gives 24 and opening
// returns to 8. A null mask skips the storing.
void GuildCategorySetCollapsed(FrameId category, bool collapsed, uint32_t *mask, uint32_t bit) {
    if (mask)
        *mask = collapsed ? (*mask | bit) : (*mask & ~bit);
    for (int32_t code : {GUILD_CATEGORY_CHILD_EDITOR, GUILD_CATEGORY_CHILD_LIST, GUILD_CATEGORY_CHILD_HINT})
        if (const FrameId c = FrameGetChild(category, code))
            FrameShow(c, !collapsed);
    FrameInvalidateLayout(category);
    // The category's own height changes as well, so the parent has to place its neighbours again.
    FrameInvalidateLayout(FrameGetParent(category));
}

namespace {
// Header, then indented: hint, editor, list with the gaps between them.
template <class Place>
float CategoryStack(FrameId category, float width, Place place) {
    // Shared by layout and measuring, with `y` counting down from the top. With a header 20 high,
    // a hint of 30 and an editor of 24, the gaps are 10, 10 and 20: the hint starts at 30, the
    // editor at 70 and the list at 114.
    float y = 0;
    const auto put = [&](FrameId c, float x, float gap) {
        // A missing or hidden child takes neither height nor gap, so a collapsed category shrinks
        // to its header.
        if (!c || !FrameIsShown(c))
            return false;
        y += gap;
        // Measured at the width left after the indent, since wrapped text grows taller when
        // narrower. The clamp keeps a very narrow category from passing a negative width.
        const float h = FrameGetPreferredSize(c, std::max(0.0f, width - x), 1e6f).h;
        place(c, x, y, std::max(0.0f, width - x), h);
        y += h;
        return true;
    };
    const FrameId header = FrameGetChild(category, GUILD_CATEGORY_CHILD_HEADER);
    put(header, 0, 0);
    const float font = header ? FontHeight(header) : 16.0f;
    const FrameId hint = FrameGetChild(category, GUILD_CATEGORY_CHILD_HINT);
    const FrameId editor = FrameGetChild(category, GUILD_CATEGORY_CHILD_EDITOR);
    const FrameId list = FrameGetChild(category, GUILD_CATEGORY_CHILD_LIST);
    const bool editorShown = editor && FrameIsShown(editor);
    if (put(hint, INDENT, font / 2))
        put(editor, INDENT, editorShown ? font / 2 : font);
    else
        put(editor, INDENT, font / 2);
    put(list, INDENT, editorShown ? font : 0);
    return y;
}
}  // namespace

void GuildCategoryLayout(FrameId category, const FrameMsgSize *size) {
    CategoryStack(category, size->width, [&](FrameId c, float x, float top, float w, float h) {
        // The stack counts from the top, while the rectangle's position counts from the bottom. In
        // a category 200 high, a child at 30 with height 40 is set at 130.
        FrameSetRect(c, {x, size->height - top - h}, {w, h});
    });
}

void GuildCategoryMeasure(FrameId category, const FrameMsgMeasure *m) {
    m->size[0] = m->maxWidth;
    // Runs the same stack without placing anything, so the height asked for matches what the
    // layout will use at the same width.
    m->size[1] = CategoryStack(category, m->maxWidth, [](FrameId, float, float, float, float) {});
}

// ------------------------------------------------------------ procedures

int32_t GuildRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGuildRoster>(hdr, msg, out);
}

int32_t GuildMemberListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Routes by range, so a new list message has to be numbered between ADD and TICK to reach
    // OnClassMsg.
    if (hdr->msgId >= GUILD_MEMBER_LIST_MSG_ADD && hdr->msgId <= GUILD_MEMBER_LIST_MSG_TICK)
        return Live(hdr) ? UiCtlInstancePtr<CGuildMemberList>(hdr)->OnClassMsg(hdr->msgId, msg, out) : 0;
    return UiCtlInstanceProc<CGuildMemberList>(hdr, msg, out);
}

int32_t GuildMemberCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Messages from this number upwards are taken as broadcasts, here the rank and level notices.
    // Their content is not passed on, because OnBroadcast reads the current rank and level itself.
    // The answer is 1 even without a live instance.
    if (hdr->msgId >= 0x10000000) {
        if (Live(hdr))
            UiCtlInstancePtr<CGuildMemberCategory>(hdr)->OnBroadcast(hdr->msgId);
        return 1;
    }
    // The private CAT_MSG numbers reach OnClassMsg through this range too, so they must stay
    // between its two ends.
    if (hdr->msgId >= GUILD_CATEGORY_MSG_CLEAR_SELECTION && hdr->msgId <= GUILD_CATEGORY_MSG_GET_COUNTS)
        return Live(hdr) ? UiCtlInstancePtr<CGuildMemberCategory>(hdr)->OnClassMsg(hdr->msgId, msg, out) : 0;
    return UiCtlInstanceProc<CGuildMemberCategory>(hdr, msg, out);
}

uint32_t GuildMemberCategoryGetCounts(FrameId category, uint32_t *online) {
    // Zeroed first, so a category that does not answer reports 0 of 0. The total is returned, and
    // `online` may be null when the caller has no use for it.
    uint32_t counts[2] = {};
    FrameSendMsg(category, GUILD_CATEGORY_MSG_GET_COUNTS, nullptr, counts);
    if (online)
        *online = counts[1];
    return counts[0];
}
