// Our digests, stream cipher and modular power beside OpenSSL's on the same
// inputs, and messages per second through an encrypted connection on loopback.
#include <benchmark/benchmark.h>

#include <openssl/bn.h>
#include <openssl/sha.h>

// The low-level RC4 calls are deprecated in OpenSSL 3 but need no provider.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrc4.h"
#include "base/os/exe/exesock.h"
#include "base/services/bignum.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

// Times the project's SHA-1, SHA-256, RC4 and modular power next to OpenSSL's on identical
// generated bytes, then times messages over a real encrypted loopback connection. The paired
// benchmarks share sizes and operands, and the modular power also checks its result against
// OpenSSL once the timing is over. For the message runs, a LivePair connects a client to a test
// peer; socket events feed the connection, which dispatches decoded messages to a counter, and the
// benchmark waits on that counter. The pair must be open and keyed before anything is sent.
std::vector<uint8_t> Data(size_t bytes) {
    std::vector<uint8_t> d(bytes);
    uint32_t x = 1;
    for (auto &b : d) {
        x = x * 214013 + 2531011;
        b = uint8_t(x >> 16);
    }
    return d;
}

// One size list for each digest and RC4 pair, so their rows can be compared directly. At 64 bytes
// the fixed cost per call shows: SHA padding adds a second 64-byte block, so half of the hashing
// there is padding. At 1 MiB that cost disappears.
void Sizes(benchmark::internal::Benchmark *b) {
    b->Arg(64)->Arg(4 << 10)->Arg(1 << 20);
}

// ---- Digests ----

