// Requantisation, joint stereo with the short-block reordering, and alias
// reduction.
#include <cmath>
#include <cstring>

#include "engine/sound/mp3/mp3int.h"

// Indexed by magnitude; the largest coded value, 15 + 8191 = 8206, still fits.
float g_mp3Pow43[8208];
float g_mp3GainA[256];
float g_mp3GainB[256];
uint16_t g_mp3Reorder[MP3_BAND_TABLES][MP3_LINES];

namespace {

// Extra attenuation per long band, added to the scale factor when preflag is set.
const uint8_t s_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Alias-reduction butterflies from the standard's coefficients.
const double s_aliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
// Since cs * cs + ca * ca = 1, each butterfly is a rotation and keeps the energy of its two lines.
// For the coefficient -0.6 they are about 0.857 and -0.514.
float s_cs[8];
float s_ca[8];

// A single byte, so that memset can fill the position array; a real position must never take this
// value.
constexpr uint8_t NO_INTENSITY = 255;

// The power table with signs, indexed -8207..8207: no branch per line.
float s_pow43Both[2 * 8208 - 1];
// Points at the entry for zero, so a signed value is used directly as the index, negative ones
// included.
const float *const s_pow43Signed = s_pow43Both + 8207;

// The stereo stage's per-line intensity factors: one frame is decoded at a
// time in the whole process.
float s_isLeft[MP3_LINES];
// Written only for lines that keep an intensity position; other entries hold leftovers from
// earlier calls and must not be read.
float s_isRight[MP3_LINES];

// Marks the lines of the bands from `first` up to band 20 (long) with their
// right-channel positions; band 21 takes band 20's.
void MarkLong(const Mp3Stream *mp, const Mp3ScaleFactors &sf, int first, int last, uint8_t *pos, uint8_t *max,
              const Mp3ScaleFactors *mx) {
    const Mp3Bands &bands = Mp3BandsOf(mp);
    for (int b = first; b <= last; ++b) {
        int src = b == 21 ? 20 : b;
        for (int i = bands.l[b]; i < bands.l[b + 1]; ++i) {
            pos[i] = sf.l[src];
            max[i] = mx ? mx->l[src] : 7;
        }
    }
}

void MarkShort(const Mp3Stream *mp, const Mp3ScaleFactors &sf, int w, int first, uint8_t *pos, uint8_t *max,
               const Mp3ScaleFactors *mx) {
    const Mp3Bands &bands = Mp3BandsOf(mp);
    for (int b = first; b <= 12; ++b) {
        int src = b == 12 ? 11 : b;
        int width = bands.s[b + 1] - bands.s[b];
        int start = bands.s[b] * 3 + w * width;
        for (int i = start; i < start + width; ++i) {
            pos[i] = sf.s[w][src];
            max[i] = mx ? mx->s[w][src] : 7;
        }
    }
}

// Highest short band of window w (from `low` up) holding a nonzero line of
// the right channel, or low - 1.
int TopShortBand(const Mp3Stream *mp, const float *right, int w, int low) {
    const Mp3Bands &bands = Mp3BandsOf(mp);
    for (int b = 12; b >= low; --b) {
        int width = bands.s[b + 1] - bands.s[b];
        int start = bands.s[b] * 3 + w * width;
        for (int i = start + width - 1; i >= start; --i)
            if (right[i] != 0.0f)
                return b;
    }
    return low - 1;
}

// Intensity coding covers the bands above the right channel's last nonzero line, and there the
// right channel's scale factors serve as positions. The scan relies on Mp3Requantise having zeroed
// the lines past the decoded count.
void FindIntensity(const Mp3Stream *mp, int gr, const float *right, uint8_t *pos, uint8_t *max) {
    const Mp3GranuleInfo &g = mp->gi[gr][1];
    const Mp3ScaleFactors &sf = mp->sf[gr][1];
    const Mp3ScaleFactors *mx = mp->id ? nullptr : &mp->isMax;
    const Mp3Bands &bands = Mp3BandsOf(mp);
    if (!Mp3IsShort(g)) {
        int top = MP3_LINES - 1;
        while (top >= 0 && right[top] == 0.0f)
            --top;
        // Stays -1 when the right channel is all zero, which marks every band from 0 up.
        int band = -1;
        if (top >= 0)
            for (band = 21; bands.l[band] > top; --band) {
            }
        MarkLong(mp, sf, band + 1, 21, pos, max, mx);
        return;
    }
    int low = g.mixed_block_flag ? 3 : 0;
    bool any = false;
    // Each window has its own upper limit, so a line can be intensity-coded in one window and not
    // in another.
    for (int w = 0; w < 3; ++w) {
        int top = TopShortBand(mp, right, w, low);
        if (top >= low)
            any = true;
        MarkShort(mp, sf, w, top + 1, pos, max, mx);
    }
    // The long part of a mixed block is considered only when no window has a nonzero line in its
    // short bands; otherwise the intensity region ends above it.
    if (g.mixed_block_flag && !any) {
        int lastLong = mp->id ? 7 : 5;
        int top = 35;
        while (top >= 0 && right[top] == 0.0f)
            --top;
        int band = -1;
        if (top >= 0)
            for (band = lastLong; bands.l[band] > top; --band) {
            }
        for (int b = band + 1; b <= lastLong; ++b)
            for (int i = bands.l[b]; i < bands.l[b + 1]; ++i) {
                pos[i] = sf.l[b];
                max[i] = mx ? mx->l[b] : 7;
            }
    }
}

const uint16_t *ReorderOf(const Mp3Stream *mp, const Mp3GranuleInfo &g) {
    return Mp3IsShort(g) ? g_mp3Reorder[Mp3BandTable(mp)] : nullptr;
}

// Writes a channel's lines to subband order: identity for long blocks and for
// the long part (lines 0-35) of mixed ones.
inline int Dest(const uint16_t *reorder, const Mp3GranuleInfo &g, int i) {
    // A null order means the channel is not short, so its lines stay where they are.
    if (!reorder || (g.mixed_block_flag && i < 36))
        return i;
    return reorder[i];
}

}  // namespace

