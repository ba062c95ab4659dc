/*
 * Checks the frontier between two factions from the arithmetic of one sample up to the finished
 * models. The tests of a lone frontier set falloff and raster first, then place control points,
 * and read the result through sampling, tracing, strip building or the model call. The tests of a
 * frontier set instead write owners and positions into mission records and let creating or
 * updating the set turn them into points. Handles and chains handed out by these calls belong to
 * the test, which closes or deletes them. The fixtures bring up the recording device, a log queue
 * and the test worlds, and release them in reverse.
 */
#include "ui/game/map/mapfrontier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

// The map view's field: influence 1 / (d / 20 + 1) out to 500 units, then
// linear to 0 at 1000; lines show from a rival influence of 0.17, fully at 0.18.
void ViewField(CMapFrontier *f, float offset = 0.0f) {
    // At 500 units the first part has fallen to 1 / 26, about 0.038, and the linear part starts
    // from there.
    MapFrontierSetFalloff(f, 20, 500, 1000, offset);
    MapFrontierSetRaster(f, 25, 0.17f, 0.18f);
}

// Owns the chains a trace appends: they come as heap pointers, so the destructor deletes each one.
// Pass it by reference only, as a copy would delete them a second time.
struct Chains {
    TArray<MapFrontierChain *> list{4};
    ~Chains() {
        for (uint32_t i = 0; i < list.Count(); ++i)
            delete list[i];
    }
};

uint32_t VertexCount(HGrGeoset g) {
    return IGrGeosetGetVertexCount(IGrGeosetFromHandle(g));
}
uint32_t IndexCount(HGrGeoset g) {
    return IGrGeosetGetIndexCount(IGrGeosetFromHandle(g));
}

class MapFrontierTest : public GrDeviceTest {
protected:
    // The base fixture comes first so that the device exists before the world is built, and the
    // log queue before the world so that its messages have somewhere to go.
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_log = LogQueueCreate(0);
        world = std::make_unique<CharCliTestWorld>();
    }
    void TearDown() override {
        world.reset();
        LogQueueDestroy(m_log);
        // A test may leave driver faults switched on; clearing them here keeps them from reaching
        // the next test.
        DdiRecSetFaults(0);
        GrDeviceTest::TearDown();
    }
    // The intercept of the traced line nearest a point.
    static const MapFrontierSampleResult *Nearest(const Chains &chains, MathVec2 at, MathVec2 *where) {
        // Looks at chain points only, not at the segments between them, so the distance found can
        // exceed the true distance to the line. With no points it returns null and leaves the
        // output position unset. The result points into the chains and lives only as long as they
        // do.
        const MapFrontierSampleResult *best = nullptr;
        float bestD = INFINITY;
        for (uint32_t c = 0; c < chains.list.Count(); ++c) {
            const MapFrontierChain &chain = *chains.list[c];
            for (uint32_t i = 0; i < chain.points.Count(); ++i) {
                const float d = std::hypot(chain.points[i].x - at.x, chain.points[i].y - at.y);
                if (d < bestD)
                    bestD = d, best = &chain.samples[i], *where = chain.points[i];
            }
        }
        return best;
    }

    std::unique_ptr<CharCliTestWorld> world;
    HLogQueue m_log = nullptr;
};

