/*
 * Exercises the TCP client sockets over loopback against real kernel sockets. A Listener supplies
 * the port and peer descriptor, and each connect passes a Recorder's address as its parameter.
 * Notify, called on the socket thread, finds that Recorder and appends an Event under its mutex,
 * while the test thread sleeps on the condition variable until the expected events are in. A test
 * must therefore wait for the connected event before it uses the recorded socket, and it waits for
 * the disconnect before destroying that socket. Timing differs between runs, so where reads can be
 * split differently the tests compare joined bytes or the last code.
 */
#include "base/os/exe/exesock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One notification as copied by Notify. The meaning of param depends on the code: the first
// initial byte for a connect result, the writer's own word for a finished write, and 0 otherwise.
// Only reads fill data.
struct Event {
    uint32_t code;
    std::string data;
    int error;
    uintptr_t param;
};

// Records every notification of the sockets that carry it as param.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Event> events;
    // Notify sets this before it pushes the connected event, so a test that has waited for that
    // event may use the pointer.
    ExeSocket *sock = nullptr;
    uint32_t consumeLimit = 0xFFFFFFFF;  // bytes consumed per read notification
    int answerConnect = 1;
    uint32_t readBytes = 0;  // raised read size set at connect (0: left as is)

    // Here count is the total since the Recorder was made, not the number still to come. Events
    // that arrived before the call count too, because the predicate is tested before sleeping. The
    // result is false after 10 seconds.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    }
    // Suits tests where the number of reads in between is unknown. It looks at the newest event,
    // so a matching event followed by another one does not satisfy it.
    bool WaitForLast(uint32_t code) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10),
                           [&] { return !events.empty() && events.back().code == code; });
    }
    std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint32_t> codes;
        for (auto &e : events)
            codes.push_back(e.code);
        return codes;
    }
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (auto &e : events) {
            if (e.code == EXE_SOCK_NOTIFY_READ)
                all += e.data;
        }
        return all;
    }
};

