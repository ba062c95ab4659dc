// Sound scripts: compiled programs that play other sounds over time. The code
// is shared; every play runs it in a context of its own.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlrand.h"
#include "base/services/riff.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"

HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);

inline constexpr uint8_t SND_SCRIPT_RIFF_TYPE = 8;
inline constexpr uint32_t SND_SCRIPT_CHUNK_STRINGS = 1;
inline constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;
inline constexpr uint32_t SND_SCRIPT_OPCODES = 48;
inline constexpr uint32_t SND_SCRIPT_STACK = 32;
inline constexpr uint32_t SND_SCRIPT_REGISTERS = 32;
inline constexpr uint32_t SND_SCRIPT_MAX_STEPS = 499;

class CSndScriptCode : public CHandleObject {
public:
    std::vector<uint8_t> code;
    std::vector<char16_t> strings;
    std::vector<uint32_t> starts;  // offsets into strings
    std::u16string folder;
    std::u16string name;
};

class CSndScriptContext : public CHandleObject {
public:
    ~CSndScriptContext() override;
    HSndScriptCode code = nullptr;
    CSndScriptCode *codeObj = nullptr;
    SndPlayInfo child{};
    std::vector<HSound> children;
    HMusic music = nullptr;
    bool envChanged = false;
    int32_t envIndex = -1;
    uint32_t baseFlags = 0;
    uint32_t mode3d = 3;
    int32_t pc = 0;
    int32_t stack[SND_SCRIPT_STACK] = {};
    uint32_t depth = 0;
    int32_t regs[SND_SCRIPT_REGISTERS] = {};
    std::unordered_map<uint32_t, int32_t> locals;
};

// Null (logged) when the chunk file holds no code.
HSndScriptCode SndScriptBuildCode(const char16_t *fileName, HRiff riff);
CSndScriptCode *SndScriptCodeGet(HSndScriptCode code);
void SndScriptCodeClose(HSndScriptCode code);

HSndScriptContext SndScriptCreate(HSndScriptCode code, const SndVec3 *position, float distanceScale,
                                  uint32_t flags);
CSndScriptContext *SndScriptGet(HSndScriptContext context);
void SndScriptClose(HSndScriptContext context);
// Milliseconds until the next run; 0 once the script is over and nothing it
// started still plays.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptReset(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const SndVec3 *position);
void SndScriptSetVolume(HSndScriptContext context, float volume);
float SndScriptGetLevel(HSndScriptContext context);
void SndScriptSetLocal(HSndScriptContext context, uint32_t key, int32_t value);
int32_t SndScriptGetLocal(HSndScriptContext context, uint32_t key);
int32_t SndScriptGetEnvironment(HSndScriptContext context);
bool SndScriptTakeEnvironmentChanged(HSndScriptContext context);
// The operand stack of a context, bottom first (for diagnostics and tests).
std::vector<int32_t> SndScriptGetStack(HSndScriptContext context);
int32_t SndScriptGetCounter(HSndScriptContext context);

void SndScriptSeed(uint32_t seed);
