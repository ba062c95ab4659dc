// Piece-wise linear envelopes over a sound's lifetime.
#pragma once
#include "base/os/exe/errdump/ederror.h"
#include "engine/sound/snddevice.h"

inline float SndEnvelopeLerp(float a, float b, float f) {
    return a + (b - a) * f;
}

// Advances the envelope by stepMs and returns its value there; the integer
// envelope truncates toward zero.
template <class T>
T SndEnvelopeEvaluate(SndEnvelope<T> *env, uint32_t stepMs) {
    ASSERT(!env->keys.empty());
    env->elapsedMs += stepMs;
    while (env->index + 1 < env->keys.size()) {
        const SndEnvelopeKey<T> &cur = env->keys[env->index];
        const SndEnvelopeKey<T> &next = env->keys[env->index + 1];
        if (env->elapsedMs < next.timeMs) {
            float f = float(env->elapsedMs - cur.timeMs) / float(next.timeMs - cur.timeMs);
            return T(SndEnvelopeLerp(float(cur.value), float(next.value), f));
        }
        ++env->index;
    }
    return env->keys[env->index].value;
}

template <class T>
bool SndEnvelopeFinished(const SndEnvelope<T> *env) {
    return env->index + 1 >= env->keys.size();
}