TEST_F(MapFrontierTest, TheLineBetweenRivalsShowsWhereTheRivalIsStrongEnough) {
    struct Case {
        float apart, rival;
        uint32_t alpha;
    };
    // The two cases lie on either side of the alpha range. At 180 apart the midpoint is 90 from
    // each rival: 1 / (90 / 20 + 1) = 0.182, above 0.18, so alpha is 255. At 200 apart it is 1 / 6
    // = 0.167, below 0.17, so alpha is 0.
    for (const Case &c : {Case{180, 1.0f / 5.5f, 255}, Case{200, 1.0f / 6, 0}}) {
        // The rivals on a slant, so that no sample of the raster falls
        // exactly on the line (a zero sample makes no crossing).
        CMapFrontier f;
        ViewField(&f);
        MapFrontierSetControlPoint(&f, 1, 0, {0, 0});
        MapFrontierSetControlPoint(&f, 2, 1, {0.6f * c.apart, 0.8f * c.apart});
        // The direction (0.6, 0.8) has length 1, so the rivals are exactly the given distance
        // apart and this is the middle. For 180 the rival is at (108, 144) and the middle at (54,
        // 72).
        const MathVec2 mid{0.3f * c.apart, 0.4f * c.apart};
        const MapFrontierSampleResult s = MapFrontierSample(&f, 0, mid);
        EXPECT_NEAR(s.value, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(s.rivalInfluence, c.rival);
        EXPECT_EQ(MapFrontierGetLineAlpha(&f, s.rivalInfluence), c.alpha) << c.apart;
        // The gradient points away from the own point: the band lies on the own side.
        EXPECT_GT(s.gradient.x * mid.x + s.gradient.y * mid.y, 0.0f);

        Chains chains;
        // Tracing ignores visibility: the hidden case must yield chains too, and only the strip
        // builder drops them.
        MapFrontierTrace(&f, 0, &chains.list);
        ASSERT_GT(chains.list.Count(), 0u) << c.apart;
        MathVec2 where;
        const MapFrontierSampleResult *at = Nearest(chains, mid, &where);
        ASSERT_NE(at, nullptr);
        // The nearest traced point may miss the middle by up to one raster step.
        EXPECT_LT(std::hypot(where.x - mid.x, where.y - mid.y), 25.0f);
        EXPECT_NEAR(at->rivalInfluence, c.rival, 0.004f);
        HGrGeoset strips = MapFrontierBuildFactionStrips(&f, 0);
        EXPECT_EQ(strips != nullptr, c.alpha != 0) << c.apart;  // 200 apart: hidden all along
        if (strips)
            HandleClose(HandleToRec(strips));
    }
    // Rivals 150 apart on a raster row: the bisector runs through samples of
    // exactly zero, and the line still passes there, unbroken.
    {
        CMapFrontier f;
        ViewField(&f);
        MapFrontierSetControlPoint(&f, 1, 0, {0, 0});
        MapFrontierSetControlPoint(&f, 2, 1, {150, 0});
        // The raster starts 1000 left of the leftmost point, at x = -1000, so its 43rd step of 25
        // lands on x = 75 exactly.
        EXPECT_EQ(MapFrontierSample(&f, 0, {75, 0}).value, 0.0f);
        Chains chains;
        MapFrontierTrace(&f, 0, &chains.list);
        MathVec2 where;
        ASSERT_NE(Nearest(chains, {75, 0}, &where), nullptr);
        EXPECT_NEAR(where.x, 75.0f, 0.01f);
        EXPECT_NEAR(where.y, 0.0f, 0.01f);
        uint32_t crossing = 0;  // chains running along the bisector from well above to well below the axis
        for (uint32_t c = 0; c < chains.list.Count(); ++c) {
            const MapFrontierChain &chain = *chains.list[c];
            bool above = false, below = false;
            for (uint32_t i = 0; i < chain.points.Count(); ++i) {
                if (std::fabs(chain.points[i].x - 75) >= 1.0f)
                    continue;
                above |= chain.points[i].y > 100;
                below |= chain.points[i].y < -100;
            }
            // A chain counts only if it has points on the bisector both above 100 and below -100.
            // A line broken at the zero samples would give 0, and one traced twice would give 2.
            crossing += above && below;
        }
        EXPECT_EQ(crossing, 1u);
    }
    CMapFrontier f;
    ViewField(&f);
    // Between the limits alpha rises linearly and is cut to a whole number: 0.175 is halfway,
    // 127.5, giving 127. Values beyond the range are clamped, and a NaN influence counts as
    // hidden.
    for (auto [rival, alpha] : {std::pair{0.0f, 0u}, {0.17f, 0u}, {0.175f, 127u}, {0.18f, 255u}, {3.0f, 255u},
                                {NAN, 0u}})
        EXPECT_EQ(MapFrontierGetLineAlpha(&f, rival), alpha) << rival;
}

TEST_F(MapFrontierTest, AnIsolatedPointMakesOneClosedChainAndOneStripLoop) {
    CMapFrontier f;
    ViewField(&f, 0.1f);               // the zero line: influence 1/9, 160 units out
    // Without a rival the rival influence is 0 everywhere, which the usual range would hide. With
    // the range -1 to 0 it reaches the upper limit and is fully opaque.
    MapFrontierSetRaster(&f, 25, -1, 0);  // every part of it shown
    MapFrontierSetControlPoint(&f, 7, 0, {300, -400});
    Chains chains;
    MapFrontierTrace(&f, 0, &chains.list);
    ASSERT_EQ(chains.list.Count(), 1u);
    const MapFrontierChain &loop = *chains.list[0];
    // The zero line circles the point inside the raster, so it must come back to its start instead
    // of ending at an edge.
    EXPECT_TRUE(loop.closed);
    ASSERT_GT(loop.points.Count(), 16u);
    for (uint32_t i = 0; i < loop.points.Count(); ++i)
        EXPECT_NEAR(std::hypot(loop.points[i].x - 300, loop.points[i].y + 400), 160.0f, 2.0f) << i;
    // Each step of the loop, the closing one too: two vertices and two triangles.
    HGrGeoset strips = MapFrontierBuildFactionStrips(&f, 0);
    ASSERT_NE(strips, nullptr);
    // The first pair of vertices is repeated at the end to close the strip, hence one pair more
    // than there are points. N points make N steps of two triangles, so 6 * N indices.
    EXPECT_EQ(VertexCount(strips), 2 * (loop.points.Count() + 1));
    EXPECT_EQ(IndexCount(strips), 6 * loop.points.Count());
    HandleClose(HandleToRec(strips));
}

TEST_F(MapFrontierTest, BoundsThatAreNotANumberBuildNoStrips) {
    CMapFrontier f;
    ViewField(&f);
    MapFrontierRaster r;
    // An empty raster is a success, not a failure: the call returns true and logs nothing, and
    // callers tell it by zero columns.
    EXPECT_TRUE(MapFrontierCalculateRasterBounds(&f, &r));  // no points: an empty raster
    EXPECT_EQ(r.columns, 0u);
    MapFrontierSetControlPoint(&f, 2, 1, {INFINITY, 0});
    EXPECT_FALSE(MapFrontierCalculateRasterBounds(&f, &r));
    std::vector<std::u16string> lines;
    // Counted right after the one refused call, because the refusals further down may log the same
    // message.
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"NaN from CalculateRasterBounds"), 1u);
    EXPECT_EQ(MapFrontierBuildFactionStrips(&f, 0), nullptr);
    EXPECT_EQ(MapFrontierGetModel(&f, 1), nullptr);
    MapFrontierSetControlPoint(&f, 1, 0, {0, 0});
    // Far but finite points ask for a raster no world has: refused as well.
    MapFrontierSetControlPoint(&f, 2, 1, {1e12f, 0});
    // The width divided by the step of 25 is about 4e10 columns, more than a 32-bit count can
    // hold.
    EXPECT_FALSE(MapFrontierCalculateRasterBounds(&f, &r));
    EXPECT_EQ(MapFrontierGetModel(&f, 0), nullptr);
    // A falloff end that is not a number falls back to 1000.
    f.falloffEndDistance = NAN;
    MapFrontierSetControlPoint(&f, 2, 1, {100, 0});
    // The bounds reach one falloff end beyond the outermost points: 0 - 1000 on the left and 100 +
    // 1000 on the right. That is 2100 units, or 84 columns of 25.
    EXPECT_TRUE(MapFrontierCalculateRasterBounds(&f, &r));
    EXPECT_EQ(r.x0, -1000.0f);
    EXPECT_EQ(r.x1, 1100.0f);
    EXPECT_EQ(r.columns, 84u);
}

