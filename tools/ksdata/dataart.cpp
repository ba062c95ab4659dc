/*
 * Paints shapes into a plain ARGB pixel array and packs the finished picture as a one-level DDS
 * file in memory. Rectangles loop over their clipped area directly, while curved and slanted
 * shapes hand Cover a bounding box and a test that says whether a texel centre lies inside. Both
 * routes mix colours through Blend, so later shapes lie over earlier ones and the order of calls
 * matters; only the gradient overwrites what is there. A texel is either in a shape or out of it,
 * so edges are hard, with no smoothing.
 */
#include "ksdata/dataart.h"

#include <algorithm>
#include <cmath>

#include "engine/gr/img/imgcodec.h"
#include "ksdata/dataartshape.h"

namespace {

// Source-over for colours not multiplied by their alpha, which is why the sum is divided by the
// resulting alpha. Red 0x80FF0000 over opaque black gives outA 128 + 127 = 255 and a red of (255 *
// 128 + 127) / 255 = 128, so 0xFF800000.
uint32_t Blend(uint32_t dest, uint32_t src) {
    const uint32_t a = src >> 24;
    if (a == 255)
        return src;
    if (!a)
        return dest;
    const uint32_t da = dest >> 24;
    const uint32_t outA = a + da * (255 - a) / 255;
    if (!outA)
        return 0;
    uint32_t out = outA << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 255;
        const uint32_t d = (dest >> shift) & 255;
        const uint32_t c = (s * a + d * da * (255 - a) / 255 + outA / 2) / outA;
        // Truncation in outA can push c past 255 where both alphas are tiny: white at alpha 1 over
        // white at alpha 1 gives 509 / 1. Unclamped, the excess would spill into the next channel.
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

// Mixes the four channels separately, alpha included, rounding to nearest: 0 to 255 at t 1 of 2
// gives 256 / 2 = 128. The caller keeps t within range and range above zero, since range - t is
// unsigned and would wrap.
uint32_t Lerp(uint32_t a, uint32_t b, uint32_t t, uint32_t range) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 255;
        const uint32_t cb = (b >> shift) & 255;
        out |= ((ca * (range - t) + cb * t + range / 2) / range) << shift;
    }
    return out;
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves zero: 8 & 7 is 0, but 6
// & 5 is 4.
bool PowerOfTwo(uint32_t v) { return v >= 4 && !(v & (v - 1)); }

// Calls plot(x, y) for every texel whose centre passes inside(px, py).
template <class Inside>
void Cover(DataImage *image, float x0, float y0, float x1, float y1, uint32_t argb, Inside inside) {
    // The box only limits the search and inside() decides, so it may be generous but never too
    // small. Right and bottom are exclusive: x1 = 3.2 gives 5, and columns up to 4 are tested.
    // Each texel is visited once, so a translucent shape does not darken itself.
    const int32_t left = std::max(0, int32_t(std::floor(x0)));
    const int32_t top = std::max(0, int32_t(std::floor(y0)));
    const int32_t right = std::min(int32_t(image->width), int32_t(std::ceil(x1)) + 1);
    const int32_t bottom = std::min(int32_t(image->height), int32_t(std::ceil(y1)) + 1);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            if (inside(float(x) + 0.5f, float(y) + 0.5f)) {
                uint32_t &texel = image->pixels[size_t(y) * image->width + size_t(x)];
                texel = Blend(texel, argb);
            }
}

}  // namespace

DataImage DataImageCreate(uint32_t width, uint32_t height, uint32_t argb) {
    DataImage image;
    image.width = width;
    image.height = height;
    // Widening one factor first makes the product a size_t rather than a 32-bit value that could
    // wrap.
    image.pixels.assign(size_t(width) * height, argb);
    return image;
}

void DataImageFillRect(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    // Clipping moves the edges but not the far side: x = -2 with w = 5 fills columns 0 to 2. A
    // zero or negative size leaves the loops empty.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, int32_t(image->width)), y1 = std::min(y + h, int32_t(image->height));
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t col = x0; col < x1; ++col) {
            uint32_t &texel = image->pixels[size_t(row) * image->width + size_t(col)];
            texel = Blend(texel, argb);
        }
}

void DataImageGradient(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t top,
                       uint32_t bottom) {
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, int32_t(image->width)), y1 = std::min(y + h, int32_t(image->height));
    // Counting steps between rows rather than rows makes the last row exactly the bottom colour. A
    // single row takes the top colour, and the 1 avoids dividing by zero.
    const uint32_t range = h > 1 ? uint32_t(h - 1) : 1;
    for (int32_t row = y0; row < y1; ++row) {
        // Measured from the unclipped top, so a clipped gradient keeps its slope: with y = -2 and
        // h = 5, row 0 is already step 2 of 4.
        const uint32_t colour = Lerp(top, bottom, uint32_t(row - y), range);
        for (int32_t col = x0; col < x1; ++col)
            image->pixels[size_t(row) * image->width + size_t(col)] = colour;
    }
}