void BM_Sha1_Ours(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        CptHash(CPT_ALGORITHM_SHA1, digest, data.size(), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1_Ours)->Apply(Sizes);

void BM_Sha1_OpenSsl(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        SHA1(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1_OpenSsl)->Apply(Sizes);

void BM_Sha256_Ours(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        CptHash(CPT_ALGORITHM_SHA256, digest, data.size(), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256_Ours)->Apply(Sizes);

void BM_Sha256_OpenSsl(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        SHA256(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256_OpenSsl)->Apply(Sizes);

// ---- Stream cipher (keyed once; the keystream runs on across iterations) ----

void BM_Rc4_Ours(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    CptRc4State rc4;
    CptRc4Init(&rc4, 20, data.data());
    for (auto _ : state) {
        CptRc4Apply(&rc4, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4_Ours)->Apply(Sizes);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_Rc4_OpenSsl(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    RC4_KEY rc4;
    // Same 20 key bytes and length as BM_Rc4_Ours, and likewise outside the loop, so neither
    // side's key setup is timed.
    RC4_set_key(&rc4, 20, data.data());
    for (auto _ : state) {
        RC4(&rc4, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_Rc4_OpenSsl)->Apply(Sizes);

// ---- Modular power: full-size base, exponent and modulus of `bits` bits ----

struct PowOperands {
    std::vector<uint8_t> base, exponent, modulus;  // little-endian
};

// Builds three different operands of bits / 8 bytes each. Data restarts from one seed, so the
// exponent and modulus skip 3 and 7 bytes of the sequence; without that all three would begin as
// the same number.
PowOperands MakeOperands(size_t bits) {
    const size_t bytes = bits / 8;
    PowOperands ops;
    ops.base = Data(bytes);
    ops.exponent = Data(bytes + 3);
    ops.exponent.erase(ops.exponent.begin(), ops.exponent.begin() + 3);
    ops.modulus = Data(bytes + 7);
    ops.modulus.erase(ops.modulus.begin(), ops.modulus.begin() + 7);
    // The last byte is the most significant, so this bit keeps the modulus at its full width: 2048
    // bits stay 2048 whatever the generator gave.
    ops.modulus.back() |= 0x80;
    ops.modulus.front() |= 1;  // odd, so OpenSSL takes its Montgomery path
    return ops;
}

void BM_PowMod_Ours(benchmark::State &state) {
    PowOperands ops = MakeOperands(size_t(state.range(0)));
    CBigNum base, exponent, modulus, result;
    BigNumInitBytes(&base, ops.base.size(), ops.base.data());
    BigNumInitBytes(&exponent, ops.exponent.size(), ops.exponent.data());
    BigNumInitBytes(&modulus, ops.modulus.size(), ops.modulus.data());
    BigNumInit(&result);
    for (auto _ : state) {
        BigNumPowMod(&result, base, exponent, modulus);
        benchmark::DoNotOptimize(result.words);
    }

    // Both sides must compute the same number for the comparison to mean anything.
    BIGNUM *b = BN_lebin2bn(ops.base.data(), int(ops.base.size()), nullptr);
    BIGNUM *e = BN_lebin2bn(ops.exponent.data(), int(ops.exponent.size()), nullptr);
    BIGNUM *m = BN_lebin2bn(ops.modulus.data(), int(ops.modulus.size()), nullptr);
    BIGNUM *r = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    // Done after the timed loop, so the check costs nothing in the figures. The operands are the
    // same in each iteration, so checking the last result is enough.
    BN_mod_exp(r, b, e, m, ctx);
    std::vector<uint8_t> theirs(ops.modulus.size());
    // The remainder is smaller than the modulus, so it fits in the modulus's byte count; the
    // padding fills the high bytes with zeros.
    BN_bn2lebinpad(r, theirs.data(), int(theirs.size()));
    size_t ourBytes = 0;
    const void *ours = BigNumGetBytes(&result, &ourBytes);
    std::vector<uint8_t> oursPadded(theirs.size());
    // Our byte count may differ from the padded length. A shorter number leaves zeros in the high
    // bytes, as OpenSSL's padding does; a longer one is cut here to stay inside the buffer and
    // then rejected by the size test below.
    memcpy(oursPadded.data(), ours, std::min(ourBytes, oursPadded.size()));
    if (ourBytes > theirs.size() || oursPadded != theirs)
        state.SkipWithError("result differs from OpenSSL's");
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(m);
    BN_free(e);
    BN_free(b);

    BigNumDestroy(&base);
    BigNumDestroy(&exponent);
    BigNumDestroy(&modulus);
    BigNumDestroy(&result);
}
BENCHMARK(BM_PowMod_Ours)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_PowMod_OpenSsl(benchmark::State &state) {
    PowOperands ops = MakeOperands(size_t(state.range(0)));
    BIGNUM *b = BN_lebin2bn(ops.base.data(), int(ops.base.size()), nullptr);
    BIGNUM *e = BN_lebin2bn(ops.exponent.data(), int(ops.exponent.size()), nullptr);
    BIGNUM *m = BN_lebin2bn(ops.modulus.data(), int(ops.modulus.size()), nullptr);
    BIGNUM *r = BN_new();
    // The scratch context is created once and reused, so its allocation is not part of the timing.
    BN_CTX *ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(r, b, e, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(m);
    BN_free(e);
    BN_free(b);
}
BENCHMARK(BM_PowMod_OpenSsl)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The credential encryption's power: 2048-bit modulus, exponent 65537.
void BM_PowModPublic2048(benchmark::State &state) {
    auto b = Data(256), m = Data(263);
    m.erase(m.begin(), m.begin() + 7);
    m.back() |= 0x80;
    const uint8_t e[3] = {1, 0, 1};
    CBigNum base, exponent, modulus, result;
    // 255 bytes against a 256-byte modulus with its top bit set: the base is below the modulus
    // from the start.
    BigNumInitBytes(&base, 255, b.data());
    BigNumInitBytes(&exponent, 3, e);
    BigNumInitBytes(&modulus, 256, m.data());
    BigNumInit(&result);
    for (auto _ : state) {
        BigNumPowMod(&result, base, exponent, modulus);
        benchmark::DoNotOptimize(result.words);
    }
    BigNumDestroy(&base);
    BigNumDestroy(&exponent);
    BigNumDestroy(&modulus);
    BigNumDestroy(&result);
}
BENCHMARK(BM_PowModPublic2048)->Unit(benchmark::kMicrosecond);

// ---- Messages through an encrypted connection on loopback ----

constexpr uint32_t kProto = 230;
constexpr uint32_t kBlockBytes = 32;  // payload of every streamed message

// Client sends 11 {4-byte integer}; it receives 4 {block of up to 256 bytes}
// and 7 {u32}.
const uint32_t kSend11[] = {11, 0x404};
// The 2 is the number of words in kSend11 and must change with it.
const MsgSendDef kClientSend[] = {{kSend11, 2}};

// State shared between the connection's callbacks and the benchmark that waits on them. The mutex
// guards keyed and disconnected; received is atomic so that it can be raised without the lock.
struct Client {
    std::mutex mutex;
    std::condition_variable cv;
    MsgConn *conn = nullptr;
    ExeSocket *sock = nullptr;
    bool keyed = false, disconnected = false;
    std::atomic<uint64_t> received{0};

    // Returns false if the condition still does not hold after 10 seconds. The predicate runs with
    // the mutex held, so it must not lock it again.
    template <class Pred>
    bool Wait(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), pred);
    }
};

// Code 0 marks the connection as keyed; other codes only wake the waiters, which then test their
// own condition again.
int ClientCallback(void *param, uint32_t code) {
    auto *c = static_cast<Client *>(param);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!code)
        c->keyed = true;
    c->cv.notify_all();
    return 1;
}

int ClientDispatch(const void *, void *param) {
    auto *c = static_cast<Client *>(param);
    c->received.fetch_add(1, std::memory_order_relaxed);
    // The count is raised before the lock is taken, and the notify happens under it. A waiter that
    // has just read the old count still holds the mutex until it sleeps, so the wake-up cannot
    // fall between its test and its sleep.
    std::lock_guard<std::mutex> lock(c->mutex);
    c->cv.notify_all();
    return 1;
}

const uint32_t kRecv4[] = {4, 0x1000b, 0x6};
const uint32_t kRecv7[] = {7, 0x0};
// Both messages go to the same handler, so received counts blocks and answers alike. The 3 and 2
// are the lengths of the two arrays above.
const MsgRecvDef kClientRecv[] = {{kRecv4, 3, ClientDispatch}, {kRecv7, 2, ClientDispatch}};

// Socket events for the client. The connect event brings the Client pointer in its record and
// stores it in the socket's user word, from which the later events take it back.
int ClientSock(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    if (code == EXE_SOCK_NOTIFY_CONNECTED) {
        auto *c = reinterpret_cast<Client *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        *userWord = reinterpret_cast<uintptr_t>(c);
        uint32_t bytes = 0;
        const void *params = MsgGetKeyParams(&bytes);
        c->sock = sock;
        c->conn = MsgConnCreate(sock, kProto, ClientCallback, bytes, params, 0, nullptr);
        return 1;
    }
    // Must return before the user word is read, since only the connected branch stores a Client
    // there.
    if (code == EXE_SOCK_NOTIFY_CONNECT_FAILED)
        return 0;
    auto *c = reinterpret_cast<Client *>(*userWord);
    if (code == EXE_SOCK_NOTIFY_READ) {
        auto *data = static_cast<ExeSocketDataRecord *>(record);
        // All bytes are reported as consumed and passed on in one go. The Client given as the last
        // argument is what ClientDispatch gets back as its param.
        data->consumed = data->bytes;
        return MsgConnReceive(c->conn, data->data, data->bytes, c);
    }
    if (code == EXE_SOCK_NOTIFY_DISCONNECTED) {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->disconnected = true;
        c->cv.notify_all();
    }
    return 1;
}

// A keyed client connection to the test peer; the peer answers message 11
// with message 7.
struct LivePair {
    std::unique_ptr<MsgTestPeer> peer;
    Client client;

    bool Open() {
        // Open runs again for each benchmark run, but the protocol's tables are registered once
        // per process. They are file-level constants, so they outlive every pair.
        static bool registered = false;
        if (!registered) {
            registered = true;
            MsgChannelRegister(kProto, 0, kClientSend, 1, kClientRecv, 2);
        }
        MsgTestPeerConfig config;
        config.protocolId = kProto;
        config.clientSendDefs = kClientSend;
        config.clientSendCount = 1;
        config.clientRecvDefs = kClientRecv;
        config.clientRecvCount = 2;
        // Equals the 16 bytes of text that ExeSocketConnect is given below; change both together.
        config.helloBytes = 16;
        peer = std::make_unique<MsgTestPeer>(config);
        peer->OnMessage(11, {MsgRecordBuilder(7).U32(1).Get()});
        ExeAddr addr = peer->Addr();
        uint32_t id = 0;
        ExeSocketConnect(&id, &addr, ClientSock, reinterpret_cast<uintptr_t>(&client), "0123456789abcdef", 16,
                         65535, 65535);
        // Both ends have to finish the handshake. If the client is not keyed within 10 seconds,
        // the peer is not asked.
        return client.Wait([&] { return client.keyed; }) && peer->WaitHandshake();
    }
    // The count is a running total since the pair was opened, not the number of messages in one
    // batch.
    bool WaitReceived(uint64_t count) {
        return client.Wait([&] { return client.received.load(std::memory_order_relaxed) >= count; });
    }
    // The disconnect event still uses the Client, so the destructor waits for it before destroying
    // the socket. The connection goes last, because read events pass their data to it. If no
    // connection was ever made, sock and conn are null and their steps are skipped.
    ~LivePair() {
        if (client.sock) {
            ExeSocketDisconnect(client.sock, true);
            client.Wait([&] { return client.disconnected; });
            ExeSocketDestroy(client.sock);
        }
        peer.reset();
        if (client.conn)
            MsgConnDestroy(client.conn, false, 0);
    }
};

// The peer streams fixed-size block messages, one socket write each; the
// client decrypts and dispatches them. An iteration is a batch, counted once
// all of it has arrived.
void BM_MsgStream(benchmark::State &state) {
    LivePair pair;
    if (!pair.Open()) {
        state.SkipWithError("handshake failed");
        return;
    }
    const auto payload = Data(kBlockBytes);
    // The block has room for 256 bytes: 32 of payload, then 224 zeros to fill the record.
    const auto record = MsgRecordBuilder(4).U32(kBlockBytes).Bytes(payload.data(), kBlockBytes)
                            .Zeros(256 - kBlockBytes).Get();
    const int64_t batch = state.range(0);
    uint64_t expected = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i)
            pair.peer->Send(record);
        // Totals add up across iterations: with a batch of 256 the third iteration waits for 768.
        expected += uint64_t(batch);
        if (!pair.WaitReceived(expected)) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(pair.client.received.load()));
}
// Real time is needed because this thread mostly sleeps in the wait, and its CPU time would hide
// that.
BENCHMARK(BM_MsgStream)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

// Request and answer: the client sends message 11 and waits for message 7.
void BM_MsgRoundTrip(benchmark::State &state) {
    LivePair pair;
    if (!pair.Open()) {
        state.SkipWithError("handshake failed");
        return;
    }
    uint64_t expected = 0;
    for (auto _ : state) {
        uintptr_t msg[] = {11, 5};
        MsgConnSendDwords(pair.client.conn, msg, 2);
        // Flushed before the wait, since no answer can come until the request has left.
        MsgConnFlush(pair.client.conn);
        if (!pair.WaitReceived(++expected)) {
            state.SkipWithError("answer lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MsgRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
