// A graphics device on the OpenGL back-end of the device layer for pixel
// tests and benchmarks: made, framed and read back the same way everywhere.
// Free of the test framework, so that benchmarks can use it too.
#pragma once
#include "engine/gr/grdev.h"

#include <cstdint>
#include <functional>
#include <vector>

// A windowed width x height device at shader level 3, or null (the driver
// taken out again) where none can be made. With `publish`, one black frame
// is drawn so that the device exists and the core has what it reported.
HGrDevice GrTestGlDeviceCreate(uint32_t width, uint32_t height, bool publish);
// Releases the frustum, destroys the device, if any, and takes the driver out.
void GrTestGlDeviceDestroy(HGrDevice device);
// World x and y are pixels (y up from the bottom row), the view looks along
// +z up to `depth`; view and world are the identity.
void GrTestGlPixelView(uint32_t width, uint32_t height, float depth);
// Reads the width x height corner of the back buffer (rows top first, ARGB)
// and ends the frame.
std::vector<uint32_t> GrTestGlReadBack(HGrDevice device, uint32_t width, uint32_t height);
// Clears colour and depth to `background`, runs draw, flushes and reads back
// as above.
std::vector<uint32_t> GrTestGlFrame(HGrDevice device, uint32_t width, uint32_t height, uint32_t background,
                                    const std::function<void()> &draw);
// Drains the file workers and runs the texture queue until every submodel's
// material of the models has its textures; false after a minute without.
bool GrTestGlWaitForMaterials(const std::vector<HGrModel> &models);
