/*
 * Drives the visibility, action-point and compaction passes over small hand-built skeletons and
 * merge tables. Each test describes a hierarchy, marks the transforms the geometry skins to, adds
 * emitter records where it needs them, runs the passes in order, and then reads back the skeleton,
 * the remap and the visibility lists. The fixture opens a log queue around each test, so that
 * refused skeletons can be checked by their message as well as by what they left unchanged.
 * Parents are given as 1-based bone numbers with 0 for a root, while action points and emitters
 * name transforms from 0.
 */
#include "engine/model/mdlcombine.h"

#include "base/rtl/rtllog.h"
#include "engine/model/testsupport/mdlcombtest.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

using namespace MdlCombine;

namespace {

// Repeats the merge's BONE_KEPT_FOR_HIERARCHY, which is local to its own source file, so the two
// values have to change together.
constexpr uint32_t KEPT_FOR_HIERARCHY = 0x10000000;

// An 80-byte emitter record on a transform.
struct Emitter {
    // Zeroed, so the position words the constructor does not set reach the merged action point as
    // 0.
    std::array<uint8_t, MDL_EMITTER_BYTES> bytes{};
    explicit Emitter(uint32_t transform, uint32_t x = 0) {
        std::memcpy(bytes.data(), &transform, 4);
        std::memcpy(bytes.data() + 4, &x, 4);
    }
};

class MdlCombSkelTest : public ::testing::Test {
protected:
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }

    // A set in the table with these emitters (in one cloud).
    static ComboSet *AddSet(MdlCombTestTable *tb, const std::vector<Emitter> &emitters, uint8_t visByte = 0) {
        auto *set = new ComboSet;
        set->visByte = visByte;
        for (const Emitter &e : emitters) {
            // The set stores a bare pointer into the caller's record, so the vector passed in must
            // stay alive and unmoved until Run has finished.
            set->emitters.push_back(e.bytes.data());
            set->emitterCloud.push_back(0);
        }
        tb->t.sets.push_back(set);
        return set;
    }
    // Marks 0-based transforms as skinned (usage 1), which earns them a palette number. Call it
    // before Run: the passes raise only transforms still at 0 to usage 2, for an action point or
    // for a kept child.
    static void Use(MdlCombTestTable *tb, std::initializer_list<uint32_t> palette) {
        for (uint32_t b : palette)
            tb->t.remap[b].usage = 1;
    }
    // The order matters. The visibility pass writes skeleton point indices that the action-point
    // pass turns into merged positions, and compaction needs the usage and point counts that pass
    // leaves in the remap. A failed pass ends the run.
    static void Run(MdlCombTestTable *tb) {
        ComboBuildVisLists(&tb->t);
        if (!tb->t.failed)
            ComboMergeActionPoints(&tb->t);
        if (!tb->t.failed)
            ComboCompactTransforms(&tb->t);
    }
    // Meaningful only after Run: the same low bits hold the parent number before compaction and
    // the pop count after it.
    static std::vector<uint32_t> Pops(const CModelSkeleton &s) {
        std::vector<uint32_t> out;
        for (const MdlBone &b : s.m_bones)
            out.push_back(b.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK);
        return out;
    }
    // Reads word 4 of each point. Compaction does not renumber it, so these are transform numbers
    // of the uncut skeleton.
    static std::vector<uint32_t> Transforms(const CModelSkeleton &s) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < s.m_actionPointCount; ++i)
            out.push_back(MdlRead32(s.m_actionPoints + MDL_ACTION_POINT_BYTES * i + 16));
        return out;
    }
    HLogQueue log = nullptr;
    // Owns the records the sets point into. Fill it before AddSet and leave it alone until Run is
    // done.
    std::vector<Emitter> keep;
};