// Fills all the tables used below; it must run before any other stage of this file.
void Mp3RequantStartup() {
    for (int i = 0; i < 8; ++i) {
        double root = std::sqrt(1.0 + s_aliasC[i] * s_aliasC[i]);
        s_cs[i] = float(1.0 / root);
        s_ca[i] = float(s_aliasC[i] / root);
    }
    // This is 4/3 rounded to single precision, so table entries differ slightly from the exact
    // power.
    const double e = double(1.3333333730697632);
    for (int m = 0; m < 8208; ++m)
        g_mp3Pow43[m] = float(std::pow(double(m), e));
    for (int m = 0; m < 8208; ++m) {
        s_pow43Both[8207 + m] = g_mp3Pow43[m];
        // For m = 0 this overwrites the centre entry with -0.0f, which still compares equal to
        // 0.0f in the zero scans.
        s_pow43Both[8207 - m] = -g_mp3Pow43[m];
    }
    for (int n = 0; n < 256; ++n) {
        g_mp3GainA[n] = float(std::pow(2.0, -n / 2.0));
        g_mp3GainB[n] = float(std::pow(2.0, -2.0 * n));
    }
    for (int t = 0; t < MP3_BAND_TABLES; ++t) {
        const Mp3Bands &bands = g_mp3Bands[t];
        for (int i = 0; i < MP3_LINES; ++i)
            g_mp3Reorder[t][i] = uint16_t(i);
        for (int b = 0; b < 13; ++b) {
            int width = bands.s[b + 1] - bands.s[b];
            for (int w = 0; w < 3; ++w)
                for (int k = 0; k < width; ++k) {
                    int f = bands.s[b] + k;
                    g_mp3Reorder[t][bands.s[b] * 3 + w * width + k] = uint16_t(18 * (f / 6) + 6 * w + f % 6);
                }
        }
    }
}

