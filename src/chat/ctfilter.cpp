/*
 * Censors or suppresses words in a chat line, in place. ChatFilterText first hands the line to the
 * network rules' filter, then runs the user lists and, above level 0, the built-in ones, stopping
 * as soon as a suppress list matches. All lists live in one module-wide state: the user lists are
 * checked against the disk on a timer, while the built-in ones are read at most once between
 * resets. RunList handles one list and asks FindEntry for a single occurrence per entry.
 */
#include "chat/ctfilter.h"

#include <string>
#include <vector>

#include "base/os/osdialog.h"
#include "base/os/osfile.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/profile.h"
#include "net/const/constfilterchat.h"

namespace {

struct FilterEntry {
    bool wholeWord;
    std::u16string word;
};
using FilterList = std::vector<FilterEntry>;

enum : uint32_t { LIST_CENSOR, LIST_SUPPRESS, LIST_KINDS };

struct FilterState {
    FilterList user[LIST_KINDS];
    FilterList builtin[LIST_KINDS];
    bool userLoaded;
    bool userChecked;  // the folder was looked at, with or without a file
    bool builtinLoaded;
    uint32_t lastCheckMs;
    // Compared only once userLoaded is set; it is the write time of the file the lists came from.
    uint64_t userWriteTime;
};
FilterState s_filter;
bool s_builtinSwitch = true;
uint32_t (*s_clock)() = TimeGetMs;

char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The terminator counts as a boundary, so a word at the end of the text is whole; FindEntry covers
// the start itself. A character not listed here counts as part of the word, so a whole-word "darn"
// does not match "darn!".
bool IsBoundary(char16_t c) {
    switch (c) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// The next occurrence of word in text at or after `from`, ignoring ASCII case.
const char16_t *FindNoCase(const char16_t *text, const std::u16string &word) {
    for (const char16_t *p = text; *p; ++p) {
        size_t i = 0;
        // The test of p[i] stops at the terminator, so a word longer than the rest of the text
        // fails without reading past it.
        while (i < word.size() && p[i] && Lower(p[i]) == Lower(word[i]))
            ++i;
        if (i == word.size())
            return p;
    }
    return nullptr;
}

// Where the entry counts in text, or null. A whole-word entry skips
// occurrences inside longer words, so "ass" in "class ass" still finds the
// second one.
char16_t *FindEntry(char16_t *text, const FilterEntry &entry) {
    for (char16_t *p = text; *p;) {
        char16_t *hit = const_cast<char16_t *>(FindNoCase(p, entry.word));
        if (!hit)
            return nullptr;
        if (!entry.wholeWord)
            return hit;
        bool before = hit == text || IsBoundary(hit[-1]);
        bool after = IsBoundary(hit[entry.word.size()]);
        if (before && after)
            return hit;
        // Goes on one character after the hit's start, so overlapping occurrences are tried too.
        // For "ass" in "class ass" the hit at 2 fails because 'l' precedes it, and the search from
        // 3 finds the one at 6.
        p = hit + 1;
    }
    return nullptr;
}

// True when a suppress list emptied the text.
bool RunList(const FilterList &list, bool suppress, char16_t *text) {
    for (const FilterEntry &entry : list) {
        char16_t *hit = FindEntry(text, entry);
        if (!hit)
            continue;
        if (suppress) {
            text[0] = 0;
            return true;
        }
        // The length stays the same, so the buffer need not grow. A hyphen is a boundary, so entry
        // order matters: after "darn" turns "darnit" into "----it", a later whole-word "it"
        // matches as well.
        for (size_t i = 0; i < entry.word.size(); ++i)
            hit[i] = u'-';
    }
    return false;
}

// Appends to the lists, so a caller that reloads must clear them first. Value 0 of a key is the
// action and value 1 the mode; entries copy the key, which lets the profile be closed at the end.
void LoadLists(const char16_t *path, FilterList lists[LIST_KINDS], bool *readable) {
    HProfile profile = ProfileCreate();
    *readable = ProfileAddFile(profile, path);
    HProfKeyEnum keys = ProfileEnumKeys(profile, u"ChatFilter");
    while (const char16_t *key = ProfileNextKey(keys)) {
        if (!*key)
            continue;  // an empty word would match every text
        const char16_t *action = ProfileGetString(profile, u"ChatFilter", key, u"Censor", 0);
        uint32_t kind;
        if (!StrCmpI(action, u"Censor"))
            kind = LIST_CENSOR;
        else if (!StrCmpI(action, u"Suppress"))
            kind = LIST_SUPPRESS;
        else
            continue;
        const char16_t *mode = ProfileGetString(profile, u"ChatFilter", key, u"", 1);
        lists[kind].push_back({StrCmpI(mode, u"Word") == 0, key});
    }
    ProfileClose(keys);
    ProfileClose(profile);
}

void RefreshUserLists() {
    // The unsigned difference stays right when the tick wraps: from 0xFFFFFF00 to 0x100 is 512 ms,
    // still inside the interval.
    uint32_t now = s_clock();
    // A missing file is looked for no more often than a present one is
    // checked for changes: every chat line comes through here.
    if (s_filter.userChecked && now - s_filter.lastCheckMs <= CHAT_FILTER_RECHECK_MS)
        return;
    s_filter.userChecked = true;
    s_filter.lastCheckMs = now;
    char16_t dir[MAX_PATH];
    char16_t path[MAX_PATH];
    OsGetUserDataFolder(dir, MAX_PATH);
    PathJoin(path, dir, u"ChatFilter.ini", MAX_PATH);
    OsFindData found;
    HOsFind find = OsFindFirstFile(path, &found);
    if (!find)
        return;  // keeps the lists as they are
    OsFindClose(find);
    // A file put back with the same or an older write time is not reread; only a newer one, or the
    // first one found, gets past here.
    if (s_filter.userLoaded && found.writeTime <= s_filter.userWriteTime)
        return;
    s_filter.userWriteTime = found.writeTime;
    for (FilterList &list : s_filter.user)
        list.clear();
    bool readable;
    LoadLists(path, s_filter.user, &readable);
    s_filter.userLoaded = true;
}

void LoadBuiltinLists() {
    char16_t path[3];
    BuildArchiveFilePath(CHAT_FILTER_ARCHIVE_FILE, path);
    bool readable;
    LoadLists(path, s_filter.builtin, &readable);
    if (!readable)
        LogMsgA(1, "Failed to load message of the day file.");
    // Set even when the file could not be read, so a failed load is not retried, or logged again,
    // for every line until ChatFilterReset.
    s_filter.builtinLoaded = true;
}

}  // namespace

bool ChatFilterText(char16_t *text, uint32_t level) {
    ChatFilterApply(text, level);
    RefreshUserLists();
    if (s_filter.userLoaded) {
        // Suppress runs before censor because hyphens written by the censor list could hide a word
        // that should empty the whole line.
        if (RunList(s_filter.user[LIST_SUPPRESS], true, text))
            return true;
        RunList(s_filter.user[LIST_CENSOR], false, text);
    }
    if (level) {
        // The switch only holds back loading. Lists already loaded keep running if it is set again
        // later.
        if (!s_filter.builtinLoaded && !s_builtinSwitch)
            LoadBuiltinLists();
        if (RunList(s_filter.builtin[LIST_SUPPRESS], true, text))
            return true;
        RunList(s_filter.builtin[LIST_CENSOR], false, text);
    }
    return false;
}

void ChatFilterSetBuiltinSwitch(bool set) {
    s_builtinSwitch = set;
}

// Leaves the switch and the clock alone. With userChecked cleared, the next ChatFilterText looks
// for the user file at once, whatever the tick.
void ChatFilterReset() {
    for (FilterList &list : s_filter.user)
        list.clear();
    for (FilterList &list : s_filter.builtin)
        list.clear();
    s_filter.userLoaded = false;
    s_filter.userChecked = false;
    s_filter.builtinLoaded = false;
    s_filter.lastCheckMs = 0;
    s_filter.userWriteTime = 0;
}

void ChatFilterSetClock(uint32_t (*clock)()) {
    s_clock = clock ? clock : TimeGetMs;
}
