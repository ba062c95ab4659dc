#include "agentview/avcharanim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "agentview/avcharheld.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartiming.h"
#include "agentview/avseq.h"
#include "agentview/testsupport/avtestchar.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdltestlog.h"

namespace {

constexpr uint32_t KEY_IDLE = 0x33E46F23;      // animation 2
constexpr uint32_t KEY_COMBAT = 0x3712868A;    // animation 3, and the fallback of 7
constexpr uint32_t KEY_ATTACK4 = 0x34D2901F;   // animation 44 (own class first), falls back to 0x337C96C1
constexpr uint32_t KEY_ATTACK1 = 0x337C96C1;

TEST(AvCharAnimIdTest, LetterCodesOfTheWeaponClassesAndTheSkippedLetters) {
    const struct {
        char letter;
        uint32_t code;
    } cases[] = {{'a', 97},  {'b', 98},  {'c', 99},  {'d', 100}, {'h', 104}, {'p', 111}, {'r', 113},
                 {'s', 114}, {'t', 115}, {'u', 116}, {'w', 117}, {'y', 119}, {'v', 112}, {'z', 118}};
    for (const auto &c : cases)
        EXPECT_EQ(AnimSequenceId(0x12345678, c.letter) - 23u * 0x12345678u - 0xDFFFFF9Fu, c.code) << c.letter;
    std::set<char> letters;
    for (const AvWeaponClass &w : g_avWeaponClasses) {
        letters.insert(w.letter);
        std::set<uint8_t> order(std::begin(w.search), std::end(w.search));
        EXPECT_EQ(order.size(), AV_WEAPON_SEARCH);
        EXPECT_EQ(&w - g_avWeaponClasses, w.search[0]);
    }
    EXPECT_EQ(letters.size(), AV_WEAPON_CLASSES);
}

// A test archive, the recording device, and the context clock, which the
// test drives.
class AvCharAnimTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_archive.Open("ksavcharanim");  // from the default context
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 1000);
        ModelSetKeepUnusedFiles(0);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        for (CCharAnimData *d : m_held)
            AnimDataRelease(d);
        AnimDataShutdown();
        EXPECT_EQ(AnimDataCount(), 0u);
        for (HModel h : m_models)
            HandleClose(HandleToRec(h));
        ModelShutdown();
        LogQueueDestroy(m_log);
        ExeFileTaskDrain();
        TimeSetModeSystem();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        m_archive.Close();
        GrDeviceTest::TearDown();
    }
    HModel Model(uint32_t fileId, const AvTestChar &c) {
        const std::u16string path = AvTestPutChar(fileId, c);
        const float origin[3] = {0, 0, 0};
        HModel h = ModelCreate(path.c_str(), origin);
        m_models.push_back(h);
        return h;
    }
    // The skeleton model of a composite world put into the archive (the
    // world into `out` when given).
    HModel WorldSkeleton(const CpsTestWorldOptions &options = {}, CpsTestWorld *out = nullptr) {
        const CpsTestWorld world = CpsTestPutWorld(options);
        if (out)
            *out = world;
        char16_t path[3] = {};
        BuildArchiveFilePath(world.skeletonFile, path);
        const std::u16string name(path, 2);
        const float origin[3] = {0, 0, 0};
        HModel h = ModelCreate(name.c_str(), origin);
        if (h)
            m_models.push_back(h);
        return h;
    }
    // An object the fixture releases at the end.
    CCharAnimData *Held(HModel model, bool idleVariants = false) {
        CCharAnimData *d = AnimDataAcquire(model, idleVariants);
        m_held.push_back(d);
        return d;
    }
    static void Advance(uint32_t ms) { TimeAdvanceContext(ms); }

    CRtlTestArchive m_archive;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    HLogQueue m_log = nullptr;
    std::vector<HModel> m_models;
    std::vector<CCharAnimData *> m_held;
};

struct Found {
    bool ok;
    uint32_t id;
    int32_t index;
};

Found Look(CCharAnimData *d, uint32_t weaponClass, uint32_t animation) {
    Found f{};
    f.ok = AnimLookup(d, weaponClass, animation, &f.id, &f.index);
    return f;
}

