// The terrain height decoder beside zlib: both produce the bloated heights of
// a 1024 × 1024-cell terrain (4 MiB of f32), ours from the Huffman-coded
// stream, zlib by inflating those same floats deflated in this run. Rates are
// bytes of output per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <vector>

#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trncodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t CELLS = 1024;

struct Sample {
    Bytes stream;   // the stripped height stream
    Bytes floats;   // what it decodes to
    Bytes deflated; // zlib level 6 of the floats
};

// Rolling ground with ridges and small noise, as a map's terrain has.
const Sample &GetSample() {
    static Sample s;
    if (!s.stream.empty())
        return s;
    const uint32_t dims[2] = {CELLS, CELLS};
    std::vector<float> rows(size_t(CELLS) * CELLS);
    uint32_t seed = 4242;
    for (uint32_t y = 0; y < CELLS; ++y)
        for (uint32_t x = 0; x < CELLS; ++x) {
            seed = seed * 214013u + 2531011u;
            const float noise = float(int32_t(seed >> 16) % 97 - 48);
            rows[size_t(y) * CELLS + x] = 2000.0f * std::sin(float(x) / 53.0f) * std::cos(float(y) / 71.0f) +
                                          400.0f * std::sin(float(x + 2 * y) / 9.0f) + noise;
        }
    s.stream = TrnTestEncodeHeights(dims, rows.data());
    TArray<uint8_t> out;
    const uint8_t *cursor = s.stream.data();
    if (!TrnHeightDecode(dims, &cursor, s.stream.data() + s.stream.size(), &out))
        std::abort();
    s.floats.assign(out.Ptr(), out.Ptr() + out.Count());
    uLongf size = compressBound(uLong(s.floats.size()));
    s.deflated.resize(size);
    compress2(s.deflated.data(), &size, s.floats.data(), uLong(s.floats.size()), 6);
    s.deflated.resize(size);
    return s;
}

void BM_TrnHeightDecode(benchmark::State &state) {
    const Sample &s = GetSample();
    const uint32_t dims[2] = {CELLS, CELLS};
    TArray<uint8_t> out;
    out.Reserve(uint32_t(s.floats.size()));
    for (auto _ : state) {
        out.Clear();
        const uint8_t *cursor = s.stream.data();
        if (!TrnHeightDecode(dims, &cursor, s.stream.data() + s.stream.size(), &out))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.floats.size()));
    state.counters["input"] = double(s.stream.size());
}
BENCHMARK(BM_TrnHeightDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateHeights(benchmark::State &state) {
    const Sample &s = GetSample();
    Bytes out(s.floats.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, s.deflated.data(), uLong(s.deflated.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.floats.size()));
    state.counters["input"] = double(s.deflated.size());
}
BENCHMARK(BM_ZlibInflateHeights)->Unit(benchmark::kMillisecond);

}  // namespace
