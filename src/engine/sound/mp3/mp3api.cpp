// Stream API and frame layer: frame search, header and side information, the
// bit reservoir and the order of one frame's stages.
#include "engine/sound/mp3/mp3api.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/snddevice.h"

namespace {

// Set last in Mp3Startup, once the three table builders have run; Mp3Open and Mp3Decode assert it.
int s_mp3Started;

// Bits per second by (ID, bitrate index). Entry 0 is free format and gives a frame length of zero;
// FindFrame rejects index 15 before it gets here.
const uint32_t s_bitrates[2][16] = {
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000,
     0},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
     320000, 0},
};
// By (MPEG-2.5 flag, ID, sampling-frequency index); the reserved version
// takes the MPEG-1 rates and each group's fourth entry repeats its first.
const uint32_t s_sampleRates[16] = {22050, 24000, 16000, 22050, 44100, 48000, 32000, 44100,
                                    11025, 12000, 8000,  11025, 44100, 48000, 32000, 44100};

// Reads what the input holds at pos, at most count bytes.
uint32_t InputCopy(const Mp3Stream *mp, uint8_t *dst, uint32_t pos, uint32_t count) {
    if (pos >= mp->inputBytes)
        return 0;
    // Comparing the remainder with count, not pos + count with the size, cannot wrap round; the
    // check above keeps the subtraction from going below zero.
    uint32_t n = mp->inputBytes - pos < count ? mp->inputBytes - pos : count;
    memcpy(dst, mp->input + pos, n);
    return n;
}

// Copies the side information in behind the header and unpacks it bit by bit, leaving streamPos at
// the frame's main data. Returns false when the input ends inside it.
bool ReadSideInfo(Mp3Stream *mp) {
    bool mono = mp->mode == 3;
    if (mp->id)
        mp->sideLength = mono ? 17 : 32;
    else
        mp->sideLength = mono ? 9 : 17;
    uint8_t *side = mp->header + mp->headerLength;
    if (InputCopy(mp, side, mp->streamPos, mp->sideLength) < mp->sideLength)
        return false;
    // Mp3GetBits loads four bytes at a time, so the last fields read past the side information;
    // header has four spare bytes for this.
    memset(side + mp->sideLength, 0, 4);
    mp->streamPos += mp->sideLength;
    mp->channels = mono ? 1 : 2;
    mp->granules = mp->id ? 2 : 1;

    int32_t pos = 0;
    auto get = [&](int n) { return Mp3GetBits(side, &pos, n); };
    if (mp->id) {
        // How many bytes before this frame's own main data its first granule starts, at most 511
        // here and 255 in the branch below.
        mp->main_data_begin = uint16_t(get(9));
        mp->private_bits = uint8_t(get(mono ? 5 : 3));
        for (uint32_t ch = 0; ch < mp->channels; ++ch)
            for (int band = 0; band < 4; ++band)
                mp->scfsi[ch][band] = uint8_t(get(1));
    } else {
        mp->main_data_begin = uint16_t(get(8));
        mp->private_bits = uint8_t(get(mono ? 1 : 2));
        memset(mp->scfsi, 0, sizeof(mp->scfsi));
    }
    for (uint32_t gr = 0; gr < mp->granules; ++gr) {
        for (uint32_t ch = 0; ch < mp->channels; ++ch) {
            Mp3GranuleInfo &g = mp->gi[gr][ch];
            g.part2_3_length = uint16_t(get(12));
            g.big_values = uint16_t(get(9));
            g.global_gain = uint16_t(get(8));
            g.scalefac_compress = uint16_t(get(mp->id ? 4 : 9));
            g.window_switching_flag = uint8_t(get(1));
            // Both branches take 22 bits, which keeps the fields after them in step.
            if (g.window_switching_flag) {
                g.block_type = uint8_t(get(2));
                g.mixed_block_flag = uint8_t(get(1));
                g.table_select[0] = uint8_t(get(5));
                g.table_select[1] = uint8_t(get(5));
                g.table_select[2] = 0;
                for (int w = 0; w < 3; ++w)
                    g.subblock_gain[w] = uint8_t(get(3));
                // The stream has no region counts in this case; Mp3DecodeSpectrum takes its region
                // bounds from the band tables instead.
                g.region0_count = 0;
                g.region1_count = 0;
            } else {
                g.block_type = 0;
                g.mixed_block_flag = 0;
                for (int r = 0; r < 3; ++r)
                    g.table_select[r] = uint8_t(get(5));
                g.region0_count = uint8_t(get(4));
                g.region1_count = uint8_t(get(3));
                memset(g.subblock_gain, 0, sizeof(g.subblock_gain));
            }
            // With id 0 the flag is not in the side information: ReadScaleFactorsLsf sets it later
            // from scalefac_compress.
            g.preflag = mp->id ? uint8_t(get(1)) : 0;
            g.scalefac_scale = uint8_t(get(1));
            g.count1table_select = uint8_t(get(1));
        }
    }

    mp->bitrate = s_bitrates[mp->id & 1][mp->bitrateIndex];
    // For example, MPEG-1 with frequency index 1 gives 0 | 4 | 1 = 5, which is 48000.
    mp->sampleRate = s_sampleRates[(mp->mpeg25 << 3) | (mp->id << 2) | mp->freqIndex];
    // The division drops the fraction, which the padding byte makes up over time: 128000 * 144 /
    // 44100 = 417, so a stereo frame without CRC or padding has 417 - 32 - 4 = 381 bytes of main
    // data.
    mp->frameLength = mp->bitrate * (mp->id ? 144 : 72) / mp->sampleRate;
    // Signed, because a free-format frame has length zero and the result would go negative; it
    // then counts as having no main data.
    int32_t size = int32_t(mp->frameLength + mp->padding) - int32_t(mp->sideLength) - int32_t(mp->headerLength);
    mp->mainDataSize = size > 0 ? uint32_t(size) : 0;
    return true;
}

