// Path searches between random walkable points of a generated map of
// 1024 × 1024 cells with hills, cliffs, lakes and several hundred props,
// beside a plain A* over the same trapezoids (centre to centre through
// shared edges and portals, no funnel) in the same run (goal: ratio at least
// 1), with the 99th-percentile search time (goal at most 1 ms) and the time
// the map's path element takes to bloat.
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathmapgen.h"
#include "engine/map/write/pathwrite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

namespace {

// Both benchmarks run through the same list of pairs, which is what makes their rates comparable.
constexpr uint32_t PAIRS = 2000;
constexpr uint32_t MAX_POINTS = 256;

// Owns the loaded path data and the point pairs for both benchmarks. The constructor generates a
// map, bloats its stripped path element, loads the result and picks the points; a failure aborts,
// since there would be nothing to measure.
struct Fixture {
    CPath *path = nullptr;
    double bloatSeconds = 0;
    uint32_t trapezoids = 0;
    std::vector<std::pair<MapPoint, MapPoint>> pairs;

    Fixture() {
        PathGenOptions options;
        options.cells = 1024;
        options.props = 400;
        options.plateaus = 40;
        options.lakes = 40;
        options.walls = 60;
        const std::unique_ptr<PathGenMap> map = PathGenMake(options);
        if (!map)
            std::abort();
        const std::vector<uint8_t> stripped = PathwStripped(map->startPoints, 0);
        PathBloatInput input{};
        input.rect = map->rect;
        input.terrain = map->terrain;
        input.props = map->props;
        input.collision = map->collision;
        TArray<uint8_t> bloated;
        // Only the bloat is inside this clock; map generation and loading are left out.
        const auto t0 = std::chrono::steady_clock::now();
        if (!PathDataBloat(input, uint32_t(stripped.size()), stripped.data(), nullptr, &bloated))
            std::abort();
        bloatSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const uint32_t guid[4] = {1, 2, 3, 4};
        path = PathDataLoad(guid, bloated.Count(), bloated.Ptr(), nullptr);
        if (!path)
            std::abort();
        trapezoids = path->staticData->trapezoidCount;
        // Random points inside random ground trapezoids, weighted by nothing
        // but the trapezoid list, so narrow and wide places are both asked.
        const PathMap &ground = path->staticData->map[0];
        // The fixed seed gives the same pairs on each run of a build, so results can be compared
        // between runs.
        std::mt19937 rng(7);
        auto pick = [&] {
            // Draws again until a trapezoid is at least 1 unit high and at least 1 unit wide at
            // the chosen height.
            for (;;) {
                const PathTrapezoid &t = ground.trapezoids[rng() % ground.trapezoidCount];
                if (t.topY - t.bottomY < 1.0f)
                    continue;
                // Staying between 10% and 90% of the height, and below of the width, keeps the
                // points off the edges, where rounding could place them in a neighbour.
                const float v = std::uniform_real_distribution<float>(0.1f, 0.9f)(rng);
                const float y = t.bottomY + v * (t.topY - t.bottomY);
                // Follows the slanted sides to height y. With a bottom from 0 to 10, a top from 4
                // to 6 and v = 0.5, the span is 2 to 8, and u = 0.1 then gives x = 2.6.
                const float l = t.bottomXLeft + v * (t.topXLeft - t.bottomXLeft);
                const float r = t.bottomXRight + v * (t.topXRight - t.bottomXRight);
                if (r - l < 1.0f)
                    continue;
                const float u = std::uniform_real_distribution<float>(0.1f, 0.9f)(rng);
                return MapPoint{l + u * (r - l), y, 0};
            }
        };
        pairs.resize(PAIRS);
        for (auto &p : pairs)
            p = {pick(), pick()};
    }
    ~Fixture() { PathDestroy(path); }
};

// Built on the first call and shared from then on. Both benchmarks call it before their timed
// loop, so the costly set-up stays out of the rates.
Fixture &GetFixture() {
    static Fixture s_fixture;
    return s_fixture;
}

// The reference: A* from trapezoid centre to trapezoid centre.
struct PlainAStar {
    // The path data is borrowed and must outlive this object. The arrays below are indexed by
    // trapezoid serial, which has to be unique across all planes and less than the total count.
    const CPath *path;
    std::vector<const PathTrapezoid *> bySerial;
    std::vector<uint32_t> planeOf;
    std::vector<float> g;
    // An entry of g or parent counts only when its stamp equals the current generation. Raising
    // the generation thus forgets the previous search without clearing arrays as long as the map
    // has trapezoids.
    std::vector<uint32_t> stamp;
    std::vector<uint32_t> parent;
    uint32_t generation = 0;

