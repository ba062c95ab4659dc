// Fuzz target over skeleton chunks (4001): any bytes are loaded into a
// skeleton record with two sound names, one lineage name and one event model
// name, as the file loader does; an accepted record is walked through every
// pointer it hands out, with the indexes the playback side follows.
#include <cstring>
#include <vector>

#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

namespace {

// Sizes a keyed table record: an 8-byte head with the key count at offset 4, then 4 bytes of time
// and valueBytes of value per key. Three keys of 4-byte values give 8 + 3 * 8 = 32.
size_t TrackBytes(const uint8_t *track, uint32_t valueBytes) {
    return 8 + size_t(MdlRead32(track + 4)) * (4 + valueBytes);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MdlWriteSkeletonChunk(MdlExpSampleSkeleton()));
    seeds->push_back(MdlWriteSkeletonChunk(MdlExpSkeleton{}));
    seeds->push_back(MdlWriteSkeletonChunk(MdlExpAnimatedSkeleton(4, 3)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CModelSkeleton s;
    // Names go in before the chunk, because the loader checks the chunk's name indexes against
    // them.
    MdlTestSkeletonNames(&s);
    if (MdlTestLoadSkeleton(&s, data, size))
        return 0;
    MdlTestTouch(s.m_actionPoints, size_t(s.m_actionPointCount) * MDL_ACTION_POINT_BYTES);
    // Position and scale keys take 16 bytes (time and three floats), rotation keys 20. Counts of
    // 2, 3 and 0 give 6 + 32 + 60 = 98 bytes.
    for (const MdlBone &b : s.m_bones)
        MdlTestTouch(b.track, 6 + 16 * size_t(MdlRead16(b.track)) + 20 * size_t(MdlRead16(b.track + 2)) +
                                  16 * size_t(MdlRead16(b.track + 4)));
    for (const uint8_t *v : s.m_visTracks)
        MdlTestTouch(v, 12 + 4 * size_t(MdlRead32(v + 4)));
    for (const MdlSequence &q : s.m_sequences) {
        MdlTestTouch(q.times, sizeof(MdlTimeEntry) * q.timeCount);
        // Equality is allowed: 0 means own bones and names count from 1, so one lineage name
        // permits 0 and 1.
        MdlTestUse(q.lineage <= s.m_lineageNames.count);
    }
    for (const uint8_t *t : s.m_transformLists)
        MdlTestTouch(t, 16 + 4 * size_t(MdlRead32(t + 12)));
    // The name index at offset 4 of an event is followed without a bounds test here, so an
    // accepted record must already have it in range.
    for (uint32_t i = 0; i < s.m_soundEventCount; ++i) {
        const uint32_t name = MdlRead32(s.m_soundEvents + MDL_SOUND_EVENT_BYTES * i + 4);
        MdlTestUse(uint32_t(s.m_soundNames.names[name][0]));
    }
    MdlTestTouch(s.m_soundFiles, size_t(s.m_soundFileCount) * MDL_SOUND_FILE_BYTES);
    for (const MdlTexAnim &t : s.m_texAnims)
        MdlTestTouch(t.track, 4 + 16 * (size_t(MdlRead16(t.track)) + MdlRead16(t.track + 2)));
    for (const uint8_t *t : s.m_colourTracks)
        MdlTestTouch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_cloudScaleTracks)
        MdlTestTouch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_floatTracks)
        MdlTestTouch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_byteTracks)
        MdlTestTouch(t, TrackBytes(t, 1));
    for (const uint8_t *t : s.m_vectorTracks)
        MdlTestTouch(t, TrackBytes(t, 16));
    // Only events of type 0 have their index followed into the event model names; for other types
    // it is left alone.
    for (uint32_t i = 0; i < s.m_eventCount; ++i)
        if (s.m_events[2 * i] == 0)
            MdlTestUse(uint32_t(s.m_eventModelNames.names[s.m_events[2 * i + 1]][0]));
    MdlTestTouch(s.m_eventTimes, 4 * size_t(s.m_eventCount));
    return 0;
}
