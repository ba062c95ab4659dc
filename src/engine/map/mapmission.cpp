// The mission element: three lists of start points and the loading screen's
// camera. The map only carries them; the mission and game screen code gives
// the kinds and value words their meaning.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/mapint.h"

#include <cstring>

namespace {

constexpr uint32_t MAP_MISSION_HEADER = 5;        // magic, version byte
constexpr uint32_t MAP_MISSION_VIEW_BYTES = 24;   // eye, target
constexpr uint32_t MAP_MISSION_POINT_BYTES = 13;  // s32 x, s32 y, s8 angle, u32 value
constexpr uint32_t MAP_MISSION_PAIR_BYTES = 8;    // kind 2: two u32
constexpr float MAP_MISSION_ANGLE_SCALE = 3.1415927f / 127.0f;

struct Cursor {
    const uint8_t *data;
    uint32_t bytes;
    uint32_t pos;
    uint32_t Left() const { return bytes - pos; }
    template <typename T> T Take() {
        T v;
        std::memcpy(&v, data + pos, sizeof(v));
        pos += sizeof(v);
        return v;
    }
};

void LogListCut(uint32_t kind) {
    if (!EventContextIsPlayback())
        LogMsgA(2, "Map mission chunk: start point list %u does not fit, it and the lists after it are dropped", kind);
}

// Reads the count and checks that its records fit. A chunk may end cleanly
// before a list (an older writer's short form); a count or records that run
// past the end are damage, and the lists after it are not trusted either.
bool ReadCount(Cursor *c, uint32_t kind, uint32_t recordBytes, uint32_t *count) {
    if (c->Left() < 2) {
        if (c->Left())
            LogListCut(kind);
        return false;
    }
    *count = c->Take<uint16_t>();
    if (uint64_t(*count) * recordBytes > c->Left()) {
        LogListCut(kind);
        return false;
    }
    return true;
}

}  // namespace

void MapMissionCreateDefault(MapMission *mission) {
    ASSERTMSG(mission, "mission");
    for (auto &list : mission->points)
        list.assign(1, MapStartPoint{0, 0, 0, 0});
    mission->eye = {0, 0, -7000.0f};
    mission->target = {0, 1.0f, 0};
}

bool MapMissionRead(MapMission *mission, uint32_t bytes, const void *data) {
    ASSERTMSG(mission, "mission");
    if (bytes < MAP_MISSION_HEADER || !data)
        return false;
    Cursor c{static_cast<const uint8_t *>(data), bytes, 0};
    if (c.Take<uint32_t>() != MAP_MISSION_MAGIC || c.Take<uint8_t>() != MAP_MISSION_VERSION)
        return false;
    if (c.Left() < MAP_MISSION_VIEW_BYTES)
        return false;
    float view[6];
    for (float &v : view)
        v = c.Take<float>();
    mission->eye = {view[0], view[1], view[2]};
    mission->target = {view[3], view[4], view[5]};

    for (uint32_t kind = 0; kind < 2; ++kind) {
        uint32_t count;
        if (!ReadCount(&c, kind, MAP_MISSION_POINT_BYTES, &count))
            return true;
        auto &list = mission->points[kind];
        list.reserve(list.size() + count);
        for (uint32_t i = 0; i < count; ++i) {
            MapStartPoint point;
            point.x = float(c.Take<int32_t>());
            point.y = float(c.Take<int32_t>());
            point.angle = float(c.Take<int8_t>()) * MAP_MISSION_ANGLE_SCALE;
            point.value = c.Take<uint32_t>();
            list.push_back(point);
        }
    }

    uint32_t count;
    if (!ReadCount(&c, 2, MAP_MISSION_PAIR_BYTES, &count))
        return true;
    auto &list = mission->points[2];
    list.reserve(list.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        // The two words are kept as they are, in the places of x and y.
        MapStartPoint point{0, 0, 0.0f, 0};
        const uint32_t first = c.Take<uint32_t>(), second = c.Take<uint32_t>();
        std::memcpy(&point.x, &first, 4);
        std::memcpy(&point.y, &second, 4);
        list.push_back(point);
    }
    return true;
}

void MapMissionGetView(const MapMission *mission, MathVec3 *eye, MathVec3 *target) {
    ASSERTMSG(mission, "mission");
    if (eye)
        *eye = mission->eye;
    if (target)
        *target = mission->target;
}

const MapStartPoint *MapMissionGetStartPoint(const MapMission *mission, uint32_t kind, uint32_t n) {
    ASSERTMSG(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    const auto &list = mission->points[kind];
    return n < list.size() ? &list[n] : nullptr;
}

uint32_t MapMissionGetStartPointCount(const MapMission *mission, uint32_t kind) {
    ASSERTMSG(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return uint32_t(mission->points[kind].size());
}
