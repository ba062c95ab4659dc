// The posing arithmetic written out from the rules rather than taken from
// the model system, so that pixel tests compute what a posed model must
// show: key search, linear and quaternion keys, bone rows.
#pragma once

#include <cstdint>
#include <vector>

// The last key at or before t, clamped at both ends, and the fraction
// toward the next one.
void MdlRefKeySearch(const std::vector<int32_t> &times, int32_t t, uint32_t *index, float *fraction);
void MdlRefVec3Key(const std::vector<int32_t> &times, const std::vector<float> &values, int32_t t, float out[3]);
// Normalised linear blend, taking the shorter way round, normalised as the
// engine does (a series near 1, else the exact root).
void MdlRefQuatBlend(const float q0[4], const float q1[4], float f, float out[4]);
void MdlRefQuatKey(const std::vector<int32_t> &times, const std::vector<float> &values, int32_t t, float out[4]);
// Rows of the bone matrix: the rotation of q, the translation in the fourth
// column.
void MdlRefQuatRows(const float q[4], const float tr[3], float rows[3][4]);
// Quaternions (x, y, z, w) of rotations by each angle about z.
std::vector<float> MdlRefZRotations(const std::vector<float> &angles);
