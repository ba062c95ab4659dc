/*
 * Stores chat lines in a ring, turns log-in client events into posts, and writes the log to
 * numbered text files. Events enter through OnEvent or ChatLogHandleEvent, where records are
 * checked for size, terminated and cleaned before their strings are encoded. Whispers take a
 * longer path: they are filtered, wait until ChatLogSetReady if necessary, and then pass the
 * sender check before the sound and the post. Incoming texts leave through CommPostCodedText; the
 * ring is filled separately by ChatLogAdd. A dump joins the visible lines, has them decoded and
 * passes the result to ChatLogDumpWrite.
 */
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "account/cli/acctclictx.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "chat/ctfilter.h"
#include "comm/commcli.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcevent.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "trade/cli/trdcliapi.h"

namespace {

struct ChatLine {
    uint32_t channel;
    uint64_t time;
    std::u16string text;
};

// The sender is cleaned but not filtered; the text is both.
struct Whisper {
    std::u16string sender;
    std::u16string text;
};

// The ring owns its lines. head is the next slot to write, which is also the oldest line once the
// ring is full; null slots have not been used yet.
struct ChatLog {
    uint32_t head = 0;
    bool ready = false;
    ChatLine *lines[CHAT_LOG_LINES] = {};
    // Recent whisper senders, least recent first, with their last tick.
    std::list<std::pair<std::u16string, uint32_t>> recent;
    // Whispers received before the log was ready, in order of arrival.
    std::vector<Whisper> pending;
};

ChatLog s_log;
// Replaceable hooks. Null means no sound, the default file writer and the real preferences.
ChatSoundProc s_soundProc;
ChatWriteProc s_writeProc;
ChatPrefFlagProc s_prefFlagProc;

uint32_t PrefFlag(uint32_t pref) {
    return s_prefFlagProc ? s_prefFlagProc(pref) : PrefGetFlag(pref);
}

uint32_t FilterLevel() {
    // A flag hook also switches this to 0, so that the real filter preference is not read.
    return s_prefFlagProc ? 0 : PrefGetChatFilterLevel();
}

// Channel -> preference flag that hides it.
constexpr uint32_t s_channelPref[COMM_TYPES] = {
    4, 9, CHAT_PREF_NONE, 8, CHAT_PREF_NONE, CHAT_PREF_NONE, 6, CHAT_PREF_NONE,
    CHAT_PREF_NONE, 7, CHAT_PREF_NONE, 9, 10, CHAT_PREF_NONE, CHAT_PREF_NONE,
};

void ClearLines() {
    for (ChatLine *&line : s_log.lines) {
        delete line;
        line = nullptr;
    }
    s_log.head = 0;
}

// Encodes one or two literal parameters and posts the result; a null second string selects the
// form with one. The strings must be cleaned beforehand.
void Post(uint32_t stringId, const char16_t *first, const char16_t *second, uint32_t channel) {
    TArray<char16_t> coded(64);
    if (second)
        TextEncodeTo(&coded, stringId, TEXT_PARAM_STR1, first, uint32_t(TEXT_PARAM_STR1 + 1), second,
                     TEXT_PARAM_NONE);
    else
        TextEncodeTo(&coded, stringId, TEXT_PARAM_STR1, first, TEXT_PARAM_NONE);
    CommPostCodedText(channel, coded.Ptr());
}

// Without the friends-only preference everyone is accepted. With it, the sender must be in the
// player's party or be a friend of category 1 or 3; category 4 counts only for a current trade
// partner.
bool AcceptedSender(const char16_t *sender) {
    if (!PrefFlag(CHAT_PREF_FRIENDS_ONLY))
        return true;
    uint32_t playerId = CharCliPlayerFindByName(sender);
    if (playerId && PartyCliGetPlayerPartyId() && PartyCliPartyGetMemberByPlayer(0, playerId))
        return true;
    const FriendEntry *entry = FriendFindByCharacterName(sender);
    if (!entry)
        return false;
    return entry->category == 1 || entry->category == 3 || (entry->category == 4 && TradeCliIsPartner(sender));
}

void HandleWhisper(const Whisper &w) {
    // Checked before anything else, so a refused whisper makes no sound and adds no completion
    // name.
    if (!AcceptedSender(w.sender.c_str()))
        return;
    uint32_t now = TimeGetMs();
    // The list is ordered by last tick, so expired senders are at the front and the loop can stop
    // at the first recent one. The unsigned difference stays right when the tick wraps: from
    // 0xFFFFFFFB to 5 it is 10.
    while (!s_log.recent.empty() && now - s_log.recent.front().second >= CHAT_WHISPER_QUIET_MS)
        s_log.recent.pop_front();
    bool known = false;
    for (auto it = s_log.recent.begin(); it != s_log.recent.end(); ++it)
        if (it->first == w.sender) {
            // Removed here and appended below with the new tick. This keeps the order and restarts
            // the quiet time with each whisper.
            s_log.recent.erase(it);
            known = true;
            break;
        }
    if (!known && s_soundProc)
        s_soundProc(CHAT_SOUND_WHISPER, 0x40);
    s_log.recent.emplace_back(w.sender, now);
    ChatEditAddWhisperName(w.sender.c_str());
    Post(CHAT_TEXT_WHISPER, w.sender.c_str(), w.text.c_str(), CHAT_CHANNEL_WHISPER);
}

void OnEvent(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    const void *data = GcEventMessage(eventData, &head);
    ChatLogHandleEvent(head.code, data, head.bytes);
}

// Copies a fixed-size event record; false (logged) when the size differs.
template <class T>
bool TakeRecord(uint32_t code, const void *data, uint32_t bytes, T *out) {
    if (bytes != sizeof(T) || !data) {
        LogMsgA(2, "Chat event '%c' dropped: %u bytes", char(code), bytes);
        return false;
    }
    // The sizes are equal at this point, so the copy can neither read past the data nor leave part
    // of the record unset.
    memcpy(out, data, sizeof(T));
    return true;
}

// The whisper's text is cut at its terminator: shorter records are whole.
bool TakeWhisper(const void *data, uint32_t bytes, ChatWhisperEvent *out) {
    constexpr uint32_t head = offsetof(ChatWhisperEvent, text);
    static_assert(head == 46, "the log-in client writes the text at byte 46");
    static_assert(sizeof(ChatNoticeEvent) == 2056, "the log-in client's notice record");
    // At least one text character is required, which makes 48 bytes the minimum. The upper limit
    // keeps the copy below inside the structure.
    if (!data || bytes < head + sizeof(char16_t) || bytes > sizeof(ChatWhisperEvent)) {
        LogMsgA(2, "Chat event '-' dropped: %u bytes", bytes);
        return false;
    }
    // A short record leaves the rest of the text zero, which terminates it. With 52 bytes, three
    // characters are filled from the data.
    memset(out, 0, sizeof(*out));
    memcpy(out, data, bytes);
    return true;
}

template <size_t N>
void Terminate(char16_t (&text)[N]) {
    // A field filled to its last character has no terminator. This overwrites that character, so
    // the string functions used next stop inside the array.
    text[N - 1] = 0;
}

// Names and texts from other players and servers become literal parameters,
// which cannot carry the words 1..9: those are removed first.
void Clean(char16_t *text, const char *what) {
    if (uint32_t n = TextCleanLiteral(text))
        LogMsgA(2, "Chat: %u control characters removed from the %s", n, what);
}

// Like Post, with a number as an additional parameter; both strings are required.
void PostParams(uint32_t channel, uint32_t stringId, uint32_t number, const char16_t *first,
                const char16_t *second) {
    TArray<char16_t> coded(64);
    TextEncodeTo(&coded, stringId, TEXT_PARAM_NUM1, number, TEXT_PARAM_STR1, first, uint32_t(TEXT_PARAM_STR1 + 1),
                 second, TEXT_PARAM_NONE);
    CommPostCodedText(channel, coded.Ptr());
}

void OnNotice(const ChatNoticeEvent &e) {
    uint32_t textId = CommGetReplyTextId(e.code);
    // A code without a reply text is ignored completely, so the special cases below are not
    // reached either.
    if (!textId)
        return;
    uint32_t code = e.code;
    // An offline whisper gets this line in addition to the general one at the end.
    if (code == CHAT_NOTICE_WHISPER_OFFLINE)
        Post(1917, e.name, nullptr, CHAT_CHANNEL_NOTICE);
    if (code == CHAT_NOTICE_WHISPER_OFFLINE || code == CHAT_NOTICE_WHISPER_SENT) {
        ChatEditAddWhisperName(e.name);
    } else if (code == CHAT_NOTICE_RELOGIN) {
        GcApiPortalLogin(nullptr, nullptr, nullptr, nullptr);
        // The new log-in replaces the message, so nothing is posted for this code.
        return;
    } else if (code == CHAT_NOTICE_COUNTDOWN) {
        const uint32_t notice[3] = {0, 0, 1};
        FrameBroadcastMsg(UI_MSG_COUNTDOWN_UPDATE, notice, nullptr);
    }
    PostParams(CHAT_CHANNEL_NOTICE, textId, code, e.name, e.text);
}

// A character of the account, by its id in the log-in client's list.
bool FindAccountCharacter(const uint8_t id[16], char16_t name[CHAT_NAME_CHARS]) {
    GcCharacter c;
    for (uint32_t i = 0; GcApiGetCharacter(i, &c); ++i) {
        if (!memcmp(c.id, id, 16)) {
            memcpy(name, c.name, sizeof(char16_t) * CHAT_NAME_CHARS);
            name[CHAT_NAME_CHARS - 1] = 0;
            Clean(name, "character name");
            return true;
        }
    }
    return false;
}

bool DefaultWrite(const std::string &path, const void *data, size_t bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, bytes, file) == bytes;
    // fclose writes out what is still buffered, so a full disk may show only here. It stands
    // before the && so that the file is closed even after a failed write.
    ok = fclose(file) == 0 && ok;
    return ok;
}

