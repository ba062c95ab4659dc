// Matrix helpers shared by the transform stacks and the projections.
#pragma once
#include "engine/gr/grtrans.h"

// r = a x b (3x4 with the implied fourth row); flags are OR-ed.
void IGrMatrixMultiply(GrMatrix *r, const GrMatrix &a, const GrMatrix &b);
void IGrMatrixIdentity(GrMatrix *m);
// Rotation and translation inverse, divided by the squared scale when the
// matrix is scaled (uniform scale only).
void IGrMatrixRigidInverse(GrMatrix *r, const GrMatrix &m);
// Any affine 3x4 inverse.
void IGrMatrixInverse(GrMatrix *r, const GrMatrix &m);
void IGrMatrixApplyPoint(float out[3], const GrMatrix &m, const float p[3]);
// Multiplies stack t by m in its next slot; on the projection stack the kept
// inverse is pre-multiplied by inverse (required there).
void IGrTransformMultiply(uint32_t t, const GrMatrix &m, const GrMatrix *inverse);
