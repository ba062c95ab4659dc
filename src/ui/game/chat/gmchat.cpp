/*
 * Runs the chat window: a message edit, a whisper name edit, channel tabs, filters and a log,
 * arranged by a state (closed, typing or open) and a current tab. Keys, tab clicks, the state
 * button and outside messages all end in GmChatSetState, which shows the right children, picks the
 * form and stores the preferences. GmChatProc dispatches messages to a GmChatWindow held in the
 * frame's instance word from create to destroy. Unfinished text is handed to the chat edit store
 * when the edits are destroyed and restored by OnCreate. The lookups at the end map tabs, keys and
 * communication types to each other and to colours.
 */
#include "ui/game/chat/gmchat.h"

#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "chat/ctapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/chat/gmchatint.h"
#include "ui/game/chat/gmchatlog.h"

namespace {

constexpr uint32_t KEY_REPORT = 148;
constexpr uint32_t KEY_COMMAND = 192;
constexpr uint32_t KEY_QUOTE = 3;
constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t KEY_DOWN = 28;
constexpr uint32_t KEY_UP = 31;
constexpr uint32_t KEY_PAD_ENTER = 105;
constexpr uint32_t MODIFIER_SHIFT = CTL_MODIFIER_SHIFT;
constexpr uint32_t CHAR_INPUT_PRIORITY = 5;
// The edit control counts the terminator in its limit.
constexpr uint32_t EDIT_TERMINATOR = 1;

constexpr uint32_t STYLE_STATE_BUTTON = 0x10000;
constexpr uint32_t STYLE_EDIT_MESSAGE = 0x2020000;
constexpr uint32_t STYLE_EDIT_NAME = 0x492E000;
constexpr uint32_t PANEL_BORDER_STYLE = UI_CTL_PANEL_FLAG_DARK;
constexpr uint32_t MAP_OUTPOST = 0;

// Tabs in the order they are added to the page control.
struct ChatTab {
    // The tab code used everywhere else, including as index into TAB_COMM_TYPES and EDIT_COLOURS.
    // It differs from the row's position: the second row is page 2.
    uint32_t page;
    uint32_t key;
    // The tab is still added for observers, but disabled; the same holds for needsGuild outside a
    // guild.
    bool hiddenForObservers;
    bool needsGuild;
    uint32_t text;
    uint32_t observerText;  // 0: the same text
};
constexpr ChatTab CHAT_TAB_TABLE[CHAT_TABS] = {
    {0, 49, true, false, 722, 0},  {2, 50, false, true, 723, 0},    {3, 51, false, false, 725, 724},
    {4, 52, true, false, 726, 0},  {1, 53, false, true, 16194, 0}, {5, KEY_QUOTE, false, false, 727, 0},
};

// Indexed by page code, not by row of the tab table: tab 2 gives type 9.
constexpr uint32_t TAB_COMM_TYPES[CHAT_TABS] = {3, 0, 9, 11, 12, 14};

struct ChatColours {
    uint32_t text;
    uint32_t name;
};
// Indexed by communication type, 0 to 14; higher types take CHAT_COLOUR_OTHER.
constexpr ChatColours CHAT_COLOURS[] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr uint32_t CHAT_COLOUR_OTHER = 0xFFCCCCCC;
constexpr uint32_t EDIT_COLOURS[CHAT_TABS] = {0xFFFFFFFF, 0xFFFFC060, 0xFF00FF60,
                                              0xFF80C0FF, 0xFFFFC0C4, 0xFFE0E0E0};
constexpr uint32_t EDIT_COLOUR_PLAIN = 0xFFFFFFFF;

// Class messages without a frame come without an instance word.
GmChatWindow *Window(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<GmChatWindow *>(*hdr->param) : nullptr;
}

FrameId Child(const GmChatWindow *win, int32_t code) {
    return FrameGetChild(win->frame, code);
}

bool IsObserving() {
    return MissionCliIsObserver();
}

bool NewPlayerInOutpost() {
    return MissionCliGetMap() == MAP_OUTPOST && PrefGetFlag(GM_CHAT_PREF_NEW_PLAYER);
}

// Whether a tab's page exists and its tab button is enabled.
bool TabUsable(const GmChatWindow *win, uint32_t tab) {
    const FrameId tabs = Child(win, GM_CHAT_CHILD_TABS);
    // The range is checked before the tab is used as a page code, so stored preferences and
    // CHAT_TAB_NONE can be passed in directly.
    if (!tabs || tab >= CHAT_TABS || !CtlPageGetPageFrame(tabs, int32_t(tab)))
        return false;
    return CtlPageIsPageEnabled(tabs, int32_t(tab)) != 0;
}

// Keeps the wanted tab if it is usable, otherwise takes the usable one with the lowest page code.
// An observer outside a guild who wants tab 0 gets 3, since 0, 1 and 2 are disabled.
uint32_t GmChatChooseTab(const GmChatWindow *win, uint32_t wanted) {
    if (TabUsable(win, wanted))
        return wanted;
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
        if (TabUsable(win, tab))
            return tab;
    // Tabs 3 and 5 are never disabled, so only a missing page control ends
    // here.
    ASSERTMSG(false, "chosenTab != CHAT_TABS");
    return 3;
}

// The closed and typing states draw no panel and let the mouse through.
int32_t StateBareProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        return 0;
    case FRAME_MSG_CLIENT_HIT_TEST:
    case FRAME_MSG_HIT_TEST:
        *static_cast<const FrameMsgHitTest *>(msg)->result = 0;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Counterpart of StateBareProc: it intercepts nothing, so the panel class pushed below it paints
// and takes the mouse.
int32_t StateOpenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

void ShowChild(const GmChatWindow *win, int32_t code, bool show) {
    if (const FrameId child = Child(win, code))
        FrameShow(child, show ? 1 : 0);
}

// A text id of 0 clears the hint.
void SetHint(const GmChatWindow *win, uint32_t textId) {
    const FrameId edit = Child(win, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (!edit)
        return;
    CtlEditSetHint(edit, textId ? TextEncodeId(textId) : u"");
    FrameSendMsg(edit, GM_CHAT_EDIT_MSG_REFRESH, nullptr, nullptr);
}

void FocusAfterTabChange(GmChatWindow *win) {
    if (win->m_tab == CHAT_TAB_WHISPER && GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME).empty())
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_NAME);
    else
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
}