TEST_F(MapFrontierTest, OnlyRealChangesMarkTheFactionsDirty) {
    CMapFrontier f;
    ViewField(&f);
    // This pointer is kept through all the changes below, so the test relies on the faction entry
    // staying in place.
    FrontierFaction *zero = MapFrontierGetFaction(&f, 0);
    EXPECT_EQ(zero->textureScale, 1.0f);
    EXPECT_EQ(zero->material, nullptr);
    MapFrontierSetControlPoint(&f, 1, 0, {10, 20});
    HGrModel model = MapFrontierGetModel(&f, 0);  // alone: no line, but clean now
    EXPECT_EQ(model, nullptr);
    // The flag is cleared even when the build yields no model, so a faction without a line is not
    // rebuilt on each request.
    EXPECT_EQ(zero->dirty, 0u);
    EXPECT_NE(zero->material, nullptr);  // a solid stand-in
    struct Change {
        const char *what;
        void (*apply)(CMapFrontier *);
        uint32_t dirty;
    };
    // The rows run in order on one frontier and build on each other: "no such point" needs the
    // removal just before it. Small differences count as no change, such as 0.0005 in a position,
    // while 0.01 does. The flag read is faction 0's, yet changes to faction 1's points set it too,
    // since a rival's influence moves both lines.
    const Change changes[] = {
        {"same point", [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 1, 0, {10.0005f, 20}); }, 0},
        {"same falloff", [](CMapFrontier *g) { MapFrontierSetFalloff(g, 20.001f, 500.005f, 1000, 0.00005f); }, 0},
        {"same raster", [](CMapFrontier *g) { MapFrontierSetRaster(g, 25.005f, 0.175f, 0.18f); }, 0},
        {"moved point", [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 1, 0, {10.01f, 20}); }, 1},
        {"other faction", [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 1, 1, {10.01f, 20}); }, 1},
        {"new point", [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 2, 1, {90, 20}); }, 1},
        {"removed point", [](CMapFrontier *g) { MapFrontierRemoveControlPoint(g, 2); }, 1},
        {"no such point", [](CMapFrontier *g) { MapFrontierRemoveControlPoint(g, 2); }, 0},
        {"offset", [](CMapFrontier *g) { MapFrontierSetFalloff(g, 20, 500, 1000, 0.001f); }, 1},
        {"step", [](CMapFrontier *g) { MapFrontierSetRaster(g, 30, 0.17f, 0.18f); }, 1},
    };
    for (const Change &c : changes) {
        zero->dirty = 0;
        c.apply(&f);
        EXPECT_EQ(zero->dirty, c.dirty) << c.what;
    }
    // Start and end must differ, as the linear part needs a span to fall over. The death check
    // runs in a child process, so this frontier is left as it was.
    EXPECT_DEATH(MapFrontierSetFalloff(&f, 1, 500, 500, 0), "falloffStartDistance < falloffEndDistance");
}

