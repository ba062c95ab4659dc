// Part files of a composite character and the skeleton they share, for the
// merge's tests and benchmark and the packed data. A part is a grid strip of
// quads in the x-y plane (one geoset, one material of one layer);
// neighbouring strips of a row meet along an edge whose vertices carry equal
// seam keys in both parts. Every vertex is skinned to one bone; the vertices
// are stored group after group as the graphics core wants them.
#pragma once
#include "engine/model/write/mdlwriteexp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Format of the part vertices: position, group, normal and one texture set.
inline constexpr uint32_t MDLCOMP_FVF = 0x1 | 0x2 | 0x4 | 0x10;

struct MdlCompPart {
    float x0 = 0, y0 = 0, z = 0;  // bottom-left corner
    float width = 1, height = 1;
    uint32_t columns = 1, rows = 1;  // quads
    // Texture coordinates: u from u0 at the left to u1 at the right, v from
    // v0 at the bottom to v1 at the top.
    float u0 = 0, u1 = 1, v0 = 1, v1 = 0;
    // Bone of the vertex in column c (0..columns) and row r (0..rows).
    std::function<uint32_t(uint32_t c, uint32_t r)> bone = [](uint32_t, uint32_t) { return 0u; };
    // Seam key0 of the left and right edges, 0 for none; key1 is the row.
    uint32_t seamLeft = 0, seamRight = 0;
    // The part's texture name and layer word.
    std::u16string texture = u"t0";
    uint16_t layerFlags = 0x6;
    int32_t blitSlot = -1;   // 0-5: the layer samples that blit slot
    uint8_t visList = 0;     // 1-based visibility list that holds the geoset, 0 none
    bool cloud = false;      // one cloud with one emitter on cloudBone
    int32_t cloudBone = 0;
    bool twoSided = false;   // both windings, to show whichever way the device culls
    // Standing rather than lying: from (x0, y0, z) the width runs along
    // (1, 1, 0) / sqrt 2 and the height up (towards negative z), so the part
    // shows from in front, behind and either side.
    bool upright = false;
    bool reducedLevels = false;  // levels 1 and 2 with half and a quarter of the triangles
};

// A row of `count` parts side by side, each `width` x `height` from x0, y0,
// with seams between neighbours (edge i between parts i and i + 1 has key0
// MDLCOMP_SEAM_KEY + i) and texture u running on from part to part, so
// that the seam vertices of both sides have equal coordinates.
inline constexpr uint32_t MDLCOMP_SEAM_KEY = 0x5EA0;
std::vector<MdlCompPart> MdlCompRow(uint32_t count, float x0, float y0, float z, float width, float height,
                                    uint32_t columns, uint32_t rows);

// The geometry of one part (header signatures those of MdlExpSkeleton's
// defaults, so that the skeleton admits it).
MdlExpGeometry MdlCompPartGeometry(const MdlCompPart &part);

// `bones` bones: bone 0 a still root at the origin, every other a child of
// it with its pivot at `pivot`; the bone `moving` (when below `bones`)
// carries the keys given. A composited skeleton keeps 1-based parent numbers
// in its bone flags for the merge to turn into pop counts; the plain form,
// for parts drawn on their own, has the pop counts. One sequence, id 1 on
// [0, 100000), unless the skeleton is changed afterwards.
struct MdlCompBones {
    uint32_t bones = 2;
    uint32_t moving = 1;
    float pivot[3] = {};
    // Keys (none, or at least two: one alone is refused).
    std::vector<int32_t> posTimes;
    std::vector<float> positions;  // 3 per key
    std::vector<int32_t> rotTimes;
    std::vector<float> rotations;  // 4 per key
    uint32_t visTracks = 0;  // tracks gated by bit 31, initially on, without keys
};
MdlExpSkeleton MdlCompSkeleton(const MdlCompBones &bones, bool composited);

// An expanded model file of the part over the skeleton (the plain skeleton
// lets an instance draw the part alone; the merge reads the geometry only).
std::vector<uint8_t> MdlCompPartFile(const MdlCompPart &part, const MdlExpSkeleton &skeleton);
// The composite's own skeleton file: the skeleton and no geometry.
std::vector<uint8_t> MdlCompSkeletonFile(const MdlExpSkeleton &skeleton);
