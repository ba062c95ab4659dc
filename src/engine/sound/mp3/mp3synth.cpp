// IMDCT with overlap-add, the polyphase synthesis and the processor variants
// of its final conversion.
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>
#define MP3_HAVE_SSE 1
#endif

#include "engine/sound/mp3/mp3int.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Long IMDCT windows of block types 0, 1 and 3 (slot 2 unused).
float s_imdctWindow[4][36];
// The 18 outputs of the 36-point IMDCT that the others mirror: y[0..8] and
// y[18..26], as rows of the input index.
alignas(32) float s_longMatrix[18][24];
// 12-point IMDCT with the short window folded in.
float s_shortMatrix[6][12];
// Window coefficients scaled to 16-bit output.
alignas(32) float s_window[512];
// Butterfly factors of the DCT-II sizes 32, 16, 8, 4 and 2.
float s_dctCoef32[16];
float s_dctCoef16[8];
float s_dctCoef8[4];
float s_dctCoef4[2];
float s_dctCoef2[1];

// The 18 independent outputs of the long IMDCT (padded to 24).
void LongCorePortable(const float *in, float *y) {
    for (int r = 0; r < 24; ++r)
        y[r] = 0.0f;
    for (int k = 0; k < 18; ++k) {
        float x = in[k];
        const float *m = s_longMatrix[k];
        for (int r = 0; r < 24; ++r)
            y[r] += m[r] * x;
    }
}

#ifdef MP3_HAVE_SSE
__attribute__((target("avx"))) void LongCoreAvx(const float *in, float *y) {
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps(), c = _mm256_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        __m256 x = _mm256_set1_ps(in[k]);
        const float *m = s_longMatrix[k];
        a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_load_ps(m), x));
        b = _mm256_add_ps(b, _mm256_mul_ps(_mm256_load_ps(m + 8), x));
        c = _mm256_add_ps(c, _mm256_mul_ps(_mm256_load_ps(m + 16), x));
    }
    _mm256_store_ps(y, a);
    _mm256_store_ps(y + 8, b);
    _mm256_store_ps(y + 16, c);
}
#endif

void (*s_longCore)(const float *in, float *y) = LongCorePortable;

using WindowProc = void (*)(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride);
WindowProc s_window_proc;
uint32_t s_selected;

template <int N>
const float *DctCoef() {
    if constexpr (N == 32)
        return s_dctCoef32;
    else if constexpr (N == 16)
        return s_dctCoef16;
    else if constexpr (N == 8)
        return s_dctCoef8;
    else if constexpr (N == 4)
        return s_dctCoef4;
    else
        return s_dctCoef2;
}

// DCT-II in place, X[i] = sum x[k] cos((2k + 1) i pi / 2N), by halving.
template <int N>
inline void Dct(float *x) {
    if constexpr (N == 1) {
        (void)x;
    } else {
        constexpr int H = N / 2;
        const float *c = DctCoef<N>();
        float a[H], b[H];
        for (int k = 0; k < H; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        Dct<H>(a);
        Dct<H>(b);
        for (int i = 0; i < H - 1; ++i) {
            x[2 * i] = a[i];
            x[2 * i + 1] = b[i] + b[i + 1];
        }
        x[N - 2] = a[H - 1];
        x[N - 1] = b[H - 1];
    }
}

void FillCoef(float *c, int n) {
    for (int k = 0; k < n / 2; ++k)
        c[k] = float(1.0 / (2.0 * std::cos((2 * k + 1) * PI / (2.0 * n))));
}

// The standard's windowed sums of one time slot from the channel's ring.
inline void WindowSums(const float (*ring)[64], uint32_t pos, float *sums) {
    alignas(16) float acc[32] = {};
    for (int t = 0; t < 16; ++t) {
        const float *v = ring[(pos + uint32_t(t)) & 15] + (t & 1) * 32;
        const float *w = s_window + 32 * t;
        for (int j = 0; j < 32; ++j)
            acc[j] += w[j] * v[j];
    }
    memcpy(sums, acc, sizeof(acc));
}

void WindowPortable(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    alignas(16) float sums[32];
    WindowSums(ring, pos, sums);
    Mp3ConvertPortable(sums, pcm, stride);
}

void WindowTruncate(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    alignas(16) float sums[32];
    WindowSums(ring, pos, sums);
    Mp3ConvertTruncate(sums, pcm, stride);
}

#ifdef MP3_HAVE_SSE
// The 32 sums stay in registers: one multiply-add per 4 samples and tap.
void WindowSse(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    __m128 acc[8];
    for (__m128 &a : acc)
        a = _mm_setzero_ps();
    for (int t = 0; t < 16; ++t) {
        const float *v = ring[(pos + uint32_t(t)) & 15] + (t & 1) * 32;
        const float *w = s_window + 32 * t;
        for (int q = 0; q < 8; ++q)
            acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(_mm_load_ps(w + 4 * q), _mm_load_ps(v + 4 * q)));
    }
    alignas(16) float sums[32];
    for (int q = 0; q < 8; ++q)
        _mm_store_ps(sums + 4 * q, acc[q]);
    Mp3ConvertSse(sums, pcm, stride);
}

