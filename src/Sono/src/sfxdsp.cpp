/*
 * Renders a reverb block by block over power-of-two rings that are written downwards. The setters
 * only store targets and sample counts; at the start of a block ProcessBlock turns them into read
 * positions and notes what changed, then fades those values across the block's frames.
 * SfxReverbInit must succeed first, and SfxReverbSetBlockLength must then supply the mono work
 * buffer, because SfxReverbProcess does nothing without it. Ring sizes are fixed at init, so later
 * delay changes are clamped to them. The engine owns its buffers until SfxReverbFree.
 */
#include "Sono/src/sfxdsp.h"

#include <cmath>
#include <cstring>

#include "Sono/src/sono_memory.h"

namespace {

constexpr float DEFAULT_REVERB_DELAY = 0.06f;
constexpr float REVERB_TAP_STEP = 0.0187f;
constexpr float REVERB_TAP_RATIO = 1.29f;
constexpr float EARLY_FIRST = 0.005f;
constexpr float EARLY_RATIO = 1.59f;
constexpr float LINE_FIRST = 0.061f;
constexpr float LINE_RATIO = 1.32f;
constexpr float LINE_TAP_FIRST = 0.0015f;
constexpr float LINE_TAP_RATIO = 1.47f;
constexpr float MAX_PREDELAY_SPAN = 0.4f;  // reflections delay 0.3 s + reverb delay 0.1 s
// Added with alternating sign to the input, so the recursive filters do not decay into slow
// denormal numbers during silence and no constant offset builds up.
constexpr float DENORMAL_OFFSET = 1e-15f;

// 2^(floor(log2 s) + 1): always larger than s.
uint32_t RingSize(double samples) {
    // At 48000 Hz a 0.061 s line needs 2928 samples and gets 4096; a need of exactly 4096 gets
    // 8192. The power of two lets positions wrap with a mask, and the spare slot keeps the full
    // delay addressable.
    uint32_t need = samples < 1 ? 1 : uint32_t(samples);
    uint32_t size = 1;
    while (size <= need)
        size <<= 1;
    return size;
}

bool RingAlloc(SfxRing *r, double samples) {
    r->size = RingSize(samples);
    r->write = 0;
    r->buffer = static_cast<float *>(SonoMemCalloc(r->size * sizeof(float), __FILE__, __LINE__, 0));
    return r->buffer != nullptr;
}

void RingFree(SfxRing *r) {
    if (r->buffer)
        SonoMemFree(r->buffer, __FILE__, __LINE__, 0);
    r->buffer = nullptr;
    r->size = 0;
}

void DelayRingClear(SfxRing *r) {
    if (r->buffer)
        std::memset(r->buffer, 0, r->size * sizeof(float));
}

// Delays stay inside their ring whatever the caller computed.
int32_t FitDelay(const SfxRing *r, int32_t samples) {
    // A delay of 0 would make a late line read a slot it has not yet written this frame, and a
    // delay equal to the size would wrap to 0. With size 4096, 5000 becomes 4095.
    if (samples < 1)
        return 1;
    int32_t most = int32_t(r->size) - 1;
    return samples > most ? most : samples;
}

// All four values start equal, so the first block has no fade unless a target is changed before
// it.
void InitParam(SfxParam *p, float value) {
    p->target = p->current = p->previous = p->last = value;
    p->changed = false;
}

// Latches the target once per block. Since last then equals current, the following block sees no
// change and the fade ends after one block.
void StartParam(SfxParam *p) {
    p->current = p->target;
    p->changed = p->current != p->last;
    if (p->changed) {
        p->previous = p->last;
        p->last = p->current;
    }
}

// Linear fade at frame j of n: j = 0 gives the old value in full, and j = 256 of 512 gives half of
// each. The new value stands alone only from the next block.
struct Fade {
    float n, j;
    float operator()(const SfxParam &p) const {
        return p.changed ? (p.previous * (n - j) + p.current * j) / n : p.current;
    }
    float Mix(float older, float newer) const { return (older * (n - j) + newer * j) / n; }
};

// Must run before the block's first write. At frame j the ring has been written j + 1 times, so
// read - j lies exactly t->samples slots above the newest sample.
void StartTap(SfxTap *t, uint32_t write, uint32_t mask) {
    t->read = (write + uint32_t(t->samples) - 1) & mask;
    t->changed = t->samples != t->previousSamples;
    if (t->changed) {
        t->oldRead = (write + uint32_t(t->previousSamples) - 1) & mask;
        t->previousSamples = t->samples;
    }
}

// Needs n between 1 and blockLength, as e->input holds one mono value per frame. Every channel
// feeds that sum, even those speakerMask excludes from the output.
void ProcessBlock(SfxReverbEngine *e, const float *in, float *out, int32_t channels, int32_t n, float dryGain,
                  uint32_t speakerMask) {
    for (int32_t j = 0; j < n; ++j) {
        float offset = (j & 1) ? -DENORMAL_OFFSET : DENORMAL_OFFSET;
        float sum = 0;
        for (int32_t k = 0; k < channels; ++k) {
            float v = in[size_t(j) * size_t(channels) + size_t(k)] + offset;
            out[size_t(j) * size_t(channels) + size_t(k)] = v;
            sum += v;
        }
        e->input[j] = sum;
    }

    const uint32_t preMask = e->pre.size - 1;
    for (SfxTap &t : e->preTaps)
        StartTap(&t, e->pre.write, preMask);
    for (int i = 0; i < SFX_LINES; ++i) {
        SfxLateLine &l = e->lines[i];
        const uint32_t mask = l.ring.size - 1;
        l.read = (l.ring.write + uint32_t(l.samples) - 1) & mask;
        l.tapRead = (l.ring.write + uint32_t(l.tapSamples) - 1) & mask;
        l.changed = l.samples != l.previousSamples;
        if (l.changed) {
            l.oldRead = (l.ring.write + uint32_t(l.previousSamples) - 1) & mask;
            l.previousSamples = l.samples;
        }
        l.gain.current = l.gain.target;
        if (l.gain.current != l.gain.last) {
            l.gain.previous = l.gain.last;
            l.gain.last = l.gain.current;
            // Gain and delay fade together.
            if (!l.changed) {
                l.changed = true;
                l.oldRead = l.read;
            }
        } else {
            // A line whose delay alone changed still multiplies its old read by gain.previous, so
            // that must hold the present gain and not one from an earlier fade.
            l.gain.previous = l.gain.current;
        }
        l.dampCurrent = l.dampTarget;
        l.dampComplement = 1 - l.dampCurrent;
        l.dampChanged = l.dampCurrent != l.dampLast;
        if (l.dampChanged) {
            l.dampPrevious = l.dampLast;
            l.dampLast = l.dampCurrent;
        }
    }
    StartParam(&e->reverb);
    StartParam(&e->reflections);
    StartParam(&e->hf);
    StartParam(&e->rotation);
    StartParam(&e->loopScale);

    const int32_t mixLines = channels > 0 && channels <= SFX_LINES ? SFX_LINES / channels : 0;
    for (int32_t j = 0; j < n; ++j) {
        const Fade r{float(n), float(j)};
        float x = e->input[j];
        float h = r(e->hf);
        // Two one-pole low-passes in series; h = 1 passes the signal unchanged and smaller values
        // remove more treble.
        e->s1 = h * x + (1 - h) * e->s1;
        e->s2 = h * e->s1 + (1 - h) * e->s2;
        float y = e->s2;
        // Second-order filter section with its state in q1 and q2. The feedback terms are added,
        // so a1 and a2 must be stored already negated.
        if (e->shelfGain != 0) {
            float z = e->b0 * y + e->q1;
            e->q1 = e->b1 * y + e->a1 * z + e->q2;
            e->q2 = e->a2 * z + e->b2 * y;
            y = z;
        }
        e->pre.write = (e->pre.write - 1) & preMask;
        e->pre.buffer[e->pre.write] = y;
        // Taps were placed before the first write: they move down with it.
        auto preRead = [&](const SfxTap &t) {
            float v = e->pre.buffer[(t.read - uint32_t(j)) & preMask];
            if (t.changed)
                v = r.Mix(e->pre.buffer[(t.oldRead - uint32_t(j)) & preMask], v);
            return v;
        };

        // Early reflections.
        float ev = preRead(e->preTaps[0]) * r(e->reflections);
        // Each all-pass reads its delayed value before storing the new one; the delay of at least
        // 1 keeps it off the slot about to be overwritten.
        for (auto &d : e->diffusers) {
            const uint32_t mask = d.ring.size - 1;
            d.ring.write = (d.ring.write - 1) & mask;
            float v = d.ring.buffer[(d.ring.write + uint32_t(d.samples)) & mask] - SFX_DIFFUSER_GAIN * ev;
            d.ring.buffer[d.ring.write] = ev + SFX_DIFFUSER_GAIN * v;
            ev = v;
        }
        const uint32_t earlyMask = e->early.size - 1;
        e->early.write = (e->early.write - 1) & earlyMask;
        e->early.buffer[e->early.write] = ev;
        float early[SFX_LINES];
        // Slot 0 is the undelayed diffuser output and the seven taps fill slots 1 to 7, giving one
        // early value to pair with each late line.
        early[0] = ev;
        for (int t = 0; t < SFX_EARLY_TAPS; ++t)
            early[t + 1] = e->early.buffer[(e->early.write + uint32_t(e->earlyTaps[t].samples)) & earlyMask];

        // Late tail.
        const float reverbGain = r(e->reverb);
        const float w = r(e->loopScale);
        float p[SFX_LINES];
        for (int i = 0; i < SFX_LINES; ++i) {
            SfxLateLine &l = e->lines[i];
            const uint32_t mask = l.ring.size - 1;
            float u = preRead(e->preTaps[i + 1]) * reverbGain;
            // Read before this frame's write further down, so the loop hears what was stored
            // l.samples frames ago.
            float o = l.ring.buffer[(l.read - uint32_t(j)) & mask] * l.gain.current;
            if (l.changed)
                o = r.Mix(l.ring.buffer[(l.oldRead - uint32_t(j)) & mask] * l.gain.previous, o);
            float t = (u + o) * w;
            float c = l.dampChanged ? r.Mix(l.dampPrevious, l.dampCurrent) : l.dampCurrent;
            l.state = c * t + (1 - c) * l.state;
            p[i] = l.state;
        }
        // Three butterfly stages mix all eight lines, pairing neighbours 1, 2 and then 4 apart.
        // Each stage scales the energy by 1 + a², so the loop is lossless before gain and damping
        // when w = (1 + a²)^-1.5. For a = 1 that is about 0.354; a larger w can make the tail
        // grow.
        const float a = r(e->rotation);
        float q[SFX_LINES], m[SFX_LINES], f[SFX_LINES];
        for (int i = 0; i < SFX_LINES; i += 2) {
            q[i] = p[i] + a * p[i + 1];
            q[i + 1] = p[i + 1] - a * p[i];
        }
        for (int base = 0; base < SFX_LINES; base += 4) {
            m[base] = q[base] + a * q[base + 2];
            m[base + 1] = q[base + 1] + a * q[base + 3];
            m[base + 2] = q[base + 2] - a * q[base];
            m[base + 3] = q[base + 3] - a * q[base + 1];
        }
        for (int i = 0; i < 4; ++i) {
            f[i] = m[i] + a * m[i + 4];
            f[i + 4] = m[i + 4] - a * m[i];
        }
        for (int i = 0; i < SFX_LINES; ++i) {
            SfxLateLine &l = e->lines[i];
            const uint32_t mask = l.ring.size - 1;
            l.ring.write = (l.ring.write - 1) & mask;
            l.ring.buffer[l.ring.write] = f[(i + 1) % SFX_LINES];
        }

        for (int32_t k = 0; k < channels; ++k) {
            const size_t at = size_t(j) * size_t(channels) + size_t(k);
            float &o = out[at];
            // Copied from in because out already carries the denormal offset. The k >= 32 test
            // comes first, as shifting a 32-bit value that far is undefined.
            if (k >= 32 || !(speakerMask & (1u << k))) {
                o = in[at];
                continue;
            }
            float sum = 0;
            for (int32_t s = 0, line = k; s < mixLines; ++s, line += channels) {
                const SfxLateLine &l = e->lines[line];
                sum += early[line] + l.ring.buffer[(l.tapRead - uint32_t(j)) & (l.ring.size - 1)];
            }
            const float input = o;
            o = sum;
            if (dryGain != 0)
                o += dryGain * input;
        }
    }
}

}  // namespace