TEST_F(MdlCombSkelTest, PopCountsFollowTheHierarchy) {
    struct Case {
        const char *name;
        std::vector<uint32_t> parents;
        std::vector<uint32_t> pops;
        // Stack entries left after the last bone, not the deepest level reached. In the first case
        // the stack grows to bones 1, 2, 3; the fourth bone has parent 1, so it pops two and is
        // pushed, leaving 2.
        uint32_t depth;
    };
    const Case cases[] = {
        {"root, child, grandchild, second child", {0, 1, 2, 1}, {0, 0, 0, 2}, 2},
        {"root and two children", {0, 1, 1}, {0, 0, 1}, 2},
        {"two roots", {0, 0}, {0, 1}, 1},
        {"a chain", {0, 1, 2, 3}, {0, 0, 0, 0}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlCombTestSkeleton skel(c.parents);
        // The low byte 0x55 must be replaced by the final stack depth, while 0x7700 must survive.
        skel.s.m_boneWord = int32_t(0x7700 | 0x55);
        MdlCombTestTable tb(&skel.s);
        for (size_t i = 0; i < c.parents.size(); ++i)
            tb.t.remap[i].usage = 1;
        Run(&tb);
        ASSERT_FALSE(tb.t.failed);
        EXPECT_EQ(Pops(skel.s), c.pops);
        EXPECT_EQ(uint32_t(skel.s.m_boneWord), 0x7700u | c.depth);
        EXPECT_EQ(tb.t.keptCount, c.parents.size());
        EXPECT_EQ(tb.t.paletteCount, c.parents.size());
    }
}

TEST_F(MdlCombSkelTest, KeepsSkinnedBonesTheirAncestorsAndActionPointBones) {
    // 0 root; 1 spine; 2 left arm, 3 left hand; 4 right arm, 5 right hand; 6 head; 7 jaw.
    const std::vector<uint32_t> parents = {0, 1, 2, 3, 2, 5, 2, 7};
    // The point sits on transform 6, the head, and has no visibility track. Nothing skins to the
    // head, so only this point keeps it.
    MdlCombTestSkeleton skel(parents, 0, {{0x48, 0, 0, 0, 6, 0}});
    skel.s.m_bones[3].flags |= 0xC0000000u | 0x00FF0000u;  // the top bits carry over, the rest not
    MdlCombTestTable tb(&skel.s);
    Use(&tb, {3});  // the left hand only
    Run(&tb);
    ASSERT_FALSE(tb.t.failed);

    std::vector<int32_t> kept, palette;
    for (const TransformRemap &r : tb.t.remap) {
        kept.push_back(r.keptIndex);
        palette.push_back(r.transform);
    }
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 1, 2, 3, -1, -1, 4, -1}));
    EXPECT_EQ(palette, (std::vector<int32_t>{-1, -1, -1, 0, -1, -1, -1, -1}));
    EXPECT_EQ(tb.t.keptCount, 5u);
    EXPECT_EQ(tb.t.paletteCount, 1u);
    ASSERT_EQ(skel.s.m_geoAnimCount, 5u);
    std::vector<uint32_t> flags;
    for (const MdlBone &b : skel.s.m_bones)
        flags.push_back(b.flags);
    // The head is reached with bones 1, 2, 3, 4 on the stack. Its parent is 2, so two are popped,
    // and its single point adds 0x100. The left hand is skinned, so it lacks the hierarchy bit.
    EXPECT_EQ(flags, (std::vector<uint32_t>{KEPT_FOR_HIERARCHY, KEPT_FOR_HIERARCHY, KEPT_FOR_HIERARCHY, 0xC0000000u,
                                            KEPT_FOR_HIERARCHY | 0x100 | 2}));
    // Root, spine and head remain on the stack at the end.
    EXPECT_EQ(uint32_t(skel.s.m_boneWord) & 0xFF, 3u);
    // Pivots and tracks follow their bones.
    EXPECT_EQ(skel.s.m_bones[4].pivot[1], 12.0f);
    EXPECT_EQ(skel.s.m_bones[4].track, skel.tracks[6].data());
}

TEST_F(MdlCombSkelTest, ActionPointsMergeWithEmittersSortedByTransform) {
    MdlCombTestSkeleton skel({0, 1, 2, 3, 4, 5, 6, 7}, 1, {{0x41, 1, 2, 3, 5, 0}});
    MdlCombTestTable tb(&skel.s);
    Use(&tb, {7});
    keep = {Emitter(7, 70), Emitter(3, 30)};
    AddSet(&tb, keep);
    Run(&tb);
    ASSERT_FALSE(tb.t.failed);
    EXPECT_EQ(Transforms(skel.s), (std::vector<uint32_t>{3, 5, 7}));
    // Indexed by gathering order: the first emitter, on transform 7, ends up last at 2, and the
    // second, on transform 3, comes first at 0.
    EXPECT_EQ(tb.t.emitterActPtMap, (std::vector<uint32_t>{2, 0}));
    // Emitters give position words 1-3 and no id.
    EXPECT_EQ(MdlRead32(skel.s.m_actionPoints), 0u);
    EXPECT_EQ(MdlRead32(skel.s.m_actionPoints + 4), 30u);
    EXPECT_EQ(MdlRead32(skel.s.m_actionPoints + MDL_ACTION_POINT_BYTES), 0x41u);
    // Bones 3 and 5 are kept for their points only, with the counts in bits 8-15.
    EXPECT_EQ(tb.t.remap[3].usage, 2u);
    EXPECT_EQ(tb.t.remap[3].transform, -1);
    EXPECT_EQ(skel.s.m_bones[3].flags, KEPT_FOR_HIERARCHY | 0x100);
    EXPECT_EQ(skel.s.m_bones[5].flags, KEPT_FOR_HIERARCHY | 0x100);
    EXPECT_EQ(skel.s.m_bones[7].flags, 0x100u);
}

