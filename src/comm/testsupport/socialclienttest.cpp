/*
 * Puts a client protocol on a test wire for each test. SetUp makes a fresh property context
 * current before it builds the wire and the frame, and TearDown destroys those two before the old
 * context returns. Sent and SentIds share m_seen, so a message returned by one is not returned
 * again by the other.
 */
#include "comm/testsupport/socialclienttest.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtltime.h"

void SocialClientTest::SetUp() {
    m_protocol.registerMsgs();
    m_previous = PropContextGet();
    m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    wire = std::make_unique<CharTestWire>(
        std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{m_protocol.recv, m_protocol.recvCount}},
        std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{m_protocol.send, m_protocol.sendCount}});
    frame = std::make_unique<SocialTestFrame>(m_notices);
}

void SocialClientTest::TearDown() {
    frame.reset();
    wire.reset();
    PropContextSet(m_previous);
    PropContextDestroy(m_prop);
}

void SocialClientTest::Server(uint32_t id, std::initializer_list<CharTestValue> values) {
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(m_protocol.recv, m_protocol.recvCount, id, values)));
}

std::vector<SocialClientTest::Words> SocialClientTest::Sent() {
    std::vector<Words> all;
    for (const auto &m : wire->Received()) {
        Words w(m.record.size() / 4);
        memcpy(w.data(), m.record.data(), w.size() * 4);
        all.push_back(w);
    }
    // The wire hands back its whole list each time, so the first m_seen entries are skipped; min
    // keeps the start inside a shorter list.
    std::vector<Words> fresh(all.begin() + std::min(all.size(), m_seen), all.end());
    m_seen = all.size();
    return fresh;
}

SocialClientTest::Words SocialClientTest::SentIds() {
    Words ids;
    const auto all = wire->Received();
    for (size_t i = m_seen; i < all.size(); ++i)
        ids.push_back(all[i].id);
    m_seen = all.size();
    return ids;
}