// Opening the input from closed goes to typing, the form without the filters; a window already
// typing or open keeps its state.
uint32_t OpenedState(const GmChatWindow *win) {
    return win->m_state == CHAT_STATE_CLOSED ? CHAT_STATE_TYPING : win->m_state;
}

// Switches to the whisper tab with an empty message and settles the recipient: the given name,
// else the one already in the edit, else the last one whispered to. With none of these the name
// edit gets the focus instead of the message edit.
void GmChatOpenWhisper(GmChatWindow *win, const char16_t *name) {
    if (!TabUsable(win, CHAT_TAB_WHISPER))
        return;
    GmChatSetState(win, OpenedState(win), CHAT_TAB_WHISPER);
    GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, u"");
    if (name && name[0]) {
        char16_t plain[CHAT_NAME_MAX + 1];
        ChatCopyPlainName(plain, name, CHAT_NAME_MAX + 1);
        GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_NAME, plain);
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    } else if (!GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME).empty()) {
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    } else if (const char16_t *last = ChatEditGetLastWhisperName()) {
        GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_NAME, last);
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    } else {
        GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_NAME);
    }
    // GmChatSetState has set the limit already, but with the old name; the limit depends on the
    // name's length, so it is worked out again here.
    GmChatUpdateLimit(win);
    GmChatValidateLine(win, win->m_tab);
}

// A channel key: its tab, when usable, with the input open and empty.
bool GmChatSelectTab(GmChatWindow *win, uint32_t tab) {
    if (!TabUsable(win, tab))
        return false;
    if (tab == CHAT_TAB_WHISPER) {
        GmChatOpenWhisper(win, nullptr);
        return true;
    }
    GmChatSetState(win, OpenedState(win), tab);
    GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, u"");
    GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    return true;
}