// Turns each decoded value into sign * magnitude^(4/3) times the gain of its band, in coded order;
// short blocks are reordered later, in Mp3Stereo.
void Mp3Requantise(Mp3Stream *mp, int gr, int ch, const int16_t *values, float *lines) {
    const Mp3GranuleInfo &g = mp->gi[gr][ch];
    const Mp3ScaleFactors &sf = mp->sf[gr][ch];
    const Mp3Bands &bands = Mp3BandsOf(mp);
    int count = int(mp->decodedLines[ch]);
    // A global_gain of 210 means a factor of 1, and every 4 steps double it.
    float global = float(std::exp2((int(g.global_gain) - 210) * 0.25));
    // One scale factor step divides by the square root of 2, or by 2 when scalefac_scale is set:
    // factor 3 then indexes entry 6, which is 1/8.
    int shift = g.scalefac_scale + 1;
    // Clamping to count lets a band straddle the end of the decoded lines; a range wholly past it
    // writes nothing.
    auto put = [&](int from, int to, float gain) {
        to = to < count ? to : count;
        for (int i = from; i < to; ++i)
            lines[i] = s_pow43Signed[values[i]] * gain;
    };
    if (!Mp3IsShort(g)) {
        for (int b = 0; b < 22 && bands.l[b] < count; ++b)
            put(bands.l[b], bands.l[b + 1], global * g_mp3GainA[shift * (sf.l[b] + g.preflag * s_pretab[b])]);
    } else {
        int firstShort = 0;
        if (g.mixed_block_flag) {
            // Long bands cover the first 36 lines, and the cap cuts off a band that would run into
            // the short part.
            for (int b = 0; bands.l[b] < 36; ++b)
                put(bands.l[b], bands.l[b + 1] < 36 ? bands.l[b + 1] : 36,
                    global * g_mp3GainA[shift * (sf.l[b] + g.preflag * s_pretab[b])]);
            firstShort = 3;
        }
        for (int b = firstShort; b < 13 && bands.s[b] * 3 < count; ++b) {
            int width = bands.s[b + 1] - bands.s[b];
            for (int w = 0; w < 3; ++w) {
                // Each step of subblock_gain quarters the window's level.
                float gain = global * g_mp3GainB[g.subblock_gain[w]] * g_mp3GainA[shift * sf.s[w][b]];
                int start = bands.s[b] * 3 + w * width;
                put(start, start + width, gain);
            }
        }
    }
    // The stereo stage reads all 576 lines and looks for the last nonzero one, so the tail must
    // not keep old data.
    if (count < MP3_LINES)
        memset(lines + count, 0, sizeof(float) * size_t(MP3_LINES - count));
}

// Odd positions attenuate the left channel and even ones the right, by io to the power of half the
// position, rounded up; 0 leaves both at 1. Position 3 with io = 0.8408964 gives power 2, so kl is
// about 0.707 and kr is 1.
void Mp3LsfIntensityFactors(int position, float io, float *kl, float *kr) {
    *kl = 1.0f;
    *kr = 1.0f;
    if (!position)
        return;
    int power = position & 1 ? (position + 1) / 2 : position / 2;
    float f = 1.0f;
    if (power <= 8)
        for (int i = 0; i < power; ++i)
            f *= io;
    else
        f = std::pow(io, float(power));
    if (position & 1)
        *kl = f;
    else
        *kr = f;
}

