#include "engine/map/pathengine/peapi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Without the library every wrapper is empty: loads succeed without a mesh
// and the queries answer as off the mesh.
TEST(PathEngine, WithoutTheLibraryEveryQueryIsOffTheMesh) {
    const std::vector<uint8_t> mesh(64, 0x5A);
    PathEngineWrapper *made[] = {PathEngineCreate(), PathEngineLoad(0, nullptr),
                                 PathEngineLoad(uint32_t(mesh.size()), mesh.data())};
    for (PathEngineWrapper *w : made) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(PathEngineHasMesh(w));
        float altitude = 7;
        EXPECT_FALSE(PathEngineAltitude(w, 10, 20, &altitude));
        EXPECT_EQ(altitude, 0.0f);
        MapPathPoint points[4];
        uint32_t count = 9;
        PathEngineFindPath(w, MapPoint{0, 0, 0}, MapPoint{100, 0, 0}, true, 4, &count, points);
        EXPECT_EQ(count, 0u);
        count = 9;
        PathEngineMove(w, MapPoint{0, 0, 0}, MathVec2{100, 0}, false, 4, &count, points);
        EXPECT_EQ(count, 0u);
        PathEngineDestroy(w);
    }
    EXPECT_FALSE(PathEngineHasMesh(nullptr));
    PathEngineDestroy(nullptr);
}

}  // namespace
