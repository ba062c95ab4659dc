// The loading screen: child 0 of the Game frame while a map and its files are
// fetched and loaded. A picture of the destination, the mission's name, the
// download progress with its state and files left, and the game server's
// address; it fades out when the game view takes over.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/uidefs.h"

// Children of the loading frame.
inline constexpr int32_t LD_CHILD_BAND_IMAGE = 0;
inline constexpr int32_t LD_CHILD_SERVER_IP = 1;
inline constexpr int32_t LD_CHILD_PROGRESS = 2;
inline constexpr int32_t LD_CHILD_MISSION = 3;
inline constexpr int32_t LD_CHILD_STATE = 4;
inline constexpr int32_t LD_CHILD_FILES_LEFT = 5;
inline constexpr int32_t LD_CHILD_BACKGROUND = 6;
inline constexpr int32_t LD_CHILD_BAND = 8;

// Sent by the Game frame when the game view is created.
inline constexpr uint32_t LD_MSG_FADE_OUT = 70;

// The mission whose loading screen never shows a rendered view.
inline constexpr uint32_t LD_MISSION_REGION_ART_ONLY = 855;
inline constexpr uint32_t LD_MAX_FPS = 60;
inline constexpr float LD_BAND_HEIGHT_FRACTION = 0.13020833f;
inline constexpr float LD_FADE_SECONDS = 1.5f;
// Texts refresh at most this often, and only when the progress changed.
inline constexpr uint32_t LD_UPDATE_MS = 100;
// The screen gives up when its download state has not changed for this long
// (no file arrived, the file servers are unreachable, or the game server
// sent no map or no player once the files were in): one log line, and the
// notice to its parent, whose param1 says which wait it was.
inline constexpr uint32_t LD_STALL_MS = 60000;
inline constexpr int32_t LD_NOTIFY_STALLED = 20;
inline constexpr intptr_t LD_STALLED_DOWNLOAD = 1;
inline constexpr intptr_t LD_STALLED_GAME_SERVER = 2;
// Device capability that lets a rendered view be read back.
inline constexpr uint32_t LD_CAPS_READ_BACK = 0x80000;

// Loading-screen art (archive file ids).
inline constexpr uint32_t LD_ART_BAND_FRAME = 205455;
inline constexpr uint32_t LD_ART_BAND = 205453;

// Texts of the download state.
inline constexpr uint32_t LD_TEXT_NONE = 1;
inline constexpr uint32_t LD_TEXT_CONNECTING = 680;
inline constexpr uint32_t LD_TEXT_KB = 681;  // {kb, kb/s}
inline constexpr uint32_t LD_TEXT_MB = 682;  // {mb, tenths, kb/s}
inline constexpr uint32_t LD_TEXT_DECOMPRESSING = 683;
inline constexpr uint32_t LD_TEXT_DONE = 684;
inline constexpr uint32_t LD_TEXT_FAILED = 685;
inline constexpr uint32_t LD_TEXT_FILES_LEFT = 686;  // {files}
