// Person notices: the reports that a friend or a guild member came online or
// went offline, collected per character for a short while. The game view
// reports them from the friend and guild clients' status notifications and
// ticks them; the game-UI context creates, empties and destroys the record.
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint32_t GM_PERSON_ONLINE = 0;
inline constexpr uint32_t GM_PERSON_OFFLINE = 1;
inline constexpr uint32_t NOTIFICATION_TYPES = 2;
// How long a notice waits for its other name before it is dispatched.
inline constexpr float GM_PERSON_DISPATCH_SECONDS = 2.0f;

struct GmPersonNotice {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName;    // never empty
    std::u16string friendName;       // empty until reported
    std::u16string guildMemberName;  // empty until reported
};

void GmPersonContextCreate();
void GmPersonContextReset();
void GmPersonContextDestroy();

// Names come from server records: a null pointer is a caller's fault, an
// empty character name is logged and dropped.
void GmPersonFriendOnline(const char16_t *friendName, const char16_t *characterName);
void GmPersonFriendOffline(const char16_t *friendName, const char16_t *characterName);
void GmPersonGuildMemberOnline(const char16_t *guildMemberName, const char16_t *characterName);
void GmPersonGuildMemberOffline(const char16_t *guildMemberName, const char16_t *characterName);
// Counts the notices down and dispatches those whose time is up. A
// dispatched notice shows nothing: no chat line for either kind.
void GmPersonTick(float elapsedSeconds);

// The pending notices in arrival order.
uint32_t GmPersonGetNoticeCount();
const GmPersonNotice *GmPersonGetNotice(uint32_t index);