TEST_F(MdlCombSkelTest, VisibilityListsNameMergedPositions) {
    // Skeleton points: on bone 5 (track 2), bone 1 (track 1), bone 2 without
    // an id; an emitter on bone 3 lands between them.
    MdlCombTestSkeleton skel({0, 1, 2, 3, 4, 5}, 2,
                             {{0x41, 0, 0, 0, 5, 2}, {0x42, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 1}});
    MdlCombTestTable tb(&skel.s);
    Use(&tb, {0});
    keep = {Emitter(3)};
    // Only the number of cloths and clouds matters to these passes; their bytes are not read, so
    // one-byte dummies are enough.
    static const uint8_t cloth[1] = {}, cloud[1] = {};
    ComboSet *a = AddSet(&tb, keep, 1);  // a geoset and its cloud on track 1
    a->vertexCount = 3;
    a->clouds = {cloud};
    ComboSet *b = AddSet(&tb, {}, 0);  // geoset 1, cloth 0: no track
    b->vertexCount = 3;
    b->cloths = {cloth};
    ComboSet *c = AddSet(&tb, {}, 2);  // cloths only: no geoset number
    c->cloths = {cloth, cloth};
    ComboSet *d = AddSet(&tb, {}, 2);  // geoset 2
    d->vertexCount = 3;
    Run(&tb);
    ASSERT_FALSE(tb.t.failed);
    // Merged: bone 1 (0x42), bone 2, emitter on 3, bone 5 (0x41).
    EXPECT_EQ(Transforms(skel.s), (std::vector<uint32_t>{1, 2, 3, 5}));
    ASSERT_EQ(tb.dest.m_visListCount, 2u);
    auto entries = [&](uint32_t k) {
        const MdlVisList &v = tb.dest.m_visLists[k];
        return std::vector<uint32_t>(v.entries, v.entries + 2 * v.count);
    };
    // Pairs of kind and index. Skeleton point 1 has moved to merged position 0, followed by geoset
    // 0 and cloud 0. The third skeleton point is on this track too, but is left out because its id
    // is 0.
    EXPECT_EQ(entries(0), (std::vector<uint32_t>{3, 0, 0, 0, 2, 0}));
    // Skeleton point 0 has moved to position 3. Cloths start at 1 and the geoset is 2 because sets
    // without a track still use up their numbers.
    EXPECT_EQ(entries(1), (std::vector<uint32_t>{3, 3, 4, 1, 4, 2, 0, 2}));
}

TEST_F(MdlCombSkelTest, BlitFilterMergesOnlyTheEmitters) {
    MdlCombTestSkeleton skel({0, 1, 1}, 1, {{0x41, 0, 0, 0, 1, 1}});
    MdlCombTestTable tb(&skel.s, 0x10);
    Use(&tb, {0});
    keep = {Emitter(2)};
    AddSet(&tb, keep);
    Run(&tb);
    ASSERT_FALSE(tb.t.failed);
    // Still 2, although that bone is now at kept index 1.
    EXPECT_EQ(Transforms(skel.s), (std::vector<uint32_t>{2}));
    ASSERT_EQ(tb.dest.m_visListCount, 1u);
    EXPECT_EQ(tb.dest.m_visLists[0].count, 0u);
    EXPECT_EQ(tb.t.remap[1].usage, 0u);  // the skeleton's point keeps nothing
    EXPECT_EQ(tb.t.keptCount, 2u);
}

TEST_F(MdlCombSkelTest, LineageAndTransformListsFollowTheCompaction) {
    MdlCombTestSkeleton skel({0, 1, 2, 1});
    MdlCombTestSkeleton anim({0, 1, 2, 1});
    // Makes the file's pivots differ from the skeleton's, to show which of them the compacted
    // bones take.
    for (MdlBone &b : anim.s.m_bones)
        b.pivot[0] = 99;
    // The empty slot checks that a null lineage entry is skipped.
    skel.s.m_lineage = {&anim.s, nullptr};
    // A list naming bones 4, 2, 0 (none) and 9 (none such).
    const uint32_t list[] = {0xA, 0xB, 0xC, 4, 4, 2, 0, 9};
    skel.s.m_transformLists = {reinterpret_cast<const uint8_t *>(list)};
    anim.s.m_transformLists = {reinterpret_cast<const uint8_t *>(list)};
    MdlCombTestTable tb(&skel.s);
    Use(&tb, {3});
    Run(&tb);
    ASSERT_FALSE(tb.t.failed);
    // Kept: 0 (parent of 3) and 3.
    ASSERT_EQ(anim.s.m_geoAnimCount, 2u);
    ASSERT_EQ(anim.s.m_bones.size(), 2u);
    EXPECT_EQ(anim.s.m_bones[1].flags, 0u);
    EXPECT_EQ(anim.s.m_bones[1].pivot[0], 3.0f);  // the rewritten record, not the file's own
    EXPECT_EQ(anim.s.m_bones[1].track, anim.tracks[3].data());
    for (const CModelSkeleton *s : {&skel.s, &anim.s}) {
        const uint8_t *l = s->m_transformLists[0];
        EXPECT_NE(l, reinterpret_cast<const uint8_t *>(list));
        std::vector<uint32_t> words(8);
        std::memcpy(words.data(), l, 32);
        // The fourth word is the count and stays 4. Bone 4 has kept index 1 and is written as 2;
        // bone 2 was dropped, and 0 and 9 name no bone, so all three become 0.
        EXPECT_EQ(words, (std::vector<uint32_t>{0xA, 0xB, 0xC, 4, 2, 0, 0, 0}));
    }
    EXPECT_EQ(list[4], 4u);  // the shared record is not written
}

