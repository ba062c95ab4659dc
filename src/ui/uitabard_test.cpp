#include "ui/uitabard.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/programmer/constaccount.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grtex2d.h"
#include "guild/cli/guclimsg.h"
#include "guild/cli/gucliapi.h"

namespace {

// Words 3, 4 and 5 of the capes below; SetUp puts images in place for exactly these numbers.
constexpr uint32_t SHAPE = 3, TRIM = 2, EMBLEM = 5;
constexpr uint32_t CAPE[UI_TABARD_CAPE_WORDS] = {0x35, 0x82, 0xC7, SHAPE, TRIM, EMBLEM, 0};
// Differs from CAPE in the first word only, so it needs no further art yet must count as a design
// of its own.
constexpr uint32_t OTHER_CAPE[UI_TABARD_CAPE_WORDS] = {0x36, 0x82, 0xC7, SHAPE, TRIM, EMBLEM, 0};

// Models drawn on the tabard's content layer; 0 means that the control shows nothing.
uint32_t ModelCount(FrameId f) {
    const HGrModel *models = nullptr;
    return FrameContentGetModels(f, UI_TABARD_LAYER, &models);
}

TabardKey Key(const uint32_t *cape, uint32_t flags) {
    // Zeroed in full, because keys are compared bytewise: a null cape leaves seven zero words, and
    // value stays 0 unless the test sets it.
    TabardKey key{};
    key.flags = flags;
    if (cape)
        std::copy(cape, cape + UI_TABARD_CAPE_WORDS, key.cape);
    return key;
}

// The recording device and the guild art of the composite library's tests
// under a frame root of our own.
class UiTabardTest : public CpsWorldTest {
protected:
    // The base comes first, since the images are put into the world it sets up. The root is
    // created last, after the frame system has been reset.
    void SetUp() override {
        CpsWorldTest::SetUp();
        // Each 8 x 8 square has a single value, so every 4 x 4 block of the DXT5 image is uniform.
        // Texel (10, 17), for example, takes the value at (4, 8).
        const auto texel = [](uint32_t x, uint32_t y) { return CpsTestTexel(7, x / 8 * 4, y / 8 * 4); };
        for (uint32_t cape : {ConstGuildGetTabardShape(SHAPE), ConstGuildGetTabardShape(0)})
            CpsTestPutImage(cape, 256, 256, texel, GR_FORMAT_DXT5);
        const auto clear = [](uint32_t, uint32_t) { return 0x00FFFFFFu; };
        CpsTestPutImage(ConstGuildGetTabardPattern(TRIM), 256, 256, clear, GR_FORMAT_DXT5);
        CpsTestPutImage(ConstGuildGetEmblem(EMBLEM).fileId, 64, 64, clear, GR_FORMAT_DXT5);
        FrameTestResetAll();
        root = FrameCreateRoot();
    }
    // Destroying the root also destroys controls a test left behind, and they release their
    // designs. Only after that can the frame and design counts be expected to be 0.
    void TearDown() override {
        FrameDestroyRoot();
        FrameIdFlush();
        EXPECT_EQ(FrameLiveCount(), 0u);
        FrameTestResetAll();
        EXPECT_EQ(TabardGetCount(), 0u);
        CpsWorldTest::TearDown();
    }
    FrameId Control(uint32_t styles, const UiTabardRecord *record) {
        // Each control gets a new code, so siblings under the root differ. The record travels as a
        // pointer in the create parameter.
        const FrameId f = FrameCreate(root, styles, ++m_code, UiTabardProc, reinterpret_cast<uintptr_t>(record),
                                      nullptr);
        FrameSetRect(f, {0, 0}, {64, 128});
        return f;
    }
    static void Draw() {
        // Layout goes first, because the content is drawn to the frame's laid-out size.
        FrameLayoutUpdate();
        FrameContentUpdate(0);
    }
    // The id of a design as the cache holds it, and its user count.
    static std::pair<uint32_t, uint32_t> Users(const TabardKey &key) {
        // Acquiring is the way to find an id by key, and it adds a user, hence the minus 1. A
        // design nobody holds is created here, reports 0 users and is freed again by the release.
        const uint32_t id = TabardAcquire(key);
        const uint32_t users = TabardGetRefCount(id) - 1;
        TabardRelease(id);
        return {id, users};
    }

