// The window-text wrappers of the system's calls: 16-bit text in and out. In
// ANSI mode (osfile.h) the text passes through the code page, as the narrow
// calls would take and give it. The file-open wrapper is OsCreateFile
// (osfile.h).
#pragma once
#include <cstdint>

struct OsWindow;

// The title: at most chars - 1 characters and a terminator, the count
// copied returned.
uint32_t OsGetWindowText(const OsWindow *window, char16_t *dst, uint32_t chars);
bool OsSetWindowText(OsWindow *window, const char16_t *text);
