// The private half of the credential key (tests only): turns a 256-byte
// block back into the UTF-8 text it carries.
#pragma once
#include <cstdint>
#include <string>

// A plain RSAES-OAEP-SHA1 decoder; empty string on any decoding error.
std::string QrlTestDecrypt(const uint8_t cipher[256]);
