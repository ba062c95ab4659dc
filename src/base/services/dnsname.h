// Host names of numbered game servers: prefix, index, sub-number and a base domain.
#pragma once
#include <cstdint>

inline constexpr uint32_t DNS_NAME_FLAG_FQDN = 0x1;      // end with '.'
inline constexpr uint32_t DNS_NAME_FLAG_SUBNUMBER = 0x2;  // always write the sub-number

// Writes "<prefix><index>[.<sub>].<base>[.]" into dest (chars characters);
// returns the characters written.
uint32_t DnsNameBuild(uint32_t dnsBase, const char16_t *prefix, uint32_t index, uint32_t subNumber,
                      uint32_t chars, char16_t *dest, uint32_t flags);
