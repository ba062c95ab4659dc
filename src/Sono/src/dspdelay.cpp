/*
 * Provides four effects built on circular delay lines: an echo, a two-channel echo with separate
 * left and right delays, a chorus and a flanger. Each is a parameter table plus six callbacks,
 * bundled into a description by the functions at the end. A record per unit holds the line, the
 * write position and the settings; create makes the record, the set callbacks size the line or its
 * used part, read runs the audio through it, and release frees it. Set callbacks hold the graph
 * lock while they change the settings and lines that the read callbacks use.
 */
#include "Sono/src/dspdelay.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "Sono/src/dspgraph.h"
#include "Sono/src/sono_memory.h"

namespace {

// The three numbers in a row are minimum, maximum and default. A row's place in the table is the
// index that EchoSet and EchoGet switch on, so rows and cases must be reordered together.
const DspParameterDesc s_echoParams[] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0.0f, 1.0f, 0.5f, "Decay", "%",
     "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as sono's default output polyphony, 1 = mono, 2 = stereo "
     "etc.  Default = 0.  It is suggested to leave at 0!"},
    {0.0f, 1.0f, 1.0f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "%", "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};

// Mix and feedback are percentages here, but ItEchoSet stores them as fractions and ItEchoGet
// scales them back.
const DspParameterDesc s_itEchoParams[] = {
    {0.0f, 100.0f, 50.0f, "WetDryMix", "",
     "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 through 100.0 (all "
     "wet). The default value is 50."},
    {0.0f, 100.0f, 50.0f, "Feedback", "%",
     "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default value is 50."},
    {1.0f, 2000.0f, 500.0f, "LeftDelay", "ms",
     "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is 500 ms."},
    {1.0f, 2000.0f, 500.0f, "RightDelay", "ms",
     "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is 500 "
     "ms."},
    {0.0f, 1.0f, 0.0f, "PanDelay", "",
     "Value that specifies whether to swap left and right delays with each successive echo. The default value is "
     "zero, meaning no swap. Possible values are defined as 0.0 (equivalent to FALSE) and 1.0 (equivalent to "
     "TRUE)."},
};

// The row number is also the subscript into the record's value array: 0 is dry, 1 to 3 the taps, 4
// delay, 5 rate, 6 depth and 7 feedback. ChorusRead and ChorusSet use those subscripts directly,
// so moving a row changes the sound.
const DspParameterDesc s_chorusParams[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "",
     "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "",
     "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to 1.0.  Default = "
     "0.5."},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
    {0.0f, 1.0f, 0.0f, "Feedback", "",
     "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus buffer.  0.0 to 1.0.  "
     "Default = 0.0."},
};

