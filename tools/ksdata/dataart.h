// Art files: pictures drawn from simple shapes and stored as textures the
// graphics core loads (uncompressed ARGB, one level, so every texel is
// exactly as drawn).
#pragma once
#include <cstdint>
#include <vector>

struct DataImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // ARGB, rows from the top
};

DataImage DataImageCreate(uint32_t width, uint32_t height, uint32_t argb);
// Blends argb over the rectangle (clipped to the image).
void DataImageFillRect(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb);
// A vertical gradient over the rectangle, top colour to bottom colour (replaces the texels).
void DataImageGradient(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t top,
                       uint32_t bottom);
// A border of the given thickness inside the rectangle.
void DataImageFrame(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness,
                    uint32_t argb);
// A filled disc around (cx, cy), blended over.
void DataImageDisc(DataImage *image, float cx, float cy, float radius, uint32_t argb);
// A ring around (cx, cy): the texels from the inner to the outer radius,
// blended over (what lies inside the inner radius stays as it is).
void DataImageRing(DataImage *image, float cx, float cy, float inner, float outer, uint32_t argb);
// A straight line of the given width, blended over.
void DataImageLine(DataImage *image, float x0, float y0, float x1, float y1, float width, uint32_t argb);
// A triangle, blended over.
void DataImageTriangle(DataImage *image, float x0, float y0, float x1, float y1, float x2, float y2,
                       uint32_t argb);

// The texture file of the image; false when its sides are not powers of two
// of at least 4 (the texture loader refuses those).
bool DataArtBuild(const DataImage &image, std::vector<uint8_t> *bytes);