// Replaces the page control, since observer mode and guild membership change the tab texts and
// which tabs are enabled. The old selection and visibility are carried over when the selected tab
// is still usable.
void GmChatRebuildTabs(GmChatWindow *win) {
    int32_t selected = int32_t(CHAT_TAB_NONE);
    bool shown = true;
    if (const FrameId old = Child(win, GM_CHAT_CHILD_TABS)) {
        FrameSendMsg(old, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        shown = FrameIsShown(old) != 0;
        FrameDestroy(old);
    }
    const FrameId tabs = FrameCreate(win->frame, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, 0, u"Tabs");
    if (!tabs)
        return;
    FrameSetLayer(tabs, -1);
    FrameSetForm(win->frame, u"GmChat");
    const bool observing = IsObserving();
    for (const ChatTab &row : CHAT_TAB_TABLE) {
        const uint32_t text = observing && row.observerText ? row.observerText : row.text;
        const CtlPageItem item{TextEncodeId(text), 0, int32_t(row.page), PageProc, 0};
        CtlPageAddPage(tabs, item);
    }
    // Disabling comes before the selection below, which relies on TabUsable to see the final set
    // of tabs.
    for (const ChatTab &row : CHAT_TAB_TABLE)
        if ((row.hiddenForObservers && observing) || (row.needsGuild && !win->inGuild))
            FrameSendMsg(tabs, CTL_PAGE_MSG_DISABLE_TAB, FrameMsgFromValue(int32_t(row.page)), nullptr);
    if (selected >= 0 && selected < int32_t(CHAT_TABS) && TabUsable(win, uint32_t(selected)))
        FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(selected), nullptr);
    FrameShow(tabs, shown ? 1 : 0);
    // The state is still NONE when OnCreate builds the first tabs; OnCreate then applies the
    // stored state itself.
    if (win->m_state != CHAT_STATE_NONE) {
        // Re-applied in full: the new page control has not seen the state.
        const uint32_t state = win->m_state, tab = GmChatChooseTab(win, win->m_tab);
        // Without the reset GmChatSetState would return early on an unchanged state and tab. With
        // the old tab at NONE it also leaves the tab preference alone, so a tab forced by the
        // rebuild is not stored as the player's choice.
        win->m_state = CHAT_STATE_NONE;
        win->m_tab = CHAT_TAB_NONE;
        GmChatSetState(win, state, tab);
    }
}

// Typing mode lasts as long as the input is in use; a fully open window stays open.
void CloseIfTyping(GmChatWindow *win) {
    if (win->m_state == CHAT_STATE_TYPING)
        GmChatSetState(win, CHAT_STATE_CLOSED, win->m_tab);
}

// Handles keys from both edits, code telling which one. Escape and Enter can end the input, Tab
// moves between the edits, Up and Down recall sent lines, and the channel keys switch tabs.
void OnEditKey(GmChatWindow *win, int32_t code, const FrameMsgKey &key) {
    const bool message = code == GM_CHAT_CHILD_EDIT_MESSAGE;
    switch (key.code) {
    case KEY_ESCAPE:
        // Escape in the name edit keeps the name; in the message edit it discards the line and
        // restarts the history recall.
        if (message) {
            GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, u"");
            ChatEditHistoryResetRecall();
        }
        GmChatReleaseFocus(win);
        CloseIfTyping(win);
        return;
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        if (message) {
            // A line that failed validation is not sent and stays in the edit to be corrected.
            if (!win->failureFlags)
                GmChatSend(win);
        } else if (GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME).empty()) {
            GmChatReleaseFocus(win);
            CloseIfTyping(win);
        } else {
            GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
        }
        return;
    case KEY_TAB:
        // On tabs other than whisper the name edit is hidden, so GmChatFocusChild refuses it and
        // the focus stays in the message.
        GmChatFocusChild(win->frame, message ? GM_CHAT_CHILD_EDIT_NAME : GM_CHAT_CHILD_EDIT_MESSAGE);
        return;
    case KEY_UP:
    case KEY_DOWN:
        if (message) {
            if (const char16_t *line = key.code == KEY_UP ? ChatEditHistoryPrev() : ChatEditHistoryNext()) {
                // Copied first, so the text being set does not depend on the history's own
                // storage.
                const std::u16string copy(line);
                GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, copy.c_str());
                GmChatValidateLine(win, win->m_tab);
            }
        }
        return;
    default:
        break;
    }
    const uint32_t tab = GmChatKeyToTab(key.code);
    // A channel key counts only with Shift and in an empty edit: Shift with key 50 then selects
    // tab 2, while after some text the same key just types its character.
    if (tab == CHAT_TAB_NONE || !(key.modifiers & MODIFIER_SHIFT) || !GmChatEditGetText(win->frame, code).empty())
        return;
    GmChatSelectTab(win, tab);
    // The designator the key types is swallowed by the chat frame.
    FrameRegisterCharInput(win->frame, CHAR_INPUT_PRIORITY);
}

