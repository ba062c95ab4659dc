// Fuzz target over the mp3 decoder: any bytes are opened and decoded to the
// end. The stream must end (bounded calls), never write more than a frame per
// call and never read outside the input.
#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    struct Kind {
        uint8_t id, mpeg25, freq, mode;
    } kinds[] = {{1, 0, 0, 1}, {1, 0, 2, 3}, {0, 0, 1, 0}, {0, 1, 2, 3}, {0, 0, 0, 1}};
    uint32_t seed = 1;
    for (const Kind &k : kinds) {
        FuzzInput in;
        for (int i = 0; i < 3; ++i) {
            Mp3TestFrame f = Mp3TestNoisyFrame(k.id, k.freq, k.mode, seed++);
            f.mpeg25 = k.mpeg25;
            f.modeExt = uint8_t(i);
            f.protection = uint8_t(i != 1);
            std::vector<uint8_t> bytes = Mp3TestWriteFrame(f);
            in.insert(in.end(), bytes.begin(), bytes.end());
        }
        seeds->push_back(in);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    // An exact-size copy: reads past the input show up in the sanitizer.
    std::vector<uint8_t> input(data, data + size);
    if (!Mp3Open(mp.get(), input.data(), uint32_t(input.size()), nullptr))
        return 0;
    std::vector<uint8_t> out(MP3_OUTPUT_BYTES);
    for (size_t calls = 0; calls <= size + 1; ++calls) {
        uint8_t *dst = out.data();
        uint32_t room = uint32_t(out.size());
        int r = Mp3Decode(mp.get(), &dst, &room);
        if (r < 0 || uint32_t(dst - out.data()) > MP3_OUTPUT_BYTES)
            __builtin_trap();
        if (r == 0 && mp->streamPos >= input.size())
            break;
    }
    return 0;
}