// The socket thread lets go of a record just after its last notification; the
// executive's exit check must not race it, so wait for every test's sockets.
class SocketsSettle : public testing::Environment {
public:
    void TearDown() override {
        // Polls 500 times at 10 ms, so a socket that never lets go delays the exit by about 5
        // seconds instead of hanging it.
        for (int i = 0; i < 500 && ExeSocketHasNotifyProcs(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};
// The variable exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest owns the object afterwards and deletes it.
const testing::Environment *const s_settle = testing::AddGlobalTestEnvironment(new SocketsSettle);

// The connect record is the one place that carries the Recorder's address, so it is saved in the
// user word there. Reads, finished writes and disconnects find it again through that word.
int Notify(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    Recorder *rec = nullptr;
    Event ev{code, {}, 0, 0};
    int result = 1;
    if (code == EXE_SOCK_NOTIFY_CONNECT_FAILED || code == EXE_SOCK_NOTIFY_CONNECTED) {
        auto *cr = static_cast<ExeSocketConnectRecord *>(record);
        rec = reinterpret_cast<Recorder *>(cr->param);
        *userWord = cr->param;
        ev.error = cr->error;
        ev.param = cr->firstByte;
        if (code == EXE_SOCK_NOTIFY_CONNECTED) {
            rec->sock = sock;
            // The read size has to be raised from within one of the socket's own notifications,
            // and this is the first, so it applies before any data is read.
            if (rec->readBytes)
                ExeSocketSetReadBytes(sock, rec->readBytes);
            EXPECT_EQ(cr->peer.family, EXE_ADDR_FAMILY_INET);
            result = rec->answerConnect;
        }
    } else {
        rec = reinterpret_cast<Recorder *>(*userWord);
        if (code == EXE_SOCK_NOTIFY_READ) {
            auto *dr = static_cast<ExeSocketDataRecord *>(record);
            ev.data.assign(reinterpret_cast<const char *>(dr->data), dr->bytes);
            // Only the consumed part is recorded, since the rest is delivered again and would
            // otherwise appear twice in Received. With a limit of 1 and "bcd" on offer, the event
            // holds "b", consumed is 1 and "cd" stays with the socket.
            uint32_t take = dr->bytes < rec->consumeLimit ? dr->bytes : rec->consumeLimit;
            ev.data.resize(take);
            dr->consumed = take;
        } else if (code == EXE_SOCK_NOTIFY_WRITE_DONE) {
            ev.param = static_cast<ExeSocketWriteRecord *>(record)->param;
        }
    }
    // The record has been copied into ev by now, so the test thread reads its own copy and the
    // lock covers just the append.
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->events.push_back(ev);
    rec->cv.notify_all();
    return result;
}

struct Listener {
    int fd = -1;
    uint16_t port = 0;
    explicit Listener(int backlog = 16) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        // The bind used port 0, which lets the kernel pick a free port. Reading the address back
        // is how the test learns which one it got.
        socklen_t len = sizeof(sa);
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        port = ntohs(sa.sin_port);
        if (backlog >= 0)  // bound only: connects are refused, the port stays ours
            listen(fd, backlog);
    }
    ~Listener() {
        if (fd >= 0)
            close(fd);
    }
    int Accept() { return accept(fd, nullptr, nullptr); }
    // Port and address are in network byte order, as in a sockaddr_in.
    ExeAddr Addr() const {
        ExeAddr a{};
        a.family = EXE_ADDR_FAMILY_INET;
        a.port = htons(port);
        a.addr = htonl(INADDR_LOOPBACK);
        return a;
    }
};

// Connects a recorded socket with the given buffer sizes to the listener;
// the peer's descriptor, or -1 when the connection is not reported.
int ConnectRecorded(Listener &listener, Recorder *rec, uint32_t bufferBytes) {
    ExeAddr addr = listener.Addr();
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(rec), nullptr, 0, bufferBytes, bufferBytes);
    // Blocks until the kernel has completed the handshake. The wait that follows is for the socket
    // thread to report it, after which rec->sock can be used.
    int peer = listener.Accept();
    return rec->WaitFor(1) ? peer : -1;
}

// Returns fewer bytes when the peer closes or recv fails, which the caller sees as a mismatch. It
// never asks for more than is still missing, so later bytes stay in the socket.
std::string ReadExactly(int fd, size_t bytes) {
    std::string out;
    char buf[65536];
    while (out.size() < bytes) {
        ssize_t n = recv(fd, buf, std::min(sizeof(buf), bytes - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

TEST(ExeSock, DataWrittenBeforeConnectGoesOutAfterItInOrder) {
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder rec;
    uint32_t id = 0;
    int err = ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), "hello", 5, 65535, 65535);
    // A loopback connect may complete at once or be left pending, and both are normal here.
    EXPECT_TRUE(err == 0 || err == EXE_SOCK_EWOULDBLOCK);
    EXPECT_NE(id, 0u);
    int peer = listener.Accept();
    ASSERT_TRUE(rec.WaitFor(1));
    ASSERT_EQ(rec.Codes()[0], EXE_SOCK_NOTIFY_CONNECTED);
    EXPECT_EQ(rec.events[0].param, uint32_t('h'));
    // The initial "hello" must stay ahead of this write, even if it is still queued. The peer then
    // reads 5 + 6 = 11 bytes in that order.
    EXPECT_EQ(ExeSocketWrite(rec.sock, " world", 6), 1);
    EXPECT_EQ(ReadExactly(peer, 11), "hello world");

    send(peer, "abc", 3, 0);
    ASSERT_TRUE(rec.WaitFor(2));
    close(peer);
    ASSERT_TRUE(rec.WaitFor(3));
    // Connected, read, disconnected: the close is reported after the data that came before it.
    EXPECT_EQ(rec.Codes(), (std::vector<uint32_t>{1, 4, 2}));
    EXPECT_EQ(rec.Received(), "abc");
    EXPECT_EQ(ExeSocketWrite(rec.sock, "x", 1), 0);  // disconnected: dropped
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, PartlyConsumedBytesComeBackWithNewOnes) {
    Listener listener;
    Recorder rec;
    rec.consumeLimit = 1;
    int peer = ConnectRecorded(listener, &rec, 0);
    ASSERT_GE(peer, 0);
    send(peer, "ab", 2, 0);
    // Event 1 is the connect and event 2 the read of "ab", of which one byte is taken. Waiting
    // here makes sure that "b" is already left over when "cd" is sent.
    ASSERT_TRUE(rec.WaitFor(2));
    send(peer, "cd", 2, 0);
    ASSERT_TRUE(rec.WaitFor(3));
    {
        std::lock_guard<std::mutex> lock(rec.mutex);
        EXPECT_EQ(rec.events[1].data, "a");
        EXPECT_EQ(rec.events[2].data, "b");  // consumed 1 of "bcd"
    }
    ExeSocketDisconnect(rec.sock, true);
    // Further reads of "cd" may precede the disconnect.
    EXPECT_TRUE(rec.WaitForLast(EXE_SOCK_NOTIFY_DISCONNECTED));
    close(peer);
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, RefusedConnectReportsCodeZero) {
    // A bound socket that never listens refuses connects and keeps the port
    // from being taken by another test meanwhile.
    Listener closed(-1);
    uint16_t port = closed.port;
    ExeAddr addr{};
    addr.family = EXE_ADDR_FAMILY_INET;
    addr.port = htons(port);
    addr.addr = htonl(INADDR_LOOPBACK);
    Recorder rec;
    uint32_t id = 0;
    int err = ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), nullptr, 0, 0, 0);
    if (err == EXE_SOCK_ECONNREFUSED)
        return;  // refused at once: no socket remains, no notification
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.Codes(), std::vector<uint32_t>{EXE_SOCK_NOTIFY_CONNECT_FAILED});
    // The asynchronous path delivers the Winsock number, not the errno value.
    EXPECT_EQ(rec.events[0].error, EXE_SOCK_ECONNREFUSED);
}

