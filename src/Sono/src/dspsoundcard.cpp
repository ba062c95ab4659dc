/*
 * Converts sample blocks between float and the integer formats, and runs the last step of the mix,
 * where a float block becomes device samples. DspConvert picks a direction: FromFloat limits and
 * packs, ToFloat unpacks and scales. The unit's setDescription allocates an aligned float buffer
 * when the device format is not float; execute then mixes into that buffer and converts it into
 * the device buffer, or mixes straight into the device buffer when there is none. The buffer lives
 * until the next successful base setDescription or until release.
 */
#include "Sono/src/dspsoundcard.h"

#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"

namespace {

// Truncates towards zero after limiting to [lo, hi]; NaN goes to lo.
inline int32_t Limit(float v, float lo, float hi) {
    // Written as a negated test because comparisons with NaN are false; NaN must not reach the
    // cast below, whose result would be undefined.
    if (!(v > lo))
        return int32_t(lo);
    if (v >= hi)
        return int32_t(hi);
    return int32_t(v);
}

// Divides by the format's full scale, so the most negative integer becomes exactly -gain. The
// result is not limited, so a gain above 1 can leave -1..1. Strides count samples, hence the extra
// factor for the byte width.
SonoResult ToFloat(float *dst, const uint8_t *src, int format, uint32_t count, size_t ds, size_t ss, float gain) {
    switch (format) {
    case SONO_FORMAT_PCM8: {
        const float k = gain / 128.0f;
        for (uint32_t i = 0; i < count; ++i)
            dst[i * ds] = float(int8_t(src[i * ss])) * k;
        break;
    }
    case SONO_FORMAT_PCM16: {
        const float k = gain / 32768.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *p = src + i * ss * 2;
            // Assembled from single bytes, low byte first, so the source needs no alignment; the
            // cast through uint16_t restores the sign, and 00 80 reads as -32768.
            dst[i * ds] = float(int16_t(uint16_t(p[0] | p[1] << 8))) * k;
        }
        break;
    }
    case SONO_FORMAT_PCM24: {
        const float k = gain / 8388608.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *p = src + i * ss * 3;
            int32_t s = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
            // Extends the 24-bit sign: 0x800000 becomes 0 - 8388608 = -8388608, and 0x7FFFFF
            // becomes 0xFFFFFF - 0x800000 = 8388607.
            s = (s ^ 0x800000) - 0x800000;
            dst[i * ds] = float(s) * k;
        }
        break;
    }
    case SONO_FORMAT_PCM32: {
        const float k = gain / 2147483648.0f;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t s;
            std::memcpy(&s, src + i * ss * 4, 4);
            dst[i * ds] = float(s) * k;
        }
        break;
    }
    case SONO_FORMAT_FLOAT:
        for (uint32_t i = 0; i < count; ++i) {
            float s;
            std::memcpy(&s, src + i * ss * 4, 4);
            dst[i * ds] = s * gain;
        }
        break;
    default:
        break;
    }
    return SONO_RESULT_OK;
}

// Multiplies by full scale, which puts 1.0 one step above the largest integer: for 8 bits it gives
// 128 and is limited to 127, while -1.0 fits as -128.
SonoResult FromFloat(uint8_t *dst, const float *src, int format, uint32_t count, size_t ds, size_t ss, float gain) {
    switch (format) {
    case SONO_FORMAT_PCM8: {
        const float k = gain * 128.0f;
        for (uint32_t i = 0; i < count; ++i)
            dst[i * ds] = uint8_t(int8_t(Limit(src[i * ss] * k, -128.0f, 127.0f)));
        return SONO_RESULT_OK;
    }
    case SONO_FORMAT_PCM16:
        SonoFloatToPcm16(dst, src, count, int(ds), int(ss), gain * 32768.0f);
        return SONO_RESULT_OK;
    case SONO_FORMAT_PCM24: {
        const float k = gain * 8388608.0f;
        for (uint32_t i = 0; i < count; ++i) {
            // Going through uint32_t lets the shifts pick out the two's complement bytes, low byte
            // first; -1 is stored as FF FF FF.
            const uint32_t t = uint32_t(Limit(src[i * ss] * k, -8388608.0f, 8388607.0f));
            uint8_t *p = dst + i * ds * 3;
            p[0] = uint8_t(t);
            p[1] = uint8_t(t >> 8);
            p[2] = uint8_t(t >> 16);
        }
        return SONO_RESULT_OK;
    }
    case SONO_FORMAT_PCM32: {
        const float k = gain * 2147483648.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const float v = src[i * ss] * k;
            int32_t t;
            // Limit cannot serve here: 2147483647 has no exact float and rounds to 2147483648,
            // which overflows int32_t. The v != v test catches NaN. Exactly -2147483648 passes on
            // to the cast and is kept.
            if (v < -2147483648.0f || v != v)
                t = -2147483647;
            else if (v >= 2147483648.0f)
                t = 2147483647;
            else
                t = int32_t(v);
            std::memcpy(dst + i * ds * 4, &t, 4);
        }
        return SONO_RESULT_OK;
    }
    case SONO_FORMAT_FLOAT:
        for (uint32_t i = 0; i < count; ++i) {
            float v = src[i * ss] * gain;
            v = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
            std::memcpy(dst + i * ds * 4, &v, 4);
        }
        return SONO_RESULT_OK;
    default:
        return SONO_RESULT_CONVERSION_UNSUPPORTED;
    }
}

}  // namespace