// Finds the next frame from input offset 0 (start 0) or the stream position
// (start -1) and reads its header and side information.
bool FindFrame(Mp3Stream *mp, int32_t start) {
    mp->writePos = 0;
    if (start == 0)
        mp->streamPos = 0;
    uint32_t searchStart = mp->streamPos;
    uint32_t window = 0;
    uint32_t have = 0;
    for (;;) {
        // The fourth header byte may lie at most 4096 bytes past the search start, so a header can
        // follow up to 4093 bytes of junk.
        if (mp->streamPos - searchStart > 4096 || mp->streamPos >= mp->inputBytes)
            return false;
        window = (window << 8) | mp->input[mp->streamPos++];
        if (++have < 4 || (window >> 21) != 0x7FF)
            continue;
        uint8_t mpeg25 = ((window >> 20) & 1) ? 0 : 1;
        uint8_t id = (window >> 19) & 1;
        uint8_t layer = (window >> 17) & 3;
        uint8_t freq = (window >> 10) & 3;
        uint8_t bitrateIndex = (window >> 12) & 15;
        // A rejected candidate moves the search on by one byte, so a real header overlapping a
        // false sync is still found. Layer value 1 means layer III.
        if (bitrateIndex == 15 || freq == 3 || layer != 1)
            continue;
        // The first accepted header fixes version and sampling frequency until the next Mp3Open;
        // bitrate and channel mode may change from frame to frame.
        if (mp->lockSeen) {
            if (id != mp->lockId || mpeg25 != mp->lockMpeg25 || freq != mp->lockFreq)
                continue;
        } else {
            mp->lockSeen = 1;
            mp->lockId = id;
            mp->lockMpeg25 = mpeg25;
            mp->lockFreq = freq;
        }
        mp->mpeg25 = mpeg25;
        mp->id = id;
        mp->layer = layer;
        mp->protection = (window >> 16) & 1;
        mp->bitrateIndex = bitrateIndex;
        mp->freqIndex = freq;
        mp->padding = (window >> 9) & 1;
        mp->mode = (window >> 6) & 3;
        mp->modeExt = (window >> 4) & 3;
        for (int i = 0; i < 4; ++i)
            mp->header[i] = uint8_t(window >> (24 - 8 * i));
        mp->headerLength = 4;
        mp->headerBitPos = 32;
        if (!mp->protection) {
            // The CRC is not checked.
            if (InputCopy(mp, mp->header + 4, mp->streamPos, 2) < 2)
                return false;
            mp->streamPos += 2;
            mp->headerBitPos += 16;
            mp->headerLength = 6;
        }
        return ReadSideInfo(mp);
    }
}

