/*
 * Exercises map overlays through their handles and then looks at the records behind them. Most
 * tests create an overlay in the fixture's map, place it or change its layers, and call Render,
 * which moves the map's overlay clock on and collects the models to draw. The record then shows
 * whether geometry was rebuilt, and the model shows the texture transform and colour that the
 * frame left in it. The view transform is shared by the whole process, so the fixture resets it on
 * both sides of a test. Refused input is checked with death tests, which leave the running process
 * as it was.
 */
#include "engine/map/mapoverlay.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/testsupport/mapovltest.h"
#include "engine/map/write/mappropswrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The map is a member, so it outlives TearDown, and the overlays have left its list before it is
// destroyed.
class MapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t white = 0xFFFFFFFF;
        m_texture = GrTextureCreateSolid(&white);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    }
    void TearDown() override {
        for (HMapOverlay h : m_overlays)
            HandleClose(HandleToRec(h));
        m_overlays.clear();
        HandleClose(HandleToRec(m_texture));
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    }
    // The number of flag words sets the number of layers, and the layers share one texture. The
    // handle goes into m_overlays for TearDown to close, so a test that closes an overlay itself
    // must also erase it there, or it is closed twice.
    HMapOverlay Circle(float radius, std::vector<uint32_t> flags = {0}) {
        std::vector<HGrTexture> textures(flags.size(), m_texture);
        m_overlays.push_back(MapOverlayCreateCircle(radius, uint32_t(flags.size()), textures.data(), flags.data()));
        return m_overlays.back();
    }
    // Copied into a std::vector so that two frames can be compared with ==, which compares the
    // model handles one by one.
    std::vector<HGrModel> Render(float elapsed) {
        TArray<HGrModel> models;
        MapOverlayRender(m_map.map, elapsed, &models);
        return std::vector<HGrModel>(models.Ptr(), models.Term());
    }

    MapOvlTestMap m_map;
    HGrTexture m_texture = nullptr;
    std::vector<HMapOverlay> m_overlays;
};

// (u, v) of the layer's texture transform at a view-space point.
MathVec2 Sample(HGrModel model, uint32_t layer, float x, float y, float z) {
    // Only the first two rows matter, with the point taken as (x, y, z, 1), so the fourth column
    // is the translation. Callers must add the view's shift to a ground point first; with the
    // identity view the ground point goes in as it is.
    const GrMatrix &m = IGrModelFromHandle(model)->m_textureTransforms.at(layer);
    return {m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3],
            m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3]};
}

// The colour is ARGB with the alpha in the top byte. A model without a submodel makes at() throw,
// which fails the test.
uint32_t SubmodelColour(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel.at(0).color;
}

TEST_F(MapOverlayTest, CircleRadiusIsAtLeastOne) {
    struct Case {
        float radius, expected;
    };
    // A radius below 1 is raised to 1 before anything is derived from it: 0.5 gives a shape from
    // -1 to 1 and a scale of 0.5 / 1. For 7 the scale is 0.5 / 7, so a point 7 units from the
    // centre lands 0.5 away from the texture's middle, on its edge.
    for (const Case c : {Case{0.5f, 1.0f}, Case{0.0f, 1.0f}, Case{1.0f, 1.0f}, Case{7.0f, 7.0f}}) {
        const MapOverlay *o = MapOvlTestObject(Circle(c.radius));
        EXPECT_EQ(o->radius, c.expected) << c.radius;
        EXPECT_EQ(o->shape.x0, -c.expected);
        EXPECT_EQ(o->shape.y1, c.expected);
        EXPECT_FLOAT_EQ(o->texScale[0], 0.5f / c.expected);
        EXPECT_FLOAT_EQ(o->texScale[1], 0.5f / c.expected);
        EXPECT_EQ(o->flags, MAP_OVERLAY_CIRCULAR | MAP_OVERLAY_REBUILD);
    }
}

