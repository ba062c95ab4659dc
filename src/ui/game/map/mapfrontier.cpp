/*
 * Draws the lines that part the factions' areas on a map. Each control point spreads an influence
 * that fades with distance; its sums are taken over a raster, own against rival influence gives a
 * signed value per sample, and the places where the sign changes are linked into chains and
 * widened into textured strips. Setters mark the faction records dirty and drop the shared sums,
 * and the work is done when a model is next asked for. A frontier set ties this to a world: create
 * it, update it as mission owners change, then collect the models.
 */
#include "ui/game/map/mapfrontier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/game/map/mappos.h"

namespace {

constexpr uint32_t WORLD_FACTIONS[] = {0, 1};
constexpr uint32_t FACTION_TEXTURES[] = {MAP_FRONTIER_TEXTURE_FACTION0, MAP_FRONTIER_TEXTURE_FACTION1};

// The strip material: the faction's texture modulated by the vertex colour.
constexpr uint32_t STRIP_BUFFER_OP = 7;
constexpr uint32_t STRIP_STAGE_ARGS[2] = {35, 8};
constexpr uint32_t STRIP_COLOR_OPS[2] = {0, 16};
constexpr uint32_t STRIP_ALPHA_OPS[2] = {13, 13};
constexpr uint32_t STRIP_TEX_FLAGS[2] = {256, 0};
constexpr int32_t STRIP_TEX_SETS[2] = {0, -1};
constexpr uint32_t STRIP_MATERIAL_FLAGS = 0x10003e0;
constexpr uint32_t FALLBACK_TEX_OP = 7, FALLBACK_TEX_FLAGS = 322, FALLBACK_MATERIAL_FLAGS = 992;
constexpr uint32_t SOLID_MATERIAL_FLAGS = 992;
constexpr float FACTION_TEXTURE_SCALE = 0.5f;

constexpr float MAP_FALLOFF_SCALE = 20.0f, MAP_FALLOFF_START = 500.0f, MAP_FALLOFF_END = 1000.0f;
// With a falloff scale of 20 a single rival point gives 0.18 at about 91 units and 0.17 at about
// 98, so a line near one lone rival fades out between those distances.
constexpr float MAP_RASTER_STEP = 25.0f, MAP_ALPHA_FROM = 0.17f, MAP_ALPHA_TO = 0.18f;
constexpr float CHANGE_EPSILON = 0.01f, OFFSET_EPSILON = 0.0001f, POSITION_EPSILON = 0.001f;
constexpr float U_WRAP = 1000.0f;
// A raster beyond these is a broken input, not a world.
constexpr uint32_t RASTER_SIDE_LIMIT = 1u << 14;
// The side limit alone would still let through 16384 x 16384, which is 2^28 samples. This holds
// the product to 2^24, for example 4096 x 4096.
constexpr uint64_t RASTER_SAMPLE_LIMIT = uint64_t(1) << 24;
// Strip indices are 16 bits wide. A segment is added only while size + 4 stays below this, so the
// highest index made is 65529.
constexpr uint32_t STRIP_VERTEX_LIMIT = 0xFFFF - 4;

// A point where a line crosses an edge between two neighbouring samples. Traced::nodes owns it;
// prev, next and the hooks are plain pointers. The edge is shared by two cells and each cell links
// it at most once, so it never needs more than two links.
struct FrontierIntercept {
    FrontierIntercept *prev = nullptr, *next = nullptr;
    MathVec2 pos{0, 0}, gradient{0, 0};
    float rival = 0.0f;
    uint32_t order = 0;  // creation order: chains come out in the same order on every run
    bool IsHead() const { return !prev; }
    bool IsTail() const { return !next; }
    bool IsLinked() const { return prev || next; }
};

struct FieldSums;

// The latest sample of one raster column. While a row is being walked, entries to the left already
// belong to this row and the others still to the previous one. `right` is the crossing on the edge
// to the previous row, `top` the one on the edge to the previous column.
struct RowEntry {
    FrontierIntercept *right = nullptr, *top = nullptr;
    bool sampled = false;  // false: the raster's edge, where no line crosses
    float value = 0.0f;
    const FieldSums *sums = nullptr;  // the sample's; its gradient is worked out where a line crosses
};

struct StripVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
// The vertices go to GrGeosetCreate as raw memory, so the layout has to stay packed in the order
// MAP_FRONTIER_VERTEX_FORMAT is read.
static_assert(sizeof(StripVertex) == 24);

MathVec2 Lerp(const MathVec2 &a, const MathVec2 &b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float Length(const MathVec2 &v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

void MarkAllDirty(CMapFrontier *frontier) {
    for (FrontierFaction *f = frontier->factions.Head(); f; f = frontier->factions.Next(f))
        f->dirty = 1;
    // The cached sums are looked up by raster and factions only. A point moved inside unchanged
    // bounds, or a new falloff, would otherwise go on using the old sums.
    frontier->field.reset();
}

void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

// Turns a chain around (every link swapped), starting from any node of it.
void Reverse(FrontierIntercept *node) {
    // Finds the head first, since swapping has to start at an end. In a loop the walk stops at the
    // node after the starting one, and the second loop ends on coming back to it. `next` is read
    // before the swap, because afterwards that field holds the old prev.
    FrontierIntercept *head = node;
    while (head->prev && head->prev != node)
        head = head->prev;
    FrontierIntercept *p = head;
    do {
        FrontierIntercept *next = p->next;
        std::swap(p->prev, p->next);
        p = next;
    } while (p && p != head);
}

void Link(FrontierIntercept *from, FrontierIntercept *to) {
    from->next = to;
    to->prev = from;
}

// Joins the crossings on the four edges of one cell. `upper` and `left` come from cells already
// visited and may be in chains; `right` and `top` are new and must be unlinked. Going round a cell
// the sign changes an even number of times, so inside the raster there are 0, 2 or 4 crossings.
// Chain direction does not decide the side of the band, which comes from the gradient, so chains
// may be reversed freely.
void MapFrontierLinkCell(FrontierIntercept *right, FrontierIntercept *top, std::vector<FrontierIntercept *> *hooks,
                         FrontierIntercept *upper, FrontierIntercept *left) {
    ASSERTMSG(!right || !right->IsLinked(), "!rightIntercept || !rightIntercept->IsLinked()");
    ASSERTMSG(!top || !top->IsLinked(), "!topIntercept || !topIntercept->IsLinked()");
    if (upper && left) {
        // Both crossings have a free end here. Two fresh ones count as head and tail at once and
        // take this branch. If they are the two ends of the same chain, the link closes it into a
        // loop.
        if (upper->IsHead() && left->IsTail()) {
            Link(left, upper);
        } else if (upper->IsTail() && left->IsHead()) {
            Link(upper, left);
        } else if (upper->IsHead() && left->IsHead()) {
            Reverse(upper);  // upper becomes its chain's tail
            Link(upper, left);
        } else {
            Reverse(upper);  // upper becomes its chain's head
            Link(left, upper);
        }
    } else if (upper || left) {
        FrontierIntercept *in = upper ? upper : left;
        FrontierIntercept *out = right ? right : top;
        if (out) {
            // A crossing that already has a next is the head of its chain, so the new node goes in
            // front of it; otherwise it is the tail and the new node goes behind.
            if (in->next)
                Link(out, in);
            else
                Link(in, out);
        }
    }
    // Covers a corner cut off by the two new edges alone, and the saddle where all four edges are
    // crossed: there upper pairs with left and top with right, so two lines pass through the cell
    // without touching.
    if (right && top && !right->IsLinked() && !top->IsLinked())
        Link(top, right);
    // Heads are not known yet, because later cells may still merge or reverse chains. So each new
    // crossing is kept as a hook, and ReduceHooks cuts them down to one per chain.
    if (top)
        hooks->push_back(top);
    if (right)
        hooks->push_back(right);
}

// The first node of each chain; one fixed node (the first made) of each
// loop. Chains are ordered by their first-made node, not by address, so
// that the same field traces the same lines on every run.
void ReduceHooks(std::vector<FrontierIntercept *> *hooks, size_t nodeCount, std::vector<bool> *closed) {
    const auto earlier = [](const FrontierIntercept *a, const FrontierIntercept *b) { return a->order < b->order; };
    for (FrontierIntercept *&hook : *hooks) {
        FrontierIntercept *p = hook;
        size_t steps = 0;
        // Walks back to the head, or round a loop until the next step would be the hook again. The
        // step count bounds the walk by the number of nodes.
        while (p->prev && p->prev != hook && ++steps <= nodeCount)
            p = p->prev;
        if (p->prev == hook) {
            FrontierIntercept *first = hook;
            for (FrontierIntercept *q = hook->next; q && q != hook; q = q->next)
                first = earlier(q, first) ? q : first;
            p = first;
        }
        hook = p;
    }
    // Hooks of one chain now hold the same node. `order` differs between nodes, so sorting by it
    // puts equal pointers side by side, which std::unique needs.
    std::sort(hooks->begin(), hooks->end(), earlier);
    hooks->erase(std::unique(hooks->begin(), hooks->end()), hooks->end());
    // An open chain's hook is its head and has no prev, so a hook with a prev can only belong to a
    // loop.
    closed->clear();
    for (FrontierIntercept *hook : *hooks)
        closed->push_back(hook->prev != nullptr);
}

// A control point as the sampler reads it.
struct PointRef {
    float x, y;
    uint32_t faction;
};

// The control points ordered by x.
std::vector<PointRef> SortedPoints(const CMapFrontier *frontier) {
    std::vector<PointRef> points;
    for (const FrontierControlPoint *p = frontier->controlPoints.Head(); p; p = frontier->controlPoints.Next(p))
        points.push_back({p->x, p->y, p->faction});
    // SumRaster slides a window over x and needs this order. The stable sort keeps list order for
    // equal x, so float sums are added in the same order each time and come out identical.
    std::stable_sort(points.begin(), points.end(), [](const PointRef &a, const PointRef &b) { return a.x < b.x; });
    return points;
}

// Influence sums at a point: slot 0 of the points of one faction, slot 1
// of all others, each added in the points' order.
struct FieldSums {
    // The gradients are stored with the sign turned: they point away from the control points, the
    // way influence falls. Offset depends on this.
    float sum[2] = {0, 0};
    MathVec2 gradient[2] = {{0, 0}, {0, 0}};
};

FieldSums SumFrom(const CMapFrontier *frontier, uint32_t faction, const PointRef *begin, const PointRef *end,
                  const MathVec2 &point) {
    FieldSums s;
    for (const PointRef *p = begin; p != end; ++p) {
        const MathVec2 diff{p->x - point.x, p->y - point.y};
        const float d2 = diff.x * diff.x + diff.y * diff.y;
        // Past the end distance the linear part would turn negative. Written as a negated "less
        // than", the test also skips a distance that is NaN.
        if (!(d2 < frontier->endSquared))
            continue;
        const float d = std::sqrt(d2);
        float e, g;
        // Near a point influence is 1 / (d * k + 1), which is 1 at the point itself; beyond the
        // start distance it runs straight down to 0 at the end. Both parts meet at the start
        // distance. At d = 0 there is no direction, so the gradient is left at zero.
        if (d < frontier->falloffStartDistance) {
            e = 1.0f / (d * frontier->k + 1.0f);
            g = d > 0.0f ? frontier->k * e * e / d : 0.0f;
        } else {
            e = frontier->intercept - d * frontier->slope;
            g = d > 0.0f ? frontier->slope / d : 0.0f;
        }
        const MathVec2 contribution{diff.x * -g, diff.y * -g};
        const int slot = p->faction == faction ? 0 : 1;
        s.sum[slot] += e;
        s.gradient[slot].x += contribution.x, s.gradient[slot].y += contribution.y;
    }
    return s;
}

float CombineValue(const CMapFrontier *frontier, float own, float rival) {
    // Squeezes each sum from 0..infinity into 0..1 before subtracting: own 1 against rival 3 gives
    // 0.5 - 0.75 = -0.25. With offset 0, ground no point reaches reads 0 and counts as positive,
    // so a line also runs round the outer reach of a rival. Rival influence is close to nothing
    // there, and MapFrontierGetLineAlpha hides it.
    return (1.0f - 1.0f / (own + 1.0f)) - (1.0f - 1.0f / (rival + 1.0f)) - frontier->offset;
}

MathVec2 CombineGradient(float own, const MathVec2 &ownGradient, float rival, const MathVec2 &rivalGradient) {
    return {ownGradient.x / (own + 1.0f) - rivalGradient.x / (rival + 1.0f),
            ownGradient.y / (own + 1.0f) - rivalGradient.y / (rival + 1.0f)};
}

MapFrontierSampleResult Combine(const CMapFrontier *frontier, float own, const MathVec2 &ownGradient, float rival,
                                const MathVec2 &rivalGradient) {
    MapFrontierSampleResult r;
    r.value = CombineValue(frontier, own, rival);
    r.gradient = CombineGradient(own, ownGradient, rival, rivalGradient);
    r.rivalInfluence = rival;
    return r;
}

MapFrontierSampleResult SampleFrom(const CMapFrontier *frontier, uint32_t faction, const PointRef *begin,
                                   const PointRef *end, const MathVec2 &point) {
    const FieldSums s = SumFrom(frontier, faction, begin, end, point);
    return Combine(frontier, s.sum[0], s.gradient[0], s.sum[1], s.gradient[1]);
}

// The line passes between two samples of opposite sides. A sample exactly on
// the line (a zero, common where rivals stand symmetrically on the raster)
// counts with the positive side, so the line does not break there.
bool Crosses(const RowEntry &neighbour, float v) {
    return neighbour.sampled && (neighbour.value < 0) != (v < 0);
}

// Owns the result of one trace. The nodes are held by unique_ptr so that their addresses stay put
// while the vector grows; hooks and links are valid only as long as this object lives. `closed`
// runs parallel to `hooks`.
struct Traced {
    std::vector<std::unique_ptr<FrontierIntercept>> nodes;
    std::vector<FrontierIntercept *> hooks;
    std::vector<bool> closed;
};

// Sums every sample of a raster, slot 0 for `faction`. Only points within the
// falloff end of a sample count: per row those near it in y, per sample a
// window of them in x.
void SumRaster(const CMapFrontier *frontier, uint32_t faction, const std::vector<PointRef> &points,
               const MapFrontierRaster &r, std::vector<FieldSums> *out) {
    const float step = frontier->rasterStep;
    const float reach = frontier->falloffEndDistance;
    out->resize(size_t(r.columns) * r.rows);
    std::vector<PointRef> near;
    // Samples count from 1, so the first lies one step inside x0 and y0. Sample (i, j) is stored
    // at (j - 1) * columns + i - 1, and MapFrontierTraceChains reads it back the same way.
    for (uint32_t j = 1; j <= r.rows; ++j) {
        const float y = r.y0 + float(j) * step;
        near.clear();
        for (const PointRef &p : points)
            if (std::fabs(p.y - y) < reach)
                near.push_back(p);
        size_t lo = 0, hi = 0;
        FieldSums *row = out->data() + size_t(j - 1) * r.columns;
        for (uint32_t i = 1; i <= r.columns; ++i) {
            const float x = r.x0 + float(i) * step;
            // x only grows along a row and `near` is sorted by x, so both ends of the window only
            // move forward. The window is a square around the sample; SumFrom drops what lies in
            // its corners.
            while (lo < near.size() && near[lo].x <= x - reach)
                ++lo;
            // If lo has passed the old hi, the range would start behind its end, and SumFrom,
            // which stops only on reaching the end exactly, would run out of the array.
            hi = std::max(hi, lo);
            while (hi < near.size() && near[hi].x < x + reach)
                ++hi;
            row[i - 1] = SumFrom(frontier, faction, near.data() + lo, near.data() + hi, {x, y});
        }
    }
}

}  // namespace

// Sums kept on the frontier so that a second faction need not add them up again. Neither the
// falloff nor the point positions are part of the key, which is why MarkAllDirty has to discard
// it.
struct MapFrontierField {
    MapFrontierRaster raster;
    uint32_t factions[2] = {0, 0};  // slot 0's faction; the only other one (or slot 0's when alone)
    std::vector<FieldSums> sums;
};

namespace {

// The raster's sums for a faction, with its own influence in slot 0 and the
// rival's in slot 1 (swapped: the other way round). With at most two
// factions among the points one summing serves both, each sum added in the
// order a faction's own summing would add it; otherwise a faction sums alone.
const std::vector<FieldSums> &FactionSums(CMapFrontier *frontier, uint32_t faction, const MapFrontierRaster &r,
                                         std::vector<FieldSums> *own, bool *swapped) {
    *swapped = false;
    const std::vector<PointRef> points = SortedPoints(frontier);
    uint32_t factions[2] = {faction, faction};
    uint32_t distinct = 0;
    if (!points.empty()) {
        factions[0] = factions[1] = points.front().faction;
        distinct = 1;
    }
    for (const PointRef &p : points) {
        if (p.faction == factions[0] || (distinct == 2 && p.faction == factions[1]))
            continue;
        // With a third faction, slot 1 would mix the influence of two factions, and neither of
        // them could read its own share from it.
        if (distinct == 2) {
            SumRaster(frontier, faction, points, r, own);
            return *own;
        }
        factions[1] = p.faction;
        distinct = 2;
    }
    // A faction without points between two others has both slots as rivals, which the shared pair
    // cannot express. With only one faction on the map the shared sums still serve it: swapped,
    // its own slot is 0.
    if (distinct == 2 && faction != factions[0] && faction != factions[1]) {
        SumRaster(frontier, faction, points, r, own);
        return *own;
    }
    MapFrontierField *field = frontier->field.get();
    auto same = [](const MapFrontierRaster &a, const MapFrontierRaster &b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.columns == b.columns && a.rows == b.rows;
    };
    // The first faction traced after a change fills the field and the next one finds it. If the
    // leftmost point belongs to faction 1, the slots are {1, 0}: faction 1 reads them as they are
    // and faction 0 reads them swapped.
    if (!field || !same(field->raster, r) || field->factions[0] != factions[0] || field->factions[1] != factions[1]) {
        frontier->field = std::make_unique<MapFrontierField>();
        field = frontier->field.get();
        field->raster = r;
        std::copy(factions, factions + 2, field->factions);
        SumRaster(frontier, factions[0], points, r, &field->sums);
    }
    // Slot 1 holds every point not of slot 0's faction: all of them this
    // faction's own when it is not slot 0's.
    *swapped = faction != factions[0];
    return field->sums;
}

void MapFrontierTraceChains(CMapFrontier *frontier, uint32_t faction, const MapFrontierRaster &r, Traced *out) {
    // Entry 0 is never written and stays unsampled, so it serves as the left border; in the first
    // row all the other entries do the same for the upper one.
    std::vector<RowEntry> row(size_t(r.columns) + 1);
    const float step = frontier->rasterStep;
    std::vector<FieldSums> own;
    bool swapped = false;
    const std::vector<FieldSums> &sums = FactionSums(frontier, faction, r, &own, &swapped);
    const int mine = swapped ? 1 : 0, theirs = swapped ? 0 : 1;
    // Only intercepts need gradients: a sample keeps its sums until a line
    // crosses next to it.
    auto gradient = [mine, theirs](const FieldSums &f) {
        return CombineGradient(f.sum[mine], f.gradient[mine], f.sum[theirs], f.gradient[theirs]);
    };
    auto make = [out, &gradient, theirs](const MathVec2 &pos, const RowEntry &from, const FieldSums &to, float t) {
        auto node = std::make_unique<FrontierIntercept>();
        // Nodes are numbered as the raster is walked, row by row, so the numbers depend on the
        // field alone.
        node->order = uint32_t(out->nodes.size());
        node->pos = pos;
        node->gradient = Lerp(gradient(*from.sums), gradient(to), t);
        const float rival = from.sums->sum[theirs];
        node->rival = rival + (to.sum[theirs] - rival) * t;
        out->nodes.push_back(std::move(node));
        return out->nodes.back().get();
    };
    for (uint32_t j = 1; j <= r.rows; ++j) {
        const float y = r.y0 + float(j) * step;
        const FieldSums *sumRow = sums.data() + size_t(j - 1) * r.columns;
        for (uint32_t i = 1; i <= r.columns; ++i) {
            const float x = r.x0 + float(i) * step;
            const FieldSums &f = sumRow[i - 1];
            const float v = CombineValue(frontier, f.sum[mine], f.sum[theirs]);
            RowEntry &a = row[i];
            const RowEntry &l = row[i - 1];
            FrontierIntercept *right = nullptr, *top = nullptr;
            if (Crosses(a, v)) {
                // Linear interpolation to the zero between the samples. From -0.1 to 0.3, t is
                // 0.25, so with step 25 the crossing lies 18.75 before the current sample. Crosses
                // has found the signs to differ, so the divisor is not zero.
                const float t = -a.value / (v - a.value);
                right = make({x, y - (1 - t) * step}, a, f, t);
            }
            if (Crosses(l, v)) {
                const float t = -l.value / (v - l.value);
                top = make({x - (1 - t) * step, y}, l, f, t);
            }
            // Has to run before the entry is overwritten: a.top is still the crossing of the
            // previous row, the upper edge of this cell, while l.right was set one column ago.
            MapFrontierLinkCell(right, top, &out->hooks, a.top, l.right);
            a.right = right;
            a.top = top;
            a.sampled = true;
            a.value = v;
            a.sums = &f;
        }
    }
    ReduceHooks(&out->hooks, out->nodes.size(), &out->closed);
}

MathVec2 Offset(const FrontierIntercept *p) {
    const float len = Length(p->gradient);
    // Where the pulls cancel out there is no direction to widen in. The strip then has no width at
    // this node, instead of NaN positions.
    if (!(len > 0.0f) || !std::isfinite(len))
        return {0, 0};
    // The gradient points away from the faction's own points, so with a positive MAP_FRONTIER_BAND
    // the minus lays the band on the faction's own side of the line.
    return {p->gradient.x / len * -MAP_FRONTIER_BAND, p->gradient.y / len * -MAP_FRONTIER_BAND};
}

bool MapFrontierBuildStrips(const CMapFrontier *frontier, const FrontierFaction *record, const Traced &traced,
                 std::vector<StripVertex> *vertices, std::vector<uint16_t> *indices) {
    for (FrontierIntercept *hook : traced.hooks) {
        ASSERTMSG(hook, "*chainHeadPtr");
        float u = 0.0f;
        bool restart = true;
        FrontierIntercept *p = hook;
        for (FrontierIntercept *q = p->next; q; p = q, q = q->next) {
            // Keeps u small enough for float precision. Taking off a whole number does not shift a
            // repeating texture, but node p now needs vertices with the new u, hence the restart.
            if (u > U_WRAP)
                u -= U_WRAP, restart = true;
            if (u < -U_WRAP)
                u += U_WRAP, restart = true;
            const MathVec2 op = Offset(p), oq = Offset(q);
            // Length is measured along the middle of the band, as its two edges differ in length
            // on a curve. A piece 25 long and 50 across at scale 0.5 advances u by 0.25.
            const MathVec2 halfP{p->pos.x + op.x / 2, p->pos.y + op.y / 2};
            const MathVec2 halfQ{q->pos.x + oq.x / 2, q->pos.y + oq.y / 2};
            const float across = Length({(op.x + oq.x) / 2, (op.y + oq.y) / 2});
            const float along = Length({halfQ.x - halfP.x, halfQ.y - halfP.y});
            const float factor = across > 0.0f ? along / across * record->textureScale : 0.0f;
            const float u2 = u + factor;
            const uint32_t ap = MapFrontierGetLineAlpha(frontier, p->rival);
            const uint32_t aq = MapFrontierGetLineAlpha(frontier, q->rival);
            // Leaves a gap where both ends are invisible. The next visible piece must then set its
            // own start vertices, or it would be joined to the last one drawn. u still advances,
            // so the texture keeps its phase across the gap.
            if (!ap && !aq) {
                restart = true;
            } else if (vertices->size() + 4 < STRIP_VERTEX_LIMIT) {
                const uint32_t cp = ap << 24 | 0xFFFFFF, cq = aq << 24 | 0xFFFFFF;
                if (restart) {
                    vertices->push_back({p->pos.x + op.x, p->pos.y + op.y, 0, cp, u, 1});
                    vertices->push_back({p->pos.x, p->pos.y, 0, cp, u, 0});
                }
                vertices->push_back({q->pos.x + oq.x, q->pos.y + oq.y, 0, cq, u2, 1});
                vertices->push_back({q->pos.x, q->pos.y, 0, cq, u2, 0});
                const size_t k = vertices->size();
                ASSERTMSG(k >= 4, "vertices.Count() >= 4");
                // Two triangles between the last two vertex pairs, outer vertex first. A fresh
                // strip gives 0, 1, 2 and 2, 1, 3; the next piece shares vertices 2 and 3.
                const uint16_t tri[6] = {uint16_t(k - 4), uint16_t(k - 3), uint16_t(k - 2),
                                         uint16_t(k - 2), uint16_t(k - 3), uint16_t(k - 1)};
                indices->insert(indices->end(), tri, tri + 6);
                restart = false;
            }
            u = u2;
            // In a loop the last piece leads back to the hook and gets end vertices of its own,
            // since u there differs from the u the loop began with.
            if (q == hook)
                break;
        }
    }
    return !indices->empty();
}

bool CalculateRasterBounds(CMapFrontier *frontier, MapFrontierRaster *raster) {
    *raster = MapFrontierRaster{};
    const FrontierControlPoint *first = frontier->controlPoints.Head();
    if (!first)
        return true;
    if (std::isnan(frontier->falloffEndDistance))
        frontier->falloffEndDistance = 1000.0f;
    const float reach = frontier->falloffEndDistance;
    raster->x0 = raster->x1 = first->x;
    raster->y0 = raster->y1 = first->y;
    for (const FrontierControlPoint *p = first; p; p = frontier->controlPoints.Next(p)) {
        ASSERTMSG(!std::isnan(p->x), "!isnan(controlPoint->position.x)");
        ASSERTMSG(!std::isnan(p->y), "!isnan(controlPoint->position.y)");
        raster->x0 = std::min(raster->x0, p->x - reach);
        raster->x1 = std::max(raster->x1, p->x + reach);
        raster->y0 = std::min(raster->y0, p->y - reach);
        raster->y1 = std::max(raster->y1, p->y + reach);
    }
    const float w = raster->x1 - raster->x0, h = raster->y1 - raster->y0;
    // An infinite coordinate ends up here: infinity minus infinity is NaN.
    if (std::isnan(w) || std::isnan(h)) {
        LogMsgA(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g\n", double(raster->x0),
                double(raster->x1), double(raster->y0), double(raster->y1), double(w), double(h));
        return false;
    }
    // One point with reach 1000 and step 25 gives 80 x 80 samples. The limits are tested on the
    // floats, before any conversion, because converting a float out of range is undefined. A step
    // of zero gives infinity and is refused as well.
    const float columns = std::ceil(w / frontier->rasterStep), rows = std::ceil(h / frontier->rasterStep);
    if (!(columns >= 0.0f && columns <= float(RASTER_SIDE_LIMIT) && rows >= 0.0f &&
          rows <= float(RASTER_SIDE_LIMIT)) ||
        uint64_t(columns) * uint64_t(rows) > RASTER_SAMPLE_LIMIT) {
        LogMsgA(1, "Map frontier: a raster of %g x %g samples is refused.\n", double(columns), double(rows));
        return false;
    }
    raster->columns = uint32_t(columns);
    raster->rows = uint32_t(rows);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- frontier

CMapFrontier::CMapFrontier()
    : controlPoints(LIST_LINK_OFFSET(FrontierControlPoint, hashLink)),
      factions(LIST_LINK_OFFSET(FrontierFaction, hashLink)) {
    MapFrontierSetFalloff(this, 1.0f, 0.0f, 1000.0f, 0.0f);
}

CMapFrontier::~CMapFrontier() {
    while (FrontierFaction *f = factions.Head()) {
        if (f->material)
            GrMaterialClose(f->material);
        CloseModel(&f->model);
        f->hashLink.Unlink();
        delete f;
    }
    while (FrontierControlPoint *p = controlPoints.Head()) {
        p->hashLink.Unlink();
        delete p;
    }
    HashDestroy(&controlPoints);
    HashDestroy(&factions);
}

// Stores the falloff and what SumFrom derives from it. For 20, 500, 1000: k is 0.05, m is 1/26 or
// about 0.038, the influence at the start distance, and slope and intercept take it down to 0 at
// 1000. Start has to be below end, as their difference is a divisor.
void MapFrontierSetFalloff(CMapFrontier *frontier, float scale, float start, float end, float offset) {
    ASSERTMSG(start < end, "falloffStartDistance < falloffEndDistance");
    const float k = 1.0f / scale;
    if (std::fabs(k - frontier->k) <= CHANGE_EPSILON &&
        std::fabs(start - frontier->falloffStartDistance) <= CHANGE_EPSILON &&
        std::fabs(end - frontier->falloffEndDistance) <= CHANGE_EPSILON &&
        std::fabs(offset - frontier->offset) <= OFFSET_EPSILON)
        return;
    frontier->k = k;
    frontier->falloffStartDistance = start;
    frontier->falloffEndDistance = end;
    frontier->offset = offset;
    frontier->m = 1.0f / (start * k + 1.0f);
    frontier->endSquared = end * end;
    frontier->slope = frontier->m / (end - start);
    frontier->intercept = end * frontier->slope;
    MarkAllDirty(frontier);
}

void MapFrontierSetRaster(CMapFrontier *frontier, float step, float alphaFrom, float alphaTo) {
    bool changed = false;
    if (std::fabs(frontier->rasterStep - step) > CHANGE_EPSILON)
        frontier->rasterStep = step, changed = true;
    if (std::fabs(frontier->alphaFrom - alphaFrom) > CHANGE_EPSILON ||
        std::fabs(frontier->alphaTo - alphaTo) > CHANGE_EPSILON) {
        frontier->alphaFrom = alphaFrom;
        frontier->alphaTo = alphaTo;
        changed = true;
    }
    // The alpha range is written into the vertex colours, so a change to it needs new strips just
    // as a new step does.
    if (changed)
        MarkAllDirty(frontier);
}

void MapFrontierSetControlPoint(CMapFrontier *frontier, uint32_t missionId, uint32_t faction,
                                const MathVec2 &position) {
    THashKeyVal key;
    key.m_value = missionId;
    FrontierControlPoint *p = frontier->controlPoints.Find(key);
    if (!p) {
        p = new FrontierControlPoint;
        p->m_value = missionId;
        frontier->controlPoints.Add(p);
    } else if (p->faction == faction && std::fabs(p->x - position.x) <= POSITION_EPSILON &&
               std::fabs(p->y - position.y) <= POSITION_EPSILON) {
        return;
    }
    p->faction = faction;
    p->x = position.x;
    p->y = position.y;
    MarkAllDirty(frontier);
}

void MapFrontierRemoveControlPoint(CMapFrontier *frontier, uint32_t missionId) {
    THashKeyVal key;
    key.m_value = missionId;
    if (FrontierControlPoint *p = frontier->controlPoints.Find(key)) {
        p->hashLink.Unlink();
        delete p;
        MarkAllDirty(frontier);
    }
}

FrontierFaction *MapFrontierGetFaction(CMapFrontier *frontier, uint32_t faction) {
    THashKeyVal key;
    key.m_value = faction;
    FrontierFaction *f = frontier->factions.Find(key);
    if (!f) {
        f = new FrontierFaction;
        f->m_value = faction;
        frontier->factions.Add(f);
    }
    return f;
}

MapFrontierSampleResult MapFrontierSample(const CMapFrontier *frontier, uint32_t faction, const MathVec2 &point) {
    const std::vector<PointRef> points = SortedPoints(frontier);
    return SampleFrom(frontier, faction, points.data(), points.data() + points.size(), point);
}

bool MapFrontierCalculateRasterBounds(CMapFrontier *frontier, MapFrontierRaster *raster) {
    return CalculateRasterBounds(frontier, raster);
}

uint32_t MapFrontierGetLineAlpha(const CMapFrontier *frontier, float rivalInfluence) {
    // The line is opaque where a rival is strong and hidden where none is near. From 0.17 to 0.18,
    // an influence of 0.175 gives 127. If both limits are equal, one of the two returns is taken
    // first and the division is not reached.
    if (!(rivalInfluence > frontier->alphaFrom))
        return 0;
    if (rivalInfluence >= frontier->alphaTo)
        return 255;
    return uint32_t(std::floor((rivalInfluence - frontier->alphaFrom) / (frontier->alphaTo - frontier->alphaFrom) *
                               255.0f));
}

// The chains are allocated here and pass to the caller. A closed chain does not repeat its first
// point at the end; `closed` tells that it joins up. If the bounds are refused, nothing is added.
void MapFrontierTrace(CMapFrontier *frontier, uint32_t faction, TArray<MapFrontierChain *> *chains) {
    MapFrontierRaster raster;
    if (!MapFrontierCalculateRasterBounds(frontier, &raster))
        return;
    Traced traced;
    MapFrontierTraceChains(frontier, faction, raster, &traced);
    for (size_t c = 0; c < traced.hooks.size(); ++c) {
        auto *chain = new MapFrontierChain;
        chain->closed = traced.closed[c];
        FrontierIntercept *hook = traced.hooks[c];
        FrontierIntercept *p = hook;
        do {
            chain->points.Add(p->pos);
            MapFrontierSampleResult s;
            s.gradient = p->gradient;
            s.rivalInfluence = p->rival;
            chain->samples.Add(s);
            p = p->next;
        } while (p && p != hook);
        chains->Add(chain);
    }
}

HGrGeoset MapFrontierBuildFactionStrips(CMapFrontier *frontier, uint32_t faction) {
    MapFrontierRaster raster;
    if (!MapFrontierCalculateRasterBounds(frontier, &raster) || !raster.columns || !raster.rows)
        return nullptr;
    Traced traced;
    MapFrontierTraceChains(frontier, faction, raster, &traced);
    std::vector<StripVertex> vertices;
    std::vector<uint16_t> indices;
    if (!MapFrontierBuildStrips(frontier, MapFrontierGetFaction(frontier, faction), traced, &vertices, &indices))
        return nullptr;
    return GrGeosetCreate(uint32_t(vertices.size()), MAP_FRONTIER_VERTEX_FORMAT, vertices.data(),
                          uint32_t(indices.size()), indices.data(), 0);
}

HGrModel MapFrontierGetModel(CMapFrontier *frontier, uint32_t faction) {
    FrontierFaction *f = MapFrontierGetFaction(frontier, faction);
    if (f->dirty) {
        CloseModel(&f->model);
        if (!f->material) {
            // A faction that was given no material gets a random colour at half opacity, so its
            // line still shows.
            const uint32_t argb = (RandomUnsigned() & 0xFFFFFF) | 0x80000000u;
            f->material = GrMaterialCreateSolid(&argb, SOLID_MATERIAL_FLAGS, 0);
        }
        if (frontier->controlPoints.Head() && f->material) {
            if (HGrGeoset geoset = MapFrontierBuildFactionStrips(frontier, faction)) {
                HandleRec *geometry = HandleToRec(geoset);
                f->model = GrModelCreate(1, &geometry, &f->material, nullptr, nullptr);
                HandleClose(geometry);
                if (f->model) {
                    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                    GrModelSetTransform(f->model, 0);
                }
            }
        }
        // Cleared even if no model came out, so a faction without a visible line is not traced
        // again on each call until something changes.
        f->dirty = 0;
        // The shared sums are worth keeping only while another faction still has to be rebuilt
        // from them.
        bool clean = true;
        for (FrontierFaction *g = frontier->factions.Head(); g; g = frontier->factions.Next(g))
            clean = clean && !g->dirty;
        if (clean)
            frontier->field.reset();
    }
    // The caller receives a handle of its own and has to close it; the record keeps the other for
    // later calls.
    return f->model ? HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(f->model))) : nullptr;
}

// ---------------------------------------------------------------- frontier set

uint32_t MapFrontierGetWorldFactions(uint32_t world, const uint32_t **factions) {
    *factions = WORLD_FACTIONS;
    return world == MAP_FACTION_WORLD ? uint32_t(std::size(WORLD_FACTIONS)) : 0;
}

CMapFrontierSet::~CMapFrontierSet() {
    MapFrontierSetDestroy(this);
}

void MapFrontierSetCreate(CMapFrontierSet *set, uint32_t world) {
    // Allows calling this again for another world: the old frontier goes first, along with its
    // points, materials and models.
    MapFrontierSetDestroy(set);
    set->frontier = new CMapFrontier;
    set->world = world;
    const uint32_t *factions;
    const uint32_t count = MapFrontierGetWorldFactions(world, &factions);
    for (uint32_t i = 0; i < count; ++i) {
        char16_t path[3];
        BuildArchiveFilePath(FACTION_TEXTURES[i], path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        const HGrTexture textures[2] = {texture, nullptr};
        const uint32_t stages = 2;
        HGrMaterial material = GrMaterialCreatePasses(1, &STRIP_BUFFER_OP, &stages, stages, STRIP_STAGE_ARGS,
                                                      textures, STRIP_COLOR_OPS, STRIP_ALPHA_OPS, STRIP_TEX_FLAGS,
                                                      STRIP_TEX_SETS, nullptr, STRIP_MATERIAL_FLAGS, 0);
        // The two-stage material is tested only when there is a device to ask. If it is refused or
        // could not be made, a single-stage one with the same texture takes its place.
        if (material && GrDeviceExists() && !GrDeviceValidateMaterial(nullptr, material)) {
            GrMaterialClose(material);
            material = nullptr;
        }
        if (!material) {
            const int32_t set0 = 0, transform = -1;
            material = GrMaterialCreate(1, &texture, &FALLBACK_TEX_OP, &FALLBACK_TEX_FLAGS, &set0, &transform,
                                        FALLBACK_MATERIAL_FLAGS, 0);
        }
        if (texture)
            GrTextureClose(texture);
        FrontierFaction *f = MapFrontierGetFaction(set->frontier, factions[i]);
        if (f->material)
            GrMaterialClose(f->material);
        // The record now owns the material, and the frontier's destructor closes it. The one it
        // held before was closed just above.
        f->material = material;
        f->textureScale = FACTION_TEXTURE_SCALE;
        if (f->model && material)
            GrModelSetMaterial(f->model, material);
    }
    MapFrontierSetFalloff(set->frontier, MAP_FALLOFF_SCALE, MAP_FALLOFF_START, MAP_FALLOFF_END, 0.0f);
    MapFrontierSetRaster(set->frontier, MAP_RASTER_STEP, MAP_ALPHA_FROM, MAP_ALPHA_TO);
    MapFrontierSetUpdate(set);
}

void MapFrontierSetDestroy(CMapFrontierSet *set) {
    delete set->frontier;
    set->frontier = nullptr;
}

void MapFrontierSetUpdate(CMapFrontierSet *set) {
    // After MapFrontierSetDestroy the frontier is null and an update does nothing. The world
    // indexes the mission lists, so it is checked before use.
    if (!set->frontier || set->world >= MISSION_WORLD_LISTS)
        return;
    uint32_t count = 0;
    const uint32_t *missions = ConstMissionGetWorldMissions(set->world, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        if (mission >= MISSIONS)
            continue;
        const ConstMission &m = ConstMissionGetClientData(mission);
        // A zero in either coordinate means the mission has no place on the map.
        if (!m.mapX || !m.mapY)
            continue;
        // A mission that has lost its owner must be taken out, or its old influence would go on
        // shaping the line. Map y is negated for world space: map position (300, 200) becomes
        // (300, -200).
        const uint32_t owner = MapMissionGetFactionOwner(mission);
        if (owner == MAP_FACTION_NONE)
            MapFrontierRemoveControlPoint(set->frontier, mission);
        else
            MapFrontierSetControlPoint(set->frontier, mission, owner, {float(m.mapX), -float(m.mapY)});
    }
}

void MapFrontierSetCollectModels(CMapFrontierSet *set, TArray<HGrModel> *frontierModels) {
    ASSERTMSG(frontierModels, "frontierModels");
    ASSERTMSG(!frontierModels->Count(), "!frontierModels->Count()");
    if (!set->frontier)
        return;
    const uint32_t *factions;
    const uint32_t count = MapFrontierGetWorldFactions(set->world, &factions);
    // Factions without a visible line are left out, so a model's place in the array does not tell
    // its faction. The handles are duplicates that the receiver has to close.
    for (uint32_t i = 0; i < count; ++i)
        if (HGrModel model = MapFrontierGetModel(set->frontier, factions[i]))
            frontierModels->Add(model);
}
