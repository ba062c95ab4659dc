// Colour adjustment: one affine matrix over blue, green, red (offset column in
// 0-255 levels), applied in fixed point to every level of an image.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

struct ImgAdjustMatrix {
    float m[3][4];
};

struct ImgAdjustFixedMatrix {
    int32_t m[3][4];
};

struct ImgAdjuster {
    GrFormat format;
    void (*adjust)(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &matrix);
};

const ImgAdjuster *ImgAdjustFind(GrFormat format);

void ImgAdjustMatrixInit(ImgAdjustMatrix *matrix);
void ImgAdjustCompose(const ImgAdjustMatrix &step, ImgAdjustMatrix *matrix);
void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2,
                                    float contrast, ImgAdjustMatrix *matrix);
void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix *matrix);
void ImgAdjustChannelScale(float scale0, float scale1, float scale2, ImgAdjustMatrix *matrix);
void ImgAdjustHueSaturation(float angle, float saturation, float intensity,
                            ImgAdjustMatrix *matrix);
void ImgAdjustApply(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels,
                    const ImgAdjustMatrix *matrix);
