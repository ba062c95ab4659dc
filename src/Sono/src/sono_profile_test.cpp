/*
 * Runs the profiler over real loopback sockets, with Tool playing the outside program and the
 * fixture driving the server by hand. Tool subscribes and collects packets; Step moves the test
 * clock and runs one server step in the same thread, so what arrives follows from the order of
 * calls. A new Tool needs one Step to be accepted, another for its request to be read and a third
 * before packets can reach it. The tests cover the sending rate, the dropping of bad clients and
 * the contents of a graph snapshot.
 */
#include "Sono/src/sono_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

struct Packet {
    uint32_t size, stamp;
    uint8_t type, subtype;
    std::vector<uint8_t> body;
};

uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A profiling tool's end of the connection.
class Tool {
public:
    explicit Tool(uint16_t port) { EXPECT_EQ(SonoNetConnect("127.0.0.1", port, &m_socket), SONO_RESULT_OK); }
    ~Tool() { Close(); }
    // Resets the socket, so the destructor's second call does not close a handle that may by then
    // belong to another connection.
    void Close() {
        SonoNetClose(m_socket);
        m_socket = SONO_SOCKET_NONE;
    }
    void Send(const std::vector<uint8_t> &bytes) {
        uint32_t sent = 0;
        EXPECT_EQ(SonoNetSendAll(m_socket, bytes.data(), uint32_t(bytes.size()), &sent), SONO_RESULT_OK);
    }
    void Subscribe(uint8_t type, uint8_t subtype, uint32_t interval) {
        // The request is the 12-byte header, type, subtype and a four-byte interval with the
        // lowest byte first, 18 bytes in all. Type and subtype 0 in the header mark it as a
        // request.
        std::vector<uint8_t> p(18, 0);
        p[0] = 18;
        p[12] = type;
        p[13] = subtype;
        for (int i = 0; i < 4; ++i)
            p[14 + size_t(i)] = uint8_t(interval >> (8 * i));
        Send(p);
    }
    // Every packet already sent to the tool.
    std::vector<Packet> Take() {
        std::vector<Packet> out;
        // A wait of 0 takes only what has already arrived, so the loop ends once the socket is
        // empty.
        while (SonoNetWaitReadable(m_socket, 0)) {
            uint8_t head[12];
            uint32_t got = 0;
            if (SonoNetReceiveAll(m_socket, head, 12, &got) != SONO_RESULT_OK)
                break;
            Packet p{Get32(head), Get32(head + 4), head[8], head[9], {}};
            // The announced size includes the header: a CPU packet of 24 bytes leaves a body of
            // 12.
            p.body.resize(p.size - 12);
            if (!p.body.empty() && SonoNetReceiveAll(m_socket, p.body.data(), uint32_t(p.body.size()), &got) != SONO_RESULT_OK)
                break;
            out.push_back(p);
        }
        return out;
    }

private:
    SonoSocket m_socket = SONO_SOCKET_NONE;
};

class ProfilerTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        // A free port of our own, so parallel test processes never meet.
        SonoSocket probe = SONO_SOCKET_NONE;
        // Listening on port 0 lets the platform pick a free port. The probe is closed again so
        // that the profiler can take the port, which has to be set before Init starts it.
        ASSERT_EQ(SonoNetListen(0, &probe), SONO_RESULT_OK);
        port = SonoNetLocalPort(probe);
        SonoNetClose(probe);
        SonoProfilerSetInitPort(port);
        system = Object(Create());
        // Streams served by the update: no stream thread writes the CPU
        // meters while the module reads them.
        ASSERT_EQ(system->Init(4, SONO_INIT_ENABLE_PROFILE | SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
        ASSERT_NE(SonoProfilerGet(), nullptr);
    }
    void TearDown() override {
        SonoTest::TearDown();
        EXPECT_EQ(SonoProfilerGet(), nullptr);  // the last system released it
        // The port is kept in a static variable and would otherwise carry over to the next test.
        SonoProfilerSetInitPort(0);
    }
    // One server step of 50 ms on the library's clock.
    void Step() {
        // 50000 microseconds match the 50 ms passed below. That is exactly one profiler step, so
        // no call returns early.
        now += 50000;
        SetMicroseconds(now);
        ASSERT_EQ(SonoProfilerUpdate(system, 50), SONO_RESULT_OK);
    }
    // Gives null when there are not that many clients. The pointer lasts only until a step drops
    // that client.
    ProfilerClient *Client(size_t index) {
        Profiler *p = SonoProfilerGet();
        size_t i = 0;
        for (SonoLink *l = p->clients.next; l != &p->clients; l = l->next, ++i)
            if (i == index)
                return static_cast<ProfilerClient *>(l->owner);
        return nullptr;
    }
    size_t Clients() {
        size_t n = 0;
        Profiler *p = SonoProfilerGet();
        for (SonoLink *l = p->clients.next; l != &p->clients; l = l->next)
            ++n;
        return n;
    }
    uint16_t port = 0;
    uint64_t now = 1000000;
    SonoSystem *system = nullptr;
};

TEST_F(ProfilerTest, SubscribersGetTheirPacketsNoMoreOftenThanAsked) {
    Tool tool(port);
    Step();  // accepted
    ASSERT_EQ(Clients(), 1u);
    tool.Subscribe(SONO_PROFILE_PACKET_CPU, 0, 1000);
    std::vector<Packet> cpu;
    for (int i = 0; i < 70; ++i) {  // 3.5 s of steps every 50 ms
        Step();
        for (const Packet &p : tool.Take())
            if (p.type == SONO_PROFILE_PACKET_CPU)
                cpu.push_back(p);
    }
    // The interval must be exceeded, so with steps of 50 ms packets come 1050 ms apart. In 3.5 s
    // that gives 3 or 4, depending on how soon the first one is due.
    ASSERT_GE(cpu.size(), 3u);
    ASSERT_LE(cpu.size(), 4u);
    for (size_t i = 1; i < cpu.size(); ++i)
        EXPECT_GT(cpu[i].stamp - cpu[i - 1].stamp, 1000u);
    EXPECT_EQ(cpu[0].size, 24u);
    // Interval 0 ends the subscription.
    tool.Subscribe(SONO_PROFILE_PACKET_CPU, 0, 0);
    // The module sends before the request is read, so this step may still deliver one last packet.
    // The Take below throws it away before the silence is checked.
    Step();
    tool.Take();
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_TRUE(tool.Take().empty());

    // A table of 32 pairs: the 33rd is ignored.
    for (uint8_t subtype = 1; subtype <= 33; ++subtype)
        tool.Subscribe(9, subtype, 100);
    // One step is enough for all 33 requests, since the server reads on while packets wait. The
    // ended CPU subscription has freed its entry, so all 32 are open to the new pairs.
    Step();
    ASSERT_EQ(Clients(), 1u);
    ProfilerClient *client = Client(0);
    ASSERT_NE(client, nullptr);
    int used = 0;
    bool has33 = false;
    for (const ProfilerSubscription &s : client->subscriptions) {
        used += s.type != 255;
        has33 = has33 || (s.type == 9 && s.subtype == 33);
    }
    EXPECT_EQ(used, 32);
    EXPECT_FALSE(has33);
}

TEST_F(ProfilerTest, BadOrClosedClientsAreDroppedWithoutTouchingTheOthers) {
    Tool good(port);
    Step();
    good.Subscribe(SONO_PROFILE_PACKET_CPU, 0, 10);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool close;
    } const cases[] = {
        {"size below a header", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"size past the buffer", {0x01, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"request of the wrong length", {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0}, false},
        {"closed connection", {}, true},
    };
    // The sizes break different rules: 5 is below 12, 0x14001 is 81921 and so above 16384, and 16
    // is an allowed packet size but not the 18 a subscription needs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tool bad(port);
        Step();
        ASSERT_EQ(Clients(), 2u);
        if (c.close)
            bad.Close();
        else
            bad.Send(c.bytes);
        Step();
        EXPECT_EQ(Clients(), 1u);
        // Empties the queue first, so the packets looked for below must have been sent after the
        // bad client was dropped.
        good.Take();
        Step();
        Step();
        bool got = false;
        for (const Packet &p : good.Take())
            got = got || p.type == SONO_PROFILE_PACKET_CPU;
        EXPECT_TRUE(got);  // the other client still served
    }
}