// Skeleton data the merge cannot use fails it, logged, before anything of
// the skeleton changes.
TEST_F(MdlCombSkelTest, UnusableSkeletonDataFailsTheMerge) {
    struct Case {
        const char *name;
        std::vector<uint32_t> parents;
        std::function<void(MdlCombTestSkeleton *, MdlCombTestTable *)> setUp;
        const char *logged;
    };
    // Static, so that the captureless lambda below can take its address.
    static CModelSkeleton s_otherCount;
    s_otherCount.m_geoAnimCount = 3;
    s_otherCount.m_bones.resize(3);
    // The 256-bone chain pops nothing but leaves 256 entries on the stack, one over the depth
    // limit. Exceeding the pop limit takes at least 256 stacked bones before the bone that pops
    // them, hence the longer array.
    std::vector<uint32_t> chain256(256), deepSibling(258);
    for (uint32_t i = 0; i < 256; ++i)
        chain256[i] = i;
    for (uint32_t i = 0; i < 257; ++i)
        deepSibling[i] = i;
    deepSibling[257] = 1;
    const Case cases[] = {
        {"parent after its child", {0, 3, 1}, nullptr, "not an ancestor"},
        {"its own parent", {0, 2}, nullptr, "not an ancestor"},
        {"parent beyond the bones", {0, 7}, nullptr, "beyond the bones"},
        {"more than 255 pops", deepSibling, nullptr, "more than 255 pops"},
        {"deeper than 255", chain256, nullptr, "deeper than 255"},
        {"31 action points on a bone", {0, 1},
         [](MdlCombTestSkeleton *s, MdlCombTestTable *) {
             // The limit is 30 points, so the 31st is the one refused.
             s->SetPoints(std::vector<MdlCombTestPoint>(31, MdlCombTestPoint{1, 0, 0, 0, 1, 0}));
         },
         "more than 30 action points"},
        {"action point beyond the bones", {0, 1},
         [](MdlCombTestSkeleton *s, MdlCombTestTable *) { s->SetPoints({{1, 0, 0, 0, 2, 0}}); },
         "transform the skeleton does not have"},
        {"action point beyond the visibility tracks", {0, 1},
         [](MdlCombTestSkeleton *s, MdlCombTestTable *) { s->SetPoints({{1, 0, 0, 0, 1, 2}}); },
         "visibility track"},
        {"animation file of another bone count", {0, 1},
         [](MdlCombTestSkeleton *s, MdlCombTestTable *) { s->s.m_lineage = {&s_otherCount}; },
         "another bone count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlCombTestSkeleton skel(c.parents, 1);
        // The table does not exist yet and null is passed for it, so a setUp may touch only the
        // skeleton.
        if (c.setUp)
            c.setUp(&skel, nullptr);
        MdlCombTestTable tb(&skel.s);
        // Compaction skips the parent check for unused transforms, so every bone is marked to make
        // sure the bad one is examined.
        for (TransformRemap &r : tb.t.remap)
            r.usage = 1;
        // Accepting a skeleton assigns it a new bone array, so an unchanged address shows that the
        // merge stopped before that step.
        const MdlBone *bones = skel.s.m_bones.data();
        const uint8_t *points = skel.s.m_actionPoints;
        const uint32_t pointCount = skel.s.m_actionPointCount;
        Lines();
        Run(&tb);
        EXPECT_TRUE(tb.t.failed);
        const std::vector<std::string> lines = Lines();
        // One line exactly, since the first refusal logs once and keeps the later passes from
        // running.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("skel.mdl"), std::string::npos);
        EXPECT_EQ(skel.s.m_bones.data(), bones);
        EXPECT_EQ(skel.s.m_geoAnimCount, c.parents.size());
        EXPECT_EQ(skel.s.m_actionPoints, points);
        EXPECT_EQ(skel.s.m_actionPointCount, pointCount);
    }
}

}  // namespace
