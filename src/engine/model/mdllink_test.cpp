/*
 * Checks linking, action point queries and opacity on models that the fixture writes to files and
 * opens through handles. The tests act mostly through the handle calls, then read the flags,
 * counts, link lists and log lines behind them. The parent model carries KEY twice and OTHER_KEY
 * once, so the first-match rule and the refusals show in which point has a list. New models start
 * at opacity 255, which the opacity and material tests rely on.
 */
#include "engine/model/testsupport/mdlupdtest.h"

#include "base/rtl/rtlmath.h"

namespace {

constexpr uint32_t KEY = 0x1234;
constexpr uint32_t OTHER_KEY = 0x5678;
constexpr uint32_t FRAMING_KEY = 0x64B0B3FA;

class MdlLinkTest : public MdlUpdTest {
protected:
    // A parent whose first and third action points share KEY.
    HModel Parent(uint32_t id = 0x4001) {
        MdlExpSkeleton s;
        s.actionPoints = {{KEY, {1, 0, 0}}, {OTHER_KEY, {2, 0, 0}}, {KEY, {3, 0, 0}}, {FRAMING_KEY, {4, 0, 0}}};
        // The third cylinder's radius, 55, differs from the 36 of the other two, so the framing
        // test can tell which one was read.
        s.cylinders = {{0, 36, 72, 0}, {1, 36, 72, 0}, {2, 55, 72, 0}};
        return Create(Write(id, MdlUpdQuad(), s));
    }
    HModel Child(uint32_t id = 0x4002) { return Create(Write(id, MdlUpdQuad(), {})); }
    // Dereferences the point's list, so it may be used only after a link to that point was
    // accepted; the list outlives the unlink.
    static const std::vector<CModel *> &Links(HModel parent, uint32_t point) {
        return *Of(parent)->m_actionPoints[point].links;
    }
};

TEST_F(MdlLinkTest, LinkUsesTheFirstPointOfTheKey) {
    HModel p = Parent(), c = Child();
    ModelLink(p, KEY, c, 0);
    ASSERT_NE(Of(p)->m_actionPoints[0].links, nullptr);
    EXPECT_EQ(Links(p, 0), std::vector<CModel *>{Of(c)});
    EXPECT_EQ(Of(p)->m_actionPoints[2].links, nullptr);
    EXPECT_EQ(Of(p)->m_linkCount, 1u);
    EXPECT_TRUE(Of(c)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(Of(p)->m_flags & MODEL_FLAG_DIRTY);

    // A key no point has, a second link of a linked model: no change.
    HModel d = Child(0x4003);
    MdlTestLogLines(log);  // what the creations logged
    ModelLink(p, 0x9999, d, 0);
    EXPECT_FALSE(Of(d)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(MdlTestLogLines(log).empty());
    ModelLink(p, OTHER_KEY, c, 0);
    const std::vector<std::string> lines = MdlTestLogLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ModelLink(): Trying to link model that is already linked"), std::string::npos);
    EXPECT_EQ(Of(p)->m_actionPoints[1].links, nullptr);

    // Wrong key or wrong parent: no change; the first point's key unlinks.
    ModelUnlink(p, OTHER_KEY, c);
    ModelUnlink(d, KEY, c);
    EXPECT_EQ(Links(p, 0).size(), 1u);
    ModelUnlink(p, KEY, c);
    EXPECT_TRUE(Links(p, 0).empty());
    EXPECT_EQ(Of(p)->m_linkCount, 0u);
    EXPECT_FALSE(Of(c)->m_flags & MODEL_FLAG_LINKED);
}

TEST_F(MdlLinkTest, HandlesAreChecked) {
    // The threadsafe style runs the test binary anew for each death check rather than going on in
    // a plain fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HModel p = Parent();
    EXPECT_DEATH(ModelLink(p, KEY, nullptr, 0), "iLink");
    // The parent handle is resolved before the link's, so the null parent is what gets reported.
    EXPECT_DEATH(ModelUnlink(nullptr, KEY, p), "iModel");
}

TEST_F(MdlLinkTest, TheLinkKeepsTheModelAliveUntilUnlinked) {
    HModel p = Parent(), c = Child();
    ModelLink(p, KEY, c, 0x4);
    Close(c);
    EXPECT_EQ(ModelGetLiveCount(), 2u) << "closing the only handle leaves the linked model";
    // The handle is gone, so the pointer comes from the parent's list and goes to the internal
    // unlink; it dangles once that call returns.
    CModel *linked = Links(p, 0)[0];
    EXPECT_TRUE(linked->m_flags & MODEL_FLAG_LINK_ALWAYS_UPDATE);
    ModelUnlinkInternal(Of(p), KEY, linked);
    EXPECT_EQ(ModelGetLiveCount(), 1u) << "unlinking drops the last reference";

    // An unlinked model keeps the bit of link flag 4; the parent's end
    // releases what is still linked.
    HModel d = Child(0x4003), e = Child(0x4004);
    ModelLink(p, KEY, d, 0x4 | 0x8);
    ModelUnlink(p, KEY, d);
    EXPECT_TRUE(Of(d)->m_flags & MODEL_FLAG_LINK_ALWAYS_UPDATE);
    EXPECT_FALSE(Of(d)->m_flags & MODEL_FLAG_LINK_PLACED);
    ModelLink(p, KEY, e, 0);
    Close(e);
    Close(p);
    // The one left is d, unlinked and still held by its open handle; p and e are gone.
    EXPECT_EQ(ModelGetLiveCount(), 1u);
}

TEST_F(MdlLinkTest, OneShotLinkOfAFileWithoutGeometryIsRefused) {
    HModel p = Parent();
    char16_t missing[3];
    BuildArchiveFilePath(0x4777, missing);
    // Nothing was written under this id in the test, so the model exists but has no geometry, the
    // case that bit 0x1 refuses.
    HModel broken = Create(missing);
    ModelLink(p, KEY, broken, 0x1);
    const std::vector<std::string> lines = MdlTestLogLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("invalid model file cannot be linked"), std::string::npos) << lines.back();
    EXPECT_FALSE(Of(broken)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Of(p)->m_linkCount, 0u);
}

TEST_F(MdlLinkTest, ActionPointsBeforeAndAfterPosing) {
    const float at[3] = {7, 8, 9};
    MdlExpSkeleton s;
    s.actionPoints = {{KEY, {1, 0, 0}}, {OTHER_KEY, {2, 0, 0}}, {KEY, {3, 0, 0}}};
    HModel h = Create(Write(0x4005, MdlUpdQuad(), s), MODEL_CREATE_NO_FADE_IN, at);
    TArray<MathVec3> positions(4), directions(4);
    ModelGetActionPoints(h, KEY, &positions, &directions);
    // The model is at (7, 8, 9) and not posed, so the file's offsets 1 and 3 play no part yet.
    ASSERT_EQ(positions.Count(), 2u) << "the model's place once per matching point";
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(positions[i].x, 7.0f);
        EXPECT_EQ(positions[i].z, 9.0f);
        EXPECT_EQ(directions[i].y, 1.0f);
    }
    CModel *m = Of(h);
    // Sets the posed state by hand and gives each KEY point its own x, so the results show both
    // the source and the order.
    m->m_flags |= MODEL_FLAG_POSED;
    m->m_actionPoints[0].position[0] = 100;
    m->m_actionPoints[2].position[0] = 300;
    // The query appends, so without this the count would be 4.
    positions.Clear();
    ModelGetActionPoints(h, KEY, &positions, nullptr);
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_EQ(positions[0].x, 100.0f);
    EXPECT_EQ(positions[1].x, 300.0f);

    TArray<uint32_t> keys(4);
    ModelGetActionPointKeys(h, &keys);
    ASSERT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[0], KEY);
    EXPECT_EQ(keys[1], OTHER_KEY);
    EXPECT_EQ(keys[2], KEY);
}

