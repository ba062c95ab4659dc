/*
 * Lets the player pick the name the account shows and sends the choice to the server. The page
 * fills a list with name rows, and its set button or a row action opens a confirmation child,
 * which unlocks its accept button when the name has been retyped. Children report upwards by
 * notifications, and the page alone creates and destroys the dialog. Two bits in the page's flags,
 * confirming and issued, keep the set button off while a dialog is open or a request is under way.
 * The outcome arrives later as a broadcast, which either closes the page or shows an error.
 */
#include "ui/game/vendors/vnacctname.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclititle.h"
#include "chat/ctapi.h"
#include "comm/commcli.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

static_assert(VN_ACCT_NAME_CHARS == VN_NAME_CHARS, "the typed name is compared whole");

constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_LIST = 0x20000;
constexpr uint32_t STYLE_LIST_PAGE = 0x18000;
constexpr uint32_t STYLE_ROW_TEXT = 0x20300;
constexpr uint32_t STYLE_CONFIRM = 0x30;
constexpr uint32_t STYLE_CONFIRM_TEXT = 0x300;
constexpr uint32_t STYLE_EDIT = 0x92e400;
constexpr uint32_t STYLE_ACCEPT = 0x24300, STYLE_CANCEL = 0x22300;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
// Size in characters, terminator included, of the buffer a row writes its name into. The message
// carries no size, so Selected() and VnAcctNameRowProc must both use this value.
constexpr uint32_t NAME_ROOM = 128;
constexpr float ROW_H = 32, BUTTON_MIN_W = 100, GAP = 4;
constexpr uint32_t CHAT_CHANNEL = 10;

// Returns a copy. A missing record and a null name both give the empty string, which callers read
// as no name being set.
std::u16string CurrentName() {
    const CharCliAcctName *data = CharCliAccountNameDataGet();
    return data && data->name ? std::u16string(data->name) : std::u16string();
}

