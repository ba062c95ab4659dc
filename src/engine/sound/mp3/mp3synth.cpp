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

// The long IMDCT with the window of each block type (0, 1 and 3; slot 2
// unused) folded in: row k holds input k's share of the 36 windowed outputs,
// padded to 40.
alignas(32) float s_longMatrix[4][18][40];
// Frequency inversion: odd outputs of odd subbands change sign.
float s_flip[2][18];
// 12-point IMDCT with the short window folded in.
float s_shortMatrix[6][12];
// Window coefficients scaled to 16-bit output, by tap: for outputs 0-15 (lo)
// and 16-31 (hi).
alignas(32) float s_winLo[16][16];
alignas(32) float s_winHi[16][16];
// Butterfly factors of the DCT-II sizes 32, 16, 8, 4 and 2.
float s_dctCoef32[16];
float s_dctCoef16[8];
float s_dctCoef8[4];
float s_dctCoef4[2];
float s_dctCoef2[1];

using LongProc = void (*)(const float *in, const float (*m)[40], float *z);

void LongCorePortable(const float *in, const float (*m)[40], float *z) {
    for (int r = 0; r < 40; ++r)
        z[r] = 0.0f;
    for (int k = 0; k < 18; ++k)
        for (int r = 0; r < 40; ++r)
            z[r] += m[k][r] * in[k];
}

#ifdef MP3_HAVE_SSE
#define MP3_LONG_CORE(MULADD)                                                                     \
    __m256 a = _mm256_setzero_ps(), b = a, c = a, d = a, e = a;                                   \
    for (int k = 0; k < 18; ++k) {                                                                \
        __m256 x = _mm256_set1_ps(in[k]);                                                         \
        a = MULADD(a, _mm256_load_ps(m[k]), x);                                                   \
        b = MULADD(b, _mm256_load_ps(m[k] + 8), x);                                               \
        c = MULADD(c, _mm256_load_ps(m[k] + 16), x);                                              \
        d = MULADD(d, _mm256_load_ps(m[k] + 24), x);                                              \
        e = MULADD(e, _mm256_load_ps(m[k] + 32), x);                                              \
    }                                                                                             \
    _mm256_store_ps(z, a);                                                                        \
    _mm256_store_ps(z + 8, b);                                                                    \
    _mm256_store_ps(z + 16, c);                                                                   \
    _mm256_store_ps(z + 24, d);                                                                   \
    _mm256_store_ps(z + 32, e)

#define MP3_MUL_ADD(acc, a, b) _mm256_add_ps(acc, _mm256_mul_ps(a, b))
#define MP3_FUSED(acc, a, b) _mm256_fmadd_ps(a, b, acc)

__attribute__((target("avx"))) void LongCoreAvx(const float *in, const float (*m)[40], float *z) {
    MP3_LONG_CORE(MP3_MUL_ADD);
}

__attribute__((target("avx,fma"))) void LongCoreFma(const float *in, const float (*m)[40], float *z) {
    MP3_LONG_CORE(MP3_FUSED);
}
#endif

LongProc s_longCore = LongCorePortable;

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

// Four time slots side by side: the matrixing runs on all four lanes at once.
typedef float SlotVec __attribute__((vector_size(16)));

