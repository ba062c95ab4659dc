// The preference store: every user preference of the client, kept in one of
// three locations (the account, kept by the login server; the character,
// kept by the game server; this computer, a profile in the data archive).
// A change schedules a delayed write of its location and is announced to the
// user interface.
#pragma once
#include <cstdint>

inline constexpr uint32_t PREF_LOCATION_ACCT = 0;
inline constexpr uint32_t PREF_LOCATION_CHAR = 1;
inline constexpr uint32_t PREF_LOCATION_LOCAL = 2;
inline constexpr uint32_t PREF_LOCATION_COUNT = 3;

inline constexpr uint32_t PREF_FLAGS = 93;
inline constexpr uint32_t PREF_ENUMS = 8;
inline constexpr uint32_t PREF_VALUES = 41;
inline constexpr uint32_t PREF_STRINGS = 3;
inline constexpr uint32_t PREF_WINDOWS = 102;
inline constexpr uint32_t PREF_STRING_CHARS = 256;
inline constexpr uint32_t PREF_KEYS = 117;

// Archive file holding the local preferences.
inline constexpr uint32_t PREF_LOCAL_FILE_ID = 3;

// UI notifications; the data is a two-word record {pref, value}, for
// UI_MSG_PREF_WINDOW a PrefWindowNotify.
inline constexpr uint32_t UI_MSG_PREF_ENUM = 0x1000013E;
inline constexpr uint32_t UI_MSG_PREF_FLAG = 0x1000013F;
inline constexpr uint32_t UI_MSG_PREF_VALUE = 0x10000140;
inline constexpr uint32_t UI_MSG_PREF_WINDOW = 0x10000141;

inline constexpr uint32_t PREF_WINDOW_SHOWN = 0x1;

struct PrefWindow {
    uint32_t flags;
    float coord1;  // x0
    float coord2;  // y1
    float coord3;  // x1
    float coord4;  // y0
};

// Payload of UI_MSG_PREF_WINDOW.
struct PrefWindowNotify {
    uint32_t pref;
    const PrefWindow *window;  // the stored record
};

struct FramePosition;

void PrefInitialize();

uint32_t PrefGetFlag(uint32_t pref);
void PrefSetFlag(uint32_t pref, uint32_t value);
int32_t PrefGetEnum(uint32_t pref);
void PrefSetEnum(uint32_t pref, int32_t value);
uint32_t PrefGetValue(uint32_t pref);
void PrefSetValue(uint32_t pref, uint32_t value);
const char16_t *PrefGetString(uint32_t pref);
void PrefSetString(uint32_t pref, const char16_t *text);

void PrefGetWindow(uint32_t pref, PrefWindow *out);
bool PrefGetWindowShown(uint32_t pref);
void PrefSetWindow(uint32_t pref, const PrefWindow &record);
void PrefSetWindowShown(uint32_t pref, bool shown);
void PrefResetWindow(uint32_t pref);
bool PrefIsWindowDefault(uint32_t pref);
bool PrefWindowEqual(const PrefWindow &a, const PrefWindow &b);
void PrefWindowFromPlacement(uint32_t pref, const FramePosition &position, PrefWindow *out);
void PrefWindowToPlacement(const PrefWindow &record, FramePosition *position);

const uint32_t *PrefGetKeys();
void PrefSetKeys(uint32_t count, const uint32_t *keys);

uint32_t PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(uint32_t level);

// Six recommended graphics settings, from the current device or the adapter probe.
void PrefGetDeviceDefaults(uint32_t useDevice, uint32_t out[6]);

void PrefLoadAccountData(uint32_t bytes, const void *data);
void PrefLoadCharacterData(uint32_t bytes, const void *data);
void PrefResetServerLocations();
void PrefFlushLocal();

// Clamp procedures of the value definitions.
uint32_t PrefClampValue(uint32_t pref, uint32_t value);
uint32_t PrefClampLanguage(uint32_t pref, uint32_t value);
uint32_t PrefClampLanguageAudio(uint32_t pref, uint32_t value);