TEST(ExeSock, WriteCompletionPrecedesDisconnectAndLargeWritesQueue) {
    // The peer never accepts: the connection completes in the backlog and the
    // kernel buffers fill, so most of a large write waits in the send queue.
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder rec;
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), nullptr, 0, 4096, 4096);
    ASSERT_TRUE(rec.WaitFor(1));
    ASSERT_EQ(rec.Codes()[0], EXE_SOCK_NOTIFY_CONNECTED);
    // 4 MiB is half of EXE_SOCK_SEND_QUEUE_MAX, so the write is accepted although nobody reads it.
    std::string big(4 << 20, 'z');
    EXPECT_EQ(ExeSocketWriteNotify(rec.sock, big.data(), uint32_t(big.size()), 77), 1);
    ExeSocketDisconnect(rec.sock, true);
    ASSERT_TRUE(rec.WaitFor(3));
    // The completion arrives although the peer has read nothing, so code 5 says that the socket is
    // done with the buffer, not that the data was delivered.
    EXPECT_EQ(rec.Codes(), (std::vector<uint32_t>{1, 5, 2}));
    EXPECT_EQ(rec.events[1].param, 77u);
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, LargeWriteArrivesWholeAndInOrder) {
    Listener listener;
    Recorder rec;
    int peer = ConnectRecorded(listener, &rec, 8192);
    ASSERT_GE(peer, 0);
    std::string big(1u << 20, 0);
    // The i / 4096 term shifts the pattern by one letter per 4096 bytes, so a lost or swapped
    // block shows up. At i = 4096 the sum is 28672 + 1, which gives 21 modulo 26, the letter 'v';
    // without the shift it would be 'u'.
    for (uint32_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7 + i / 4096) % 26);
    std::string got;
    // Drains the peer while this thread writes, so the queued rest can go out as the kernel
    // buffers empty.
    std::thread reader([&] { got = ReadExactly(peer, big.size()); });
    // Two writes from this thread; the second lands behind the queued rest of the first.
    EXPECT_EQ(ExeSocketWrite(rec.sock, big.data(), uint32_t(big.size() / 2)), 1);
    EXPECT_EQ(ExeSocketWrite(rec.sock, big.data() + big.size() / 2, uint32_t(big.size() - big.size() / 2)), 1);
    reader.join();
    EXPECT_TRUE(got == big);
    close(peer);
    // The peer sent nothing, so the second event is the disconnect.
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.Codes().back(), EXE_SOCK_NOTIFY_DISCONNECTED);
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, ReadSizeBoundsEachNotification) {
    // Bytes wait while reads are paused, so the first read after resuming
    // takes as many as one notification may carry.
    struct Case {
        uint32_t raise;
        uint32_t largest;
    };
    // Raising to 0 or 100 leaves the default of 2920, because a smaller request does not lower it.
    // 20000 is taken as given, and 1 MiB is cut to the 64 KiB maximum.
    const Case cases[] = {
        {0, EXE_SOCK_RECV_BUFFER_BYTES},
        {100, EXE_SOCK_RECV_BUFFER_BYTES},
        {20000, 20000},
        {EXE_SOCK_RECV_BUFFER_MAX, EXE_SOCK_RECV_BUFFER_MAX},
        {1u << 20, EXE_SOCK_RECV_BUFFER_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raise);
        Listener listener;
        Recorder rec;
        rec.readBytes = c.raise;
        int peer = ConnectRecorded(listener, &rec, 0);
        ASSERT_GE(peer, 0);
        ExeSocketPauseRead(rec.sock, true);
        // 80000 bytes exceed the largest limit of 65536, so every case can fill at least one
        // notification. With 20000 they make four full reads; with 65536, one full read and one of
        // 14464.
        std::string sent(80000, 0);
        for (uint32_t i = 0; i < sent.size(); ++i)
            sent[i] = char('a' + (i * 13 + i / 1000) % 26);
        ASSERT_EQ(send(peer, sent.data(), sent.size(), 0), ssize_t(sent.size()));
        ExeSocketPauseRead(rec.sock, false);
        // The peer closes right behind its data. The bytes still waiting must all be delivered
        // before the disconnect is reported.
        close(peer);
        ASSERT_TRUE(rec.WaitForLast(EXE_SOCK_NOTIFY_DISCONNECTED));
        EXPECT_TRUE(rec.Received() == sent);
        size_t largest = 0;
        for (const Event &e : rec.events)
            largest = std::max(largest, e.data.size());
        EXPECT_EQ(largest, c.largest);
        ExeSocketDestroy(rec.sock);
    }
}

