// Small services shared by the agent views: action points of a model, the
// ray-versus-cylinder test, angle wrapping and the agent view's logging.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);

// A vertical cylinder in map space (z grows downwards, so top < bottom).
struct AvCylinder {
    float x, y;
    float radius;
    float top, bottom;
};

// First posed position of the model's action point `key`; (0, 0, 0) and false
// when the model has none.
bool AvModelGetActionPoint(HModel model, uint32_t key, MathVec3 *point);
// The first `count` positions; false (nothing written) when there are fewer.
bool AvModelGetActionPoints(HModel model, uint32_t key, uint32_t count, MathVec3 *points);
// Frees the scratch array of the two lookups above (agent view shutdown).
void AvUtilShutdown();

// True when the ray meets the cylinder nearer than *distance, which then
// becomes the nearer crossing of the cylinder's side.
bool HitCylinder(const AvCylinder &cylinder, const MathVec3 &origin, const MathVec3 &direction, float *distance);

// One step into [-pi, pi].
void AvWrapAngle(float *angle);

// The model file of an effect, the territory's alternative art where it has
// one; 0 for an effect past the table or without a model.
uint32_t AvEffectModelFile(uint32_t effect);

// At most 256 characters, logged at the severity.
void AvLogf(int severity, const char16_t *format, ...);
// As AvLogf, prefixed with the agent's name through string 1864 once the
// name is decoded in the current language.
void AvLogAgentf(int severity, const char16_t *agentName, const char16_t *format, ...);