void OnEditNotify(GmChatWindow *win, const FrameMsgNotify &note) {
    const bool message = note.childCode == GM_CHAT_CHILD_EDIT_MESSAGE;
    switch (note.notifyCode) {
    // The text is read while the edit still exists, together with whether it had the focus.
    case FRAME_NOTIFY_DESTROYING: {
        // Kept for the window made after a map change.
        const std::u16string text = GmChatEditGetText(win->frame, note.childCode);
        const bool focus = FrameHasFocus(note.childId) != 0;
        if (message)
            ChatEditSaveMessage(text.c_str(), focus);
        else
            ChatEditSaveWhisperName(text.c_str(), focus);
        break;
    }
    case CTL_EDIT_NOTIFY_TEXT:
        // Only a change of the name moves the message limit, but either text can change the
        // outcome of the validation.
        if (!message)
            GmChatUpdateLimit(win);
        GmChatValidateLine(win, win->m_tab);
        break;
    case GM_CHAT_EDIT_NOTIFY_COLOUR:
        // param1 is the address of the colour to fill in; the name edit keeps its own colour.
        if (message && note.param1) {
            const std::u16string text = GmChatEditGetText(win->frame, note.childCode);
            *reinterpret_cast<uint32_t *>(note.param1) = GmChatGetEditColor(win->m_tab, win->failureFlags, text.c_str());
        }
        break;
    case GM_CHAT_EDIT_NOTIFY_KEY:
        if (note.param1)
            OnEditKey(win, note.childCode, *reinterpret_cast<const FrameMsgKey *>(note.param1));
        break;
    default:
        break;
    }
}

void OnChildNotify(GmChatWindow *win, const FrameMsgNotify &note) {
    switch (note.childCode) {
    case GM_CHAT_CHILD_STATE_BUTTON:
        // Closed goes to open; both typing and open go to closed.
        if (note.notifyCode == FRAME_NOTIFY_EX)
            GmChatSetState(win, win->m_state == CHAT_STATE_CLOSED ? CHAT_STATE_OPEN : CHAT_STATE_CLOSED, win->m_tab);
        break;
    case GM_CHAT_CHILD_EDIT_MESSAGE:
    case GM_CHAT_CHILD_EDIT_NAME:
        OnEditNotify(win, note);
        break;
    case GM_CHAT_CHILD_LOG:
        if (note.notifyCode == FRAME_NOTIFY_EX && note.param1)
            GmChatOpenWhisper(win, reinterpret_cast<const char16_t *>(note.param1));
        break;
    case GM_CHAT_CHILD_TABS: {
        if (note.notifyCode != FRAME_NOTIFY_EX)
            break;
        const auto page = uint32_t(note.param1);
        ASSERTMSG(page < CHAT_TABS, "pageCode < CHAT_TABS");
        // GmChatSetState selects the page in the control again; should that notify once more,
        // state and tab are already equal and the call returns at once.
        GmChatSetState(win, win->m_state, page);
        FocusAfterTabChange(win);
        break;
    }
    default:
        break;
    }
}

// Empty text leaves the edit and the focus alone. Otherwise the caret goes to the end, so "hello"
// gets the selection 5 to 5 and typing continues after it.
void RestoreEdit(FrameId edit, const char16_t *text, bool focus) {
    if (!edit || !text[0])
        return;
    CtlEditSetText(edit, text);
    if (focus) {
        FrameSetFocus(edit);
        const auto end = uint32_t(std::char_traits<char16_t>::length(text));
        CtlEditSetSelection(edit, end, end);
    }
}

