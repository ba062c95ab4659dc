// The client's command-line options: flags (ids 0-38), strings (39-50) and
// values (51-54), read once from the command line and then by id everywhere.
#pragma once
#include <cstdint>

inline constexpr uint32_t PARAM_FLAG_FIRST = 0;
inline constexpr uint32_t PARAM_STRING_FIRST = 39;
inline constexpr uint32_t PARAM_VALUE_FIRST = 51;
inline constexpr uint32_t PARAM_FLAG_COUNT = 39;
inline constexpr uint32_t PARAM_STRING_COUNT = 12;
inline constexpr uint32_t PARAM_VALUE_COUNT = 4;
inline constexpr uint32_t PARAM_STRING_CHARS = 260;

enum ParamId : uint32_t {
    // flags
    PARAM_BMP = 1,
    PARAM_DIAG = 3,
    PARAM_DSOUND = 4,
    PARAM_IMAGE = 5,
    PARAM_DX8 = 6,
    PARAM_NOFQDN = 8,
    PARAM_FQDN = 9,
    PARAM_LOCAL_SERVERS = 11,
    PARAM_LODFULL = 12,
    PARAM_MUTE = 15,
    PARAM_NOSHADERS = 18,
    PARAM_NOSOUND = 19,
    PARAM_NOUI = 20,
    PARAM_OLDFOV = 21,
    PARAM_PERF = 22,
    PARAM_OLDAUTH = 23,
    PARAM_MCE = 25,
    PARAM_REPAIR = 26,
    PARAM_RESETMAP = 27,
    PARAM_SNDASIO = 28,
    PARAM_SNDFASTBUF = 29,
    PARAM_SNDWINMM = 30,
    PARAM_UNINSTALL = 33,
    PARAM_UPDATE = 34,
    PARAM_NEWAUTH = 35,
    PARAM_WINDOWED = 36,
    PARAM_PREFRESETLOCAL = 37,
    PARAM_EXIT = 38,
    // strings
    PARAM_AUTHSRV = 40,
    PARAM_CHARACTER = 41,
    PARAM_EMAIL = 42,
    PARAM_MAP = 43,
    PARAM_PASSWORD = 45,
    PARAM_PLAYBACK_FILE = 46,
    PARAM_PORTALDLL = 48,
    PARAM_PORTAL = 49,
    PARAM_RECORD_FILE = 50,
    // values
    PARAM_PORT = 51,
    PARAM_FPS = 53,
};

// Parses the process command line once; later calls do nothing. Unknown and
// malformed options are reported on stderr and otherwise ignored.
void ParamParseCommandLine();
// As ParamParseCommandLine, over the given text (no program word).
void ParamParseCommandLineText(const char16_t *cmdLine);

uintptr_t ParamGetFlag(uint32_t id);
const char16_t *ParamGetString(uint32_t id);
uint32_t ParamGetValue(uint32_t id);
bool ParamSetFlag(uint32_t id, uintptr_t value);
bool ParamSetString(uint32_t id, const char16_t *text);

// Clears every option and the parsed marker (tests and restarts of the parser).
void ParamReset();