const DspParameterDesc s_flangeParams[] = {
    {0.0f, 1.0f, 0.45f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
    {0.0f, 1.0f, 0.55f, "Wetmix", "%", "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
    {0.01f, 1.0f, 1.0f, "Depth", "", "Flange depth.  0.01 to 1.0.  Default = 1.0."},
    {0.0f, 20.0f, 0.1f, "Rate", "hz", "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."},
};

template <class T> T *Rec(DspState *state) {
    return DspEffectRecord<T>(state);
}

// Works only once state->instance is set, which unit creation does before it calls the create
// callback.
DspGraph *Graph(DspState *state) {
    return state->instance->graph;
}

void *Alloc(size_t bytes) {
    return SonoMemCalloc(uint32_t(bytes), __FILE__, __LINE__, 0);
}

void Free(void *p) {
    if (p)
        SonoMemFree(p, __FILE__, __LINE__, 0);
}

bool Active(uint32_t mask, int j) {
    // The bound is tested before the shift, so a large channel number never becomes an oversized
    // shift count. Channels past the limit count as inactive.
    return j < DSP_EFFECT_MAX_CHANNELS && (mask & (1u << j));
}

// ---- echo ----

SonoResult EchoReset(DspState *state) {
    // Zeroing the line along with the position keeps old audio from coming back as an echo after a
    // restart. EchoSet also calls this after it has made a new line.
    auto *e = Rec<SonoDspEcho>(state);
    if (!e)
        return SONO_RESULT_OK;
    e->position = 0;
    if (e->line)
        std::memset(e->line, 0, e->lineBytes);
    return SONO_RESULT_OK;
}

SonoResult EchoCreate(DspState *state) {
    auto *e = static_cast<SonoDspEcho *>(DspEffectAllocRecord(state, sizeof(SonoDspEcho)));
    if (!e)
        return SONO_RESULT_OUT_OF_MEMORY;
    // EchoRead compares this with the speaker mask and clears the columns whose bits differ.
    // Starting with the low 16 bits set, a first mask of 0x0003 gives the difference 0xFFFC.
    e->lastMask = 0xFFFF;
    // No line is allocated here; EchoSet makes it on the first call that finds none.
    return DspEffectApplyDefaults(state);
}

SonoResult EchoRelease(DspState *state) {
    // The line goes first, because the only pointer to it is in the record freed next.
    if (auto *e = Rec<SonoDspEcho>(state))
        Free(e->line);
    return DspEffectFreeRecord(state);
}

SonoResult EchoSet(DspState *state, int index, float value) {
    auto *e = Rec<SonoDspEcho>(state);
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    e->rate = f.rate;
    // The old width and delay are kept so the end of the function can tell whether the line still
    // fits. The width is worked out again on every call, so a changed output channel count is
    // picked up whichever parameter is set.
    const int32_t oldChannels = e->lineChannels;
    const float oldDelay = e->delayMs;
    e->lineChannels = e->maxChannels ? e->maxChannels : f.outputChannels;
    DspGraph *g = Graph(state);
    // The graph's lock order: requests first, then the graph.
    std::lock_guard<std::recursive_mutex> requests(g->requestLock);
    std::lock_guard<std::recursive_mutex> graph(g->graphLock);
    switch (index) {
    case 0:
        e->delayMs = value;
        break;
    case 1:
        e->decay = value;
        break;
    case 2:
        e->maxChannels = int32_t(value);
        if (e->maxChannels)
            e->lineChannels = e->maxChannels;
        break;
    case 3:
        e->dry = value;
        break;
    case 4:
        e->wet = value;
        break;
    default:
        break;
    }
    // Only a new delay, a new width or a missing line leads to a rebuild, so changes of decay, dry
    // or wet leave the sounding echoes alone.
    if (e->delayMs != oldDelay || e->lineChannels != oldChannels || !e->line) {
        // One row per frame of delay: 500 ms at 48000 Hz is 24000000 / 1000 = 24000 rows, which
        // for two channels of 16-bit samples takes 96000 bytes. At least one row is kept so that
        // the read position always has a row to point at.
        uint32_t length = uint32_t(int64_t(e->delayMs * float(e->rate)) / 1000);
        if (length < 1)
            length = 1;
        // The old line is freed and its fields are cleared before the new one is requested. If
        // that request fails, the record holds a null line and a zero length, and EchoRead passes
        // the input through.
        Free(e->line);
        e->line = nullptr;
        e->lineBytes = 0;
        e->length = 0;
        const size_t bytes = size_t(e->lineChannels) * size_t(length) * sizeof(int16_t);
        e->line = bytes ? static_cast<int16_t *>(Alloc(bytes)) : nullptr;
        if (!e->line)
            return SONO_RESULT_OUT_OF_MEMORY;
        e->lineBytes = uint32_t(bytes);
        e->length = length;
        EchoReset(state);
    }
    return SONO_RESULT_OK;
}

SonoResult EchoGet(DspState *state, int index, float *value, char *text) {
    auto *e = Rec<SonoDspEcho>(state);
    // The value stays in the parameter's own units while the text shows levels as percentages, so
    // a decay of 0.5 reads "50.0". A text buffer must have room for 32 characters.
    switch (index) {
    case 0:
        *value = e->delayMs;
        DspEffectText(text, "%.02f", *value);
        break;
    case 1:
    case 3:
    case 4:
        *value = index == 1 ? e->decay : index == 3 ? e->dry : e->wet;
        DspEffectText(text, "%.1f", *value * 100.0f);
        break;
    case 2:
        *value = float(e->maxChannels);
        if (text)
            std::snprintf(text, 32, "%d", int(e->maxChannels));
        break;
    default:
        break;
    }
    return SONO_RESULT_OK;
}

SonoResult EchoRead(DspState *state, float *in, float *out, uint32_t length, int channels, int outChannels) {
    auto *e = Rec<SonoDspEcho>(state);
    if (!in || !e || channels <= 0)
        return SONO_RESULT_OK;
    // Rows are packed at the block's channel count and not at the line's own width. A narrower
    // block uses just the front of the line, while a wider one would run past its end and is
    // therefore not processed.
    const bool fits = e->line && e->lineChannels >= channels;
    if (state->speakerMask != e->lastMask) {
        // The line is read with the block's channel count as its row width,
        // so a column is only cleared when that width fits the line.
        const uint32_t changed = uint32_t(state->speakerMask ^ e->lastMask);
        if (fits) {
            for (int j = 0; j < channels; ++j) {
                if (!Active(changed, j))
                    continue;
                for (uint32_t r = 0; r < e->length; ++r)
                    e->line[size_t(r) * size_t(channels) + size_t(j)] = 0;
            }
        }
        e->lastMask = state->speakerMask;
    }
    const uint32_t mask = DspEffectActiveMask(state, channels);
    // Without a usable line or an active channel the input is copied, and the position stays where
    // it is.
    if (!fits || !mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(outChannels));
        return SONO_RESULT_OK;
    }
    const float inv = 1.0f / 32767.0f;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t base = size_t(i) * size_t(channels);
        int16_t *row = e->line + size_t(e->position) * size_t(channels);
        for (int j = 0; j < channels; ++j) {
            const float s = in[base + size_t(j)];
            if (!Active(mask, j)) {
                out[base + size_t(j)] = s;
                continue;
            }
            // The slot is read before it is overwritten, so it still holds what was written one
            // full line length ago; that distance is the echo delay.
            const float v = float(row[j]) * inv;
            out[base + size_t(j)] = v * e->wet + s * e->dry;
            // What goes back into the line is the input plus the decayed echo, whatever the wet
            // and dry levels are. With s = 0.5, v = 0.4 and decay 0.5, the line stores 0.7, while
            // the output at full wet and dry is 0.9.
            const float next = s + v * e->decay;
            // Feedback can push the sum outside -1..1, so it is clamped here before the conversion
            // to 16 bits.
            row[j] = next > 1.0f    ? int16_t(32767)
                     : next < -1.0f ? int16_t(-32768)
                                    : DspEffectToPcm16(next * 32767.0f);
        }
        // The position moves once per frame, after all channels of the row are done, and wraps at
        // the line's end.
        if (++e->position >= e->length)
            e->position = 0;
    }
    return SONO_RESULT_OK;
}

