// The system's file-open and window-text calls with 16-bit text in and out.
// In ANSI mode (the version word's top bit set: the Windows 9x family) the
// narrow forms are called with the text in the ANSI code page and what they
// give is widened again.
#pragma once
#include <windows.h>

bool OsIsAnsiMode();
// Test hook: switches the wrappers' text mode.
void OsSetAnsiMode(bool ansi);

HANDLE OsCreateFile(const char16_t *path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                    DWORD disposition, DWORD flags, HANDLE templateFile);
// Characters copied without the terminator, as GetWindowText.
int OsGetWindowText(HWND window, char16_t *dst, int chars);
BOOL OsSetWindowText(HWND window, const char16_t *text);