__attribute__((target("avx"))) void WindowAvx(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    __m256 acc[4];
    for (__m256 &a : acc)
        a = _mm256_setzero_ps();
    for (int t = 0; t < 16; ++t) {
        const float *v = ring[(pos + uint32_t(t)) & 15] + (t & 1) * 32;
        const float *w = s_window + 32 * t;
        for (int q = 0; q < 4; ++q)
            acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(_mm256_load_ps(w + 8 * q), _mm256_loadu_ps(v + 8 * q)));
    }
    alignas(32) float sums[32];
    for (int q = 0; q < 4; ++q)
        _mm256_store_ps(sums + 8 * q, acc[q]);
    Mp3ConvertSse(sums, pcm, stride);
}
#endif

// A NaN from damaged data becomes the lower bound.
inline float Clip(float s) {
    if (!(s >= -32768.0f))
        return -32768.0f;
    return s > 32767.0f ? 32767.0f : s;
}

}  // namespace

void Mp3SynthStartup() {
    const double pi36 = double(0.0872664600610733f);
    const double pi12 = double(0.2617993950843811f);
    for (int i = 0; i < 36; ++i) {
        double w0 = std::sin((i + 0.5) * pi36);
        s_imdctWindow[0][i] = float(w0);
        s_imdctWindow[1][i] = float(i < 18 ? w0 : i < 24 ? 1.0 : i < 30 ? std::sin((i + 0.5 - 18) * pi12) : 0.0);
        s_imdctWindow[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin((i + 0.5 - 6) * pi12) : i < 18 ? 1.0 : w0);
    }
    for (int k = 0; k < 18; ++k)
        for (int r = 0; r < 18; ++r) {
            int i = r < 9 ? r : r + 9;
            s_longMatrix[k][r] = float(std::cos(PI / 72.0 * (2 * i + 19) * (2 * k + 1)));
        }
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 12; ++i)
            s_shortMatrix[k][i] =
                float(std::cos(PI / 24.0 * (2 * i + 7) * (2 * k + 1)) * std::sin((2 * i + 1) * PI / 24.0));
    for (int i = 0; i < 512; ++i)
        s_window[i] = g_mp3SynthD[i] * 32767.0f;
    FillCoef(s_dctCoef32, 32);
    FillCoef(s_dctCoef16, 16);
    FillCoef(s_dctCoef8, 8);
    FillCoef(s_dctCoef4, 4);
    FillCoef(s_dctCoef2, 2);
    Mp3SelectVariants(Mp3GetCpuFeatures());
}

uint32_t Mp3GetCpuFeatures() {
#ifdef MP3_HAVE_SSE
    // The flags register's ID bit can always be toggled on the 64-bit
    // processors this runs on; cpuid answers directly.
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & (1u << 23)))
        return 0;
    uint32_t features = MP3_CPU_MMX;
    if (d & (1u << 25))
        features |= MP3_CPU_SSE;
    if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a > 0x80000000 && __get_cpuid(0x80000001, &a, &b, &c, &d) &&
        (d & (1u << 31)))
        features |= MP3_CPU_3DNOW;
    // The system must keep the wide registers too; the library asks both.
    if ((features & MP3_CPU_SSE) && __builtin_cpu_supports("avx"))
        features |= MP3_CPU_AVX;
    return features;
#else
    return 0;
#endif
}

void Mp3SelectVariants(uint32_t features) {
    features &= MP3_CPU_3DNOW | MP3_CPU_SSE | MP3_CPU_AVX;
#ifndef MP3_HAVE_SSE
    features &= ~(MP3_CPU_SSE | MP3_CPU_AVX);
#endif
    if (!(features & MP3_CPU_SSE))
        features &= ~MP3_CPU_AVX;
    s_selected = features;
    s_longCore = LongCorePortable;
#ifdef MP3_HAVE_SSE
    if (features & MP3_CPU_SSE) {
        // Wider vectors where the processor and system have them; the sums
        // are formed in the same order, lane by lane.
        bool avx = features & MP3_CPU_AVX;
        s_window_proc = avx ? WindowAvx : WindowSse;
        s_longCore = avx ? LongCoreAvx : LongCorePortable;
        return;
    }
#endif
    // Processors with 3DNow! truncate in their conversion; no such
    // processor runs this build, so its variant is the portable windowing
    // with that conversion.
    s_window_proc = features & MP3_CPU_3DNOW ? WindowTruncate : WindowPortable;
}

uint32_t Mp3GetSelectedVariants() {
    return s_selected;
}

