/*
 * Keeps a system's 3-D settings and listeners, and measures what share of time its work takes. The
 * setters check their input and store it in the system, and a listener update also raises change
 * flags and rebuilds the right vector. A meter is used as Start, then optional nested exclusion
 * pairs, then Stop, which folds the run into a smoothed percentage. GetCpuUsage reads those
 * percentages through an atomic, so it need not wait for a run to end.
 */
#include <cmath>

#include "Sono/src/sono_os.h"
#include "Sono/src/sono_systemi.h"

namespace {

// An exact comparison without tolerance: the smallest change counts, and a vector holding NaN
// differs even from itself.
bool Differs(const SonoVector &a, const SonoVector &b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// A 32-bit microsecond count spans about 71 minutes before it wraps, so the meters compare two
// times before they subtract them.
uint32_t Now() {
    uint32_t now = 0;
    SonoOsGetMicroseconds(&now);
    return now;
}

}  // namespace

SonoResult SonoSystem::Set3dSettings(float doppler, float distance, float rolloff) {
    // NaN needs its own test because each comparison with it is false. All three values are
    // checked before any is stored, so a refusal changes nothing.
    if (std::isnan(doppler) || std::isnan(distance) || std::isnan(rolloff) || doppler < 0.0f || distance <= 0.0f ||
        rolloff < 0.0f)
        return SONO_RESULT_BAD_ARGUMENT;
    dopplerScale = doppler;
    distanceFactor = distance;
    rolloffScale = rolloff;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::Get3dSettings(float *outDoppler, float *outDistance, float *outRolloff) const {
    if (outDoppler)
        *outDoppler = dopplerScale;
    if (outDistance)
        *outDistance = distanceFactor;
    if (outRolloff)
        *outRolloff = rolloffScale;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::Set3dListener(int32_t listener, const SonoVector *position, const SonoVector *velocity,
                                     const SonoVector *forward, const SonoVector *up) {
    // The bound is the size of the array, not numListeners, so a listener can be set up before it
    // is counted in.
    if (listener < 0 || listener >= SONO_MAX_LISTENERS)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoListener &l = listeners[listener];
    // Forward, up and velocity are compared with the value before the
    // previous call, so a change shows on the call that makes it and the next.
    if (forward) {
        if (Differs(*forward, l.lastForward))
            l.turned = 1;
        l.lastForward = l.forward;
        l.forward = *forward;
    }
    if (up) {
        if (Differs(*up, l.lastUp))
            l.turned = 1;
        l.lastUp = l.up;
        l.up = *up;
    }
    if (position) {
        // Position is compared with the one last given, so a step shows on the call that makes it
        // and not on the next. The flags are raised here but not lowered.
        if (Differs(*position, l.lastPosition))
            l.moved = 1;
        l.position = *position;
        l.lastPosition = *position;
    }
    if (velocity) {
        if (Differs(*velocity, l.lastVelocity))
            l.moved = 1;
        l.lastVelocity = l.velocity;
        l.velocity = *velocity;
    }
    // Works on copies, so the stored vectors keep the caller's handedness. A vector not passed in
    // this call comes from an earlier one.
    SonoVector f = l.forward;
    SonoVector u = l.up;
    if (initFlags & SONO_INIT_RIGHTHANDED) {
        f.z = -f.z;
        u.z = -u.z;
    }
    // The cross product of up and forward: forward (0,0,1) and up (0,1,0) give right (1,0,0). In
    // right-handed mode forward (0,0,-1) is flipped first and gives the same right.
    l.right.x = f.z * u.y - u.z * f.y;
    l.right.y = u.z * f.x - f.z * u.x;
    l.right.z = f.y * u.x - u.y * f.x;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetListener(int32_t listener, SonoVector *outPosition, SonoVector *outVelocity,
                                   SonoVector *outForward, SonoVector *outUp) const {
    if (listener < 0 || listener >= SONO_MAX_LISTENERS)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoListener &l = listeners[listener];
    if (outPosition)
        *outPosition = l.position;
    if (outVelocity)
        *outVelocity = l.velocity;
    if (outForward)
        *outForward = l.forward;
    if (outUp)
        *outUp = l.up;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetNumListeners(int32_t *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = numListeners;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::Set3dNumListeners(int32_t count) {
    if (count < 1 || count > SONO_MAX_LISTENERS)
        return SONO_RESULT_BAD_ARGUMENT;
    numListeners = count;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetListenerRecord(int32_t listener, SonoListener **out) {
    // Stricter than the setter: the listener must be within the active count. The pointer leads
    // into the system's own array, so the caller must not free it.
    if (!out || listener < 0 || listener >= numListeners)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = &listeners[listener];
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetCpuUsage(float *outDsp, float *outStream, float *outUpdate, float *outTotal) const {
    // Each meter is read once, so the total matches the three parts given even if a meter changes
    // meanwhile.
    float dsp = SonoCpuMeterGetPercent(&cpuDsp);
    float stream = SonoCpuMeterGetPercent(&cpuStream);
    float update = SonoCpuMeterGetPercent(&cpuUpdate);
    if (outDsp)
        *outDsp = dsp;
    if (outStream)
        *outStream = stream;
    if (outUpdate)
        *outUpdate = update;
    if (outTotal)
        *outTotal = dsp + stream + update;
    return SONO_RESULT_OK;
}

void SonoCpuMeterClear(SonoCpuMeter *meter) {
    meter->startTime = meter->lastStop = meter->exclusionStart = meter->excluded = 0;
    meter->busy = meter->period = 0.0f;
    meter->percent.store(0.0f, std::memory_order_relaxed);
    meter->depth = 0;
    meter->running = 0;
}

void SonoCpuMeterStart(SonoCpuMeter *meter) {
    meter->startTime = Now();
    meter->running = 1;
}

void SonoCpuMeterBeginExclusion(SonoCpuMeter *meter) {
    // An exclusion outside a run is ignored, and its End then finds depth 0 and does nothing.
    if (!meter->running)
        return;
    if (meter->depth == 0)
        meter->exclusionStart = Now();
    meter->depth++;
}

void SonoCpuMeterEndExclusion(SonoCpuMeter *meter) {
    if (meter->depth <= 0)
        return;
    // Only the outermost pair counts: begins at 100 and 150 with ends at 200 and 300 exclude 200
    // microseconds, not 250.
    if (--meter->depth == 0) {
        uint32_t now = Now();
        if (now > meter->exclusionStart)
            meter->excluded += now - meter->exclusionStart;
    }
}

// Smoothing is a percentage: 0 shows just the latest run, and higher values keep more of the past.
// At 100 nothing is added and the result is 0.
void SonoCpuMeterStop(SonoCpuMeter *meter, int32_t smoothing) {
    uint32_t now = Now();
    float d = static_cast<float>(smoothing) / 100.0f;
    float period = now > meter->lastStop ? static_cast<float>(now - meter->lastStop) : 0.0f;
    meter->period = period + d * meter->period;
    meter->busy = d * meter->busy;
    // A period of zero (the first stop at the clock's start) adds nothing.
    if (now > meter->startTime && meter->period > 0.0f && d < 1.0f) {
        uint32_t spent = now - meter->startTime;
        float busy = static_cast<float>(spent > meter->excluded ? spent - meter->excluded : 0u);
        // With smoothing 50 and steady periods of 10000, the kept period settles at 20000, and
        // times 0.5 it is 10000 again. A run of 2000 then adds 20, busy settles at 40, and the
        // percentage is 20.
        meter->busy += busy * 100.0f / (meter->period * (1.0f - d));
    }
    meter->percent.store((1.0f - d) * meter->busy, std::memory_order_relaxed);
    // The next period runs from this stop to the next one, so idle time between runs is included.
    meter->lastStop = now;
    meter->excluded = 0;
    meter->depth = 0;
    meter->running = 0;
}

float SonoCpuMeterGetPercent(const SonoCpuMeter *meter) {
    return meter->percent.load(std::memory_order_relaxed);
}