// The names lie back to back, each with its terminator, and the loop adds up their lengths: "Ab"
// and "Cde" give 3 + 4 = 7 characters.
void SetNames(FrameId nameEdit, const UiChatNames *names) {
    if (!nameEdit || !names)
        return;
    // The completion list takes the block's length in characters.
    uint32_t length = 0;
    const char16_t *p = names->names;
    for (uint32_t i = 0; p && i < names->count; ++i) {
        const auto n = uint32_t(std::char_traits<char16_t>::length(p + length));
        length += n + 1;
    }
    CtlEditAutoCompleteSetCandidates(nameEdit, p ? p : u"", length);
}

// Builds the children, restores unfinished text, adds the tabs and finally applies the stored
// state and tab. The order matters: the tab choice needs the pages and the restored name, and the
// first GmChatSetState needs the state class.
void OnCreate(const FrameMsgHdr *hdr) {
    const FrameId frame = hdr->frameId;
    // Owned by the frame through its instance word until FRAME_MSG_DESTROY. It is stored before
    // the children are made, so their notifications find it; state and tab start at NONE so that
    // the first GmChatSetState applies in full.
    auto *win = new GmChatWindow{frame, 0, CHAT_STATE_NONE, CHAT_TAB_NONE, 0, 0, 1};
    *hdr->param = reinterpret_cast<uintptr_t>(win);

    FrameCreate(frame, STYLE_STATE_BUTTON, GM_CHAT_CHILD_STATE_BUTTON, GmChatBtnProc, 0, u"BtnStateSwitch");
    const FrameId message =
        FrameCreate(frame, STYLE_EDIT_MESSAGE, GM_CHAT_CHILD_EDIT_MESSAGE, UiCtlEditProc, 0, u"EditMessage");
    if (message)
        FramePushClass(message, GmChatEditProc, 0);
    const FrameId name =
        FrameCreate(frame, STYLE_EDIT_NAME, GM_CHAT_CHILD_EDIT_NAME, UiCtlEditAutoCompleteProc, 0, u"EditName");
    if (name) {
        FramePushClass(name, GmChatEditProc, 0);
        CtlEditSetMaxCount(name, CHAT_NAME_MAX + EDIT_TERMINATOR);
        CtlEditSetHint(name, TextEncodeId(GM_CHAT_TEXT_HINT_NAME));
    }
    FrameCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, 0, u"Filters");
    if (const FrameId log = FrameCreate(frame, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log")) {
        FrameSetLayer(log, -1);
        FrameShow(log, 0);
    }
    FrameSetForm(frame, u"GmChat");

    // Unfinished text and whisper name from the window before a map change.
    char16_t saved[CHAT_LINE_CHARS];
    bool focus = false;
    ChatEditGetMessage(saved, CHAT_LINE_CHARS, &focus);
    RestoreEdit(message, saved, focus);
    ChatEditGetWhisperName(saved, CHAT_LINE_CHARS, &focus);
    // The same buffer now holds the name. Without an unfinished name the last one whispered to is
    // filled in, without taking the focus.
    if (saved[0])
        RestoreEdit(name, saved, focus);
    else if (const char16_t *last = ChatEditGetLastWhisperName(); last && name)
        CtlEditSetText(name, last);

    GmChatRebuildTabs(win);

    // The panel is pushed first and the state class over it, so StateBareProc can stop the panel
    // from painting. The index is kept for GmChatSetState to swap that class.
    FramePushClass(frame, UiCtlPanelProc, PANEL_BORDER_STYLE);
    win->stateClassIndex = FramePushClass(frame, StateBareProc, 0);

    uint32_t state = PrefGetValue(GM_CHAT_PREF_STATE);
    // A preference outside the valid states falls back to closed, since GmChatSetState asserts on
    // it.
    if (state >= CHAT_STATE_NONE)
        state = CHAT_STATE_CLOSED;
    uint32_t tab = PrefGetValue(GM_CHAT_PREF_TAB);
    // The whisper tab is not restored without a recipient.
    if (tab == CHAT_TAB_WHISPER && GmChatEditGetText(frame, GM_CHAT_CHILD_EDIT_NAME).empty())
        tab = 0;
    tab = GmChatChooseTab(win, tab);
    if (state == CHAT_STATE_CLOSED && NewPlayerInOutpost())
        state = CHAT_STATE_TYPING;
    GmChatSetState(win, state, tab);

    const std::u16string names = ChatEditGetNames();
    uint32_t count = 0;
    // Each name ends in a zero, so counting the zeros counts the names.
    for (char16_t c : names)
        count += c == 0;
    const UiChatNames set{count, names.c_str()};
    SetNames(name, &set);

    // These are the six keys of CHAT_TAB_TABLE, needed with Shift; a key added to the table must
    // be registered here too.
    for (uint32_t key : {KEY_QUOTE, 52u, 51u, 50u, 53u, 49u})
        FrameRegisterKey(frame, key, FRAME_KEY_SHIFT);
    FrameRegisterKey(frame, KEY_COMMAND, FRAME_KEY_ANY_MODIFIERS);
    for (uint32_t msgId : {UI_MSG_CHAT_NAMES, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_PREF_FLAG, UI_MSG_CHAT_APPEND})
        FrameRegisterMsg(frame, msgId);
}