TEST_F(MapOverlayTest, NarrowRectangleIsWidenedToOneUnit) {
    const uint32_t flags = 0;
    // The width of 0.25 is below one unit, so x1 moves to 2 + 1 = 3, while the height of 4 stays.
    // The radius is half the diagonal of the widened shape, and the scales are 1 / 1 and -1 / 4: v
    // falls as y grows.
    HMapOverlay h = MapOverlayCreateRect(MapRect{2, 3, 2.25f, 7}, 1, &m_texture, &flags);
    m_overlays.push_back(h);
    const MapOverlay *o = MapOvlTestObject(h);
    EXPECT_EQ(o->shape.x1, 3.0f);
    EXPECT_EQ(o->shape.y1, 7.0f);
    EXPECT_FLOAT_EQ(o->radius, 0.5f * std::sqrt(1.0f + 16.0f));
    EXPECT_FLOAT_EQ(o->texScale[0], 1.0f);
    EXPECT_FLOAT_EQ(o->texScale[1], -0.25f);
    EXPECT_EQ(o->flags, MAP_OVERLAY_REBUILD);

    // The circular flag follows the last shape set. The 6 by 2 rectangle then gives half a
    // diagonal of sqrt(36 + 4) / 2, which is sqrt(10).
    MapOverlaySetRadius(h, 4);
    EXPECT_EQ(o->flags & MAP_OVERLAY_CIRCULAR, MAP_OVERLAY_CIRCULAR);
    MapOverlaySetRect(h, MapRect{-3, -1, 3, 1});
    EXPECT_EQ(o->flags & MAP_OVERLAY_CIRCULAR, 0u);
    EXPECT_FLOAT_EQ(o->radius, std::sqrt(10.0f));
}

TEST_F(MapOverlayTest, LayersTakeDefaultsAndNewestComesFirst) {
    HMapOverlay a = Circle(2, {0x01, 0x14});
    HMapOverlay b = Circle(3);
    const MapOverlay *oa = MapOvlTestObject(a), *ob = MapOvlTestObject(b);
    EXPECT_EQ(m_map.map->overlays.head, ob);
    EXPECT_EQ(ob->next, oa);
    ASSERT_EQ(oa->layers.size(), 2u);
    EXPECT_EQ(oa->layers[1].flags, 0x14u);
    // Values 0 to 2 are the pulse's depth, offset and rate, 3 to 5 the same for the zoom, and 6 is
    // the turning speed in radians per unit of clock time, an eighth of a turn.
    const float defaults[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.785398f};
    for (uint32_t k = 0; k < MAP_OVERLAY_PARAMS; ++k)
        EXPECT_EQ(oa->layers[0].params[k], defaults[k]) << k;
    // The AND of the four bytes is 0xFF only when each of them is.
    EXPECT_EQ(oa->colour[0] & oa->colour[1] & oa->colour[2] & oa->colour[3], 0xFF);
    EXPECT_EQ(oa->scaleFactor, 1.0f);
    EXPECT_NE(oa->material, nullptr);

    // The getter hands out a second handle to the same texture, hence the different handle with an
    // equal id, and the caller has to close it.
    HGrTexture t = MapOverlayGetLayerTexture(a, 1);
    EXPECT_NE(t, m_texture);
    EXPECT_EQ(GrTextureGetId(t), GrTextureGetId(m_texture));
    HandleClose(HandleToRec(t));

    // Closing the older one unlinks it from the middle of the list.
    HandleClose(HandleToRec(a));
    // The first entry is the overlay just closed; left in place, TearDown would close it again.
    m_overlays.erase(m_overlays.begin());
    EXPECT_EQ(m_map.map->overlays.head, ob);
    EXPECT_EQ(ob->next, nullptr);
}

