// Message-of-the-day files as the login server sends them: INI-style
// sections of "key=value" lines, as UTF-16 text with its byte-order mark or
// as 8-bit text. Values are written as given (quotes included), so tests can
// write what the parser must cope with.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ActMotdTestSection {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> keys;
};

enum class ActMotdTestEncoding { UTF16, BYTES };

// 8-bit files keep the low byte of each character (the tests write ASCII
// and Latin-1 only).
std::vector<uint8_t> ActMotdTestFile(const std::vector<ActMotdTestSection> &sections, ActMotdTestEncoding encoding);
