// The chat window's outgoing lines: building a line with its designator,
// sending it, the words handled on the client and the check of the typed
// text against the territory's character sets.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/services/tokentable.h"
#include "base/services/url.h"
#include "char/cli/charclirelay.h"
#include "chat/ctapi.h"
#include "comm/commcli.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/gamelib/gmchattext.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/chat/gmchatint.h"
#include "ui/uidefs.h"

namespace {

// The channels whose script the map may restrict.
bool GmChatIsRestrictedCommType(uint32_t commType) {
    return commType == 3 || commType == 11 || commType == 12;
}

constexpr uint32_t COMM_TYPE_NOTICE = 7;
constexpr uint32_t URL_ID_WIKI = 20;
constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t MAP_OUTPOST = 0;

enum LocalCommand : int32_t { LOCAL_EXAMINE = 1, LOCAL_TOGGLE_EXAMINE = 2, LOCAL_CHAT_DUMP = 4 };
enum HelpWord : int32_t { HELP_WIKI = 0, HELP_REPORT = 1, HELP_GUIDE = 2 };

constexpr TokenPair LOCAL_COMMANDS[] = {
    {u".chatDump", LOCAL_CHAT_DUMP},
    {u".examine", LOCAL_EXAMINE},
    {u".toggleexamine", LOCAL_TOGGLE_EXAMINE},
};
constexpr TokenPair HELP_WORDS[] = {
    {u"wiki", HELP_WIKI},      {u"report", HELP_REPORT},  {u"help", HELP_GUIDE},     {u"도움", HELP_GUIDE},
    {u"도움줘", HELP_GUIDE},   {u"aide", HELP_GUIDE},     {u"hilfe", HELP_GUIDE},    {u"aiuto", HELP_GUIDE},
    {u"ayuda", HELP_GUIDE},    {u"幫助", HELP_GUIDE},     {u"帮助", HELP_GUIDE},     {u"ヘルプ", HELP_GUIDE},
    {u"pomoc", HELP_GUIDE},
};

// Blanks are the space and the range from tab to carriage return; other Unicode spaces count as
// text, so they never end a token.
bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The slash plus the characters GmChatCommDesignator returns. The two lists must stay in step: a
// designator left out here would get the tab's own designator put in front of it.
bool IsDesignatorOrCommand(char16_t c) {
    return c == u'!' || c == u'"' || c == u'#' || c == u'$' || c == u'%' || c == u'/' || c == u'@';
}

// Built once per thread on first use.
const CTokenTable &Table(bool help) {
    // Both tables are filled together on the first call from a thread, whichever of them is asked
    // for, so one flag covers the pair.
    thread_local CTokenTable s_local, s_help;
    thread_local bool s_built = false;
    if (!s_built) {
        TokenTableInit(&s_local, uint32_t(std::size(LOCAL_COMMANDS)), LOCAL_COMMANDS);
        TokenTableInit(&s_help, uint32_t(std::size(HELP_WORDS)), HELP_WORDS);
        s_built = true;
    }
    return help ? s_help : s_local;
}

// "/token argument": the token's id and the argument after the blanks;
// false when the text is no slash word or the token is unknown.
bool FindWord(bool help, const char16_t *text, int32_t *id, std::u16string *argument) {
    // "/wiki  Fire Imp" gives the token "wiki" and the argument "Fire Imp". Blanks after the
    // argument are kept, and the argument is written only once the token is known. A null or empty
    // text fails the first test.
    if (!text || text[0] != u'/')
        return false;
    const char16_t *p = text + 1;
    std::u16string token;
    while (*p && !IsSpace(*p) && token.size() < CHAT_LINE_CHARS)
        token.push_back(*p++);
    while (IsSpace(*p))
        ++p;
    if (!TokenTableFind(&Table(help), token.c_str(), id))
        return false;
    *argument = p;
    return true;
}

}  // namespace

// Zero means the channel has no designator, which GmChatBuildLineText asserts against for the tab
// it is given.
char16_t GmChatCommDesignator(uint32_t commType) {
    switch (commType) {
    case 0:
        return u'%';
    case 3:
        return u'!';
    case 9:
        return u'@';
    case 11:
        return u'#';
    case 12:
        return u'$';
    case 14:
        return u'"';
    default:
        return 0;
    }
}

// Text that already starts with a designator or a slash goes out verbatim, whatever the tab, and
// the whisper name is then not used. Otherwise the tab's designator comes first, so on the whisper
// tab the name "Ann" and the text "hi" give the designator followed by "Ann,hi". Null text counts
// as empty and yields a line without a message.
std::u16string GmChatBuildLineText(uint32_t tab, const char16_t *text, const char16_t *name) {
    ASSERTMSG(tab < CHAT_TABS, "tab < CHAT_TABS");
    if (!text)
        text = u"";
    std::u16string line;
    line.reserve(CHAT_LINE_CHARS);
    if (IsDesignatorOrCommand(text[0])) {
        line = text;
        return line;
    }
    const char16_t designator = GmChatCommDesignator(GmChatTabToCommType(tab));
    ASSERTMSG(designator, "commDesignator");
    line.push_back(designator);
    if (tab == CHAT_TAB_WHISPER) {
        line += name ? name : u"";
        line.push_back(u',');
    }
    line += text;
    return line;
}

