/*
 * Resamples interleaved PCM or float frames at a 32.32 position, converts floats to 16-bit samples
 * and applies a distortion curve. Each public resampling kernel hands its method to Dispatch,
 * which picks a Run loop by format and channel count; Run splits the position into frame and
 * fraction, and Interpolate fetches its taps through Sample. Linear 16-bit mono and stereo go
 * through SSE loops first when these are on, and the scalar loop finishes from the position they
 * leave. The caller's position is what carries a stream from one call to the next, while the
 * vector switch is process-wide.
 */
#include "Sono/src/dspkernel.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#define SONO_HAVE_SSE 1
#else
#define SONO_HAVE_SSE 0
#endif

namespace {

// Stored inverted, so the initial false leaves the vector paths on without a set-up call. Relaxed
// order is enough because no other data is published through the flag.
std::atomic<bool> s_vectorOff{false};

// This is 2^-32: a low word of 0x40000000 becomes 0.25. Low words close to 2^32 round up in the
// float conversion, so the fraction can come out as exactly 1.0.
constexpr float kFraction = 1.0f / 4294967296.0f;

// The index counts samples, not bytes, and is signed because the longer interpolations read frames
// before the current one. Wider samples are copied or assembled from bytes, so the source needs no
// alignment. Integers are scaled by the size of their negative limit: 8-bit 0x80 gives -1.0 and
// 0x7f gives 127/128.
template <int F>
inline float Sample(const uint8_t *base, int64_t index) {
    if constexpr (F == SONO_FORMAT_PCM8) {
        return float(int8_t(base[index])) * (1.0f / 128.0f);
    } else if constexpr (F == SONO_FORMAT_PCM16) {
        int16_t s;
        std::memcpy(&s, base + index * 2, 2);
        return float(s) * (1.0f / 32768.0f);
    } else if constexpr (F == SONO_FORMAT_PCM24) {
        const uint8_t *p = base + index * 3;
        // Bytes 00 00 c0 assemble to 0xc00000; the flip and subtraction below turn that into
        // -0x400000, which scales to -0.5.
        int32_t s = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        s = (s ^ 0x800000) - 0x800000;  // sign-extend 24 bits
        return float(s) * (1.0f / 8388608.0f);
    } else if constexpr (F == SONO_FORMAT_PCM32) {
        int32_t s;
        std::memcpy(&s, base + index * 4, 4);
        // A float holds 24 significant bits, so the lowest bits are rounded away and 0x7fffffff
        // becomes exactly 1.0.
        return float(s) * (1.0f / 2147483648.0f);
    } else {
        float s;
        std::memcpy(&s, base + index * 4, 4);
        return s;
    }
}

enum Method { kPoint, kLinear, kCubic, kSpline };

// The method decides how many guard frames the source needs around the position: none for point,
// one after for linear, one before and two after for cubic, two before and three after for spline.
// All taps are read even when f is 0, so the guards must be readable at whole positions too.
template <int F, int M>
inline float Interpolate(const uint8_t *src, int64_t frame, int64_t c, int64_t k, float f) {
    auto y = [&](int64_t j) { return Sample<F>(src, (frame + j) * c + k); };
    if constexpr (M == kPoint) {
        (void)f;
        return y(0);
    } else if constexpr (M == kLinear) {
        return y(0) * (1.0f - f) + y(1) * f;
    } else if constexpr (M == kCubic) {
        // The cubic passes through y0 at f = 0 and y1 at f = 1, with slope (y1 - ym1) / 2 at y0.
        // Taps 0, 0, 1, 1 at f = 0.5 give c1 = 0.5, c2 = 1.5, c3 = -1 and a result of 0.5.
        float ym1 = y(-1), y0 = y(0), y1 = y(1), y2 = y(2);
        float c1 = (y1 - ym1) * 0.5f;
        float c2 = ym1 + 2.0f * y1 - (5.0f * y0 + y2) * 0.5f;
        float c3 = (y2 + 3.0f * (y0 - y1) - ym1) * 0.5f;
        return y0 + f * (c1 + f * (c2 + f * c3));
    } else {
        // The weights in each of d1 to d5 sum to zero, so a constant signal passes unchanged. At f
        // = 1 the five terms add up to 24 (y1 - y0), which the factor 1/24 below turns into
        // exactly one step to y1.
        float ym2 = y(-2), ym1 = y(-1), y0 = y(0), y1 = y(1), y2 = y(2), y3 = y(3);
        float d1 = 16.0f * (y1 - ym1) + 2.0f * (ym2 - y2);
        float d2 = 16.0f * (ym1 + y1) - ym2 - 30.0f * y0 - y2;
        float d3 = 66.0f * y1 - 70.0f * y0 - 33.0f * y2 + 7.0f * y3 + 39.0f * ym1 - 9.0f * ym2;
        float d4 = 126.0f * y0 - 124.0f * y1 + 61.0f * y2 - 64.0f * ym1 - 12.0f * y3 + 13.0f * ym2;
        float d5 = 25.0f * (ym1 - y2) + 50.0f * (y1 - y0) + 5.0f * (y3 - ym2);
        return y0 + f * 0.041666668f * (d1 + f * (d2 + f * (d3 + f * (d4 + f * d5))));
    }
}

// C is the channel count when fixed at compile time, 0 when it is only known
// at run time; the mono and stereo loops thus carry no channel loop.
template <int F, int M, int C>
void Run(float *out, uint32_t n, const uint8_t *src, uint64_t *position, uint64_t speed, int channels) {
    const int64_t c = C ? C : channels;
    uint64_t pos = *position;
    for (uint32_t i = 0; i < n; ++i) {
        // The high word is the frame and the low word the fraction. Position arithmetic wraps
        // modulo 2^64, so a speed holding a negative step in two's complement moves the position
        // backwards.
        const int64_t frame = int64_t(uint32_t(pos >> 32));
        const float f = float(uint32_t(pos)) * kFraction;
        for (int64_t k = 0; k < c; ++k)
            out[k] = Interpolate<F, M>(src, frame, c, k, f);
        out += c;
        pos += speed;
    }
    *position = pos;
}

#if SONO_HAVE_SSE
// Linear 16-bit kernels on four lanes: the fraction is taken to 31 bits so
// that it converts as a signed integer. The fractions of four frames are the
// low words of their positions, stepped on their own lanes.
uint32_t LinearPcm16MonoSse(float *out, uint32_t n, const int16_t *src, uint64_t *position, uint64_t speed) {
    uint64_t pos = *position;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 fscale = _mm_set1_ps(1.0f / 2147483648.0f);
    const uint32_t low = uint32_t(pos), step = uint32_t(speed);
    // Lane sums wrap modulo 2^32 just as the low word of the position does; the carries into the
    // frame number are picked up by the full 64-bit sums in the load below.
    __m128i frac = _mm_setr_epi32(int32_t(low), int32_t(low + step), int32_t(low + 2 * step), int32_t(low + 3 * step));
    const __m128i fracStep = _mm_set1_epi32(int32_t(4 * step));
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Each frame's sample and the next one in one 32-bit load: the low
        // half is y0, the high half y1 (little-endian).
        int32_t w[4];
        for (int l = 0; l < 4; ++l)
            std::memcpy(&w[l], src + int64_t(uint32_t((pos + uint64_t(l) * speed) >> 32)), 4);
        const __m128i pair = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
        // Shifting left and then arithmetically right sign-extends the low half; the high half
        // needs only the right shift.
        __m128 y0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16)), scale);
        __m128 y1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pair, 16)), scale);
        // The logical shift clears the sign bit before the signed conversion: 0x40000000 becomes
        // 0x20000000, and times 2^-31 that is 0.25.
        __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(frac, 1)), fscale);
        __m128 v = _mm_add_ps(_mm_mul_ps(y0, _mm_sub_ps(one, f)), _mm_mul_ps(y1, f));
        _mm_storeu_ps(out + i, v);
        frac = _mm_add_epi32(frac, fracStep);
        pos += 4 * speed;
    }
    *position = pos;
    return i;
}

