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

constexpr uint32_t SONO_STREAM_NO_SEEK = 0xFFFFFFFFu;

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
    uint32_t pendingPosition = SONO_STREAM_NO_SEEK;  // a deferred seek, in samples
    uint32_t skip;  // old ring content still to be heard after a deferred seek
};

// Hands the channel's voice the stream: the stream is sought to position
// (samples) and its ring decoded afresh unless it already starts there.
SonoResult SonoStreamChannelSetUp(SonoStreamChannel *sc, SonoStream *stream, SonoChannel *channel,
                                  ChannelVoice *voice, uint32_t position, int32_t loopCount);
// Moves the heard place to position (samples). A non-blocking stream does not
// decode on the caller's thread: the seek waits for the stream thread's next
// step and the ring's old content is heard first, the place standing still
// meanwhile. Other streams are sought, and their ring decoded, at once.
SonoResult SonoStreamChannelSetPosition(SonoStreamChannel *sc, uint32_t position);
// Hands the set-up stream its voice (under the stream-channel lock).
void SonoStreamChannelAttach(SonoStreamChannel *sc, ChannelVoice *voice);
// Leaves the voice; the channel is finished until set up again.
void SonoStreamChannelDetach(SonoStreamChannel *sc);
// The stream thread's step: refills what the voice has played, moves the
// heard position on (looping or ending at the stream's end) and, once the
// end is heard, pauses the voice and marks the channel finished.
SonoResult SonoStreamChannelUpdate(SonoStreamChannel *sc);
// Every stream of the system that plays takes its step.
SonoResult SonoSystemUpdateStreams(SonoSystem *system);
