/*
 * Checks the fireworks show from creation to the quads it writes. Tests either run whole frames
 * through EnvFireworksUpdate or drive one stage alone: a rocket made with new and stepped by hand,
 * or sparks added with chosen ages and colours and then moved or written out. Results are read
 * from the show's particle rows, its light object and the vertex, index and bound data of its row
 * sets. The fixture gives each test a property context and fixed seeds, keeps the shows it creates
 * and destroys them at the end. The live-event count is shared by all shows, so leftover events
 * would take places from later tests.
 */
#include "engine/map/environment/envfireworks.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr MathVec3 FOCUS = {3000, 3000, 0};
constexpr MathVec3 VIEW = {0.6f, 0.8f, 0};
// Long enough that no test waits it out. Floats near 1e9 are 64 apart, so taking a frame time off
// such a timer does not even change it.
constexpr float NEVER = 1e9f;

const CGrLight *Light(const CEnvFireworks *show) {
    return GrLightGetObject(show->light);
}

// The downcast is unchecked: it relies on the row sets being buffer dynasets, whose vertices,
// indices and bound the tests read directly.
CIGrDynasetBuffer *RowSet(const CEnvFireworks *show, uint32_t row) {
    return static_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(show->rowSets[row]));
}

// The match is exact, alpha included; a miss makes find return the end pointer.
bool InPalette(uint32_t palette, uint32_t argb) {
    const uint32_t *p = FireworkPalettes[palette];
    return std::find(p, p + FIREWORKS_PALETTE_SIZE, argb) != p + FIREWORKS_PALETTE_SIZE;
}

// Colour bytes are stored b, g, r, a, so bytes 28 64 C8 FF (hex) become 0xFFC86428.
uint32_t Argb(const FireworkParticle &p) {
    return uint32_t(p.color[3]) << 24 | uint32_t(p.color[2]) << 16 | uint32_t(p.color[1]) << 8 | p.color[0];
}

// Velocity, acceleration and lightFlag stay zero, so the spark keeps its place until a test sets
// them. The sizes are fixed at 100 and 500 so that expected quads can be worked out: a quarter
// through its life a spark measures 100 + 0.25 x 400 = 200.
FireworkParticle Particle(MathVec3 position, float age, float lifetime, uint32_t argb, float fadeIn, float hold) {
    FireworkParticle p{};
    p.position = position;
    p.age = age;
    p.lifetime = lifetime;
    p.startSize = 100;
    p.endSize = 500;
    p.color[0] = uint8_t(argb);
    p.color[1] = uint8_t(argb >> 8);
    p.color[2] = uint8_t(argb >> 16);
    p.color[3] = uint8_t(argb >> 24);
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Shows run in an interactive context of their own, whose generator and the
// program's rand the tests seed.
class FireworksTest : public ::testing::Test {
protected:
    // The context must be current before seeding, as RandomSeed is meant for that context's
    // generator.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        Seed(7);
    }
    // The shows go while their context is still current. The count is checked after that, when
    // each event should have been destroyed along with its show.
    void TearDown() override {
        for (CEnvFireworks *show : m_shows)
            FireworksDestroy(show);
        EXPECT_EQ(FireworksGetLiveEventCount(), 0u);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Both generators are set from one number; leaving either unseeded would let a run depend on
    // the tests before it.
    static void Seed(uint32_t seed) {
        RandomSeed(seed, seed * 3 + 1);
        RandSeed(seed);
    }
    // The show is remembered in m_shows, so TearDown destroys it and the test need not.
    CEnvFireworks *Create(uint32_t kind, const char16_t *sound = nullptr) {
        m_shows.push_back(FireworksCreate(u"fwflash.tga", u"fwspark.tga", u"fwtrail.tga", u"fwspark.tga", sound,
                                          kind));
        return m_shows.back();
    }
    // Only for shows made by Create and not yet destroyed: erase needs a found element. Taking the
    // show off the list keeps TearDown from destroying it a second time.
    void Destroy(CEnvFireworks *show) {
        m_shows.erase(std::find(m_shows.begin(), m_shows.end(), show));
        FireworksDestroy(show);
    }
    // No event fires by itself any more.
    static void Quiet(CEnvFireworks *show) {
        // Only new events are held back; those already alive carry on.
        std::fill(show->eventTimers, show->eventTimers + FIREWORKS_EVENT_KINDS, NEVER);
    }
    // Lists the events from the head on. The pointers do not own them and go stale once an update
    // or the show's destruction deletes an event.
    static std::vector<CFireworkEvent *> Events(const CEnvFireworks *show) {
        std::vector<CFireworkEvent *> out;
        for (CFireworkEvent *e = show->events.Head(); e; e = show->events.Next(e))
            out.push_back(e);
        return out;
    }

    PropContext *m_context = nullptr;
    std::vector<CEnvFireworks *> m_shows;
};

TEST_F(FireworksTest, CreateBuildsFourRowsOfOneModel) {
    CEnvFireworks *show = Create(0, u"fwshow.wav");
    EXPECT_NE(show->sound, nullptr);
    // Without a sound file the show holds no sound handle.
    EXPECT_EQ(Create(0)->sound, nullptr);
    const CIGrModel *model = IGrModelFromHandle(show->model);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->m_submodel.size(), FIREWORKS_ROWS);
    // Row 2, the rockets' trail, sorts at 9 while the burst and flash rows sort at 10.
    const uint32_t sorts[FIREWORKS_ROWS] = {10, 10, 9, 10};
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        const GrSubmodel &s = model->m_submodel[r];
        EXPECT_EQ(s.dynaset, IGrDynasetFromHandle(show->rowSets[r])) << r;
        EXPECT_EQ(s.dynaset->GetVertexFvf(), FIREWORKS_VERTEX_FVF);
        EXPECT_EQ(s.sortOrder, sorts[r]) << r;
        // All three bits of the mask must be set; other material flags are left open.
        EXPECT_EQ(s.materialFlags & 0x1C0u, 0x1C0u) << r;
    }
    const CGrLight *light = Light(show);
    EXPECT_EQ(light->m_type, 0u);
    // A fresh show has no spark with the light, so the light starts black, yet it already has a
    // direction.
    EXPECT_EQ(light->m_color[0] + light->m_color[1] + light->m_color[2], 0.0f);
    EXPECT_EQ(light->m_position[2], 1.0f);

    TArray<HGrModel> list;
    // Rendering appends the show's model to the caller's list, which is why the later call without
    // a show must leave the count at one.
    FireworksRender(show, &list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], show->model);
    // No show: nothing to update or draw.
    EnvFireworksUpdate(nullptr, 0.1f, FOCUS, VIEW);
    FireworksRender(nullptr, &list);
    EXPECT_EQ(list.Count(), 1u);
    // Vertices are written as structs into a buffer described by the format code, so both must
    // agree on the stride: 12 bytes of position, 4 of colour and 8 of texture coordinates make 24.
    EXPECT_EQ(sizeof(FireworkVertex), GrFvfGetVertexSize(FIREWORKS_VERTEX_FVF));
}

