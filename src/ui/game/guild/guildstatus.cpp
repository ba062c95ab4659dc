/*
 * Builds the guild status page from two panels, the message of the day with its editor and the
 * list of guild history events. Each panel fills itself from the guild client's data when it is
 * created and then registers for the broadcasts that report changes. The message panel stores no
 * edit flag: the enabled state of its Cancel button is the mode, so SetButtons has to run before
 * anything that asks Editing. Broadcast messages are ignored during an edit, which protects the
 * draft. History events are keyed by their index and each new one goes on top.
 */
#include "ui/game/guild/guildstatus.h"

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/gmcli.h"
#include "ui/game/guild/guildwindow.h"

namespace {

// Blanks the author line when there is no author to name.
constexpr uint32_t TEXT_EMPTY = 0;
constexpr uint32_t TEXT_MOTD_TITLE = 580, TEXT_HISTORY_TITLE = 577;
constexpr uint32_t TEXT_AUTHOR = 579;   // 7 author
constexpr uint32_t TEXT_EDITING = 578;
constexpr uint32_t TEXT_EVENT = 31279;  // 10 date, 11 event
constexpr uint32_t TEXT_EDIT = 18, TEXT_CANCEL = 24, TEXT_SUBMIT = 23;

constexpr uint32_t STYLE_TITLE = CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STYLE_AUTHOR = 0xC8000;
constexpr uint32_t STYLE_EDIT = 0x2E0000;
constexpr uint32_t STYLE_BUTTON = UI_CTL_BTN_STYLE_SKINNED;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr int32_t TEXT_STYLE_TITLE = 8;
// Lowest rank that may edit the message: ranks 4 and 5 pass, 3 does not.
constexpr uint32_t EDITOR_RANK = 4;

const CodedString *AuthorLine(const char16_t *author) {
    // A null or empty name gives the blank line, so callers can pass on whatever the client
    // returns.
    if (!author || !author[0])
        return TextEncodeId(TEXT_EMPTY);
    // The literal is a temporary that ends with this statement, so its c_str() must not be kept in
    // a variable for later use.
    return TextEncode(TEXT_AUTHOR, TEXT_PARAM_STR1, GuildTextLiteral(author).c_str(), TEXT_PARAM_NONE);
}

// ------------------------------------------------------- message of the day

class CGuildMotd : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        if (const FrameId title = FrameCreate(id, STYLE_TITLE, GUILD_MOTD_TITLE, CtlTextProc, 0, u"TxtTitle")) {
            CtlTextSetCodedText(title, TextEncodeId(TEXT_MOTD_TITLE));
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        }
        FrameCreate(id, STYLE_AUTHOR, GUILD_MOTD_AUTHOR, CtlTextProc, 0, u"TxtAuthor");
        // Submit reads into a buffer of the same GUILD_MOTD_CHARS + 1 size; change the two
        // together.
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, GUILD_MOTD_EDIT, GmCtlEditProc, 0, u"EditMessage"))
            CtlEditSetMaxCount(edit, GUILD_MOTD_CHARS + 1);
        FrameCreate(id, STYLE_BUTTON, GUILD_MOTD_BTN_EDIT, UiCtlBtnProc, TextEncodeIdParam(TEXT_EDIT), u"BtnEdit");
        FrameCreate(id, STYLE_BUTTON, GUILD_MOTD_BTN_CANCEL, UiCtlBtnProc, TextEncodeIdParam(TEXT_CANCEL),
                    u"BtnCancel");
        FrameCreate(id, STYLE_BUTTON, GUILD_MOTD_BTN_SUBMIT, UiCtlBtnProc, TextEncodeIdParam(TEXT_SUBMIT),
                    u"BtnSubmit");
        FrameSetForm(id, u"GuildMotd");
        // Must come before PutText, which asks Editing and so reads the Cancel button. With the
        // button disabled here the message opens read-only and does not take the focus.
        SetButtons(Editor(), false);
        PutText(GuildCliGetMotd());
        SetAuthor(AuthorLine(GuildCliGetMotdAuthor()));
        FrameRegisterMsg(id, UI_MSG_GUILD_MOTD);
        FrameRegisterMsg(id, UI_MSG_GUILD_RANK);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GUILD_MOTD_EDIT:
            // The keys act through the buttons instead of calling Submit or Cancel, so they obey
            // the same enabled state that marks an edit.
            if (n->notifyCode == CTL_EDIT_NOTIFY_ENTER)
                Press(GUILD_MOTD_BTN_SUBMIT);
            else if (n->notifyCode == CTL_EDIT_NOTIFY_ESCAPE)
                Press(GUILD_MOTD_BTN_CANCEL);
            return;
        case GUILD_MOTD_BTN_EDIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Edit();
            return;
        case GUILD_MOTD_BTN_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Cancel();
            return;
        case GUILD_MOTD_BTN_SUBMIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Submit();
            return;
        default:
            return;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId == UI_MSG_GUILD_RANK) {
            // A broadcast without data falls back to the rank the client holds.
            const uint32_t rank = msg ? *static_cast<const uint32_t *>(msg) : GuildCliGetPlayerRank();
            // A player who drops from rank 4 to 3 in the middle of an edit loses the draft, and
            // the stored message comes back.
            if (rank < EDITOR_RANK && Editing())
                Cancel();
            // Editing is asked again because Cancel may just have ended the edit. This call also
            // has the last word on the buttons, using the rank of the broadcast where Cancel used
            // the client's.
            SetButtons(rank >= EDITOR_RANK, Editing());
            return;
        }
        // A message that arrives during an edit is not shown, but Cancel reads the client again
        // and so picks up whatever it holds by then.
        if (msgId == UI_MSG_GUILD_MOTD && !Editing()) {
            // The data is an array of two pointers, the text and then the author.
            const auto *data = static_cast<const uintptr_t *>(msg);
            const auto *text = data ? reinterpret_cast<const char16_t *>(data[0]) : GuildCliGetMotd();
            const auto *author = data ? reinterpret_cast<const char16_t *>(data[1]) : GuildCliGetMotdAuthor();
            // A null text is turned into an empty one, since PutText takes null to mean that the
            // shown text stays.
            PutText(text ? text : u"");
            SetAuthor(AuthorLine(author));
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    static bool Editor() { return GuildCliGetPlayerRank() >= EDITOR_RANK; }
    // Works because SetButtons enables Cancel only for an editor during an edit; code that enables
    // this button elsewhere would change the mode.
    bool Editing() const { return FrameIsEnabled(Child(GUILD_MOTD_BTN_CANCEL)) != 0; }

    // Presses only a button that is enabled, so a key in view mode does
    // nothing.
    void Press(int32_t code) {
        const FrameId button = Child(code);
        if (button && FrameIsEnabled(button))
            FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }

    // Sets the mode as well as the looks. Without the rank, all three buttons are hidden and
    // disabled; an editor has either Edit enabled or the pair of Cancel and Submit, never both.
    void SetButtons(bool editor, bool editing) {
        for (int32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_CANCEL, GUILD_MOTD_BTN_SUBMIT})
            FrameShow(Child(code), editor ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_BTN_SUBMIT), editor && editing ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_BTN_CANCEL), editor && editing ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_BTN_EDIT), editor && !editing ? 1 : 0);
    }

    // Replaces the text unless it is null, then brings the read-only state and the focus into line
    // with the current mode. Call it after SetButtons.
    void PutText(const char16_t *text) {
        const FrameId edit = Child(GUILD_MOTD_EDIT);
        if (!edit)
            return;
        if (text)
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
        if (Editing()) {
            CtlEditSetReadOnly(edit, 0);
            FrameSetFocus(edit);
        } else {
            CtlEditSetReadOnly(edit, 1);
        }
    }

    void SetAuthor(const CodedString *line) {
        if (const FrameId author = Child(GUILD_MOTD_AUTHOR))
            CtlTextSetCodedText(author, line);
    }

    void Edit() {
        // Enters the mode first, so that PutText unlocks the field and gives it the focus. The
        // text is read from the client again, so the draft starts from the stored message.
        SetButtons(Editor(), true);
        PutText(GuildCliGetMotd());
        SetAuthor(TextEncodeId(TEXT_EDITING));
    }

    void Cancel() {
        // Leaves the mode before the text is put back, otherwise PutText would keep the field open
        // for typing. The draft is dropped.
        SetButtons(Editor(), false);
        PutText(GuildCliGetMotd());
        SetAuthor(AuthorLine(GuildCliGetMotdAuthor()));
    }

    void Submit() {
        // Zeroed, so the check of text[0] further down is valid even if nothing is written to it.
        char16_t text[GUILD_MOTD_CHARS + 1] = {};
        if (const FrameId edit = Child(GUILD_MOTD_EDIT))
            CtlEditGetText(edit, text, GUILD_MOTD_CHARS + 1);
        // Request id 0: no transaction waits for it, so a refusal shows nothing.
        GuildCliSetMotd(text, 0);
        SetButtons(Editor(), false);
        // Null keeps the text just sent on view and only locks the field. A later broadcast can
        // replace it, as the edit is over by now.
        PutText(nullptr);
        const char16_t *name = GuildCliGetPlayerName();
        // Names the player at once instead of waiting for the broadcast. An empty message has no
        // author, so its line is blank.
        SetAuthor(text[0] && name && name[0] ? AuthorLine(name) : TextEncodeId(TEXT_EMPTY));
        // Gives up the focus only if the field holds it, so a focus that has moved elsewhere is
        // left alone.
        if (FrameGetFocus() == Child(GUILD_MOTD_EDIT))
            FrameSetFocus(0);
    }
};