// ---- module-player echo ----

SonoResult ItEchoReset(DspState *state) {
    auto *e = Rec<SonoDspItEcho>(state);
    if (!e)
        return SONO_RESULT_OK;
    // Both channels restart together, each with its own buffer and position because their delays
    // may differ.
    for (int c = 0; c < 2; ++c) {
        e->position[c] = 0;
        if (e->buffer[c])
            std::memset(e->buffer[c], 0, e->bufferBytes[c]);
    }
    return SONO_RESULT_OK;
}

SonoResult ItEchoCreate(DspState *state) {
    auto *e = static_cast<SonoDspItEcho *>(DspEffectAllocRecord(state, sizeof(SonoDspItEcho)));
    if (!e)
        return SONO_RESULT_OUT_OF_MEMORY;
    e->lastMask = 0xFFFF;
    return DspEffectApplyDefaults(state);
}

SonoResult ItEchoRelease(DspState *state) {
    if (auto *e = Rec<SonoDspItEcho>(state)) {
        Free(e->buffer[0]);
        Free(e->buffer[1]);
    }
    return DspEffectFreeRecord(state);
}

SonoResult ItEchoSet(DspState *state, int index, float value) {
    auto *e = Rec<SonoDspItEcho>(state);
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    e->rate = f.rate;
    std::lock_guard<std::recursive_mutex> lock(Graph(state)->graphLock);
    // Both delays are saved before the switch so the loop below can see which one changed.
    const float before[2] = {e->delayMs[0], e->delayMs[1]};
    switch (index) {
    case 0:
        e->wet = value * 0.01f;
        break;
    case 1:
        e->feedback = value * 0.01f;
        break;
    case 2:
    case 3:
        e->delayMs[index - 2] = value;
        break;
    case 4:
        e->pan = value >= 0.5f ? 1 : 0;
        break;
    default:
        break;
    }
    bool made = false;
    for (int c = 0; c < 2; ++c) {
        // A channel keeps its buffer if its delay is the same and the buffer exists. On the first
        // call neither buffer exists, so both are made whichever parameter is being set.
        if (e->delayMs[c] == before[c] && e->buffer[c])
            continue;
        // The length is in frames of one channel: 500 ms at 44100 Hz gives 22050 floats.
        uint32_t length = uint32_t(int64_t(e->delayMs[c] * float(e->rate)) / 1000);
        if (length < 1)
            length = 1;
        Free(e->buffer[c]);
        e->buffer[c] = static_cast<float *>(Alloc(size_t(length) * sizeof(float)));
        // A failed allocation leaves this channel with no buffer and zero length, and ItEchoRead
        // then copies the channel unchanged.
        if (!e->buffer[c]) {
            e->bufferBytes[c] = 0;
            e->length[c] = 0;
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        e->bufferBytes[c] = length * uint32_t(sizeof(float));
        e->length[c] = length;
        made = true;
    }
    // One new buffer resets both channels, so they start again from silence together; changing the
    // left delay also cuts off the right echo.
    if (made)
        ItEchoReset(state);
    return SONO_RESULT_OK;
}

SonoResult ItEchoGet(DspState *state, int index, float *value, char *text) {
    auto *e = Rec<SonoDspItEcho>(state);
    switch (index) {
    case 0:
    case 1:
        *value = (index == 0 ? e->wet : e->feedback) * 100.0f;
        DspEffectText(text, "%.1f", *value);
        break;
    case 2:
    case 3:
        *value = e->delayMs[index - 2];
        DspEffectText(text, "%.02f", *value);
        break;
    case 4:
        *value = e->pan ? 1.0f : 0.0f;
        if (text)
            std::snprintf(text, 32, "%s", e->pan ? "on" : "off");
        break;
    default:
        break;
    }
    return SONO_RESULT_OK;
}

SonoResult ItEchoRead(DspState *state, float *in, float *out, uint32_t length, int channels, int outChannels) {
    auto *e = Rec<SonoDspItEcho>(state);
    if (!in || !e || channels <= 0)
        return SONO_RESULT_OK;
    // Only the first two channels have a delay buffer; further ones are passed through.
    const int C = channels < 2 ? channels : 2;
    if (state->speakerMask != e->lastMask) {
        const uint32_t changed = uint32_t(state->speakerMask ^ e->lastMask);
        // A channel whose speaker bit changed is silenced first, so it does not replay audio
        // stored before the change.
        for (int c = 0; c < C; ++c)
            if ((changed & (1u << c)) && e->buffer[c])
                std::memset(e->buffer[c], 0, e->bufferBytes[c]);
        e->lastMask = state->speakerMask;
    }
    const uint32_t mask = DspEffectActiveMask(state, C);
    if (!mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(outChannels));
        return SONO_RESULT_OK;
    }
    // With more than two channels the whole block is copied first, and the loop then overwrites
    // the first two.
    if (channels > 2)
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
    const float w = e->wet, fb = e->feedback;
    for (int c = 0; c < C; ++c) {
        if (!(mask & (1u << c)) || !e->buffer[c]) {
            DspEffectCopyChannel(in, out, length, channels, c);
            continue;
        }
        float *buf = e->buffer[c];
        // The position is kept in a local for the block and stored afterwards. Each channel wraps
        // at its own length, so the two positions drift apart when the delays differ.
        uint32_t pos = e->position[c];
        const uint32_t len = e->length[c];
        for (uint32_t i = 0; i < length; ++i) {
            const size_t at = size_t(i) * size_t(channels) + size_t(c);
            const float x = in[at];
            const float b = buf[pos];
            // Wet and dry are two ends of one control and sum to 1. With w = 0.5, fb = 0.5, x = 1
            // and b = 0.4, the output is 0.7 and the buffer stores 1.2. The buffer is float, so
            // values above 1 are kept without clamping.
            out[at] = x * (1.0f - w) + b * w;
            buf[pos] = x + b * fb;
            if (++pos >= len)
                pos = 0;
        }
        e->position[c] = pos;
    }
    return SONO_RESULT_OK;
}

