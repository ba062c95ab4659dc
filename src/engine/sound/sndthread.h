// Decoding compressed sound data to PCM: the optional "AMP" trim header, the
// choice between decoding whole and streaming, whole decodes and the pieces
// a stream refill is made of.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlhandle.h"

struct Mp3Stream;
struct SndWaveFormat;
struct CSndMeter;

// Files larger than this may stream.
inline constexpr uint32_t SND_STREAM_MIN_BYTES = 0x40000;
// Flags with any of these bits loop.
inline constexpr uint32_t SND_DECODE_LOOP_BITS = 0x4010;
// A stream's device buffer holds this many decoder frames.
inline constexpr uint32_t SND_STREAM_FRAMES = 152;
// Bytes kept free before a stream's play cursor.
inline constexpr uint32_t SND_STREAM_GUARD = 32;

// The trims of an "AMP" header (samples to drop at the start and the end)
// and where the mp3 data begins; no header gives zeros and offset 0.
struct SndAmpInfo {
    uint32_t startTrim;
    uint32_t endTrim;
    uint32_t dataOffset;
};
SndAmpInfo SndDecodeReadAmp(const void *data, uint32_t bytes);
bool SndDecodeShouldStream(const void *data, uint32_t bytes, uint32_t flags);
// Drops the trimmed samples; trims larger than the data leave it empty.
void SndDecodeTrim(std::vector<uint8_t> *pcm, const SndAmpInfo &amp, uint32_t bytesPerSample);
// Decodes a whole file (with its "AMP" header) to PCM; the sound data cache
// takes it as its decoder.
bool SndDecodeWhole(const void *data, uint32_t bytes, SndWaveFormat *format, std::vector<uint8_t> *pcm);

// Fills dest from an open stream over data; a looping stream starts again at
// the end, another one zero-fills the rest and answers false.
bool SndStreamDecodeInto(Mp3Stream *mp, const void *data, uint32_t bytes, uint32_t flags, uint8_t *dest,
                         uint32_t count);
// Bytes a refill writes at writeOffset with the play cursor at playCursor:
// whole blocks, SND_STREAM_GUARD short of the cursor; 0 for nothing.
uint32_t SndStreamRefillBytes(uint32_t writeOffset, uint32_t playCursor, uint32_t bufferBytes, uint32_t block);

// The decode thread "DsDecodeThread" runs decode tasks: whole decodes into one
// device buffer, streams that keep a looping buffer filled and fades of
// buffers being stopped. The main thread polls tasks through handles.
HANDLE_DECLARE(HDecodeTask);
using SndDecodeDoneProc = void (*)(void *param);

inline constexpr uint32_t SND_DECODE_WHOLE_PERIOD_MS = 1;
inline constexpr uint32_t SND_DECODE_STREAM_PERIOD_MS = 166;
inline constexpr uint32_t SND_DECODE_FADE_PERIOD_MS = 50;
inline constexpr uint32_t SND_DECODE_INFINITE = 0xFFFFFFFF;

// Start: the decoder's tables, then the thread. Stop: ends the thread and
// destroys every task.
void SndDecodeThreadStart();
void SndDecodeThreadStop();
bool SndDecodeThreadIsRunning();
// The decode thread's CPU time so far in nanoseconds; false while no thread
// runs or before it has started.
bool SndDecodeThreadCpuTime(uint64_t *ns);
// Tasks over file data the caller keeps alive until the task is gone.
HDecodeTask SndDecodeStartWhole(const void *data, uint32_t bytes, uint32_t flags, CSndMeter *meter);
HDecodeTask SndDecodeStartStream(const void *data, uint32_t bytes, uint32_t flags, CSndMeter *meter);
// A stream of the outside music library's source.
HDecodeTask SndDecodeStartDynamic(uint32_t source);
// False while the first result is not there. Then true with the buffer (a
// reference for the caller, or none when the task failed); the handle is
// closed unless the task streams on.
bool SndDecodePoll(HDecodeTask task, void **buffer, uint32_t *bytes, SndWaveFormat *format);
// Called when the task is destroyed, at once when it is already gone.
void SndDecodeSetCompletion(HDecodeTask task, SndDecodeDoneProc proc, void *param);
// Fades the buffer out and releases it (takes a reference of its own).
void SndDecodeFadeOut(void *buffer, uint32_t fadeMs, int32_t startAttenuation);
// Destroys finished tasks nobody waits for; at most once per stream period.
void SndDecodeCollect(uint32_t nowMs);
// Whole decodes alive.
uint32_t SndDecodeWholeCount();
// One scheduler pass (the thread's work between waits); the wait until the
// next pass, SND_DECODE_INFINITE when no task goes on. Tests drive it
// directly without starting the thread.
uint32_t SndDecodeRunPass();
