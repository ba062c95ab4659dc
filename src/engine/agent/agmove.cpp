/*
 * Computes where an agent is and which way it faces at a given time, from a start point, a
 * velocity and a turning rate instead of small steps. AgentMotionStartSegment first uses the two
 * query functions to bring the stored state to the new start time, then sets velocity and arrival
 * time for the next stretch. Times are compared by signed difference, so the millisecond clock may
 * wrap.
 */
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

// Seen with y pointing up, codes 2, 7 and 5 turn the direction clockwise by about 26.6, 90 and 135
// degrees, and 3, 8 and 6 do the same counterclockwise. Code 2 takes (1, 0) to (2, -1) / sqrt(5).
// The mixed sums lengthen the vector, hence Normalize.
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
        // Token 0 means no team. Agents of which one has the other as segmentAgent are left out
        // here and keep the full distance.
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

static constexpr float PI_F = 3.14159265f;

float AgentWrapAngle(float a) {
    // fmod keeps the sign and leaves less than one full turn, so a single correction is enough: 5
    // becomes 5 - 6.283 = -1.283.
    a = std::fmod(a, 2 * PI_F);
    if (a > PI_F)
        a -= 2 * PI_F;
    else if (a < -PI_F)
        a += 2 * PI_F;
    return a;
}

AgentPoint AgentMotionPositionAt(const AgentMotion *m, uint32_t t, const float worldDims[4]) {
    // From the stop time on, the end point itself is returned, so rounding in velocity * dt cannot
    // leave the agent beside it.
    if (m->m_timeStopMovement && int32_t(t - m->m_timeStopMovement) >= 0)
        return m->m_segmentPoint;
    float dt = float(int32_t(t - m->pointTime)) * 0.001f;
    AgentPoint p{m->m_point.x + m->velocity[0] * dt, m->m_point.y + m->velocity[1] * dt, m->m_point.plane, 0};
    p.x = std::fmin(std::fmax(p.x, worldDims[0]), worldDims[2]);
    p.y = std::fmin(std::fmax(p.y, worldDims[1]), worldDims[3]);
    return p;
}

void AgentMotionFacingAt(const AgentMotion *m, uint32_t t, float out[2]) {
    if (!m->rotationStopTime) {
        out[0] = m->facing[0];
        out[1] = m->facing[1];
        return;
    }
    float angle = std::isinf(m->facingAngle) ? std::atan2(m->facing[1], m->facing[0]) : m->facingAngle;
    // An infinite target has no angle to reach; its sign alone picks the direction of the turn.
    float delta = std::isinf(m->targetAngle) ? m->targetAngle : AgentWrapAngle(m->targetAngle - angle);
    uint32_t until = int32_t(t - m->rotationStopTime) < 0 ? t : m->rotationStopTime;
    float turned = m->rotationRate * 0.001f * float(int32_t(until - m->pointTime));
    float a = AgentWrapAngle(angle + (delta < 0 ? -turned : turned));
    out[0] = std::cos(a);
    out[1] = std::sin(a);
}

void AgentMotionStartSegment(AgentMotion *m, uint32_t t, const AgentPoint &p, const float worldDims[4]) {
    // Commit: bring the point and facing to t.
    if (m->m_timeStopMovement)
        m->m_point = AgentMotionPositionAt(m, t, worldDims);
    // Point and facing are both measured from pointTime, so both must be brought to t before it is
    // overwritten.
    if (m->rotationStopTime) {
        AgentMotionFacingAt(m, t, m->facing);
        m->facingAngle = std::atan2(m->facing[1], m->facing[0]);
    }
    m->pointTime = t;
    float dx = p.x - m->m_point.x, dy = p.y - m->m_point.y;
    float d2 = dx * dx + dy * dy;
    if (d2 <= 1.0f) {
        m->m_point = p;
        m->m_segmentPoint = p;
        m->velocity[0] = m->velocity[1] = 0;
        m->m_timeStopMovement = AgentTimeNonZero(t + 1);
        return;
    }
    m->m_segmentPoint = p;
    float d = std::sqrt(d2);
    float speed = m->maxSpeed * m->speedFraction;
    // An agent without speed never gets there: it stands until "never".
    float ms = speed > 0 ? std::floor(d * 1000.0f / speed) : INFINITY;
    // Written as a negated test so that NaN lands here too. The limit also keeps the stop time
    // within half the clock's range, which the signed time comparisons need.
    if (!(ms < float(0x1FFFFFFF))) {
        m->m_timeStopMovement = AgentTimeNonZero(t + 0x1FFFFFFF);
        m->velocity[0] = m->velocity[1] = 0;
        return;
    }
    m->m_timeStopMovement = AgentTimeNonZero(t + uint32_t(ms));
    m->velocity[0] = dx / d * speed;
    m->velocity[1] = dy / d * speed;
}