// ---- chorus ----

SonoResult ChorusReset(DspState *state) {
    auto *c = Rec<SonoDspChorus>(state);
    if (!c)
        return SONO_RESULT_OK;
    c->position = 0;
    if (c->line)
        std::memset(c->line, 0, c->lineBytes);
    return SONO_RESULT_OK;
}

SonoResult ChorusCreate(DspState *state) {
    auto *c = static_cast<SonoDspChorus *>(DspEffectAllocRecord(state, sizeof(SonoDspChorus)));
    if (!c)
        return SONO_RESULT_OUT_OF_MEMORY;
    c->lastMask = 0xFFFF;
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    c->rate = f.rate;
    // The wider of input and output sets the row width, which then stays fixed as the stride
    // whatever the size of a block.
    c->lineChannels = f.outputChannels > f.maxInputChannels ? f.outputChannels : f.maxInputChannels;
    if (c->lineChannels < 1)
        c->lineChannels = 1;
    // Room for 200 ms of rows (the longest delay takes twice the set delay)
    // and a guard row for the interpolation past the last row.
    c->capacity = uint32_t(int64_t(f.rate) * 200 / 1000);
    if (c->capacity < 4)
        c->capacity = 4;
    // At 48000 Hz this is 9600 rows plus the guard row. The full size is taken once, so a later
    // delay change only moves the used length and needs no allocation.
    const size_t bytes = size_t(c->capacity + 1) * size_t(c->lineChannels) * sizeof(int16_t);
    c->line = static_cast<int16_t *>(Alloc(bytes));
    if (!c->line)
        return SONO_RESULT_OUT_OF_MEMORY;
    c->lineBytes = uint32_t(bytes);
    // The length must be non-zero before any read, because ChorusRead takes positions modulo it.
    c->length = 4;
    c->phase = 0.0f;
    return DspEffectApplyDefaults(state);
}

