// Throughput of the digests, the stream cipher and modular powers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrc4.h"
#include "base/services/bignum.h"
#include "net/msg/msgconn.h"

namespace {

// Measures how fast the digests, two stream ciphers and the modular power run on generated input.
// Each benchmark prepares its operands and state before the timed loop, so setup stays out of the
// figures; the digest and cipher runs also report bytes per second. Input comes from a generator
// that restarts from the same seed on each call, so runs are repeatable and a longer buffer begins
// with the bytes of a shorter one.
std::vector<uint8_t> Data(size_t bytes) {
    std::vector<uint8_t> d(bytes);
    uint32_t x = 1;
    for (auto &b : d) {
        x = x * 214013 + 2531011;
        b = uint8_t(x >> 16);
    }
    return d;
}

void BM_Sha1(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        CptHash(CPT_ALGORITHM_SHA1, digest, data.size(), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(1 << 16);

void BM_Sha256(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        CptHash(CPT_ALGORITHM_SHA256, digest, data.size(), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(1 << 16);

void BM_Rc4(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    CptRc4State rc4;
    // The first 20 bytes of the data double as the key, so a size below 20 would read past the end
    // of the buffer.
    CptRc4Init(&rc4, 20, data.data());
    for (auto _ : state) {
        CptRc4Apply(&rc4, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4)->Arg(1460)->Arg(1 << 16);

void BM_MsgCipher(benchmark::State &state) {
    auto data = Data(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    MsgCipherState cipher;
    MsgCipherInit(&cipher, 20, data.data());
    for (auto _ : state) {
        MsgCipherApply(&cipher, uint32_t(data.size()), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MsgCipher)->Arg(1460);

// base^exponent mod modulus with full-size operands of `bits` bits.
void BM_PowMod(benchmark::State &state) {
    const size_t bytes = size_t(state.range(0)) / 8;
    // Equal-length calls to Data return equal bytes, so the exponent and modulus ask for 3 and 7
    // extra bytes and drop them from the front. At 512 bits the exponent is bytes 3 to 66 of the
    // sequence.
    auto b = Data(bytes), e = Data(bytes + 3), m = Data(bytes + 7);
    e.erase(e.begin(), e.begin() + 3);
    m.erase(m.begin(), m.begin() + 7);
    // The last byte is the most significant: its top bit keeps the modulus at full width, and the
    // low bit of the first byte makes it odd.
    m.back() |= 0x80;
    m.front() |= 1;
    CBigNum base, exponent, modulus, result;
    BigNumInitBytes(&base, bytes, b.data());
    BigNumInitBytes(&exponent, bytes, e.data());
    BigNumInitBytes(&modulus, bytes, m.data());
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
BENCHMARK(BM_PowMod)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The credential encryption's power: 2048-bit modulus, exponent 65537.
void BM_PowModPublic2048(benchmark::State &state) {
    auto b = Data(256), m = Data(263);
    m.erase(m.begin(), m.begin() + 7);
    m.back() |= 0x80;
    // 1 + 0 * 256 + 1 * 65536 = 65537.
    const uint8_t e[3] = {1, 0, 1};
    CBigNum base, exponent, modulus, result;
    // One byte shorter than the modulus, whose top bit is set, so the base is already below the
    // modulus.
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

}  // namespace