TEST_F(MdlLinkTest, FramingSphereOnlyForWhichTwo) {
    HModel p = Parent();
    float centre[3] = {-1, -1, -1}, radius = -1;
    EXPECT_EQ(ModelGetFramingSphere(p, 1, centre, &radius), 0u);
    EXPECT_EQ(radius, -1.0f);
    EXPECT_EQ(ModelGetFramingSphere(p, 2, centre, &radius), 1u);
    EXPECT_EQ(radius, 55.0f);
    EXPECT_EQ(centre[0], 0.0f) << "not posed yet: the model's position";

    // Several points with the key: nothing.
    MdlExpSkeleton s;
    s.actionPoints = {{FRAMING_KEY, {}}, {FRAMING_KEY, {}}};
    HModel two = Create(Write(0x4006, MdlUpdQuad(), s));
    radius = -1;
    EXPECT_EQ(ModelGetFramingSphere(two, 2, centre, &radius), 0u);
    EXPECT_EQ(radius, -1.0f);
}

TEST_F(MdlLinkTest, OpacityReachesModelsThatFollowIt) {
    HModel p = Parent(), follower = Child(0x4002), own = Child(0x4003);
    ModelSetOpacity(p, 0x1FF);
    EXPECT_EQ(Of(p)->m_targetOpacity, 255u) << "only the low byte";
    ModelSetOpacity(p, 128);
    // Linked after the parent went to 128, so the follower has to pick the value up at link time,
    // not from a later change.
    ModelLink(p, KEY, follower, 0);
    ModelLink(p, KEY, own, 0x2);
    EXPECT_EQ(Of(follower)->m_targetOpacity, 128u);
    EXPECT_EQ(Of(own)->m_targetOpacity, 255u);
    ModelSetOpacity(p, 64);
    EXPECT_EQ(Of(follower)->m_targetOpacity, 64u);
    EXPECT_EQ(Of(own)->m_targetOpacity, 255u);
    EXPECT_EQ(Of(p)->m_appliedOpacity, 255u) << "the update brings the applied value";
    EXPECT_TRUE(Of(p)->m_flags & MODEL_FLAG_PUSH_COLORS);
}

TEST_F(MdlLinkTest, TranslucentMaterialsWhenLeavingFullOpacity) {
    HModel h = Child();
    CModel *m = Of(h);
    auto material = [&] { return Gr(h)->m_submodel[0].material; };
    CIGrMaterial *opaque = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    CIGrMaterial *translucent = IGrMaterialFromHandle(m->m_iTranslucentMtls->mtls[0]);
    ASSERT_NE(opaque, translucent);
    EXPECT_EQ(material(), opaque);
    // Going from 255 to 254 leaves full opacity and selects materials again; the steps to 200 and
    // 100 stay below it and keep the translucent set.
    ModelApplyOpacity(m, 254, 0);
    EXPECT_EQ(material(), translucent);
    EXPECT_EQ(m->m_appliedOpacity, 254u);
    ModelApplyOpacity(m, 200, 0);
    ModelApplyOpacity(m, 100, 0);
    EXPECT_EQ(material(), translucent);
    ModelApplyOpacity(m, 255, 0);
    EXPECT_EQ(material(), opaque);
    // An effect that owns the colour keeps the opaque set.
    m->m_flags |= MODEL_FLAG_EFFECT_COLOR;
    // This leaves 255 once more, so selection does run and it is the flag that keeps the result
    // opaque.
    ModelApplyOpacity(m, 254, 0);
    EXPECT_EQ(material(), opaque);
}

}  // namespace
