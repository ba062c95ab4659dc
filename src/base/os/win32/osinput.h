// Keyboard and mouse input of the game window on Windows: the window
// procedure hands every message to OsInputPostMessage, which lets the input
// method see it and queues it; OsInputGetEvent turns the queued messages
// into OsInputEvent records one at a time. Keys are identified by position
// (the key of a US keyboard at that place).
#pragma once
#include <cstdint>

#include <windows.h>

#include "base/os/osinputevent.h"

// Messages of the device layer and the input-method records.
enum : UINT {
    OS_MSG_DEVICE_0 = 0x8000,
    OS_MSG_DEVICE_1 = 0x8001,
    OS_MSG_IME_LANG = 0x8002,
    OS_MSG_IME_CHAR = 0x8003,
    OS_MSG_IME_STATUS = 0x8004,        // also the selection record
    OS_MSG_IME_COMPOSITION = 0x8005,
    OS_MSG_IME_CANDIDATES_CHANGE = 0x8006,
    OS_MSG_IME_CANDIDATES_OPEN = 0x8007,
    OS_MSG_IME_CANDIDATES_CLOSE = 0x8008,
    OS_MSG_IME_READING = 0x8009,
    OS_MSG_IME_READING_CLOSE = 0x800A,
};

// One queued message: a window message, or an input-method record whose
// event (with its owned block) is ready.
struct OsInputMsg {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    OsInputEvent record;  // input-method records only
};

// Queues a window message (the game window's procedure calls it for every
// message). Returns whether the input method handled it, in which case the
// procedure returns without default processing.
int OsInputPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues an input-method record (message 0x8003-0x800A) with its event;
// the event's data block is owned by the queue until read.
void OsInputPostRecord(UINT message, const OsInputEvent &record);
// Takes one waiting message of the thread and dispatches it; *quit is set by WM_QUIT.
bool OsInputPumpMessage(bool *quit);
// Next input record; false when the queue is empty.
bool OsInputGetEvent(OsInputEvent *event);
// Drops records read (or queued two compactions ago); a queued WM_CLOSE
// dropped that way destroys the window.
void OsInputCompact(HWND window);
// One message to an event: 1 when one was produced.
int OsInputTranslate(const OsInputMsg &message, OsInputEvent *event);
// Empties the queue and the translation state.
void OsInputReset();

bool OsInputSetRelativeMouse();
void OsInputClearRelativeMouse();
bool OsInputIsKeyDownAsync(uint32_t key);
bool OsInputIsKeyDown(uint32_t key);
bool OsInputIsKeyToggled(uint32_t key);
uint32_t OsInputKeyToChar(uint32_t key);
// Key code of a key message's virtual key and second parameter.
uint32_t OsInputKeyFromMessage(WPARAM virtualKey, LPARAM lParam);
void OsInputPressPageDown();
void OsInputPressPageUp();