// ------------------------------------------------------------------- row
class CVnAcctNameRow : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The message holds a pointer-sized value that is the address of the create record. The
        // record is a local of the loop in BuildList(), so the name is copied and the pointer is
        // not kept.
        const auto *create = reinterpret_cast<const VnAcctNameRowCreate *>(*static_cast<const uintptr_t *>(msg));
        if (create && create->name)
            m_name = create->name;
        if (const FrameId name = FrameCreate(id, STYLE_ROW_TEXT, VN_ACCT_NAME_ROW_CHILD_NAME, CtlTextProc, 0, u"TxtName"))
            CtlTextSetText(name, m_name.c_str());
        FrameCreate(id, 0, VN_ACCT_NAME_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, u"Selection");
        // Only the row of the name now shown gets this label; OnLayout() copes with its absence.
        if (create && create->current)
            if (const FrameId cur = FrameCreate(id, STYLE_ROW_TEXT, VN_ACCT_NAME_ROW_CHILD_CURRENT, CtlTextProc, 0,
                                                u"TxtCurrent"))
                CtlTextSetCodedText(cur, TextEncodeId(VN_ACCT_NAME_TEXT_CURRENT));
        // Runs last because it sends messages to the highlight and name children, which must exist
        // by then.
        Select(false);
    }
    void OnMouseDown(const FrameMsgMouse *m) override {
        // Only button 0 counts. The parent gets code 8 when bit 0 of the flag is set and code 7
        // otherwise.
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), (m->flag & 1) ? 8 : 7, 0, 0);
    }
    void OnMouseOver(const void *msg) override {
        if (const FrameId h = FrameGetChild(ThisFrame(), VN_ACCT_NAME_ROW_CHILD_HIGHLIGHT))
            FrameSendMsg(h, GM_CTL_SELECTION_MSG_HOVER, FrameMsgFromValue(uint32_t(CtlMsgArg(msg) ? 1 : 0)), nullptr);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        if (const FrameId h = FrameGetChild(id, VN_ACCT_NAME_ROW_CHILD_HIGHLIGHT))
            FrameSetRect(h, {0, 0}, {size->width, size->height});
        const FrameId cur = FrameGetChild(id, VN_ACCT_NAME_ROW_CHILD_CURRENT);
        // The label takes its preferred width first and the name gets what is left. In a row 300
        // wide with a label of 60, the label starts at 240 and the name is 236 wide; without a
        // label the name is 296 wide.
        const float curW = cur ? FrameGetPreferredSize(cur, size->width, 0).w : 0;
        if (cur)
            FrameSetRect(cur, {size->width - curW, 0}, {curW, size->height});
        if (const FrameId name = FrameGetChild(id, VN_ACCT_NAME_ROW_CHILD_NAME))
            FrameSetRect(name, {0, 0}, {std::max(size->width - curW - GAP, 0.0f), size->height});
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        // A row takes the full width offered and a fixed height, whatever the length of its name.
        m->size[0] = m->maxWidth;
        m->size[1] = ROW_H;
    }
    // Reached from OnCreate() and from the select and deselect messages. Highlight and text colour
    // change together here, so they cannot disagree.
    void Select(bool selected) {
        if (const FrameId h = FrameGetChild(ThisFrame(), VN_ACCT_NAME_ROW_CHILD_HIGHLIGHT))
            FrameSendMsg(h, GM_CTL_SELECTION_MSG_SELECTED, FrameMsgFromValue(uint32_t(selected ? 1 : 0)), nullptr);
        const uint32_t color = selected ? COLOR_SELECTED : COLOR_NORMAL;
        if (const FrameId name = FrameGetChild(ThisFrame(), VN_ACCT_NAME_ROW_CHILD_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }
    const std::u16string &Name() const { return m_name; }

private:
    std::u16string m_name;
};

// ------------------------------------------------------------ confirmation
class CVnAcctNameConfirm : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // Here the create parameter is the text itself and not a record. It belongs to a local
        // string in the page's Confirm(), hence the copy.
        const auto *name = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
        m_name = name ? name : u"";
        if (const FrameId text = FrameCreate(id, STYLE_CONFIRM_TEXT, VN_ACCT_CONFIRM_CHILD_TEXT, CtlTextMlProc, 0,
                                             u"TxtConfirm"))
            CtlTextMlSetCodedText(text, TextEncode(VN_ACCT_NAME_TEXT_CONFIRM, TEXT_PARAM_STR1, m_name.c_str(),
                                                   TEXT_PARAM_NONE));
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, VN_ACCT_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, u"EdName")) {
            // The edit counts its terminator: room for 20 characters.
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_COUNT, FrameMsgFromValue(VN_ACCT_NAME_CHARS + 1), nullptr);
            FrameSetFocus(edit);
        }
        // Starts disabled; only a matching text in OnNotify() enables it.
        FrameCreate(id, STYLE_ACCEPT | FRAME_STYLE_DISABLED, VN_ACCT_CONFIRM_CHILD_ACCEPT, UiCtlBtnProc,
                    TextEncodeIdParam(VN_ACCT_NAME_TEXT_SET), u"BtnAccept");
        FrameCreate(id, STYLE_CANCEL, VN_ACCT_CONFIRM_CHILD_CANCEL, UiCtlBtnProc,
                    TextEncodeIdParam(VN_ACCT_NAME_TEXT_CANCEL), u"BtnCancel");
    }
    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_ACCT_CONFIRM_CHILD_EDIT:
            if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
                char16_t typed[VN_ACCT_NAME_CHARS + 1] = {};
                CtlEditGetText(FrameGetChild(ThisFrame(), VN_ACCT_CONFIRM_CHILD_EDIT), typed, VN_ACCT_NAME_CHARS + 1);
                // Worked out afresh at each text change, so spoiling a correct name disables the
                // button again. An empty name can never be confirmed, even though an empty edit
                // would equal it.
                FrameEnable(FrameGetChild(ThisFrame(), VN_ACCT_CONFIRM_CHILD_ACCEPT),
                            !m_name.empty() && VnNameMatches(typed, m_name.c_str()) ? 1 : 0);
            }
            return;
        case VN_ACCT_CONFIRM_CHILD_ACCEPT:
            // The dialog does not close itself. The page destroys it while handling this
            // notification, so no member may be used after the call.
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(ThisFrame(), VN_ACCT_CONFIRM_NOTIFY_ACCEPT, 0, 0);
            return;
        case VN_ACCT_CONFIRM_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(ThisFrame(), VN_ACCT_CONFIRM_NOTIFY_CANCEL, 0, 0);
            return;
        default:
            return;
        }
    }
    // Y grows upwards, so the text and the edit are placed by subtracting from the height. With a
    // height of 140 and both children 20 high, the text sits at 120 and the edit at 96. A missing
    // child still takes up its 20 units and the gap.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float w = size->width, h = size->height;
        float top = 0;
        for (const int32_t code : {VN_ACCT_CONFIRM_CHILD_TEXT, VN_ACCT_CONFIRM_CHILD_EDIT}) {
            const FrameId c = FrameGetChild(id, code);
            const float ch = std::max(c ? FrameGetPreferredSize(c, w, 0).h : 0, 20.0f);
            if (c)
                FrameSetRect(c, {0, h - top - ch}, {w, ch});
            top += ch + GAP;
        }
        // At most half the width each, so the two buttons never overlap: a width of 160 gives 80
        // each.
        const float bw = std::min(BUTTON_MIN_W, w / 2);
        if (const FrameId a = FrameGetChild(id, VN_ACCT_CONFIRM_CHILD_ACCEPT))
            FrameSetRect(a, {0, 0}, {bw, 24});
        if (const FrameId c = FrameGetChild(id, VN_ACCT_CONFIRM_CHILD_CANCEL))
            FrameSetRect(c, {w - bw, 0}, {bw, 24});
    }