// Number of a dump file name "ksNNN.txt", or CHAT_DUMP_NUMBERS when it is not one.
uint32_t DumpNumber(const std::string &name) {
    // Two letters, three digits and four characters of extension make nine. "ks008.txt" gives 8,
    // while "ks12.txt" is rejected by its length.
    if (name.size() != 9 || name.compare(0, 2, "ks") || name.compare(5, 4, ".txt"))
        return CHAT_DUMP_NUMBERS;
    uint32_t n = 0;
    for (size_t i = 2; i < 5; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return CHAT_DUMP_NUMBERS;
        n = n * 10 + uint32_t(name[i] - '0');
    }
    return n;
}

}  // namespace

void ChatStartup() {
    // Makes a repeated start harmless: the handler is unregistered before it is registered again,
    // and old state is dropped.
    ChatShutdown();
    EventRegister(EVENT_MESSAGE, OnEvent, 0);
}

void ChatShutdown() {
    // Unregistered first, so that no event refills the state being cleared. The hooks are kept.
    EventUnregister(EVENT_MESSAGE, OnEvent);
    ClearLines();
    s_log.ready = false;
    s_log.recent.clear();
    s_log.pending.clear();
    ChatEditResetForScreen();
}

// The one id that is no text language is the unstored chat channel's.
bool LangIsTextLanguageValid(uint32_t language) {
    return language != CHAT_CHANNEL_UNSTORED;
}

