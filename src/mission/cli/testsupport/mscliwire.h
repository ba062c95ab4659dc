// Test support of the mission client's tables: a fresh property context on
// the context clock (moved by the test), the mission protocol over an
// in-process game connection, a frame that keeps the notifications and the
// stand-ins' records emptied.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/testsupport/charclitestwire.h"
#include "comm/testsupport/socialtest.h"

struct PropContext;

class MissionWireTest : public testing::Test {
public:
    static CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values);

protected:
    void SetUp() override;
    void TearDown() override;
    // Keeps these notifications ({id, words of its data}).
    void Listen(std::initializer_list<std::pair<uint32_t, uint32_t>> notices) {
        frame = std::make_unique<SocialTestFrame>(notices);
    }
    CharTestWire &Wire() { return *m_wire; }
    // Sends server messages; false when the client dropped the connection.
    bool Send(std::initializer_list<CharTestRecord> records);
    // Ids of the messages the client sent since the last call.
    std::vector<uint32_t> SentIds();
    std::vector<CharTestWire::Message> Sent();
    void Advance(uint32_t ms);
    // Log lines since the last call.
    std::vector<std::string> Log() { return m_wire->TakeLog(); }

    std::unique_ptr<SocialTestFrame> frame;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    std::unique_ptr<CharTestWire> m_wire;
    size_t m_seen = 0;
};
