// Screenshots: the next rendered frame saved as a numbered picture in the
// folder "Screens" of the user's data folder, reported in the chat. The scene
// is drawn at full detail for the shot, and without the interface when asked.
#pragma once
#include <cstdint>

// UiScreenshotBegin and UiScreenshotTake are declared in uidefs.h.

inline constexpr uint32_t UI_SCREENSHOT_PATH_CHARS = 260;
inline constexpr uint32_t UI_SCREENSHOT_TEXT_SAVED = 1862;    // {path}
inline constexpr uint32_t UI_SCREENSHOT_TEXT_NO_NAME = 1863;
inline constexpr uint32_t UI_SCREENSHOT_CHAT_CHANNEL = 10;

// 1 with the full path of the next free file name, 0 when every number is
// taken or the folder cannot be made.
int32_t UiScreenshotMakeName(uint32_t chars, char16_t *path);
// 1 when the back buffer was written to path; the extension becomes ".bmp"
// when the picture is written as a bitmap.
int32_t UiScreenshotSave(uint32_t chars, char16_t *path);
// Whether a shot waits for the end of the frame (tests).
bool UiScreenshotIsPending();
