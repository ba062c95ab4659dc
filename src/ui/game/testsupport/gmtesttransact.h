// Transaction records of the service pages as the game server reads them:
// the expected records laid out by the client's own definitions, and the
// received ones with the slots past each list's count cleared (a list
// travels with its count of elements only, so the receiver's record keeps
// whatever its last record left in the rest). Header-only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestwire.h"

// Lists: 81 {id, type, gold, give count, 16 ids, gold, receive count, 16
// ids}; 84 adds a count and 16 quantity bytes after each side's ids.
inline std::vector<uint32_t> GmTestTransactUsed(std::vector<uint32_t> w) {
    auto clear = [&w](size_t countAt, size_t slotBytes, size_t elementBytes) {
        if (countAt + 1 >= w.size())
            return;
        auto *bytes = reinterpret_cast<uint8_t *>(&w[countAt + 1]);
        const size_t used = std::min<size_t>(size_t(w[countAt]) * elementBytes, slotBytes);
        const size_t room = std::min(slotBytes, (w.size() - countAt - 1) * 4);
        for (size_t i = used; i < room; ++i)
            bytes[i] = 0;
    };
    if (!w.empty() && w[0] == 81) {
        clear(3, 64, 4);
        clear(21, 64, 4);
    } else if (!w.empty() && w[0] == 84) {
        clear(3, 64, 4);
        clear(20, 16, 1);
        clear(26, 64, 4);
        clear(43, 16, 1);
    }
    return w;
}

inline std::vector<uint32_t> GmTestTransactWords(const CharTestRecord &r) {
    std::vector<uint32_t> w(r.size() / 4);
    std::memcpy(w.data(), r.data(), w.size() * 4);
    return w;
}

// The record the client sends for message `id` (81 or 84) with these fields.
inline std::vector<uint32_t> GmTestTransactEncode(uint32_t id, std::initializer_list<CharTestValue> fields) {
    return GmTestTransactWords(CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, fields));
}

// The transactions (81 and 84) among the client's messages, as the server
// reads them.
inline std::vector<std::vector<uint32_t>> GmTestTransactTake(CharTestWire &wire, size_t *seen) {
    std::vector<std::vector<uint32_t>> all;
    for (const CharTestWire::Message &m : wire.Received())
        if (m.id == 81 || m.id == 84)
            all.push_back(GmTestTransactUsed(GmTestTransactWords(m.record)));
    std::vector<std::vector<uint32_t>> fresh(all.begin() + long(std::min(all.size(), *seen)), all.end());
    *seen = all.size();
    return fresh;
}
