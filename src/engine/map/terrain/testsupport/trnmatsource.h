// The source of the terrain's material data: program texts and block
// layouts, built with the shader assembler and the material-file writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> TrnMatSourceBlock(uint32_t block, uint32_t variant);
std::vector<uint8_t> TrnMatSourceProgram(uint32_t program);
// The program's assembly text (for the tests' own checks).
std::string TrnMatSourceProgramText(uint32_t program);
// A C++ initialiser list of the bytes, 16 a line.
std::string TrnMatSourceCppBytes(const std::vector<uint8_t> &bytes);
// The C++ of the held arrays: each block cut at the programs it embeds,
// a piece that stands in several blocks held once (named after its first
// block), one that differs from a held piece of its size in a few bytes held
// as those bytes, one that begins as a held piece held as the rest, the
// blocks joined from their pieces; then the programs.
struct TrnMatSourceNamed {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::string TrnMatSourceCppArrays(const std::vector<TrnMatSourceNamed> &blocks,
                                  const std::vector<TrnMatSourceNamed> &programs);
