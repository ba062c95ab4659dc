// The mp3 decoder beside libmpg123 on the same lame-encoded streams, measured
// in the same run. Rates are decoded samples per second (items_per_second,
// one item per sample of each channel). Arguments 0 and 1 are the table's
// headline rows; the others cover the other versions, modes and rates.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/testsupport/mp3testenc.h"

namespace {

struct Stream {
    uint32_t rate, channels;
    const char *options;
};
// The options are lame's own: -b is a bit rate in kbit/s, -V a variable-rate quality, and -m j, s
// or m picks joint stereo, stereo or mono. The mode has to agree with the channel count beside it.
const Stream s_streams[] = {{44100, 2, "-b 128 -m j"}, {22050, 1, "-b 48 -m m"}, {48000, 2, "-b 192 -m s"},
                             {44100, 2, "-V 2 -m j"},    {32000, 2, "-b 96 -m j"},  {22050, 2, "-V 4 -m j"},
                             {24000, 2, "-b 64 -m s"},   {11025, 2, "-b 32 -m j"},  {44100, 1, "-b 64 -m m"},
                             {44100, 2, "-b 320 -m s"}};
constexpr int MP3_BENCH_STREAMS = int(sizeof(s_streams) / sizeof(s_streams[0]));

// Encodes a stream on first use and keeps it, so both decoders get identical bytes and encoding
// stays outside the timing. An empty result means failure, is tried again on the next call, and
// makes the benchmarks skip.
const std::vector<uint8_t> &Encoded(int index) {
    static std::vector<uint8_t> s_cache[MP3_BENCH_STREAMS];
    std::vector<uint8_t> &mp3 = s_cache[index];
    if (mp3.empty()) {
        const Stream &s = s_streams[index];
        mp3 = Mp3TestEncode(Mp3TestSignal(s.rate, s.channels, 10.0f, 1), s.rate, s.channels, s.options);
    }
    return mp3;
}

void BM_Mp3Decode_Ours(benchmark::State &state) {
    const std::vector<uint8_t> &mp3 = Encoded(int(state.range(0)));
    if (mp3.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    std::vector<uint8_t> out(MP3_OUTPUT_BYTES);
    int64_t samples = 0;
    for (auto _ : state) {
        // Opening inside the loop makes each iteration decode the whole stream from its start.
        Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), nullptr);
        for (;;) {
            // The decoder moves both values, so they are reset before each call; the room left
            // over tells how much was written.
            uint8_t *dst = out.data();
            uint32_t room = uint32_t(out.size());
            if (Mp3Decode(mp.get(), &dst, &room) == 0)
                break;
            // Two bytes make one 16-bit sample of one channel: 4608 bytes written count as 2304.
            samples += int64_t(out.size() - room) / 2;
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(samples);
}

void BM_Mp3Decode_Mpg123(benchmark::State &state) {
    const std::vector<uint8_t> &mp3 = Encoded(int(state.range(0)));
    if (mp3.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    int err = 0;
    mpg123_handle *h = mpg123_new(nullptr, &err);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    std::vector<unsigned char> out(1 << 16);
    int64_t samples = 0;
    for (auto _ : state) {
        mpg123_open_feed(h);
        // The whole stream is fed at once, so running out of input ends the read loop below with a
        // status other than OK.
        mpg123_feed(h, mp3.data(), mp3.size());
        for (;;) {
            size_t done = 0;
            int r = mpg123_read(h, out.data(), out.size(), &done);
            // Counted before the status is tested, because the last read can return data along
            // with its ending status. A new-format status only announces the output format, so
            // reading goes on after it.
            samples += int64_t(done / 2);
            benchmark::DoNotOptimize(out.data());
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    state.SetItemsProcessed(samples);
}

BENCHMARK(BM_Mp3Decode_Ours)->DenseRange(0, MP3_BENCH_STREAMS - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Decode_Mpg123)->DenseRange(0, MP3_BENCH_STREAMS - 1)->Unit(benchmark::kMillisecond);

}  // namespace
