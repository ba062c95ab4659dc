// The client's start-up and shutdown: what runs before the first event
// context exists, the options record handed to the main context, the main
// context's create, exit, activation and tick handlers, and the exit
// sequence after the executive has been told to shut down.
#pragma once
#include <cstdint>

#include "engine/event/evtapi.h"

inline constexpr uint32_t CLIENT_OPTIONS_BYTES = 1140;
inline constexpr uint32_t CLIENT_EMAIL_CHARS = 256;
inline constexpr uint32_t CLIENT_PASSWORD_CHARS = 256;
inline constexpr uint32_t CLIENT_CHARACTER_CHARS = 20;
// Where the password lies in the packed record (kept out of record files).
inline constexpr uint32_t CLIENT_OPTIONS_PASSWORD_OFFSET = 540;

// The main context's create data.
struct ClientOptions {
    uint32_t flags;  // bit 0 option 16, bit 1 option 24
    uint32_t soundEax;
    uint32_t optimizeStereo;
    char16_t email[CLIENT_EMAIL_CHARS];
    uint32_t modifierKeysHeld;
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t hardware3d;
    char16_t password[CLIENT_PASSWORD_CHARS];
    char16_t characterName[CLIENT_CHARACTER_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};

// From the options and the preferences (which must be initialised).
void ClientOptionsFill(ClientOptions *options);
// The record as the create event carries it: every field little-endian.
void ClientOptionsPack(const ClientOptions &options, uint8_t out[CLIENT_OPTIONS_BYTES]);
bool ClientOptionsUnpack(const void *data, uint32_t bytes, ClientOptions *options);

// Called by the process main before and after it waits for shutdown; the
// executive must be connected first.
void ClientStartup();
// The end of start-up, once the archive is open: the playback context, or
// the preferences and the main context.
void ClientStartMainContext();
void ClientExitSequence();

// Hands the install layer its texts and registry location (once).
void ClientInstallInit();
// Whether start-up may go on (mode 0 at start-up).
bool ClientInstallCheck(uint32_t mode);
bool ClientIsInstalledCopy();

// The main context's create handler (payload: the create event's time
// record, then the packed options).
void ClientCreateHandler(const EventInfo *info, const void *data);

// A procedure the main context also runs on each tick, after the client's
// own tick work, on the context's thread (null: none). For programs that
// play the client without a person at the keys; set before start-up.
void ClientSetTickHook(EventHandler hook);

// Connects the event scheduler to the executive's workers, shutdown, sleep
// and clocks.
void ClientConnectExecutive();