TEST_F(MapOverlayTest, ValidationOfPulseAndZoomParameters) {
    struct Case {
        uint32_t flags[2];
        float first[3];   // params 0, 1, 2 of layer 0 (pulse) or 3, 4, 5 (zoom)
        float second[3];  // the same of layer 1
        bool valid;
    };
    // Depths must lie above 0 and at most at 1, and rates may not be negative. Pulsing layers must
    // also agree on all three values, while zooming layers are checked one by one. The NaN row
    // matters because NaN compares false with everything: a check that only looked for values out
    // of range would let it pass.
    const Case cases[] = {
        {{0x01, 0x01}, {0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, true},
        {{0x01, 0x00}, {1.0f, 0, 0.0f}, {0.0f, 0, -1}, true},  // a still layer's values do not count
        {{0x01, 0x00}, {0.0f, 0, 0.5f}, {0.5f, 0, 0.5f}, false},
        {{0x01, 0x00}, {1.01f, 0, 0.5f}, {0.5f, 0, 0.5f}, false},
        {{0x01, 0x00}, {0.5f, 0, -0.1f}, {0.5f, 0, 0.5f}, false},
        {{0x01, 0x01}, {0.5f, 0, 0.5f}, {0.5f, 0, 1.0f}, false},  // two rates
        {{0x01, 0x01}, {0.5f, 0, 0.5f}, {0.5f, 0.25f, 0.5f}, false},
        {{0x01, 0x01}, {0.5f, 0, 0.5f}, {0.25f, 0, 0.5f}, false},
        {{0x04, 0x04}, {0.1f, 0, 2}, {1.0f, 3, 0}, true},  // zooms need not agree
        {{0x04, 0x00}, {0.0f, 0, 2}, {0.1f, 0, 2}, false},
        {{0x04, 0x00}, {1.5f, 0, 2}, {0.1f, 0, 2}, false},
        {{0x04, 0x00}, {0.1f, 0, -2}, {0.1f, 0, 2}, false},
        {{0x04, 0x00}, {NAN, 0, 2}, {0.1f, 0, 2}, false},
    };
    for (const Case &c : cases) {
        // The overlay belongs to no map; validation is given just the layers filled in here.
        MapOverlay o;
        o.layers.resize(2);
        for (int i = 0; i < 2; ++i) {
            const float *v = i ? c.second : c.first;
            o.layers[i].flags = c.flags[i];
            // The first layer's flags choose the slots for both layers, so a still second layer
            // gets its values where the first layer's kind keeps them.
            const uint32_t base = (c.flags[0] & MAP_OVERLAY_ZOOM) ? 3 : 0;
            for (int k = 0; k < 3; ++k)
                o.layers[i].params[base + k] = v[k];
        }
        EXPECT_EQ(MapOverlayValidateParams(&o), c.valid) << c.flags[0] << " " << c.first[0] << " " << c.second[2];
    }
}

TEST_F(MapOverlayTest, SetParamsStoresValuesAndRejectsBadPulses) {
    HMapOverlay h = Circle(2, {0x01, 0x01});
    // Each entry is layer, parameter index, value. Both rates have to change in one call: 1.5 on
    // layer 0 alone would leave layer 1 at its default of 0.5, and the two pulses would disagree.
    const MapOverlayParam both[2] = {{0, 2, 1.5f}, {1, 2, 1.5f}};
    MapOverlaySetParams(h, 2, both);
    EXPECT_EQ(MapOvlTestObject(h)->layers[1].params[2], 1.5f);

    const MapOverlayParam depth0 = {0, 0, 0.0f};
    // The death test's statement runs in a child process, so the refused value never reaches this
    // overlay. The next case therefore starts from the accepted rates of 1.5, and 0.75 on one
    // layer is refused for the mismatch.
    EXPECT_DEATH(MapOverlaySetParams(h, 1, &depth0), "validated");
    const MapOverlayParam rate = {1, 2, 0.75f};
    EXPECT_DEATH(MapOverlaySetParams(h, 1, &rate), "validated");
    const MapOverlayParam badLayer = {2, 0, 0.5f};
    EXPECT_DEATH(MapOverlaySetParams(h, 1, &badLayer), "layerIndex");
}

TEST_F(MapOverlayTest, GeometryIsBuiltOnceUntilMovedOrInvalidated) {
    HMapOverlay h = Circle(4);
    MapOverlay *o = MapOvlTestObject(h);
    MapOverlaySetPosition(h, MapPathPoint{100, 200, 0, 9}, 0, 1);
    std::vector<HGrModel> models = Render(0.1f);
    ASSERT_EQ(models.size(), 1u);
    const HGrModel first = models[0];
    EXPECT_EQ(o->flags & MAP_OVERLAY_REBUILD, 0u);
    EXPECT_EQ(o->position.word, 9u);

    EXPECT_EQ(Render(0.1f), models);  // nothing rebuilt
    // The point's last field changes from 9 to 5 while x, y, plane and direction stay, which is no
    // reason to rebuild.
    MapOverlaySetPosition(h, MapPathPoint{100, 200, 0, 5}, 0, 1);
    EXPECT_EQ(o->flags & MAP_OVERLAY_REBUILD, 0u) << "only the word changed";
    MapOverlaySetPosition(h, MapPathPoint{100, 201, 0, 5}, 0, 1);
    EXPECT_NE(o->flags & MAP_OVERLAY_REBUILD, 0u);
    // An elapsed time of 0 still rebuilds what is pending, without moving the clock.
    Render(0);
    EXPECT_EQ(o->flags & MAP_OVERLAY_REBUILD, 0u);

    // This marks the whole map rather than each overlay; the next render builds a new model and
    // clears the mark.
    MapOverlayInvalidateAll(m_map.map);
    const HGrModel before = o->model;
    Render(0);
    EXPECT_NE(o->model, before);
    EXPECT_FALSE(m_map.map->overlays.rebuildAll);
    (void)first;
}

TEST_F(MapOverlayTest, HiddenAndTransparentOverlaysAreSkipped) {
    HMapOverlay h = Circle(4);
    MapOverlay *o = MapOvlTestObject(h);
    // With alpha 0 the overlay is passed over before any building, so its rebuild flag has to
    // survive for the first frame in which it can be seen.
    MapOverlaySetAlpha(h, 0);
    EXPECT_TRUE(Render(0.1f).empty());
    EXPECT_EQ(o->model, nullptr) << "not rebuilt while transparent";
    EXPECT_NE(o->flags & MAP_OVERLAY_REBUILD, 0u);

    MapOverlaySetAlpha(h, 0x80);
    std::vector<HGrModel> models = Render(0.1f);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(SubmodelColour(models[0]), 0x80FFFFFFu);

    MapOverlayHide(h);
    EXPECT_TRUE(Render(0.1f).empty());
    MapOverlayShow(h);
    EXPECT_EQ(Render(0.1f).size(), 1u);

    const uint8_t colour[4] = {0x10, 0x20, 0x30, 0x40};
    // The four bytes fill the colour from the lowest up, so 0x40 becomes the alpha. No render
    // comes in between: the call writes to the model that already exists.
    MapOverlaySetColor(h, colour);
    EXPECT_EQ(SubmodelColour(o->model), 0x40302010u);
}

TEST_F(MapOverlayTest, ClockRunsWhileOverlaysExistAndRestartsWhenNone) {
    // With no overlay in the map the elapsed 3 is not counted. Afterwards 0.25 and 0.5 add up to
    // exactly 0.75.
    Render(3);
    EXPECT_EQ(m_map.map->overlays.clock, 0.0);
    Circle(2);
    Render(0.25f);
    Render(0.5f);
    EXPECT_DOUBLE_EQ(m_map.map->overlays.clock, 0.75);
}

// The layer transform maps a ground point P to 0.5 + S·R·(P − centre), from
// whatever view the frame uses.
TEST_F(MapOverlayTest, LayerTransformMapsGroundPointsAroundTheCentre) {
    const uint32_t flags = MAP_OVERLAY_PULSE | MAP_OVERLAY_ZOOM;
    // The rectangle is off centre on purpose: its middle is at (2, 0), so with the position below
    // the texture is centred on (302, 400).
    HMapOverlay h = MapOverlayCreateRect(MapRect{-8, -4, 12, 4}, 1, &m_texture, &flags);
    m_overlays.push_back(h);
    const float angle = 0.6f, s = std::sin(angle), c = std::cos(angle);
    MapOverlaySetPosition(h, MapPathPoint{300, 400, 0, 0}, s, c);
    // Half the size means twice the texture distance per ground unit, which is the leading 2 in su
    // and sv.
    MapOverlaySetScale(h, 0.5f);
    const float view[3] = {-250, -380, 40};
    GrTransformTranslate(GR_TRANSFORM_VIEW, view);
    const double t = 1.3;
    Render(float(t));
    const MapOverlay *o = MapOvlTestObject(h);
    ASSERT_NE(o->model, nullptr);

    const float tf = float(t), pi2 = 2 * std::numbers::pi_v<float>;
    // The zoom swings between 1 and 2 / 1.8. At 1.3 with rate 2 the sine is about -0.588, which
    // gives about 1.021.
    const float zoom = 2.0f / (2.0f - (std::sin((0.0f + tf) * 2.0f * pi2) + 1.0f) * 0.1f);
    const float su = 2.0f * (1.0f / 20) * zoom, sv = 2.0f * (-1.0f / 8) * zoom;
    // The middle's offset of 2 is added as it is, not turned by the overlay's direction.
    const float cx = 300 + 2, cy = 400;
    for (const MathVec2 p : {MathVec2{302, 400}, MathVec2{310, 395}, MathVec2{290, 404.5f}}) {
        const float dx = p.x - cx, dy = p.y - cy;
        const MathVec2 uv = Sample(o->model, 0, p.x + view[0], p.y + view[1], -1 + view[2]);
        EXPECT_NEAR(uv.x, 0.5f + su * (c * dx + s * dy), 1e-4f) << p.x;
        EXPECT_NEAR(uv.y, 0.5f + sv * (-s * dx + c * dy), 1e-4f) << p.x;
    }
    // The sine is about -0.809 here, so the pulse takes off about 0.048 and the alpha comes to
    // 243.
    const float k = std::sin((tf + 0.0f) * 0.5f * pi2);
    const long alpha = std::lround(255.0f * (1.0f - (k + 1.0f) * 0.5f * 0.5f));
    EXPECT_EQ(SubmodelColour(o->model), uint32_t(alpha) << 24 | 0xFFFFFFu);
}

TEST_F(MapOverlayTest, TurningLayerIgnoresTheOverlayDirection) {
    HMapOverlay h = Circle(10, {MAP_OVERLAY_ROTATE});
    MapOverlaySetPosition(h, MapPathPoint{50, 50, 0, 0}, 1, 0);
    Render(2);
    const MapOverlay *o = MapOvlTestObject(h);
    // Two units of time at the default speed make a quarter turn, so the point 10 units along x
    // samples about (0.5, 0). Had the overlay's own quarter turn counted as well, the result would
    // differ.
    const float a = 2 * 0.785398f;
    const MathVec2 uv = Sample(o->model, 0, 60, 50, -1);
    EXPECT_NEAR(uv.x, 0.5f + 0.05f * 10 * std::cos(a), 1e-4f);
    EXPECT_NEAR(uv.y, 0.5f - 0.05f * 10 * std::sin(a), 1e-4f);
}

// The texture turns with the quad: the turned corners of a centred rectangle
// sample the texture's corners.
TEST_F(MapOverlayTest, TurnedRectangleCarriesItsTextureCorners) {
    HMapOverlay h = MapOverlayCreateRect(MapRect{-10, -5, 10, 5}, 1, &m_texture, nullptr);
    m_overlays.push_back(h);
    const float angle = 0.6f, s = std::sin(angle), c = std::cos(angle);
    MapOverlaySetPosition(h, MapPathPoint{300, 400, 0, 0}, s, c);
    Render(0);
    const MapOverlay *o = MapOvlTestObject(h);
    ASSERT_NE(o->model, nullptr);
    const struct {
        float a, b, u, v;
    } corners[] = {{10, 5, 1, 0}, {-10, 5, 0, 0}, {-10, -5, 0, 1}, {10, -5, 1, 1}};
    for (const auto &k : corners) {
        // The corner is turned first and then moved to the position, as the quad itself is: (10,
        // 5) lands near (305.43, 409.77) and must sample (1, 0).
        const float x = 300 + c * k.a - s * k.b, y = 400 + s * k.a + c * k.b;
        const MathVec2 uv = Sample(o->model, 0, x, y, -1);
        EXPECT_NEAR(uv.x, k.u, 1e-4f) << k.a << " " << k.b;
        EXPECT_NEAR(uv.y, k.v, 1e-4f) << k.a << " " << k.b;
    }
}

TEST_F(MapOverlayTest, NewLayerTextureKeepsTheModel) {
    HMapOverlay h = Circle(3, {0, 0x02});
    Render(0);
    MapOverlay *o = MapOvlTestObject(h);
    const HGrMaterial before = o->material;
    const uint32_t red = 0xFFFF0000;
    HGrTexture t = GrTextureCreateSolid(&red);
    // The id is read while the handle is open. The test then closes its handle, so the later id
    // check also shows that the layer holds the texture by itself.
    const uint32_t id = GrTextureGetId(t);
    MapOverlaySetLayerTexture(h, 1, t);
    HandleClose(HandleToRec(t));
    EXPECT_NE(o->material, before);
    EXPECT_EQ(GrTextureGetId(o->layers[1].texture), id);
    EXPECT_NE(o->flags & MAP_OVERLAY_REBUILD, 0u);
    EXPECT_EQ(Render(0).size(), 1u);
}

TEST_F(MapOverlayTest, DestroyingAMapWithAnOpenOverlayFails) {
    Circle(2);
    // The manager asserts that its list is empty. The overlay of this process stays open, and
    // TearDown closes it as usual.
    EXPECT_DEATH(MapOverlayManagerDestroy(&m_map.map->overlays), "m_list.Head");
}

}  // namespace