void ChatLogAdd(const char16_t *text, uint32_t channel) {
    if (channel == CHAT_CHANNEL_UNSTORED)
        return;
    // Frees the oldest line when the ring is full; for an unused slot this deletes null, which
    // does nothing.
    delete s_log.lines[s_log.head];
    s_log.lines[s_log.head] = new ChatLine{channel, TimeGetFileTime(), text ? text : u""};
    s_log.head = (s_log.head + 1) % CHAT_LOG_LINES;
}

// Walks from the oldest line to the newest. The caller starts with position 0 and passes it back
// unchanged between calls. Empty slots are skipped: with 512 slots, two lines and head at 2, the
// first call passes 510 of them and returns slot 0 with position 511. The text pointer holds only
// until its slot is overwritten, and the end is marked by null, COMM_TYPES and time 0.
const char16_t *ChatLogGet(uint32_t *position, uint32_t *channel, uint64_t *time) {
    while (*position < CHAT_LOG_LINES) {
        const ChatLine *line = s_log.lines[(s_log.head + (*position)++) % CHAT_LOG_LINES];
        if (line) {
            *channel = line->channel;
            *time = line->time;
            return line->text.c_str();
        }
    }
    *channel = COMM_TYPES;
    *time = 0;
    return nullptr;
}

void ChatLogSetReady() {
    std::vector<Whisper> pending;
    // Taken out before handling, so a whisper that arrives during the posts cannot change the
    // vector being walked. As ready is already set, it is handled directly.
    pending.swap(s_log.pending);
    s_log.ready = true;
    for (const Whisper &w : pending)
        HandleWhisper(w);
}