TEST_F(AvCharAnimTest, SearchOrderThenRemainingClassesThenFallbackKeysAndCachedAnswers) {
    AvTestChar c;
    c.sequences = {
        AvTestCharSeqOf(KEY_IDLE, 's'),     // 0: idle only for class 1
        AvTestCharSeqOf(KEY_IDLE, 'w'),     // 1: class 2 is not in class 0's order
        AvTestCharSeqOf(KEY_COMBAT, 'y'),   // 2: class 10, in nobody's first eight but its own
        AvTestCharSeqOf(KEY_ATTACK4, 'u'),  // 3
        AvTestCharSeqOf(KEY_ATTACK1, 's'),  // 4
        AvTestCharSeqOf(0x33E3FEA7, 'u'),   // 5: animation 5's second key
    };
    CCharAnimData *d = Held(Model(0x7501, c));
    uint32_t rows = 0;
    AnimDataGetRows(d, &rows);
    EXPECT_EQ(rows, 6u);

    const struct {
        uint32_t weaponClass, animation;
        int32_t index;  // -1: not found
    } cases[] = {
        {0, 2, 0},    // u misses, s (second in u's order) hits before w
        {2, 2, 1},    // w's own
        {0, 3, 2},    // only y: after the eight of u's order, lowest remaining first
        {0, 7, 2},    // 0x37128598 missing everywhere: its fallback 0x3712868A
        {0, 44, 3},   // own class first: u has the key itself
        {1, 44, 4},   // s lacks it and looks no further; the fallback key for s
        {0, 5, 5},    // first key and its fallback missing: the second key
        {0, 61, -1},  // nothing
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << "class " << t.weaponClass << " animation " << t.animation);
        EXPECT_EQ(AnimDataGetCacheEntry(d, t.weaponClass, t.animation), ANIM_CACHE_UNKNOWN);
        for (int pass = 0; pass < 2; ++pass) {
            const Found f = Look(d, t.weaponClass, t.animation);
            EXPECT_EQ(f.ok, t.index >= 0);
            EXPECT_EQ(f.index, t.index >= 0 ? t.index : 0);
            EXPECT_EQ(f.id, t.index >= 0 ? c.sequences[uint32_t(t.index)].id : SEQ_NONE);
            EXPECT_NE(AnimDataGetCacheEntry(d, t.weaponClass, t.animation), ANIM_CACHE_UNKNOWN);
        }
    }
    EXPECT_EQ(AnimDataGetCacheEntry(d, 0, 61), ANIM_CACHE_MISSING);
    // Marker rows name no sequence of their own.
    EXPECT_FALSE(Look(d, 0, 12).ok);
    EXPECT_FALSE(Look(d, 0, 59).ok);
    // A view without a model has no object: every question answers "none".
    EXPECT_EQ(AnimDataAcquire(nullptr, false), nullptr);
    const Found none = Look(nullptr, 0, 2);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.id, SEQ_NONE);
    int32_t index = 0;
    EXPECT_FALSE(AnimFindSkillSequence(nullptr, 0, KEY_IDLE, &index));
    EXPECT_EQ(AnimRandomIdleVariant(nullptr), SEQ_NONE);
    EXPECT_FALSE(AnimHasActionPoint(nullptr, 1));
    AnimDataRelease(nullptr);
}

// The composite world's skeleton (the player characters' model) idles,
// walks, runs and attacks whatever the character holds.
TEST_F(AvCharAnimTest, CompositeWorldSkeletonHasIdleWalkRunAndAttack) {
    const HModel model = WorldSkeleton();
    ASSERT_NE(model, nullptr);
    CCharAnimData *d = Held(model);
    const struct {
        uint32_t animation, id;
    } cases[] = {
        {CHAR_ANIM_IDLE, CPS_WORLD_SEQ_IDLE},
        {CharMoveAnimation(2, 0), CPS_WORLD_SEQ_WALK},  // walking ahead
        {CharMoveAnimation(1, 0), CPS_WORLD_SEQ_RUN},   // the player running ahead
        {CHAR_ANIM_ATTACK, CPS_WORLD_SEQ_ATTACK},
    };
    for (uint32_t weaponClass = 0; weaponClass < AV_WEAPON_CLASSES; ++weaponClass)
        for (const auto &t : cases) {
            SCOPED_TRACE(testing::Message() << "class " << weaponClass << " animation " << t.animation);
            const Found f = Look(d, weaponClass, t.animation);
            EXPECT_TRUE(f.ok);
            EXPECT_EQ(f.id, t.id);
        }
}