// DCT-II in place, X[i] = sum x[k] cos((2k + 1) i pi / 2N), by halving; T is
// a float or a vector of slots.
template <int N, typename T>
inline void Dct(T *x) {
    if constexpr (N == 1) {
        (void)x;
    } else {
        constexpr int H = N / 2;
        const float *c = DctCoef<N>();
        T a[H], b[H];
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

// A ring row holds one slot's matrixed values x[0..31] in the orders the
// windowing reads them: for outputs 0-15, x[16..31] (even taps) and x[16]
// down to x[1] (odd taps); for outputs 16-31, 0 then x[31] down to x[17]
// (even taps) and x[0..15] (odd taps). The standard's 64-value vector follows
// from these by its symmetries (its first half is antisymmetric about 16, its
// second symmetric about 48); the signs it adds are folded into the window
// tables below.
inline void StoreRow(float *row, const float *x) {
    for (int m = 0; m < 16; ++m) {
        row[m] = x[16 + m];
        row[16 + m] = x[16 - m];
        row[32 + m] = m ? x[32 - m] : 0.0f;
        row[48 + m] = x[m];
    }
}

// The standard's windowed sums of one time slot from the channel's ring. Tap
// t reads ring row pos + t; even and odd taps are summed apart.
inline void WindowSums(const float (*ring)[64], uint32_t pos, float *sums) {
    float acc[2][32] = {};
    for (int t = 0; t < 16; ++t) {
        const float *row = ring[(pos + uint32_t(t)) & 15];
        const float *lo = row + (t & 1) * 16;
        const float *hi = row + 32 + (t & 1) * 16;
        for (int m = 0; m < 16; ++m) {
            acc[t & 1][m] += s_winLo[t][m] * lo[m];
            acc[t & 1][16 + m] += s_winHi[t][m] * hi[m];
        }
    }
    for (int j = 0; j < 32; ++j)
        sums[j] = acc[0][j] + acc[1][j];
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
// Writes 32 samples at the stride.
inline void StorePcm(const int16_t *out, int16_t *pcm, int stride) {
    if (stride == 1) {
        memcpy(pcm, out, 32 * sizeof(int16_t));
        return;
    }
    for (int j = 0; j < 32; ++j)
        pcm[j * stride] = out[j];
}

// Clips (a NaN becomes the lower bound), rounds to nearest even and packs 8
// sums.
inline __m128i Pack8(__m128 a, __m128 b) {
    const __m128 hi = _mm_set1_ps(32767.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    a = _mm_min_ps(_mm_max_ps(a, lo), hi);
    b = _mm_min_ps(_mm_max_ps(b, lo), hi);
    return _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
}

// The sums stay in registers: one multiply-add per 4 samples and tap.
void WindowSse(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    __m128 acc[2][8];
    for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 8; ++q)
            acc[p][q] = _mm_setzero_ps();
    for (int t = 0; t < 16; t += 2) {
        for (int p = 0; p < 2; ++p) {
            const float *row = ring[(pos + uint32_t(t + p)) & 15];
            for (int q = 0; q < 4; ++q) {
                __m128 lo = _mm_load_ps(row + p * 16 + 4 * q);
                __m128 hi = _mm_load_ps(row + 32 + p * 16 + 4 * q);
                acc[p][q] = _mm_add_ps(acc[p][q], _mm_mul_ps(_mm_load_ps(s_winLo[t + p] + 4 * q), lo));
                acc[p][4 + q] = _mm_add_ps(acc[p][4 + q], _mm_mul_ps(_mm_load_ps(s_winHi[t + p] + 4 * q), hi));
            }
        }
    }
    alignas(16) int16_t out[32];
    for (int q = 0; q < 8; q += 2)
        _mm_store_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                        Pack8(_mm_add_ps(acc[0][q], acc[1][q]), _mm_add_ps(acc[0][q + 1], acc[1][q + 1])));
    StorePcm(out, pcm, stride);
}

// The AVX windowing, written once for a multiply then add and once for a
// fused multiply-add.
#define MP3_WINDOW_WIDE(MULADD)                                                             \
    __m256 lo0 = _mm256_setzero_ps(), lo1 = lo0, lo2 = lo0, lo3 = lo0;                      \
    __m256 hi0 = lo0, hi1 = lo0, hi2 = lo0, hi3 = lo0;                                      \
    for (int t = 0; t < 16; t += 2) {                                                       \
        const float *e = ring[(pos + uint32_t(t)) & 15];                                    \
        const float *o = ring[(pos + uint32_t(t) + 1) & 15] + 16;                           \
        lo0 = MULADD(lo0, _mm256_load_ps(s_winLo[t]), _mm256_loadu_ps(e));                  \
        lo1 = MULADD(lo1, _mm256_load_ps(s_winLo[t] + 8), _mm256_loadu_ps(e + 8));          \
        hi0 = MULADD(hi0, _mm256_load_ps(s_winHi[t]), _mm256_loadu_ps(e + 32));             \
        hi1 = MULADD(hi1, _mm256_load_ps(s_winHi[t] + 8), _mm256_loadu_ps(e + 40));         \
        lo2 = MULADD(lo2, _mm256_load_ps(s_winLo[t + 1]), _mm256_loadu_ps(o));              \
        lo3 = MULADD(lo3, _mm256_load_ps(s_winLo[t + 1] + 8), _mm256_loadu_ps(o + 8));      \
        hi2 = MULADD(hi2, _mm256_load_ps(s_winHi[t + 1]), _mm256_loadu_ps(o + 32));         \
        hi3 = MULADD(hi3, _mm256_load_ps(s_winHi[t + 1] + 8), _mm256_loadu_ps(o + 40));     \
    }                                                                                       \
    __m256 s0 = _mm256_add_ps(lo0, lo2), s1 = _mm256_add_ps(lo1, lo3);                      \
    __m256 s2 = _mm256_add_ps(hi0, hi2), s3 = _mm256_add_ps(hi1, hi3);                      \
    alignas(16) int16_t out[32];                                                            \
    __m128i *dst = reinterpret_cast<__m128i *>(out);                                        \
    _mm_store_si128(dst, Pack8(_mm256_castps256_ps128(s0), _mm256_extractf128_ps(s0, 1)));  \
    _mm_store_si128(dst + 1, Pack8(_mm256_castps256_ps128(s1), _mm256_extractf128_ps(s1, 1))); \
    _mm_store_si128(dst + 2, Pack8(_mm256_castps256_ps128(s2), _mm256_extractf128_ps(s2, 1))); \
    _mm_store_si128(dst + 3, Pack8(_mm256_castps256_ps128(s3), _mm256_extractf128_ps(s3, 1))); \
    StorePcm(out, pcm, stride)

__attribute__((target("avx"))) void WindowAvx(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    MP3_WINDOW_WIDE(MP3_MUL_ADD);
}

__attribute__((target("avx,fma"))) void WindowFma(const float (*ring)[64], uint32_t pos, int16_t *pcm, int stride) {
    MP3_WINDOW_WIDE(MP3_FUSED);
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
    float window[4][36];
    for (int i = 0; i < 36; ++i) {
        double w0 = std::sin((i + 0.5) * pi36);
        window[0][i] = float(w0);
        window[1][i] = float(i < 18 ? w0 : i < 24 ? 1.0 : i < 30 ? std::sin((i + 0.5 - 18) * pi12) : 0.0);
        window[2][i] = 0.0f;
        window[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin((i + 0.5 - 6) * pi12) : i < 18 ? 1.0 : w0);
    }
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 18; ++k)
            for (int i = 0; i < 40; ++i)
                s_longMatrix[t][k][i] =
                    i < 36 ? float(std::cos(PI / 72.0 * (2 * i + 19) * (2 * k + 1)) * window[t][i]) : 0.0f;
    for (int i = 0; i < 18; ++i) {
        s_flip[0][i] = 1.0f;
        s_flip[1][i] = (i & 1) ? -1.0f : 1.0f;
    }
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 12; ++i)
            s_shortMatrix[k][i] =
                float(std::cos(PI / 24.0 * (2 * i + 7) * (2 * k + 1)) * std::sin((2 * i + 1) * PI / 24.0));
    // The ring holds x[16 + m] where the standard's vector has it (even taps)
    // and x[16 - m] where it has -x[16 - m] (odd taps); the upper outputs see
    // the first half mirrored with its sign changed and the second mirrored,
    // so every value they read stands for its negation.
    for (int t = 0; t < 16; ++t) {
        const float *w = g_mp3SynthD + 32 * t;
        float sign = (t & 1) ? -1.0f : 1.0f;
        for (int m = 0; m < 16; ++m) {
            s_winLo[t][m] = sign * (w[m] * 32767.0f);
            s_winHi[t][m] = (m || (t & 1)) ? -(w[16 + m] * 32767.0f) : 0.0f;
        }
    }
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
    if ((features & MP3_CPU_SSE) && __builtin_cpu_supports("avx")) {
        features |= MP3_CPU_AVX;
        if (__builtin_cpu_supports("fma"))
            features |= MP3_CPU_FMA;
    }
    return features;
#else
    return 0;
#endif
}

