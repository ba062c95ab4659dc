#pragma once
// What the demo's tests build their exchanges from: a server record read as
// words, a client message made of words, and the game server's address the
// travels name.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "ksauthdemo/authdemoplay.h"
#include "net/msg/testsupport/msgtestpeer.h"

inline std::vector<uint32_t> AuthDemoTestWords(const AuthDemoRecord &r) {
    std::vector<uint32_t> words(r.size() / 4);
    memcpy(words.data(), r.data(), words.size() * 4);
    return words;
}

inline MsgTestPeer::Message AuthDemoTestMessage(std::vector<uint32_t> words) {
    MsgTestPeer::Message m{words[0], std::vector<uint8_t>(words.size() * 4), 1};
    memcpy(m.record.data(), words.data(), m.record.size());
    return m;
}

inline ExeAddr AuthDemoTestGame() {
    ExeAddr game{};
    game.family = EXE_ADDR_FAMILY_INET;
    game.port = 0x1234;
    game.addr = 0x0100007F;
    return game;
}
