// Fuzz target over skeleton chunks (4001): any bytes are loaded into a
// skeleton record with two sound names, one lineage name and one event model
// name, as the file loader does; an accepted record is walked through every
// pointer it hands out, with the indexes the playback side follows.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzseed.h"

namespace {

volatile uint32_t s_sink;

void Touch(const void *p, size_t bytes) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < bytes; ++i)
        s_sink = s_sink + b[i];
}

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
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    CModelSkeleton s;
    MdlTestSkeletonNames(&s);
    if (MdlLoadSkeletonChunk(&s, copy.get(), copy.get() + size))
        return 0;
    Touch(s.m_actionPoints, size_t(s.m_actionPointCount) * MDL_ACTION_POINT_BYTES);
    for (const MdlBone &b : s.m_bones)
        Touch(b.track, 6 + 16 * size_t(MdlRead16(b.track)) + 20 * size_t(MdlRead16(b.track + 2)) +
                           16 * size_t(MdlRead16(b.track + 4)));
    for (const uint8_t *v : s.m_visTracks)
        Touch(v, 12 + 4 * size_t(MdlRead32(v + 4)));
    for (const MdlSequence &q : s.m_sequences) {
        Touch(q.times, sizeof(MdlTimeEntry) * q.timeCount);
        s_sink = s_sink + (q.lineage <= s.m_lineageNames.count);
    }
    for (const uint8_t *t : s.m_transformLists)
        Touch(t, 16 + 4 * size_t(MdlRead32(t + 12)));
    for (uint32_t i = 0; i < s.m_soundEventCount; ++i) {
        const uint32_t name = MdlRead32(s.m_soundEvents + MDL_SOUND_EVENT_BYTES * i + 4);
        s_sink = s_sink + s.m_soundNames.names[name][0];
    }
    Touch(s.m_soundFiles, size_t(s.m_soundFileCount) * MDL_SOUND_FILE_BYTES);
    for (const MdlTexAnim &t : s.m_texAnims)
        Touch(t.track, 4 + 16 * (size_t(MdlRead16(t.track)) + MdlRead16(t.track + 2)));
    for (const uint8_t *t : s.m_colourTracks)
        Touch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_cloudScaleTracks)
        Touch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_floatTracks)
        Touch(t, TrackBytes(t, 4));
    for (const uint8_t *t : s.m_byteTracks)
        Touch(t, TrackBytes(t, 1));
    for (const uint8_t *t : s.m_vectorTracks)
        Touch(t, TrackBytes(t, 16));
    for (uint32_t i = 0; i < s.m_eventCount; ++i)
        if (s.m_events[2 * i] == 0)
            s_sink = s_sink + s.m_eventModelNames.names[s.m_events[2 * i + 1]][0];
    Touch(s.m_eventTimes, 4 * size_t(s.m_eventCount));
    return 0;
}