TEST_F(FireworksTest, FirstUpdateFiresEveryKind) {
    CEnvFireworks *show = Create(0);
    EnvFireworksUpdate(show, 1.0f / 30, FOCUS, VIEW);
    // The flash is spent at once; both rockets rise and drop a first trail spark.
    const std::vector<CFireworkEvent *> events = Events(show);
    // The two rockets are listed in the order of their event kinds.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(dynamic_cast<CFireworkRingRocket *>(events[0]), nullptr);
    EXPECT_NE(dynamic_cast<CFireworkSphereRocket *>(events[1]), nullptr);
    EXPECT_EQ(FireworksGetLiveEventCount(), 2u);
    // Ring bursts also land in row 0, so a count of one means the flash left its spark and no
    // rocket has burst yet. The flash found the light free and took it.
    ASSERT_EQ(show->rows[0].Count(), 1u);
    EXPECT_EQ(show->rows[0][0].lightFlag, 1u);
    EXPECT_EQ(Argb(show->rows[0][0]), 0xFFFFFFFFu);
    // One trail spark for each rocket: a frame of 1/30 s is longer than the 1/40 s between trail
    // sparks.
    EXPECT_EQ(show->rows[2].Count(), 2u);
    // Firing redraws a kind's timer, so none may be left below zero.
    for (float timer : show->eventTimers)
        EXPECT_GE(timer, 0.0f);
    // Flash timers lie in [0, 5), rocket timers in [0, 3).
    EXPECT_LT(show->eventTimers[0], 5.0f);
    EXPECT_LT(show->eventTimers[1], 3.0f);
    EXPECT_LT(show->eventTimers[2], 3.0f);
}

