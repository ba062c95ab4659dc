#pragma once
// What a channel playing a stream keeps: the software voice that loops over
// the stream's ring, the place in the stream being heard, and how far the
// ring has been refilled behind the voice.

#include <cstdint>

#include "Sono/src/sono_common.h"

class SonoChannel;
class SonoStream;
class SonoSystem;
class ChannelVoice;

struct SonoStreamChannel {
    SonoSystem *system;
    SonoStream *stream;
    SonoChannel *channel;
    ChannelVoice *voice;      // the ring's voice; null while the channel is virtual
    uint32_t playedPosition;  // stream samples being heard
    int32_t loopCount;
    uint32_t loopStart;
    uint32_t loopLength;
    uint8_t finished;
    uint32_t lastReadPosition;  // ring samples
    uint32_t writePosition;
    uint32_t consumed;  // running totals of samples heard and refilled
    uint32_t decoded;
};

// Hands the channel's voice the stream: the stream is sought to position
// (samples) and its ring decoded afresh unless it already starts there.
SonoResult SonoStreamChannelSetUp(SonoStreamChannel *sc, SonoStream *stream, SonoChannel *channel,
                                  ChannelVoice *voice, uint32_t position, int32_t loopCount);
// Leaves the voice; the channel is finished until set up again.
void SonoStreamChannelDetach(SonoStreamChannel *sc);
// The stream thread's step: refills what the voice has played, moves the
// heard position on (looping or ending at the stream's end) and, once the
// end is heard, pauses the voice and marks the channel finished.
SonoResult SonoStreamChannelUpdate(SonoStreamChannel *sc);
// Every stream of the system that plays takes its step.
SonoResult SonoSystemUpdateStreams(SonoSystem *system);