SonoResult DspConvert(void *destination, const void *source, int destinationFormat, int sourceFormat,
                      uint32_t count, int destinationStride, int sourceStride, float gain) {
    if (!destination || !source)
        return SONO_RESULT_BAD_ARGUMENT;
    // A stride of zero or less is taken as 1, meaning adjacent samples.
    const size_t ds = size_t(destinationStride > 0 ? destinationStride : 1);
    const size_t ss = size_t(sourceStride > 0 ? sourceStride : 1);
    // Float to float is limited to -1..1 like every other output.
    if (sourceFormat == SONO_FORMAT_FLOAT)
        return FromFloat(static_cast<uint8_t *>(destination), static_cast<const float *>(source), destinationFormat,
                         count, ds, ss, gain);
    if (destinationFormat == SONO_FORMAT_FLOAT)
        return ToFloat(static_cast<float *>(destination), static_cast<const uint8_t *>(source), sourceFormat, count,
                       ds, ss, gain);
    return SONO_RESULT_CONVERSION_UNSUPPORTED;
}

// The base call runs first because the format and channel count are read from the stored
// description. If it fails, the previous conversion buffer stays in place.
SonoResult SoundCardUnit::setDescription(const DspDescription *d) {
    SonoResult r = DspUnit::setDescription(d);
    if (r != SONO_RESULT_OK)
        return r;
    SonoMemFree(convertMemory, __FILE__, __LINE__, 0);
    convertMemory = nullptr;
    convertBuffer = nullptr;
    if (description.sampleFormat != SONO_FORMAT_FLOAT && graph) {
        const int ch = description.channels > 0 ? description.channels : graph->outputChannels;
        // Four bytes hold one float; the 16 spare bytes allow rounding the start up to a 16-byte
        // boundary, a move of at most 15. convertMemory keeps the unrounded pointer, the one that
        // must be freed.
        convertMemory = SonoMemCalloc(size_t(graph->blockLength) * size_t(ch) * 4 + 16, __FILE__, __LINE__, 0);
        if (!convertMemory)
            return SONO_RESULT_OUT_OF_MEMORY;
        convertBuffer =
            reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(convertMemory) + 15) & ~uintptr_t(15));
    }
    return DspUnitSetDepth(this, 0);
}

SonoResult SoundCardUnit::execute(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                                  int speakerMode) {
    float *target = convertBuffer ? convertBuffer : in;
    float *result = nullptr;
    SonoResult r = read(target, &result, length, channels, outChannels, speakerMode);
    if (r != SONO_RESULT_OK)
        return r;
    // The mix may be left in the unit's own buffer or handed through from
    // an input; the device buffer always receives it.
    const size_t floats = size_t(*length) * size_t(*outChannels);
    // memmove is used because the two ranges may overlap. A null result becomes silence, so old
    // buffer contents are not played.
    if (result && result != target)
        std::memmove(target, result, floats * sizeof(float));
    else if (!result)
        std::memset(target, 0, floats * sizeof(float));
    if (convertBuffer) {
        // Interleaved samples convert as one run with strides of 1: 1024 stereo frames are 2048
        // samples.
        r = DspConvert(in, convertBuffer, description.sampleFormat, SONO_FORMAT_FLOAT,
                       uint32_t(*length) * uint32_t(*outChannels), 1, 1, 1.0f);
    }
    *out = in;
    return r;
}

// The base release runs last, so no member is touched after it has been given freeMemory.
SonoResult SoundCardUnit::release(bool freeMemory) {
    SonoMemFree(convertMemory, __FILE__, __LINE__, 0);
    convertMemory = nullptr;
    convertBuffer = nullptr;
    return DspUnit::release(freeMemory);
}