TEST_F(FireworksTest, SkyPointsAndDirectionsStayInTheirRanges) {
    for (int i = 0; i < 2000; ++i) {
        const MathVec3 p = FireworkRandomSkyPoint();
        // The horizontal distance is constant and the height is 14036 times the sine of the angle
        // e checked below, so the points lie on a cylinder rather than a sphere, with -z from
        // about 2738 to 13349.
        EXPECT_NEAR(std::hypot(p.x, p.y), 14036.0f, 0.5f);
        EXPECT_LE(p.y, 0.0f);  // azimuth in [-pi, 0)
        const float e = std::asin(-p.z / 14036.0f);
        EXPECT_GE(e, std::numbers::pi_v<float> / 16 - 1e-4f);
        EXPECT_LT(e, 2 * std::numbers::pi_v<float> / 5 + 1e-4f);
        const MathVec3 d = FireworkRandomDirection();
        for (float c : {d.x, d.y, d.z}) {
            EXPECT_GE(c, -1.0f);
            EXPECT_LT(c, 1.0f);
        }
        // A squared length of 0.01 is a length of 0.1. Shorter draws are replaced by (0, 0, -1),
        // which passes as well.
        EXPECT_GE(d.x * d.x + d.y * d.y + d.z * d.z, 0.01f);
    }
    // Three rands near 16384 make a vector too short to give a direction.
    std::vector<int> values;
    // Looks for a seed whose first three draws all fall within 900 of 16384. Each component is
    // then below 900 / 16384 = 0.055, so the squared length stays under 3 x 0.00302 = 0.0091, less
    // than the 0.01 limit.
    for (uint32_t seed = 0; values.empty() && seed < 1u << 20; ++seed) {
        RandSeed(seed);
        // The declarators are evaluated from left to right, so a, b and c are the draws in order.
        const int a = Rand(), b = Rand(), c = Rand();
        auto near = [](int v) { return std::abs(v - 16384) < 900; };
        if (near(a) && near(b) && near(c)) {
            values = {a, b, c};
            // Rewinds the generator, so the call after the loop draws these same three values. The
            // filled vector ends the search.
            RandSeed(seed);
        }
    }
    ASSERT_FALSE(values.empty());
    const MathVec3 d = FireworkRandomDirection();
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, -1.0f);
}

// Everything a frame leaves behind that a later frame or the picture depends on.
struct Snapshot {
    // The rows' raw bytes, row 0 to row 3, one after the other.
    std::vector<uint8_t> particles;
    std::vector<uint8_t> vertices;
    uint32_t events;
    float lightColor[3];
    float lightDirection[3];
    // Floats are compared by their bits, with no tolerance: the same seed must repeat the show
    // exactly.
    bool operator==(const Snapshot &o) const {
        return particles == o.particles && vertices == o.vertices && events == o.events &&
               std::memcmp(lightColor, o.lightColor, sizeof lightColor) == 0 &&
               std::memcmp(lightDirection, o.lightDirection, sizeof lightDirection) == 0;
    }
};

// Runs the show and records the state after each frame. The steps cycle through 0.02, 0.03, 0.04,
// 0.05 and 0.06 s, so five frames add up to 0.2 s. The event count covers every show, so runs to
// be compared must not share the process with another show's events.
std::vector<Snapshot> RunShow(CEnvFireworks *show, uint32_t frames) {
    std::vector<Snapshot> out;
    for (uint32_t f = 0; f < frames; ++f) {
        // A frame time that varies as a loaded machine's does.
        const float seconds = 0.02f + 0.01f * float(f % 5);
        EnvFireworksUpdate(show, seconds, FOCUS, VIEW);
        Snapshot s{};
        for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(show->rows[r].Ptr());
            s.particles.insert(s.particles.end(), bytes, bytes + show->rows[r].Bytes());
            const CIGrDynasetBuffer *set = RowSet(show, r);
            s.vertices.insert(s.vertices.end(), set->m_vertices.Ptr(), set->m_vertices.Term());
        }
        s.events = FireworksGetLiveEventCount();
        std::memcpy(s.lightColor, Light(show)->m_color, sizeof s.lightColor);
        // For this light m_position holds the direction, not a place.
        std::memcpy(s.lightDirection, Light(show)->m_position, sizeof s.lightDirection);
        out.push_back(std::move(s));
    }
    return out;
}

