// Server messages as the message layer reads them off the wire, for the
// seeds of fuzz targets that feed raw server bytes: the id (u16), then each
// field: integers in their width, a fixed block whole, a string as its
// length (u16) and characters, a counted block as its count (u16) and
// elements. A structure array is sent empty.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "char/cli/testsupport/charclitestwire.h"

std::vector<uint8_t> CharTestRawRecv(const MsgRecvDef *defs, uint32_t count, uint32_t id,
                                     std::initializer_list<CharTestValue> values);
template <size_t N>
std::vector<uint8_t> CharTestRawRecv(const MsgRecvDef (&defs)[N], uint32_t id,
                                     std::initializer_list<CharTestValue> values) {
    return CharTestRawRecv(defs, uint32_t(N), id, values);
}
