// Command-line parser: named options after "-" or "/" (flags, numbers,
// strings), positional arguments, values in the same word or the next one,
// several flags in one word, and "@file" response files.
#pragma once
#include <cstdint>

// Argument definition flags. Bits 0-7 pick named vs positional.
inline constexpr uint32_t CMD_ARG_NAMED = 0x00;
inline constexpr uint32_t CMD_ARG_REQUIRED = 0x02;  // any other non-zero: optional positional
inline constexpr uint32_t CMD_ARG_KIND_MASK = 0xFF;

inline constexpr uint32_t CMD_TYPE_MASK = 0xFF00;
inline constexpr uint32_t CMD_TYPE_FLAG = 0x000;
inline constexpr uint32_t CMD_TYPE_FLOAT = 0x100;
inline constexpr uint32_t CMD_TYPE_INT = 0x200;
inline constexpr uint32_t CMD_TYPE_STRING = 0x300;
inline constexpr uint32_t CMD_TYPE_UNSIGNED = 0x400;

inline constexpr uint32_t CMD_FLAG_DEFAULT_ON = 0x20000;
inline constexpr uint32_t CMD_FLAG_CASE_SENSITIVE = 0x1000000;

struct CmdArgDef {
    uint32_t flags;
    const char16_t *name;  // without the dash; null for positional arguments
    uint32_t id;
};

// Error codes handed to the error procedure.
enum CmdError : uint32_t {
    CMD_ERROR_INVALID_ARGUMENT = 0,  // "Invalid argument: %s"
    CMD_ERROR_INVALID_FILE = 1,      // "Invalid file: %s"
    CMD_ERROR_INVALID_VALUE = 2,     // "Argument %s invalid value: %s"
    CMD_ERROR_TOO_FEW = 3,           // "Too few arguments"
    CMD_ERROR_TOO_MANY = 4,          // "Too many arguments: %s"
};

struct CmdParser;
using HCmdParser = CmdParser *;

// Returns non-zero when it takes a word no positional argument takes.
using CmdExtraArgProc = int (*)(const char16_t *word, void *userData);
using CmdErrorProc = void (*)(const char16_t *message, uint32_t code, const char16_t *arg1,
                              const char16_t *arg2, void *userData);

HCmdParser CmdParserCreate(const CmdArgDef *defs, uint32_t count);
// A null command line parses the process's own command line, program word skipped.
// Returns 1 on success, 0 on a structural error (bad response file, too few or
// too many arguments).
int CmdParserParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc,
                   const char16_t *cmdLine, void *userData);
// The value word: flag 0/1, float bits, integer, or a pointer to the string.
uintptr_t CmdParserGetValue(HCmdParser parser, uint32_t id);
float CmdParserGetFloat(HCmdParser parser, uint32_t id);
const char16_t *CmdParserGetString(HCmdParser parser, uint32_t id);
// Whether the argument appeared on the parsed command line.
bool CmdParserIsGiven(HCmdParser parser, uint32_t id);
void CmdParserClose(HCmdParser parser);

// The process's command line as one wide string (words quoted where needed);
// built from the arguments the process was started with.
const char16_t *CmdGetProcessCommandLine();
