// Small plain windows shown before (and outside) the 3-D interface: the
// download splash and its alerts. Each window belongs to an owner object that
// paints a 24-bit pixel buffer (bytes blue, green, red; rows top-down), takes
// input events and idles while the pump has nothing to do. Without a display
// no window can be created and callers take their no-window path.
//
// Also here: the application title, the user-data folder, the x87 precision,
// GUIDs, computer and user names and a few file-system conveniences.
#pragma once
#include <cstdint>

#include "base/os/osinput.h"
#include "base/os/ostime.h"

class COsDialogOwner {
public:
    virtual ~COsDialogOwner() = default;
    virtual void OnIdle() = 0;
    virtual void OnInput(const OsInputEvent &event) = 0;
    virtual void OnPaint(uint8_t *pixels, unsigned width) = 0;
    unsigned m_windowIndex = ~0u;  // index of the owner's window record
};

using HOsWindow = void *;

// Width and height are rounded up to multiples of 4.
bool OsDialogCreate(COsDialogOwner *owner, const char16_t *title, unsigned width, unsigned height,
                    bool withSystemMenu);
void OsDialogDestroy(COsDialogOwner *owner);
// Destroys the window and keeps the record; false when there was none.
bool OsDialogDestroyWindowOnly(COsDialogOwner *owner);
HOsWindow OsDialogGetWindow(COsDialogOwner *owner);
void OsDialogGetSize(COsDialogOwner *owner, unsigned *width, unsigned *height);
// New client size (rounded up to multiples of 4); repaints.
void OsDialogResize(COsDialogOwner *owner, unsigned width, unsigned height);
// Text drawing flags.
enum : unsigned {
    OS_DRAW_CENTER = 0x1,
    OS_DRAW_RIGHT = 0x2,
    OS_DRAW_VCENTER = 0x4,
    OS_DRAW_BOTTOM = 0x8,   // baseline on the bottom edge
    OS_DRAW_WRAP = 0x10,    // draw the part that fits the width; not clipped
};

// Fonts: an index per (height, bold, underline) request; DejaVu faces.
// Text is drawn only inside the owner's paint; colour is 0x00RRGGBB. The text
// drawn ends at the first line feed; *nextLine receives where the next line
// starts (spaces skipped, a line feed stepped over). Returns the text.
int OsDialogAddFont(COsDialogOwner *owner, int height, bool bold, bool underline);
int OsDialogGetFontHeight(COsDialogOwner *owner, unsigned font);
unsigned OsDialogGetFontSizeClass(COsDialogOwner *owner, unsigned font);
const char16_t *OsDialogDrawText(COsDialogOwner *owner, unsigned font, uint32_t colour, const int32_t rect[4],
                                 unsigned flags, const char16_t *text, const char16_t **nextLine);
unsigned OsDialogGetTextWidth(COsDialogOwner *owner, unsigned font, const char16_t *text);
void OsDialogSetTimer(COsDialogOwner *owner, unsigned ms);
void OsDialogKillTimer(COsDialogOwner *owner);
void OsDialogRepaint(COsDialogOwner *owner);
// One step of the pump; false when no dialog window exists or dialogs were
// cancelled.
bool OsPumpMessages(bool block);
// The process is stopping (SIGINT, SIGTERM): every pump returns false from now
// on, a pump waiting for an event is woken, and no dialog window is created
// any more, so modal loops end and their callers go on to exit. Any thread may
// call it; it does not touch the windows themselves.
void OsDialogCancelAll();
bool OsDialogIsCancelled();
void OsDialogCancelResetForTest();
HOsWindow OsDialogGetMostRecent();
void OsWindowCenter(HOsWindow window);
void OsWindowMinimize(HOsWindow window);
void OsWindowRestore(HOsWindow window);
// Tests create windows on SDL's headless driver through this switch.
void OsDialogAllowHeadless(bool allow);
// Records in use (0 once every window is gone and the arrays are released).
unsigned OsDialogRecordCount();

// Application title and the word kept with it.
void OsSetAppTitle(const char16_t *title, uint32_t word);
const char16_t *OsGetAppTitle();
uint32_t OsGetAppWord();
// The folder for the player's files: set once; when unset the program's folder.
void OsGetUserDataFolder(char16_t *buffer, unsigned chars);
void OsSetUserDataFolder(const char16_t *path);
void OsResetUserDataFolderForTest();

// x87 precision bits (the 0x300 mask of the control word).
unsigned OsFpuGetPrecision();
unsigned OsFpuSetPrecision(unsigned bits);

bool OsCreateGuid(uint8_t guid[16]);
void OsGetComputerName(unsigned chars, char16_t *name);
void OsGetUserName(unsigned chars, char16_t *name);
// 100-ns units since 1601 of a UTC date, 0 when the date is invalid.
uint64_t OsFileTimeFromDate(const OsTimeDesc &date);
bool OsFileOpenToEveryone(const char16_t *path);
// Attribute 1 (read-only) is the one that means something here.
bool OsSetFileAttributes(const char16_t *path, uint32_t attributes);
