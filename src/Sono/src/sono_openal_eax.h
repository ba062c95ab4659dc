#pragma once
// Reverb through the OpenAL runtime's EAX extension: the system's reverb as
// listener or effect-slot properties, and per-source sends. Every call goes
// through the output's "EAXSet"/"EAXGet" entry points; alGetError after each
// call tells whether it worked.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_output_openal.h"

// The EAX entry points' shape: (property set, property, source or 0, value, size).
using OpenAlEaxCall = ALenum (*)(const uint8_t *set, ALuint property, ALuint source, ALvoid *value, ALuint size);

inline constexpr SonoResult OPENAL_EAX_SLOT_BUSY = 69;
inline constexpr SonoResult OPENAL_EAX_TOO_MANY_SENDS = 78;

// Level in millibels: log10(max(x, 0.00001)) x 2000, truncated.
int32_t OpenAlEaxMb(float level);
// The EAX 5 context set-up made once at init: 33 on failure.
SonoResult OpenAlEaxContextSetup(OpenAlOutput *output);
// Speaker mode of an EAX 5 speaker configuration; otherwise unchanged.
int32_t OpenAlEaxSpeakerMode(int32_t config, int32_t otherwise);
// The device's speaker layout from EAX 5 (entry points looked up here);
// 57 when EAX is missing or a call fails, mode left as it was.
SonoResult OpenAlEaxSpeakerQuery(OpenAlOutput *output, int32_t *inOutMode);
// The system's reverb properties (31 words) to the device's EAX level.
SonoResult OpenAlEaxSetReverb(OpenAlOutput *output, const uint32_t words[31]);
// Effect slots a channel sends to, by the instance bits of its reverb flags:
// at most two (78 beyond); no bit sends to slot 0. outCount gets 1 or 2.
SonoResult OpenAlEaxSendSlots(int32_t level, uint32_t flags, int32_t outSlots[2], int32_t *outCount);
// The per-source EAX defaults of a voice's sources by the device's level
// (nothing without EAX); 57 when a call fails, the rest then left out.
SonoResult OpenAlEaxSourceDefaults(OpenAlOutput *output, const ALuint *sources, int32_t count);
// A channel's reverb properties (18 words: 17 values and the flags) on its
// sources by the device's level: set on every source, read from the first.
// Without EAX: 47 for a 2-D channel (mode bit 0x8), else 78.
SonoResult OpenAlEaxSetChannelReverb(OpenAlOutput *output, const ALuint *sources, int32_t count, uint32_t mode,
                                     const uint32_t words[18]);
SonoResult OpenAlEaxGetChannelReverb(OpenAlOutput *output, const ALuint *sources, int32_t count, uint32_t mode,
                                     uint32_t words[18]);
// EAX 5 speaker levels: the eight speaker-mix levels on every source, or
// one speaker's level per source (levels[i] on source i). level3d at 0.5
// or more marks the sources as 3-D. 37 for a speaker outside 0..10.
SonoResult OpenAlEaxSpeakerMix(OpenAlOutput *output, const ALuint *sources, int32_t count, const float levels[8],
                               float level3d);
SonoResult OpenAlEaxSpeakerLevels(OpenAlOutput *output, const ALuint *sources, int32_t count, int32_t speaker,
                                  const float *levels, int32_t levelCount, float level3d);
// Clears the per-slot effect-loaded memory (a new device).
void OpenAlEaxReset();