TEST_F(FireworksTest, SameSeedGivesTheSameShow) {
    constexpr uint32_t FRAMES = 300;  // about 9 s: many bursts, expiries and light changes
    Seed(11);
    CEnvFireworks *a = Create(0);
    const std::vector<Snapshot> first = RunShow(a, FRAMES);
    // The first show must be gone before the second run: its rockets would be counted in the
    // second run's snapshots and use up places under the common event limit.
    Destroy(a);
    Seed(11);
    CEnvFireworks *b = Create(0);
    const std::vector<Snapshot> second = RunShow(b, FRAMES);
    Destroy(b);
    ASSERT_EQ(first.size(), second.size());
    for (uint32_t f = 0; f < FRAMES; ++f)
        ASSERT_TRUE(first[f] == second[f]) << "frame " << f;

    Seed(12);
    CEnvFireworks *c = Create(0);
    const std::vector<Snapshot> other = RunShow(c, FRAMES);
    // Another seed need not change each single frame, so it is enough that more than half of them
    // differ.
    uint32_t differing = 0;
    for (uint32_t f = 0; f < FRAMES; ++f)
        differing += !(other[f] == first[f]);
    EXPECT_GT(differing, FRAMES / 2);
    // The show did burst and light up along the way.
    bool lit = false, burst = false;
    for (const Snapshot &s : first) {
        lit = lit || s.lightColor[0] + s.lightColor[1] + s.lightColor[2] > 0;
        // The rows together must hold more than 100 sparks in some frame, more than a single
        // sphere burst adds.
        burst = burst || s.particles.size() > 100 * sizeof(FireworkParticle);
    }
    EXPECT_TRUE(lit);
    EXPECT_TRUE(burst);
}

// Each frame asks for four rockets, two per show. Four frames give 16, the fifth has room for only
// three more, and later requests are refused. The twelve frames last 0.012 s in all, so no rocket
// bursts and frees a place meanwhile.
TEST_F(FireworksTest, AtMostNineteenEventsLiveOverEveryShow) {
    CEnvFireworks *a = Create(0);
    CEnvFireworks *b = Create(1);
    uint32_t most = 0;
    for (int f = 0; f < 12; ++f) {
        // Both rockets fire every frame; they live for a second of these.
        for (CEnvFireworks *show : {a, b}) {
            // Flashes are kept off, since they do not outlive the update that makes them. The
            // rocket timers must be zeroed again each frame because firing sets them to a new
            // random wait.
            show->eventTimers[0] = NEVER;
            show->eventTimers[1] = show->eventTimers[2] = 0;
        }
        EnvFireworksUpdate(a, 0.001f, FOCUS, VIEW);
        EnvFireworksUpdate(b, 0.001f, FOCUS, VIEW);
        const uint32_t live = FireworksGetLiveEventCount();
        EXPECT_LE(live, FIREWORKS_MAX_LIVE_EVENTS) << f;
        // The counter must agree with the lists, so a refused event may be neither counted nor
        // linked.
        EXPECT_EQ(live, Events(a).size() + Events(b).size());
        most = std::max(most, live);
    }
    // Shows that the limit is actually reached and not merely respected.
    EXPECT_EQ(most, FIREWORKS_MAX_LIVE_EVENTS);
    // A refused event leaves no trace; destroying a show gives its places back.
    Destroy(a);
    EXPECT_EQ(FireworksGetLiveEventCount(), Events(b).size());
}

TEST_F(FireworksTest, LightFollowsOneSparkAndGoesBlackWhenItExpires) {
    CEnvFireworks *show = Create(0);
    // Keeps flashes and bursts from taking the light before the test's own sparks.
    Quiet(show);
    const uint32_t red = 0xFFC00000, blue = 0xFF0000C0;
    // The light is granted when a spark is added. The red one finds it free; the blue one wants it
    // too but gets no flag, and that is never made up for later.
    FireworksAddParticle(show, 1, Particle({1000, 0, 0}, 0, 1.0f, red, 0, 0.5f), true);
    FireworksAddParticle(show, 1, Particle({0, 1000, 0}, 0, 3.0f, blue, 0, 0.5f), true);
    EXPECT_EQ(show->lightActive, 1u);
    EXPECT_EQ(show->rows[1][0].lightFlag, 1u);
    EXPECT_EQ(show->rows[1][1].lightFlag, 0u);

    // t = 0.25 in the hold: fade 1, colour bytes x 2.0 / 255, from the spark towards the origin.
    EnvFireworksUpdate(show, 0.25f, FOCUS, VIEW);
    const CGrLight *light = Light(show);
    // Light colours are ordered b, g, r, so the red byte 0xC0 ends up in element 2 as 192 x 2 /
    // 255, about 1.51.
    EXPECT_FLOAT_EQ(light->m_color[2], 0xC0 * 2.0f / 255);
    EXPECT_EQ(light->m_color[0], 0.0f);
    EXPECT_FLOAT_EQ(light->m_position[0], -1.0f);
    // t = 0.75: fade 0.5.
    EnvFireworksUpdate(show, 0.5f, FOCUS, VIEW);
    // The hold ended at 0.5, so the fade is 1 - (0.75 - 0.5) / (1 - 0.5) = 0.5 and the factor of 2
    // falls to 1.
    EXPECT_FLOAT_EQ(light->m_color[2], 0xC0 * 1.0f / 255);

    EnvFireworksUpdate(show, 0.5f, FOCUS, VIEW);  // the red spark expires
    ASSERT_EQ(show->rows[1].Count(), 1u);
    // The red spark's age is now 1.25, past its lifetime of 1. Its expiry must clear lightActive,
    // or no later spark could have the light.
    EXPECT_EQ(show->lightActive, 0u);
    EXPECT_EQ(light->m_color[0] + light->m_color[1] + light->m_color[2], 0.0f);
    EnvFireworksUpdate(show, 0.1f, FOCUS, VIEW);  // the blue one never takes it over
    EXPECT_EQ(light->m_color[0] + light->m_color[1] + light->m_color[2], 0.0f);

    // A new spark may take the freed light from any row. It sits above the origin, as z grows
    // downwards, so its light points along +z.
    FireworksAddParticle(show, 0, Particle({0, 0, -1000}, 0, 1.0f, blue, 0, 0.5f), true);
    EnvFireworksUpdate(show, 0.1f, FOCUS, VIEW);
    EXPECT_FLOAT_EQ(light->m_color[0], 0xC0 * 2.0f / 255);
    EXPECT_FLOAT_EQ(light->m_position[2], 1.0f);
}