TEST_F(ProfilerTest, AGraphSnapshotListsAUnitPerOutputAndItsInputsOnce) {
    // root <- a, root <- b, a <- shared, b <- shared, shared <- leaf
    const char *names[] = {"root", "a", "b", "shared", "leaf"};
    DspUnit *units[5] = {};
    for (int i = 0; i < 5; ++i) {
        // Zeroed first, so copying one byte less than the field holds leaves the name terminated.
        DspDescription d{};
        std::strncpy(d.name, names[i], sizeof(d.name) - 1);
        ASSERT_EQ(system->CreateDsp(&d, &units[i]), SONO_RESULT_OK);
    }
    ASSERT_EQ(DspUnitAddInput(units[0], units[1], nullptr), SONO_RESULT_OK);
    ASSERT_EQ(DspUnitAddInput(units[0], units[2], nullptr), SONO_RESULT_OK);
    ASSERT_EQ(DspUnitAddInput(units[1], units[3], nullptr), SONO_RESULT_OK);
    ASSERT_EQ(DspUnitAddInput(units[2], units[3], nullptr), SONO_RESULT_OK);
    ASSERT_EQ(DspUnitAddInput(units[3], units[4], nullptr), SONO_RESULT_OK);
    ASSERT_EQ(DspGraphFlushRequests(&system->graph, true), SONO_RESULT_OK);
    uint8_t *packet = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(SonoProfileDspBuildPacket(units[0], &packet, &size), SONO_RESULT_OK);
    // The order expected from the depth-first walk: a's branch is finished before b begins. The
    // second shared has its own node, but leaf does not follow it again, which makes 6 nodes and
    // 12 + 45 * 6 = 282 bytes.
    const struct {
        const char *name;
        int32_t inputs, depth;
    } want[] = {{"root", 2, 0}, {"a", 1, 1}, {"shared", 1, 2}, {"leaf", 0, 3}, {"b", 1, 1}, {"shared", 1, 2}};
    ASSERT_EQ(size, 12u + 45u * 6u);
    EXPECT_EQ(Get32(packet), size);
    EXPECT_EQ(packet[8], SONO_PROFILE_PACKET_DSP);
    for (int i = 0; i < 6; ++i) {
        const uint8_t *node = packet + 12 + 45 * i;
        EXPECT_STREQ(reinterpret_cast<const char *>(node + 4), want[i].name) << i;
        EXPECT_EQ(int32_t(Get32(node + 36)), want[i].inputs) << i;
        EXPECT_EQ(int32_t(Get32(node + 41)), want[i].depth) << i;
    }
    SONO_FREE(packet);
    for (int i = 4; i >= 0; --i)
        units[i]->release(true);

    // The module sends the system's own graph to a subscriber.
    Tool tool(port);
    Step();
    tool.Subscribe(SONO_PROFILE_PACKET_DSP, 0, 10);
    // This step reads the subscription and the next one sends the snapshot, so both are needed
    // before looking.
    Step();
    Step();
    bool got = false;
    // The graph's size is not fixed here, so the check is for at least one node and a whole number
    // of 45-byte nodes.
    for (const Packet &p : tool.Take())
        got = got || (p.type == SONO_PROFILE_PACKET_DSP && p.size >= 12 + 45 && (p.size - 12) % 45 == 0);
    EXPECT_TRUE(got);
}

}  // namespace
