/*
 * Implements the silent device, which simulates playback by moving byte positions forward, and
 * hands out the two built-in devices. CreateSound makes a reference-counted Buffer, Play starts it
 * at position 0, and each UpdateListener call advances the playing ones until they end or wrap.
 * Positions therefore stand still between listener updates. Lock gives out a shared scratch block
 * and must be paired with Unlock before the next Lock.
 */
#include "engine/sound/snddevice.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/sound/sndmain.h"

// The scratch block admits one lock at a time.
static bool s_bufferLocked;

void SndPlayInfoClear(SndPlayInfo *info) {
    *info = SndPlayInfo{};
}

CMuteDevice::~CMuteDevice() {
    for (Buffer *b : m_buffers)
        delete b;
}

void CMuteDevice::AddRefSound(void *buffer) {
    ++static_cast<Buffer *>(buffer)->refCount;
}

void *CMuteDevice::CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *) {
    auto *b = new Buffer{};
    b->format = *format;
    b->flags = flags;
    b->looping = (flags & SND_DEVICE_LOOP_BITS) != 0;
    b->size = bytes;
    b->refCount = 1;
    m_buffers.push_back(b);
    return b;
}

void CMuteDevice::Shutdown() {
    m_scratch.clear();
    m_scratch.shrink_to_fit();
}

void *CMuteDevice::DuplicateSound(void *buffer) {
    // No copy is made: the caller gets the same pointer with one more reference, and owes one
    // ReleaseSound for it.
    AddRefSound(buffer);
    return buffer;
}

bool CMuteDevice::GetPlayPosition(void *buffer, uint32_t *out) {
    *out = static_cast<Buffer *>(buffer)->position;
    return true;
}

bool CMuteDevice::Init() {
    m_scratch.reserve(4410000);
    // Makes the first listener update after Init use the frame's time instead of a stale m_lastMs.
    m_advanced = false;
    return true;
}

bool CMuteDevice::Lock(void *, uint32_t, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
                       uint32_t *bytes2) {
    ASSERT(!s_bufferLocked);
    s_bufferLocked = true;
    // The block only grows here, so memory from an earlier, larger lock is reused.
    if (m_scratch.size() < size_t(bytes) + 4096)
        m_scratch.resize(size_t(bytes) + 4096);
    *part1 = m_scratch.data();
    *bytes1 = bytes;
    if (part2)
        *part2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    return true;
}

void CMuteDevice::Play(const SndPlayInfo *, const SndWaveFormat *, void *buffer) {
    auto *b = static_cast<Buffer *>(buffer);
    b->playing = true;
    b->position = 0;
}

bool CMuteDevice::IsPlaying(void *buffer) {
    return static_cast<Buffer *>(buffer)->playing;
}

void CMuteDevice::ReleaseSound(void *buffer) {
    auto *b = static_cast<Buffer *>(buffer);
    // The old count is checked, so releasing a buffer whose count is already zero trips the
    // assert.
    int32_t prevCount = b->refCount--;
    ASSERT(prevCount);
    if (b->refCount == 0) {
        m_buffers.erase(std::find(m_buffers.begin(), m_buffers.end(), b));
        delete b;
    }
}

void CMuteDevice::StopLooping(void *buffer) {
    static_cast<Buffer *>(buffer)->looping = false;
}

void CMuteDevice::UpdateListener(const SndVec3 *, const SndVec3 *) {
    // Listener pushes are throttled, so one frame's time would undercount:
    // advance by the time since the previous push.
    uint32_t now = SndGetTimeMs();
    // Unsigned subtraction stays correct when the millisecond clock wraps.
    uint32_t elapsed = m_advanced ? now - m_lastMs : SndGetElapsedMs();
    m_advanced = true;
    m_lastMs = now;
    for (Buffer *b : m_buffers) {
        if (!b->playing)
            continue;
        // Computed in 64 bits: 3000 ms at 2,000,000 bytes per second gives 6,000,000,000 before
        // the division, too much for 32 bits.
        uint64_t pos = b->position + uint64_t(elapsed) * b->format.avgBytesPerSec / 1000;
        if (pos >= b->size) {
            // A loop of 1000 bytes that reaches 2300 continues at 300. The size check avoids a
            // modulo by zero.
            if (b->looping && b->size) {
                pos %= b->size;
            } else {
                b->playing = false;
                // A finished sound rests on its last byte, so position stays below size.
                pos = b->size ? b->size - 1 : 0;
            }
        }
        b->position = uint32_t(pos);
    }
}

void CMuteDevice::Unlock(void *, void *, uint32_t, void *, uint32_t) {
    ASSERT(s_bufferLocked);
    s_bufferLocked = false;
}

CSndDevice *SndGetNullDevice() {
    static CNullDevice s_null;
    return &s_null;
}

CSndDevice *SndGetMuteDevice() {
    static CMuteDevice s_mute;
    return &s_mute;
}