SonoResult ChorusRelease(DspState *state) {
    if (auto *c = Rec<SonoDspChorus>(state))
        Free(c->line);
    return DspEffectFreeRecord(state);
}

SonoResult ChorusSet(DspState *state, int index, float value) {
    auto *c = Rec<SonoDspChorus>(state);
    // The index is used directly as a subscript into the eight values, so others are turned away
    // before any write.
    if (index < 0 || index > 7)
        return SONO_RESULT_OK;
    std::lock_guard<std::recursive_mutex> lock(Graph(state)->graphLock);
    const float before = c->value[4];
    c->value[index] = value;
    if (index == 4 && value != before) {
        // The ring is twice the set delay because the taps start from its middle. At 48000 Hz, 40
        // ms gives 1920 * 2 = 3840 rows, and the longest setting of 100 ms gives 9600, exactly the
        // capacity.
        uint32_t length = uint32_t(value * float(c->rate) * 0.001f) * 2;
        if (length < 4)
            length = 4;
        if (length > c->capacity)
            length = c->capacity;
        c->length = length;
        // Stored rows belong to the old ring length and would be heard at wrong times, so the line
        // is cleared when the length is set anew.
        ChorusReset(state);
    }
    // The increment is in cycles per frame, for example 0.8 / 48000. It is worked out on every
    // call, though only the rate parameter changes it.
    c->increment = c->value[5] / float(c->rate);
    return SONO_RESULT_OK;
}

