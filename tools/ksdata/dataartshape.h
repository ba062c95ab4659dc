// Rounded shapes for the art files, drawn as dataart.h's shapes are.
#pragma once
#include <cstdint>

#include "ksdata/dataart.h"

// A rectangle with corners rounded to the radius, blended over.
void DataImageRoundRect(DataImage *image, float x, float y, float w, float h, float radius, uint32_t argb);
// A filled ellipse in the rectangle, blended over.
void DataImageEllipse(DataImage *image, float x, float y, float w, float h, uint32_t argb);