// The two factions share one summing of the field: a faction traced after a
// change sees the change (never the sums of before), and traces what a
// fresh frontier in the same state traces, with a third faction or without.
TEST_F(MapFrontierTest, AFactionTracedAfterAChangeMatchesAFreshFrontier) {
    // Lays twelve points on a grid of four columns and three rows. Every third one goes to the
    // given faction, the rest alternate between 0 and 1. Point 5, for example, has 5 % 3 == 2, so
    // it goes to the given faction, at (550, -600).
    const auto place = [](CMapFrontier *g, uint32_t thirdFaction) {
        ViewField(g);
        for (uint32_t i = 0; i < 12; ++i)
            MapFrontierSetControlPoint(g, i, i % 3 == 2 ? thirdFaction : i % 2,
                                       {float(100 + (i % 4) * 450), -float(100 + (i / 4) * 500)});
    };
    struct Change {
        const char *what;
        uint32_t thirdFaction;  // 0 or 1: two factions; 2: three
        void (*apply)(CMapFrontier *);
    };
    const Change changes[] = {
        {"moved point", 1, [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 5, 1, {700, -300}); }},
        {"other owner", 0, [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 3, 0, {1450, -100}); }},
        {"removed point", 1, [](CMapFrontier *g) { MapFrontierRemoveControlPoint(g, 4); }},
        {"offset", 0, [](CMapFrontier *g) { MapFrontierSetFalloff(g, 20, 500, 1000, 0.05f); }},
        {"a third faction", 1, [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 0, 2, {100, -100}); }},
        {"three factions", 2, [](CMapFrontier *g) { MapFrontierSetControlPoint(g, 0, 1, {100, -100}); }},
    };
    // Compares floats exactly and chains in order: two frontiers in the same state should do the
    // same arithmetic, so a tolerance would only hide stale sums.
    const auto same = [](const Chains &a, const Chains &b) {
        if (a.list.Count() != b.list.Count())
            return false;
        for (uint32_t c = 0; c < a.list.Count(); ++c) {
            const MapFrontierChain &x = *a.list[c], &y = *b.list[c];
            if (x.closed != y.closed || x.points.Count() != y.points.Count())
                return false;
            for (uint32_t k = 0; k < x.points.Count(); ++k)
                if (x.points[k].x != y.points[k].x || x.points[k].y != y.points[k].y ||
                    x.samples[k].rivalInfluence != y.samples[k].rivalInfluence ||
                    x.samples[k].gradient.x != y.samples[k].gradient.x)
                    return false;
        }
        return true;
    };
    for (const Change &c : changes) {
        CMapFrontier used, fresh;
        place(&used, c.thirdFaction);
        // Building the model and tracing once before the change gives the used frontier sums that
        // could go stale; the fresh one is first traced after it.
        HGrModel model = MapFrontierGetModel(&used, 0);
        if (model)
            HandleClose(HandleToRec(model));
        Chains before;
        MapFrontierTrace(&used, 0, &before.list);
        c.apply(&used);
        place(&fresh, c.thirdFaction);
        c.apply(&fresh);
        // Faction 1 goes first, so the first trace after the change is for a different faction
        // than the last one before it. Faction 7 holds no point at all.
        for (uint32_t faction : {1u, 0u, 2u, 7u}) {
            Chains got, want;
            MapFrontierTrace(&used, faction, &got.list);
            MapFrontierTrace(&fresh, faction, &want.list);
            EXPECT_TRUE(same(got, want)) << c.what << ", faction " << faction;
        }
        Chains after;
        MapFrontierTrace(&used, 0, &after.list);
        // Guards the comparison above: a change that left faction 0's line alone would let stale
        // sums pass unnoticed.
        EXPECT_FALSE(same(before, after)) << c.what;
    }
}

