// Pathing pass of the props bloat. Plane and link numbers are global over the
// map: each prop's own numbers are offset by the highest numbers of the props
// before it.
#include "engine/map/props/prcollision.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/services/msprogress.h"
#include "engine/model/mdlfile.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// One model's points as a range in OutlineCache::points. Indices are kept because that array grows
// with each new model. The name is borrowed from the dependency list, which must outlive the
// cache.
struct Outline {
    const char16_t *name;
    uint32_t start, count;
    float layer;
    uint32_t highestPlane, highestLink;
};

// Stores the float byte by byte, low byte first, because its place in a record need not be
// aligned.
void s_SetF32(uint8_t *p, float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(b >> (8 * k));
}

// Loads a model's outline once, however many props name it. The pointer Get returns lies inside
// m_entries, so use it before the next Get, which may add an entry and move the vector.
class OutlineCache {
public:
    // Null when the model file is an archive file the archive lacks.
    const Outline *Get(const char16_t *name) {
        // The hash only picks a chain. Names are compared as well, since different names can share
        // a hash.
        auto &chain = m_slots[StrHashI(name)];
        for (uint32_t i : chain)
            if (!StrCmpI(m_entries[i].name, name))
                return &m_entries[i];
        Outline o{name, points.Count(), 0, 0, 0, 0};
        // An id of zero skips the archive check, so a plain path that does not exist is no error
        // here.
        if (const uint32_t id = ExtractArchiveFileId(name, nullptr);
            id && !FileExists(nullptr, id, MDL_STREAM_COLLISION) && !FileExists(nullptr, id, MDL_STREAM_COMPRESSED)) {
            LogMsgA(2, "Prop FileExists: %08x\n", id);
            return nullptr;
        }
        TArray<ModelLayerRecord> layers;
        // A file that does not open still gets an entry, with no points and layer 0, and its props
        // then add no outline.
        if (HFile file = ModelOpenCollisionFile(name, nullptr)) {
            ModelFileReadCollision(file, &points, nullptr, &layers);
            HandleClose(HandleToRec(file));
        }
        o.count = points.Count() - o.start;
        // The value of the first kind 0 record, else of the last one.
        for (uint32_t i = 0; i < layers.Count(); ++i)
            if (layers[i].kind == 0 || i + 1 == layers.Count()) {
                o.layer = layers[i].radius;
                break;
            }
        // The highest numbers tell the caller how far to move its bases before the next prop.
        for (uint32_t i = 0; i < o.count; ++i) {
            o.highestPlane = std::max<uint32_t>(o.highestPlane, points[o.start + i].b0);
            o.highestLink = std::max<uint32_t>(o.highestLink, points[o.start + i].pathKind);
        }
        chain.push_back(uint32_t(m_entries.size()));
        m_entries.push_back(o);
        return &m_entries.back();
    }
    TArray<ModelCollisionRecord> points{64};

private:
    std::vector<Outline> m_entries;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_slots;
};

// Distance of p from the line through a and b, in the ground plane.
float s_LineDistance(const ModelCollisionRecord &p, const ModelCollisionRecord &a, const ModelCollisionRecord &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // With a and b on the same spot there is no line to divide by, so the distance to a is used.
    if (len == 0)
        return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// Thins an outline in model units, before scaling. From each kept point it skips followers with
// equal flags, b0 and pathKind that lie under 2 units from the line between the kept point and the
// follower's own successor. For (0,0), (10,1), (20,0), (30,5) the second is 1 away and goes; the
// third is about 3.3 from the line to (30,5) and stays. The last point always stays.
void s_Simplify(const ModelCollisionRecord *in, uint32_t count, std::vector<ModelCollisionRecord> *out) {
    ASSERTMSG(out->empty(), "!m_tmpPointArray.Count()");
    for (uint32_t i = 0; i < count;) {
        const ModelCollisionRecord &kept = in[i];
        out->push_back(kept);
        uint32_t j = i + 1;
        if (!(kept.flags & 0x3))
            while (j + 1 < count && !(in[j].flags & 0x2) && in[j].flags == kept.flags && in[j].b0 == kept.b0 &&
                   in[j].pathKind == kept.pathKind && s_LineDistance(in[j], kept, in[j + 1]) < 2.0f)
                ++j;
        i = j;
    }
}

}  // namespace