namespace {

class MapOverlayPatchTest : public MapOverlayTest {
protected:
    void SetUp() override {
        MapOverlayTest::SetUp();
    }
    void TearDown() override {
        MapOverlayTest::TearDown();
    }
};

// The xy bounds of a patch's triangles, which lie on the level ground.
MapRect PatchBounds(HGrGeoset patch) {
    // Reading the vertices as three packed floats relies on the position-only format checked
    // below. The bounds start inside out, so a patch without vertices fails the callers'
    // containment tests.
    const GrGeosetData *data = IGrGeosetFromHandle(patch)->m_data;
    EXPECT_EQ(data->vertexFvf, GR_FVF_POSITION);
    EXPECT_EQ(data->vertexCount % 3, 0u);
    const float *v = reinterpret_cast<const float *>(data->vertices.Ptr());
    MapRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < data->vertexCount; ++i, v += 3) {
        EXPECT_EQ(v[2], 0.0f);
        r = MapRect{std::min(r.x0, v[0]), std::min(r.y0, v[1]), std::max(r.x1, v[0]), std::max(r.y1, v[1])};
    }
    return r;
}

TEST_F(MapOverlayPatchTest, DiscAndTurnedQuadGoToTheTerrain) {
    HMapOverlay disc = Circle(5);
    MapOverlaySetPosition(disc, MapPathPoint{100, 200, 0, 0}, 0, 1);
    const uint32_t flags = 0;
    HMapOverlay quad = MapOverlayCreateRect(MapRect{-4, -2, 4, 2}, 1, &m_texture, &flags);
    m_overlays.push_back(quad);
    MapOverlaySetPosition(quad, MapPathPoint{300, 400, 0, 0}, 0.6f, 0.8f);
    EXPECT_EQ(Render(0).size(), 2u);

    // The ground's cells under each shape: the disc's square, and the turned
    // quad's corners (a, b) at (x + c·a − s·b, y + s·a + c·b).
    const MapOverlay *d = MapOvlTestObject(disc), *q = MapOvlTestObject(quad);
    ASSERT_NE(d->geometry, nullptr);
    ASSERT_NE(q->geometry, nullptr);
    EXPECT_NE(d->checksum, 0u);
    const MapRect under = PatchBounds(d->geometry);
    // The patch is made of the ground's own triangles and may reach beyond the disc, so the test
    // asks for cover, not for equal bounds.
    EXPECT_TRUE(under.x0 <= 95 && under.y0 <= 195 && under.x1 >= 105 && under.y1 >= 205);
    const MapRect quadUnder = PatchBounds(q->geometry);
    // With sine 0.6 and cosine 0.8 the corner (4, 2) goes to 300 + 3.2 - 1.2 = 302 and 400 + 2.4 +
    // 1.6 = 404.
    for (const MathVec2 p : {MathVec2{298, 396}, {304.4f, 400.8f}, {302, 404}, {295.6f, 399.2f}})
        EXPECT_TRUE(p.x >= quadUnder.x0 && p.x <= quadUnder.x1 && p.y >= quadUnder.y0 && p.y <= quadUnder.y1)
            << p.x << "," << p.y;

    // The same ground again keeps the geoset.
    const HGrGeoset before = d->geometry;
    // Invalidation forces a rebuild, yet the geoset handle stays the same, unlike the model handle
    // in the earlier test.
    MapOverlayInvalidateAll(m_map.map);
    Render(0);
    EXPECT_EQ(d->geometry, before);
}