void ChatLogPause() {
    // Whispers that arrive from now on are queued until ChatLogSetReady is called again.
    s_log.ready = false;
}

uint32_t ChatLogChannelPref(uint32_t channel) {
    // A channel outside the table has no preference, whereas ChatLogIsChannelHidden requires a
    // valid one.
    return channel < COMM_TYPES ? s_channelPref[channel] : CHAT_PREF_NONE;
}

bool ChatLogIsChannelHidden(uint32_t channel) {
    ASSERTMSG(channel < COMM_TYPES, "commType < COMM_TYPES");
    uint32_t pref = s_channelPref[channel];
    return pref != CHAT_PREF_NONE && PrefFlag(pref);
}

// Copies both strings into bounded buffers, cutting what does not fit. A null string counts as
// empty, and the whisper is dropped.
void ChatLogReceiveWhisper(const char16_t *sender, const char16_t *text) {
    char16_t name[CHAT_NAME_CHARS];
    char16_t body[CHAT_WHISPER_TEXT_CHARS];
    size_t n = 0;
    for (; sender && sender[n] && n + 1 < CHAT_NAME_CHARS; ++n)
        name[n] = sender[n];
    name[n] = 0;
    Clean(name, "whisper sender");
    // Taken after cleaning but before filtering: the filtered name serves only for the check
    // whether anything is left of it.
    std::u16string original(name);
    n = 0;
    for (; text && text[n] && n + 1 < CHAT_WHISPER_TEXT_CHARS; ++n)
        body[n] = text[n];
    body[n] = 0;
    Clean(body, "whisper");
    uint32_t level = FilterLevel();
    ChatFilterText(name, level);
    ChatFilterText(body, level);
    // A whisper whose name or text is empty, from the start or after filtering, is dropped without
    // a trace.
    if (!name[0] || !body[0])
        return;
    Whisper w{original, body};  // the sender is shown as sent
    if (!s_log.ready)
        s_log.pending.push_back(std::move(w));
    else
        HandleWhisper(w);
}