// Two stereo frames fill the four lanes. The set intrinsics take the highest lane first, so the
// reversed arguments put a[0], a[1], b[0], b[1] in output order, and each frame's fraction is
// repeated for both of its channels.
uint32_t LinearPcm16StereoSse(float *out, uint32_t n, const int16_t *src, uint64_t *position, uint64_t speed) {
    uint64_t pos = *position;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 fscale = _mm_set1_ps(1.0f / 2147483648.0f);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const uint64_t p1 = pos + speed;
        const int16_t *a = src + int64_t(uint32_t(pos >> 32)) * 2;
        const int16_t *b = src + int64_t(uint32_t(p1 >> 32)) * 2;
        __m128 y0 = _mm_mul_ps(_mm_set_ps(b[1], b[0], a[1], a[0]), scale);
        __m128 y1 = _mm_mul_ps(_mm_set_ps(b[3], b[2], a[3], a[2]), scale);
        const int32_t fa = int32_t(uint32_t(pos) >> 1), fb = int32_t(uint32_t(p1) >> 1);
        __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_set_epi32(fb, fb, fa, fa)), fscale);
        __m128 v = _mm_add_ps(_mm_mul_ps(y0, _mm_sub_ps(one, f)), _mm_mul_ps(y1, f));
        _mm_storeu_ps(out + i * 2, v);
        pos += 2 * speed;
    }
    *position = pos;
    return i;
}
#endif