// Clears the struct without freeing anything, so an engine already in use must go through
// SfxReverbFree first. The zeroed pointers also let a failure part-way free just the rings that
// were made.
int32_t SfxReverbInit(SfxReverbEngine *e, float rate) {
    std::memset(e, 0, sizeof(*e));
    e->lineCount = SFX_LINES;
    for (int i = 0; i < SFX_LINES; ++i) {
        SfxLateLine &l = e->lines[i];
        if (!RingAlloc(&l.ring, double(rate) * LINE_FIRST * std::pow(double(LINE_RATIO), i))) {
            SfxReverbFree(e);
            return SFX_ERROR_LATE;
        }
    }
    // The last tap trails the reverb delay by step * ratio^6, about 0.086 s. Adding the 0.4 s span
    // gives roughly 0.486 s, or 23337 samples at 48000 Hz, hence a ring of 32768.
    double lastTap = DEFAULT_REVERB_DELAY + REVERB_TAP_STEP * std::pow(double(REVERB_TAP_RATIO), SFX_PREDELAY_TAPS - 3);
    // The span covers every delay the parameters can reach (0.3 s + 0.1 s plus the tap spread).
    if (!RingAlloc(&e->pre, (lastTap + MAX_PREDELAY_SPAN - DEFAULT_REVERB_DELAY) * rate + 1)) {
        SfxReverbFree(e);
        return SFX_ERROR_PREDELAY;
    }
    const float diffuserSeconds[2] = {0.0059f, 0.0077f};
    for (int d = 0; d < 2; ++d)
        if (!RingAlloc(&e->diffusers[d].ring, double(diffuserSeconds[d]) * rate)) {
            SfxReverbFree(e);
            return SFX_ERROR_DIFFUSERS;
        }
    if (!RingAlloc(&e->early, double(rate) * EARLY_FIRST * std::pow(double(EARLY_RATIO), SFX_EARLY_TAPS - 1))) {
        SfxReverbFree(e);
        return SFX_ERROR_EARLY;
    }
    InitParam(&e->hf, 0.98f);
    e->b0 = 1;
    for (SfxLateLine &l : e->lines) {
        InitParam(&l.gain, 0.32f);
        l.dampTarget = l.dampCurrent = l.dampPrevious = l.dampLast = 0.4f;
        l.dampComplement = 0.6f;
    }
    InitParam(&e->rotation, 1.0f);
    InitParam(&e->loopScale, 1.0f);
    // Only the target moves, so the first block fades the scale from 1 to whatever target is set
    // by then.
    e->loopScale.target = 0.25f;
    InitParam(&e->reflections, 0);
    InitParam(&e->reverb, 0);
    SfxReverbSetReflectionsDelay(e, 0.04f, rate);
    SfxReverbSetReverbDelay(e, DEFAULT_REVERB_DELAY, REVERB_TAP_STEP, REVERB_TAP_RATIO, rate);
    SfxReverbSetDiffusers(e, rate);
    SfxReverbSetEarlyTaps(e, EARLY_FIRST, EARLY_RATIO, rate);
    SfxReverbSetLineDelays(e, LINE_FIRST, LINE_RATIO, LINE_TAP_FIRST, LINE_TAP_RATIO, rate);
    // Without this the first block would fade from a previous delay of 0.
    for (SfxTap &t : e->preTaps)
        t.previousSamples = t.samples;
    for (SfxLateLine &l : e->lines)
        l.previousSamples = l.samples;
    SfxReverbResetPositions(e);
    return 0;
}

