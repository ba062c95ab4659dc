#include "agentview/avproj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "agentview/avsound.h"
#include "agentview/avstreak.h"
#include "agentview/testsupport/avtestsound.h"
#include "agentview/testsupport/avtestterrain.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t SHOT_FILE = 0x7640;
constexpr uint32_t TRAIL_FILE = 0x7641;
constexpr uint32_t STREAK_KEY = 0x5D820664;
constexpr float GROUND = -100.0f;
const std::u16string IMPACT = u"\x7643\x0107";

class AvProjTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        m_sound.Start();
        m_sound.Put(IMPACT.c_str());
        AvTestChar shot;
        shot.sounds = {{AvModelSoundKey(PROJECTILE_IMPACT_SOUND), IMPACT}};
        m_shot = Loaded(SHOT_FILE, shot);
        AvTestChar trail;
        trail.actionPoints = {{STREAK_KEY, {0, 0, -5}}, {STREAK_KEY, {0, 0, 5}}};
        m_trail = Loaded(TRAIL_FILE, trail);
        AvTestOpenTerrain(2000, 2000);
    }
    void TearDown() override {
        ProjectileShutdown();
        StreakShutdown();
        m_sound.Stop();
        AvCharModelTest::TearDown();
    }
    static std::u16string Loaded(uint32_t fileId, const AvTestChar &c) {
        const std::u16string path = AvTestPutChar(fileId, c);
        while (!ModelPreload(path.c_str()))
            ExeFileTaskDrain();
        return path;
    }
    // Height of the arc above the start at horizontal distance d.
    static float ArcHeight(const AvProjectile *p, float d) {
        const float v = std::hypot(p->velocity[0], p->velocity[1]);
        const float t = d / v;
        return t * (p->gravity * t + p->vz);
    }

    AvTestSound m_sound;
    std::u16string m_shot, m_trail;
};

TEST_F(AvProjTest, RefusedShots) {
    const float start[3] = {1000, 1000, GROUND - 50};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        float end[3];
        float seconds;
    } cases[] = {
        {"no time", {1500, 1000, GROUND}, 0},
        {"time not a number", {1500, 1000, GROUND}, std::numeric_limits<float>::quiet_NaN()},
        {"10 apart", {1006, 1008, GROUND}, 1},
        {"6000 apart", {7000, 1000, GROUND}, 1},
        {"just over 5000", {6000.01f, 1000, GROUND}, 1},
        {"same place", {1000, 1000, GROUND}, 1},  // moved by (1, 1, 1): too near
        {"at infinity", {inf, 1000, GROUND}, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProjectileCreate(m_shot.c_str(), start, c.end, c.seconds, 0), nullptr) << c.name;
    }
    EXPECT_EQ(ProjectileGetCount(), 0u);
    // 12 and 5000 apart fly.
    const float near[3] = {1012, 1000, GROUND}, far[3] = {6000, 1000, GROUND};
    EXPECT_NE(ProjectileCreate(m_shot.c_str(), start, near, 1, 0), nullptr);
    EXPECT_NE(ProjectileCreate(m_shot.c_str(), start, far, 1, 0), nullptr);
    EXPECT_EQ(ProjectileGetCount(), 2u);
}

// Over flat ground the arc keeps gravity 720 and ends at the end point; over
// a hill between the ends it bends harder to clear the hilltop's profile
// point, unless the flight is too short to raise it.
TEST_F(AvProjTest, ArcsClearTheTerrain) {
    const float start[3] = {1000, 1000, GROUND - 50};
    const float end[3] = {3000, 1000, GROUND - 24};
    AvProjectile *flat = ProjectileCreate(m_shot.c_str(), start, end, 2, 0);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->gravity, PROJECTILE_GRAVITY);
    EXPECT_FLOAT_EQ(flat->vz, 26.0f / 2 - 2 * PROJECTILE_GRAVITY);
    EXPECT_NEAR(std::hypot(flat->velocity[0], flat->velocity[1]), 1000.0f, 0.01f);
    float landed[3];
    ProjectileGetPosition(flat, 2, landed);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(landed[i], end[i], 0.01f) << i;
    ProjectileShutdown();

    // A hill 600 high, 400 units either side of x = 2000.
    MapTestReloadDefault();
    MapTestShapeTerrain([](float x, float) { return GROUND - 600 * std::max(0.0f, 1 - std::fabs(x - 2000) / 400); });
    AvTestOpenTerrain(2000, 1000);
    TArray<MathVec3> profile;
    ASSERT_TRUE(MapGetTerrainLine({start[0], start[1], start[2]}, {end[0], end[1], end[2]}, &profile));
    float top = 0;
    for (uint32_t i = 0; i < profile.Count(); ++i)
        top = std::min(top, profile[i].z);
    EXPECT_LT(top, GROUND - 500);
    AvProjectile *hill = ProjectileCreate(m_shot.c_str(), start, end, 1, 0);
    ASSERT_NE(hill, nullptr);
    EXPECT_GT(hill->gravity, PROJECTILE_GRAVITY);
    // On or above every profile point (heights grow downwards), through the
    // top.
    float closest = HUGE_VALF;
    for (uint32_t i = 1; i + 1 < profile.Count(); ++i) {
        const float d = std::hypot(profile[i].x - start[0], profile[i].y - start[1]);
        const float h = profile[i].z - start[2];
        EXPECT_LE(ArcHeight(hill, d), h + 0.05f) << d;
        closest = std::min(closest, std::fabs(ArcHeight(hill, d) - h));
    }
    EXPECT_LT(closest, 0.05f);
    ProjectileGetPosition(hill, 1, landed);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(landed[i], end[i], 0.05f) << i;
    // 0.2 s: through the hill.
    AvProjectile *quick = ProjectileCreate(m_shot.c_str(), start, end, 0.2f, 0);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->gravity, PROJECTILE_GRAVITY);
}