// A figure's skeleton answers the character's own turns, stance, fidget and
// rising, and for each held item's class that class's own attack.
TEST_F(AvCharAnimTest, AFiguresSkeletonHasEachHeldItemsAttackAndTheStanceTurnsAndRising) {
    CpsTestWorldOptions options;
    options.figure = true;
    CpsTestWorld world;
    const HModel model = WorldSkeleton(options, &world);
    ASSERT_NE(model, nullptr);
    CCharAnimData *d = Held(model);
    const uint32_t attacks[CPS_WORLD_HELD_ITEMS] = {CPS_WORLD_SEQ_ATTACK_SWORD, CPS_WORLD_SEQ_ATTACK_BOW,
                                                    CPS_WORLD_SEQ_ATTACK_STAFF};
    for (uint32_t k = 0; k < CPS_WORLD_HELD_ITEMS; ++k) {
        const uint32_t weaponClass = CharHeldGetClasses(world.held[k].itemType, 0, 0, 0).weapon;
        const Found f = Look(d, weaponClass, CHAR_ANIM_ATTACK);
        EXPECT_TRUE(f.ok) << k;
        EXPECT_EQ(f.id, attacks[k]) << k;
    }
    const struct {
        uint32_t animation, id;
    } cases[] = {
        {CHAR_ANIM_ATTACK, CPS_WORLD_SEQ_ATTACK},  // empty hands
        {CHAR_ANIM_COMBAT_IDLE, CPS_WORLD_SEQ_COMBAT_IDLE},
        {CHAR_ANIM_IDLE_FIDGET, CPS_WORLD_SEQ_FIDGET},
        {CHAR_ANIM_TURN_LEFT, CPS_WORLD_SEQ_TURN_LEFT},
        {CHAR_ANIM_TURN_RIGHT, CPS_WORLD_SEQ_TURN_RIGHT},
        {34, CPS_WORLD_SEQ_RISE},  // rising
        {CHAR_ANIM_DYING, CPS_WORLD_SEQ_DEATH},
    };
    for (const auto &t : cases) {
        const Found f = Look(d, 0, t.animation);
        EXPECT_TRUE(f.ok) << t.animation;
        EXPECT_EQ(f.id, t.id) << t.animation;
    }
}

// Row 0 and row 255 are ordinary rows: a cached answer for either is an
// answer, not "unknown" or "missing".
TEST_F(AvCharAnimTest, AnswersOnRowsZeroAnd255AreKeptAsAnswers) {
    const uint32_t idle = AnimSequenceId(KEY_IDLE, 'u');
    const uint32_t combat = AnimSequenceId(KEY_COMBAT, 'u');
    ASSERT_LT(idle, combat - 300);
    AvTestChar c;
    c.sequences.push_back(AvTestCharSeq{idle, 1.0f, {}});
    for (uint32_t i = 254; i >= 1; --i)
        c.sequences.push_back(AvTestCharSeq{combat - i, 1.0f, {}});
    c.sequences.push_back(AvTestCharSeq{combat, 1.0f, {}});
    CCharAnimData *d = Held(Model(0x7502, c));
    for (int pass = 0; pass < 2; ++pass) {
        const Found i = Look(d, 0, 2), k = Look(d, 0, 3);
        EXPECT_TRUE(i.ok);
        EXPECT_EQ(i.index, 0);
        EXPECT_TRUE(k.ok);
        EXPECT_EQ(k.index, 255);
    }
    EXPECT_EQ(AnimDataGetCacheEntry(d, 0, 2), 1u);
    EXPECT_EQ(AnimDataGetCacheEntry(d, 0, 3), 256u);
}