void Mp3SelectVariants(uint32_t features) {
    features &= MP3_CPU_3DNOW | MP3_CPU_SSE | MP3_CPU_AVX | MP3_CPU_FMA;
#ifndef MP3_HAVE_SSE
    features &= ~(MP3_CPU_SSE | MP3_CPU_AVX | MP3_CPU_FMA);
#endif
    if (!(features & MP3_CPU_SSE))
        features &= ~MP3_CPU_AVX;
    if (!(features & MP3_CPU_AVX))
        features &= ~MP3_CPU_FMA;
    s_selected = features;
    s_longCore = LongCorePortable;
#ifdef MP3_HAVE_SSE
    if (features & MP3_CPU_SSE) {
        // Wider vectors where the processor and system have them; the sums
        // are formed in the same order, lane by lane (fused multiply-adds
        // round once where the others round twice).
        bool avx = features & MP3_CPU_AVX;
        bool fma = features & MP3_CPU_FMA;
        s_window_proc = fma ? WindowFma : avx ? WindowAvx : WindowSse;
        s_longCore = fma ? LongCoreFma : avx ? LongCoreAvx : LongCorePortable;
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

void Mp3ImdctLong(float *in, int subband, float *out, float *overlap, int blockType) {
    alignas(32) float z[40];
    s_longCore(in, s_longMatrix[blockType & 3], z);
    const float *flip = s_flip[subband & 1];
    for (int i = 0; i < 18; ++i) {
        out[i] = (z[i] + overlap[i]) * flip[i];
        overlap[i] = z[18 + i];
    }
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
    int longType = g.window_switching_flag && g.block_type != 2 ? g.block_type : 0;
    float (*overlap)[18] = mp->overlap[ch];
    for (int sb = 0; sb < limit; ++sb) {
        float in[18];
        float *line = lines + 18 * sb;
        memcpy(in, line, sizeof(in));
        if (shortBlock && !(g.mixed_block_flag && sb < 2))
            Mp3ImdctShort(in, sb, line, overlap[sb]);
        else
            Mp3ImdctLong(in, sb, line, overlap[sb], shortBlock ? 0 : longType);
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
    // Slots in groups of four (subband k's slots are lines 18k on); the last
    // group overlaps the one before and keeps only its last two.
    static const int firstSlots[5] = {0, 4, 8, 12, 14};
    for (int group = 0; group < 5; ++group) {
        int first = firstSlots[group];
        SlotVec x[32];
        for (int k = 0; k < 32; ++k)
            memcpy(&x[k], lines + 18 * k + first, sizeof(SlotVec));
        Dct<32>(x);
        // One slot's 32 values per row.
        alignas(16) float slots[4][32];
#ifdef MP3_HAVE_SSE
        for (int q = 0; q < 8; ++q) {
            __m128 r0 = x[4 * q], r1 = x[4 * q + 1], r2 = x[4 * q + 2], r3 = x[4 * q + 3];
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(slots[0] + 4 * q, r0);
            _mm_store_ps(slots[1] + 4 * q, r1);
            _mm_store_ps(slots[2] + 4 * q, r2);
            _mm_store_ps(slots[3] + 4 * q, r3);
        }
#else
        for (int k = 0; k < 32; ++k)
            for (int lane = 0; lane < 4; ++lane)
                slots[lane][k] = x[k][lane];
#endif
        for (int lane = group == 4 ? 2 : 0; lane < 4; ++lane) {
            StoreRow(ring[pos], slots[lane]);
            s_window_proc(ring, pos, pcm + (first + lane) * 32 * stride, stride);
            pos = (pos - 1) & 15;
        }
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