private:
    std::u16string m_name;
};

// ------------------------------------------------------------------- page
class CVnAcctNamePage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        VnTabDescFromCreate(msg, CHAR_TRANSACTION_ACCOUNT_NAME);
        const FrameId id = ThisFrame();
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, VN_ACCT_NAME_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"))
            CtlTextSetCodedText(help, TextEncodeId(VN_ACCT_NAME_TEXT_HELP));
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_ACCT_NAME_CHILD_SET, UiCtlBtnProc,
                    TextEncodeIdParam(VN_ACCT_NAME_TEXT_SET), u"BtnSet");
        FrameCreate(id, STYLE_BUTTON, VN_ACCT_NAME_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        // The select-first style is masked out because BuildList() chooses the first row itself
        // once all rows are in.
        const CtlViewChild page{STYLE_LIST_PAGE & ~CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc, 0};
        if (const FrameId list = FrameCreate(id, STYLE_LIST, VN_ACCT_NAME_CHILD_LIST, UiCtlViewProc,
                                             reinterpret_cast<uintptr_t>(&page), u"ListNames")) {
            FramePushClass(list, UiCtlPanelProc, 0);
            BuildList(CtlViewGetPage(list));
        }
        VnTransactionRegister(id);
        // Needs the finished list, since the state of the button depends on the selected row.
        UpdateButton();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_ACCT_NAME_CHILD_SET:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Confirm();
            return;
        case VN_ACCT_NAME_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_ACCT_NAME_CHILD_LIST:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
                // A row action takes the same path as the button. Confirm() checks that the button
                // is enabled, so a row cannot get round a disabled one.
                if (VnRowAsksAction(n))
                    Confirm();
            } else {
                // Other list notifications may mean a new selection, so the button is judged
                // again.
                UpdateButton();
            }
            return;
        case VN_ACCT_NAME_CHILD_CONFIRM:
            if (n->notifyCode == VN_ACCT_CONFIRM_NOTIFY_ACCEPT)
                Accepted();
            else if (n->notifyCode == VN_ACCT_CONFIRM_NOTIFY_CANCEL)
                Cancelled();
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float width = size->width, height = size->height;
        const VnPagePlacer place{height};
        const FrameId help = Child(VN_ACCT_NAME_CHILD_HELP);
        const float helpH = help ? FrameGetPreferredSize(help, width, 0).h : 0;
        place(help, 0, 0, width, helpH);
        const FrameSize buttons = VnPagePlaceButtons(place, Child(VN_ACCT_NAME_CHILD_SET),
                                                     Child(VN_ACCT_NAME_CHILD_EXIT), width, BUTTON_MIN_W);
        const float bh = buttons.h;
        // The list fills the space between help and buttons. With height 400, help 40 and buttons
        // 24 it starts at 44 and is 328 high.
        place(Child(VN_ACCT_NAME_CHILD_LIST), 0, helpH + GAP, width, height - helpH - bh - 2 * GAP);
        // Centred on the page: at a width of 500 the dialog, 300 wide, starts at 100.
        if (const FrameId dlg = Child(VN_ACCT_NAME_CHILD_CONFIRM))
            place(dlg, width / 2 - 150, height / 2 - 70, 300, 140);
    }

    // Only an answer to the account name transaction gets past VnTransactionTakeAnswer(); other
    // broadcasts fall to the default case. A failure leaves the page open for another try.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        uint32_t error = 0;
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_ACCOUNT_NAME, &m_flags, FLAG_TRANSACTION_ISSUED,
                                        &error)) {
        case VN_ANSWER_FAILED:
            m_pending.clear();
            UpdateButton();
            VnTransactionShowError(ThisFrame(), VN_ACCT_NAME_CHILD_ERROR, CHAR_TRANSACTION_ACCOUNT_NAME, error);
            return;
        case VN_ANSWER_DONE:
            // Uses the name kept when the request was sent, since the selection may have changed
            // since. It is posted before the page closes, while m_pending is still there to read.
            CommPostCodedText(CHAT_CHANNEL,
                              TextEncode(VN_ACCT_NAME_TEXT_DONE, TEXT_PARAM_STR1, m_pending.c_str(), TEXT_PARAM_NONE));
            VnPageClose(ThisFrame());
            return;
        default:
            return;
        }
    }

    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId List() const { return CtlViewGetPage(Child(VN_ACCT_NAME_CHILD_LIST)); }

    // Gathers the names first and adds rows only after sorting. An item code is the character's
    // index in the account, so codes need not follow the order of the rows.
    void BuildList(FrameId list) {
        if (!list)
            return;
        // Stays empty when the character has no name, which skips the steps for the player's own
        // name below.
        char16_t own[VN_ACCT_NAME_CHARS + 1] = {};
        if (const char16_t *name = CharCliPlayerGetCharNameAlt(MissionCliGetPlayerId()))
            ChatCopyPlainName(own, name, VN_ACCT_NAME_CHARS + 1);
        else
            LogMsgA(2, "Account name page: the character has no name");
        const std::u16string current = CurrentName();
        struct Entry {
            int32_t code;
            std::u16string name;
        };
        std::vector<Entry> entries;
        bool ownListed = false;
        GcCharacter c{};
        // Runs until an index is refused. Characters with a non-zero state are passed over, so
        // codes can have gaps.
        for (uint32_t i = 0; GcApiGetCharacter(i, &c); ++i) {
            if (c.state != 0)
                continue;
            // Forces a terminator, because building the string reads up to the first zero.
            c.name[GC_NAME_CHARS - 1] = 0;
            entries.push_back({int32_t(i), c.name});
            ownListed = ownListed || (*own && VnNameMatches(c.name, own));
        }
        // Adds the played character if the account list lacks it. The last entry holds the highest
        // code only before sorting, so this must come first: after codes 0 and 2 the new entry
        // gets 3.
        if (*own && !ownListed)
            entries.push_back({int32_t(entries.empty() ? 0 : entries.back().code + 1), own});
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            const size_t n = std::min(a.name.size(), b.name.size());
            return a.name.compare(0, n, b.name, 0, n) < 0;
        });
        for (const Entry &e : entries) {
            // The record points into the entry's string, which outlives the call, and the row
            // makes its own copy. With no current name, no row is marked.
            const VnAcctNameRowCreate row{!current.empty() && VnNameMatches(e.name.c_str(), current.c_str()) ? 1u : 0u,
                                          e.name.c_str()};
            CtlFrameListAddItem(list, 0, e.code, VnAcctNameRowProc, reinterpret_cast<uintptr_t>(&row));
        }
        if (!entries.empty())
            CtlFrameListSelectItem(list, entries.front().code);
    }

    // Asks the selected row for its name, so the page keeps no second table of codes and names.
    // Without a list, a selection or a row frame the result is empty.
    std::u16string Selected() const {
        int32_t code = 0;
        const FrameId list = List();
        const FrameId row = list && CtlFrameListGetSelection(list, &code) ? CtlFrameListGetItemFrameId(list, code) : 0;
        if (!row)
            return {};
        char16_t name[NAME_ROOM] = {};
        FrameSendMsg(row, VN_ACCT_NAME_ROW_MSG_NAME, nullptr, name);
        return name;
    }

    void UpdateButton() {
        const std::u16string sel = Selected(), current = CurrentName();
        // With "Ann" shown now, selecting "Ann" keeps the button off and selecting "Bob" turns it
        // on, unless either flag is set. With no name shown, any non-empty selection will do.
        const bool can = !(m_flags & (FLAG_TRANSACTION_CONFIRMING | FLAG_TRANSACTION_ISSUED)) && !sel.empty() &&
                         (current.empty() || !VnNameMatches(sel.c_str(), current.c_str()));
        if (const FrameId set = Child(VN_ACCT_NAME_CHILD_SET))
            FrameEnable(set, can ? 1 : 0);
    }

    void Confirm() {
        const FrameId set = Child(VN_ACCT_NAME_CHILD_SET);
        if (!set || !FrameIsEnabled(set) || (m_flags & FLAG_TRANSACTION_CONFIRMING))
            return;
        // This string must live until FrameCreate() returns, as the dialog copies the text while
        // being created.
        const std::u16string name = Selected();
        m_flags |= FLAG_TRANSACTION_CONFIRMING;
        if (const FrameId dlg = FrameCreate(ThisFrame(), STYLE_CONFIRM, VN_ACCT_NAME_CHILD_CONFIRM,
                                            VnAcctNameConfirmProc, reinterpret_cast<uintptr_t>(name.c_str()),
                                            u"Confirm"))
            FramePushClass(dlg, UiCtlDlgProc, 0);
        UpdateButton();
    }

    void Accepted() {
        if (const FrameId dlg = Child(VN_ACCT_NAME_CHILD_CONFIRM))
            FrameDestroy(dlg);
        // Cleared before the early returns below, so that none of them leaves the page stuck in
        // the confirming state.
        m_flags &= ~FLAG_TRANSACTION_CONFIRMING;
        if (m_flags & FLAG_TRANSACTION_ISSUED)
            return;
        const std::u16string name = Selected();
        // A command that was not sent gets no answer, so the request is not marked as issued and
        // the button is freed for another try.
        if (const CharCmdResult r = CharCliAcctNameSet(0, name.c_str()); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Account name page: name not sent (%u)", uint32_t(r));
            UpdateButton();
            return;
        }
        // Kept for the message that OnBroadcast() posts on success, cut to 20 characters.
        m_pending = name.substr(0, VN_ACCT_NAME_CHARS);
        VnTransactionIssue(&m_flags, FLAG_TRANSACTION_ISSUED, Child(VN_ACCT_NAME_CHILD_SET));
        UpdateButton();
    }

    // Sends nothing and leaves the selection alone, so the same name can be chosen again at once.
    void Cancelled() {
        if (const FrameId dlg = Child(VN_ACCT_NAME_CHILD_CONFIRM))
            FrameDestroy(dlg);
        m_flags &= ~FLAG_TRANSACTION_CONFIRMING;
        UpdateButton();
    }

    // Holds the confirming and issued bits; UpdateButton() has to run after a change for the
    // button to follow.
    uint32_t m_flags = 0;
    // The name last sent; emptied when the request fails.
    std::u16string m_pending;
};

}  // namespace

