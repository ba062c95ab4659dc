// The world map screen drawn on the OpenGL back-end: each location tag's
// picture stands at its location, wherever the close view shows it; the
// sample world's map shows its land under the places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlbits.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datapack.h"
#include "ksdata/datashell.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/map/maptag.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/worldmap.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr uint32_t SCREEN_W = UI_PIXEL_TEST_WIDTH, SCREEN_H = UI_PIXEL_TEST_HEIGHT;
constexpr float MAP_W = SCREEN_W / 2, MAP_H = SCREEN_H / 2;
constexpr uint32_t HERE = 5;
constexpr uint32_t CLEAR = 0xFF000000;
// World 0 without tile pictures: the tags stand over the cleared screen.
const char16_t *const NO_TILES[12] = {};
const ConstWorldOverride BARE_WORLD = {{0, 4, 3, 1, 1, 512, 1, 1, 0, 0, 2048, 1536},
                                       {{12, NO_TILES}, {1, NO_TILES}, {1, NO_TILES}}};

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

class WorldMapPixelTest : public UiPixelTestBase {
protected:
    // The frames and the character client go inside the frame system's context.
    void TearDown() override {
        if (m_client) {
            InContext([this] {
                for (FrameId f : m_made)
                    if (FrameIsValid(f))
                        FrameDestroy(f);
                m_client.reset();
            });
            m_made.clear();
        }
        UiPixelTestBase::TearDown();
    }
    void ReleaseServices() override {
        ConstMissionUseTable(nullptr);
        ConstWorldUseData(0, nullptr);
    }
    std::vector<ConstMission> missions;
    std::unique_ptr<CharCliTestWorld> m_client;
};

TEST_F(WorldMapPixelTest, TagsStandAtTheirLocations) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    struct Place {
        uint32_t mission, type, list;
        int32_t x, y;
    } places[] = {{100, 10, 12, 900, 650}, {101, 1, 11, 1150, 900}};
    missions.assign(MISSIONS, ConstMission{});
    for (ConstMission &m : missions) {
        m.world = 8;
        m.successor = MISSIONS;
        m.locationBit = MISSION_LOCATION_BIT_NONE;
    }
    missions[HERE].world = 0;
    missions[HERE].mapRectAlt = {900, 700, 1000, 800};
    for (const Place &p : places) {
        ConstMission &m = missions[p.mission];
        m.world = 0;
        m.type = p.type;
        m.mapX = p.x;
        m.mapY = p.y;
    }
    ConstMissionUseTable(missions.data());
    ConstWorldUseData(0, &BARE_WORLD);
    FrameId screen = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        m_client = std::make_unique<CharCliTestWorld>(PropContextGet());
        for (const Place &p : places)
            CharCliMissionBits4()->BitArraySetBit(p.mission);
        MissionCliContextGet()->missionId = HERE;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        WorldMapResetLastPosition();
        // Half the screen's size keeps the software GL's work small.
        screen = FrameCreate(FrameGetRoot(), FRAME_STYLE_POPUP, 133, WorldMapProc, 0, nullptr);
        m_made.push_back(screen);
        FrameSetRect(screen, {0, 0}, {MAP_W, MAP_H});
        // Tags are built as the screen takes its size, with the character
        // client of this context.
        FrameLayoutAll();
        FrameLayoutUpdate();
    });
    ASSERT_TRUE(screen);
    Render();
    float visible[4] = {};
    InContext([&] {
        const CWorldMap *w = WorldMapGet(screen);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->state, uint32_t(WORLD_MAP_STATE_CLOSE));
        std::copy(w->view.visible, w->view.visible + 4, visible);
    });
    // The close view: one map unit a pixel, the world's centre in the middle.
    ASSERT_FLOAT_EQ(visible[0], 1024 - MAP_W / 2);
    ASSERT_FLOAT_EQ(visible[1], 768 - MAP_H / 2);
    for (const Place &p : places) {
        SCOPED_TRACE(p.mission);
        const uint32_t want = DataShellWorldMapTagColour(LOCATION_IMAGE_LIST_TABLE[p.list].artFile, 0);
        // Map y grows down from the screen's top edge, MAP_H above the bottom.
        const int x = p.x - int(visible[0]), y = int(SCREEN_H - MAP_H) + p.y - int(visible[1]);
        const uint32_t got = At(x, y);
        EXPECT_TRUE(Near(got, want)) << std::hex << got << " want " << want;
        // Nothing of it a little further than its picture reaches.
        EXPECT_FALSE(Near(At(x + 60, y), want));
        EXPECT_FALSE(Near(At(x, y - 60), want));
    }
}

// The sample world's map as the client holds it after the outpost's files
// arrived, opened on the outpost with the built-in tables: the close view
// shows the parchment of that world, with the outpost's mark, its map's
// grass and lake, the mere and the road where the map has them.
TEST_F(WorldMapPixelTest, SampleWorldShowsItsLandAroundTheOutpost) {
    // The files go into the packed copy as the download stores them.
    std::vector<DataFile> files;
    for (DemoWorldFile &f : DemoWorldMapFiles())
        files.push_back({f.first, std::move(f.second)});
    UiTestSetDefaultArchive(nullptr);
    ArchiveClose(m_archive);
    m_archive = nullptr;
    DataPackResult packed;
    std::string error;
    ASSERT_TRUE(DataPack(m_dir + "/Ks.dat", files, &packed, &error)) << error;
    char16_t path[600];
    ASSERT_TRUE(OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600));
    m_archive = ArchiveOpen(path, FILE_OPEN_READ, nullptr, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    UiTestSetDefaultArchive(m_archive);
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const ConstMission &outpost = ConstMissionGetClientData(DEMO_WORLD_MAP);
    FrameId screen = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        m_client = std::make_unique<CharCliTestWorld>(PropContextGet());
        MissionCliContextGet()->missionId = DEMO_WORLD_MAP;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        WorldMapResetLastPosition();
        screen = FrameCreate(FrameGetRoot(), FRAME_STYLE_POPUP, 133, WorldMapProc, outpost.world, nullptr);
        m_made.push_back(screen);
        FrameSetRect(screen, {0, 0}, {MAP_W, MAP_H});
        FrameLayoutAll();
        FrameLayoutUpdate();
    });
    ASSERT_TRUE(screen);
    Render();
    float visible[4] = {};
    InContext([&] {
        const CWorldMap *w = WorldMapGet(screen);
        ASSERT_NE(w, nullptr);
        std::copy(w->view.visible, w->view.visible + 4, visible);
    });
    const auto screenAt = [&](float mx, float my) {
        return At(int(mx - visible[0]), int(SCREEN_H - MAP_H) + int(my - visible[1]));
    };
    const float ox = float(outpost.mapX), oy = float(outpost.mapY);
    struct Probe {
        const char *what;
        float x, y;
    } probes[] = {
        {"the outpost's mark", ox, oy},
        {"the outpost map's grass", ox, oy + 10},
        {"the outpost map's lake", ox + 19.8f, oy - 19.8f},
        {"the mere", ox + 80, oy - 80},
        {"the road to the landing", ox - 30, oy + 45},
    };
    std::set<uint32_t> wanted;
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(p.x > visible[0] && p.x < visible[2] && p.y > visible[1] && p.y < visible[3]);
        const uint32_t want = DemoWorldMapParchmentColour(p.x, p.y), got = screenAt(p.x, p.y);
        EXPECT_TRUE(Near(got, want)) << std::hex << got << " want " << want;
        wanted.insert(want);
    }
    // Not one colour: land, water, road and mark apart.
    EXPECT_EQ(wanted.size(), std::size(probes));
}

}  // namespace