TEST_F(FireworksTest, RocketBurstsOnceWhenItsAgeReachesOneSecond) {
    // burstStep is the index, from 0, of the Update call that must return false; steps after it
    // are not run.
    struct Case {
        std::vector<float> steps;
        uint32_t burstStep;
    };
    // Halves and quarters add up to exactly 1.0 in binary, so these cases tell a burst at an age
    // of 1 from one only beyond it. Steps of 0.3 give 0.9 after the third and 1.2 after the
    // fourth, index 3.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 1},           // reaches exactly 1.0
        {{0.25f, 0.25f, 0.25f, 0.25f}, 3},  // exactly, in quarters
        {{0.3f, 0.3f, 0.3f, 0.3f}, 3},      // passes 1.0
        {{1.5f}, 0},
    };
    CEnvFireworks *show = Create(0);
    Quiet(show);
    for (uint32_t sphere = 0; sphere < 2; ++sphere) {
        for (const Case &c : cases) {
            for (TArray<FireworkParticle> &row : show->rows)
                row.Clear();
            // Clear removes the spark holding the light without the expiry that would release it.
            // Unless the flag is reset by hand, the next burst's last spark would be refused the
            // light.
            show->lightActive = 0;
            // No frame update runs in this test, so nothing else deletes the rocket; the test owns
            // it and must do so.
            CFireworkRocket *rocket = sphere ? static_cast<CFireworkRocket *>(new CFireworkSphereRocket(show))
                                             : new CFireworkRingRocket(show);
            // A ring burst adds a flash, 59 sparks and a light carrier to row 0; a sphere burst
            // adds 99 sparks and a light carrier to row 1.
            const uint32_t row = sphere ? 1 : 0, sparks = sphere ? 100 : 61;
            EXPECT_EQ(rocket->m_start.x, rocket->m_end.x);
            EXPECT_EQ(rocket->m_start.z, 0.0f);
            uint32_t bursts = 0;
            for (uint32_t i = 0; i < c.steps.size(); ++i) {
                const uint32_t before = show->rows[row].Count();
                const bool alive = rocket->Update(c.steps[i]);
                // Trail sparks go to row 2, so this row grows only at the burst.
                bursts += show->rows[row].Count() != before;
                EXPECT_EQ(alive, i < c.burstStep) << sphere << " step " << i;
                if (!alive)
                    break;
            }
            EXPECT_EQ(bursts, 1u);
            ASSERT_EQ(show->rows[row].Count(), sparks);
            // The last spark of a burst is there for the light alone: it has no size and does not
            // move. It sits at the rocket's end point even when a step overshoots, as 1.5 does.
            const FireworkParticle &last = *show->rows[row].Top();
            EXPECT_EQ(last.velocity.x, 0.0f);
            EXPECT_EQ(last.velocity.y, 0.0f);
            EXPECT_EQ(last.velocity.z, 0.0f);
            EXPECT_EQ(last.startSize, 0.0f);
            EXPECT_EQ(last.endSize, 0.0f);
            EXPECT_EQ(last.lightFlag, 1u);
            EXPECT_EQ(last.position.z, rocket->m_end.z);
            delete rocket;
        }
    }
}