// Each record is copied into a local structure, so terminating and cleaning do not alter the
// caller's data. Events with a wrong size are logged and dropped, and unknown codes are ignored.
void ChatLogHandleEvent(uint32_t code, const void *data, uint32_t bytes) {
    switch (code) {
    case CHAT_EVENT_WHISPER: {
        ChatWhisperEvent e;
        if (TakeWhisper(data, bytes, &e)) {
            // Must come before the strings are read, since the record may fill a field without a
            // terminator.
            Terminate(e.sender);
            Terminate(e.text);
            ChatLogReceiveWhisper(e.sender, e.text);
        }
        break;
    }
    case CHAT_EVENT_NOTICE: {
        ChatNoticeEvent e;
        if (TakeRecord(code, data, bytes, &e)) {
            Terminate(e.name);
            Terminate(e.text);
            Clean(e.name, "notice name");
            Clean(e.text, "notice");
            OnNotice(e);
        }
        break;
    }
    case CHAT_EVENT_SYSTEM: {
        ChatCodeEvent e;
        // Code 0 carries nothing to report and is skipped without a log line.
        if (TakeRecord(code, data, bytes, &e) && e.code) {
            TArray<char16_t> coded(16);
            CommPostCodedText(CHAT_CHANNEL_SYSTEM, TextEncodeIdTo(&coded, 1925));
        }
        break;
    }
    case CHAT_EVENT_CHARACTER: {
        ChatCharacterEvent e;
        char16_t name[CHAT_NAME_CHARS];
        if (TakeRecord(code, data, bytes, &e) && FindAccountCharacter(e.characterId, name))
            Post(1891, name, nullptr, CHAT_CHANNEL_NOTICE);
        break;
    }
    case CHAT_EVENT_REPLY: {
        ChatReplyEvent e;
        if (!TakeRecord(code, data, bytes, &e))
            break;
        Terminate(e.text);
        Clean(e.text, "reply");
        // Code 0 has its own text, 1890; other codes are looked up, and those without a text post
        // nothing.
        uint32_t textId = e.code ? CommGetReplyTextId(e.code) : 1890;
        if (textId)
            Post(textId, e.text, nullptr, CHAT_CHANNEL_NOTICE);
        break;
    }
    case CHAT_EVENT_COUNT: {
        ChatCodeEvent e;
        if (!TakeRecord(code, data, bytes, &e))
            break;
        TArray<char16_t> coded(16);
        CommPostCodedText(CHAT_CHANNEL_NOTICE, TextEncodeTo(&coded, 1892, TEXT_PARAM_NUM1, e.code, TEXT_PARAM_NONE));
        // From 30 on a second line follows the count: 29 gives one post, 30 gives two.
        if (e.code >= 30)
            CommPostCodedText(CHAT_CHANNEL_NOTICE, TextEncodeIdTo(&coded, 1926));
        break;
    }
    case CHAT_EVENT_FRIENDS:
    case CHAT_EVENT_GUILD:
        // The record is not read, so it may be null; the names are taken from the friend and guild
        // modules.
        ChatEditRebuildNames();
        break;
    default:
        break;
    }
}

// Joins the lines still in the ring, oldest first, as coded text. Hidden channels are left out
// according to the preferences at the time of the call, and times are not included.
std::u16string ChatLogDumpCoded() {
    std::u16string coded;
    uint32_t position = 0, channel;
    uint64_t time;
    while (const char16_t *text = ChatLogGet(&position, &channel, &time)) {
        if (ChatLogIsChannelHidden(channel))
            continue;
        coded += text;
        coded += TextEncodeId(2);
        coded += TextEncodeId(2);
    }
    return coded;
}

namespace {
// Receives the decoded text from TextDecode; an empty result creates no file.
void OnDecoded(uintptr_t, const char16_t *text) {
    if (text && text[0])
        ChatLogDumpWrite(text);
}
}  // namespace

void ChatLogDump() {
    std::u16string coded = ChatLogDumpCoded();
    // With no lines, or none visible, nothing is written and the player gets no message.
    if (!coded.empty())
        TextDecode(coded.c_str(), OnDecoded, 0);
}

