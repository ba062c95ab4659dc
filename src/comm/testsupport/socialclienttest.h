// The fixture of the social and trade client tests: the client's protocol on
// a test wire, the interactive property context, a fixed clock and a frame
// that keeps the notices the test names.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/testsupport/socialtest.h"
#include "net/msg/msgchannel.h"

struct SocialClientProtocol {
    void (*registerMsgs)();
    const MsgRecvDef *recv;
    uint32_t recvCount;
    const MsgSendDef *send;
    uint32_t sendCount;
};

class SocialClientTest : public testing::Test {
protected:
    using Words = std::vector<uint32_t>;
    using Notices = std::vector<SocialNotice>;

    // `notices`: pairs of {notification id, words of its data to keep}.
    SocialClientTest(const SocialClientProtocol &protocol, std::initializer_list<std::pair<uint32_t, uint32_t>> notices)
        : m_protocol(protocol), m_notices(notices) {}
    void SetUp() override;
    void TearDown() override;

    // One record from the server.
    void Server(uint32_t id, std::initializer_list<CharTestValue> values);
    // The client's messages since the last call (of this or SentIds), as
    // words, id first.
    std::vector<Words> Sent();
    // Their ids alone.
    Words SentIds();

    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<SocialTestFrame> frame;

private:
    SocialClientProtocol m_protocol;
    std::vector<std::pair<uint32_t, uint32_t>> m_notices;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    size_t m_seen = 0;
};
