// The terrain's own material data: the embedded material blocks of its
// chunk materials and the programs of the hand-built ones, held as constant
// bytes (their source is rebuilt and compared by the tests).
#pragma once
#include <cstdint>

enum TrnMatBlockId : uint32_t {
    TRN_BLOCK_FULL_PLAIN,
    TRN_BLOCK_FULL_GREY,  // display mode 4
    TRN_BLOCK_FULL_SHINE,
    TRN_BLOCK_FULL_BUMPED,
    TRN_BLOCK_LOW_PLAIN,
    TRN_BLOCK_LOW_GREY,
    TRN_BLOCK_LOW_SHINE,
    TRN_BLOCK_LOW_BUMPED,
    TRN_BLOCKS
};

enum TrnMatProgramId : uint32_t {
    TRN_PROGRAM_P128,  // tile blend, lit and shadowed colours by the light map
    TRN_PROGRAM_P72,   // colour texture, the same light choice
    TRN_PROGRAM_P28,   // environment times shine
    TRN_PROGRAM_P64,   // bumped environment times shine
    TRN_PROGRAM_V496,  // shine
    TRN_PROGRAM_V592,  // bumped shine
    TRN_PROGRAMS
};
inline constexpr uint32_t TRN_PROGRAM_CONSTANT_COUNT = 15;

struct TrnMatBytes {
    const uint8_t *data;
    uint32_t bytes;
};

// Variant 1 selects the second version of the plain and grey blocks (the
// lit colour doubled); the shine blocks have one version.
TrnMatBytes TrnMatGetBlock(uint32_t block, uint32_t variant);
TrnMatBytes TrnMatGetProgram(uint32_t program);
// Kind of GrMaterialProgramCreate: 0 pixel, 1 vertex.
uint32_t TrnMatGetProgramKind(uint32_t program);
// The named constants of every hand-built program, registers c0 to c14.
const char *const *TrnMatGetProgramConstants();
