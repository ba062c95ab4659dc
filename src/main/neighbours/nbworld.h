// Stand-ins for the world client libraries and game constants (subsystem 5),
// the agent and character client (subsystem 4), models (10), composite
// appearance (13) and the game screen (18).
#pragma once
#include <cstdint>

#include "main/neighbours/nbrecord.h"

inline constexpr uint32_t KEYS = 117;
inline constexpr uint32_t CONST_ENCRYPTED_TEXT_COUNT = 100298;

// World client libraries and game constants.
const uint8_t *ConstGetEncryptedTextIds();
const uint32_t *ConstKeyGetDefaultBindings();
bool LangIsTextLanguageValid(uint32_t language);
void DownloadSetEnabled(uint32_t flag);
bool DownloadStartup();
bool DownloadStart(bool notInstalled, bool image, bool update, uint32_t reserved, bool fqdn);
void DownloadCloseSplash();
void DownloadShutdown();
// Whether DownloadStartup opened the data archive, and the archive file
// operations the archive stand-in offers while it is open.
bool DownloadArchiveIsOpen();
// Where DownloadStartup keeps the archive: "Ks.dat" in the current folder
// when it is writable, else in the user data folder.
void NbArchivePath(char16_t *path, uint32_t chars);

// The character client.
void CharCliSendCharPrefs(uint32_t bytes, const void *data);

// Models and composite appearance.
void ModelSetStartFlag(uint32_t value);
void ModelDisableImpostors(bool push);
void ModelDisableLod(bool push);
void ModelReleaseCaches();
void CompositePrepareData();
void CompositeReleaseCaches();

// Game screen: the client/stored value pairs of the value preferences 0 and
// 16-18.
struct PrefMappingPair {
    uint32_t clientValue;
    uint32_t storedValue;
};
void UiGetPrefMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count);

// The download splash's choice: 0 run the installed program, 1 go on with
// this copy, 2 remove the installation, 3 stop.
uint32_t DownloadSplashAsk(const char16_t *installedPath, bool uninstall, uint32_t mode);