// The model flies along its velocity, or against it with flag bit 0, its up
// side turned to the sky.
TEST_F(AvProjTest, FacesAlongItsPathOrBackwards) {
    const float start[3] = {1000, 1000, GROUND - 50};
    const float end[3] = {1600, 1800, GROUND};
    AvProjectile *ahead = ProjectileCreate(m_shot.c_str(), start, end, 1, 0);
    AvProjectile *back = ProjectileCreate(m_shot.c_str(), start, end, 1, PROJECTILE_FLAG_BACKWARDS);
    ASSERT_NE(ahead, nullptr);
    ASSERT_NE(back, nullptr);
    TArray<HGrModel> models;
    ProjectileUpdateAll(0.25f, &models);
    EXPECT_EQ(models.Count(), 2u);
    models.Free();
    const float t = 0.25f;
    float velocity[3] = {ahead->velocity[0], ahead->velocity[1], ahead->vz + 2 * ahead->gravity * t};
    const float len = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    float at[3];
    ProjectileGetPosition(ahead, t, at);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ahead->forward[i], velocity[i] / len, 1e-5f) << i;
        EXPECT_NEAR(back->forward[i], -velocity[i] / len, 1e-5f) << i;
        EXPECT_FLOAT_EQ(ahead->position[i], at[i]) << i;
    }
    const float dot = ahead->up[0] * ahead->forward[0] + ahead->up[1] * ahead->forward[1] + ahead->up[2] * ahead->forward[2];
    EXPECT_NEAR(dot, 0, 1e-5f);
    EXPECT_LT(ahead->up[2], 0);
    EXPECT_LT(back->up[2], 0);
}

// Landing plays the model's impact at the end of the arc, unless the frame
// ran a second or more past it; the record is reused by the next shot.
TEST_F(AvProjTest, LandingIsHeardUnlessLate) {
    const float start[3] = {1000, 1000, GROUND - 50};
    const float end[3] = {1400, 1000, GROUND - 24};
    struct Case {
        float steps[2];
        bool heard;
    } cases[] = {{{0.3f, 0.3f}, true}, {{0.1f, 1.39f}, true}, {{0.1f, 1.41f}, false}, {{1.6f, 0}, false}};
    AvProjectile *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps[0] << " + " << c.steps[1]);
        AvProjectile *p = ProjectileCreate(m_shot.c_str(), start, end, 0.5f, 0);
        ASSERT_NE(p, nullptr);
        if (previous) {
            EXPECT_EQ(p, previous);
        }
        previous = p;
        m_sound.Take();
        for (float step : c.steps)
            if (step > 0)
                ProjectileUpdateAll(step, nullptr);
        EXPECT_EQ(ProjectileGetCount(), 0u);
        const std::vector<AvTestPlayed> played = m_sound.Take();
        ASSERT_EQ(played.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_EQ(played[0].file, AvTestSound::Name(IMPACT.c_str()));
            EXPECT_NEAR(played[0].position.x, end[0], 0.01f);
            EXPECT_NEAR(played[0].position.y, end[1], 0.01f);
            EXPECT_NEAR(played[0].position.z, end[2], 0.01f);
        }
    }
}

// The streak starts with the first update for the flight left; a flight of
// a minute or more (server data) gets none, and says so.
TEST_F(AvProjTest, StreakForTheFlightLeft) {
    const float start[3] = {1000, 1000, GROUND - 50};
    const float end[3] = {3000, 1000, GROUND};
    AvProjectile *shot = ProjectileCreate(m_trail.c_str(), start, end, 2, 0);
    ASSERT_NE(shot, nullptr);
    // An unknown class (gadget data) is logged and leaves none set.
    Logged(u"");
    ProjectileSetStreak(shot, STREAK_CLASSES);
    EXPECT_TRUE(Logged(u"streak class"));
    EXPECT_EQ(shot->streakClass, 0u);
    ProjectileSetStreak(shot, 3);
    ProjectileUpdateAll(0.5f, nullptr);
    ASSERT_EQ(StreakGetCount(), 1u);
    EXPECT_FLOAT_EQ(StreakGetFirst()->m_createRate, float(StreakGetFirst()->m_record.segmentCount) / 1.5f);
    ProjectileUpdateAll(0.5f, nullptr);
    EXPECT_EQ(StreakGetCount(), 1u);  // one streak only
    StreakShutdown();

    // A minute or more cannot hold an arc (it would climb faster than 5000
    // units a second): no projectile and no streak.
    for (float seconds : {60.0f, 75.0f}) {
        EXPECT_EQ(ProjectileCreate(m_trail.c_str(), start, end, seconds, 0), nullptr) << seconds;
    }
    EXPECT_EQ(StreakGetCount(), 0u);
    // Should a record's flight still read a minute, its streak is refused
    // with a log line and the shot flies on.
    AvProjectile *slow = ProjectileCreate(m_trail.c_str(), start, end, 2, 0);
    ASSERT_NE(slow, nullptr);
    ProjectileSetStreak(slow, 3);
    slow->seconds = 60.5f;
    Logged(u"");
    ProjectileUpdateAll(0.25f, nullptr);
    EXPECT_EQ(StreakGetCount(), 0u);
    EXPECT_TRUE(Logged(u"too long"));
    EXPECT_EQ(ProjectileGetCount(), 2u);  // with the first, still in flight
}
}  // namespace