// Writes the text as a new file in the ChatDumps folder and returns whether that worked. The
// player is told of success, of a failed write and of a full number range; problems with the
// folder itself are only logged.
bool ChatLogDumpWrite(const char16_t *text) {
    namespace fs = std::filesystem;
    char16_t base[1024];
    OsGetUserDataFolder(base, 1024);
    char native[4096];
    if (!OsPathToNative(native, base, sizeof(native))) {
        LogMsgA(1, "Chat dump: the user data folder has no native path");
        return false;
    }
    fs::path folder = fs::path(native) / "ChatDumps";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An existing folder is no error for create_directories. The second check catches a path that
    // exists but is something else, such as a plain file.
    if (ec || !fs::is_directory(folder, ec)) {
        LogMsgA(1, "Chat dump: the folder cannot be created");
        return false;
    }
    bool used[CHAT_DUMP_NUMBERS] = {};
    // Starts at -1, so an empty folder gives 0, which is then raised to 1.
    int32_t largest = -1;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        uint32_t n = DumpNumber(entry.path().filename().string());
        if (n < CHAT_DUMP_NUMBERS) {
            used[n] = true;
            largest = std::max(largest, int32_t(n));
        }
    }
    // Normally one above the largest, so newer dumps sort last: 0 and 7 give 8. With 999 taken the
    // search goes through the gaps from 1, so 1, 2 and 999 give 3.
    uint32_t number = uint32_t(largest + 1);
    if (number >= CHAT_DUMP_NUMBERS) {
        for (number = 1; number < CHAT_DUMP_NUMBERS && used[number]; ++number) {
        }
    }
    if (number == 0)
        number = 1;  // 000 is never used
    char16_t folderText[4096];
    OsPathFromNative(folderText, folder.string().c_str(), 4096);
    // Reached only when the search above found no gap, so an existing dump is not overwritten.
    if (number >= CHAT_DUMP_NUMBERS) {
        Post(CHAT_TEXT_DUMP_FULL, folderText, nullptr, CHAT_CHANNEL_NOTICE);
        return false;
    }
    char name[16];
    snprintf(name, sizeof(name), "ks%03u.txt", number);
    fs::path path = folder / name;
    std::vector<uint8_t> bytes;
    // Writes the low byte first by shifting, so the file is little-endian whatever the machine's
    // byte order.
    auto put = [&bytes](char16_t ch) {
        bytes.push_back(uint8_t(ch & 0xFF));
        bytes.push_back(uint8_t(ch >> 8));
    };
    for (const char16_t *p = text; *p; ++p) {
        // A line feed gets a carriage return in front, so "a\nb" becomes a, CR, LF, b.
        if (*p == u'\n')
            put(u'\r');
        put(*p);
    }
    // The terminator is part of the file and counts in its size.
    put(0);
    if (!(s_writeProc ? s_writeProc : DefaultWrite)(path.string(), bytes.data(), bytes.size())) {
        // A full disk leaves no half-written dump behind; the player is told.
        fs::remove(path, ec);
        LogMsgA(1, "Chat dump: %s could not be written", path.string().c_str());
        Post(CHAT_TEXT_DUMP_FULL, folderText, nullptr, CHAT_CHANNEL_NOTICE);
        return false;
    }
    char16_t pathText[4096];
    OsPathFromNative(pathText, path.string().c_str(), 4096);
    Post(CHAT_TEXT_DUMP_DONE, pathText, nullptr, CHAT_CHANNEL_NOTICE);
    return true;
}

void ChatSetSoundProc(ChatSoundProc proc) {
    // Null turns the whisper sound off.
    s_soundProc = proc;
}

void ChatSetPrefFlagProc(ChatPrefFlagProc proc) {
    // Null returns to the real preferences, for the flags as well as the filter level.
    s_prefFlagProc = proc;
}

void ChatSetWriteProc(ChatWriteProc proc) {
    // Null returns to DefaultWrite. A replacement must return false on failure, as that alone
    // triggers the removal and the notice.
    s_writeProc = proc;
}