// ----------------------------------------------------------------- history

int32_t EventProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // An event row is a text control through its base class; the insets are the one thing it
    // answers for itself.
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (out)
            *static_cast<FrameRect *>(out) = {0, 4, 0, 4};
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// Shows the events with the last added on top. Because each one is moved to the front, they must
// be fed in oldest first: indices 0, 1, 2 end up as 2, 1, 0.
class CGuildHistory : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        if (const FrameId title = FrameCreate(id, STYLE_TITLE, GUILD_HISTORY_TITLE, CtlTextProc, 0, u"TxtTitle")) {
            CtlTextSetCodedText(title, TextEncodeId(TEXT_HISTORY_TITLE));
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        }
        // Passed by address and gone when OnCreate returns, so it serves only for the creation of
        // the view. It makes a frame list the page that scrolls inside.
        const CtlViewChild page{0, CtlFrameListProc, 0};
        FrameCreate(id, STYLE_VIEW, GUILD_HISTORY_EVENTS, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    u"ListEvents");
        FrameSetForm(id, u"GuildHistory");
        // Stops at the first index without an event, so a gap in the numbering would hide what
        // follows.
        for (uint32_t i = 0; const GuildEvent *event = GuildCliHistoryGet(i); ++i)
            Add(*event);
        FrameRegisterMsg(id, UI_MSG_GUILD_HISTORY_ADD);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_GUILD_HISTORY_ADD)
            return;
        // The message points to a value that holds the event's address, hence the two steps. A
        // missing message and a null address both end in the log line below.
        const auto *event = msg ? reinterpret_cast<const GuildEvent *>(*static_cast<const uintptr_t *>(msg)) : nullptr;
        if (!event) {
            LogMsgA(2, "Guild history: event notice without an event");
            return;
        }
        Add(*event);
    }