// Undoes joint stereo and moves the lines to subband order in one pass. The input is in coded
// order, so lines and out must not overlap: a scattered write could destroy a line not yet read.
// Mono fills only out[0].
void Mp3Stereo(Mp3Stream *mp, int gr, float (*lines)[MP3_LINES], float (*out)[MP3_LINES]) {
    const Mp3GranuleInfo &g0 = mp->gi[gr][0];
    const uint16_t *order0 = ReorderOf(mp, g0);
    if (mp->channels == 1) {
        if (!order0) {
            memcpy(out[0], lines[0], sizeof(float) * MP3_LINES);
            return;
        }
        for (int i = 0; i < MP3_LINES; ++i)
            out[0][Dest(order0, g0, i)] = lines[0][i];
        return;
    }
    const Mp3GranuleInfo &g1 = mp->gi[gr][1];
    const uint16_t *order1 = ReorderOf(mp, g1);
    bool joint = mp->mode == 1;
    bool ms = joint && (mp->modeExt & 2);
    bool intensity = joint && (mp->modeExt & 1);
    if (!intensity && !order0 && !order1) {
        // Long blocks in both channels: lines keep their places.
        if (!ms) {
            memcpy(out[0], lines[0], sizeof(float) * MP3_LINES);
            memcpy(out[1], lines[1], sizeof(float) * MP3_LINES);
            return;
        }
        // 1 / sqrt(2), so that the mid/side rotation keeps the energy.
        const float k = 0.7071067690849304f;
        for (int i = 0; i < MP3_LINES; ++i) {
            float m = lines[0][i];
            float s = lines[1][i];
            out[0][i] = (m + s) * k;
            out[1][i] = (m - s) * k;
        }
        return;
    }
    if (!ms && !intensity) {
        for (int i = 0; i < MP3_LINES; ++i) {
            out[0][Dest(order0, g0, i)] = lines[0][i];
            out[1][Dest(order1, g1, i)] = lines[1][i];
        }
        return;
    }
    uint8_t pos[MP3_LINES];
    uint8_t max[MP3_LINES];
    // With mid/side alone no line gets a position, and max is never read.
    memset(pos, NO_INTENSITY, sizeof(pos));
    if (intensity) {
        FindIntensity(mp, gr, lines[1], pos, max);
        float io = mp->intensityScale ? 0.70710677f : 0.8408964f;
        for (int i = 0; i < MP3_LINES; ++i) {
            if (pos[i] == NO_INTENSITY)
                continue;
            int p = pos[i];
            // Positions from 7 on are not intensity-coded in MPEG-1 (and
            // tan(9 pi / 12) = -1 would divide by zero).
            if (mp->id ? p >= 7 : p == max[i]) {
                // Clearing the mark sends the line to the mid/side or plain branch of the loop
                // below.
                pos[i] = NO_INTENSITY;
                continue;
            }
            if (mp->id) {
                // Steps of 15 degrees: p = 0 puts everything in the right channel, p = 3 gives 0.5
                // to each, and p = 6 leaves practically all in the left.
                float r = std::tan(float(p) * 0.2617993950843811f);
                s_isLeft[i] = r / (1.0f + r);
                s_isRight[i] = 1.0f / (1.0f + r);
            } else {
                Mp3LsfIntensityFactors(p, io, &s_isLeft[i], &s_isRight[i]);
            }
        }
    }
    const float k = 0.7071067690849304f;
    for (int i = 0; i < MP3_LINES; ++i) {
        float m = lines[0][i];
        float s = lines[1][i];
        float l, r;
        // Intensity wins over mid/side, and both outputs come from the left channel's line.
        if (pos[i] != NO_INTENSITY) {
            l = m * s_isLeft[i];
            r = m * s_isRight[i];
        } else if (ms) {
            l = (m + s) * k;
            r = (m - s) * k;
        } else {
            l = m;
            r = s;
        }
        // Each channel uses its own order, as one may have short blocks and the other long ones.
        out[0][Dest(order0, g0, i)] = l;
        out[1][Dest(order1, g1, i)] = r;
    }
}

void Mp3AliasReduce(Mp3Stream *mp, int gr, int ch, float *lines) {
    const Mp3GranuleInfo &g = mp->gi[gr][ch];
    int boundaries;
    if (Mp3IsShort(g)) {
        boundaries = g.mixed_block_flag ? 1 : 0;
    } else {
        // Long lines past every channel's decoded count are zero after the
        // stereo stage: the butterflies that see only those are skipped.
        uint32_t n = mp->decodedLines[0];
        if (mp->channels == 2 && mp->decodedLines[1] > n)
            n = mp->decodedLines[1];
        boundaries = int(n + 7) / 18;
        // A full granule gives 583 / 18 = 32, but 32 subbands have only 31 borders between them.
        boundaries = boundaries < 31 ? boundaries : 31;
    }
    for (int s = 1; s <= boundaries; ++s) {
        float *up = lines + 18 * s - 8;
        float *down = lines + 18 * s;
        // Line 18s - 1 - i against line 18s + i.
        for (int i = 0; i < 8; ++i) {
            // Both lines are read before either is written, since each result needs both old
            // values. Neighbouring borders touch separate lines, so their order does not matter.
            float u = up[7 - i];
            float d = down[i];
            up[7 - i] = u * s_cs[i] - d * s_ca[i];
            down[i] = d * s_cs[i] + u * s_ca[i];
        }
    }
}