// Can be repeated, since freed pointers become null; a null input also makes SfxReverbProcess
// return at once.
void SfxReverbFree(SfxReverbEngine *e) {
    if (e->input)
        SonoMemFree(e->input, __FILE__, __LINE__, 0);
    e->input = nullptr;
    e->blockLength = 0;
    RingFree(&e->pre);
    for (auto &d : e->diffusers)
        RingFree(&d.ring);
    RingFree(&e->early);
    for (SfxLateLine &l : e->lines)
        RingFree(&l.ring);
}

bool SfxReverbSetBlockLength(SfxReverbEngine *e, int32_t frames) {
    if (frames < 1 || frames == e->blockLength)
        return false;
    // Allocated before the old buffer is released, so a failure changes nothing. Its contents need
    // no clearing because ProcessBlock fills each entry before reading it.
    auto *buffer = static_cast<float *>(SonoMemAlloc(uint32_t(frames) * sizeof(float), __FILE__, __LINE__, 0, false));
    if (!buffer)
        return false;
    if (e->input)
        SonoMemFree(e->input, __FILE__, __LINE__, 0);
    e->input = buffer;
    e->blockLength = frames;
    return true;
}

// Silences the audio and filter memory but keeps delays, gains, write positions and pending fades.
void SfxReverbClear(SfxReverbEngine *e) {
    if (e->input)
        std::memset(e->input, 0, size_t(e->blockLength) * sizeof(float));
    DelayRingClear(&e->pre);
    for (auto &d : e->diffusers)
        DelayRingClear(&d.ring);
    DelayRingClear(&e->early);
    for (SfxLateLine &l : e->lines) {
        DelayRingClear(&l.ring);
        l.state = 0;
    }
    e->s1 = e->s2 = e->q1 = e->q2 = 0;
}

