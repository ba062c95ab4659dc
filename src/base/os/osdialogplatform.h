// What the shared half of the plain windows (osdialogshared.cpp) asks of its
// platform: the window itself, the buffer a paint fills, fonts, the timer,
// one turn of the event loop, and the system services kept with the windows.
#pragma once
#include "base/os/osdialog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct OsDialogPlatformRecord;  // each platform's own part of a window record

struct OsDialogFontSlot {
    int height;  // pixels
    void *face;  // the platform's font
};

struct OsDialogRecord {
    COsDialogOwner *owner;  // null while the record is free
    HOsWindow window;       // null once the window is gone
    unsigned width;
    unsigned height;
    bool painting;  // inside the owner's OnPaint
    std::vector<OsDialogFontSlot> fonts;
    OsDialogPlatformRecord *platform;
};

// The shared half, for the platform's event handling.
unsigned OsDialogRecordSlots();
OsDialogRecord *OsDialogRecordAt(unsigned index);  // null when out of range or free
// Fills the buffer with the face colour and lets the owner paint; false when
// nothing was painted (no window, already painting, no buffer).
bool OsDialogPaint(OsDialogRecord *r, bool fromSystem);
// The window is gone: no record and no "most recent" names it any more.
void OsDialogForgetWindow(HOsWindow window);

OsDialogPlatformRecord *OsDialogPlatformNewRecord();
void OsDialogPlatformFreeRecord(OsDialogPlatformRecord *platform);
// Null when the window cannot be made; may paint the first picture at once.
HOsWindow OsDialogPlatformCreateWindow(OsDialogRecord *r, unsigned index, const char16_t *title,
                                       bool withSystemMenu);
void OsDialogPlatformDestroyWindow(HOsWindow window);
// The record has its new size; the window (if any) follows.
void OsDialogPlatformResize(OsDialogRecord *r);

// The 24-bit buffer of width x height pixels the owner paints into, null when
// there is none; EndPaint shows it.
uint8_t *OsDialogPlatformBeginPaint(OsDialogRecord *r, bool fromSystem);
void OsDialogPlatformEndPaint(OsDialogRecord *r);
uint32_t OsDialogPlatformFaceColour();  // 0x00RRGGBB

// Fonts; the text calls come only while painting.
void *OsDialogPlatformCreateFont(int height, bool bold, bool underline);
void OsDialogPlatformDestroyFont(void *face);
bool OsDialogPlatformFontReady(const void *face);  // text may be laid out with it
unsigned OsDialogPlatformMeasure(OsDialogRecord *r, void *face, const char16_t *text, size_t count);
// How many of the first count characters fit in width pixels.
size_t OsDialogPlatformFit(OsDialogRecord *r, void *face, const char16_t *text, size_t count, int width);
void OsDialogPlatformMetrics(OsDialogRecord *r, void *face, int *ascent, int *lineHeight);
// Draws count characters with their baseline at y; clip null: not clipped.
void OsDialogPlatformDrawText(OsDialogRecord *r, void *face, int x, int y, const char16_t *text, size_t count,
                              uint32_t colour, const int32_t *clip);

void OsDialogPlatformSetTimer(OsDialogRecord *r, unsigned ms);
void OsDialogPlatformKillTimer(OsDialogRecord *r);
// True when an event or a due timer waits.
bool OsDialogPlatformPeek();
// Waits for the next event or timer and dispatches it; false when the loop
// must end (cancelled, or the system said quit).
bool OsDialogPlatformDispatchNext();
// Wakes a pump waiting in DispatchNext; any thread.
void OsDialogPlatformWake();

// The window's outer size and the screen's; false when either is unknown.
bool OsDialogPlatformWindowBox(HOsWindow window, int *width, int *height, int *screenWidth, int *screenHeight);
void OsDialogPlatformMoveWindow(HOsWindow window, int x, int y);

// The indexes of the system's code page and the user's language (0: other).
void OsDialogPlatformLanguage(uint32_t *codePageIndex, uint32_t *languageIndex);
void OsDialogPlatformProgramFolder(char16_t *folder, unsigned chars);
void OsDialogPlatformMakeDirs(const char16_t *path);
bool OsDialogPlatformCreateGuid(uint8_t guid[16]);
// The checked date as 100-ns units since 1601; 0 when the system refuses it.
uint64_t OsDialogPlatformFileTime(const OsTimeDesc &date);
