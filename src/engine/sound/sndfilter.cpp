/*
 * Turns 16-bit samples into a smoothed peak level and stores one level per block in a ring, which
 * a reader steps through at its own pace. Meters form a chain through next, and feeding or
 * resetting walks the whole chain. A meter must be initialised before feeding, since one without a
 * ring is skipped.
 */
#include "engine/sound/sndfilter.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/sound/sndmain.h"

CSndMeter *SndMeterCreate(uint32_t kind) {
    ASSERT(kind == SND_METER_PLAIN);
    auto *m = new CSndMeter{};
    m->refCount = 1;
    return m;
}

void SndMeterInit(CSndMeter *m, const SndWaveFormat *wfx, uint32_t ringLength) {
    ASSERT(wfx);
    m->format = *wfx;
    m->ringLength = ringLength ? ringLength : 1;
    m->timeStep = SndGetTimeMs();
    m->readIndex = 200 % m->ringLength;
    m->ring.assign(m->ringLength, 0.0f);
    // Samples per ring entry, rounded down: 44100 gives 44.
    m->blockSize = wfx->samplesPerSec / 1000;
}

static void FeedOne(CSndMeter *m, const int16_t *samples, uint32_t bytes) {
    uint64_t n = (uint64_t(bytes) + 1) / 2;
    for (uint64_t i = 0; i < n; ++i) {
        // A full block is closed only when another sample arrives, so the last one waits for the
        // next feed.
        if (m->blockCount >= m->blockSize) {
            float p = m->peak * 0.9f / 32768.0f;
            // The level has momentum: each block changes its velocity by -0.00004 to 0.00009, so a
            // sudden peak bends the curve instead of making it jump.
            float a = p - m->level - m->velocity;
            if (a < -0.00004f)
                a = -0.00004f;
            if (a > 0.00009f)
                a = 0.00009f;
            m->velocity += a;
            m->level += m->velocity;
            if (m->level < 0.0f) {
                m->level = 0.0f;
                m->velocity = 0.0f;
            } else if (m->level > 0.4f) {
                m->level = 0.4f;
                m->velocity = 0.0f;
            }
            m->ring[m->writeIndex] = m->level;
            m->writeIndex = (m->writeIndex + 1) % m->ringLength;
            m->blockCount = 0;
            m->peak = 0.0f;
        }
        ++m->blockCount;
        // An odd byte count leaves half a sample: it counts as silence.
        float v = (i * 2 + 1 < bytes) ? float(samples[i]) : 0.0f;
        if (v < 0)
            v = -v;
        if (v > m->peak)
            m->peak = v;
    }
    m->hasData = true;
}

void SndMeterFeed(CSndMeter *head, const int16_t *samples, uint32_t bytes) {
    for (CSndMeter *m = head; m; m = m->next)
        if (!m->ring.empty())
            FeedOne(m, samples, bytes);
}

float SndMeterReadLevel(CSndMeter *m) {
    // Without fed data or a time step this returns the live level and moves nothing.
    if (m->timeStep == 0 || !m->hasData || m->ring.empty())
        return m->level;
    if (m->readIndex == m->writeIndex)
        return 0.0f;
    float result = m->ring[m->readIndex];
    // The result was taken before this step, which covers up to timeStep entries and stops at
    // writeIndex.
    for (uint32_t i = 0; i < m->timeStep && m->readIndex != m->writeIndex; ++i)
        m->readIndex = (m->readIndex + 1) % m->ringLength;
    return result;
}

void SndMeterSetTimeStep(CSndMeter *head, uint32_t ms) {
    for (CSndMeter *m = head; m; m = m->next)
        m->timeStep = ms;
}

void SndMeterReset(CSndMeter *head) {
    for (CSndMeter *m = head; m; m = m->next)
        m->readIndex = m->ringLength ? 200 % m->ringLength : 0;
}

static CSndMeter *Last(CSndMeter *head) {
    while (head->next)
        head = head->next;
    return head;
}

void SndMeterAddRef(CSndMeter *head) {
    // The count for the whole chain lives on its last meter, so putting a new head in front leaves
    // it valid, while appending one would move the place it is looked up.
    ++Last(head)->refCount;
}

void SndMeterRelease(CSndMeter *head) {
    if (--Last(head)->refCount > 0)
        return;
    while (head) {
        CSndMeter *next = head->next;
        delete head;
        head = next;
    }
}