// A whisper's name and message share CHAT_WHISPER_ROOM, so each character of the name takes one
// from the message. The min keeps the unsigned subtraction from wrapping: a name as long as the
// room or longer leaves 0.
uint32_t GmChatMessageLimit(uint32_t tab, uint32_t nameLength) {
    if (tab != CHAT_TAB_WHISPER)
        return CHAT_MESSAGE_MAX;
    return CHAT_WHISPER_ROOM - std::min(nameLength, CHAT_WHISPER_ROOM);
}

// The texts handed back come from the same reads that built the line, so a caller never compares a
// line with newer contents of the boxes.
std::u16string GmChatBuildLine(const GmChatWindow *win, uint32_t tab, std::u16string *text, std::u16string *name) {
    const std::u16string typed = GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    const std::u16string whisper = GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME);
    if (text)
        *text = typed;
    if (name)
        *name = whisper;
    return GmChatBuildLineText(tab, typed.c_str(), whisper.c_str());
}

// Tries the text as a local command, then as a help word, and sends the built line only when both
// decline. The edit is cleared even when there was nothing to send.
void GmChatSend(GmChatWindow *win) {
    std::u16string text;
    const std::u16string line = GmChatBuildLine(win, win->m_tab, &text, nullptr);
    // Skips the first character, a designator or slash, and then the blanks, so "!   " or a lone
    // "/" has nothing left to send.
    size_t first = 1;
    while (first < line.size() && IsSpace(line[first]))
        ++first;
    // The test on the typed text is needed as well: on the whisper tab the line holds the name and
    // comma even when no message was typed.
    if (!text.empty() && first < line.size()) {
        // The history gets the typed text rather than the built line, so a recalled entry does not
        // carry the tab's designator. Text handled on the client is stored too.
        ChatEditHistoryAdd(text.c_str());
        if (!GmChatDoLocalCommand(win, text.c_str()) && !GmChatDoHelpWord(win, text.c_str())) {
            // A target goes along only with slash text and only while a manual target is set;
            // ordinary chat passes 0.
            uint32_t target = 0;
            if (text[0] == u'/' && AvSelectGetManualTarget())
                target = AvSelectGetTarget();
            // Reached only by text that goes to the server, so a local command or help word does
            // not store the tab.
            if (!win->tabPrefSaved) {
                PrefSetValue(GM_CHAT_PREF_TAB, win->m_tab);
                win->tabPrefSaved = 1;
            }
            CommSendCommand(line.c_str(), target);
        }
        // The first non-blank entry made in the outpost removes the hint from the edit. Clearing
        // the flag keeps this from running again.
        if (MissionCliGetMap() == MAP_OUTPOST && PrefGetFlag(GM_CHAT_PREF_NEW_PLAYER)) {
            PrefSetFlag(GM_CHAT_PREF_NEW_PLAYER, 0);
            if (const FrameId edit = FrameGetChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE))
                CtlEditSetHint(edit, u"");
        }
    }
    if (!FrameIsValid(win->frame))
        return;
    GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, u"");
    ChatEditHistoryResetRecall();
    GmChatReleaseFocus(win);
    // Only the typing state closes after a send; a window in another state keeps it.
    if (win->m_state == CHAT_STATE_TYPING)
        GmChatSetState(win, CHAT_STATE_CLOSED, win->m_tab);
}

// False means "not handled", not "failed": the caller then tries the help words and finally sends
// the text. Players who are not game masters leave before the lookup, so these words travel like
// other text for them.
bool GmChatDoLocalCommand(const GmChatWindow *, const char16_t *text) {
    if (!MissionCliIsGameMaster())
        return false;
    int32_t id = 0;
    std::u16string argument;
    if (!FindWord(false, text, &id, &argument))
        return false;
    switch (id) {
    case LOCAL_CHAT_DUMP:
        ChatLogDump();
        return true;
    case LOCAL_EXAMINE:
        // Without a manual target, or with an argument, the word is left for the later steps of
        // GmChatSend.
        if (!AvSelectGetManualTarget() || !argument.empty())
            return false;
        FrameBroadcastMsg(UI_MSG_GAME_EXAMINE, nullptr, nullptr);
        return true;
    case LOCAL_TOGGLE_EXAMINE:
        FrameBroadcastMsg(UI_MSG_GAME_TOGGLE_EXAMINE, nullptr, nullptr);
        return true;
    default:
        return false;
    }
}