bool PropsBuildPathing(uint8_t *records, const uint8_t *end, uint32_t count, const char16_t *deps,
                       MsProgress *progress, PropsPathing *out) {
    const PropsNameList names(deps);
    if (count && !names.Count())
        return false;
    OutlineCache cache;
    // Ground and plane points are gathered apart so that all ground points come first in the
    // result.
    TArray<PropPathPoint> ground{10}, planes{10};
    uint32_t planeBase = 0, linkBase = 0;
    std::vector<ModelCollisionRecord> kept;
    uint8_t *rec = records;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - rec < 48)
            return false;
        const uint32_t nameIndex = uint32_t(rec[0] | rec[1] << 8);
        const uint32_t flags = rec[46], n = rec[47];
        // The record's full length is checked before its footprint is read, in 64 bits so the sum
        // cannot wrap.
        if (uint64_t(end - rec) < 48 + 8ull * n || nameIndex >= names.Count())
            return false;
        const float px = MsLoad<float>(rec + 2), py = MsLoad<float>(rec + 6), pz = MsLoad<float>(rec + 10);
        const float fx = MsLoad<float>(rec + 26), fy = MsLoad<float>(rec + 30);
        const float s = MsLoad<float>(rec + 38);
        const Outline *outline = cache.Get(names[nameIndex]);
        if (!outline)
            return false;
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t *fp = rec + 48 + 8 * k;
            ground.Add(PropPathPoint{MsLoad<float>(fp), MsLoad<float>(fp + 4), 0, 0, k + 1 == n ? PROP_PATH_FOOTPRINT_END : 0, 0, 0});
        }
        // Written before the outline test, so a prop with PROP_FLAG_NO_OUTLINE gets its radius
        // too.
        s_SetF32(rec + 42, s * outline->layer);
        if (outline->count && !(flags & PROP_FLAG_NO_OUTLINE)) {
            kept.clear();
            s_Simplify(cache.points.Ptr() + outline->start, outline->count, &kept);
            // Infinity matches no finite point, so a prop's first point is not taken for a repeat
            // of the previous prop's last.
            float lastX = std::numeric_limits<float>::infinity(), lastY = lastX, lastZ = lastX;
            uint32_t lastPlane = 255, lastFlags = 0;
            for (const ModelCollisionRecord &m : kept) {
                // Turns the model point by the ground part of forward only. Forward (0,1) leaves
                // it unturned; forward (1,0) sends model point (10,0) to (px, py - 10s). Rounding
                // x and y can make neighbours coincide, which the next test drops.
                const float x = std::nearbyint(px + s * (fy * m.x + fx * m.y));
                const float y = std::nearbyint(py + s * (fy * m.y - fx * m.x));
                const float z = pz + s * m.z;
                if (x == lastX && y == lastY && z == lastZ && m.b0 == lastPlane && !(lastFlags & 0x2))
                    continue;
                lastX = x, lastY = y, lastZ = z, lastPlane = m.b0, lastFlags = m.flags;
                // Plane 0 means ground and is never offset. With three planes used before, a
                // model's plane 1 becomes 4.
                PropPathPoint p{x, y, z, m.b0 ? m.b0 + planeBase : 0, m.flags, 0, 0};
                if (m.pathKind) {
                    p.link = uint16_t(m.pathKind + linkBase);
                    p.linkedPlane = uint16_t(m.b3 ? m.b3 + planeBase : 0);
                    p.flags |= PROP_PATH_LINKED;
                }
                (m.b0 ? planes : ground).Add(p);
            }
            // The bases move only after the prop's own points are numbered.
            linkBase += outline->highestLink;
            if (const uint32_t h = outline->highestPlane) {
                const uint32_t first = out->planes.Count();
                // Entry e holds the index of the prop that owns plane e, so the table is one
                // longer than the highest plane. Entry 0 belongs to no plane and stays 0.
                out->planes.SetCount(planeBase + h + 1);
                for (uint32_t e = first; e < out->planes.Count(); ++e)
                    out->planes[e] = 0;
                for (uint32_t e = planeBase + 1; e <= planeBase + h; ++e)
                    out->planes[e] = uint16_t(i);
                planeBase += h;
            }
        }
        if (progress)
            MsProgressSetFraction(progress, float(i + 1) / float(count));
        rec += 48 + 8 * n;
    }
    out->points.AddArray(ground);
    out->points.AddArray(planes);
    // A portal is a linked ground point and the ground point after it, so a linked point at the
    // very end gives none.
    for (uint32_t k = 0; k + 1 < ground.Count(); ++k)
        if (ground[k].flags & PROP_PATH_LINKED) {
            out->portals.Add(PropPoint{ground[k].x, ground[k].y});
            out->portals.Add(PropPoint{ground[k + 1].x, ground[k + 1].y});
        }
    return true;
}