TEST(ExeSock, ReadsArriveWhileWritesStillWait) {
    // The peer sends but never reads, so the initial data stays queued.
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder rec;
    std::string big(2 << 20, 'q');
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), big.data(), uint32_t(big.size()),
                   4096, 4096);
    int peer = listener.Accept();
    send(peer, "ping", 4, 0);
    // The read must be reported although the 2 MiB of initial data cannot drain, so waiting for
    // writability must not keep the socket from reading.
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.Codes(), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(rec.Received(), "ping");
    // Unread data is still in the peer's receive buffer, so Linux answers this close with a reset
    // rather than an orderly end. It must be reported as a disconnect all the same.
    close(peer);
    ASSERT_TRUE(rec.WaitForLast(EXE_SOCK_NOTIFY_DISCONNECTED));
    ExeSocketDestroy(rec.sock);
}

// A paused socket reads nothing, so the sending peer is held back by TCP;
// resuming delivers everything in order.
TEST(ExeSock, PausedReadsHoldThePeerBackUntilResumed) {
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder rec;
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), nullptr, 0, 8192, 8192);
    int peer = listener.Accept();
    int small = 8192;
    // A small send buffer on the peer's side makes the loop below fill up sooner.
    setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ASSERT_TRUE(rec.WaitFor(1));
    ExeSocketPauseRead(rec.sock, true);
    // The peer's writes stop being taken once both kernels' buffers are full.
    std::string sent;
    char chunk[4096];
    for (;;) {
        // Each letter depends on its position in the whole stream, so a short send does no harm.
        // If 1000 bytes were taken, the next chunk starts with 1000 modulo 23 = 11, the letter
        // 'l'.
        for (size_t i = 0; i < sizeof(chunk); ++i)
            chunk[i] = char('a' + (sent.size() + i) % 23);
        // MSG_DONTWAIT makes a full buffer return -1 instead of blocking, which is how the loop
        // ends.
        ssize_t n = send(peer, chunk, sizeof(chunk), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent.append(chunk, size_t(n));
        ASSERT_LT(sent.size(), 8u << 20) << "the paused socket kept reading";
    }
    EXPECT_EQ(rec.Codes(), std::vector<uint32_t>{EXE_SOCK_NOTIFY_CONNECTED});
    ExeSocketPauseRead(rec.sock, false);
    std::unique_lock<std::mutex> lock(rec.mutex);
    // Counts bytes rather than events, since how the data is split into reads is not fixed.
    ASSERT_TRUE(rec.cv.wait_for(lock, std::chrono::seconds(10), [&] {
        size_t got = 0;
        for (auto &e : rec.events)
            got += e.data.size();
        return got == sent.size();
    }));
    // Received takes the same mutex, which is not recursive, so calling it with the lock held
    // would deadlock.
    lock.unlock();
    EXPECT_TRUE(rec.Received() == sent);
    // A peer that ends the connection is reported while reads are paused.
    ExeSocketPauseRead(rec.sock, true);
    close(peer);
    ASSERT_TRUE(rec.WaitForLast(EXE_SOCK_NOTIFY_DISCONNECTED));
    ExeSocketDestroy(rec.sock);
}