bool GmChatDoHelpWord(const GmChatWindow *win, const char16_t *text) {
    int32_t id = 0;
    std::u16string argument;
    if (!FindWord(true, text, &id, &argument))
        return false;
    switch (id) {
    case HELP_WIKI: {
        // Zeroed first, so an address that was not filled in is seen as empty below.
        char address[URL_CHARS] = {};
        if (!argument.empty())
            UrlBuildWikiSearch(argument.c_str(), URL_CHARS, address);
        else
            UrlGet(URL_ID_WIKI, URL_CHARS, address);
        if (address[0])
            UiLaunchUrl(address);
        else
            LogMsgA(1, "Chat: no wiki address");
        // The word counts as handled even when no address was found; otherwise "/wiki" would be
        // sent as a command.
        return true;
    }
    case HELP_REPORT: {
        const std::u16string name = GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_NAME);
        // Only the bare word on the whisper tab with a name filled in is handled here; in every
        // other case the text goes on to be sent.
        if (!argument.empty() || win->m_tab != CHAT_TAB_WHISPER || name.empty())
            return false;
        // The record points into the local name string, so it holds only for the length of the
        // broadcast.
        const UiRecord6D report{0, name.c_str()};
        FrameBroadcastMsg(UI_MSG_RECORD_6D, &report, nullptr);
        return true;
    }
    case HELP_GUIDE:
        FrameBroadcastMsg(UI_MSG_HELP_GUIDE_OPEN, nullptr, nullptr);
        return true;
    default:
        return false;
    }
}

// Compares the typed text with its checked copy, marks the characters that differ and changes the
// tip when the kind of failure changes. The text itself is left as typed.
void GmChatValidateLine(GmChatWindow *win, uint32_t tab) {
    if (tab >= CHAT_TABS)
        return;
    const FrameId edit = FrameGetChild(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (!edit)
        return;
    const std::u16string text = GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    const uint32_t commType = GmChatTabToCommType(tab);
    // Script is unrestricted by default; the mission's check mode decides only on the restricted
    // channels, and not for observers.
    bool anyScript = true;
    if (GmChatIsRestrictedCommType(commType) && !MissionCliIsObserver())
        anyScript = MissionCliGetChatCheckMode();
    char16_t checked[CHAT_LINE_CHARS];
    uint32_t failure = 0;
    GmChatTextValidate(checked, text.c_str(), CHAT_LINE_CHARS, GcApiGetCurrentTerritory(), anyScript, &failure);
    const size_t checkedLength = std::char_traits<char16_t>::length(checked);
    std::vector<uint32_t> marks(text.size());
    bool differs = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Typed "abcd" against a checked "abxd" gives the marks 0 0 1 0; against a checked "ab" it
        // gives 0 0 1 1. The length test comes first so that nothing past the end of the checked
        // copy is compared.
        marks[i] = i >= checkedLength || checked[i] != text[i] ? 1 : 0;
        differs |= marks[i] != 0;
    }
    if (differs)
        CtlEditSetMarks(edit, uint32_t(marks.size()), marks.data());
    else
        CtlEditSetMarks(edit, 0, nullptr);
    // The edit rebuilds its tip on each of these messages, so one is sent only when the flags
    // change and not at each keystroke. A control character takes precedence over a character that
    // is not allowed, and no failure sends the value that removes the tip.
    if (failure != win->failureFlags) {
        uint32_t tip = GM_CHAT_TEXT_NO_TIP;
        if (failure & GM_CHAT_FAIL_CONTROL)
            tip = GM_CHAT_TEXT_TIP_INVALID;
        else if (failure & GM_CHAT_FAIL_NOT_ALLOWED)
            tip = GM_CHAT_TEXT_TIP_NOT_ALLOWED;
        FrameSendMsg(edit, GM_CHAT_EDIT_MSG_TIP, FrameMsgFromValue(int32_t(tip)), nullptr);
    }
    win->failureFlags = failure;
}

void GmChatAppendText(GmChatWindow *win, const char16_t *text) {
    if (!text)
        return;
    // Opening comes before the length check, so even a refused text opens a closed window.
    if (win->m_state == CHAT_STATE_CLOSED)
        GmChatSetState(win, CHAT_STATE_OPEN, win->m_tab);
    std::u16string message = GmChatEditGetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE);
    const size_t length = std::char_traits<char16_t>::length(text);
    // A text that does not fit is refused whole and the message stays as it was: a link cut in the
    // middle would be of no use.
    if (message.size() + length > CHAT_APPEND_MAX) {
        CommPostCodedText(COMM_TYPE_NOTICE, TextEncodeId(GM_CHAT_TEXT_TOO_LONG));
        return;
    }
    message += text;
    message.resize(std::min<size_t>(message.size(), CHAT_APPEND_MAX));
    GmChatEditSetText(win->frame, GM_CHAT_CHILD_EDIT_MESSAGE, message.c_str());
    GmChatUpdateLimit(win);
    GmChatValidateLine(win, win->m_tab);
}