// Moves only the write positions. Samples left in the rings would then be heard at the wrong
// delay, so clear them as well if they hold audio.
void SfxReverbResetPositions(SfxReverbEngine *e) {
    e->pre.write = 0;
    for (auto &d : e->diffusers)
        d.ring.write = 0;
    e->early.write = 0;
    for (SfxLateLine &l : e->lines)
        l.ring.write = 0;
}

void SfxReverbSetReflectionsDelay(SfxReverbEngine *e, float seconds, float rate) {
    SfxTap &t = e->preTaps[0];
    t.seconds = seconds;
    t.samples = FitDelay(&e->pre, int32_t(seconds * rate));
}

void SfxReverbSetReverbDelay(SfxReverbEngine *e, float seconds, float step, float ratio, float rate) {
    e->preTaps[1].seconds = seconds;
    e->preTaps[1].samples = FitDelay(&e->pre, int32_t(seconds * rate));
    for (int i = 0; i < SFX_PREDELAY_TAPS - 2; ++i) {
        SfxTap &t = e->preTaps[i + 2];
        t.seconds = seconds + step * std::pow(ratio, float(i));
        t.samples = FitDelay(&e->pre, int32_t(rate * t.seconds));
    }
}

void SfxReverbSetEarlyTaps(SfxReverbEngine *e, float first, float ratio, float rate) {
    for (int t = 0; t < SFX_EARLY_TAPS; ++t) {
        e->earlyTaps[t].seconds = first * std::pow(ratio, float(t));
        e->earlyTaps[t].samples = FitDelay(&e->early, int32_t(e->earlyTaps[t].seconds * rate));
    }
}

