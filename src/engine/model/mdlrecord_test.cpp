/*
 * Follows file records through use, release, parking, sweep and destruction under a clock that
 * moves only when a test moves it. Most tests make a cached geometry with one instance, release
 * it, advance the time and then ask the cache or the unused list what is left. Both of those are
 * shared by the whole process, so each test must leave its records destroyed or parked for the
 * teardown to flush. The later tests cover what a record gives back when it goes: parents, lineage
 * members, and graphics handles.
 */
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include "base/os/exe/exetime.h"
#include "base/rtl/rtltime.h"

namespace {

uint32_t s_ms = 5000;
uint32_t TestTick() {
    return s_ms;
}
// Only the tick function is supplied. The clock is installed by address, so it has to outlive
// every test that uses it.
const ExeClock s_clock{TestTick, nullptr, nullptr, nullptr};

class MdlRecordTest : public testing::Test {
protected:
    void SetUp() override {
        s_ms = 5000;
        ExeTimeSetClock(&s_clock);
    }
    void TearDown() override {
        // The flush has to come first, since parked records are still in the cache. A count above
        // 0 afterwards means that a test left behind a cached record that was not parked, which
        // the next test could then find by name.
        ModelFileFlushUnused();
        EXPECT_EQ(ModelFileCacheCount(), 0u);
        ExeTimeSetClock(nullptr);
    }
    static void Advance(uint32_t ms) { s_ms += ms; }
    // A cached record of the name with one instance.
    static CModelGeometry *Used(const char16_t *name) {
        // Allocation leaves the instance count at 0 and the cache untouched. After these calls the
        // count is 1, so a single release parks or destroys the record.
        CModelGeometry *g = ModelGeometryAlloc(name);
        ModelFileCacheAdd(g);
        ModelFileAddInstance(g);
        return g;
    }
    static bool Cached(const char16_t *name) { return ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, name) != nullptr; }
};

TEST_F(MdlRecordTest, NewRecordsAreEmptyAndUnlinked) {
    CModelGeometry *g = ModelGeometryAlloc(u"a.mdl");
    CModelSkeleton *s = ModelSkeletonAlloc(u"a.mdl");
    EXPECT_EQ(g->m_kind, MDL_FILE_KIND_GEOMETRY);
    EXPECT_EQ(s->m_kind, MDL_FILE_KIND_SKELETON);
    EXPECT_EQ(g->m_fileName, u"a.mdl");
    EXPECT_EQ(g->m_instanceCount + s->m_instanceCount, 0u);
    EXPECT_TRUE(g->m_lMtls.empty());
    for (const MdlCylinder &c : s->m_cylinders) {
        EXPECT_EQ(c.radius, 36.0f);
        EXPECT_EQ(c.top, 72.0f);
        EXPECT_EQ(c.bottom, 0.0f);
    }
    EXPECT_FALSE(ModelFileIsUnused(g));
    EXPECT_EQ(s->m_parent, nullptr);
    // These records were never cached or parked, so both unlinking steps return early and only the
    // memory goes.
    ModelFileDestroy(g);
    ModelFileDestroy(s);
}