TEST_F(AvCharAnimTest, ThreeSequencesOfOneIdAnswerAnyOfThemAtRandom) {
    const uint32_t idle = AnimSequenceId(KEY_IDLE, 'u');
    AvTestChar c;
    c.sequences = {AvTestCharSeq{7, 1.0f, {}}, AvTestCharSeq{idle, 1.0f, {}}, AvTestCharSeq{idle, 2.0f, {}},
                   AvTestCharSeq{idle, 3.0f, {}}, AvTestCharSeq{9, 1.0f, {}}};
    CCharAnimData *d = Held(Model(0x7503, c));
    uint32_t rows = 0;
    const CharAnimSeqRow *r = AnimDataGetRows(d, &rows);
    ASSERT_EQ(rows, 3u);
    EXPECT_EQ(r[2].id, idle);  // sorted by id: 7, 9, idle
    EXPECT_EQ(r[2].first, 1u);
    EXPECT_EQ(r[2].count, 3u);
    RandomSeed(5, 6);
    std::set<int32_t> seen;
    for (int i = 0; i < 60; ++i) {
        const Found f = Look(d, 0, 2);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.id, idle);
        seen.insert(f.index);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
}

TEST_F(AvCharAnimTest, SkillSequencesIdleVariantsAndActionPoints) {
    constexpr uint32_t SKILL = 0x31415926;
    AvTestChar c;
    c.sequences = {AvTestCharSeqOf(SKILL, 'u'), AvTestCharSeqOf(SKILL, 'w'), AvTestCharSeqOf(SKILL, 'd'),
                   AvTestCharSeq{0x3036F616, 1.0f, {}}, AvTestCharSeq{0x3036F617, 1.0f, {}},
                   AvTestCharSeq{0x5E4178FF, 1.0f, {}}};
    c.actionPoints = {{0xAFF10225, {}}, {0x0932B878, {}}, {0x5F19EA9B, {}}};
    CCharAnimData *d = Held(Model(0x7504, c), true);

    // h searches 3, 4, 2, ...: w (third) before u; s looks at 1, 9, 5, so d.
    const struct {
        uint32_t weaponClass;
        int32_t index;
    } skills[] = {{3, 1}, {4, 1}, {1, 2}, {0, 0}, {6, 0}};
    for (const auto &t : skills) {
        int32_t index = -5;
        EXPECT_TRUE(AnimFindSkillSequence(d, t.weaponClass, SKILL, &index));
        EXPECT_EQ(index, t.index) << t.weaponClass;
    }
    int32_t index = -5;
    EXPECT_FALSE(AnimFindSkillSequence(d, 0, SKILL + 1, &index));
    EXPECT_EQ(index, -5);

    std::set<uint32_t> variants;
    for (int i = 0; i < 40; ++i)
        variants.insert(AnimRandomIdleVariant(d));
    EXPECT_EQ(variants, (std::set<uint32_t>{0x3036F616, 0x5E4178FF}));

    for (uint32_t key : {0xAFF10225u, 0x0932B878u, 0x5F19EA9Bu})
        EXPECT_TRUE(AnimHasActionPoint(d, key)) << key;
    EXPECT_FALSE(AnimHasActionPoint(d, 0x0932B879));

    // Without the flag no variants are collected.
    CCharAnimData *plain = Held(Model(0x7505, c), false);
    EXPECT_EQ(AnimRandomIdleVariant(plain), SEQ_NONE);
}

