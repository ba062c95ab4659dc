/*
 * Blends a model's world matrices into one matrix per geometry group and derives submodel bounds
 * from them. GrCombinerBuild assigns slots and writes an instruction stream, GrModelSetTransform
 * puts each incoming matrix in its slot and marks the combiner dirty, and GrCombinerRecombine runs
 * the stream in place before refreshing the bounds. GrCombinerGetSubmodelTransforms returns
 * finished matrices only after that run. Slots below the total group count receive group results;
 * the slots above it only hold inputs.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Weight of one transform in the key that picks a home slot. With fewer than 2^24 slots the
// transform count dominates and the slot number only breaks ties.
constexpr uint32_t KEY_UNIT = 1u << 24;

// Grouping of one submodel, whichever kind of set backs it. Indices of successive groups lie back
// to back: counts {2, 1} with indices {4, 7, 4} mean group 0 uses 4 and 7, and group 1 uses 4.
struct GeometryGroups {
    uint32_t groupCount;
    uint32_t transformCount;  // 1 + the largest transform index
    const uint32_t *groupTransformCount;
    const uint32_t *transformIndex;
};

GeometryGroups Groups(const GrSubmodel &sub) {
    GeometryGroups g{};
    if (sub.geoset) {
        g.groupCount = IGrGeosetGetGroupCount(sub.geoset);
        g.transformCount = IGrGeosetGetTransformCount(sub.geoset);
        IGrGeosetGetGroupTransforms(sub.geoset, &g.groupTransformCount, &g.transformIndex);
    } else {
        ASSERT(sub.dynaset);
        g.groupCount = sub.dynaset->m_groupCount;
        g.transformCount = sub.dynaset->m_transformRange;
        GrDynasetGetTransforms(sub.dynaset, &g.groupTransformCount, &g.transformIndex);
    }
    return g;
}

// Calls fn(slot, transformCount, transforms) for every group slot in order.
template <class Fn>
void ForEachGroup(uint32_t submodelCount, const GrSubmodel *submodels, Fn fn) {
    uint32_t slot = 0;
    for (uint32_t i = 0; i < submodelCount; ++i) {
        GeometryGroups g = Groups(submodels[i]);
        const uint32_t *list = g.transformIndex;
        for (uint32_t k = 0; k < g.groupCount; ++k, ++slot) {
            uint32_t n = g.groupTransformCount[k];
            fn(slot, n, list);
            list += n;
        }
    }
}

// Log budget shared by all models. At zero, GrModelSetTransform still replaces bad matrices but no
// longer reports them.
int s_badTransformReports = 8;

void SphereOf(float out[4], const GrBound &b) {
    out[0] = b.m_center.x;
    out[1] = b.m_center.y;
    out[2] = b.m_center.z;
    out[3] = b.m_sphereRadius;
}

// Prints a stream of under eight words whole, otherwise at most eight words from the failing
// position: 20 words failing at 15 show words 15 to 19.
void ReportInvalid(const GrCombiner *c, size_t at, uint32_t tag) {
    size_t count = c->instructions.size();
    LogMsgA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", unsigned(at), unsigned(count),
            tag);
    std::string line;
    size_t from = count < 8 ? 0 : at, to = count < 8 ? count : std::min(count, at + 8);
    line = count < 8 ? "GrCombiner: All instructions: " : "GrCombiner: Instructions: ";
    for (size_t i = from; i < to; ++i) {
        char word[16];
        std::snprintf(word, sizeof(word), "%08x ", c->instructions[i]);
        line += word;
    }
    LogMsgA(2, "%s", line.c_str());
}

// Runs the stream; false at the first instruction naming a slot out of range.
bool RunInstructions(GrCombiner *c, uint32_t tag) {
    const std::vector<uint32_t> &ins = c->instructions;
    std::vector<GrMatrix> &m = c->transforms;
    const size_t slots = m.size();
    size_t pos = 0;
    static const float s_scale[5] = {1.0f, 1.0f, 0.5f, 0.33333334f, 0.25f};
    // Sections run from four sources down to one, matching GrCombinerBuild. The order matters
    // because an averaged home slot is both input and result: larger groups, and lower slots of
    // the same size, must read it before its own group overwrites it.
    for (uint32_t n = 4; n >= 1; --n) {
        for (;;) {
            if (pos >= ins.size()) {
                ReportInvalid(c, pos, tag);
                return false;
            }
            if (ins[pos] == GR_COMBINER_END) {
                ++pos;
                break;
            }
            size_t words = n == 1 ? 2 : n + 1;
            // The length test comes first so a truncated stream is not read past its end; all
            // slots are then checked before the destination is written.
            bool ok = pos + words <= ins.size();
            for (size_t k = 0; ok && k < words; ++k)
                ok = ins[pos + k] < slots;
            if (!ok) {
                ReportInvalid(c, pos, tag);
                return false;
            }
            GrMatrix &dst = m[ins[pos]];
            if (n == 1) {
                dst = m[ins[pos + 1]];
            } else {
                // Summed in a local because the destination can also be one of the sources.
                GrMatrix sum{};
                uint32_t flags = 0;
                for (uint32_t k = 0; k < n; ++k) {
                    const GrMatrix &src = m[ins[pos + 1 + k]];
                    for (int r = 0; r < 3; ++r)
                        for (int col = 0; col < 4; ++col)
                            sum.m[r][col] += src.m[r][col];
                    // One rotated or scaled source is enough to flag the average, which sends the
                    // bounds code down its general path.
                    flags |= src.flags;
                }
                for (auto &row : sum.m)
                    for (float &v : row)
                        v *= s_scale[n];
                sum.flags = flags;
                dst = sum;
            }
            pos += words;
        }
    }
    return true;
}

}  // namespace

void GrCombinerResetBadTransformReports() {
    s_badTransformReports = 8;
}

// Recreates slots, world-to-slot map, stream and initial bounds, discarding stored matrices.
// Transforms have to be set again afterwards.
void GrCombinerBuild(GrCombiner *c, uint32_t submodelCount, const GrSubmodel *submodels) {
    uint32_t maxTransforms = 0;
    c->ranges.assign(submodelCount + 1, 0);
    for (uint32_t i = 0; i < submodelCount; ++i) {
        GeometryGroups g = Groups(submodels[i]);
        maxTransforms = std::max(maxTransforms, g.transformCount);
        // Running totals: submodels with 3 and 2 groups give {0, 3, 5}, so submodel 1 owns slots 3
        // and 4.
        c->ranges[i + 1] = c->ranges[i] + g.groupCount;
    }
    const uint32_t combinedTransformRange = c->ranges[submodelCount];
    ASSERT(combinedTransformRange);

    // Each world transform's home: the group with the fewest transforms, the
    // highest slot among those.
    std::vector<uint32_t> key(maxTransforms, 0xFFFFFFFF);
    c->m_worldToCombined.assign(maxTransforms, GR_COMBINER_NONE);
    uint32_t totalTransformCount = 0;
    ForEachGroup(submodelCount, submodels, [&](uint32_t slot, uint32_t n, const uint32_t *list) {
        totalTransformCount += n;
        // The smallest key wins. Slot 5 with two transforms gives 33554427, slot 3 with one gives
        // 16777213 and is preferred; at equal counts the higher slot has the smaller key.
        uint32_t k = n * KEY_UNIT - slot;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t t = list[i];
            ASSERT(t < maxTransforms);
            if (k < key[t]) {
                key[t] = k;
                c->m_worldToCombined[t] = slot;
            }
        }
    });

    // Lowest transform homed in each slot: a transform sharing an averaged
    // home with a lower one moves to an extra slot.
    std::vector<uint32_t> lowestHomed(combinedTransformRange, GR_COMBINER_NONE);
    for (uint32_t t = maxTransforms; t-- > 0;)
        if (c->m_worldToCombined[t] != GR_COMBINER_NONE)
            lowestHomed[c->m_worldToCombined[t]] = t;
    uint32_t next = combinedTransformRange, directPlacements = 0;
    for (uint32_t t = maxTransforms; t-- > 0;) {
        uint32_t home = c->m_worldToCombined[t];
        if (home == GR_COMBINER_NONE) {
            // No group uses this transform, but setting it still needs a valid slot to write to.
            c->m_worldToCombined[t] = next++;
        } else if (key[t] <= KEY_UNIT) {
            // Only a single-transform group yields a key this small, so the incoming matrix lands
            // directly in its final slot and needs no copy instruction.
            ++directPlacements;
        } else if (lowestHomed[home] < t) {
            // One slot can't hold two inputs. If a lone group uses transforms 2 and 5, 2 stays in
            // the group's slot and 5 gets an extra one.
            c->m_worldToCombined[t] = next++;
        }
    }
    c->transforms.assign(next, GrMatrix{});
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // Each group costs a destination plus its sources, each direct placement saves a two-word
    // copy, and four terminators close the sections. Groups {0, 1} and {0} need 2 + 3 - 2 + 4 = 7
    // words.
    const size_t instructionCount = size_t(combinedTransformRange) + totalTransformCount - 2 * directPlacements + 4;
    c->instructions.clear();
    c->instructions.reserve(instructionCount);
    for (uint32_t n = 4; n >= 1; --n) {
        ForEachGroup(submodelCount, submodels, [&](uint32_t slot, uint32_t count, const uint32_t *list) {
            ASSERTMSG(count, "transformCount");
            ASSERTMSG(count <= 4, "transformCount <= 4");
            if (count != n)
                return;
            if (n == 1 && c->m_worldToCombined[list[0]] == slot)
                return;
            c->instructions.push_back(slot);
            for (uint32_t i = 0; i < n; ++i)
                c->instructions.push_back(c->m_worldToCombined[list[i]]);
        });
        c->instructions.push_back(GR_COMBINER_END);
    }
    ASSERTMSG(c->instructions.size() == instructionCount, "instruction == instructionCount");

    c->m_combinedBound.assign(combinedTransformRange, GrBound{});
    c->m_combinedTransformedBound.assign(size_t(combinedTransformRange) * 4, 0.0f);
    c->m_dynasetToBound.clear();
    for (uint32_t i = 0; i < submodelCount; ++i) {
        uint32_t first = c->ranges[i], end = c->ranges[i + 1];
        if (submodels[i].geoset) {
            IGrGeosetGetGroupBounds(submodels[i].geoset, &c->m_combinedBound[first]);
            SphereOf(&c->m_combinedTransformedBound[size_t(first) * 4], c->m_combinedBound[first]);
        } else {
            for (uint32_t s = first; s < end; ++s)
                c->m_combinedBound[s] = submodels[i].dynaset->m_bound;
            c->m_dynasetToBound.push_back({submodels[i].dynaset, first});
        }
    }
    c->m_combinedDirty = 1;
}

// Expects changed matrices or at least one dynaset. When the matrices are clean the stream is
// skipped, since another run would feed averages back in as inputs, and only the bounds are
// recomputed.
void GrCombinerRecombine(GrCombiner *c, uint32_t submodelCount, GrSubmodel *submodels, uint32_t tag) {
    ASSERT(c->m_combinedDirty || c->m_dynasetToBound.size());
    if (c->m_combinedDirty) {
        // Cleared before the run because a failed run ends in GrCombinerBuild, which sets it
        // again.
        c->m_combinedDirty = 0;
        // A rejected stream may already have overwritten some slots, so everything is rebuilt, and
        // the submodel bounds keep their previous values for this call.
        if (!RunInstructions(c, tag)) {
            GrCombinerBuild(c, submodelCount, submodels);
            return;
        }
    }
    for (const GrCombinerDynasetBound &d : c->m_dynasetToBound)
        c->m_combinedBound[d.slot] = d.dynaset->m_bound;

    ASSERT(c->m_combinedTransformedBound.size());
    ASSERT(c->m_combinedTransformedBound.size() == c->m_combinedBound.size() * 4);
    for (size_t s = c->m_combinedBound.size(); s-- > 0;) {
        float *out = &c->m_combinedTransformedBound[s * 4];
        SphereOf(out, c->m_combinedBound[s]);
        const GrMatrix &m = c->transforms[s];
        if (!(m.flags & (GR_MATRIX_ROTATED | GR_MATRIX_SCALED))) {
            out[0] += m.m[0][3];
            out[1] += m.m[1][3];
            out[2] += m.m[2][3];
        } else {
            GrMatrixTransformPoint(out, &m, out);
            // The largest scale keeps the sphere around the group even when the axes scale
            // differently.
            out[3] *= GrMatrixMaxScale(&m);
        }
    }
    for (uint32_t i = 0; i < submodelCount; ++i) {
        uint32_t first = c->ranges[i], end = c->ranges[i + 1];
        const GrMatrix &m = c->transforms[first];
        // A single group that is only translated keeps its own bound, shifted; other submodels get
        // one rebuilt from their group spheres.
        if (end - first == 1 && !(m.flags & (GR_MATRIX_ROTATED | GR_MATRIX_SCALED))) {
            GrBound b = c->m_combinedBound[first];
            b.m_center.x += m.m[0][3];
            b.m_center.y += m.m[1][3];
            b.m_center.z += m.m[2][3];
            submodels[i].bound = b;
        } else {
            GrBoundFromSpheres(&submodels[i].bound, end - first,
                               reinterpret_cast<const float(*)[4]>(&c->m_combinedTransformedBound[size_t(first) * 4]));
        }
    }
}

// A submodel's slots are contiguous, so ranges {0, 3, 5} give submodel 1 offset 3 and count 2. The
// pointer leads into the transforms vector, and a rebuild can invalidate it.
void GrCombinerGetSubmodelTransforms(const GrCombiner *c, uint32_t submodel, uint32_t *count,
                                     const GrMatrix **matrices) {
    uint32_t offset = c->ranges[submodel];
    *count = c->ranges[submodel + 1] - offset;
    ASSERTMSG(offset + *count <= c->m_combinedBound.size(), "offset + count <= m_combinedBound.Count()");
    *matrices = &c->transforms[offset];
}

void GrModelSetTransform(HGrModel model, uint32_t index) {
    CIGrModel *mdl = IGrModelFromHandle(model);
    GrMatrix m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    ASSERTMSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    // Squaring also exposes finite but huge rows: 1e20 squared exceeds the float range and becomes
    // infinity.
    float sq[3];
    for (int r = 0; r < 3; ++r)
        sq[r] = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
    // Translations must stay strictly within one million per axis; the negated comparison rejects
    // not-a-number values too.
    bool bad = false;
    for (int r = 0; r < 3; ++r)
        bad = bad || std::isinf(sq[r]) || !(std::fabs(m.m[r][3]) < 1000000.0f);
    // Not-a-number rows are as unusable as infinite ones.
    for (int r = 0; r < 3; ++r)
        bad = bad || std::isnan(sq[r]);
    if (bad) {
        if (s_badTransformReports > 0) {
            --s_badTransformReports;
            LogMsgA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int(index), mdl->m_tag,
                    double(sq[0]), double(sq[1]), double(sq[2]));
            for (auto &row : m.m)
                LogMsgA(2, "(%f, %f, %f, %f)", double(row[0]), double(row[1]), double(row[2]), double(row[3]));
        }
        GrMatrixIdentity(&m);
    }
    ASSERTMSG(index < mdl->m_combiner.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    // Models placed every frame mostly stay put: the same matrix again must
    // not keep a resting screen drawing.
    GrMatrix &stored = mdl->m_combiner.transforms[mdl->m_combiner.m_worldToCombined[index]];
    // The bytewise test covers the flags as well and treats 0.0 and -0.0 as different, which
    // merely costs an extra recombine.
    if (std::memcmp(&stored, &m, sizeof(m)) == 0)
        return;
    stored = m;
    mdl->m_combiner.m_combinedDirty = 1;
    GrNoteChange();
}
