#include "engine/sound/sndthread.h"

#include <cstring>
#include <memory>

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/snddevice.h"

SndAmpInfo SndDecodeReadAmp(const void *data, uint32_t bytes) {
    SndAmpInfo info{};
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The header is 11 bytes; shorter data cannot carry it.
    if (!p || bytes < 11 || memcmp(p, "AMP", 3) != 0)
        return info;
    memcpy(&info.startTrim, p + 3, 4);
    memcpy(&info.endTrim, p + 7, 4);
    info.dataOffset = 11;
    return info;
}

bool SndDecodeShouldStream(const void *data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_MIN_BYTES)
        return false;
    if (flags & SND_DECODE_LOOP_BITS) {
        // A looping sound with trims must be decoded whole to loop seamlessly.
        SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
        if (amp.startTrim || amp.endTrim)
            return false;
    }
    return true;
}

void SndDecodeTrim(std::vector<uint8_t> *pcm, const SndAmpInfo &amp, uint32_t bytesPerSample) {
    uint64_t start = uint64_t(amp.startTrim) * bytesPerSample;
    uint64_t total = start + uint64_t(amp.endTrim) * bytesPerSample;
    if (!total)
        return;
    if (total >= pcm->size()) {
        pcm->clear();
        return;
    }
    size_t keep = pcm->size() - size_t(total);
    memmove(pcm->data(), pcm->data() + start, keep);
    pcm->resize(keep);
}

bool SndDecodeWhole(const void *data, uint32_t bytes, SndWaveFormat *format, std::vector<uint8_t> *pcm) {
    SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
    const uint8_t *mp3 = static_cast<const uint8_t *>(data) + amp.dataOffset;
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    if (!Mp3Open(mp.get(), mp3, bytes - amp.dataOffset, format))
        return false;
    pcm->clear();
    pcm->reserve(size_t(bytes) * 2);
    for (;;) {
        size_t used = pcm->size();
        pcm->resize(used + MP3_OUTPUT_BYTES);
        uint8_t *dst = pcm->data() + used;
        uint32_t room = MP3_OUTPUT_BYTES;
        int r = Mp3Decode(mp.get(), &dst, &room);
        pcm->resize(used + MP3_OUTPUT_BYTES - room);
        // A frame without samples (a reservoir underflow) ends decoding only
        // when the input is used up.
        if (r == 0 && mp->streamPos >= mp->inputBytes)
            break;
        if (r < 0)
            break;
    }
    SndDecodeTrim(pcm, amp, format->bitsPerSample / 8);
    return true;
}

bool SndStreamDecodeInto(Mp3Stream *mp, const void *data, uint32_t bytes, uint32_t flags, uint8_t *dest,
                         uint32_t count) {
    bool reopened = false;
    while (count) {
        uint8_t *before = dest;
        int r = Mp3Decode(mp, &dest, &count);
        if (r > 0) {
            reopened = false;
            continue;
        }
        if (r == 0 && mp->streamPos < mp->inputBytes)
            continue;  // a frame without samples; more follow
        // The end of the data (or a frame too large for what is left, which
        // whole frames in a multiple-of-frame buffer never give).
        if (r == 0 && (flags & SND_DECODE_LOOP_BITS) && !reopened && before == dest) {
            SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
            if (Mp3Open(mp, static_cast<const uint8_t *>(data) + amp.dataOffset, bytes - amp.dataOffset,
                        nullptr)) {
                // Data that decodes to nothing must not loop forever.
                reopened = true;
                continue;
            }
        }
        memset(dest, 0, count);
        return false;
    }
    return true;
}

uint32_t SndStreamRefillBytes(uint32_t writeOffset, uint32_t playCursor, uint32_t bufferBytes, uint32_t block) {
    if (!bufferBytes || !block)
        return 0;
    uint32_t free = playCursor >= writeOffset ? playCursor - writeOffset : bufferBytes - writeOffset + playCursor;
    if (free <= block + SND_STREAM_GUARD)
        return 0;
    uint32_t write = (free - SND_STREAM_GUARD) / block * block;
    return write > bufferBytes ? 0 : write;
}