// Answers the list's select and deselect messages and the page's question for the name; the rest
// goes to the shared instance handling.
int32_t VnAcctNameRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_ACCT_NAME_ROW_MSG_DESELECT:
    case VN_ACCT_NAME_ROW_MSG_SELECT:
        UiCtlInstancePtr<CVnAcctNameRow>(hdr)->Select(hdr->msgId == VN_ACCT_NAME_ROW_MSG_SELECT);
        return 0;
    case VN_ACCT_NAME_ROW_MSG_NAME: {
        if (!out)
            return 0;
        const std::u16string &name = UiCtlInstancePtr<CVnAcctNameRow>(hdr)->Name();
        auto *dest = static_cast<char16_t *>(out);
        // Leaves room for the terminator: a name of 130 characters is cut to 127 and the zero goes
        // to index 127.
        const size_t n = std::min<size_t>(name.size(), NAME_ROOM - 1);
        std::copy_n(name.begin(), n, dest);
        dest[n] = 0;
        return 0;
    }
    default:
        return UiCtlInstanceProc<CVnAcctNameRow>(hdr, msg, out);
    }
}

int32_t VnAcctNameConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CVnAcctNameConfirm>(hdr, msg, out);
}

int32_t VnAcctNameSetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnAcctNamePage>(hdr, msg, out);
}