void OnKeyDown(GmChatWindow *win, const FrameMsgKey &key) {
    if (key.code == KEY_COMMAND) {
        GmChatSetState(win, OpenedState(win), win->m_tab);
        // Starts a command: the slash replaces the text and the caret goes behind it, at position
        // 1.
        GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, u"/");
        if (GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE))
            CtlEditSetSelection(Child(win, GM_CHAT_CHILD_EDIT_MESSAGE), 1, 1);
        return;
    }
    const uint32_t tab = GmChatKeyToTab(key.code);
    if (tab != CHAT_TAB_NONE)
        GmChatSelectTab(win, tab);
}

}  // namespace

// ------------------------------------------------------------ shared helpers

std::u16string GmChatEditGetText(FrameId frame, int32_t code) {
    const FrameId edit = FrameGetChild(frame, code);
    // A missing control reads as empty text, so callers need no check of their own.
    if (!edit)
        return {};
    char16_t text[CHAT_LINE_CHARS + 1];
    CtlEditGetText(edit, text, CHAT_LINE_CHARS + 1);
    return text;
}

void GmChatEditSetText(FrameId frame, int32_t code, const char16_t *text) {
    if (const FrameId edit = FrameGetChild(frame, code))
        CtlEditSetText(edit, text);
}

bool GmChatFocusChild(FrameId frame, int32_t code) {
    const FrameId edit = FrameGetChild(frame, code);
    // A hidden edit is refused and the focus stays where it was; OnEditKey relies on this for Tab.
    if (!edit || !FrameIsVisible(edit))
        return false;
    FrameSetFocus(edit);
    return true;
}

void GmChatReleaseFocus(GmChatWindow *win) {
    const FrameId focus = FrameGetFocus();
    // Drops the focus only when it lies in this window, so a control elsewhere does not lose it.
    if (focus && (focus == win->frame || FrameIsAncestor(win->frame, focus)))
        FrameSetFocus(0);
}

void GmChatUpdateLimit(GmChatWindow *win) {
    const FrameId edit = Child(win, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (!edit)
        return;
    const auto nameLength = uint32_t(GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME).size());
    // The message limit depends on the tab and the length of the name; a limit of 100 is set as
    // 101 because of the terminator.
    CtlEditSetMaxCount(edit, GmChatMessageLimit(win->m_tab, nameLength) + EDIT_TERMINATOR);
}