TEST_F(MapOverlayPatchTest, PropPlaneWithoutModelOrLayerBuildsNothing) {
    m_map.map->props = MapwPropsMake(MapRect{0, 0, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, {u"prop.mdl"}, {{}, {}});
    // Plane 2 is prop 1's layer, a prop without a model; plane 300 is none.
    const MapRect rect{0, 0, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
    MapTestPath planes;
    planes.planes = {MapTestPathPlane{0, rect}, MapTestPathPlane{1, rect}};
    const std::vector<uint8_t> data = MapTestPathBloated(rect, planes);
    const uint32_t guid[4] = {};
    m_map.map->path = PathLoad(guid, uint32_t(data.size()), data.data(), nullptr);
    ASSERT_NE(m_map.map->path, nullptr);
    HMapOverlay h = Circle(5);
    for (uint32_t plane : {2u, 300u}) {
        MapOverlaySetPosition(h, MapPathPoint{100, 200, plane, 0}, 0, 1);
        EXPECT_TRUE(Render(0).empty()) << plane;
    }
    EXPECT_EQ(MapOvlTestObject(h)->geometry, nullptr);
    PathDestroy(m_map.map->path);
    PropsDestroy(m_map.map->props);
    // Path and props are already destroyed, so the pointers are cleared before the map itself is
    // taken down.
    m_map.map->path = nullptr;
    m_map.map->props = nullptr;
}

}  // namespace
