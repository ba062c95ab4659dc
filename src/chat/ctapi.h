// The chat window's state outside the window: a ring of the last 512 chat
// lines, whispers from the log-in server, chat dumps to numbered files, typed
// line history, recent whisper names and the saved input boxes. Module state
// of the user-interface thread.
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint32_t CHAT_LOG_LINES = 512;
inline constexpr uint32_t CHAT_CHANNEL_UNSTORED = 7;
inline constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;
inline constexpr uint32_t CHAT_CHANNEL_WHISPER = 14;
inline constexpr uint32_t CHAT_PREF_NONE = 93;
inline constexpr uint32_t CHAT_PREF_FRIENDS_ONLY = 85;
inline constexpr uint32_t CHAT_HISTORY_LINES = 50;
inline constexpr uint32_t CHAT_WHISPER_NAMES = 8;
inline constexpr uint32_t CHAT_NAME_CHARS = 20;
inline constexpr uint32_t CHAT_WHISPER_TEXT_CHARS = 256;
inline constexpr uint32_t CHAT_WHISPER_QUIET_MS = 180000;
inline constexpr uint32_t CHAT_DUMP_NUMBERS = 1000;
inline constexpr uint32_t CHAT_TEXT_WHISPER = 1645;
inline constexpr uint32_t CHAT_TEXT_DUMP_DONE = 37650;
inline constexpr uint32_t CHAT_TEXT_DUMP_FULL = 37651;
inline constexpr uint32_t CHAT_SOUND_WHISPER = 0x01025624;
inline constexpr uint32_t CHAT_CHANNEL_SYSTEM = 13;
inline constexpr uint32_t UI_MSG_CHAT_NAMES = 0x1000007d;

// Event 35 codes of the log-in client that the chat library handles.
inline constexpr char16_t CHAT_EVENT_WHISPER = u'-';
inline constexpr char16_t CHAT_EVENT_NOTICE = u'.';
inline constexpr char16_t CHAT_EVENT_SYSTEM = u'/';
inline constexpr char16_t CHAT_EVENT_CHARACTER = u'0';
inline constexpr char16_t CHAT_EVENT_REPLY = u'1';
inline constexpr char16_t CHAT_EVENT_COUNT = u'2';
// Friend and guild changes: the completion names are rebuilt.
inline constexpr char16_t CHAT_EVENT_FRIENDS = u'&';
inline constexpr char16_t CHAT_EVENT_GUILD = u',';

// Reply codes of notices with an effect of their own.
// (2 and 118 name a whisper partner: the name joins the whisper names.)
inline constexpr uint32_t CHAT_NOTICE_WHISPER_SENT = 2;
inline constexpr uint32_t CHAT_NOTICE_WHISPER_OFFLINE = 118;
inline constexpr uint32_t CHAT_NOTICE_RELOGIN = 123;
inline constexpr uint32_t CHAT_NOTICE_COUNTDOWN = 231;

// Event 35 records of the log-in client (after the event's message header),
// laid out as the log-in client posts them.
struct ChatWhisperEvent {  // '-': the text runs from byte 46 up to its terminator
    uint32_t value;
    char16_t sender[CHAT_NAME_CHARS];
    char16_t unused;
    char16_t text[CHAT_WHISPER_TEXT_CHARS];
};
inline constexpr uint32_t CHAT_NOTICE_TEXT_CHARS = 512;
struct ChatNoticeEvent {  // '.': a reply code, a name and a second text
    uint32_t code;
    uint32_t value;
    char16_t name[CHAT_NOTICE_TEXT_CHARS];
    char16_t text[CHAT_NOTICE_TEXT_CHARS];
};
struct ChatCodeEvent {  // '/' and '2'
    uint32_t code;
};
struct ChatCharacterEvent {  // '0': one of the account's characters
    uint8_t characterId[16];
};
struct ChatReplyEvent {  // '1'
    uint32_t code;
    char16_t text[CHAT_WHISPER_TEXT_CHARS];
};

// Data of UI_MSG_CHAT_NAMES: `count` coded names back to back, each with its
// terminator.
struct UiChatNames {
    uint32_t count;
    const char16_t *names;
};

void ChatStartup();
void ChatShutdown();

void ChatLogAdd(const char16_t *text, uint32_t channel);
// Every language id but 7 names a text language.
bool LangIsTextLanguageValid(uint32_t language);
// The next stored line from *position, oldest first; null (channel 15,
// time 0) at the end.
const char16_t *ChatLogGet(uint32_t *position, uint32_t *channel, uint64_t *time);
void ChatLogSetReady();
void ChatLogPause();
bool ChatLogIsChannelHidden(uint32_t channel);
uint32_t ChatLogChannelPref(uint32_t channel);
// A whisper as the log-in client reports it (filtered, queued while paused).
void ChatLogReceiveWhisper(const char16_t *sender, const char16_t *text);
// An event 35 message of the log-in client by its code; records of the wrong
// size are logged and dropped.
void ChatLogHandleEvent(uint32_t code, const void *data, uint32_t bytes);
// Decodes the visible history and writes it to the next numbered file.
void ChatLogDump();
// The coded text of the visible history (empty when there is none).
std::u16string ChatLogDumpCoded();
// Writes decoded text to the next free "ks%03u.txt" of the dump folder; false
// when nothing was written (the player is told when no name or no room).
bool ChatLogDumpWrite(const char16_t *text);

void ChatCopyPlainName(char16_t *dest, const char16_t *source, uint32_t destCharCount);

void ChatEditActivate();
void ChatEditDeactivate();
void ChatEditHistoryAdd(const char16_t *line);
const char16_t *ChatEditHistoryPrev();
const char16_t *ChatEditHistoryNext();
void ChatEditHistoryResetRecall();
void ChatEditAddWhisperName(const char16_t *name);
const char16_t *ChatEditGetLastWhisperName();
void ChatEditSaveMessage(const char16_t *text, bool hadFocus);
void ChatEditGetMessage(char16_t *dest, uint32_t destChars, bool *hadFocus);
void ChatEditSaveWhisperName(const char16_t *text, bool hadFocus);
void ChatEditGetWhisperName(char16_t *dest, uint32_t destChars, bool *hadFocus);
// The completion names as UI_MSG_CHAT_NAMES carries them.
std::u16string ChatEditGetNames();
// Rebuilds the completion names (while active) and announces a change.
void ChatEditRebuildNames();
// Empties the typed history, whisper names, saved boxes, completion names
// and the active flag.
void ChatEditResetForScreen();

// Test seams: the new-whisper sound (null: none) and the dump writer's
// file opener (null: the C library's).
using ChatSoundProc = void (*)(uint32_t soundRef, uint32_t flags);
void ChatSetSoundProc(ChatSoundProc proc);
// Where preference flags and the chat filter level are read (null: the
// preference module).
using ChatPrefFlagProc = uint32_t (*)(uint32_t pref);
void ChatSetPrefFlagProc(ChatPrefFlagProc proc);
using ChatWriteProc = bool (*)(const std::string &path, const void *data, size_t bytes);
void ChatSetWriteProc(ChatWriteProc proc);