// A peer that never reads cannot make the send queue grow without bound.
TEST(ExeSock, UnsentBytesPastTheCapDropTheConnection) {
    Listener listener;
    Recorder rec;
    int peer = ConnectRecorded(listener, &rec, 4096);
    ASSERT_GE(peer, 0);
    std::string chunk(1 << 20, 'w');
    uint64_t written = 0;
    // The loop ends at the first refused write. The 64 MiB bound just keeps a missing cap from
    // looping forever.
    while (ExeSocketWrite(rec.sock, chunk.data(), uint32_t(chunk.size())))
        ASSERT_LT(written += chunk.size(), 64u << 20) << "writes were never refused";
    // The kernel buffers take some bytes as well, so the exact total varies. The lower bound is 8
    // MiB less one chunk, or 7 MiB, because a write is refused once it would pass the cap.
    EXPECT_GE(written, uint64_t(EXE_SOCK_SEND_QUEUE_MAX) - chunk.size());
    ASSERT_TRUE(rec.WaitForLast(EXE_SOCK_NOTIFY_DISCONNECTED));
    EXPECT_EQ(ExeSocketWrite(rec.sock, "x", 1), 0);
    close(peer);
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, AbortPendingConnectReportsCodeZero) {
    // A full accept queue leaves further connects pending.
    Listener listener(0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(listener.port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        fillers.push_back(fd);
    }
    // The queue is full once the first filler's handshake has completed.
    pollfd first{fillers[0], POLLOUT, 0};
    // A non-blocking connect reports its completion as writability.
    ASSERT_EQ(poll(&first, 1, 10000), 1);
    ExeAddr addr = listener.Addr();
    Recorder rec;
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), nullptr, 0, 0, 0);
    ExeSocketAbortConnect(Notify, id);
    ASSERT_TRUE(rec.WaitFor(1));
    std::vector<uint32_t> codes = rec.Codes();
    // Whether the connect is still pending when the abort comes is up to the kernel, so both
    // outcomes are accepted. An aborted connect reports EXE_SOCK_ENOTCONN.
    if (codes[0] == EXE_SOCK_NOTIFY_CONNECTED) {
        // The kernel took the connection before the abort: it stays connected.
        ExeSocketDisconnect(rec.sock, true);
        rec.WaitFor(2);
        ExeSocketDestroy(rec.sock);
    } else {
        EXPECT_EQ(codes[0], EXE_SOCK_NOTIFY_CONNECT_FAILED);
        EXPECT_EQ(rec.events[0].error, EXE_SOCK_ENOTCONN);
    }
    for (int fd : fillers)
        close(fd);
}