// Turns the run-time format and channel count into template arguments so that the inner loops
// carry no format test. With an unknown format or no channels it returns with neither the output
// nor the position touched.
template <int M>
void Dispatch(float *out, uint32_t n, const void *source, int format, uint64_t *position, uint64_t speed,
              int channels) {
    const uint8_t *src = static_cast<const uint8_t *>(source);
    if (channels <= 0)
        return;
#define SONO_KERNEL_FORMAT(F)                                          \
    case F:                                                            \
        if (channels == 1)                                             \
            Run<F, M, 1>(out, n, src, position, speed, 1);             \
        else if (channels == 2)                                        \
            Run<F, M, 2>(out, n, src, position, speed, 2);             \
        else                                                           \
            Run<F, M, 0>(out, n, src, position, speed, channels);      \
        return;
    switch (format) {
        SONO_KERNEL_FORMAT(SONO_FORMAT_PCM8)
        SONO_KERNEL_FORMAT(SONO_FORMAT_PCM16)
        SONO_KERNEL_FORMAT(SONO_FORMAT_PCM24)
        SONO_KERNEL_FORMAT(SONO_FORMAT_PCM32)
        SONO_KERNEL_FORMAT(SONO_FORMAT_FLOAT)
    default:
        return;
    }
#undef SONO_KERNEL_FORMAT
}

}  // namespace

bool CpuHasSse() {
#if SONO_HAVE_SSE
    // The processor is asked once, on the first call; later calls return the stored answer.
    static const bool s_sse = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 25)) != 0;
    }();
    return s_sse;
#else
    return false;
#endif
}

bool SonoVectorPathsOn() {
    return CpuHasSse() && !s_vectorOff.load(std::memory_order_relaxed);
}

void SonoSetVectorPaths(bool on) {
    s_vectorOff.store(!on, std::memory_order_relaxed);
}

void DspKernelPoint(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                    const uint64_t *speed, int channels) {
    Dispatch<kPoint>(out, frames, source, format, position, *speed, channels);
}

void DspKernelLinear(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                     const uint64_t *speed, int channels) {
#if SONO_HAVE_SSE
    if (format == SONO_FORMAT_PCM16 && (channels == 1 || channels == 2) && SonoVectorPathsOn()) {
        const int16_t *src = static_cast<const int16_t *>(source);
        // The vector loop handles whole groups and reports how many frames it did: for 7 frames
        // that is 4 in mono and 6 in stereo. It has already advanced the position, so only the
        // output pointer and the count need moving before the scalar loop takes the rest.
        uint32_t done = channels == 1 ? LinearPcm16MonoSse(out, frames, src, position, *speed)
                                      : LinearPcm16StereoSse(out, frames, src, position, *speed);
        out += size_t(done) * unsigned(channels);
        frames -= done;
    }
#endif
    Dispatch<kLinear>(out, frames, source, format, position, *speed, channels);
}