// The sweep destroys a record only once its expiry lies strictly before now,
// compared by signed difference so that it holds across the clock's wrap.
TEST_F(MdlRecordTest, ReleasedRecordSurvivesOneSecond) {
    const struct {
        const char *name;
        uint32_t offset;  // 0: fixed at the first reading
        uint32_t start;
    } cases[] = {{"plain", 0, 5000}, {"across the clock's wrap", 1, 0xFFFFFF00u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExeTimeSetOffset(c.offset);
        s_ms = c.start;
        CModelGeometry *g = Used(u"a.mdl");
        ModelFileRelease(g, 0);
        EXPECT_TRUE(ModelFileIsUnused(g));
        EXPECT_EQ(g->m_instanceCount, 0u);
        // A release at T sets the expiry to T + 1000. Here the difference is 0 and the record
        // stays; one more millisecond makes it 1 and the record goes. In the second case the tick
        // passes from 0xFFFFFF00 to 0x2E8, where a plain comparison of the two times would go
        // wrong.
        Advance(1000);
        ModelFileSweepUnused();
        EXPECT_TRUE(Cached(u"a.mdl"));
        Advance(1);
        ModelFileSweepUnused();
        EXPECT_FALSE(Cached(u"a.mdl"));
        EXPECT_EQ(ModelFileUnusedCount(), 0u);
    }
    // The offset outlives the test, and SetUp does not reset it.
    ExeTimeSetOffset(0);
}

TEST_F(MdlRecordTest, SweepTakesRecordsInReleaseOrder) {
    // Sweep time after the first release -> records left.
    const struct {
        uint32_t at;
        bool first, second;
    } cases[] = {{1000, true, true}, {1001, false, true}, {1010, false, true}, {1011, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        const uint32_t start = s_ms;
        ModelFileRelease(Used(u"first"), 0);
        Advance(10);
        ModelFileRelease(Used(u"second"), 0);
        // The expiries are start + 1000 and start + 1010. At 1001 the first record is 1 ms overdue
        // and goes, while the second has 9 ms left and ends the sweep; at 1010 its difference is
        // 0, so it still stays.
        s_ms = start + c.at;
        ModelFileSweepUnused();
        EXPECT_EQ(Cached(u"first"), c.first);
        EXPECT_EQ(Cached(u"second"), c.second);
        ModelFileFlushUnused();
    }
}

TEST_F(MdlRecordTest, NewInstanceTakesRecordOffUnusedList) {
    CModelGeometry *g = Used(u"a.mdl");
    ModelFileRelease(g, 0);
    // Taking an instance unlinks the record from the unused list. If it stayed there, the sweep
    // below would destroy a record in use.
    ModelFileAddInstance(g);
    EXPECT_FALSE(ModelFileIsUnused(g));
    EXPECT_EQ(g->m_instanceCount, 1u);
    Advance(5000);
    ModelFileSweepUnused();
    EXPECT_TRUE(Cached(u"a.mdl"));
    // A second release parks it anew.
    ModelFileRelease(g, 0);
    EXPECT_EQ(ModelFileUnusedCount(), 1u);
}

TEST_F(MdlRecordTest, ReleaseWithDestroyNowDestroysAtOnce) {
    CModelGeometry *g = Used(u"a.mdl");
    ModelFileAddInstance(g);
    // The count falls from 2 to 1, and the release returns before it looks at the destroy flag.
    ModelFileRelease(g, 1);
    EXPECT_TRUE(Cached(u"a.mdl"));  // one instance left
    ModelFileRelease(g, 1);
    EXPECT_FALSE(Cached(u"a.mdl"));
    EXPECT_EQ(ModelFileUnusedCount(), 0u);
}

TEST_F(MdlRecordTest, FlushDestroysWhatEverExpiry) {
    ModelFileRelease(Used(u"a"), 0);
    ModelFileRelease(Used(u"b"), 0);
    CModelGeometry *kept = Used(u"c");
    // No time has passed, so neither parked record has expired; the flush ignores that. The third
    // has an instance and is not on the list.
    ModelFileFlushUnused();
    EXPECT_FALSE(Cached(u"a"));
    EXPECT_FALSE(Cached(u"b"));
    EXPECT_TRUE(Cached(u"c"));
    ModelFileRelease(kept, 1);
}

TEST_F(MdlRecordTest, CacheIgnoresLetterCaseButNotKind) {
    CModelGeometry *g = Used(u"Art\\Tree.MDL");
    CModelSkeleton *s = ModelSkeletonAlloc(u"art\\tree.mdl");
    // The hash ignores case, so both records land in the same cache slot and only the kind tells
    // them apart.
    ModelFileCacheAdd(s);
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, u"ART\\tree.mdl"), g);
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, u"Art\\Tree.MDL"), s);
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, u"art\\tree.mdx"), nullptr);
    EXPECT_EQ(ModelFileCacheCount(), 2u);
    ModelFileRelease(g, 1);
    // This record has no instance, and a release would fail its assertion on the count, so it is
    // destroyed directly.
    ModelFileDestroy(s);
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, u"art\\tree.mdl"), nullptr);
}