void DecodeFrame(Mp3Stream *mp) {
    // Main data is at most 1440 + 1 - 4 - 9 = 1428 bytes (160 kbit/s mono at 8 kHz), so fill is at
    // least 6760 here. The 2664 bytes or more left after the move still cover the longest back
    // reference of 511.
    if (mp->fill + mp->mainDataSize >= MP3_RESERVOIR_BYTES - 4) {
        memmove(mp->reservoir, mp->reservoir + 4096, 4096);
        mp->fill -= 4096;
        mp->bitPos -= 4096 * 8;
    }
    uint32_t before = mp->fill;
    uint32_t got = InputCopy(mp, mp->reservoir + before, mp->streamPos, mp->mainDataSize);
    // Main data cut off by the end of the input decodes as zero bits, and the slack is cleared for
    // reads that run past the end.
    memset(mp->reservoir + before + got, 0, mp->mainDataSize - got + MP3_RESERVOIR_SLACK);
    // Moves on by the full size even when the input was short; the next search then sees the end.
    // Data is added before the checks below because later frames may refer back to it even if this
    // one is skipped.
    mp->streamPos += mp->mainDataSize;
    mp->fill += mp->mainDataSize;

    int32_t start = (int32_t(before) - int32_t(mp->main_data_begin)) * 8;
    mp->bitPos = start;
    if (start < 0)
        return;  // refers to data before the reservoir: no samples
    // A frame whose granules claim more bits than the reservoir holds would
    // read past it: skip it.
    int32_t claimed = 0;
    for (uint32_t gr = 0; gr < mp->granules; ++gr)
        for (uint32_t ch = 0; ch < mp->channels; ++ch)
            claimed += mp->gi[gr][ch].part2_3_length;
    if (start + claimed > int32_t(mp->fill) * 8)
        return;

    alignas(16) int16_t values[2][MP3_VALUE_SLOTS];
    alignas(16) float lines[2][MP3_LINES];
    alignas(16) float processed[2][MP3_LINES];
    int16_t *pcm = reinterpret_cast<int16_t *>(mp->output);
    for (uint32_t gr = 0; gr < mp->granules; ++gr) {
        for (uint32_t ch = 0; ch < mp->channels; ++ch) {
            // Each call moves bitPos on by part2_3_length, so granules and channels must be
            // decoded in stream order. Both channels are needed before the stereo step.
            Mp3DecodeSpectrum(mp, int(gr), int(ch), values[ch]);
            Mp3Requantise(mp, int(gr), int(ch), values[ch], lines[ch]);
        }
        Mp3Stereo(mp, int(gr), lines, processed);
        // writePos counts bytes, pcm 16-bit samples. The channels are interleaved: each starts at
        // its own offset and steps by the channel count.
        int16_t *out = pcm + mp->writePos / 2;
        for (uint32_t ch = 0; ch < mp->channels; ++ch) {
            Mp3AliasReduce(mp, int(gr), int(ch), processed[ch]);
            Mp3Hybrid(mp, int(gr), int(ch), processed[ch]);
            Mp3Synthesise(mp, int(ch), processed[ch], out + ch, int(mp->channels));
        }
        // 576 samples of two bytes per channel; two stereo granules give 4608, the whole of
        // output.
        mp->writePos += 1152 * mp->channels;
    }
}

}  // namespace

void Mp3Startup() {
    if (s_mp3Started)
        return;
    Mp3HuffStartup();
    Mp3RequantStartup();
    Mp3SynthStartup();
    s_mp3Started = 1;
}

// The tables are static storage: nothing to free.
void Mp3Shutdown() {}

bool Mp3Open(Mp3Stream *mp, const void *data, uint32_t bytes, SndWaveFormat *format) {
    ASSERT(s_mp3Started);
    memset(mp, 0, sizeof(*mp));
    mp->input = static_cast<const uint8_t *>(data);
    mp->inputBytes = data ? bytes : 0;
    if (!FindFrame(mp, 0))
        return false;
    // The search above only served to learn the format, so the first Mp3Decode starts again at
    // offset 0 and decodes that same frame.
    mp->nextStart = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = uint16_t(mp->channels);
        format->samplesPerSec = mp->sampleRate;
        format->avgBytesPerSec = mp->sampleRate * mp->channels * 2;
        format->blockAlign = uint16_t(mp->channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return true;
}

int Mp3Decode(Mp3Stream *mp, uint8_t **dstPtr, uint32_t *dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    mp->writePos = 0;
    mp->readOut = 0;
    int32_t start = mp->nextStart;
    mp->nextStart = -1;
    if (!FindFrame(mp, start))
        return 0;
    DecodeFrame(mp);
    uint32_t produced = mp->writePos;
    // The stream has already moved past this frame, so another call with more room returns the
    // next one. MP3_OUTPUT_BYTES of room is enough for any frame.
    if (produced > *dstBytes)
        return -2;
    memcpy(*dstPtr, mp->output, produced);
    *dstPtr += produced;
    *dstBytes -= produced;
    mp->readOut = produced;
    return produced ? 1 : 0;
}

uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample) {
    ASSERTMSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERTMSG(bytesPerSample == 2, "bytesPerSample == 2");
    // Rates below 32000 belong to MPEG-2 and 2.5, with one granule per frame: 22050 Hz stereo
    // gives 576 * 2 * 2 = 2304.
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}

uint32_t Mp3ReadInput(Mp3Stream *mp, void *dst, uint32_t count, int32_t position) {
    // readPos is separate from streamPos, so raw reads do not disturb decoding.
    if (position != -1)
        mp->readPos = uint32_t(position);
    uint32_t n = InputCopy(mp, static_cast<uint8_t *>(dst), mp->readPos, count);
    mp->readPos += n;
    return n;
}
