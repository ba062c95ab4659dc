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
// The update run on the main context. It stays a stand-in: the real one
// waits for a file server for ever, and headless nothing would end that
// wait.
bool DownloadStart(bool notInstalled, bool image, bool update, uint32_t reserved, bool fqdn);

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