SonoResult ChorusGet(DspState *state, int index, float *value, char *text) {
    auto *c = Rec<SonoDspChorus>(state);
    if (index < 0 || index > 7)
        return SONO_RESULT_OK;
    *value = c->value[index];
    DspEffectText(text, "%.02f", *value);
    return SONO_RESULT_OK;
}

SonoResult ChorusRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *c = Rec<SonoDspChorus>(state);
    if (!in || !c || channels <= 0)
        return SONO_RESULT_OK;
    // The line's own width is the stride here, unlike in the echo. Channels beyond it have no
    // column and pass through.
    const int width = c->lineChannels;
    const int held = channels < width ? channels : width;
    const uint32_t L = c->length;
    if (state->speakerMask != c->lastMask) {
        const uint32_t changed = uint32_t(state->speakerMask ^ c->lastMask);
        for (int j = 0; j < held; ++j) {
            if (!Active(changed, j))
                continue;
            // The loop runs to L inclusive so the guard row is cleared as well; otherwise the
            // interpolation at the ring's end could pick up an old sample.
            for (uint32_t r = 0; r <= L; ++r)
                c->line[size_t(r) * size_t(width) + size_t(j)] = 0;
        }
        c->lastMask = state->speakerMask;
    }
    const uint32_t mask = DspEffectActiveMask(state, held);
    if (!mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        return SONO_RESULT_OK;
    }
    // The line holds 16-bit values, so the dry input is raised to the same scale before it is
    // summed with the taps. The sum is brought back to float range on output.
    const float dry = c->value[0] * 32768.0f;
    const float wet[3] = {c->value[1], c->value[2], c->value[3]};
    const float feedback = c->value[7];
    // Half the depth, since it is multiplied below by 1 + LFO. For depth 0.03, a ring of 3840 and
    // an LFO value of 1, the tap moves 3840 * 0.015 * 2 = 115.2 rows past the middle.
    const float g = c->value[6] * 0.5f;
    const float half = float(L >> 1);
    for (uint32_t i = 0; i < length; ++i) {
        const size_t base = size_t(i) * size_t(channels);
        uint32_t index[3];
        float frac[3];
        for (int t = 0; t < 3; ++t) {
            const uint32_t whole = uint32_t(c->tap[t]);
            // The tap is counted forward from the write position, where the oldest row lies, so a
            // larger tap means a shorter delay. In a ring of 3840, a tap of 1920 is 1920 frames
            // old, and a tap of 2035.2 is 1804.8 frames old.
            index[t] = (whole + c->position) % L;
            frac[t] = c->tap[t] - float(whole);
        }
        int16_t *row = c->line + size_t(c->position) * size_t(width);
        for (int j = 0; j < channels; ++j) {
            const float s = in[base + size_t(j)];
            if (j >= held || !Active(mask, j)) {
                out[base + size_t(j)] = s;
                continue;
            }
            float v[3];
            for (int t = 0; t < 3; ++t) {
                const int16_t *a = c->line + size_t(index[t]) * size_t(width) + size_t(j);
                // a[width] is the same channel one row later. For the last row that is the guard
                // row, which spares a second wrap.
                v[t] = float(a[0]) * (1.0f - frac[t]) + float(a[width]) * frac[t];
            }
            // All three taps are read before the row is written, so a tap that lands on the
            // current row still gets the old sample.
            const float A = wet[0] * v[0] + dry * s + wet[1] * v[1] + wet[2] * v[2];
            // The fed-back part is the full output sum, with the dry signal in it, and not just
            // the taps.
            row[j] = DspEffectToPcm16(feedback * A + s * 32767.0f);
            out[base + size_t(j)] = A * 0.000030518509f;
        }
        // Row 0 has just been rewritten, so its copy past the end is renewed. Without this,
        // blending from row L - 1 would lead to a sample from the previous lap.
        if (c->position == 0) {
            int16_t *guard = c->line + size_t(L) * size_t(width);
            for (int j = 0; j < held; ++j)
                if (Active(mask, j))
                    guard[j] = c->line[j];
        }
        if (++c->position >= L)
            c->position = 0;
        // These positions serve the next frame and are kept in the record, so the sweep runs on
        // smoothly across blocks. The three taps sit a quarter cycle apart.
        c->tap[0] = half + float(L) * g * (1.0f + DspEffectLfo(c->phase - 0.25f));
        c->tap[1] = half + float(L) * g * (1.0f + DspEffectLfo(c->phase));
        c->tap[2] = half + float(L) * g * (1.0f + DspEffectLfo(c->phase + 0.25f));
        c->phase = DspEffectWrapPhase(c->phase + c->increment);
    }
    return SONO_RESULT_OK;
}

