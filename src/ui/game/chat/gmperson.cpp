/*
 * Gathers online and offline reports into one pending notice per type and character, then drops
 * each when its countdown ends. The four report functions go through Report, which fills in the
 * friend or the guild member name, and GmPersonTick ages the list. Everything lives in one
 * heap-allocated context that must be created before any other call here and destroyed before it
 * is created again.
 */
#include "ui/game/chat/gmperson.h"

#include <utility>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

namespace {

struct PersonContext {
    std::vector<GmPersonNotice> notices;
};

PersonContext *s_context;

// Folds A to Z only; other letters, such as an accented capital, stay as they are.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameName(const std::u16string &a, const char16_t *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    // Both names must end together: "Ann" against "Ann Hale" leaves the loop at 3 with b[3] a
    // space, so they differ.
    return i == a.size() && !b[i];
}

// A match keeps its countdown and the spelling first reported. The pointer goes into the vector,
// so it holds only until the list next changes.
GmPersonNotice *FindOrCreate(uint32_t type, const char16_t *characterName) {
    for (GmPersonNotice &notice : s_context->notices)
        if (notice.type == type && SameName(notice.characterName, characterName))
            return &notice;
    s_context->notices.push_back({type, GM_PERSON_DISPATCH_SECONDS, characterName, u"", u""});
    return &s_context->notices.back();
}

// The two kinds of report differ only in which name they fill in.
void Report(uint32_t type, const char16_t *name, const char16_t *characterName, bool isFriend) {
    ASSERTMSG(s_context, "Person::s_context");
    ASSERTMSG(name, isFriend ? "friendName" : "guildMemberName");
    ASSERTMSG(characterName, "characterName");
    // Dropped before the lookup, which keeps the rule that a stored notice has a character name;
    // Dispatch asserts it.
    if (!characterName[0]) {
        LogMsgA(2, "Person notice without a character name dropped");
        return;
    }
    // Only one name is written: a repeated report replaces it and leaves the other name alone.
    GmPersonNotice *notice = FindOrCreate(type, characterName);
    (isFriend ? notice->friendName : notice->guildMemberName) = name;
}

void Dispatch(const GmPersonNotice &notice) {
    ASSERTMSG(notice.type < NOTIFICATION_TYPES, "notification.type < NOTIFICATION_TYPES");
    ASSERTMSG(notice.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
    ASSERTMSG(!notice.characterName.empty(), "notification.characterName.Count()");
    // Neither kind posts anything: the notice only ends here.
}

}  // namespace

void GmPersonContextCreate() {
    ASSERTMSG(!s_context, "!Person::s_context");
    s_context = new PersonContext;
}

void GmPersonContextReset() {
    ASSERTMSG(s_context, "Person::s_context");
    s_context->notices.clear();
}

void GmPersonContextDestroy() {
    ASSERTMSG(s_context, "Person::s_context");
    delete s_context;
    s_context = nullptr;
}

void GmPersonFriendOnline(const char16_t *friendName, const char16_t *characterName) {
    Report(GM_PERSON_ONLINE, friendName, characterName, true);
}

void GmPersonFriendOffline(const char16_t *friendName, const char16_t *characterName) {
    Report(GM_PERSON_OFFLINE, friendName, characterName, true);
}

void GmPersonGuildMemberOnline(const char16_t *guildMemberName, const char16_t *characterName) {
    Report(GM_PERSON_ONLINE, guildMemberName, characterName, false);
}

void GmPersonGuildMemberOffline(const char16_t *guildMemberName, const char16_t *characterName) {
    Report(GM_PERSON_OFFLINE, guildMemberName, characterName, false);
}

void GmPersonTick(float elapsedSeconds) {
    ASSERTMSG(s_context, "Person::s_context");
    std::vector<GmPersonNotice> &notices = s_context->notices;
    size_t kept = 0;
    for (size_t i = 0; i < notices.size(); ++i) {
        GmPersonNotice &notice = notices[i];
        notice.secondsUntilDispatch -= elapsedSeconds;
        // A countdown that lands exactly on 0 is dispatched in the same tick.
        if (notice.secondsUntilDispatch <= 0) {
            Dispatch(notice);
            continue;
        }
        // Skips moving a notice onto itself, which could lose its strings.
        if (kept != i)
            notices[kept] = std::move(notice);
        ++kept;
    }
    // Cuts off the moved-from and dispatched entries left at the end.
    notices.resize(kept);
}

uint32_t GmPersonGetNoticeCount() {
    ASSERTMSG(s_context, "Person::s_context");
    return uint32_t(s_context->notices.size());
}

// An index past the end gives null. The pointer must not be kept across a report, tick, reset or
// destroy.
const GmPersonNotice *GmPersonGetNotice(uint32_t index) {
    ASSERTMSG(s_context, "Person::s_context");
    return index < s_context->notices.size() ? &s_context->notices[index] : nullptr;
}
