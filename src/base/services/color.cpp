/*
 * Averages 8-bit RGB triples and converts between RGB and HSL, with hue and the other components
 * as fractions of 1. HSL to RGB evaluates one hue curve three times, a third of a turn apart; the
 * reverse derives the hue from whichever channel is largest.
 */
#include "base/services/color.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

float HueToChannel(float p, float q, float t) {
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    float v;
    // The curve climbs from p to q in the first sixth of the turn, stays there until the half,
    // falls back by two thirds and rests at p.
    if (6.0f * t < 1.0f)
        v = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f)
        v = q;
    else if (3.0f * t < 2.0f)
        v = p + (q - p) * (kTwoThirds - t) * 6.0f;
    else
        v = p;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

void ColorAverageRgb(uint32_t count, const uint8_t *triples, uint8_t out[3]) {
    ASSERT(count && triples && out);
    for (int k = 0; k < 3; ++k) {
        uint32_t sum = 0;
        // Summing complements turns truncation into rounding up: for 0 and 1, 255 + 254 = 509,
        // halved to 254, gives 1.
        for (uint32_t i = 0; i < count; ++i)
            sum += 255u - triples[3 * i + k];
        out[k] = uint8_t(255u - sum / count);
    }
}

void ColorHslToRgb(float hue, float saturation, float lightness, float *red, float *green, float *blue) {
    if (saturation == 0.0f) {
        *red = *green = *blue = lightness;
        return;
    }
    float q = lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    float p = 2.0f * lightness - q;
    *red = HueToChannel(p, q, hue + kThird);
    *green = HueToChannel(p, q, hue);
    *blue = HueToChannel(p, q, hue - kThird);
}

void ColorRgbToHsl(float red, float green, float blue, float *hue, float *saturation, float *lightness) {
    float max = red > green ? red : green;
    max = blue > max ? blue : max;
    float min = red < green ? red : green;
    min = blue < min ? blue : min;
    *lightness = (max + min) / 2.0f;
    // Greys leave here, as d would be zero and is a divisor below.
    if (max == min) {
        *hue = *saturation = 0.0f;
        return;
    }
    float d = max - min;
    *saturation = *lightness < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    float dR = ((max - red) / 6.0f + d / 2.0f) / d;
    float dG = ((max - green) / 6.0f + d / 2.0f) / d;
    float dB = ((max - blue) / 6.0f + d / 2.0f) / d;
    float h;
    if (red == max)
        h = dB - dG;
    else if (green == max)
        h = kThird + dR - dB;
    else
        h = kTwoThirds + dG - dR;
    // Red largest with blue above green gives a negative hue: (1, 0, 0.5) yields about -0.083,
    // wrapped to 0.917.
    if (h < 0.0f)
        h += 1.0f;
    if (h > 1.0f)
        h -= 1.0f;
    *hue = h;
}
