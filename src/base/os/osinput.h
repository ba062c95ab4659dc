// Keyboard and mouse input of the game window: window-system events are
// queued as they arrive and turned into OsInputEvent records one at a time.
// Keys are identified by position (the key of a US keyboard at that place).
#pragma once
#include <cstdint>

#include "base/os/osinputevent.h"

union SDL_Event;

// Translation state that lives across events (held buttons, relative mode,
// the last pointer position, the leave request). The translation itself
// touches nothing else, so it runs headless in tests.
struct OsInputTranslator {
    uint32_t heldButtons;  // bit per OsButton
    bool relative;
    bool leaveRequested;
    int32_t lastX, lastY;
    uint32_t keyMods;      // modifiers of the last key event (caps lock state)
};

inline constexpr uint32_t OS_INPUT_MAX_PER_EVENT = 64;

// Key code of a window-system scan code (116 for keys outside the table).
uint32_t OsInputKeyFromScancode(uint32_t scancode);
// Turns one window-system event into at most maxEvents input records.
uint32_t OsInputTranslate(OsInputTranslator *state, const SDL_Event &event, OsInputEvent *out,
                             uint32_t maxEvents);

// The window layer supplies the event source and the mouse controls; without
// them pumping finds nothing and relative mode is refused.
struct OsInputPlatform {
    int (*pollEvent)(SDL_Event *event);
    int (*setRelativeMouse)(int enabled);   // 0 on success
    int (*captureMouse)(int enabled);       // 0 on success
    uint32_t (*keyToChar)(uint32_t scancode);  // character in the user's layout, 0 for none
};
void OsInputSetPlatform(const OsInputPlatform *platform);

// The input-method layer sees every event first (filter: non-zero when it
// handled the event) and is told of focus changes before they are queued.
struct OsInputImeHooks {
    int (*filter)(const SDL_Event &event);
    void (*focus)(bool gained);
};
void OsInputSetImeHooks(const OsInputImeHooks *hooks);

// True while D, L, Alt, Shift and Control are all held: the chord that asks
// the watchdog for a deadlock report.
bool OsInputIsReportChordHeld();

// Queues one window-system event (the window layer calls it for every event
// of the game window). Returns whether it was consumed by input methods.
int OsInputPostMessage(const SDL_Event &event);
// Queues a device-layer notice (0 or 1).
void OsInputPostDeviceMessage(uint32_t which);
// Queues a ready-made record (input-method layer); its data block is owned.
void OsInputPostRecord(const OsInputEvent &record);
// Takes one waiting window-system event into the queue; *quit is set by a quit request.
bool OsInputPumpMessage(bool *quit);
// Next input record; false when the queue is empty.
bool OsInputGetEvent(OsInputEvent *event);
// Drops records read (or queued two compactions ago). Returns true when a
// queued close request was dropped, so the caller destroys the window.
bool OsInputCompact();
// Empties the queue and the translation state.
void OsInputReset();

bool OsInputSetRelativeMouse();
void OsInputClearRelativeMouse();
bool OsInputIsKeyDownAsync(uint32_t key);
bool OsInputIsKeyDown(uint32_t key);
bool OsInputIsKeyToggled(uint32_t key);
uint32_t OsInputKeyToChar(uint32_t key);
void OsInputPressPageDown();
void OsInputPressPageUp();