TEST_F(FireworksTest, RocketDropsATrailSparkEachFortiethOfASecond) {
    CEnvFireworks *show = Create(0);
    Quiet(show);
    auto *rocket = new CFireworkSphereRocket(show);
    // 1/256 is exact in binary, so the age reaches 1 at call 256 and Update ends the loop. The
    // limit of 400 only stops a rocket that never bursts.
    for (int i = 0; i < 400 && rocket->Update(1.0f / 256); ++i) {
    }
    delete rocket;
    // One spark each time the timer passes 1/40 s: every 7th frame of 1/256 s.
    const TArray<FireworkParticle> &trail = show->rows[2];
    // Six frames make 0.0234 s and seven 0.0273 s, and 256 / 7 gives 36 whole waits. The timer
    // starts again from zero after each spark; carrying the excess over would give about 40.
    EXPECT_EQ(trail.Count(), 36u);
    // Nothing ages the row here, so the sparks still stand in the order they were dropped. Expiry
    // would reorder them.
    for (uint32_t i = 0; i < trail.Count(); ++i) {
        EXPECT_EQ(Argb(trail[i]), 0x30FFFFFFu);
        EXPECT_EQ(trail[i].lifetime, 2.0f);
        EXPECT_EQ(trail[i].startSize, 100.0f);
        EXPECT_EQ(trail[i].endSize, 2000.0f);
        EXPECT_EQ(trail[i].lightFlag, 0u);
        if (i) {
            EXPECT_LT(trail[i].position.z, trail[i - 1].position.z);  // rising (z grows downwards)
        }
    }
}

TEST_F(FireworksTest, BurstColoursComeFromTheKindsPalette) {
    for (uint32_t kind = 0; kind < 2; ++kind) {
        CEnvFireworks *show = Create(kind);
        uint32_t coloured = 0;
        // 300 frames of 0.04 s make 12 s, time for many rockets to rise and burst.
        for (int f = 0; f < 300; ++f) {
            EnvFireworksUpdate(show, 0.04f, FOCUS, VIEW);
            for (uint32_t row = 0; row < 2; ++row)
                for (uint32_t i = 0; i < show->rows[row].Count(); ++i) {
                    // This is the stored colour, alpha included. Fading is applied only to the
                    // vertices, so a spark must match its palette at any age.
                    const uint32_t argb = Argb(show->rows[row][i]);
                    if (argb == 0xFFFFFFFF)
                        continue;  // flashes
                    ++coloured;
                    EXPECT_TRUE(InPalette(kind, argb)) << kind << " " << std::hex << argb;
                }
        }
        // Without burst sparks the loop above would check nothing.
        EXPECT_GT(coloured, 0u);
        Destroy(show);
    }
}

TEST_F(FireworksTest, RingSparksSpreadAcrossTheAxis) {
    CEnvFireworks *show = Create(0);
    Quiet(show);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        Seed(seed);
        show->rows[0].Clear();
        auto *rocket = new CFireworkRingRocket(show);
        // One step of a full second takes the rocket straight to its burst.
        rocket->Update(1.0f);
        delete rocket;
        ASSERT_EQ(show->rows[0].Count(), 61u);
        const FireworkParticle &flash = show->rows[0][0];
        EXPECT_EQ(Argb(flash), 0xFFFFFFFFu);
        EXPECT_EQ(flash.lifetime, 0.6f);
        EXPECT_GE(flash.fadeIn, 0.05f);
        EXPECT_LT(flash.fadeIn, 0.15f);
        EXPECT_LT(flash.hold, 0.6f);
        // The flash leaves the light to the burst's last spark.
        EXPECT_EQ(flash.lightFlag, 0u);
        // The sparks' velocities share one plane and one speed, tied to the flash's size.
        const MathVec3 v0 = show->rows[0][1].velocity;
        const float speed = std::sqrt(v0.x * v0.x + v0.y * v0.y + v0.z * v0.z);
        EXPECT_GE(speed, 1199.0f);
        EXPECT_LT(speed, 2501.0f);
        // The flash grows with the ring's speed: it ends at 4000 for a speed of 1200 and at 7500
        // for 2500.
        EXPECT_NEAR(flash.endSize, 5000 * (0.8f + 0.7f * (speed - 1200) / 1300), 1.0f);
        MathVec3 normal{};
        for (uint32_t i = 2; i < 60 && normal.x == 0 && normal.y == 0 && normal.z == 0; ++i) {
            const MathVec3 &v = show->rows[0][i].velocity;
            const MathVec3 n = {v0.y * v.z - v0.z * v.y, v0.z * v.x - v0.x * v.z, v0.x * v.y - v0.y * v.x};
            // The squared cross product is speed to the fourth times the squared sine of the angle
            // between the sparks. Asking for over 0.1 skips pairs within about 18 degrees of
            // parallel, whose normal would be too inexact for the plane check.
            if (n.x * n.x + n.y * n.y + n.z * n.z > 0.1f * speed * speed * speed * speed)
                MathNormalize3(&normal, n);
        }
        for (uint32_t i = 1; i < 60; ++i) {
            const MathVec3 &v = show->rows[0][i].velocity;
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), speed, speed * 1e-4f) << i;
            // The dot product over the speed is the sine of the angle out of the plane.
            EXPECT_NEAR((v.x * normal.x + v.y * normal.y + v.z * normal.z) / speed, 0.0f, 1e-3f) << i;
            EXPECT_EQ(show->rows[0][i].endSize, 500.0f);
        }
    }
}

