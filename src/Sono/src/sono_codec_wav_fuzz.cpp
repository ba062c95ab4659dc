// Fuzz target over the wav and tag readers: any bytes are read for tags,
// then opened as a wav file; an accepted file is read to its end and sought
// around. Every read must stay inside the input and the data.
#include <new>
#include <vector>

#include "Sono/src/sono_codec_tag.h"
#include "Sono/src/sono_codec_wav.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/testsupport/sonotestwav.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (const SonoBytes &seed : SonoTestCodecSeeds())
        seeds->push_back(seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // An exact-size copy: reads past the input show up in the sanitizer.
    std::vector<uint8_t> input(data, data + size);
    auto *file = new (SONO_CALLOC(sizeof(SonoMemoryFile))) SonoMemoryFile();
    if (file->Open(input.data(), uint32_t(input.size()), false, nullptr) != SONO_RESULT_OK) {
        file->~SonoMemoryFile();
        SONO_FREE(file);
        return 0;
    }
    SonoCodec *tags = SonoCodecCreate(SonoTagCodecGetDescription(), file, nullptr);
    if (tags->description.open(&tags->state, 0, nullptr) != SONO_RESULT_UNSUPPORTED_FORMAT)
        __builtin_trap();  // the tag reader never accepts a file
    tags->file = nullptr;
    tags->Release();
    SonoCodec *wav = SonoCodecCreate(SonoWavCodecGetDescription(), file, nullptr);
    if (wav->description.open(&wav->state, 0, nullptr) == SONO_RESULT_OK) {
        SonoWaveFormat f{};
        wav->GetWaveFormat(0, &f);
        if (f.blockAlign <= 0 || f.lengthPcm == 0 || f.lengthBytes > input.size())
            __builtin_trap();
        std::vector<uint8_t> out(4096);
        uint32_t total = 0, got = 0;
        for (int i = 0; i < 4096; ++i) {
            const SonoResult r = wav->description.read(&wav->state, out.data(), uint32_t(out.size()), &got);
            total += got;
            if (r != SONO_RESULT_OK || got == 0)
                break;
        }
        if (total > f.lengthBytes)
            __builtin_trap();
        for (uint32_t at : {0u, f.lengthPcm / 2, f.lengthPcm - 1, f.lengthPcm, 0xFFFFFFFFu}) {
            wav->description.setPosition(&wav->state, 0, at, SONO_CODEC_UNIT_PCM);
            wav->description.read(&wav->state, out.data(), 64, &got);
        }
    }
    wav->Release();  // closes and frees the file
    return 0;
}