// The one place that changes state and tab. It updates the children, form, class, hint, limit and
// validation to match, and does nothing when both values are unchanged.
void GmChatSetState(GmChatWindow *win, uint32_t state, uint32_t tab) {
    ASSERTMSG(state < CHAT_STATE_NONE, "No valid case for switch variable 'state'");
    ASSERTMSG(tab < CHAT_TABS, "tab < CHAT_TABS");
    if (state == win->m_state && tab == win->m_tab)
        return;
    const uint32_t oldState = win->m_state, oldTab = win->m_tab;
    // Stored before the children are told, so code called back from the steps below sees the new
    // values and a repeated call returns early.
    win->m_state = state;
    win->m_tab = tab;
    const bool closed = state == CHAT_STATE_CLOSED, open = state == CHAT_STATE_OPEN;
    ShowChild(win, GM_CHAT_CHILD_FILTERS, open);
    ShowChild(win, GM_CHAT_CHILD_TABS, !closed);
    ShowChild(win, GM_CHAT_CHILD_EDIT_MESSAGE, !closed);
    ShowChild(win, GM_CHAT_CHILD_EDIT_NAME, !closed && tab == CHAT_TAB_WHISPER);
    ShowChild(win, GM_CHAT_CHILD_LOG, true);
    if (const FrameId log = Child(win, GM_CHAT_CHILD_LOG))
        FrameSendMsg(log, GM_CHAT_LOG_MSG_OPEN, FrameMsgFromValue(open ? 1 : 0), nullptr);
    // A closed window keeps the places of its last form: only the log shows.
    if (!closed)
        FrameSetForm(win->frame, tab == CHAT_TAB_WHISPER ? u"GmChat-NameAndMessage" : u"GmChat-MessageOnly");
    // Zero until OnCreate has pushed the class. Swapping the procedure at this index turns the
    // panel on for open and off for the other states.
    if (win->stateClassIndex)
        FrameSetClass(win->frame, win->stateClassIndex, open ? StateOpenProc : StateBareProc, 0);
    FrameInvalidate(win->frame);
    FrameInvalidateLayout(win->frame);
    if (const FrameId button = Child(win, GM_CHAT_CHILD_STATE_BUTTON))
        FrameSendMsg(button, GM_CHAT_BTN_MSG_STATE, FrameMsgFromValue(int32_t(state)), nullptr);
    if (const FrameId tabs = Child(win, GM_CHAT_CHILD_TABS))
        FrameSendMsg(tabs, GM_CHAT_PAGE_MSG_STATE, FrameMsgFromValue(int32_t(state)), nullptr);
    // The whisper hint takes precedence over the one for new players; with neither, 0 clears the
    // hint.
    uint32_t hint = 0;
    if (tab == CHAT_TAB_WHISPER)
        hint = GM_CHAT_TEXT_HINT_WHISPER;
    else if (NewPlayerInOutpost())
        hint = GM_CHAT_TEXT_HINT_NEW_PLAYER;
    SetHint(win, hint);
    GmChatUpdateLimit(win);
    GmChatValidateLine(win, tab);
    if (tab != oldTab)
        if (const FrameId tabs = Child(win, GM_CHAT_CHILD_TABS))
            FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(int32_t(tab)), nullptr);
    if (state != oldState)
        PrefSetValue(GM_CHAT_PREF_STATE, state);
    // The first call after creation or a rebuild has no valid old tab and so stores nothing; later
    // changes of tab are stored.
    if (tab != oldTab && oldTab < CHAT_TABS)
        PrefSetValue(GM_CHAT_PREF_TAB, tab);
}

// ------------------------------------------------------------- the window

