// Throughput of the compressed stream format and of CRC-32.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/rtl/rtlcrc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data: a small vocabulary with numbers, as in tables and scripts.
Bytes MakeText(size_t n) {
    static const char *words[] = {"archive", "stream", "block", "file", "the", "of", "and", "delta",
                                  "window", "match", "symbol", "table", "= ", ";\n", ", ", "id"};
    uint32_t s = 1;
    std::string out;
    while (out.size() < n) {
        // The seed is fixed and unsigned arithmetic wraps modulo 2^32, so each run produces the
        // same text and results can be compared between runs.
        s = s * 214013u + 2531011u;
        uint32_t r = (s >> 16) & 0x7FFF;
        out += words[r % 16];
        if (r % 5 == 0)
            out += std::to_string(r % 1000);
        out += ' ';
    }
    // The last word, number and space can run past n, so the tail is cut to give exactly n bytes.
    out.resize(n);
    return Bytes(out.begin(), out.end());
}

// Mixed binary data: runs, structured records and noise.
Bytes MakeBinary(size_t n) {
    Bytes b(n);
    uint32_t s = 7;
    for (size_t i = 0; i < n; ++i) {
        s = s * 214013u + 2531011u;
        uint32_t r = s >> 16;
        // The kind changes every 4096 bytes. Bytes 0 to 4095 are runs of 64 equal values, 4096 to
        // 8191 repeat a 16-byte pattern (0, 3, 6 up to 45) with one noisy low bit, 8192 to 12287
        // are noise, and then the cycle starts again.
        if ((i / 4096) % 3 == 0)
            b[i] = uint8_t(i / 64);
        else if ((i / 4096) % 3 == 1)
            b[i] = uint8_t((i % 16) * 3 + (r & 1));
        else
            b[i] = uint8_t(r);
    }
    return b;
}

// The first call builds both 4 MiB buffers whichever kind is asked for, so benchmarks call this
// before their timed loop. Kind 0 is the text, anything else the binary data.
const Bytes &Source(int kind) {
    static const Bytes text = MakeText(4 << 20);
    static const Bytes binary = MakeBinary(4 << 20);
    return kind ? binary : text;
}

void BM_Crc32(benchmark::State &state) {
    const Bytes &src = Source(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, src.data(), src.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Crc32);

void BM_Compress(benchmark::State &state) {
    const Bytes &src = Source(int(state.range(0)));
    Bytes out(src.size());
    uint32_t size = 0;
    for (auto _ : state)
        CmpCompress(out.data(), &size, src.data(), uint32_t(src.size()), nullptr, 0, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["ratio"] = double(size) / double(src.size());
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State &state) {
    const Bytes &src = Source(int(state.range(0)));
    Bytes packed(src.size());
    uint32_t size = 0;
    // Packed once outside the loop, so only decoding is timed. The buffer keeps its full length;
    // size says how much of it is stream.
    CmpCompress(packed.data(), &size, src.data(), uint32_t(src.size()), nullptr, 0, 0);
    Bytes out(src.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(CmpDecompress(out.data(), uint32_t(out.size()), packed.data(), size, nullptr, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Decompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new version of a file against the old one: a few edits in 4 MiB.
void BM_DeltaCompress(benchmark::State &state) {
    const Bytes &old = Source(1);
    Bytes changed = old;
    // In 4 MiB the edits start at 1000, 301000 and so on up to 3901000: 14 edits of 200 bytes, the
    // last ending inside the buffer. XOR with a nonzero constant changes each byte it touches.
    for (size_t i = 1000; i < changed.size(); i += 300000)
        for (size_t k = 0; k < 200; ++k)
            changed[i + k] ^= 0x5A;
    Bytes out(changed.size());
    uint32_t size = 0;
    for (auto _ : state)
        CmpCompress(out.data(), &size, changed.data(), uint32_t(changed.size()), old.data(), uint32_t(old.size()), 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(changed.size()));
    state.counters["ratio"] = double(size) / double(changed.size());
}
BENCHMARK(BM_DeltaCompress)->Unit(benchmark::kMillisecond);

}  // namespace