private:
    void Add(const GuildEvent &event) {
        const FrameId list = GuildHistoryGetEvents(ThisFrame());
        if (!list)
            return;
        const auto code = int32_t(event.index);
        // The event index is the item's code and must be unique in the list. An event from the
        // first fill that is announced again is logged and skipped, not shown twice.
        if (CtlFrameListGetItemFrameId(list, code)) {
            LogMsgA(2, "Guild history: event %u listed twice", event.index);
            return;
        }
        const FrameId item = CtlFrameListAddItem(list, 0, code, EventProc, 0);
        if (!item)
            return;
        // The date and the event text are both coded texts already, so they go into coded slots
        // and need no literal wrapping as the author's name does.
        CtlTextSetCodedText(item, TextEncode(TEXT_EVENT, TEXT_PARAM_CODED1,
                                             ConstTimeFormatDate(OsTimeFromPacked(GuildCliHistoryDate(event))),
                                             uint32_t(TEXT_PARAM_CODED1 + 1), event.text, TEXT_PARAM_NONE));
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_FIRST, 0);
    }
};

template <class T>
int32_t BroadcastingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // OnBroadcast is not an override in either panel, so both go through the broadcast variant of
    // the instance procedure, which is given the concrete class.
    return UiCtlInstanceBroadcastProc<T>(hdr, msg, out);
}

}  // namespace

// Keeps no state of its own. On creation it makes both panels and puts the panel class on each
// that was made, then passes the message on, so the default handling still sees the creation.
int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId id = hdr->frameId;
        if (const FrameId motd = FrameCreate(id, 0, GUILD_STATUS_MOTD, GuildMotdProc, 0, u"MOTD"))
            FramePushClass(motd, UiCtlPanelProc, 0);
        if (const FrameId history = FrameCreate(id, 0, GUILD_STATUS_HISTORY, GuildHistoryProc, 0, u"History"))
            FramePushClass(history, UiCtlPanelProc, 0);
        FrameSetForm(id, u"GuildStatus");
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GuildMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildMotd>(hdr, msg, out);
}

int32_t GuildHistoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildHistory>(hdr, msg, out);
}

FrameId GuildHistoryGetEvents(FrameId history) {
    // The rows belong to the view's page, so callers get that and not the view. A missing view
    // gives 0, on which Add does nothing.
    const FrameId view = FrameGetChild(history, GUILD_HISTORY_EVENTS);
    return view ? CtlViewGetPage(view) : 0;
}