int32_t GmChatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled before Window is called, since the instance word is only filled in here.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        OnCreate(hdr);
        return 0;
    }
    GmChatWindow *win = Window(hdr);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete win;
        // Zeroed so that later messages find no window and go to FrameDefProc.
        if (hdr->param)
            *hdr->param = 0;
        return 0;
    }
    if (!win)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHAR:
        // OnEditKey registers for character input to swallow one character; unregistering on its
        // arrival lets the next ones reach the edit.
        FrameUnregisterCharInput(win->frame);
        return 0;
    case FRAME_MSG_KEY_DOWN:
        OnKeyDown(win, *static_cast<const FrameMsgKey *>(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(win, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        // Takes all the space offered; the form places the children within it.
        measure->size[0] = measure->maxWidth;
        measure->size[1] = measure->maxHeight;
        return 0;
    }
    case GM_CHAT_MSG_CLOSE:
        GmChatSetState(win, CHAT_STATE_CLOSED, win->m_tab);
        return 0;
    case GM_CHAT_MSG_FOCUS: {
        const FrameId name = Child(win, GM_CHAT_CHILD_EDIT_NAME);
        // An empty recipient is asked for before the message.
        if (name && FrameIsVisible(name) && GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME).empty())
            FrameSetFocus(name);
        else
            GmChatFocusChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
        return 0;
    }
    case GM_CHAT_MSG_IS_CLOSED:
        if (out)
            *static_cast<int32_t *>(out) = win->m_state == CHAT_STATE_CLOSED ? 1 : 0;
        return 0;
    case GM_CHAT_MSG_OPEN:
        // Acts only on a closed window, so one in typing mode is not enlarged;
        // GM_CHAT_MSG_START_TYPING likewise leaves an open one as it is.
        if (win->m_state == CHAT_STATE_CLOSED)
            GmChatSetState(win, CHAT_STATE_OPEN, win->m_tab);
        return 0;
    case GM_CHAT_MSG_START_TYPING:
        if (win->m_state == CHAT_STATE_CLOSED)
            GmChatSetState(win, CHAT_STATE_TYPING, win->m_tab);
        return 0;
    case GM_CHAT_MSG_WHISPER:
        GmChatOpenWhisper(win, static_cast<const char16_t *>(msg));
        return 0;
    case UI_MSG_CHAT_NAMES:
        SetNames(Child(win, GM_CHAT_CHILD_EDIT_NAME), static_cast<const UiChatNames *>(msg));
        return 0;
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
        // Set before the rebuild, which reads it to decide which tabs to disable.
        win->inGuild = hdr->msgId == UI_MSG_GUILD_JOINED ? 1 : 0;
        GmChatRebuildTabs(win);
        return 0;
    case UI_MSG_PREF_FLAG: {
        const auto *change = static_cast<const uint32_t *>(msg);
        // The first word is the flag that changed; flags 4 and 7 to 10 rebuild the tabs, and
        // others are ignored.
        if (change && (change[0] == 4 || (change[0] >= 7 && change[0] <= 10)))
            GmChatRebuildTabs(win);
        return 0;
    }
    case UI_MSG_CHAT_APPEND:
        GmChatAppendText(win, static_cast<const char16_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// -------------------------------------------------------------- services

uint32_t GmChatTabToCommType(uint32_t tab) {
    return tab < CHAT_TABS ? TAB_COMM_TYPES[tab] : CHAT_COMM_NONE;
}

// Returns the page code, not the row: key 53 gives 1 and KEY_QUOTE gives 5. Other keys give
// CHAT_TAB_NONE.
uint32_t GmChatKeyToTab(uint32_t key) {
    for (const ChatTab &row : CHAT_TAB_TABLE)
        if (row.key == key)
            return row.page;
    return CHAT_TAB_NONE;
}

void GmChatGetTextColor(uint32_t commType, uint32_t *argb) {
    *argb = commType < std::size(CHAT_COLOURS) ? CHAT_COLOURS[commType].text : CHAT_COLOUR_OTHER;
}

void GmChatGetNameColor(uint32_t commType, uint32_t *argb) {
    *argb = commType < std::size(CHAT_COLOURS) ? CHAT_COLOURS[commType].name : CHAT_COLOUR_OTHER;
}

uint32_t GmChatGetEditColor(uint32_t tab, uint32_t failureFlags, const char16_t *text) {
    // Tested before the tab is used: a line that fails validation or starts with a slash is plain
    // white on whatever tab.
    if (failureFlags || (text && text[0] == u'/'))
        return EDIT_COLOUR_PLAIN;
    ASSERTMSG(tab < CHAT_TABS, "No valid case for switch variable 'm_tab'");
    return EDIT_COLOURS[tab];
}

float GmChatGetLineInset(uint32_t language) {
    switch (language) {
    case 1:
    case 6:
    case 7:
    case 8:
        return 6.0f;
    default:
        return 2.0f;
    }
}

// Several system keys can be bound to the one frame key, so the loop walks the bindings through
// enumIndex and stops at the first one held. It is false for observers and when nothing is bound.
bool GmIsKey148Down() {
    if (MissionCliIsObserver())
        return false;
    uint32_t enumIndex = 0, osKey = 0;
    while (FrameKeyFindOsKey(KEY_REPORT, &enumIndex, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}