TEST_F(FireworksTest, SphereSparksFlyOutAtOneSpeed) {
    CEnvFireworks *show = Create(0);
    Quiet(show);
    auto *rocket = new CFireworkSphereRocket(show);
    rocket->Update(1.0f);
    delete rocket;
    ASSERT_EQ(show->rows[1].Count(), 100u);
    MathVec3 sum{};
    // Stops before the last spark, the light carrier, whose velocity is zero.
    for (uint32_t i = 0; i + 1 < 100; ++i) {
        const MathVec3 &v = show->rows[1][i].velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2000.0f, 0.5f);
        EXPECT_EQ(show->rows[1][i].endSize, 1000.0f);
        sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
    }
    // Spread all round rather than along one direction.
    EXPECT_LT(std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z), 99 * 2000.0f * 0.5f);
}

TEST_F(FireworksTest, RowHoldsTheQuadsOfItsSparks) {
    CEnvFireworks *show = Create(0);
    // Sizes 100 to 500, lifetime 2: at age 0.5 (t = 0.25) the size is 200.
    FireworksAddParticle(show, 3, Particle({0, 0, 0}, 0.5f, 2.0f, 0xFF010203, 0, 1.0f), false);
    FireworksAddParticle(show, 3, Particle({100, 200, -300}, 0.5f, 2.0f, 0x80010203, 0.1f, 0.1f), false);
    constexpr float INF = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first corner sets both of its ends.
    MathVec3 lo{INF, INF, INF}, hi{-INF, -INF, -INF};
    // Looking along +x: right is -y and up is -z (z grows downwards).
    FireworksWriteRows(show, {1, 0, 0}, &lo, &hi);

    const CIGrDynasetBuffer *set = RowSet(show, 3);
    ASSERT_EQ(set->m_vertexCount, 8u);
    ASSERT_EQ(set->m_index.Count(), 12u);
    // Each quad is two triangles, 0 1 3 and 3 1 2, sharing the edge from 1 to 3; the second
    // spark's indices are the same plus 4.
    const uint16_t indices[12] = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(set->m_index[i], indices[i]) << i;
    // Skips the first spark's four vertices.
    const auto *v = reinterpret_cast<const FireworkVertex *>(set->m_vertices.Ptr()) + 4;
    // The size is the full width of the quad, so corners lie 100 either side of the centre, going
    // round from the upper left as the viewer sees it.
    const float corners[4][3] = {{100, 300, -400}, {100, 100, -400}, {100, 100, -200}, {100, 300, -200}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // t = 0.25 is past fadeIn + hold = 0.2: fade = 1 - 0.05 / 0.8, floor(239.06) = 239, 239 x 0x80 / 255 = 119.
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v[c].position[k], corners[c][k]) << c << "," << k;
        EXPECT_EQ(v[c].uv[0], uv[c][0]);
        EXPECT_EQ(v[c].uv[1], uv[c][1]);
        EXPECT_EQ(v[c].color, 119u << 24 | 0x010203u) << c;
    }
    // The first spark is held all its life: full alpha.
    EXPECT_EQ(reinterpret_cast<const FireworkVertex *>(set->m_vertices.Ptr())[0].color, 0xFF010203u);
    // Bounds take the whole quads in; every row set gets them.
    EXPECT_FLOAT_EQ(lo.y, -100.0f);
    EXPECT_FLOAT_EQ(hi.z, 100.0f);
    EXPECT_FLOAT_EQ(lo.z, -400.0f);
    // Rows 0 to 2 are empty and still get the common box: z from -400 to 100 has its centre at
    // -150 and a half extent of 250. Their buffers must be unlocked too.
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        const GrBound &b = RowSet(show, r)->m_bound;
        EXPECT_FLOAT_EQ(b.m_center.z, -150.0f) << r;
        EXPECT_FLOAT_EQ(b.m_boxExtent.z, 250.0f) << r;
        EXPECT_EQ(RowSet(show, r)->m_verticesLocked, 0u);
        EXPECT_EQ(RowSet(show, r)->m_indicesLocked, 0u);
    }
}

