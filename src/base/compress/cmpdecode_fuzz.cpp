// Fuzz target over the compressed stream decoder, plain and delta.
// Input: u32 output size (capped), one byte choosing the old source, then the
// compressed bytes. The decoder must fail cleanly or fill exactly the output.
#include <cstring>

#include "base/compress/cmpapi.h"
#include "fuzz/fuzzseed.h"

namespace {

constexpr uint32_t FUZZ_MAX_OUTPUT = 1 << 18;
constexpr uint32_t FUZZ_OLD_BYTES = 4096;

const uint8_t *OldSource() {
    static uint8_t s_old[FUZZ_OLD_BYTES];
    // Runs once, on the first call. The phrase repeats every 28 bytes, and each 512-byte stretch
    // adds its index, 0 to 7, to the characters, so the same phrase has different bytes in
    // different stretches.
    static bool s_made = [] {
        for (uint32_t i = 0; i < FUZZ_OLD_BYTES; ++i)
            s_old[i] = uint8_t("the old version of the file "[i % 28] + (i / 512));
        return true;
    }();
    (void)s_made;
    return s_old;
}

FuzzInput Seed(const std::vector<uint8_t> &data, bool delta) {
    std::vector<uint8_t> out(data.size());
    uint32_t bytes = 0;
    CmpCompress(out.data(), &bytes, data.data(), uint32_t(data.size()), delta ? OldSource() : nullptr,
                delta ? FUZZ_OLD_BYTES : 0, 0);
    // The layout has to mirror what the fuzz entry point parses: four size bytes in host order,
    // one byte for the old source, then the stream.
    FuzzInput in(5);
    uint32_t n = uint32_t(data.size());
    memcpy(in.data(), &n, 4);
    in[4] = delta;
    in.insert(in.end(), out.begin(), out.begin() + bytes);
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < 3000; ++i)
        text.insert(text.end(), {'r', 'o', 'w', ' ', uint8_t('0' + i % 10), uint8_t('a' + i % 26), '\n'});
    std::vector<uint8_t> edited(OldSource(), OldSource() + FUZZ_OLD_BYTES);
    // Changes six bytes, at 100, 800 and so on up to 3600, leaving long unchanged stretches
    // between them for old-source copies.
    for (size_t i = 100; i < edited.size(); i += 700)
        edited[i] ^= 0x55;
    std::vector<uint8_t> noise(600);
    // A fixed start value makes the noise, and so the seed, identical on each run.
    uint32_t x = 7;
    for (uint8_t &b : noise) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    seeds->push_back(Seed(text, false));
    seeds->push_back(Seed(edited, true));
    seeds->push_back(Seed(noise, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5 || size > 0xFFFFFFFFu)
        return 0;
    uint32_t outputBytes;
    memcpy(&outputBytes, data, 4);
    // The size comes straight from the input; without the cap four bytes could request almost 4
    // GiB.
    if (!outputBytes || outputBytes > FUZZ_MAX_OUTPUT)
        return 0;
    bool delta = data[4] & 1;
    // Sized exactly, so a memory checker can notice a write just one byte past the end.
    std::vector<uint8_t> out(outputBytes);
    CmpDecompress(out.data(), outputBytes, data + 5, uint32_t(size - 5), delta ? OldSource() : nullptr,
                  delta ? FUZZ_OLD_BYTES : 0);
    return 0;
}