void SfxReverbSetDiffusers(SfxReverbEngine *e, float rate) {
    // These times must match those in SfxReverbInit, which size the rings; longer ones may be
    // clamped.
    const float seconds[2] = {0.0059f, 0.0077f};
    for (int d = 0; d < 2; ++d) {
        e->diffusers[d].seconds = seconds[d];
        e->diffusers[d].samples = FitDelay(&e->diffusers[d].ring, int32_t(seconds[d] * rate));
    }
}

void SfxReverbSetLineDelays(SfxReverbEngine *e, float first, float ratio, float tapFirst, float tapRatio, float rate) {
    for (int i = 0; i < SFX_LINES; ++i) {
        SfxLateLine &l = e->lines[i];
        l.seconds = first * std::pow(ratio, float(i));
        l.samples = FitDelay(&l.ring, int32_t(rate * l.seconds + 0.5f));
        l.tapSamples = FitDelay(&l.ring, int32_t(rate * tapFirst * std::pow(tapRatio, float(i)) + 0.5f));
        const uint32_t mask = l.ring.size - 1;
        // Good only until the next block, which works both positions out again from the write
        // position.
        l.read = (l.ring.write + uint32_t(l.samples) - 1) & mask;
        l.tapRead = (l.ring.write + uint32_t(l.tapSamples) - 1) & mask;
    }
}

void SfxReverbProcess(SfxReverbEngine *e, const float *in, float *out, int32_t channels, int32_t frames, float rate,
                      float dryGain, uint32_t speakerMask) {
    (void)rate;
    if (!e->input || channels < 1 || frames < 1)
        return;
    // A block longer than the work buffer (one arriving after a reset to 1024) goes in pieces.
    while (frames > 0) {
        // With a 1024 buffer, 3000 frames run as 1024, 1024 and 952. Each piece counts as a block,
        // so a pending fade completes within the first.
        int32_t n = frames < e->blockLength ? frames : e->blockLength;
        ProcessBlock(e, in, out, channels, n, dryGain, speakerMask);
        in += size_t(n) * size_t(channels);
        out += size_t(n) * size_t(channels);
        frames -= n;
    }
}