void Mp3ImdctLong(float *in, int subband, float *out, float *overlap, const float *window) {
    alignas(32) float y[24];
    s_longCore(in, y);
    float z[36];
    for (int i = 0; i < 9; ++i) {
        z[i] = y[i];
        z[17 - i] = -y[i];
        z[18 + i] = y[9 + i];
        z[35 - i] = y[9 + i];
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = z[i] * window[i] + overlap[i];
        overlap[i] = z[18 + i] * window[18 + i];
    }
    if (subband & 1)
        for (int i = 1; i < 18; i += 2)
            out[i] = -out[i];
}

void Mp3ImdctShort(float *in, int subband, float *out, float *overlap) {
    float z[36] = {};
    for (int w = 0; w < 3; ++w) {
        float *dst = z + 6 + 6 * w;
        for (int k = 0; k < 6; ++k) {
            float x = in[6 * w + k];
            for (int i = 0; i < 12; ++i)
                dst[i] += s_shortMatrix[k][i] * x;
        }
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
    if (subband & 1)
        for (int i = 1; i < 18; i += 2)
            out[i] = -out[i];
}

void Mp3Hybrid(Mp3Stream *mp, int gr, int ch, float *lines) {
    const Mp3GranuleInfo &g = mp->gi[gr][ch];
    int limit = 0;
    for (uint32_t c = 0; c < mp->channels; ++c) {
        if (Mp3IsShort(mp->gi[gr][c]))
            limit = 32;
        // Alias reduction carries the top 8 lines of a subband into the next
        // one: that subband needs its transform too.
        int n = int(mp->decodedLines[c]);
        int used = (n + 7) / 18 + 1;
        if (used > limit)
            limit = used;
    }
    if (limit > 32)
        limit = 32;
    bool shortBlock = Mp3IsShort(g);
    const float *longWindow = s_imdctWindow[g.window_switching_flag && g.block_type != 2 ? g.block_type : 0];
    float (*overlap)[18] = mp->overlap[ch];
    for (int sb = 0; sb < limit; ++sb) {
        float in[18];
        float *line = lines + 18 * sb;
        memcpy(in, line, sizeof(in));
        if (shortBlock && !(g.mixed_block_flag && sb < 2))
            Mp3ImdctShort(in, sb, line, overlap[sb]);
        else
            Mp3ImdctLong(in, sb, line, overlap[sb], shortBlock ? s_imdctWindow[0] : longWindow);
    }
    for (int sb = limit; sb < 32; ++sb) {
        float *line = lines + 18 * sb;
        for (int i = 0; i < 18; ++i)
            line[i] = (sb & 1) && (i & 1) ? -overlap[sb][i] : overlap[sb][i];
        memset(overlap[sb], 0, sizeof(overlap[sb]));
    }
}

void Mp3Synthesise(Mp3Stream *mp, int ch, const float *lines, int16_t *pcm, int stride) {
    float (*ring)[64] = mp->synth[ch];
    uint32_t pos = mp->synthPos[ch];
    for (int slot = 0; slot < 18; ++slot) {
        float x[32];
        for (int k = 0; k < 32; ++k)
            x[k] = lines[18 * k + slot];
        Dct<32>(x);
        float *v = ring[pos];
        for (int n = 0; n < 16; ++n) {
            v[n] = x[n + 16];
            v[48 + n] = -x[n];
        }
        v[16] = 0.0f;
        for (int n = 17; n < 48; ++n)
            v[n] = -x[48 - n];
        s_window_proc(ring, pos, pcm + slot * 32 * stride, stride);
        pos = (pos - 1) & 15;
    }
    mp->synthPos[ch] = pos;
}

void Mp3ConvertPortable(const float *sums, int16_t *pcm, int stride) {
    for (int j = 0; j < 32; ++j) {
        pcm[j * stride] = int16_t(std::nearbyint(Clip(sums[j])));
    }
}

void Mp3ConvertTruncate(const float *sums, int16_t *pcm, int stride) {
    for (int j = 0; j < 32; ++j) {
        pcm[j * stride] = int16_t(Clip(sums[j]));
    }
}

void Mp3ConvertSse(const float *sums, int16_t *pcm, int stride) {
#ifdef MP3_HAVE_SSE
    alignas(16) int16_t out[32];
    const __m128 hi = _mm_set1_ps(32767.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    for (int j = 0; j < 32; j += 8) {
        // Clip (a NaN becomes the lower bound), round to nearest even, pack.
        __m128 fa = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(sums + j), lo), hi);
        __m128 fb = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(sums + j + 4), lo), hi);
        __m128i a = _mm_cvtps_epi32(fa);
        __m128i b = _mm_cvtps_epi32(fb);
        _mm_store_si128(reinterpret_cast<__m128i *>(out + j), _mm_packs_epi32(a, b));
    }
    for (int j = 0; j < 32; ++j)
        pcm[j * stride] = out[j];
#else
    Mp3ConvertPortable(sums, pcm, stride);
#endif
}