// ---- flange ----

SonoResult FlangeReset(DspState *state) {
    auto *f = Rec<SonoDspFlange>(state);
    if (!f)
        return SONO_RESULT_OK;
    f->position = 0;
    if (f->line)
        std::memset(f->line, 0, f->lineBytes);
    return SONO_RESULT_OK;
}

SonoResult FlangeCreate(DspState *state) {
    auto *f = static_cast<SonoDspFlange *>(DspEffectAllocRecord(state, sizeof(SonoDspFlange)));
    if (!f)
        return SONO_RESULT_OUT_OF_MEMORY;
    DspEffectFormat fmt{};
    SonoResult r = DspEffectGetFormat(state, &fmt);
    if (r != SONO_RESULT_OK)
        return r;
    f->rate = fmt.rate;
    // Rows as wide as the widest block the unit can be given: inputs may
    // carry more channels than the output.
    f->lineChannels = fmt.outputChannels > fmt.maxInputChannels ? fmt.outputChannels : fmt.maxInputChannels;
    if (f->lineChannels < 1)
        f->lineChannels = 1;
    // 40 ms of rows, or 1920 at 48000 Hz. FlangeSet uses at most 10 ms at full depth, so later
    // depth changes fit without a new allocation.
    f->capacity = uint32_t(int64_t(fmt.rate) * 40 / 1000);
    if (f->capacity < 4)
        f->capacity = 4;
    const size_t bytes = size_t(f->capacity + 1) * size_t(f->lineChannels) * sizeof(int16_t);
    f->line = static_cast<int16_t *>(Alloc(bytes));
    if (!f->line)
        return SONO_RESULT_OUT_OF_MEMORY;
    f->lineBytes = uint32_t(bytes);
    // A small non-zero length makes the modulo in FlangeRead valid before a depth has been set.
    f->length = 4;
    f->phase = 0.0f;
    return DspEffectApplyDefaults(state);
}

SonoResult FlangeRelease(DspState *state) {
    if (auto *f = Rec<SonoDspFlange>(state))
        Free(f->line);
    return DspEffectFreeRecord(state);
}

SonoResult FlangeSet(DspState *state, int index, float value) {
    auto *f = Rec<SonoDspFlange>(state);
    std::lock_guard<std::recursive_mutex> lock(Graph(state)->graphLock);
    const float before = f->depth;
    switch (index) {
    case 0:
        f->dry = value;
        break;
    case 1:
        f->wet = value;
        break;
    case 2:
        f->depth = value;
        break;
    case 3:
        f->rateHz = value;
        break;
    default:
        break;
    }
    // Depth sets the ring length as well as the sweep: 1.0 at 48000 Hz gives 480 rows (10 ms), and
    // 0.1 gives 48. A new length clears the line, while the other parameters leave the audio
    // running.
    if (f->depth != before) {
        uint32_t length = uint32_t(float(f->rate) * f->depth * 10.0f * 0.001f);
        if (length < 4)
            length = 4;
        if (length > f->capacity)
            length = f->capacity;
        f->length = length;
        FlangeReset(state);
    }
    f->increment = f->rateHz / float(f->rate);
    return SONO_RESULT_OK;
}

