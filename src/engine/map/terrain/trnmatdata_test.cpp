/*
 * Checks the terrain's held material blocks and shader programs in two ways. Each entry of one
 * table is rebuilt from its source and compared byte for byte; then the programs go through the
 * bytecode reader and the blocks through the material file checks. With the dump variable set, the
 * first test also writes the rebuilt arrays out as C++ text.
 */
#include "engine/map/terrain/trnmatdata.h"

#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/grmatfile.h"
#include "engine/map/terrain/testsupport/trnmatsource.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copied into a vector so that comparisons go by content and length, not by pointer.
std::vector<uint8_t> Held(TrnMatBytes b) {
    return std::vector<uint8_t>(b.data, b.data + b.bytes);
}

// id is a block or a program number depending on the flag; programs ignore variant.
struct Named {
    const char *name;
    uint32_t id, variant;
    bool program;
};
// Plain and grey blocks appear once for each variant, shine and bumped ones once. A block or
// program missing here is neither compared with its source nor dumped.
const Named s_all[] = {
    {"s_fullPlain0", TRN_BLOCK_FULL_PLAIN, 0, false}, {"s_fullPlain1", TRN_BLOCK_FULL_PLAIN, 1, false},
    {"s_fullGrey0", TRN_BLOCK_FULL_GREY, 0, false},   {"s_fullGrey1", TRN_BLOCK_FULL_GREY, 1, false},
    {"s_fullShine", TRN_BLOCK_FULL_SHINE, 0, false},  {"s_fullBumped", TRN_BLOCK_FULL_BUMPED, 0, false},
    {"s_lowPlain0", TRN_BLOCK_LOW_PLAIN, 0, false},   {"s_lowPlain1", TRN_BLOCK_LOW_PLAIN, 1, false},
    {"s_lowGrey0", TRN_BLOCK_LOW_GREY, 0, false},     {"s_lowGrey1", TRN_BLOCK_LOW_GREY, 1, false},
    {"s_lowShine", TRN_BLOCK_LOW_SHINE, 0, false},    {"s_lowBumped", TRN_BLOCK_LOW_BUMPED, 0, false},
    {"s_p128", TRN_PROGRAM_P128, 0, true},            {"s_p72", TRN_PROGRAM_P72, 0, true},
    {"s_p28", TRN_PROGRAM_P28, 0, true},              {"s_p64", TRN_PROGRAM_P64, 0, true},
    {"s_v496", TRN_PROGRAM_V496, 0, true},            {"s_v592", TRN_PROGRAM_V592, 0, true},
};

std::vector<uint8_t> Source(const Named &n) {
    return n.program ? TrnMatSourceProgram(n.id) : TrnMatSourceBlock(n.id, n.variant);
}

std::vector<uint8_t> Held(const Named &n) {
    return Held(n.program ? TrnMatGetProgram(n.id) : TrnMatGetBlock(n.id, n.variant));
}

}  // namespace

// The constant bytes are what their source builds. KS_TRN_MAT_DUMP=<file>
// writes the arrays anew after a change of the source.
TEST(TrnMatData, HeldBytesAreRebuiltFromTheirSource) {
    // Written before the comparison, so a run that fails because the source changed still leaves
    // the new arrays behind.
    if (const char *dump = std::getenv("KS_TRN_MAT_DUMP")) {
        std::vector<TrnMatSourceNamed> blocks, programs;
        for (const Named &n : s_all)
            (n.program ? programs : blocks).push_back({n.name, Source(n)});
        std::ofstream(dump) << TrnMatSourceCppArrays(blocks, programs);
    }
    for (const Named &n : s_all)
        EXPECT_EQ(Held(n), Source(n)) << n.name;
    // The shine blocks have one version.
    EXPECT_EQ(Held(TrnMatGetBlock(TRN_BLOCK_LOW_SHINE, 1)), Held(TrnMatGetBlock(TRN_BLOCK_LOW_SHINE, 0)));
    EXPECT_NE(Held(TrnMatGetBlock(TRN_BLOCK_LOW_PLAIN, 1)), Held(TrnMatGetBlock(TRN_BLOCK_LOW_PLAIN, 0)));
}

// Every program but the bumped lookup (texm3x3pad/vspec, which the bytecode
// reader does not take) is valid bytecode of its version.
TEST(TrnMatData, ProgramsParse) {
    for (uint32_t p = 0; p < TRN_PROGRAMS; ++p) {
        const TrnMatBytes b = TrnMatGetProgram(p);
        ASSERT_EQ(b.bytes % 4, 0u);
        std::vector<uint32_t> tokens(b.bytes / 4);
        // Bytecode is read as 32-bit tokens; copying gives them the alignment that a byte array
        // need not have.
        std::memcpy(tokens.data(), b.data, b.bytes);
        DxBcProgram program;
        std::string error;
        const bool ok = DxBcParse(tokens.data(), tokens.size(), &program, &error);
        // Holds both ways: the one excepted program must be refused, so this also fails if the
        // reader starts to accept it.
        EXPECT_EQ(ok, p != TRN_PROGRAM_P64) << p << ": " << error;
        if (ok) {
            EXPECT_EQ(program.pixel, TrnMatGetProgramKind(p) == 0) << p;
        }
    }
    EXPECT_STREQ(TrnMatGetProgramConstants()[9], "grZhot");
}

TEST(TrnMatData, BlocksAreMaterialFiles) {
    for (uint32_t b = 0; b < TRN_BLOCKS; ++b) {
        // Shine and bumped blocks answer variant 1 as well, so the loop needs no exception for
        // them.
        for (uint32_t v = 0; v < 2; ++v) {
            const TrnMatBytes m = TrnMatGetBlock(b, v);
            // A fatal check, so that the header word below is not read from data too short to hold
            // it.
            ASSERT_GE(m.bytes, 8u);
            EXPECT_EQ(GrMatFileWord(m.data, 0), GR_MATFILE_MAGIC);
            EXPECT_TRUE(GrMatFileChunksValid(m.data, m.bytes)) << b;
            uint32_t bytes = 0;
            EXPECT_NE(GrMatFileFindChunk(m.data, m.bytes, GR_MATFILE_CHUNK_DX9S, &bytes), nullptr) << b;
        }
    }
}
