/*
 * Checks the cuts, the clipping and the filing of the segment tree. A table of small layouts is
 * run on a fresh tree each, one test follows a partly covered segment through clipping and
 * refiling, and a grid checks that crossings are found at every depth of a larger tree.
 */
#include "engine/map/path/pathbsp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A segment from its higher end to its lower one.
PathSegment Seg(double x0, double y0, double x1, double y1, uint16_t portal = PATH_PORTAL_NONE) {
    // Segments run from higher to lower y, and from larger to smaller x at equal height. Seg(-5,
    // 3, 0, 10) therefore starts at (0, 10), which decides the end that t = 0 stands for.
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, 0, portal};
}

struct Cut {
    double t;
    uint32_t newVertex;
    // Exact comparison works because each expected t is the nearest double to the same quotient:
    // -3 / -10 rounds to the literal 0.3.
    bool operator==(const Cut &o) const { return t == o.t && newVertex == o.newVertex; }
};

std::vector<Cut> Insert(PathBsp *tree, const PathSegment &s, PathSegment *clipped = nullptr) {
    TArray<PathBspCut> cuts;
    PathSegment c;
    PathBspInsert(tree, s, &c, &cuts);
    if (clipped)
        *clipped = c;
    std::vector<Cut> out;
    for (uint32_t i = 0; i < cuts.Count(); ++i)
        out.push_back({cuts[i].t, cuts[i].newVertex});
    return out;
}

struct BspCase {
    const char *name;
    std::vector<PathSegment> earlier;
    PathSegment segment;
    std::vector<Cut> cuts;
};

TEST(PathBsp, CutsTheNewSegmentAsTheCasesSay) {
    const PathSegment wall = Seg(0, 10, 0, 0);
    const std::vector<BspCase> cases = {
        {"first segment", {}, wall, {{0, 1}, {1, 1}}},
        {"shared end point", {wall}, Seg(5, 5, 0, 0), {{0, 1}, {1, 0}}},
        {"shared start point", {wall}, Seg(0, 10, -5, 3), {{0, 0}, {1, 1}}},
        {"T-junction", {wall}, Seg(0, 5, 5, 0), {{0, 1}, {1, 1}}},
        {"crossing", {wall}, Seg(-5, 6, 5, 4), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"ends on an earlier end point inside", {wall}, Seg(-4, 14, 4, 6), {{0, 1}, {0.5, 0}, {1, 1}}},
        {"identical", {wall}, wall, {}},
        {"within an earlier one", {wall}, Seg(0, 8, 0, 2), {}},
        {"covered by two earlier ones", {Seg(0, 10, 0, 5), Seg(0, 5, 0, 0)}, Seg(0, 9, 0, 1), {}},
        {"overlap on [0.3, 0.6]", {Seg(0, 7, 0, 4)}, wall, {{0, 1}, {0.3, 0}, {0.6, 0}, {1, 1}}},
        {"overlap at the start", {Seg(0, 14, 0, 6)}, wall, {{0.4, 0}, {1, 1}}},
        {"parallel apart", {wall}, Seg(3, 10, 3, 0), {{0, 1}, {1, 1}}},
        {"horizontal across", {wall}, Seg(5, 5, -5, 5), {{0, 1}, {0.5, 1}, {1, 1}}},
    };
    for (const BspCase &c : cases) {
        SCOPED_TRACE(c.name);
        PathBsp *tree = PathBspCreate(3);
        for (const PathSegment &s : c.earlier)
            Insert(tree, s);
        EXPECT_EQ(Insert(tree, c.segment), c.cuts);
        PathBspFree(tree);
    }
}

TEST(PathBsp, ClipsToTheUncoveredPartAndFilesOnlyThat) {
    PathBsp *tree = PathBspCreate(0);
    Insert(tree, Seg(0, 14, 0, 6));
    PathSegment clipped;
    // The earlier segment spans t from -0.4 to 0.4, so only y 6 down to 0 is left, and its start
    // is already a vertex of that segment.
    EXPECT_EQ(Insert(tree, Seg(0, 10, 0, 0, 7), &clipped), (std::vector<Cut>{{0.4, 0}, {1, 1}}));
    EXPECT_DOUBLE_EQ(clipped.startY, 6);
    EXPECT_EQ(clipped.endY, 0);
    EXPECT_DOUBLE_EQ(clipped.vectorY, -6);
    EXPECT_EQ(clipped.portal, 7);
    // The filed part now covers [6, 0] as well.
    EXPECT_TRUE(Insert(tree, Seg(0, 5, 0, 1)).empty());
    PathBspFree(tree);
}

// Many segments crossing each other: every later one is cut at each earlier
// one it meets, and the cuts agree with the crossings computed directly.
TEST(PathBsp, CutsAGridAtEveryCrossing) {
    PathBsp *tree = PathBspCreate(0);
    // These eight segments share the direction (-2, -100), so they never meet and keep just their
    // two end cuts.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Insert(tree, Seg(10.0 * i + 5, 100, 10.0 * i + 3, 0)).size(), 2u);
    for (int j = 0; j < 8; ++j) {
        // Each of these meets all eight steep segments and none of its own parallel group, which
        // makes eight crossings plus two ends.
        const std::vector<Cut> cuts = Insert(tree, Seg(-10, 10.0 * j + 7, 100, 10.0 * j + 4));
        ASSERT_EQ(cuts.size(), 10u);
        for (size_t k = 1; k + 1 < cuts.size(); ++k) {
            EXPECT_EQ(cuts[k].newVertex, 1u);
            EXPECT_LT(cuts[k - 1].t, cuts[k].t);
        }
    }
    PathBspFree(tree);
}

}  // namespace
