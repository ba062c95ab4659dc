/*
 * Checks the shell services by their visible results: broadcasts caught by a recorder, table
 * lookups in both directions, window anchors, and the raw vertices of a textured quad. Tests that
 * need frames or broadcasts use the frame fixture, while the pure calculations run without it.
 * Out-of-range ids are expected to stop the program with the text of the failed assertion.
 */
#include "ui/uiservices.h"

#include <string>
#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/testsupport/frfixture.h"
#include "base/services/url.h"
#include "engine/gr/grgeo.h"

namespace {

class UiServicesTest : public FrameTest {};

// Reads the captured bytes as a C string, so the recorder must have been told to keep enough bytes
// to include the terminating zero.
std::string Payload(const FrameTestNotice &n) {
    return std::string(reinterpret_cast<const char *>(n.bytes.data()));
}

TEST_F(UiServicesTest, UrlIdsAreOneTo51) {
    UrlSetLanguage(0);
    FrameTestRecorder recorder({UI_MSG_LAUNCH_URL}, 1);
    // The first and the last valid id; the death checks below use the values just outside them.
    UiLaunchUrlId(1);
    UiLaunchUrlId(URL_NUM_IDS - 1);
    EXPECT_EQ(recorder.Ids(), (std::vector<uint32_t>{UI_MSG_LAUNCH_URL, UI_MSG_LAUNCH_URL}));
    EXPECT_DEATH(UiLaunchUrlId(0), "urlId != URL_ID_NONE");
    EXPECT_DEATH(UiLaunchUrlId(52), "urlId < URL_IDS");
    // The pattern is a regular expression, so the brackets are escaped to match literally.
    EXPECT_DEATH(UiLaunchUrl(""), "url\\[0\\]");
}

TEST_F(UiServicesTest, WideUrlIsBroadcastAsUtf8) {
    const std::string utf8 = "http://wiki.example.test/Caf\xC3\xA9_\xE2\x82\xAC";
    // The accented letter takes 2 bytes and the currency sign 3. The extra byte captures the
    // terminator that Payload relies on.
    FrameTestRecorder recorder({UI_MSG_LAUNCH_URL}, utf8.size() + 1);
    UiLaunchUrlW(u"http://wiki.example.test/Caf\u00E9_\u20AC");
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(Payload(recorder.notices[0]), utf8);
    EXPECT_TRUE(UiUrlIsWiki(utf8.c_str()));
    // The word is there but no dot follows it, so this is not taken for a wiki address.
    EXPECT_FALSE(UiUrlIsWiki("http://example.test/wiki"));
}

TEST(UiServices, TerritoryTextIds) {
    // Covers every accepted value plus the neighbours -1 and 7, which must both give the fallback
    // text.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 2576}, {1, 2580}, {2, 2578},   {3, 2581},      {4, 2579},
                                                  {5, 2577}, {6, 2577}, {-2, 2575}, {7, 100298}, {-1, 100298}};
    for (const auto &[territory, textId] : cases)
        EXPECT_EQ(UiTerritoryGetTextId(territory), textId) << territory;
}

TEST(UiServices, UnlockTypesAndFeatures) {
    // Both features of a two-feature unlock lead back to the same type, as 2 and 44 do for type 3.
    // Feature 0 must give 5, although 0 also fills the empty second column of the table.
    const std::pair<uint32_t, uint32_t> features[] = {{2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2},
                                                      {5, 0}, {36, 1}, {0, 5}, {1, 5}, {46, 5}};
    for (const auto &[feature, type] : features)
        EXPECT_EQ(UiAccountFeatureGetUnlockType(feature), type) << feature;
    const uint32_t texts[] = {2076, 78987, 2077, 2074, 2075};
    for (uint32_t type = 0; type < 5; ++type)
        EXPECT_EQ(UiAccountUnlockGetTextId(type), texts[type]);
    EXPECT_DEATH(UiAccountUnlockGetTextId(UI_UNLOCK_NONE), "unlockType");
    EXPECT_DEATH(UiAccountUnlockGetAvailCount(UI_UNLOCK_NONE), "unlockType");
}

TEST(UiServices, AnchorsFollowTheNearerEdgeUnlessCentred) {
    struct Case {
        FramePoint pos;
        FrameSize size;
        int32_t noCentre;
        uint32_t anchors;
    };
    // With this parent, the window at (10, 690) is 10 from the left and 10 from the top, as 690 +
    // 100 is 790 of 800. The one at (880, 5) ends at 980, 20 from the right.
    const FrameSize parent{1000, 800};
    const Case cases[] = {
        {{450, 350}, {100, 100}, 0, 0},                                        // centred both ways
        {{450, 350}, {100, 100}, 1, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},        // tie: left, bottom
        {{10, 690}, {100, 100}, 0, UI_ANCHOR_LEFT | UI_ANCHOR_TOP},
        {{880, 5}, {100, 100}, 0, UI_ANCHOR_RIGHT | UI_ANCHOR_BOTTOM},
        {{440, 5}, {100, 100}, 0, UI_ANCHOR_BOTTOM},                            // centred across only
        {{-20, 350}, {100, 100}, 0, UI_ANCHOR_LEFT},                           // off the left edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiPlacementGetAnchors(c.pos, c.size, parent, c.noCentre), c.anchors)
            << c.pos.x << "," << c.pos.y << " " << c.noCentre;
}

TEST_F(UiServicesTest, HighlightWithNeitherFlagAddsNothing) {
    const FrameId f = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    const FrameRect rect{0, 0, 10, 10};
    // Starts null so that the check below can show the handle was not touched.
    HGrModel model = nullptr;
    EXPECT_EQ(UiArtSetHighlight(f, &rect, 1, 0, 0, &model), 0);
    EXPECT_EQ(model, nullptr);
    const HGrModel *models = nullptr;
    EXPECT_EQ(FrameContentGetModels(f, 1, &models), 0u);
    FrameDestroy(f);
}

TEST(UiServices, QuadCornersAndTextureSetsShareTheirOrder) {
    // The second set covers only part of its texture, from (0.25, 0.5) to (0.75, 0.75), so a
    // mix-up of the sets, or of u and v, shows in the numbers.
    const FramePoint extents[2] = {{1, 1}, {0.5f, 0.25f}};
    const FramePoint origins[2] = {{0, 0}, {0.25f, 0.5f}};
    HGrGeoset geoset = UiArtBuildQuad({64, 32}, 2, extents, origins);
    ASSERT_TRUE(geoset);
    const GrGeosetData *data = IGrGeosetFromHandle(geoset)->m_data;
    ASSERT_EQ(data->vertexCount, 4u);
    // Three position floats make 12 bytes and each texture set adds 8, so the stride is 28 bytes,
    // the 7 floats per row compared below.
    ASSERT_EQ(data->stride, 12u + 2 * 8);
    ASSERT_EQ(data->indices.Count(), 6u);
    // Each row is x, y, z, then u and v of the first set, then u and v of the second.
    const float expect[4][7] = {
        {0, 32, 0, 0, 0, 0.25f, 0.5f},
        {64, 32, 0, 1, 0, 0.75f, 0.5f},
        {0, 0, 0, 0, 1, 0.25f, 0.75f},
        {64, 0, 0, 1, 1, 0.75f, 0.75f},
    };
    const auto *v = reinterpret_cast<const float *>(data->vertices.Ptr());
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ(v[i * 7 + k], expect[i][k]) << i << ":" << k;
    }
    // UiArtBuildQuad hands its geoset to the caller, so the test closes it.
    HandleClose(HandleToRec(geoset));
}

}  // namespace