SonoResult FlangeGet(DspState *state, int index, float *value, char *text) {
    auto *f = Rec<SonoDspFlange>(state);
    const float values[4] = {f->dry, f->wet, f->depth, f->rateHz};
    if (index < 0 || index > 3)
        return SONO_RESULT_OK;
    *value = values[index];
    // The two levels are shown as percentages, while depth and rate are shown as they are.
    if (index < 2)
        DspEffectText(text, "%.1f", *value * 100.0f);
    else
        DspEffectText(text, "%.02f", *value);
    return SONO_RESULT_OK;
}

SonoResult FlangeRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *f = Rec<SonoDspFlange>(state);
    if (!in || !f || channels <= 0)
        return SONO_RESULT_OK;
    const int width = f->lineChannels;
    const int held = channels < width ? channels : width;
    const uint32_t mask = DspEffectActiveMask(state, held);
    if (!mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        return SONO_RESULT_OK;
    }
    const uint32_t L = f->length;
    // The tap runs from 0 to (L - 1) * depth as the LFO goes from -1 to 1, so it stays inside the
    // ring. With L = 240 and depth 0.5 the sweep is 59.75 and the highest tap 119.5.
    const float sweep = float(L - 1) * (f->depth * 0.5f);
    const float inv = 1.0f / 32768.0f;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t base = size_t(i) * size_t(channels);
        const uint32_t whole = uint32_t(f->tap);
        // As in the chorus, tap 0 is the oldest row, L frames back, and larger taps are more
        // recent.
        const uint32_t k = (whole + f->position) % L;
        const float frac = f->tap - float(whole);
        const int16_t *tap = f->line + size_t(k) * size_t(width);
        int16_t *row = f->line + size_t(f->position) * size_t(width);
        for (int j = 0; j < channels; ++j) {
            const float s = in[base + size_t(j)];
            if (j >= held || !Active(mask, j)) {
                out[base + size_t(j)] = s;
                continue;
            }
            // Both samples are read before the row is stored. At tap 0 the two pointers meet, and
            // storing first would return the current input with no delay.
            const float a = float(tap[j]) * inv, b = float(tap[width + j]) * inv;
            // Only the input is stored, with no feedback, so a sample is heard delayed once and
            // does not build up.
            row[j] = DspEffectToPcm16(s * 32768.0f);
            out[base + size_t(j)] = f->wet * (a * (1.0f - frac) + b * frac) + f->dry * s;
        }
        // Keeps the guard row equal to row 0, so tap[width + j] is right when the tap stands on
        // the last row.
        if (f->position == 0)
            std::memcpy(f->line + size_t(L) * size_t(width), f->line, size_t(width) * sizeof(int16_t));
        if (++f->position >= L)
            f->position = 0;
        f->tap = (1.0f + DspEffectLfo(f->phase - 0.25f)) * sweep;
        f->phase = DspEffectWrapPhase(f->phase + f->increment);
    }
    return SONO_RESULT_OK;
}

}  // namespace

// The description is filled in on the first call and lives as long as the program, so callers may
// keep the pointer. C++ runs the initialiser of a local static once even when threads race to it.
// The callbacks are listed as create, release, reset, read, set, get, and the three functions
// below follow the same pattern.
const DspDescription *SonoDspEchoGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Echo", 6, s_echoParams, int(std::size(s_echoParams)),
                          {EchoCreate, EchoRelease, EchoReset, EchoRead, EchoSet, EchoGet});
    return s_p;
}

const DspDescription *SonoDspItEchoGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono IT Echo", 16, s_itEchoParams, int(std::size(s_itEchoParams)),
                          {ItEchoCreate, ItEchoRelease, ItEchoReset, ItEchoRead, ItEchoSet, ItEchoGet});
    return s_p;
}

const DspDescription *SonoDspChorusGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Chorus", 12, s_chorusParams, int(std::size(s_chorusParams)),
                          {ChorusCreate, ChorusRelease, ChorusReset, ChorusRead, ChorusSet, ChorusGet});
    return s_p;
}

const DspDescription *SonoDspFlangeGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Flange", 7, s_flangeParams, int(std::size(s_flangeParams)),
                          {FlangeCreate, FlangeRelease, FlangeReset, FlangeRead, FlangeSet, FlangeGet});
    return s_p;
}