TEST(ExeSock, ConnectAnsweredWithZeroEndsInDisconnect) {
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder rec;
    rec.answerConnect = 0;
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, Notify, reinterpret_cast<uintptr_t>(&rec), nullptr, 0, 0, 0);
    ASSERT_TRUE(rec.WaitFor(2));
    // Refusing the connection from the procedure still produces a disconnect notification, and the
    // socket remains to be destroyed by its owner.
    EXPECT_EQ(rec.Codes(), (std::vector<uint32_t>{1, 2}));
    ExeSocketDestroy(rec.sock);
}

TEST(ExeSock, IdsSkipZeroAndMessagesDiffer) {
    Listener listener;
    ExeAddr addr = listener.Addr();
    Recorder a, b;
    // The id after 0xFFFFFFFF would wrap to 0, which ExeSocketAbortConnect reads as every socket
    // of a procedure. It must be skipped, so the second socket gets 1.
    ExeSocketSetNextId(0xFFFFFFFF);
    uint32_t ida = 0, idb = 0;
    ExeSocketConnect(&ida, &addr, Notify, reinterpret_cast<uintptr_t>(&a), nullptr, 0, 0, 0);
    ExeSocketConnect(&idb, &addr, Notify, reinterpret_cast<uintptr_t>(&b), nullptr, 0, 0, 0);
    EXPECT_EQ(ida, 0xFFFFFFFFu);
    EXPECT_EQ(idb, 1u);
    ASSERT_TRUE(a.WaitFor(1));
    ASSERT_TRUE(b.WaitFor(1));
    EXPECT_NE(ExeSocketGetMessage(a.sock), ExeSocketGetMessage(b.sock));
    // 0x8000 to 0xBFFF is the range Windows reserves for an application's own messages.
    EXPECT_GE(ExeSocketGetMessage(a.sock), 0x8000u);
    EXPECT_LT(ExeSocketGetMessage(a.sock), 0xC000u);
    for (Recorder *r : {&a, &b}) {
        ExeSocketDisconnect(r->sock, true);
        ASSERT_TRUE(r->WaitFor(2));
        ExeSocketDestroy(r->sock);
    }
    ExeSocketSetNextId(1000);
}

TEST(ExeSock, ErrnoMapsToWinsockNumbers) {
    EXPECT_EQ(ExeSocketErrorFromErrno(ECONNREFUSED), 10061);
    // A connect in progress is reported as EXE_SOCK_EWOULDBLOCK (10035), the code callers expect
    // as the normal case, and not as EXE_SOCK_EINPROGRESS (10036).
    EXPECT_EQ(ExeSocketErrorFromErrno(EINPROGRESS), 10035);
    EXPECT_EQ(ExeSocketErrorFromErrno(ENOTCONN), 10057);
    EXPECT_EQ(ExeSocketErrorFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(ExeSocketErrorFromErrno(ETIMEDOUT), 10060);
}

}  // namespace
