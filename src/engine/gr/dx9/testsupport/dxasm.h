// A small assembler of shader programs for fixtures: the assembly notation
// of the bytecode (one instruction per line or between semicolons, "//"
// comments) turned into tokens. Only what fixtures use: no macros, no
// flow control.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Tokens of the program, ending with the end token; empty with a reason in
// error when the text does not parse.
std::vector<uint32_t> DxAsm(const std::string &text, std::string *error = nullptr);