void DspKernelCubic(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                    const uint64_t *speed, int channels) {
    Dispatch<kCubic>(out, frames, source, format, position, *speed, channels);
}

void DspKernelSpline(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                     const uint64_t *speed, int channels) {
    Dispatch<kSpline>(out, frames, source, format, position, *speed, channels);
}

DspKernel DspKernelForMethod(int method) {
    switch (method) {
    case SONO_RESAMPLE_NONE:
        return DspKernelPoint;
    case SONO_RESAMPLE_CUBIC:
        return DspKernelCubic;
    case SONO_RESAMPLE_SPLINE:
        return DspKernelSpline;
    default:
        return DspKernelLinear;
    }
}

namespace {
inline int16_t Pcm16(float v) {
    // NaN goes to the bottom like the vector path's max.
    if (!(v >= -32768.0f))
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    return int16_t(v);
}

// Writes the low byte first whatever the host's byte order, and needs no aligned destination.
inline void Store16(uint8_t *p, int16_t v) {
    p[0] = uint8_t(uint16_t(v));
    p[1] = uint8_t(uint16_t(v) >> 8);
}
}  // namespace

void SonoFloatToPcm16(void *out, const float *in, uint32_t count, int outStride, int inStride, float scale) {
    uint8_t *dst = static_cast<uint8_t *>(out);
    uint32_t i = 0;
#if SONO_HAVE_SSE
    if (outStride == 1 && inStride == 1 && SonoVectorPathsOn()) {
        const __m128 s = _mm_set1_ps(scale);
        const __m128 lo = _mm_set1_ps(-32768.0f);
        const __m128 hi = _mm_set1_ps(32767.0f);
        for (; i + 4 <= count; i += 4) {
            __m128 v = _mm_mul_ps(_mm_loadu_ps(in + i), s);
            // The operand order matters: max returns its second operand when either is NaN, so NaN
            // becomes the lower limit as in Pcm16.
            v = _mm_min_ps(_mm_max_ps(v, lo), hi);
            // This conversion truncates towards zero like the scalar cast, so the result does not
            // depend on whether a sample falls in a group or in the tail.
            __m128i w = _mm_cvttps_epi32(v);
            // After packing, the low 64 bits hold the four 16-bit results, and only those 8 bytes
            // are stored.
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + size_t(i) * 2), _mm_packs_epi32(w, w));
        }
    }
#endif
    for (; i < count; ++i)
        Store16(dst + size_t(i) * size_t(outStride) * 2, Pcm16(in[size_t(i) * size_t(inStride)] * scale));
}

// An input of -0.5 with k = 2 gives -0.5 * 3 / (1 + 2 * 0.5) = -0.75. A channel count of zero or
// less makes the total zero and nothing is written. Each group is loaded before its result is
// stored, so out may be the same buffer as in.
void DistortionKernelSse(const float *in, float *out, uint32_t length, int channels, float k) {
    const size_t total = size_t(length) * size_t(channels > 0 ? channels : 0);
    size_t i = 0;
#if SONO_HAVE_SSE
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 kk = _mm_set1_ps(k);
    const __m128 gain = _mm_set1_ps(1.0f + k);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 8 <= total; i += 8) {
        for (size_t h = 0; h < 8; h += 4) {
            __m128 x = _mm_loadu_ps(in + i + h);
            __m128 d = _mm_add_ps(one, _mm_mul_ps(kk, _mm_and_ps(x, absMask)));
            _mm_storeu_ps(out + i + h, _mm_mul_ps(_mm_mul_ps(x, gain), _mm_rcp_ps(d)));
        }
    }
    // The tail uses the same reciprocal approximation as the groups of eight, so the last samples
    // of a block do not differ in precision from the rest.
    for (; i < total; ++i) {
        float x = in[i];
        float d = 1.0f + k * (x < 0 ? -x : x);
        out[i] = x * (1.0f + k) * _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    }
#else
    for (; i < total; ++i) {
        float x = in[i];
        out[i] = x * (1.0f + k) / (1.0f + k * (x < 0 ? -x : x));
    }
#endif
}