    FrameId root = 0;
    int32_t m_code = 0;
};

TEST(TabardKeyTest, TheHashIsTheByteHashOfTheThirtySixBytes) {
    for (const TabardKey &key : {Key(nullptr, TABARD_FLAG_PLAIN), Key(CAPE, TABARD_FLAG_LOW_RES)}) {
        // Recomputes the hash byte by byte with 32-bit wrap-around; each step uses the old h on
        // the whole right side. The 36 bytes are the entire key, so no padding gets in.
        uint32_t h = 844963502;
        const auto *bytes = reinterpret_cast<const uint8_t *>(&key);
        for (size_t i = 0; i < 36; ++i)
            h += g_hashTable[h >> 24] ^ g_hashTable[bytes[i]] ^ (h >> 6);
        EXPECT_EQ(TabardKeyHash(key), h);
        EXPECT_EQ(TabardKeyHash(key), HashBytes(&key, 36));
    }
}

TEST(TabardKeyTest, MeasureKeepsOneToTwoWithinSixtyFourByOneTwentyEight) {
    const struct {
        // For 200 x 60 the height decides, giving 30 x 60. For 40 x 500 the width decides, giving
        // 40 x 80. In 500 x 500 the upper limit of 64 x 128 applies.
        FrameSize max, got;
    } cases[] = {
        {{200, 60}, {30, 60}},
        {{500, 500}, {64, 128}},
        {{40, 500}, {40, 80}},
    };
    for (const auto &c : cases) {
        const FrameSize got = TabardMeasure(c.max.w, c.max.h);
        EXPECT_FLOAT_EQ(got.w, c.got.w) << c.max.w << " x " << c.max.h;
        EXPECT_FLOAT_EQ(got.h, c.got.h) << c.max.w << " x " << c.max.h;
    }
}

TEST(TabardKeyTest, AFreedIdIsHandedOutBeforeANewOne) {
    const uint32_t a = TabardAcquire(Key(CAPE, 0));
    const uint32_t b = TabardAcquire(Key(CAPE, TABARD_FLAG_LOW_RES));
    const uint32_t c = TabardAcquire(Key(OTHER_CAPE, 0));
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({1, 2, 3}));
    // Frees id 2 while 1 and 3 stay in use. The next new design must get 2, and the one after it
    // 4.
    TabardRelease(b);
    EXPECT_EQ(TabardAcquire(Key(nullptr, TABARD_FLAG_PLAIN)), b);
    EXPECT_EQ(TabardAcquire(Key(OTHER_CAPE, TABARD_FLAG_OVERLAY)), 4u);
    for (uint32_t id : {1u, 2u, 3u, 4u})
        TabardRelease(id);
    EXPECT_EQ(TabardGetCount(), 0u);
}

// GoogleTest runs suites named DeathTest first, and nothing is acquired here, so id 5 is not in
// use. The expected text is a regular expression, hence the escaped parentheses.
TEST(TabardKeyDeathTest, ReleasingAnIdNotInUseIsAsserted) {
    EXPECT_DEATH(TabardRelease(5), "m_idMgr.Validate\\(tabardId\\)");
}

TEST_F(UiTabardTest, ControlsOfOneDesignShareOneEntryMaterialAndTexture) {
    const UiTabardRecord record{0, CAPE};
    const FrameId a = Control(0, &record);
    Draw();
    // Counted after the first control has drawn; the second one must add no texture.
    const uint32_t textures = GrTextureGetLiveCount();
    const FrameId b = Control(0, &record);
    Draw();
    EXPECT_EQ(GrTextureGetLiveCount(), textures);
    EXPECT_EQ(TabardGetCount(), 1u);
    const auto [id, users] = Users(Key(CAPE, 0));
    EXPECT_EQ(users, 2u);
    // Each call returns a new reference that has to be closed, though both handles resolve to one
    // material.
    HGrMaterial m1 = TabardGetMaterial(id), m2 = TabardGetMaterial(id);
    EXPECT_EQ(IGrMaterialFromHandle(m1), IGrMaterialFromHandle(m2));
    GrMaterialClose(m1);
    GrMaterialClose(m2);
    for (FrameId f : {a, b})
        EXPECT_EQ(ModelCount(f), 1u);

    // Another design on one control keeps the other's.
    const UiTabardRecord other{0, OTHER_CAPE};
    // Moves b to the second design. The first stays alive because a still uses it, which leaves
    // one user on each.
    FrameSendMsg(b, UI_TABARD_MSG_SET, &other, nullptr);
    EXPECT_EQ(TabardGetCount(), 2u);
    EXPECT_EQ(Users(Key(CAPE, 0)).second, 1u);
    EXPECT_EQ(Users(Key(OTHER_CAPE, 0)).second, 1u);
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_EQ(TabardGetCount(), 0u);
}