class MapFrontierSetTest : public MapFrontierTest {
protected:
    void SetUp() override {
        m_archive.Open("mapfrontier");
        MapFrontierTest::SetUp();
        map = std::make_unique<CMapTestWorld>();
    }
    // The set and the model handles are released by hand because members are destroyed only after
    // this method, when the device is already gone. The archive was opened first and closes last.
    void TearDown() override {
        MapFrontierSetDestroy(&set);
        for (uint32_t i = 0; i < models.Count(); ++i)
            HandleClose(HandleToRec(models[i]));
        map.reset();
        MapFrontierTest::TearDown();
        m_archive.Close();
    }
    // Changes only the mission record. A frontier sees it at the next create or update of the set.
    void Hold(uint32_t n, uint32_t owner, int32_t x, int32_t y) {
        ConstMission &m = map->Mission(CMapTestWorld::WorldMission(2, n));
        m.world = 2;
        m.mapDisplayState = owner;
        m.mapX = x;
        m.mapY = y;
    }
    // Closes the handles of the previous round and empties the array first, since collecting
    // insists on an empty one.
    uint32_t Collect() {
        for (uint32_t i = 0; i < models.Count(); ++i)
            HandleClose(HandleToRec(models[i]));
        models.Clear();
        MapFrontierSetCollectModels(&set, &models);
        return models.Count();
    }

    CRtlTestArchive m_archive;
    std::unique_ptr<CMapTestWorld> map;
    CMapFrontierSet set;
    TArray<HGrModel> models{4};
};

TEST_F(MapFrontierSetTest, HeldLocationsOfWorldTwoDrawOneModelPerFaction) {
    // The two valid locations are 180 apart, near enough for the line between them to show, as in
    // the 180 case of the plain frontier test.
    Hold(0, 0, 1000, 1000);
    Hold(1, 1, 1180, 1000);
    Hold(2, 1, 0, 1000);             // no position across: not a control point
    Hold(3, MAP_FACTION_NONE, 2000, 2000);  // contested, no threshold: nobody's
    MapFrontierSetCreate(&set, 2);
    ASSERT_NE(set.frontier, nullptr);
    EXPECT_EQ(set.frontier->rasterStep, 25.0f);
    EXPECT_EQ(set.frontier->falloffStartDistance, 500.0f);
    uint32_t points = 0;
    for (FrontierControlPoint *p = set.frontier->controlPoints.Head(); p; p = set.frontier->controlPoints.Next(p))
        ++points;
    // Creating the set has already read the missions; no separate update was needed.
    EXPECT_EQ(points, 2u);
    const FrontierFaction *one = MapFrontierGetFaction(set.frontier, 1);
    EXPECT_EQ(one->textureScale, 0.5f);
    EXPECT_NE(one->material, nullptr);
    EXPECT_EQ(Collect(), 2u);
    // The array still holds the two handles just collected, which breaks the rule that it must be
    // empty.
    EXPECT_DEATH(MapFrontierSetCollectModels(&set, &models), "frontierModels->Count");

    // Losing its owner removes the point; the lines go with the next refresh.
    Hold(1, MAP_FACTION_NONE, 1180, 1000);
    MapFrontierSetUpdate(&set);
    // Both models go, not just the loser's: the remaining faction has no rival, so its rival
    // influence is 0 and nothing is visible.
    EXPECT_EQ(Collect(), 0u);
    Hold(1, 1, 1180, 1000);
    MapFrontierSetUpdate(&set);
    EXPECT_EQ(Collect(), 2u);
}

TEST_F(MapFrontierSetTest, OtherWorldsHaveNoFrontierAndRefusedMaterialsFallBack) {
    Hold(0, 0, 1000, 1000);
    Hold(1, 1, 1180, 1000);
    MapFrontierSetCreate(&set, 3);
    EXPECT_EQ(Collect(), 0u);
    // Destroying clears the pointer, so the same set can be created again below and destroyed once
    // more in the teardown.
    MapFrontierSetDestroy(&set);
    EXPECT_EQ(set.frontier, nullptr);

    // Set before creation because the materials are made there. Even with formats refused, each
    // faction must end up with a material and a model.
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    MapFrontierSetCreate(&set, 2);
    EXPECT_NE(MapFrontierGetFaction(set.frontier, 0)->material, nullptr);
    EXPECT_EQ(Collect(), 2u);
}

}  // namespace
