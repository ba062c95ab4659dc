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

}  // namespace