void DataImageFrame(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness,
                    uint32_t argb) {
    DataImageFillRect(image, x, y, w, thickness, argb);
    DataImageFillRect(image, x, y + h - thickness, w, thickness, argb);
    // The side strips leave out the corners the top and bottom strips have covered, otherwise a
    // translucent border would be blended twice there.
    DataImageFillRect(image, x, y + thickness, thickness, h - 2 * thickness, argb);
    DataImageFillRect(image, x + w - thickness, y + thickness, thickness, h - 2 * thickness, argb);
}

void DataImageDisc(DataImage *image, float cx, float cy, float radius, uint32_t argb) {
    Cover(image, cx - radius, cy - radius, cx + radius, cy + radius, argb, [&](float px, float py) {
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
    });
}

void DataImageRing(DataImage *image, float cx, float cy, float inner, float outer, uint32_t argb) {
    Cover(image, cx - outer, cy - outer, cx + outer, cy + outer, argb, [&](float px, float py) {
        const float d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        // The inner edge is excluded, so a disc of radius inner with the same centre meets the
        // ring without sharing a texel.
        return d2 <= outer * outer && d2 > inner * inner;
    });
}

void DataImageLine(DataImage *image, float x0, float y0, float x1, float y1, float width, uint32_t argb) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    const float half = width / 2;
    Cover(image, std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
          std::max(y0, y1) + half, argb, [&](float px, float py) {
              // t is the point's projection along the line, 0 at the start and 1 at the end.
              // Clamping it measures points beyond an end from that end, which rounds the caps; a
              // line of no length becomes a disc.
              float t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
              t = std::clamp(t, 0.0f, 1.0f);
              const float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
              return ex * ex + ey * ey <= half * half;
          });
}

void DataImageRoundRect(DataImage *image, float x, float y, float w, float h, float radius, uint32_t argb) {
    // Half the shorter side is the largest radius at which opposite corners do not overlap. With x
    // = y = 0 and r = 4, the centre (1.5, 1.5) is 2.5 past on both axes and is drawn (12.5 <= 16),
    // while (0.5, 0.5) gives 24.5 and is not.
    const float r = std::clamp(radius, 0.0f, std::min(w, h) / 2);
    Cover(image, x, y, x + w, y + h, argb, [&](float px, float py) {
        if (px < x || py < y || px > x + w || py > y + h)
            return false;
        // The distance past the inner rectangle the corners round.
        const float dx = std::max({x + r - px, px - (x + w - r), 0.0f});
        const float dy = std::max({y + r - py, py - (y + h - r), 0.0f});
        return dx * dx + dy * dy <= r * r;
    });
}

void DataImageEllipse(DataImage *image, float x, float y, float w, float h, uint32_t argb) {
    const float cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
    // The test divides by both radii, so an empty rectangle draws nothing.
    if (rx <= 0 || ry <= 0)
        return;
    Cover(image, x, y, x + w, y + h, argb, [&](float px, float py) {
        const float ex = (px - cx) / rx, ey = (py - cy) / ry;
        return ex * ex + ey * ey <= 1;
    });
}

void DataImageTriangle(DataImage *image, float x0, float y0, float x1, float y1, float x2, float y2,
                       uint32_t argb) {
    // The cross product's sign tells on which side of the edge a to b the point lies, and zero
    // means on its line.
    auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    Cover(image, std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}),
          argb, [&](float px, float py) {
              const float a = edge(x0, y0, x1, y1, px, py);
              const float b = edge(x1, y1, x2, y2, px, py);
              const float c = edge(x2, y2, x0, y0, px, py);
              // Accepting either sign lets the corners come in either winding order. Edges count
              // as inside, so two triangles sharing one both blend a texel centred exactly on it.
              return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
          });
}

bool DataArtBuild(const DataImage &image, std::vector<uint8_t> *bytes) {
    // The writer gets a bare pointer and the sides, so the pixel count must match them before it
    // reads.
    if (!PowerOfTwo(image.width) || !PowerOfTwo(image.height) ||
        image.pixels.size() != size_t(image.width) * image.height)
        return false;
    const void *levels[1] = {image.pixels.data()};
    ImgByteArray file;
    if (!ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, Coord2u{image.width, image.height}, 1, &file))
        return false;
    // Reached only on success, so a failed build leaves the caller's bytes as they were.
    bytes->assign(file.Ptr(), file.Ptr() + file.Count());
    return true;
}
