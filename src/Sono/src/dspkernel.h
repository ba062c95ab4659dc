// Resampling kernels: read interleaved frames of any sample format at a 32.32
// fixed-point position, interpolate and write float frames, stepping the
// position by a 32.32 speed after each frame. The callers keep guard frames
// around the source, so the kernels test no bounds.
#pragma once
#include <cstdint>

#include "Sono/src/sono_format.h"

// Resampling methods of the software format.
inline constexpr int SONO_RESAMPLE_NONE = 0;
inline constexpr int SONO_RESAMPLE_LINEAR = 1;
inline constexpr int SONO_RESAMPLE_CUBIC = 2;
inline constexpr int SONO_RESAMPLE_SPLINE = 3;

// Whether the processor has the four-wide float instructions.
bool CpuHasSse();
// The vector paths run when the processor has them and they are not turned
// off; tests and benchmarks turn them off to compare with the scalar code.
bool SonoVectorPathsOn();
void SonoSetVectorPaths(bool on);

using DspKernel = void (*)(float *out, uint32_t frames, const void *source, int format,
                           uint64_t *position, const uint64_t *speed, int channels);

void DspKernelPoint(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                    const uint64_t *speed, int channels);
void DspKernelLinear(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                     const uint64_t *speed, int channels);
void DspKernelCubic(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                    const uint64_t *speed, int channels);
void DspKernelSpline(float *out, uint32_t frames, const void *source, int format, uint64_t *position,
                     const uint64_t *speed, int channels);

// The kernel of a resampling method; anything unknown reads linearly.
DspKernel DspKernelForMethod(int method);

// Float to saturated 16-bit little-endian: trunc(in x scale), limited to
// -32768..32767. Strides count samples.
void SonoFloatToPcm16(void *out, const float *in, uint32_t count, int outStride, int inStride, float scale);

// out = x (1 + k) / (1 + k |x|) over length x channels samples, with the
// processor's reciprocal approximation in place of the divide.
void DistortionKernelSse(const float *in, float *out, uint32_t length, int channels, float k);
