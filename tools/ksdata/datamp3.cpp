/*
 * Turns mono samples into one MP3 stream held in memory: LAME is set up, its settings are fixed by
 * lame_init_params, the samples go through in one call, and a flush delivers what the encoder
 * still holds back.
 */
#include "ksdata/datamp3.h"

#include <lame/lame.h>

namespace {

// Closes the encoder on each way out of DataMp3Encode, the early failures included.
struct LameHandle {
    lame_global_flags *flags = lame_init();
    ~LameHandle() {
        if (flags)
            lame_close(flags);
    }
};

}  // namespace

bool DataMp3Encode(const int16_t *samples, uint32_t count, uint32_t rate, std::vector<uint8_t> *out) {
    out->clear();
    LameHandle lame;
    if (!lame.flags)
        return false;
    lame_set_num_channels(lame.flags, 1);
    lame_set_mode(lame.flags, MONO);
    lame_set_in_samplerate(lame.flags, int(rate));
    lame_set_out_samplerate(lame.flags, int(rate));
    lame_set_brate(lame.flags, 32);
    lame_set_quality(lame.flags, 5);
    // No tag frame: the archive's sounds are bare streams of audio frames.
    lame_set_bWriteVbrTag(lame.flags, 0);
    if (lame_init_params(lame.flags) < 0)
        return false;
    // The worst case the encoder documents: 1.25 x samples + 7200.
    std::vector<unsigned char> buffer(count + count / 4 + 7200);
    int written = lame_encode_buffer(lame.flags, const_cast<short *>(samples), nullptr, int(count), buffer.data(),
                                     int(buffer.size()));
    if (written < 0)
        return false;
    out->assign(buffer.begin(), buffer.begin() + written);
    // The flush overwrites the same buffer, so the first part must already be in out.
    written = lame_encode_flush(lame.flags, buffer.data(), int(buffer.size()));
    if (written < 0)
        return false;
    out->insert(out->end(), buffer.begin(), buffer.begin() + written);
    return !out->empty();
}
