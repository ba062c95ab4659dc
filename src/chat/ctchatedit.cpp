/*
 * Keeps what the chat input needs between uses: lines typed before, names for completion and the
 * saved contents of two text boxes. Whisper partners arrive one at a time and are merged with the
 * party, friends and guild into a coded list, which is broadcast when it differs from the last
 * one. Names are collected only between ChatEditActivate and ChatEditDeactivate, while history and
 * saved texts work at any time. Everything sits in file-level state that ChatEditResetForScreen
 * clears.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"

namespace {

// Contents of a text box together with whether it had the focus, so both can be restored later.
struct Fragment {
    std::u16string text;
    bool hadFocus = false;
};

struct ChatEdit {
    // At most CHAT_HISTORY_LINES entries. Dropping the oldest shifts the indices, so HistoryAdd
    // resets the recall marker.
    std::deque<std::u16string> history;  // oldest first
    // Recall marker: the index of the line recalled last; -1 not placed.
    int32_t recall = -1;
    int32_t remembered = -1;  // index of the line added last
    std::deque<std::u16string> whisperNames;  // most recent first
    // Completion names: coded entries back to back, each terminated.
    std::u16string names;
    // Number of entries in names. Receivers need it, because the terminators inside the string do
    // not show where the list ends.
    uint32_t nameCount = 0;
    bool active = false;
};

ChatEdit s_edit;
// The saved contents of the message box and of the whisper-name box.
Fragment s_fragmentMessage;
Fragment s_fragmentWhisperName;

bool IsSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

void Save(Fragment *fragment, const char16_t *text, bool hadFocus) {
    fragment->text = text ? text : u"";
    fragment->hadFocus = hadFocus;
}

// Cuts the text to destChars - 1 characters and always terminates it, so "draft" becomes "dra" in
// a buffer of four. The focus pointer may be null.
void Get(const Fragment &fragment, char16_t *dest, uint32_t destChars, bool *hadFocus) {
    ASSERT(dest && destChars);
    size_t n = std::min<size_t>(fragment.text.size(), destChars - 1);
    memcpy(dest, fragment.text.data(), n * 2);
    dest[n] = 0;
    if (hadFocus)
        *hadFocus = fragment.hadFocus;
}

// Exact comparison, case included. A null on either side counts as different, so no name is
// excluded while the own name is unknown.
bool SameName(const char16_t *a, const char16_t *b) {
    return a && b && std::u16string_view(a) == std::u16string_view(b);
}

// Appends a coded entry and its terminator to the list under construction. The name is cleaned in
// a copy, leaving the friend or guild record as it is.
void AddName(std::u16string *names, uint32_t *count, const char16_t *name) {
    // Names of friends, guild members and whisper partners come from servers.
    std::u16string clean(name);
    TextCleanLiteral(clean.data());
    TArray<char16_t> coded(32);
    // Reads the copy through c_str up to its terminator, since cleaning in place can shorten the
    // text without changing the string's size.
    TextEncodeTo(&coded, 8, TEXT_PARAM_STR1, clean.c_str(), TEXT_PARAM_NONE);
    names->append(coded.Ptr());
    names->push_back(0);
    ++*count;
}

}  // namespace

// Copies word by word and stops at the first word that starts with a bracket. The blanks before a
// word are copied with it, so those before the suffix or at the end are dropped: "Ann Bee (Guild)"
// gives "Ann Bee".
void ChatCopyPlainName(char16_t *dest, const char16_t *source, uint32_t destCharCount) {
    ASSERTMSG(dest, "dest");
    ASSERTMSG(source, "source");
    ASSERTMSG(destCharCount, "destCharCount");
    uint32_t out = 0;
    const char16_t *p = source;
    for (;;) {
        const char16_t *word = p;
        while (IsSpace(*word))
            ++word;
        if (!*word || *word == u'(' || *word == u'[')
            break;
        const char16_t *end = word;
        while (*end && !IsSpace(*end))
            ++end;
        // The extra 1 keeps a place for the terminator; once the room is used up, the scan goes on
        // without copying.
        for (const char16_t *c = p; c < end && out + 1 < destCharCount; ++c)
            dest[out++] = *c;
        p = end;
    }
    dest[out] = 0;
}

void ChatEditActivate() {
    // Set before rebuilding, which does nothing while the edit is inactive.
    s_edit.active = true;
    ChatEditRebuildNames();
}

void ChatEditDeactivate() {
    // The collected names stay, so the next activation broadcasts only if something has changed
    // meanwhile.
    s_edit.active = false;
}

void ChatEditHistoryAdd(const char16_t *line) {
    std::u16string text = line ? line : u"";
    // Compares with the recalled line only. A recalled line sent unchanged is not stored again,
    // but the same text typed twice without recall is stored twice.
    bool repeat = s_edit.recall >= 0 && s_edit.recall < int32_t(s_edit.history.size()) &&
                  s_edit.history[size_t(s_edit.recall)] == text;
    if (!repeat) {
        s_edit.history.push_back(text);
        if (s_edit.history.size() > CHAT_HISTORY_LINES)
            s_edit.history.pop_front();
    }
    s_edit.remembered = int32_t(s_edit.history.size()) - 1;
    s_edit.recall = -1;
}

// The marker sits on the line recalled last; before the first recall it
// stands just past the newest line, so Prev answers the newest line.
const char16_t *ChatEditHistoryPrev() {
    // With three lines and no marker this starts at 3 and answers index 2. At index 0 it answers
    // null and leaves the marker there. The returned pointer belongs to the history and holds only
    // until that line is dropped.
    int32_t at = s_edit.recall >= 0 ? s_edit.recall : int32_t(s_edit.history.size());
    if (at <= 0)
        return nullptr;
    s_edit.recall = at - 1;
    return s_edit.history[size_t(s_edit.recall)].c_str();
}

const char16_t *ChatEditHistoryNext() {
    // Answers null before a first recall and at the newest line, without moving the marker.
    if (s_edit.recall < 0 || s_edit.recall + 1 >= int32_t(s_edit.history.size()))
        return nullptr;
    ++s_edit.recall;
    return s_edit.history[size_t(s_edit.recall)].c_str();
}

void ChatEditHistoryResetRecall() {
    s_edit.recall = -1;
}

void ChatEditAddWhisperName(const char16_t *name) {
    if (!s_edit.active || !name)
        return;
    std::u16string key(name, std::min<size_t>(std::char_traits<char16_t>::length(name), CHAT_NAME_CHARS));
    for (auto it = s_edit.whisperNames.begin(); it != s_edit.whisperNames.end(); ++it)
        if (*it == key) {
            // The erase invalidates the iterator, so the loop must end here. The name is put back
            // at the front, which keeps the list free of duplicates and ordered by use.
            s_edit.whisperNames.erase(it);
            break;
        }
    s_edit.whisperNames.push_front(key);
    if (s_edit.whisperNames.size() > CHAT_WHISPER_NAMES)
        s_edit.whisperNames.pop_back();
    ChatEditRebuildNames();
}

// Names offered for completion: recent whisper partners, the other players
// of the party, friends who are on line and guild members on line.
void ChatEditRebuildNames() {
    if (!s_edit.active)
        return;
    const char16_t *own = MissionCliGetCharacterName();
    std::u16string names;
    uint32_t count = 0;
    for (const std::u16string &name : s_edit.whisperNames)
        if (!SameName(name.c_str(), own))
            AddName(&names, &count, name.c_str());
    uint32_t self = MissionCliGetPlayerId();
    for (uint32_t i = 0; const PartyPlayer *p = PartyCliPartyGetPlayer(0, i); ++i) {
        // The player's own entry is turned into null here and skipped with those that have no
        // name.
        const char16_t *shown = p->playerId != self ? CharCliPlayerGetCharName(p->playerId) : nullptr;
        if (!shown || !*shown)
            continue;
        char16_t plain[CHAT_NAME_CHARS];
        ChatCopyPlainName(plain, shown, CHAT_NAME_CHARS);
        AddName(&names, &count, plain);
    }
    uint32_t cursor = 0;
    while (const FriendEntry *f = FriendGetNext(&cursor))
        if (f->status && f->characterName[0] && !SameName(f->characterName, own))
            AddName(&names, &count, f->characterName);
    // Both walks keep their place in the cursor, so it has to start from 0 again for the guild.
    cursor = 0;
    while (const GuildMember *m = GuildCliMemberGetNext(&cursor))
        if (m->valueA && !SameName(m->name, own))
            AddName(&names, &count, m->name);
    // Compared before storing, so repeated friend or guild events with no effect on the list cause
    // no broadcast.
    if (count == s_edit.nameCount && names == s_edit.names)
        return;
    // Stored before the broadcast: the message points into this string, and a listener that calls
    // ChatEditGetNames gets the new list. The pointer holds only until the next change.
    s_edit.names = std::move(names);
    s_edit.nameCount = count;
    UiChatNames notice = {count, s_edit.names.c_str()};
    FrameBroadcastMsg(UI_MSG_CHAT_NAMES, &notice, nullptr);
}

std::u16string ChatEditGetNames() {
    return s_edit.names;
}

// Null when there is no partner yet. The pointer refers to the list's front entry, so it should be
// used before names are added or reset.
const char16_t *ChatEditGetLastWhisperName() {
    return s_edit.whisperNames.empty() ? nullptr : s_edit.whisperNames.front().c_str();
}

void ChatEditSaveMessage(const char16_t *text, bool hadFocus) {
    Save(&s_fragmentMessage, text, hadFocus);
}

void ChatEditGetMessage(char16_t *dest, uint32_t destChars, bool *hadFocus) {
    Get(s_fragmentMessage, dest, destChars, hadFocus);
}

void ChatEditSaveWhisperName(const char16_t *text, bool hadFocus) {
    Save(&s_fragmentWhisperName, text, hadFocus);
}

void ChatEditGetWhisperName(char16_t *dest, uint32_t destChars, bool *hadFocus) {
    Get(s_fragmentWhisperName, dest, destChars, hadFocus);
}

// Also makes the edit inactive. No broadcast is sent, so listeners are not told that the names are
// gone.
void ChatEditResetForScreen() {
    s_edit = ChatEdit{};
    s_fragmentMessage = {};
    s_fragmentWhisperName = {};
}
