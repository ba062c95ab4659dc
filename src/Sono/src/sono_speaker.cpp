/*
 * Places loudspeakers around the listener and keeps a list of them ordered by angle. Choosing a
 * mode loads positions from a table, while a single speaker can also be moved or switched off.
 * Both paths convert the position to whole degrees and then rebuild the order, so stored angles
 * and order stay in step. Raw mode bypasses the ordering and leaves the last one in place.
 */
#include "Sono/src/sono_systemi.h"

namespace {

struct SpeakerModeRecord {
    int32_t channels;  // -1: unchanged
    // Counts the filled entries of positions and can differ from channels: mode 5 has 6 channels
    // but places 5 speakers, and mode 7 places 5 for 2 channels.
    int32_t positioned;
    struct {
        int32_t id;
        float x;
        float z;
    } positions[7];
};

// Modes 0..7: channel count and the speakers each mode places.
const SpeakerModeRecord s_modes[] = {
    {-1, 0, {}},
    {1, 0, {}},
    {2, 2, {{0, -1, 0}, {1, 1, 0}}},
    {4, 4, {{0, -1, 1}, {1, 1, 1}, {4, -1, -1}, {5, 1, -1}}},
    {5, 5, {{0, -1, 1}, {1, 1, 1}, {2, 0, 1}, {4, -1, -1}, {5, 1, -1}}},
    {6, 5, {{0, -1, 1}, {1, 1, 1}, {2, 0, 1}, {4, -1, -1}, {5, 1, -1}}},
    {8, 7, {{0, -1, 1}, {1, 1, 1}, {2, 0, 1}, {4, -1, -1}, {5, 1, -1}, {6, -1, 0}, {7, 1, 0}}},
    {2, 5, {{0, -1, 1}, {1, 1, 1}, {2, 0, 1}, {4, -1, -1}, {5, 1, -1}}},
};

}  // namespace

// Approximates the clockwise angle from straight ahead (+z) in integer arithmetic, giving 0 to
// 359. Radians are scaled by 1024, so 804 is a quarter of pi and 3216 is pi.
int32_t SonoAngleOf(int32_t x, int32_t z) {
    // The origin has no direction, and without this exit the divisor below would be 1 >> 10, which
    // is 0.
    if (x == 0 && z == 0)
        return 0;
    int64_t xs = static_cast<int64_t>(x) * 1024;
    int64_t zs = static_cast<int64_t>(z) * 1024;
    int64_t a = (xs < 0 ? -xs : xs) + 1;
    int64_t t = 0;
    if (zs >= 0) {
        // The ratio runs from about 1024 straight ahead to -1024 at the side. For x = z = 256 it
        // is -1 / 512 = 0, so t is 804 and the result 804 * 180 / 3216 = 45.
        int64_t r = (zs - a) / ((a + zs) >> 10);
        t = 804 - ((r * 804) >> 10);
    } else {
        int64_t r = (a + zs) / ((a - zs) >> 10);
        t = 2412 - ((r * 804) >> 10);
    }
    // The steps above use only the size of x, so the left side is mirrored here: -45 becomes 315
    // below.
    if (xs < 0)
        t = -t;
    int64_t degrees = t * 180 / 3216;
    if (degrees < 0)
        degrees += 360;
    if (degrees >= 360)
        degrees -= 360;
    return static_cast<int32_t>(degrees);
}

SonoResult SonoSystem::SetSpeakerMode(int32_t mode) {
    if (initialised)
        return SONO_RESULT_ALREADY_INITIALISED;
    speakerMode = mode;
    if (mode == SONO_SPEAKERMODE_RAW)
        return SONO_RESULT_OK;
    // Numbers outside the table keep the channel count and positions as they are and are not an
    // error.
    if (mode > 0 && mode < static_cast<int32_t>(sizeof(s_modes) / sizeof(s_modes[0]))) {
        const SpeakerModeRecord &m = s_modes[mode];
        outputChannels = m.channels;
        for (int32_t i = 0; i < m.positioned; ++i) {
            SonoSpeaker &s = speakers[m.positions[i].id];
            s.id = m.positions[i].id;
            s.x = m.positions[i].x;
            s.y = 0.0f;
            s.z = m.positions[i].z;
            // Scaling by 256 keeps fractions of a position that the conversion to integers would
            // otherwise drop.
            s.angle = SonoAngleOf(static_cast<int32_t>(s.x * 256.0f), static_cast<int32_t>(s.z * 256.0f));
            s.active = 1;
        }
    }
    return SortSpeakers();
}

SonoResult SonoSystem::GetSpeakerMode(int32_t *outMode) const {
    if (!outMode)
        return SONO_RESULT_BAD_ARGUMENT;
    *outMode = speakerMode;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::SetSpeakerPosition(int32_t speaker, float x, float z, bool active) {
    if (speaker < 0 || speaker >= SONO_SPEAKER_COUNT)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoSpeaker &s = speakers[speaker];
    s.id = speaker;
    s.x = x;
    s.y = 0.0f;
    s.z = z;
    s.active = active ? 1 : 0;
    s.angle = SonoAngleOf(static_cast<int32_t>(x * 256.0f), static_cast<int32_t>(z * 256.0f));
    return SortSpeakers();
}

// Selection sort by angle: each pass takes the nearest remaining speaker clockwise from the front,
// and on equal angles the lower id wins.
SonoResult SonoSystem::SortSpeakers() {
    if (speakerMode == SONO_SPEAKERMODE_RAW)
        return SONO_RESULT_OK;
    for (SonoSpeaker *&entry : speakerOrder)
        entry = nullptr;
    int32_t count = outputChannels;
    // These modes place speakers with ids up to 5 but have only 4 or 2 output channels, so the
    // channel count would cut off the back ones.
    if (speakerMode == SONO_SPEAKERMODE_QUAD || speakerMode == SONO_SPEAKERMODE_PROLOGIC)
        count = 6;
    if (count > SONO_SPEAKER_COUNT)
        count = SONO_SPEAKER_COUNT;
    bool taken[SONO_SPEAKER_COUNT] = {};
    for (int32_t n = 0; n < count; ++n) {
        int32_t best = -1;
        int32_t bestAngle = 361;
        for (int32_t id = 0; id < count; ++id) {
            const SonoSpeaker &s = speakers[id];
            if (taken[id] || !s.active || id == SONO_SPEAKER_LOW_FREQUENCY)
                continue;
            // The centre may still be active from an earlier mode or call, so it is left out by
            // id.
            if (speakerMode == SONO_SPEAKERMODE_QUAD && id == SONO_SPEAKER_FRONT_CENTER)
                continue;
            if (s.angle < bestAngle) {
                bestAngle = s.angle;
                best = id;
            }
        }
        if (best < 0)
            continue;  // this entry stays empty
        taken[best] = true;
        speakerOrder[n] = &speakers[best];
    }
    return SONO_RESULT_OK;
}
