// Lookup tables of the agent view and the download and account screens:
// glows, NPC markers, effects, auras, download manifests, licence records,
// country and state names.
#pragma once
#include <cstdint>

#include "const/constids.h"
#include "engine/text/textapi.h"

inline constexpr uint32_t CONST_GLOWS = 11;
inline constexpr uint32_t CONST_NPC_BANGS = 8;
inline constexpr uint32_t CONST_AURAS = 44;
inline constexpr uint32_t CONST_MANIFESTS = 3;
inline constexpr uint32_t CONST_MANIFEST_EXTRA_FILE = 381201;
inline constexpr uint32_t CONST_TERRITORIES = 7;
inline constexpr uint32_t CONST_COUNTRIES = 196;
inline constexpr uint32_t CONST_STATES = 61;

struct ConstGlow {
    uint8_t bytes[8];
};

struct ConstNpcBang {
    uint32_t fileId;
    uint32_t fileIdAlt[2];  // the variants chosen by the character's flags 0x40 and 0x80
};

struct ConstEffect {
    uint32_t id;
    uint32_t modelFileId;
    uint32_t modelFileIdAlt;  // used for territories 5 and 6 when not 0
    uint32_t value;
};

struct ConstAura {
    uint32_t words[3];
};

// The licence agreement of a territory: its version (0: none to accept)
// and its text file in each text language.
inline constexpr uint32_t CONST_EULA_LANGUAGES = 11;
struct ConstEula {
    uint32_t territory;
    uint32_t version;
    uint32_t fileIds[CONST_EULA_LANGUAGES];
};

const ConstGlow &ConstGlowGet(uint32_t index);
const ConstNpcBang &ConstNpcBangGet(uint32_t index);
const ConstEffect &ConstEffectGet(uint32_t index);
const ConstAura &ConstAuraGet(uint32_t index);
const uint32_t *ConstManifestGet(uint32_t manifest, uint32_t *count);
uint32_t ConstManifestGetExtraFileId();
const ConstEula &ConstEulaGet(uint32_t territory);
// Null past the tables.
const char *ConstCountryGetCode(uint32_t index);
const CodedString *ConstCountryGetName(uint32_t index);
const char *ConstStateGetCode(uint32_t index);
const CodedString *ConstStateGetName(uint32_t index);