    explicit PlainAStar(const CPath *p) : path(p) {
        const CPathStaticData &data = *p->staticData;
        bySerial.resize(data.trapezoidCount);
        planeOf.resize(data.trapezoidCount);
        for (uint32_t m = 0; m < data.map.Count(); ++m)
            for (uint32_t i = 0; i < data.map[m].trapezoidCount; ++i) {
                const PathTrapezoid *t = &data.map[m].trapezoids[i];
                bySerial[t->serial] = t;
                planeOf[t->serial] = m;
            }
        g.resize(data.trapezoidCount);
        stamp.resize(data.trapezoidCount);
        parent.resize(data.trapezoidCount);
    }
    static MathVec2 Centre(const PathTrapezoid *t) {
        return {(t->topXLeft + t->topXRight + t->bottomXLeft + t->bottomXRight) * 0.25f, (t->topY + t->bottomY) * 0.5f};
    }
    // Number of trapezoids on the path, 0 when none.
    uint32_t Find(const PathTrapezoid *from, const PathTrapezoid *to) {
        // Raised before the first search too, so the zero-filled stamps don't pass for visited.
        ++generation;
        using Entry = std::pair<float, uint32_t>;
        // The greater-than comparison turns the queue into a min-heap on the estimated total
        // length.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        const MathVec2 goal = Centre(to);
        // The straight line to the goal's centre never exceeds the real remaining cost, because
        // steps are also measured as straight lines between centres.
        auto h = [&](const PathTrapezoid *t) {
            const MathVec2 c = Centre(t);
            return std::sqrt((c.x - goal.x) * (c.x - goal.x) + (c.y - goal.y) * (c.y - goal.y));
        };
        // Records a strictly shorter way to a trapezoid and queues it. An older queue entry can't
        // be changed, so it stays behind and is filtered out when it is taken.
        auto relax = [&](uint32_t from, const PathTrapezoid *t) {
            const MathVec2 a = Centre(bySerial[from]), b = Centre(t);
            const float ng = g[from] + std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
            if (stamp[t->serial] == generation && g[t->serial] <= ng)
                return;
            stamp[t->serial] = generation;
            g[t->serial] = ng;
            parent[t->serial] = from;
            open.push({ng + h(t), t->serial});
        };
        stamp[from->serial] = generation;
        g[from->serial] = 0;
        // The start is its own parent, which is how the walk back from the goal knows where to
        // stop.
        parent[from->serial] = from->serial;
        open.push({h(from), from->serial});
        while (!open.empty()) {
            const auto [f, s] = open.top();
            open.pop();
            const PathTrapezoid *t = bySerial[s];
            // Skips entries overtaken by a shorter way: one queued at 12 + 5 = 17 is dropped once
            // g has fallen to 9, as 17 > 14.001. The small slack stops rounding from discarding a
            // current entry.
            if (f > g[s] + h(t) + 1e-3f)
                continue;
            if (t == to) {
                // Counts both ends, so a search that starts in its goal returns 1 and 0 is left to
                // mean no path.
                uint32_t n = 1;
                for (uint32_t k = s; parent[k] != k; k = parent[k])
                    ++n;
                return n;
            }
            for (const PathTrapezoid *n : {t->above[0], t->above[1], t->below[0], t->below[1]})
                if (n)
                    relax(s, n);
            // Portal numbers index the portals of the trapezoid's own plane, so that plane is
            // looked up first. The trapezoids on the paired side are relaxed by serial, which
            // works whichever plane they belong to.
            const PathMap &map = path->staticData->map[planeOf[s]];
            for (uint16_t side : {t->portalLeft, t->portalRight}) {
                if (side == PATH_PORTAL_NONE || side >= map.portalCount || !map.portals[side].pair)
                    continue;
                const PathPortal *pair = map.portals[side].pair;
                for (uint32_t k = 0; k < pair->trapezoidCount; ++k)
                    relax(s, pair->trapezoids[k]);
            }
        }
        return 0;
    }
};

void BM_PathFind(benchmark::State &state) {
    Fixture &f = GetFixture();
    std::vector<double> times;
    times.reserve(PAIRS);
    MapPathPoint points[MAX_POINTS];
    uint64_t found = 0, searches = 0;
    for (auto _ : state) {
        for (const auto &[a, b] : f.pairs) {
            // Zeroed before each search so that a count left from an earlier pair can't be taken
            // for a found path.
            uint32_t count = 0;
            // Each search has its own clock reading, because a percentile needs single times and
            // not just the loop's total.
            const auto t0 = std::chrono::steady_clock::now();
            PathFindPath(f.path, a, b, 1e9f, MAX_POINTS, &count, points);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            found += count != 0;
            ++searches;
            benchmark::DoNotOptimize(points[0]);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["paths_per_s"] = benchmark::Counter(double(searches), benchmark::Counter::kIsRate);
    // Picks from the sorted times: with 2000 of them the index is 1999 * 0.99 = 1979, cut to a
    // whole number. The factor turns seconds into microseconds. Searches from all iterations of
    // the run are pooled.
    state.counters["p99_us"] = times[size_t(double(times.size() - 1) * 0.99)] * 1e6;
    state.counters["found_share"] = double(found) / double(searches);
    state.counters["trapezoids"] = f.trapezoids;
    state.counters["bloat_s"] = f.bloatSeconds;
}

void BM_PlainAStar(benchmark::State &state) {
    Fixture &f = GetFixture();
    // Set up once outside the timing, so the searches pay for no allocation of the per-trapezoid
    // arrays.
    PlainAStar astar(f.path);
    uint64_t searches = 0, found = 0;
    for (auto _ : state) {
        for (const auto &[a, b] : f.pairs) {
            // Locating the two trapezoids is timed as well, since PathFindPath is also given bare
            // points. A point with no trapezoid still counts as a search but not as a found path.
            const PathTrapezoid *ta = PathFindTrapezoid(f.path, a);
            const PathTrapezoid *tb = PathFindTrapezoid(f.path, b);
            const uint32_t n = ta && tb ? astar.Find(ta, tb) : 0;
            found += n != 0;
            ++searches;
            benchmark::DoNotOptimize(n);
        }
    }
    state.counters["paths_per_s"] = benchmark::Counter(double(searches), benchmark::Counter::kIsRate);
    state.counters["found_share"] = double(found) / double(searches);
}

}  // namespace

BENCHMARK(BM_PathFind)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PlainAStar)->Unit(benchmark::kMillisecond)->MinTime(0.5);