TEST_F(AvCharAnimTest, SharedPerFileKeptAMinuteAndRebuiltAfterwards) {
    AvTestChar c;
    c.sequences = {AvTestCharSeqOf(KEY_IDLE, 'u')};
    HModel a = Model(0x7506, c), b = Model(0x7506, c), other = Model(0x7507, c);
    CCharAnimData *d = AnimDataAcquire(a, false);
    EXPECT_EQ(AnimDataAcquire(b, false), d);
    EXPECT_EQ(AnimDataGetRefCount(d), 3u);
    EXPECT_EQ(AnimDataCount(), 1u);
    ASSERT_TRUE(Look(d, 0, 2).ok);

    AnimDataRelease(d);
    EXPECT_EQ(AnimDataUnusedCount(), 0u);
    AnimDataRelease(d);  // the last view: its minute starts at 1000
    EXPECT_EQ(AnimDataGetRefCount(d), 1u);
    EXPECT_EQ(AnimDataUnusedCount(), 1u);

    // Reacquired within the minute: the same object with its answers.
    Advance(59999);
    CCharAnimData *again = AnimDataAcquire(b, false);
    EXPECT_EQ(again, d);
    EXPECT_EQ(AnimDataUnusedCount(), 0u);
    EXPECT_NE(AnimDataGetCacheEntry(again, 0, 2), ANIM_CACHE_UNKNOWN);
    AnimDataRelease(again);  // at 60999

    // Exactly a minute later it is still there; the scans come at most every
    // 15 s, so one just after the minute waits for the next.
    Advance(60000);
    CCharAnimData *o = AnimDataAcquire(other, false);  // scans at 120999
    EXPECT_EQ(AnimDataCount(), 2u);
    Advance(1);
    AnimDataRelease(o);  // 121000: past the minute, but no scan yet
    EXPECT_EQ(AnimDataCount(), 2u);
    Advance(14999);
    // 135999: the scan drops d and keeps `other`, within its minute; d is
    // built anew.
    CCharAnimData *fresh = AnimDataAcquire(a, false);
    EXPECT_EQ(AnimDataCount(), 2u);
    EXPECT_EQ(AnimDataGetCacheEntry(fresh, 0, 2), ANIM_CACHE_UNKNOWN);
    EXPECT_EQ(AnimDataGetRefCount(fresh), 2u);
    AnimDataRelease(fresh);

    // Shutdown frees what no view uses.
    AnimDataShutdown();
    EXPECT_EQ(AnimDataCount(), 0u);
}

// What later tests rely on of the written character files.
TEST_F(AvCharAnimTest, WrittenCharacterFilesKeepDurationsTriggersAndPoints) {
    AvTestChar c;
    c.sequences = {AvTestCharSeq{5, 2.0f, {{3, 0.5f}, {8, 1.25f}}}, AvTestCharSeq{6, 0.5f, {{8, 0.25f}}}};
    c.actionPoints = {{0x5F19EA9B, {1, 2, 3}}};
    HModel m = Model(0x7509, c);
    EXPECT_FLOAT_EQ(SeqGetDuration(m, 0), 2.0f);
    EXPECT_FLOAT_EQ(SeqGetDuration(m, 1), 0.5f);
    EXPECT_FLOAT_EQ(SeqTriggerTime(m, 0, 8), 1.25f);
    EXPECT_FLOAT_EQ(SeqTriggerTime(m, 1, 8), 0.25f);
    EXPECT_TRUE(std::isinf(SeqTriggerTime(m, 1, 3)));
    EXPECT_TRUE(AnimHasActionPoint(Held(m), 0x5F19EA9B));
}

// Models are untrusted: more sequence runs than a cache entry can name are
// logged and left out rather than ending the process.
TEST_F(AvCharAnimTest, RunsBeyondTheCacheWidthAreLoggedAndLeftOut) {
    AvTestChar c;
    c.sequences.resize(ANIM_MAX_ROWS + 1);
    for (uint32_t i = 0; i < c.sequences.size(); ++i)
        c.sequences[i] = AvTestCharSeq{0x1000 + i, 0.01f, {}};
    CCharAnimData *d = Held(Model(0x7508, c));
    uint32_t rows = 0;
    const CharAnimSeqRow *r = AnimDataGetRows(d, &rows);
    EXPECT_EQ(rows, ANIM_MAX_ROWS);
    EXPECT_EQ(r[rows - 1].id, 0x1000 + ANIM_MAX_ROWS - 1);
    bool logged = false;
    for (const std::string &line : MdlTestLogLines(m_log))
        logged |= line.find("sequence runs, the rest ignored") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