// A private copy holds its parent and its own lineage copies; a copy that
// reads its parent's lineage holds none of it.
TEST_F(MdlRecordTest, SkeletonCopyReleasesParentAndOwnLineage) {
    CModelSkeleton *parent = ModelSkeletonAlloc(u"m");
    CModelSkeleton *member = ModelSkeletonAlloc(u"anim");
    ModelFileCacheAdd(parent);
    ModelFileCacheAdd(member);
    ModelFileAddInstance(member);
    parent->m_lineage = {member};

    CModelSkeleton *memberCopy = ModelSkeletonAlloc(u"anim");
    memberCopy->m_parent = member;
    // The member now counts two instances, one for the parent's lineage and one for its private
    // copy.
    ModelFileAddInstance(member);
    CModelSkeleton *copy = ModelSkeletonAlloc(u"m");
    copy->m_parent = parent;
    ModelFileAddInstance(parent);
    copy->m_lineage = {memberCopy};
    ModelFileAddInstance(memberCopy);
    CModelSkeleton *plainCopy = ModelSkeletonAlloc(u"m");  // lineage read through the parent
    plainCopy->m_parent = parent;
    ModelFileAddInstance(parent);

    // This copy has no lineage of its own, so its teardown releases just the parent, from 2 to 1.
    ModelFileDestroy(plainCopy);
    EXPECT_EQ(parent->m_instanceCount, 1u);
    EXPECT_EQ(member->m_instanceCount, 2u);
    // Teardown releases the lineage before the parent, so the member's copy is parked ahead of the
    // parent.
    ModelFileDestroy(copy);
    // The member's copy and the parent wait their second.
    EXPECT_TRUE(ModelFileIsUnused(memberCopy));
    EXPECT_TRUE(ModelFileIsUnused(parent));
    EXPECT_EQ(ModelFileUnusedCount(), 2u);
    EXPECT_EQ(member->m_instanceCount, 2u);
    Advance(1000);
    ModelFileSweepUnused();
    EXPECT_TRUE(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, u"m"));
    Advance(1);
    // The member's copy goes first and takes the member from 2 to 1, then the parent's lineage
    // takes it to 0. The member is parked during this same sweep with a fresh expiry, which ends
    // the loop.
    ModelFileSweepUnused();
    // Both destructions release the member, which waits in turn.
    EXPECT_FALSE(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, u"m"));
    EXPECT_TRUE(ModelFileIsUnused(member));
}

// Handles of the graphics core are closed with the geometry; closing one
// runs its object's destructor.
struct Counted : CHandleObject {
    ~Counted() override { ++s_closed; }
    static inline int s_closed = 0;
};

// Wraps a Counted in whichever handle type a field needs. It can be closed like any handle, but
// there is no texture or geoset behind it to use.
template <class H>
H NewHandle() {
    return HandleFromRec<H>(HandleCreate(new Counted, "test", HandleKey("tst "), nullptr, nullptr));
}

TEST_F(MdlRecordTest, GeometryTeardownClosesTexturesAndSets) {
    Counted::s_closed = 0;
    CModelGeometry *g = Used(u"a.mdl");
    g->m_baseTexs = {NewHandle<HGrTexture>(), nullptr, NewHandle<HGrTexture>()};
    g->m_slotTexs[0] = NewHandle<HGrTexture>();
    g->m_slotTexs[5] = NewHandle<HGrTexture>();
    g->m_slotTexs2[3] = NewHandle<HGrTexture>();
    g->m_mipViewTexs = {NewHandle<HGrTexture>()};
    g->m_geosets = {NewHandle<HGrGeoset>()};
    for (int i = 0; i < 2; ++i) {
        // The geometry owns these sets and frees them at teardown, so the test does not delete
        // them.
        auto *set = new CModelMtls;
        set->geom = g;
        g->m_lMtls.push_back(set);
    }
    ModelFileRelease(g, 0);
    Advance(1001);
    ModelFileSweepUnused();
    // Two base textures, two first-slot textures, one second-slot texture, one mip view and one
    // geoset make seven; the null base entry adds nothing.
    EXPECT_EQ(Counted::s_closed, 7);  // the sets' memory is the sanitizer's to check
}

// Emptying a geometry in place (a failed load) closes its handles but keeps
// its place in the cache and the unused list.
TEST_F(MdlRecordTest, EmptiedRecordsKeepTheirLinks) {
    Counted::s_closed = 0;
    CModelGeometry *g = Used(u"a.mdl");
    g->m_baseTexs = {NewHandle<HGrTexture>()};
    ModelFileRelease(g, 0);
    // The record is already parked when it is emptied. Its links must survive, because the
    // teardown's flush finds it through the unused list.
    MdlGeometryEmpty(g);
    EXPECT_EQ(Counted::s_closed, 1);
    EXPECT_TRUE(g->m_baseTexs.empty());
    EXPECT_TRUE(ModelFileIsUnused(g));
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, u"A.MDL"), g);

    CModelSkeleton *s = ModelSkeletonAlloc(u"b.mdl");
    CModelSkeleton *member = ModelSkeletonAlloc(u"anim");
    ModelFileCacheAdd(s);
    ModelFileCacheAdd(member);
    ModelFileAddInstance(member);
    s->m_lineage = {member};
    MdlSkeletonEmpty(s);
    // The lineage still holds its counted reference after the emptying. Dropping the list here
    // would leave the member's count at 1, and the destruction below could not release it.
    EXPECT_EQ(s->m_lineage, std::vector<CModelSkeleton *>{member});
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, u"b.mdl"), s);
    ModelFileDestroy(s);
    EXPECT_TRUE(ModelFileIsUnused(member));
}

}  // namespace
