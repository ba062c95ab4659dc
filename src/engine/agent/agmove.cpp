#include "engine/agent/agmove.h"

static void Normalize(float x, float y, float out[2]) {
    float len = std::sqrt(x * x + y * y);
    if (len > 0) {
        out[0] = x / len;
        out[1] = y / len;
    } else {
        out[0] = out[1] = 0;
    }
}

void AgentApplyFacingCode(uint32_t code, float x, float y, const float current[2], float out[2]) {
    switch (code) {
    case 1: out[0] = x, out[1] = y; break;
    case 2: Normalize(2 * x + y, 2 * y - x, out); break;
    case 3: Normalize(2 * x - y, x + 2 * y, out); break;
    case 4: out[0] = -x, out[1] = -y; break;
    case 5: Normalize(y - x, -x - y, out); break;
    case 6: Normalize(-x - y, x - y, out); break;
    case 7: out[0] = y, out[1] = -x; break;
    case 8: out[0] = -y, out[1] = x; break;
    default: out[0] = current[0], out[1] = current[1]; break;
    }
}

float AgentCombinedRadiusSq(const AgentRadii &a, const AgentRadii &b, float defSpacing) {
    if (a.def == b.def) {
        if (a.teamToken && a.teamToken == b.teamToken && a.segmentAgent != b.id && b.segmentAgent != a.id) {
            float r = 2 * std::fmin(a.teamRadius, b.teamRadius);
            return r * r;
        }
        float r = a.boundingRadius + b.boundingRadius + defSpacing;
        return r * r;
    }
    float r = a.boundingRadius + b.boundingRadius;
    return r * r;
}