TEST_F(FireworksTest, SparkAlphaFollowsFadeInHoldAndFadeOut) {
    struct Case {
        float t, fadeIn, hold;
        uint8_t alpha;  // of the spark's colour
        uint32_t want;
    };
    // Life is split at fadeIn and at fadeIn + hold. At 0.7 the fade is 1 - (0.7 - 0.4) / 0.6 =
    // 0.5. The fade is rounded down to a byte before it scales the spark's alpha, and the product
    // is rounded down again. With fadeIn 0 at t = 0, dividing t by fadeIn would be 0 / 0, so the
    // hold has to win there.
    const Case cases[] = {
        {0.05f, 0.1f, 0.3f, 255, 127},  // fading in: floor(0.5 x 255)
        {0.0f, 0.1f, 0.3f, 255, 0},
        {0.0f, 0.0f, 0.3f, 255, 255},  // no fade-in: held from the start
        {0.2f, 0.1f, 0.3f, 0x30, 0x30},
        {0.7f, 0.1f, 0.3f, 255, 127},   // half way out: floor(127.5)
        {1.0f, 0.1f, 0.3f, 255, 0},     // the end of its life
        {0.7f, 0.1f, 0.3f, 0x30, 23},   // 127 x 48 / 255
    };
    CEnvFireworks *show = Create(0);
    for (const Case &c : cases) {
        // Leaves the case's spark alone in the row, so vertex 0 belongs to it.
        show->rows[3].Clear();
        FireworksAddParticle(show, 3, Particle({0, 0, 0}, c.t * 2.0f, 2.0f, uint32_t(c.alpha) << 24, c.fadeIn, c.hold),
                             false);
        MathVec3 lo{}, hi{};
        FireworksWriteRows(show, VIEW, &lo, &hi);
        const auto *v = reinterpret_cast<const FireworkVertex *>(RowSet(show, 3)->m_vertices.Ptr());
        EXPECT_EQ(v[0].color >> 24, c.want) << c.t << " " << c.fadeIn;
    }
}

TEST_F(FireworksTest, ExpiredSparkMakesRoomWithTheRowsLast) {
    CEnvFireworks *show = Create(0);
    FireworksAddParticle(show, 2, Particle({1, 0, 0}, 0, 1.0f, 0xFF000001, 0.1f, 0.3f), false);
    FireworksAddParticle(show, 2, Particle({2, 0, 0}, 0, 0.5f, 0xFF000002, 0.1f, 0.3f), false);
    FireworksAddParticle(show, 2, Particle({3, 0, 0}, 0, 1.0f, 0xFF000003, 0.1f, 0.3f), false);
    show->rows[2][2].velocity = {10, 0, 0};
    show->rows[2][2].acceleration = {0, 0, 4};
    constexpr float INF = std::numeric_limits<float>::infinity();
    MathVec3 lo{INF, INF, INF}, hi{-INF, -INF, -INF};
    // The middle spark reaches 0.75 of its 0.5 s and goes. The last one takes its slot and must
    // still be aged and moved in this same pass, exactly once.
    FireworksUpdateParticles(show, 0.75f, &lo, &hi);
    ASSERT_EQ(show->rows[2].Count(), 2u);
    // The blue byte tells the sparks apart: the third is now at index 1.
    EXPECT_EQ(show->rows[2][1].color[0], 3u);
    // x + t v, z + t^2 a / 2, v + t a.
    EXPECT_FLOAT_EQ(show->rows[2][1].position.x, 3 + 7.5f);
    EXPECT_FLOAT_EQ(show->rows[2][1].position.z, 0.75f * 0.75f * 2);
    EXPECT_FLOAT_EQ(show->rows[2][1].velocity.z, 3.0f);
    EXPECT_FLOAT_EQ(lo.x, 1.0f);
    EXPECT_FLOAT_EQ(hi.x, 10.5f);
    // At exactly its lifetime a spark still lives.
    FireworksUpdateParticles(show, 0.25f, &lo, &hi);
    EXPECT_EQ(show->rows[2].Count(), 2u);
}

}  // namespace