TEST_F(UiTabardTest, StylesArePartOfTheDesign) {
    const UiTabardRecord record{0, CAPE}, plain{1, nullptr};
    // Same cape, but the low-res style sets a flag in the key and so makes a second design. The
    // null cape gives the plain flag, combined with the overlay flag from the style.
    Control(0, &record);
    Control(UI_TABARD_STYLE_LOW_RES, &record);
    Control(UI_TABARD_STYLE_OVERLAY, &plain);
    EXPECT_EQ(TabardGetCount(), 3u);
    EXPECT_EQ(Users(Key(CAPE, TABARD_FLAG_LOW_RES)).second, 1u);
    TabardKey overlay = Key(nullptr, TABARD_FLAG_PLAIN | TABARD_FLAG_OVERLAY);
    // The plain record has value 1, and the value is part of the key; with 0 the lookup would
    // create another design and report no users.
    overlay.value = 1;
    EXPECT_EQ(Users(overlay).second, 1u);
    Draw();
}

// A tall frame draws the tabard full width and centred up and down; a wide
// one full height and centred across; nothing without a design.
TEST_F(UiTabardTest, TheDrawnAreaKeepsOneToTwoCentredInTheFrame) {
    const UiTabardRecord record{0, CAPE};
    // In 40 x 200 the tabard is 40 x 80, and (200 - 80) / 2 puts it at y 60 to 140. In 200 x 100
    // it is 50 x 100, and (200 - 50) / 2 puts it at x 75 to 125.
    const struct {
        FrameSize frame;
        FrameRect drawn;
    } cases[] = {
        {{40, 200}, {0, 60, 40, 140}},
        {{200, 100}, {75, 0, 125, 100}},
    };
    for (const auto &c : cases) {
        const FrameId f = Control(0, &record);
        FrameSetRect(f, {0, 0}, c.frame);
        Draw();
        const HGrModel *models = nullptr;
        ASSERT_EQ(FrameContentGetModels(f, UI_TABARD_LAYER, &models), 1u);
        const FrameRect r = FrameTestModelBounds(models[0]);
        EXPECT_FLOAT_EQ(r.x0, c.drawn.x0);
        EXPECT_FLOAT_EQ(r.y0, c.drawn.y0);
        EXPECT_FLOAT_EQ(r.x1, c.drawn.x1);
        EXPECT_FLOAT_EQ(r.y1, c.drawn.y1);
        FrameDestroy(f);
    }
    const FrameId empty = Control(0, nullptr);
    Draw();
    EXPECT_EQ(ModelCount(empty), 0u);
}

// Adds guild client state fed by encoded server messages, for controls that follow the player's
// own guild.
class UiTabardGuildTest : public UiTabardTest {
protected:
    void SetUp() override {
        UiTabardTest::SetUp();
        GuildCliMsgRegister();
        // The previous property context is kept so that TearDown can put it back before destroying
        // this one.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 0);
        wire = std::make_unique<CharTestWire>(std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{
                                                  {g_guildRecvDefs, GUILD_MSG_RECV_COUNT}},
                                              std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{
                                                  {g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
    }
    void TearDown() override {
        // The controls go while the guild data, the wire and the property context are still there.
        FrameDestroyChildren(root);
        GuildCliReset();
        wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        UiTabardTest::TearDown();
    }
    // The player joins guild 4 of the level given, with CAPE.
    void Join(uint32_t level) {
        // Both messages carry the same id and guid, so a second Join updates guild 4 instead of
        // adding another.
        std::vector<uint32_t> guid(16, 0);
        guid[0] = 4;
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_guildRecvDefs, 291,
                                                  {4, guid, u"Guild", u"TAG", level, CAPE[0], CAPE[1], CAPE[2],
                                                   CAPE[3], CAPE[4], CAPE[5], CAPE[6], 1, 500, 0})));
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_guildRecvDefs, 283, {4, guid, 1})));
    }

    std::unique_ptr<CharTestWire> wire;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(UiTabardGuildTest, FollowingTheOwnGuildWaitsForItsCape) {
    // At level 19 the guild has no cape to give, so the control must hold no design at all.
    Join(19);  // below the cape level
    ASSERT_EQ(GuildCliGuildGetCape(0), nullptr);
    const FrameId f = Control(UI_TABARD_STYLE_OWN_GUILD, nullptr);
    EXPECT_EQ(TabardGetCount(), 0u);
    Join(45);
    ASSERT_NE(GuildCliGuildGetCape(0), nullptr);
    // After this broadcast the control must hold the design made of CAPE, with no flags and value
    // 0.
    FrameBroadcastMsg(UI_MSG_GUILD_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Users(Key(CAPE, 0)).second, 1u);
    FrameDestroy(f);
}

}  // namespace
