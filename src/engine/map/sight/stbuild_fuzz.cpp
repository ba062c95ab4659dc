// Fuzz target over the sight bloat: the input is a model's collision
// stream (its plane groups become the solids) followed by 16-byte prop
// records {f32 x, f32 y, f32 angle, f32 scale} that place it. Whatever the
// solids, the bloat must make a chunk the import takes.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/model/write/mdlcollwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const uint32_t kParams[4] = {};
constexpr size_t PROP_BYTES = 16;

// The input: u32 length of the stream, the stream, then the prop records.
FuzzInput s_Input(const MdlBytes &stream, const std::vector<std::array<float, 4>> &props) {
    FuzzInput in(4);
    const uint32_t n = uint32_t(stream.size());
    std::memcpy(in.data(), &n, 4);
    in.insert(in.end(), stream.begin(), stream.end());
    for (const auto &p : props) {
        const size_t at = in.size();
        in.resize(at + PROP_BYTES);
        std::memcpy(in.data() + at, p.data(), PROP_BYTES);
    }
    return in;
}

const std::string &s_ModelPath() {
    static const std::string path = [] {
        char name[] = "/tmp/stbuildfuzzXXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const float lo[3] = {-10, -20, -30}, hi[3] = {10, 20, 30};
    const MdlBytes box = MdlwCollisionStream({}, {}, {}, MdlwPlaneGroupsChunk({MdlwBoxPlanes(4, lo, hi)}));
    std::vector<std::array<float, 4>> props;
    for (int i = 0; i < 12; ++i)
        props.push_back({float(i % 4) * 30, float(i / 4) * 30, float(i), 1 + float(i % 3)});
    seeds->push_back(s_Input(box, props));
    seeds->push_back(s_Input(box, std::vector<std::array<float, 4>>(8, {100, 100, 0, 0})));
    const MdlBytes point = MdlwCollisionStream(
        {}, {}, {}, MdlwPlaneGroupsChunk({MdlwPlaneGroup{0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -1, -1, 0}}}));
    seeds->push_back(s_Input(point, std::vector<std::array<float, 4>>(7, {3, 3, 0, 1})));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > 2048)  // the vertex search is cubic in the planes of a solid
        return 0;
    uint32_t streamBytes;
    std::memcpy(&streamBytes, data, 4);
    if (streamBytes > size - 4)
        return 0;
    std::ofstream(s_ModelPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data + 4), std::streamsize(streamBytes));
    const std::u16string model(s_ModelPath().begin(), s_ModelPath().end());
    std::vector<MapwBloatedProp> placed;
    std::vector<MapwPropId> ids;
    for (size_t at = 4 + streamBytes; size - at >= PROP_BYTES && placed.size() < 64; at += PROP_BYTES) {
        float f[4];
        std::memcpy(f, data + at, PROP_BYTES);
        MapwBloatedProp p;
        p.position[0] = f[0];
        p.position[1] = f[1];
        p.forward[0] = std::sin(f[2]);
        p.forward[1] = std::cos(f[2]);
        p.up[2] = 1;
        p.scale = f[3];
        ids.push_back({uint16_t(placed.size() + 1), uint16_t(placed.size())});
        placed.push_back(p);
    }
    CProps *props = placed.empty() ? PropsCreate(kRect) : MapwPropsMake(kRect, {model}, placed, ids);
    if (!props)
        return 0;  // the props import refuses what the file could not hold
    const MapwBytes stripped = MapwSightChunk(MAP_STAGE_STRIP);
    TArray<uint8_t> out;
    if (!StBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), props, nullptr, nullptr, &out))
        std::abort();
    PropsDestroy(props);
    CSight *sight = StCreate(kParams, kRect, out.Count(), out.Ptr());
    if (!sight)
        std::abort();
    float t = 2;
    StQueryLine(sight, MathVec3{-6000, -6000, 0}, MathVec3{6000, 6000, 0}, 0xC, &t, 0);
    StQueryLine(sight, MathVec3{-6000, 0, 0}, MathVec3{6000, 0, 0}, 0xC, &t, 10);
    StDestroy(sight);
    return 0;
}
